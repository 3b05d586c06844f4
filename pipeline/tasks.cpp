/* tasks.cpp - many independent logos at once: the tasks of a batch (one
 * per log line) or of a sheet or icon set (one per variant), up to `jobs`
 * of them in workers, with what each printed handed on in the order of the
 * tasks, as if they had run one after the other.
 *
 * Start reading at app_run_tasks. A worker is a forked copy of the process
 * that runs one task's body in a stage directory of its own; its standard
 * output and standard error are pipes that the parent reads while it runs
 * (nothing of a report is kept on a disk, so a full disk loses none), and
 * a task that has finished waits in the queue until every task before it
 * has been handed on. A worker dies with its parent: the stop signals stop
 * every worker (rt_stops_track), and a parent killed outright takes its
 * workers with it (rt_fork_worker).
 *
 * Consecutive tasks that may be drawn together (`together`) go to one
 * worker as a group, about an even share of what waits and group_max at
 * most (take_tasks), and the worker draws them in one go (be_group).
 *
 * The parent turns round one loop (app_run_tasks): it takes what the
 * workers said, fills every free place, and hands on one task, so the
 * workers never wait for the outputs to be written and a finished task
 * waits no longer than the parent's work for the tasks before it. What
 * is read ahead and what is on its way are bounded by the places (struct
 * run), so a batch of any size keeps a few logos for each worker in the
 * stage directory and its memory. A task that failed while other work ran
 * beside it in a stage directory short of room is made again alone before
 * it is handed on (make_alone), so the want of room that many logos at
 * once bring fails no task that would be made with one task at a time.
 */
#include "pipeline/pipeline.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <vector>

namespace {

/* The most tasks one worker takes at once. */
const size_t group_max = 8;

/* The descriptors a run keeps free for itself beside its workers' pipes:
 * the files it writes, the commands it runs, a worker's pipes on their
 * way. */
const long fds_kept = 32;

/* How many descriptors this process has open (from /proc/self/fd; the
 * three standard ones when that cannot be read). */
long fds_open(void)
{
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return 3;
    long n = 0;
    while (const dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n - 1; /* the directory's own */
}

/* A task in a worker, what it printed on our standard output and standard
 * error, and whether its reason holds whatever ran beside it (lasting). */
struct part {
    app_task task;
    std::string out, err;
    bool holds = false;
};

/* Tasks on their way: one, or a group that shares a worker; that worker
 * (0: not started), and what it sent so far on its three pipes (-1: at
 * end of file): its standard output, its standard error and the reasons
 * of its tasks. `alone`: a single task that ran with no other worker
 * beside it and no other task's logo waiting, as with `jobs` 1; `solo`: a
 * task made again alone, which nothing else runs beside (2: with the
 * logos of the tasks after it forgotten); `settled`: how many of its
 * tasks are handed on. */
struct pending {
    std::vector<part> parts;
    pid_t worker = 0;
    bool done = false;
    bool alone = false;
    int solo = 0;
    size_t settled = 0;
    int fd[3] = {-1, -1, -1};
    std::string said[3];
};

/* Set by app_task_reason_holds in the body that runs now. */
bool reason_holds = false;

/* A task's code for its body's reason. */
int code_of(const std::string &why) { return why.empty() ? APP_TASK_DONE : APP_TASK_FAILED; }

/* Makes this process's stage directory: app_work_open, with the sweep of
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
        why = app_reason(_("the report of this task could not be kept"), errno);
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

/* True when the stage directory's file system is short of room: less than
 * 256 MB, or a sixteenth of it, is free. */
bool short_of_room(void)
{
    struct statvfs fs;
    if (statvfs(app_work_root().c_str(), &fs) != 0)
        return true;
    double free = static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
    double size = static_cast<double>(fs.f_blocks) * static_cast<double>(fs.f_frsize);
    return free < size / 16 || free < 256.0 * 1024 * 1024;
}

/* Whether the reason `why` of the body that just ran holds whatever ran
 * beside it: the body said so (app_task_reason_holds), or the work
 * directory had room enough, so that no want of room can have failed it. */
bool lasting(const std::string &why) { return why.empty() || reason_holds || !short_of_room(); }

/* A group's worker, its stage directory made (or why not in `no_work`):
 * the work its tasks share, with nothing it prints going anywhere, then
 * each task's body (run_caught), handed to the parent as a record on the
 * `reasons` pipe, "O E R H\n" followed by the O bytes the body printed on
 * standard output, the E on standard error and its reason of R bytes; H
 * is 1 when the reason holds (lasting), else 0. */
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
        reason_holds = false;
        std::string why = !no_work.empty() ? no_work : run_caught(p.task.body, &out, &err);
        std::string record = std::to_string(out.size()) + " " + std::to_string(err.size()) + " " +
                             std::to_string(why.size()) + " " + (lasting(why) ? "1" : "0") + "\n" + out + err +
                             why;
        if (!app_write_all(reasons, record.data(), record.size()))
            break;
    }
}

