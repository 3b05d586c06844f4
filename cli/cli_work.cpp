/* cli_work.cpp - tazra-render's work directories, its stop signals and the
 * workers of a parallel batch.
 *
 * Start reading at on_stop, the one handler of SIGINT, SIGTERM and SIGHUP.
 * Everything it needs is kept in plain process-global arrays (the work
 * directory's path, the pids of the workers), and it uses only
 * async-signal-safe calls: it stops the running ImageMagick command's
 * process group (rt_own_group gives every command one), then the workers,
 * removes the work directory, and ends the process by the same signal.
 * A worker is a forked copy with the handler's state made its own before
 * any stop signal can reach it.
 */
#include "cli.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

/* This process's work directory, empty when there is none. */
char work_dir[4096];

/* The running workers of a batch (parent only). */
const int max_workers = 1024;
pid_t workers[max_workers];
int worker_count;

void sleep_ms(long ms)
{
    struct timespec t = {0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

/* Unlinks every entry of the open directory `fd`; async-signal-safe
 * (getdents64 in place of readdir, which may allocate). */
void unlink_entries(int fd)
{
    char buf[8192];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0)
            return;
        for (long at = 0; at < n;) {
            /* struct linux_dirent64: inode 8, offset 8, length 2, type 1, name */
            unsigned short length;
            memcpy(&length, buf + at + 16, sizeof length);
            const char *name = buf + at + 19;
            if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
                unlinkat(fd, name, 0);
            at += length;
        }
    }
}

/* Empties and removes a directory of plain files; async-signal-safe. */
void remove_tree(const char *dir)
{
    if (!dir[0])
        return;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        unlink_entries(fd);
        if (rmdir(dir) != 0 && errno == ENOTEMPTY)
            unlink_entries(fd); /* entries that moved while they were read */
        close(fd);
    }
    rmdir(dir);
}

/* Stops the ImageMagick command that runs now, if any: SIGTERM to its
 * whole process group (ImageMagick removes its own temporary files then),
 * SIGKILL when it is still there after three seconds. */
void stop_command(void)
{
    pid_t group = rt_command_group;
    if (group <= 0)
        return;
    kill(-group, SIGTERM);
    for (int i = 0; i < 300; i++) {
        waitpid(group, nullptr, WNOHANG);
        if (kill(-group, 0) != 0 && errno == ESRCH)
            return;
        sleep_ms(10);
    }
    kill(-group, SIGKILL);
    waitpid(group, nullptr, 0);
}

extern "C" void on_stop(int sig)
{
    int saved = errno;
    stop_command();
    for (int i = 0; i < worker_count; i++)
        kill(workers[i], sig);
    for (int i = 0; i < worker_count; i++)
        while (waitpid(workers[i], nullptr, 0) < 0 && errno == EINTR) {
        }
    remove_tree(work_dir);
    /* end by the signal itself, so the caller sees 128 + its number */
    signal(sig, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
    raise(sig);
    errno = saved;
}

void set_work_dir(const char *path)
{
    app_stops_held held;
    snprintf(work_dir, sizeof work_dir, "%s", path);
}

} // namespace

void cli_catch_stops(void)
{
    rt_own_group = 1;
    for (int sig : stop_signals) {
        struct sigaction now = {};
        sigaction(sig, nullptr, &now);
        /* SIGINT ignored at start belongs to a background job: it stays so */
        if (sig == SIGINT && now.sa_handler == SIG_IGN)
            continue;
        struct sigaction act = {};
        act.sa_handler = on_stop;
        sigemptyset(&act.sa_mask);
        for (int other : stop_signals)
            sigaddset(&act.sa_mask, other);
        sigaction(sig, &act, nullptr);
    }
}

bool cli_open_work(std::string &reason)
{
    app_stops_held held; /* no stop between making the directory and knowing its name */
    if (app_stage_private() != 0) {
        reason = std::string("no private work directory could be made: ") + strerror(errno);
        return false;
    }
    set_work_dir(app_stage_dir);
    /* the pixel caches ImageMagick keeps on disk go with the work directory */
    setenv("MAGICK_TEMPORARY_PATH", app_stage_dir, 1);
    return true;
}

void cli_close_work(void)
{
    app_stops_held held;
    app_stage_remove();
    work_dir[0] = '\0';
}

pid_t cli_start_worker(const std::function<int()> &body, const std::string &out, const std::string &err)
{
    if (worker_count >= max_workers) {
        errno = EAGAIN;
        return -1;
    }
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err_fd = out_fd < 0 ? -1 : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err_fd < 0) {
        int saved = errno;
        if (out_fd >= 0)
            close(out_fd);
        errno = saved;
        return -1;
    }
    fflush(nullptr);
    app_stops_held held;
    pid_t pid = fork();
    if (pid == 0) {
        /* the worker: no workers of its own, a work directory of its own */
        worker_count = 0;
        work_dir[0] = '\0';
        /* the batch's lines are the parent's to read */
        int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nothing >= 0) {
            dup2(nothing, STDIN_FILENO);
            close(nothing);
        }
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        close(out_fd);
        close(err_fd);
        /* the stops were held for the fork only: the worker is to be
         * stoppable like its parent (its handler knows no work directory
         * until cli_open_work has made one) */
        sigprocmask(SIG_SETMASK, &held.before, nullptr);
        std::string reason;
        int code = 1;
        if (!cli_open_work(reason))
            fprintf(stderr, "tazra-render: %s\n", reason.c_str());
        else
            code = body();
        fflush(nullptr);
        cli_close_work();
        _exit(code);
    }
    int saved = errno;
    close(out_fd);
    close(err_fd);
    if (pid < 0) {
        errno = saved;
        return -1;
    }
    workers[worker_count++] = pid;
    return pid;
}

pid_t cli_wait_worker(int &code)
{
    if (worker_count == 0)
        return -1;
    int status = 0;
    pid_t pid;
    do
        pid = waitpid(-1, &status, 0);
    while (pid < 0 && errno == EINTR);
    if (pid < 0)
        return -1;
    app_stops_held held;
    for (int i = 0; i < worker_count; i++)
        if (workers[i] == pid) {
            workers[i] = workers[--worker_count];
            break;
        }
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return pid;
}
