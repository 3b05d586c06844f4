/* publish.cpp - a finished file copied under its name, whole or not at
 * all: Save's logo in ~/tazra and tazra-render's output.
 *
 * The copy goes to a temporary file in the target's directory, is flushed
 * to disk and only then given its name; the directory is flushed after.
 * A batch that publishes many files one after another may owe those steps
 * (app_publish_flush_later): each copy is sent on its way to the disk at
 * once, and before the batch reports them they are flushed together (the
 * first flush waits for them all), then named, then each directory is
 * flushed once (app_publish_finish).
 * Where the file system allows it the temporary has no name at all
 * (O_TMPFILE) until it is linked in under its final name, so a run killed
 * at any moment leaves nothing behind; only a replacement, which needs a
 * rename, names it ".tazra-<pid>-XXXXXX" for the few system calls before
 * the rename, and a watcher process removes that name if the run is killed
 * there. Where nameless files are missing the temporary has that name
 * from the start, and the next publishing into a directory removes those
 * names of processes that are gone. Nothing at a name is opened in a way that can wait: a FIFO there
 * is no file of ours.
 * Any failure (no source, no directory, no permission, a full disk, the
 * user's file-size limit) removes the temporary and says why, with the
 * system's reason, or "no space left in <dir>" for a full disk. A name is claimed atomically (a link, or a rename
 * without replacing), so two programs saving in the same second never both
 * take it.
 */
#include "pipeline/pipeline.h"
#include "runtime/rt_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <deque>
#include <set>
#include <utility>
#include <vector>

namespace {

/* A path as a message shows it. */
std::string shown(const std::string &path) { return app_shown(path, 1024); }

} // namespace

