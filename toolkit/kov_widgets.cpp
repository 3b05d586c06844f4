/* kov_widgets.cpp - the widget constructors, filing each widget in the
 * registry (kov_registry.cpp), placing widgets in windows and setting
 * their fonts.
 *
 * Start with record(): every constructor makes its toolkit widget through
 * kov_fn, shows it unless WIDGET_SHOW is 0, and files what later
 * operations need under the handle's key: its kind, its unscaled size,
 * its default signal and the object that emits it, the widget that takes
 * its font, and for windows and lists their container, selection and store.
 * Sizes and positions of windows, dialogs and kov_place are scaled by
 * kov_font_scale * kov_dpi_scale, rounded half to even.
 */
#include "toolkit/kov_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// These are the layer's own codes, not toolkit signal numbers. They start at 1 because 0 is what a
// lookup gives for a widget without a default signal.
enum {
    SIGNAL_SHOW = 1,
    SIGNAL_CLICKED = 2,
    SIGNAL_ACTIVATE = 3,
    SIGNAL_BUTTON_PRESS = 4,
    SIGNAL_CHANGED = 5,
    SIGNAL_VALUE_CHANGED = 6,
    SIGNAL_RESPONSE = 7,
    SIGNAL_SET_FOCUS_CHILD = 8,
};

// Both kov_window and kov_place ask this, and each casts or creates the container accordingly. The
// setting must be the same when a window is made and when widgets are placed in it.
bool table_layout(void)
{
    return rt_instr(kov_layout, "TABLE", 1) > 0;
}

GtkWidget *widget_of(kov_widget w)
{
    return kov_as<GtkWidget>(w);
}

void show(GtkWidget *w)
{
    if (kov_widget_show)
        kov_fn.gtk_widget_show(w);
}

void show_all(GtkWidget *w)
{
    if (kov_widget_show)
        kov_fn.gtk_widget_show_all(w);
}

/* What a constructor files about its widget. A zero signal, signal widget,
 * font widget or height is not stored (a lookup gives 0 all the same, but
 * an earlier entry under a reused handle stays), except where noted. */
struct entry {
    const char *kind;
    int width;
    int height;
    // False leaves the height unfiled, as for separators, whose height kov_place then reads as 0.
    bool has_height;
    int signal;
    // The object that emits the signal, which need not be the widget behind the handle: a list's
    // is its selection.
    const void *signal_widget;
    // The widget that draws the text, often a child of the one behind the handle.
    const void *font_widget;
};

void record(const void *widget, const entry &e)
{
    kov_widget w = kov_handle(widget);
    rt_assoc_set(&kov_kind, kov_key(w), e.kind);
    // Sizes are filed unscaled because kov_place scales them itself, or uses them as cell counts
    // in a table; filing pixels would scale them twice.
    kov_put(kov_width, w, e.width);
    if (e.has_height)
        kov_put(kov_height, w, e.height);
    if (e.signal)
        kov_put(kov_signal_kind, w, e.signal);
    // Stored without a test, unlike its neighbours, so this entry always replaces one left under a
    // reused handle.
    kov_put(kov_signal_widget, w, kov_handle(e.signal_widget));
    if (e.font_widget)
        kov_put(kov_font_widget, w, kov_handle(e.font_widget));
}

/* Closing a window through the window manager ends the program at once. */
gboolean on_window_delete(GtkWidget *, void *, gpointer)
{
    rt_end();
}

} // namespace

