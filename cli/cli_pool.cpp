/* cli_pool.cpp - running many independent logos at once: the tasks of a
 * batch (one per log line) or of a sheet or icon set (one per variant),
 * up to --jobs of them in workers (cli_start_worker), with what each
 * printed handed on in the order of the tasks, as if they had run one
 * after the other.
 *
 * Start reading at cli_run_tasks. A task that has finished waits in the
 * queue until every task before it has been handed on; then its worker's
 * standard output and standard error (kept in two files of the work
 * directory) are copied to ours and the caller's `settle` sees its result.
 */
#include "cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

namespace {

/* A task on its way: the caller's part, and its worker and files. */
struct pending {
    cli_task task;
    pid_t worker = 0;
    bool done = false;
    std::string out, err;
};

/* Copies a worker's file to `to` and removes it. */
void pass_on(const std::string &file, FILE *to)
{
    fflush(to);
    if (FILE *f = fopen(file.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            fwrite(buf, 1, n, to);
        fclose(f);
    }
    fflush(to);
    unlink(file.c_str());
}

} // namespace

void cli_run_tasks(long jobs, const std::function<bool(cli_task &)> &next,
                   const std::function<void(const cli_task &)> &settle)
{
    std::deque<pending> queue;
    long running = 0, started = 0;
    std::string work = app_stage_dir ? app_stage_dir : "";

    auto flush_done = [&]() {
        while (!queue.empty() && queue.front().done) {
            pending &p = queue.front();
            if (p.worker) {
                pass_on(p.out, stdout);
                pass_on(p.err, stderr);
            }
            settle(p.task);
            queue.pop_front();
        }
    };
    auto wait_one = [&]() {
        int code = 0;
        pid_t pid = cli_wait_worker(code);
        if (pid < 0)
            return;
        running--;
        for (pending &p : queue)
            if (p.worker == pid) {
                p.task.code = code;
                if (code >= 128)
                    p.task.error = "the worker ended by signal " + std::to_string(code - 128);
                p.done = true;
            }
        flush_done();
    };

    for (;;) {
        pending p;
        if (!next(p.task))
            break;
        if (!p.task.body || jobs <= 1) {
            if (p.task.body)
                p.task.code = p.task.body();
            p.done = true;
            queue.push_back(p);
            flush_done();
            continue;
        }
        while (running >= jobs)
            wait_one();
        std::string id = std::to_string(++started);
        p.out = work + "/task-" + id + ".out";
        p.err = work + "/task-" + id + ".err";
        p.worker = cli_start_worker(p.task.body, p.out, p.err);
        if (p.worker < 0) {
            p.worker = 0;
            p.task.error = std::string("no worker could be started: ") + strerror(errno);
            p.task.code = 1;
            p.done = true;
        } else {
            running++;
        }
        queue.push_back(p);
        flush_done();
    }
    while (running > 0)
        wait_one();
    flush_done();
}
