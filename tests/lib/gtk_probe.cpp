/* gtk_probe.cpp - a GTK 2 module for the end-to-end tests: loaded into the
 * real, unchanged program through GTK_MODULES, it answers "what is on the
 * window now?" with a plain-text dump of every top-level window and widget.
 *
 * Start at gtk_module_init. The test sets TAZRA_PROBE to a directory; the
 * module opens the FIFO "ask" there (making it when missing) and watches it
 * from the program's own main loop. Each line written to the FIFO is a
 * request id; the answer goes to "answer-<id>" in the same directory, written
 * under a temporary name and renamed, so a test that sees the file sees it
 * whole. The module only reads widgets; it changes nothing in the program.
 *
 * Like the program, the module links no toolkit library: it looks up the
 * functions it needs in the toolkit libraries the program has loaded.
 *
 * The dump: one line per item, fields separated by tabs, each field
 * "name=value" with backslash, tab and newline in values written as \\, \t
 * and \n. The first line is kind=info (main-loop depth, Xft resolution,
 * default font, the kB that the program's allocations hold); then kind=widget lines in tree order (id, parent, type,
 * the id of its top-level window, placement, state, and what the widget
 * shows; a color button or color selection its color as #RRRRGGGGBBBB),
 * with kind=row lines for the rows of each tree view. Labels and text combo boxes also tell the pixels
 * their text needs ("need", for a combo box its widest item) and the room
 * they were given ("room"), selectable labels what is selected
 * ("selected"), and every widget but a window its place in its window
 * ("top"): each only while the widget is on the screen. Labels tell
 * whether they are selectable ("selectable"), and the widget that its
 * window gives the keyboard focus says "focus=1" and its accessible name
 * ("a11y-name", what a screen reader announces as the focus comes to it).
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

typedef unsigned long GType;
typedef int gboolean;
struct GList {
    void *data;
    GList *next;
    GList *prev;
};
struct GtkAllocation {
    int x, y, width, height;
};
struct GtkTreeIter {
    int stamp;
    void *user_data, *user_data2, *user_data3;
};
struct GdkColor {
    unsigned int pixel;
    unsigned short red, green, blue;
};
typedef gboolean (*GIOFunc)(void *channel, int condition, void *data);
typedef void (*GtkCallback)(void *widget, void *data);
enum { G_IO_IN = 1 };

/* ---- the toolkit's functions, looked up in the loaded libraries --------- */

void *find(const char *name)
{
    static const char *const libs[] = {"libgtk-x11-2.0.so.0", "libgdk-x11-2.0.so.0", "libgobject-2.0.so.0",
                                       "libglib-2.0.so.0",    "libpango-1.0.so.0",   "libgdk_pixbuf-2.0.so.0",
                                       "libatk-1.0.so.0"};
    for (const char *lib : libs) {
        void *h = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD);
        if (!h)
            continue;
        void *f = dlsym(h, name);
        dlclose(h);
        if (f)
            return f;
    }
    fprintf(stderr, "gtk_probe: no %s in the loaded toolkit\n", name);
    return nullptr;
}

template <typename F> F fn(const char *name)
{
    return reinterpret_cast<F>(find(name));
}

