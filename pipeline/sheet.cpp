/* sheet.cpp - contact sheets: every choice of one kind at once.
 *
 * Start reading at app_make_sheet, which takes a sheet through its parts:
 * the background (a checkerboard or a color, and the labels' color on
 * it), the cells (one task per variant, so the jobs make them at once, the
 * longest first (draw_order), each cell the variant's logo on the
 * background, as large as the cell: the
 * layout has only opaque cells to place), the cells of the variants that
 * failed (their reason in a color of their own), the labels fitted to the
 * cell's width (fit_labels: ImageMagick's label: measures them, at the
 * labels' own size while the variants render), and the rows: montage lays
 * out each row of cells with its labels, the rows at once, each into a
 * pixel cache, and one convert stacks them and writes the sheet (and says
 * its size, from which each tile's place follows). ImageMagick makes every
 * picture.
 *
 * An effects sheet renders the logo before the effect once; each effect's
 * own command then puts its result on the cell's background too
 * (app_render_extra_into), the same picture for less than half the work.
 */
#include "pipeline/pipeline.h"
#include "pipeline/fonts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

const char *const app_sheet_backgrounds = N_("checker, #RRGGBB or a color name such as white");

namespace {

const long label_points = 15; /* the labels' size when they fit at it */
const long label_floor = 8;   /* the smallest they get; below it they are cut */
const char *const failed_cell_color = "#F6D0D0";
const char *const not_made_note = N_(" (not made)");
const char *const cut_mark = "\xE2\x80\xA6"; /* … */

/* ---- the kinds ---------------------------------------------------------------- */

/* One kind of sheet: the choices of one combo box of the window, and how
 * a choice goes into the settings. The extra effect is the chain's last
 * step: its variants share the logo before it (last_step). */
struct sheet_kind {
    const char *name;
    bool last_step;
    int (*count)(void);
    const char *(*label)(int i);
    void (*apply)(int i, app_settings_record *s);
};

const sheet_kind kinds[] = {
    {"effects", true, [] { return app_effect_count; }, [](int i) { return app_effects[i].name; },
     [](int i, app_settings_record *s) {
         rt_assign(&s->extra_effect, app_effects[i].name);
         s->use_extra = 1;
     }},
    {"compose", false, [] { return app_compose_count; }, [](int i) { return app_compose_methods[i]; },
     [](int i, app_settings_record *s) {
         rt_assign(&s->compose_method, app_compose_methods[i]);
         s->use_3d = 1;
     }},
    {"light", false, [] { return app_light_count; }, [](int i) { return app_lights[i].arrow; },
     [](int i, app_settings_record *s) {
         rt_assign(&s->light, app_lights[i].arrow);
         s->use_shadow = 1;
     }},
};

const sheet_kind *find_kind(const std::string &name)
{
    for (const sheet_kind &k : kinds)
        if (name == k.name)
            return &k;
    return nullptr;
}

/* ---- small helpers -------------------------------------------------------------- */

std::string work_file(const std::string &name) { return app_stage_path(name.c_str()); }

/* A text for ImageMagick's label:, caption: or -label, shown as it is. */
std::string literal(const std::string &text) { return app_quote(app_label_literal(text.c_str())); }

/* The "-font NAME " arguments for the sheet's own texts: DejaVu Sans when
 * ImageMagick lists it (it has the arrows of the light labels), else
 * ImageMagick's default font. */
std::string label_font(void)
{
    std::string list = "|" + app_str(app_font_list);
    return list.find("|DejaVu-Sans|") != std::string::npos ? "-font DejaVu-Sans " : "";
}

/* The columns of a sheet of n cells: about square, the fewest empty cells. */
int columns_for(int n)
{
    int c = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    int empty_c = (n + c - 1) / c * c - n, empty_more = (n + c) / (c + 1) * (c + 1) - n;
    return empty_more < empty_c ? c + 1 : c;
}

/* ---- the background -------------------------------------------------------------- */

/* How a sheet looks: the ImageMagick arguments that make one cell's
 * background, the labels' color, and what shows around the cells and
 * under the labels. */
struct sheet_look {
    std::string canvas, fill, strip;
};

/* The look of the request's background, the labels in `fill`. */
sheet_look look_of(const app_sheet_request &r, const std::string &fill)
{
    std::string size = std::to_string(r.cell_width) + "x" + std::to_string(r.cell_height);
    if (r.background != "checker")
        return {"-size " + size + " " + app_quote("xc:" + r.background), fill, r.background};
    /* drawn by each cell's own command: no process of its own before the
     * first rendering */
    return {"-size 16x16 'xc:#FFFFFF' -fill '#CCCCCC' -draw 'rectangle 0,0 7,7 rectangle 8,8 15,15' "
            "-write mpr:checker +delete -size " + size + " tile:mpr:checker",
            fill, "#FFFFFF"};
}

/* ---- the cells ------------------------------------------------------------------------ */

/* What every cell's task needs. */
struct cell_job {
    const app_settings_record *base;
    const app_sheet_request *request;
    const sheet_kind *kind;
    const app_variant_renderer *render;
    std::string canvas, before_effect;
};

/* Tells the request's note; returns the reason. */
std::string noted(const app_sheet_request &r, const std::string &what, const std::string &reason)
{
    if (r.note)
        r.note(what, reason);
    return reason;
}

/* The logo before the extra effect, rendered once with every check of a
 * logo, into *path; the empty text, or why no variant can be made. */
std::string render_before_effect(const cell_job &job, std::string *path)
{
    app_settings_record v = {};
    app_copy_settings(&v, job.base);
    v.use_extra = 0;
    std::string why = (*job.render)(v);
    app_clear_settings(&v);
    if (!why.empty())
        return app_fill(_("no %s variant could be made: %s; no sheet was written"), {job.kind->name, why});
    *path = app_real_path(app_stage_file(APP_STAGE_RESULT), APP_REAL_CANONICAL, job.request->shell_tools);
    return "";
}

/* The task of choice i: its cell, the variant's logo scaled down into the
 * cell when larger and centred on the background, written to `cell`. */
std::function<std::string()> cell_body(const cell_job &job, int i, const std::string &cell)
{
    std::string size = std::to_string(job.request->cell_width) + "x" + std::to_string(job.request->cell_height);
    std::string shown = std::string(job.kind->name) + " '" + job.kind->label(i) + "'";
    std::string fit = "+repage -resize " + app_quote(size + ">");
    if (job.kind->last_step) {
        /* the effect's own command makes the cell too, in memory, with the
         * settings that an effect may leave (channels, virtual pixels,
         * compose method, gravity) set back first */
        std::string finish = "+channel -virtual-pixel edge -compose over -gravity center " + fit + " \\( " +
                             job.canvas + " \\) +swap -composite";
        return [job, i, finish, cell, shown] {
            std::string why = app_render_extra_into(job.kind->label(i), job.before_effect, finish, "MPC", cell);
            return why.empty() ? why : noted(*job.request, shown, why);
        };
    }
    return [job, i, fit, cell, shown] {
        app_settings_record v = {};
        app_copy_settings(&v, job.base);
        job.kind->apply(i, &v);
        std::string why = (*job.render)(v);
        app_clear_settings(&v);
        if (!why.empty())
            return noted(*job.request, shown, why);
        std::string logo = app_stage_file(APP_STAGE_RESULT); /* the worker's own, read through the link */
        std::string said = app_im_write("convert " + job.canvas + " \\( " + app_quote(logo) + " " + fit +
                                            " \\) -gravity center -composite " + app_quote("MPC:" + cell),
                                        cell);
        return said.empty() ? said : noted(*job.request, shown, app_fill(_("its cell could not be made: %s"), {said}));
    };
}

/* The order in which to draw the cells of `kind`, longest first, so that
 * the last cell to finish does not run alone while the others wait: an
 * effect that runs more than one program (an overlay pipes one into
 * another) or builds its picture from several (Reflection: the logo, its
 * mirror image and their gradient) before those that draw one; otherwise
 * the kind's own order. */
std::vector<int> draw_order(const sheet_kind &kind, int n)
{
    auto commands = [&](int i) {
        const app_effect *e = kind.last_step ? app_find_effect(kind.label(i)) : nullptr;
        return !e ? 1 : e->kind == APP_EFFECT_OVERLAY ? 3 : e->kind == APP_EFFECT_REFLECTION ? 2 : 1;
    };
    std::vector<int> order;
    for (int i = 0; i < n; i++)
        order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return commands(a) > commands(b); });
    return order;
}

