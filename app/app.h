/* app.h - the window of the logo maker: start-up, the main window, Create,
 * Save and Exit. The pipeline that both tazra and tazra-render share is in
 * pipeline.h; this header adds what only the window needs, with the
 * toolkit's real widget handles.
 *
 * Start reading at app_main (app_startup.cpp), which takes the process from
 * its first instruction to the toolkit's main loop. The files:
 *   main.cpp         main, which calls app_main
 *   app_startup.cpp  app_main, the start-up globals and the information text
 *   app_toolkit.cpp  the toolkit, the application's own bindings, the options
 *   app_dirs.cpp     the window's stage directory and the user's directories
 *   app_window.cpp   the main window built, with its help dialog
 *   app_controls.cpp the controls as the handlers read them, the refresh
 *   app_create.cpp   the Create handler and the sounds
 *   app_save.cpp     Save, Copy, Exit, time stamps
 *   app_open.cpp     a logo's recipe opened: Open…, a file dropped
 *   app_keys.cpp     the keys and the menu of the image area
 *   app_keys.def     the keys, their handlers and their help lines
 *   app_drag.cpp     the logo dragged out into other programs
 *   app_gallery.cpp  the galleries: every choice of a kind at a glance
 */
#pragma once

#include "pipeline/fonts.h"
#include "pipeline/pipeline.h"
#include "toolkit/toolkit.h"

#include <ctime>
#include <initializer_list>

/* ---- globals set by start-up ---------------------------------------------- */

extern char *app_command_line;   /* argv joined by blanks */
extern char *app_program_path;   /* argv[0] */
extern long app_argument_count;  /* parameters after the program path */
extern long app_window_width;    /* 560 */
extern long app_window_height;   /* 498 */
extern char *app_name;           /* "Tazra" */
extern long app_chime_len;       /* length of "which mpg123" output, 0: no sounds */
extern char *app_home;           /* the home directory (app_home_dir), empty: none */
extern std::string app_home_missing; /* why there is no home directory */
extern char *app_user_dir;       /* ~/tazra: the saved logos; empty without a home */
extern char *app_log_dir;        /* ~/tazra/log: the save log; empty without a home */

/* ---- the window's directories (app_dirs.cpp) ------------------------------- */

/* Makes app_stage_dir this window's own stage directory: "window-<pid>"
 * inside the user's private directory in app_work_root ("tazra" in
 * $XDG_RUNTIME_DIR, else "tazra-<uid>"; mode 0700, accepted only when it is
 * a real directory of ours that nobody else can enter), else a fresh
 * directory. The directories of windows that no longer run are removed
 * first; this one goes when the process ends or stops. The empty text, or
 * why no directory could be had. */
std::string app_stage_open(void);

/* Chooses the stage directory (app_stage_open) and starts linking the start
 * image to the result link (app_early_start); app_prepare_dirs collects it. */
void app_start_stage(void);

/* Collects the link that app_start_stage started, when it is not needed
 * after all, saying nothing. */
void app_drop_stage_start(void);

/* Chooses the stage directory and links the start image to the result link
 * (or collects what app_start_stage started), and creates the user's
 * directories; without a home directory there are none (Save then says
 * why, app_home_missing). */
void app_prepare_dirs(void);

/* ---- start-up (app_startup.cpp, app_toolkit.cpp) ---------------------------- */

/* Start-up from the first instruction to the main loop; returns 0 when the
 * loop ends. */
int app_main(int argc, char **argv);

/* Steps 3 to 5 of start-up: binds the toolkit (kov_bind_all), binds the
 * application's own toolkit functions (any failure is reported with
 * code 3 or 4 and ends the program) and applies the two start-up options.
 * Not called when the program was given parameters: the information text
 * needs no toolkit. */
void app_start_toolkit(void);

/* Prints the information text and ends (status 0) when the program was
 * given any parameter (app_argument_count); returns otherwise. The text
 * names the program by the last path component of app_program_path. */
void app_print_info(void);

/* ---- the main window (app_window.cpp) --------------------------------------- */

/* The image area, where the window shows the start picture, the busy image
 * and the logo: its place and size in the toolkit's unscaled units. */
struct app_area {
    int x, y, width, height;
};
inline constexpr app_area app_image_area = {15, 310, 530, 150};

/* Builds the main window with its controls, fills the font list, makes the
 * help dialog, connects the four buttons and the keys and starts the 400 ms
 * refresh. The window's end, by the window manager or by another program
 * destroying it, ends the process with status 0. Called once, after the
 * toolkit is bound and the directories are made. */
