/* app_recipe.cpp - the recipe inside a logo: the save-log line of the logo
 * (app_log_line), with the logo's own file name, as the image's comment.
 * ImageMagick writes it (a PNG text chunk, a TIFF image description; a
 * WebP keeps none) and reads it back with identify's %c.
 *
 * The comment is the user's text: it goes into the command as one quoted
 * word, with what ImageMagick would read in it (percent escapes,
 * backslashes, a leading "@" that names a file) escaped, so identify
 * gives back the very line. A recipe read back is outside input: it is
 * read as a log line (app_log_read), never run.
 */
#include "pipeline.h"

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

std::string app_recipe(const std::string &path, const app_logo_record &logo)
{
    std::string line = app_log_line(path.substr(path.rfind('/') + 1), logo);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

std::string app_recipe_ops(const std::string &recipe)
{
    std::string text = recipe.rfind('@', 0) == 0 ? "\\" : "";
    for (char c : recipe)
        text += c == '%' ? std::string("%%") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    /* no time stamps: the same logo with the same recipe is the same bytes */
    return "-set comment " + app_quote(text) + " -define png:exclude-chunk=date,time";
}

std::string app_write_recipe(const std::string &source, const std::string &recipe, const std::string &into,
                             const std::string &coder)
{
    /* written in the coder the file was made in (the chain's logo as
     * 16-bit RGBA): a logo of grey pixels stays an RGB image for what is
     * made of it after */
    unlink(into.c_str());
    std::string said = rt_exec(("convert " + app_quote(app_literal_output(source)) + " " + app_recipe_ops(recipe) +
                                " -define png:compression-level=5 " + app_quote(coder + ":" + app_literal_output(into)) + " 2>&1")
                                   .c_str());
    struct stat st;
    if (rt_status == 0 && stat(into.c_str(), &st) == 0 && st.st_size > 0)
        return "";
    unlink(into.c_str());
    std::string words = app_imagemagick_words(said);
    return "ImageMagick could not write the recipe into the logo" + (words.empty() ? "" : ": " + app_shown(words));
}

std::string app_read_recipe(const std::string &file, std::string *recipe)
{
    std::string shown = app_shown(file, 1024);
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return app_reason("cannot read " + shown, errno);
    if (!S_ISREG(st.st_mode))
        return "cannot read " + shown + ": it is no regular file";
    /* the first frame's comment; stderr apart, so a warning is no recipe */
    std::string name = app_literal_output(file);
    std::string said =
        rt_exec(("identify -quiet -format %c " + app_quote(name + "[0]") + " 2>/dev/null").c_str());
    if (rt_status != 0)
        return shown + " is no image that ImageMagick reads";
    *recipe = said;
    while (!recipe->empty() && (recipe->back() == '\n' || recipe->back() == '\r'))
        recipe->pop_back();
    if (recipe->empty())
        return shown + " holds no recipe (no Tazra log line in its comment)";
    if (recipe->find(app_log_labels[APP_LOG_SIZE]) == std::string::npos)
        return shown + " holds no recipe (its comment is no Tazra log line)";
    return "";
}

bool app_names_file(const std::string &value)
{
    struct stat st;
    return value.find(std::string("|") + app_log_labels[APP_LOG_SIZE]) == std::string::npos &&
           stat(value.c_str(), &st) == 0;
}
