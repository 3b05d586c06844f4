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
 *
 * Consecutive tasks that may be drawn together (`together`) go to one
 * worker as a group, about an even share of what waits and group_max at
 * most (take_tasks), and the worker draws them in one go (be_group). The
 * parent fills every free worker's place before it hands on what has
 * finished, so handing on (the outputs written) never keeps a core idle.
 */
#include "pipeline.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <vector>

namespace {

/* The most tasks one worker takes at once. */
const size_t group_max = 8;

/* A task in a worker, and what it printed on our standard output and
 * standard error. */
struct part {
    app_task task;
    std::string out, err;
};

/* Tasks on their way: one, or a group that shares a worker; that worker,
 * and what it sent so far on its three pipes (-1: at end of file): its
 * standard output, its standard error and the reasons of its tasks. */
struct pending {
    std::vector<part> parts;
    pid_t worker = 0;
    bool done = false;
    int fd[3] = {-1, -1, -1};
    std::string said[3];
};

/* A task's code for its body's reason. */
int code_of(const std::string &why) { return why.empty() ? 0 : 1; }

/* Makes this process's work directory: app_work_open, with the sweep of
 * dead runs' directories left to the parent, which made its own once and
 * sweeps after a worker that was killed. */
std::string open_work(bool sweep);

/* Writes the whole of the file `fd` holds (from its start) into *into. */
void read_back(int fd, std::string *into)
{
    char buf[65536];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd, buf, sizeof buf, at)) != 0; at += n > 0 ? n : 0)
        if (n > 0)
            into->append(buf, static_cast<size_t>(n));
        else if (errno != EINTR)
            return;
}

/* Runs `body` with this process's standard output and standard error in
 * files in memory (no disk that may be full): what it printed goes to
 * *out and *err. Its reason, or why no such files could be made. */
std::string run_caught(const std::function<std::string()> &body, std::string *out, std::string *err)
{
    int files[2] = {memfd_create("tazra-output", MFD_CLOEXEC), memfd_create("tazra-errors", MFD_CLOEXEC)};
    std::string why;
    if (files[0] < 0 || files[1] < 0) {
        why = app_reason("the report of this task could not be kept", errno);
    } else {
        fflush(nullptr);
        dup2(files[0], STDOUT_FILENO);
        dup2(files[1], STDERR_FILENO);
        why = body();
        fflush(nullptr);
        read_back(files[0], out);
        read_back(files[1], err);
    }
    for (int f : files)
        if (f >= 0)
            close(f);
    return why;
}

/* A group's worker, its work directory made (or why not in `no_work`):
 * the work its tasks share, with nothing it prints going anywhere, then
 * each task's body (run_caught), handed to the parent as a record on the
 * `reasons` pipe, "O E R\n" followed by the O bytes the body printed on
 * standard output, the E on standard error and its reason of R bytes. */
void be_group(const std::vector<part> &parts, const std::string &no_work, int reasons)
{
    int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (no_work.empty() && parts.front().task.together && nothing >= 0) {
        std::vector<long> numbers;
        for (const part &p : parts)
            numbers.push_back(p.task.number);
        fflush(nullptr);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        parts.front().task.together(numbers);
        fflush(nullptr);
    }
    if (nothing >= 0)
        close(nothing);
    for (const part &p : parts) {
        std::string out, err;
        std::string why = !no_work.empty() ? no_work : run_caught(p.task.body, &out, &err);
        std::string record = std::to_string(out.size()) + " " + std::to_string(err.size()) + " " +
                             std::to_string(why.size()) + "\n" + out + err + why;
        if (!app_write_all(reasons, record.data(), record.size()))
            break;
    }
}

/* The worker's side of a fork: its pipes as standard output and error, no
 * input, the parent's stops forgotten, a work directory of its own; runs
 * its task's body and hands the reason to the parent through `reason`,
 * ending with the task's code as its exit status; a group's worker runs
 * be_group. */
