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
#include "app.h"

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

const char *const compose_methods[] = {"atop",         "xor",         "hard-light", "soft-light",
                                       "LinearDodge",  "pegtop-light", "vivid-light", "pin-light",
                                       "color-burn",   "linear-light", "src-atop"};

const char *const extra_effects[] = {"Shade Left", "Reflection", "Arc 60",   "Arc 90",       "Arc 120",
                                     "Arc 180",    "Arc 300",    "Arc 360",  "Arc (inv.)",   "Polar",
                                     "Taper",      "Bulge",      "Pinch",    "Pinch (inv.)", "Shepard",
                                     "Gaussian",   "Motion Blur", "Neon",    "Barrel 1",     "Barrel 2"};

/* The light arrows in the order of the window's combo, with their names. */
const char *const lights[][2] = {{"↑", "up"},   {"↗", "up-right"},  {"→", "right"}, {"↘", "down-right"},
                                 {"↓", "down"}, {"↙", "down-left"}, {"←", "left"},  {"↖", "up-left"}};

/* The labels of the twelve fields of a save-log line, in their order. */
const char *const log_labels[] = {"|Requested size: ", "|Text: ",        "|Font: ",         "|Color base: ",
                                  "|3d flag: ",        "|Color 3d: ",    "|Light: ",        "|Shadow flag: ",
                                  "|Color shadow: ",   "|Shadow effect: ", "|Extra flag: ", "|Extra effect: "};
enum { F_SIZE, F_TEXT, F_FONT, F_COLOR, F_3D, F_COLOR_3D, F_LIGHT, F_SHADOW, F_COLOR_SHADOW, F_COMPOSE, F_EXTRA,
       F_EFFECT, F_COUNT };

/* One logo to make: every setting, and which of them the command line
 * gave (those override the values of a log line). */
struct job {
    std::string text, font = "DejaVu Sans", color = "#000000", color_3d = "#000000", color_shadow = "#000000";
    std::string compose = "atop", light = "←", effect = "Shade Left", name = "tazra.png";
    long width = 400, height = 250;
    bool use_3d = true, use_shadow = true, use_extra = false;
    bool given[F_COUNT] = {};
    bool text_given = false;
};

/* A bad option or value: the message, and exit status 2. */
struct usage_error {
    std::string message;
};

template <size_t N> bool one_of(const std::string &v, const char *const (&list)[N])
{
    for (const char *item : list)
        if (v == item)
            return true;
    return false;
}

template <size_t N> std::string joined(const char *const (&list)[N])
{
    std::string out;
    for (const char *item : list)
        out += (out.empty() ? "" : ", ") + std::string(item);
    return out;
}

void set_size(job &j, const std::string &v, const std::string &what)
{
    size_t x = v.find('x');
    auto number = [](const std::string &d) {
        return !d.empty() && d.size() <= 4 && d.find_first_not_of("0123456789") == std::string::npos ? std::stol(d)
                                                                                                    : -1L;
    };
    long w = x == std::string::npos ? -1 : number(v.substr(0, x));
    long h = x == std::string::npos ? -1 : number(v.substr(x + 1));
    if (w < 48 || w > 800 || h < 48 || h > 800)
        throw usage_error{"bad " + what + " '" + v + "': give WxH, each from 48 to 800 (for example 400x250)"};
    j.width = w;
    j.height = h;
}

std::string colour(const std::string &v, const std::string &what)
{
    bool ok = v.size() == 7 && v[0] == '#' && v.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok)
        throw usage_error{"bad " + what + " '" + v + "': give #RRGGBB with hexadecimal digits (for example #3272C0)"};
    std::string up = v;
    for (char &c : up)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return up;
}

