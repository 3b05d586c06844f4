/* direct_window.cpp - Tazra's main window built by a small program linked
 * directly against the installed GTK 2 libraries: the floor of the
 * start-up figure ("exec to window drawn vs the same window linked
 * directly") and, given a command, of the Create figure.
 *
 * usage: bench_direct_window FONT_LIST START_FAMILY [CREATE_COMMAND LOGO]
 *
 * It makes what Tazra's start-up shows: the same controls at the same
 * places and sizes, with the same texts, fonts, markup, tooltips and
 * selections, the same two options (the layout scaled for a base of 78
 * dots per inch and the default font size; every widget in "DejaVu Sans
 * Regular 13"), the hidden help dialog and the 400 ms timer. The choices
 * of the three combo boxes come from the application's own table
 * (pipeline/choices.def). It runs no command at start-up: the font
 * list's rows come from FONT_LIST, the list as `tazra-render --list-fonts`
 * prints it (the families, then the generic names), which bench/run writes
 * beforehand; the list starts on the row of START_FAMILY (the family that
 * Tazra's window starts on, which bench/run finds), else on its third row,
 * and the preview shows that row's family. What Tazra costs beyond this
 * program is its binding, its commands and its own work.
 *
 * With CREATE_COMMAND, a click on "Create" runs it (a line of shell text:
 * the one convert that makes the logo, writing LOGO), shows LOGO in the
 * image area, and prints two lines of 50 "-" on standard output, as
 * Tazra's console report closes, which is what bench_xwatch create waits
 * for: the least a window can do to show a logo after a click.
 *
 * The window is fitted as Tazra's is, with the same GTK calls and the
 * same measuring at run time (nothing of the result is written in here):
 * a screen whose work area is too small lowers the resolution first
 * (fit_screen); once every control is placed, a text wider than its place
 * widens its control into the free space on its right, and where that is
 * not enough the font of all widgets steps down by half points until
 * every text fits (fit_texts); the status label's own font comes down for
 * a long text (refit_label); the help dialog takes the size of its text
 * (fit_dialog); a start picture larger than the image area is shown
 * scaled down (fit_image). That measuring is part of what drawing Tazra's
 * window costs, so this program pays it too.
 *
 * Read main from the top: it follows the order in which Tazra's window
 * makes its controls. bench/run checks that both windows come out the
 * same size and look the same.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

/* ---- the choices, read from the application's table ----------------------- */

struct choice {
    const char *text;
    int is_default;
};

const choice compose_methods[] = {
#define APP_COMPOSE(name, is_default) {name, is_default},
#include "pipeline/choices.def"
};
const choice lights[] = {
#define APP_LIGHT(arrow, offset, name, is_default) {arrow, is_default},
#include "pipeline/choices.def"
};
const choice effects[] = {
#define APP_EFFECT(name, kind, arguments, is_default) {name, is_default},
#include "pipeline/choices.def"
};

/* ---- scaling: a layout unit in pixels ----------------------------------------- */

const double base_dpi = 78.0;
double font_scale = 1.0; /* the default font's size over 10 points */
double dpi_scale = 1.0;  /* the resolution over base_dpi */

int px(double units) { return static_cast<int>(std::nearbyint(units * font_scale * dpi_scale)); }

/* The toolkit's resolution in whole dots per inch; 96 when it has none. */
int screen_dpi(void)
{
    gint xft = 0;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xft, nullptr);
    return xft / 1024 > 0 ? xft / 1024 : 96;
}

/* ---- fitting --------------------------------------------------------------------- */

const double smallest_points = 6.0;
const double points_step = 0.5;
const double widen_gap = 2.0; /* units kept free right of a widened control */

std::string widget_font = "DejaVu Sans Regular 13";

