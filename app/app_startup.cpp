/* app_startup.cpp - app_main, Tazra's way from its first instruction to the
 * toolkit's main loop, and the information text that any command-line
 * parameter prints.
 *
 * Read app_main from top to bottom: each numbered step runs to completion
 * before the next; the window appears only after every check passed.
 */
#include "app.h"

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
void info_line(const char *a, const char *b = "", const char *c = "")
{
    printf("%s%s%s\n", a, b, c);
    fflush(stdout);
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
    info_line(" ", name, " v. " TAZRA_VERSION ", made in 2026 by the Tazra developers.");
    info_line(" (There is no Tazra forum yet, and the project has no public web address.)");
    info_line(" ");
    info_line(" ", name, " needs GTK and a recent version of ImageMagick to function.");
    info_line("");
    info_line(" The author tested with IM v. 6.6.9-5. To check your IM version, run:");
    info_line("");
    info_line("        convert --version");
    info_line("");
    info_line(" in a terminal.");
    info_line("");
    info_line(" For normal operation, there are no command-line parameters to be passed.");
    info_line("");
    info_line(" ", name, " owes every picture to ImageMagick and its window to GTK: thanks to both.");
    info_line("");
    info_line(" This program is free software: use, copy, change and share it freely,");
    info_line(" under the MIT licence and without any warranty.");
    info_line("");
    info_line("-----------------------");
    info_line("");
    free(name);
    rt_end();
}

int app_main(int argc, char **argv)
{
    /* 1. crash signals */
    rt_install_signals();

    /* 2. the command line, program path first */
    rt_assign(&app_command_line, "");
    for (int i = 0; i < argc; i++)
        rt_assign(&app_command_line, i ? rt_concat(app_command_line, " ", argv[i], nullptr) : argv[i]);
    rt_assign(&app_program_path, argc > 0 ? argv[0] : "");
    app_argument_count = argc > 1 ? argc - 1 : 0;

    /* 3 to 5. the toolkit, the application's own bindings, the options */
    app_start_toolkit();

    /* 6. globals */
    rt_assign(&app_name, "Tazra");
    rt_assign(&app_font_list, "");
    rt_assign(&app_user_dir, "");
    rt_assign(&app_log_dir, "");
    app_window_width = 500;
    app_window_height = 472;
    app_chime_len = static_cast<long>(strlen(rt_exec("which mpg123")));
    rt_assign(&app_home, rt_getenv("HOME"));

    /* 7. ImageMagick is required: without it the start failed (status 1) */
    if (!*rt_exec("which convert")) {
        info_line("Tazra can't seem to find ImageMagick executables on your system.");
        info_line("Please install ImageMagick first, before running Tazra, as it is required.");
        exit(1);
    }

    /* 8. the fonts ImageMagick knows */
    app_load_fonts();

    /* 9. any parameter: the information text, and the end */
    app_print_info();

    /* 10. stage directory, start image, the user's directories */
    app_prepare_dirs();

    /* 11. the main window, its four buttons and the refresh timer */
    app_build_main_window();

    /* 12. the toolkit's main loop; Exit and closing the window end the
     * process from inside it */
    kov_run();
    return 0;
}
