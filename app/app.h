/* app.h - the logo maker: start-up, main window, rendering chain, Create,
 * Save and Exit, and the command-line twin tazra-render.
 *
 * Start reading at app_main (app_startup.cpp), which takes the process from
 * its first instruction to the toolkit's main loop. The files:
 *   app_startup.cpp  app_main and the information text
 *   app_files.cpp    links, real paths, the stage directory, the user's dirs
 *   app_window.cpp   the main window, its refresh timer and help dialog
 *   app_render.cpp   app_settings, font identification, the ImageMagick chain
 *   app_create.cpp   the Create handler and the sounds
 *   app_save.cpp     Save, Exit, time stamps
 *   ../cli/          tazra-render, the command-line twin
 */
#pragma once

#include "../runtime/runtime.h"

/* ---- globals set by start-up -------------------------------------------- */

extern char *app_command_line;   /* argv joined by blanks */
extern long app_window_width;    /* 500 */
extern long app_window_height;   /* 472 */
extern char *app_name;           /* "Tazra" */
extern long app_chime_len;       /* length of "which mpg123" output, 0: no sounds */
extern char *app_home;           /* $HOME, empty when unset */
extern char *app_font_list;      /* ImageMagick font names, each followed by "|" */
extern rt_text_array app_fonts;  /* app_font_list split at "|" */
extern long app_font_count;      /* elements of app_fonts (the empty last one included) */
extern char *app_user_dir;       /* $HOME/tazra */
extern char *app_log_dir;        /* $HOME/tazra/log */
extern char *app_stage_dir;      /* private directory of the stage files and the result link */

/* ---- the settings record ------------------------------------------------ */

/* The one record of the current logo settings and of what the last Create
 * made. Text fields are text variables (assign with rt_assign); a text that
 * was never set is empty. */
struct app_settings_record {
    char *font_name;      /* family selected in the font list, trimmed */
    long width;           /* requested size, 48..800 */
    char *width_text;
    long height;
    char *height_text;
    char *text;           /* text of the entry */
    char *light;          /* arrow of the light combo */
    char *compose_method; /* compose method of the 3D effect */
    char *extra_effect;   /* name of the extra effect */
    long use_3d, use_shadow, use_extra;
    char *font_color, *color_3d, *shadow_color; /* #RRGGBB */
    char *preview_font;   /* font description of the preview label */
    /* set by app_render */
    char *im_font;        /* ImageMagick font used by the last Create */
    char *size_text;      /* "400x250" */
    char *rendered_text;  /* text, or "Bad Font?" after a font error */
    char *shadow_offset;  /* "-4+0" for the arrow "←" */
    char *render_error;   /* why the last chain made no new logo, empty when it did */
    char *font_error;     /* what ImageMagick said when it could not draw the text (the
                           * font-error path), empty when it drew it */
    /* set by app_on_create */
    char *image_size;     /* "Image size: 345 x 120" */
};
extern app_settings_record app_settings;

/* ---- start-up (app_startup.cpp, app_files.cpp) ---------------------------- */

/* Start-up from the first instruction to the main loop; returns 0 when the
 * loop ends. */
int app_main(int argc, char **argv);

/* Steps 3 to 5 of start-up: binds the toolkit (kov_bind_all), binds the
 * application's own toolkit functions (any failure is reported with
 * code 3 or 4 and ends the program) and applies the two start-up options. */
void app_start_toolkit(void);

/* Prints the information text and ends (status 0) when app_command_line has
 * more than one word; returns otherwise. */
void app_print_info(void);

/* ln -s (mode 0), ln -sf (mode 1) or ln (other) from source to target; the
 * trimmed output of ln (empty on success), or "Bad source file" when the
 * source does not exist. Result ring. */
const char *app_link(const char *source, const char *target, int mode);

/* readlink (mode 0) or readlink -f (mode 1) of path; the trimmed output, or
 * "Bad file name" when the path does not exist. Result ring. */
const char *app_real_path(const char *path, int mode);

/* Chooses the stage directory (see app_startup.cpp), links the start image
 * to the result link and creates the user's directories. */
void app_prepare_dirs(void);

/* Makes app_stage_dir the user's stage directory: $XDG_RUNTIME_DIR/tazra or
 * /tmp/tazra-<uid>, mode 0700, accepted only when it is a real directory of
 * ours that nobody else can enter; else a fresh mkdtemp directory. Returns 0,
 * or -1 when no directory could be had. */
int app_stage_open(void);

/* Makes app_stage_dir a fresh private directory of this process:
 * <root>/tazra-render-<pid>-XXXXXX, where root is $XDG_RUNTIME_DIR when it
 * names a directory, else $TMPDIR, else /tmp. Returns 0, or -1 on failure
 * (errno says why). */
int app_stage_private(void);

/* Removes the directories app_stage_private made for processes that have
 * ended (killed before they could clean up): those in the same root, ours,
 * named with a pid that no process has any more. */
void app_stage_sweep(void);

/* Runs the ImageMagick font listing and fills app_font_list, app_fonts and
 * app_font_count. */
void app_load_fonts(void);

/* The path of the stage file `name` ("tst.png", "tazra.png", ...) in the
 * stage directory. Result ring. */
const char *app_stage_path(const char *name);

/* ---- rendering chain (app_render.cpp) ------------------------------------ */

/* The ImageMagick font for a font family of the font list, or
 * "+++ NOT IDENTIFIED +++". Result ring. */
const char *app_identify_font(const char *family);

/* Runs the chain on app_settings and points the result link at the result.
 * Returns 1 when a new logo stands behind the link, 0 when none was made;
 * app_settings.render_error then says why. A stage that fails after the
 * base image leaves the link on the last stage that was written; the result
 * is 1 then and render_error names the stage that failed. */
int app_render(void);

/* Closes the console report of a Create: asks `file` for the size of the
 * image behind the result link, prints "Image size:     " + size and the line
 * of 50 "-", sets app_settings.image_size to "Image size: " + size and
 * returns the size ("345 x 120"). Result ring. */
const char *app_report_image_size(void);

/* The text escaped so that ImageMagick's label: reader shows it exactly as
 * typed (percent and backslash escapes, entities, a leading "@" and a
 * trailing "[...]" made literal). Result ring. */
const char *app_label_literal(const char *text);

/* The font that draws "Bad Font?" after a font error: FreeMonospaced when
 * ImageMagick lists it, else a listed monospaced font, else the first
 * listed font. Result ring. */
const char *app_fallback_font(void);

/* ---- main window, Create, Save (app_window.cpp, app_create.cpp, app_save.cpp) */

/* The main window's parts that Create and Save use, as widget handles
 * (kov_widget of the toolkit layer: a pointer-wide integer). */
extern intptr_t app_main_window;  /* the window; Create places its images in it */
extern intptr_t app_status_label; /* under the image area: font count, sizes, failures */
extern intptr_t app_image_widget; /* the one image widget the image area shows at rest */
extern intptr_t app_help_dialog;  /* hidden until "Help" */

/* Where Save and the time stamps take the time from: time(nullptr), or a
 * fixed clock that a test sets. */
extern time_t (*app_save_clock)(void);

/* The line of 50 "-" that closes every console report. */
extern const char *const app_dashes;

void app_build_main_window(void);
void app_read_settings(void);
int app_on_timer(void);
int app_on_help(void);
const char *app_color_text(const char *which);
int app_on_create(void);
void app_play_sound(const char *name);
int app_on_save(void);
[[noreturn]] int app_on_exit(void);
const char *app_date_stamp(void);
const char *app_time_stamp(void);