[[noreturn]] void be_worker(const std::vector<part> &parts, int out, int err, int reason, pid_t parent,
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
    std::string why = open_work(false);
    if (parts.size() > 1) {
        be_group(parts, why, reason);
        why.clear();
    } else if (why.empty()) {
        why = parts.front().task.body();
    }
    fflush(nullptr);
    app_stage_remove();
    if (parts.size() == 1)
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
        be_worker(p.parts, pipes[0][1], pipes[1][1], pipes[2][1], parent, held.before);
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

/* The tasks of a group's worker that ended with `code`, from its records
 * (be_group): each one's output, error output, reason and code. A task
 * without a record did not end: the worker's end is its reason, and what
 * the worker printed outside the records goes with it. */
void take_records(pending &p, int code)
{
    const std::string &records = p.said[2];
    size_t at = 0;
    for (part &t : p.parts) {
        size_t eol = records.find('\n', at);
        unsigned long long n[3] = {0, 0, 0};
        bool whole = eol != std::string::npos &&
                     sscanf(records.substr(at, eol - at).c_str(), "%llu %llu %llu", &n[0], &n[1], &n[2]) == 3 &&
                     records.size() - eol - 1 >= n[0] + n[1] + n[2];
        if (!whole) {
            t.out = p.said[0];
            t.err = p.said[1];
            p.said[0].clear();
            p.said[1].clear();
            t.task.code = code >= 128 ? code : 1;
            t.task.error = code >= 128 ? "the worker ended by signal " + std::to_string(code - 128)
                                       : "the worker ended with status " + std::to_string(code) +
                                             " before this task was done";
            at = records.size();
            continue;
        }
        t.out = records.substr(eol + 1, n[0]);
        t.err = records.substr(eol + 1 + n[0], n[1]);
        t.task.error = records.substr(eol + 1 + n[0] + n[1], n[2]);
        t.task.code = code_of(t.task.error);
        at = eol + 1 + n[0] + n[1] + n[2];
    }
}

/* The task of a worker of one that ended with `code`: what it printed, its
 * code and its reason. */
void take_single(pending &p, int code)
{
    app_task &t = p.parts.front().task;
    p.parts.front().out = p.said[0];
    p.parts.front().err = p.said[1];
    t.code = code;
    t.error = p.said[2];
    if (code >= 128)
        t.error = "the worker ended by signal " + std::to_string(code - 128);
    else if (code != 0 && t.error.empty())
        t.error = "the worker ended with status " + std::to_string(code);
}

/* Waits until some worker has printed something or ended (`timeout` ms at
 * most, -1: as long as it takes), takes what it printed, and settles the
 * workers whose pipes are all at their end. A worker killed by a signal
 * leaves its work directory: it goes now. */
void wait_some(std::deque<pending> &queue, long *running, int timeout = -1)
{
    std::vector<pollfd> fds;
    for (pending &p : queue)
        for (int fd : p.fd)
            if (p.worker && fd >= 0)
                fds.push_back({fd, POLLIN, 0});
    if (fds.empty())
        return;
    while (poll(fds.data(), fds.size(), timeout) < 0 && errno == EINTR) {
    }
    for (pending &p : queue) {
        if (!p.worker || p.done)
            continue;
        for (const pollfd &f : fds)
            for (int i = 0; i < 3; i++)
                if (f.revents && f.fd == p.fd[i])
                    drain(&p.fd[i], &p.said[i]);
        if (p.fd[0] < 0 && p.fd[1] < 0 && p.fd[2] < 0) {
            int code = reap(p.worker);
            if (p.parts.size() > 1)
                take_records(p, code);
            else
                take_single(p, code);
            if (code >= 128)
                app_sweep_dead(app_work_root(), APP_DEAD_RENDER);
            p.done = true;
            (*running)--;
        }
    }
}

/* Hands on the tasks of the worker at the front of the queue, when it is
 * done: what it printed for each, then each one's result to `settle`.
 * False when there was none to hand on. */
bool settle_front(std::deque<pending> &queue, const std::function<void(const app_task &)> &settle)
{
    if (queue.empty() || !queue.front().done)
        return false;
    for (const part &p : queue.front().parts) {
        fflush(stdout);
        fwrite(p.out.data(), 1, p.out.size(), stdout);
        fflush(stdout);
        fwrite(p.err.data(), 1, p.err.size(), stderr);
        fflush(stderr);
        settle(p.task);
    }
    queue.pop_front();
    return true;
}

/* Hands on every done worker's tasks at the front of the queue, in order. */
void settle_done(std::deque<pending> &queue, const std::function<void(const app_task &)> &settle)
{
    while (settle_front(queue, settle)) {
    }
}

/* Reads tasks from `next` into `unstarted`, up to `most`: one, waiting for
 * it, when there is none; then as many as `ready` says come without
 * waiting (no `ready`: all do). False once `next` has no more. */
bool read_ahead(const std::function<bool(app_task &)> &next, const std::function<bool()> &ready, size_t most,
                std::deque<app_task> *unstarted)
{
    while (unstarted->size() < most && (unstarted->empty() || !ready || ready())) {
        app_task t;
        if (!next(t))
            return false;
        unstarted->push_back(t);
    }
    return true;
}

/* The next tasks from the front of `unstarted` for one worker (or none, a
 * task settled already): a group of those that share a worker (together),
 * about an even share of the `jobs` workers in what is unstarted, and at
 * most group_max, so every worker has work until the end. */
pending take_tasks(std::deque<app_task> *unstarted, long jobs)
{
    size_t share = std::min(group_max, (unstarted->size() + static_cast<size_t>(jobs) - 1) / static_cast<size_t>(jobs));
    pending p;
    do {
        p.parts.push_back({unstarted->front(), "", ""});
        unstarted->pop_front();
    } while (p.parts.size() < share && !unstarted->empty() && p.parts.front().task.body &&
             p.parts.front().task.together && unstarted->front().body && unstarted->front().together);
    return p;
}

/* The tasks one after the other in this process. */
void run_here(const std::function<bool(app_task &)> &next, const std::function<void(const app_task &)> &settle)
{
    app_task t;
    while (next(t)) {
        if (t.body) {
            t.error = t.body();
            t.code = code_of(t.error);
        }
        settle(t);
        t = app_task();
    }
}

} // namespace

