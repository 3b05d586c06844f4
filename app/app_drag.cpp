/* app_drag.cpp - the logo dragged out of the image area into a file
 * manager, a browser or an image editor: offered as image/png (its bytes)
 * and as a file (text/uri-list).
 *
 * Start reading at give_logo, which answers the drop. The file is the
 * saved logo when the logo on display was saved and that file still
 * holds it; else a copy in the window's own stage directory, named after
 * the logo's text, which lasts while the window is open (the stage
 * directory goes with the window). Each copy is written whole before its
 * name appears (app_publish), in a directory of its own, so a copy once
 * dropped never changes: another logo gets another directory. Only an
 * image widget that shows a logo is a drag source (app_offer_drag), so
 * without a logo no drag starts.
 */
#include "app/app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

/* The saved file of the logo on display (empty: not saved), the bytes
 * Save wrote there (the logo with its recipe inside) and those of the
 * logo on display it saved. */
std::string saved_as, saved_bytes, saved_logo;
/* The last copy made for a drop: its file and the bytes it holds. */
std::string copy_path, copy_bytes;
int copies = 0;

/* The longest file name taken from the text, in bytes, before ".png". */
const size_t name_limit = 100;

/* The logo on display, read whole; false with why. */
bool read_logo(std::string *bytes, std::string *source, std::string *why)
{
    std::string link = app_stage_file(APP_STAGE_RESULT);
    *source = app_real_path(link, APP_REAL_CANONICAL);
    if (source->empty() || (*source)[0] != '/' || !rt_read_file(*source, bytes) || bytes->empty()) {
        *why = app_fill(_("there is no logo behind %s"), {link});
        return false;
    }
    return true;
}

/* Whether `path` is a file that holds `bytes` now. */
bool holds(const std::string &path, const std::string &bytes)
{
    std::string now;
    return !path.empty() && rt_read_file(path, &now) && now == bytes;
}

/* The file a drop of the logo gets: the saved one, the copy made for an
 * earlier drop of the same logo, or a new copy; false with why. */
bool logo_file(const std::string &bytes, const std::string &source, std::string *path, std::string *why)
{
    if (saved_logo == bytes && holds(saved_as, saved_bytes))
        *path = saved_as;
    else if (copy_bytes == bytes && holds(copy_path, bytes))
        *path = copy_path;
    else {
        if (app_str(app_stage_dir).empty()) {
            *why = _("the window has no private directory for a copy");
            return false;
        }
        std::string dir = app_stage_path("drag-" + std::to_string(++copies));
        if (mkdir(dir.c_str(), 0700) != 0) {
            *why = app_reason(app_fill(_("cannot make %s"), {dir}), errno);
            return false;
        }
        std::string name = app_in_dir(dir, app_drag_file_name(app_str(app_last_logo.inputs.text)));
        *why = app_publish(source, name, false, path);
        if (!why->empty()) {
            rmdir(dir.c_str()); /* nothing left of a copy not made */
            return false;
        }
        copy_path = *path;
        copy_bytes = bytes;
    }
    return true;
}

/* The drop asks for the logo's bytes or its file. A failure leaves the
 * drop without data and says why. */
int give_logo(int want, std::string *data)
{
    std::string bytes, source, why;
    bool given = read_logo(&bytes, &source, &why);
    if (given && want == KOV_DRAG_BYTES)
        *data = bytes;
    else if (given)
        given = logo_file(bytes, source, data, &why);
    if (!given) {
        app_say("Drag failed: " + why);
        app_show_status(_("Drag failed: ") + why);
    }
    return given ? 1 : 0;
}

} // namespace

std::string app_drag_file_name(const std::string &text)
{
    std::string name;
    for (unsigned char c : text)
        name += c == '/' || c < 0x20 || c == 0x7f ? '_' : static_cast<char>(c);
    size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    if (name.size() > name_limit) {
        size_t cut = name_limit;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            cut--; /* not inside a UTF-8 character */
        name.resize(cut);
    }
    if (!name.empty() && name[0] == '.')
        name[0] = '_';
    return (name.empty() ? std::string("tazra") : name) + ".png";
}

void app_offer_drag(kov_widget image)
{
    saved_as.clear(); /* a new logo, not saved yet */
    kov_drag_source(image, "image/png", give_logo);
}

void app_drag_saved(const std::string &path)
{
    std::string source, why;
    saved_as = path;
    if (!rt_read_file(path, &saved_bytes) || !read_logo(&saved_logo, &source, &why))
        saved_as.clear();
}
