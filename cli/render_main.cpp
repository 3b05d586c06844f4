/* render_main.cpp - tazra-render, the "Create" of the window for scripts and
 * batch work: the same settings, the same ImageMagick chain (app_render),
 * the same console report, no display and no toolkit.
 *
 * Start reading at main: it reads the options through one table (`options`:
 * name, what value it takes, the log field it overrides, its check) into a
 * `job` (the settings plus which of them were given), then renders one
 * text, one line of the save log, or every log line on standard input,
 * --jobs of them at once. Each process renders in a private work directory
 * of its own (cli_work.cpp), so it never disturbs a running window or
 * another run, and removes it when it ends, by a stop signal too. A logo
 * is written only when it shows the user's text: a text that does not fit,
 * blanks only, a family that is not installed or characters that no font
 * has end that logo with the reason, where the window would show
 * "Bad Font?". The logo reaches its output as cli_output.cpp writes it.
 *
 * Every value from outside (options, log lines, ImageMagick's words) goes
 * into a message through app_shown.
 *
 * Exit status: 0 when every logo was made, 2 for a bad option or value
 * (one line naming it and what is allowed), 1 when a logo could not be made
 * (the reason on standard error; nothing is written to its output path),
 * 128 + N when signal N (SIGINT, SIGTERM, SIGHUP) stopped the run, 3 when
 * a sheet or icon set (cli_sheet.cpp) was written without some variants.
 */
#include "cli.h"
#include "app_fonts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

/* One logo to make: every setting, and which of them the command line
 * gave (those override the values of a log line). */
struct job {
    std::string text, font = "DejaVu Sans", color = "#000000", color_3d = "#000000", color_shadow = "#000000";
    std::string compose = app_compose_methods[app_compose_default], light = app_lights[app_light_default].arrow;
    std::string effect = app_effects[app_effect_default].name, name = "tazra.png";
    long width = 400, height = 250;
    bool use_3d = true, use_shadow = true, use_extra = false;
    bool given[APP_LOG_FIELD_COUNT] = {};
    bool text_given = false;
};

/* A bad option or value: the message, and exit status 2. */
struct usage_error {
    std::string message;
};

/* A check's message as a usage error. */
void must(const std::string &why)
{
    if (!why.empty())
        throw usage_error{why};
}

void set_size(job &j, const std::string &v, const std::string &what) { must(app_check_size(v, what, &j.width, &j.height)); }

std::string color(const std::string &v, const std::string &what)
{
    std::string c;
    must(app_check_color(v, what, &c));
    return c;
}

std::string light_arrow(const std::string &v, const std::string &what)
{
    std::string arrow;
    must(app_check_light(v, what, &arrow));
    return arrow;
}

std::string compose(const std::string &v, const std::string &what)
{
    must(app_check_compose(v, what));
    return v;
}

std::string effect(const std::string &v, const std::string &what)
{
    must(app_check_effect(v, what));
    return v;
}

/* The job's settings in a settings record. */
void fill(app_settings_record &s, const job &j)
{
    rt_assign(&s.font_name, j.font.c_str());
    s.width = j.width;
    s.height = j.height;
    rt_assign(&s.width_text, rt_str(static_cast<double>(j.width)));
    rt_assign(&s.height_text, rt_str(static_cast<double>(j.height)));
    rt_assign(&s.text, j.text.c_str());
    rt_assign(&s.light, j.light.c_str());
    rt_assign(&s.compose_method, j.compose.c_str());
    rt_assign(&s.extra_effect, j.effect.c_str());
    s.use_3d = j.use_3d;
    s.use_shadow = j.use_shadow;
    s.use_extra = j.use_extra;
    rt_assign(&s.font_color, j.color.c_str());
    rt_assign(&s.color_3d, j.color_3d.c_str());
    rt_assign(&s.shadow_color, j.color_shadow.c_str());
}

/* ---- the save log ------------------------------------------------------ */

/* Takes every setting of one save-log line into `j`, except those the
 * command line gave. */
