/* stage.cpp - the stage directory that both programs render in: where
 * it may be made (the one rule for work files), the files in it and the
 * result link, its lock, and the sweep of directories whose process has
 * gone; and the links and real paths of the chain.
 *
 * Start with app_work_root, then app_stage_adopt: every stage file and the
 * result link are named through app_stage_path, in a directory of this
 * process alone inside one that only this user can enter, so nobody else
 * can plant, read or replace a logo there, and two programs never mix
 * theirs. A process holds a lock on its directory while it runs; a
 * directory whose lock nobody holds and whose process is gone belongs to
 * a run that ended without removing it (killed), and the next start
 * removes it. The directory is removed when the process ends through exit
 * or a stop signal (rt_stops_remove).
 */
#include "pipeline/pipeline.h"
#include "runtime/rt_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

char *app_stage_dir;
const char *const app_draft_prefix = "draft-";

const char *const app_stage_names[] = {
#define APP_STAGE(id, file) file,
#include "pipeline/stages.def"
#undef APP_STAGE
};

namespace {

const char *const lock_name = ".lock";
fd_guard stage_lock;

/* A directory the rule may take: absolute, a directory, and one we may
 * write and enter. */
bool usable_root(const char *path)
{
    return path[0] == '/' && rt_file_type(path) == RT_FILE_DIRECTORY && access(path, W_OK | X_OK) == 0;
}

/* A row of work_dirs.def. */
struct work_dir {
    const char *prefix;
    bool numbered, random;
};

const work_dir work_dirs[] = {
#define APP_WORK_DIR(id, prefix, numbered, random, holds, maker) {prefix, numbered != 0, random != 0},
#include "pipeline/work_dirs.def"
#undef APP_WORK_DIR
};

const size_t random_letters = 6; /* mkdtemp's XXXXXX */

/* True when the process that made the stage directory `name` in `parent`
 * has gone: no process of `pid` runs and nobody holds its lock (a fresh
 * directory without a number, pid 0: its lock alone tells). */
bool owner_gone(int parent, const char *name, long pid)
{
    int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    fd_guard d(dir);
    bool pid_gone = pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    /* a free lock alone is not enough: its maker may have created it and
     * not yet taken it; the process of the name must be gone as well */
    fd_guard lock(openat(dir, lock_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.fd >= 0)
        return flock(lock.fd, LOCK_EX | LOCK_NB) == 0 && (pid == 0 || pid_gone);
    return pid_gone;
}

/* The pid that a directory of `kind` is named with (its row's name, read
 * back); -1 when `name` is no directory of that kind, 0 for one without a
 * number. */
long candidate(const char *name, app_work_kind kind)
{
    const work_dir &w = work_dirs[kind];
    size_t n = strlen(w.prefix);
    if (strncmp(name, w.prefix, n) != 0 || name[n] != '-')
        return -1;
    const char *rest = name + n + 1;
    long pid = 0;
    if (w.numbered) {
        if (!isdigit(static_cast<unsigned char>(*rest)))
            return -1;
        char *end = nullptr;
        pid = strtol(rest, &end, 10);
        if (pid <= 0)
            return -1;
        rest = end;
        if (w.random && *rest++ != '-')
            return -1;
    }
    return strlen(rest) == (w.random ? random_letters : 0) ? pid : -1;
}

} // namespace

std::vector<std::string> app_work_roots(void)
{
    std::vector<std::string> roots;
    for (const char *dir : {rt_getenv("XDG_RUNTIME_DIR"), rt_getenv("TMPDIR"), "/tmp"})
        if (usable_root(dir) && std::find(roots.begin(), roots.end(), dir) == roots.end())
            roots.push_back(dir);
    if (roots.empty())
        roots.push_back("/tmp"); /* where the failure to make anything is told */
    return roots;
}

std::string app_work_root(void) { return app_work_roots().front(); }

std::string app_home_dir(std::string *why)
{
    std::string home = rt_getenv("HOME");
    if (!home.empty() && home[0] == '/')
        return home;
    /* the home the system gives this user, as a login would set HOME */
    std::vector<char> buf(16384);
    struct passwd entry = {}, *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/' && std::string(found->pw_dir) != "/") {
        struct stat st;
        if (stat(found->pw_dir, &st) == 0 && S_ISDIR(st.st_mode))
            return found->pw_dir;
    }
    if (why)
        *why = app_fill(home.empty() ? _("HOME is not set and the password database names none for user %s")
                                     : _("HOME is no absolute path and the password database names none for user %s"),
                        {std::to_string(geteuid())});
    return "";
}

