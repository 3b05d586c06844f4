/* cli.h - tazra-render: the Create of the window for scripts and batch
 * work, with the same settings (app_settings_record), the same chain
 * (app_render) and the same console report, no display and no toolkit.
 *
 * Start reading at main (main.cpp): it reads the options into a
 * cli_command_line, checks them, and renders one logo, a batch of log
 * lines, a contact sheet or an icon set. The files:
 *   main.cpp  main: options, checks, then one logo or many
 *   cli_options.cpp  the option table, the command line and its checks,
 *                    the help text
 *   cli_render.cpp   one logo (its checks, the chain, its output), batches,
 *                    the chain's commands printed
 *   cli_output.cpp   writing a file to what stands at the output path, the
 *                    prefix of the messages (cli_complain)
 *   cli_sheet.cpp    contact sheets of every choice, icon sets
 *
 * A function that can fail returns its reason (empty on success); main
 * turns reasons into the exit status (cli_exits.def).
 */
#pragma once

#include "pipeline/pipeline.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

/* The exit statuses (cli_exits.def): CLI_EXIT_MADE, CLI_EXIT_NOT_MADE ... */
enum cli_exit {
#define CLI_EXIT(id, number, words) id = number,
#include "cli/cli_exits.def"
#undef CLI_EXIT
};

/* ---- messages (cli_output.cpp) -------------------------------------------- */

/* What begins every message of tazra-render on standard error:
 * "tazra-render: ". */
extern const char *const cli_prefix;

/* Writes the message, after cli_prefix and with a newline, to standard
 * error. */
void cli_complain(const std::string &message);

/* ---- the command line (cli_options.cpp) ---------------------------------- */

/* The jobs a batch may run at once, and the sizes of an icon set when
 * --icons names none, and the range allowed. */
const long cli_jobs_max = 1024;
extern const char *const cli_icon_default_sizes; /* "16,24,32,48,64,128,256,512" */
const int cli_icon_min = 8, cli_icon_max = 1024;

/* Everything the command line says. */
struct cli_command_line {
    app_settings_record settings = {}; /* the logo: the defaults, the options */
    unsigned given = 0;                /* bits (1 << app_log_field) of the fields
                                          the options (and the TEXT) gave; those
                                          override the values of a log line */
    std::string name = app_stage_names[APP_STAGE_RESULT]; /* the logo's file name in a directory */
    std::vector<std::string> texts;    /* the TEXT arguments */
    std::string output, from_log;
    std::string recipe_file; /* the logo whose recipe --from-log took, or empty */
    bool output_given = false, have_log = false;
    long jobs = 0; /* 0: one per core */
    std::string background = "white"; /* what a JPEG logo is flattened onto */
    bool background_given = false;
    std::string sheet, sheet_background = "checker";
    bool sheet_background_given = false, icons = false;
    std::vector<int> icon_sizes;
    std::vector<std::string> lists; /* --list-fonts ... in their order */
    bool help = false, print_commands = false, one = false;
};

/* Reads argv into `c` (its settings start on the defaults) through the
 * option table. Long options take their value as "--name=value" or as the
 * next argument; short ones as "-oFILE" or the next argument. Everything
 * after "--", and every argument that does not begin with "-" (or is "-"
 * itself), is a TEXT. Then checks what does not go together. The empty
 * text, or the message of the bad option or value (CLI_EXIT_BAD_VALUE). */
std::string cli_read_command_line(int argc, char **argv, cli_command_line *c);

/* A color for ImageMagick as an option gives it: #RRGGBB or a color name
 * (letters and digits); the empty text, or the message of a bad value. */
std::string cli_check_color_word(const std::string &value, const std::string &what);

/* Checks of the values of --sheet (effects, compose, light), of
 * --sheet-background (checker, #RRGGBB or a color name) and of --icons
 * (sizes separated by commas; those taken, each once, go to `sizes`): the
 * empty text, or the message "bad <what> '<value>': give ...". */
std::string cli_check_sheet(const std::string &value, const std::string &what);
std::string cli_check_sheet_background(const std::string &value, const std::string &what);
std::string cli_check_icon_sizes(const std::string &value, const std::string &what, std::vector<int> *sizes);

/* The text of --help: every option with its defaults and ranges as the
 * program has them, each entry from its row of the option table. */
std::string cli_help_text(void);

/* ---- one logo and batches (cli_render.cpp) ------------------------------- */

/* Takes every setting of one save-log line into `settings`, except the
 * fields whose bit is set in `given`, and the logged file name into
 * `name`. The empty text, or why the line is none or which value is bad. */
std::string cli_read_log_line(const std::string &line, unsigned given, app_settings_record *settings,
                              std::string *name);

/* How tazra-render runs the chain: no stage file that nothing reads, no
 * shell for what a system call does; the logo's recipe naming `target`
 * (none for the empty text). */
app_render_options cli_render_options(const std::string &target = "");

/* The name a logo's recipe gives the file `target` (an -o argument): its
 * own, or for standard output ("-") the result link's. */
std::string cli_recipe_name(const std::string &target);

/* Makes the logo of `settings` in this process's stage directory, with every
 * check of cli_render, its recipe naming `target` (cli_recipe_name): the
 * empty text and its file in *made, or why there is no logo of the text
 * asked for. */
std::string cli_make_logo(const app_settings_record &settings, const std::string &target, std::string *made);

/* Writes the logo file `source` to `target` in the format its name asks
 * for (see cli_render). The empty text, or why not. */
std::string cli_deliver(std::string source, const std::string &target, int stdout_fd,
                        const std::string &background);

