/* pipeline.h - the logo maker's pipeline: what the window (tazra) and
 * tazra-render share, needing no toolkit. From a settings record it makes
 * the logo through ImageMagick command lines, in a stage directory of the
 * process's own; it also holds the choices a logo is made of, the save
 * log's line, and publishing a finished file under its name.
 *
 * Start reading at app_render (render.cpp), which turns a settings
 * record into the logo behind the result link, the stages it runs planned
 * by app_plan_chain; the command lines it runs are built in
 * commands.cpp. The files:
 *   choices.def    the effects, compose methods and light arrows
 *   settings.def   the fields of a logo's settings and their defaults
 *   stages.def     the stage files and the result link
 *   work_dirs.def  the work directories, what each holds, who makes it
 *   log_fields.def the twelve fields of a save-log line, each with its setting
 *   log_extras.def the fields after them, logged only away from their defaults
 *   link_modes.def the modes of app_link and app_real_path
 *   choices.cpp    the choices' tables, the checks of a chosen value
 *   settings.cpp   the settings and logo records
 *   stage.cpp      the stage directory, work files, links, real paths
 *   commands.cpp   the chain's plan and its ImageMagick command lines
 *   render.cpp     running the chain
 *   fonts.cpp      the face that draws a logo, its pango: drawing, the
 *                  outline around its letters (fonts.h)
 *   font_cache.cpp what ImageMagick and fontconfig said of the fonts, kept
 *                  between runs (its calls in fonts.h)
 *   log.cpp        the save-log line: writing and reading it
 *   recipe.cpp     the recipe inside a logo: its log line as its comment
 *   publish.cpp    a finished file copied under its name, whole or not at all
 *   early.cpp      commands started now and collected later
 *   tasks.cpp      many logos at once, in workers, reported in order
 *   sheet.cpp      contact sheets of every choice of one kind (sheet.h)
 *   text.cpp       the small helpers (text.h)
 *   i18n.cpp       the translations of what a person reads (i18n.h)
 *   data.cpp       where the data files and the translations are (data.h)
 *
 * A function that can fail returns its reason (empty on success); its
 * results go through pointer parameters. What a function needs comes in
 * through its parameters: the pipeline reads no record of its callers'.
 */
#pragma once

#include "pipeline/i18n.h"
#include "pipeline/sheet.h"
#include "pipeline/text.h"
#include "runtime/runtime.h"

#include <functional>
#include <utility>
#include <string>
#include <vector>

/* ---- the choices (choices.def) --------------------------------------- */

enum app_effect_kind { APP_EFFECT_PLAIN, APP_EFFECT_OVERLAY, APP_EFFECT_REFLECTION };
struct app_effect {
    const char *name;
    app_effect_kind kind;
    const char *arguments; /* ImageMagick arguments; see choices.def */
};
struct app_light {
    const char *arrow;  /* the arrow character of the combo box */
    const char *offset; /* the shadow's offset, as "+X+Y" for -shadow */
    const char *name;   /* the direction's word, for tazra-render */
};

/* The rows of choices.def in their order, and the index of the row the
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

/* The widths an outline may have, and the letter spacings, in pixels. */
const long app_outline_width_min = 1, app_outline_width_max = 20;
const long app_spacing_min = -5, app_spacing_max = 50;

/* "from 48 to 800", as every message and help text says the size range. */
std::string app_size_range(void);

/* The names of the choices, joined by ", " ("atop, xor, ..."); the lights
 * as "up (↑), up-right (↗), ...". */
std::string app_effect_names(void);
std::string app_compose_names(void);
std::string app_light_names(void);

/* Checks of a value given for a setting; `what` names where it came from
 * (an option, a log field). Each returns the empty text and stores the
 * value taken, or a message "bad <what> '<value>': give ...", which
 * app_bad_value makes (with the value made safe to show). */
std::string app_bad_value(const std::string &what, const std::string &value, const std::string &allowed);
std::string app_check_size(const std::string &value, const std::string &what, long *width, long *height);
std::string app_check_color(const std::string &value, const std::string &what, std::string *color);
std::string app_check_flag(const std::string &value, const std::string &what, long *flag);
/* A whole number from `min` to `max`. */
std::string app_check_number(const std::string &value, const std::string &what, long min, long max, long *number);
std::string app_check_light(const std::string &value, const std::string &what, std::string *arrow);
std::string app_check_compose(const std::string &value, const std::string &what);
std::string app_check_effect(const std::string &value, const std::string &what);

/* ---- the settings and the last logo (settings.def, settings.cpp) -- */

/* The inputs of a logo: what the controls hold (the window's refresh keeps
 * app_settings on them), or what tazra-render was given; one field for
 * each row of settings.def. Text fields are text variables (assign
 * with rt_assign); a text never set is empty. */