bool app_write_all(int fd, const char *buf, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, buf, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        buf += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string app_numbered_name(const std::string &target, int n)
{
    if (n == 1)
        return target;
    size_t slash = target.rfind('/');
    size_t dot = target.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = target.size();
    return target.substr(0, dot) + "-" + std::to_string(n) + target.substr(dot);
}

namespace {


/* Opens `path` for reading without waiting: a FIFO without a writer, or
 * a device, would hold the caller up for good. The descriptor of a
 * regular file (blocking again), else -1 with errno set (EINVAL for a
 * file that is no regular one). */
int open_regular(const std::string &path)
{
    fd_guard fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd.fd, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    int flags = fcntl(fd.fd, F_GETFL);
    if (flags < 0 || fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return -1;
    return fd.release();
}

/* True when `a` and `b` are regular files that hold the same bytes; a
 * FIFO, a socket or a device (or a link to one) at either is no file of
 * ours and never the same. */
bool same_bytes(const std::string &a, const std::string &b)
{
    fd_guard fa(open_regular(a));
    fd_guard fb(fa.fd >= 0 ? open_regular(b) : -1);
    if (fa.fd < 0 || fb.fd < 0)
        return false;
    char ba[65536], bb[65536];
    for (;;) {
        ssize_t na = read(fa.fd, ba, sizeof ba);
        if (na < 0 && errno == EINTR)
            continue;
        ssize_t nb = 0;
        while (nb < na) { /* the same count from b, or its end */
            ssize_t r = read(fb.fd, bb + nb, static_cast<size_t>(na - nb));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            nb += r;
        }
        if (na < 0 || na != nb || memcmp(ba, bb, static_cast<size_t>(na)) != 0)
            return false;
        if (na == 0) { /* a at its end: b must be too */
            ssize_t r;
            while ((r = read(fb.fd, bb, 1)) < 0 && errno == EINTR) {
            }
            return r == 0;
        }
    }
}

/* The temporary copy: its descriptor, and its name in the target's
 * directory, empty while it has none (O_TMPFILE). */
struct temp_file {
    fd_guard fd;
    std::string name;
};

const char *const temp_prefix = ".tazra-";

/* "<dir>/.tazra-<pid>-XXXXXX" with six random letters. */
std::string temp_name(const std::string &dir)
{
    static std::mt19937 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = dir + "/" + temp_prefix + std::to_string(getpid()) + "-";
    for (int i = 0; i < 6; i++)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

/* Makes the temporary in `dir`, for `target`: without a name where the
 * file system can, else under a name of ours. The empty text, or why not. */
std::string make_temp(const std::string &dir, const std::string &target, temp_file *t)
{
    t->fd.fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (t->fd.fd >= 0)
        return "";
    for (int tries = 0; tries < 100; tries++) {
        t->name = temp_name(dir);
        t->fd.fd = open(t->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (t->fd.fd >= 0)
            return "";
        if (errno != EEXIST)
            break;
    }
    int error = errno;
    t->name.clear();
    if (error == ENOSPC || error == EDQUOT)
        return app_write_failure(app_fill(_("cannot write %s"), {shown(target)}), dir, error);
    return app_reason(app_fill(_("cannot write into %s"), {shown(dir)}), error);
}

/* The path through which the temporary's bytes are read: its name, or its
 * descriptor's entry in /proc. */
std::string temp_path(const temp_file &t)
{
    return t.name.empty() ? "/proc/self/fd/" + std::to_string(t.fd.fd) : t.name;
}

/* Gives the temporary the name `path` unless that name exists: 0, or errno
 * (EEXIST when it is taken). A nameless one is linked in; a named one is
 * renamed without replacing where the file system can, else linked and
 * unlinked. */
int claim(temp_file &t, const std::string &path)
{
    if (t.name.empty())
        return linkat(AT_FDCWD, temp_path(t).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    if (renameat2(AT_FDCWD, t.name.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        t.name.clear();
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (link(t.name.c_str(), path.c_str()) != 0)
        return errno;
    unlink(t.name.c_str());
    t.name.clear();
    return 0;
}

/* ---- the watcher of a named temporary ------------------------------------
 * A replacement names its temporary for the moment between its link and
 * its rename, which no signal that can be held covers: a SIGKILL there
 * would leave the name. A watcher process, started at the first such
 * moment of a run, is told each name before it is made and once it is
 * gone; when the run ends in any way, its socket reaches its end, and the
 * watcher removes the name it was last told of, if that is still there,
 * and ends too. It is in a process group of its own, so a kill of the
 * run's group leaves it to do that; it holds nothing of the run open. */

int watcher_socket = -1;
/* Publishing with its flushes and names owed (app_publish_flush_later). */
bool dirs_later = false;
pid_t watcher_pid = -1;
pid_t watcher_owner = -1; /* a forked child has no watcher of its own yet */

/* The watcher's side: reads "+<path>\0" (a name about to be made) and
 * "-\0" (it is gone) until the end, then removes the last path told.
 * Only async-signal-safe calls: it is forked from a program that may run
 * threads. */
[[noreturn]] void be_watcher(int fd)
{
    static char buf[8192], last[4097];
    size_t have = 0;
    last[0] = '\0';
    for (;;) {
        ssize_t n = read(fd, buf + have, sizeof buf - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
        size_t start = 0;
        for (size_t i = 0; i < have; i++) {
            if (buf[i] != '\0')
                continue;
            size_t len = i - start;
            if (buf[start] == '+' && len - 1 < sizeof last) {
                memcpy(last, buf + start + 1, len - 1);
                last[len - 1] = '\0';
            } else {
                last[0] = '\0';
            }
            start = i + 1;
        }
        memmove(buf, buf + start, have - start);
        have -= start;
        if (have == sizeof buf) /* no message is that long */
            have = 0;
    }
    if (last[0])
        unlink(last);
    _exit(0);
}

/* A watcher told to go (let_watcher_go) that is not reaped yet. */
pid_t watcher_going = -1;

/* Tells the watcher that it watches nothing more (its end of the socket):
 * it ends at once, and is reaped later (end_watcher), so nothing waits
 * for it now. */
void let_watcher_go(void)
{
    if (watcher_socket < 0 || watcher_owner != getpid())
        return;
    close(watcher_socket);
    watcher_socket = -1;
    if (watcher_going > 0)
        while (waitpid(watcher_going, nullptr, 0) < 0 && errno == EINTR) {
        }
    watcher_going = watcher_pid;
}

/* At the run's end: the watcher is told that the run is over, and reaped
 * with any told before. */
void end_watcher(void)
{
    if (watcher_owner != getpid())
        return;
    let_watcher_go();
    if (watcher_going > 0)
        while (waitpid(watcher_going, nullptr, 0) < 0 && errno == EINTR) {
        }
    watcher_going = -1;
}

/* Starts the watcher once a run; false when it cannot be had (the name is
 * then made unwatched, as before a watcher existed). */
bool start_watcher(void)
{
    if (watcher_socket >= 0 && watcher_owner == getpid())
        return true;
    if (watcher_socket >= 0) { /* the parent's, inherited by a fork */
        close(watcher_socket);
        watcher_socket = -1;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    rt_stops_held held;
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        struct sigaction fall = {};
        fall.sa_handler = SIG_DFL;
        sigemptyset(&fall.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaction(sig, &fall, nullptr);
        int fd = ends[1];
        /* nothing of the run held open: its streams, pipes, lock, files */
        for (int other = 0; other < fd; other++)
            close(other);
        close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        be_watcher(fd);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    watcher_socket = ends[0];
    watcher_pid = pid;
    watcher_owner = getpid();
    static bool at_exit = false;
    if (!at_exit)
        at_exit = atexit(end_watcher) == 0;
    return true;
}

/* Tells the watcher the name about to be made (`path`), or with the empty
 * text that the last one is gone. */
void watch(const std::string &path)
{
    if (path.empty() ? watcher_socket < 0 || watcher_owner != getpid() : !start_watcher())
        return;
    std::string message = "-";
    if (!path.empty()) {
        char cwd[4096];
        message = path[0] == '/' || !getcwd(cwd, sizeof cwd) ? "+" + path : "+" + std::string(cwd) + "/" + path;
    }
    message += '\0';
    const char *at = message.data();
    size_t left = message.size();
    while (left > 0) {
        ssize_t n = send(watcher_socket, at, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; /* a watcher that is gone watches nothing */
        at += n;
        left -= static_cast<size_t>(n);
    }
}

/* Gives the temporary the name `target` in place of what it was. A name
 * that holds nothing yet is claimed as a new one (a nameless temporary is
 * then never named anything else); a taken one is replaced by a rename,
 * for which a nameless temporary first takes a name of ours: from that
 * link to the rename, a few system calls, a kill leaves that name, which
 * the next publishing into the directory removes. 0 or errno. */
int replace_with(temp_file &t, const std::string &dir, const std::string &target)
{
    int error = claim(t, target);
    if (error != EEXIST)
        return error;
    /* the old file held open, the rename only drops its name: its blocks
     * are freed at the close, after the rename, not inside the window */
    fd_guard old(open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    for (int tries = 0; t.name.empty() && tries < 100; tries++) {
        std::string name = temp_name(dir);
        watch(name);
        if (linkat(AT_FDCWD, temp_path(t).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            t.name = name;
        else if (errno != EEXIST)
            return errno;
    }
    if (t.name.empty())
        return EEXIST;
    if (rename(t.name.c_str(), target.c_str()) != 0)
        return errno; /* app_publish removes the name, and then tells the watcher */
    t.name.clear();
    watch("");
    /* a file published on its own is the run's only one, as a rule: its
     * watcher need not wait for the run's end */
    if (!dirs_later)
        let_watcher_go();
    return 0;
}

/* Gives the temporary its final name; the empty text, or why not. Sets
 * *already when a name of `target` held the very same bytes before. With
 * `taken`, `target` is the only name tried (app_publish). */
std::string give_name(temp_file &t, const std::string &dir, const std::string &target, bool replace,
                      std::string *published, bool *already, bool *taken)
{
    if (replace) {
        int error = replace_with(t, dir, target);
        if (error != 0)
            return app_write_failure(app_fill(_("cannot write %s"), {shown(target)}), dir, error);
        *published = target;
        return "";
    }
    for (int n = 1; n < (taken ? 2 : 1000); n++) {
        std::string path = app_numbered_name(target, n);
        int error = claim(t, path);
        if (error == 0) {
            *published = path;
            return "";
        }
        if (error != EEXIST)
            return app_write_failure(app_fill(_("cannot write %s"), {shown(path)}), dir, error);
        if (same_bytes(path, temp_path(t))) {
            *published = path;
            *already = true;
            return "";
        }
    }
    if (taken) {
        *taken = true;
        return "";
    }
    return app_fill(_("cannot write %s: every name up to -999 is taken"), {shown(target)});
}

/* Removes the temporaries ".tazra-<pid>-XXXXXX" in `dir` of processes
 * that are gone (runs killed while they published), once a run for each
 * directory: a batch publishes many logos into one. */
void sweep_dead_temps(const std::string &dir)
{
    static std::set<std::string> swept;
    if (!swept.insert(dir).second)
        return;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    size_t n = strlen(temp_prefix);
    while (struct dirent *e = readdir(d)) {
        const char *name = e->d_name;
        if (strncmp(name, temp_prefix, n) != 0 || !isdigit(static_cast<unsigned char>(name[n])))
            continue;
        char *end = nullptr;
        long pid = strtol(name + n, &end, 10);
        if (*end != '-' || strlen(end) != 7 || pid <= 0)
            continue;
        struct stat st;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH &&
            fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlinkat(dirfd(d), name, 0);
    }
    closedir(d);
}

/* Publishing with its flushes and names owed (app_publish_flush_later):
 * the files owed theirs, each whole and on its way to the disk, and the
 * directories owed a flush. */
struct owed_file {
    temp_file temp;
    std::string dir, target;
};
std::deque<owed_file> files_owed;
std::set<std::string> dirs_owed;

void flush_dir(const std::string &dir)
{
    fd_guard d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0)
        fsync(d.fd);
}

/* Removes the name of a temporary that took no final name. */
void drop_temp(temp_file &t)
{
    if (t.name.empty())
        return;
    unlink(t.name.c_str());
    t.name.clear();
    watch("");
}

/* The copy of `source` in a temporary of `dir` for `target`, with the
 * mode it is to have (see app_publish); the empty text, or why not, and
 * then nothing is left of the temporary. */
std::string copy_to_temp(const std::string &source, const std::string &dir, const std::string &target,
                         bool replace, temp_file *temp)
{
    fd_guard in(open_regular(source));
    if (in.fd < 0)
        return errno == EINVAL ? app_fill(_("cannot read %s: it is no regular file"), {shown(source)})
                               : app_reason(app_fill(_("cannot read %s"), {shown(source)}), errno);
    sweep_dead_temps(dir);
    std::string reason = make_temp(dir, target, temp);
    if (!reason.empty())
        return reason;
    int out = temp->fd.fd;
    reason = app_copy_all(in.fd, out, shown(source), shown(target), dir);
    /* the temporary is made for its owner only; a published file gets the
     * permissions any new file of the user gets, or, replacing a regular
     * file, that file's mode and (where we may give it) its owner and group;
     * the mode comes last, as a change of owner may clear set-id bits */
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat old;
    if (replace && stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(out, old.st_uid, old.st_gid) != 0) {
            int group_only = fchown(out, static_cast<uid_t>(-1), old.st_gid);
            (void)group_only;
        }
    }
    if (reason.empty() && fchmod(out, mode) != 0)
        reason = app_reason(app_fill(_("cannot write %s"), {shown(target)}), errno);
    if (!reason.empty()) {
        drop_temp(*temp);
        temp->fd.reset();
    }
    return reason;
}

/* Flushes the temporary to disk: the empty text, or why not. */
std::string flush_temp(temp_file &temp, const std::string &dir, const std::string &target)
{
    if (fsync(temp.fd.fd) == 0)
        return "";
    return app_write_failure(app_fill(_("cannot write %s"), {shown(target)}), dir, errno);
}

/* Gives the temporary, flushed when `reason` is empty, its final name (the
 * empty text, or why not; `taken` as give_name has it); whatever happens,
 * closes it, and removes its name when it took no final one. */
std::string name_temp(temp_file &temp, std::string reason, const std::string &dir, const std::string &target,
                      bool replace, std::string *published, bool *already, bool *taken = nullptr)
{
    if (reason.empty())
        reason = give_name(temp, dir, target, replace, published, already, taken);
    drop_temp(temp);
    temp.fd.reset(); /* flushed already: the bytes are on disk */
    return reason;
}

} // namespace

std::string app_no_space(const std::string &shown_dir) { return app_fill(_("no space left in %s"), {shown_dir}); }

std::string app_write_failure(const std::string &what, const std::string &dir, int error)
{
    if (error == ENOSPC)
        return app_fill(_("%s: %s"), {what, app_no_space(shown(dir))});
    if (error == EDQUOT)
        return app_fill(_("%s: %s"), {what, app_no_space(shown(dir)) + _(" (the disk quota is reached)")});
    return app_reason(what, error);
}

std::string app_publish(const std::string &source, const std::string &target, bool replace, std::string *published,
                        bool *already, bool *taken)
{
    if (taken)
        *taken = false;
    bool same = false;
    if (!already)
        already = &same;
    *already = false;
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    if (dirs_later && replace) {
        /* its bytes start on their way to the disk now, beside whatever
         * comes next; app_publish_finish waits for them and names it */
        owed_file &owed = files_owed.emplace_back();
        std::string reason = copy_to_temp(source, dir, target, replace, &owed.temp);
        if (!reason.empty()) {
            files_owed.pop_back();
            return reason;
        }
        sync_file_range(owed.temp.fd.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        owed.dir = dir;
        owed.target = *published = target;
        return "";
    }
    temp_file temp;
    std::string reason = copy_to_temp(source, dir, target, replace, &temp);
    if (reason.empty())
        reason = name_temp(temp, flush_temp(temp, dir, target), dir, target, replace, published, already, taken);
    if (!reason.empty())
        return reason;
    /* the file itself is on disk and has its name: a directory that
     * cannot be flushed leaves only the name to the next flush */
    if (dirs_later)
        dirs_owed.insert(dir);
    else
        flush_dir(dir);
    return "";
}

void app_publish_flush_later(bool later)
{
    if (!later)
        app_publish_finish();
    dirs_later = later;
}

std::vector<std::pair<std::string, std::string>> app_publish_finish(void)
{
    /* the files went to the disk together: the first flush waits for them
     * all, and the rest find their bytes there already; the names come
     * after every flush, so that each flush waits for no name */
    std::vector<std::string> flushed;
    for (owed_file &owed : files_owed)
        flushed.push_back(flush_temp(owed.temp, owed.dir, owed.target));
    std::vector<std::pair<std::string, std::string>> failed;
    size_t i = 0;
    for (owed_file &owed : files_owed) {
        std::string published;
        bool already = false;
        std::string reason = name_temp(owed.temp, flushed[i++], owed.dir, owed.target, true, &published, &already);
        if (reason.empty())
            dirs_owed.insert(owed.dir);
        else
            failed.emplace_back(owed.target, reason);
    }
    files_owed.clear();
    for (const std::string &dir : dirs_owed)
        flush_dir(dir);
    dirs_owed.clear();
    return failed;
}

std::string app_copy_all(int in, int out, const std::string &source_shown, const std::string &target_shown,
                         const std::string &target_dir)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return app_reason(app_fill(_("cannot read %s"), {source_shown}), errno);
        if (n == 0)
            return "";
        if (!app_write_all(out, buf, static_cast<size_t>(n)))
            return target_dir.empty() ? app_reason(app_fill(_("cannot write %s"), {target_shown}), errno)
                                      : app_write_failure(app_fill(_("cannot write %s"), {target_shown}), target_dir, errno);
    }
}
