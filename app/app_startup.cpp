/* app_startup.cpp - app_main, Tazra's way from its first instruction to the
 * toolkit's main loop, and the information text that any command-line
 * parameter prints.
 *
 * Read app_main from top to bottom: each numbered step runs to completion
 * before the next, except the external commands of the steps, which all
 * start at the beginning and are collected at their steps (early.cpp);
 * the window appears only after every check passed.
 */
#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

char *app_command_line;
char *app_program_path;
long app_argument_count;
long app_window_width;
long app_window_height;
char *app_name;
long app_chime_len;

namespace {

/* Prints one line and flushes it, so the text arrives whole even when the
 * program ends right after. */
void info_line(const std::string &a, const std::string &b = "", const std::string &c = "")
{
    app_say(a + b, c);
}

/* Step 2: the command line, program path first. */
void take_command_line(int argc, char **argv)
{
    rt_assign(&app_command_line, "");
    for (int i = 0; i < argc; i++)
        rt_assign(&app_command_line, i ? rt_concat(app_command_line, " ", argv[i], nullptr) : argv[i]);
    rt_assign(&app_program_path, argc > 0 ? argv[0] : "");
    app_argument_count = argc > 1 ? argc - 1 : 0;
}

/* Step 6: the globals, with what "which mpg123" found. */
void set_globals(app_early *mpg123)
{
    rt_assign(&app_name, "Tazra");
    rt_assign(&app_font_list, "");
    rt_assign(&app_user_dir, "");
    rt_assign(&app_log_dir, "");
    app_window_width = 560;
    app_window_height = 498;
    app_chime_len = static_cast<long>(app_early_finish(mpg123, true).size());
    rt_assign(&app_home, app_home_dir(&app_home_missing).c_str());
}

/* Step 7: ImageMagick is required: without it the start failed (status 1). */
void require_imagemagick(app_early *convert)
{
    if (!app_early_finish(convert, true).empty())
        return;
    app_drop_font_listings();
    app_drop_stage_start();
    info_line(_("Tazra can't seem to find ImageMagick executables on your system."));
    info_line(_("Please install ImageMagick first, before running Tazra, as it is required."));
    exit(1);
}

} // namespace

void app_print_info(void)
{
    if (app_argument_count < 1)
        return;
    const char *path = app_program_path ? app_program_path : "";
    long slash = rt_instrrev(path, "/", 1);
    char *name = nullptr;
    rt_assign(&name, slash ? rt_mid(path, slash + 1, -1) : path);

    info_line("");
    info_line("----------------------");
    info_line("");
    info_line(" ", app_fill(_("%s v. %s, made in 2026 by the Tazra developers."), {name, TAZRA_VERSION}));
    info_line(" ", _("(There is no Tazra forum yet, and the project has no public web address.)"));
    info_line(" ");
    info_line(" ", app_fill(_("%s needs GTK and a recent version of ImageMagick to function."), {name}));
    info_line("");
    info_line(" ", _("The author tested with IM v. 6.6.9-5. To check your IM version, run:"));
    info_line("");
    info_line("        convert --version");
    info_line("");
    info_line(" ", _("in a terminal."));
    info_line("");
    info_line(" ", _("For normal operation, there are no command-line parameters to be passed."));
    info_line("");
    info_line(" ", app_fill(_("%s owes every picture to ImageMagick and its window to GTK: thanks to both."), {name}));
    info_line("");
    info_line(" ", _("This program is free software: use, copy, change and share it freely,"));
    info_line(" ", _("under the MIT licence and without any warranty."));
    info_line("");
    info_line("-----------------------");
    info_line("");
    free(name);
    rt_end();
}

int app_main(int argc, char **argv)
{
    /* 1. crash signals, and the stops: a stop signal ends the commands
     * that run and removes the stage directory */
    rt_install_signals();
    rt_stops_catch(0);
    app_start_translations(true);

    /* 2. the command line, program path first */
    take_command_line(argc, argv);

    /* the commands of steps 6 to 8 and 11 start now and run while the
     * toolkit is bound and the window is built; each is collected where
     * its step stood, its messages with it */
    app_early mpg123 = app_early_start("which mpg123");
    app_early convert = app_early_start("which convert");
    app_start_font_listings();
    if (app_argument_count == 0) /* the window's stage directory, step 10 */
        app_start_stage();

    /* 3 to 5. the toolkit, the application's own bindings, the options;
     * any parameter only prints the information text, which needs no
     * toolkit and no display */
    if (app_argument_count == 0) {
        app_start_toolkit();
        app_start_translations(true); /* gtk_init took the whole locale */
    }

    /* 6. globals */
    set_globals(&mpg123);

    /* 7. ImageMagick is required: without it the start failed (status 1) */
    require_imagemagick(&convert);

    /* 8. the fonts ImageMagick knows: for the information text now; for
     * the window once it is built (only Create needs them), so that the
     * window is built while the listing still runs */
    if (app_argument_count > 0)
        app_load_fonts();

    /* 9. any parameter: the information text, and the end; the window's
     * family listing is not needed then */
    if (app_argument_count > 0)
        app_drop_font_listings();
    app_print_info();

    /* 10. stage directory, start image, the user's directories */
    app_prepare_dirs();

    /* 11. the main window, its four buttons and the refresh timer */
    app_build_main_window();
    app_load_fonts();
    app_font_cache_save(); /* kept now, should a signal end the window */

    /* 12. the toolkit's main loop; Exit and closing the window end the
     * process from inside it */
    kov_run();
    return 0;
}
