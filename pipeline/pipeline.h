/* pipeline.h - the logo maker's pipeline, shared by the window (tazra) and
 * tazra-render, and needing no toolkit: the choices a logo is made of, the
 * settings and the record of the last logo, the stage directory and its
 * links, the ImageMagick font list, the rendering chain, the save-log
 * line's format and the safe publishing of a finished file.
 *
 * Start reading at app_render (app_render.cpp). The files:
 *   app_choices.def  the effects, compose methods and light arrows
 *   app_choices.cpp  their tables and the checks of a chosen value
 *   app_files.cpp    links, real paths, the stage directory, the user's dirs
 *   app_render.cpp   font identification and the ImageMagick chain
 *   app_log.cpp      the save-log line: writing and reading it
 *   app_publish.cpp  a finished file copied under its name, whole or not at all
 *   app_early.cpp    commands started early and collected later
 */
#pragma once

#include "app_text.h"
#include "runtime.h"

#include <signal.h>

#include <string>

/* ---- globals of the pipeline (set by start-up or tazra-render) ----------- */

extern char *app_home;           /* $HOME, empty when unset */
extern char *app_font_list;      /* ImageMagick font names, each followed by "|" */
extern rt_text_array app_fonts;  /* app_font_list split at "|" */
extern long app_font_count;      /* elements of app_fonts (the empty last one included) */
extern char *app_user_dir;       /* $HOME/tazra */
extern char *app_log_dir;        /* $HOME/tazra/log */
extern char *app_stage_dir;      /* this program's own directory of stage files and the result link */

/* ---- the choices (app_choices.def) --------------------------------------- */

enum app_effect_kind { APP_EFFECT_PLAIN, APP_EFFECT_OVERLAY, APP_EFFECT_REFLECTION };
struct app_effect {
    const char *name;
    app_effect_kind kind;
    const char *arguments; /* ImageMagick arguments; see app_choices.def */
};
struct app_light {
    const char *arrow;  /* the arrow character of the combo box */
    const char *offset; /* the shadow's offset, as "+X+Y" for -shadow */
    const char *name;   /* the direction's word, for tazra-render */
};

/* The rows of app_choices.def in their order, and the index of the row the
 * window starts on. */
extern const app_effect app_effects[];
extern const int app_effect_count, app_effect_default;
extern const char *const app_compose_methods[];
extern const int app_compose_count, app_compose_default;
extern const app_light app_lights[];
extern const int app_light_count, app_light_default;

/* The effect of that name, or null. */
const app_effect *app_find_effect(const std::string &name);

/* The light whose arrow or name is `value`, or null. */
const app_light *app_find_light(const std::string &value);

/* The sizes a logo may be requested in, each way, in pixels. */
const long app_size_min = 48, app_size_max = 800;

/* Checks of a value given for a setting; `what` names where it came from
 * (an option, a log field). Each returns the empty text and stores the
 * value taken, or a message "bad <what> '<value>': give ...", which
 * app_bad_value makes (with the value made safe to show). */
std::string app_bad_value(const std::string &what, const std::string &value, const std::string &allowed);
std::string app_check_size(const std::string &value, const std::string &what, long *width, long *height);
std::string app_check_color(const std::string &value, const std::string &what, std::string *color);
std::string app_check_flag(const std::string &value, const std::string &what, long *flag);
std::string app_check_light(const std::string &value, const std::string &what, std::string *arrow);
std::string app_check_compose(const std::string &value, const std::string &what);
std::string app_check_effect(const std::string &value, const std::string &what);

/* ---- the settings and the last logo --------------------------------------- */

/* The fields of a settings record: TEXT(name) for a text variable, NUMBER(name)
 * for an integer.
 *   font_name       family selected in the font list, trimmed
 *   width, height   requested size, 48..800, and their decimal texts
 *   text            text of the entry
 *   light           arrow of the light combo
 *   compose_method  compose method of the 3D effect
 *   extra_effect    name of the extra effect
 *   use_3d, use_shadow, use_extra  the three check buttons, 0 or 1
 *   font_color, color_3d, shadow_color  #RRGGBB
 *   preview_font    font description of the preview label */
