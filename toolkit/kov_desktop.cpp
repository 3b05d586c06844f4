/* kov_desktop.cpp - the habits of a desktop program beyond the widget
 * vocabulary: keys that a window takes before its focused widget, a
 * pop-up menu on the right mouse button, data offered on the clipboard,
 * dialogs that close on their button, Escape and the window manager, a
 * picture made from bytes in memory, a descriptor watched from the main
 * loop, and the room the screen leaves for a window.
 *
 * Start with kov_on_key. The toolkit's signal handlers here are small
 * trampolines that decode the event and call the application's handler,
 * passed to the toolkit as the connection's data.
 */
#include "toolkit/kov_internal.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

GtkWidget *widget_of(kov_widget w) { return kov_as<GtkWidget>(w); }

/* Key values: the Latin-1 letters and digits lie below 0x100, the keys
 * that are no character (function keys, Return, Escape) from 0xfd00. */
bool latin_or_function_key(guint key) { return key < 0x100 || (key >= 0xfd00 && key <= 0xffff); }

gboolean on_key_press(GtkWidget *, GdkEventKey *event, gpointer data)
{
    auto handler = reinterpret_cast<kov_key_handler>(data);
    guint key = event->keyval;
    /* a layout of another script (Cyrillic, Greek): the key's letter in
     * the keyboard's first layout, as the toolkit's own shortcuts take it */
    if (!latin_or_function_key(key)) {
        guint latin = 0;
        if (kov_fn.gdk_keymap_translate_keyboard_state(kov_fn.gdk_keymap_get_default(), event->hardware_keycode,
                                                       GdkModifierType(event->state), 0, &latin, nullptr, nullptr,
                                                       nullptr) &&
            latin_or_function_key(latin))
            key = latin;
    }
    unsigned modifiers = event->state & (KOV_SHIFT_MASK | KOV_CONTROL_MASK | KOV_MOD1_MASK);
    return handler(kov_fn.gdk_keyval_to_lower(key), modifiers) ? KOV_TRUE : KOV_FALSE;
}

/* A menu that a right click on widgets of one kind pops up. */
struct menu_hook {
    kov_widget menu;
    std::string kind;
};

gboolean on_button_press(GtkWidget *, GdkEventButton *event, gpointer data)
{
    const menu_hook *hook = static_cast<const menu_hook *>(data);
    if (event->type != KOV_BUTTON_PRESS || event->button != 3)
        return KOV_FALSE;
    gpointer under = nullptr;
    kov_fn.gdk_window_get_user_data(event->window, &under);
    if (!under || hook->kind != kov_kind_of(kov_handle(under)))
        return KOV_FALSE;
    kov_fn.gtk_menu_popup(kov_as<GtkMenu>(hook->menu), nullptr, nullptr, nullptr, nullptr, event->button,
                          event->time);
    return KOV_TRUE;
}

/* What the clipboard holds while we own it: one kind of data. */
struct offer {
    std::string type, data;
};

void give_offer(GtkClipboard *, GtkSelectionData *selection, guint, gpointer data)
{
    const offer *o = static_cast<const offer *>(data);
    kov_fn.gtk_selection_data_set(selection, kov_fn.gdk_atom_intern(o->type.c_str(), KOV_FALSE), 8,
                                  reinterpret_cast<const guchar *>(o->data.data()), static_cast<gint>(o->data.size()));
}

void forget_offer(GtkClipboard *, gpointer data) { delete static_cast<offer *>(data); }

/* A dialog's closing, by any road, comes as a response (the toolkit's
 * dialog answers a delete event with one) and goes to its handler, which
 * decides what becomes of the dialog: the toolkit does not destroy it. */
void on_dialog_response(GtkWidget *, gint, gpointer data) { reinterpret_cast<kov_handler>(data)(); }
gboolean keep_on_delete(GtkWidget *, gpointer, gpointer) { return KOV_TRUE; }

/* A press of the first button at x, y of a picture. */
gboolean on_picture_press(GtkWidget *, GdkEventButton *event, gpointer data)
{
    if (event->type != KOV_BUTTON_PRESS || event->button != 1)
        return KOV_FALSE;
    reinterpret_cast<kov_point_handler>(data)(static_cast<int>(std::floor(event->x)),
                                              static_cast<int>(std::floor(event->y)));
    return KOV_TRUE;
}

