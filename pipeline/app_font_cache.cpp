/* app_font_cache.cpp - what fontconfig and ImageMagick said about the fonts,
 * kept between runs in $XDG_CACHE_HOME/tazra/fonts, so that a start asks
 * them only when the fonts changed: ImageMagick's font listing,
 * fontconfig's families, and the face fontconfig draws each family from.
 *
 * Start reading at app_font_cache_open. The cache is keyed by the state of
 * everything those answers come from: fontconfig's caches and
 * configuration, the font directories (fontconfig itself rescans a
 * directory that changed), ImageMagick's configuration, the programs
 * that answer (convert, fc-list, fc-match as PATH finds them), and the
 * variables that point either elsewhere. Any change there throws the
 * whole cache away. A font installed where nothing of that changes is
 * still found: a family whose face ImageMagick did not list takes the
 * listing again (app_choose_font). The key written is that of the state
 * after the asking (fontconfig writes its own caches as it answers); when
 * that state is not the one the run started in, only the run's own
 * answers are kept. The file is written whole under a
 * temporary name and renamed, so two programs writing it at once leave
 * one of their caches, never a mixture.
 */
#include "app_fonts.h"
#include "pipeline.h"
#include "rt_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

const char *const magic = "tazra font cache 1";

bool opened = false, rekeyed = false;
std::string path, key;
std::map<std::string, std::string> entries;
std::set<std::string> asked; /* the entries put by this run */

/* FNV-1a, 64 bits: the key as a short text. */
std::string hashed(const std::string &text)
{
    unsigned long long h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[20];
    snprintf(buf, sizeof buf, "%016llx", h);
    return buf;
}

/* The state of `dir` and, `depth` levels down, of what is in it: each
 * entry's name, kind, size and time of change. */
void state_of(const std::string &dir, int depth, std::string *into)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return;
    *into += dir + " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    DIR *d = depth > 0 ? opendir(dir.c_str()) : nullptr;
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = dir + "/" + name;
        if (stat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            state_of(full, depth - 1, into);
        else
            *into += full + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    closedir(d);
}

/* The directory of the user's caches: $XDG_CACHE_HOME, else ~/.cache;
 * empty without a home. */
std::string cache_home(void)
{
    std::string xdg = rt_getenv("XDG_CACHE_HOME");
    if (!xdg.empty() && xdg[0] == '/')
        return xdg;
    std::string home = rt_getenv("HOME");
    return home.empty() || home[0] != '/' ? "" : home + "/.cache";
}

/* The key of the fonts' state now. */
std::string current_key(void)
{
    std::string state;
    for (const char *name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "MAGICK_CONFIGURE_PATH",
                             "MAGICK_HOME", "MAGICK_FONT_PATH", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
        state += std::string(name) + "=" + rt_getenv(name) + "\n";
    std::string home = rt_getenv("HOME"), data = rt_getenv("XDG_DATA_HOME");
    if (data.empty() && !home.empty())
        data = home + "/.local/share";
    std::string caches = cache_home();
    for (const std::string &dir : {std::string("/etc/fonts"), std::string("/var/cache/fontconfig"), caches + "/fontconfig",
                                   home + "/.fontconfig", std::string("/etc/ImageMagick-6"),
                                   std::string("/etc/ImageMagick-7")})
        state_of(dir, 2, &state);
    for (const std::string &dir : {std::string("/usr/share/fonts"), std::string("/usr/local/share/fonts"),
                                   home + "/.fonts", data + "/fonts"})
        state_of(dir, 8, &state);
    /* the programs that answer: the first of each name on PATH */
    std::string search = rt_getenv("PATH");
    for (const char *program : {"convert", "fc-list", "fc-match"})
        for (size_t start = 0; start <= search.size();) {
            size_t end = search.find(':', start);
            std::string file = search.substr(start, end == std::string::npos ? std::string::npos : end - start) +
                               "/" + program;
            std::string real = app_real(file);
            struct stat st;
            if (!real.empty() && stat(real.c_str(), &st) == 0) {
                state += real + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
                break;
            }
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    return hashed(state);
}

/* The entries of the cache file, when it is one of `wanted_key`. */
void load(const std::string &wanted_key)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return;
    char head[128];
    bool ours = fgets(head, sizeof head, f) && std::string(head) == std::string(magic) + " " + wanted_key + "\n";
    while (ours) {
        size_t name_len = 0, value_len = 0;
        if (fscanf(f, "%zu %zu\n", &name_len, &value_len) != 2 || name_len > 4096 || value_len > (64u << 20))
            break;
        std::string name(name_len, '\0'), value(value_len, '\0');
        if (fread(name.data(), 1, name_len, f) != name_len || fread(value.data(), 1, value_len, f) != value_len ||
            fgetc(f) != '\n')
            break;
        entries[name] = value;
    }
    fclose(f);
}

} // namespace

void app_font_cache_open(void)
{
    if (opened)
        return;
    opened = true;
    std::string home = cache_home();
    if (home.empty())
        return;
    path = home + "/tazra/fonts";
    key = current_key();
    load(key);
}

const std::string *app_font_cache_get(const std::string &name)
{
    app_font_cache_open();
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : &it->second;
}

void app_font_cache_put(const std::string &name, const std::string &value)
{
    app_font_cache_open();
    entries[name] = value;
    asked.insert(name);
    if (path.empty())
        return;
    /* the state after the asking: fontconfig may have written its own
     * caches while it answered, and the next start finds them so */
    if (!rekeyed) {
        std::string now = current_key();
        /* what changed since the start: only this run's own answers are
         * known to be of the state now */
        if (now != key)
            std::erase_if(entries, [](const auto &e) { return !asked.count(e.first); });
        key = now;
        rekeyed = true;
    }
    std::string dir = path.substr(0, path.rfind('/'));
    rt_make_dir(dir.c_str());
    std::string text = std::string(magic) + " " + key + "\n";
    for (const auto &[n, v] : entries)
        text += std::to_string(n.size()) + " " + std::to_string(v.size()) + "\n" + n + v + "\n";
    std::string temp = path + "." + std::to_string(getpid()) + ".new";
    fd_guard out(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    bool written = out.fd >= 0 && app_write_all(out.fd, text.data(), text.size());
    out.reset();
    if (!written || rename(temp.c_str(), path.c_str()) != 0)
        unlink(temp.c_str()); /* no cache is only slower */
}

void app_font_cache_forget(void)
{
    opened = rekeyed = false;
    path.clear();
    key.clear();
    entries.clear();
    asked.clear();
}