std::string light_arrow(const std::string &v, const std::string &what)
{
    for (const auto &l : lights)
        if (v == l[0] || v == l[1])
            return l[0];
    std::string allowed;
    for (const auto &l : lights)
        allowed += (allowed.empty() ? "" : ", ") + std::string(l[1]) + " (" + l[0] + ")";
    throw usage_error{"bad " + what + " '" + v + "': give one of " + allowed};
}

std::string compose(const std::string &v, const std::string &what)
{
    if (!one_of(v, compose_methods))
        throw usage_error{"bad " + what + " '" + v + "': give one of " + joined(compose_methods)};
    return v;
}

std::string effect(const std::string &v, const std::string &what)
{
    if (!one_of(v, extra_effects))
        throw usage_error{"bad " + what + " '" + v + "': give one of " + joined(extra_effects)};
    return v;
}

bool flag(const std::string &v, const std::string &what)
{
    if (v != "0" && v != "1")
        throw usage_error{"bad " + what + " '" + v + "': give 0 or 1"};
    return v == "1";
}

/* ---- the save log ------------------------------------------------------ */

/* Takes every setting of one save-log line into `j`, except those the
 * command line gave. The labels are known and in a fixed order, and only
 * the saved path and the text are free: the path ends at the first
 * "|Requested size: ", the text begins at the first "|Text: " after it, and
 * the labels from the last one back to "|Font: " are each the last
 * occurrence before the label that follows. So a text that holds "|", or
 * even a whole "|Font: ", is recovered exactly. */
void read_log_line(job &j, std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    size_t pos[F_COUNT];
    pos[F_SIZE] = line.find(log_labels[F_SIZE]);
    if (pos[F_SIZE] == std::string::npos)
        throw usage_error{"not a line of the save log (no \"Requested size: \" field): '" + line + "'"};
    pos[F_TEXT] = line.find(log_labels[F_TEXT], pos[F_SIZE] + strlen(log_labels[F_SIZE]));
    if (pos[F_TEXT] == std::string::npos)
        throw usage_error{"the log line has no \"Text: \" field"};
    size_t text_start = pos[F_TEXT] + strlen(log_labels[F_TEXT]);
    size_t limit = line.size();
    for (int f = F_EFFECT; f >= F_FONT; f--) {
        size_t at = limit >= strlen(log_labels[f]) ? line.rfind(log_labels[f], limit - strlen(log_labels[f]))
                                                   : std::string::npos;
        if (at == std::string::npos || at < text_start)
            throw usage_error{std::string("the log line has no \"") + (log_labels[f] + 1) + "\" field"};
        pos[f] = at;
        limit = at;
    }
    auto value = [&](int f) {
        size_t start = pos[f] + strlen(log_labels[f]);
        size_t end = f + 1 < F_COUNT ? pos[f + 1] : line.size();
        return line.substr(start, end - start);
    };
    auto what = [](int f) { return std::string("log field \"") + (log_labels[f] + 1) + "\""; };

    std::string path = line.substr(0, pos[F_SIZE]);
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
        throw usage_error{"the log line records no file name: '" + path + "'"};
    j.name = name;

    std::string requested = value(F_SIZE);
    requested = requested.substr(0, requested.find(" ("));
    if (!j.given[F_SIZE])
        set_size(j, requested, what(F_SIZE));
    if (!j.text_given)
        j.text = value(F_TEXT);
    if (!j.given[F_FONT])
        j.font = value(F_FONT);
    if (!j.given[F_COLOR])
        j.color = colour(value(F_COLOR), what(F_COLOR));
    if (!j.given[F_3D])
        j.use_3d = flag(value(F_3D), what(F_3D));
    if (!j.given[F_COLOR_3D])
        j.color_3d = colour(value(F_COLOR_3D), what(F_COLOR_3D));
    if (!j.given[F_LIGHT])
        j.light = light_arrow(value(F_LIGHT), what(F_LIGHT));
    if (!j.given[F_SHADOW])
        j.use_shadow = flag(value(F_SHADOW), what(F_SHADOW));
    if (!j.given[F_COLOR_SHADOW])
        j.color_shadow = colour(value(F_COLOR_SHADOW), what(F_COLOR_SHADOW));
    if (!j.given[F_COMPOSE])
        j.compose = compose(value(F_COMPOSE), what(F_COMPOSE));
    if (!j.given[F_EXTRA])
        j.use_extra = flag(value(F_EXTRA), what(F_EXTRA));
    /* the window logs its extra combo even with Extra off */
    if (!j.given[F_EFFECT] && j.use_extra)
        j.effect = effect(value(F_EFFECT), what(F_EFFECT));
    if (j.text.empty())
        throw usage_error{"the log line records an empty text"};
    if (j.font.empty())
        throw usage_error{"the log line records no font"};
}