#define FN(ret, name, params) ret(*name) params = nullptr;
struct table {
    FN(void *, g_io_channel_unix_new, (int))
    FN(unsigned, g_io_add_watch, (void *, int, GIOFunc, void *))
    FN(int, g_main_depth, (void))
    FN(void, g_free, (void *))
    FN(void, g_list_free, (GList *))
    FN(const char *, g_type_name_from_instance, (void *))
    FN(GType, g_type_from_name, (const char *))
    FN(gboolean, g_type_check_instance_is_a, (void *, GType))
    FN(void, g_object_get, (void *, const char *, ...))
    FN(GList *, gtk_window_list_toplevels, (void))
    FN(const char *, gtk_window_get_title, (void *))
    FN(void, gtk_container_forall, (void *, GtkCallback, void *))
    FN(void, gtk_container_child_get, (void *, void *, const char *, ...))
    FN(void, gtk_widget_get_allocation, (void *, GtkAllocation *))
    FN(void, gtk_widget_get_size_request, (void *, int *, int *))
    FN(gboolean, gtk_widget_get_visible, (void *))
    FN(gboolean, gtk_widget_get_mapped, (void *))
    FN(void *, gtk_widget_get_parent, (void *))
    FN(void *, gtk_widget_get_window, (void *))
    FN(char *, gtk_widget_get_tooltip_text, (void *))
    FN(void *, gtk_widget_get_pango_context, (void *))
    FN(unsigned long, gdk_x11_drawable_get_xid, (void *))
    FN(const void *, pango_context_get_font_description, (void *))
    FN(char *, pango_font_description_to_string, (const void *))
    FN(void *, gtk_settings_get_default, (void))
    FN(const char *, gtk_label_get_text, (void *))
    FN(const char *, gtk_label_get_label, (void *))
    FN(void, gtk_misc_get_alignment, (void *, float *, float *))
    FN(const char *, gtk_entry_get_text, (void *))
    FN(const char *, gtk_button_get_label, (void *))
    FN(void *, gtk_tree_view_get_model, (void *))
    FN(void *, gtk_tree_view_get_selection, (void *))
    FN(gboolean, gtk_tree_selection_get_selected, (void *, void **, GtkTreeIter *))
    FN(void *, gtk_tree_model_get_path, (void *, GtkTreeIter *))
    FN(int *, gtk_tree_path_get_indices, (void *))
    FN(void, gtk_tree_path_free, (void *))
    FN(int, gtk_tree_model_iter_n_children, (void *, GtkTreeIter *))
    FN(gboolean, gtk_tree_model_iter_nth_child, (void *, GtkTreeIter *, GtkTreeIter *, int))
    FN(void, gtk_tree_model_get, (void *, GtkTreeIter *, ...))
    FN(GType, gtk_tree_model_get_column_type, (void *, int))
    FN(int, gtk_tree_model_get_n_columns, (void *))
    FN(int, gtk_combo_box_get_active, (void *))
    FN(char *, gtk_combo_box_get_active_text, (void *))
    FN(void *, gtk_combo_box_get_model, (void *))
    FN(gboolean, gtk_toggle_button_get_active, (void *))
    FN(double, gtk_spin_button_get_value, (void *))
    FN(void, gtk_spin_button_get_range, (void *, double *, double *))
    FN(void, gtk_color_button_get_color, (void *, GdkColor *))
    FN(void, gtk_color_selection_get_current_color, (void *, GdkColor *))
    FN(int, gtk_image_get_storage_type, (void *))
    FN(void *, gtk_image_get_pixbuf, (void *))
    FN(int, gdk_pixbuf_get_width, (void *))
    FN(int, gdk_pixbuf_get_height, (void *))
    FN(void *, gtk_label_get_layout, (void *))
    FN(void, gtk_misc_get_padding, (void *, int *, int *))
    FN(void *, gtk_bin_get_child, (void *))
    FN(void *, gtk_widget_create_pango_layout, (void *, const char *))
    FN(void, pango_layout_get_pixel_size, (void *, int *, int *))
    FN(GList *, gtk_cell_layout_get_cells, (void *))
    FN(gboolean, gtk_widget_translate_coordinates, (void *, void *, int, int, int *, int *))
    FN(void *, gtk_widget_get_toplevel, (void *))
    FN(void, g_object_unref, (void *))
    FN(gboolean, gtk_label_get_selectable, (void *))
    FN(gboolean, gtk_label_get_selection_bounds, (void *, int *, int *))
    FN(gboolean, gtk_widget_is_focus, (void *))
    FN(void *, gtk_widget_get_accessible, (void *))
    FN(const char *, atk_object_get_name, (void *))
};
#undef FN
table t;

