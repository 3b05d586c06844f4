/* app_font_cache.cpp - what fontconfig and ImageMagick said about the fonts,
 * kept between runs in $XDG_CACHE_HOME/tazra/fonts, so that a start asks
 * them only when the fonts changed: ImageMagick's font listing,
 * fontconfig's families, and the face fontconfig draws each family from.
 *
 * Start reading at app_font_cache_open. The file records the state of
 * everything those answers come from (state_now): the variables that
 * point fontconfig or ImageMagick elsewhere, the programs that answer
 * (convert, fc-list, fc-match as PATH finds them), fontconfig's and
 * ImageMagick's configuration and caches file by file, and the font
 * directories, each by its time of change as fontconfig itself watches
 * them. A start looks at each recorded path once (still_so), walking no
 * directory; anything changed throws the whole cache away. A font
 * installed where nothing of that changes is still found: a family whose
 * face ImageMagick did not list takes the listing again
 * (app_choose_font). The state written is the one after the asking
 * (fontconfig writes its own caches as it answers); when it is not the
 * one the run started in, only the run's own answers are kept. The file
 * is written whole under a temporary name and renamed, so two programs
 * writing it at once leave one of their caches, never a mixture.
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
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const magic = "tazra font cache 2";

bool opened = false, stated = false;
std::string path;
std::string state;        /* the state the entries are of (see state_now) */
std::map<std::string, std::string> entries;
std::set<std::string> asked; /* the entries put by this run */

/* The variables that point fontconfig, ImageMagick or us elsewhere. */
const char *const variables[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "MAGICK_CONFIGURE_PATH",
                                 "MAGICK_HOME", "MAGICK_FONT_PATH", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"};

/* The programs that answer. */
const char *const programs[] = {"convert", "fc-list", "fc-match"};

/* What a path is now: "-" when there is none, else its kind, identity,
 * size and time of change (through links). */
std::string stamp(const std::string &file)
{
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return "-";
    return std::string(S_ISDIR(st.st_mode) ? "d " : "f ") + std::to_string(st.st_dev) + ":" +
           std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

/* A line of the state: "KIND NAME\tVALUE", KIND being env, program or path. */
void add(std::string *into, const char *kind, const std::string &name, const std::string &value)
{
    *into += std::string(kind) + " " + name + "\t" + value + "\n";
}

/* Adds `dir` and, `depth` levels down, the directories in it, and with
 * `files` the files in them too. A font directory is watched as
 * fontconfig watches it, by its own time of change (a font added, removed
 * or replaced by a new file renamed over it, as packages do; a directory
 * added changes its parent's); the configuration's files one by one,
 * since an editor may write them in place. */
void add_tree(std::string *into, const std::string &dir, int depth, bool files)
{
    std::string now = stamp(dir);
    add(into, "path", dir, now);
    DIR *d = now[0] == 'd' && depth > 0 ? opendir(dir.c_str()) : nullptr;
    if (!d)
        return;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 &&
            (files || e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN))
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string full = dir + "/" + name, kind = stamp(full);
        if (kind[0] == 'd')
            add_tree(into, full, depth - 1, files);
        else if (files && kind[0] == 'f')
            add(into, "path", full, kind);
    }
}

/* The directory of the user's caches: $XDG_CACHE_HOME, else ~/.cache;
 * empty without a home. */
std::string cache_home(void)
{
    std::string xdg = rt_getenv("XDG_CACHE_HOME");
    if (!xdg.empty() && xdg[0] == '/')
        return xdg;
    std::string home = app_home_dir();
    return home.empty() ? "" : home + "/.cache";
}

/* The state of everything the answers come from, as it is now: found by
 * walking the directories, once, when the cache is written. */
std::string state_now(void)
{
    std::string now;
    for (const char *name : variables)
        add(&now, "env", name, rt_getenv(name));
    for (const char *program : programs) {
        std::string file = app_on_path(program);
        add(&now, "program", program, file + " " + (file.empty() ? "-" : stamp(file)));
    }
    std::string home = app_home_dir(), data = rt_getenv("XDG_DATA_HOME");
    if (data.empty() && !home.empty())
        data = home + "/.local/share";
    std::string caches = cache_home();
    std::vector<std::string> configs = {"/etc/fonts", "/var/cache/fontconfig", "/etc/ImageMagick-6",
                                        "/etc/ImageMagick-7"};
    std::vector<std::string> fonts = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (!caches.empty())
        configs.push_back(caches + "/fontconfig");
    if (!home.empty()) {
        configs.push_back(home + "/.fontconfig");
        fonts.push_back(home + "/.fonts");
    }
    if (!data.empty())
        fonts.push_back(data + "/fonts");
    for (const std::string &dir : configs)
        add_tree(&now, dir, 2, true);
    for (const std::string &dir : fonts)
        add_tree(&now, dir, 8, false);
    return now;
}

/* True when every line of a recorded state still holds: one look at each
 * path, variable and program, no walk. */
bool still_so(const std::string &recorded)
{
    std::istringstream lines(recorded);
    std::string line;
    while (std::getline(lines, line)) {
        size_t space = line.find(' '), tab = line.find('\t');
        if (space == std::string::npos || tab == std::string::npos || tab < space)
            return false;
        std::string kind = line.substr(0, space), name = line.substr(space + 1, tab - space - 1);
        std::string value = line.substr(tab + 1), now;
        if (kind == "env")
            now = rt_getenv(name.c_str());
        else if (kind == "program") {
            std::string file = app_on_path(name.c_str());
            now = file + " " + (file.empty() ? "-" : stamp(file));
        } else if (kind == "path")
            now = stamp(name);
        else
            return false;
        if (now != value)
            return false;
    }
    return true;
}

/* Reads one "NAME_LENGTH VALUE_LENGTH\nNAMEVALUE\n" record of `f`. */
bool read_record(FILE *f, std::string *name, std::string *value)
{
    size_t name_len = 0, value_len = 0;
    if (fscanf(f, "%zu %zu\n", &name_len, &value_len) != 2 || name_len > 4096 || value_len > (64u << 20))
        return false;
    name->assign(name_len, '\0');
    value->assign(value_len, '\0');
    return fread(name->data(), 1, name_len, f) == name_len && fread(value->data(), 1, value_len, f) == value_len &&
           fgetc(f) == '\n';
}

/* The entries of the cache file, when the state it records still holds. */
void load(void)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return;
    char head[64];
    std::string name, recorded, value;
    bool ours = fgets(head, sizeof head, f) && std::string(head) == std::string(magic) + "\n" &&
                read_record(f, &name, &recorded) && name == "state" && still_so(recorded);
    std::map<std::string, std::string> read;
    while (ours && read_record(f, &name, &value))
        read[name] = value;
    fclose(f);
    if (ours) {
        entries = read;
        state = recorded;
    }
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
    load();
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
     * caches while it answered, and the next start finds them so; when it
     * is not the state the entries read were of, only this run's own
     * answers are known to be of it */
    if (!stated) {
        std::string now = state_now();
        if (now != state)
            std::erase_if(entries, [](const auto &e) { return !asked.count(e.first); });
        state = now;
        stated = true;
    }
    std::string dir = path.substr(0, path.rfind('/'));
    rt_make_dir(dir.c_str());
    std::string text = std::string(magic) + "\n" + std::to_string(5) + " " + std::to_string(state.size()) + "\nstate" +
                       state + "\n";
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
    opened = stated = false;
    path.clear();
    state.clear();
    entries.clear();
    asked.clear();
}
