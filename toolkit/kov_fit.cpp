/* kov_fit.cpp - what keeps a window whole on the screen: the window no
 * larger than the screen, every text within the place it was given, a
 * picture within its image widget.
 *
 * Start with kov_fit_screen, which runs before the window is made: when
 * the window at the screen's resolution, with the frame the window manager
 * draws around it (window_frame), would be larger than the work area, it
 * lowers the resolution the toolkit lays out and draws at, so sizes,
 * places and fonts shrink together; kov_window then keeps the frame inside
 * the work area (kov_keep_in_work_area). Then kov_fit_texts, run on the
 * built window: a label, button, check button or combo box whose text
 * needs more width than it was given first widens into the free space on
 * its right; where that is not enough, the font of all widgets steps down
 * until every text fits. kov_fit_label keeps one label's own font small
 * enough for its text (its lines closer where no size is small enough),
 * now and whenever kov_set_text changes it;
 * kov_fit_dialog gives a message dialog the room its text needs;
 * kov_fit_image shows a picture larger than its widget scaled down.
 */
#include "toolkit/kov_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

/* Fonts never step below this size (points) while fitting. */
const double smallest_points = 6.0;
/* The step, in points, by which a font comes down. */
const double points_step = 0.5;
/* The line height, as a share of the font's own, of a fitted label's text
 * that fits no other way. */
const double closer_lines = 0.85;
/* Free space kept between a widened widget and what lies to its right,
 * in units. */
const double widen_gap = 2.0;

/* Windows place their widgets at fixed places (not on a table grid). */
bool fixed_places(void)
{
    return rt_instr(kov_layout, "TABLE", 1) == 0;
}

GtkWidget *widget_of(kov_widget w)
{
    return kov_as<GtkWidget>(w);
}

GtkSettings *settings(void)
{
    return kov_fn.gtk_settings_get_default();
}

/* The toolkit's resolution in whole dots per inch; 96 when it has none. */
int screen_dpi(void)
{
    gint xft = 0;
    kov_fn.g_object_get(settings(), "gtk-xft-dpi", &xft, nullptr);
    return xft / 1024 > 0 ? xft / 1024 : 96;
}

/* A rectangle of the screen in pixels. */
struct area {
    int x = 0, y = 0, width = 0, height = 0;
};

/* The screen's work area (of the first desktop) when a window manager
 * publishes one, else the whole screen. */
area work_area(void)
{
    area screen{0, 0, kov_fn.gdk_screen_width(), kov_fn.gdk_screen_height()}, work = screen;
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar *data = nullptr;
    GdkAtom workarea = kov_fn.gdk_atom_intern("_NET_WORKAREA", KOV_FALSE);
    if (kov_fn.gdk_property_get(kov_fn.gdk_get_default_root_window(), workarea, nullptr, 0, 16, KOV_FALSE, &type,
                                &format, &length, &data) &&
        format == 32 && length >= static_cast<gint>(4 * sizeof(long))) {
        /* 32-bit items come as C longs: x, y, width, height */
        const long *items = reinterpret_cast<const long *>(data);
        if (items[2] > 0 && items[3] > 0) {
            work.x = std::clamp(static_cast<int>(items[0]), 0, screen.width);
            work.y = std::clamp(static_cast<int>(items[1]), 0, screen.height);
            work.width = std::min(screen.width - work.x, static_cast<int>(items[2]));
            work.height = std::min(screen.height - work.y, static_cast<int>(items[3]));
        }
    }
    free(data); /* GLib allocates with malloc */
    return work;
}

/* ---- the window manager's frame ---------------------------------------------- */

/* How long a window manager that says it tells frames is given to answer. */
const int frame_answer_ms = 400;

/* The sides of the frame a window manager draws around a top-level window,
 * in pixels. */
struct frame_sides {
    int left = 0, right = 0, top = 0, bottom = 0;
};

Atom x_atom(Display *display, const char *name)
{
    return kov_fn.XInternAtom(display, name, KOV_FALSE);
}

/* Up to `count` 32-bit items (C longs, as Xlib gives them) of the property
 * `name` of type `type` on window `w`; none when it is missing, of another
 * type, or the window no longer exists (the X error is caught). */