bool bind_all(void)
{
    bool ok = true;
#define BIND(name)                                                  \
    t.name = reinterpret_cast<decltype(t.name)>(find(#name));        \
    ok = ok && t.name;
    BIND(g_io_channel_unix_new) BIND(g_io_add_watch) BIND(g_main_depth) BIND(g_free) BIND(g_list_free)
    BIND(g_type_name_from_instance) BIND(g_type_from_name) BIND(g_type_check_instance_is_a) BIND(g_object_get)
    BIND(gtk_window_list_toplevels) BIND(gtk_window_get_title) BIND(gtk_container_forall)
    BIND(gtk_container_child_get) BIND(gtk_widget_get_allocation) BIND(gtk_widget_get_size_request)
    BIND(gtk_widget_get_visible) BIND(gtk_widget_get_mapped) BIND(gtk_widget_get_parent)
    BIND(gtk_widget_get_window) BIND(gtk_widget_get_tooltip_text) BIND(gtk_widget_get_pango_context)
    BIND(gdk_x11_drawable_get_xid) BIND(pango_context_get_font_description)
    BIND(pango_font_description_to_string) BIND(gtk_settings_get_default) BIND(gtk_label_get_text)
    BIND(gtk_label_get_label) BIND(gtk_misc_get_alignment) BIND(gtk_entry_get_text) BIND(gtk_button_get_label)
    BIND(gtk_tree_view_get_model) BIND(gtk_tree_view_get_selection) BIND(gtk_tree_selection_get_selected)
    BIND(gtk_tree_model_get_path) BIND(gtk_tree_path_get_indices) BIND(gtk_tree_path_free)
    BIND(gtk_tree_model_iter_n_children) BIND(gtk_tree_model_iter_nth_child) BIND(gtk_tree_model_get)
    BIND(gtk_tree_model_get_column_type) BIND(gtk_tree_model_get_n_columns)
    BIND(gtk_combo_box_get_active) BIND(gtk_combo_box_get_active_text) BIND(gtk_combo_box_get_model)
    BIND(gtk_toggle_button_get_active) BIND(gtk_spin_button_get_value) BIND(gtk_spin_button_get_range)
    BIND(gtk_color_button_get_color) BIND(gtk_color_selection_get_current_color)
    BIND(gtk_image_get_storage_type) BIND(gtk_image_get_pixbuf)
    BIND(gdk_pixbuf_get_width) BIND(gdk_pixbuf_get_height) BIND(gtk_label_get_layout) BIND(gtk_misc_get_padding)
    BIND(gtk_bin_get_child) BIND(gtk_widget_create_pango_layout) BIND(pango_layout_get_pixel_size)
    BIND(gtk_cell_layout_get_cells) BIND(gtk_widget_translate_coordinates) BIND(gtk_widget_get_toplevel)
    BIND(g_object_unref) BIND(gtk_label_get_selectable) BIND(gtk_label_get_selection_bounds)
    BIND(gtk_widget_is_focus) BIND(gtk_widget_get_accessible) BIND(atk_object_get_name)
#undef BIND
    return ok;
}

/* ---- the dump ------------------------------------------------------------- */

std::string escaped(const char *text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '\\')
            out += "\\\\";
        else if (*p == '\n')
            out += "\\n";
        else if (*p == '\t')
            out += "\\t";
        else
            out += *p;
    }
    return out;
}

struct dump {
    std::string out;
    std::string line;
    int next_id = 0;

    void field(const char *name, const std::string &value)
    {
        line += line.empty() ? "" : "\t";
        line += name;
        line += "=";
        line += value;
    }
    void text(const char *name, const char *value) { field(name, escaped(value)); }
    void number(const char *name, long value) { field(name, std::to_string(value)); }
    void pair(const char *name, long a, long b) { field(name, std::to_string(a) + "," + std::to_string(b)); }
    void end_line()
    {
        out += line + "\n";
        line.clear();
    }
};

bool is(void *w, const char *type_name)
{
    GType type = t.g_type_from_name(type_name);
    return type && t.g_type_check_instance_is_a(w, type);
}

std::string hex_color(const GdkColor &c)
{
    char buf[16];
    snprintf(buf, sizeof buf, "#%04X%04X%04X", c.red, c.green, c.blue);
    return buf;
}

void describe(dump &d, void *w, int parent, int window);

struct walk {
    dump *d;
    int parent;
    int window;
};

