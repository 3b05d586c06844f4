/* cli_output.cpp - writing the finished logo to what stands at the output
 * path, as a GNU tool writes its output; and the prefix of tazra-render's
 * messages on standard error.
 *
 * Start reading at cli_write_output. What is at the path decides how: a
 * name that does not exist yet or a regular file is replaced atomically
 * by app_publish (a temporary file in the same directory, flushed, renamed
 * over it), so it holds the old logo or the new one and never a part; the
 * old file's mode and owner carry over to the new one. The rename gives
 * the name a new file: another hard link to the old one keeps the old
 * logo. A symbolic link is followed first, so its target gets the logo
 * and the link stays. A device or a FIFO cannot be renamed over: it is
 * opened without waiting (a FIFO that no program reads is an error, not a
 * hang) and written in place, and the errors of its writes (a full
 * device) are the errors of the run. A regular file that we may write in
 * a directory where we may not make one is written in place too, with the
 * stops held, so it also holds the old logo or the new one (see
 * write_in_place for what a kill leaves).
 */
#include "cli/cli.h"
#include "runtime/rt_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

const char *const cli_prefix = "tazra-render: ";

void cli_complain(const std::string &message) { fprintf(stderr, "%s%s\n", cli_prefix, message.c_str()); }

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
    return app_reason(app_fill(_("cannot write %s"), {shown}), ELOOP);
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
        return app_reason(app_fill(_("cannot read the rendered logo %s"), {app_shown(source, 1024)}), errno);
    return app_copy_all(in.fd, out, _("the rendered logo"), shown_target);
}

/* Clears O_NONBLOCK on `fd` (opened so as not to wait): its writes wait
 * for a slow reader as any output's do. */