/* The cell of a variant that failed: what went wrong, in a color of its
 * own; when even that cannot be drawn, the color alone (its label says
 * the rest). */
void make_failed_cell(const app_sheet_request &r, const std::string &reason, const std::string &cell)
{
    std::string size = std::to_string(r.cell_width) + "x" + std::to_string(r.cell_height);
    long points = std::clamp(std::min(r.cell_height / 7, r.cell_width / 12), 8L, 20L); /* two or three lines fit */
    /* the reason's first clause: what follows speaks of a window */
    std::string text = "NOT MADE\n" + reason.substr(0, reason.find("; "));
    std::string said = app_im_write("convert -background " + app_quote(failed_cell_color) + " -fill '#600000' " +
                                        label_font() + "-pointsize " + std::to_string(points) + " -size " + size +
                                        " -gravity center caption:" + literal(text) + " " + app_quote("MPC:" + cell),
                                    cell);
    if (!said.empty())
        app_im_write("convert -size " + size + " " + app_quote(std::string("xc:") + failed_cell_color) + " " +
                         app_quote("MPC:" + cell),
                     cell);
}

/* The cells of the variants that failed (make_failed_cell), and " (not
 * made)" added to their labels. */
void mark_failed(const app_sheet_request &r, const app_sheet &sheet, const std::vector<std::string> &cells,
                 std::vector<std::string> *labels)
{
    for (const app_sheet_cell &c : sheet.cells)
        if (!c.made) {
            make_failed_cell(r, c.reason, cells[static_cast<size_t>(c.choice)]);
            (*labels)[static_cast<size_t>(c.choice)] += _(not_made_note);
        }
}

