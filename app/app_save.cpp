/* app_save.cpp - the "Save" and "Exit" buttons and the time stamps of the
 * saved logos' names.
 *
 * Start reading at app_on_save. A logo is never lost or faked: the copy is
 * written to a temporary file in ~/tazra, flushed to disk and only then
 * renamed to its time-stamped name, so that name holds a whole logo or
 * nothing. Any failure (no logo behind the result link, no directory, no
 * permission, a full disk, the user's file-size limit) removes the
 * temporary, writes no log line, plays no sound and says "Save failed: "
 * and why, on the console and in the status label. The log line goes to
 * ~/tazra/log/tazra.log in one append, so it is always one whole line.
 */
#include "app.h"
#include "toolkit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

/* Where Save and the stamps take the time from: time(nullptr), or a fixed
 * clock that a test sets. */
time_t (*app_save_clock)(void) = [] { return time(nullptr); };

namespace {

std::string str(const char *text) { return text ? text : ""; }

/* The last two characters of "00" followed by the number. */
std::string two_digits(long n)
{
    std::string text = std::string("00") + rt_str(static_cast<double>(n));
    return text.substr(text.size() - 2);
}

std::string time_stamp_at(time_t t)
{
    return two_digits(rt_time_field(t, 4)) + two_digits(rt_time_field(t, 5)) + two_digits(rt_time_field(t, 6));
}

std::string date_stamp_at(time_t t)
{
    std::string year = rt_str(static_cast<double>(rt_time_field(t, 3)));
    return year.substr(year.size() >= 2 ? year.size() - 2 : 0) + two_digits(rt_time_field(t, 2)) +
           two_digits(rt_time_field(t, 1));
}

/* Closes the descriptor it holds when it goes out of scope. */
struct fd_guard {
    int fd = -1;
    ~fd_guard()
    {
        if (fd >= 0)
            close(fd);
    }
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

/* Writes all n bytes; false (errno set) when the system took fewer. */
bool write_all(int fd, const char *buf, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, buf, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        buf += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string reason_with(const std::string &what, int error) { return what + ": " + strerror(error); }

/* Copies `source` into `dir` under a temporary name, flushes it to disk
 * and renames it to `target`, then flushes the directory. Returns the
 * empty text, or why it failed; nothing is then left in `dir`. */
std::string copy_whole(const std::string &source, const std::string &dir, const std::string &target)
{
    fd_guard in;
    in.fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        return reason_with("cannot read " + source, errno);

    std::string templ = dir + "/.tazra-save-XXXXXX";
    fd_guard out;
    out.fd = mkostemp(templ.data(), O_CLOEXEC);
    if (out.fd < 0)
        return reason_with("cannot write into " + dir, errno);

    std::string reason;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = reason_with("cannot read " + source, errno);
            break;
        }
        if (n == 0)
            break;
        if (!write_all(out.fd, buf, static_cast<size_t>(n))) {
            reason = reason_with("cannot write " + target, errno);
            break;
        }
    }
    /* mkstemp makes the file for its owner only; a saved logo gets the
     * permissions any new file of the user gets */
    mode_t mask = umask(0);
    umask(mask);
    if (reason.empty() && fchmod(out.fd, 0666 & ~mask) != 0)
        reason = reason_with("cannot write " + target, errno);
    if (reason.empty() && fsync(out.fd) != 0)
        reason = reason_with("cannot write " + target, errno);
    if (close(out.release()) != 0 && reason.empty())
        reason = reason_with("cannot write " + target, errno);
    if (reason.empty() && rename(templ.c_str(), target.c_str()) != 0)
        reason = reason_with("cannot write " + target, errno);
    if (!reason.empty()) {
        unlink(templ.c_str());
        return reason;
    }
    fd_guard d;
    d.fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0)
        fsync(d.fd);
    return "";
}

/* Appends `line` to the log in one write; the empty text, or why not. A
 * write that the disk cuts short is finished, or, when the rest does not
 * fit either, taken back, so the log never ends in part of a line. */
std::string append_line(const std::string &log_file, const std::string &line)
{
    fd_guard log;
    log.fd = open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log.fd < 0)
        return reason_with("cannot open " + log_file, errno);
    ssize_t w;
    do
        w = write(log.fd, line.data(), line.size());
    while (w < 0 && errno == EINTR);
    if (w == static_cast<ssize_t>(line.size()))
        return "";
    if (w < 0)
        return reason_with("cannot write " + log_file, errno);
    size_t done = static_cast<size_t>(w);
    if (write_all(log.fd, line.data() + done, line.size() - done))
        return "";
    int error = errno;
    off_t end = lseek(log.fd, 0, SEEK_CUR);
    if (end >= w) {
        int ignored = ftruncate(log.fd, end - w);
        (void)ignored;
    }
    return reason_with("cannot write " + log_file, error);
}

/* The log line of a saved logo: its path (without "/root/tazra/") and the
 * twelve fields, ended by a newline. */
