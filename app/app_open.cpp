/* app_open.cpp - a logo's recipe opened in the window: "Open…" in the
 * image area's menu (a file chooser for PNGs), or a file dropped onto the
 * window. The recipe inside the logo (app_read_recipe) is read as
 * tazra-render reads a save-log line, every value checked; only when all
 * of it fits the window's controls are they set from it and Create run,
 * so a file without a recipe leaves the controls as they were and the
 * status line says why.
 */
#include "app/app.h"
#include "pipeline/fonts.h"

#include <string>

namespace {

/* The index of `text` among the `count` texts that `item` gives, or -1. */
template <typename Item> int index_of(const std::string &text, Item item, int count)
{
    for (int i = 0; i < count; i++)
        if (text == item(i))
            return i;
    return -1;
}

/* The row of the window's font list that shows `family` as the listing
 * spells it, or -1. */
int font_row(const std::string &family)
{
    std::string listed = app_listed_family(family);
    std::string rows = app_font_list_rows();
    int row = 0;
    for (size_t at = 0; at < rows.size(); row++) {
        size_t end = rows.find('\n', at);
        if (end == std::string::npos)
            end = rows.size();
        if (!listed.empty() && rows.substr(at, end - at) == listed)
            return row;
        at = end + 1;
    }
    return -1;
}

void refuse(const std::string &why)
{
    app_say("Open failed: " + why);
    app_show_status(_("Open failed: ") + why);
}

/* Sets the color button to "#RRGGBB". */
void set_color(kov_widget button, const std::string &color)
{
    GdkColor c = {};
    if (kov_fn.gdk_color_parse(color.c_str(), &c))
        kov_fn.gtk_color_button_set_color(kov_as<GtkColorButton>(button), &c);
}

/* The rows the controls take for the settings `s`: *font, *light,
 * *compose and *effect (-1: Extra is off and names no effect). The empty
 * text, or why the window cannot show them. */
std::string rows_of(const app_settings_record &s, int *font, int *light, int *compose, int *effect)
{
    if ((*font = font_row(app_str(s.font_name))) < 0)
        return app_fill(_("the font family '%s' of its recipe is not installed"), {app_shown(app_str(s.font_name))});
    *light = index_of(app_str(s.light), [](int i) { return app_lights[i].arrow; }, app_light_count);
    *compose = index_of(app_str(s.compose_method), [](int i) { return app_compose_methods[i]; }, app_compose_count);
    *effect = index_of(app_str(s.extra_effect), [](int i) { return app_effects[i].name; }, app_effect_count);
    if (*light < 0 || *compose < 0 || (s.use_extra && *effect < 0))
        return _("its recipe names a light, compose method or effect that the window does not offer");
    return "";
}

/* Sets every control from the settings `s` at the rows rows_of found. */
void set_controls(const app_settings_record &s, int font, int light, int compose, int effect)
{
    app_window_controls &ui = app_controls;
    kov_set_value(ui.font_list, font);
    kov_set_text(ui.entry, app_str(s.text).c_str());
    kov_set_value(ui.width_spin, static_cast<int>(s.width));
    kov_set_value(ui.height_spin, static_cast<int>(s.height));
    set_color(ui.font_color, app_str(s.font_color));
    set_color(ui.color_3d, app_str(s.color_3d));
    set_color(ui.shadow_color, app_str(s.shadow_color));
    app_colors_changed();
    kov_set_value(ui.check_3d, s.use_3d ? 1 : 0);
    kov_set_value(ui.compose, compose);
    kov_set_value(ui.check_shadow, s.use_shadow ? 1 : 0);
    kov_set_value(ui.light, light);
    kov_set_value(ui.check_extra, s.use_extra ? 1 : 0);
    if (effect >= 0)
        kov_set_value(ui.extra, effect);
    kov_set_value(ui.check_outline, s.use_outline ? 1 : 0);
    kov_set_value(ui.outline_width, static_cast<int>(s.outline_width));
    set_color(ui.outline_color, app_str(s.outline_color));
    kov_set_value(ui.letter_spacing, static_cast<int>(s.letter_spacing));
}

/* The chooser's file, or a dropped one. */
void on_file(const std::string &path, const std::string &uri)
{
    if (path.empty())
        refuse(app_fill(_("only a local file can be opened, not '%s'"), {app_shown(uri, 1024)}));
    else
        app_open_recipe(path);
}

} // namespace

void app_open_recipe(const std::string &path)
{
    std::string recipe, name;
    std::string why = app_read_recipe(path, &recipe);
    app_logo_record logo = {};
    app_copy_settings(&logo.inputs, &app_settings);
    if (why.empty() && app_log_no_logo(recipe))
        why = _("no logo in its recipe: it was saved before any Create");
    if (why.empty())
        why = app_log_read(recipe, &logo, &name, 0);
    int font = -1, light = -1, compose = -1, effect = -1;
    if (why.empty())
        why = rows_of(logo.inputs, &font, &light, &compose, &effect);
    if (why.empty())
        set_controls(logo.inputs, font, light, compose, effect);
    app_clear_logo(&logo);
    if (!why.empty()) {
        refuse(why);
        return;
    }
    app_say("Opened the recipe of " + app_shown(path, 1024));
    app_on_create();
}

int app_on_open(void)
{
    /* where Save puts the logos */
    kov_choose_file(app_main_window, _("Open a logo's recipe"), _("PNG logos"), "*.[pP][nN][gG]",
                    app_str(app_user_dir), on_file);
    return 1;
}

void app_take_dropped_files(void) { kov_on_file_drop(app_main_window, on_file); }