/* Every widget gets `font` through the resource styles. */
void set_widget_font(const std::string &font)
{
    widget_font = font;
    std::string style = "style \"kovstyle\" { font_name = \"" + font + "\" }";
    gtk_rc_parse_string(style.c_str());
    gtk_rc_parse_string("widget \"*\" style \"kovstyle\"");
    gtk_rc_reset_styles(gtk_settings_get_default());
}

/* The screen's work area when a window manager publishes one, else the
 * screen's size. */
void work_area(int *width, int *height)
{
    *width = gdk_screen_width();
    *height = gdk_screen_height();
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar *data = nullptr;
    if (gdk_property_get(gdk_get_default_root_window(), gdk_atom_intern("_NET_WORKAREA", FALSE), nullptr, 0, 16,
                         FALSE, &type, &format, &length, &data) &&
        format == 32 && length >= static_cast<gint>(4 * sizeof(long))) {
        const long *area = reinterpret_cast<const long *>(data);
        if (area[2] > 0 && area[3] > 0) {
            *width = std::min(*width, static_cast<int>(area[2]));
            *height = std::min(*height, static_cast<int>(area[3]));
        }
    }
    g_free(data);
}

/* Lowers the resolution until a window of width x height units fits the
 * work area; leaves it where it already fits. */
void fit_screen(int width, int height)
{
    int area_width = 0, area_height = 0;
    work_area(&area_width, &area_height);
    if (area_width <= 0 || area_height <= 0)
        return;
    int dpi = screen_dpi(), fitted = dpi;
    double scale = dpi_scale;
    for (; fitted > 1; fitted--) {
        dpi_scale = fitted / base_dpi;
        if (px(width) <= area_width && px(height) <= area_height)
            break;
    }
    if (fitted == dpi) {
        dpi_scale = scale;
        return;
    }
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", fitted * 1024, nullptr);
}

GtkRequisition size_request(GtkWidget *w)
{
    GtkRequisition given{};
    gtk_widget_get_size_request(w, &given.width, &given.height);
    return given;
}

/* What the widget would ask for if it had not been given a size. */
GtkRequisition natural_size(GtkWidget *w)
{
    GtkRequisition given = size_request(w), natural{};
    gtk_widget_set_size_request(w, -1, -1);
    gtk_widget_size_request(w, &natural);
    gtk_widget_set_size_request(w, given.width, given.height);
    return natural;
}

/* The labels, buttons, check buttons and combo boxes that show a text in
 * the font of all widgets (a control given a font of its own is not). */
std::set<GtkWidget *> widget_font_texts;

struct piece {
    GtkWidget *widget;
    bool text;
    int x, y, width, height;
};

GtkWidget *fixed;

std::vector<piece> pieces_of_window(void)
{
    std::vector<piece> pieces;
    GList *children = gtk_container_get_children(GTK_CONTAINER(fixed));
    for (GList *l = children; l; l = l->next) {
        GtkWidget *child = static_cast<GtkWidget *>(l->data);
        piece p{child, widget_font_texts.count(child) > 0, 0, 0, 0, 0};
        gtk_container_child_get(GTK_CONTAINER(fixed), child, "x", &p.x, "y", &p.y, nullptr);
        GtkRequisition given = size_request(child);
        p.width = given.width;
        p.height = given.height;
        pieces.push_back(p);
    }
    g_list_free(children);
    return pieces;
}

/* The widest item of a text combo box as its cell view lays it out. */
int widest_item(GtkComboBox *combo, GtkWidget *view)
{
    guint xpad = 0;
    GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
    if (cells)
        g_object_get(cells->data, "xpad", &xpad, nullptr);
    g_list_free(cells);
    GtkTreeModel *model = gtk_combo_box_get_model(combo);
    int n = model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
    int widest = 0;
    GtkTreeIter row{};
    for (int i = 0; i < n && gtk_tree_model_iter_nth_child(model, &row, nullptr, i); i++) {
        gchar *text = nullptr;
        gtk_tree_model_get(model, &row, 0, &text, -1);
        PangoLayout *layout = gtk_widget_create_pango_layout(view, text ? text : "");
        g_free(text);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        g_object_unref(layout);
        widest = std::max(widest, w + 2 * static_cast<int>(xpad));
    }
    return widest;
}