std::vector<long> x_property(Display *display, Window w, const char *name, Atom type, long count)
{
    std::vector<long> items;
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    kov_fn.gdk_error_trap_push();
    int status = kov_fn.XGetWindowProperty(display, w, x_atom(display, name), 0, count, KOV_FALSE, type, &actual,
                                           &format, &n, &after, &data);
    bool failed = kov_fn.gdk_error_trap_pop() != 0;
    if (!failed && status == KOV_X_SUCCESS && actual == type && format == 32 && data) {
        const long *first = reinterpret_cast<const long *>(data);
        items.assign(first, first + n);
    }
    if (data)
        kov_fn.XFree(data);
    return items;
}

/* Whether a window manager runs: one that says so the EWMH way (a live
 * check window; `*ewmh` is set), or one that holds the ICCCM selection of
 * the screen. A bare X server has neither. */
bool window_manager_runs(Display *display, Window root, bool *ewmh)
{
    std::vector<long> check = x_property(display, root, "_NET_SUPPORTING_WM_CHECK", KOV_XA_WINDOW, 1);
    *ewmh = !check.empty() &&
            x_property(display, Window(check[0]), "_NET_SUPPORTING_WM_CHECK", KOV_XA_WINDOW, 1) == check;
    std::string selection = "WM_S" + std::to_string(kov_fn.XDefaultScreen(display));
    return *ewmh || kov_fn.XGetSelectionOwner(display, x_atom(display, selection.c_str())) != 0;
}

/* Whether the running EWMH window manager lists `name` as supported. */
bool window_manager_supports(Display *display, Window root, const char *name)
{
    std::vector<long> supported = x_property(display, root, "_NET_SUPPORTED", KOV_XA_ATOM, 4096);
    Atom wanted = x_atom(display, name);
    return std::find(supported.begin(), supported.end(), long(wanted)) != supported.end();
}

/* The frame the window manager tells for a new, unmapped window of
 * `width` x `height` pixels (of that fixed size when `fixed`), asked with
 * _NET_REQUEST_FRAME_EXTENTS; false when no answer came in time. */
bool asked_frame(Display *display, Window root, int width, int height, bool fixed, frame_sides *frame)
{
    Window probe = kov_fn.XCreateSimpleWindow(display, root, 0, 0, unsigned(std::max(width, 1)),
                                              unsigned(std::max(height, 1)), 0, 0, 0);
    if (fixed) {
        /* a window that cannot be resized has a narrower frame in some
         * window managers */
        XSizeHints hints{};
        hints.flags = KOV_X_P_MIN_SIZE | KOV_X_P_MAX_SIZE;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        kov_fn.XSetWMNormalHints(display, probe, &hints);
    }
    XEvent ask{};
    ask.xclient.type = KOV_X_CLIENT_MESSAGE;
    ask.xclient.window = probe;
    ask.xclient.message_type = x_atom(display, "_NET_REQUEST_FRAME_EXTENTS");
    ask.xclient.format = 32;
    kov_fn.XSendEvent(display, root, KOV_FALSE, KOV_X_SUBSTRUCTURE_REDIRECT_MASK | KOV_X_SUBSTRUCTURE_NOTIFY_MASK,
                      &ask);
    kov_fn.XFlush(display);
    bool answered = false;
    for (long waited_us = 0;; waited_us += 2000) {
        std::vector<long> sides = x_property(display, probe, "_NET_FRAME_EXTENTS", KOV_XA_CARDINAL, 4);
        if (sides.size() == 4) {
            *frame = {int(sides[0]), int(sides[1]), int(sides[2]), int(sides[3])};
            answered = true;
            break;
        }
        if (waited_us >= frame_answer_ms * 1000L)
            break;
        usleep(2000);
    }
    kov_fn.XDestroyWindow(display, probe);
    kov_fn.XFlush(display);
    return answered;
}

/* What kov_fit_screen last found: the work area and the frame. */
bool fitted_known = false;
area fitted_area;
frame_sides fitted_frame;

/* A frame at least as wide as common window managers draw, for one that
 * does not tell: a title bar of a third of an inch, sides of a sixteenth. */
frame_sides estimated_frame(int dpi)
{
    int side = static_cast<int>(std::lround(dpi / 16.0)), title = static_cast<int>(std::lround(dpi / 3.0));
    return {side, side, title, side};
}

