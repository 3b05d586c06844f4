/* app_files.cpp - the files and directories both programs live on: the
 * pipeline's globals, symbolic links and real paths through ln and
 * readlink, the stage directory that holds the stage files and the result
 * link, the user's directories for saved logos and the log, and the font
 * lists of ImageMagick and fontconfig.
 *
 * Start with app_stage_open: every stage file and the result link are
 * named through app_stage_path, in a directory of this process alone
 * inside one that only this user can enter, so nobody else can plant, read
 * or replace a logo there, and two windows of one user never mix theirs.
 * A window holds a lock on its directory while it runs; a directory whose
 * lock nobody holds belongs to a window that is gone, and the next start
 * removes it. The directory is removed when the process ends through exit
 * or a stop signal.
 */
#include "pipeline.h"
#include "rt_fd.h"
#include "app_data.h"
#include "app_fonts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char *app_home;
char *app_font_list;
rt_text_array app_fonts;
long app_font_count;
char *app_user_dir;
char *app_log_dir;
char *app_stage_dir;

namespace {

const char *const lock_name = ".lock";
const char *const window_prefix = "window-";
const char *const render_prefix = "tazra-render-";

/* The stage directory's path and those of the files the chain leaves in
 * it, made once so that a stop signal can remove them without allocating;
 * the process that made it (a forked child leaves it alone). */
char stage_dir[4096];
char stage_files[12][4200];
int stage_file_count;
pid_t stage_owner;
fd_guard stage_lock;

/* A directory we may keep stage files in: a real directory (not a link),
 * ours, with no permissions for group or others. */
bool is_private_dir(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

/* The directory for fresh stage directories: $TMPDIR when it names an
 * absolute directory, else /tmp. */
const char *temp_root(void)
{
    const char *t = rt_getenv("TMPDIR");
    return t[0] == '/' && rt_file_type(t) == 2 ? t : "/tmp";
}

/* Removes everything below the directory `fd` names, links not followed. */
void empty_dir(int fd)
{
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        if (unlinkat(dirfd(d), e->d_name, 0) == 0 || errno != EISDIR)
            continue;
        int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0)
            empty_dir(sub);
        unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR);
    }
    closedir(d);
}

/* Removes the directory `name` in `parent` with everything in it. */
void remove_dir_at(int parent, const char *name)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    empty_dir(fd);
    unlinkat(parent, name, AT_REMOVEDIR);
}

/* The pid in the name of a work directory of tazra-render,
 * "tazra-render-<pid>-XXXXXX", or 0 for any other name. */
long render_pid(const char *name)
{
    size_t n = strlen(render_prefix);
    if (strncmp(name, render_prefix, n) != 0 || !isdigit(static_cast<unsigned char>(name[n])))
        return 0;
    char *end = nullptr;
    long pid = strtol(name + n, &end, 10);
    return *end == '-' && strlen(end) == 7 ? pid : 0;
}

/* The kinds of stage directories that remove_dead looks for. */
enum dead_kind {
    DEAD_WINDOW,   /* "window-N" in the private directory */
    DEAD_FALLBACK, /* a window's fresh "tazra-XXXXXX" */
    DEAD_RENDER,   /* tazra-render's "tazra-render-N-XXXXXX" */
};

/* True when the process that made the stage directory `name` in `parent`
 * has gone: no process of the number in its name runs and nobody holds its
 * lock (a window's fresh directory has no number: its lock alone tells). */
