/* rt_fd.h - fd_guard, the one owner of a file descriptor inside a function:
 * it closes what it holds when it goes out of scope, so every failure
 * branch of process and file code closes what it opened. */
#pragma once

#include <unistd.h>

struct fd_guard {
    int fd = -1;
    fd_guard() = default;
    explicit fd_guard(int f) : fd(f) {}
    fd_guard(const fd_guard &) = delete;
    fd_guard &operator=(const fd_guard &) = delete;
    ~fd_guard()
    {
        if (fd >= 0)
            close(fd);
    }
    /* Closes what it holds now. */
    void reset()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    /* Hands the descriptor over; the guard no longer closes it. */
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};