#define APP_SETTINGS_FIELDS(TEXT, NUMBER)                                                                   \
    TEXT(font_name) NUMBER(width) TEXT(width_text) NUMBER(height) TEXT(height_text) TEXT(text) TEXT(light) \
    TEXT(compose_method) TEXT(extra_effect) NUMBER(use_3d) NUMBER(use_shadow) NUMBER(use_extra)           \
    TEXT(font_color) TEXT(color_3d) TEXT(shadow_color) TEXT(preview_font)

/* The inputs of a logo: what the controls hold (the window's refresh keeps
 * app_settings on them), or what tazra-render was given. Text fields are
 * text variables (assign with rt_assign); a text never set is empty. */
struct app_settings_record {
#define APP_TEXT_FIELD(name) char *name;
#define APP_NUMBER_FIELD(name) long name;
    APP_SETTINGS_FIELDS(APP_TEXT_FIELD, APP_NUMBER_FIELD)
#undef APP_TEXT_FIELD
#undef APP_NUMBER_FIELD
};
extern app_settings_record app_settings;

/* A logo that the chain made, and the inputs that made it. A stage that
 * failed is recorded as off (the logo does not show it), so the record
 * always describes the picture. */
struct app_logo_record {
    app_settings_record inputs;
    char *im_font;       /* ImageMagick font used */
    char *size_text;     /* "400x250"; empty: no logo made yet */
    char *rendered_text; /* the text, or "Bad Font?" after a font error */
    char *shadow_offset; /* the light arrow's offset (app_lights) */
    char *image_size;    /* "Image size: 345 x 120", set by app_report_image_size */
};

/* What the last successful run of the chain made: the logo behind the
 * result link. Only app_render and app_report_image_size write it. */
extern app_logo_record app_last_logo;

/* Why the last run of the chain made no new logo, or which stage of it
 * failed; empty when it made the whole logo. */
extern char *app_render_error;

/* Non-zero: app_render runs the staged chain only, one convert per stage,
 * each reading the stage file before it (the chain as its command lines
 * read one by one). Zero (the default): the base image and the effects
 * run in one convert when it draws them all, with the same stage files and
 * the same pixels, and the staged chain runs only when that one command
 * said anything or left a stage unwritten. */
extern int app_render_staged;

/* What ImageMagick said when it could not draw the text in the family's
 * font in the last run of the chain (the logo then shows "Bad Font?"),
 * empty when it drew it. */
extern char *app_font_error;

/* Copies every field of `from` into `to` (texts duplicated). */
void app_copy_settings(app_settings_record *to, const app_settings_record *from);
void app_copy_logo(app_logo_record *to, const app_logo_record *from);

/* Frees the texts of the record and zeroes it. */
void app_clear_settings(app_settings_record *record);
void app_clear_logo(app_logo_record *record);

/* ---- files (app_files.cpp) ------------------------------------------------ */

/* ln -s (mode 0), ln -sf (mode 1) or ln (other) from source to target; the
 * trimmed output of ln (empty on success), or "Bad source file" when the
 * source does not exist. Result ring. */
const char *app_link(const char *source, const char *target, int mode);

/* readlink (mode 0) or readlink -f (mode 1) of path; the trimmed output, or
 * "Bad file name" when the path does not exist. Result ring. */
const char *app_real_path(const char *path, int mode);

/* Makes app_stage_dir this window's own stage directory: "window-<pid>"
 * inside the user's private directory ($XDG_RUNTIME_DIR/tazra or
 * /tmp/tazra-<uid>, mode 0700, accepted only when it is a real directory of
 * ours that nobody else can enter), else a fresh mkdtemp directory. The
 * directories of windows that no longer run are removed first. The
 * directory is removed when this process ends through exit. Returns 0, or
 * -1 when no directory could be had. */
int app_stage_open(void);

/* Makes app_stage_dir a fresh private directory for tazra-render,
 * "tazra-render-<pid>-XXXXXX" in $XDG_RUNTIME_DIR when it names a
 * directory, else in the temporary directory; the directories of runs that
 * ended without removing theirs (killed) are removed first. Returns 0, or
 * -1 on failure (errno says why). */
int app_stage_private(void);

