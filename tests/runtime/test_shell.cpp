/* Shell commands and files: captured output of every size, standard input
 * at end of file, interrupted reads, waiting for the own child only, no
 * descriptor leaks, quoting, and the file and environment queries. */
#include "../lib/child.h"
#include "runtime/runtime.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/* A fresh directory under the test's temporary directory, removed at exit. */
std::string scratch_dir()
{
    char templ[] = "/tmp/tazra-rt-test-XXXXXX";
    std::string d = mkdtemp(templ);
    // Each call appends its quoted path to this one list. The exit handler is registered only
    // while the list is still empty, so a single rm takes all the directories.
    static std::string cleanup;
    static pid_t owner = getpid();
    if (cleanup.empty())
        atexit([] {
            if (getpid() == owner) /* not in the children that tests fork */
                (void)!system(("rm -rf" + cleanup).c_str());
        });
    cleanup += " '" + d + "'";
    return d;
}

// The count includes ".", ".." and the descriptor that opendir itself uses, so only the difference
// between two calls means anything.
int open_fds()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (readdir(d))
        n++;
    closedir(d);
    return n;
}

} // namespace

TEST(Exec, OutputOfEverySizeComesBackWhole)
{
    EXPECT_STREQ(rt_exec("true"), "");
    EXPECT_STREQ(rt_exec("echo abc"), "abc\n");
    // Several sizes sit on or just beside powers of two, where a growing buffer is likely to go
    // wrong. 200001 is more than a pipe holds by default on Linux, so the output has to be read
    // while the command still runs.
    for (long size : {1L, 511L, 512L, 513L, 1024L, 1025L, 65536L, 200001L}) {
        // tr replaces the NUL bytes because strlen would stop at the first one.
        std::string cmd = "head -c " + std::to_string(size) + " /dev/zero | tr '\\0' x";
        const char *out = rt_exec(cmd.c_str());
        ASSERT_EQ(strlen(out), static_cast<size_t>(size)) << size;
        EXPECT_EQ(std::string(out), std::string(size, 'x'));
    }
    EXPECT_STREQ(rt_exec("printf 'a\\nb\\n\\n'"), "a\nb\n\n") << "trailing newlines stay";
}

TEST(Exec, StandardErrorIsNotCapturedUnlessJoined)
{
    // Run in a child so that the error line, which passes through uncaptured, can be compared as
    // well.
    auto r = run_child([] { printf("[%s]", rt_exec("echo out; echo err >&2")); });
    EXPECT_EQ(r.out, "[out\n]");
    EXPECT_EQ(r.err, "err\n");
    // Redirections apply from left to right: standard output goes to standard error first, and
    // 2>&1 then points there too. The first echo is therefore not captured, and only the line
    // count of the joined ls error comes back.
    EXPECT_STREQ(rt_exec("echo err >&2 2>&1; ls /no/such/dir 2>&1 | wc -l"), "1\n");
}

TEST(Exec, CommandReadingStandardInputSeesEndOfFile)
{
    EXPECT_STREQ(rt_exec("cat"), "");
    EXPECT_STREQ(rt_exec("wc -c"), "0\n");
    // read returns 1 at end of file, so the status shows that the input ended rather than
    // delivered an empty line.
    EXPECT_STREQ(rt_exec("read x; echo \"status $?\""), "status 1\n");
}

TEST(Exec, ParentsBufferedOutputIsWrittenOnce)
{
    auto r = run_child([] {
        // Full buffering keeps "before|" in memory while rt_exec starts its command. A forked copy
        // that flushed the same buffer would write the text twice.
        setvbuf(stdout, nullptr, _IOFBF, 4096);
        printf("before|");
        const char *got = rt_exec("echo child");
        printf("got=%s", got);
    });
    EXPECT_EQ(r.out, "before|got=child\n");
}

