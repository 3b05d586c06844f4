/* bare_window.cpp - the least a GTK 2 window of ours costs: the reference
 * that bench/run's idle figure shows beside Tazra's idle window.
 *
 * usage: bench_bare_window [WIDTH HEIGHT]   (pixels, default 560 x 498)
 *
 * It binds the toolkit through the layer exactly as Tazra does
 * (kov_bind_all: the library search, the function table, gtk_init), makes
 * one empty window titled "Tazra" of the given size and runs the main loop
 * until it is killed. No options, no controls, no timer, no commands: the
 * CPU time it takes while idle is that of the toolkit and the X server's
 * events alone.
 */
#include "toolkit/toolkit.h"

#include <cstdlib>

int main(int argc, char **argv)
{
    int width = argc > 2 ? atoi(argv[1]) : 560;
    int height = argc > 2 ? atoi(argv[2]) : 498;
    kov_bind_all();
    /* the layer's scales are 1 until an option changes them, so these
     * units are pixels */
    kov_window("Tazra", width > 0 ? width : 560, height > 0 ? height : 498);
    kov_run();
    return 0;
}