namespace {

std::string open_work(bool sweep)
{
    rt_stops_held held; /* no stop between making the directory and knowing its name */
    std::string root = app_work_root();
    if (sweep)
        app_sweep_dead(root, APP_DEAD_RENDER);
    std::string why = app_stage_fresh(root, "tazra-render-" + std::to_string(getpid()));
    if (!why.empty())
        return "no private work directory could be made: " + why;
    /* the pixel caches ImageMagick keeps on disk go with the work directory */
    setenv("MAGICK_TEMPORARY_PATH", app_stage_dir, 1);
    return "";
}

} // namespace

std::string app_work_open(void) { return open_work(true); }

void app_run_tasks(long jobs, const std::function<bool(app_task &)> &next,
                   const std::function<void(const app_task &)> &settle, const std::function<bool()> &ready)
{
    if (jobs <= 1) {
        run_here(next, settle);
        return;
    }
    std::deque<pending> queue;
    std::deque<app_task> unstarted;
    bool more = true;
    long running = 0;
    for (;;) {
        if (more && unstarted.empty() && ready && !ready()) {
            /* the next task is to be waited for (its line still on its
             * way): what the workers finish meanwhile is handed on as it
             * finishes, not when the line comes */
            while (running > 0 && !ready()) {
                wait_some(queue, &running, 50);
                settle_done(queue, settle);
            }
            settle_done(queue, settle);
        }
        more = more && read_ahead(next, ready, group_max * static_cast<size_t>(jobs), &unstarted);
        if (unstarted.empty())
            break;
        pending p = take_tasks(&unstarted, jobs);
        if (!p.parts.front().task.body) {
            p.done = true; /* settled already */
        } else {
            /* a free worker's place is filled before the finished tasks
             * are handed on: their settling (the outputs written) waits,
             * the workers do not. With every place taken, the finished
             * workers are settled one at a time, each after a look at
             * whether a place has come free meanwhile. */
            while (running >= jobs) {
                bool settling = !queue.empty() && queue.front().done;
                wait_some(queue, &running, settling ? 0 : -1);
                if (running >= jobs)
                    settle_front(queue, settle);
            }
            std::string why = start_worker(p);
            for (part &t : p.parts)
                if (!why.empty()) {
                    t.task.error = why;
                    t.task.code = 1;
                }
            p.done = !why.empty();
            running += why.empty();
        }
        queue.push_back(p);
    }
    while (running > 0) {
        wait_some(queue, &running);
        settle_done(queue, settle);
    }
    settle_done(queue, settle);
}
