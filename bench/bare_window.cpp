/* bare_window.cpp - the least a GTK 2 window of ours costs: the start-up
 * benchmark's baseline for the toolkit part of Tazra's start-up.
 *
 * usage: bench_bare_window [WIDTH HEIGHT [TEXT]]   (pixels, default 500 x 472)
 *
 * It binds the toolkit through the layer exactly as Tazra does
 * (kov_bind_all: the library search, the function table, gtk_init), makes
 * one empty window titled "Tazra" of the given size and runs the main loop
 * until it is killed. No options, no controls, no commands: what Tazra's
 * start-up does beyond this and the commands it runs is its own cost.
 * With TEXT the window also shows one label holding it: what the first
 * text of a window costs (the fonts found, loaded and drawn), which bench/run
 * prints beside the figures to tell that part from the controls'.
 */
#include "toolkit.h"

#include <cstdlib>

int main(int argc, char **argv)
{
    int width = argc > 2 ? atoi(argv[1]) : 500;
    int height = argc > 2 ? atoi(argv[2]) : 472;
    kov_bind_all();
    /* the layer's scales are 1 until an option changes them, so these
     * units are pixels */
    kov_widget window = kov_window("Tazra", width > 0 ? width : 500, height > 0 ? height : 472);
    if (argc > 3)
        kov_place(window, kov_mark(argv[3], width / 2, height / 10), 10, 10);
    kov_run();
    return 0;
}