bool blocking_again(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

/* Opens the device or FIFO at `path` for writing without waiting for it:
 * a FIFO whose reader is still starting gets three seconds to open it;
 * then no program reads it, and that is the reason. The descriptor, or
 * -1 and why not in *why. */
int open_stream(const std::string &path, const std::string &shown_target, std::string *why)
{
    for (int waited = 0;; waited += 10) {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            if (blocking_again(fd))
                return fd;
            *why = app_reason(app_fill(_("cannot write %s"), {shown_target}), errno);
            close(fd);
            return -1;
        }
        struct stat st;
        bool fifo = errno == ENXIO && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        if (!fifo || waited >= 3000) {
            *why = fifo ? app_fill(_("cannot write %s: no program reads from the FIFO"), {shown_target})
                        : app_reason(app_fill(_("cannot write %s"), {shown_target}), errno);
            return -1;
        }
        struct timespec pause = {0, 10 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

/* Writes the logo over the regular file at `path` in place (it lies in a
 * directory where no file can be made beside it, so nothing can be
 * renamed over it). The new bytes are whole in the stage directory before
 * the file is touched, the disk space for them is taken first where the
 * file system can (a full disk then leaves the old logo as it was), and
 * the writing itself, from the first byte to the truncation and the
 * flush, runs with the stop signals held off: a stop leaves the old logo
 * or the new one. A write that fails puts the old bytes back where the
 * file could be read. Nothing can hold off SIGKILL: a kill during those
 * few milliseconds leaves the new bytes up to where the copy was, and
 * the old ones after them. */
std::string write_in_place(const std::string &source, const std::string &path, const std::string &shown_target,
                           const std::string &dir)
{
    std::string fresh;
    if (!rt_read_file(source, &fresh))
        return app_reason(app_fill(_("cannot read the rendered logo %s"), {app_shown(source, 1024)}), errno);
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd_guard out(open(path.c_str(), O_RDWR | flags));
    bool readable = out.fd >= 0;
    if (!readable && errno == EACCES)
        out.fd = open(path.c_str(), O_WRONLY | flags);
    struct stat st;
    if (out.fd < 0 || fstat(out.fd, &st) != 0 || !blocking_again(out.fd))
        return app_reason(app_fill(_("cannot write %s"), {shown_target}), errno);
    if (!S_ISREG(st.st_mode)) /* it changed under us */
        return app_fill(_("cannot write %s: it is no regular file"), {shown_target});
    std::string old;
    if (readable) {
        old.resize(static_cast<size_t>(st.st_size));
        ssize_t n;
        while ((n = pread(out.fd, old.data(), old.size(), 0)) < 0 && errno == EINTR) {
        }
        readable = n == static_cast<ssize_t>(old.size());
    }
    if (fallocate(out.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(fresh.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return app_write_failure(app_fill(_("cannot write %s"), {shown_target}), dir, errno);
    rt_stops_held held;
    bool written = lseek(out.fd, 0, SEEK_SET) == 0 && app_write_all(out.fd, fresh.data(), fresh.size()) &&
                   ftruncate(out.fd, static_cast<off_t>(fresh.size())) == 0 && fsync(out.fd) == 0;
    if (written && close(out.release()) == 0)
        return "";
    int error = errno;
    if (readable && out.fd >= 0 && lseek(out.fd, 0, SEEK_SET) == 0 && app_write_all(out.fd, old.data(), old.size())) {
        int ignored = ftruncate(out.fd, static_cast<off_t>(old.size()));
        (void)ignored;
    }
    return app_write_failure(app_fill(_("cannot write %s"), {shown_target}), dir, error);
}

} // namespace

std::string cli_write_output(const std::string &source, const std::string &target, int stdout_fd)
{
    if (target == "-")
        return copy_into(source, stdout_fd, _("standard output"));
    std::string shown_target = app_shown(target, 1024);
    std::string path = target;
    std::string why = follow_links(path);
    if (!why.empty())
        return why;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return app_reason(app_fill(_("cannot write %s"), {shown_target}), errno);
        return replace_file(source, path);
    }
    if (S_ISDIR(st.st_mode))
        return app_fill(_("cannot write %s: it is a directory"), {shown_target});
    if (S_ISSOCK(st.st_mode))
        return app_fill(_("cannot write %s: it is a socket, not a regular file"), {shown_target});
    /* a regular file is replaced whole where its directory lets us make a
     * file beside it; a file we may write in a directory we may not is
     * written in place, as cp and a shell's redirection write it */
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (S_ISREG(st.st_mode)) {
        bool in_place = access(dir.c_str(), W_OK | X_OK) != 0 && access(path.c_str(), W_OK) == 0;
        return in_place ? write_in_place(source, path, shown_target, dir) : replace_file(source, path);
    }
    /* a device or a FIFO: opened as it is, never made or renamed over */
    fd_guard out(open_stream(path, shown_target, &why));
    if (out.fd < 0)
        return why;
    why = copy_into(source, out.fd, shown_target);
    if (why.empty() && close(out.release()) != 0)
        why = app_reason(app_fill(_("cannot write %s"), {shown_target}), errno);
    return why;
}

std::string cli_write_file(const std::string &path, const std::string &data)
{
    FILE *f = fopen(path.c_str(), "wb");
    bool written = f && fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && fclose(f) != 0)
        written = false;
    if (written)
        return "";
    std::string why = app_reason(app_fill(_("cannot write %s"), {app_shown(path, 1024)}), errno);
    unlink(path.c_str());
    return why;
}

std::string cli_output_dir(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? "" : app_fill(_("'%s' is no directory"), {app_shown(path, 1024)});
    if (errno != ENOENT || mkdir(path.c_str(), 0777) != 0)
        return app_reason(app_fill(_("cannot make the directory '%s'"), {app_shown(path, 1024)}), errno);
    return "";
}

/* ---- formats ------------------------------------------------------------- */

namespace {

/* The formats a logo is written in, by the output name's extension: the
 * ImageMagick coder and the operations that fit the logo to the format.
 * A name without an extension is a PNG. */
struct format_row {
    const char *extension;
    const char *coder;
    const char *operations; /* BACKGROUND stands for --background */
};
const format_row formats[] = {
    {".png", "PNG", ""},
    {".webp", "WEBP", "-define webp:lossless=true"},
    {".tif", "TIFF", ""},
    {".tiff", "TIFF", ""},
    {".gif", "GIF", "-channel A -threshold 50% +channel"},
    {".jpg", "JPEG", "-background BACKGROUND -flatten"},
    {".jpeg", "JPEG", "-background BACKGROUND -flatten"},
};

const format_row *format_of(const std::string &coder)
{
    for (const format_row &f : formats)
        if (coder == f.coder)
            return &f;
    return nullptr;
}

/* The extension of the last component of `path` in lower case ("" when
 * it has none). */
std::string extension_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 ||
        (slash == std::string::npos && dot == 0))
        return "";
    return app_lower(path.substr(dot));
}

} // namespace

std::string cli_format_names(void)
{
    return app_joined(formats, [](const format_row &f) { return f.extension; });
}

std::string cli_output_format(const std::string &target, std::string *coder)
{
    *coder = "PNG";
    std::string ext = target == "-" ? "" : extension_of(target);
    if (ext.empty())
        return "";
    for (const format_row &f : formats)
        if (ext == f.extension) {
            *coder = f.coder;
            return "";
        }
    return app_fill(_("cannot write '%s': its name says no format Tazra writes; give a name ending in one of %s"),
                    {app_shown(target, 1024), cli_format_names()});
}

std::string cli_check_coder(const std::string &coder)
{
    static std::string listed;
    if (listed.empty())
        listed = rt_exec("convert -list format 2>/dev/null");
    /* "     WEBP* WEBP      rw+   WebP Image Format": the format, its
     * module, and its modes, of which w is writing */
    std::istringstream lines(listed);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, module, mode;
        words >> name >> module >> mode;
        if (!name.empty() && name.back() == '*')
            name.pop_back();
        if (name == coder && mode.size() >= 2 && mode[1] == 'w')
            return "";
    }
    return app_fill(_("this ImageMagick cannot write %s: its %s coder is missing"), {coder, coder});
}

std::string cli_export_command(const std::string &source, const std::string &coder, const std::string &background,
                               const std::string &into)
{
    const format_row *f = format_of(coder);
    std::string ops = f ? f->operations : "";
    size_t bg = ops.find("BACKGROUND");
    if (bg != std::string::npos)
        ops.replace(bg, strlen("BACKGROUND"), app_quote(background));
    return "convert " + app_quote(source) + " " + ops + (ops.empty() ? "" : " ") +
           app_quote(coder + ":" + app_literal_output(into));
}

std::string cli_export(const std::string &source, const std::string &coder, const std::string &background,
                       const std::string &into)
{
    unlink(into.c_str());
    std::string said = rt_exec((cli_export_command(source, coder, background, into) + " 2>&1").c_str());
    struct stat st;
    if (rt_status == 0 && stat(into.c_str(), &st) == 0 && st.st_size > 0)
        return "";
    std::string words = app_imagemagick_words(said);
    return app_fill(words.empty() ? _("ImageMagick could not write the logo as %s")
                                  : _("ImageMagick could not write the logo as %s: %s"),
                    {coder, app_shown(words)});
}
