/* rt_shell.cpp - the program's door to the system: shell commands with and
 * without captured output, shell quoting, and the few questions asked of
 * the file system and the environment.
 *
 * Start with rt_exec. Its one child is the shell, "/bin/sh -c" as system()
 * starts it, with its standard input at end of file and its standard
 * output on a pipe; the parent reads that pipe to end of file, then waits
 * for that one child, whose exit status lands in rt_status (rt_system
 * starts the same shell through the same spawn_shell, without the pipes).
 * rt_exec_start and rt_exec_finish are rt_exec cut in two: the shell starts
 * at once, its output is read and its status had when it is asked for.
 * The shell is spawned (posix_spawn) rather than forked
 * from us: a fork copies the caller's whole address space, which in a GUI
 * program costs more than many a short command itself. Every failure
 * branch closes what it opened. A program that stops its commands on a
 * signal sets rt_own_group: each shell then leads a process group of its
 * own, which the stop handler knows (rt_stops_track) until it is reaped.
 * rt_start_background is the one fork of its own: a program that plays
 * in the background must die with us even when we are killed, which only
 * a forked child can ask for (PR_SET_PDEATHSIG) before its exec.
 */
#include "runtime/runtime.h"
#include "runtime/rt_fd.h"
#include "runtime/rt_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <vector>

extern char **environ;

int rt_status = 0;
int rt_start_error = 0;
int rt_own_group;