/* Holds SIGINT, SIGTERM and SIGHUP off while it lives; a stop that comes
 * meanwhile acts when it ends. For the short steps that a stop must not cut
 * in two: making a directory and noting its name, publishing a file,
 * starting a worker. */
struct app_stops_held {
    sigset_t before;
    app_stops_held();
    ~app_stops_held();
};

/* Removes app_stage_dir with every file in it; nothing when there is none. */
void app_stage_remove(void);

/* The prefix of a stage file's draft: the name the one-command chain
 * writes it under until the whole command stood ("draft-tst.png"). */
extern const char *const app_draft_prefix;

/* The path of the stage file `name` ("tst.png", "tazra.png", ...) in the
 * stage directory. Result ring. */
const char *app_stage_path(const char *name);

/* Chooses the stage directory (app_stage_open) and starts linking the start
 * image to the result link (app_early_start); app_prepare_dirs collects it. */
void app_start_stage(void);

/* Collects the link that app_start_stage started, when it is not needed
 * after all, saying nothing. */
void app_drop_stage_start(void);

/* Chooses the stage directory and links the start image to the result link
 * (or collects what app_start_stage started), and creates the user's
 * directories. */
void app_prepare_dirs(void);

/* Runs the ImageMagick font listing and fills app_font_list, app_fonts and
 * app_font_count; collects the listing app_start_font_listings started. */
void app_load_fonts(void);

/* The family names of the font list: fontconfig's (the first name of each,
 * sorted, unique, "\-" as "-"), each followed by a newline; fonts without a
 * family name give no line. Collects the listing app_start_font_listings
 * started. */
std::string app_font_families(void);

/* Starts ImageMagick's and fontconfig's font listings now (app_early_start),
 * for app_load_fonts and app_font_families to collect. */
void app_start_font_listings(void);

/* Collects the started listings that are still running and not needed,
 * saying nothing. */
void app_drop_font_listings(void);

/* ---- commands started early (app_early.cpp) ------------------------------- */

/* A command started by app_early_start: its shell command, its handle for
 * rt_exec_finish (0: not started, it runs when collected) and the
 * descriptor of the nameless file that keeps what it says on standard
 * error. */
struct app_early {
    std::string cmd;
    int handle = 0;
    int said = -1;
};

/* Starts `cmd` through the shell at once (rt_exec_start), its standard
 * error kept in a file without a name. When it cannot be started, it runs
 * at its collection instead. */
app_early app_early_start(const char *cmd);

/* Collects a command of app_early_start: its standard output, as rt_exec
 * returns it, with rt_status set; when it was `needed`, what it said on
 * standard error is written to ours now, after our own buffered lines.
 * Not needed: the output and the messages are dropped (a command that was
 * not started is not run). The record is emptied and its file closed. */
std::string app_early_finish(app_early *e, bool needed);

/* ---- rendering chain (app_render.cpp) -------------------------------------- */

/* The line of 50 "-" that opens and closes every console report. */
extern const char *const app_dashes;

/* The ImageMagick font for a font family of the font list, or
 * "+++ NOT IDENTIFIED +++". Result ring. */
const char *app_identify_font(const char *family);

/* Runs the chain on app_settings and points the result link at the result.
 * Returns 1 when a new logo stands behind the link (app_last_logo then
 * describes it), 0 when none was made (app_last_logo still describes the
 * logo the link names); app_render_error says why. A stage that fails after
 * the base image leaves the link on the last stage that was written; the
 * result is 1 then and app_render_error names the stage that failed. */
int app_render(void);

/* The extra effect `name` on the logo file `source` (the last step of the
 * chain, which app_render takes on its own result) into the stage
 * directory, the result link pointed at it and app_last_logo recording
 * it. For a caller that has made the logo without Extra and wants it with
 * several effects: each needs only its own command. True when the effect
 * made its picture; false when not (app_render_error, when empty, gets
 * why; the link stays on what it named, app_last_logo without Extra). */
bool app_render_extra(const std::string &name, const std::string &source);