/* The frame around a top-level window of `width` x `height` pixels: none
 * without a window manager, else the one it tells, else an estimate. */
frame_sides window_frame(int width, int height, bool fixed, int dpi)
{
    frame_sides frame;
    Display *display = kov_fn.gdk_x11_get_default_xdisplay();
    Window root = kov_fn.gdk_x11_get_default_root_xwindow();
    bool ewmh = false;
    if (!display || !window_manager_runs(display, root, &ewmh))
        return frame;
    if (!ewmh || !window_manager_supports(display, root, "_NET_REQUEST_FRAME_EXTENTS") ||
        !asked_frame(display, root, width, height, fixed, &frame))
        frame = estimated_frame(dpi);
    return frame;
}

GtkRequisition size_request(GtkWidget *w)
{
    GtkRequisition given{};
    kov_fn.gtk_widget_get_size_request(w, &given.width, &given.height);
    return given;
}

/* What the widget would ask for if it had not been given a size. */
GtkRequisition natural_size(GtkWidget *w)
{
    GtkRequisition given = size_request(w), natural{};
    kov_fn.gtk_widget_set_size_request(w, -1, -1);
    kov_fn.gtk_widget_size_request(w, &natural);
    kov_fn.gtk_widget_set_size_request(w, given.width, given.height);
    return natural;
}

/* A placed widget of the window: where it lies and what it was given. */
struct piece {
    GtkWidget *widget;
    bool text; /* shows a text in the font of all widgets */
    int x, y, width, height;
};

/* The kinds whose text must fit the width they were given. A widget whose
 * font the application chose keeps that font (kov_fit_label fits it). */
bool shows_widget_font_text(kov_widget w)
{
    std::string_view kind = kov_kind_of(w);
    bool text = kind == "mark" || kind == "button" || kind == "check" || kind == "combo";
    return text && !*rt_assoc_lookup(&kov_own_font, kov_key(w));
}

std::vector<piece> pieces_of(kov_widget window)
{
    std::vector<piece> pieces;
    GtkContainer *fixed = kov_as<GtkContainer>(kov_get(kov_container, window));
    if (!fixed || !fixed_places())
        return pieces;
    GList *children = kov_fn.gtk_container_get_children(fixed);
    for (GList *l = children; l; l = l->next) {
        GtkWidget *child = static_cast<GtkWidget *>(l->data);
        piece p{child, shows_widget_font_text(kov_handle(child)), 0, 0, 0, 0};
        kov_fn.gtk_container_child_get(fixed, child, "x", &p.x, "y", &p.y, nullptr);
        GtkRequisition given = size_request(child);
        p.width = given.width;
        p.height = given.height;
        pieces.push_back(p);
    }
    kov_fn.g_list_free(children);
    return pieces;
}

/* The widest of a text combo box's items as its cell view lays them out,
 * with the renderer's padding. (The combo box's own request keeps the
 * widest width it ever measured, so it cannot tell.) */
int widest_item(GtkComboBox *combo, GtkWidget *view)
{
    guint xpad = 0;
    GList *cells = kov_fn.gtk_cell_layout_get_cells(reinterpret_cast<GtkCellLayout *>(combo));
    if (cells)
        kov_fn.g_object_get(cells->data, "xpad", &xpad, nullptr);
    kov_fn.g_list_free(cells);
    GtkTreeModel *model = kov_fn.gtk_combo_box_get_model(combo);
    int n = model ? kov_fn.gtk_tree_model_iter_n_children(model, nullptr) : 0;
    int widest = 0;
    GtkTreeIter row{};
    for (int i = 0; i < n && kov_fn.gtk_tree_model_iter_nth_child(model, &row, nullptr, i); i++) {
        gchar *text = nullptr;
        kov_fn.gtk_tree_model_get(model, &row, 0, &text, -1);
        PangoLayout *layout = kov_fn.gtk_widget_create_pango_layout(view, text ? text : "");
        free(text);
        int w = 0, h = 0;
        kov_fn.pango_layout_get_pixel_size(layout, &w, &h);
        kov_fn.g_object_unref(layout);
        widest = std::max(widest, w + 2 * static_cast<int>(xpad));
    }
    return widest;
}