void visit_child(void *child, void *data)
{
    walk *wk = static_cast<walk *>(data);
    describe(*wk->d, child, wk->parent, wk->window);
}

void describe_tree_view(dump &d, void *w, int id)
{
    void *model = t.gtk_tree_view_get_model(w);
    if (!model)
        return;
    int rows = t.gtk_tree_model_iter_n_children(model, nullptr);
    d.number("rows", rows);
    GtkTreeIter iter{};
    void *sel_model = nullptr;
    long selected = -1;
    if (t.gtk_tree_selection_get_selected(t.gtk_tree_view_get_selection(w), &sel_model, &iter)) {
        void *path = t.gtk_tree_model_get_path(model, &iter);
        selected = t.gtk_tree_path_get_indices(path)[0];
        t.gtk_tree_path_free(path);
    }
    d.number("selected", selected);
    d.end_line();
    /* rows are texts only in a model whose first column holds them (a
     * file chooser's views hold icons, objects and numbers there) */
    if (t.gtk_tree_model_get_n_columns(model) < 1 ||
        t.gtk_tree_model_get_column_type(model, 0) != t.g_type_from_name("gchararray"))
        return;
    for (int i = 0; i < rows; i++) {
        if (!t.gtk_tree_model_iter_nth_child(model, &iter, nullptr, i))
            break;
        char *value = nullptr;
        t.gtk_tree_model_get(model, &iter, 0, &value, -1);
        d.field("kind", "row");
        d.number("parent", id);
        d.number("index", i);
        d.text("text", value);
        d.end_line();
        t.g_free(value);
    }
}

/* A text combo box: the widest and tallest of its items as its cell view
 * lays them out with the renderer's padding, and the cell view's room. */
void describe_combo_room(dump &d, void *combo, void *model)
{
    void *view = t.gtk_bin_get_child(combo);
    GList *cells = t.gtk_cell_layout_get_cells(combo);
    if (!view || !model || !cells) {
        t.g_list_free(cells);
        return;
    }
    unsigned xpad = 0, ypad = 0;
    t.g_object_get(cells->data, "xpad", &xpad, "ypad", &ypad, nullptr);
    t.g_list_free(cells);
    int need_w = 0, need_h = 0;
    GtkTreeIter iter{};
    int n = t.gtk_tree_model_iter_n_children(model, nullptr);
    for (int i = 0; i < n && t.gtk_tree_model_iter_nth_child(model, &iter, nullptr, i); i++) {
        char *value = nullptr;
        t.gtk_tree_model_get(model, &iter, 0, &value, -1);
        void *layout = t.gtk_widget_create_pango_layout(view, value ? value : "");
        int pw = 0, ph = 0;
        t.pango_layout_get_pixel_size(layout, &pw, &ph);
        t.g_object_unref(layout);
        t.g_free(value);
        need_w = pw + 2 * static_cast<int>(xpad) > need_w ? pw + 2 * static_cast<int>(xpad) : need_w;
        need_h = ph + 2 * static_cast<int>(ypad) > need_h ? ph + 2 * static_cast<int>(ypad) : need_h;
    }
    GtkAllocation a{};
    t.gtk_widget_get_allocation(view, &a);
    d.pair("need", need_w, need_h);
    d.pair("room", a.width, a.height);
}