kov_widget kov_window(const char *title, int width, int height)
{
    std::string copy = kov_copy(title);
    GtkWidget *window = kov_fn.gtk_window_new(KOV_WINDOW_TOPLEVEL);
    GtkWindow *w = reinterpret_cast<GtkWindow *>(window);
    kov_fn.gtk_window_set_title(w, copy.c_str());
    kov_fn.gtk_window_set_position(w, KOV_WIN_POS_CENTER);
    kov_fn.g_signal_connect_data(window, "delete-event", reinterpret_cast<GCallback>(on_window_delete),
                                 nullptr, nullptr, 0);

    GtkWidget *container = nullptr;
    if (table_layout()) {
        /* "... TABLE columns rows ...": the first TABLE word that has two
         * words after it. The window stays resizable. */
        rt_text_array fields{};
        long count = rt_split(kov_layout, ' ', &fields);
        for (long i = 0; i + 2 < count; ++i) {
            if (strstr(fields.items[i], "TABLE")) {
                guint columns = static_cast<guint>(kov_whole(kov_number(fields.items[i + 1])));
                guint rows = static_cast<guint>(kov_whole(kov_number(fields.items[i + 2])));
                container = kov_fn.gtk_table_new(rows, columns, KOV_TRUE);
                break;
            }
        }
        rt_free_array(&fields);
    } else {
        kov_fn.gtk_window_set_resizable(w, KOV_FALSE);
        container = kov_fn.gtk_fixed_new();
    }
    if (container)
        kov_fn.gtk_container_add(reinterpret_cast<GtkContainer *>(window), container);
    kov_fn.gtk_widget_set_size_request(window, kov_scaled(width), kov_scaled(height));
    kov_keep_in_work_area(w, kov_scaled(width), kov_scaled(height));
    show_all(window);

    record(window, {"window", width, height, true, SIGNAL_SHOW, window, window});
    kov_put(kov_fullscreen, kov_handle(window), 0);
    kov_put(kov_container, kov_handle(window), kov_handle(container));
    return kov_handle(window);
}

kov_widget kov_button(const char *label, int width, int height)
{
    std::string copy = kov_copy(label);
    // An underscore in the label marks the next character as the Alt shortcut; kov_check takes its
    // label literally.
    GtkWidget *button = kov_fn.gtk_button_new_with_mnemonic(copy.c_str());
    // The child is the label inside the button. A font set on the button itself would not reach
    // it, so the child is filed as the font widget.
    GtkWidget *child = kov_fn.gtk_bin_get_child(reinterpret_cast<GtkBin *>(button));
    show(button);
    record(button, {"button", width, height, true, SIGNAL_CLICKED, button, child});
    return kov_handle(button);
}

kov_widget kov_check(const char *label, int width, int height)
{
    std::string copy = kov_copy(label);
    GtkWidget *check = kov_fn.gtk_check_button_new_with_label(copy.c_str());
    GtkWidget *child = kov_fn.gtk_bin_get_child(reinterpret_cast<GtkBin *>(check));
    show(check);
    record(check, {"check", width, height, true, SIGNAL_CLICKED, check, child});
    return kov_handle(check);
}

kov_widget kov_entry(const char *text, int width, int height)
{
    std::string copy = kov_copy(text);
    GtkWidget *entry = kov_fn.gtk_entry_new();
    kov_fn.gtk_entry_set_text(reinterpret_cast<GtkEntry *>(entry), copy.c_str());
    show(entry);
    // The local variable hides the struct of the same name here; the braced list still builds one,
    // since record() fixes the type.
    record(entry, {"entry", width, height, true, SIGNAL_ACTIVATE, entry, entry});
    return kov_handle(entry);
}

kov_widget kov_mark(const char *text, int width, int height)
{
    std::string copy = kov_copy(text);
    GtkWidget *label = kov_fn.gtk_label_new(copy.c_str());
    show(label);
    record(label, {"mark", width, height, true, 0, label, label});
    return kov_handle(label);
}

kov_widget kov_combo(const char *first, int width, int height)
{
    std::string copy = kov_copy(first);
    GtkWidget *combo = kov_fn.gtk_combo_box_new_text();
    GtkComboBox *box = reinterpret_cast<GtkComboBox *>(combo);
    kov_fn.gtk_combo_box_append_text(box, copy.c_str());
    // Selects the first text, so the box does not start out blank. This happens before the handle
    // is returned, so no handler of the application can see the change.
    kov_fn.gtk_combo_box_set_active(box, 0);
    GtkWidget *child = kov_fn.gtk_bin_get_child(reinterpret_cast<GtkBin *>(combo));
    show(combo);
    record(combo, {"combo", width, height, true, SIGNAL_SET_FOCUS_CHILD, combo, child});
    return kov_handle(combo);
}

kov_widget kov_separator(int width)
{
    GtkWidget *separator = kov_fn.gtk_hseparator_new();
    show(separator);
    record(separator, {"separator", width, 0, false, 0, separator, nullptr});
    return kov_handle(separator);
}

