/* app_window.cpp - the main window built: its controls at their fixed
 * places, the font list from fontconfig, the help dialog, the four buttons,
 * the keys, the controls' names for screen readers and Tab's order through
 * them, and the 400 ms refresh that keeps the preview on what the user
 * types and picks.
 *
 * Read app_build_main_window, which makes the controls in the order they
 * are stacked (later ones lie above earlier ones). Positions and sizes are
 * the toolkit layer's unscaled units; kov_place scales them for the
 * screen's resolution. The handles it makes go to app_controls.cpp, where
 * the refresh, Create, Save and the galleries read them.
 */
#include "app/app.h"
#include "pipeline/data.h"
#include "pipeline/fonts.h"

#include <iterator>
#include <string>

namespace {

app_window_controls &ui = app_controls;

const long max_font_rows = 4001;

const char *const title_markup = "<span weight=\"heavy\" size=\"32000\">T</span>"
                                 "<span weight=\"heavy\" size=\"32000\" color=\"#3272C0\">azra</span>";

/* The help dialog's text, in the user's language; the number of extra
 * effects is that of the list. */
std::string help_text(void)
{
    return app_fill(_("Tazra is intended to facilitate the creation\n"
                      "of graphic logos on the basis of truetype\n"
                      "fonts and glyphs. It can generate logos for web-\n"
                      "sites or icons. The maximum image that Tazra\n"
                      "creates is 800x800, but a reasonable value is\n"
                      "set as as default. The three effects available are\n"
                      "3D, shadows and extras (%s at the moment).\n"
                      "\n"
                      "Logos are stored in the user's home folder,\n"
                      "under a tazra directory (~/tazra) in png format.\n"
                      "\n"
                      "Dependencies: ImageMagick (=> v. 6.6.9-5)\n"
                      "Optional: mpg123 (for sound, => 1.13.1)\n"
                      "\n"
                      "Tazra was written in C++ by the Tazra developers,\n"
                      "with GTK 2 for its window and ImageMagick for\n"
                      "every picture it makes. Thanks to the people of\n"
                      "GTK, ImageMagick and fontconfig, and to all who\n"
                      "tried it. Tazra is free software under the MIT\n"
                      "licence and comes without any warranty."),
                    {std::to_string(app_effect_count)}) +
           "\n\n" + _("Current Tazra version: v. ") + TAZRA_VERSION;
}

/* A label made, placed and aligned. */
kov_widget place_label(const char *text, int width, int height, int x, int y)
{
    kov_widget label = kov_mark(text, width, height);
    kov_place(app_main_window, label, x, y);
    return label;
}

void align(kov_widget label, double xalign, double yalign)
{
    kov_fn.g_object_set(kov_as<void>(label), "xalign", xalign, "yalign", yalign, nullptr);
}

void tooltip(kov_widget widget, const char *text)
{
    kov_fn.g_object_set(kov_as<void>(widget), "tooltip-text", _(text), nullptr);
}

kov_widget place_check(const char *label, int x, int y, int active, int width = 65)
{
    kov_widget check = kov_check(_(label), width, 25);
    kov_place(app_main_window, check, x, y);
    kov_set_value(check, active);
    return check;
}

/* A text combo box holding the `count` texts that `item` gives, in order,
 * with item `active` chosen. */
template <typename Item>
kov_widget place_combo(Item item, int count, int width, int x, int y, int active)
{
    kov_widget combo = kov_combo(item(0), width, 22);
    kov_place(app_main_window, combo, x, y);
    for (int i = 1; i < count; i++)
        kov_set_text(combo, item(i));
    kov_set_value(combo, active);
    return combo;
}

/* A spin button of whole numbers from `min` to `max`, named `name` for
 * screen readers (its label's text without the colon). */
kov_widget place_spin(int x, int y, int width, long min, long max, long value, const char *name)
{
    kov_widget spin = kov_spin(width, 23, static_cast<double>(min), static_cast<double>(max), 1);
    kov_place(app_main_window, spin, x, y);
    kov_set_value(spin, static_cast<int>(value));
    kov_set_accessible(spin, name, nullptr);
    return spin;
}

void on_color_changed(void *, void *, void *) { app_colors_changed(); }

/* A color button: made by the toolkit directly, so its size is filed in
 * the registry here for kov_place. Its title names its dialog and, for
 * screen readers, the button. */
kov_widget place_color_button(const char *title, int x, int y)
{
    GtkWidget *button = kov_fn.gtk_color_button_new();
    kov_widget handle = kov_handle(button);
    rt_assoc_set(&kov_width, kov_key(handle), 40);
    rt_assoc_set(&kov_height, kov_key(handle), 22);
    /* a handle may be one that a destroyed widget had: none of its entries
     * may speak for this button (kov_set_accessible reads the kind and the
     * font widget) */
    rt_assoc_set(&kov_kind, kov_key(handle), "");
    rt_assoc_set(&kov_font_widget, kov_key(handle), handle);
    kov_fn.gtk_color_button_set_title(kov_as<GtkColorButton>(handle), _(title));
    kov_set_accessible(handle, _(title), nullptr);
    kov_fn.gtk_widget_show_all(button);
    kov_place(app_main_window, handle, x, y);
    kov_fn.g_signal_connect_data(button, "notify::color", reinterpret_cast<GCallback>(on_color_changed), nullptr,
                                 nullptr, 0);
    return handle;
}

/* Fills the font list from fontconfig's family names (app_font_families)
 * and the generic names; returns N, the count of fonts the status label
 * reports, and in *start the row to start on: the default family's
 * (settings.def), the family tazra-render draws with, else row 2. */
long fill_font_list(kov_widget list, int *start)
{
    std::string names = app_font_list_rows();
    std::string wanted = app_listed_family(app_str(app_default_settings().font_name));
    *start = 2;
    bool found = false;
    rt_text_array items = {};
    long count = rt_split(names.c_str(), '\n', &items);
    for (long i = 0; i < count && i < max_font_rows && items.items[i][0]; i++) {
        kov_set_text(list, items.items[i]);
        if (!found && !wanted.empty() && wanted == items.items[i]) {
            *start = static_cast<int>(i);
            found = true;
        }
    }
    rt_free_array(&items);
    return count - 2; /* the header and the empty item after the last newline */
}

/* The main window was destroyed: by the window manager's close or by
 * another program (an X client destroying its window). Either way the
 * window is gone, so the program ends as Exit ends it. */
void on_main_window_destroyed(GtkWidget *window, gpointer)
{
    if (window == kov_as<GtkWidget>(app_main_window)) {
        app_end_galleries();
        rt_end();
    }
}

/* The keys in a label of their own below the help text, in the same
 * font (a message dialog's second text would make the first bold). */
void add_keys_below(kov_widget dialog)
{
    GtkContainer *area = nullptr;
    kov_fn.g_object_get(kov_as<void>(dialog), "message-area", &area, nullptr);
    if (!area)
        return;
    GtkWidget *keys = kov_fn.gtk_label_new(app_keys_help_text().c_str());
    kov_fn.gtk_misc_set_alignment(reinterpret_cast<GtkMisc *>(keys), 0.0f, 0.0f);
    kov_fn.gtk_box_pack_start(reinterpret_cast<GtkBox *>(area), keys, KOV_FALSE, KOV_FALSE, 0);
    kov_fn.gtk_widget_show(keys);
    kov_fn.g_object_unref(area);
}

/* The outline's row of the settings' frame: the "Outline" check, its
 * width, its color (starting on the outline's default color), then the
 * spacing between the letters. */
void place_outline_row(const app_settings_record &d)
{
    ui.check_outline = place_check(N_("Outline"), 240, 151, static_cast<int>(d.use_outline));
    align(place_label(_("Width:"), 50, 25, 307, 151), 1.0, 0.5);
    ui.outline_width = place_spin(360, 151, 36, app_outline_width_min, app_outline_width_max, d.outline_width,
                                  _("Outline width"));
    ui.outline_color = place_color_button(N_("Outline color"), 402, 151);
    GdkColor color = {};
    if (kov_fn.gdk_color_parse(app_str(d.outline_color).c_str(), &color))
        kov_fn.gtk_color_button_set_color(kov_as<GtkColorButton>(ui.outline_color), &color);
    align(place_label(_("Spacing:"), 48, 25, 448, 151), 1.0, 0.5);
    ui.letter_spacing = place_spin(499, 151, 36, app_spacing_min, app_spacing_max, d.letter_spacing,
                                   _("Letter spacing"));
}

/* The settings' frame: the size, the colours, the three effects with
 * their choices, the outline with its width and colour, the letter
 * spacing. The color buttons stand in a column at the frame's right. */
void place_settings(int w)
{
    const int colors = w - 65;
    kov_place(app_main_window, kov_frame(w - 240, 137), 225, 45);
    align(place_label(_("Width: "), 40, 25, 240, 50), 1.0, 0.5);
    const app_settings_record &d = app_default_settings();
    ui.width_spin = place_spin(285, 50, 45, app_size_min, app_size_max, d.width, _("Width"));
    align(place_label(_("Height: "), 40, 25, 338, 50), 0.5, 0.5);
    ui.height_spin = place_spin(383, 50, 45, app_size_min, app_size_max, d.height, _("Height"));
    ui.font_color = place_color_button(N_("Font color"), colors, 50);
    ui.color_3d = place_color_button(N_("3D color"), colors, 75);
    ui.shadow_color = place_color_button(N_("Shadow color"), colors, 101);
    /* the compose methods need the width of the longest, "pegtop-light":
     * their row gives the combo what the short "3D" leaves free */
    ui.check_3d = place_check(N_("3D"), 240, 75, static_cast<int>(d.use_3d), 40);
    place_label(_("Effect: "), 40, 25, 283, 75);
    ui.compose = place_combo([](int i) { return app_compose_methods[i]; }, app_compose_count, 104, 326, 75,
                             app_compose_default);
    ui.check_shadow = place_check(N_("Shadow"), 240, 101, static_cast<int>(d.use_shadow));
    tooltip(place_label(_("Light: "), 40, 25, 320, 101), N_("Lighting direction"));
    ui.light = place_combo([](int i) { return app_lights[i].arrow; }, app_light_count, 55, 372, 101,
                           app_light_default);
    ui.check_extra = place_check(N_("Extra"), 240, 126, static_cast<int>(d.use_extra));
    place_label(_("Effect: "), 40, 25, 320, 126);
    ui.extra = place_combo([](int i) { return app_effects[i].name; }, app_effect_count, colors + 40 - 372, 372,
                           126, app_effect_default);
    place_outline_row(d);
}

/* The status line with the font count, the two separators and the
 * buttons "Exit", "Save", "Create", "Help" from the right (into buttons). */
void place_bottom_row(int w, int h, long font_count, kov_widget buttons[4])
{
    std::string count_markup = std::string("<span color=\"red\">") + rt_str(static_cast<double>(font_count)) +
                               "</span><span color=\"#3272C0\">" + _(" unique fonts available") + "</span>";
    app_status_label = place_label(count_markup.c_str(), 200, 23, 15, h - 28);
    kov_fn.gtk_label_set_markup(kov_as<GtkLabel>(app_status_label), count_markup.c_str());
    kov_set_font(app_status_label, "DejaVu Sans Regular 10");
    kov_fit_label(app_status_label); /* a long status comes in smaller */
    kov_fn.g_object_set(kov_as<void>(app_status_label), "xalign", 0.5, nullptr);
    tooltip(app_status_label, app_status_tooltip);

    kov_place(app_main_window, kov_separator(w - 27), 13, h - 265);
    kov_place(app_main_window, kov_separator(w - 27), 13, h - 35);

    const char *const labels[4] = {_("Exit"), _("Save"), _("Create"), _("Help")};
    for (int i = 0; i < 4; i++) {
        buttons[i] = kov_button(labels[i], 65, 22);
        kov_place(app_main_window, buttons[i], w - 75 - 75 * i, h - 28);
    }
}

/* The help dialog, hidden until "Help": the help text, the keys below it. */
void make_help_dialog(void)
{
    app_help_dialog = kov_msgdialog(help_text().c_str(), 370, 345, KOV_MESSAGE_INFO, KOV_BUTTONS_CLOSE);
    kov_fn.gtk_window_set_title(kov_as<GtkWindow>(app_help_dialog), _("Message"));
    add_keys_below(app_help_dialog);
    kov_fit_dialog(app_help_dialog);
}

/* Tab in reading order: the font, the text, the size, the colours, the
 * effects with their choices, the outline's row, then the buttons from
 * the left ("Help" first of the four in buttons). */
void set_tab_order(const kov_widget buttons[4])
{
    const kov_widget order[] = {ui.font_list,      ui.entry,         ui.width_spin,    ui.height_spin,
                                ui.font_color,     ui.color_3d,      ui.shadow_color,  ui.check_3d,
                                ui.compose,        ui.check_shadow,  ui.light,         ui.check_extra,
                                ui.extra,          ui.check_outline, ui.outline_width, ui.outline_color,
                                ui.letter_spacing, buttons[3],       buttons[2],       buttons[1],
                                buttons[0]};
    kov_set_focus_order(app_main_window, order, static_cast<int>(std::size(order)));
}

} // namespace