/* ---- the labels ------------------------------------------------------------------------ */

/* Widths of texts as ImageMagick's label: draws them in the labels' font,
 * by point size and text. */
using width_map = std::map<std::pair<long, std::string>, long>;

/* The command that prints the width of each text at `points`, a line each. */
std::string measure_command(long points, const std::vector<std::string> &texts)
{
    std::string cmd = "convert " + label_font() + "-pointsize " + std::to_string(points);
    for (const std::string &t : texts)
        cmd += " " + app_quote("label:" + app_label_literal(t.c_str()));
    return cmd + " -format '%w\\n' info:";
}

/* Takes the widths that a measure_command printed into *w; nothing when
 * it printed something else. */
void take_widths(const std::string &out, long points, const std::vector<std::string> &texts, width_map *w)
{
    std::vector<long> got;
    for (const std::string &line : rt_lines(out))
        got.push_back(std::atol(line.c_str()));
    if (got.size() != texts.size())
        return;
    for (size_t i = 0; i < texts.size(); i++)
        (*w)[{points, texts[i]}] = got[i];
}

/* Measures the texts whose width at `points` is not known yet. */
void measure(long points, const std::vector<std::string> &texts, width_map *w)
{
    std::vector<std::string> missing;
    for (const std::string &t : texts)
        if (!w->count({points, t}) && std::find(missing.begin(), missing.end(), t) == missing.end())
            missing.push_back(t);
    if (!missing.empty())
        take_widths(app_str(rt_exec((measure_command(points, missing) + " 2>/dev/null").c_str())), points, missing,
                    w);
}

