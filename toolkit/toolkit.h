/* toolkit.h - Tazra's GUI toolkit layer: GTK 2 found and bound at run time,
 * a small widget vocabulary addressed by handles, a widget registry of
 * associative arrays, events, one timer and the main loop.
 *
 * Start reading at kov_bind_all (kov_bind.cpp): it finds the GTK, GDK, GLib,
 * GObject, Pango and ATK libraries by probing numbered file names, fills the
 * function table kov_fn from kov_symbols.def and initialises GTK. Every call
 * into the toolkit goes through kov_fn; nothing links the toolkit. Then:
 *   kov_options.cpp   kov_set_option and the layer settings
 *   kov_registry.cpp  the widget registry, kov_key, and the helpers the
 *                     layer's files share
 *   kov_widgets.cpp   the twelve constructors, kov_place, kov_set_font
 *   kov_contents.cpp  kov_get_text / kov_set_text / kov_get_value / kov_set_value
 *   kov_events.cpp    kov_on_event, kov_every, kov_sync, kov_show, kov_run
 *   kov_fit.cpp       the window fitted to the screen, texts to their places
 *   kov_desktop.cpp   keys, right-click menus, the clipboard, dialogs,
 *                     pictures from memory, watched descriptors
 *   kov_access.cpp    accessible names for screen readers, Tab's order
 *   kov_drag.cpp      a widget's data dragged out into other programs
 *   kov_files.cpp     files from outside: a file chooser, files dropped
 *   kov_types.h       the GTK 2 stack's C types that the bound functions use
 *   kov_internal.h    what the layer's own files share
 * Everything runs on the one GUI thread; nothing here is reentrant.
 */
#pragma once

#include "toolkit/kov_types.h"
#include "runtime/runtime.h"

#include <cstdint>
#include <string>

/* ---- the function table ----------------------------------------------------- */

/* Who binds a row of kov_symbols.def, and through which library. */
enum kov_symbol_list {
    KOV_PROBE,
    KOV_GTK,
    KOV_GDK,
    KOV_GOBJECT,
    KOV_GLIB,
    KOV_PANGO,
    KOV_ATK,
    KOV_GLAREA,
    KOV_GLEXT,
    KOV_GL,
    KOV_APP_GTK,
    KOV_APP_GDK,
};

/* One slot per toolkit symbol, of the symbol's exact type, named by the
 * symbol: call kov_fn.gtk_widget_show(w). A slot is null until bound, and
 * binding never clears one. */
struct kov_table {
#define KOV_FN(list, ret, name, params) ret(*name) params;
#define KOV_ALSO(list, name)
#include "toolkit/kov_symbols.def"
#undef KOV_FN
#undef KOV_ALSO
};
extern kov_table kov_fn;

/* One row of kov_symbols.def: its list, its symbol name and the address of
 * its slot in kov_fn. */
struct kov_symbol {
    int list;
    const char *name;
    void *slot;
};
extern const kov_symbol kov_symbols[];
extern const int kov_symbol_count;

/* ---- libraries ------------------------------------------------------------------ */

/* The nine libraries, in the order kov_bind_all searches for them. */
enum kov_library_id {
    KOV_LIB_GTK,
    KOV_LIB_GDK,
    KOV_LIB_GLIB,
    KOV_LIB_GOBJECT,
    KOV_LIB_PANGO,
    KOV_LIB_ATK,
    KOV_LIB_GLAREA,
    KOV_LIB_GLEXT,
    KOV_LIB_OPENGL,
    KOV_LIB_COUNT
};

/* How to find one library. */
struct kov_library {
    const char *key;       /* for kov_library_name; null for OpenGL */
    const char *prefix;    /* Linux file name without its number: "libgtk-x11-2.0.so." */
    const char *darwin[2]; /* Mac OS X candidates; the second may be null */
    const char *probe;     /* a symbol the library must export */
    void *probe_slot;      /* where the probe's address goes in kov_fn */
    const char *missing;   /* the line printed when it is not found; null: optional */
};
extern const kov_library kov_libraries[KOV_LIB_COUNT];

/* Finds the library of `record` and binds its probe symbol; the path
 * ("libgtk-x11-2.0.so.0") in the result ring. Sets rt_trap. Tries the
 * numbers 0 to 49; a file that does not open or lacks the probe is skipped.
 * When nothing is found an optional library gives "notfound", any other
 * prints its `missing` line on standard output and ends with status 1 (the start failed).
 * Call it only inside a checked section. */
const char *kov_find_library(const kov_library *record);