struct app_settings_record {
#define APP_TEXT(name, default_value) char *name;
#define APP_NUMBER(name, default_value) long name;
#include "pipeline/settings.def"
#undef APP_TEXT
#undef APP_NUMBER
};
extern app_settings_record app_settings;

/* The defaults of a logo's settings (settings.def): the size, the
 * flags, the colors, the choices the window's combo boxes start on, the
 * family tazra-render draws with. Its texts are literals: copy the record
 * (app_copy_settings) before changing it. */
const app_settings_record &app_default_settings(void);

/* A logo that the chain made, and the inputs that made it. A stage that
 * failed is recorded as off (the logo does not show it), and `note` says
 * so, so the record always describes the picture. */
struct app_logo_record {
    app_settings_record inputs;
    char *im_font;       /* ImageMagick font used */
    char *size_text;     /* "400x250"; empty: no logo made yet */
    char *rendered_text; /* the text, or "Bad Font?" after a font error */
    char *shadow_offset; /* the light arrow's offset (app_lights) */
    char *image_size;    /* "Image size: 345 x 120", set by app_report_image_size */
    char *font_error;    /* what ImageMagick said when it could not draw the
                            text in the family's font ("Bad Font?" drawn
                            then), or empty */
    char *note;          /* what the logo lacks: the first stage that failed
                            after the base image, or empty */
};

/* The window's records: the settings on its controls, and what the last
 * successful run of the chain made there (the logo behind the result link,
 * which Save logs). The window passes them to app_render; the pipeline
 * reads neither of its own accord. */
extern app_logo_record app_last_logo;

/* A logo that app_render_together drew ahead: the one command it stands
 * for, as app_render would run it, the file it is in (none for a text too
 * long for its size, which is refused whatever the command makes) and the
 * point size its probe gave. */
struct app_drawn_ahead {
    std::string cmd, file;
    double pointsize = -1;
};

/* How a run of the chain goes: the window's defaults, or what tazra-render
 * asks for. */
struct app_render_options {
    /* true: app_render runs the staged chain only, one convert per stage,
     * each reading the stage file before it (the chain as its command
     * lines read one by one). false: the base image and the effects run
     * in one convert when it draws them all, with the same stage files and
     * the same pixels, and the staged chain runs only when that one command
     * said anything or left a stage unwritten. */
    bool staged = false;
    /* true (the window's): the one command writes every stage file before
     * the last from inside, so the stage directory holds what the staged
     * chain leaves. false (tazra-render): it writes the logo alone, as
     * nothing reads the other stages. */
    bool keeps_stages = true;
    /* true (the window's): the chain makes its result link with ln,
     * resolves it with readlink -f and asks `file` for the logo's size, as
     * the window's own description has it. false (tazra-render): the
     * system calls do the same (symlink, realpath, the PNG's header),
     * without a shell and a process each. */
    bool shell_tools = true;
    /* Empty (the window's): the logo holds no recipe. Else the name of the
     * file the logo is written to: the command that writes the logo's
     * file sets its recipe naming that file (app_recipe_ops). */
    std::string recipe_name;
    /* The logos app_render_together drew ahead, or null: the one that
     * stands for this logo's one command is taken from there (and taken
     * out) in place of running it. */
    std::vector<app_drawn_ahead> *ahead = nullptr;
};

/* Copies every field of `from` into `to` (texts duplicated). */
void app_copy_settings(app_settings_record *to, const app_settings_record *from);
void app_copy_logo(app_logo_record *to, const app_logo_record *from);

/* Frees the texts of the record and zeroes it. */
void app_clear_settings(app_settings_record *record);
void app_clear_logo(app_logo_record *record);

/* Sets width and height and their decimal texts. */
void app_set_size(app_settings_record *record, long width, long height);

/* ---- the work directories (work_dirs.def, stages.def, stage.cpp) ---- */

/* The nest of directories, each name for one of them only:
 *   work root          where work directories may go: $XDG_RUNTIME_DIR,
 *                      $TMPDIR or /tmp (app_work_roots)
 *   work directory     a directory of ours of a kind of work_dirs.def
 *                      (app_work_kind): the private directory or a stage
 *                      directory
 *   private directory  the user's "tazra" in the first work root
 *                      ("tazra-<uid>" where that root is shared): the
 *                      windows' stage directories (APP_WORK_PRIVATE)
 *   stage directory    a process's own work directory (app_stage_dir): its
 *                      stage files, its other work files and the result
 *                      link. A window's "window-<pid>" in the private
 *                      directory (APP_WORK_WINDOW), or "tazra-XXXXXX" in a
 *                      work root (APP_WORK_FRESH); a tazra-render run's or
 *                      worker's "tazra-render-<pid>-XXXXXX" (APP_WORK_RENDER)
 * Each work directory is a real directory that nobody else may enter
 * (app_is_ours_alone). */