void read_log_line(job &j, const std::string &line)
{
    app_logo_record logo = {};
    fill(logo.inputs, j);
    unsigned keep = 0;
    for (int f = 0; f < APP_LOG_FIELD_COUNT; f++)
        keep |= j.given[f] ? 1u << f : 0u;
    if (j.text_given)
        keep |= 1u << APP_LOG_TEXT;
    std::string why = app_log_read(line, &logo, &j.name, keep);
    const app_settings_record &s = logo.inputs;
    j.text = str(s.text);
    j.font = str(s.font_name);
    j.width = s.width;
    j.height = s.height;
    j.light = str(s.light);
    j.compose = str(s.compose_method);
    j.effect = str(s.extra_effect);
    j.use_3d = s.use_3d;
    j.use_shadow = s.use_shadow;
    j.use_extra = s.use_extra;
    j.color = str(s.font_color);
    j.color_3d = str(s.color_3d);
    j.color_shadow = str(s.shadow_color);
    app_clear_logo(&logo);
    must(why);
}


/* ---- the checks before a logo is drawn ---------------------------------- */

/* Code points that draw nothing of their own, so no font needs them. */
bool draws_nothing(uint32_t cp)
{
    return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
           cp == 0xFEFF || (cp >= 0xE0100 && cp <= 0xE01EF);
}

/* The installed font families as the font list shows them, and the
 * generic names; asked once. */
const std::set<std::string> &installed_families(void)
{
    static std::set<std::string> families;
    static bool asked = false;
    if (asked)
        return families;
    asked = true;
    std::string list = app_font_families() + app_generic_fonts;
    for (size_t start = 0; start < list.size();) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            families.insert(list.substr(start, end - start));
        start = end + 1;
    }
    return families;
}

/* The families of the font list, then the generic names. */
void print_fonts(void) { printf("%s%s", app_font_families().c_str(), app_generic_fonts); }

/* Why the text of `j` cannot become the logo the user asked for, before
 * anything is drawn; empty when nothing speaks against it. Characters that
 * the family lacks are drawn from the fonts fontconfig falls back to, as
 * the window's preview draws them; only those that no installed font has
 * stop the logo. */
std::string cannot_draw(const job &j)
{
    if (j.text.find_first_not_of(" \t\r\n\v\f") == std::string::npos)
        return "the text is blanks only: give the text of the logo";
    if (app_is_font_header(j.font.c_str()))
        return app_font_header_error;
    if (!installed_families().count(j.font))
        return "the font family '" + app_shown(j.font) +
               "' is not installed (tazra-render --list-fonts lists the families)";
    std::vector<unsigned> wanted;
    for (size_t i = 0; i < j.text.size();) {
        uint32_t cp = 0;
        size_t len = app_utf8_at(j.text, i, &cp);
        if (len == 0)
            return "the text is not UTF-8 at byte " + std::to_string(i + 1) + " ('" +
                   app_shown(j.text.substr(i, 4), 4) + "')";
        if (cp >= 0x80 && !draws_nothing(cp) && std::find(wanted.begin(), wanted.end(), cp) == wanted.end())
            wanted.push_back(cp);
        i += len;
    }
    std::vector<unsigned> none = app_without_any_font(wanted);
    if (none.empty())
        return "";
    std::string named;
    for (size_t k = 0; k < none.size() && k < 5; k++) {
        std::string ch;
        for (size_t i = 0; i < j.text.size();) {
            uint32_t at = 0;
            size_t len = app_utf8_at(j.text, i, &at);
            if (at == none[k]) {
                ch = j.text.substr(i, len);
                break;
            }
            i += len;
        }
        char code[16];
        snprintf(code, sizeof code, "U+%04X", none[k]);
        named += std::string(named.empty() ? "" : ", ") + "'" + app_shown(ch) + "' (" + code + ")";
    }
    if (none.size() > 5)
        named += " and " + std::to_string(none.size() - 5) + " more";
    return std::string("no installed font has the character") + (none.size() > 1 ? "s " : " ") + named;
}

/* ImageMagick's own words in its message: its first line without the
 * program's name in front, the quoted value and the source place behind
 * ("width or height exceeds limit"). */
std::string imagemagick_words(const std::string &message)
{
    /* the first line, past ImageMagick 7's notice that convert is old */
    std::string line;
    for (size_t start = 0; start < message.size() && line.empty();) {
        size_t end = message.find('\n', start);
        line = message.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind("WARNING: The convert command is deprecated", 0) == 0)
            line.clear();
        start = end == std::string::npos ? message.size() : end + 1;
    }
    size_t colon = line.find(": ");
    if (colon != std::string::npos && line.find(' ') > colon)
        line = line.substr(colon + 2);
    line = line.substr(0, std::min(line.find(" `"), line.find(" @ ")));
    return rt_chop(line.c_str());
}