/* Renders the logo of `settings` to `target` (see cli_write_output;
 * `stdout_fd` is where "-" goes), or, when `target` is empty, only into
 * this process's stage directory, where the result link names it. A logo
 * that would not show the text asked for (too long for the size, blanks
 * only, a family that is not installed, characters no installed font has,
 * a stage that failed) is not written. The target's extension picks the
 * format (cli_output_format; a JPEG is flattened onto `background`). The
 * empty text, or why not. */
std::string cli_render(const app_settings_record &settings, const std::string &target, int stdout_fd,
                       const std::string &background = "white");

/* Every line of standard input that is not blank, one logo each, into the
 * directory `dir`, up to `jobs` at once, each line's settings those of the
 * line but the fields `base.given` gives. The exit status:
 * CLI_EXIT_BAD_VALUE when a line could not be read, else CLI_EXIT_NOT_MADE
 * when a logo could not be made, else CLI_EXIT_MADE. */
int cli_run_batch(const cli_command_line &base, const std::string &dir, long jobs);

/* Prints the staged chain's command lines for `settings` (app_chain_commands),
 * or with `one` the one command that tazra-render runs (app_one_commands),
 * one a line as a script (app_script_lines), the last writing `output` (in
 * the format its name asks for, from the chain's PNG by one more line).
 * The empty text, or why not. */
std::string cli_print_commands(const app_settings_record &settings, const std::string &output,
                               const std::string &background, bool one);

/* Prints the installed families as the font list shows them, then the
 * generic names. */
void cli_print_fonts(void);

/* Asks fontconfig for the installed families now, once, so that a batch's
 * workers have them without asking. */
void cli_know_families(void);

/* Gives the settings' family the font list's own spelling of it
 * (app_listed_family: "dejavu sans" becomes "DejaVu Sans"); a family the
 * list does not have stays as it was given, for the message that says so. */
void cli_take_listed_family(app_settings_record *s);

/* The processors this process may run on. */
long cli_cores(void);

/* ---- contact sheets and icon sets (cli_sheet.cpp) ------------------------ */

/* The contact sheet of --sheet (app_make_sheet): the logo of the command
 * line once for every choice of the kind, up to --jobs variants at once
 * (all of them by default), each through `render`, in cells of --size on
 * --sheet-background, the labels in `label_color`
 * (app_sheet_label_color). A variant that failed is named on standard
 * error and gets a cell that says why. Writes the sheet to -o (by default
 * ./tazra-sheet-KIND.png; a directory gets it under that name; "-" is
 * `stdout_fd`) and prints its layout and the variants not made, whose
 * number goes to *not_made. The empty text, or why no sheet was written
 * (every variant failed, it could not be laid out or written). */
std::string cli_make_sheet(const cli_command_line &c, const std::string &label_color, int stdout_fd,
                           const app_variant_renderer &render, long *not_made);

/* Writes the logo of the command line fitted into each square size of
 * --icons, centred with its aspect kept, as DIR/tazra-<size>.png, and
 * DIR/tazra.ico with the sizes up to 256; DIR is -o (by default the
 * working directory), made when it does not exist. Each size is rendered
 * through `render` as a request of its own size; sizes below the chain's
 * smallest request (48) are scaled from a 48x48 rendering, sizes above its
 * largest (800) from an 800x800 one. Up to --jobs renderings at once (all
 * by default). A size not made is named on standard error and counted in
 * *not_made; the others and the .ico of those are written. The empty
 * text, or why the set was not written (no size made, a file that could
 * not be written). */
std::string cli_make_icons(const cli_command_line &c, const app_variant_renderer &render, long *not_made);

/* ---- output targets (cli_output.cpp) ------------------------------------- */

/* Writes `data` as the whole file at `path` (made or truncated); the empty
 * text, or why not (and no file is left). */
std::string cli_write_file(const std::string &path, const std::string &data);

/* The extensions of the formats a logo is written in: ".png, .webp, ...". */
std::string cli_format_names(void);

/* The ImageMagick coder that the output name `target` asks for by its
 * extension (PNG for "-" and a name without one) in *coder; the empty
 * text, or why no format Tazra writes has that extension. */
std::string cli_output_format(const std::string &target, std::string *coder);

/* The empty text when this ImageMagick can write `coder`, else a reason
 * that names the missing coder. */
std::string cli_check_coder(const std::string &coder);

/* The command line of cli_export. */
std::string cli_export_command(const std::string &source, const std::string &coder, const std::string &background,
                               const std::string &into);

/* Writes the PNG `source` as `coder` (WEBP lossless with its alpha, TIFF,
 * GIF with one-bit alpha, JPEG flattened onto `background`) to the file
 * `into`; the empty text, or why not. */
std::string cli_export(const std::string &source, const std::string &coder, const std::string &background,
                       const std::string &into);

/* Makes sure `path` is a directory: an existing one, or one made now
 * (its parent must exist), as an output named with a trailing "/" is.
 * The empty text, or why not. */
std::string cli_output_dir(const std::string &path);

/* Writes the PNG file `source` to what stands at `target`, as a GNU tool
 * writes its output: "-" is standard output (`stdout_fd`); a symbolic link
 * is followed to its target; a regular file (or a new name) is replaced
 * atomically, keeping an existing file's mode and, where allowed, its
 * owner; any other file (a device, a FIFO) is written in place, opened
 * without waiting (a FIFO that no program reads is an error). A writable
 * file in a directory we may not write is overwritten in place with the
 * stops held. A directory or a socket is an error. The empty text, or why
 * not; a failed write leaves the old file as it was. */
std::string cli_write_output(const std::string &source, const std::string &target, int stdout_fd);
