/* child.h - runs a piece of a test in a forked child and reports how it
 * ended and what it wrote, so exit statuses, signal texts and error lines
 * can be compared exactly. */
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

struct child_result {
    int exit_code = -1; /* -1 when it did not exit normally */
    int signal = 0;     /* the signal that ended it, or 0 */
    std::string out, err;
};

inline std::string drain(int fd)
{
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        s.append(buf, n);
    }
    return s;
}

/* Runs body in a child; its standard output and error are captured
 * (read from temporary files so a large output cannot block the child). */
inline child_result run_child(const std::function<void()> &body)
{
    child_result r;
    FILE *out = tmpfile(), *err = tmpfile();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        body();
        fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    lseek(fileno(out), 0, SEEK_SET);
    lseek(fileno(err), 0, SEEK_SET);
    r.out = drain(fileno(out));
    r.err = drain(fileno(err));
    fclose(out);
    fclose(err);
    return r;
}