/* The work roots, the one rule of both programs: $XDG_RUNTIME_DIR, then
 * $TMPDIR, then /tmp, each taken only when it is an absolute directory
 * that we may write and enter; app_work_root is the first of them. */
std::vector<std::string> app_work_roots(void);
std::string app_work_root(void);

/* The user's home directory, the one rule of both programs: $HOME when it
 * is an absolute path, else the home directory that the password database
 * gives this user (when it is a directory, and not "/"); else the empty
 * text, and why in *why. */
std::string app_home_dir(std::string *why = nullptr);

/* This process's stage directory. */
extern char *app_stage_dir;

/* The files of the chain, one per row of stages.def. */
enum app_stage {
#define APP_STAGE(id, file) id,
#include "pipeline/stages.def"
#undef APP_STAGE
    APP_STAGE_COUNT
};
extern const char *const app_stage_names[];

/* The path of the stage file `stage` in the stage directory; of any other
 * work file `name` there. */
std::string app_stage_file(app_stage stage);
std::string app_stage_path(const std::string &name);

/* The prefix of a stage file's draft: the name the one-command chain
 * writes it under until the whole command stood ("draft-tst.png"). */
extern const char *const app_draft_prefix;

/* True when `path` is a real directory (not a link) of ours that nobody
 * else may enter. */
bool app_is_ours_alone(const std::string &path);

/* The kinds of work directory, one per row of work_dirs.def. */
enum app_work_kind {
#define APP_WORK_DIR(id, prefix, numbered, random, holds, maker) id,
#include "pipeline/work_dirs.def"
#undef APP_WORK_DIR
};

/* The name of a work directory of `kind` as its row says: the prefix,
 * "-<number>" for a numbered kind and a number >= 0, and "-XXXXXX" (for
 * mkdtemp) for a random one. */
std::string app_work_dir_name(app_work_kind kind, long number = -1);

/* Removes the stage directories of `kind` in `root` whose process has
 * gone (killed runs leave theirs behind). */
void app_sweep_dead(const std::string &root, app_work_kind kind);

/* Makes `dir` (a work directory just made, ours alone) the stage
 * directory: its lock taken, its removal at the end and at a stop
 * arranged. */
void app_stage_adopt(const std::string &dir);

/* Makes a fresh directory named `pattern` (ending in "XXXXXX",
 * app_work_dir_name), ours alone, in `root` and adopts it as the stage
 * directory. The empty text, or why
 * not. */
std::string app_stage_fresh(const std::string &root, const std::string &pattern);

/* Removes the stage directory with every file in it; nothing when there
 * is none. */
void app_stage_remove(void);

/* The modes of app_link and app_real_path (link_modes.def). */
enum app_link_mode {
#define APP_LINK_MODE(id, option) id,
#define APP_REAL_MODE(id, option)
#include "pipeline/link_modes.def"
#undef APP_REAL_MODE
#undef APP_LINK_MODE
};
enum app_real_mode {
#define APP_LINK_MODE(id, option)
#define APP_REAL_MODE(id, option) id,
#include "pipeline/link_modes.def"
#undef APP_REAL_MODE
#undef APP_LINK_MODE
};

/* The ln command of app_link: ln with the option of `mode` from source to
 * target, error output joined. */
std::string app_link_command(const char *source, const char *target, app_link_mode mode);

/* Runs app_link_command when the source exists: the trimmed output of ln
 * (empty on success), or "Bad source file". */
std::string app_link(const char *source, const char *target, app_link_mode mode);

/* The real path of `path` as readlink with the option of `mode` says it,
 * trimmed (APP_REAL_CANONICAL: the absolute path with every link
 * followed), or "Bad file name" when the path does not exist. Without
 * `shell_tools` (app_render_options) the same from the system calls
 * (realpath, readlink), no command run. For a path that may have none,
 * app_real_path_or_empty (text.h). */
std::string app_real_path(const std::string &path, app_real_mode mode, bool shell_tools = true);

/* Makes `link` a symbolic link to `source`, replacing what it was (ln -sf
 * with `shell_tools`, else symlink and rename): the empty text, what ln
 * said, or "Bad source file" when the source does not exist. */
std::string app_point_link(const std::string &source, const std::string &link, bool shell_tools);

/* ---- commands started now, collected later (early.cpp) ---------------- */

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
app_early app_early_start(const std::string &cmd);

