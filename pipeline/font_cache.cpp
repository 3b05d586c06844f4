/* font_cache.cpp - what fontconfig and ImageMagick said about the fonts,
 * kept between runs in $XDG_CACHE_HOME/tazra/fonts, so that a start asks
 * them only when the fonts changed: ImageMagick's font listing,
 * fontconfig's families, and the face fontconfig draws each family from.
 *
 * Start reading at app_font_cache_open. The file records the state of
 * everything those answers come from (state_now): the variables that
 * point fontconfig or ImageMagick elsewhere, the convert, fc-list and
 * fc-match that PATH finds, the configuration files fontconfig reads (as
 * fc-conflist names them) and ImageMagick's font files, and the font
 * directories. A start looks at each recorded path once (still_so),
 * walking no directory, and mostly at directories: a directory's time of
 * change tells that a file in it was added, removed or replaced by a new
 * file renamed over it, as packages do; only the files someone may edit
 * in place are looked at one by one, and the directories configuration
 * files lie in by the names of the configuration files in them, since
 * other files may come and go beside them. fontconfig's own caches are
 * no part of the state: they follow from the fonts and the configuration,
 * and change whenever any program on the machine has fontconfig scan a
 * directory of its own (another user's fonts, a scratch home).
 * Anything changed throws the whole cache away. A font installed where
 * nothing of that changes is still found: a family whose face ImageMagick
 * did not list takes the listing again (app_choose_font).
 *
 * The file is written when the process that read it ends (and by the
 * window once its start-up's answers are in), and only when the run
 * learned something new; a batch's workers end without writing (the
 * parent asks before it starts them). It is written whole under a
 * temporary name and renamed, so two programs writing it at once leave
 * one of their caches, never a mixture. The state written is the one
 * after the asking; when it is not the one the run started in (the fonts
 * changed while it ran), only the run's own answers are kept. The file
 * holds at most `bound` bytes: the records go in the order of their last
 * use, and the faces used longest ago are left out first.
 * A file over the bound, with a record of an unknown kind, or not a
 * regular file (a FIFO, a socket, a device) counts as no cache; a path
 * that holds something other than a regular file or a link to one is
 * left as it is, and the run keeps its answers to itself.
 */
#include "pipeline/fonts.h"
#include "pipeline/pipeline.h"
#include "runtime/rt_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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

const char *const magic = "tazra font cache 3";

/* The most the file holds: ImageMagick's listing of some ten thousand
 * fonts, fontconfig's families and some hundreds of faces. */
const size_t bound = 2u << 20;

struct entry {
    std::string value;
    unsigned long used = 0; /* when it was last read or put */
    bool ours = false;      /* put by this run */
};

bool opened = false, dirty = false;
pid_t owner = 0;   /* the process that reads the cache, and alone writes it */
std::string path;
std::string state; /* the state the entries read are of (see state_now) */
std::map<std::string, entry> entries;
unsigned long use_count = 0;

/* The variables that point fontconfig, ImageMagick or us elsewhere, or
 * change the faces fontconfig picks (the language). */
const char *const variables[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",
                                 "LC_ALL",          "LC_CTYPE",        "LANG",               "MAGICK_CONFIGURE_PATH",
                                 "MAGICK_HOME",     "MAGICK_FONT_PATH", "XDG_CONFIG_HOME",   "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME",  "HOME",            "PATH"};

/* The programs that answer. */
const char *const programs[] = {"convert", "fc-list", "fc-match"};

/* True for the names of the records the cache holds. */
bool known_name(const std::string &name)
{
    return name == "listing" || name == "families" || (name.size() > 5 && name.compare(0, 5, "face ") == 0);
}

/* What a path is now: "-" when there is none, else its kind (d, f or o),
 * identity, size and time of change (through links). */
std::string stamp(const std::string &file)
{
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return "-";
    const char *kind = S_ISDIR(st.st_mode) ? "d " : S_ISREG(st.st_mode) ? "f " : "o ";
    return kind + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) +
           " " + std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

std::string dir_of(const std::string &file)
{
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

/* The names in a directory, sorted, without "." and ".."; with `dirs_only`
 * those that may be directories. */
std::vector<std::string> names_in(const std::string &dir, bool dirs_only)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 &&
            (!dirs_only || e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN))
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

/* A state being made: its "env NAME\tVALUE" and "path NAME\tSTAMP" lines,
 * and the paths in it, each put once. */
struct state_text {
    std::string text;
    std::set<std::string> paths;
};

void add_env(state_text *s, const char *name) { s->text += std::string("env ") + name + "\t" + rt_getenv(name) + "\n"; }

