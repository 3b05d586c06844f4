/* early.cpp - commands started early and collected later: start-up
 * starts the commands whose answers it needs (which mpg123, which convert,
 * the two font listings) at once, so that they run while the toolkit is
 * bound and the window is built, and collects each answer where it is
 * needed.
 *
 * Start with app_early_start. What a command says on standard error goes
 * to a file that has no name (so nothing is left behind, however the
 * program ends) and is written to our standard error only when the command
 * is collected: every message comes out where it came out when the command
 * ran at that place, and a command whose answer is not needed after all
 * (no ImageMagick, an information text instead of the window) is dropped
 * without a word.
 */
#include "pipeline/pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/* A file without a name for a command's standard error, open for reading
 * and writing as descriptor 3 to 9 (the shell redirects only to a one-digit
 * descriptor), not closed across exec, so that the next command started
 * inherits it; -1 when there is none. */
int nameless_file(void)
{
    std::string dir = app_work_root();
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd < 0) {
        std::string path = dir + "/tazra-said-XXXXXX";
        fd = mkstemp(path.data());
        if (fd < 0)
            return -1;
        unlink(path.c_str());
    }
    int low = fcntl(fd, F_DUPFD, 3);
    close(fd);
    if (low > 9) {
        close(low);
        return -1;
    }
    return low;
}

} // namespace

app_early app_early_start(const std::string &cmd)
{
    app_early e;
    e.cmd = cmd;
    int fd = nameless_file();
    if (fd < 0)
        return e; /* it runs when it is collected */
    e.handle = rt_exec_start(("{ " + e.cmd + "\n} 2>&" + std::to_string(fd)).c_str());
    if (!e.handle) {
        close(fd);
        return e;
    }
    /* the started shell has its copy; ours moves above the one-digit
     * descriptors, which the next command started needs for its own file,
     * and no later command inherits it */
    int kept = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (kept >= 0) {
        close(fd);
        fd = kept;
    } else {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    e.said = fd;
    return e;
}

std::string app_early_finish(app_early *e, bool needed)
{
    std::string out;
    if (!e->handle) {
        if (needed && !e->cmd.empty())
            out = rt_exec(e->cmd.c_str());
        *e = {};
        return out;
    }
    out = rt_exec_finish(e->handle);
    int status = rt_status;
    if (needed) {
        fflush(stdout); /* our own lines first, then the command's */
        char buf[4096];
        ssize_t n;
        for (off_t at = 0; (n = pread(e->said, buf, sizeof buf, at)) > 0; at += n)
            fwrite(buf, 1, static_cast<size_t>(n), stderr);
        fflush(stderr);
    }
    close(e->said);
    *e = {};
    rt_status = status;
    return out;
}