/* The ways a label may be laid out: whole, or in two lines broken after a
 * space (which the line drops), after a hyphen, or between a small and a
 * capital letter (LinearDodge). */
std::vector<std::vector<std::string>> layouts_of(const std::string &label)
{
    std::vector<std::vector<std::string>> out = {{label}};
    for (size_t i = 1; i < label.size(); i++) {
        unsigned char a = static_cast<unsigned char>(label[i - 1]), b = static_cast<unsigned char>(label[i]);
        if (b == ' ' || !((a == ' ') || a == '-' || (islower(a) && isupper(b))))
            continue;
        std::string first = label.substr(0, i);
        while (!first.empty() && first.back() == ' ')
            first.pop_back();
        if (!first.empty())
            out.push_back({first, label.substr(i)});
    }
    return out;
}

/* Every line of every layout of the labels, each once. */
std::vector<std::string> all_lines(const std::vector<std::string> &labels)
{
    std::vector<std::string> lines;
    for (const std::string &l : labels)
        for (const auto &layout : layouts_of(l))
            for (const std::string &line : layout)
                if (std::find(lines.begin(), lines.end(), line) == lines.end())
                    lines.push_back(line);
    return lines;
}

/* The width of `line` at `points`: measured, else estimated from its width
 * at the labels' size (a guess that may be a few pixels short: what is
 * chosen by it is measured before it is taken), else -1. */
long width_of(const width_map &w, long points, const std::string &line)
{
    auto exact = w.find({points, line});
    if (exact != w.end())
        return exact->second;
    auto full = w.find({label_points, line});
    if (full == w.end())
        return -1;
    return static_cast<long>(std::ceil(static_cast<double>(full->second) * points / label_points));
}

/* The widest line of a layout at `points` (-1: not known). */
long widest(const width_map &w, long points, const std::vector<std::string> &layout)
{
    long most = 0;
    for (const std::string &line : layout) {
        long lw = width_of(w, points, line);
        if (lw < 0)
            return -1;
        most = std::max(most, lw);
    }
    return most;
}

/* The layout of `label` of fewest lines (the narrowest of those) whose
 * lines all fit `width` at `points` as far as `w` knows, into *best; false
 * when none does. */
bool best_layout(const std::string &label, long points, long width, const width_map &w,
                 std::vector<std::string> *best)
{
    best->clear();
    long best_width = 0;
    for (const auto &layout : layouts_of(label)) {
        long lw = widest(w, points, layout);
        if (lw < 0 || lw > width)
            continue;
        if (best->empty() || layout.size() < best->size() || (layout.size() == best->size() && lw < best_width))
            *best = layout, best_width = lw;
    }
    return !best->empty();
}

/* best_layout of every label into *chosen; false when some label has none. */
bool choose_layouts(const std::vector<std::string> &labels, long points, long width, const width_map &w,
                    std::vector<std::vector<std::string>> *chosen)
{
    chosen->clear();
    for (const std::string &label : labels) {
        chosen->emplace_back();
        if (!best_layout(label, points, width, w, &chosen->back()))
            return false;
    }
    return true;
}

/* The lines of the layouts that are not measured at `points` yet. */
std::vector<std::string> unmeasured(const std::vector<std::vector<std::string>> &layouts, long points,
                                    const width_map &w)
{
    std::vector<std::string> out;
    for (const auto &layout : layouts)
        for (const std::string &line : layout)
            if (!w.count({points, line}))
                out.push_back(line);
    return out;
}

/* `line` cut, with the cut mark, to the longest start that fits `width`
 * at the smallest size (the mark alone when none does). */