/* Adds `file`; returns its stamp. */
std::string add_path(state_text *s, const std::string &file)
{
    if (file.empty())
        return "-";
    std::string now = stamp(file);
    if (s->paths.insert(file).second)
        s->text += "path " + file + "\t" + now + "\n";
    return now;
}

/* Adds `dir` and, `depth` levels down, the directories in it: fontconfig
 * reads font directories whole, and a font added to one changes it. */
void add_tree(state_text *s, const std::string &dir, int depth)
{
    if (add_path(s, dir)[0] != 'd' || depth == 0)
        return;
    for (const std::string &name : names_in(dir, true))
        if (stamp(dir + "/" + name)[0] == 'd')
            add_tree(s, dir + "/" + name, depth - 1);
}

/* What a directory of configuration files is now: "-" when it is none,
 * else "d" and the names of the files in it that fontconfig reads from a
 * directory (those ending in ".conf"), each behind a "/" (which no name
 * holds; a newline, a tab or a backslash in one is written \n, \t, \\).
 * A configuration file added, removed or renamed there changes it; other
 * files beside them (fontconfig's cache directory, a program's work files
 * beside a configuration of its own) do not. */
std::string conf_names(const std::string &dir)
{
    if (stamp(dir)[0] != 'd')
        return "-";
    std::string names = "d";
    for (const std::string &name : names_in(dir, false)) {
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".conf") != 0)
            continue;
        names += '/';
        for (char c : name)
            names += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\\' ? "\\\\" : std::string(1, c);
    }
    return names;
}

/* Adds a directory of configuration files, by the names of those in it. */
void add_confs(state_text *s, const std::string &dir)
{
    if (!dir.empty() && s->paths.insert("confs " + dir).second)
        s->text += "confs " + dir + "\t" + conf_names(dir) + "\n";
}

/* Adds a configuration file: the configuration files beside it (one added
 * or removed there, as an include of the directory reads them), and the
 * file itself through links, which an editor may write in place and a
 * package replaces by renaming a new one over it (or over the file that a
 * conf.d link leads to). */
void add_config(state_text *s, const std::string &file)
{
    add_confs(s, dir_of(file));
    add_path(s, file);
}

/* `base` + `rest`, or the empty text (no path) without a base. */
std::string under(const std::string &base, const char *rest) { return base.empty() ? "" : base + rest; }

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

/* $XDG_CONFIG_HOME, else ~/.config (as fontconfig and ImageMagick take it);
 * empty without a home. */
std::string config_home(void)
{
    std::string xdg = rt_getenv("XDG_CONFIG_HOME");
    return !xdg.empty() && xdg[0] == '/' ? xdg : under(app_home_dir(), "/.config");
}

/* The configuration files fontconfig reads: those fc-conflist names as
 * loaded ("+ FILE: description"); without fc-conflist, the files of
 * /etc/fonts and its conf.d. */
std::vector<std::string> fontconfig_files(void)
{
    std::vector<std::string> files;
    std::istringstream lines(rt_exec("fc-conflist 2>/dev/null"));
    bool listed = rt_status == 0;
    std::string line;
    while (listed && std::getline(lines, line)) {
        if (line.compare(0, 2, "+ ") != 0)
            continue;
        /* the file is the longest part before a ": " that exists */
        struct stat st;
        for (size_t colon = line.rfind(": "); colon != std::string::npos && colon > 2;
             colon = line.rfind(": ", colon - 1))
            if (lstat(line.substr(2, colon - 2).c_str(), &st) == 0) {
                files.push_back(line.substr(2, colon - 2));
                break;
            }
    }
    if (!listed) {
        files.push_back("/etc/fonts/fonts.conf");
        for (const std::string &name : names_in("/etc/fonts/conf.d", false))
            files.push_back("/etc/fonts/conf.d/" + name);
    }
    return files;
}

/* The font directories a configuration file names (<dir>...</dir>), as
 * fontconfig expands them: "~" is the home, prefix="xdg" the user's data
 * directory, a relative one is beside the file. */
std::vector<std::string> dirs_named(const std::string &file, const std::string &data)
{
    std::vector<std::string> dirs;
    std::string text;
    rt_read_file(file, &text); /* a file that cannot be read names none */
    for (size_t at = text.find("<dir"); at != std::string::npos; at = text.find("<dir", at + 4)) {
        size_t close = text.find('>', at);
        if (close == std::string::npos || (text[at + 4] != '>' && !isspace(static_cast<unsigned char>(text[at + 4]))) ||
            text[close - 1] == '/')
            continue;
        size_t end = text.find("</dir>", close);
        if (end == std::string::npos)
            break;
        std::string attrs = text.substr(at, close - at), dir = text.substr(close + 1, end - close - 1);
        dir.erase(0, dir.find_first_not_of(" \t\r\n"));
        dir.erase(dir.find_last_not_of(" \t\r\n") + 1);
        if (dir.empty())
            continue;
        if (attrs.find("xdg") != std::string::npos)
            dir = under(data, ("/" + dir).c_str());
        else if (dir[0] == '~')
            dir = under(app_home_dir(), dir.substr(1).c_str());
        else if (dir[0] != '/')
            dir = dir_of(file) + "/" + dir;
        dirs.push_back(dir);
    }
    return dirs;
}