/* ---- the private stage directory ---------------------------------------- */

/* Paths of the stage directory and of every file the chain may leave in it,
 * made once so that the signal handler can remove them without allocating. */
char stage_dir[4096];
char stage_files[8][4200];
int stage_file_count;

void remove_stage_files(void)
{
    for (int i = 0; i < stage_file_count; i++)
        unlink(stage_files[i]);
}

/* Removes the stage directory with everything in it. */
void remove_stage(void)
{
    if (!stage_dir[0])
        return;
    remove_stage_files();
    if (DIR *d = opendir(stage_dir)) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                unlinkat(dirfd(d), e->d_name, 0);
        closedir(d);
    }
    rmdir(stage_dir);
    stage_dir[0] = '\0';
}

extern "C" void on_stop_signal(int sig)
{
    remove_stage_files();
    rmdir(stage_dir);
    signal(sig, SIG_DFL);
    raise(sig);
}

/* Makes the fresh private stage directory; false with the reason. */
bool open_stage(std::string &reason)
{
    /* no stop signal between making the directory and knowing its name */
    sigset_t stops, old;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &old);
    bool ok = app_stage_private() == 0;
    if (ok) {
        snprintf(stage_dir, sizeof stage_dir, "%s", app_stage_dir);
        const char *names[] = {"tazra.png",         "tst.png",     "3d-tst.png", "shadow-tst.png",
                               "shadow-3d-tst.png", "3dex-tst.png"};
        stage_file_count = 0;
        for (const char *n : names)
            snprintf(stage_files[stage_file_count++], sizeof stage_files[0], "%s/%s", stage_dir, n);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            signal(sig, on_stop_signal);
    } else {
        reason = std::string("no private stage directory could be made: ") + strerror(errno);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

/* ---- writing the result ------------------------------------------------- */

bool write_all(int fd, const char *buf, ssize_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, buf, static_cast<size_t>(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        buf += w;
        n -= w;
    }
    return true;
}

/* Copies `source` to `target` through a temporary file in the target's
 * directory and a rename; false with the reason, and the target untouched. */
bool publish(const std::string &source, const std::string &target, std::string &reason)
{
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string temp = dir + "/.tazra-render-XXXXXX";
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');

    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = "cannot read the rendered logo " + source + ": " + strerror(errno);
        return false;
    }
    int out = mkostemp(templ.data(), O_CLOEXEC);
    if (out < 0) {
        reason = "cannot write into " + dir + ": " + strerror(errno);
        close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || !write_all(out, buf, n)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    int saved = errno;
    mode_t mask = umask(0);
    umask(mask);
    if (ok && (fchmod(out, 0666 & ~mask) != 0 || fsync(out) != 0))
        ok = false, saved = errno;
    if (close(out) != 0 && ok)
        ok = false, saved = errno;
    close(in);
    if (ok && rename(templ.data(), target.c_str()) != 0)
        ok = false, saved = errno;
    if (!ok) {
        unlink(templ.data());
        reason = "cannot write " + target + ": " + strerror(saved);
    }
    return ok;
}

/* ---- rendering ---------------------------------------------------------- */

/* Renders one job to `target`; false with the reason. */
bool render(const job &j, const std::string &target, std::string &reason)
{
    app_settings_record &s = app_settings;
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

    int made = app_render();
    if (made) /* a fresh stage directory has no older logo to report */
        app_report_image_size();
    std::string error = s.render_error ? s.render_error : "";
    if (!made || !error.empty()) {
        reason = error.empty() ? "no logo was made" : error;
        return false;
    }
    if (strcmp(s.rendered_text, j.text.c_str()) != 0)
        fprintf(stderr, "tazra-render: ImageMagick could not use the font family '%s'; the logo shows \"%s\"\n",
                j.font.c_str(), s.rendered_text);
    std::string source = app_real_path(app_stage_path("tazra.png"), 1);
    if (!publish(source, target, reason))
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
           "  --compose NAME       compose method of the 3D effect (default atop; --list-compose)\n"
           "  --light DIR          light arrow: the arrow itself or up, up-right, right, down-right,\n"
           "                       down, down-left, left, up-left (default left)\n"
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
           "1 when a logo could not be made (nothing is written to its output then).\n");
}

