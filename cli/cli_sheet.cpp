/* cli_sheet.cpp - every choice of one kind at once, and icon sets.
 *
 * Start reading at cli_make_sheet. A contact sheet renders the logo of the
 * command line once for each effect, compose method or light arrow (the
 * rows of app_choices.def, labelled as the window shows them), each variant
 * a task of cli_run_tasks, so --jobs of them render at once, and lays the
 * results out with ImageMagick's montage on a checkerboard or a plain
 * color, so that transparency shows. An effects sheet renders the logo
 * before the effect once; each effect's own command then puts its result
 * on the cell's background too (app_render_extra_into). The rows of the
 * sheet are laid out at once and deflated as bands of one PNG (cli_png.cpp).
 * A variant that could not be made gets a cell of its own that says why,
 * never a gap. cli_make_icons renders the
 * logo once per icon size (sizes below the smallest request of 48 pixels
 * share the 48 pixel rendering and are scaled from it), fits each into its
 * square and puts the sizes up to 256 into one .ico file.
 *
 * The pictures are made in the work directory and reach their names through
 * cli_write_output, whole or not at all.
 */
#include "cli.h"
#include "app_fonts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

const int sheet_gap = 8;           /* pixels around each cell of a sheet */
const int sheet_label_points = 15; /* the size of its labels */
const char *const failed_cell_color = "#F6D0D0";
const int ico_max = 256; /* the largest size an .ico file holds */

/* ---- the kinds of sheet --------------------------------------------------- */

/* One kind of sheet: the choices of one combo box of the window, the
 * option that selects one of them, and the option that switches on the
 * effect they belong to (null when the first does that itself). The extra
 * effect is the chain's last step: its variants share the logo before it,
 * made once, and each runs only its own effect on it (app_render_extra_into),
 * which is the same picture for less than half the work. */
struct sheet_kind {
    const char *name;
    const char *option;
    const char *switch_on;
    bool last_step;
    int (*count)(void);
    const char *(*label)(int i); /* as the window shows it */
};

const sheet_kind kinds[] = {
    {"effects", "--extra", nullptr, true, [] { return app_effect_count; }, [](int i) { return app_effects[i].name; }},
    {"compose", "--compose", "--3d", false, [] { return app_compose_count; },
     [](int i) { return app_compose_methods[i]; }},
    {"light", "--light", "--shadow", false, [] { return app_light_count; }, [](int i) { return app_lights[i].arrow; }},
};

const sheet_kind *find_kind(const std::string &name)
{
    for (const sheet_kind &k : kinds)
        if (name == k.name)
            return &k;
    return nullptr;
}

/* ---- small helpers ---------------------------------------------------------- */

std::string work_file(const std::string &name) { return app_stage_path(name.c_str()); }


/* A text for ImageMagick's label:, caption: or -label, shown as it is. */
std::string literal(const std::string &text) { return app_quote(app_label_literal(text.c_str())); }

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

/* Runs an ImageMagick command that writes `out`; the empty text, or what it
 * said (its first line) when it wrote nothing. */
std::string run_writing(const std::string &cmd, const std::string &out)
{
    unlink(out.c_str());
    std::string said = rt_exec((cmd + " 2>&1").c_str());
    if (rt_status == 0 && exists(out))
        return "";
    std::string line = rt_chop(said.substr(0, said.find('\n')).c_str());
    std::string program = cmd.substr(0, cmd.find(' '));
    return program + (rt_status < 0 ? " could not be started" : " exited " + std::to_string(rt_status)) +
           (line.empty() ? "" : " (\"" + app_shown(line) + "\")");
}

/* The "-font NAME" arguments for the sheet's own texts: DejaVu Sans when
 * ImageMagick lists it (it has the arrows of the light labels), else
 * ImageMagick's default font. */
std::string label_font(void)
{
    std::string list = std::string("|") + (app_font_list ? app_font_list : "");
    return list.find("|DejaVu-Sans|") != std::string::npos ? "-font DejaVu-Sans " : "";
}

/* How one variant went: made, or why not. */
struct outcome {
    bool made = false;
    std::string reason;
};

/* Runs `bodies` (each returns its reason, empty when it made its
 * variant) up to `jobs` at once (0: all); their outcomes in order. */
