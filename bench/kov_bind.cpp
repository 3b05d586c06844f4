/* kov_bind.cpp - how long the toolkit's start-up binding takes.
 *
 * kov_bench_bind [ROUNDS] runs, ROUNDS times each (default 20), in fresh
 * child processes of this one run:
 *   baseline  the least any start-up must do: open the five libraries by
 *             their usual names and initialise GTK;
 *   bind      kov_bind_all: the numbered search of the five libraries
 *             (the optional GL ones wait for a canvas option), binding
 *             their table, initialising GTK, reading the default font;
 *   search    kov_bind_all in a process where the baseline already ran,
 *             i.e. what the search and the binding cost on their own.
 * Prints the median of each, the ratio bind / baseline, and whether bind
 * stays under 50 ms. Needs an X display (run it under tests/lib/with-xvfb).
 * Exit status 0 when the target is met, 1 when not, 2 on a setup error.
 */
#include "toolkit.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double now_ms(void)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Opens the five libraries and initialises GTK; false when one is missing. */
bool baseline(void)
{
    const char *names[] = {"libgtk-x11-2.0.so.0", "libgdk-x11-2.0.so.0", "libglib-2.0.so.0",
                           "libgobject-2.0.so.0", "libpango-1.0.so.0"};
    void *gtk = nullptr;
    for (const char *name : names) {
        void *handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
        if (!handle)
            return false;
        if (!gtk)
            gtk = handle;
    }
    void *init = dlsym(gtk, "gtk_init");
    if (!init)
        return false;
    void (*gtk_init)(int *, char ***);
    memcpy(&gtk_init, &init, sizeof init);
    gtk_init(nullptr, nullptr);
    return true;
}

enum measure { BASELINE, BIND, SEARCH };

/* Runs one measurement in a child; milliseconds, or -1 on failure. */
double run(measure what)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        double ms = -1;
        if (what == SEARCH && !baseline())
            _exit(1);
        double start = now_ms();
        if (what == BASELINE) {
            if (baseline())
                ms = now_ms() - start;
        } else {
            kov_bind_all();
            ms = now_ms() - start;
        }
        ssize_t n = write(fds[1], &ms, sizeof ms);
        _exit(n == sizeof ms ? 0 : 1);
    }
    close(fds[1]);
    double ms = -1;
    if (read(fds[0], &ms, sizeof ms) != sizeof ms)
        ms = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 20;
    if (rounds < 1 || !getenv("DISPLAY")) {
        fprintf(stderr, "usage: kov_bench_bind [ROUNDS], with DISPLAY set\n");
        return 2;
    }
    std::vector<double> times[3];
    for (int r = 0; r < rounds; ++r) {
        for (measure m : {BASELINE, BIND, SEARCH}) {
            double ms = run(m);
            if (ms < 0) {
                fprintf(stderr, "kov_bench_bind: a measurement failed\n");
                return 2;
            }
            times[m].push_back(ms);
        }
    }
    double base = median(times[BASELINE]), bind = median(times[BIND]), search = median(times[SEARCH]);
    bool met = bind < 50.0;
    printf("toolkit binding, median of %d: baseline (open 5 libraries + gtk_init) %.2f ms, "
           "kov_bind_all %.2f ms, ratio %.2f; search and binding alone %.2f ms; target under 50 ms: %s\n",
           rounds, base, bind, bind / base, search, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