kov_widget kov_frame(int width, int height)
{
    GtkWidget *frame = kov_fn.gtk_frame_new(nullptr);
    show(frame);
    record(frame, {"frame", width, height, true, 0, frame, nullptr});
    return kov_handle(frame);
}

kov_widget kov_list(int width, int height)
{
    // One text column, number 0, which the renderer's "text" attribute below is tied to. The
    // reference from this call is not released here, so the store does not depend on the view
    // alone.
    GtkListStore *store = kov_fn.gtk_list_store_new(1, KOV_TYPE_STRING);
    GtkWidget *view = kov_fn.gtk_tree_view_new_with_model(reinterpret_cast<GtkTreeModel *>(store));
    GtkTreeView *tree = reinterpret_cast<GtkTreeView *>(view);
    kov_fn.gtk_tree_view_set_headers_visible(tree, KOV_FALSE);
    GtkTreeSelection *selection = kov_fn.gtk_tree_view_get_selection(tree);
    kov_fn.gtk_tree_selection_set_mode(selection, KOV_SELECTION_SINGLE);

    GtkCellRenderer *renderer = kov_fn.gtk_cell_renderer_text_new();
    // The attribute list is variadic and must end in a null of pointer type; a plain 0 could be
    // passed as an int. The title is not seen because headers are off.
    GtkTreeViewColumn *column = kov_fn.gtk_tree_view_column_new_with_attributes(
        "dummy", renderer, "text", 0, static_cast<const char *>(nullptr));
    kov_fn.gtk_tree_view_append_column(tree, column);

    GtkWidget *scrolled = kov_fn.gtk_scrolled_window_new(nullptr, nullptr);
    GtkScrolledWindow *s = reinterpret_cast<GtkScrolledWindow *>(scrolled);
    kov_fn.gtk_scrolled_window_set_policy(s, KOV_POLICY_AUTOMATIC, KOV_POLICY_AUTOMATIC);
    kov_fn.gtk_scrolled_window_set_shadow_type(s, KOV_SHADOW_ETCHED_IN);
    kov_fn.gtk_container_add(reinterpret_cast<GtkContainer *>(scrolled), view);
    show_all(scrolled);

    // The handle stands for the scrolled window, since that is what gets placed and sized; the
    // signal and the font belong to objects inside it.
    record(scrolled, {"list", width, height, true, SIGNAL_CHANGED, selection, view});
    kov_put(kov_container, kov_handle(scrolled), kov_handle(selection));
    kov_put(kov_data_widget, kov_handle(scrolled), kov_handle(store));
    return kov_handle(scrolled);
}

namespace {

/* A message dialog's texts are for reading: not selectable, so no text
 * caret shows in them and the focus goes to the dialog's button. */
void read_only_texts(GtkWidget *dialog)
{
    GtkContainer *area = nullptr;
    kov_fn.g_object_get(dialog, "message-area", &area, nullptr);
    if (!area)
        return;
    GList *children = kov_fn.gtk_container_get_children(area);
    for (GList *l = children; l; l = l->next)
        if (kov_fn.g_type_check_instance_is_a(static_cast<GTypeInstance *>(l->data), kov_fn.gtk_label_get_type()))
            kov_fn.gtk_label_set_selectable(static_cast<GtkLabel *>(l->data), KOV_FALSE);
    kov_fn.g_list_free(children);
    kov_fn.g_object_unref(area);
}

/* A button of a message dialog answered: the dialog goes, as closing it
 * does; the handler of kov_on_event runs as well. */
void hide_on_response(GtkWidget *dialog, gint, gpointer) { kov_fn.gtk_widget_hide(dialog); }

} // namespace