/* A watched descriptor: its handler. */
struct fd_hook {
    int fd;
    kov_fd_handler handler;
};

gboolean on_fd_ready(GIOChannel *, GIOCondition, gpointer data)
{
    const fd_hook *hook = static_cast<const fd_hook *>(data);
    return hook->handler(hook->fd) ? KOV_TRUE : KOV_FALSE;
}

void forget_fd_hook(gpointer data) { delete static_cast<fd_hook *>(data); }

void connect(void *object, const char *signal, GCallback trampoline, gpointer data)
{
    kov_fn.g_signal_connect_data(object, signal, trampoline, data, nullptr, 0);
}

} // namespace

void kov_on_key(kov_widget window, kov_key_handler handler)
{
    connect(widget_of(window), "key-press-event", reinterpret_cast<GCallback>(on_key_press),
            reinterpret_cast<gpointer>(handler));
}

int kov_has_selection(kov_widget window)
{
    GtkWidget *focus = kov_fn.gtk_window_get_focus(kov_as<GtkWindow>(window));
    if (!focus)
        return 0;
    auto is = [&](GType type) { return kov_fn.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance *>(focus), type); };
    gint start = 0, end = 0;
    if (is(kov_fn.gtk_editable_get_type()))
        return kov_fn.gtk_editable_get_selection_bounds(reinterpret_cast<GtkEditable *>(focus), &start, &end) &&
               start != end;
    if (is(kov_fn.gtk_label_get_type()))
        return kov_fn.gtk_label_get_selection_bounds(reinterpret_cast<GtkLabel *>(focus), &start, &end) &&
               start != end;
    return 0;
}

kov_widget kov_menu(kov_widget window, const char *const labels[], const kov_handler handlers[], int count)
{
    GtkWidget *menu = kov_fn.gtk_menu_new();
    for (int i = 0; i < count; i++) {
        GtkWidget *item = kov_fn.gtk_menu_item_new_with_label(labels[i]);
        kov_fn.gtk_menu_shell_append(reinterpret_cast<GtkMenuShell *>(menu), item);
        kov_fn.g_signal_connect_data(item, "activate", reinterpret_cast<GCallback>(handlers[i]), nullptr, nullptr, 0);
    }
    kov_fn.gtk_menu_attach_to_widget(reinterpret_cast<GtkMenu *>(menu), widget_of(window), nullptr);
    kov_fn.gtk_widget_show_all(menu);
    return kov_handle(menu);
}

void kov_menu_on_right_click(kov_widget window, kov_widget menu, const char *kind)
{
    /* lives as long as the window */
    connect(widget_of(window), "button-press-event", reinterpret_cast<GCallback>(on_button_press),
            new menu_hook{menu, kov_copy(kind)});
}

std::string kov_clipboard_offer(const char *type, const std::string &data)
{
    GtkClipboard *clipboard = kov_fn.gtk_clipboard_get(kov_fn.gdk_atom_intern("CLIPBOARD", KOV_FALSE));
    offer *o = new offer{kov_copy(type), data};
    GtkTargetEntry target = {const_cast<gchar *>(o->type.c_str()), 0, 0};
    /* the toolkit keeps the offer until another program or another offer
     * takes the clipboard, and then lets forget_offer free it */
    if (!clipboard || !kov_fn.gtk_clipboard_set_with_data(clipboard, &target, 1, give_offer, forget_offer, o)) {
        delete o;
        return _("the display gave us no clipboard");
    }
    return "";
}