/* Finds the libraries, binds the whole table (GTK, GDK, GObject, GLib,
 * Pango; the GL libraries wait for kov_bind_gl), sets the layer
 * settings' start values, initialises GTK without the command line and
 * reads the default font size into kov_font_scale. Returns only when all of
 * it succeeded; a missing library or symbol ends the process with one line
 * on standard output and status 1 (the start failed). Runs as a checked section. */
void kov_bind_all(void);

/* Once after kov_bind_all (later calls return at once): searches
 * GtkGLArea and GtkGLExt, binds each one found and sets kov_canvas to
 * "GLAREA" or "GLEXT" (GLEXT when both), then, when either was found,
 * finds and binds OpenGL. A missing symbol, or a GL library without
 * OpenGL, ends the process as kov_bind_all does. kov_set_option's CANVAS
 * calls it for every GL choice; call it only inside a checked section. */
void kov_bind_gl(void);

/* The path of the library with key "gtk", "gdk", "glib", "gobject",
 * "pango", "atk", "glarea" or "glext", searched anew (probe bound again); the
 * optional ones may give "notfound", any other key "Unknown". Result ring.
 * Runs as a checked section and leaves rt_trap set. */
const char *kov_library_name(const char *key);

/* Opens `path` (lazy, local) and binds every row of `list`, in order.
 * Returns 0, RT_OPEN_LIBRARY when the library does not open or
 * RT_NO_SYMBOL when a symbol is missing; the loader's error text is then
 * still pending for rt_err_message. Reports nothing itself. */
int kov_bind_list(const char *path, int list);

/* ---- layer settings (kov_set_option changes them) -------------------------- */

extern char *kov_layout;        /* the last TABLE line; empty: fixed positions */
extern double kov_base_dpi;     /* BASEXFTDPI's number; 96 */
extern double kov_dpi_scale;    /* Xft resolution / kov_base_dpi; 1 */
extern double kov_font_scale;   /* default font in whole points / 10 */
extern int32_t kov_widget_show; /* non-zero: constructors show new widgets; 1 */
extern char *kov_canvas;        /* "NONE", "GLAREA" or "GLEXT" */
extern int32_t kov_gl_canvas;   /* 1: kov_sync swaps the GL buffers */
extern int32_t kov_gl_freeze;   /* GL_FREEZE's number */
extern int32_t kov_timer_id;    /* source of the kov_every timer, -1: none */

/* Applies one option line: TABLE..., BASEXFTDPI n, NOSCALING, SCALING,
 * WIDGET_SHOW n, FONT description, CANVAS GL|GLAREA|GLEXT|GTK,
 * GL_FREEZE n. The keyword is matched at the start of the line, case
 * counts, first match in that order wins. An unknown line prints
 * "KOVOPTION '<line>' not recognized!" and changes nothing; a missing GL
 * library prints a WARNING line and falls back to plain GTK. Never ends
 * the process. Runs as a checked section. */
void kov_set_option(const char *line);

/* ---- widgets --------------------------------------------------------------- */

/* A widget: the toolkit's object pointer in a pointer-wide integer. 0: none. */
typedef intptr_t kov_widget;

/* An application handler. The toolkit calls it with its own signal or
 * timer arguments, which it ignores; it returns 1 (for a timer: non-zero
 * keeps it running). */
typedef int (*kov_handler)(void);

/* A toolkit object pointer as a handle. */
inline kov_widget kov_handle(const void *object)
{
    return reinterpret_cast<kov_widget>(object);
}

/* A handle as the toolkit's pointer type: kov_as<GtkWindow>(w). */
template <class T>
inline T *kov_as(kov_widget w)
{
    return reinterpret_cast<T *>(w);
}

/* The widget registry (kov_registry.cpp), keyed by kov_key of the handle. Lookups of a widget
 * the layer did not make give 0, and the empty text for kov_kind. */
extern rt_assoc_int kov_width;         /* unscaled width given to the constructor */
extern rt_assoc_int kov_height;        /* unscaled height */
extern rt_assoc_int kov_signal_kind;   /* default signal, 1 "show" .. 8 "set-focus-child" */
extern rt_assoc_int kov_signal_widget; /* the object that emits it */
extern rt_assoc_int kov_fullscreen;    /* windows: 1 while full screen */
extern rt_assoc_int kov_container;     /* windows: their fixed or table; lists: their selection */
extern rt_assoc_int kov_font_widget;   /* the widget kov_set_font changes */
extern rt_assoc_int kov_data_widget;   /* lists: their store */
extern rt_assoc_text kov_kind;         /* "window", "button", ... "image" */

