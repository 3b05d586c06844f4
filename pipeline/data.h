/* data.h - where the program finds its own data files (the start
 * image, the window icon, the busy image and the sounds), whatever the
 * working directory. See data.cpp for the rule.
 */
#pragma once

#include <string>

/* The directory of the program's data files, without a trailing "/":
 * the source tree's data/ when the program runs from its build tree, else
 * the installed share/tazra that belongs to the executable's bin/
 * directory, else the share/tazra of the prefix it was built for. Found
 * once, on the first call; never depends on the working directory. */
const char *app_data_dir(void);

/* The path of the data file `name` ("tazra.png", "open.mp3", ...) in
 * app_data_dir. */
std::string app_data_path(const char *name);

/* The directory of the compiled translations (<lang>/LC_MESSAGES/tazra.mo),
 * found by the same rule: the build tree's locale/ for its programs, else
 * the share/locale beside the executable's bin/, else the prefix's. */
const char *app_locale_dir(void);