std::vector<outcome> run_variants(long jobs, const std::vector<std::function<std::string()>> &bodies)
{
    std::vector<outcome> results(bodies.size());
    size_t given = 0;
    auto next = [&](app_task &t) {
        if (given == bodies.size())
            return false;
        t.number = static_cast<long>(given);
        t.body = bodies[given++];
        return true;
    };
    auto settle = [&](const app_task &t) {
        outcome &o = results[static_cast<size_t>(t.number)];
        o.made = t.code == 0;
        if (!o.made)
            o.reason = t.error.empty() ? "it ended with status " + std::to_string(t.code) : t.error;
    };
    /* all at once unless told: a sheet's few short renderings share the
     * cores better than a second round that waits for the first */
    long all = static_cast<long>(bodies.size());
    app_run_tasks(std::max(1L, jobs > 0 ? std::min(jobs, all) : all), next, settle);
    return results;
}

/* Says on standard error why the variant `shown` failed; returns the reason. */
std::string note_failure(const std::string &shown, const std::string &reason)
{
    fprintf(stderr, "tazra-render: %s: %s\n", shown.c_str(), reason.c_str());
    return reason;
}

/* The body of one variant's task: renders it into the task's work
 * directory (its result link names the logo then); its reason, which
 * also goes to standard error. */
std::function<std::string()> variant_body(const cli_variant_renderer &render, const cli_choice_options &choice,
                                          const std::string &shown)
{
    return [render, choice, shown] {
        std::string reason = render(choice, "");
        return reason.empty() ? reason : note_failure(shown, reason);
    };
}

/* Publishes `source` at `target` and says so; the empty text, or why not. */
std::string publish(const std::string &source, const std::string &target, int stdout_fd)
{
    std::string why = cli_write_output(source, target, stdout_fd);
    if (why.empty())
        app_say("Wrote ", target == "-" ? "the sheet to standard output" : app_shown(target, 1024));
    return why;
}

/* The columns of a sheet of n cells: about square, the fewest empty cells. */
int columns_for(int n)
{
    int c = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    int empty_c = (n + c - 1) / c * c - n, empty_more = (n + c) / (c + 1) * (c + 1) - n;
    return empty_more < empty_c ? c + 1 : c;
}

} // namespace


/* ---- checks of the options ---------------------------------------------------- */

std::string cli_check_sheet(const std::string &value, const std::string &what)
{
    if (find_kind(value))
        return "";
    std::string allowed;
    for (const sheet_kind &k : kinds)
        allowed += (allowed.empty() ? "" : ", ") + std::string(k.name);
    return app_bad_value(what, value, "one of " + allowed);
}

std::string cli_check_sheet_background(const std::string &value, const std::string &what)
{
    if (value == "checker")
        return "";
    std::string color;
    if (app_check_color(value, what, &color).empty())
        return "";
    bool word = !value.empty() && value.size() <= 40 &&
                std::all_of(value.begin(), value.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)); });
    if (word)
        return ""; /* a color name: ImageMagick knows them (cli_make_sheet asks it) */
    return app_bad_value(what, value, "checker, #RRGGBB or a color name such as white (the default is checker)");
}

std::string cli_check_icon_sizes(const std::string &value, const std::string &what, std::vector<int> *sizes)
{
    std::vector<int> got;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool digits = !part.empty() && part.size() <= 4 && part.find_first_not_of("0123456789") == std::string::npos;
        int n = digits ? std::stoi(part) : 0;
        if (n < cli_icon_min || n > cli_icon_max)
            return app_bad_value(what, value,
                                 "sizes from " + std::to_string(cli_icon_min) + " to " + std::to_string(cli_icon_max) +
                                     " separated by commas (for example 16,32,48,256)");
        if (std::find(got.begin(), got.end(), n) == got.end())
            got.push_back(n);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    *sizes = got;
    return "";
}

/* ---- the contact sheet ---------------------------------------------------------- */

