/* app_create.cpp - the "Create" button: what the user sees and hears around
 * the rendering chain, and the short sounds that Create and Save play.
 *
 * Start reading at app_on_create. It reads the controls as they are at the
 * click, shows the busy image over the image area while ImageMagick runs,
 * and then shows the new logo and its size, or keeps the last good logo
 * and says why no new one was made. The image area holds one image widget
 * at rest: each new one replaces the ones it covers. The handler may run
 * nested inside its own kov_sync calls (a second click while the first
 * Create runs), so it reads the shared image widget only after each sync.
 */
#include "app/app.h"
#include "pipeline/data.h"
#include "pipeline/fonts.h"

#include <cstdio>
#include <string>

namespace {

const char *const empty_text_message = N_("Type a text first, then Create.");
const char *const no_font_message = N_("Pick a font first, then Create.");
/* what screen readers say of the busy image */
const char *const making_logo_name = N_("Making the logo");

/* Nothing to draw: no text, or only characters that put no ink
 * (app_is_blank_text). */
bool text_is_empty(void) { return app_is_blank_text(app_str(app_settings.text)); }

kov_widget place_image(const char *file)
{
    const app_area &area = app_image_area;
    kov_widget image = kov_image(file, area.width, area.height);
    kov_place(app_main_window, image, area.x, area.y);
    return image;
}

/* Hidden first, then destroyed: destroying a widget that is still on
 * screen makes the toolkit repaint the whole window, hiding it repaints
 * only its own area (here covered by the new image anyway). */
void destroy(kov_widget widget)
{
    if (widget) {
        kov_fn.gtk_widget_hide(kov_as<GtkWidget>(widget));
        kov_fn.gtk_widget_destroy(kov_as<GtkWidget>(widget));
    }
}

} // namespace

int app_on_create(void)
{
    /* the controls as they are now, not as the last refresh saw them */
    app_read_settings();
    if (text_is_empty() || app_is_font_header(app_settings.font_name)) {
        app_show_status(_(text_is_empty() ? empty_text_message : no_font_message));
        return 1;
    }

    app_play_sound("open");
    kov_sync();

    app_read_colors();

    kov_widget throbber = place_image(app_data_path("throbber.gif").c_str());
    kov_set_accessible(throbber, _(making_logo_name), nullptr);
    kov_sync();
    /* a refresh during the syncs may have found the entry emptied */
    if (text_is_empty()) {
        destroy(throbber);
        app_show_status(_(empty_text_message));
        return 1;
    }

    const app_render_options window_run; /* the window's defaults */
    std::string why = app_render(app_settings, window_run, &app_last_logo);
    bool made = why.empty();
    std::string status;
    if (made) {
        app_early size_query = app_start_image_size(window_run); /* file reads the logo while the window loads it */
        kov_widget image = place_image(app_stage_file(APP_STAGE_RESULT).c_str());
        kov_fit_image(image); /* a logo larger than the area is shown whole */
        destroy(app_image_widget);
        destroy(throbber);
        app_image_widget = image;
        app_offer_drag(image); /* the logo drags out into other programs */
        std::string size = app_report_image_size(window_run, &app_last_logo, &size_query);
        app_describe_logo(image, size, "");
        status = app_status_size();
        if (!app_str(app_last_logo.note).empty())
            status += " (" + app_str(app_last_logo.note) + ")";
    } else {
        destroy(throbber); /* the last good logo shows again, and app_last_logo still describes it */
        status = _("Create failed: ") + why;
        if (app_str(app_last_logo.size_text).empty())
            app_describe_logo(app_image_widget, "", status); /* none shown: say why */
        app_say("Create failed: " + why);
        app_say(app_dashes);
    }
    app_show_status(status);

    app_on_timer();
    kov_sync();
    if (made)
        app_play_sound("shuffle");
    return 1;
}

void app_play_sound(const char *name)
{
    if (app_chime_len == 0)
        return;
    /* A player that finds no sound device keeps retrying forever (and
     * spins); the sounds last about a second, so ten seconds is plenty.
     * The player ends with the window however the window ends: at its
     * exit and its stops through the player's process group, at a kill
     * through SIGTERM to timeout, which hands it on to mpg123 (and kills
     * it a second later if it does not go). */
    static std::string timeout = app_on_path("timeout");
    if (timeout.empty())
        return;
    std::string sound = app_data_path((app_str(name) + ".mp3").c_str());
    std::vector<std::string> words = {"timeout", "-k", "1", "10", "mpg123", sound};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    rt_start_background(timeout.c_str(), argv.data(), SIGTERM);
}
