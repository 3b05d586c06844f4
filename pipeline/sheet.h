/* sheet.h - contact sheets: the logo once for every choice of one kind
 * (every extra effect, compose method or light arrow), the variants made at
 * once in workers (app_run_tasks) and laid out by ImageMagick in one PNG,
 * each cell labelled with its choice; the sheet comes back with where each
 * cell lies on it, so that a click can be mapped to its choice. Also what
 * other sets of variants (tazra-render's icon sets) share with sheets:
 * running a list of bodies at once, and an ImageMagick command that writes
 * one file.
 *
 * The code is in sheet.cpp; start reading at app_make_sheet. Every
 * function that can fail returns its reason (empty on success).
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

struct app_settings_record;

/* ---- the kinds of sheet ------------------------------------------------------ */

/* The kinds, joined by ", ": "effects, compose, light". */
std::string app_sheet_kind_names(void);

/* True when `kind` names one of them. */
bool app_sheet_kind_known(const std::string &kind);

/* The choices of a kind: how many, the label of choice `choice` (as the
 * window's combo box shows it: "Motion Blur", "xor", "→"), and the
 * settings changed to that choice with the effect it belongs to switched
 * on (Extra, 3D, shadow). An unknown kind has no choices (0, "", nothing
 * changed), and so has a choice out of range. */
int app_sheet_choice_count(const std::string &kind);
const char *app_sheet_label(const std::string &kind, int choice);
void app_sheet_apply(const std::string &kind, int choice, app_settings_record *settings);

/* ---- the sheet ----------------------------------------------------------------- */

/* The pixels of background around each cell, on every side. */
const int app_sheet_gap = 8;

/* What a sheet's background may be, as messages say it. */
extern const char *const app_sheet_backgrounds; /* "checker, #RRGGBB or a color name such as white" */

/* The color of the labels on `background` ("checker", or any color
 * ImageMagick knows): black, or white on a dark color. The empty text, or
 * the message "bad <what> '<background>': ImageMagick knows no such
 * color; give ..." (asking costs one convert: do it once). */
std::string app_sheet_label_color(const std::string &background, const std::string &what, std::string *color);

/* Renders the logo of `variant` into the stage directory of the process
 * that calls it (the logo then stands behind its result link,
 * app_stage_file(APP_STAGE_RESULT)): the empty text, or why not. It is
 * called in a worker of its own when the jobs allow. */
using app_variant_renderer = std::function<std::string(const app_settings_record &variant)>;

/* Told, in the worker that found it, what failed ("effects 'Shepard'",
 * "row 2 of the sheet") and why. */
using app_sheet_note = std::function<void(const std::string &what, const std::string &reason)>;

/* What a sheet is to be. */
struct app_sheet_request {
    std::string kind;                   /* effects, compose or light */
    std::string background = "checker"; /* or a color ImageMagick knows */
    std::string label_color;            /* empty: app_sheet_label_color's */
    long cell_width = 0, cell_height = 0;
    long jobs = 0;                      /* variants made at once; 0: all */
    app_sheet_note note;                /* may be empty */
    bool shell_tools = true;            /* the render's: app_render_options */
    std::string before_write;           /* operations on the sheet before it is
                                           written (its recipe's); may be empty */
};

/* One tile of a sheet: the cell (at x + app_sheet_gap, y + app_sheet_gap,
 * as large as the request's cells) with the gap around it and its label
 * under it; the tiles cover the sheet row by row without overlapping. */
struct app_sheet_cell {
    int choice = 0;     /* app_sheet_label(kind, choice) */
    long x = 0, y = 0, width = 0, height = 0;
    bool made = false;  /* the variant's logo; else the cell says why */
    std::string reason; /* why it was not made */
};

/* A sheet made: its file, its layout and its tiles in the order of the
 * kind's choices. */
struct app_sheet {
    std::string file; /* the PNG (8-bit RGB) in the stage directory */
    long width = 0, height = 0;
    int columns = 0, rows = 0;
    std::vector<app_sheet_cell> cells;
};

/* Makes the sheet of `base` for the request: one variant for every
 * choice of the kind (render makes each; an effects sheet renders the logo
 * without Extra once and runs only each effect on it), up to request.jobs
 * at once, each scaled down into its cell when larger and put on the
 * background (a checkerboard, or the color); laid out about square with
 * the gaps and the labels in white (checker) or the background color. A
 * label never runs wider than its cell: the labels get a smaller size,
 * two lines, or, at the smallest size, a cut marked "…". A variant that
 * failed gets a cell in a color of its own that says why, and its label
 * adds " (not made)". The empty text with the sheet in *sheet (some
 * variants may have failed: their cells say so), or why no sheet was made
 * (no variant could be made, the layout failed). */
std::string app_make_sheet(const app_settings_record &base, const app_sheet_request &request,
                           const app_variant_renderer &render, app_sheet *sheet);

/* ---- what sets of variants share ----------------------------------------------- */

/* Runs the bodies (each returns its reason, empty when done) up to `jobs`
 * at once (0: all of them at once), each in a worker (app_run_tasks); the
 * reasons in their order, empty for each body that did its work. */
std::vector<std::string> app_run_all(long jobs, const std::vector<std::function<std::string()>> &bodies);

/* Runs an ImageMagick command line that writes the file `out` (removed
 * first): the empty text when it did, else what went wrong, with the
 * first line the command said. */
std::string app_im_write(const std::string &cmd, const std::string &out);
