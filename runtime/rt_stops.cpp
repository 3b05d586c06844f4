/* rt_stops.cpp - how a program of Tazra stops: the one handler of SIGINT,
 * SIGTERM and SIGHUP (and SIGPIPE where the program asks), the children it
 * stops with it, and the one remover of the program's work directory.
 *
 * Start reading at on_stop. Everything it needs lives in plain
 * process-global arrays (the work directory's path, the children that
 * run), filled with the stop signals held off, and it makes only
 * async-signal-safe calls: it stops every command's process group and
 * every worker, removes the work directory, and ends the process by the
 * same signal, so the caller sees 128 + its number. rt_remove_tree is the
 * same remover for the program's normal end (atexit) and for directories
 * that ended runs left behind. A work directory inside a directory of its
 * own kind (the window's in the user's "tazra") takes that one with it when
 * it is the last.
 */
#include "runtime/runtime.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

/* The directory to remove and the process that named it (a forked child
 * that has not named its own leaves its parent's alone). */
char work_dir[4096];
pid_t work_owner;
/* The directory that holds it, removed after it when that leaves it empty
 * (rmdir fails on anything else). */
char work_parent[4096];

/* Removes the work directory and, when empty then, its parent. */
void remove_work(void)
{
    if (work_dir[0] && work_owner == getpid()) {
        rt_remove_tree(work_dir);
        if (work_parent[0])
            rmdir(work_parent);
    }
}

/* The children that run, each of an rt_child_kind or, once a group's
 * leader has ended in a stop, leader_ended. */
struct child {
    pid_t pid;
    int kind;
};
const int leader_ended = RT_CHILD_GROUP + 1;
const int max_children = 2048;
child children[max_children];
int child_count;

bool caught[NSIG];

/* What the handler says on standard error when it stops the program. */
char stop_note[512];

void sleep_ms(long ms)
{
    struct timespec t = {0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

/* Removes every entry below the open directory `fd`, `depth` levels of
 * subdirectories at most; links are removed, never followed. getdents64
 * in place of readdir, which may allocate. */
void empty_dir(int fd, int depth)
{
    char buf[8192];
    for (int pass = 0; pass < 2; pass++) { /* a second pass for entries that moved while read */
        lseek(fd, 0, SEEK_SET);
        for (;;) {
            long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (long at = 0; at < n;) {
                /* struct linux_dirent64: inode 8, offset 8, length 2, type 1, name */
                unsigned short length;
                memcpy(&length, buf + at + 16, sizeof length);
                const char *name = buf + at + 19;
                at += length;
                if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
                    continue;
                if (unlinkat(fd, name, 0) == 0 || errno != EISDIR || depth == 0)
                    continue;
                int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) {
                    empty_dir(sub, depth - 1);
                    close(sub);
                }
                unlinkat(fd, name, AT_REMOVEDIR);
            }
        }
    }
}

/* Stops the command groups: SIGTERM to each (ImageMagick removes its own
 * temporary files then), a wait of three seconds at most for each group's
 * leader, the shell we started, to end, then SIGKILL to whatever of the
 * group is still there. A member that has ended and that nobody has reaped
 * yet (an orphan waiting for init) is not waited for. */
void stop_groups(void)
{
    for (int i = 0; i < child_count; i++)
        if (children[i].kind != RT_CHILD_WORKER)
            kill(-children[i].pid, SIGTERM);
    for (int round = 0; round < 300; round++) {
        bool running = false;
        for (int i = 0; i < child_count; i++) {
            if (children[i].kind != RT_CHILD_GROUP)
                continue;
            pid_t got = waitpid(children[i].pid, nullptr, WNOHANG);
            if (got == children[i].pid || (got < 0 && errno == ECHILD))
                children[i].kind = leader_ended;
            else
                running = true;
        }
        if (!running)
            break;
        sleep_ms(10);
    }
    for (int i = 0; i < child_count; i++)
        if (children[i].kind != RT_CHILD_WORKER)
            kill(-children[i].pid, SIGKILL);
}

extern "C" void on_stop(int sig)
{
    int saved = errno;
    stop_groups();
    for (int i = 0; i < child_count; i++)
        if (children[i].kind == RT_CHILD_WORKER)
            kill(children[i].pid, sig == SIGPIPE ? SIGTERM : sig);
    for (int i = 0; i < child_count; i++)
        if (children[i].kind == RT_CHILD_WORKER)
            while (waitpid(children[i].pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    child_count = 0;
    remove_work();
    if (stop_note[0]) {
        ssize_t said = write(STDERR_FILENO, stop_note, strlen(stop_note));
        (void)said; /* a closed standard error: nobody to tell */
    }
    /* end by the signal itself, so the caller sees 128 + its number */
    struct sigaction fall = {};
    fall.sa_handler = SIG_DFL;
    sigemptyset(&fall.sa_mask);
    sigaction(sig, &fall, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    raise(sig);
    errno = saved;
}

void remove_at_exit(void)
{
    rt_stops_held held;
    remove_work();
    work_dir[0] = '\0';
    work_parent[0] = '\0';
}

} // namespace

rt_stops_held::rt_stops_held()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : stop_signals)
        sigaddset(&stops, sig);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
}

rt_stops_held::~rt_stops_held() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }

void rt_stops_catch(int with_pipe)
{
    rt_own_group = 1;
    for (int sig : stop_signals) {
        if (caught[sig] || (sig == SIGPIPE && !with_pipe))
            continue;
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
        caught[sig] = true;
    }
}

void rt_stops_remove(const char *dir)
{
    static bool at_exit = false;
    rt_stops_held held;
    if (work_parent[0] && work_owner == getpid() && (!dir || !dir[0]))
        rmdir(work_parent);
    work_parent[0] = '\0';
    snprintf(work_dir, sizeof work_dir, "%s", dir ? dir : "");
    work_owner = getpid();
    if (!at_exit && work_dir[0])
        at_exit = atexit(remove_at_exit) == 0;
}

void rt_stops_remove_parent(const char *dir)
{
    rt_stops_held held;
    snprintf(work_parent, sizeof work_parent, "%s", dir ? dir : "");
}

void rt_stops_after_fork(void)
{
    rt_stops_held held;
    work_dir[0] = '\0';
    work_parent[0] = '\0';
    child_count = 0;
    stop_note[0] = '\0';
}

void rt_stops_note(const char *text)
{
    rt_stops_held held;
    snprintf(stop_note, sizeof stop_note, "%s", text ? text : "");
}

void rt_stops_track(pid_t pid, rt_child_kind kind)
{
    rt_stops_held held;
    if (pid > 0 && child_count < max_children)
        children[child_count++] = {pid, kind};
}

void rt_stops_untrack(pid_t pid)
{
    rt_stops_held held;
    for (int i = 0; i < child_count; i++)
        if (children[i].pid == pid) {
            children[i] = children[--child_count];
            return;
        }
}

int rt_remove_tree(const char *dir)
{
    if (!dir || !dir[0])
        return 0;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    empty_dir(fd, 8);
    close(fd);
    return rmdir(dir) == 0 || errno == ENOENT ? 0 : errno;
}
