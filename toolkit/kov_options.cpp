/* kov_options.cpp - the layer settings and kov_set_option, which changes
 * them one option line at a time.
 *
 * Start with the keyword table in kov_set_option: a line matches the first
 * keyword, in table order, that it begins with (case counts), and the
 * keyword's function applies the rest of the line. Settings change only
 * here and in kov_bind_all, and affect widgets made afterwards; FONT also
 * reaches existing widgets through the toolkit's resource styles.
 */
#include "toolkit/kov_internal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

char *kov_layout = static_cast<char *>(calloc(1, 1));
double kov_base_dpi = 96.0;
double kov_dpi_scale = 1.0;
double kov_font_scale = 1.0;
int32_t kov_widget_show = 1;
char *kov_canvas = static_cast<char *>(calloc(1, 1));
int32_t kov_gl_canvas = 0;
int32_t kov_gl_freeze = 0;

double kov_number(const char *text)
{
    if (!text)
        return 0;
    std::string_view s(text);
    size_t start = s.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string_view::npos)
        return 0;
    s.remove_prefix(start);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !(s[0] == '.' || (s[0] >= '0' && s[0] <= '9')))
        return 0; /* no "inf", "nan", no second sign */
    double x = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), x, std::chars_format::general);
    (void)end;
    if (error != std::errc() || !std::isfinite(x))
        return 0;
    return negative ? -x : x;
}

int32_t kov_whole(double x)
{
    x = std::trunc(x);
    if (!(x > INT32_MIN))
        return x < 0 ? INT32_MIN : 0;
    if (x > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(x);
}

std::string kov_widget_font;

void kov_set_widget_font(const std::string &font)
{
    kov_widget_font = font;
    GtkSettings *settings = kov_fn.gtk_settings_get_default();
    std::string style = "style \"kovstyle\" { font_name = \"" + font + "\" }";
    kov_fn.gtk_rc_parse_string(style.c_str());
    kov_fn.gtk_rc_parse_string("widget \"*\" style \"kovstyle\"");
    kov_fn.gtk_rc_reset_styles(settings);
}

namespace {

/* The number after the first space of the line; 0 without a space. */
double argument(const std::string &line)
{
    size_t space = line.find(' ');
    return space == std::string::npos ? 0 : kov_number(line.c_str() + space + 1);
}

void say(const char *text)
{
    printf("%s\n", text);
    fflush(stdout);
}

void option_table(const std::string &line)
{
    rt_assign(&kov_layout, line.c_str());
}

/* kov_dpi_scale becomes the toolkit's Xft resolution over the given base.
 * A base of 0 (or none given) cannot scale and leaves it as it was; a
 * toolkit without an Xft resolution renders at 96 dots per inch. */
void option_base_dpi(const std::string &line)
{
    kov_base_dpi = argument(line);
    gint xft = 0;
    kov_fn.g_object_get(kov_fn.gtk_settings_get_default(), "gtk-xft-dpi", &xft, nullptr);
    gint dpi = xft / 1024;
    if (dpi <= 0)
        dpi = 96;
    if (kov_base_dpi > 0)
        kov_dpi_scale = dpi / kov_base_dpi;
}

void option_noscaling(const std::string &)
{
    kov_font_scale = 1.0;
}

void option_scaling(const std::string &)
{
    kov_font_scale = kov_default_font_scale();
}

void option_widget_show(const std::string &line)
{
    kov_widget_show = kov_whole(argument(line));
}

/* Every widget gets the font named after the keyword. */
void option_font(const std::string &line)
{
    kov_set_widget_font(rt_chop(line.c_str() + 4));
}

/* The canvas `name` of the library `id` when it is found; else the GTK
 * canvas, and `missing` said. */
void take_gl_canvas(kov_library_id id, const char *name, const char *missing)
{
    if (std::string_view(kov_find_library(&kov_libraries[id])) == "notfound") {
        say(missing);
        kov_gl_canvas = 0;
    } else {
        rt_assign(&kov_canvas, name);
        kov_gl_canvas = 1;
    }
}

/* Uses the GL library named at the end of the line, when it is there. */
void option_canvas(const std::string &line)
{
    std::string_view choice(line);
    if (choice.ends_with("GL") || choice.ends_with("GLAREA") || choice.ends_with("GLEXT"))
        kov_bind_gl(); /* searched now: a start-up without GL spends nothing on it */
    if (choice.ends_with("GL")) {
        if (std::string_view(kov_canvas) == "NONE") {
            say(_("WARNING: GtkGlArea/GtkGlExt library not found! Falling back to default GTK canvas."));
            kov_gl_canvas = 0;
        } else {
            kov_gl_canvas = 1;
        }
    } else if (choice.ends_with("GLAREA")) {
        take_gl_canvas(KOV_LIB_GLAREA, "GLAREA",
                       _("WARNING: GtkGlArea library specified but not found on system! "
                         "Falling back to default GTK canvas."));
    } else if (choice.ends_with("GLEXT")) {
        take_gl_canvas(KOV_LIB_GLEXT, "GLEXT",
                       _("WARNING: GtkGlExt library specified but not found on system! "
                         "Falling back to default GTK canvas."));
    } else if (choice.ends_with("GTK")) {
        kov_gl_canvas = 0;
    } else {
        say(_("WARNING: Invalid canvas library specified! Falling back to default GTK canvas."));
        kov_gl_canvas = 0;
    }
}

void option_gl_freeze(const std::string &line)
{
    kov_gl_freeze = kov_whole(argument(line));
}

struct keyword {
    const char *word;
    void (*apply)(const std::string &line);
};

/* In matching order: NOSCALING must come before SCALING. */
const keyword keywords[] = {
    {"TABLE", option_table},
    {"BASEXFTDPI", option_base_dpi},
    {"NOSCALING", option_noscaling},
    {"SCALING", option_scaling},
    {"WIDGET_SHOW", option_widget_show},
    {"FONT", option_font},
    {"CANVAS", option_canvas},
    {"GL_FREEZE", option_gl_freeze},
};

} // namespace

void kov_set_option(const char *text)
{
    std::string line = kov_copy(text);
    rt_enter_checked();
    const keyword *match = nullptr;
    for (const keyword &k : keywords) {
        if (std::string_view(line).starts_with(k.word)) {
            match = &k;
            break;
        }
    }
    if (match) {
        match->apply(line);
    } else {
        printf("KOVOPTION '%s' not recognized!\n", line.c_str());
        fflush(stdout);
    }
    rt_leave_checked();
}
