/* cli_output.cpp - writing the finished logo to what stands at the output
 * path, as a GNU tool writes its output.
 *
 * Start reading at cli_write_output. What is at the path decides how: a
 * name that does not exist yet or a regular file is replaced atomically
 * (a temporary file in the same directory, flushed, renamed over it), so
 * it holds the old logo or the new one and never a part; the old file's
 * mode and owner carry over to the new one. A symbolic link is followed
 * first, so its target gets the logo and the link stays. A device or a
 * FIFO cannot be renamed over: it is opened and written in place, and the
 * errors of its writes (a full device) are the errors of the run.
 */
#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace {

/* Closes the descriptor it holds when it goes out of scope. */
struct fd_guard {
    int fd = -1;
    ~fd_guard()
    {
        if (fd >= 0)
            close(fd);
    }
};

std::string because(const std::string &what, int error) { return what + ": " + strerror(error); }

/* Copies all of `in` to `out`; 0, or the errno of the failing read (as a
 * negative number) or write. A write that takes nothing counts as a full
 * device. */
int copy_all(int in, int out)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -errno;
        if (n == 0)
            return 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w == 0 ? ENOSPC : errno;
            done += w;
        }
    }
}

/* The path that `path` names after every symbolic link in its last
 * component is followed (a link to a name that does not exist yet gives
 * that name, which is then made). False with ELOOP after 40 links. */
bool follow_links(std::string &path)
{
    for (int i = 0; i < 40; i++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            return true;
        link.resize(static_cast<size_t>(n));
        size_t slash = path.rfind('/');
        path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

/* Writes the logo into `path` in place: a device, a FIFO, standard output. */
bool write_in_place(int in, int out, const std::string &shown_target, std::string &reason)
{
    int error = copy_all(in, out);
    if (error < 0) {
        reason = because("cannot read the rendered logo", -error);
        return false;
    }
    if (error > 0) {
        reason = because("cannot write " + shown_target, error);
        return false;
    }
    return true;
}

/* Replaces the regular file (or makes the new one) at `path` through a
 * temporary file in its directory; `old` is the file it replaces, or null. */
bool replace_file(int in, const std::string &path, const struct stat *old, const std::string &shown_target,
                  std::string &reason)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string temp = dir + "/.tazra-render-XXXXXX";
    cli_stops_held held; /* no temporary file left behind by a stop */
    fd_guard out;
    out.fd = mkostemp(temp.data(), O_CLOEXEC);
    if (out.fd < 0) {
        reason = because("cannot write " + shown_target + ": no new file can be made in " + cli_shown(dir, 1024),
                         errno);
        return false;
    }
    int error = copy_all(in, out.fd);
    if (error < 0) {
        reason = because("cannot read the rendered logo", -error);
        unlink(temp.c_str());
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = old ? old->st_mode & 07777 : 0666 & ~mask;
    /* the owner carries over where we may give it; the mode is set after
     * it, as a change of owner may clear the set-id bits */
    if (!error && old && (old->st_uid != geteuid() || old->st_gid != getegid()) &&
        fchown(out.fd, old->st_uid, old->st_gid) != 0) {
        int group_only = fchown(out.fd, static_cast<uid_t>(-1), old->st_gid); /* a group of ours, at least */
        (void)group_only;
    }
    if (!error && fchmod(out.fd, mode) != 0)
        error = errno;
    if (!error && fsync(out.fd) != 0)
        error = errno;
    int fd = out.fd;
    out.fd = -1;
    if (close(fd) != 0 && !error)
        error = errno;
    /* a stop that came while the file was written leaves the old one */
    sigset_t pending;
    if (!error && sigpending(&pending) == 0 &&
        (sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM) || sigismember(&pending, SIGHUP)))
        error = EINTR;
    if (!error && rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        unlink(temp.c_str());
        reason = because("cannot write " + shown_target, error);
        return false;
    }
    fd_guard d;
    d.fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0)
        fsync(d.fd);
    return true;
}

} // namespace

bool cli_write_output(const std::string &source, const std::string &target, int stdout_fd, std::string &reason)
{
    std::string shown_target = target == "-" ? "standard output" : cli_shown(target, 1024);
    fd_guard in;
    in.fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        reason = because("cannot read the rendered logo " + cli_shown(source, 1024), errno);
        return false;
    }
    if (target == "-")
        return write_in_place(in.fd, stdout_fd, shown_target, reason);

    std::string path = target;
    if (!follow_links(path)) {
        reason = because("cannot write " + shown_target, errno);
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            reason = because("cannot write " + shown_target, errno);
            return false;
        }
        return replace_file(in.fd, path, nullptr, shown_target, reason);
    }
    if (S_ISDIR(st.st_mode)) {
        reason = "cannot write " + shown_target + ": it is a directory";
        return false;
    }
    if (S_ISREG(st.st_mode))
        return replace_file(in.fd, path, &st, shown_target, reason);
    fd_guard out;
    out.fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out.fd < 0) {
        reason = because("cannot write " + shown_target, errno);
        return false;
    }
    if (!write_in_place(in.fd, out.fd, shown_target, reason))
        return false;
    int fd = out.fd;
    out.fd = -1;
    if (close(fd) != 0) {
        reason = because("cannot write " + shown_target, errno);
        return false;
    }
    return true;
}
