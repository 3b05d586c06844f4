/* render_main.cpp - tazra-render, the "Create" of the window for scripts and
 * batch work: the same settings, the same ImageMagick chain (app_render),
 * the same console report, no display and no toolkit.
 *
 * Start reading at main: it parses the options into a `job` (the settings
 * plus which of them were given), then renders one text, one line of the
 * save log, or every log line on standard input. Each run renders in a
 * fresh private stage directory of its own, so it never disturbs a running
 * window, and removes that directory when it ends; the logo reaches its
 * output path through a temporary file and a rename, so no half-written
 * logo ever stands under that name.
 *
 * Exit status: 0 when every logo was made, 2 for a bad option or value
 * (one line naming it and what is allowed), 1 when a logo could not be made
 * (the reason on standard error; nothing is written to its output path).
 */
#include "pipeline.h"
#include "app_fonts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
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

/* ---- rendering ---------------------------------------------------------- */

/* Renders one job to `target`; false with the reason. */
bool render(const job &j, const std::string &target, std::string &reason)
{
    fill(app_settings, j);
    int made = app_render();
    std::string source;
    if (made) { /* a fresh stage directory has no older logo to report */
        app_start_image_size(); /* file reads the logo while readlink runs */
        source = app_real_path(app_stage_path("tazra.png"), 1);
        app_report_image_size();
    }
    std::string error = str(app_render_error);
    if (!made || !error.empty()) {
        reason = error.empty() ? "no logo was made" : error;
        return false;
    }
    if (*app_missing_glyphs())
        fprintf(stderr, "tazra-render: %s; the logo shows a box for each\n", app_missing_glyphs());
    const char *rendered = app_last_logo.rendered_text;
    if (j.text != rendered)
        fprintf(stderr, "tazra-render: ImageMagick could not use the font family '%s'; the logo shows \"%s\"\n",
                j.font.c_str(), rendered);
    std::string published;
    reason = app_publish(source, target, true, &published);
    if (!reason.empty())
        return false;
    printf("Wrote %s\n", target.c_str());
    fflush(stdout);
    return true;
}

bool is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void print_help(void)
{
    /* the light names on two lines of the text */
    std::string names[2];
    for (int i = 0; i < app_light_count; i++)
        names[i >= 4] += std::string(i % 4 ? ", " : "") + app_lights[i].name;
    printf("Usage: tazra-render [options] TEXT\n"
           "       tazra-render [options] --from-log LINE\n"
           "       tazra-render [options] --from-log - < tazra.log\n"
           "\n"
           "Makes a logo of TEXT as Tazra's Create button does, with the same ImageMagick\n"
           "commands and the same console report, and writes it as a PNG file.\n"
           "\n"
           "  --font FAMILY        font family as the font list shows it (default DejaVu Sans)\n"
           "  --size WxH           image size, each from 48 to 800 (default 400x250)\n"
           "  --color #RRGGBB      font colour (default #000000)\n"
           "  --3d-color #RRGGBB   colour of the 3D effect (default #000000)\n"
           "  --shadow-color #RRGGBB  shadow colour (default #000000)\n"
           "  --3d, --no-3d        3D effect on or off (default on)\n"
           "  --shadow, --no-shadow  drop shadow on or off (default on)\n"
           "  --compose NAME       compose method of the 3D effect (default %s; --list-compose)\n"
           "  --light DIR          light arrow: the arrow itself or %s,\n"
           "                       %s (default %s)\n"
           "  --extra NAME         extra effect (switches Extra on; --list-effects)\n"
           "  --no-extra           Extra off (the default; overrides a log line)\n"
           "  -o FILE              output file (default ./tazra.png); with --from-log - a directory\n"
           "                       (default .) that gets each logo under its logged file name\n"
           "  --from-log LINE      take every setting from a line of the save log;\n"
           "                       options given as well override the line's values\n"
           "  --from-log -         read such lines from standard input, one logo per line\n"
           "  --list-fonts, --list-effects, --list-compose   print the choices and end\n"
           "  --help               print this text and end\n"
           "  --                   ends the options (for a TEXT that begins with \"-\")\n"
           "\n"
           "Exit status: 0 when every logo was made, 2 for a bad option or value,\n"
           "1 when a logo could not be made (nothing is written to its output then).\n",
           app_compose_methods[app_compose_default], names[0].c_str(), names[1].c_str(),
           app_lights[app_light_default].name);
}