kov_widget kov_dialog(kov_widget parent, const char *title, kov_handler on_close)
{
    GtkWidget *dialog = kov_fn.gtk_dialog_new();
    kov_fn.gtk_window_set_title(kov_as<GtkWindow>(kov_handle(dialog)), kov_copy(title).c_str());
    if (parent)
        kov_fn.gtk_window_set_transient_for(kov_as<GtkWindow>(kov_handle(dialog)), kov_as<GtkWindow>(parent));
    kov_fn.gtk_window_set_position(kov_as<GtkWindow>(kov_handle(dialog)), KOV_WIN_POS_CENTER);
    kov_fn.gtk_dialog_add_button(reinterpret_cast<GtkDialog *>(dialog), "gtk-close", KOV_RESPONSE_CLOSE);
    /* Escape and the window manager's close come as a delete event, and
     * that as a response */
    connect(dialog, "response", reinterpret_cast<GCallback>(on_dialog_response), reinterpret_cast<gpointer>(on_close));
    connect(dialog, "delete-event", reinterpret_cast<GCallback>(keep_on_delete), nullptr);
    return kov_handle(dialog);
}

void kov_dialog_add(kov_widget dialog, kov_widget widget)
{
    GtkWidget *area = kov_fn.gtk_dialog_get_content_area(kov_as<GtkDialog>(dialog));
    kov_fn.gtk_box_pack_start(reinterpret_cast<GtkBox *>(area), widget_of(widget), KOV_TRUE, KOV_TRUE, 0);
    kov_fn.gtk_widget_show_all(widget_of(widget));
}

std::string kov_picture(const std::string &data, int max_width, int max_height, kov_point_handler on_click,
                        kov_widget *picture, double *scale)
{
    GdkPixbufLoader *loader = kov_fn.gdk_pixbuf_loader_new();
    bool read = kov_fn.gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(data.data()), data.size(),
                                               nullptr);
    read = kov_fn.gdk_pixbuf_loader_close(loader, nullptr) && read;
    GdkPixbuf *whole = read ? kov_fn.gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    int width = whole ? kov_fn.gdk_pixbuf_get_width(whole) : 0, height = whole ? kov_fn.gdk_pixbuf_get_height(whole) : 0;
    if (width <= 0 || height <= 0) {
        kov_fn.g_object_unref(loader);
        return _("the picture could not be read");
    }
    double s = std::min({1.0, double(std::max(1, max_width)) / width, double(std::max(1, max_height)) / height});
    GdkPixbuf *shown = s < 1.0 ? kov_fn.gdk_pixbuf_scale_simple(whole, std::max(1, int(std::lround(width * s))),
                                                                std::max(1, int(std::lround(height * s))),
                                                                KOV_INTERP_BILINEAR)
                               : static_cast<GdkPixbuf *>(kov_fn.g_object_ref(whole));
    kov_fn.g_object_unref(loader);
    if (!shown)
        return _("the picture could not be scaled");
    /* the event box as large as the picture, so a press's place is the
     * picture's pixel */
    GtkWidget *image = kov_fn.gtk_image_new_from_pixbuf(shown);
    kov_fn.g_object_unref(shown);
    GtkWidget *box = kov_fn.gtk_event_box_new();
    kov_fn.gtk_container_add(reinterpret_cast<GtkContainer *>(box), image);
    GtkWidget *middle = kov_fn.gtk_alignment_new(0.5f, 0.5f, 0.0f, 0.0f);
    kov_fn.gtk_container_add(reinterpret_cast<GtkContainer *>(middle), box);
    if (on_click)
        connect(box, "button-press-event", reinterpret_cast<GCallback>(on_picture_press),
                reinterpret_cast<gpointer>(on_click));
    kov_fn.gtk_widget_show_all(middle);
    *picture = kov_handle(middle);
    kov_put(kov_font_widget, *picture, kov_handle(image)); /* what kov_set_accessible names */
    *scale = double(kov_fn.gdk_pixbuf_get_width(kov_fn.gtk_image_get_pixbuf(reinterpret_cast<GtkImage *>(image)))) /
             width;
    return "";
}

unsigned kov_watch(int fd, kov_fd_handler handler)
{
    GIOChannel *channel = kov_fn.g_io_channel_unix_new(fd);
    /* the hook goes with the watch */
    guint id = kov_fn.g_io_add_watch_full(channel, 0, KOV_IO_IN | KOV_IO_HUP | KOV_IO_ERR, on_fd_ready,
                                          new fd_hook{fd, handler}, forget_fd_hook);
    kov_fn.g_io_channel_unref(channel); /* the watch holds it */
    return id;
}

void kov_unwatch(unsigned id)
{
    if (id)
        kov_fn.g_source_remove(id);
}
