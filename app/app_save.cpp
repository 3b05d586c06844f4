/* app_save.cpp - the "Save" and "Exit" buttons, the time stamps of the
 * saved logos' names, and Copy, which puts the logo on the clipboard.
 *
 * Start reading at app_on_save. Save and Copy need a logo: before the
 * first Create the image area shows the start picture, which is none, and
 * they do nothing but say so. A logo is never lost or faked: the copy is
 * written to a temporary file in ~/tazra, flushed to disk and only then
 * renamed to its time-stamped name, so that name holds a whole logo or
 * nothing. Any failure (no logo behind the result link, no home
 * directory, no directory, no permission, a full disk, the user's
 * file-size limit) removes the temporary, writes no log line, plays no
 * sound and says "Save failed: " and why, on the console and in the
 * status label. The log line goes to
 * ~/tazra/log/tazra.log in one append, so it is always one whole line.
 * The saved logo holds its recipe: that line, naming the saved file, which
 * the one convert that writes the copy sets.
 */
#include "app/app.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include <unistd.h>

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
    return two_digits(rt_time_field(t, RT_TIME_HOUR)) + two_digits(rt_time_field(t, RT_TIME_MINUTE)) +
           two_digits(rt_time_field(t, RT_TIME_SECOND));
}

std::string date_stamp_at(time_t t)
{
    std::string year = rt_str(static_cast<double>(rt_time_field(t, RT_TIME_YEAR)));
    return year.substr(year.size() >= 2 ? year.size() - 2 : 0) + two_digits(rt_time_field(t, RT_TIME_MONTH)) +
           two_digits(rt_time_field(t, RT_TIME_DAY));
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

/* Before the first Create there is no logo (the image area shows the start
 * picture): shows `message` (what to do first) and gives true. */
bool no_logo_yet(const char *message)
{
    if (!app_str(app_last_logo.size_text).empty())
        return false;
    app_show_status(message);
    return true;
}

std::string file_name_of(const std::string &path) { return path.substr(path.rfind('/') + 1); }

/* Publishes the logo `source` under the first free name of `wanted`
 * ("-2", "-3" ... as app_publish numbers them), with the recipe inside it
 * naming that very name. A name that holds another file is passed; one
 * that holds these very bytes (this logo, and its recipe naming that
 * file) is this Save done already, and sets *already. When the recipe
 * cannot be written (no ImageMagick any more, a full work directory) the
 * logo is saved as it is, and *no_recipe says why. */
std::string publish_with_recipe(const std::string &source, const std::string &wanted, std::string *destination,
                                bool *already, std::string *no_recipe)
{
    std::string file = app_stage_path("save.png");
    for (int n = 1; n < 1000; n++) {
        std::string name = app_numbered_name(wanted, n);
        *no_recipe = app_write_recipe(source, name, app_last_logo, file);
        if (!no_recipe->empty())
            return app_publish(source, wanted, false, destination, already);
        bool taken = false;
        std::string why = app_publish(file, name, false, destination, already, &taken);
        unlink(file.c_str());
        if (!why.empty() || !taken)
            return why;
    }
    return app_fill(_("cannot write %s: every name up to -999 is taken"), {app_shown(wanted, 1024)});
}

} // namespace

int app_on_save(void)
{
    if (no_logo_yet(_("Create a logo first, then Save.")))
        return 1;
    std::string link = app_stage_file(APP_STAGE_RESULT);
    std::string source = app_real_path(link, APP_REAL_CANONICAL);
    /* one reading of the clock for both stamps, so that a save at midnight
     * does not take the time of one day and the date of the next */
    time_t now = app_save_clock();
    std::string user_dir = app_str(app_user_dir);
    /* without a home the name is only told, as the place it would have had */
    std::string wanted = (user_dir.empty() ? std::string("~/tazra") : user_dir) + "/tazra_" + date_stamp_at(now) +
                         "-" + time_stamp_at(now) + ".png";
    std::string log_file = app_str(app_log_dir) + "/tazra.log";

    /* readlink gives an absolute path; anything else is its "no such file".
     * The name is claimed when the copy is whole: another Save of the same
     * second, in this window or another, then gets "-2", "-3" ... */
    /* a name that holds these very bytes already (the same logo saved
     * again within the second) is that Save done: it was logged then */
    std::string reason, log_reason, no_recipe, destination = wanted;
    bool already = false;
    {
        file_size_signal_off guard;
        reason = user_dir.empty()                     ? app_fill(_("no home directory to save in: %s"), {app_home_missing})
                 : source.empty() || source[0] != '/' ? app_fill(_("there is no logo behind %s"), {link})
                                                      : publish_with_recipe(source, wanted, &destination, &already, &no_recipe);
        if (reason.empty() && !already)
            log_reason = app_log_append(log_file, app_log_line(destination, app_last_logo));
    }
    app_say("Saving file " + app_shown(source, 1024) + " to " + app_shown(destination, 1024));
    if (!reason.empty()) {
        app_say("Save failed: " + reason);
        app_show_status(_("Save failed: ") + reason);
        app_on_timer();
        kov_sync();
        return 1;
    }

    if (!log_reason.empty())
        app_say("Saved, but no log line: " + log_reason);
    std::string status = app_status_size() +
                         app_fill(log_reason.empty() ? _(" (saved as %s)") : _(" (saved as %s, not logged)"),
                                  {file_name_of(destination)});
    app_drag_saved(destination); /* a drop of the logo now gets this file */
    if (!no_recipe.empty()) {
        app_say("Saved without its recipe: " + no_recipe);
        status.insert(status.size() - 1, _(", no recipe inside")); /* inside the closing ")" */
    }
    app_play_sound("chime");
    app_show_status(status, destination);
    app_on_timer();
    kov_sync();
    return 1;
}

int app_on_exit(void)
{
    app_end_galleries(); /* its work stopped, nothing of it left */
    printf("\nNormal exit. What a surprise! :)\n\n");
    fflush(stdout);
    rt_end();
}

const char *app_date_stamp(void) { return rt_result(date_stamp_at(app_save_clock()).c_str()); }

const char *app_time_stamp(void) { return rt_result(time_stamp_at(app_save_clock()).c_str()); }

int app_on_copy(void)
{
    if (no_logo_yet(_("Create a logo first, then Copy.")))
        return 1;
    std::string link = app_stage_file(APP_STAGE_RESULT);
    std::string source = app_real_path(link, APP_REAL_CANONICAL);
    std::string bytes;
    bool read = !source.empty() && source[0] == '/' && rt_read_file(source, &bytes);
    std::string reason = !read || bytes.empty() ? app_fill(_("there is no logo behind %s"), {link})
                                                : kov_clipboard_offer("image/png", bytes);
    app_say(reason.empty() ? "Copied " + source + " to the clipboard" : "Copy failed: " + reason);
    app_show_status(reason.empty() ? app_status_size() + _(" (copied)") : _("Copy failed: ") + reason);
    return 1;
}