/* How many pixels the text of a piece lacks in width; 0 when it fits. A
 * combo box's items must fit the room its cell view was given (the window
 * must have been laid out). */
int shortfall(const piece &p)
{
    if (!p.text)
        return 0;
    if (std::string_view(kov_kind_of(kov_handle(p.widget))) == "combo") {
        GtkWidget *view = kov_fn.gtk_bin_get_child(reinterpret_cast<GtkBin *>(p.widget));
        GtkAllocation room{};
        kov_fn.gtk_widget_get_allocation(view, &room);
        return std::max(0, widest_item(reinterpret_cast<GtkComboBox *>(p.widget), view) - room.width);
    }
    return std::max(0, natural_size(p.widget).width - p.width);
}

/* Where the free space on the right of `p` ends: at the first widget to
 * its right on the same rows, inside the frame that holds it, within the
 * window. */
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
    return end - kov_scaled(widen_gap);
}

/* Lays the window out now, as the toolkit would when next idle (without
 * running the main loop, so nothing else happens meanwhile). */
void lay_out(GtkWidget *window)
{
    GtkRequisition size{};
    kov_fn.gtk_widget_size_request(window, &size);
    GtkAllocation all{0, 0, size.width, size.height};
    kov_fn.gtk_widget_size_allocate(window, &all);
}

/* Lays the window out again, then tells whether every text fits. */
bool all_fit(GtkWidget *window, const std::vector<piece> &pieces)
{
    lay_out(window);
    for (const piece &p : pieces)
        if (shortfall(p) > 0)
            return false;
    return true;
}

/* `description` at `points`, as a font description text. */
std::string at_size(const std::string &description, double points)
{
    PangoFontDescription *font = kov_fn.pango_font_description_from_string(description.c_str());
    kov_fn.pango_font_description_set_size(font, static_cast<gint>(points * KOV_PANGO_SCALE));
    std::string text = kov_take_text(kov_fn.pango_font_description_to_string(font));
    kov_fn.pango_font_description_free(font);
    return text;
}

/* The size of a font description text in points; 10 when it names none. */
double points_of(const std::string &description)
{
    PangoFontDescription *font = kov_fn.pango_font_description_from_string(description.c_str());
    gint size = kov_fn.pango_font_description_get_size(font);
    kov_fn.pango_font_description_free(font);
    return size > 0 ? static_cast<double>(size) / KOV_PANGO_SCALE : 10.0;
}

/* The font a widget draws its text in now, as a description text. */
std::string current_font(GtkWidget *w)
{
    PangoContext *context = kov_fn.gtk_widget_get_pango_context(w);
    return kov_take_text(kov_fn.pango_font_description_to_string(kov_fn.pango_context_get_font_description(context)));
}

/* The attributes that give a label's text `font` and, below 1, lines
 * closer than the font's own by that factor; none for the label's own
 * font at its own line height. The caller unrefs them. */
PangoAttrList *text_attributes(const std::string &font, double line_height)
{
    PangoAttrList *attributes = kov_fn.pango_attr_list_new();
    PangoFontDescription *description = kov_fn.pango_font_description_from_string(font.c_str());
    kov_fn.pango_attr_list_insert(attributes, kov_fn.pango_attr_font_desc_new(description));
    kov_fn.pango_font_description_free(description);
    if (line_height < 1.0)
        kov_fn.pango_attr_list_insert(attributes, kov_fn.pango_attr_line_height_new(line_height));
    return attributes;
}

/* Whether `text` in `font` with lines `line_height` of the font's own
 * apart, wrapped at `width` pixels where it must be, fits `width` x
 * `height` pixels on `label`. */
bool text_fits(GtkWidget *label, const char *text, const std::string &font, double line_height, int width,
               int height)
{
    PangoLayout *layout = kov_fn.gtk_widget_create_pango_layout(label, text);
    PangoAttrList *attributes = text_attributes(font, line_height);
    kov_fn.pango_layout_set_attributes(layout, attributes);
    kov_fn.pango_attr_list_unref(attributes);
    kov_fn.pango_layout_set_width(layout, width * KOV_PANGO_SCALE);
    kov_fn.pango_layout_set_wrap(layout, KOV_WRAP_WORD_CHAR);
    int w = 0, h = 0;
    kov_fn.pango_layout_get_pixel_size(layout, &w, &h);
    kov_fn.g_object_unref(layout);
    return w <= width && h <= height;
}

