/* app_keys.cpp - the window's keys and the menu of its image area: the
 * habits of a desktop program on top of the four buttons.
 *
 * Start reading at app_build_shortcuts, which the main window calls once
 * it stands. Every key and every menu item runs a handler that a button
 * or the gallery runs too, so a key does exactly what its button does.
 * Return in the text box is the entry's own signal (app_window.cpp);
 * Escape closes the help dialog and the gallery as the toolkit's dialogs
 * close on it.
 */
#include "app.h"

/* The keys, as the help dialog lists them below its text; tazra(1) lists
 * the same. */
const char *const app_keys_help = "Keys:\n"
                                  "Return in the text box: Create\n"
                                  "Ctrl+S: Save    Ctrl+C: Copy the logo\n"
                                  "F1: Help    Escape: close this or a gallery\n"
                                  "Ctrl+Q: Exit\n"
                                  "A right click on the logo opens the galleries\n"
                                  "of effects, compose methods and lights.";

namespace {

int on_effects(void) { return app_open_gallery(APP_GALLERY_EFFECTS); }
int on_compose(void) { return app_open_gallery(APP_GALLERY_COMPOSE); }
int on_lights(void) { return app_open_gallery(APP_GALLERY_LIGHTS); }

/* The keys of the main window. Ctrl+C copies the logo only when the
 * focused text box has no selection: then it copies the text, as anywhere
 * else. */
int on_key(unsigned key, unsigned modifiers)
{
    if (modifiers == KOV_KEY_CONTROL) {
        switch (key) {
        case 's':
            app_on_save();
            return 1;
        case 'q':
            return app_on_exit(); /* does not come back: the program ends */
        case 'c':
            if (kov_has_selection(app_main_window))
                return 0;
            app_on_copy();
            return 1;
        }
    }
    if (modifiers == 0 && key == KOV_KEY_F1) {
        app_on_help();
        return 1;
    }
    return 0;
}

} // namespace

/* The keys of the main window (Ctrl+S, Ctrl+C, F1, Ctrl+Q) and the menu
 * that a right click on the image area opens: "Effects…", "Compose
 * methods…", "Lights…", "Copy", "Save". */
void app_build_shortcuts(void)
{
    kov_on_key(app_main_window, on_key);
    static const char *const labels[] = {"Effects…", "Compose methods…", "Lights…", "Copy", "Save"};
    static const kov_handler handlers[] = {on_effects, on_compose, on_lights, app_on_copy, app_on_save};
    kov_widget menu = kov_menu(app_main_window, labels, handlers, 5);
    kov_menu_on_right_click(app_main_window, menu, "image");
}
