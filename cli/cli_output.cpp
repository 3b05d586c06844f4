/* cli_output.cpp - writing the finished logo to what stands at the output
 * path, as a GNU tool writes its output.
 *
 * Start reading at cli_write_output. What is at the path decides how: a
 * name that does not exist yet or a regular file is replaced atomically
 * by app_publish (a temporary file in the same directory, flushed, renamed
 * over it), so it holds the old logo or the new one and never a part; the
 * old file's mode and owner carry over to the new one. The rename gives
 * the name a new file: another hard link to the old one keeps the old
 * logo. A symbolic link is followed
 * first, so its target gets the logo and the link stays. A device or a
 * FIFO cannot be renamed over: it is opened and written in place, and the
 * errors of its writes (a full device) are the errors of the run; so is a
 * regular file that we may write in a directory where we may not make one.
 */
#include "cli.h"
#include "rt_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

/* The path that `path` names after every symbolic link in its last
 * component is followed (a link to a name that does not exist yet gives
 * that name, which is then made); the empty text, or why not (after 40
 * links). */
std::string follow_links(std::string &path)
{
    std::string shown = app_shown(path, 1024);
    for (int i = 0; i < 40; i++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return "";
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            return "";
        link.resize(static_cast<size_t>(n));
        size_t slash = path.rfind('/');
        path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return app_reason("cannot write " + shown, ELOOP);
}

/* Copies all of `in` into `out`: a device, a FIFO, standard output. The
 * empty text, or why not. */
std::string write_in_place(int in, int out, const std::string &shown_target)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return app_reason("cannot read the rendered logo", errno);
        if (n == 0)
            return "";
        if (!app_write_all(out, buf, static_cast<size_t>(n)))
            return app_reason("cannot write " + shown_target, errno);
    }
}

/* Replaces the regular file at `path` (or makes the new one) whole, with
 * the stop signals held off meanwhile, so a stop leaves no temporary file
 * behind (a stop that comes during the copy acts once the file is whole). */
std::string replace_file(const std::string &source, const std::string &path)
{
    rt_stops_held held;
    std::string published;
    return app_publish(source, path, true, &published);
}

/* Writes the logo into the open `out` in place. */
std::string copy_into(const std::string &source, int out, const std::string &shown_target)
{
    fd_guard in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return app_reason("cannot read the rendered logo " + app_shown(source, 1024), errno);
    return write_in_place(in.fd, out, shown_target);
}

} // namespace

std::string cli_write_output(const std::string &source, const std::string &target, int stdout_fd)
{
    if (target == "-")
        return copy_into(source, stdout_fd, "standard output");
    std::string shown_target = app_shown(target, 1024);
    std::string path = target;
    std::string why = follow_links(path);
    if (!why.empty())
        return why;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return app_reason("cannot write " + shown_target, errno);
        return replace_file(source, path);
    }
    if (S_ISDIR(st.st_mode))
        return "cannot write " + shown_target + ": it is a directory";
    /* a regular file is replaced whole where its directory lets us make a
     * file beside it; a file we may write in a directory we may not is
     * written in place, as cp and a shell's redirection write it */
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    bool in_place = S_ISREG(st.st_mode) && access(dir.c_str(), W_OK | X_OK) != 0 && access(path.c_str(), W_OK) == 0;
    if (S_ISREG(st.st_mode) && !in_place)
        return replace_file(source, path);
    /* a device, a FIFO, or such a file: opened as it is, never made or
     * renamed over */
    fd_guard out(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (in_place ? O_TRUNC : 0)));
    if (out.fd < 0)
        return app_reason("cannot write " + shown_target, errno);
    why = copy_into(source, out.fd, shown_target);
    if (why.empty() && close(out.release()) != 0)
        why = app_reason("cannot write " + shown_target, errno);
    return why;
}

bool cli_read_file(const std::string &path, std::string &into)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    into.clear();
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        into.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

std::string cli_write_file(const std::string &path, const std::string &data)
{
    FILE *f = fopen(path.c_str(), "wb");
    bool written = f && fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && fclose(f) != 0)
        written = false;
    if (written)
        return "";
    std::string why = app_reason("cannot write " + app_shown(path, 1024), errno);
    unlink(path.c_str());
    return why;
}

std::string cli_output_dir(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? "" : "'" + app_shown(path, 1024) + "' is no directory";
    if (errno != ENOENT || mkdir(path.c_str(), 0777) != 0)
        return app_reason("cannot make the directory '" + app_shown(path, 1024) + "'", errno);
    return "";
}
