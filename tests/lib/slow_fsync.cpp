/* slow_fsync.cpp - a library for LD_PRELOAD that holds a program at the
 * moment it flushes a file, in the middle of writing one, or before it
 * renames its temporary, so that a test can stop or kill it there:
 *   TAZRA_SLOW_FSYNC=SECONDS  fsync and fdatasync wait that long first
 *   TAZRA_SLOW_FSYNC_IN=DIR   ... only for a file in the directory DIR
 *                             (an absolute path without links)
 *   TAZRA_SLOW_FSYNC_MARK=FILE  made when a wait begins: the moment has
 *                             come, the test may kill now
 *   TAZRA_NO_TMPFILE=1        open with O_TMPFILE fails as on a file
 *                             system without it (EOPNOTSUPP)
 *   TAZRA_SLOW_WRITE=PATH     the first write into the file at PATH (an
 *                             absolute path) writes half of its bytes,
 *                             then waits five seconds before it returns
 *   TAZRA_SLOW_RENAME=1       a rename of a temporary (".tazra-...") waits
 *                             five seconds before it renames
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

/* The path of the open `fd` into `path` (a file without a name,
 * O_TMPFILE's, reads as "DIR/#inode (deleted)"); false when it has none. */
bool path_of(int fd, char *path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, size - 1);
    if (n < 0)
        return false;
    path[n] = '\0';
    return true;
}

/* whether fd is a file in the directory `dir` */
bool in_dir(int fd, const char *dir)
{
    char path[4096];
    if (!path_of(fd, path, sizeof path))
        return false;
    size_t len = strlen(dir);
    return strncmp(path, dir, len) == 0 && path[len] == '/' && !strchr(path + len + 1, '/');
}

/* Makes the file TAZRA_SLOW_FSYNC_MARK: the test's sign that a wait began. */
void mark(void)
{
    const char *path = getenv("TAZRA_SLOW_FSYNC_MARK");
    if (!path || !*path)
        return;
    int m = next<int (*)(const char *, int, ...)>("open")(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m >= 0)
        close(m);
}

void hold(int fd)
{
    const char *s = getenv("TAZRA_SLOW_FSYNC");
    if (!s || !*s)
        return;
    const char *dir = getenv("TAZRA_SLOW_FSYNC_IN");
    if (dir && *dir && !in_dir(fd, dir))
        return;
    mark();
    sleep(static_cast<unsigned>(atoi(s)));
}

bool refuse(int flags)
{
    const char *n = getenv("TAZRA_NO_TMPFILE");
    return n && *n == '1' && (flags & O_TMPFILE) == O_TMPFILE;
}

/* True, once, for a write into the file of TAZRA_SLOW_WRITE. */
bool slow_write(int fd)
{
    static bool done = false;
    const char *want = getenv("TAZRA_SLOW_WRITE");
    char path[4096];
    if (done || !want || !*want || !path_of(fd, path, sizeof path))
        return false;
    return done = strcmp(path, want) == 0;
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

ssize_t write(int fd, const void *buf, size_t n)
{
    auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (n < 2 || !slow_write(fd))
        return real(fd, buf, n);
    ssize_t w = real(fd, buf, n / 2);
    mark();
    sleep(5);
    return w;
}

int rename(const char *from, const char *to)
{
    const char *slow = getenv("TAZRA_SLOW_RENAME");
    const char *base = strrchr(from, '/');
    base = base ? base + 1 : from;
    if (slow && *slow == '1' && strncmp(base, ".tazra-", 7) == 0) {
        mark();
        sleep(5);
    }
    return next<int (*)(const char *, const char *)>("rename")(from, to);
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