/* Why the logo that app_render made is not the user's text; empty when it
 * is. */
std::string not_the_text(const job &j)
{
    if (j.text == str(app_last_logo.rendered_text))
        return "";
    std::string words = imagemagick_words(str(app_font_error));
    std::string said = words.empty() ? "" : ": ImageMagick says \"" + app_shown(words) + "\"";
    if (words.find("exceeds limit") != std::string::npos ||
        words.find("geometry does not contain image") != std::string::npos)
        return "the text (" + std::to_string(j.text.size()) + " bytes) does not fit into " + std::to_string(j.width) +
               "x" + std::to_string(j.height) + said;
    return "ImageMagick could not draw the text in the font family '" + app_shown(j.font) + "'" + said;
}

/* ---- rendering ---------------------------------------------------------- */

/* Renders one job to `target` (see cli_write_output; `stdout_fd` is where
 * "-" goes), or, when `target` is empty, only into this process's work
 * directory, where the result link names it; false with the reason. */
bool render(const job &j, const std::string &target, int stdout_fd, std::string &reason)
{
    reason = cannot_draw(j);
    if (!reason.empty())
        return false;
    fill(app_settings, j);
    int made = app_render();
    std::string source;
    if (made) { /* a fresh work directory has no older logo to report */
        app_start_image_size(); /* file reads the logo while readlink runs */
        source = app_real_path(app_stage_path("tazra.png"), 1);
        app_report_image_size();
    }
    std::string error = str(app_render_error);
    if (!made || !error.empty()) {
        reason = error.empty() ? "no logo was made" : error;
        return false;
    }
    reason = not_the_text(j);
    if (!reason.empty())
        return false;
    if (target.empty())
        return true;
    if (!cli_write_output(source, target, stdout_fd, reason))
        return false;
    printf("Wrote %s\n", target == "-" ? "the logo to standard output" : app_shown(target, 1024).c_str());
    fflush(stdout);
    return true;
}

bool is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/* True when an executable `name` is in a directory of PATH, as the shell
 * would find it (an empty entry is the working directory). */