std::string cut_to_fit(const std::string &line, long width, width_map *w)
{
    std::vector<std::string> cuts;
    for (size_t at = 0; at < line.size();) {
        uint32_t cp = 0;
        size_t len = app_utf8_at(line, at, &cp);
        at += len ? len : 1;
        std::string start = line.substr(0, at);
        while (!start.empty() && start.back() == ' ')
            start.pop_back();
        cuts.push_back(start + cut_mark);
    }
    measure(label_floor, cuts, w);
    std::string best = cut_mark;
    for (const std::string &c : cuts)
        if (width_of(*w, label_floor, c) >= 0 && width_of(*w, label_floor, c) <= width)
            best = c;
    return best;
}

/* The labels' lines at the smallest size: the best layout of each that
 * fits, else its narrowest with the lines that are still too wide cut. */
std::vector<std::vector<std::string>> cut_layouts(const std::vector<std::string> &labels, long width, width_map *w)
{
    measure(label_floor, all_lines(labels), w);
    std::vector<std::vector<std::string>> chosen;
    for (const std::string &label : labels) {
        std::vector<std::string> best;
        if (best_layout(label, label_floor, width, *w, &best)) {
            chosen.push_back(best);
            continue;
        }
        best = {label};
        for (const auto &layout : layouts_of(label))
            if (widest(*w, label_floor, layout) >= 0 && widest(*w, label_floor, layout) < widest(*w, label_floor, best))
                best = layout;
        for (std::string &line : best)
            if (width_of(*w, label_floor, line) > width)
                line = cut_to_fit(line, width, w);
        chosen.push_back(best);
    }
    return chosen;
}

/* The largest size from the labels' own down to the smallest at which
 * each label has a layout that fits `width`, measured by ImageMagick, with
 * those layouts in *chosen; 0 when there is none. */
long largest_fitting(const std::vector<std::string> &labels, long width, width_map *w,
                     std::vector<std::vector<std::string>> *chosen)
{
    for (long points = label_points; points >= label_floor;) {
        if (!choose_layouts(labels, points, width, *w, chosen)) {
            points--;
            continue;
        }
        std::vector<std::string> lines = unmeasured(*chosen, points, *w);
        if (lines.empty()) /* measured, and each fits */
            return points;
        lines.insert(lines.end(), labels.begin(), labels.end()); /* one line may fit after all */
        size_t known = w->size();
        measure(points, lines, w);
        if (w->size() == known) /* ImageMagick measures nothing: the guess is all there is */
            return points;
    }
    return 0;
}

/* The labels fitted to cells `width` wide: at the largest size from the
 * labels' own down to the smallest at which each has a layout of one or
 * two lines that fits, else at the smallest with the lines cut. Each
 * label comes back as its lines joined by newlines, all with as many
 * lines as the one with the most, so that every row of the sheet has the
 * same height. `w` holds the widths known so far; when ImageMagick
 * measures none, the labels stay whole at their own size. */
void fit_labels(const std::vector<std::string> &labels, long width, width_map *w, long *points,
                std::vector<std::string> *texts)
{
    measure(label_points, all_lines(labels), w);
    std::vector<std::vector<std::string>> chosen;
    bool measured = std::all_of(labels.begin(), labels.end(),
                                [&](const std::string &l) { return w->count({label_points, l}) > 0; });
    *points = measured ? largest_fitting(labels, width, w, &chosen) : label_points;
    if (!measured)
        for (const std::string &l : labels)
            chosen.push_back({l});
    else if (*points == 0)
        *points = label_floor, chosen = cut_layouts(labels, width, w);
    size_t most = 1;
    for (const auto &layout : chosen)
        most = std::max(most, layout.size());
    texts->clear();
    for (const auto &layout : chosen) {
        std::string text;
        for (size_t i = 0; i < most; i++)
            text += (i ? "\n" : "") + (i < layout.size() ? layout[i] : "");
        texts->push_back(text);
    }
}

/* ---- the rows and the stack ------------------------------------------------------------ */

/* How `cmd`, which printed `printed` (its standard error with it), went
 * at writing `out`: the empty text when it exited 0 and `out` is there,
 * else what im_write says. */
