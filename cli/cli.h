/* cli.h - the parts of tazra-render that its main program builds on: the
 * work directory and the stop signals, the pool of batch workers, and the
 * output targets.
 *
 * Start reading at main (render_main.cpp). The files:
 *   render_main.cpp  the option table, the checks of a text, one logo,
 *                    batches of log lines
 *   cli_work.cpp     work directories, stop signals, batch workers
 *   cli_pool.cpp     many logos at once, their reports in order
 *   cli_output.cpp   writing the logo to what stands at the output path
 *   cli_sheet.cpp    contact sheets of every choice, icon sets
 *   cli_png.cpp      a sheet's PNG written in bands at once
 */
#pragma once

#include "pipeline.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

/* ---- work directories and stop signals (cli_work.cpp) -------------------- */

/* Makes SIGTERM, SIGHUP and SIGINT (unless SIGINT was ignored when the
 * program started, as in a background job of a script) stop the run: the
 * running ImageMagick command is stopped with its whole process group, the
 * workers of a batch are stopped, the work directory is removed, nothing
 * is written to the output, and the program ends by that signal (status
 * 128 + its number). Call once, before any command runs. */
void cli_catch_stops(void);

/* Removes the work directories of runs that have ended, then makes this
 * process's own (app_stage_private) and points ImageMagick's temporary
 * files into it. False with the reason. */
bool cli_open_work(std::string &reason);

/* Removes this process's work directory with everything in it. */
void cli_close_work(void);

/* Starts a batch worker: a forked copy of this process that runs `body` in
 * a work directory of its own, with its standard output and standard error
 * going to the files `out` and `err`, and ends with body's result as its
 * exit status. The worker's pid, or -1 (errno set). */
pid_t cli_start_worker(const std::function<int()> &body, const std::string &out, const std::string &err);

/* Waits for one worker to end: its pid, and in `code` its exit status, or
 * 128 + the signal that ended it. -1 when no worker runs. */
pid_t cli_wait_worker(int &code);

/* ---- many logos at once (cli_pool.cpp) ------------------------------------ */

/* One task of cli_run_tasks: the work, and how it went. */
struct cli_task {
    long number = 0;            /* the caller's: which line or variant */
    std::function<int()> body;  /* the work, its exit code its result; empty
                                   for a task that is settled already */
    int code = 0;               /* body's result, or 128 + the signal that
                                   ended its worker */
    std::string error;          /* why it did not run or did not end: a
                                   worker that could not start or was
                                   killed (the caller may set it too) */
};

/* Runs the tasks that `next` fills in (false: there are no more), up to
 * `jobs` at once, each in a worker with a work directory of its own
 * (cli_start_worker); with `jobs` 1 each runs in this process. Each task
 * is handed to `settle` in the order `next` gave them, after what its
 * worker printed has been copied to our standard output and error, so the
 * output is that of one task after the other whatever `jobs` is. Returns
 * when every task is settled. */
void cli_run_tasks(long jobs, const std::function<bool(cli_task &)> &next,
                   const std::function<void(const cli_task &)> &settle);

/* ---- contact sheets and icon sets (cli_sheet.cpp) ------------------------ */

/* Options that pick one variant of the logo the command line describes,
 * as name and value ({"--extra", "Neon"}, {"--3d", ""}), applied on top of
 * every option and log line given. */
using cli_choice_options = std::vector<std::pair<std::string, std::string>>;

/* Renders the variant `choice` to the PNG file `target`, or, when `target`
 * is empty, only into the work directory of the process that calls it (the
 * logo is behind its result link, app_stage_path("tazra.png"), until the
 * next rendering there): true, or false with the reason. Runs in a worker of its own when
 * --jobs allows. */
using cli_variant_renderer =
    std::function<bool(const cli_choice_options &choice, const std::string &target, std::string &reason)>;

/* The sizes of an icon set when --icons names none, and the range allowed. */
extern const char *const cli_icon_default_sizes; /* "16,24,32,48,64,128,256,512" */
const int cli_icon_min = 8, cli_icon_max = 1024;