/* Collects a command of app_early_start: its standard output, as rt_exec
 * returns it, with rt_status set; when it was `needed`, what it said on
 * standard error is written to ours now, after our own buffered lines.
 * Not needed: the output and the messages are dropped (a command that was
 * not started is not run). The record is emptied and its file closed. */
std::string app_early_finish(app_early *e, bool needed);

/* ---- the chain's command lines (commands.cpp) -------------------------- */

/* One stage of the chain: the stage file it writes, the one it reads (the
 * stage before it; APP_STAGE_COUNT for the base image, which reads none),
 * whether it is the last (what it writes is the logo), and whether the one
 * command (app_one_command) draws it: every stage but an extra effect that
 * needs its source's size first (Reflection), or that does not exist,
 * which runs on the one command's result. */
struct app_stage_plan {
    app_stage writes, reads;
    bool last, in_one;
};

/* The stages the settings `s` turn on, in their order: the base text
 * image, the 3D effect, the shadow (of the 3D image when that is on), the
 * extra effect. The one plan of the chain: the runner (app_render),
 * --print-commands and --print-commands --one read it. */
std::vector<app_stage_plan> app_plan_chain(const app_settings_record &s);

/* The line of 50 "-" that opens and closes every console report. */
extern const char *const app_dashes;

/* A stage file as the output of a command: 16-bit RGBA PNG, one quoted word. */
std::string app_stage_output(const std::string &path);

/* A file name as ImageMagick is to write it literally, after a "FORMAT:"
 * prefix: its percent signs doubled (a lone one would number the frames),
 * and "./" before a relative name that ImageMagick would read as more
 * than a name at its start ("@x.png", "fd:1", "|cmd", "x:y.png"); "-" stays
 * standard output. A name that ends in "]" has no literal form. */
std::string app_literal_output(const std::string &path);

/* The ImageMagick operations of the chain's stages for `logo` (its inputs,
 * im_font, size_text, rendered_text and shadow_offset): the base text
 * image with the font `font` (empty: ImageMagick's default), the 3D
 * effect, the drop shadow. */
std::string app_base_ops(const app_logo_record &logo, const std::string &font);
std::string app_3d_ops(const app_logo_record &logo);
std::string app_shadow_ops(const app_logo_record &logo);

/* The command of the base text image through ImageMagick's label: reader
 * (app_base_ops with `font`, the operations `probe` after the text, may be
 * empty) writing `out` (the output as the command line gives it). */
std::string app_label_command(const app_logo_record &logo, const std::string &font, const std::string &probe,
                              const std::string &out);

/* The one builder of the base text image's command, writing `out` (one
 * quoted word): through pango: when the text needs it (app_pango_command,
 * which measures it; the point size it fits at in *pointsize, *pango set),
 * else through label: (app_label_command). The empty text, or why the
 * pango: command the text needs could not be made: *cmd is then label:'s. */
std::string app_base_command(const app_logo_record &logo, const std::string &font, const std::string &probe,
                             const std::string &out, std::string *cmd, bool *pango, double *pointsize);

/* The command of one effect stage reading `in` and writing `out`, with
 * the operations `before_out` (a recipe's) just before its output. */
std::string app_3d_command(const app_logo_record &logo, const std::string &in, const std::string &out,
                           const std::string &before_out = "");
std::string app_shadow_command(const app_logo_record &logo, const std::string &in, const std::string &out,
                               const std::string &before_out = "");

/* The command line of the extra effect `name` on `source`, with `finish`
 * (may be empty) the operations between the effect and `out` (the output
 * as the command line gives it, quoted), error output joined; Reflection
 * takes the sizes it needs from the source inside its one command. In
 * *why the reason when there is no command. A `comment`
 * (app_recipe_comment) becomes the comment of the picture written. */
std::string app_extra_command(const std::string &name, const std::string &source, const std::string &finish,
                              const std::string &out, std::string *why, const std::string &comment = "");

/* The shell text that runs the ImageMagick command line `cmd` (one
 * command, or a pipeline of them; " 2>&1" at its end or not) with its
 * error output joined to its output, the shell giving its own place to
 * the command (or the pipeline's first) instead of forking for it. */
std::string app_joined_command(const std::string &cmd);

/* True when the settings `s` have an extra effect on and the one command
 * draws it: every effect but Reflection, whose command of its own builds
 * the picture from a list of images that begins with the logo. */
bool app_extra_in_one(const app_settings_record &s);

/* The one convert that draws the logo of `logo`: the base text image (in
 * `font`, with the operations `probe` after it, may be empty), the 3D
 * effect and the shadow that its flags select, and its extra effect when
 * app_extra_in_one takes it, each stage working on the image in hand with
 * the settings the stage before it left put back, so it draws what the
 * staged chain's commands draw. keep[i], when not empty, is the file that
 * stage i (base, then the effects in order) is written to from inside the
 * command, for every stage but the last; `out` is the output as the
 * command line gives it (quoted, with its format). */