namespace {

/* Fails an rt_exec in checked mode; unchecked it only returns. */
void exec_fail(int code)
{
    if (!rt_unchecked)
        rt_raise(code);
}

/* An rt_exec that could not start its command: the error in checked mode,
 * else the empty text; the status says it never ran. */
const char *exec_failed(int code)
{
    rt_status = -1;
    exec_fail(code);
    char *empty = rt_temp(1);
    *empty = '\0';
    return empty;
}

/* The pipes of a shell whose output we read: its standard input (at end
 * of file once our end closes) and its standard output. */
struct shell_pipes {
    fd_guard out_r, out_w, in_r, in_w;
};

/* Opens both pipes close-on-exec, which keeps our ends out of every other
 * program that runs while this one does (dup2 clears the flag on the
 * child's copies): 0, or the system's error number. */
int open_pipes(shell_pipes *p)
{
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return errno;
    p->out_r.fd = out[0];
    p->out_w.fd = out[1];
    if (pipe2(in, O_CLOEXEC) != 0)
        return errno;
    p->in_r.fd = in[0];
    p->in_w.fd = in[1];
    return 0;
}

/* The attributes of the shell's spawn: SIGINT and SIGQUIT at their
 * defaults, the signal mask `mask`, and under rt_own_group a process group
 * of its own. 0, or the error number. */
int set_attributes(posix_spawnattr_t *attributes, const sigset_t &mask)
{
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    int failed = posix_spawnattr_setsigdefault(attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (!failed)
        failed = posix_spawnattr_setsigmask(attributes, &mask);
    if (rt_own_group) {
        if (!failed)
            failed = posix_spawnattr_setpgroup(attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    return failed ? failed : posix_spawnattr_setflags(attributes, flags);
}

/* Spawns "/bin/sh -c cmd" with the attributes of set_attributes and, with
 * `pipes`, their child ends as its standard input and output (the copies
 * lose close-on-exec, the originals close at exec). 0 with the child in
 * *pid, or the error number; what it made is destroyed either way. */
int spawn_with(const char *cmd, const shell_pipes *pipes, const sigset_t &mask, pid_t *pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int failed = posix_spawn_file_actions_init(&actions);
    if (failed)
        return failed;
    failed = posix_spawnattr_init(&attributes);
    if (failed) {
        posix_spawn_file_actions_destroy(&actions);
        return failed;
    }
    failed = set_attributes(&attributes, mask);
    if (!failed && pipes)
        failed = posix_spawn_file_actions_adddup2(&actions, pipes->in_r.fd, STDIN_FILENO);
    if (!failed && pipes)
        failed = posix_spawn_file_actions_adddup2(&actions, pipes->out_w.fd, STDOUT_FILENO);
    char sh[] = "sh", dash_c[] = "-c", nothing[] = "";
    char *argv[] = {sh, dash_c, cmd ? const_cast<char *>(cmd) : nothing, nullptr};
    if (!failed)
        failed = posix_spawn(pid, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

/* Starts "/bin/sh -c cmd" as system() starts it: SIGINT and SIGQUIT at
 * their defaults in the child. With `output` the shell's standard input is
 * a pipe at end of file and its standard output a pipe whose read end (close-
 * on-exec) lands in *output; without it the shell shares our three streams.
 * Returns 0 with the child in *pid, or RT_FORK with errno set; nothing it
 * opened stays open on failure, and the child's pipe ends never stay open
 * in the parent. */
int spawn_shell(const char *cmd, int *output, pid_t *pid)
{
    shell_pipes pipes;
    int failed = output ? open_pipes(&pipes) : 0;
    if (failed) {
        errno = rt_start_error = failed;
        return RT_FORK;
    }
    fflush(nullptr); /* our own lines first, then the command's */
    /* under rt_own_group our stop signals are held off until the stop
     * handler knows the child (which gets our mask as it was before) */
    rt_stops_held held;
    failed = spawn_with(cmd, output ? &pipes : nullptr, held.before, pid);
    if (rt_own_group && !failed)
        rt_stops_track(*pid, RT_CHILD_GROUP);
    if (failed) {
        errno = rt_start_error = failed;
        return RT_FORK;
    }
    rt_start_error = 0;
    if (output)
        *output = pipes.out_r.release();
    return 0; /* the guards close the child's ends, and the command's input ends at once */
}

/* Waits for the child `pid` and gives its status as rt_status tells it:
 * the exit code, 128 + the signal that ended it, -1 when it cannot be had. */
int wait_status(pid_t pid)
{
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (rt_own_group)
        rt_stops_untrack(pid);
    if (got != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

/* Reads `fd` to end of file into a temporary, in 512-byte chunks, growing
 * the slot in 512-byte steps; a failed read or enlargement ends the capture
 * with what was read (an error in checked mode). */
const char *read_output(int fd)
{
    size_t cap = 513, len = 0;
    char *slot = rt_temp(cap);
    char chunk[512];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            exec_fail(RT_PIPE_READ);
            break; /* unchecked: keep what was read */
        }
        if (n == 0)
            break;
        if (len + n + 1 > cap) {
            size_t want = cap;
            while (len + n + 1 > want)
                want += 512;
            char *grown = rt_temp_resize(want);
            if (!grown) {
                exec_fail(RT_NO_MEMORY);
                break; /* unchecked: keep what was read */
            }
            slot = grown;
            cap = want;
        }
        memcpy(slot + len, chunk, n);
        len += n;
    }
    slot[len] = '\0';
    return slot;
}

/* A command whose output is still to be read: its shell and the read end
 * of its output pipe. */
struct capture {
    pid_t pid = -1;
    int out = -1;
};

/* Starts `cmd` with its output on a pipe; false (the error raised in
 * checked mode) when it could not start. */
bool start_capture(const char *cmd, capture *c)
{
    if (spawn_shell(cmd, &c->out, &c->pid) == 0)
        return true;
    exec_fail(RT_FORK);
    return false;
}

/* Reads the command's output to end of file into a temporary, closes the
 * pipe, waits for the shell and sets rt_status. */
const char *finish_capture(capture &c)
{
    const char *text = read_output(c.out);
    close(c.out);
    c.out = -1;
    rt_status = wait_status(c.pid);
    c.pid = -1;
    return text;
}

/* The commands started by rt_exec_start and not yet finished; handle h is
 * entry h - 1, and a finished entry (pid -1) is taken again. */
std::vector<capture> started;

} // namespace

const char *rt_exec(const char *cmd)
{
    capture c;
    if (!start_capture(cmd, &c))
        return exec_failed(RT_FORK);
    return finish_capture(c);
}

int rt_exec_start(const char *cmd)
{
    capture c;
    if (!start_capture(cmd, &c))
        return 0;
    /* room for a whole ordinary output (up to the system's limit for one
     * pipe), so the command need not stop and wait to be read */
    (void)fcntl(c.out, F_SETPIPE_SZ, 1 << 20);
    /* kept open until the command is finished: above the one-digit
     * descriptors, which a shell command's own redirections may name */
    int high = fcntl(c.out, F_DUPFD_CLOEXEC, 10);
    if (high >= 0) {
        close(c.out);
        c.out = high;
    }
    size_t i = 0;
    while (i < started.size() && started[i].pid != -1)
        i++;
    if (i == started.size())
        started.push_back(c);
    else
        started[i] = c;
    return static_cast<int>(i + 1);
}

const char *rt_exec_finish(int handle)
{
    if (handle < 1 || static_cast<size_t>(handle) > started.size() || started[handle - 1].pid == -1) {
        rt_status = -1;
        char *empty = rt_temp(1);
        *empty = '\0';
        return empty;
    }
    return finish_capture(started[handle - 1]);
}

void rt_system(const char *cmd)
{
    if (!cmd)
        return;
    pid_t pid = -1;
    if (spawn_shell(cmd, nullptr, &pid) != 0) {
        rt_status = -1;
        return;
    }
    rt_status = wait_status(pid);
}

namespace {

/* The programs rt_start_background started and not yet forgotten: each
 * slot a pid (0: free) and whether the SIGCHLD handler has reaped it
 * already, so that an ended player is no zombie for long. Plain
 * process-global arrays, as a signal handler reads and writes them. */
const int max_background = 64;
volatile sig_atomic_t background_pid[max_background];
volatile sig_atomic_t background_reaped[max_background];
struct sigaction child_before; /* the SIGCHLD handling we found, called after ours */

extern "C" void on_child(int sig, siginfo_t *info, void *context)
{
    int saved = errno;
    for (int i = 0; i < max_background; i++) {
        pid_t pid = background_pid[i];
        if (pid > 0 && !background_reaped[i] && waitpid(pid, nullptr, WNOHANG) == pid)
            background_reaped[i] = 1;
    }
    errno = saved;
    if (child_before.sa_flags & SA_SIGINFO) {
        if (child_before.sa_sigaction)
            child_before.sa_sigaction(sig, info, context);
    } else if (child_before.sa_handler != SIG_DFL && child_before.sa_handler != SIG_IGN) {
        child_before.sa_handler(sig);
    }
}

/* Holds SIGCHLD off while it lives: the slots change under it. */
struct child_signal_held {
    sigset_t before;
    child_signal_held()
    {
        sigset_t child;
        sigemptyset(&child);
        sigaddset(&child, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &child, &before);
    }
    ~child_signal_held() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

/* Forgets the background programs that have ended (reaping those the
 * handler has not); with `end`, first ends those that still run: SIGTERM
 * to each group, up to 200 ms for them to go, then SIGKILL to what is
 * left. */
void reap_background(bool end)
{
    child_signal_held held;
    if (end)
        for (int i = 0; i < max_background; i++)
            if (background_pid[i] > 0 && !background_reaped[i])
                kill(-background_pid[i], SIGTERM);
    for (int round = 0; round < (end ? 20 : 1); round++) {
        bool running = false;
        for (int i = 0; i < max_background; i++) {
            pid_t pid = background_pid[i];
            if (pid <= 0)
                continue;
            pid_t got = background_reaped[i] ? pid : waitpid(pid, nullptr, WNOHANG);
            if (got == pid || (got < 0 && errno == ECHILD)) {
                rt_stops_untrack(pid);
                background_pid[i] = 0;
                background_reaped[i] = 0;
            } else {
                running = true;
            }
        }
        if (!running || !end)
            return;
        struct timespec pause = {0, 10 * 1000000L};
        nanosleep(&pause, nullptr);
    }
    for (int i = 0; i < max_background; i++) {
        pid_t pid = background_pid[i];
        if (pid <= 0)
            continue;
        kill(-pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        rt_stops_untrack(pid);
        background_pid[i] = 0;
    }
}

void end_background_at_exit(void) { reap_background(true); }

/* Once: the exit handler and the SIGCHLD handler. */
void prepare_background(void)
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    atexit(end_background_at_exit);
    struct sigaction act = {};
    act.sa_sigaction = on_child;
    act.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&act.sa_mask);
    sigaction(SIGCHLD, &act, &child_before);
}

} // namespace

pid_t rt_start_background(const char *path, char *const argv[], int death_signal)
{
    prepare_background();
    reap_background(false);
    int slot = 0;
    while (slot < max_background && background_pid[slot] != 0)
        slot++;
    if (slot == max_background) {
        errno = EAGAIN;
        return -1;
    }
    fd_guard null(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (null.fd < 0)
        return -1;
    fflush(nullptr);
    pid_t parent = getpid();
    rt_stops_held held; /* until the stop handler knows the child */
    child_signal_held child_held; /* until the SIGCHLD handler does */
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        /* only async-signal-safe calls from here to the exec */
        setpgid(0, 0);
        if (prctl(PR_SET_PDEATHSIG, death_signal) != 0 || getppid() != parent)
            _exit(127); /* we are gone already, or it could not be asked */
        for (int fd = 0; fd <= 2; fd++)
            dup2(null.fd, fd);
        struct sigaction fall = {};
        fall.sa_handler = SIG_DFL;
        sigemptyset(&fall.sa_mask);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD})
            sigaction(sig, &fall, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(path, argv);
        _exit(127);
    }
    setpgid(pid, pid); /* as the child does: the group exists before anyone signals it */
    rt_stops_track(pid, RT_CHILD_GROUP);
    background_reaped[slot] = 0;
    background_pid[slot] = pid;
    return pid;
}

const char *rt_quote(const char *value)
{
    if (!value)
        value = "";
    /* 'it'\''s': every quote closes the word, adds an escaped quote and
     * opens the word again; nothing inside '...' is special to the shell */
    size_t n = 2;
    for (const char *p = value; *p; p++)
        n += *p == '\'' ? 4 : 1;
    char *slot = rt_temp(n + 1);
    char *w = slot;
    *w++ = '\'';
    for (const char *p = value; *p; p++) {
        if (*p == '\'') {
            memcpy(w, "'\\''", 4);
            w += 4;
        } else {
            *w++ = *p;
        }
    }
    *w++ = '\'';
    *w = '\0';
    return slot;
}

const char *rt_getenv(const char *name)
{
    const char *value = name ? getenv(name) : nullptr;
    return value ? value : "";
}

const char *rt_cwd(void)
{
    char *slot = rt_temp(512);
    if (!getcwd(slot, 512))
        return nullptr;
    return slot;
}

int rt_file_exists(const char *path)
{
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}

int rt_file_type(const char *path)
{
    if (!path)
        return RT_FILE_OTHER;
    struct stat st;
    if (stat(path, &st) != 0) {
        if (!rt_unchecked)
            rt_raise(RT_STAT_FILE);
        return RT_FILE_OTHER;
    }
    switch (st.st_mode & S_IFMT) {
#define RT_FILE_TYPE(code, name, mode) case mode: return name;
#include "runtime/rt_file_types.def"
#undef RT_FILE_TYPE
    default:
        return RT_FILE_OTHER;
    }
}

int rt_make_dir(const char *path)
{
    if (!path || !*path)
        return 0;
    /* a relative path walks from "./" */
    size_t len = strlen(path);
    char *work = static_cast<char *>(malloc(len + 3));
    if (!work)
        return ENOMEM;
    if (path[0] == '/')
        memcpy(work, path, len + 1);
    else {
        memcpy(work, "./", 2);
        memcpy(work + 2, path, len + 1);
    }
    int result = 0;
    for (char *p = work + 1;; p++) {
        if (*p == '/' || *p == '\0') {
            char saved = *p;
            *p = '\0';
            if (mkdir(work, 0755) != 0 && errno != EEXIST) {
                result = errno;
                break;
            }
            *p = saved;
            if (saved == '\0')
                break;
        }
    }
    free(work);
    return result;
}

const char *rt_os_name(void)
{
    char *slot = rt_temp(512);
    memset(slot, 0, 512);
    struct utsname u;
    if (uname(&u) != 0) {
        if (!rt_unchecked)
            rt_raise(RT_OS_NAME);
        return slot;
    }
    snprintf(slot, 512, "%s %s", u.sysname, u.machine);
    return slot;
}