/* The worker's side of a fork: its pipes as standard output and error, no
 * input, the parent's stops forgotten, a stage directory of its own; runs
 * its task's body and hands the reason to the parent through `reason`
 * ("1" or "0" first: whether the reason holds), ending with the task's
 * code as its exit status; a group's worker runs be_group. */
[[noreturn]] void be_worker(const std::vector<part> &parts, int out, int err, int reason, const sigset_t &mask)
{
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
    reason_holds = false;
    if (parts.size() > 1) {
        be_group(parts, why, reason);
        why.clear();
    } else if (why.empty()) {
        why = parts.front().task.body();
    }
    fflush(nullptr);
    app_stage_remove();
    if (parts.size() == 1) {
        std::string said = (lasting(why) ? "1" : "0") + why;
        app_write_all(reason, said.data(), said.size());
    }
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
            return app_reason(_("no worker could be started"), e);
        }
    fflush(nullptr);
    rt_stops_held held;
    pid_t pid = rt_fork_worker(); /* a parent that dies takes the worker with it */
    if (pid == 0) {
        for (auto &end : pipes)
            close(end[0]);
        be_worker(p.parts, pipes[0][1], pipes[1][1], pipes[2][1], held.before);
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
        return app_reason(_("no worker could be started"), e);
    }
    rt_stops_track(pid, RT_CHILD_WORKER);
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

/* The worker's exit status as a task's code: its exit code, or
 * APP_TASK_SIGNAL + the signal that ended it; -1 while it has not ended yet. */