std::string app_one_command(const app_logo_record &logo, const std::string &font, const std::string &probe,
                            const std::vector<std::string> &keep, const std::string &out);

/* The operations of app_one_command, without "convert" before them and
 * the output after them. */
std::string app_one_ops(const app_logo_record &logo, const std::string &font, const std::string &probe,
                        const std::vector<std::string> &keep);

/* One convert that draws several logos, each with its operations ops[i]
 * (app_one_ops) into its output outs[i] (as app_one_command takes `out`),
 * one after the other, the settings of each unable to reach the next: each
 * logo draws what its own one command draws. Empty for no logo. */
std::string app_group_command(const std::vector<std::string> &ops, const std::vector<std::string> &outs);


/* Fills `logo` with what the chain makes of `settings` before it runs: the
 * inputs, the ImageMagick font for the family (app_choose_font), the size
 * text, the text to render and the light's shadow offset; image_size,
 * font_error and note emptied. The empty text, or why the settings make no
 * chain (the font list's header row is no family). */
std::string app_prepare_logo(const app_settings_record &settings, app_logo_record *logo);

/* The smallest letters a logo is made with: the point size (pixels of an
 * em) that label: or pango: fits the text into the requested size. A text
 * that would be drawn smaller is too long for the size. */
const double app_min_pointsize = 8;

/* The operations that print, inside the base image's command, the point
 * size label: fitted the text at, as a line "tazra-pointsize N". */
extern const char *const app_pointsize_probe;

/* Takes the probe's line out of what a command said; the point size it
 * gave in *pointsize (-1 when there was none). */
std::string app_take_pointsize(const std::string &said, double *pointsize);

/* The probe of the k-th logo of a group command (app_group_command): it
 * prints "tazra-pointsize-k N". */
std::string app_group_probe(size_t k);

/* Takes the lines of the group probes out of what a group command said:
 * the k-th logo's point size goes to (*pointsizes)[k], which holds -1
 * until then (a second line for it, or one for a k past the end, stays in
 * what is returned). */
std::string app_take_group_pointsizes(const std::string &said, std::vector<double> *pointsizes);

/* Why a text fitted at `pointsize` is too long for `logo`'s size ("the
 * text is too long for 800 x 48: its letters would be 2 pixels high"), or
 * the empty text when it is not (a point size below 0 tells nothing). */
std::string app_too_small(const app_logo_record &logo, double pointsize);

/* Why a text is too long for `logo`'s size when what ImageMagick said
 * (`said`) tells that it could not lay the text out ("width or height
 * exceeds limit", where it gives no point size); else the empty text. */
std::string app_too_long(const app_logo_record &logo, const std::string &said);

/* ImageMagick's own words in a message it printed: its first line (past
 * ImageMagick 7's notice that convert is deprecated) without the program's
 * name in front and the quoted value and source place behind ("width or
 * height exceeds limit"), as it said them: app_shown makes them safe to
 * show in a message. */
std::string app_imagemagick_words(const std::string &message);

/* The staged chain for `settings` as shell command lines, one per stage,
 * each stage writing its file (stages.def) in the script's own
 * directory (app_script_file), the last one `output`: app_script_lines
 * makes them a script to paste into a shell run in any directory.
 * Runs the font listing and the measurement of a text for pango:, not the
 * chain. The empty text, or why there is no chain for these settings. */
std::string app_chain_commands(const app_settings_record &settings, const std::string &output,
                               std::vector<std::string> *lines);

/* The one command (app_one_command) for `settings` as a shell command line
 * that writes `output`, the font named by its file where it can be; for
 * Reflection, one more line that draws it on the one command's result.
 * Why not, when the text is one for pango:, which takes the staged chain. */
std::string app_one_commands(const app_settings_record &settings, const std::string &output,
                             std::vector<std::string> *lines);

/* The file `name` in the directory of a printed script's own files, for
 * a command of app_script_lines, quoted by app_quote as any path. */
std::string app_script_file(const char *name);

/* The printed command lines as a script for sh: when they use the
 * script's own directory (app_script_file), all in a subshell whose first
 * lines make that directory (mktemp -d) and remove it when the script
 * ends, fails or is stopped, and that directory named in every line. */
std::vector<std::string> app_script_lines(const std::vector<std::string> &commands);

/* ---- running the chain (render.cpp) ------------------------------------ */

