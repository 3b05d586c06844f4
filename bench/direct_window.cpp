/* direct_window.cpp - Tazra's main window built by a small program linked
 * directly against the installed GTK 2 libraries: the start-up benchmark's
 * fair baseline ("exec to window drawn vs the same window linked directly").
 *
 * usage: bench_direct_window FAMILIES_FILE
 *
 * It makes what Tazra's start-up shows: the same 31 controls at the same
 * places and sizes, with the same texts, fonts, markup, tooltips and
 * selections, the same two options (the layout scaled for a base of 78
 * dots per inch and the default font size; every widget in "DejaVu Sans
 * Regular 13"), the hidden help dialog and the 400 ms timer. It runs no
 * command: the font list's rows come from FAMILIES_FILE, which bench/run
 * writes beforehand with the command that Tazra runs for them. What Tazra
 * costs beyond this program is its binding, its commands and its own work.
 *
 * Read main from the top: it follows the order in which Tazra's window
 * makes its controls. The texts below mirror that window's; bench/run
 * checks that both windows come out the same size and look the same.
 */
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

double scale = 1.0;

int px(double units) { return static_cast<int>(std::nearbyint(units * scale)); }

GtkWidget *fixed;

/* Shows `w` and puts it at (x, y) with the size (width, height), in layout
 * units. Each control is shown as it is made, into a window already shown,
 * as in Tazra's window: so no control takes the first focus there either. */
GtkWidget *put(GtkWidget *w, int x, int y, int width, int height)
{
    gtk_widget_show_all(w);
    gtk_widget_set_size_request(w, px(width), px(height));
    gtk_fixed_put(GTK_FIXED(fixed), w, px(x), px(y));
    return w;
}

GtkWidget *label(const char *text, int x, int y, int width, int height)
{
    return put(gtk_label_new(text), x, y, width, height);
}

void set_font(GtkWidget *w, const char *description)
{
    PangoFontDescription *font = pango_font_description_from_string(description);
    gtk_widget_modify_font(w, font);
    pango_font_description_free(font);
}

GtkWidget *check(const char *text, int x, int y, gboolean active)
{
    GtkWidget *c = put(gtk_check_button_new_with_label(text), x, y, 65, 25);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), active);
    return c;
}

GtkWidget *combo(const std::vector<const char *> &items, int width, int x, int y, int active)
{
    GtkWidget *c = put(gtk_combo_box_new_text(), x, y, width, 22);
    for (const char *item : items)
        gtk_combo_box_append_text(GTK_COMBO_BOX(c), item);
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), active);
    return c;
}

GtkWidget *spin(int x, int y, int value)
{
    GtkWidget *s = put(gtk_spin_button_new_with_range(48, 800, 1), x, y, 45, 23);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value);
    return s;
}

void nothing(void) {}

GtkWidget *colour_button(const char *title, int x, int y)
{
    GtkWidget *b = put(gtk_color_button_new(), x, y, 40, 22);
    gtk_color_button_set_title(GTK_COLOR_BUTTON(b), title);
    g_signal_connect(b, "notify::color", G_CALLBACK(nothing), nullptr);
    return b;
}