int reap(pid_t pid)
{
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return -1;
    rt_stops_untrack(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : APP_TASK_SIGNAL + WTERMSIG(status);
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
        int holds = 0;
        bool whole = eol != std::string::npos &&
                     sscanf(records.substr(at, eol - at).c_str(), "%llu %llu %llu %d", &n[0], &n[1], &n[2],
                            &holds) == 4 &&
                     records.size() - eol - 1 >= n[0] + n[1] + n[2];
        if (!whole) {
            t.out = p.said[0];
            t.err = p.said[1];
            p.said[0].clear();
            p.said[1].clear();
            t.task.code = code >= APP_TASK_SIGNAL ? code : APP_TASK_FAILED;
            t.task.error = code >= APP_TASK_SIGNAL
                               ? app_fill(_("the worker ended by signal %s"), {std::to_string(code - APP_TASK_SIGNAL)})
                               : app_fill(_("the worker ended with status %s before this task was done"),
                                          {std::to_string(code)});
            at = records.size();
            continue;
        }
        t.out = records.substr(eol + 1, n[0]);
        t.err = records.substr(eol + 1 + n[0], n[1]);
        t.task.error = records.substr(eol + 1 + n[0] + n[1], n[2]);
        t.task.code = code_of(t.task.error);
        t.holds = holds == 1;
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
    p.parts.front().holds = !p.said[2].empty() && p.said[2][0] == '1';
    t.error = p.said[2].empty() ? "" : p.said[2].substr(1);
    if (code >= APP_TASK_SIGNAL)
        t.error = app_fill(_("the worker ended by signal %s"), {std::to_string(code - APP_TASK_SIGNAL)});
    else if (code != APP_TASK_DONE && t.error.empty())
        t.error = app_fill(_("the worker ended with status %s"), {std::to_string(code)});
}

/* Waits until some worker has printed something or ended (`timeout` ms at
 * most, 0: only a look, -1: as long as it takes), takes what it printed,
 * and settles the workers whose pipes are all at their end and who have
 * ended (one that closed its pipes and is still ending is looked at again
 * a millisecond later, never waited for). A worker killed by a signal
 * leaves its stage directory: it goes now. */
void wait_some(std::deque<pending> &queue, long *running, int timeout = -1)
{
    std::vector<pollfd> fds;
    std::vector<pending *> whose;
    bool ending = false;
    for (pending &p : queue)
        if (p.worker && !p.done) {
            ending = ending || (p.fd[0] < 0 && p.fd[1] < 0 && p.fd[2] < 0);
            for (int fd : p.fd)
                if (fd >= 0) {
                    fds.push_back({fd, POLLIN, 0});
                    whose.push_back(&p);
                }
        }
    if (fds.empty() && !ending)
        return;
    if (ending && (timeout < 0 || timeout > 1))
        timeout = 1;
    while (poll(fds.data(), fds.size(), timeout) < 0 && errno == EINTR) {
    }
    for (size_t k = 0; k < fds.size(); k++) {
        if (!fds[k].revents)
            continue;
        pending &p = *whose[k];
        for (int i = 0; i < 3; i++)
            if (p.fd[i] == fds[k].fd)
                drain(&p.fd[i], &p.said[i]);
    }
    for (pending &p : queue) {
        if (!p.worker || p.done || p.fd[0] >= 0 || p.fd[1] >= 0 || p.fd[2] >= 0)
            continue;
        int code = reap(p.worker);
        if (code < 0)
            continue;
        if (p.parts.size() > 1)
            take_records(p, code);
        else
            take_single(p, code);
        if (code >= APP_TASK_SIGNAL)
            app_sweep_dead(app_work_root(), APP_WORK_RENDER);
        p.done = true;
        (*running)--;
    }
}

/* A run of tasks: what is read ahead, what is on its way and how many
 * workers run. `places` is how many may run at once and `group` the most
 * tasks a worker takes: `jobs` and group_max, or fewer for a while after
 * a task that failed beside other work was made alone (the stage directory
 * was short of room), one more again after each `calm` of tasks settled
 * without such a task. The queue holds the tasks of at most twice as many
 * workers as there are places, in the order of `next`, so what waits to
 * be handed on stays a few times `jobs`, whatever the tasks cost and
 * however many there are. */
struct run {
    long jobs = 1, places = 1, running = 0, calm = 0;
    size_t group = group_max;
    bool more = true; /* `next` may have more */
    std::deque<app_task> unstarted;
    std::deque<pending> queue;
    const std::function<bool(app_task &)> *next = nullptr;
    const std::function<void(const app_task &)> *settle = nullptr;
    const std::function<bool()> *ready = nullptr;
    const std::function<void()> *pause = nullptr;
};

/* Calls the caller's pause, when there is one. */
void paused(const std::function<void()> *pause)
{
    if (pause && *pause)
        (*pause)();
}

/* The most tasks read ahead, and the most workers' tasks on their way. */
size_t ahead_most(const run &r) { return group_max * static_cast<size_t>(r.places); }
size_t queue_most(const run &r) { return 2 * static_cast<size_t>(r.places); }

/* Reads tasks from `next` while there is room ahead and `ready` (when
 * given) says one comes without waiting; with `wait`, one even if it does
 * not. */
void read_ahead(run &r, bool wait)
{
    while (r.more && r.unstarted.size() < ahead_most(r) && (wait || !*r.ready || (*r.ready)())) {
        app_task t;
        if (!(*r.next)(t)) {
            r.more = false;
            return;
        }
        r.unstarted.push_back(t);
        wait = false;
    }
}

/* The next tasks from the front of what is read ahead for one worker (or
 * none, a task settled already): a group of those that share a worker
 * (together), about an even share of the places in what is unstarted,
 * and at most `group`, so every worker has work until the end. */
pending take_tasks(run &r)
{
    size_t places = static_cast<size_t>(r.places);
    size_t share = std::min(r.group, (r.unstarted.size() + places - 1) / places);
    pending p;
    do {
        p.parts.push_back({r.unstarted.front(), "", "", false});
        r.unstarted.pop_front();
    } while (p.parts.size() < share && !r.unstarted.empty() && p.parts.front().task.body &&
             p.parts.front().task.together && r.unstarted.front().body && r.unstarted.front().together);
    p.done = !p.parts.front().task.body; /* settled already */
    return p;
}

/* Runs the tasks of `p` in this process, one after the other, as with
 * `jobs` 1: for the front of the queue when no worker can be started and
 * none runs. */
void run_here(pending &p)
{
    for (part &t : p.parts) {
        reason_holds = false;
        t.task.error = t.task.body();
        t.task.code = code_of(t.task.error);
        t.holds = reason_holds;
    }
    p.alone = true;
    p.done = true;
}

/* Starts workers for what waits to start, in the queue's order, while
 * there are free places (a task made again alone runs with no other),
 * taking new groups from what is read ahead while the queue has room.
 * A worker that cannot be started (no descriptor or process left) waits
 * for a place to come free; with none running, the front of the queue is
 * run in this process. True when something started or ran. */
bool start_some(run &r)
{
    bool began = false;
    for (;;) {
        if (!r.queue.empty() && r.queue.front().solo && r.queue.front().worker && !r.queue.front().done)
            return began;
        auto p = std::find_if(r.queue.begin(), r.queue.end(), [](const pending &q) { return !q.worker && !q.done; });
        if (p == r.queue.end()) {
            if (r.unstarted.empty() || r.queue.size() >= queue_most(r))
                return began;
            r.queue.push_back(take_tasks(r));
            p = r.queue.end() - 1;
            if (p->done) {
                began = true;
                continue;
            }
        }
        if (r.running >= r.places)
            return began;
        bool first = p == r.queue.begin();
        paused(r.pause); /* a worker starts with nothing owed */
        if (!start_worker(*p).empty()) {
            if (r.running > 0 || !first)
                return began;
            run_here(*p);
            return true;
        }
        /* two workers at once: neither is as with jobs 1 */
        for (pending &q : r.queue)
            if (q.worker && !q.done)
                q.alone = false;
        p->alone = first && r.running == 0 && p->parts.size() == 1;
        r.running++;
        began = true;
    }
}

/* Puts the tasks of `p` back to be made again: what their bodies left is
 * forgotten (app_task.forget), what they printed and said dropped. */
void unmake(pending &p, size_t from)
{
    for (size_t i = from; i < p.parts.size(); i++) {
        part &t = p.parts[i];
        if (t.task.forget)
            t.task.forget();
        t.task.code = APP_TASK_DONE;
        t.task.error.clear();
        t.out.clear();
        t.err.clear();
        t.holds = false;
    }
}

/* The front task failed beside other work: it is made again alone, as
 * with `jobs` 1, after every worker has ended; with `forget`, what the
 * tasks after it left is forgotten first (they are made again after it),
 * so that a stage directory short of room fails no task that `jobs` 1
 * makes. */
void make_alone(run &r, bool forget)
{
    while (r.running > 0)
        wait_some(r.queue, &r.running);
    pending &front = r.queue.front();
    pending solo, rest = front;
    solo.parts.push_back(front.parts[front.settled]);
    solo.solo = forget ? 2 : 1;
    unmake(solo, 0);
    rest.parts.erase(rest.parts.begin(), rest.parts.begin() + static_cast<long>(front.settled) + 1);
    rest.settled = 0;
    rest.alone = false;
    r.queue.pop_front();
    if (!rest.parts.empty())
        r.queue.push_front(rest);
    for (pending &p : r.queue)
        if (forget && p.parts.front().task.body) {
            unmake(p, 0);
            pending again;
            again.parts = p.parts;
            p = again;
        }
    r.queue.push_front(solo);
}

/* True when tasks after the front have finished and what they left waits. */
bool results_wait(const run &r)
{
    return std::any_of(r.queue.begin() + 1, r.queue.end(),
                       [](const pending &p) { return p.done && p.parts.front().task.body; });
}

/* Hands on the next task of the front of the queue when its worker is
 * done: what it printed, then its result to `settle`; a task that failed
 * beside other work is made again alone first (make_alone). False when
 * there was none to hand on. */
bool settle_one(run &r)
{
    if (r.queue.empty() || !r.queue.front().done)
        return false;
    pending &front = r.queue.front();
    if (front.settled < front.parts.size()) {
        const part &p = front.parts[front.settled];
        /* a task that failed beside other work is made again alone; made
         * alone and failed again, in a stage directory short of room that
         * the logos after it take from, once more when they are gone */
        bool failed = p.task.body && p.task.code != APP_TASK_DONE && !p.holds;
        if (failed && ((!front.alone && !front.solo) || (front.solo == 1 && results_wait(r) && short_of_room()))) {
            make_alone(r, front.solo == 1);
            return true;
        }
        app_task task = p.task;
        if (r.pause && *r.pause && p.err.empty()) {
            task.out = p.out; /* printed by settle, after what it owes */
        } else {
            paused(r.pause);
            fflush(stdout);
            fwrite(p.out.data(), 1, p.out.size(), stdout);
            fflush(stdout);
            fwrite(p.err.data(), 1, p.err.size(), stderr);
            fflush(stderr);
        }
        (*r.settle)(task);
        /* a task made again alone that is now made: the room was short,
         * so fewer run at once, and fewer to a worker, for a while */
        if (front.solo && p.task.code == APP_TASK_DONE) {
            r.places = std::max(1L, r.places / 2);
            r.group = std::max<size_t>(1, r.group / 2);
            r.calm = 0;
        } else if ((r.places < r.jobs || r.group < group_max) && ++r.calm >= static_cast<long>(4 * ahead_most(r))) {
            r.places = std::min(r.jobs, r.places + 1);
            r.group = std::min(group_max, r.group + 1);
            r.calm = 0;
        }
        front.settled++;
    }
    if (front.settled == front.parts.size())
        r.queue.pop_front();
    return true;
}

/* The tasks one after the other in this process. Those that may share a
 * worker and come without waiting (as `ready` says; group_max at most)
 * have the work they share done once first, as a worker's group does. */
void run_in_order(const std::function<bool(app_task &)> &next, const std::function<void(const app_task &)> &settle,
                  const std::function<bool()> &ready, const std::function<void()> &pause)
{
    std::deque<app_task> ahead;
    bool more = true;
    auto read = [&] {
        app_task t;
        if (more && ready && !ready())
            paused(&pause); /* nothing owed waits for a task that is awaited */
        more = more && next(t);
        if (more)
            ahead.push_back(t);
        return more;
    };
    while (!ahead.empty() || read()) {
        size_t n = 1;
        while (n < group_max && ahead.front().body && ahead.front().together &&
               (n < ahead.size() || (more && (!ready || ready()) && read())) && ahead[n].body && ahead[n].together)
            n++;
        if (n > 1) {
            paused(&pause);
            std::vector<long> numbers;
            for (size_t i = 0; i < n; i++)
                numbers.push_back(ahead[i].number);
            ahead.front().together(numbers);
        }
        for (; n > 0; n--) {
            app_task t = ahead.front();
            ahead.pop_front();
            if (t.body) {
                paused(&pause); /* it prints as it runs */
                t.error = t.body();
                t.code = code_of(t.error);
            }
            settle(t);
        }
    }
    paused(&pause);
}
} // namespace