bool on_path(const char *name)
{
    std::string path = rt_getenv("PATH");
    size_t start = 0;
    for (;;) {
        size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string file = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

/* The processors this process may run on. */
long cores(void)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? n : 1;
}

/* ---- the options -------------------------------------------------------- */

/* Everything the command line says. */
struct command_line {
    job base;
    std::string output, from_log;
    bool output_given = false, have_log = false;
    long jobs = 0; /* 0: one per core */
    std::string sheet, sheet_background = "checker";
    bool sheet_background_given = false, icons = false;
    std::vector<int> icon_sizes;
    std::vector<std::string> texts, lists;
    bool help = false;
};

/* One option: its name, what value it takes (for the message when it is
 * missing; null when it takes none), the log field it overrides (-1 for
 * none), and the check that takes the value into the command line. */
struct option {
    const char *name;
    const char *value;
    int field;
    void (*check)(command_line &c, const std::string &value, const std::string &name);
};

const option options[] = {
    {"--font", "a font family (--list-fonts)", APP_LOG_FONT,
     [](command_line &c, const std::string &v, const std::string &name) {
         c.base.font = rt_chop(v.c_str());
         if (c.base.font.empty())
             throw usage_error{name + " needs a family name, not an empty text (--list-fonts)"};
     }},
    {"--size", "WxH, each from 48 to 800", APP_LOG_SIZE,
     [](command_line &c, const std::string &v, const std::string &name) { set_size(c.base, v, name); }},
    {"--color", "#RRGGBB", APP_LOG_COLOR,
     [](command_line &c, const std::string &v, const std::string &name) { c.base.color = color(v, name); }},
    {"--3d-color", "#RRGGBB", APP_LOG_COLOR_3D,
     [](command_line &c, const std::string &v, const std::string &name) { c.base.color_3d = color(v, name); }},
    {"--shadow-color", "#RRGGBB", APP_LOG_COLOR_SHADOW,
     [](command_line &c, const std::string &v, const std::string &name) { c.base.color_shadow = color(v, name); }},
    {"--3d", nullptr, APP_LOG_3D, [](command_line &c, const std::string &, const std::string &) { c.base.use_3d = true; }},
    {"--no-3d", nullptr, APP_LOG_3D,
     [](command_line &c, const std::string &, const std::string &) { c.base.use_3d = false; }},
    {"--shadow", nullptr, APP_LOG_SHADOW,
     [](command_line &c, const std::string &, const std::string &) { c.base.use_shadow = true; }},
    {"--no-shadow", nullptr, APP_LOG_SHADOW,
     [](command_line &c, const std::string &, const std::string &) { c.base.use_shadow = false; }},
    {"--compose", "a compose method (--list-compose)", APP_LOG_COMPOSE,
     [](command_line &c, const std::string &v, const std::string &name) { c.base.compose = compose(v, name); }},
    {"--light", "a direction such as left or up-right", APP_LOG_LIGHT,
     [](command_line &c, const std::string &v, const std::string &name) { c.base.light = light_arrow(v, name); }},
    /* the effect and the Extra flag go together: both fields are given */
    {"--extra", "an extra effect (--list-effects)", APP_LOG_EFFECT,
     [](command_line &c, const std::string &v, const std::string &name) {
         c.base.effect = effect(v, name);
         c.base.use_extra = true;
         c.base.given[APP_LOG_EXTRA] = true;
     }},
    {"--no-extra", nullptr, APP_LOG_EXTRA,
     [](command_line &c, const std::string &, const std::string &) {
         c.base.use_extra = false;
         c.base.given[APP_LOG_EFFECT] = true;
     }},
    {"-o", "an output file, a directory, or - for standard output", -1,
     [](command_line &c, const std::string &v, const std::string &name) {
         if (v.empty())
             throw usage_error{name + " needs a file name, not an empty text"};
         c.output = v;
         c.output_given = true;
     }},
    {"--output", "an output file, a directory, or - for standard output", -1, nullptr}, /* the same as -o */
    {"--from-log", "a line of the save log, or - for standard input", -1,
     [](command_line &c, const std::string &v, const std::string &) {
         c.from_log = v;
         c.have_log = true;
     }},
    {"--jobs", "how many logos of a batch to render at once, from 1 to 1024", -1,
     [](command_line &c, const std::string &v, const std::string &name) {
         bool digits = !v.empty() && v.size() <= 4 && v.find_first_not_of("0123456789") == std::string::npos;
         long n = digits ? std::stol(v) : 0;
         if (n < 1 || n > 1024)
             throw usage_error{"bad " + name + " '" + app_shown(v) + "': give a number from 1 to 1024"};
         c.jobs = n;
     }},
    {"-j", "how many logos of a batch to render at once, from 1 to 1024", -1, nullptr}, /* the same as --jobs */
    {"--sheet", "effects, compose or light", -1,
     [](command_line &c, const std::string &v, const std::string &name) {
         must(cli_check_sheet(v, name));
         c.sheet = v;
     }},
    {"--sheet-background", "checker, #RRGGBB or a color name", -1,
     [](command_line &c, const std::string &v, const std::string &name) {
         must(cli_check_sheet_background(v, name));
         c.sheet_background = v;
         c.sheet_background_given = true;
     }},
    {"--icons", "sizes separated by commas (16,32,256), or default", -1,
     [](command_line &c, const std::string &v, const std::string &name) {
         must(cli_check_icon_sizes(v == "default" ? cli_icon_default_sizes : v, name, &c.icon_sizes));
         c.icons = true;
     }},
    {"--list-fonts", nullptr, -1,
     [](command_line &c, const std::string &, const std::string &name) { c.lists.push_back(name); }},
    {"--list-effects", nullptr, -1,
     [](command_line &c, const std::string &, const std::string &name) { c.lists.push_back(name); }},
    {"--list-compose", nullptr, -1,
     [](command_line &c, const std::string &, const std::string &name) { c.lists.push_back(name); }},
    {"--help", nullptr, -1, [](command_line &c, const std::string &, const std::string &) { c.help = true; }},
    {"-h", nullptr, -1, [](command_line &c, const std::string &, const std::string &) { c.help = true; }},
};

/* The row of `name`, following the rows that stand for another (no check
 * of their own: the row before them). Null for an unknown option. */
const option *find_option(const std::string &name)
{
    for (const option &o : options)
        if (name == o.name) {
            const option *row = &o;
            while (!row->check)
                row--;
            return row;
        }
    return nullptr;
}

/* Reads argv into `c` through the option table. Long options take their
 * value as "--name=value" or as the next argument; short ones as "-oFILE"
 * or the next argument. Everything after "--", and every argument that does
 * not begin with "-" (or is "-" itself), is a TEXT. */
void read_command_line(int argc, char **argv, command_line &c)
{
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            c.texts.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string name = arg, value;
        bool inline_value = false;
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inline_value = true;
        }
        const option *o = find_option(name);
        if (!o && arg.rfind("--", 0) != 0 && arg.size() > 2) { /* -oFILE, -j8 */
            o = find_option(arg.substr(0, 2));
            if (o && o->value) {
                name = arg.substr(0, 2);
                value = arg.substr(2);
                inline_value = true;
            } else {
                o = nullptr;
            }
        }
        if (!o)
            throw usage_error{"unknown option '" + app_shown(arg) +
                              "' (--help lists the options; a TEXT that begins with \"-\" goes after \"--\")"};
        if (!o->value && inline_value)
            throw usage_error{name + " takes no value ('" + app_shown(arg) + "')"};
        if (o->value && !inline_value) {
            if (i + 1 >= argc)
                throw usage_error{name + " needs a value: " + o->value};
            value = argv[++i];
        }
        o->check(c, value, name);
        if (o->field >= 0)
            c.base.given[o->field] = true;
    }
}

