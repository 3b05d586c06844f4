/* main.cpp - tazra-render's main: it reads the options (cli_options.cpp),
 * checks them, and then renders one logo, a batch of save-log lines, a
 * contact sheet or an icon set (cli_render.cpp, cli_sheet.cpp).
 *
 * Each process renders in a stage directory of its own
 * (app_work_open), so it never disturbs a running window or another run,
 * and removes it when it ends, by a stop signal too (rt_stops_catch). The
 * font listings and the family's face are asked once, before any worker
 * starts.
 *
 * The exit statuses are those of cli_exits.def: a bad option or value is
 * one line naming it and what is allowed; a logo not made has its reason
 * on standard error and nothing written to its output path. A report
 * that could not be written to standard output (closed, a full disk) is
 * CLI_EXIT_NOT_MADE with "write error: " and why; a closed
 * pipe is the stop SIGPIPE.
 */
#include "cli/cli.h"
#include "pipeline/fonts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(int status, const std::string &message)
{
    cli_complain(message);
    app_stage_remove();
    exit(status);
}

/* A standard stream that the caller closed (tazra-render >&-) takes
 * /dev/null opened the wrong way round: no file the run opens can then
 * take its number, and each use of it fails as a closed stream's does
 * (EBADF), which close_stdout then tells. */