namespace {

std::string open_work(bool sweep)
{
    rt_stops_held held; /* no stop between making the directory and knowing its name */
    std::string root = app_work_root();
    if (sweep)
        app_sweep_dead(root, APP_WORK_RENDER);
    std::string why = app_stage_fresh(root, app_work_dir_name(APP_WORK_RENDER, getpid()));
    if (!why.empty())
        return app_fill(_("no private work directory could be made: %s"), {why});
    /* the pixel caches ImageMagick keeps on disk go with the stage directory */
    setenv("MAGICK_TEMPORARY_PATH", app_stage_dir, 1);
    return "";
}

} // namespace

std::string app_work_open(void) { return open_work(true); }

long app_jobs_allowed(void)
{
    static long allowed = 0;
    if (allowed)
        return allowed;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return allowed = LONG_MAX;
    long fds = limit.rlim_cur > static_cast<rlim_t>(LONG_MAX / 2) ? LONG_MAX / 2 : static_cast<long>(limit.rlim_cur);
    return allowed = std::max(1L, (fds - fds_open() - fds_kept) / 3);
}

void app_task_reason_holds(void) { reason_holds = true; }

void app_run_tasks(long jobs, const std::function<bool(app_task &)> &next,
                   const std::function<void(const app_task &)> &settle, const std::function<bool()> &ready,
                   const std::function<void()> &pause)
{
    jobs = std::min(jobs, app_jobs_allowed());
    if (jobs <= 1) {
        run_in_order(next, settle, ready, pause);
        return;
    }
    run r;
    r.jobs = r.places = jobs;
    r.next = &next;
    r.settle = &settle;
    r.ready = &ready;
    r.pause = &pause;
    /* Each turn takes what the workers said, reads what comes without
     * waiting, fills the free places and hands on one task: a finished
     * task waits no longer than the parent's work for one task, and the
     * workers never wait for the parent's settling. */
    for (;;) {
        if (r.running > 0)
            wait_some(r.queue, &r.running, 0);
        read_ahead(r, false);
        bool began = start_some(r);
        if (settle_one(r) || began)
            continue;
        paused(r.pause);
        if (r.queue.empty() && r.unstarted.empty() && !r.more)
            break;
        if (r.running > 0) {
            /* the next task may be on its way (its line not yet read):
             * looks at it now and then, and hands on what the workers
             * finish meanwhile as they finish */
            bool reading = r.more && ready && r.unstarted.size() < ahead_most(r);
            wait_some(r.queue, &r.running, reading ? 50 : -1);
        } else {
            read_ahead(r, true); /* nothing runs: the next task is awaited */
        }
    }
}
