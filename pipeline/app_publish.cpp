/* app_publish.cpp - a finished file copied under its name, whole or not at
 * all: Save's logo in ~/tazra and tazra-render's output.
 *
 * The copy goes to a temporary file in the target's directory, is flushed
 * to disk and only then given its name; the directory is flushed after.
 * Any failure (no source, no directory, no permission, a full disk, the
 * user's file-size limit) removes the temporary and says why, with the
 * system's reason. A name is claimed atomically (rename without replacing,
 * or a hard link), so two programs saving in the same second never both
 * take it.
 */
#include "pipeline.h"
#include "rt_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

/* Copies the whole of `in` into `out`; the empty text, or why not. */
std::string copy_all(int in, int out, const std::string &source, const std::string &target)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return app_reason("cannot read " + shown(source), errno);
        if (n == 0)
            return "";
        if (!app_write_all(out, buf, static_cast<size_t>(n)))
            return app_reason("cannot write " + shown(target), errno);
    }
}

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

/* Gives `temp` the name `path` unless that name exists: 0, or errno
 * (EEXIST when it is taken). Renames without replacing where the file
 * system can, else links and unlinks. */
int claim(const std::string &temp, const std::string &path)
{
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (link(temp.c_str(), path.c_str()) != 0)
        return errno;
    unlink(temp.c_str());
    return 0;
}

/* Gives the temporary its final name; the empty text, or why not. */
std::string give_name(const std::string &temp, const std::string &target, bool replace, std::string *published)
{
    if (replace) {
        if (rename(temp.c_str(), target.c_str()) != 0)
            return app_reason("cannot write " + shown(target), errno);
        *published = target;
        return "";
    }
    for (int n = 1; n < 1000; n++) {
        std::string path = app_numbered_name(target, n);
        int error = claim(temp, path);
        if (error == 0) {
            *published = path;
            return "";
        }
        if (error != EEXIST)
            return app_reason("cannot write " + shown(path), error);
        if (same_bytes(path, temp)) {
            unlink(temp.c_str());
            *published = path;
            return "";
        }
    }
    return "cannot write " + shown(target) + ": every name up to -999 is taken";
}

} // namespace

std::string app_publish(const std::string &source, const std::string &target, bool replace, std::string *published)
{
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);

    fd_guard in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return app_reason("cannot read " + shown(source), errno);
    std::string temp = dir + "/.tazra-XXXXXX";
    fd_guard out(mkostemp(temp.data(), O_CLOEXEC));
    if (out.fd < 0)
        return app_reason("cannot write into " + shown(dir), errno);

    std::string reason = copy_all(in.fd, out.fd, source, target);
    /* mkstemp makes the file for its owner only; a published file gets the
     * permissions any new file of the user gets, or, replacing a regular
     * file, that file's mode and (where we may give it) its owner and group;
     * the mode comes last, as a change of owner may clear set-id bits */
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat old;
    if (replace && stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(out.fd, old.st_uid, old.st_gid) != 0) {
            int group_only = fchown(out.fd, static_cast<uid_t>(-1), old.st_gid);
            (void)group_only;
        }
    }
    if (reason.empty() && fchmod(out.fd, mode) != 0)
        reason = app_reason("cannot write " + shown(target), errno);
    if (reason.empty() && fsync(out.fd) != 0)
        reason = app_reason("cannot write " + shown(target), errno);
    if (close(out.release()) != 0 && reason.empty())
        reason = app_reason("cannot write " + shown(target), errno);
    if (reason.empty())
        reason = give_name(temp, target, replace, published);
    if (!reason.empty()) {
        unlink(temp.c_str());
        return reason;
    }
    /* the file itself is on disk and has its name: a directory that
     * cannot be flushed leaves only the name to the next flush */
    fd_guard d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0)
        fsync(d.fd);
    return "";
}