std::string log_line(const std::string &destination)
{
    const app_settings_record &s = app_settings;
    auto flag = [](long v) { return std::string(rt_str(static_cast<double>(v))); };
    return std::string(rt_replace(destination.c_str(), "/root/tazra/", "")) +
           "|Requested size: " + str(s.size_text) + " (" + str(s.image_size) + ")" +
           "|Text: " + str(s.rendered_text) +
           "|Font: " + str(s.font_name) +
           "|Color base: " + str(s.font_color) +
           "|3d flag: " + flag(s.use_3d) +
           "|Color 3d: " + str(s.color_3d) +
           "|Light: " + str(s.light) +
           "|Shadow flag: " + flag(s.use_shadow) +
           "|Color shadow: " + str(s.shadow_color) +
           "|Shadow effect: " + str(s.compose_method) +
           "|Extra flag: " + flag(s.use_extra) +
           "|Extra effect: " + str(s.extra_effect) + "\n";
}

/* True when the files `a` and `b` hold the same bytes. */
bool same_bytes(const std::string &a, const std::string &b)
{
    FILE *fa = fopen(a.c_str(), "rb");
    FILE *fb = fa ? fopen(b.c_str(), "rb") : nullptr;
    bool same = fa && fb;
    char ba[65536], bb[65536];
    while (same) {
        size_t na = fread(ba, 1, sizeof ba, fa), nb = fread(bb, 1, sizeof bb, fb);
        same = na == nb && memcmp(ba, bb, na) == 0;
        if (na < sizeof ba)
            break;
    }
    if (fa)
        fclose(fa);
    if (fb)
        fclose(fb);
    return same;
}

/* The path a logo saved at `stamp` gets: tazra_<stamp>.png, unless a Save
 * earlier in the same second left another logo under that name; then
 * tazra_<stamp>-2.png, -3 and so on, so a saved logo is never replaced by
 * a different one. A name that holds the very same logo is used again. */
std::string free_destination(const std::string &dir, const std::string &stamp, const std::string &source)
{
    std::string base = dir + "/tazra_" + stamp;
    for (int n = 1; n < 1000; n++) {
        std::string path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || same_bytes(path, source))
            return path;
    }
    return base + ".png";
}

void say(const std::string &line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

/* Holds SIGXFSZ off while it lives. A write beyond the user's file-size
 * limit (ulimit -f) would otherwise end the whole program, window and
 * logo with it, and leave the temporary behind; ignored, the write fails
 * with EFBIG and Save reports it like a full disk. Only Save's own writes
 * run under it: the commands started afterwards get the default again. */
struct file_size_signal_off {
    struct sigaction before = {};
    file_size_signal_off()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &before);
    }
    ~file_size_signal_off() { sigaction(SIGXFSZ, &before, nullptr); }
};

} // namespace

/* "Save": copies the logo behind the result link to
 * ~/tazra/tazra_YYMMDD-HHMMSS.png (with "-2", "-3" ... when another logo
 * was saved in the same second), appends its log line, plays "chime" and
 * shows the image size with " (saved)"; on failure leaves nothing, logs
 * nothing and shows "Save failed: " and why. Refreshes, returns 1. */
int app_on_save(void)
{
    std::string link = app_stage_path("tazra.png");
    std::string source = app_real_path(link.c_str(), 1);
    /* one reading of the clock for both stamps, so that a save at midnight
     * does not take the time of one day and the date of the next */
    time_t now = app_save_clock();
    std::string user_dir = str(app_user_dir);
    std::string destination = free_destination(user_dir, date_stamp_at(now) + "-" + time_stamp_at(now), source);
    std::string log_file = str(app_log_dir) + "/tazra.log";

    say("Saving file " + source + " to " + destination);

    /* readlink gives an absolute path; anything else is its "no such file" */
    std::string reason, log_reason;
    {
        file_size_signal_off guard;
        reason = source.empty() || source[0] != '/' ? "there is no logo behind " + link
                                                    : copy_whole(source, user_dir, destination);
        if (reason.empty())
            log_reason = append_line(log_file, log_line(destination));
    }
    if (!reason.empty()) {
        std::string status = "Save failed: " + reason;
        say(status);
        kov_set_text(app_status_label, status.c_str());
        app_on_timer();
        kov_sync();
        return 1;
    }

    std::string status = str(app_settings.image_size) + " (saved)";
    if (!log_reason.empty()) {
        say("Saved, but no log line: " + log_reason);
        status = str(app_settings.image_size) + " (saved, not logged)";
    }
    app_play_sound("chime");
    kov_set_text(app_status_label, status.c_str());
    app_on_timer();
    kov_sync();
    return 1;
}

/* "Exit": an empty line, the goodbye line and one more empty line, then the
 * end with status 0. */
int app_on_exit(void)
{
    printf("\nNormal exit. What a surprise! :)\n\n");
    fflush(stdout);
    rt_end();
}

/* YYMMDD and HHMMSS of the local time now, each part two digits. Result
 * ring. */
const char *app_date_stamp(void) { return rt_result(date_stamp_at(app_save_clock()).c_str()); }

const char *app_time_stamp(void) { return rt_result(time_stamp_at(app_save_clock()).c_str()); }