void describe(dump &d, void *w, int parent, int window)
{
    int id = d.next_id++;
    if (window < 0)
        window = id;
    d.field("kind", "widget");
    d.number("id", id);
    d.number("parent", parent);
    d.text("type", t.g_type_name_from_instance(w));
    d.number("window", window);
    void *up = t.gtk_widget_get_parent(w);
    if (up && is(up, "GtkFixed")) {
        int x = 0, y = 0;
        t.gtk_container_child_get(up, w, "x", &x, "y", &y, nullptr);
        d.pair("pos", x, y);
    }
    int rw = -1, rh = -1;
    t.gtk_widget_get_size_request(w, &rw, &rh);
    d.pair("req", rw, rh);
    GtkAllocation a{};
    t.gtk_widget_get_allocation(w, &a);
    d.field("alloc", std::to_string(a.x) + "," + std::to_string(a.y) + "," + std::to_string(a.width) + "," +
                         std::to_string(a.height));
    d.number("visible", t.gtk_widget_get_visible(w));
    d.number("mapped", t.gtk_widget_get_mapped(w));
    if (t.gtk_widget_is_focus(w)) {
        d.number("focus", 1);
        /* what a screen reader says of it (with GTK's accessibility module
         * loaded: without it most widgets have no name) */
        void *accessible = t.gtk_widget_get_accessible(w);
        if (const char *name = accessible ? t.atk_object_get_name(accessible) : nullptr)
            d.text("a11y-name", name);
    }
    if (char *tip = t.gtk_widget_get_tooltip_text(w)) {
        d.text("tooltip", tip);
        t.g_free(tip);
    }
    if (char *font = t.pango_font_description_to_string(
            t.pango_context_get_font_description(t.gtk_widget_get_pango_context(w)))) {
        d.text("font", font);
        t.g_free(font);
    }

    if (is(w, "GtkWindow")) {
        d.text("title", t.gtk_window_get_title(w));
        void *gdk_window = t.gtk_widget_get_window(w);
        if (gdk_window) {
            char buf[32];
            snprintf(buf, sizeof buf, "0x%lx", t.gdk_x11_drawable_get_xid(gdk_window));
            d.field("xid", buf);
        }
    }
    if (is(w, "GtkMessageDialog")) {
        char *text = nullptr;
        t.g_object_get(w, "text", &text, nullptr);
        d.text("message", text);
        t.g_free(text);
    }
    bool on_screen = t.gtk_widget_get_mapped(w);
    if (on_screen && !is(w, "GtkWindow")) {
        /* where the widget lies in its window, to tell whether the window
         * holds it whole */
        int tx = 0, ty = 0;
        if (t.gtk_widget_translate_coordinates(w, t.gtk_widget_get_toplevel(w), 0, 0, &tx, &ty))
            d.pair("top", tx, ty);
    }
    if (on_screen && is(w, "GtkLabel")) {
        /* what its text needs (the laid-out text and the padding) and
         * the room it was given */
        int pw = 0, ph = 0, xpad = 0, ypad = 0;
        t.pango_layout_get_pixel_size(t.gtk_label_get_layout(w), &pw, &ph);
        t.gtk_misc_get_padding(w, &xpad, &ypad);
        d.pair("need", pw + 2 * xpad, ph + 2 * ypad);
        d.pair("room", a.width, a.height);
        /* a selectable label: the characters selected, "none" for none */
        int start = 0, end = 0;
        if (t.gtk_label_get_selectable(w))
            d.field("selected", t.gtk_label_get_selection_bounds(w, &start, &end)
                                    ? std::to_string(start) + "," + std::to_string(end) : "none");
    }
    if (is(w, "GtkLabel")) {
        d.number("selectable", t.gtk_label_get_selectable(w));
        d.text("text", t.gtk_label_get_text(w));
        d.text("markup", t.gtk_label_get_label(w));
        float xa = 0, ya = 0;
        t.gtk_misc_get_alignment(w, &xa, &ya);
        char buf[64];
        snprintf(buf, sizeof buf, "%.2f,%.2f", xa, ya);
        d.field("align", buf);
    }
    if (is(w, "GtkEntry"))
        d.text("text", t.gtk_entry_get_text(w));
    if (is(w, "GtkButton") && t.gtk_button_get_label(w))
        d.text("label", t.gtk_button_get_label(w));
    if (is(w, "GtkToggleButton"))
        d.number("active", t.gtk_toggle_button_get_active(w));
    if (is(w, "GtkSpinButton")) {
        double lo = 0, hi = 0;
        t.gtk_spin_button_get_range(w, &lo, &hi);
        d.field("range", std::to_string(static_cast<long>(lo)) + "," + std::to_string(static_cast<long>(hi)));
        d.number("value", static_cast<long>(t.gtk_spin_button_get_value(w)));
    }
    if (is(w, "GtkColorButton")) {
        GdkColor c{};
        t.gtk_color_button_get_color(w, &c);
        d.field("color", hex_color(c));
        char *title = nullptr;
        t.g_object_get(w, "title", &title, nullptr);
        d.text("title", title);
        t.g_free(title);
    }
    if (is(w, "GtkColorSelection")) {
        GdkColor c{};
        t.gtk_color_selection_get_current_color(w, &c);
        d.field("color", hex_color(c));
    }
    if (is(w, "GtkComboBox")) {
        d.number("active", t.gtk_combo_box_get_active(w));
        char *text = t.gtk_combo_box_get_active_text(w);
        d.text("text", text);
        t.g_free(text);
        std::string items;
        void *model = t.gtk_combo_box_get_model(w);
        GtkTreeIter iter{};
        int n = model ? t.gtk_tree_model_iter_n_children(model, nullptr) : 0;
        for (int i = 0; i < n && t.gtk_tree_model_iter_nth_child(model, &iter, nullptr, i); i++) {
            char *value = nullptr;
            t.gtk_tree_model_get(model, &iter, 0, &value, -1);
            items += (i ? "|" : "") + std::string(value ? value : "");
            t.g_free(value);
        }
        d.text("items", items.c_str());
        if (on_screen)
            describe_combo_room(d, w, model);
    }
    if (is(w, "GtkImage")) {
        int storage = t.gtk_image_get_storage_type(w);
        d.number("storage", storage); /* 3: a picture, 6: an animation */
        char *file = nullptr;
        t.g_object_get(w, "file", &file, nullptr);
        d.text("file", file);
        t.g_free(file);
        if (storage == 3) {
            void *pixbuf = t.gtk_image_get_pixbuf(w);
            d.pair("pixels", t.gdk_pixbuf_get_width(pixbuf), t.gdk_pixbuf_get_height(pixbuf));
        }
    }
    if (is(w, "GtkTreeView")) {
        describe_tree_view(d, w, id);
    } else {
        d.end_line();
    }
    if (is(w, "GtkContainer")) {
        walk wk{&d, id, window};
        t.gtk_container_forall(w, visit_child, &wk);
    }
}

