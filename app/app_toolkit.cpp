/* app_toolkit.cpp - start-up steps 3 to 5: the toolkit, the application's
 * own toolkit functions, and the two options every Tazra window is made
 * with.
 *
 * Read app_start_toolkit; bind_own is the open-and-look-up step that the
 * toolkit layer uses for its own table, applied to the application's rows
 * of the symbol list.
 */
#include "app/app.h"
#include "toolkit/toolkit.h"

#include <string>

namespace {

/* Binds the application's rows of `list` through the library of `key`.
 * The application runs unchecked and rt_trap is left set by the library
 * search, so this test is made here, in every mode: a library that does
 * not open or a missing function ends the program with the code's message
 * on standard error and the code as status. */
void bind_own(const char *key, int list)
{
    std::string path = kov_library_name(key);
    int code = kov_bind_list(path.c_str(), list);
    if (code != 0)
        rt_raise(code);
}

/* Makes the toolkit's font map, which reads the font configuration in a
 * thread of its own: that reading then goes on while the start-up
 * commands run instead of holding up the first control that shows a
 * text. A throwaway label's text layout is the toolkit's way to the font
 * map; the label is in no window and shows nowhere. */
void start_font_loading(void)
{
    GtkWidget *label = kov_fn.gtk_label_new(nullptr);
    kov_fn.g_object_unref(kov_fn.gtk_widget_create_pango_layout(label, nullptr));
    kov_fn.gtk_widget_destroy(label);
}

} // namespace

void app_start_toolkit(void)
{
    kov_bind_all();
    bind_own("gtk", KOV_APP_GTK);
    bind_own("gdk", KOV_APP_GDK);
    kov_set_option("BASEXFTDPI 78");
    kov_set_option("FONT DejaVu Sans Regular 13");
    start_font_loading();
}