/* The registry key of a widget: its handle in decimal, the whole value, in
 * a temporary. */
const char *kov_key(kov_widget widget);

/* Constructors. Sizes are unscaled units; each new widget is shown at once
 * unless WIDGET_SHOW is 0 (a message dialog never is). Text arguments are
 * copied first, so a temporary may be passed. */

/* A top-level window on a fixed container (not resizable) or, after a
 * TABLE option, on a homogeneous table. Closing it ends the process with
 * status 0. */
kov_widget kov_window(const char *title, int width, int height);
/* A push button; an underscore marks the mnemonic letter. */
kov_widget kov_button(const char *label, int width, int height);
kov_widget kov_check(const char *label, int width, int height);
kov_widget kov_entry(const char *text, int width, int height);
/* A label; the text is shown literally. */
kov_widget kov_mark(const char *text, int width, int height);
/* A text combo box holding `first` as its active item. */
kov_widget kov_combo(const char *first, int width, int height);
/* A horizontal separator. */
kov_widget kov_separator(int width);
kov_widget kov_frame(int width, int height);
/* A one-column list of texts without a header; the handle is the scrolled
 * window that holds it. */
kov_widget kov_list(int width, int height);
/* A message dialog whose text is an empty line and then `text`, shown
 * literally and for reading only (not selectable: no text caret). `type` is
 * clamped to KOV_MESSAGE_INFO .. KOV_MESSAGE_OTHER, `buttons` is the toolkit's
 * buttons type (KOV_BUTTONS_CLOSE: one "Close" button). Closing it, Escape
 * and any of its buttons hide it. Not shown here. */
kov_widget kov_msgdialog(const char *text, int width, int height, int type, int buttons);
kov_widget kov_spin(int width, int height, double minimum, double maximum, double step);
/* An image from a file, inside an event box (the handle) that receives
 * mouse presses. */
kov_widget kov_image(const char *file, int width, int height);

/* Puts `widget` into the window `parent` at x, y with its constructor's
 * size, both scaled; in the TABLE layout x, y and the size count cells and
 * are not scaled. A parent that is not a window made by kov_window gets
 * nothing (the toolkit refuses with a warning). */
void kov_place(kov_widget parent, kov_widget widget, int x, int y);

/* Sets the font of the widget's font part (a button's label, a list's
 * view, an image's image, a frame's label once it has one) from a Pango
 * description such as "DejaVu Sans 22". */
void kov_set_font(kov_widget widget, const char *description);

/* Spaces the letters of a label's text (its font's own spacing plus
 * `points`, which may be below 0; 0 gives the font's own), for whatever
 * text it shows from now on. */
void kov_set_letter_spacing(kov_widget label, int points);

/* ---- what screen readers read (kov_access.cpp) -------------------------------- */

/* Names the widget for assistive technologies (screen readers, through
 * ATK): `name` says what the control is, `description` more about it. A
 * null or empty name leaves the name as it is, a null description the
 * description. A list's tree view takes them, and its column the name as
 * its title; an image's picture takes them. Nothing for a null widget. */
void kov_set_accessible(kov_widget widget, const char *name, const char *description);

/* Makes Tab move through the children of `window`'s fixed or table in the
 * order of the `count` widgets in `order` (null entries skipped); children
 * left out of it are not reached by Tab. */
void kov_set_focus_order(kov_widget window, const kov_widget *order, int count);

/* ---- contents ----------------------------------------------------------------- */

/* The widget's text by kind: a window's title, a button's label, an entry's
 * or label's text, a combo box's active item, a frame's label, a list's
 * selected row, a dialog's text; the empty text otherwise. Result ring. */
const char *kov_get_text(kov_widget widget);
/* Sets it; for a combo box and a list it appends an item (the empty text
 * clears a list). Other kinds: nothing. */
void kov_set_text(kov_widget widget, const char *text);
/* The widget's value by kind: a window's full-screen state, a check
 * button's or a label's selectable state, a combo box's or list's selected
 * index (-1: none), a spin button's value; 0 otherwise. */
int kov_get_value(kov_widget widget);
/* Sets it: full screen on or off, active, selectable, selected index
 * (-1: none for a combo box; a list scrolls the row into sight), spin
 * value. Other kinds: nothing. */
void kov_set_value(kov_widget widget, int value);

/* ---- fitting to the screen -------------------------------------------------- */

