/* app_tasks.cpp - many independent logos at once: the tasks of a batch (one
 * per log line) or of a sheet or icon set (one per variant), up to `jobs`
 * of them in workers, with what each printed handed on in the order of the
 * tasks, as if they had run one after the other.
 *
 * Start reading at app_run_tasks. A worker is a forked copy of the process
 * that runs one task's body in a work directory of its own; its standard
 * output and standard error are pipes that the parent reads while it runs
 * (nothing of a report is kept on a disk, so a full disk loses none), and
 * a task that has finished waits in the queue until every task before it
 * has been handed on. A worker dies with its parent: the stop signals stop
 * every worker (rt_stops_track), and a parent killed outright takes its
 * workers with it (PR_SET_PDEATHSIG).
 */
#include "pipeline.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

/* A task on its way: the caller's part, its worker and what the worker
 * sent so far on its three pipes (-1: at end of file): its standard output,
 * its standard error and the reason its body gave. */
struct pending {
    app_task task;
    pid_t worker = 0;
    bool done = false;
    int fd[3] = {-1, -1, -1};
    std::string said[3];
};

/* A task's code for its body's reason. */
int code_of(const std::string &why) { return why.empty() ? 0 : 1; }

/* The worker's side of a fork: its pipes as standard output and error, no
 * input, the parent's stops forgotten, a work directory of its own; hands
 * the body's reason to the parent through `reason` and ends with the
 * task's code as its exit status. */
[[noreturn]] void be_worker(const std::function<std::string()> &body, int out, int err, int reason, pid_t parent,
                            const sigset_t &mask)
{
    /* a parent that dies takes the worker with it: SIGTERM, whose handler
     * stops the worker's command and removes its directory */
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(128 + SIGTERM);
    rt_stops_after_fork();
    int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO); /* the batch's lines are the parent's to read */
        close(nothing);
    }
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
    /* the stops were held for the fork only */
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    std::string why = app_work_open();
    if (why.empty())
        why = body();
    fflush(nullptr);
    app_stage_remove();
    app_write_all(reason, why.data(), why.size());
    _exit(code_of(why));
}

/* Starts a worker for `p`: its pid and the read ends of its pipes in `p`;
 * the empty text, or why none could be started. */
std::string start_worker(pending &p)
{
    int pipes[3][2];
    for (int i = 0; i < 3; i++)
        if (pipe2(pipes[i], O_CLOEXEC) != 0) {
            int e = errno;
            for (int k = 0; k < i; k++) {
                close(pipes[k][0]);
                close(pipes[k][1]);
            }
            return app_reason("no worker could be started", e);
        }
    fflush(nullptr);
    pid_t parent = getpid();
    rt_stops_held held;
    pid_t pid = fork();
    if (pid == 0) {
        for (auto &end : pipes)
            close(end[0]);
        be_worker(p.task.body, pipes[0][1], pipes[1][1], pipes[2][1], parent, held.before);
    }
    int e = errno;
    for (int i = 0; i < 3; i++) {
        close(pipes[i][1]);
        p.fd[i] = pipes[i][0];
    }
    if (pid < 0) {
        for (int &fd : p.fd) {
            close(fd);
            fd = -1;
        }
        return app_reason("no worker could be started", e);
    }
    rt_stops_track(pid, 0);
    p.worker = pid;
    return "";
}

/* Reads what is there on one of a worker's pipes; closes it at its end. */
void drain(int *fd, std::string *into)
{
    char buf[65536];
    ssize_t n = read(*fd, buf, sizeof buf);
    if (n > 0) {
        into->append(buf, static_cast<size_t>(n));
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    close(*fd);
    *fd = -1;
}

/* The worker's exit status as a task's code: its exit code, or 128 + the
 * signal that ended it. */
int reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    rt_stops_untrack(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* Waits until some worker has printed something or ended, takes what it
 * printed, and settles the workers whose pipes are both at their end. */
void wait_some(std::deque<pending> &queue, long *running)
{
    std::vector<pollfd> fds;
    for (pending &p : queue)
        for (int fd : p.fd)
            if (p.worker && fd >= 0)
                fds.push_back({fd, POLLIN, 0});
    if (fds.empty())
        return;
    while (poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
    }
    for (pending &p : queue) {
        if (!p.worker || p.done)
            continue;
        for (const pollfd &f : fds)
            for (int i = 0; i < 3; i++)
                if (f.revents && f.fd == p.fd[i])
                    drain(&p.fd[i], &p.said[i]);
        if (p.fd[0] < 0 && p.fd[1] < 0 && p.fd[2] < 0) {
            p.task.code = reap(p.worker);
            p.task.error = p.said[2];
            if (p.task.code >= 128)
                p.task.error = "the worker ended by signal " + std::to_string(p.task.code - 128);
            else if (p.task.code != 0 && p.task.error.empty())
                p.task.error = "the worker ended with status " + std::to_string(p.task.code);
            p.done = true;
            (*running)--;
        }
    }
}

/* Hands on the tasks at the front of the queue that are done: what their
 * workers printed, then their results to `settle`. */
void settle_done(std::deque<pending> &queue, const std::function<void(const app_task &)> &settle)
{
    while (!queue.empty() && queue.front().done) {
        pending &p = queue.front();
        fflush(stdout);
        fwrite(p.said[0].data(), 1, p.said[0].size(), stdout);
        fflush(stdout);
        fwrite(p.said[1].data(), 1, p.said[1].size(), stderr);
        fflush(stderr);
        settle(p.task);
        queue.pop_front();
    }
}

} // namespace

std::string app_work_open(void)
{
    rt_stops_held held; /* no stop between making the directory and knowing its name */
    std::string root = app_work_root();
    app_sweep_dead(root, APP_DEAD_RENDER);
    std::string why = app_stage_fresh(root, "tazra-render-" + std::to_string(getpid()));
    if (!why.empty())
        return "no private work directory could be made: " + why;
    /* the pixel caches ImageMagick keeps on disk go with the work directory */
    setenv("MAGICK_TEMPORARY_PATH", app_stage_dir, 1);
    return "";
}

void app_run_tasks(long jobs, const std::function<bool(app_task &)> &next,
                   const std::function<void(const app_task &)> &settle)
{
    std::deque<pending> queue;
    long running = 0;
    for (;;) {
        pending p;
        if (!next(p.task))
            break;
        if (!p.task.body || jobs <= 1) {
            if (p.task.body) {
                p.task.error = p.task.body();
                p.task.code = code_of(p.task.error);
            }
            p.done = true;
            queue.push_back(p);
            settle_done(queue, settle);
            continue;
        }
        /* a free worker's place is filled before the finished tasks are
         * handed on: their settling (the outputs written) waits, the
         * workers do not */
        while (running >= jobs)
            wait_some(queue, &running);
        std::string why = start_worker(p);
        if (!why.empty()) {
            p.task.error = why;
            p.task.code = 1;
            p.done = true;
        } else {
            running++;
        }
        queue.push_back(p);
        settle_done(queue, settle);
    }
    while (running > 0) {
        wait_some(queue, &running);
        settle_done(queue, settle);
    }
    settle_done(queue, settle);
}