/* How many pixels a piece's text lacks in width; 0 when it fits. */
int shortfall(const piece &p)
{
    if (!p.text)
        return 0;
    if (GTK_IS_COMBO_BOX(p.widget)) {
        GtkWidget *view = gtk_bin_get_child(GTK_BIN(p.widget));
        GtkAllocation room{};
        gtk_widget_get_allocation(view, &room);
        return std::max(0, widest_item(GTK_COMBO_BOX(p.widget), view) - room.width);
    }
    return std::max(0, natural_size(p.widget).width - p.width);
}

/* Where the free space on the right of `p` ends. */
int free_space_end(const piece &p, const std::vector<piece> &pieces, int window_width)
{
    int end = window_width;
    for (const piece &o : pieces) {
        if (o.widget == p.widget || o.height <= 0)
            continue;
        bool holds = o.x <= p.x && o.y <= p.y && o.x + o.width >= p.x + p.width && o.y + o.height >= p.y + p.height;
        bool same_rows = o.y < p.y + p.height && o.y + o.height > p.y;
        if (holds)
            end = std::min(end, o.x + o.width);
        else if (same_rows && o.x >= p.x + p.width)
            end = std::min(end, o.x);
    }
    return end - px(widen_gap);
}

void lay_out(GtkWidget *window)
{
    GtkRequisition size{};
    gtk_widget_size_request(window, &size);
    GtkAllocation all{0, 0, size.width, size.height};
    gtk_widget_size_allocate(window, &all);
}

bool all_fit(GtkWidget *window, const std::vector<piece> &pieces)
{
    lay_out(window);
    for (const piece &p : pieces)
        if (shortfall(p) > 0)
            return false;
    return true;
}

std::string at_size(const std::string &description, double points)
{
    PangoFontDescription *font = pango_font_description_from_string(description.c_str());
    pango_font_description_set_size(font, static_cast<gint>(points * PANGO_SCALE));
    gchar *text = pango_font_description_to_string(font);
    std::string result = text;
    g_free(text);
    pango_font_description_free(font);
    return result;
}

double points_of(const std::string &description)
{
    PangoFontDescription *font = pango_font_description_from_string(description.c_str());
    gint size = pango_font_description_get_size(font);
    pango_font_description_free(font);
    return size > 0 ? static_cast<double>(size) / PANGO_SCALE : 10.0;
}

std::string current_font(GtkWidget *w)
{
    gchar *text = pango_font_description_to_string(pango_context_get_font_description(gtk_widget_get_pango_context(w)));
    std::string result = text;
    g_free(text);
    return result;
}

bool text_fits(GtkWidget *label, const char *text, const std::string &font, int width, int height)
{
    PangoLayout *layout = gtk_widget_create_pango_layout(label, text);
    PangoFontDescription *description = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w <= width && h <= height;
}

/* The width of a label that no control placed after it covers. */
int uncovered_width(GtkWidget *label)
{
    GtkRequisition room = size_request(label);
    gint x = 0, y = 0;
    gtk_container_child_get(GTK_CONTAINER(fixed), label, "x", &x, "y", &y, nullptr);
    bool above = false;
    GList *children = gtk_container_get_children(GTK_CONTAINER(fixed));
    for (GList *l = children; l; l = l->next) {
        GtkWidget *sibling = static_cast<GtkWidget *>(l->data);
        if (sibling == label) {
            above = true;
            continue;
        }
        gint sx = 0, sy = 0;
        gtk_container_child_get(GTK_CONTAINER(fixed), sibling, "x", &sx, "y", &sy, nullptr);
        GtkRequisition s = size_request(sibling);
        bool covers = sy < y + room.height && sy + s.height > y && sx < x + room.width && sx + s.width > x;
        if (above && covers && sx > x)
            room.width = std::min(room.width, sx - x);
    }
    g_list_free(children);
    return room.width;
}