void app_build_main_window(void);

/* ---- the controls, as the handlers use them (app_controls.cpp) --------------- */

/* The main window's parts that Create, Save and the galleries use. */
extern kov_widget app_main_window;  /* the window; Create places its images in it */
extern kov_widget app_status_label; /* under the image area: font count, sizes, failures */
extern kov_widget app_image_widget; /* the one image widget the image area shows at rest */
extern kov_widget app_help_dialog;  /* hidden until "Help" */

/* The controls that the refresh, app_color_text and app_pick_choice read
 * and set; app_build_main_window makes them. */
struct app_window_controls {
    kov_widget font_list, entry, width_spin, height_spin;
    kov_widget font_color, color_3d, shadow_color;
    kov_widget check_3d, compose, check_shadow, light, check_extra, extra;
    kov_widget check_outline, outline_width, outline_color, letter_spacing;
    kov_widget preview;
};
extern app_window_controls app_controls;

/* The status label's own tooltip, while it shows no saved file's name. */
extern const char *const app_status_tooltip;

/* Takes `label`, just made showing `text`, as the preview, and gives it
 * `font` and the letter spacing of app_settings; the refresh then hands it
 * only what changes. */
void app_start_preview(kov_widget label, const std::string &text, const std::string &font);

/* A color button's color changed: the next refresh reads the four colors
 * again. */
void app_colors_changed(void);

/* Reads every control into app_settings: the selected family (trimmed),
 * the size and its texts, the text, the three combo boxes, the check
 * buttons, the outline's width and the letter spacing, and the preview's
 * font description. The colors are read apart (app_read_colors). */
void app_read_settings(void);

/* The refresh, every 400 ms and at the end of Create and Save: reads the
 * controls, brings the preview to their text, font and letter spacing
 * (the outline has no preview), reads the colors
 * again when one changed, pumps pending events. Returns 1, which keeps the
 * timer running. */
int app_on_timer(void);

/* "Help": shows the help dialog; closing it only hides it. Returns 1. */
int app_on_help(void);

/* The color of the "font", "3d", "shadow" or "outline" color button as
 * "#RRGGBB" (each 16-bit channel divided by 256); the empty text for
 * another name. Result ring. */
const char *app_color_text(const char *which);

/* The color of that button (app_color_text) into `field`, or "#000000"
 * when it gave no #RRGGBB text. */
void app_read_color(char **field, const char *which);

/* The four color buttons into app_settings (app_read_color), as Create and
 * the galleries take them. */
void app_read_colors(void);

/* Shows `text` in the status label. Its tooltip names `path` (the file a
 * Save wrote) while the label shows that text; any other text brings back
 * the label's own tooltip. */
void app_show_status(const std::string &text, const std::string &path = "");

/* Names the image area's `image` for screen readers by what it shows: with
 * a logo's `size` ("400 x 129") "Logo, 400 x 129", described by its text,
 * font and what it lacks (app_last_logo); without one "No logo yet", or
 * "No logo" described by `why` when a Create made none. */
void app_describe_logo(kov_widget image, const std::string &size, const std::string &why);

/* The last logo's "Image size: W x H" (the console's and the log's words)
 * as the status line says it, in the user's language. */
std::string app_status_size(void);

/* Makes choice `choice` of the sheet kind `kind` ("effects", "compose",
 * "light") the active item of its combo box and ticks the check button of
 * its effect ("Extra", "3D", "Shadow"). */
void app_pick_choice(const char *kind, int choice);

/* ---- Create, Save (app_create.cpp, app_save.cpp) ---------------------------- */

/* Where Save and the time stamps take the time from: time(nullptr), or a
 * fixed clock that a test sets. */
extern time_t (*app_save_clock)(void);

/* "Create": reads the controls, runs the chain and shows the new logo and
 * its size (with the reason when an effect failed), or keeps the last good
 * logo and says why none was made; "open" and, after a logo, "shuffle"
 * play. A text that draws nothing (app_is_blank_text) runs nothing and
 * asks for one. Returns 1. */
int app_on_create(void);

/* Plays <name>.mp3 of the data directory (app_data_path) in the
 * background through mpg123, its output on /dev/null, when start-up found
 * mpg123; does nothing otherwise. */
void app_play_sound(const char *name);

/* "Save": copies the logo behind the result link to
 * ~/tazra/tazra_YYMMDD-HHMMSS.png ("-2", "-3" ... after another of the
 * same second), appends app_last_logo's log line (none when that name
 * held these bytes already: that Save logged them), plays "chime" and
 * shows the size with " (saved as NAME)". A failure leaves and logs
 * nothing and shows "Save failed: " and why; before the first Create it
 * only asks for one. Returns 1. */