/* Runs the chain on `settings` as `options` say and points the result
 * link at the result. `logo` is the record of the logo the link names now
 * (an empty record before the first; a light of no arrow keeps its shadow
 * offset). The empty text when a new logo stands behind the link (*logo
 * then describes it; its note says what a stage that failed after the
 * base image left out); else why no logo was made (*logo still describes
 * the logo the link names). Every character is drawn, from
 * another installed font where the family lacks it, or there is no logo:
 * a blank text (app_is_blank_text) gets app_blank_text_message, a text
 * with characters that no installed font has, or one that drew no ink,
 * the reason that names them (app_draws_nothing). */
std::string app_render(const app_settings_record &settings, const app_render_options &options,
                       app_logo_record *logo);

/* How the note of a stage that failed after the base image ends: "the 3D
 * effect failed: no space left in /tmp/x; the logo is shown without it". */
extern const char *const app_shown_without;

/* The note of a logo (app_logo_record.note) as the failure of that logo,
 * for a program that shows no logo without the stage: the note without
 * app_shown_without ("the 3D effect failed: no space left in /tmp/x"). */
std::string app_note_as_failure(const std::string &note);

/* True when app_render_together may draw the logo of `s` with others: the
 * one command draws the whole logo (an effect on, no extra effect that
 * needs a command after it, Reflection), and only it (tazra-render, which
 * keeps no stage files: options.keeps_stages false). */
bool app_drawn_together(const app_settings_record &s, const app_render_options &options);

/* Draws the logos of `group` that the one command draws (app_drawn_together,
 * and a text for label:, not pango:) in one convert (app_group_command),
 * into *ahead, ahead of their app_render: the app_render of each of those
 * settings that comes next, given options.ahead = ahead, takes its logo
 * from there instead of running its own command,
 * with the same report, pixels and file. The group command must stand for
 * all of them, or it counts for none: when it fails, says anything, or
 * leaves a logo unwritten or not whole, each app_render runs its own
 * command as it would have. Prints nothing; forgets what *ahead held
 * (their files too). `options` and `logo` are those the app_render calls
 * will get; each logo's recipe names the one of `recipe_names` at its
 * place in `group` (its options.recipe_name; empty or missing: none). */
void app_render_together(const std::vector<const app_settings_record *> &group,
                         const std::vector<std::string> &recipe_names, const app_render_options &options,
                         const app_logo_record &logo, std::vector<app_drawn_ahead> *ahead);

/* The extra effect `name` on the logo file `source` (the last step of the
 * chain, which app_render takes on its own result) into the stage
 * directory, the result link pointed at it and *logo (the record of the
 * logo made from `source`) recording it. For a caller that has made the
 * logo without Extra and wants it with several effects: each needs only
 * its own command. The empty text when the effect made its picture; else
 * why not (the link stays on what it named, *logo without Extra). */
std::string app_render_extra(const std::string &name, const std::string &source, const app_render_options &options,
                             app_logo_record *logo);

/* The extra effect `name` on the logo file `source`, as app_render_extra
 * runs it, with the ImageMagick operations `finish` (may be empty) on its
 * result, written as `format` (an ImageMagick format such as MPC, or empty
 * for the one the name gives) to `path`: for a caller that wants the
 * effect's picture worked on further, in the same command. No result link
 * changes. The empty text when `path` was written
 * anew; else why not. */
std::string app_render_extra_into(const std::string &name, const std::string &source, const std::string &finish,
                                  const std::string &format, const std::string &path);

/* Starts the size query of app_report_image_size now (app_early_start),
 * so that it runs while the caller shows the logo; the caller hands it to
 * app_report_image_size, which collects it. Nothing is started without
 * options.shell_tools. */
app_early app_start_image_size(const app_render_options &options);

/* Closes the console report of a Create: asks `file` (or, without
 * options.shell_tools, the PNG's header) for the size of the image behind
 * the result link, prints "Image size:     " + size and the line of 50
 * "-", sets logo->image_size to "Image size: " + size and returns the size
 * ("345 x 120"). `started`, when given, is the query app_start_image_size
 * started, collected here (one for another stage directory is dropped). */
std::string app_report_image_size(const app_render_options &options, app_logo_record *logo,
                                  app_early *started = nullptr);

/* ---- many logos at once (tasks.cpp) ------------------------------------ */

/* Makes this process's stage directory for rendering: a fresh
 * "tazra-render-<pid>-XXXXXX" in app_work_root (the directories of such
 * runs that ended without removing theirs are removed first), adopted as
 * the stage directory, with ImageMagick's temporary files pointed into it.
 * The empty text, or why not. */
std::string app_work_open(void);

/* The codes of a task (app_task), also its worker's exit status. */
enum app_task_code {
    APP_TASK_DONE = 0,     /* its body gave no reason */
    APP_TASK_FAILED = 1,   /* its body gave a reason */
    APP_TASK_SIGNAL = 128, /* + the signal that ended its worker */
};