gboolean on_delete(GtkWidget *, GdkEvent *, gpointer) { exit(0); }
gboolean on_timer(gpointer) { return TRUE; }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bench_direct_window FAMILIES_FILE\n");
        return 2;
    }
    gtk_init(&argc, &argv);

    /* the two options: the layout's scale, then one font for every widget */
    gchar *font_name = nullptr;
    gint xft_dpi = 0;
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &font_name, "gtk-xft-dpi", &xft_dpi, nullptr);
    PangoFontDescription *default_font = pango_font_description_from_string(font_name ? font_name : "");
    int points = pango_font_description_get_size(default_font) / PANGO_SCALE;
    pango_font_description_free(default_font);
    g_free(font_name);
    int dpi = xft_dpi / 1024 > 0 ? xft_dpi / 1024 : 96;
    scale = (points > 0 ? points : 10) / 10.0 * (dpi / 78.0);
    gtk_rc_parse_string("style \"kovstyle\" { font_name = \"DejaVu Sans Regular 13\" }");
    gtk_rc_parse_string("widget \"*\" style \"kovstyle\"");
    gtk_rc_reset_styles(gtk_settings_get_default());

    const int w = 500, h = 472;
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Tazra");
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    gtk_widget_set_size_request(window, px(w), px(h));
    gtk_widget_show_all(window);
    gtk_window_set_icon_from_file(GTK_WINDOW(window), "data/logo.png", nullptr);

    GtkWidget *title = label("Tazra", 15, 5, w - 30, 30);
    set_font(title, "DejaVu Sans 22");
    g_object_set(title, "xalign", 0.5, nullptr);
    gtk_label_set_markup(GTK_LABEL(title), "<span weight=\"heavy\" size=\"32000\">T</span>"
                                           "<span weight=\"heavy\" size=\"32000\" color=\"#3272C0\">azra</span>");

    /* the font list: the families, then the generic names */
    std::vector<std::string> rows;
    std::ifstream families(argv[1]);
    for (std::string line; std::getline(families, line);)
        if (!line.empty())
            rows.push_back(line);
    long font_count = static_cast<long>(rows.size()) + 3;
    for (const char *generic : {"> Generic Font Names <", "Monospace", "Sans", "Serif"})
        rows.push_back(generic);
    GtkListStore *store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), gtk_tree_view_column_new_with_attributes(
                                                         "dummy", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_ETCHED_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    put(scrolled, 15, 45, 200, 111);
    for (size_t i = 0; i < rows.size() && i < 4001; i++) {
        GtkTreeIter row;
        gtk_list_store_append(store, &row);
        gtk_list_store_set(store, &row, 0, rows[i].c_str(), -1);
    }
    GtkTreePath *third = gtk_tree_path_new_from_string("2");
    gtk_tree_selection_select_path(selection, third);
    gtk_tree_path_free(third);
    std::string preview_font = (rows.size() > 2 ? rows[2] : std::string()) + "  56";

    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "Tazra");
    g_object_set(entry, "truncate-multiline", TRUE, nullptr);
    put(entry, 15, 170, w - 30, 25);

    put(gtk_frame_new(nullptr), 225, 45, 260, 111);
    g_object_set(label("Width: ", 240, 50, 40, 25), "xalign", 1.0, "yalign", 0.5, nullptr);
    spin(285, 50, 400);
    g_object_set(label("Height: ", 338, 50, 40, 25), "xalign", 0.5, "yalign", 0.5, nullptr);
    spin(383, 50, 250);
    colour_button("Font color", 435, 50);
    colour_button("3D color", 435, 75);
    colour_button("Shadow color", 435, 101);
    check("3D", 240, 75, TRUE);
    label("Effect: ", 320, 75, 40, 25);
    combo({"atop", "xor", "hard-light", "soft-light", "LinearDodge", "pegtop-light", "vivid-light", "pin-light",
           "color-burn", "linear-light", "src-atop"},
          55, 372, 75, 0);
    check("Shadow", 240, 101, TRUE);
    g_object_set(label("Light: ", 320, 101, 40, 25), "tooltip-text", "Lighting direction", nullptr);
    combo({"↑", "↗", "→", "↘", "↓", "↙", "←", "↖"}, 55, 372, 101, 6);
    check("Extra", 240, 126, FALSE);
    label("Effect: ", 320, 126, 40, 25);
    combo({"Shade Left", "Reflection", "Arc 60", "Arc 90", "Arc 120", "Arc 180", "Arc 300", "Arc 360", "Arc (inv.)",
           "Polar", "Taper", "Bulge", "Pinch", "Pinch (inv.)", "Shepard", "Gaussian", "Motion Blur", "Neon",
           "Barrel 1", "Barrel 2"},
          103, 372, 126, 0);

    GtkWidget *preview = label("Tazra", 15, 210, w - 30, 75);
    g_object_set(preview, "xalign", 0.0, "yalign", 0.5, nullptr);
    set_font(preview, preview_font.c_str());

    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_file("data/tazra.png"));
    put(box, 15, 284, 470, 150);

    std::string count_markup = "<span color=\"red\">" + std::to_string(font_count) +
                               "</span><span color=\"#3272C0\"> unique fonts available</span>";
    GtkWidget *status = label(count_markup.c_str(), 15, h - 28, 200, 23);
    gtk_label_set_markup(GTK_LABEL(status), count_markup.c_str());
    set_font(status, "DejaVu Sans Regular 10");
    g_object_set(status, "xalign", 0.5, "tooltip-text",
                 "Some fonts may be duplicated in multiple\ndirectories and so are listed here only once.", nullptr);

    put(gtk_hseparator_new(), 13, h - 265, w - 27, 0);
    put(gtk_hseparator_new(), 13, h - 35, w - 27, 0);
    GtkWidget *exit_button = put(gtk_button_new_with_mnemonic("Exit"), w - 75, h - 28, 65, 22);
    put(gtk_button_new_with_mnemonic("Save"), w - 150, h - 28, 65, 22);
    put(gtk_button_new_with_mnemonic("Create"), w - 225, h - 28, 65, 22);
    put(gtk_button_new_with_mnemonic("Help"), w - 300, h - 28, 65, 22);
    g_signal_connect(exit_button, "clicked", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget *help = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
        "\nTazra is intended to facilitate the creation\nof graphic logos on the basis of truetype\n"
        "fonts and glyphs. It can generate logos for web-\nsites or icons. The maximum image that Tazra\n"
        "creates is 800x800, but a reasonable value is\nset as as default. The three effects available are\n"
        "3D, shadows and extras (20 at the moment).\n\nLogos are stored in the user's home folder,\n"
        "under a tazra directory (~/tazra) in png format.\n\nDependencies: ImageMagick (=> v. 6.6.9-5)\n"
        "Optional: mpg123 (for sound, => 1.13.1)\n\nTazra was written in C++ by the Tazra developers,\n"
        "with GTK 2 for its window and ImageMagick for\nevery picture it makes. Thanks to the people of\n"
        "GTK, ImageMagick and fontconfig, and to all who\ntried it. Tazra is free software under the MIT\n"
        "licence and comes without any warranty.\n\nCurrent Tazra version: v. 0.1d");
    gtk_window_set_title(GTK_WINDOW(help), "Message");
    gtk_window_set_position(GTK_WINDOW(help), GTK_WIN_POS_CENTER);
    gtk_widget_set_size_request(help, px(370), px(345));
    g_signal_connect(help, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

    g_timeout_add(400, on_timer, nullptr);
    gtk_main();
    return 0;
}