void print_help(void)
{
    printf("Usage: tazra-render [options] TEXT\n"
           "       tazra-render [options] --from-log LINE\n"
           "       tazra-render [options] --from-log - < tazra.log\n"
           "\n"
           "Makes a logo of TEXT as Tazra's Create button does, with the same ImageMagick\n"
           "commands and the same console report, and writes it as a PNG file.\n"
           "\n"
           "  --font FAMILY        font family as the font list shows it (default DejaVu Sans)\n"
           "  --size WxH           image size, each from 48 to 800 (default 400x250)\n"
           "  --color #RRGGBB      font color (default #000000)\n"
           "  --3d-color #RRGGBB   color of the 3D effect (default #000000)\n"
           "  --shadow-color #RRGGBB  shadow color (default #000000)\n"
           "  --3d, --no-3d        3D effect on or off (default on)\n"
           "  --shadow, --no-shadow  drop shadow on or off (default on)\n"
           "  --compose NAME       compose method of the 3D effect (default atop; --list-compose)\n"
           "  --light DIR          light arrow: the arrow itself or up, up-right, right, down-right,\n"
           "                       down, down-left, left, up-left (default left)\n"
           "  --extra NAME         extra effect (switches Extra on; --list-effects)\n"
           "  --no-extra           Extra off (the default; overrides a log line)\n"
           "  -o FILE              output file (default ./tazra.png): a file is replaced whole,\n"
           "                       keeping its mode and owner; a symbolic link's target is\n"
           "                       replaced; a device or FIFO is written to; - is standard\n"
           "                       output (the report then goes to standard error); an existing\n"
           "                       directory gets the logo under its name (tazra.png, or the\n"
           "                       logged file name). With --from-log - a directory (default .)\n"
           "                       that gets each logo under its logged file name; a name that\n"
           "                       comes again gets -2, -3 ... before .png\n"
           "  --from-log LINE      take every setting from a line of the save log;\n"
           "                       options given as well override the line's values\n"
           "  --from-log -         read such lines from standard input, one logo per line\n"
           "  -j, --jobs N         render N logos of a batch, sheet or icon set at once (default:\n"
           "                       one per core; all the variants of a sheet or icon set); the\n"
           "                       files, the report and the exit status are those of -j 1\n"
           "  --sheet KIND         a contact sheet: the logo once for every choice of KIND\n"
           "                       (effects: each extra effect, Extra on; compose: each compose\n"
           "                       method, 3D on; light: each light arrow, shadow on), every\n"
           "                       other setting as given, in one PNG (-o, default\n"
           "                       ./tazra-sheet-KIND.png), each cell the size of --size and\n"
           "                       labelled as the window names the choice; a variant that could\n"
           "                       not be made gets a cell that says why; the sheet is a preview,\n"
           "                       written with fast, light compression (a larger file)\n"
           "  --sheet-background checker|COLOR   what shows through transparency on the\n"
           "                       sheet: a checkerboard (the default), #RRGGBB or a color name\n"
           "  --icons SIZES        an icon set: the logo fitted into each square size (SIZES\n"
           "                       like 16,32,256, each from 8 to 1024; default for\n"
           "                       16,24,32,48,64,128,256,512), centred, as DIR/tazra-SIZE.png,\n"
           "                       and DIR/tazra.ico with the sizes up to 256; -o names DIR\n"
           "                       (default ., made when missing). Each size is rendered at its\n"
           "                       own size; those below 48 (the smallest size Tazra renders)\n"
           "                       are scaled from a 48x48 rendering, those above 800 from an\n"
           "                       800x800 one\n"
           "  --list-fonts, --list-effects, --list-compose   print the choices and end\n"
           "  --help               print this text and end\n"
           "  --                   ends the options (for a TEXT that begins with \"-\")\n"
           "\n"
           "Exit status: 0 when every logo was made, 2 for a bad option or value,\n"
           "1 when a logo could not be made (nothing is written to its output then),\n"
           "128 + N when signal N stopped the run (130 SIGINT, 143 SIGTERM, 129 SIGHUP),\n"
           "3 when a sheet or icon set was written but some of its variants could not be\n"
           "made (standard error names each and why; a sheet shows it in the cell).\n");
}