/* Checks of the values of --sheet (effects, compose, light), of
 * --sheet-background (checker, #RRGGBB or a color name) and of --icons
 * (sizes separated by commas; those taken, each once, go to `sizes`): the
 * empty text, or the message "bad <what> '<value>': give ...". */
std::string cli_check_sheet(const std::string &value, const std::string &what);
std::string cli_check_sheet_background(const std::string &value, const std::string &what);
std::string cli_check_icon_sizes(const std::string &value, const std::string &what, std::vector<int> *sizes);

/* Renders one variant for every choice of the kind `kind` (effects: every
 * extra effect, Extra on; compose: every compose method, 3D on; light:
 * every light arrow, shadow on), up to `jobs` at once, and lays them out in
 * one PNG: a cell of cell_w x cell_h for each (larger logos are scaled
 * down into it), labelled with the choice as the window shows it, on
 * `background` (checker, or a color). Up to `jobs` variants render at
 * once, 0 for all of them. A variant that failed gets a cell
 * that says why. Writes the sheet to `output` (empty: ./tazra-sheet-KIND.png;
 * a directory gets it under that name; "-" is `stdout_fd`) and returns the
 * exit status: 0 every variant made, 3 the sheet written with some not
 * made, 1 no sheet (every variant failed, or it could not be laid out or
 * written), 2 a background color ImageMagick does not know. */
int cli_make_sheet(const std::string &kind, const std::string &background, long cell_w, long cell_h,
                   const std::string &output, int stdout_fd, long jobs, const cli_variant_renderer &render);

/* Writes the logo fitted into each square size, centred with its aspect
 * kept, as DIR/tazra-<size>.png, and DIR/tazra.ico with the sizes up to
 * 256; DIR is `output` (empty: the working directory), made when it does
 * not exist. Each size is rendered as a request of its own size; sizes
 * below the chain's smallest request (48) are scaled from a 48x48
 * rendering, sizes above its largest (800) from an 800x800 one. Up to
 * `jobs` renderings at once (0: all). Returns the exit status: 0 all made, 3 some
 * sizes not made (the others and the .ico of those are written), 1 none. */
int cli_make_icons(const std::vector<int> &sizes, const std::string &output, long jobs,
                   const cli_variant_renderer &render);

/* ---- a PNG in bands (cli_png.cpp) ------------------------------------------ */

/* Compresses the RGB picture in the PPM file `ppm` (8 or 16 bits) as one
 * 8-bit band of a PNG (its rows Sub-filtered and deflated; `last` for the
 * band at the bottom) into the file `band`, for cli_png_join. False with
 * the reason. */
bool cli_png_band(const std::string &ppm, bool last, const std::string &band, std::string &reason);

/* Writes `png` as an 8-bit RGB PNG of the bands (each made by cli_png_band,
 * all of one width, the last one last) stacked from top to bottom. False
 * with the reason (no file is left then). */
bool cli_png_join(const std::vector<std::string> &bands, const std::string &png, std::string &reason);

/* ---- output targets (cli_output.cpp) ------------------------------------- */

/* The whole file at `path` into `into`; false when it cannot be read. */
bool cli_read_file(const std::string &path, std::string &into);

/* Writes `data` as the whole file at `path` (made or truncated); false
 * with the reason, and no file left. */
bool cli_write_file(const std::string &path, const std::string &data, std::string &reason);

/* Writes the PNG file `source` to what stands at `target`, as a GNU tool
 * writes its output: "-" is standard output (`stdout_fd`); a symbolic link
 * is followed to its target; a regular file (or a new name) is replaced
 * atomically, keeping an existing file's mode and, where allowed, its
 * owner; any other file (a device, a FIFO) is written in place. A
 * directory is an error. False with the reason; a failed replacement
 * leaves the old file as it was. */
bool cli_write_output(const std::string &source, const std::string &target, int stdout_fd, std::string &reason);
