/* kov_files.cpp - files that come to the window from outside: a file
 * chooser that opens one file, and files dropped onto a window.
 *
 * The chooser is no nested main loop: it is shown, and its response
 * (Open, Cancel, Escape, the window manager's close) destroys it and hands
 * the chosen file on, so the program's handlers never run inside a dialog
 * that is still open. A drop hands on the first file of the URI list as
 * the toolkit reads a file URI (its escapes undone), a file of this
 * machine only.
 */
#include "toolkit/kov_internal.h"

#include <string>

#include <unistd.h>

namespace {

GtkWidget *widget_of(kov_widget w) { return kov_as<GtkWidget>(w); }

void connect(void *object, const char *signal, GCallback trampoline, gpointer data)
{
    kov_fn.g_signal_connect_data(object, signal, trampoline, data, nullptr, 0);
}

/* GtkResponseType */
const gint response_cancel = -6, response_accept = -3;

/* The chooser's response: the file chosen, when Open was pressed, goes to
 * the handler after the chooser is gone. */
void on_chooser_response(GtkDialog *dialog, gint response, gpointer hook)
{
    auto on_chosen = reinterpret_cast<kov_file_handler>(hook);
    std::string path;
    if (response == response_accept) {
        gchar *name = kov_fn.gtk_file_chooser_get_filename(reinterpret_cast<GtkFileChooser *>(dialog));
        path = name ? name : "";
        kov_fn.g_free(name);
    }
    kov_fn.gtk_widget_destroy(reinterpret_cast<GtkWidget *>(dialog));
    if (!path.empty())
        on_chosen(path, "");
}

/* True for the host part of a file URI that names this machine: none,
 * "localhost" or our own name. */
bool on_this_host(const char *host)
{
    char own[256] = {};
    if (!host || !*host || std::string(host) == "localhost")
        return true;
    return gethostname(own, sizeof own - 1) == 0 && std::string(host) == own;
}

void on_file_dropped(GtkWidget *, GdkDragContext *, gint, gint, GtkSelectionData *data, guint, guint, gpointer hook)
{
    auto on_drop = reinterpret_cast<kov_file_handler>(hook);
    gchar **uris = data ? kov_fn.gtk_selection_data_get_uris(data) : nullptr;
    if (!uris || !uris[0]) {
        kov_fn.g_strfreev(uris);
        return;
    }
    std::string uri = uris[0];
    gchar *host = nullptr;
    gchar *name = kov_fn.g_filename_from_uri(uris[0], &host, nullptr);
    std::string path = name && on_this_host(host) ? name : "";
    kov_fn.g_free(name);
    kov_fn.g_free(host);
    kov_fn.g_strfreev(uris);
    on_drop(path, uri);
}

} // namespace

kov_widget kov_choose_file(kov_widget parent, const char *title, const char *filter_name, const char *pattern,
                           const std::string &folder, kov_file_handler on_chosen)
{
    /* the button list ends in a null pointer of pointer size */
    GtkWidget *chooser = kov_fn.gtk_file_chooser_dialog_new(
        kov_copy(title).c_str(), parent ? kov_as<GtkWindow>(parent) : nullptr, 0 /* GTK_FILE_CHOOSER_ACTION_OPEN */,
        "gtk-cancel", response_cancel, "gtk-open", response_accept, static_cast<const char *>(nullptr));
    GtkFileChooser *files = reinterpret_cast<GtkFileChooser *>(chooser);
    GtkFileFilter *filter = kov_fn.gtk_file_filter_new();
    kov_fn.gtk_file_filter_set_name(filter, kov_copy(filter_name).c_str());
    kov_fn.gtk_file_filter_add_pattern(filter, pattern);
    kov_fn.gtk_file_chooser_add_filter(files, filter); /* the chooser owns it now */
    if (!folder.empty())
        kov_fn.gtk_file_chooser_set_current_folder(files, folder.c_str());
    kov_fn.gtk_dialog_set_default_response(reinterpret_cast<GtkDialog *>(chooser), response_accept);
    kov_fn.gtk_window_set_modal(reinterpret_cast<GtkWindow *>(chooser), KOV_TRUE);
    connect(chooser, "response", reinterpret_cast<GCallback>(on_chooser_response),
            reinterpret_cast<gpointer>(on_chosen));
    /* Escape and the window manager's close come as a response too */
    kov_fn.gtk_widget_show_all(chooser);
    return kov_handle(chooser);
}

void kov_on_file_drop(kov_widget window, kov_file_handler on_drop)
{
    static GtkTargetEntry uri_list = {const_cast<gchar *>("text/uri-list"), 0, 0};
    kov_fn.gtk_drag_dest_set(widget_of(window), 7 /* GTK_DEST_DEFAULT_ALL */, &uri_list, 1, KOV_ACTION_COPY);
    connect(widget_of(window), "drag-data-received", reinterpret_cast<GCallback>(on_file_dropped),
            reinterpret_cast<gpointer>(on_drop));
}