[[noreturn]] void fail(int status, const std::string &message)
{
    fprintf(stderr, "tazra-render: %s\n", message.c_str());
    cli_close_work();
    exit(status);
}

/* ---- batches ------------------------------------------------------------ */


/* Renders one batch line; its exit code (0 made, 1 not made). */
int render_line(const job &j, const std::string &target, long number)
{
    std::string reason;
    if (render(j, target, -1, reason))
        return 0;
    fprintf(stderr, "tazra-render: line %ld: %s\n", number, reason.c_str());
    return 1;
}

/* Every line of standard input that is not blank, one logo each, into the
 * directory `dir`, up to `jobs` at once. The exit status: 2 when a line
 * could not be read, else 1 when a logo could not be made, else 0. */
int run_batch(const job &base, const std::string &dir, long jobs)
{
    int status = 0;
    long number = 0, made = 0;
    std::set<std::string> taken;

    auto next = [&](cli_task &t) {
        std::string text;
        do {
            if (!std::getline(std::cin, text))
                return false;
            number++;
        } while (text.find_first_not_of(" \t\r") == std::string::npos);
        t.number = number;
        job j = base;
        try {
            read_log_line(j, text);
        } catch (const usage_error &e) {
            t.error = e.message;
            t.code = 2;
            return true;
        }
        /* a name that comes again gets the next free number, in line order */
        std::string name = j.name;
        for (int n = 2; taken.count(name); n++)
            name = app_numbered_name(j.name, n);
        taken.insert(name);
        std::string target = dir + "/" + name;
        t.body = [j, target, number] { return render_line(j, target, number); };
        return true;
    };
    auto settle = [&](const cli_task &t) {
        if (!t.error.empty())
            fprintf(stderr, "tazra-render: line %ld: %s\n", t.number, t.error.c_str());
        int code = t.code >= 128 ? 1 : t.code;
        if (code == 0)
            made++;
        else if (code == 2 || status == 0)
            status = code;
    };
    cli_run_tasks(jobs, next, settle);
    if (number == 0 || (made == 0 && status == 0))
        fail(2, "--from-log - read no line of the save log from standard input");
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    rt_install_signals();
    command_line c;
    try {
        read_command_line(argc, argv, c);
        if (c.help) {
            print_help();
            return 0;
        }
        if (!c.lists.empty()) {
            for (const std::string &l : c.lists) {
                if (l == "--list-fonts")
                    print_fonts();
                else if (l == "--list-effects")
                    for (int e = 0; e < app_effect_count; e++)
                        printf("%s\n", app_effects[e].name);
                else
                    for (int m = 0; m < app_compose_count; m++)
                        printf("%s\n", app_compose_methods[m]);
            }
            return 0;
        }
        if (c.texts.size() > 1)
            throw usage_error{"more than one TEXT ('" + app_shown(c.texts[0]) + "', '" + app_shown(c.texts[1]) +
                              "'): quote the text so that it is one argument"};
        if (!c.texts.empty()) {
            c.base.text = c.texts[0];
            c.base.text_given = true;
            if (c.base.text.empty())
                throw usage_error{"the TEXT is empty: give the text of the logo"};
        }
        if (!c.have_log && c.texts.empty())
            throw usage_error{"no TEXT given (tazra-render [options] TEXT; --help tells more)"};
        bool batch = c.have_log && c.from_log == "-";
        if (batch && c.base.text_given)
            throw usage_error{"a TEXT cannot go with --from-log -: each line brings its own text"};
        if (batch && c.output_given && c.output == "-")
            throw usage_error{"with --from-log -, -o names a directory; standard output takes one logo only"};
        if (batch && c.output_given && !is_dir(c.output))
            throw usage_error{"with --from-log -, -o names an existing directory; '" + app_shown(c.output, 1024) +
                              "' is none"};
        bool many = !c.sheet.empty() || c.icons;
        if (!c.sheet.empty() && c.icons)
            throw usage_error{"--sheet and --icons cannot go together: make one, then the other"};
        if (many && batch)
            throw usage_error{std::string(c.icons ? "--icons" : "--sheet") +
                              " makes one logo's variants: give a TEXT or --from-log LINE, not --from-log -"};
        if (c.sheet_background_given && c.sheet.empty())
            throw usage_error{"--sheet-background goes with --sheet"};
        if (c.icons && c.output_given && c.output == "-")
            throw usage_error{"--icons writes a directory of files: -o names the directory, not -"};
        if (c.have_log && !batch)
            read_log_line(c.base, c.from_log);
    } catch (const usage_error &e) {
        fail(2, e.message);
    }

    /* with -o -, standard output carries the PNG alone: the report and
     * every command's output go to standard error */
    int png_fd = -1;
    if (c.output == "-") {
        png_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (png_fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
            fail(1, std::string("standard output cannot be set aside: ") + strerror(errno));
    }

    if (!on_path("convert"))
        fail(1, "ImageMagick's convert was not found on PATH: install ImageMagick (for example: apt install "
                "imagemagick)");
    cli_catch_stops();
    std::string reason;
    if (!cli_open_work(reason))
        fail(1, reason);
    /* ImageMagick's and fontconfig's listings and fontconfig's face of the
     * family run side by side */
    app_start_font_listings();
    if (!c.have_log || c.from_log != "-")
        app_start_face_query(c.base.font.c_str());
    app_load_fonts();
    app_finish_face_query();
    installed_families(); /* asked once here, so a batch's workers have it */

    if (!c.sheet.empty() || c.icons) {
        /* each variant: the command line with the options that pick it */
        cli_variant_renderer variant = [&c](const cli_choice_options &choice, const std::string &target,
                                            std::string &why) {
            command_line v = c;
            try {
                for (const auto &[name, value] : choice)
                    find_option(name)->check(v, value, name);
            } catch (const usage_error &e) {
                why = e.message;
                return false;
            }
            return render(v.base, target, -1, why);
        };
        std::string output = c.output_given ? c.output : "";
        int status = c.icons ? cli_make_icons(c.icon_sizes, output, c.jobs, variant)
                             : cli_make_sheet(c.sheet, c.sheet_background, c.base.width, c.base.height, output,
                                              png_fd, c.jobs, variant);
        cli_close_work();
        return status;
    }
    if (!c.have_log || c.from_log != "-") {
        std::string target = c.output_given ? c.output : "./tazra.png";
        if (target != "-" && is_dir(target))
            target += "/" + c.base.name;
        if (!render(c.base, target, png_fd, reason))
            fail(1, reason);
        cli_close_work();
        return 0;
    }
    int status = run_batch(c.base, c.output_given ? c.output : ".", c.jobs ? c.jobs : cores());
    cli_close_work();
    return status;
}
