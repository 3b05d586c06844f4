/* app_controls.cpp - the main window's controls as its handlers see them:
 * the shared parts (the window, the status line, the image on display, the
 * help dialog), the controls' handles, reading them into the settings, the
 * 400 ms refresh with its preview, the status text, what screen readers
 * say of the image area, Help, a gallery's choice and the four color
 * buttons' colors.
 *
 * app_build_main_window (app_window.cpp) makes and places the controls;
 * Create, Save, the keys and the galleries use them through this file,
 * which calls none of theirs.
 */
#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

kov_widget app_main_window;
kov_widget app_status_label;
kov_widget app_image_widget;
kov_widget app_help_dialog;
app_window_controls app_controls;

const char *const app_status_tooltip = N_("Some fonts may be duplicated in multiple\n"
                                          "directories and so are listed here only once.");

/* What screen readers say of the image area ("%s": the logo's size, its
 * text, its font). */
const char *const logo_name = N_("Logo, %s");
const char *const logo_description = N_("\"%s\" in %s");
const char *const no_logo_yet_name = N_("No logo yet");
const char *const no_logo_yet_description = N_("Type a text and press Create.");
const char *const no_logo_name = N_("No logo");

namespace {

app_window_controls &ui = app_controls;

/* What the preview label was last given, so that a refresh hands the
 * toolkit only what changed. */
std::string preview_font_shown, preview_text_shown;
long preview_spacing_shown;

/* Set when a color button's color changes; the refresh then reads the
 * four colors again. Starts set, so the first refresh reads them. */
bool colors_changed = true;

/* Shows `text` on the preview label in `font`, its letters `spacing`
 * points apart as the logo's are pixels apart, telling the toolkit only
 * what differs from what the label shows. */
void show_preview(const std::string &font, const std::string &text, long spacing)
{
    if (spacing != preview_spacing_shown) {
        kov_set_letter_spacing(ui.preview, static_cast<int>(spacing));
        preview_spacing_shown = spacing;
    }
    if (font != preview_font_shown) {
        kov_set_font(ui.preview, font.c_str());
        preview_font_shown = font;
    }
    if (text != preview_text_shown) {
        kov_set_text(ui.preview, text.c_str());
        preview_text_shown = text;
    }
}

} // namespace

void app_start_preview(kov_widget label, const std::string &text, const std::string &font)
{
    ui.preview = label;
    preview_text_shown = text;
    preview_font_shown.clear();
    preview_spacing_shown = 0; /* a new label spaces its letters as its font does */
    show_preview(font, text, app_settings.letter_spacing);
}

void app_colors_changed(void) { colors_changed = true; }

void app_read_settings(void)
{
    app_settings_record &s = app_settings;
    rt_assign(&s.font_name, rt_chop(kov_get_text(ui.font_list)));
    s.width = kov_get_value(ui.width_spin);
    rt_assign(&s.width_text, rt_str(static_cast<double>(s.width)));
    s.height = kov_get_value(ui.height_spin);
    rt_assign(&s.height_text, rt_str(static_cast<double>(s.height)));
    rt_assign(&s.text, kov_get_text(ui.entry));
    rt_assign(&s.light, kov_get_text(ui.light));
    rt_assign(&s.compose_method, kov_get_text(ui.compose));
    rt_assign(&s.extra_effect, kov_get_text(ui.extra));
    s.use_3d = kov_get_value(ui.check_3d);
    s.use_shadow = kov_get_value(ui.check_shadow);
    s.use_extra = kov_get_value(ui.check_extra);
    s.use_outline = kov_get_value(ui.check_outline);
    s.outline_width = kov_get_value(ui.outline_width);
    s.letter_spacing = kov_get_value(ui.letter_spacing);
    rt_assign(&s.preview_font, rt_concat(s.font_name, " ", " 56", nullptr));
}