rt_assoc_int kov_fitted;

/* The width of a label in a window of fixed places that no widget placed
 * after it (lying above it) covers from its right end on. */
int uncovered_width(GtkWidget *label)
{
    GtkRequisition room = size_request(label);
    GtkWidget *parent = kov_fn.gtk_widget_get_parent(label);
    kov_widget window = kov_handle(kov_fn.gtk_widget_get_toplevel(label));
    if (!parent || !fixed_places() || kov_get(kov_container, window) != kov_handle(parent))
        return room.width;
    GtkContainer *fixed = reinterpret_cast<GtkContainer *>(parent);
    gint x = 0, y = 0;
    kov_fn.gtk_container_child_get(fixed, label, "x", &x, "y", &y, nullptr);
    bool above = false;
    GList *children = kov_fn.gtk_container_get_children(fixed);
    for (GList *l = children; l; l = l->next) {
        GtkWidget *sibling = static_cast<GtkWidget *>(l->data);
        if (sibling == label) {
            above = true;
            continue;
        }
        gint sx = 0, sy = 0;
        kov_fn.gtk_container_child_get(fixed, sibling, "x", &sx, "y", &sy, nullptr);
        GtkRequisition s = size_request(sibling);
        bool covers = sy < y + room.height && sy + s.height > y && sx < x + room.width && sx + s.width > x;
        if (above && covers && sx > x)
            room.width = std::min(room.width, sx - x);
    }
    kov_fn.g_list_free(children);
    return room.width;
}

/* The labels of a message dialog's message area. */
std::vector<GtkWidget *> dialog_labels(kov_widget dialog)
{
    std::vector<GtkWidget *> labels;
    GtkContainer *area = nullptr;
    kov_fn.g_object_get(kov_as<void>(dialog), "message-area", &area, nullptr);
    if (!area)
        return labels;
    GList *children = kov_fn.gtk_container_get_children(area);
    for (GList *l = children; l; l = l->next)
        labels.push_back(static_cast<GtkWidget *>(l->data));
    kov_fn.g_list_free(children);
    kov_fn.g_object_unref(area);
    return labels;
}

/* The frame around `window` (0: a window to come): the one the window
 * manager tells for it once it is mapped (_NET_FRAME_EXTENTS: a dialog
 * that may be resized has thicker borders than the main window), else
 * the main window's as kov_fit_screen found it, else an estimate. */
frame_sides frame_of(kov_widget window, const area &work)
{
    frame_sides frame =
        fitted_known ? fitted_frame : window_frame(work.width / 2, work.height / 2, true, screen_dpi());
    GdkWindow *shown = window ? kov_fn.gtk_widget_get_window(widget_of(window)) : nullptr;
    if (!shown)
        return frame;
    std::vector<long> sides = x_property(kov_fn.gdk_x11_get_default_xdisplay(), kov_fn.gdk_x11_drawable_get_xid(shown),
                                         "_NET_FRAME_EXTENTS", KOV_XA_CARDINAL, 4);
    if (sides.size() == 4)
        frame = {int(sides[0]), int(sides[1]), int(sides[2]), int(sides[3])};
    return frame;
}

} // namespace

void kov_fit_screen(int width, int height)
{
    area work = work_area();
    if (work.width <= 0 || work.height <= 0 || kov_base_dpi <= 0)
        return;
    int dpi = screen_dpi(), fitted = dpi;
    double scale = kov_dpi_scale;
    /* the window and its frame within the work area */
    kov_dpi_scale = dpi / kov_base_dpi;
    frame_sides frame = window_frame(kov_scaled(width), kov_scaled(height), fixed_places(), dpi);
    fitted_area = work;
    fitted_frame = frame;
    fitted_known = true;
    int room_width = work.width - frame.left - frame.right, room_height = work.height - frame.top - frame.bottom;
    for (; fitted > 1; fitted--) {
        kov_dpi_scale = fitted / kov_base_dpi;
        if (kov_scaled(width) <= room_width && kov_scaled(height) <= room_height)
            break;
    }
    if (fitted == dpi) {
        kov_dpi_scale = scale;
        return;
    }
    /* the toolkit draws every font at this resolution from now on */
    kov_fn.g_object_set(settings(), "gtk-xft-dpi", fitted * 1024, nullptr);
}