/* The status label, whose own font comes down for a long text. */
GtkWidget *fitted_label;
std::string fitted_label_font;

void refit_label(void)
{
    GtkWidget *w = fitted_label;
    std::string base = fitted_label_font;
    GtkRequisition room = size_request(w);
    room.width = uncovered_width(w);
    gtk_widget_set_size_request(w, room.width, room.height);
    gint xpad = 0, ypad = 0;
    gtk_misc_get_padding(GTK_MISC(w), &xpad, &ypad);
    const char *text = gtk_label_get_text(GTK_LABEL(w));
    double own_points = points_of(base), points = own_points;
    for (; points - points_step >= smallest_points; points -= points_step) {
        if (room.width <= 0 || text_fits(w, text, at_size(base, points), room.width - 2 * xpad, room.height - 2 * ypad))
            break;
    }
    PangoAttrList *attributes = nullptr;
    if (points < own_points) {
        attributes = pango_attr_list_new();
        PangoFontDescription *font = pango_font_description_from_string(at_size(base, points).c_str());
        pango_attr_list_insert(attributes, pango_attr_font_desc_new(font));
        pango_font_description_free(font);
    }
    gtk_label_set_attributes(GTK_LABEL(w), attributes);
    if (attributes)
        pango_attr_list_unref(attributes);
}

void fit_label(GtkWidget *label)
{
    fitted_label = label;
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    refit_label();
}

/* Every text whole in its place: widen into free space, then step the
 * font of all widgets down. */
void fit_texts(GtkWidget *window)
{
    std::vector<piece> pieces = pieces_of_window();
    refit_label();
    lay_out(window);
    int window_width = size_request(window).width;
    for (piece &p : pieces) {
        int lack = shortfall(p);
        if (lack == 0)
            continue;
        int wider = std::min(p.width + lack, free_space_end(p, pieces, window_width) - p.x);
        if (wider > p.width) {
            p.width = wider;
            gtk_widget_set_size_request(p.widget, p.width, p.height);
        }
    }
    if (all_fit(window, pieces))
        return;
    std::string font = widget_font;
    for (double points = points_of(font) - points_step; points >= smallest_points; points -= points_step) {
        set_widget_font(at_size(font, points));
        if (all_fit(window, pieces))
            break;
    }
}

void unselect(GtkWidget *label, gpointer) { gtk_label_select_region(GTK_LABEL(label), 0, 0); }

/* A message dialog sized to its text, within the work area. */
void fit_dialog(GtkWidget *dialog)
{
    std::vector<GtkWidget *> labels;
    GtkContainer *area = nullptr;
    g_object_get(dialog, "message-area", &area, nullptr);
    if (area) {
        GList *children = gtk_container_get_children(area);
        for (GList *l = children; l; l = l->next)
            labels.push_back(static_cast<GtkWidget *>(l->data));
        g_list_free(children);
        g_object_unref(area);
    }
    for (GtkWidget *label : labels) {
        gtk_label_set_line_wrap(GTK_LABEL(label), FALSE);
        g_signal_connect_after(label, "grab-focus", G_CALLBACK(unselect), nullptr);
    }
    int area_width = 0, area_height = 0;
    work_area(&area_width, &area_height);
    GtkRequisition given = size_request(dialog);
    GtkRequisition natural = natural_size(dialog);
    if (!labels.empty() && (natural.width > area_width || natural.height > area_height)) {
        std::string base = current_font(labels[0]);
        for (double points = points_of(base) - points_step; points >= smallest_points; points -= points_step) {
            PangoFontDescription *font = pango_font_description_from_string(at_size(base, points).c_str());
            for (GtkWidget *label : labels)
                gtk_widget_modify_font(label, font);
            pango_font_description_free(font);
            natural = natural_size(dialog);
            if (natural.width <= area_width && natural.height <= area_height)
                break;
        }
    }
    gtk_widget_set_size_request(dialog, std::min(std::max(given.width, natural.width), area_width),
                                std::min(std::max(given.height, natural.height), area_height));
}

