/* cli_sheet.cpp - what is tazra-render's own in contact sheets and icon
 * sets: writing a sheet that the pipeline made (app_make_sheet) to its
 * output with the report of its layout, and icon sets, which only
 * tazra-render makes. Their options are checked with the others
 * (cli_options.cpp).
 *
 * Start reading at cli_make_sheet, then cli_make_icons: it renders the
 * logo once per icon size (sizes below the smallest request of 48 pixels
 * share the 48 pixel rendering and are scaled from it), each rendering a
 * task of app_run_all, so --jobs of them render at once; fits each into
 * its square and puts the sizes up to 256 into one .ico file.
 *
 * The pictures are made in the stage directory and reach their names through
 * cli_write_output, whole or not at all.
 */
#include "cli/cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

const int ico_max = 256; /* the largest size an .ico file holds */

std::string work_file(const std::string &name) { return app_stage_path(name.c_str()); }

/* Says on standard error what failed and why; returns the reason. */
std::string note_failure(const std::string &what, const std::string &reason)
{
    cli_complain(what + ": " + reason);
    return reason;
}

/* Publishes `source` at `target` and says so; the empty text, or why not. */
std::string publish(const std::string &source, const std::string &target, int stdout_fd)
{
    std::string why = cli_write_output(source, target, stdout_fd);
    if (why.empty())
        app_say("Wrote ", target == "-" ? "the sheet to standard output" : app_shown(target, 1024));
    return why;
}

/* The operations that set the recipe of a picture named `target` made of
 * the settings `s` ("-": the logo's name), the requested size and text
 * those of `s`; the picture's own size fills in the image size. */
std::string recipe_ops_of(const app_settings_record &s, const std::string &target)
{
    app_logo_record logo = {};
    app_copy_settings(&logo.inputs, &s);
    rt_assign(&logo.size_text, (std::to_string(s.width) + "x" + std::to_string(s.height)).c_str());
    rt_assign(&logo.rendered_text, s.text);
    std::string ops = app_recipe_ops(cli_recipe_name(target), logo);
    app_clear_logo(&logo);
    return ops;
}

/* ---- icon sets ------------------------------------------------------------------ */

/* The directory of an icon set, -o or the working directory, into *dir,
 * made when it does not exist; the empty text, or why it cannot be. */
