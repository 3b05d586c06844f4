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

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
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
    return app_copy_all(in.fd, out, "the rendered logo", shown_target);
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
    std::string names;
    for (const format_row &f : formats)
        names += (names.empty() ? "" : ", ") + std::string(f.extension);
    return names;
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
    return "cannot write '" + app_shown(target, 1024) + "': its name says no format Tazra writes; give a name "
           "ending in one of " + cli_format_names();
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
    return "this ImageMagick cannot write " + coder + ": its " + coder + " coder is missing";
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
    return "ImageMagick could not write the logo as " + coder + (words.empty() ? "" : ": " + app_shown(words));
}