/* Before a window of `width` x `height` units is made: when it, with the
 * frame the window manager draws around it, would be larger than the
 * screen's work area (the window manager's, else the whole screen) at the
 * toolkit's resolution, lowers that resolution, and with it kov_dpi_scale
 * and the size of every font, to the highest whole dots per inch at which
 * the window fits. The frame is asked of the window manager
 * (_NET_REQUEST_FRAME_EXTENTS, 400 ms at most); one that does not tell
 * gets an estimate of a third of an inch of title bar and a sixteenth at
 * the sides; a bare X server none, asked nothing. The next kov_window is
 * placed so that its frame stays inside the work area. */
void kov_fit_screen(int width, int height);
/* On a built window of fixed places: every label, button, check button and
 * combo box in the font of all widgets whose text needs more width than it
 * was given widens into the free space on its right (up to the next widget
 * on its rows, the frame around it or the window's edge); if a text still
 * lacks room, that font steps down by half points (not below 6) until
 * every text fits. Widgets whose font was set with kov_set_font keep it. */
void kov_fit_texts(kov_widget window);
/* Keeps a label's text within its place, now and after each kov_set_text:
 * the label ends where a widget placed after it covers it, the text wraps
 * at its width where it must, and its font (the one given with
 * kov_set_font, or its current one) steps down by half points (not below
 * 6) until the text fits its width and height; a text that fits no size so
 * steps down again with its lines closer together (0.85 of the font's line
 * height). */
void kov_fit_label(kov_widget label);
/* A message dialog made by kov_msgdialog: its text keeps its own line
 * breaks, and the dialog grows to the size its text needs (within the work
 * area; a text too big for it gets a smaller font). */
void kov_fit_dialog(kov_widget dialog);
/* The room the screen's work area leaves for the contents of `window`
 * (0: a window to come) with the window manager's frame around it, in
 * pixels: the frame it has once shown, else the main window's. */
void kov_work_room(kov_widget window, int *width, int *height);
/* Moves a window, at the size it asks for, with the window manager's
 * frame around it, to the middle of the work area. */
void kov_center_in_work_area(kov_widget window);
/* An image made by kov_image: a picture larger than the widget's size at
 * the current scale is shown scaled down to fit it, its aspect kept; the
 * file is not touched. Smaller pictures and animations that fit stay as
 * they are. */
void kov_fit_image(kov_widget image);

/* ---- events and main loop --------------------------------------------------- */

/* Connects `handler` to the widget's default signal ("clicked" for buttons
 * and check buttons, "changed" of a list's selection, ...). A widget
 * without one (label, separator, frame, or one the layer did not make)
 * prints "WARNING: Cannot setup callback for kov_widget!" and ends the
 * process with status 1 (the start failed). Connecting twice runs the
 * handler twice. */
void kov_on_event(kov_widget widget, kov_handler handler);

/* Makes `handler` the one periodic timer, every `ms` milliseconds, replacing
 * the previous one; it keeps running while the handler returns non-zero. */
void kov_every(int ms, kov_handler handler);

/* Dispatches every pending toolkit event without waiting, then swaps the
 * GL buffers when a GL canvas is in use and a GL drawing area exists. */
void kov_sync(void);

/* Shows the widget and all its children. */
void kov_show(kov_widget widget);

/* Enters the toolkit's main loop; returns only if the loop is quit. */
void kov_run(void);

/* The current GL drawing area for kov_sync; 0 while there is none. */
extern kov_widget kov_gl_area;

/* ---- the habits of a desktop program (kov_desktop.cpp) ---------------------- */

/* Modifier bits that a key handler is given. */
enum { KOV_KEY_SHIFT = 1 << 0, KOV_KEY_CONTROL = 1 << 2, KOV_KEY_ALT = 1 << 3 };
/* Keys that are no letter, as a key handler is given them. */
enum { KOV_KEY_RETURN = 0xff0d, KOV_KEY_ESCAPE = 0xff1b, KOV_KEY_F1 = 0xffbe };

/* A key handler: the key (a letter in lower case, a digit, or one of the
 * KOV_KEY_ values) and the modifiers held (KOV_KEY_SHIFT | KOV_KEY_CONTROL
 * | KOV_KEY_ALT; Caps Lock and Num Lock are not counted). It returns 1
 * when it took the key, 0 to let the window's focused widget have it. */
typedef int (*kov_key_handler)(unsigned key, unsigned modifiers);

/* A handler of a place in a picture, in the picture's pixels as shown. */
typedef int (*kov_point_handler)(int x, int y);