void kov_keep_in_work_area(GtkWindow *window, int width, int height)
{
    if (!fitted_known)
        return;
    const area &work = fitted_area;
    const frame_sides &frame = fitted_frame;
    /* where the toolkit centres it: on the whole screen, frame around it */
    int left = (kov_fn.gdk_screen_width() - width) / 2 - frame.left;
    int top = (kov_fn.gdk_screen_height() - height) / 2 - frame.top;
    int outer_width = width + frame.left + frame.right, outer_height = height + frame.top + frame.bottom;
    /* with room to spare: window managers move a window a little from
     * where it asked to be (a border's width) */
    int spare = static_cast<int>(std::lround(screen_dpi() / 16.0));
    if (left >= work.x + spare && top >= work.y + spare && left + outer_width <= work.x + work.width - spare &&
        top + outer_height <= work.y + work.height - spare)
        return;
    /* in the middle of the work area instead; the place is the frame's */
    kov_fn.gtk_window_move(window, work.x + std::max(0, (work.width - outer_width) / 2),
                           work.y + std::max(0, (work.height - outer_height) / 2));
}

void kov_fit_texts(kov_widget window)
{
    std::vector<piece> pieces = pieces_of(window);
    for (const piece &p : pieces)
        kov_refit_label(kov_handle(p.widget)); /* now that all its neighbours are placed */
    lay_out(widget_of(window));
    int window_width = size_request(widget_of(window)).width;
    for (piece &p : pieces) {
        int lack = shortfall(p);
        if (lack == 0)
            continue;
        int wider = std::min(p.width + lack, free_space_end(p, pieces, window_width) - p.x);
        if (wider > p.width) {
            p.width = wider;
            kov_fn.gtk_widget_set_size_request(p.widget, p.width, p.height);
        }
    }
    if (kov_widget_font.empty() || all_fit(widget_of(window), pieces))
        return;
    std::string font = kov_widget_font;
    for (double points = points_of(font) - points_step; points >= smallest_points; points -= points_step) {
        kov_set_widget_font(at_size(font, points));
        if (all_fit(widget_of(window), pieces))
            break;
    }
}

void kov_fit_label(kov_widget label)
{
    kov_put(kov_fitted, label, 1);
    kov_fn.gtk_label_set_line_wrap(kov_as<GtkLabel>(label), KOV_TRUE);
    kov_fn.gtk_label_set_line_wrap_mode(kov_as<GtkLabel>(label), KOV_WRAP_WORD_CHAR);
    kov_refit_label(label);
}

void kov_refit_label(kov_widget label)
{
    if (!kov_get(kov_fitted, label))
        return;
    GtkWidget *w = widget_of(label);
    std::string own = rt_assoc_lookup(&kov_own_font, kov_key(label));
    std::string base = own.empty() ? current_font(w) : own;
    /* a text wraps at the label's width: the label ends where it is covered */
    GtkRequisition room = size_request(w);
    room.width = uncovered_width(w);
    kov_fn.gtk_widget_set_size_request(w, room.width, room.height);
    gint xpad = 0, ypad = 0;
    kov_fn.gtk_misc_get_padding(kov_as<GtkMisc>(label), &xpad, &ypad);
    const char *text = kov_fn.gtk_label_get_text(kov_as<GtkLabel>(label));
    double own_points = points_of(base), points = own_points, line_height = 1.0;
    /* the largest size at which the text fits, with the font's own line
     * height; failing that, with closer lines */
    bool fits = room.width <= 0;
    for (double lines : {1.0, closer_lines}) {
        if (fits)
            break;
        line_height = lines;
        for (points = own_points; points >= smallest_points; points -= points_step)
            if ((fits = text_fits(w, text, at_size(base, points), lines, room.width - 2 * xpad,
                                  room.height - 2 * ypad)))
                break;
    }
    if (!fits)
        points = smallest_points;
    /* A smaller font goes in as an attribute of the text: a new style for
     * the widget on every text would stay behind in the toolkit's cache of
     * styles. */
    PangoAttrList *attributes = nullptr;
    if (points < own_points || line_height < 1.0)
        attributes = text_attributes(at_size(base, points), line_height);
    kov_fn.gtk_label_set_attributes(kov_as<GtkLabel>(label), attributes);
    if (attributes)
        kov_fn.pango_attr_list_unref(attributes);
}

