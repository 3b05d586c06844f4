/* app_dirs.cpp - the window's directories: its own stage directory, the
 * start image behind the result link, and the user's directories for
 * saved logos and the log.
 *
 * Start with app_stage_open: the stage directory is "window-<pid>" inside
 * the user's private directory (app_work_root's "tazra", or "tazra-<uid>"
 * when the root is a shared temporary directory), so two windows of one
 * user never mix their stage files; the directories of windows that no
 * longer run are removed first. When that private directory cannot be had
 * (another user took the name, it is a link, it is open to others), a
 * fresh one is made instead, in the next work root (app_work_roots). The
 * private directory goes when the last window that uses it ends.
 */
#include "app/app.h"
#include "pipeline/data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

char *app_home;
std::string app_home_missing;
char *app_user_dir;
char *app_log_dir;

namespace {

/* The user's private directory of stage directories in `root`. */
std::string private_dir_in(const std::string &root)
{
    bool shared = root != rt_getenv("XDG_RUNTIME_DIR"); /* the user's own has no number */
    return root + "/" + app_work_dir_name(APP_WORK_PRIVATE, shared ? static_cast<long>(geteuid()) : -1);
}

/* The link of the start image that app_start_stage started, whether it
 * ran, and why it found no stage directory (empty: it found one), told at
 * app_prepare_dirs, where the message always came. */
app_early start_link;
bool stage_started = false;
std::string stage_error;

} // namespace

std::string app_stage_open(void)
{
    rt_stops_held held; /* no stop between making a directory and knowing its name */
    std::vector<std::string> roots = app_work_roots();
    std::string root = roots.front();
    /* a fresh directory goes to the next root of the rule, away from
     * whatever took the private one's place */
    std::string fresh_root = roots.size() > 1 ? roots[1] : root;
    std::string private_dir = private_dir_in(root);
    app_sweep_dead(fresh_root, APP_WORK_FRESH);
    /* the private directory goes with the last window that ends: one that
     * ends between our making it and making ours in it takes it away, and
     * the next try makes it again */
    for (int tries = 0; tries < 3; tries++) {
        mkdir(private_dir.c_str(), 0700); /* an existing one is examined like a new one */
        if (!app_is_ours_alone(private_dir)) {
            if (errno == ENOENT)
                continue;
            break;
        }
        app_sweep_dead(private_dir, APP_WORK_WINDOW);
        std::string stage = private_dir + "/" + app_work_dir_name(APP_WORK_WINDOW, getpid());
        if (app_is_ours_alone(stage)) /* left by a gone process of our number */
            rt_remove_tree(stage.c_str());
        if (mkdir(stage.c_str(), 0700) == 0 && app_is_ours_alone(stage)) {
            app_stage_adopt(stage);
            rt_stops_remove_parent(private_dir.c_str());
            return "";
        }
        if (errno != ENOENT)
            break;
    }
    return app_stage_fresh(fresh_root, app_work_dir_name(APP_WORK_FRESH));
}

void app_start_stage(void)
{
    stage_error = app_stage_open();
    stage_started = true;
    std::string start_image = app_data_path("tazra.png");
    std::string link = app_stage_file(APP_STAGE_RESULT);
    if (rt_file_exists(start_image.c_str()))
        start_link = app_early_start(app_link_command(start_image.c_str(), link.c_str(), APP_LINK_FORCED));
}

void app_drop_stage_start(void) { app_early_finish(&start_link, false); }

void app_prepare_dirs(void)
{
    if (!stage_started)
        app_start_stage();
    if (!stage_error.empty())
        fprintf(stderr, "%s\n", app_fill(_("Tazra: no private directory for the stage files: %s"), {stage_error}).c_str());
    app_early_finish(&start_link, true); /* what ln said is not looked at */

    if (app_str(app_home).empty())
        return; /* no user directories: Save says why */
    rt_assign(&app_user_dir, rt_concat(app_home, "/tazra", nullptr));
    rt_assign(&app_log_dir, rt_concat(app_user_dir, "/log", nullptr));
    if (!rt_file_exists(app_user_dir) || rt_file_type(app_user_dir) != RT_FILE_DIRECTORY)
        rt_make_dir(app_user_dir);
    if (!rt_file_exists(app_log_dir) || rt_file_type(app_log_dir) != RT_FILE_DIRECTORY)
        rt_make_dir(app_log_dir);
}