int app_on_timer(void)
{
    app_read_settings();
    show_preview(app_str(app_settings.preview_font), app_str(app_settings.text), app_settings.letter_spacing);
    if (colors_changed) {
        colors_changed = false;
        rt_assign(&app_settings.font_color, app_color_text("font"));
        rt_assign(&app_settings.color_3d, app_color_text("3d"));
        rt_assign(&app_settings.shadow_color, app_color_text("shadow"));
        rt_assign(&app_settings.outline_color, app_color_text("outline"));
    }
    kov_sync();
    return 1;
}

void app_show_status(const std::string &text, const std::string &path)
{
    kov_set_text(app_status_label, text.c_str());
    kov_fn.g_object_set(kov_as<void>(app_status_label), "tooltip-text",
                        path.empty() ? _(app_status_tooltip) : path.c_str(), nullptr);
}

void app_describe_logo(kov_widget image, const std::string &size, const std::string &why)
{
    if (!size.empty()) {
        const app_logo_record &logo = app_last_logo;
        std::string about =
            app_fill(_(logo_description), {app_str(logo.rendered_text), app_str(logo.inputs.font_name)});
        if (!app_str(logo.note).empty())
            about += " (" + app_str(logo.note) + ")";
        kov_set_accessible(image, app_fill(_(logo_name), {size}).c_str(), about.c_str());
    } else if (why.empty()) {
        kov_set_accessible(image, _(no_logo_yet_name), _(no_logo_yet_description));
    } else {
        kov_set_accessible(image, _(no_logo_name), why.c_str());
    }
}

std::string app_status_size(void)
{
    const std::string said = app_str(app_last_logo.image_size), head = "Image size: ";
    return said.compare(0, head.size(), head) == 0 ? _("Image size: ") + said.substr(head.size()) : said;
}

int app_on_help(void)
{
    kov_show(app_help_dialog);
    return 1;
}

void app_pick_choice(const char *kind, int choice)
{
    std::string k = app_str(kind);
    kov_widget combo = k == "effects" ? ui.extra : k == "compose" ? ui.compose : k == "light" ? ui.light : 0;
    kov_widget check = k == "effects" ? ui.check_extra : k == "compose" ? ui.check_3d : ui.check_shadow;
    if (!combo)
        return;
    kov_set_value(combo, choice);
    kov_set_value(check, 1);
}

const char *app_color_text(const char *which)
{
    std::string name = app_str(which);
    kov_widget button = name == "font" ? ui.font_color : name == "3d" ? ui.color_3d
                      : name == "shadow" ? ui.shadow_color : name == "outline" ? ui.outline_color : 0;
    if (!button)
        return rt_result("");
    GdkColor color = {};
    kov_fn.gtk_color_button_get_color(kov_as<GtkColorButton>(button), &color);
    char *text = kov_fn.gdk_color_to_string(&color); /* "#rrrrggggbbbb" */
    std::string digits = text && text[0] ? text + 1 : "";
    free(text); /* GLib allocates with malloc */
    unsigned channel[3];
    for (int i = 0; i < 3; i++)
        channel[i] = (rt_hex_value(rt_mid(digits.c_str(), 1 + 4 * i, 4)) & 0xFFFF) / 256;
    char out[8];
    snprintf(out, sizeof out, "#%02X%02X%02X", channel[0], channel[1], channel[2]);
    return rt_result(out);
}

void app_read_color(char **field, const char *which)
{
    std::string color = app_color_text(which);
    rt_assign(field, color.size() == 7 ? color.c_str() : "#000000");
}

void app_read_colors(void)
{
    app_settings_record &s = app_settings;
    app_read_color(&s.font_color, "font");
    app_read_color(&s.color_3d, "3d");
    app_read_color(&s.shadow_color, "shadow");
    app_read_color(&s.outline_color, "outline");
}

std::string app_font_list_rows(void) { return app_font_families() + _(app_font_header) + "\n" + app_generic_fonts; }
