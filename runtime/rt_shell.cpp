/* rt_shell.cpp - the program's door to the system: shell commands with and
 * without captured output, shell quoting, and the few questions asked of
 * the file system and the environment.
 *
 * Start with rt_exec. Its one child is the shell, "/bin/sh -c" as system()
 * starts it, with its standard input at end of file and its standard
 * output on a pipe; the parent reads that pipe to end of file, then waits
 * for that one child. The shell is spawned (posix_spawn) rather than forked
 * from us: a fork copies the caller's whole address space, which in a GUI
 * program costs more than many a short command itself. Every failure
 * branch closes what it opened. A program that stops its commands on a
 * signal sets rt_own_group: each shell then leads a process group of its
 * own, named in rt_command_group while it runs.
 */
#include "runtime.h"
#include "rt_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern char **environ;

namespace {

/* Closes the descriptor it holds when it goes out of scope. */
struct fd_guard {
    int fd = -1;
    ~fd_guard()
    {
        if (fd >= 0)
            close(fd);
    }
    void reset()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

/* Fails an rt_exec in checked mode; unchecked it only returns. */
void exec_fail(int code)
{
    if (!rt_unchecked)
        rt_raise(code);
}

/* An rt_exec that could not start its command: the error in checked mode,
 * else the empty text. */
const char *exec_failed(int code)
{
    exec_fail(code);
    char *empty = rt_temp(1);
    *empty = '\0';
    return empty;
}

/* Starts "/bin/sh -c cmd" as system() starts it (SIGINT and SIGQUIT at
 * their defaults) with the file actions given (may be null); under
 * rt_own_group in a process group of its own, published in
 * rt_command_group before any stop signal of ours is let through. 0 and
 * the pid, or the error number. */
int spawn_shell(const char *cmd, const posix_spawn_file_actions_t *actions, pid_t &pid)
{
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return EAGAIN;
    sigset_t defaults, stops, before;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (rt_own_group) {
        sigemptyset(&stops);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, sig);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        posix_spawnattr_setsigmask(&attributes, &before);
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    char sh[] = "sh", dash_c[] = "-c", nothing[] = "";
    char *argv[] = {sh, dash_c, cmd ? const_cast<char *>(cmd) : nothing, nullptr};
    int spawned = posix_spawn(&pid, "/bin/sh", actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (rt_own_group) {
        if (spawned == 0)
            rt_command_group = pid;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    return spawned;
}

/* Waits for the shell started by spawn_shell; its command is over then. */
void wait_shell(pid_t pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    rt_command_group = 0;
}

} // namespace

int rt_own_group;
volatile int rt_command_group;

const char *rt_exec(const char *cmd)
{
    fd_guard out_r, out_w, in_r, in_w;
    int out[2], in[2];
    /* close-on-exec keeps our ends out of every other program that runs
     * while this one does; dup2 clears the flag on the child's copies */
    if (pipe2(out, O_CLOEXEC) != 0) {
        return exec_failed(RT_FORK);
    }
    out_r.fd = out[0];
    out_w.fd = out[1];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return exec_failed(RT_FORK);
    }
    in_r.fd = in[0];
    in_w.fd = in[1];

    fflush(nullptr); /* our own lines first, then the command's */
    /* the pipe ends as the shell's standard input and output (the copies
     * lose close-on-exec, the originals close at exec) */
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return exec_failed(RT_FORK);
    }
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    int spawned = spawn_shell(cmd, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        errno = spawned;
        return exec_failed(RT_FORK);
    }

    /* parent: the child's ends go, and the command's input ends at once */
    out_w.reset();
    in_r.reset();
    in_w.reset();

    size_t cap = 513, len = 0;
    char *slot = rt_temp(cap);
    char chunk[512];
    for (;;) {
        ssize_t n = read(out_r.fd, chunk, sizeof chunk);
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
    out_r.reset();
    wait_shell(pid);
    return slot;
}

void rt_system(const char *cmd)
{
    if (!cmd)
        return;
    fflush(nullptr); /* our own lines first, then the command's */
    if (!rt_own_group) {
        int ignored = system(cmd);
        (void)ignored;
        return;
    }
    pid_t pid = -1;
    if (spawn_shell(cmd, nullptr, pid) == 0)
        wait_shell(pid);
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
        return 0;
    struct stat st;
    if (stat(path, &st) != 0) {
        if (!rt_unchecked)
            rt_raise(RT_STAT_FILE);
        return 0;
    }
    switch (st.st_mode & S_IFMT) {
    case S_IFREG:
        return 1;
    case S_IFDIR:
        return 2;
    case S_IFCHR:
        return 3;
    case S_IFBLK:
        return 4;
    case S_IFIFO:
        return 5;
    case S_IFSOCK:
        return 7;
    default:
        return 0;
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