/* Gives every key pressed in `window` to `handler` first. Under a layout of
 * another script, a letter key counts as the letter that the keyboard's
 * first layout has there, as the toolkit's own shortcuts do. */
void kov_on_key(kov_widget window, kov_key_handler handler);

/* 1 when the widget that has the focus in `window` (an entry, a spin
 * button, a selectable label) has text selected that the toolkit would
 * copy; else 0. */
int kov_has_selection(kov_widget window);

/* A pop-up menu for `window` of `count` items: choosing labels[i] runs
 * handlers[i]. Shown only by kov_menu_on_right_click. */
kov_widget kov_menu(kov_widget window, const char *const labels[], const kov_handler handlers[], int count);

/* Pops `menu` up under the pointer, in the toolkit's usual way, when the
 * right mouse button is pressed on a widget of `kind` ("image") in
 * `window`. */
void kov_menu_on_right_click(kov_widget window, kov_widget menu, const char *kind);

/* Takes a file that came from outside: its local path (empty when it is
 * none) and, for a drop, the URI it came as. */
typedef void (*kov_file_handler)(const std::string &path, const std::string &uri);

/* Shows a file chooser over `parent` titled `title` that offers the files
 * matching the shell pattern `pattern` (a filter called `filter_name`),
 * in the directory `folder` (empty, or one that is none: the chooser's
 * own choice). When a file is opened, the chooser is gone before
 * `on_chosen` gets its path; Cancel, Escape or a close only take the
 * chooser away. Returns it. */
kov_widget kov_choose_file(kov_widget parent, const char *title, const char *filter_name, const char *pattern,
                           const std::string &folder, kov_file_handler on_chosen);

/* Makes `window` take files dropped onto it (a URI list): `on_drop` gets
 * the first one's local path, or the empty text and its URI when it names
 * no local file. */
void kov_on_file_drop(kov_widget window, kov_file_handler on_drop);

/* Offers a copy of `data` on the clipboard as the MIME type `type`
 * ("image/png") until another offer or another program takes the
 * clipboard; we keep it meanwhile, so what was copied is what is pasted.
 * The empty text, or why not. */
std::string kov_clipboard_offer(const char *type, const std::string &data);

/* A dialog titled `title` above `parent` (0: none) with a Close button;
 * that button, Escape and the window manager's close run `on_close`,
 * which decides what becomes of it (hide or destroy it). Not shown. */
kov_widget kov_dialog(kov_widget parent, const char *title, kov_handler on_close);
/* Adds `widget` (shown) below what the dialog holds, above its button. */
void kov_dialog_add(kov_widget dialog, kov_widget widget);

/* A widget that shows the picture (PNG, GIF ...) whose bytes are `data`,
 * scaled down into max_width x max_height pixels when larger, its aspect
 * kept, centred in the room it is given; a press of the first mouse
 * button on it gives `on_click` (may be null) the place in the picture as
 * shown. The widget in *picture and the scale it is shown at (1 or less)
 * in *scale; the empty text, or why no picture could be made. */
std::string kov_picture(const std::string &data, int max_width, int max_height, kov_point_handler on_click,
                        kov_widget *picture, double *scale);

/* A handler of a descriptor that can be read (or has reached its end). */
typedef int (*kov_fd_handler)(int fd);

/* Calls `handler` with `fd` from the main loop whenever `fd` can be read
 * or has reached its end, until the handler returns 0; the watch's id. */
unsigned kov_watch(int fd, kov_fd_handler handler);
/* Ends a watch of kov_watch that is still running (0: none). */
void kov_unwatch(unsigned id);

/* ---- dragging out into other programs (kov_drag.cpp) ------------------------- */

/* What a drag source's handler is asked for: the bytes of the source's
 * type, or the absolute path of a file that holds them. */
enum kov_drag_want { KOV_DRAG_BYTES, KOV_DRAG_FILE };

/* A drag source's handler: puts what `want` asks for into *data and
 * returns 1, or returns 0 when it has none (the drop then gets nothing). */
typedef int (*kov_drag_handler)(int want, std::string *data);

/* Makes `widget` (an image of kov_image, or another widget with a window
 * of its own) a drag source: a drag with the first mouse button offers
 * other programs `type` ("image/png"), as its bytes, and "text/uri-list",
 * the file:// URI of a file that holds them, to be copied (a drop never
 * moves the file). What a drop asks for comes from `handler` then. An
 * image's picture, made small, goes with the pointer. Lasts as long as
 * the widget; nothing for a null widget or handler. */
void kov_drag_source(kov_widget widget, const char *type, kov_drag_handler handler);