bool owner_gone(int parent, const char *name, dead_kind kind)
{
    int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    fd_guard d(dir);
    long pid = kind == DEAD_WINDOW ? strtol(name + strlen(window_prefix), nullptr, 10)
               : kind == DEAD_RENDER ? render_pid(name)
                                     : 0;
    bool pid_gone = pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    /* a free lock alone is not enough: its maker may have created it and
     * not yet taken it; the process of the name must be gone as well */
    fd_guard lock(openat(dir, lock_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.fd >= 0)
        return flock(lock.fd, LOCK_EX | LOCK_NB) == 0 && (pid == 0 || pid_gone);
    return pid_gone;
}

/* Removes the stage directories of `kind` in `root` whose process no
 * longer runs; the fresh ones only when they hold a lock file. */
void remove_dead(const char *root, dead_kind kind)
{
    int fd = open(root, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    while (struct dirent *e = readdir(d)) {
        const char *n = e->d_name;
        bool candidate = kind == DEAD_FALLBACK ? strncmp(n, "tazra-", 6) == 0 && strlen(n) == 12
                         : kind == DEAD_RENDER ? render_pid(n) > 0
                                               : strncmp(n, window_prefix, strlen(window_prefix)) == 0;
        if (!candidate)
            continue;
        struct stat st;
        if (fstatat(dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
            (st.st_mode & 077) != 0)
            continue;
        if (kind == DEAD_FALLBACK && faccessat(dirfd(d), (std::string(n) + "/" + lock_name).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (owner_gone(dirfd(d), n, kind))
            remove_dir_at(dirfd(d), n);
    }
    closedir(d);
}

void unlink_stage_files(void)
{
    for (int i = 0; i < stage_file_count; i++)
        unlink(stage_files[i]);
}

extern "C" void on_stop_signal(int sig)
{
    if (getpid() == stage_owner) {
        unlink_stage_files();
        rmdir(stage_dir);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void remove_at_exit(void) { app_stage_remove(); }

/* Makes `dir` the stage directory of this process: its lock taken, its
 * paths noted for a stop signal, its removal at the end arranged. */
void adopt(const char *dir)
{
    rt_assign(&app_stage_dir, dir);
    snprintf(stage_dir, sizeof stage_dir, "%s", dir);
    const char *names[] = {"tazra.png", "tst.png", "3d-tst.png", "shadow-tst.png", "shadow-3d-tst.png", "3dex-tst.png"};
    stage_file_count = 0;
    for (const char *n : names)
        snprintf(stage_files[stage_file_count++], sizeof stage_files[0], "%s/%s", dir, n);
    /* the drafts of the chain's four stages (app_draft_prefix), and the lock last */
    for (int i = 1; i <= 4; i++)
        snprintf(stage_files[stage_file_count++], sizeof stage_files[0], "%s/%s%s", dir, app_draft_prefix, names[i]);
    snprintf(stage_files[stage_file_count++], sizeof stage_files[0], "%s/%s", dir, lock_name);
    stage_lock.reset();
    stage_lock.fd = open(stage_files[stage_file_count - 1], O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (stage_lock.fd >= 0)
        flock(stage_lock.fd, LOCK_EX | LOCK_NB);
    if (!stage_owner)
        atexit(remove_at_exit);
    stage_owner = getpid();
    /* a stop signal that the program ignores or handles itself stays so */
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now = {};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO))
            signal(sig, on_stop_signal);
    }
}

/* A fresh private directory "<prefix>-XXXXXX" in `root`, adopted. */
int make_fresh(const char *root, const std::string &prefix)
{
    std::string templ = std::string(root) + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(templ.data()))
        return -1;
    adopt(templ.c_str());
    return 0;
}

} // namespace

app_stops_held::app_stops_held()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &before);
}

app_stops_held::~app_stops_held() { sigprocmask(SIG_SETMASK, &before, nullptr); }

namespace {

/* The ln command of app_link. */
std::string link_command(const char *source, const char *target, int mode)
{
    const char *option = mode == 0 ? "-s " : mode == 1 ? "-sf " : "";
    return std::string("ln ") + option + "-- " + q(source) + " " + q(target) + " 2>&1";
}

} // namespace

const char *app_link(const char *source, const char *target, int mode)
{
    if (!rt_file_exists(source))
        return rt_result("Bad source file");
    return rt_result(rt_chop(rt_exec(link_command(source, target, mode).c_str())));
}

const char *app_real_path(const char *path, int mode)
{
    if (!rt_file_exists(path))
        return rt_result("Bad file name");
    const char *option = mode == 1 ? "-f " : "";
    std::string cmd = std::string("readlink ") + option + "-- " + q(path) + " 2>&1";
    return rt_result(rt_chop(rt_exec(cmd.c_str())));
}

int app_stage_open(void)
{
    app_stops_held held; /* no stop between making a directory and knowing its name */
    const char *xdg = rt_getenv("XDG_RUNTIME_DIR");
    std::string root = xdg[0] == '/' && rt_file_type(xdg) == 2
                           ? std::string(xdg) + "/tazra"
                           : "/tmp/tazra-" + std::string(rt_str(static_cast<double>(geteuid())));
    mkdir(root.c_str(), 0700); /* an existing one is examined like a new one */
    remove_dead(temp_root(), DEAD_FALLBACK);
    if (is_private_dir(root.c_str())) {
        remove_dead(root.c_str(), DEAD_WINDOW);
        std::string mine = root + "/" + window_prefix + std::to_string(getpid());
        if (is_private_dir(mine.c_str())) { /* left by a gone process of our number */
            int parent = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parent >= 0) {
                remove_dir_at(parent, mine.substr(root.size() + 1).c_str());
                close(parent);
            }
        }
        if (mkdir(mine.c_str(), 0700) == 0 && is_private_dir(mine.c_str())) {
            adopt(mine.c_str());
            return 0;
        }
    }
    return make_fresh(temp_root(), "tazra");
}