int cli_make_sheet(const std::string &kind_name, const std::string &background, long cell_w, long cell_h,
                   const std::string &output, int stdout_fd, long jobs, const cli_variant_renderer &render)
{
    const sheet_kind &kind = *find_kind(kind_name);
    int n = kind.count();
    std::string target = output.empty() ? "./tazra-sheet-" + kind_name + ".png" : output;
    struct stat st;
    if (target != "-" && stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        target += "/tazra-sheet-" + kind_name + ".png";

    /* the background first: a color that ImageMagick does not know ends
     * the run before anything is rendered. Each cell is put on it in its
     * own task, as large as the cell, so the sheet's layout has only
     * opaque cells to place (a textured montage costs more than all the
     * cells' checkerboards together); labels and gaps are white then. */
    std::string fill = "#000000", canvas, strip = "#FFFFFF";
    std::string size = std::to_string(cell_w) + "x" + std::to_string(cell_h);
    if (background == "checker") {
        /* drawn by each cell's own command: no process of its own before
         * the first rendering */
        canvas = "-size 16x16 'xc:#FFFFFF' -fill '#CCCCCC' -draw 'rectangle 0,0 7,7 rectangle 8,8 15,15' "
                 "-write mpr:checker +delete -size " + size + " tile:mpr:checker";
    } else {
        std::string lum = rt_chop(rt_exec(("convert " + app_quote("xc:" + background) +
                                           " -format '%[fx:luminance]' info: 2>/dev/null").c_str()));
        char *end = nullptr;
        double l = strtod(lum.c_str(), &end);
        if (rt_status != 0 || lum.empty() || *end) {
            fprintf(stderr, "tazra-render: bad --sheet-background '%s': ImageMagick knows no such color; give "
                            "checker, #RRGGBB or a color name such as white\n", app_shown(background).c_str());
            return 2;
        }
        if (l < 0.5)
            fill = "#FFFFFF"; /* labels that show on a dark sheet */
        canvas = "-size " + size + " " + app_quote("xc:" + background);
        strip = background;
    }

    /* the logo before the extra effect, once, with every check of a logo */
    std::string before_effect;
    if (kind.last_step) {
        std::string reason = render({{"--no-extra", ""}}, "");
        if (!reason.empty()) {
            fprintf(stderr, "tazra-render: no %s variant could be made: %s; no sheet was written\n",
                    kind_name.c_str(), reason.c_str());
            return 1;
        }
        before_effect = app_real_path(app_stage_file(APP_STAGE_RESULT), 1);
    }

    std::vector<std::function<std::string()>> bodies;
    std::vector<std::string> cells;
    for (int i = 0; i < n; i++) {
        /* the pixel cache itself: montage maps it instead of decoding it */
        cells.push_back(work_file("cell-" + std::to_string(i + 1) + ".mpc"));
        cli_choice_options choice = {{kind.option, kind.label(i)}};
        if (kind.switch_on)
            choice.push_back({kind.switch_on, ""});
        std::string cell = cells.back();
        std::string shown = kind_name + " '" + kind.label(i) + "'", name = kind.label(i);
        /* the cell: the variant's logo on the background, scaled down into
         * it when larger */
        std::string fit = "+repage -resize " + app_quote(size + ">");
        if (kind.last_step) {
            /* the effect's own command makes the cell too, in memory, with
             * the settings that an effect may leave (channels, virtual
             * pixels, compose method, gravity) set back first */
            std::string finish = "+channel -virtual-pixel edge -compose over -gravity center " + fit + " \\( " +
                                 canvas + " \\) +swap -composite";
            bodies.push_back([name, before_effect, finish, cell, shown] {
                std::string why = app_render_extra_into(name, before_effect, finish, "MPC", cell);
                return why.empty() ? why : note_failure(shown, why);
            });
            continue;
        }
        bodies.push_back([renders = variant_body(render, choice, shown), canvas, fit, cell, shown] {
            std::string why = renders();
            if (!why.empty())
                return why;
            std::string logo = app_stage_file(APP_STAGE_RESULT); /* the worker's own, read through the link */
            std::string said = run_writing("convert " + canvas + " \\( " + app_quote(logo) + " " + fit +
                                               " \\) -gravity center -composite " + app_quote("MPC:" + cell),
                                           cell);
            return said.empty() ? said : note_failure(shown, "its cell could not be made: " + said);
        });
    }
    std::vector<outcome> results = run_variants(jobs, bodies);

    std::vector<std::string> failed;
    std::string first_reason;
    for (int i = 0; i < n; i++)
        if (!results[static_cast<size_t>(i)].made) {
            failed.push_back(kind.label(i));
            if (first_reason.empty())
                first_reason = results[static_cast<size_t>(i)].reason;
        }
    if (static_cast<int>(failed.size()) == n) {
        fprintf(stderr, "tazra-render: no %s variant could be made (the first: %s); no sheet was written\n",
                kind_name.c_str(), first_reason.c_str());
        return 1;
    }

    /* the cell of a variant that failed says why, in a color of its own */
    std::string font = label_font();
    long points = std::clamp(std::min(cell_h / 7, cell_w / 12), 8L, 20L); /* a reason of two or three lines fits */
    for (int i = 0; i < n; i++) {
        const outcome &o = results[static_cast<size_t>(i)];
        if (o.made)
            continue;
        /* the reason's first clause: what follows speaks of a window */
        std::string text = "NOT MADE\n" + o.reason.substr(0, o.reason.find("; "));
        std::string made = run_writing("convert -background " + app_quote(failed_cell_color) + " -fill '#600000' " +
                                           font + "-pointsize " + std::to_string(points) + " -size " + size +
                                           " -gravity center caption:" + literal(text) +
                                           " " + app_quote("MPC:" + cells[static_cast<size_t>(i)]),
                                       cells[static_cast<size_t>(i)]);
        if (!made.empty()) /* the color still marks the cell, and its label says it */
            run_writing("convert -size " + size + " " + app_quote(std::string("xc:") + failed_cell_color) + " " +
                            app_quote("MPC:" + cells[static_cast<size_t>(i)]),
                        cells[static_cast<size_t>(i)]);
    }

    /* montage lays out each row of cells with its labels, the rows at
     * once (--jobs of them), each into a pixel cache; one convert stacks
     * them and writes the sheet: the same pixels as one montage of the
     * whole sheet, the layout shared among the cores instead of waiting on
     * one. The sheet is a preview: 8-bit RGB, zlib's fastest level after
     * the Sub filter. */
    int columns = columns_for(n), rows = (n + columns - 1) / columns;
    std::string sheet = work_file("sheet.png");
    std::string head = "montage " + font + "-pointsize " + std::to_string(sheet_label_points) + " -fill " +
                       app_quote(fill) + " -background " + app_quote(strip);
    std::string tail = " -tile " + std::to_string(columns) + "x1 -geometry " +
                       app_quote(size + "+" + std::to_string(sheet_gap) + "+" + std::to_string(sheet_gap)) +
                       " -depth 16 ";
    std::vector<std::function<std::string()>> row_bodies;
    std::string stack = "convert";
    for (int r = 0; r < rows; r++) {
        std::string cmd = head;
        for (int i = r * columns; i < std::min(n, (r + 1) * columns); i++) {
            bool made = results[static_cast<size_t>(i)].made;
            std::string label = std::string(kind.label(i)) + (made ? "" : " (not made)");
            cmd += " -label " + literal(label) + " " + app_quote(cells[static_cast<size_t>(i)]);
        }
        std::string row = work_file("row-" + std::to_string(r + 1) + ".mpc");
        stack += " " + app_quote(row);
        cmd += tail + app_quote("MPC:" + row);
        row_bodies.push_back([cmd, row, r] {
            std::string said = run_writing(cmd, row);
            return said.empty() ? said : note_failure("row " + std::to_string(r + 1) + " of the sheet", said);
        });
    }
    std::string said;
    for (const outcome &o : run_variants(jobs, row_bodies))
        if (!o.made && said.empty())
            said = o.reason;
    if (said.empty())
        said = run_writing(stack + " -append -define png:bit-depth=8 -define png:color-type=2 "
                                   "-define png:compression-level=1 -define png:compression-filter=1 " +
                               app_quote("PNG:" + sheet),
                           sheet);
    if (!said.empty()) {
        fprintf(stderr, "tazra-render: the sheet could not be laid out: %s\n", said.c_str());
        return 1;
    }
    std::string reason = publish(sheet, target, stdout_fd);
    if (!reason.empty()) {
        fprintf(stderr, "tazra-render: %s\n", reason.c_str());
        return 1;
    }
    printf("Sheet of %d %s in %d columns and %d rows, cells of %s with a gap of %d: %d made", n, kind_name.c_str(),
           columns, rows, size.c_str(), sheet_gap, n - static_cast<int>(failed.size()));
    for (size_t i = 0; i < failed.size(); i++)
        printf("%s%s", i == 0 ? "; not made: " : ", ", app_shown(failed[i]).c_str());
    printf("\n");
    fflush(stdout);
    return failed.empty() ? 0 : 3;
}

/* ---- icon sets -------------------------------------------------------------------- */

int cli_make_icons(const std::vector<int> &sizes, const std::string &output, long jobs,
                   const cli_variant_renderer &render)
{
    std::string dir = output.empty() ? "." : output;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || mkdir(dir.c_str(), 0777) != 0) {
            fprintf(stderr, "tazra-render: cannot make the directory '%s': %s\n", app_shown(dir, 1024).c_str(),
                    strerror(errno));
            return 1;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        fprintf(stderr, "tazra-render: --icons writes into a directory; '%s' is none\n",
                app_shown(dir, 1024).c_str());
        return 1;
    }

    /* one rendering per size the chain can be asked for; each icon is
     * fitted from the rendering of its own size (the smallest ones from
     * the smallest rendering), in the same task */
    std::map<long, std::vector<int>> by_request;
    for (int s : sizes)
        by_request[std::clamp<long>(s, app_size_min, app_size_max)].push_back(s);
    std::vector<std::function<std::string()>> bodies;
    std::vector<long> requests;
    for (const auto &[request, fitted] : by_request) {
        std::string req = std::to_string(request) + "x" + std::to_string(request);
        requests.push_back(request);
        auto renders = variant_body(render, {{"--size", req}}, "icon rendering " + req);
        std::vector<std::pair<int, std::string>> these; /* size, file */
        for (int s : fitted)
            these.push_back({s, work_file("icon-" + std::to_string(s) + ".png")});
        bodies.push_back([renders, these] {
            std::string why = renders();
            if (!why.empty())
                return why;
            std::string logo = app_stage_file(APP_STAGE_RESULT); /* the task's own, read through the link */
            for (const auto &[s, icon] : these) {
                std::string sq = std::to_string(s) + "x" + std::to_string(s);
                std::string said = run_writing("convert " + app_quote(logo) + " +repage -trim +repage -resize " + sq +
                                                   " -background none -gravity center -extent " + sq + " " +
                                                   app_quote("PNG32:" + icon),
                                               icon);
                if (!said.empty())
                    return note_failure("the " + sq + " icon", "it could not be fitted: " + said);
            }
            return std::string();
        });
    }
    std::vector<outcome> results = run_variants(jobs, bodies);
    std::map<long, const outcome *> of_request;
    for (size_t i = 0; i < requests.size(); i++)
        of_request[requests[i]] = &results[i];

    int made = 0, not_made = 0, status = 0;
    std::string ico_inputs, in_ico;
    std::vector<int> sorted = sizes;
    std::sort(sorted.begin(), sorted.end());
    for (int s : sorted) {
        const outcome &o = *of_request[std::clamp<long>(s, app_size_min, app_size_max)];
        std::string name = std::to_string(s);
        if (!o.made) {
            fprintf(stderr, "tazra-render: the %sx%s icon was not made: %s\n", name.c_str(), name.c_str(),
                    o.reason.c_str());
            not_made++;
            continue;
        }
        std::string icon = work_file("icon-" + name + ".png");
        std::string reason = publish(icon, dir + "/tazra-" + name + ".png", -1);
        if (!reason.empty()) {
            fprintf(stderr, "tazra-render: %s\n", reason.c_str());
            return 1;
        }
        made++;
        if (s <= ico_max) {
            ico_inputs += " " + app_quote(icon);
            in_ico += (in_ico.empty() ? "" : ",") + name;
        }
    }
    if (made == 0)
        return 1;
    if (in_ico.empty()) {
        printf("No tazra.ico: it holds sizes up to %d, and none of them was made\n", ico_max);
    } else {
        std::string ico = work_file("tazra.ico");
        std::string said = run_writing("convert" + ico_inputs + " " + app_quote("ICO:" + ico), ico);
        if (!said.empty()) {
            fprintf(stderr, "tazra-render: tazra.ico could not be made: %s\n", said.c_str());
            return 1;
        }
        std::string reason = publish(ico, dir + "/tazra.ico", -1);
        if (!reason.empty()) {
            fprintf(stderr, "tazra-render: %s\n", reason.c_str());
            return 1;
        }
        printf("tazra.ico holds the sizes %s\n", in_ico.c_str());
    }
    fflush(stdout);
    if (not_made)
        status = 3;
    return status;
}
