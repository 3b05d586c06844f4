/* app_publish.cpp - a finished file copied under its name, whole or not at
 * all: Save's logo in ~/tazra and tazra-render's output.
 *
 * The copy goes to a temporary file in the target's directory, is flushed
 * to disk and only then given its name; the directory is flushed after.
 * Where the file system allows it the temporary has no name at all
 * (O_TMPFILE) until it is linked in, so a run killed at any moment leaves
 * nothing behind; elsewhere it is ".tazra-<pid>-XXXXXX", and the next
 * publishing into that directory removes those of processes that are gone.
 * Any failure (no source, no directory, no permission, a full disk, the
 * user's file-size limit) removes the temporary and says why, with the
 * system's reason. A name is claimed atomically (a link, or a rename
 * without replacing), so two programs saving in the same second never both
 * take it.
 */
#include "pipeline.h"
#include "rt_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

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


/* True when the files `a` and `b` hold the same bytes. */
bool same_bytes(const std::string &a, const std::string &b)
{
    FILE *fa = fopen(a.c_str(), "rb");
    FILE *fb = fa ? fopen(b.c_str(), "rb") : nullptr;
    bool same = fa && fb;
    char ba[65536], bb[65536];
    while (same) {
        size_t na = fread(ba, 1, sizeof ba, fa), nb = fread(bb, 1, sizeof bb, fb);
        same = na == nb && memcmp(ba, bb, na) == 0;
        if (na < sizeof ba)
            break;
    }
    if (fa)
        fclose(fa);
    if (fb)
        fclose(fb);
    return same;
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

/* Makes the temporary in `dir`: without a name where the file system can,
 * else under a name of ours. The empty text, or why not. */
std::string make_temp(const std::string &dir, temp_file *t)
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
    t->name.clear();
    return app_reason("cannot write into " + shown(dir), errno);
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

/* Gives the temporary the name `target` in place of what it was: a
 * nameless one takes a name of ours first (a rename needs one). 0 or errno. */
int replace_with(temp_file &t, const std::string &dir, const std::string &target)
{
    for (int tries = 0; t.name.empty() && tries < 100; tries++) {
        std::string name = temp_name(dir);
        if (linkat(AT_FDCWD, temp_path(t).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            t.name = name;
        else if (errno != EEXIST)
            return errno;
    }
    if (t.name.empty())
        return EEXIST;
    if (rename(t.name.c_str(), target.c_str()) != 0)
        return errno;
    t.name.clear();
    return 0;
}

/* Gives the temporary its final name; the empty text, or why not. */
std::string give_name(temp_file &t, const std::string &dir, const std::string &target, bool replace,
                      std::string *published)
{
    if (replace) {
        int error = replace_with(t, dir, target);
        if (error != 0)
            return app_reason("cannot write " + shown(target), error);
        *published = target;
        return "";
    }
    for (int n = 1; n < 1000; n++) {
        std::string path = app_numbered_name(target, n);
        int error = claim(t, path);
        if (error == 0) {
            *published = path;
            return "";
        }
        if (error != EEXIST)
            return app_reason("cannot write " + shown(path), error);
        if (same_bytes(path, temp_path(t))) {
            *published = path;
            return "";
        }
    }
    return "cannot write " + shown(target) + ": every name up to -999 is taken";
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

} // namespace

std::string app_publish(const std::string &source, const std::string &target, bool replace, std::string *published)
{
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);

    fd_guard in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return app_reason("cannot read " + shown(source), errno);
    sweep_dead_temps(dir);
    temp_file temp;
    std::string reason = make_temp(dir, &temp);
    if (!reason.empty())
        return reason;
    int out = temp.fd.fd;

    reason = app_copy_all(in.fd, out, shown(source), shown(target));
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
        reason = app_reason("cannot write " + shown(target), errno);
    if (reason.empty() && fsync(out) != 0)
        reason = app_reason("cannot write " + shown(target), errno);
    if (reason.empty())
        reason = give_name(temp, dir, target, replace, published);
    if (!temp.name.empty())
        unlink(temp.name.c_str()); /* a temporary that took no final name */
    temp.fd.reset(); /* flushed already: the bytes are on disk */
    if (!reason.empty())
        return reason;
    /* the file itself is on disk and has its name: a directory that
     * cannot be flushed leaves only the name to the next flush */
    fd_guard d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0)
        fsync(d.fd);
    return "";
}

std::string app_copy_all(int in, int out, const std::string &source_shown, const std::string &target_shown)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return app_reason("cannot read " + source_shown, errno);
        if (n == 0)
            return "";
        if (!app_write_all(out, buf, static_cast<size_t>(n)))
            return app_reason("cannot write " + target_shown, errno);
    }
}