void kov_fit_dialog(kov_widget dialog)
{
    GtkWidget *w = widget_of(dialog);
    std::vector<GtkWidget *> labels = dialog_labels(dialog);
    for (GtkWidget *label : labels) /* the text breaks its own lines */
        kov_fn.gtk_label_set_line_wrap(reinterpret_cast<GtkLabel *>(label), KOV_FALSE);
    /* the dialog and its frame within the work area */
    int area_width = 1, area_height = 1;
    kov_work_room(dialog, &area_width, &area_height);
    GtkRequisition given = size_request(w);
    GtkRequisition natural = natural_size(w);
    /* a text taller or wider than the screen comes down in size */
    if (!labels.empty() && (natural.width > area_width || natural.height > area_height)) {
        std::string base = current_font(labels[0]);
        for (double points = points_of(base) - points_step; points >= smallest_points; points -= points_step) {
            PangoFontDescription *font = kov_fn.pango_font_description_from_string(at_size(base, points).c_str());
            for (GtkWidget *label : labels)
                kov_fn.gtk_widget_modify_font(label, font);
            kov_fn.pango_font_description_free(font);
            natural = natural_size(w);
            if (natural.width <= area_width && natural.height <= area_height)
                break;
        }
    }
    kov_fn.gtk_widget_set_size_request(w, std::min(std::max(given.width, natural.width), area_width),
                                       std::min(std::max(given.height, natural.height), area_height));
}

void kov_work_room(kov_widget window, int *width, int *height)
{
    area work = work_area();
    frame_sides frame = frame_of(window, work);
    *width = std::max(1, work.width - frame.left - frame.right);
    *height = std::max(1, work.height - frame.top - frame.bottom);
}

void kov_center_in_work_area(kov_widget window)
{
    GtkRequisition size{};
    kov_fn.gtk_widget_size_request(widget_of(window), &size);
    area work = work_area();
    frame_sides frame = frame_of(window, work);
    int outer_width = size.width + frame.left + frame.right, outer_height = size.height + frame.top + frame.bottom;
    /* the place is the frame's */
    kov_fn.gtk_window_move(kov_as<GtkWindow>(window), work.x + std::max(0, (work.width - outer_width) / 2),
                           work.y + std::max(0, (work.height - outer_height) / 2));
}

void kov_fit_image(kov_widget image)
{
    GtkImage *picture = kov_as<GtkImage>(kov_get(kov_font_widget, image));
    /* a still picture (an animation is left alone) */
    if (!picture || kov_fn.gtk_image_get_storage_type(picture) != KOV_IMAGE_PIXBUF)
        return;
    GdkPixbuf *shown = kov_fn.gtk_image_get_pixbuf(picture);
    int width = shown ? kov_fn.gdk_pixbuf_get_width(shown) : 0;
    int height = shown ? kov_fn.gdk_pixbuf_get_height(shown) : 0;
    int box_width = kov_scaled(double(kov_get(kov_width, image)));
    int box_height = kov_scaled(double(kov_get(kov_height, image)));
    if (width <= 0 || height <= 0 || box_width <= 0 || box_height <= 0 ||
        (width <= box_width && height <= box_height))
        return;
    /* the picture already read, scaled: the file is not read again */
    double scale = std::min(double(box_width) / width, double(box_height) / height);
    int w = std::clamp(static_cast<int>(std::lround(width * scale)), 1, box_width);
    int h = std::clamp(static_cast<int>(std::lround(height * scale)), 1, box_height);
    GdkPixbuf *scaled = kov_fn.gdk_pixbuf_scale_simple(shown, w, h, KOV_INTERP_BILINEAR);
    if (!scaled)
        return;
    kov_fn.gtk_image_set_from_pixbuf(picture, scaled);
    kov_fn.g_object_unref(scaled);
}
