/* child.h - runs a piece of a test in a forked child and reports how it
 * ended and what it wrote, so exit statuses, signal texts and error lines
 * can be compared exactly; and captures what a piece of the test itself
 * writes to standard output. */
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

/* The status of a child whose body returned instead of ending the process,
 * so a test can tell "it exited with 0" from "it did not exit at all". */
constexpr int child_returned = 99;

struct child_result {
    int status = -1; /* exit status, -1 when it did not exit normally */
    int signal = 0;  /* the signal that ended it, or 0 */
    std::string out, err;
};

/* Everything in `file`, from its start. */
inline std::string read_all(FILE *file)
{
    std::string text;
    rewind(file);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file)) > 0)
        text.append(buf, n);
    return text;
}

/* Forks; the child runs `body` with its standard output and error going to
 * temporary files (so a large output cannot block it) and ends with
 * child_returned if `body` returns. */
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
        _exit(child_returned);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    r.out = read_all(out);
    r.err = read_all(err);
    fclose(out);
    fclose(err);
    return r;
}

/* What `body` writes to standard output, in this process. */
inline std::string capture_stdout(const std::function<void()> &body)
{
    fflush(stdout);
    FILE *file = tmpfile();
    int saved = dup(1);
    dup2(fileno(file), 1);
    body();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text = read_all(file);
    fclose(file);
    return text;
}