int app_stage_private(void)
{
    app_stops_held held; /* no stop between making a directory and knowing its name */
    /* the user's runtime directory, as the window's; else the temporary one */
    const char *xdg = rt_getenv("XDG_RUNTIME_DIR");
    const char *root = xdg[0] == '/' && rt_file_type(xdg) == 2 ? xdg : temp_root();
    remove_dead(root, DEAD_RENDER);
    return make_fresh(root, render_prefix + std::to_string(getpid()));
}

void app_stage_remove(void)
{
    if (!stage_dir[0] || getpid() != stage_owner)
        return;
    stage_lock.reset();
    int fd = open(stage_dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        empty_dir(fd);
    rmdir(stage_dir);
    stage_dir[0] = '\0';
    stage_file_count = 0;
}

const char *app_stage_path(const char *name)
{
    return rt_result(rt_concat(app_stage_dir ? app_stage_dir : "", "/", name, nullptr));
}

namespace {

/* The link of the start image that app_start_stage started, whether it
 * ran, and why it found no stage directory (0: it found one), told at
 * app_prepare_dirs, where the message always came. */
app_early start_link;
bool stage_started = false;
int stage_error = 0;

} // namespace

void app_start_stage(void)
{
    stage_error = app_stage_open() != 0 ? errno : 0;
    stage_started = true;
    std::string start_image = app_data_path("tazra.png");
    if (rt_file_exists(start_image.c_str()))
        start_link = app_early_start(link_command(start_image.c_str(), app_stage_path("tazra.png"), 1).c_str());
}

void app_drop_stage_start(void) { app_early_finish(&start_link, false); }

void app_prepare_dirs(void)
{
    if (!stage_started)
        app_start_stage();
    if (stage_error)
        fprintf(stderr, "Tazra: no private directory for the stage files: %s\n", strerror(stage_error));
    app_early_finish(&start_link, true); /* what ln said is not looked at */

    rt_assign(&app_user_dir, rt_concat(app_home, "/tazra", nullptr));
    rt_assign(&app_log_dir, rt_concat(app_user_dir, "/log", nullptr));
    if (!rt_file_exists(app_user_dir) || rt_file_type(app_user_dir) != 2)
        rt_make_dir(app_user_dir);
    if (!rt_file_exists(app_log_dir) || rt_file_type(app_log_dir) != 2)
        rt_make_dir(app_log_dir);
}

namespace {

const char *const family_listing = "fc-list : family | cut -d',' -f1 | sort | uniq";
app_early fonts_started, families_started;

/* The output of a listing: collected when it was started, else run now. */
std::string listing(app_early *started, const char *cmd)
{
    return started->cmd == cmd ? app_early_finish(started, true) : std::string(rt_exec(cmd));
}

} // namespace

void app_start_font_listings(void)
{
    fonts_started = app_early_start(app_font_listing_command);
    families_started = app_early_start(family_listing);
}

void app_drop_font_listings(void)
{
    app_early_finish(&fonts_started, false);
    app_early_finish(&families_started, false);
}

void app_load_fonts(void)
{
    app_take_font_listing(listing(&fonts_started, app_font_listing_command).c_str());
}

std::string app_font_families(void)
{
    std::string listed = rt_replace(listing(&families_started, family_listing).c_str(), "\\-", "-");
    std::string names;
    for (size_t start = 0; start < listed.size();) {
        size_t end = listed.find('\n', start);
        if (end == std::string::npos)
            end = listed.size();
        if (end > start)
            names += listed.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return names;
}