std::string im_wrote(const std::string &cmd, const std::string &out, const std::string &printed);

/* Runs an ImageMagick command that writes `out` (removed first), what it
 * printed (its messages too) in *printed; the empty text when it wrote
 * the file, else what went wrong, with the first line it said. */
std::string im_write(const std::string &cmd, const std::string &out, std::string *printed)
{
    unlink(out.c_str());
    *printed = app_str(rt_exec(app_joined_command(cmd).c_str()));
    return im_wrote(cmd, out, *printed);
}

std::string im_wrote(const std::string &cmd, const std::string &out, const std::string &printed)
{
    struct stat st;
    if (rt_status == 0 && stat(out.c_str(), &st) == 0)
        return "";
    std::string line = rt_chop(printed.substr(0, printed.find('\n')).c_str());
    std::string program = cmd.substr(0, cmd.find(' '));
    std::string how = rt_status < 0 ? app_fill(_("%s could not be started"), {program})
                                    : app_fill(_("%s exited %s"), {program, std::to_string(rt_status)});
    return how + (line.empty() ? "" : " (\"" + app_shown(line) + "\")");
}

/* Lays out each row of cells with its labels (`texts`, at `points`) into
 * a pixel cache of its own, the rows at once; their files in *rows. The
 * empty text, or why not. */
std::string lay_out_rows(const app_sheet_request &r, const sheet_look &look, const std::vector<std::string> &cells,
                         const std::vector<std::string> &texts, long points, const app_sheet &sheet,
                         std::vector<std::string> *rows)
{
    int n = static_cast<int>(cells.size()), columns = sheet.columns;
    std::string size = std::to_string(r.cell_width) + "x" + std::to_string(r.cell_height);
    std::string gap = std::to_string(app_sheet_gap);
    std::string head = "montage " + label_font() + "-pointsize " + std::to_string(points) + " -fill " +
                       app_quote(look.fill) + " -background " + app_quote(look.strip);
    std::string tail = " -tile " + std::to_string(columns) + "x1 -geometry " + app_quote(size + "+" + gap + "+" + gap) +
                       " -depth 16 ";
    std::vector<std::function<std::string()>> bodies;
    for (int row = 0; row < sheet.rows; row++) {
        std::string cmd = head;
        for (int i = row * columns; i < std::min(n, (row + 1) * columns); i++)
            cmd += " -label " + literal(texts[static_cast<size_t>(i)]) + " " + app_quote(cells[static_cast<size_t>(i)]);
        std::string file = work_file("row-" + std::to_string(row + 1) + ".mpc");
        rows->push_back(file);
        cmd += tail + app_quote("MPC:" + file);
        bodies.push_back([cmd, file, row, &r] {
            std::string said = app_im_write(cmd, file);
            return said.empty() ? said : noted(r, app_fill(_("row %s of the sheet"), {std::to_string(row + 1)}), said);
        });
    }
    for (const std::string &said : app_run_all(r.jobs, bodies))
        if (!said.empty())
            return said;
    return "";
}

/* Stacks the rows into sheet->file, a preview: 8-bit RGB, zlib's fastest
 * level after the Sub filter, with the operations `before_write` on it
 * first; takes its size from the same command. The
 * pixel caches `spent` (and their .cache files), which nothing reads any
 * more, are removed while it runs: their blocks are freed meanwhile, not
 * at the end of the run. The empty text, or why not. */