/* A still picture larger than its box of width x height units, scaled
 * down from the one already read. */
void fit_image(GtkImage *picture, int width_units, int height_units)
{
    if (gtk_image_get_storage_type(picture) != GTK_IMAGE_PIXBUF)
        return;
    GdkPixbuf *shown = gtk_image_get_pixbuf(picture);
    int width = shown ? gdk_pixbuf_get_width(shown) : 0;
    int height = shown ? gdk_pixbuf_get_height(shown) : 0;
    int box_width = px(width_units), box_height = px(height_units);
    if (width <= 0 || height <= 0 || box_width <= 0 || box_height <= 0 ||
        (width <= box_width && height <= box_height))
        return;
    double scale = std::min(double(box_width) / width, double(box_height) / height);
    int w = std::clamp(static_cast<int>(std::lround(width * scale)), 1, box_width);
    int h = std::clamp(static_cast<int>(std::lround(height * scale)), 1, box_height);
    GdkPixbuf *scaled = gdk_pixbuf_scale_simple(shown, w, h, GDK_INTERP_BILINEAR);
    if (!scaled)
        return;
    gtk_image_set_from_pixbuf(picture, scaled);
    g_object_unref(scaled);
}

/* ---- the controls --------------------------------------------------------------- */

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

/* A control showing a text in the font of all widgets. */
GtkWidget *put_text(GtkWidget *w, int x, int y, int width, int height)
{
    widget_font_texts.insert(w);
    return put(w, x, y, width, height);
}

GtkWidget *label(const char *text, int x, int y, int width, int height)
{
    return put_text(gtk_label_new(text), x, y, width, height);
}

/* Gives `w` a font of its own, which fitting leaves alone. */
void set_font(GtkWidget *w, const char *description)
{
    PangoFontDescription *font = pango_font_description_from_string(description);
    gtk_widget_modify_font(w, font);
    pango_font_description_free(font);
    widget_font_texts.erase(w);
}

GtkWidget *check(const char *text, int x, int y, gboolean active, int width = 65)
{
    GtkWidget *c = put_text(gtk_check_button_new_with_label(text), x, y, width, 25);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), active);
    return c;
}

template <size_t N>
GtkWidget *combo(const choice (&items)[N], int width, int x, int y)
{
    GtkWidget *c = put_text(gtk_combo_box_new_text(), x, y, width, 22);
    int active = 0;
    for (size_t i = 0; i < N; i++) {
        gtk_combo_box_append_text(GTK_COMBO_BOX(c), items[i].text);
        if (items[i].is_default)
            active = static_cast<int>(i);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), active);
    return c;
}

GtkWidget *spin(int x, int y, int value, int low = 48, int high = 800, int width = 45)
{
    GtkWidget *s = put(gtk_spin_button_new_with_range(low, high, 1), x, y, width, 23);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value);
    return s;
}

void nothing(void) {}

GtkWidget *color_button(const char *title, int x, int y)
{
    GtkWidget *b = put(gtk_color_button_new(), x, y, 40, 22);
    gtk_color_button_set_title(GTK_COLOR_BUTTON(b), title);
    g_signal_connect(b, "notify::color", G_CALLBACK(nothing), nullptr);
    return b;
}

gboolean on_delete(GtkWidget *, GdkEvent *, gpointer) { exit(0); }
gboolean on_timer(gpointer) { return TRUE; }

/* "Create" with a command: the logo it makes, shown. */
const char *create_command = nullptr, *logo_file = nullptr;
GtkWidget *picture = nullptr;

