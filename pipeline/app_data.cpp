/* app_data.cpp - finds the program's data directory from the program's own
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
 * (TAZRA_INSTALL_DATA).
 */
#include "app_data.h"

#include "app_text.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string find_data_dir(void)
{
    std::string exe = app_real("/proc/self/exe");
    std::string bin = exe.substr(0, exe.rfind('/'));
    if (!exe.empty()) {
        /* a program of the build tree reads the source tree's files */
        if (bin == app_real(TAZRA_BUILD_DIR))
            return TAZRA_SOURCE_DATA;
        /* an installed program, wherever its prefix was moved (DESTDIR) */
        std::string beside = app_real(bin + "/" TAZRA_BIN_TO_DATA);
        if (!beside.empty() && rt_is_dir(beside))
            return beside;
    }
    return TAZRA_INSTALL_DATA;
}

std::string data_dir;

} // namespace

const char *app_data_dir(void)
{
    if (data_dir.empty())
        data_dir = find_data_dir();
    return data_dir.c_str();
}

std::string app_data_path(const char *name) { return std::string(app_data_dir()) + "/" + app_str(name); }
