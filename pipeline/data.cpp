/* data.cpp - finds the program's data directory from the program's own
 * place, so that a start from the desktop menu (in the home directory) or
 * from any other directory shows the same images and plays the same sounds
 * as a start from the repository.
 *
 * Read app_data_dir: the executable is found through /proc/self/exe. The
 * build records three facts (compile definitions): the build tree's
 * directory and the source tree's data/ (TAZRA_BUILD_DIR,
 * TAZRA_SOURCE_DATA), the installed data directory relative to the
 * installed programs' directory (TAZRA_BIN_TO_DATA, "../share/tazra"), and
 * the data directory of the prefix it was configured for
 * (TAZRA_INSTALL_DATA); the same two for the translations' directory
 * (TAZRA_BIN_TO_LOCALE, TAZRA_INSTALL_LOCALE), whose build tree's copy is
 * the build's locale/ (po/CMakeLists.txt).
 */
#include "pipeline/data.h"

#include "pipeline/text.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* The directory that the build tree keeps in `built`, an installed
 * program `bin_to` away from its bin/, or the prefix's `installed`. */
std::string find_dir(const char *built, const char *bin_to, const char *installed)
{
    std::string exe = app_real_path_or_empty("/proc/self/exe");
    std::string bin = exe.substr(0, exe.rfind('/'));
    if (!exe.empty()) {
        /* a program of the build tree reads the build's own files */
        if (bin == app_real_path_or_empty(TAZRA_BUILD_DIR))
            return built;
        /* an installed program, wherever its prefix was moved (DESTDIR) */
        std::string beside = app_real_path_or_empty(bin + "/" + bin_to);
        if (!beside.empty() && rt_is_dir(beside))
            return beside;
    }
    return installed;
}

std::string data_dir, locale_dir;

} // namespace

const char *app_data_dir(void)
{
    if (data_dir.empty())
        data_dir = find_dir(TAZRA_SOURCE_DATA, TAZRA_BIN_TO_DATA, TAZRA_INSTALL_DATA);
    return data_dir.c_str();
}

const char *app_locale_dir(void)
{
    if (locale_dir.empty())
        locale_dir = find_dir(TAZRA_BUILD_DIR "/locale", TAZRA_BIN_TO_LOCALE, TAZRA_INSTALL_LOCALE);
    return locale_dir.c_str();
}

std::string app_data_path(const char *name) { return std::string(app_data_dir()) + "/" + app_str(name); }