void on_create(GtkWidget *, gpointer)
{
    int status = system(create_command);
    if (status != 0)
        fprintf(stderr, "bench_direct_window: the Create command failed (status %d)\n", status);
    gtk_image_set_from_file(GTK_IMAGE(picture), logo_file);
    fit_image(GTK_IMAGE(picture), 470, 150);
    printf("--------------------------------------------------\n--------------------------------------------------\n");
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 5) {
        fprintf(stderr, "usage: bench_direct_window FONT_LIST START_FAMILY [CREATE_COMMAND LOGO]\n");
        return 2;
    }
    if (argc == 5)
        create_command = argv[3], logo_file = argv[4];
    const std::string start_family = argv[2];
    gtk_init(&argc, &argv);

    /* the two options: the layout's scale, then one font for every widget */
    gchar *font_name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &font_name, nullptr);
    PangoFontDescription *default_font = pango_font_description_from_string(font_name ? font_name : "");
    int points = pango_font_description_get_size(default_font) / PANGO_SCALE;
    pango_font_description_free(default_font);
    g_free(font_name);
    font_scale = (points > 0 ? points : 10) / 10.0;
    dpi_scale = screen_dpi() / base_dpi;
    set_widget_font(widget_font);

    const int w = 560, h = 498;
    fit_screen(w, h);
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

    /* the font list: the families, then a header row and the generic names */
    std::vector<std::string> rows;
    std::ifstream families(argv[1]);
    for (std::string line; std::getline(families, line);)
        if (!line.empty())
            rows.push_back(line);
    const std::vector<std::string> generic = {"Monospace", "Sans", "Serif"};
    if (rows.size() < generic.size() || !std::equal(generic.begin(), generic.end(), rows.end() - 3)) {
        fprintf(stderr, "bench_direct_window: %s does not end in the generic names Monospace, Sans, Serif\n", argv[1]);
        return 2;
    }
    long font_count = static_cast<long>(rows.size());
    rows.insert(rows.end() - 3, "> Generic Font Names <");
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
    put(scrolled, 15, 45, 200, 137);
    for (size_t i = 0; i < rows.size() && i < 4001; i++) {
        GtkTreeIter row;
        gtk_list_store_append(store, &row);
        gtk_list_store_set(store, &row, 0, rows[i].c_str(), -1);
    }
    size_t start = 2;
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i] == start_family) {
            start = i;
            break;
        }
    GtkTreePath *start_path = gtk_tree_path_new_from_indices(static_cast<gint>(start), -1);
    gtk_tree_selection_select_path(selection, start_path);
    gtk_tree_path_free(start_path);
    std::string preview_font = (rows.size() > start ? rows[start] : std::string()) + "  56";

    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "Tazra");
    g_object_set(entry, "truncate-multiline", TRUE, nullptr);
    put(entry, 15, 196, w - 30, 25);

    put(gtk_frame_new(nullptr), 225, 45, w - 240, 137);
    g_object_set(label("Width: ", 240, 50, 40, 25), "xalign", 1.0, "yalign", 0.5, nullptr);
    spin(285, 50, 400);
    g_object_set(label("Height: ", 338, 50, 40, 25), "xalign", 0.5, "yalign", 0.5, nullptr);
    spin(383, 50, 250);
    color_button("Font color", w - 65, 50);
    color_button("3D color", w - 65, 75);
    color_button("Shadow color", w - 65, 101);
    check("3D", 240, 75, TRUE, 40);
    label("Effect: ", 283, 75, 40, 25);
    combo(compose_methods, 104, 326, 75);
    check("Shadow", 240, 101, TRUE);
    g_object_set(label("Light: ", 320, 101, 40, 25), "tooltip-text", "Lighting direction", nullptr);
    combo(lights, 55, 372, 101);
    check("Extra", 240, 126, FALSE);
    label("Effect: ", 320, 126, 40, 25);
    combo(effects, w - 397, 372, 126);
    check("Outline", 240, 151, FALSE);
    g_object_set(label("Width:", 307, 151, 50, 25), "xalign", 1.0, "yalign", 0.5, nullptr);
    spin(360, 151, 2, 1, 20, 36);
    GdkColor white = {0, 65535, 65535, 65535};
    gtk_color_button_set_color(GTK_COLOR_BUTTON(color_button("Outline color", 402, 151)), &white);
    g_object_set(label("Spacing:", 448, 151, 48, 25), "xalign", 1.0, "yalign", 0.5, nullptr);
    spin(499, 151, 0, -5, 50, 36);

    GtkWidget *preview = label("Tazra", 15, 236, w - 30, 75);
    g_object_set(preview, "xalign", 0.0, "yalign", 0.5, nullptr);
    set_font(preview, preview_font.c_str());

    GtkWidget *box = gtk_event_box_new();
    picture = gtk_image_new_from_file("data/tazra.png");
    gtk_container_add(GTK_CONTAINER(box), picture);
    put(box, 15, 310, w - 30, 150);
    fit_image(GTK_IMAGE(picture), w - 30, 150);

    std::string count_markup = "<span color=\"red\">" + std::to_string(font_count) +
                               "</span><span color=\"#3272C0\"> unique fonts available</span>";
    GtkWidget *status = label(count_markup.c_str(), 15, h - 28, 200, 23);
    gtk_label_set_markup(GTK_LABEL(status), count_markup.c_str());
    fitted_label_font = "DejaVu Sans Regular 10";
    set_font(status, fitted_label_font.c_str());
    fit_label(status);
    g_object_set(status, "xalign", 0.5, "tooltip-text",
                 "Some fonts may be duplicated in multiple\ndirectories and so are listed here only once.", nullptr);

    put(gtk_hseparator_new(), 13, h - 265, w - 27, 0);
    put(gtk_hseparator_new(), 13, h - 35, w - 27, 0);
    GtkWidget *exit_button = put_text(gtk_button_new_with_mnemonic("Exit"), w - 75, h - 28, 65, 22);
    put_text(gtk_button_new_with_mnemonic("Save"), w - 150, h - 28, 65, 22);
    GtkWidget *create = put_text(gtk_button_new_with_mnemonic("Create"), w - 225, h - 28, 65, 22);
    if (create_command)
        g_signal_connect(create, "clicked", G_CALLBACK(on_create), nullptr);
    put_text(gtk_button_new_with_mnemonic("Help"), w - 300, h - 28, 65, 22);
    g_signal_connect(exit_button, "clicked", G_CALLBACK(gtk_main_quit), nullptr);

    fit_texts(window);
    std::string help_text =
        "\nTazra is intended to facilitate the creation\nof graphic logos on the basis of truetype\n"
        "fonts and glyphs. It can generate logos for web-\nsites or icons. The maximum image that Tazra\n"
        "creates is 800x800, but a reasonable value is\nset as as default. The three effects available are\n"
        "3D, shadows and extras (" +
        std::to_string(std::size(effects)) +
        " at the moment).\n\nLogos are stored in the user's home folder,\n"
        "under a tazra directory (~/tazra) in png format.\n\nDependencies: ImageMagick (=> v. 6.6.9-5)\n"
        "Optional: mpg123 (for sound, => 1.13.1)\n\nTazra was written in C++ by the Tazra developers,\n"
        "with GTK 2 for its window and ImageMagick for\nevery picture it makes. Thanks to the people of\n"
        "GTK, ImageMagick and fontconfig, and to all who\ntried it. Tazra is free software under the MIT\n"
        "licence and comes without any warranty.\n\nCurrent Tazra version: v. 0.1d";
    GtkWidget *help = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", help_text.c_str());
    gtk_window_set_title(GTK_WINDOW(help), "Message");
    gtk_window_set_position(GTK_WINDOW(help), GTK_WIN_POS_CENTER);
    gtk_widget_set_size_request(help, px(370), px(345));
    g_signal_connect(help, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    fit_dialog(help);

    g_timeout_add(400, on_timer, nullptr);
    gtk_main();
    return 0;
}
