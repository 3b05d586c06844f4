/* kov_drag.cpp - a widget as the source of a drag into other programs: a
 * file manager, a browser or an image editor takes what is dropped as the
 * bytes of a picture or as the URI of a file that holds them.
 *
 * Read kov_drag_source. The toolkit starts the drag by itself once the
 * pointer moves far enough with the first button held, and asks for the
 * data only when the drop asks for it: give_data, a trampoline that calls
 * the application's handler, passed to the toolkit as the connection's
 * data and freed with the widget.
 */
#include "toolkit/kov_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

/* What each of the two offers is, as the toolkit hands it back (the
 * target's info). */
enum { OFFER_BYTES, OFFER_FILE };

/* The largest side of the picture that goes with the pointer. */
const int icon_side = 128;

struct drag_hook {
    std::string type;
    kov_drag_handler handler;
};

/* A drop asks for one offer: the bytes as the source's type, or a file
 * with them as a one-line URI list. Nothing set: the drop gets nothing. */
void give_data(GtkWidget *, GdkDragContext *, GtkSelectionData *selection, guint info, guint, gpointer data)
{
    const drag_hook *hook = static_cast<const drag_hook *>(data);
    std::string got;
    if (info == OFFER_BYTES) {
        if (hook->handler(KOV_DRAG_BYTES, &got))
            kov_fn.gtk_selection_data_set(selection, kov_fn.gdk_atom_intern(hook->type.c_str(), KOV_FALSE), 8,
                                          reinterpret_cast<const guchar *>(got.data()), static_cast<gint>(got.size()));
        return;
    }
    if (info != OFFER_FILE || !hook->handler(KOV_DRAG_FILE, &got))
        return;
    /* the standard form: file://, every byte outside the plain set
     * escaped as %XX, so that no name can break the list's lines */
    char *uri = kov_fn.g_filename_to_uri(got.c_str(), nullptr, nullptr);
    if (!uri)
        return;
    gchar *uris[] = {uri, nullptr};
    kov_fn.gtk_selection_data_set_uris(selection, uris);
    free(uri); /* GLib allocates with the system allocator */
}

void forget_hook(gpointer data, GClosure *) { delete static_cast<drag_hook *>(data); }

/* The still picture that an image widget shows, at most icon_side on
 * each side, as the picture that follows the pointer; other widgets keep
 * the toolkit's own. */
void set_icon(kov_widget widget)
{
    if (std::string(kov_kind_of(widget)) != "image")
        return;
    GtkImage *image = kov_as<GtkImage>(kov_get(kov_font_widget, widget));
    if (!image || kov_fn.gtk_image_get_storage_type(image) != KOV_IMAGE_PIXBUF)
        return;
    GdkPixbuf *shown = kov_fn.gtk_image_get_pixbuf(image);
    int width = shown ? kov_fn.gdk_pixbuf_get_width(shown) : 0, height = shown ? kov_fn.gdk_pixbuf_get_height(shown) : 0;
    if (width <= 0 || height <= 0)
        return;
    double s = std::min({1.0, double(icon_side) / width, double(icon_side) / height});
    GdkPixbuf *icon = s < 1.0 ? kov_fn.gdk_pixbuf_scale_simple(shown, std::max(1, int(std::lround(width * s))),
                                                               std::max(1, int(std::lround(height * s))),
                                                               KOV_INTERP_BILINEAR)
                              : static_cast<GdkPixbuf *>(kov_fn.g_object_ref(shown));
    if (!icon)
        return;
    kov_fn.gtk_drag_source_set_icon_pixbuf(kov_as<GtkWidget>(widget), icon); /* takes its own reference */
    kov_fn.g_object_unref(icon);
}

} // namespace

void kov_drag_source(kov_widget widget, const char *type, kov_drag_handler handler)
{
    if (!widget || !handler)
        return;
    drag_hook *hook = new drag_hook{kov_copy(type), handler};
    const GtkTargetEntry offers[] = {
        {const_cast<gchar *>(hook->type.c_str()), 0, OFFER_BYTES},
        {const_cast<gchar *>("text/uri-list"), 0, OFFER_FILE},
    };
    /* the toolkit copies the offers; a copy only, so that no drop moves
     * or deletes what it was given */
    kov_fn.gtk_drag_source_set(kov_as<GtkWidget>(widget), KOV_BUTTON1_MASK, offers, 2, KOV_ACTION_COPY);
    set_icon(widget);
    kov_fn.g_signal_connect_data(kov_as<void>(widget), "drag-data-get", reinterpret_cast<GCallback>(give_data), hook,
                                 forget_hook, 0);
}