/* The families of the font list: fontconfig's family names (first name of
 * each), sorted and unique, then the generic names. */
void print_fonts(void)
{
    std::string list = rt_exec("fc-list : family | cut -d',' -f1 | sort | uniq");
    list = rt_replace(list.c_str(), "\\-", "-");
    printf("%s", list.c_str());
    printf("Monospace\nSans\nSerif\n");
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
    remove_stage();
    exit(2);
}

[[noreturn]] void fail_render(const std::string &message)
{
    fprintf(stderr, "tazra-render: %s\n", message.c_str());
    remove_stage();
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
                base.given[F_FONT] = true;
            } else if (name == "--size") {
                set_size(base, take("WxH, each from 48 to 800"), "--size");
                base.given[F_SIZE] = true;
            } else if (name == "--color") {
                base.color = colour(take("#RRGGBB"), "--color");
                base.given[F_COLOR] = true;
            } else if (name == "--3d-color") {
                base.color_3d = colour(take("#RRGGBB"), "--3d-color");
                base.given[F_COLOR_3D] = true;
            } else if (name == "--shadow-color") {
                base.color_shadow = colour(take("#RRGGBB"), "--shadow-color");
                base.given[F_COLOR_SHADOW] = true;
            } else if (name == "--3d" || name == "--no-3d") {
                no_value();
                base.use_3d = name == "--3d";
                base.given[F_3D] = true;
            } else if (name == "--shadow" || name == "--no-shadow") {
                no_value();
                base.use_shadow = name == "--shadow";
                base.given[F_SHADOW] = true;
            } else if (name == "--compose") {
                base.compose = compose(take("a compose method (--list-compose)"), "--compose");
                base.given[F_COMPOSE] = true;
            } else if (name == "--light") {
                base.light = light_arrow(take("a direction such as left or up-right"), "--light");
                base.given[F_LIGHT] = true;
            } else if (name == "--extra") {
                base.effect = effect(take("an extra effect (--list-effects)"), "--extra");
                base.use_extra = true;
                base.given[F_EFFECT] = base.given[F_EXTRA] = true;
            } else if (name == "--no-extra") {
                no_value();
                base.use_extra = false;
                base.given[F_EXTRA] = base.given[F_EFFECT] = true;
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
                    for (const char *e : extra_effects)
                        printf("%s\n", e);
                else
                    for (const char *c : compose_methods)
                        printf("%s\n", c);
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
    if (!open_stage(reason))
        fail_render(reason);
    app_load_fonts();

    if (!have_log || from_log != "-") {
        std::string target = output_given ? output : "./" + std::string("tazra.png");
        if (is_dir(target))
            target += "/" + single.name;
        if (!render(single, target, reason))
            fail_render(reason);
        remove_stage();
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
    remove_stage();
    return status;
}