/* One task of app_run_tasks: the work, and how it went. */
struct app_task {
    long number = 0;                   /* the caller's: which line or variant */
    std::function<std::string()> body; /* the work, returning its reason (empty:
                                          done); empty for a task that is
                                          settled already */
    int code = APP_TASK_DONE;          /* an app_task_code (the caller may set
                                          others) */
    std::string error;                 /* the body's reason, or why the task did
                                          not run or did not end (a worker that
                                          could not start or was killed) */
    /* For a task that may share a worker with the tasks next to it that
     * have this too: work done once in that worker before their bodies,
     * given their numbers (the first task's is called). It prints nothing
     * that anyone sees; each body still does its whole work. */
    std::function<void(const std::vector<long> &numbers)> together;
    /* Removes what the body left for `settle` (in this process's work
     * directory), when the task is to be made again. */
    std::function<void()> forget;
    /* What a worker's body printed on standard output, handed to
     * `settle` to print (after what it still owes) instead of copied out
     * at once, when app_run_tasks has a `pause` and the body printed
     * nothing on standard error. */
    std::string out;
};

/* Says, from inside a task's body, that the reason it is about to give
 * holds whatever else runs at the same time (a text that cannot be drawn,
 * found before any command ran), so the task is not made again alone. */
void app_task_reason_holds(void);

/* How many workers the descriptor limit lets run at once beside the
 * descriptors open at the first call (each takes three pipes; a few are
 * kept free for the rest of the run), the same answer at every call; at
 * least 1. */
long app_jobs_allowed(void);

/* Runs the tasks that `next` fills in (false: there are no more), up to
 * `jobs` at once (app_jobs_allowed at most), each in a worker (a forked
 * copy of this process with a stage directory of its own, app_work_open,
 * that dies with this process); with `jobs` 1 each runs in this process.
 * Tasks with `together` that come one after the other share a worker (with
 * `jobs` 1: their work done together once), a few at a time (about an
 * even share of the workers in what is read ahead: `next` is asked ahead,
 * as long as `ready`, when given, says it gives a task without waiting,
 * and no further than a few tasks for each worker). Each task is handed to `settle` in the order `next` gave them,
 * as soon as it and those before it are done, after what it printed (its
 * worker's output while it ran) has been copied to our standard output
 * and error, so the output is that of one task after the other whatever
 * `jobs` is; the tasks on their way stay a few for each worker. A task
 * that failed while other work ran beside it in a stage directory short of
 * room (or whose worker was killed) is made again alone before it is
 * handed on, if need be with what the tasks after it left forgotten and
 * made again after it, so every task ends as with `jobs` 1. A worker that
 * cannot be started waits for a place, or runs in this process when none
 * is running. `pause`, when given, is called whenever the handing on
 * stops for a while: before this process waits for a worker or for the
 * next task, before a worker starts, before a task's standard error is
 * copied out, before a task (or a group) runs in this process, and at
 * the end; a caller may keep what it owes for the tasks it was handed (a
 * flush, a report, their app_task.out) until then. Returns when every
 * task is settled. */
void app_run_tasks(long jobs, const std::function<bool(app_task &)> &next,
                   const std::function<void(const app_task &)> &settle,
                   const std::function<bool()> &ready = nullptr, const std::function<void()> &pause = nullptr);

/* ---- the save log (log_fields.def, log.cpp) ------------------------- */

/* The twelve fields of a log line, in their order. */
enum app_log_field {
#define APP_LOG_FIELD(id, label, kind, setting) id,
#include "pipeline/log_fields.def"
#undef APP_LOG_FIELD
    APP_LOG_FIELD_COUNT
};

/* The label of a field as the line carries it, without its "|":
 * "Requested size: ". */
extern const char *const app_log_labels[];

/* The fields after the twelve, each logged only when its setting differs
 * from its default (log_extras.def); APP_LOG_LAST_FIELD is one past
 * the last of them. */
enum app_log_extra {
    APP_LOG_EXTRA_BEFORE = APP_LOG_FIELD_COUNT - 1,
#define APP_LOG_EXTRA(id, label) id,
#include "pipeline/log_extras.def"
#undef APP_LOG_EXTRA
    APP_LOG_LAST_FIELD
};

/* The log line of `logo` saved at `path`: the path (a path that begins
 * with "/root/tazra/" without it, so root's lines give the file name
 * alone) and the twelve fields, ended by a newline. */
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

/* True when `line` is a log line whose every field is empty: what an
 * earlier version logged for a Save before any Create. */
bool app_log_no_logo(const std::string &line);

