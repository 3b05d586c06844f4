/* main.cpp - the entry point of build/tazra; everything starts in app_main. */
#include "app/app.h"

int main(int argc, char **argv) { return app_main(argc, argv); }
