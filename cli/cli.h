/* cli.h - the parts of tazra-render that its main program builds on: the
 * work directory and the stop signals, the pool of batch workers, and the
 * output targets.
 *
 * Start reading at main (render_main.cpp). The files:
 *   render_main.cpp  the option table, the checks of a text, one logo,
 *                    batches of log lines
 *   cli_work.cpp     work directories, stop signals, batch workers
 *   cli_output.cpp   writing the logo to what stands at the output path
 */
#pragma once

#include "pipeline.h"

#include <sys/types.h>

#include <functional>
#include <string>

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

/* ---- output targets (cli_output.cpp) ------------------------------------- */

/* Writes the PNG file `source` to what stands at `target`, as a GNU tool
 * writes its output: "-" is standard output (`stdout_fd`); a symbolic link
 * is followed to its target; a regular file (or a new name) is replaced
 * atomically, keeping an existing file's mode and, where allowed, its
 * owner; any other file (a device, a FIFO) is written in place. A
 * directory is an error. False with the reason; a failed replacement
 * leaves the old file as it was. */
bool cli_write_output(const std::string &source, const std::string &target, int stdout_fd, std::string &reason);