/* Appends `line` to the log file in one write; the empty text, or why not.
 * A log whose last line lacks its newline gets one before `line`. A path
 * that is no regular file (a directory, a FIFO, a socket, a device) is
 * refused without waiting for it; a full disk is "no space left in" the
 * log's directory. A write that the disk cuts short is
 * finished, or, when the rest does not fit either, taken back, so the log
 * never ends in part of a line. */
std::string app_log_append(const std::string &log_file, const std::string &line);

/* True when the file ends in a PNG's closing IEND chunk (stage.cpp).
 * ImageMagick stopped by a full disk or by the user's file-size limit
 * leaves its output cut short, and such a file is no logo to show or to
 * save. */
bool app_whole_png(const std::string &path);

/* ---- the recipe inside a logo (recipe.cpp) --------------------------------- */

/* The recipe of `logo` written as `path`: its log line (app_log_line)
 * without the line end, the file name field the base name of `path`. */
std::string app_recipe(const std::string &path, const app_logo_record &logo);

/* The recipe of `logo` written as `path` as ImageMagick's -set comment and
 * -comment read it: every character literal but the "Image size" field,
 * %w x %h, which ImageMagick fills in with the size of the picture it
 * sets the comment on. */
std::string app_recipe_comment(const std::string &path, const app_logo_record &logo);

/* The settings that keep the comment a PNG's own text chunk, read back by
 * every ImageMagick, and leave out the time stamps. */
extern const char *const app_recipe_defines;

/* The operations that make the recipe of `logo` written as `path` the
 * comment of the picture in hand (app_recipe_comment, app_recipe_defines):
 * they go just before the output of the command that writes the logo. */
std::string app_recipe_ops(const std::string &path, const app_logo_record &logo);

/* Writes the PNG `source` as the PNG `into` (its depth and colors kept,
 * the same pixels) with the recipe of `logo` written as `path` inside, in
 * one convert. The empty text, or why not (nothing left at `into`). */
std::string app_write_recipe(const std::string &source, const std::string &path, const app_logo_record &logo,
                             const std::string &into);

/* The recipe inside the image `file` (its comment) into *recipe: the empty
 * text, or why there is none (no such file, no image, no comment, a
 * comment that is no log line). Not checked further: app_log_read is. */
std::string app_read_recipe(const std::string &file, std::string *recipe);

/* True when `value` of --from-log names a file (an image with a recipe)
 * rather than being a log line: no "|Requested size: " in it, and a file
 * of that name exists. */
bool app_names_file(const std::string &value);

/* ---- publishing a finished file (publish.cpp) --------------------------- */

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
 * name that already holds the very same bytes counts as done (and sets
 * *already, when given). A FIFO, a socket or a device at a name is never
 * opened in a way that waits: it is a taken name. Stores the name used in
 * `published`. Returns the empty text, or why not (with the system's
 * reason, or "no space left in <dir>"); nothing is then left behind.
 * With `taken` given (and not `replace`), `target` is the only name tried:
 * one that holds another file sets *taken, and nothing is published. */
std::string app_publish(const std::string &source, const std::string &target, bool replace,
                        std::string *published, bool *already = nullptr, bool *taken = nullptr);

/* With `later` true, app_publish leaves what a replacing publish owes to
 * app_publish_finish: its file is copied and sent on its way to the disk
 * at once, but it is flushed and takes its name only there, and the
 * directory of each file named is flushed once, so many files published
 * one after another wait for the disk together. Their names are on disk
 * only after that call. With `later` false (as at the start), what is
 * owed is finished now (see app_publish_finish), and each app_publish
 * flushes and names its file and flushes its directory again. */
void app_publish_flush_later(bool later);

/* Finishes what app_publish owes since the last call (see
 * app_publish_flush_later): each file flushed, then named, in the order
 * published; then each directory owed flushed once. Returns the target
 * and the reason of each file that could not take its name (its bytes are
 * then gone; nothing is left of it). */
std::vector<std::pair<std::string, std::string>> app_publish_finish(void);

/* `what` and why a write into the directory `dir` failed with `error`:
 * "no space left in <dir>" for a full disk or quota, else the system's
 * reason. */
std::string app_write_failure(const std::string &what, const std::string &dir, int error);

/* "no space left in " and the directory as a message shows it: the one
 * words for a full disk, of every writer. */
std::string app_no_space(const std::string &shown_dir);

/* Copies all of the open `in` into the open `out` (a file, a device, a
 * FIFO, standard output). The empty text, or why not: "cannot read "
 * `source_shown` or "cannot write " `target_shown`, with the system's
 * reason; a file in the directory `target_dir` (when given) that fills
 * the disk says "no space left in" it (app_write_failure). */
std::string app_copy_all(int in, int out, const std::string &source_shown, const std::string &target_shown,
                         const std::string &target_dir = "");
