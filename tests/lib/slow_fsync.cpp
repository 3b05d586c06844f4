/* slow_fsync.cpp - a library for LD_PRELOAD that holds a program at the
 * moment it flushes a file, so that a test can kill it there:
 *   TAZRA_SLOW_FSYNC=SECONDS  fsync and fdatasync wait that long first
 *   TAZRA_NO_TMPFILE=1        open with O_TMPFILE fails as on a file
 *                             system without it (EOPNOTSUPP)
 * Everything else goes to the C library's own functions. */
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

void hold(void)
{
    const char *s = getenv("TAZRA_SLOW_FSYNC");
    if (s && *s)
        sleep(static_cast<unsigned>(atoi(s)));
}

bool refuse(int flags)
{
    const char *n = getenv("TAZRA_NO_TMPFILE");
    return n && *n == '1' && (flags & O_TMPFILE) == O_TMPFILE;
}

template <typename F> F next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

} // namespace

extern "C" {

int fsync(int fd)
{
    hold();
    return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    hold();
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
