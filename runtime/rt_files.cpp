/* rt_files.cpp - the small file and process helpers that every layer above
 * shares, each written once: a whole file read, a directory told, a text
 * cut into lines, and a worker forked that ends with its parent.
 */
#include "runtime/runtime.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

bool rt_read_file(const std::string &path, std::string *into)
{
    FILE *f = fopen(path.c_str(), "rbe");
    if (!f)
        return false;
    into->clear();
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        into->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool rt_is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> rt_lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

pid_t rt_fork_worker(void)
{
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    /* a parent that dies takes the worker with it: SIGTERM, whose handler
     * stops the worker's command and removes its directory; a parent gone
     * before the request was made is seen at once */
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(128 + SIGTERM);
    rt_stops_after_fork();
    return 0;
}