std::string probe_dir;
std::string pending;

void answer(const std::string &id)
{
    dump d;
    d.field("kind", "info");
    d.number("depth", t.g_main_depth());
    int dpi = 0;
    char *font = nullptr;
    t.g_object_get(t.gtk_settings_get_default(), "gtk-xft-dpi", &dpi, "gtk-font-name", &font, nullptr);
    d.number("xft-dpi", dpi);
    d.text("font-name", font);
    t.g_free(font);
    /* the bytes that the program's allocations hold now, whatever pages
     * the allocator keeps mapped for them */
    struct mallinfo2 heap = mallinfo2();
    d.number("heap-kb", static_cast<long>((heap.uordblks + heap.hblkhd) / 1024));
    d.end_line();
    GList *tops = t.gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next)
        describe(d, l->data, -1, -1);
    t.g_list_free(tops);

    std::string final_name = probe_dir + "/answer-" + id;
    std::string temp = final_name + ".tmp";
    FILE *f = fopen(temp.c_str(), "w");
    if (!f)
        return;
    bool ok = fwrite(d.out.data(), 1, d.out.size(), f) == d.out.size();
    ok = fclose(f) == 0 && ok;
    if (ok)
        rename(temp.c_str(), final_name.c_str());
    else
        unlink(temp.c_str());
}

gboolean on_request(void *, int, void *data)
{
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(data));
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
        std::string id = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (!id.empty() && id.find('/') == std::string::npos)
            answer(id);
    }
    return 1;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void gtk_module_init(int *, char ***)
{
    const char *dir = getenv("TAZRA_PROBE");
    if (!dir || !*dir || !bind_all())
        return;
    probe_dir = dir;
    std::string fifo = probe_dir + "/ask";
    mkfifo(fifo.c_str(), 0600);
    /* read and write: the FIFO never reports an end while we hold it */
    int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    t.g_io_add_watch(t.g_io_channel_unix_new(fd), G_IO_IN, on_request, reinterpret_cast<void *>(intptr_t{fd}));
}