/* The parts of a list like PATH; none for the empty text. */
std::vector<std::string> colon_list(const std::string &list)
{
    std::vector<std::string> parts;
    for (size_t start = 0; !list.empty();) {
        size_t end = list.find(':', start);
        parts.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

/* The state of everything the answers come from, as it is now: found by
 * asking fontconfig which files it reads and walking the directories,
 * once, when the cache is written. */
std::string state_now(void)
{
    state_text now;
    for (const char *name : variables)
        add_env(&now, name);
    /* the programs PATH finds: each directory before the one it is in
     * (a program put there would be found first), and the program */
    for (const char *program : programs) {
        std::string found = app_on_path(program);
        for (std::string dir : colon_list(rt_getenv("PATH"))) {
            dir = dir.empty() ? "." : dir;
            if (dir + "/" + program == found) {
                add_path(&now, found);
                break;
            }
            add_path(&now, dir);
        }
    }
    std::string home = app_home_dir(), data = rt_getenv("XDG_DATA_HOME"), config = config_home();
    if (data.empty() || data[0] != '/')
        data = under(home, "/.local/share");
    /* fontconfig's configuration: the files it reads, and where the user's
     * would be (a fonts.conf added there changes those directories) */
    std::vector<std::string> fonts = {"/usr/share/fonts", "/usr/local/share/fonts", under(home, "/.fonts"),
                                      under(data, "/fonts")};
    for (const std::string &file : fontconfig_files()) {
        add_config(&now, file);
        for (const std::string &dir : dirs_named(file, data))
            fonts.push_back(dir);
    }
    for (const std::string &place : {std::string("/etc/fonts"), std::string("/etc/fonts/conf.d"),
                                     under(config, "/fontconfig"), under(config, "/fontconfig/conf.d"),
                                     under(home, "/.fonts.conf.d")})
        add_confs(&now, place);
    add_path(&now, under(home, "/.fonts.conf"));
    /* ImageMagick's font files (type*.xml), where it looks for them */
    std::vector<std::string> magick = colon_list(rt_getenv("MAGICK_CONFIGURE_PATH"));
    for (const char *dir : {"/etc/ImageMagick-6", "/etc/ImageMagick-7"})
        magick.push_back(dir);
    magick.push_back(under(config, "/ImageMagick"));
    magick.push_back(under(home, "/.magick"));
    for (const std::string &dir : magick) {
        if (dir.empty() || add_path(&now, dir)[0] != 'd')
            continue;
        for (const std::string &name : names_in(dir, false))
            if (name.compare(0, 4, "type") == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
                add_path(&now, dir + "/" + name);
    }
    /* the font directories, each by its time of change, as fontconfig
     * itself watches them */
    std::set<std::string> walked;
    for (const std::string &dir : fonts)
        if (walked.insert(dir).second)
            add_tree(&now, dir, 8);
    return now.text;
}

/* True when every line of a recorded state still holds: one look at each
 * path and variable, no walk. */
bool still_so(const std::string &recorded)
{
    if (!recorded.empty() && recorded.back() != '\n')
        return false; /* cut short */
    for (const std::string &line : rt_lines(recorded)) {
        size_t space = line.find(' '), tab = line.find('\t');
        if (space == std::string::npos || tab == std::string::npos || tab < space)
            return false;
        std::string kind = line.substr(0, space), name = line.substr(space + 1, tab - space - 1);
        std::string now;
        if (kind == "env")
            now = rt_getenv(name.c_str());
        else if (kind == "path")
            now = stamp(name);
        else if (kind == "confs")
            now = conf_names(name);
        else
            return false;
        if (line.compare(tab + 1, std::string::npos, now) != 0)
            return false;
    }
    return true;
}

/* One "NAME_LENGTH VALUE_LENGTH\nNAMEVALUE\n" record of `text` from *at. */
bool read_record(const std::string &text, size_t *at, std::string *name, std::string *value)
{
    const char *p = text.c_str() + *at;
    char *end = nullptr;
    if (!isdigit(static_cast<unsigned char>(*p)))
        return false;
    unsigned long long name_len = strtoull(p, &end, 10);
    if (*end != ' ' || !isdigit(static_cast<unsigned char>(end[1])))
        return false;
    unsigned long long value_len = strtoull(end + 1, &end, 10);
    if (*end != '\n')
        return false;
    size_t from = static_cast<size_t>(end + 1 - text.c_str());
    if (name_len > text.size() || value_len > text.size() || from + name_len + value_len >= text.size() ||
        text[from + name_len + value_len] != '\n')
        return false;
    name->assign(text, from, name_len);
    value->assign(text, from + name_len, value_len);
    *at = from + name_len + value_len + 1;
    return true;
}

std::string record(const std::string &name, const std::string &value)
{
    return std::to_string(name.size()) + " " + std::to_string(value.size()) + "\n" + name + value + "\n";
}

/* The whole text of the cache file, when it is a regular file within the
 * bound; opened without waiting, so that a FIFO there blocks nothing. */
bool read_file(std::string *text)
{
    fd_guard in(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (in.fd < 0 || fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(bound))
        return false;
    text->resize(static_cast<size_t>(st.st_size) + 1); /* room to see it grew */
    size_t got = 0;
    while (got < text->size()) {
        ssize_t n = read(in.fd, text->data() + got, text->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    text->resize(got);
    return got == static_cast<size_t>(st.st_size);
}

/* The entries of the cache file, when the state it records still holds
 * and every record is one the cache writes; otherwise none. */
void load(void)
{
    std::string text, name, recorded, value;
    std::string head = std::string(magic) + "\n";
    size_t at = head.size();
    if (!read_file(&text) || text.compare(0, head.size(), head) != 0 ||
        !read_record(text, &at, &name, &recorded) || name != "state" || !still_so(recorded))
        return;
    std::map<std::string, entry> read;
    while (at < text.size()) {
        if (!read_record(text, &at, &name, &value) || !known_name(name) || read.count(name))
            return;
        read[name] = entry{value, ++use_count, false};
    }
    entries = std::move(read);
    state = recorded;
}

/* Where the cache is written: its path, or the file a link there leads to;
 * empty when the path holds anything else (left as it is). */
std::string target(void)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return "";
        rt_make_dir(dir_of(path).c_str());
        return path;
    }
    if (S_ISREG(st.st_mode))
        return path;
    std::string real = S_ISLNK(st.st_mode) ? app_real_path_or_empty(path) : "";
    return !real.empty() && stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? real : "";
}

} // namespace

void app_font_cache_open(void)
{
    if (opened)
        return;
    opened = true;
    owner = getpid();
    static bool at_exit = false;
    if (!at_exit)
        at_exit = atexit(app_font_cache_save) == 0;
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
    if (it == entries.end())
        return nullptr;
    it->second.used = ++use_count;
    return &it->second.value;
}

void app_font_cache_put(const std::string &name, const std::string &value)
{
    app_font_cache_open();
    if (!known_name(name))
        return;
    auto [it, fresh] = entries.try_emplace(name);
    dirty = dirty || fresh || it->second.value != value;
    it->second = entry{value, ++use_count, true};
}

void app_font_cache_save(void)
{
    if (!dirty || path.empty() || owner != getpid())
        return;
    dirty = false;
    std::string file = target();
    if (file.empty())
        return;
    /* fontconfig may have written its own caches while it answered, and
     * the next start finds them so; when the state is not the one the
     * entries read were of, only this run's own answers are known to be
     * of it */
    if (state.empty() || !still_so(state)) {
        std::string now = state_now();
        if (now != state)
            std::erase_if(entries, [](const auto &e) { return !e.second.ours; });
        state = now;
    }
    std::vector<std::map<std::string, entry>::const_iterator> order;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        order.push_back(it);
    std::sort(order.begin(), order.end(), [](auto a, auto b) { return a->second.used < b->second.used; });
    std::string head = std::string(magic) + "\n" + record("state", state);
    size_t size = head.size();
    for (auto it : order)
        size += record(it->first, it->second.value).size();
    std::string text = head;
    for (auto it : order) {
        std::string one = record(it->first, it->second.value);
        if (size > bound && it->first.compare(0, 5, "face ") == 0)
            size -= one.size();
        else
            text += one;
    }
    if (text.size() > bound)
        return; /* the listings alone are over it: no cache */
    std::string temp = file + "." + std::to_string(getpid()) + ".new";
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    fd_guard out(open(temp.c_str(), flags, 0600));
    if (out.fd < 0 && errno == EEXIST && unlink(temp.c_str()) == 0) /* left by an earlier process of our pid */
        out.fd = open(temp.c_str(), flags, 0600);
    if (out.fd < 0)
        return;
    bool written = app_write_all(out.fd, text.data(), text.size());
    out.reset();
    if (!written || rename(temp.c_str(), file.c_str()) != 0)
        unlink(temp.c_str()); /* no cache is only slower */
}

void app_font_cache_forget(void)
{
    opened = dirty = false;
    path.clear();
    state.clear();
    entries.clear();
}
