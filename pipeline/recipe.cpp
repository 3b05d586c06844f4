/* recipe.cpp - the recipe inside a logo: the save-log line of the logo
 * (app_log_line), with the logo's own file name, as the image's comment.
 * The command that writes the logo's file sets it (app_recipe_ops), so a
 * recipe costs no command of its own; identify's %c reads it back.
 *
 * The logo's size is not known before its command has drawn it: the
 * "Image size" field is left to ImageMagick's %w and %h, which it fills in
 * as it sets the comment on the finished picture. Everything else is the
 * user's text: it goes into the command as one quoted word, with what
 * ImageMagick would read in it (percent escapes, backslashes, a leading
 * "@" that names a file) escaped, so identify gives back the very line.
 *
 * The text is written as a text chunk of its own, never compressed:
 * ImageMagick 7 writes a long comment with characters beyond Latin-1 (the
 * light's arrow) as a compressed international text chunk, which its own
 * reader then passes over, and the logo seems to hold no recipe. A recipe
 * read back is outside input: it is read as a log line (app_log_read),
 * never run.
 */
#include "pipeline/pipeline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

/* Stands in the line for the logo's size until it is escaped. */
const char size_mark = '\x01';

/* `text` as ImageMagick's -set comment and -comment read it literally. */
std::string literal_comment(const std::string &text)
{
    std::string out = text.rfind('@', 0) == 0 ? "\\" : "";
    for (char c : text)
        out += c == '%' ? std::string("%%") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

} // namespace

std::string app_recipe(const std::string &path, const app_logo_record &logo)
{
    std::string line = app_log_line(path.substr(path.rfind('/') + 1), logo);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

std::string app_recipe_comment(const std::string &path, const app_logo_record &logo)
{
    app_logo_record sized = {};
    app_copy_logo(&sized, &logo);
    rt_assign(&sized.image_size, (std::string("Image size: ") + size_mark).c_str());
    std::string text = literal_comment(app_recipe(path, sized));
    app_clear_logo(&sized);
    size_t mark = text.find(size_mark);
    if (mark != std::string::npos)
        text.replace(mark, 1, "%w x %h");
    return text;
}

const char *const app_recipe_defines = "-define png:exclude-chunk=date,time,zTXt";

std::string app_recipe_ops(const std::string &path, const app_logo_record &logo)
{
    /* no time stamps either: the same logo with the same recipe is the
     * same bytes */
    return "-set comment " + app_quote(app_recipe_comment(path, logo)) + " " + app_recipe_defines;
}

std::string app_write_recipe(const std::string &source, const std::string &path, const app_logo_record &logo,
                             const std::string &into)
{
    /* PNG00: the depth and colors of the file it copies */
    unlink(into.c_str());
    std::string said = rt_exec(("convert " + app_quote(app_literal_output(source)) + " " + app_recipe_ops(path, logo) +
                                " -define png:compression-level=5 " + app_quote("PNG00:" + app_literal_output(into)) +
                                " 2>&1")
                                   .c_str());
    if (rt_status == 0 && app_whole_png(into))
        return "";
    unlink(into.c_str());
    std::string words = app_imagemagick_words(said);
    return words.empty() ? _("ImageMagick could not write the recipe into the logo")
                         : app_fill(_("ImageMagick could not write the recipe into the logo: %s"), {app_shown(words)});
}

std::string app_read_recipe(const std::string &file, std::string *recipe)
{
    std::string shown = app_shown(file, 1024);
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return app_reason(app_fill(_("cannot read %s"), {shown}), errno);
    if (!S_ISREG(st.st_mode))
        return app_fill(_("cannot read %s: it is no regular file"), {shown});
    /* the first frame's comment; stderr apart, so a warning is no recipe */
    std::string said =
        rt_exec(("identify -quiet -format %c " + app_quote(app_literal_output(file) + "[0]") + " 2>/dev/null").c_str());
    if (rt_status != 0)
        return app_fill(_("%s is no image that ImageMagick reads"), {shown});
    *recipe = said;
    while (!recipe->empty() && (recipe->back() == '\n' || recipe->back() == '\r'))
        recipe->pop_back();
    if (recipe->empty())
        return app_fill(_("%s holds no recipe (no Tazra log line in its comment)"), {shown});
    if (recipe->find(std::string("|") + app_log_labels[APP_LOG_SIZE]) == std::string::npos ||
        recipe->find('\n') != std::string::npos)
        return app_fill(_("%s holds no recipe (its comment is no Tazra log line)"), {shown});
    return "";
}

bool app_names_file(const std::string &value)
{
    struct stat st;
    return value.find(std::string("|") + app_log_labels[APP_LOG_SIZE]) == std::string::npos &&
           stat(value.c_str(), &st) == 0;
}