/* The extra effect `name` on the logo file `source`, as app_render_extra
 * runs it, with the ImageMagick operations `finish` (may be empty) on its
 * result, written as `format` (an ImageMagick format such as MPC, or empty
 * for the one the name gives) to `path`: for a caller that wants the
 * effect's picture worked on further, in the same command. No result link
 * and no app_last_logo change. True when `path` was written anew; false
 * when not (app_render_error, when empty, gets why). */
bool app_render_extra_into(const std::string &name, const std::string &source, const std::string &finish,
                           const std::string &format, const std::string &path);

/* Closes the console report of a Create: asks `file` for the size of the
 * image behind the result link, prints "Image size:     " + size and the line
 * of 50 "-", sets app_last_logo.image_size to "Image size: " + size and
 * returns the size ("345 x 120"). Result ring. */
const char *app_report_image_size(void);

/* Starts the size query of app_report_image_size now (app_early_start), so
 * that it runs while the caller shows the logo; app_report_image_size
 * collects it. */
void app_start_image_size(void);

/* The text escaped so that ImageMagick's label: reader shows it exactly as
 * typed (percent and backslash escapes, entities, a leading "@" and a
 * trailing "[...]" made literal). Result ring. */
const char *app_label_literal(const char *text);

/* The font that draws "Bad Font?" after a font error: FreeMonospaced when
 * ImageMagick lists it, else a listed monospaced font, else the first
 * listed font. Result ring. */
const char *app_fallback_font(void);

/* ---- the save log (app_log.cpp) --------------------------------------------- */

/* The twelve fields of a log line, in their order. */
enum app_log_field {
    APP_LOG_SIZE, APP_LOG_TEXT, APP_LOG_FONT, APP_LOG_COLOR, APP_LOG_3D, APP_LOG_COLOR_3D, APP_LOG_LIGHT,
    APP_LOG_SHADOW, APP_LOG_COLOR_SHADOW, APP_LOG_COMPOSE, APP_LOG_EXTRA, APP_LOG_EFFECT, APP_LOG_FIELD_COUNT
};

/* The log line of `logo` saved at `path`: the path (without "/root/tazra/")
 * and the twelve fields, ended by a newline. A record of no logo (before
 * the first Create) gives every field empty. */
std::string app_log_line(const std::string &path, const app_logo_record &logo);

/* Reads a log line into `logo` (its inputs, size_text, image_size and
 * rendered_text; the text to render is the logged text) and its file name
 * into `name`, leaving the fields whose bit (1 << app_log_field) is set in
 * `keep` as they are. Returns the empty text, or why the line is none or
 * which value is bad. The path ends at the first "|Requested size: ", the
 * text begins at the first "|Text: " after it, and each later label is the
 * last occurrence before the one that follows, so a text holding "|" or a
 * whole "|Font: " is read back exactly. */
std::string app_log_read(const std::string &line, app_logo_record *logo, std::string *name, unsigned keep);

/* Appends `line` to the log file in one write; the empty text, or why not.
 * A write that the disk cuts short is finished, or, when the rest does not
 * fit either, taken back, so the log never ends in part of a line. */
std::string app_log_append(const std::string &log_file, const std::string &line);

/* ---- publishing a finished file (app_publish.cpp) --------------------------- */

/* Writes all n bytes to fd; false (errno set, ENOSPC for a write that took
 * nothing) when the system took fewer. */
bool app_write_all(int fd, const char *buf, size_t n);

/* The n-th name for `target` (a path or a file name): itself for 1, then
 * "-2", "-3" ... before its extension: tazra_250203-090507-2.png. */
std::string app_numbered_name(const std::string &target, int n);

/* Copies `source` to `target` through a temporary file in the target's
 * directory: written whole, flushed to disk, then given its name, and the
 * directory flushed. With `replace`, the copy replaces what `target` was
 * (a regular file's mode, owner and group carry over, the owner where the
 * system lets us give it);
 * without, a name that holds another file is never taken: the copy gets
 * the first free one of target, then "-2", "-3" ... before its extension
 * (claimed atomically, so two programs never take the same name), and a
 * name that already holds the very same bytes counts as done. Stores the
 * name used in `published`. Returns the empty text, or why not (with the
 * system's reason); nothing is then left behind. */
std::string app_publish(const std::string &source, const std::string &target, bool replace,
                        std::string *published);
