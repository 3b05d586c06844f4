/* app_keys.cpp - the window's keys and the menu of its image area: the
 * habits of a desktop program on top of the four buttons.
 *
 * The keys are the rows of app_keys.def: the help's list and the key
 * handler are both made from it. Start reading at app_build_shortcuts,
 * which the main window calls once it stands. Every key and every menu
 * item runs a handler that a button or the gallery runs too, so a key does
 * exactly what its button does. Return in the text box is the entry's own
 * signal (app_window.cpp); Escape closes the help dialog and the gallery
 * as the toolkit's dialogs close on it.
 */
#include "app/app.h"

/* "NAME: HELP" of each row, on the lines its THEN makes, then the menu. */
#define APP_KEY(key, modifiers, handler, name, help, readme, then) name ": " help then
const char *const app_keys_help = "Keys:\n"
#include "app/app_keys.def"
                                  "A right click on the logo opens the galleries\n"
                                  "of effects, compose methods and lights.";
#undef APP_KEY

/* the right-click line, in both forms of the keys' help */
const char *const menu_help = N_("A right click on the logo opens the galleries\n"
                                 "of effects, compose methods and lights.");

std::string app_keys_help_text(void)
{
    std::string text = std::string(_("Keys:")) + "\n";
#define APP_KEY(key, modifiers, handler, name, help, readme, then) \
    text += std::string(_(name)) + ": " + _(help) + then;
#include "app/app_keys.def"
#undef APP_KEY
    return text + _(menu_help);
}

namespace {

int on_effects(void) { return app_open_gallery(APP_GALLERY_EFFECTS); }
int on_compose(void) { return app_open_gallery(APP_GALLERY_COMPOSE); }
int on_lights(void) { return app_open_gallery(APP_GALLERY_LIGHTS); }

/* Ctrl+C copies the logo only when the focused text box has no selection:
 * then it copies the text, as anywhere else. */
int copy_unless_selected(void)
{
    if (kov_has_selection(app_main_window))
        return 0;
    app_on_copy();
    return 1;
}

struct key_row {
    unsigned key, modifiers;
    kov_handler handler;
};
const key_row key_rows[] = {
#define APP_KEY(key, modifiers, handler, name, help, readme, then) {key, modifiers, handler},
#include "app/app_keys.def"
#undef APP_KEY
};

/* The keys of the main window: the handler of the row of the key and the
 * modifiers held, if the row has one (Ctrl+Q does not come back: the
 * program ends). */
int on_key(unsigned key, unsigned modifiers)
{
    for (const key_row &row : key_rows)
        if (row.handler && row.key == key && row.modifiers == modifiers)
            return row.handler();
    return 0;
}

} // namespace

void app_build_shortcuts(void)
{
    kov_on_key(app_main_window, on_key);
    static const char *const labels[] = {_("Effects…"), _("Compose methods…"), _("Lights…"), _("Copy"), _("Save"),
                                         _("Open…")};
    static const kov_handler handlers[] = {on_effects, on_compose, on_lights, app_on_copy, app_on_save, app_on_open};
    kov_widget menu = kov_menu(app_main_window, labels, handlers, 6);
    kov_menu_on_right_click(app_main_window, menu, "image");
    /* a logo file dropped onto the window opens its recipe */
    app_take_dropped_files();
}
