/* app_open.cpp - a logo's recipe opened in the window: a file dropped
 * onto the window. The recipe inside the logo (app_read_recipe) is read as
 * tazra-render reads a save-log line, every value checked; only when all
 * of it is good are the controls set from it and Create run, so a file
 * without a recipe leaves the controls as they were and the status line
 * says why.
 */
#include "app.h"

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

void refuse(const std::string &why)
{
    std::string status = "Open failed: " + why;
    app_say(status);
    app_show_status(status);
}

/* Sets the color button to "#RRGGBB". */
void set_color(kov_widget button, const std::string &color)
{
    GdkColor c = {};
    if (kov_fn.gdk_color_parse(color.c_str(), &c))
        kov_fn.gtk_color_button_set_color(kov_as<GtkColorButton>(button), &c);
}

} // namespace

void app_open_recipe(const std::string &path)
{
    std::string recipe, name;
    std::string why = app_read_recipe(path, &recipe);
    app_logo_record logo = {};
    app_copy_settings(&logo.inputs, &app_settings);
    if (why.empty())
        why = app_log_read(recipe, &logo, &name, 0);
    const app_settings_record &s = logo.inputs;
    int font = -1, light = -1, compose = -1, effect = -1;
    if (why.empty() && (font = app_font_row(app_str(s.font_name))) < 0)
        why = "the font \"" + app_shown(app_str(s.font_name)) + "\" of its recipe is not in the font list";
    if (why.empty()) {
        light = index_of(app_str(s.light), [](int i) { return app_lights[i].arrow; }, app_light_count);
        compose = index_of(app_str(s.compose_method), [](int i) { return app_compose_methods[i]; }, app_compose_count);
        effect = index_of(app_str(s.extra_effect), [](int i) { return app_effects[i].name; }, app_effect_count);
        if (light < 0 || compose < 0)
            why = "its recipe names a light or compose method the window lacks";
    }
    if (!why.empty()) {
        app_clear_logo(&logo);
        refuse(why);
        return;
    }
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
    app_clear_logo(&logo);
    app_say("Opened the recipe of " + app_shown(path, 1024));
    app_on_create();
}

void app_on_file_drop(const std::string &path, const std::string &uri)
{
    if (path.empty())
        refuse("only a local file can be opened, not '" + app_shown(uri, 1024) + "'");
    else
        app_open_recipe(path);
}