std::string stack_rows(const std::vector<std::string> &rows, const std::vector<std::string> &spent,
                       const std::string &before_write, app_sheet *sheet)
{
    std::string cmd = "convert";
    for (const std::string &row : rows)
        cmd += " " + app_quote(row);
    cmd += " -append +repage " + (before_write.empty() ? "" : before_write + " ") +
           "-define png:bit-depth=8 -define png:color-type=2 "
           "-define png:compression-level=1 -define png:compression-filter=1 -write " +
           app_quote("PNG:" + sheet->file) + " -format '\\n%w %h' info:";
    unlink(sheet->file.c_str());
    app_early stack = app_early_start(cmd + " 2>&1");
    for (const std::string &file : spent) {
        unlink(file.c_str());
        size_t dot = file.rfind('.');
        unlink((file.substr(0, dot) + ".cache").c_str());
    }
    std::string printed = app_early_finish(&stack, true);
    std::string said = im_wrote(cmd, sheet->file, printed);
    if (!said.empty())
        return said;
    size_t last = printed.find_last_of('\n');
    std::string size_line = last == std::string::npos ? printed : printed.substr(last + 1);
    if (sscanf(size_line.c_str(), "%ld %ld", &sheet->width, &sheet->height) != 2 || sheet->height <= 0)
        return _("ImageMagick gave no size for it");
    return "";
}

/* How the variants went, into sheet->cells (their places still empty);
 * the empty text, or why no sheet can be made when none was made. */
std::string take_outcomes(const sheet_kind &kind, const std::vector<std::string> &reasons, app_sheet *sheet)
{
    std::string first;
    for (size_t i = 0; i < reasons.size(); i++) {
        app_sheet_cell c;
        c.choice = static_cast<int>(i);
        c.made = reasons[i].empty();
        c.reason = reasons[i];
        if (first.empty())
            first = reasons[i];
        sheet->cells.push_back(c);
    }
    bool none = std::none_of(sheet->cells.begin(), sheet->cells.end(), [](const app_sheet_cell &c) { return c.made; });
    if (none)
        return app_fill(_("no %s variant could be made (the first: %s); no sheet was written"), {kind.name, first});
    return "";
}

/* Where each tile lies on the laid out sheet, row by row. */
void place_cells(const app_sheet_request &r, app_sheet *sheet)
{
    long tile_width = r.cell_width + 2 * app_sheet_gap, tile_height = sheet->height / sheet->rows;
    for (app_sheet_cell &c : sheet->cells) {
        c.x = c.choice % sheet->columns * tile_width;
        c.y = c.choice / sheet->columns * tile_height;
        c.width = tile_width;
        c.height = tile_height;
    }
}

/* A command started early (app_early_start), collected at the latest when
 * the guard goes. */
struct early_guard {
    app_early e;
    ~early_guard() { app_early_finish(&e, false); }
};

} // namespace

/* ---- the kinds ------------------------------------------------------------------------------ */

std::string app_sheet_kind_names(void)
{
    return app_joined(kinds, [](const sheet_kind &k) { return k.name; });
}

bool app_sheet_kind_known(const std::string &kind) { return find_kind(kind) != nullptr; }

int app_sheet_choice_count(const std::string &kind)
{
    const sheet_kind *k = find_kind(kind);
    return k ? k->count() : 0;
}

const char *app_sheet_label(const std::string &kind, int choice)
{
    const sheet_kind *k = find_kind(kind);
    return k && choice >= 0 && choice < k->count() ? k->label(choice) : "";
}

void app_sheet_apply(const std::string &kind, int choice, app_settings_record *settings)
{
    const sheet_kind *k = find_kind(kind);
    if (k && choice >= 0 && choice < k->count())
        k->apply(choice, settings);
}

/* ---- what sets of variants share ------------------------------------------------------------- */

std::vector<std::string> app_run_all(long jobs, const std::vector<std::function<std::string()>> &bodies)
{
    std::vector<std::string> reasons(bodies.size());
    size_t given = 0;
    auto next = [&](app_task &t) {
        if (given == bodies.size())
            return false;
        t.number = static_cast<long>(given);
        t.body = bodies[given++];
        return true;
    };
    auto settle = [&](const app_task &t) {
        if (t.code != APP_TASK_DONE)
            reasons[static_cast<size_t>(t.number)] =
                t.error.empty() ? app_fill(_("it ended with status %s"), {std::to_string(t.code)}) : t.error;
    };
    /* all at once unless told: a sheet's few short renderings share the
     * cores better than a second round that waits for the first */
    long all = static_cast<long>(bodies.size());
    app_run_tasks(std::max(1L, jobs > 0 ? std::min(jobs, all) : all), next, settle);
    return reasons;
}