/* The families of the font list: fontconfig's family names (first name of
 * each), sorted and unique, then the generic names. */
void print_fonts(void)
{
    printf("%s%s", app_font_families().c_str(), app_generic_fonts);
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

[[noreturn]] void fail_usage(const std::string &message)
{
    fprintf(stderr, "tazra-render: %s\n", message.c_str());
    app_stage_remove();
    exit(2);
}

[[noreturn]] void fail_render(const std::string &message)
{
    fprintf(stderr, "tazra-render: %s\n", message.c_str());
    app_stage_remove();
    exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    rt_install_signals();
    job base;
    std::string output, from_log;
    bool output_given = false, have_log = false;
    std::vector<std::string> texts;
    std::vector<std::string> lists;
    bool help = false;

    try {
        bool options_done = false;
        for (int i = 1; i < argc; i++) {
            std::string arg = argv[i];
            if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
                texts.push_back(arg);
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
            auto take = [&](const char *what) {
                if (inline_value)
                    return value;
                if (i + 1 >= argc)
                    throw usage_error{name + " needs a value: " + what};
                return std::string(argv[++i]);
            };
            auto no_value = [&]() {
                if (inline_value)
                    throw usage_error{name + " takes no value ('" + arg + "')"};
            };
            if (name == "--font") {
                base.font = take("a font family (--list-fonts)");
                if (base.font.empty())
                    throw usage_error{"--font needs a family name, not an empty text (--list-fonts)"};
                base.given[APP_LOG_FONT] = true;
            } else if (name == "--size") {
                set_size(base, take("WxH, each from 48 to 800"), "--size");
                base.given[APP_LOG_SIZE] = true;
            } else if (name == "--color") {
                base.color = color(take("#RRGGBB"), "--color");
                base.given[APP_LOG_COLOR] = true;
            } else if (name == "--3d-color") {
                base.color_3d = color(take("#RRGGBB"), "--3d-color");
                base.given[APP_LOG_COLOR_3D] = true;
            } else if (name == "--shadow-color") {
                base.color_shadow = color(take("#RRGGBB"), "--shadow-color");
                base.given[APP_LOG_COLOR_SHADOW] = true;
            } else if (name == "--3d" || name == "--no-3d") {
                no_value();
                base.use_3d = name == "--3d";
                base.given[APP_LOG_3D] = true;
            } else if (name == "--shadow" || name == "--no-shadow") {
                no_value();
                base.use_shadow = name == "--shadow";
                base.given[APP_LOG_SHADOW] = true;
            } else if (name == "--compose") {
                base.compose = compose(take("a compose method (--list-compose)"), "--compose");
                base.given[APP_LOG_COMPOSE] = true;
            } else if (name == "--light") {
                base.light = light_arrow(take("a direction such as left or up-right"), "--light");
                base.given[APP_LOG_LIGHT] = true;
            } else if (name == "--extra") {
                base.effect = effect(take("an extra effect (--list-effects)"), "--extra");
                base.use_extra = true;
                base.given[APP_LOG_EFFECT] = base.given[APP_LOG_EXTRA] = true;
            } else if (name == "--no-extra") {
                no_value();
                base.use_extra = false;
                base.given[APP_LOG_EXTRA] = base.given[APP_LOG_EFFECT] = true;
            } else if (name == "-o" || name == "--output") {
                output = take("an output file");
                if (output.empty())
                    throw usage_error{name + " needs a file name, not an empty text"};
                output_given = true;
            } else if (name == "--from-log") {
                from_log = take("a line of the save log, or - for standard input");
                have_log = true;
            } else if (name == "--list-fonts" || name == "--list-effects" || name == "--list-compose") {
                no_value();
                lists.push_back(name);
            } else if (name == "--help" || name == "-h") {
                no_value();
                help = true;
            } else if (arg.rfind("-o", 0) == 0 && arg.size() > 2) {
                output = arg.substr(2);
                output_given = true;
            } else {
                throw usage_error{"unknown option '" + arg + "' (--help lists the options; a TEXT that begins with "
                                  "\"-\" goes after \"--\")"};
            }
        }

        if (help) {
            print_help();
            return 0;
        }
        if (!lists.empty()) {
            for (const std::string &l : lists) {
                if (l == "--list-fonts")
                    print_fonts();
                else if (l == "--list-effects")
                    for (int e = 0; e < app_effect_count; e++)
                        printf("%s\n", app_effects[e].name);
                else
                    for (int c = 0; c < app_compose_count; c++)
                        printf("%s\n", app_compose_methods[c]);
            }
            return 0;
        }
        if (texts.size() > 1)
            throw usage_error{"more than one TEXT ('" + texts[0] + "', '" + texts[1] +
                              "'): quote the text so that it is one argument"};
        if (!texts.empty()) {
            base.text = texts[0];
            base.text_given = true;
            if (base.text.empty())
                throw usage_error{"the TEXT is empty: give the text of the logo"};
        }
        if (!have_log && texts.empty())
            throw usage_error{"no TEXT given (tazra-render [options] TEXT; --help tells more)"};
        if (have_log && from_log == "-" && base.text_given)
            throw usage_error{"a TEXT cannot go with --from-log -: each line brings its own text"};
        if (have_log && from_log == "-" && output_given && !is_dir(output))
            throw usage_error{"with --from-log -, -o names an existing directory; '" + output + "' is none"};
    } catch (const usage_error &e) {
        fail_usage(e.message);
    }

    /* the single-logo forms check the log line before anything runs */
    job single = base;
    if (have_log && from_log != "-") {
        try {
            read_log_line(single, from_log);
        } catch (const usage_error &e) {
            fail_usage(e.message);
        }
    }

    if (!on_path("convert"))
        fail_render("ImageMagick's convert was not found on PATH: install ImageMagick (for example: apt install "
                    "imagemagick)");
    std::string reason;
    if (app_stage_private() != 0)
        fail_render(std::string("no private stage directory could be made: ") + strerror(errno));
    if (!have_log || from_log != "-") /* fontconfig finds the face while ImageMagick lists its fonts */
        app_start_face_query(single.font.c_str());
    app_load_fonts();

    if (!have_log || from_log != "-") {
        std::string target = output_given ? output : "./" + std::string("tazra.png");
        if (is_dir(target))
            target += "/" + single.name;
        if (!render(single, target, reason))
            fail_render(reason);
        app_stage_remove();
        return 0;
    }

    /* a batch: every line of standard input that is not blank */
    std::string dir = output_given ? output : ".";
    int status = 0;
    long number = 0, made = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        number++;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        job j = base;
        try {
            read_log_line(j, line);
        } catch (const usage_error &e) {
            fprintf(stderr, "tazra-render: line %ld: %s\n", number, e.message.c_str());
            status = 2;
            continue;
        }
        if (!render(j, dir + "/" + j.name, reason)) {
            fprintf(stderr, "tazra-render: line %ld: %s\n", number, reason.c_str());
            status = status ? status : 1;
            continue;
        }
        made++;
    }
    if (number == 0 || (made == 0 && status == 0))
        fail_usage("--from-log - read no line of the save log from standard input");
    app_stage_remove();
    return status;
}