int app_on_save(void);

/* "Copy": the logo on display onto the clipboard as image/png, its bytes
 * as they are; kept there until the next Copy. "Copy failed: " and why
 * when the logo cannot be read or the clipboard had. Before the first
 * Create it only asks for one. Returns 1. */
int app_on_copy(void);

/* Sets every control from the recipe inside the logo file `path` (its
 * save-log line, read and checked as tazra-render reads one) and runs
 * Create. A file without a readable recipe, or one whose settings the
 * window cannot show (a family that is not installed), leaves
 * the controls as they were and says why in the status line ("Open
 * failed: ..."). */
void app_open_recipe(const std::string &path);

/* The rows of the window's font list, one a line (app_controls.cpp): the
 * installed families (app_font_families), the header, the generic names. */
std::string app_font_list_rows(void);

/* "Open…": a file chooser for PNG logos, in ~/tazra where Save puts
 * them; the file opened goes to
 * app_open_recipe. Returns 1. */
int app_on_open(void);

/* Makes the main window take files dropped onto it: the first one goes to
 * app_open_recipe (a URI that names no local file is refused in the
 * status line). */
void app_take_dropped_files(void);

/* "Exit": the galleries' work ended, the goodbye lines (an empty line
 * before and after), then the end with status 0. */
[[noreturn]] int app_on_exit(void);

/* YYMMDD and HHMMSS of the local time now (app_save_clock), each part two
 * digits. Result ring. */
const char *app_date_stamp(void);
const char *app_time_stamp(void);

/* ---- keys and the menu of the image area (app_keys.cpp) ------------------ */

/* The keys, as the help dialog lists them below its text: the rows of
 * app_keys.def, then the menu of the image area. */
extern const char *const app_keys_help;
/* The same in the user's language: what the help dialog shows. */
std::string app_keys_help_text(void);

/* Connects the keys of the main window that app_keys.def gives a handler
 * (Ctrl+C copies the logo only when no text is selected), the menu that
 * a right click on the image area opens ("Effects…", "Compose methods…",
 * "Lights…", "Copy", "Save", "Open…") and the files dropped onto the
 * window (app_take_dropped_files). Called by app_build_main_window. */
void app_build_shortcuts(void);

/* ---- the logo dragged out (app_drag.cpp) ------------------------------------ */

/* Makes `image`, the image area's widget that shows a new logo, a drag
 * source of that logo: image/png, its bytes, and text/uri-list, a file
 * that holds it (the saved logo once app_drag_saved named it, else a copy
 * in the window's stage directory named after its text, which lasts
 * while the window is open). A logo that cannot be read or copied gives
 * the drop nothing and shows "Drag failed: " and why. */
void app_offer_drag(kov_widget image);

/* The name of a drop's copy of a logo of `text`: the text with each "/"
 * and control character as "_", and a leading "." too (it would hide the
 * file), blanks at either end left out, cut between characters to at most
 * 100 bytes, then ".png"; "tazra.png" when nothing of the text is left. */
std::string app_drag_file_name(const std::string &text);

/* Save wrote the logo on display to `path` (with its recipe inside): its
 * drops name that file while it holds what Save wrote and the logo is
 * still on display. */
void app_drag_saved(const std::string &path);

/* ---- the galleries (app_gallery.cpp) --------------------------------------- */

/* The kinds of gallery: the choices of the extra effect, of the 3D
 * effect's compose method, of the shadow's light arrow. */
enum app_gallery_kind { APP_GALLERY_EFFECTS, APP_GALLERY_COMPOSE, APP_GALLERY_LIGHTS };

/* Opens the gallery of `kind` for the settings on the controls (read as
 * Create reads them), closing one that is open first: a dialog with the
 * throbber while every choice of the kind is rendered, in a child process
 * and its workers, then their contact sheet, scaled down to fit the
 * screen. A click on a picture sets
 * its choice (app_pick_choice), closes the dialog and Creates; closing
 * the dialog (its button, Escape, the window manager) stops the work and
 * leaves nothing of it. A blank text or no font opens nothing and says
 * so. Returns 1. */
int app_open_gallery(app_gallery_kind kind);

/* Closes the gallery that is open, if any: the dialog destroyed, its
 * work told to stop (its processes and files go as it stops). */
void app_close_gallery(void);

/* At the window's end: the gallery closed and the work of every gallery
 * waited for until it has stopped and left nothing (its stage
 * directories gone before the window's). */
void app_end_galleries(void);