kov_widget kov_msgdialog(const char *text, int width, int height, int type, int buttons)
{
    std::string message = "\n" + kov_copy(text);
    if (type > KOV_MESSAGE_OTHER)
        type = KOV_MESSAGE_OTHER;
    if (type < KOV_MESSAGE_INFO)
        type = KOV_MESSAGE_INFO;
    GtkWidget *dialog = kov_fn.gtk_message_dialog_new(nullptr, KOV_DIALOG_DESTROY_WITH_PARENT, type, buttons,
                                                      "%s", message.c_str());
    GtkWindow *w = reinterpret_cast<GtkWindow *>(dialog);
    kov_fn.gtk_window_set_title(w, _("Message"));
    kov_fn.gtk_window_set_position(w, KOV_WIN_POS_CENTER);
    kov_fn.gtk_widget_set_size_request(dialog, kov_scaled(width), kov_scaled(height));
    /* Closing only hides it, so that it can be shown again. */
    kov_fn.g_signal_connect_data(dialog, "delete-event",
                                 reinterpret_cast<GCallback>(kov_fn.gtk_widget_hide_on_delete), nullptr,
                                 nullptr, 0);
    kov_fn.g_signal_connect_data(dialog, "response", reinterpret_cast<GCallback>(hide_on_response), nullptr,
                                 nullptr, 0);
    read_only_texts(dialog);
    record(dialog, {"msgdialog", width, height, true, SIGNAL_RESPONSE, dialog, dialog});
    return kov_handle(dialog);
}

// The toolkit expects a minimum not above the maximum and a step other than 0; the spin button
// starts at the minimum.
kov_widget kov_spin(int width, int height, double minimum, double maximum, double step)
{
    GtkWidget *spin = kov_fn.gtk_spin_button_new_with_range(minimum, maximum, step);
    show(spin);
    record(spin, {"spin", width, height, true, SIGNAL_VALUE_CHANGED, spin, spin});
    return kov_handle(spin);
}

kov_widget kov_image(const char *file, int width, int height)
{
    std::string copy = kov_copy(file);
    // A file that cannot be loaded still yields a widget, showing the toolkit's broken-image icon.
    GtkWidget *image = kov_fn.gtk_image_new_from_file(copy.c_str());
    // An image has no window of its own and receives no mouse events, so the event box around it
    // catches the button presses and is what the handle names.
    GtkWidget *box = kov_fn.gtk_event_box_new();
    kov_fn.gtk_container_add(reinterpret_cast<GtkContainer *>(box), image);
    kov_fn.gtk_widget_queue_draw(image);
    show_all(box);
    record(box, {"image", width, height, true, SIGNAL_BUTTON_PRESS, box, image});
    return kov_handle(box);
}

void kov_place(kov_widget parent, kov_widget widget, int x, int y)
{
    kov_widget container = kov_get(kov_container, parent);
    intptr_t width = kov_get(kov_width, widget);
    intptr_t height = kov_get(kov_height, widget);
    if (table_layout()) {
        kov_fn.gtk_table_attach_defaults(kov_as<GtkTable>(container), widget_of(widget), guint(x),
                                         guint(x + width), guint(y), guint(y + height));
        return;
    }
    kov_fn.gtk_widget_set_size_request(widget_of(widget), kov_scaled(double(width)), kov_scaled(double(height)));
    kov_fn.gtk_fixed_put(kov_as<GtkFixed>(container), widget_of(widget), kov_scaled(x), kov_scaled(y));
}

void kov_set_font(kov_widget widget, const char *description)
{
    std::string copy = kov_copy(description);
    PangoFontDescription *font = kov_fn.pango_font_description_from_string(copy.c_str());
    // The widget must be of a kind that files a font widget, which separators and frames do not.
    // The toolkit copies the description, so it can be freed right after.
    kov_fn.gtk_widget_modify_font(widget_of(kov_get(kov_font_widget, widget)), font);
    kov_fn.pango_font_description_free(font);
    // Filed under the handle the application knows, not under the inner font widget.
    rt_assoc_set(&kov_own_font, kov_key(widget), copy.c_str());
}

void kov_set_letter_spacing(kov_widget label, int points)
{
    PangoAttrList *attributes = kov_fn.pango_attr_list_new();
    if (points != 0)
        kov_fn.pango_attr_list_insert(attributes,
                                      kov_fn.pango_attr_letter_spacing_new(points * KOV_PANGO_SCALE));
    kov_fn.gtk_label_set_attributes(kov_as<GtkLabel>(label), attributes);
    kov_fn.pango_attr_list_unref(attributes);
}
