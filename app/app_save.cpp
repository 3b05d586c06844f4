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

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

/* Where Save and the stamps take the time from: time(nullptr), or a fixed
 * clock that a test sets. */
time_t (*app_save_clock)(void) = [] { return time(nullptr); };

namespace {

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
 * was saved in the same second), appends the log line of app_last_logo
 * (what made that logo), plays "chime" and shows the image size with
 * " (saved)"; on failure leaves nothing, logs nothing and shows
 * "Save failed: " and why. Refreshes, returns 1. */
int app_on_save(void)
{
    std::string link = app_stage_file(APP_STAGE_RESULT);
    std::string source = app_real_path(link.c_str(), 1);
    /* one reading of the clock for both stamps, so that a save at midnight
     * does not take the time of one day and the date of the next */
    time_t now = app_save_clock();
    std::string user_dir = app_str(app_user_dir);
    std::string wanted = user_dir + "/tazra_" + date_stamp_at(now) + "-" + time_stamp_at(now) + ".png";
    std::string log_file = app_str(app_log_dir) + "/tazra.log";

    /* readlink gives an absolute path; anything else is its "no such file".
     * The name is claimed when the copy is whole: another Save of the same
     * second, in this window or another, then gets "-2", "-3" ... */
    std::string reason, log_reason, destination = wanted;
    {
        file_size_signal_off guard;
        reason = source.empty() || source[0] != '/' ? "there is no logo behind " + link
                                                    : app_publish(source, wanted, false, &destination);
        if (reason.empty())
            log_reason = app_log_append(log_file, app_log_line(destination, app_last_logo));
    }
    app_say("Saving file " + source + " to " + destination);
    if (!reason.empty()) {
        std::string status = "Save failed: " + reason;
        app_say(status);
        kov_set_text(app_status_label, status.c_str());
        app_on_timer();
        kov_sync();
        return 1;
    }

    std::string shown = app_str(app_last_logo.image_size);
    std::string status = shown + " (saved)";
    if (!log_reason.empty()) {
        app_say("Saved, but no log line: " + log_reason);
        status = shown + " (saved, not logged)";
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
