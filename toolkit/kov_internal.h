/* kov_internal.h - helpers shared by the toolkit layer's own files; not
 * part of its interface (toolkit.h is).
 */
#pragma once

#include "toolkit/toolkit.h"
#include "runtime/rt_i18n.h"

#include <string>

/* ---- the registry and the shared helpers (kov_registry.cpp) ---------------- */

/* The registry value of `array` for `widget`, 0 when nothing is stored. */
intptr_t kov_get(rt_assoc_int &array, kov_widget widget);
/* Stores `value` for `widget`. */
void kov_put(rt_assoc_int &array, kov_widget widget, intptr_t value);
/* The widget type key of `widget`, the empty text for none. */
const char *kov_kind_of(kov_widget widget);

/* Widgets whose font the application set with kov_set_font: the font
 * description text, kept so that fitting starts from it. */
extern rt_assoc_text kov_own_font;

/* A unit size or position in pixels at the current scale (as kov_place):
 * the nearest integer, an exact half to the even neighbour, held to the
 * 32-bit range. */
int kov_scaled(double v);

/* A text the toolkit allocated for us, copied into the result ring and
 * released (GLib allocates with the system allocator). Null gives the empty
 * text. */
const char *kov_take_text(char *text);

/* A private copy of a caller's text; null counts as empty. */
inline std::string kov_copy(const char *text)
{
    return text ? std::string(text) : std::string();
}

/* ---- the options and the binding (kov_options.cpp, kov_bind.cpp) ---------- */

/* A decimal number at the start of `text` after leading blanks; 0 when the
 * text does not begin with one, and for infinities and NaN. */
double kov_number(const char *text);
/* Its integer part, cut toward zero and held to the 32-bit range. */
int32_t kov_whole(double x);

/* The default font size in whole points divided by 10, from the toolkit's
 * "gtk-font-name"; a font without a size counts as 10 points. */
double kov_default_font_scale(void);

/* The font of all widgets, as the FONT option or the fitting of texts last
 * set it; empty until then. */
extern std::string kov_widget_font;
/* Gives every widget `font` (a Pango font description text) through a
 * resource style that matches all widgets, and remembers it. */
void kov_set_widget_font(const std::string &font);

/* ---- fitting (kov_fit.cpp) ------------------------------------------------- */

/* Keeps a fitted label's text within its place (kov_fit_label), after its
 * text changed; nothing for other widgets. */
void kov_refit_label(kov_widget label);

/* A window of `width` x `height` pixels about to be shown: when the toolkit
 * would centre it on the screen so that it or the window manager's frame
 * around it reaches out of the work area that kov_fit_screen found, or
 * comes within a sixteenth of an inch of its edge, it is placed in the
 * middle of the work area instead. Nothing before kov_fit_screen. */
void kov_keep_in_work_area(GtkWindow *window, int width, int height);
