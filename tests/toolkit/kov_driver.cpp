/* kov_driver.cpp - runs one step of the toolkit's start-up in a process of
 * its own, so that the binding tests can steer the dynamic loader
 * (LD_LIBRARY_PATH, fake libraries) and see how the process ends.
 *
 *   kov_driver bind            kov_bind_all, then the state it left
 *   kov_driver start           app_start_toolkit, then the state it left
 *   kov_driver library KEY     kov_library_name(KEY) inside an otherwise
 *                              untouched process
 *   kov_driver option LINE     kov_bind_all, kov_set_option(LINE), the state
 *
 * The state is printed as "name=value" lines after a line "---".
 */
#include "app/app.h"
#include "toolkit/toolkit.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char *const list_names[] = {"PROBE", "GTK", "GDK", "GOBJECT", "GLIB", "PANGO", "ATK",
                                  "GLAREA", "GLEXT", "GL", "APP_GTK", "APP_GDK"};

void print_state(void)
{
    printf("---\n");
    for (int list = KOV_PROBE; list <= KOV_APP_GDK; ++list) {
        int rows = 0, bound = 0;
        for (int i = 0; i < kov_symbol_count; ++i) {
            if (kov_symbols[i].list != list)
                continue;
            ++rows;
            void *address = nullptr;
            memcpy(&address, kov_symbols[i].slot, sizeof address);
            bound += address != nullptr;
        }
        printf("%s=%d/%d\n", list_names[list], bound, rows);
    }
    printf("canvas=%s\n", kov_canvas);
    printf("gl_canvas=%d\n", kov_gl_canvas);
    printf("trap=%d\n", rt_trap);
    printf("unchecked=%d\n", rt_unchecked);
    printf("error=%d\n", rt_error);
    printf("timer=%d\n", kov_timer_id);
    printf("base_dpi=%.6g\n", kov_base_dpi);
    printf("dpi_scale=%.6g\n", kov_dpi_scale);
    printf("font_scale=%.6g\n", kov_font_scale);
    struct sigaction action {};
    sigaction(SIGSEGV, nullptr, &action);
    bool handled = action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
    printf("segv=%s\n", handled ? "handled" : "default");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "bind") == 0) {
        kov_bind_all();
    } else if (argc == 2 && strcmp(argv[1], "start") == 0) {
        app_start_toolkit();
    } else if (argc == 3 && strcmp(argv[1], "library") == 0) {
        printf("%s\n", kov_library_name(argv[2]));
        return 0;
    } else if (argc == 3 && strcmp(argv[1], "option") == 0) {
        kov_bind_all();
        kov_set_option(argv[2]);
    } else {
        fprintf(stderr, "usage: kov_driver bind|start|library KEY|option LINE\n");
        return 2;
    }
    print_state();
    return 0;
}
