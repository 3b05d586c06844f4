/* sig_default.cpp - sig_default COMMAND [ARGS...]: runs COMMAND with
 * SIGINT, SIGQUIT, SIGTERM and SIGHUP at their default dispositions and
 * unblocked, as a command typed at a terminal gets them. A shell cannot do
 * this for its background jobs: a non-interactive shell starts them with
 * SIGINT ignored, and a signal ignored at the shell's own start cannot be
 * reset by trap. Ends with 127 when COMMAND cannot be run. */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: sig_default COMMAND [ARGS...]\n");
        return 2;
    }
    sigset_t none;
    sigemptyset(&none);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        signal(sig, SIG_DFL);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(argv[1], argv + 1);
    fprintf(stderr, "sig_default: cannot run %s: %s\n", argv[1], strerror(errno));
    return 127;
}
