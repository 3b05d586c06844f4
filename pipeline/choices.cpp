/* choices.cpp - the tables of choices.def (effects, compose
 * methods, light arrows) and the checks of a value given for a setting,
 * with the messages that name what is allowed. The window fills its combo
 * boxes from these tables; tazra-render and the log reader check with
 * them; the chain takes its effect arguments and shadow offsets from them.
 */
#include "pipeline/pipeline.h"

#include <cctype>
#include <iterator>

// The rows come from choices.def through one row macro, so a row's place in that file is its index
// in the table. The macro drops is_default here. It is defined anew with another expansion for the
// defaults further down, so it must be undefined again by then.
const app_effect app_effects[] = {
#define APP_EFFECT(name, kind, arguments, is_default) {name, kind, arguments},
#include "pipeline/choices.def"
};
const int app_effect_count = static_cast<int>(std::size(app_effects));

const char *const app_compose_methods[] = {
#define APP_COMPOSE(name, is_default) name,
#include "pipeline/choices.def"
};
const int app_compose_count = static_cast<int>(std::size(app_compose_methods));

const app_light app_lights[] = {
#define APP_LIGHT(arrow, offset, name, is_default) {arrow, offset, name},
#include "pipeline/choices.def"
};
const int app_light_count = static_cast<int>(std::size(app_lights));

namespace {

/* The index of the row marked as the default in `flags`. */
template <size_t N> constexpr int default_of(const int (&flags)[N])
{
    // The first marked row wins: flags 0, 1, 0 give 1. With no row marked the result is 0, the
    // first row.
    for (size_t i = 0; i < N; i++)
        if (flags[i])
            return static_cast<int>(i);
    return 0;
}

// Built from the same rows in the same order as app_effects, so an index found in these flags is
// valid in that table too.
constexpr int effect_defaults[] = {
#define APP_EFFECT(name, kind, arguments, is_default) is_default,
#include "pipeline/choices.def"
};
constexpr int compose_defaults[] = {
#define APP_COMPOSE(name, is_default) is_default,
#include "pipeline/choices.def"
};
constexpr int light_defaults[] = {
#define APP_LIGHT(arrow, offset, name, is_default) is_default,
#include "pipeline/choices.def"
};

} // namespace

std::string app_bad_value(const std::string &what, const std::string &value, const std::string &allowed)
{
    // Only the value passes through app_shown, which escapes and shortens it; `what` and `allowed`
    // go in as the caller wrote them.
    return app_fill(_("bad %s '%s': give %s"), {what, app_shown(value), allowed});
}

// All three are worked out at compile time, so they hold their values before any initializer that
// runs at start-up.
const int app_effect_default = default_of(effect_defaults);
const int app_compose_default = default_of(compose_defaults);
const int app_light_default = default_of(light_defaults);

const app_effect *app_find_effect(const std::string &name)
{
    // The whole name must match, upper and lower case distinct. The result points into the static
    // table, so the caller never frees it.
    for (const app_effect &e : app_effects)
        if (name == e.name)
            return &e;
    return nullptr;
}

const app_light *app_find_light(const std::string &value)
{
    for (const app_light &l : app_lights)
        if (value == l.arrow || value == l.name)
            return &l;
    return nullptr;
}

std::string app_size_range(void)
{
    return app_fill(_("from %s to %s"), {std::to_string(app_size_min), std::to_string(app_size_max)});
}

std::string app_effect_names(void)
{
    return app_joined(app_effects, [](const app_effect &e) { return e.name; });
}

std::string app_compose_names(void)
{
    return app_joined(app_compose_methods, [](const char *c) { return c; });
}

std::string app_light_names(void)
{
    return app_joined(app_lights, [](const app_light &l) { return std::string(l.name) + " (" + l.arrow + ")"; });
}

std::string app_check_size(const std::string &value, const std::string &what, long *width, long *height)
{
    size_t x = value.find('x');
    auto number = [](const std::string &d) {
        // At most four digits reach stol, so it can't throw. A sign, a space or an empty part
        // gives -1.
        return !d.empty() && d.size() <= 4 && d.find_first_not_of("0123456789") == std::string::npos ? std::stol(d)
                                                                                                    : -1L;
    };
    // The split is at the first x: 640x480 gives 640 and 480, while in 640x480x2 the second part
    // is 480x2 and becomes -1. The range check below has to refuse -1, so app_size_min must stay
    // above it.
    long w = x == std::string::npos ? -1 : number(value.substr(0, x));
    long h = x == std::string::npos ? -1 : number(value.substr(x + 1));
    if (w < app_size_min || w > app_size_max || h < app_size_min || h > app_size_max) {
        const app_settings_record &d = app_default_settings();
        return app_bad_value(what, value,
                             app_fill(_("WxH, each %s (for example %sx%s)"),
                                      {app_size_range(), std::to_string(d.width), std::to_string(d.height)}));
    }
    *width = w;
    *height = h;
    return "";
}

std::string app_check_color(const std::string &value, const std::string &what, std::string *color)
{
    // The length is tested first, so value[0] exists; the search starts at 1, so a second # is
    // refused.
    bool ok = value.size() == 7 && value[0] == '#' &&
              value.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok)
        return app_bad_value(what, value, _("#RRGGBB with hexadecimal digits (for example #3272C0)"));
    std::string up = value;
    // One spelling per colour: #3272c0 is handed back as #3272C0. toupper needs the unsigned char
    // cast, as a negative value is undefined there.
    for (char &c : up)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    *color = up;
    return "";
}

std::string app_check_flag(const std::string &value, const std::string &what, long *flag)
{
    if (value != "0" && value != "1")
        return app_bad_value(what, value, _("0 or 1"));
    *flag = value == "1";
    return "";
}

std::string app_check_number(const std::string &value, const std::string &what, long min, long max, long *number)
{
    // Just one minus is taken off: -12 leaves 12, --5 leaves -5 and fails the digit test, and a
    // lone minus leaves nothing and fails too.
    std::string digits = !value.empty() && value[0] == '-' ? value.substr(1) : value;
    bool ok = !digits.empty() && digits.size() <= 4 && digits.find_first_not_of("0123456789") == std::string::npos;
    // The 0 only stands in for a bad value; `ok` is tested before the range, so it is never
    // stored, even where 0 is allowed.
    long n = ok ? std::stol(value) : 0;
    if (!ok || n < min || n > max)
        return app_bad_value(what, value,
                             app_fill(_("a whole number from %s to %s"), {std::to_string(min), std::to_string(max)}));
    *number = n;
    return "";
}

std::string app_check_light(const std::string &value, const std::string &what, std::string *arrow)
{
    // Whether the arrow or the name was given, the caller gets the arrow; *arrow is untouched on
    // failure.
    if (const app_light *l = app_find_light(value)) {
        *arrow = l->arrow;
        return "";
    }
    return app_bad_value(what, value, app_fill(_("one of %s"), {app_light_names()}));
}

std::string app_check_compose(const std::string &value, const std::string &what)
{
    // There is nothing to convert, so an accepted value is used exactly as given.
    for (const char *c : app_compose_methods)
        if (value == c)
            return "";
    return app_bad_value(what, value, app_fill(_("one of %s"), {app_compose_names()}));
}

std::string app_check_effect(const std::string &value, const std::string &what)
{
    if (app_find_effect(value))
        return "";
    return app_bad_value(what, value, app_fill(_("one of %s"), {app_effect_names()}));
}