TEST(Exec, InterruptedReadsAndWaitsAreRetried)
{
    auto r = run_child([] {
        struct sigaction sa = {};
        sa.sa_handler = [](int) {};
        sa.sa_flags = 0; /* no SA_RESTART: every tick interrupts read and waitpid */
        sigaction(SIGALRM, &sa, nullptr);
        // The timer ticks every millisecond over a command of at least 0.4 seconds. Giving up on
        // the first EINTR would lose output or the exit status.
        itimerval every_ms = {{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every_ms, nullptr);
        printf("%s", rt_exec("sleep 0.2; echo first; sleep 0.2; echo second"));
    });
    EXPECT_EQ(r.status, child_returned);
    EXPECT_EQ(r.out, "first\nsecond\n");
}

TEST(Exec, WaitsForItsOwnChildOnly)
{
    // This child never ends by itself, so a wait for just any child could block on it or, once it
    // had ended, take its status.
    pid_t other = fork();
    if (other == 0) {
        pause();
        _exit(0);
    }
    EXPECT_STREQ(rt_exec("echo x"), "x\n");
    int status = 0;
    // With WNOHANG, 0 means that the child exists and has not ended; -1 would mean that someone
    // had already collected it.
    EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "the unrelated child was not reaped";
    kill(other, SIGKILL);
    EXPECT_EQ(waitpid(other, &status, 0), other);
}

TEST(Exec, TheShellIsItsOneChild)
{
    /* no process of ours stands between us and the shell */
    EXPECT_EQ(std::string(rt_exec("echo $PPID")), std::to_string(getpid()) + "\n");
    // The shell is started under the bare name "sh", not a path.
    EXPECT_STREQ(rt_exec("echo $0"), "sh\n");
}

TEST(Exec, NoDescriptorIsLeftOpen)
{
    int before = open_fds();
    // Fifty rounds make even a single descriptor lost per call show up in the count.
    for (int i = 0; i < 50; i++)
        rt_exec("true");
    EXPECT_EQ(open_fds(), before);
    /* the command inherits nothing of ours beyond what a plain system()
     * child inherits: the pipe ends stay in rt_exec */
    std::string list = scratch_dir() + "/fds";
    // ls prints descriptor numbers and not what they refer to, so it does not matter that standard
    // output is a file here and a pipe under rt_exec.
    ASSERT_EQ(system(("ls /proc/self/fd > '" + list + "'").c_str()), 0);
    std::string plain = rt_exec(("cat '" + list + "'").c_str());
    EXPECT_EQ(std::string(rt_exec("ls /proc/self/fd")), plain);
}

TEST(Exec, PipeFailureIsAnErrorOnlyWhenChecked)
{
    // The limit is lowered in a child because an ordinary process cannot raise its hard limit
    // again. Descriptors already open stay usable; only new ones numbered 3 or higher are refused.
    auto unchecked = run_child([] {
        rlimit lim = {3, 3}; /* the three standard streams, no room for pipes */
        setrlimit(RLIMIT_NOFILE, &lim);
        const char *out = rt_exec("echo never");
        printf("[%s]", out);
    });
    EXPECT_EQ(unchecked.status, child_returned);
    EXPECT_EQ(unchecked.out, "[]");

    // The same failure inside a checked section ends the program with error 29, and the message
    // must carry the errno of the pipe call.
    auto checked = run_child([] {
        rlimit lim = {3, 3};
        setrlimit(RLIMIT_NOFILE, &lim);
        rt_enter_checked();
        rt_exec("echo never");
    });
    EXPECT_EQ(checked.status, 29);
    EXPECT_EQ(checked.err, std::string("Unable to fork process: ") + strerror(EMFILE) + "\n");
}

TEST(Exec, SystemRunsWithoutCaptureAndIgnoresNull)
{
    auto r = run_child([] {
        // Standard output is a file here and therefore buffered. "ours " comes first only if
        // rt_system flushes before the command writes to the same file.
        printf("ours ");
        rt_system("echo theirs");
        rt_system(nullptr);
        printf("end");
    });
    EXPECT_EQ(r.out, "ours theirs\nend");
}

/* Every way a command can end, for both forms: the exit code as it is,
 * 128 + N for signal N, -1 when the shell never started (an argument
 * longer than exec takes). */
TEST(Exec, StatusOfTheLastCommandIsKept)
{
    const std::string too_long = "echo " + std::string(200000, 'x'); /* over exec's limit of one argument */
    // The kill rows aim at $$, the shell itself, so the status must come from the signal: KILL is
    // 9, which gives 137. The 127 row is an ordinary exit code that the shell chooses when it
    // finds no command.
    struct row {
        std::string cmd;
        int status;
    } rows[] = {
        {"true", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -KILL $$", 128 + SIGKILL},
        {"kill -TERM $$", 128 + SIGTERM},
        {"no-such-command-here 2>/dev/null", 127},
        {too_long, -1},
    };
    for (const row &r : rows) {
        // No command can produce 12345, so a call that forgot to set the status would be noticed.
        rt_status = 12345;
        rt_exec(r.cmd.c_str());
        EXPECT_EQ(rt_status, r.status) << "rt_exec " << r.cmd.substr(0, 40);
        rt_status = 12345;
        rt_system(r.cmd.c_str());
        EXPECT_EQ(rt_status, r.status) << "rt_system " << r.cmd.substr(0, 40);
    }
    rt_status = 7;
    // The status is set to 7 beforehand to show that a null command does not even reset it to 0.
    rt_system(nullptr);
    EXPECT_EQ(rt_status, 7) << "a null command runs nothing and leaves the status";

    /* the output still comes back with the status of a failing command */
    EXPECT_STREQ(rt_exec("echo partial; exit 1"), "partial\n");
    EXPECT_EQ(rt_status, 1);

    int before = open_fds();
    for (int i = 0; i < 20; i++) {
        rt_exec(too_long.c_str());
        rt_system(too_long.c_str());
    }
    EXPECT_EQ(open_fds(), before) << "a shell that cannot start leaves no descriptor open";
}

TEST(Exec, PipesThatCannotBeMadeGiveTheStatusOfNoStart)
{
    auto r = run_child([] {
        rlimit lim = {3, 3}; /* no room for pipes */
        setrlimit(RLIMIT_NOFILE, &lim);
        // Starting from 0 makes sure that the -1 printed below was set by this rt_exec.
        rt_status = 0;
        rt_exec("echo never");
        printf("%d", rt_status);
    });
    EXPECT_EQ(r.out, "-1");
}

TEST(Exec, SystemSharesOurStreamsAndDefaultSignals)
{
    auto r = run_child([] {
        // An ignored signal stays ignored across exec. Unless rt_system resets it, the kill would
        // do nothing and "not reached" would be printed.
        signal(SIGINT, SIG_IGN);
        printf("ours ");
        /* the shell gets SIGINT back at its default, as system() gives it */
        rt_system("kill -INT $$; echo not reached");
        printf("%d ", rt_status);
        rt_system("read x; echo \"read $?\"");
        printf("end");
    });
    EXPECT_EQ(r.out, "ours " + std::to_string(128 + SIGINT) + " read 1\nend");
}

/* Started commands run at once, each keeps its own output and status
 * whatever the order they are collected in, and nothing stays open. */
TEST(Started, RunAtOnceAndAreCollectedInAnyOrder)
{
    // The command creates this file as its first act, which proves that it runs before
    // rt_exec_finish is called.
    std::string flag = scratch_dir() + "/started";
    int slow = rt_exec_start(("echo running > '" + flag + "'; sleep 0.2; echo slow; exit 4").c_str());
    int quick = rt_exec_start("echo quick");
    // Valid handles are above 0, because 0 stands for a command that could not be started.
    ASSERT_GT(slow, 0);
    ASSERT_GT(quick, 0);
    EXPECT_NE(slow, quick);
    /* the command is running before anyone asks for its output */
    for (int i = 0; i < 500 && !rt_file_exists(flag.c_str()); i++)
        usleep(10000);
    // The loop above polls every 10 ms for at most 500 rounds, so a command that never starts
    // fails here after about 5 seconds.
    EXPECT_TRUE(rt_file_exists(flag.c_str()));

    // A full rt_exec between start and finish must neither collect the pending shells nor disturb
    // their output and statuses.
    EXPECT_STREQ(rt_exec("echo between; exit 2"), "between\n") << "rt_exec meanwhile";
    EXPECT_EQ(rt_status, 2);
    EXPECT_STREQ(rt_exec_finish(quick), "quick\n");
    EXPECT_EQ(rt_status, 0);
    EXPECT_STREQ(rt_exec_finish(slow), "slow\n");
    EXPECT_EQ(rt_status, 4);

    /* a finished handle is spent */
    rt_status = 0;
    // A spent handle answers like one that was never given out: empty text and status -1. The
    // status is set to 0 first so that the -1 is seen to be new.
    EXPECT_STREQ(rt_exec_finish(slow), "");
    EXPECT_EQ(rt_status, -1);
    for (int bad : {0, -1, 1000}) {
        rt_status = 0;
        EXPECT_STREQ(rt_exec_finish(bad), "") << bad;
        EXPECT_EQ(rt_status, -1) << bad;
    }
}

TEST(Started, OutputOfAnySizeAndSignalsAsRtExecGivesThem)
{
    /* beyond what the pipe holds the command waits, and finishing drains it */
    for (long size : {0L, 513L, 70000L, 3000001L}) {
        std::string cmd = "head -c " + std::to_string(size) + " /dev/zero | tr '\\0' y";
        int h = rt_exec_start(cmd.c_str());
        const char *out = rt_exec_finish(h);
        ASSERT_EQ(strlen(out), static_cast<size_t>(size)) << size;
        EXPECT_EQ(std::string(out), std::string(size, 'y'));
    }
    // This one is started first but collected last. What it wrote before the signal must still
    // come back, and rt_status must then belong to it and not to the command finished in between.
    int killed = rt_exec_start("echo before; kill -KILL $$");
    int reading = rt_exec_start("cat; echo \"cat $?\"");
    EXPECT_STREQ(rt_exec_finish(reading), "cat 0\n") << "standard input at end of file";
    EXPECT_STREQ(rt_exec_finish(killed), "before\n");
    EXPECT_EQ(rt_status, 128 + SIGKILL);
}

TEST(Started, NoDescriptorLeaksAndNoneReachesOtherCommands)
{
    // Taken before anything is pending, as the list of descriptors that a command normally sees.
    std::string plain = rt_exec("ls /proc/self/fd");
    int before = open_fds();
    int pending = rt_exec_start("sleep 0.2");
    EXPECT_EQ(open_fds(), before + 1) << "only the read end of the pending output stays with us";
    // If the pending read end were inherited, ls would list one number more than in plain.
    EXPECT_EQ(std::string(rt_exec("ls /proc/self/fd")), plain) << "the pending pipe is not inherited";
    rt_exec_finish(pending);
    EXPECT_EQ(open_fds(), before);
    for (int i = 0; i < 20; i++) {
        // Two commands are open together and finished in reverse order, so closing must not depend
        // on the order of starting.
        int a = rt_exec_start("true"), b = rt_exec_start("true");
        rt_exec_finish(b);
        rt_exec_finish(a);
    }
    EXPECT_EQ(open_fds(), before);
    int status = 0;
    // With no children left waitpid gives -1 and ECHILD. A result of 0 would mean a shell still
    // running, and a pid one that had ended uncollected.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "every started shell was reaped";
    EXPECT_EQ(errno, ECHILD);
}

TEST(Started, CommandThatCannotStartGivesHandleZero)
{
    const std::string too_long = "echo " + std::string(200000, 'x');
    auto unchecked = run_child([&] {
        int h = rt_exec_start(too_long.c_str());
        // Finishing handle 0 is allowed and gives the empty text with status -1, so a caller can
        // go on without testing the handle first.
        const char *out = rt_exec_finish(h);
        printf("%d [%s] %d", h, out, rt_status);
    });
    EXPECT_EQ(unchecked.out, "0 [] -1");
    auto checked = run_child([&] {
        rt_enter_checked();
        rt_exec_start(too_long.c_str());
    });
    EXPECT_EQ(checked.status, 29);
    // E2BIG comes from exec itself, so the reason for a failed start has to reach the parent for
    // this message.
    EXPECT_EQ(checked.err, std::string("Unable to fork process: ") + strerror(E2BIG) + "\n");
}

TEST(Exec, QuotedWordsReachTheCommandLiterally)
{
    // The words cover quotes at every position, expansions, command separators, globs, an option
    // look-alike, control characters, bytes beyond ASCII and the empty word, which must still
    // arrive as one argument.
    const char *nasty[] = {
        "plain", "", "it's", "'", "''", "a b  c", "$(touch /tmp/tazra-pwned)", "`id`", "$HOME", "; rm -rf /",
        "\\n\\", "-n", "\"quoted\"", "tab\there", "new\nline", "ünïcödé ←", "*", "a|b&c>d<e",
    };
    for (const char *v : nasty) {
        // The fixed '%s' format makes printf write the word as it is: backslashes are not
        // interpreted, "-n" is not taken as an option, and no newline is added.
        std::string cmd = std::string("printf '%s' ") + rt_quote(v);
        EXPECT_EQ(std::string(rt_exec(cmd.c_str())), v) << cmd;
    }
    // The file would exist if the $(touch ...) word had been run instead of passed on as text.
    EXPECT_FALSE(rt_file_exists("/tmp/tazra-pwned"));
}

TEST(Files, EnvironmentAndWorkingDirectory)
{
    unsetenv("TAZRA_SURELY_UNSET");
    // An unset variable reads as the empty text, not as null.
    EXPECT_STREQ(rt_getenv("TAZRA_SURELY_UNSET"), "");
    setenv("TAZRA_SET", "value", 1);
    EXPECT_STREQ(rt_getenv("TAZRA_SET"), "value");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_STREQ(rt_cwd(), here);
    EXPECT_NE(std::string(rt_os_name()).find("Linux"), std::string::npos);
}

TEST(Files, TypesAndExistence)
{
    std::string d = scratch_dir();
    std::string file = d + "/f", link = d + "/l", dangling = d + "/dangling", fifo = d + "/p", sock = d + "/s";
    ASSERT_EQ(system(("touch '" + file + "' && ln -s '" + d + "' '" + link + "' && ln -s '" + d +
                      "/none' '" + dangling + "' && mkfifo '" + fifo + "'")
                         .c_str()),
              0);
    // bind is what creates the socket's entry in the directory; nothing needs to listen on it.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

    // Links are followed: the link to a directory has type 2 like the directory itself, and a
    // dangling link counts as missing, with type 0.
    struct {
        std::string path;
        int type, exists;
    } cases[] = {
        {file, 1, 1}, {d, 2, 1}, {link, 2, 1}, {"/dev/null", 3, 1}, {fifo, 5, 1},
        {sock, 7, 1}, {d + "/missing", 0, 0}, {dangling, 0, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(rt_file_type(c.path.c_str()), c.type) << c.path;
        EXPECT_EQ(rt_file_exists(c.path.c_str()), c.exists) << c.path;
    }
    EXPECT_EQ(rt_file_type(nullptr), 0);
    close(fd);

    // Outside a checked section a missing file simply has type 0; inside one the same call ends
    // the program with error 24.
    auto checked = run_child([&] {
        rt_enter_checked();
        rt_file_type((d + "/missing").c_str());
    });
    EXPECT_EQ(checked.status, 24);
    EXPECT_EQ(checked.err, std::string("Unable to stat file: ") + strerror(ENOENT) + "\n");
}

TEST(Files, MakeDirCreatesEveryLevel)
{
    std::string d = scratch_dir();
    // The trailing slash is deliberate: the empty part after it must not count as another level or
    // as an error.
    std::string deep = d + "/a/b/c/";
    EXPECT_EQ(rt_make_dir(deep.c_str()), 0);
    EXPECT_EQ(rt_file_type((d + "/a/b/c").c_str()), 2);
    EXPECT_EQ(rt_make_dir(deep.c_str()), 0) << "an existing directory is fine";
    EXPECT_EQ(rt_make_dir(""), 0);
    EXPECT_EQ(rt_make_dir(nullptr), 0);

    /* relative paths start from the working directory */
    auto rel = run_child([&] {
        // Done in a child so that the test process keeps its working directory. Exit code 98 tells
        // a failed chdir from a wrong result, which gives 1.
        if (chdir(d.c_str()) != 0)
            _exit(98);
        _exit(rt_make_dir("r1/r2") == 0 && rt_file_type("r1/r2") == 2 ? 0 : 1);
    });
    EXPECT_EQ(rel.status, 0);

    /* a file in the way */
    ASSERT_EQ(system(("touch '" + d + "/file'").c_str()), 0);
    // The return value is the errno number itself, and 0 means success.
    EXPECT_EQ(rt_make_dir((d + "/file/sub").c_str()), ENOTDIR);
}

TEST(Files, MakeDirReportsPermissionDenied)
{
    std::string d = scratch_dir();
    std::string locked = d + "/locked";
    // Mode 0555 lets others enter and read the directory but not create anything in it.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    // mkdtemp makes the directory with mode 0700. Unless it is opened up, the other user would be
    // refused here already and never reach "locked".
    chmod(d.c_str(), 0755);
    // Giving up root cannot be undone, hence the child. The group has to change before the user,
    // since setgid needs the rights that setuid drops.
    auto r = run_child([&] {
        /* root passes every permission check: become nobody first */
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(98);
        // The errno number travels as the exit code, which works because EACCES is 13 and fits the
        // eight bits that a parent gets to see.
        _exit(rt_make_dir((locked + "/x/y").c_str()));
    });
    EXPECT_EQ(r.status, EACCES);
}