void hold_closed_streams(void)
{
    const int wrong_way[] = {O_WRONLY, O_RDONLY, O_RDONLY}; /* 0 is read, 1 and 2 written */
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int null = open("/dev/null", wrong_way[fd] | O_NOCTTY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

/* The end of a run that got this far: standard output flushed and
 * closed, as a GNU tool closes it. A report that could not be written
 * (a closed or full standard output) is a failure: one line on standard
 * error and CLI_EXIT_NOT_MADE. Otherwise `status`. */
int close_stdout(int status)
{
    int error = fflush(stdout) != 0 ? errno : 0;
    bool failed = error != 0 || ferror(stdout);
    if (failed && error == 0) {
        /* the error came at an earlier flush, whose reason is gone: the
         * stream still holds what it could not write, and says why again */
        clearerr(stdout);
        error = fflush(stdout) != 0 ? errno : write(STDOUT_FILENO, "", 0) < 0 ? errno : 0;
    }
    if (fclose(stdout) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (!failed)
        return status;
    if (error)
        cli_complain(app_fill(_("write error: %s"), {strerror(error)}));
    else
        cli_complain(_("write error"));
    return CLI_EXIT_NOT_MADE;
}

/* --list-fonts, --list-effects, --list-compose, in the order given. */
void print_lists(const cli_command_line &c)
{
    for (const std::string &l : c.lists) {
        if (l == "--list-fonts")
            cli_print_fonts();
        else if (l == "--list-effects")
            for (int e = 0; e < app_effect_count; e++)
                printf("%s\n", app_effects[e].name);
        else
            for (int m = 0; m < app_compose_count; m++)
                printf("%s\n", app_compose_methods[m]);
    }
}

/* The descriptor the PNG goes to with -o -: standard output set aside,
 * with standard output itself then carrying the report to standard error. */
int set_aside_stdout(void)
{
    int png_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (png_fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        fail(CLI_EXIT_NOT_MADE, app_reason(_("standard output cannot be set aside"), errno));
    return png_fd;
}

/* The stage directory, the stops and the fonts, before anything renders:
 * ImageMagick's and fontconfig's listings and fontconfig's face of the
 * family run side by side. */
void prepare(const cli_command_line &c, bool batch)
{
    if (app_on_path("convert").empty())
        fail(CLI_EXIT_NOT_MADE, _("ImageMagick's convert was not found on PATH: install ImageMagick (for example: apt "
                                  "install imagemagick)"));
    rt_stops_catch(1);
    std::string why = app_work_open();
    if (!why.empty())
        fail(CLI_EXIT_NOT_MADE, why);
    app_start_font_listings();
    if (!batch)
        app_start_face_query(c.settings.font_name);
    app_load_fonts();
    app_finish_face_query();
    if (!batch) /* here, where the font cache keeps it, not in a sheet's workers */
        app_know_family(c.settings.font_name);
    cli_know_families();
}

/* A sheet or an icon set: each variant the logo of the command line with
 * its choice or size, rendered into the stage directory; the exit status. */
int make_variants(const cli_command_line &c, int png_fd)
{
    app_variant_renderer variant = [](const app_settings_record &v) { return cli_render(v, "", -1); };
    long not_made = 0;
    std::string color, why;
    if (c.icons) {
        why = cli_make_icons(c, variant, &not_made);
    } else if (!(why = app_sheet_label_color(c.sheet_background, "--sheet-background", &color)).empty()) {
        cli_complain(why);
        return CLI_EXIT_BAD_VALUE;
    } else {
        why = cli_make_sheet(c, color, png_fd, variant, &not_made);
    }
    if (!why.empty()) {
        cli_complain(why);
        return CLI_EXIT_NOT_MADE;
    }
    return not_made ? CLI_EXIT_PARTLY_MADE : CLI_EXIT_MADE;
}

/* True when -o names a directory: it ends in "/" or is one. */
bool names_dir(const std::string &output)
{
    return !output.empty() && (output.back() == '/' || rt_is_dir(output));
}

/* Where one logo goes: -o, else ./tazra.png; a directory gets it under its
 * name. */
std::string one_target(const cli_command_line &c)
{
    std::string target = c.output_given ? c.output : "./" + c.name;
    if (target != "-" && names_dir(target))
        target = app_in_dir(target, c.name);
    return target;
}

/* Why the logo of --from-log LOGO cannot go to `target`: it is that very
 * logo, which a remake with other settings would replace; else empty. */
std::string replaces_recipe_logo(const cli_command_line &c, const std::string &target)
{
    struct stat from, to;
    if (c.recipe_file.empty() || target == "-" || stat(c.recipe_file.c_str(), &from) != 0 ||
        stat(target.c_str(), &to) != 0 || from.st_dev != to.st_dev || from.st_ino != to.st_ino)
        return "";
    return app_fill(_("'%s' is the logo whose recipe --from-log reads: give -o another name"),
                    {app_shown(target, 1024)});
}

} // namespace

int main(int argc, char **argv)
{
    hold_closed_streams();
    rt_install_signals();
    app_start_translations(false);
    cli_command_line c;
    std::string why = cli_read_command_line(argc, argv, &c);
    if (!why.empty())
        fail(CLI_EXIT_BAD_VALUE, why);
    if (c.help) {
        printf("%s", cli_help_text().c_str());
        return close_stdout(CLI_EXIT_MADE);
    }
    if (!c.lists.empty()) {
        print_lists(c);
        return close_stdout(CLI_EXIT_MADE);
    }
    bool batch = c.have_log && c.from_log == "-";
    int png_fd = c.output == "-" && !c.print_commands ? set_aside_stdout() : -1;
    /* an output that ends in "/" is a directory, made when missing */
    if (c.output_given && c.output.back() == '/' && !c.print_commands && c.sheet.empty() && !c.icons &&
        !(why = cli_output_dir(c.output)).empty())
        fail(CLI_EXIT_NOT_MADE, why);
    prepare(c, batch);
    cli_take_listed_family(&c.settings);
    std::string coder;
    if (!batch && c.sheet.empty() && !c.icons && cli_output_format(one_target(c), &coder).empty() &&
        coder != "PNG" && !(why = cli_check_coder(coder)).empty())
        fail(CLI_EXIT_BAD_VALUE, app_fill(_("%s: cannot write '%s'"), {why, app_shown(one_target(c), 1024)}));

    if (!batch && c.sheet.empty() && !c.icons && !c.print_commands &&
        !(why = replaces_recipe_logo(c, one_target(c))).empty())
        fail(CLI_EXIT_BAD_VALUE, why);
    int status = CLI_EXIT_MADE;
    if (c.print_commands)
        why = cli_print_commands(c.settings, one_target(c), c.background, c.one);
    else if (!c.sheet.empty() || c.icons)
        status = make_variants(c, png_fd);
    else if (batch)
        status = cli_run_batch(c, c.output_given ? c.output : ".", c.jobs ? c.jobs : cli_cores());
    else
        why = cli_render(c.settings, one_target(c), png_fd, c.background);
    if (!why.empty())
        fail(CLI_EXIT_NOT_MADE, why);
    app_stage_remove();
    return close_stdout(status);
}
