/* kov_events.cpp - connecting handlers to widgets' default signals, the one
 * periodic timer, pumping pending events, showing widgets, the main loop.
 *
 * Start with kov_on_event: the constructor filed a signal code and the
 * object that emits it; the code picks the signal name. Handlers are
 * passed to the toolkit as its generic callback type and ignore the
 * signal's arguments. kov_sync is what a long handler calls to keep the
 * window painted; handlers may therefore run nested inside one another.
 */
#include "toolkit/kov_internal.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int32_t kov_timer_id = -1;
kov_widget kov_gl_area = 0;

namespace {

/* Signal names by the codes that the constructors file. */
const char *const signal_names[] = {
    nullptr, "show", "clicked", "activate", "button-press-event",
    "changed", "value-changed", "response", "set-focus-child",
};
constexpr intptr_t signal_count = sizeof signal_names / sizeof signal_names[0];

/* The handler of the layer's timer. */
kov_handler timer_handler = nullptr;

/* Runs the timer's handler. When the handler ends the timer (returns 0)
 * its id is forgotten, so the next kov_every has nothing to remove; a
 * handler that installed a new timer meanwhile keeps the new id. */
gboolean on_timer(gpointer)
{
    int32_t id = kov_timer_id;
    int keep = timer_handler();
    if (!keep && kov_timer_id == id)
        kov_timer_id = -1;
    return keep != 0;
}

} // namespace

void kov_on_event(kov_widget widget, kov_handler handler)
{
    intptr_t code = kov_get(kov_signal_kind, widget);
    if (code <= 0 || code >= signal_count) {
        printf("%s\n", _("WARNING: Cannot setup callback for kov_widget!"));
        fflush(stdout);
        exit(1); /* the start failed */
    }
    kov_fn.g_signal_connect_data(kov_as<void>(kov_get(kov_signal_widget, widget)), signal_names[code],
                                 reinterpret_cast<GCallback>(handler), nullptr, nullptr, 0);
}

void kov_every(int ms, kov_handler handler)
{
    if (kov_timer_id != -1)
        kov_fn.g_source_remove(guint(kov_timer_id));
    timer_handler = handler;
    kov_timer_id = int32_t(kov_fn.g_timeout_add(guint(ms), on_timer, nullptr));
}

void kov_sync(void)
{
    while (kov_fn.gtk_events_pending())
        kov_fn.gtk_main_iteration_do(KOV_FALSE);
    if (kov_gl_canvas != 1 || !kov_gl_area)
        return;
    if (std::string_view(kov_canvas) == "GLAREA") {
        if (kov_fn.gtk_gl_area_swap_buffers)
            kov_fn.gtk_gl_area_swap_buffers(kov_as<GtkGLArea>(kov_gl_area));
    } else if (kov_fn.gtk_widget_get_gl_window && kov_fn.gdk_gl_drawable_swap_buffers &&
               kov_fn.gdk_gl_drawable_gl_end) {
        GdkGLDrawable *drawable =
            reinterpret_cast<GdkGLDrawable *>(kov_fn.gtk_widget_get_gl_window(kov_as<GtkWidget>(kov_gl_area)));
        kov_fn.gdk_gl_drawable_swap_buffers(drawable);
        kov_fn.gdk_gl_drawable_gl_end(drawable);
    }
}

void kov_show(kov_widget widget)
{
    kov_fn.gtk_widget_show_all(kov_as<GtkWidget>(widget));
}

void kov_run(void)
{
    kov_fn.gtk_main();
}
