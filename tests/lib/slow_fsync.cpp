/* slow_fsync.cpp - a library for LD_PRELOAD that holds a program at the
 * moment it flushes a file, so that a test can kill it there:
 *   TAZRA_SLOW_FSYNC=SECONDS  fsync and fdatasync wait that long first
 *   TAZRA_SLOW_FSYNC_IN=DIR   ... only for a file in the directory DIR
 *                             (an absolute path without links)
 *   TAZRA_SLOW_FSYNC_MARK=FILE  made when the wait begins: the moment has
 *                             come, the test may kill now
 *   TAZRA_NO_TMPFILE=1        open with O_TMPFILE fails as on a file
 *                             system without it (EOPNOTSUPP)
 * Everything else goes to the C library's own functions. */
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F> F next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

/* whether fd is a file in the directory `dir` (a file without a name,
 * O_TMPFILE's, reads as "DIR/#inode (deleted)") */
bool in_dir(int fd, const char *dir)
{
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0)
        return false;
    path[n] = '\0';
    size_t len = strlen(dir);
    return strncmp(path, dir, len) == 0 && path[len] == '/' && !strchr(path + len + 1, '/');
}

void hold(int fd)
{
    const char *s = getenv("TAZRA_SLOW_FSYNC");
    if (!s || !*s)
        return;
    const char *dir = getenv("TAZRA_SLOW_FSYNC_IN");
    if (dir && *dir && !in_dir(fd, dir))
        return;
    const char *mark = getenv("TAZRA_SLOW_FSYNC_MARK");
    if (mark && *mark) {
        int m = next<int (*)(const char *, int, ...)>("open")(mark, O_WRONLY | O_CREAT, 0644);
        if (m >= 0)
            close(m);
    }
    sleep(static_cast<unsigned>(atoi(s)));
}

bool refuse(int flags)
{
    const char *n = getenv("TAZRA_NO_TMPFILE");
    return n && *n == '1' && (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

extern "C" {

int fsync(int fd)
{
    hold(fd);
    return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    hold(fd);
    return next<int (*)(int)>("fdatasync")(fd);
}

/* open and open64: the mode comes only with O_CREAT or O_TMPFILE */
#define SLOW_FSYNC_OPEN(name)                                                                        \
    int name(const char *path, int flags, ...)                                                     \
    {                                                                                              \
        mode_t mode = 0;                                                                           \
        if (flags & (O_CREAT | O_TMPFILE)) {                                                       \
            va_list ap;                                                                            \
            va_start(ap, flags);                                                                   \
            mode = va_arg(ap, mode_t);                                                             \
            va_end(ap);                                                                            \
        }                                                                                          \
        if (refuse(flags)) {                                                                       \
            errno = EOPNOTSUPP;                                                                    \
            return -1;                                                                             \
        }                                                                                          \
        return next<int (*)(const char *, int, ...)>(#name)(path, flags, mode);                    \
    }
SLOW_FSYNC_OPEN(open)
SLOW_FSYNC_OPEN(open64)
}