std::string app_im_write(const std::string &cmd, const std::string &out)
{
    std::string printed;
    return im_write(cmd, out, &printed);
}

/* ---- the sheet ------------------------------------------------------------------------------- */

std::string app_sheet_label_color(const std::string &background, const std::string &what, std::string *color)
{
    *color = "#000000";
    if (background == "checker")
        return "";
    std::string lum = rt_chop(rt_exec(("convert " + app_quote("xc:" + background) +
                                       " -format '%[fx:luminance]' info: 2>/dev/null").c_str()));
    char *end = nullptr;
    double l = strtod(lum.c_str(), &end);
    if (rt_status != 0 || lum.empty() || *end)
        return app_fill(_("bad %s '%s': ImageMagick knows no such color; give %s"),
                        {what, app_shown(background), _(app_sheet_backgrounds)});
    if (l < 0.5)
        *color = "#FFFFFF"; /* labels that show on a dark sheet */
    return "";
}

std::string app_make_sheet(const app_settings_record &base, const app_sheet_request &request,
                           const app_variant_renderer &render, app_sheet *sheet)
{
    *sheet = {};
    const sheet_kind *kind = find_kind(request.kind);
    if (!kind)
        return app_bad_value("sheet", request.kind, app_fill(_("one of %s"), {app_sheet_kind_names()}));
    std::string fill = request.label_color, why;
    if (fill.empty() && !(why = app_sheet_label_color(request.background, _("sheet background"), &fill)).empty())
        return why;
    sheet_look look = look_of(request, fill);
    int n = kind->count();
    std::vector<std::string> labels;
    for (int i = 0; i < n; i++)
        labels.push_back(kind->label(i));
    /* the labels are measured while the variants render */
    std::vector<std::string> lines = all_lines(labels);
    early_guard early;
    early.e = app_early_start(measure_command(label_points, lines) + " 2>/dev/null");

    cell_job job = {&base, &request, kind, &render, look.canvas, ""};
    if (kind->last_step && !(why = render_before_effect(job, &job.before_effect)).empty())
        return why;
    std::vector<std::string> cells;
    for (int i = 0; i < n; i++) /* the pixel cache itself: montage maps it instead of decoding it */
        cells.push_back(work_file("cell-" + std::to_string(i + 1) + ".mpc"));
    std::vector<int> order = draw_order(*kind, n);
    std::vector<std::function<std::string()>> bodies;
    for (int i : order)
        bodies.push_back(cell_body(job, i, cells[static_cast<size_t>(i)]));
    std::vector<std::string> drawn = app_run_all(request.jobs, bodies), reasons(static_cast<size_t>(n));
    for (size_t k = 0; k < order.size(); k++)
        reasons[static_cast<size_t>(order[k])] = drawn[k];
    app_sheet made;
    if (!(why = take_outcomes(*kind, reasons, &made)).empty())
        return why;
    mark_failed(request, made, cells, &labels);

    width_map widths;
    take_widths(app_early_finish(&early.e, true), label_points, lines, &widths);
    long points = label_points;
    std::vector<std::string> texts, rows;
    fit_labels(labels, request.cell_width, &widths, &points, &texts);
    made.columns = columns_for(n);
    made.rows = (n + made.columns - 1) / made.columns;
    made.file = work_file("sheet.png");
    why = lay_out_rows(request, look, cells, texts, points, made, &rows);
    if (why.empty())
        why = stack_rows(rows, cells, request.before_write, &made);
    if (!why.empty())
        return app_fill(_("the sheet could not be laid out: %s"), {why});
    place_cells(request, &made);
    *sheet = made;
    return "";
}