std::string icon_dir(const cli_command_line &c, std::string *dir)
{
    *dir = c.output_given && !c.output.empty() ? c.output : ".";
    struct stat st;
    if (stat(dir->c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return app_fill(_("--icons writes into a directory; '%s' is none"), {app_shown(*dir, 1024)});
    return cli_output_dir(*dir);
}

/* The request a size is rendered at: its own, within the chain's sizes. */
long request_of(int size) { return std::clamp<long>(size, app_size_min, app_size_max); }

/* The work file of the icon of size s, in this process's stage directory
 * (a worker writes it there too). */
std::string icon_file(int s) { return work_file("icon-" + std::to_string(s) + ".png"); }

/* The task of one rendering: the logo at request x request, and each icon
 * of `sizes` fitted from it into its square (icon_file). */
std::function<std::string()> icon_body(const cli_command_line &c, const app_variant_renderer &render, long request,
                                       const std::vector<int> &sizes)
{
    std::vector<std::pair<int, std::string>> files;
    for (int s : sizes)
        files.push_back({s, icon_file(s)});
    return [&c, &render, request, files] {
        std::string req = std::to_string(request) + "x" + std::to_string(request);
        app_settings_record v = {};
        app_copy_settings(&v, &c.settings);
        app_set_size(&v, request, request);
        std::string why = render(v);
        if (!why.empty()) {
            app_clear_settings(&v);
            return note_failure(app_fill(_("icon rendering %s"), {req}), why);
        }
        std::string logo = app_stage_file(APP_STAGE_RESULT); /* the task's own, read through the link */
        for (const auto &[s, icon] : files) {
            std::string sq = std::to_string(s) + "x" + std::to_string(s);
            /* each icon holds the settings it was rendered with */
            std::string recipe = recipe_ops_of(v, "tazra-" + std::to_string(s) + ".png");
            std::string said = app_im_write("convert " + app_quote(logo) + " +repage -trim +repage -resize " + sq +
                                                " -background none -gravity center -extent " + sq + " " + recipe +
                                                " " + app_quote("PNG32:" + icon),
                                            icon);
            if (!said.empty()) {
                app_clear_settings(&v);
                return note_failure(app_fill(_("the %s icon"), {sq}), app_fill(_("it could not be fitted: %s"), {said}));
            }
        }
        app_clear_settings(&v);
        return std::string();
    };
}

/* Renders every request once and fits its sizes; the reason of each size
 * (empty: made) by size. */
std::map<int, std::string> make_icon_files(const cli_command_line &c, const app_variant_renderer &render)
{
    std::map<long, std::vector<int>> by_request;
    for (int s : c.icon_sizes)
        by_request[request_of(s)].push_back(s);
    std::vector<std::function<std::string()>> bodies;
    for (const auto &[request, sizes] : by_request)
        bodies.push_back(icon_body(c, render, request, sizes));
    std::vector<std::string> reasons = app_run_all(c.jobs, bodies);
    std::map<int, std::string> of_size;
    size_t i = 0;
    for (const auto &[request, sizes] : by_request) {
        for (int s : sizes)
            of_size[s] = reasons[i];
        i++;
    }
    return of_size;
}

/* Writes the .ico of the icon files `inputs` (their sizes `in_ico`, joined
 * by commas) into `dir`, or says that there is none; the empty text, or
 * why not. */
std::string write_ico(const std::string &inputs, const std::string &in_ico, const std::string &dir)
{
    if (in_ico.empty()) {
        printf("No tazra.ico: it holds sizes up to %d, and none of them was made\n", ico_max);
        return "";
    }
    std::string ico = work_file("tazra.ico");
    std::string said = app_im_write("convert" + inputs + " " + app_quote("ICO:" + ico), ico);
    if (!said.empty())
        return app_fill(_("tazra.ico could not be made: %s"), {said});
    std::string why = publish(ico, app_in_dir(dir, "tazra.ico"), -1);
    if (why.empty())
        printf("tazra.ico holds the sizes %s\n", in_ico.c_str());
    return why;
}

} // namespace

/* ---- the contact sheet ---------------------------------------------------------- */

std::string cli_make_sheet(const cli_command_line &c, const std::string &label_color, int stdout_fd,
                           const app_variant_renderer &render, long *not_made)
{
    std::string target = c.output_given ? c.output : "./tazra-sheet-" + c.sheet + ".png";
    if (target != "-" && !target.empty() && target.back() == '/') {
        /* a name that ends in "/" is a directory, made when missing */
        std::string why = cli_output_dir(target);
        if (!why.empty())
            return why;
    }
    if (target != "-" && rt_is_dir(target))
        target = app_in_dir(target, "tazra-sheet-" + c.sheet + ".png");
    app_sheet_request request;
    request.shell_tools = cli_render_options().shell_tools;
    request.kind = c.sheet;
    request.background = c.sheet_background;
    request.label_color = label_color;
    request.cell_width = c.settings.width;
    request.cell_height = c.settings.height;
    request.jobs = c.jobs;
    request.note = [](const std::string &what, const std::string &reason) { note_failure(what, reason); };
    /* the sheet holds the settings it was made with */
    request.before_write = recipe_ops_of(c.settings, target);
    app_sheet sheet;
    std::string why = app_make_sheet(c.settings, request, render, &sheet);
    if (why.empty())
        why = publish(sheet.file, target, stdout_fd);
    if (!why.empty())
        return why;
    std::string failed;
    *not_made = 0;
    for (const app_sheet_cell &cell : sheet.cells)
        if (!cell.made) {
            failed += (failed.empty() ? "; not made: " : ", ") + app_shown(app_sheet_label(c.sheet, cell.choice));
            ++*not_made;
        }
    long n = static_cast<long>(sheet.cells.size());
    printf("Sheet of %ld %s in %d columns and %d rows, cells of %ldx%ld with a gap of %d: %ld made%s\n", n,
           c.sheet.c_str(), sheet.columns, sheet.rows, request.cell_width, request.cell_height, app_sheet_gap,
           n - *not_made, failed.c_str());
    fflush(stdout);
    return "";
}

/* ---- icon sets -------------------------------------------------------------------- */

std::string cli_make_icons(const cli_command_line &c, const app_variant_renderer &render, long *not_made)
{
    std::string dir;
    std::string why = icon_dir(c, &dir);
    if (!why.empty())
        return why;
    std::map<int, std::string> reasons = make_icon_files(c, render);
    std::string ico_inputs, in_ico;
    long made = 0;
    *not_made = 0;
    for (const auto &[s, reason] : reasons) { /* in the order of their sizes */
        std::string name = std::to_string(s);
        if (!reason.empty()) {
            cli_complain(app_fill(_("the %sx%s icon was not made: %s"), {name, name, reason}));
            ++*not_made;
            continue;
        }
        std::string icon = icon_file(s);
        if (!(why = publish(icon, app_in_dir(dir, "tazra-" + name + ".png"), -1)).empty())
            return why;
        made++;
        if (s <= ico_max) {
            ico_inputs += " " + app_quote(icon);
            in_ico += (in_ico.empty() ? "" : ",") + name;
        }
    }
    if (made == 0)
        return _("no icon was made; nothing was written");
    why = write_ico(ico_inputs, in_ico, dir);
    fflush(stdout);
    return why;
}