bool app_is_ours_alone(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string app_work_dir_name(app_work_kind kind, long number)
{
    const work_dir &w = work_dirs[kind];
    std::string name = w.prefix;
    if (w.numbered && number >= 0)
        name += "-" + std::to_string(number);
    return w.random ? name + "-" + std::string(random_letters, 'X') : name;
}

void app_sweep_dead(const std::string &root, app_work_kind kind)
{
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    while (struct dirent *e = readdir(d)) {
        const char *n = e->d_name;
        long pid = candidate(n, kind);
        if (pid < 0)
            continue;
        struct stat st;
        if (fstatat(dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
            (st.st_mode & 077) != 0)
            continue;
        /* a fresh directory without its lock file may be one being made */
        if (kind == APP_WORK_FRESH &&
            faccessat(dirfd(d), (std::string(n) + "/" + lock_name).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (owner_gone(dirfd(d), n, pid))
            rt_remove_tree((root + "/" + n).c_str());
    }
    closedir(d);
}

void app_stage_adopt(const std::string &dir)
{
    rt_stops_held held;
    rt_assign(&app_stage_dir, dir.c_str());
    stage_lock.reset();
    stage_lock.fd = open((dir + "/" + lock_name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (stage_lock.fd >= 0)
        flock(stage_lock.fd, LOCK_EX | LOCK_NB);
    rt_stops_remove(dir.c_str());
}

std::string app_stage_fresh(const std::string &root, const std::string &pattern)
{
    rt_stops_held held; /* no stop between making the directory and knowing its name */
    std::string templ = root + "/" + pattern;
    if (!mkdtemp(templ.data()))
        return app_reason(app_fill(_("no private directory could be made in %s"), {app_shown(root, 1024)}), errno);
    app_stage_adopt(templ);
    return "";
}

void app_stage_remove(void)
{
    rt_stops_held held;
    if (!app_stage_dir || !app_stage_dir[0])
        return;
    stage_lock.reset();
    rt_remove_tree(app_stage_dir);
    rt_stops_remove(nullptr);
    rt_assign(&app_stage_dir, "");
}

std::string app_stage_path(const std::string &name) { return app_str(app_stage_dir) + "/" + name; }

std::string app_stage_file(app_stage stage) { return app_stage_path(app_stage_names[stage]); }

/* ---- links and real paths -------------------------------------------------- */

namespace {

const char *const link_options[] = {
#define APP_LINK_MODE(id, option) option,
#define APP_REAL_MODE(id, option)
#include "pipeline/link_modes.def"
#undef APP_REAL_MODE
#undef APP_LINK_MODE
};
const char *const readlink_options[] = {
#define APP_LINK_MODE(id, option)
#define APP_REAL_MODE(id, option) option,
#include "pipeline/link_modes.def"
#undef APP_REAL_MODE
#undef APP_LINK_MODE
};

/* A mode's option from its table; "" (none) for a number beyond it. */
template <size_t n> const char *option_of(const char *const (&options)[n], int mode)
{
    return mode >= 0 && static_cast<size_t>(mode) < n ? options[mode] : "";
}

} // namespace

std::string app_link_command(const char *source, const char *target, app_link_mode mode)
{
    return std::string("ln ") + option_of(link_options, mode) + "-- " + app_quote(app_str(source)) + " " +
           app_quote(app_str(target)) + " 2>&1";
}

namespace {

/* app_real_path without a command: realpath for the canonical path,
 * readlink for a link's own target ("" for what is no link, as readlink
 * prints nothing then). */
std::string real_path_in_process(const std::string &path, app_real_mode mode)
{
    if (mode == APP_REAL_CANONICAL) {
        std::string real = app_real_path_or_empty(path);
        return real.empty() ? "Bad file name" : real;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

} // namespace

std::string app_link(const char *source, const char *target, app_link_mode mode)
{
    if (!rt_file_exists(source))
        return "Bad source file";
    return rt_chop(rt_exec(app_link_command(source, target, mode).c_str()));
}

std::string app_point_link(const std::string &source, const std::string &link, bool shell_tools)
{
    if (shell_tools)
        return app_link(source.c_str(), link.c_str(), APP_LINK_FORCED);
    if (!rt_file_exists(source.c_str()))
        return "Bad source file";
    /* a new link under a name of its own, then renamed over the old one:
     * the link names the old file or the new one, never none */
    std::string temp = link + ".new";
    unlink(temp.c_str());
    if (symlink(source.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), link.c_str()) != 0) {
        std::string why = app_reason(app_fill(_("ln: cannot link %s"), {app_shown(link, 1024)}), errno);
        unlink(temp.c_str());
        return why;
    }
    return "";
}

std::string app_real_path(const std::string &path, app_real_mode mode, bool shell_tools)
{
    if (!rt_file_exists(path.c_str()))
        return "Bad file name";
    if (!shell_tools)
        return real_path_in_process(path, mode);
    std::string cmd = std::string("readlink ") + option_of(readlink_options, mode) + "-- " + app_quote(path) + " 2>&1";
    return rt_chop(rt_exec(cmd.c_str()));
}

bool app_whole_png(const std::string &path)
{
    static const unsigned char iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    unsigned char tail[12];
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool whole = fseek(f, -12, SEEK_END) == 0 && fread(tail, 1, sizeof tail, f) == sizeof tail &&
                 memcmp(tail, iend, sizeof tail) == 0;
    fclose(f);
    return whole;
}