void app_build_main_window(void)
{
    const int w = static_cast<int>(app_window_width), h = static_cast<int>(app_window_height);
    kov_widget buttons[4];

    kov_fit_screen(w, h); /* a screen too small for the window scales it down */
    app_main_window = kov_window(app_name, w, h);
    kov_fn.g_signal_connect_data(kov_as<void>(app_main_window), "destroy",
                                 reinterpret_cast<GCallback>(on_main_window_destroyed), nullptr, nullptr, 0);
    kov_fn.gtk_window_set_icon_from_file(kov_as<GtkWindow>(app_main_window), app_data_path("logo.png").c_str(),
                                         nullptr);

    kov_widget title = place_label("Tazra", w - 30, 30, 15, 5);
    kov_set_font(title, "DejaVu Sans 22");
    kov_fn.g_object_set(kov_as<void>(title), "xalign", 0.5, nullptr);
    kov_fn.gtk_label_set_markup(kov_as<GtkLabel>(title), title_markup);

    ui.font_list = kov_list(200, 137); /* as tall as the settings' frame */
    kov_place(app_main_window, ui.font_list, 15, 45);
    kov_set_accessible(ui.font_list, _("Font family"), nullptr);
    int start_row = 2;
    long font_count = fill_font_list(ui.font_list, &start_row);
    kov_set_value(ui.font_list, start_row);

    ui.entry = kov_entry(app_name, w - 30, 25);
    /* one line: a pasted newline would split the logo's save-log line */
    kov_fn.g_object_set(kov_as<void>(ui.entry), "truncate-multiline", KOV_TRUE, nullptr);
    kov_place(app_main_window, ui.entry, 15, 196);
    kov_set_accessible(ui.entry, _("Text"), nullptr);

    place_settings(w);
    /* the preview starts on the entry's text in the selected font */
    app_read_settings();
    kov_widget preview = place_label(app_str(app_settings.text).c_str(), w - 30, 75, 15, 236);
    align(preview, 0.0, 0.5);
    app_start_preview(preview, app_str(app_settings.text), app_str(app_settings.preview_font));

    const app_area &area = app_image_area;
    app_image_widget = kov_image(app_stage_file(APP_STAGE_RESULT).c_str(), area.width, area.height);
    kov_place(app_main_window, app_image_widget, area.x, area.y);
    kov_fit_image(app_image_widget);
    app_describe_logo(app_image_widget, "", "");

    place_bottom_row(w, h, font_count, buttons);

    kov_fit_texts(app_main_window); /* every text whole in its place */
    make_help_dialog();

    set_tab_order(buttons);

    kov_on_event(buttons[0], app_on_exit);
    kov_on_event(buttons[1], app_on_save);
    kov_on_event(buttons[2], app_on_create);
    kov_on_event(buttons[3], app_on_help);
    kov_on_event(ui.entry, app_on_create); /* Return in the text box */
    app_build_shortcuts();
    app_colors_changed();
    kov_every(400, app_on_timer);
}
