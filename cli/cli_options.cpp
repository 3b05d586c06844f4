/* cli_options.cpp - tazra-render's command line: the option table, reading
 * argv into a cli_command_line, the checks of the values (those of sheets
 * and icon sets too) and of what does not go together, and the help text.
 *
 * Start reading at `options`: each row is an option's name, what value it
 * takes (for the message when it is missing), the log field it overrides
 * and how it takes its value. Every default, range and list of choices
 * that a message or the help text names comes from the pipeline's
 * constants and tables (settings.def, choices.def), never a copy.
 * Every value from outside goes into a message through app_shown.
 */
#include "cli/cli.h"


#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

// Turns argv into a checked cli_command_line. cli_read_command_line lays down the default
// settings, then walks the arguments: options go through read_option, which finds the row with
// find_option and lets its `take` store the value, while other arguments collect in `texts`. The
// `given` bits gathered on the way record which fields the user set, so that a log line read at
// the end cannot overwrite them. check_together must therefore run last, once every option and the
// TEXT are known. Failures travel back as message strings, and the first one ends the reading. The
// help text is built from the same rows.
const char *const cli_icon_default_sizes = "16,24,32,48,64,128,256,512";

namespace {

/* One option: its name, what value it takes (for the message when it is
 * missing; null when it takes none), the log field it overrides (-1 for
 * none), and how it takes the value into the command line (the empty
 * text, or why not). A row without `take` is another name for the row
 * before it. A row with a `tag` has an entry in --help: the tag (its
 * names and value) and `about`, what it does, its lines after the first
 * indented to the help's column. */
struct option {
    // Matched whole against the argument by find_option, so "--siz" does not stand for "--size".
    const char *name;
    // Whether this is null decides the parsing: read_option takes a value, inline or from the next
    // argument, only for a row that has a hint. It is a function so that ranges can be filled in
    // when the text is asked for.
    std::string (*hint)(void);
    // A bit index into cli_command_line::given. read_option tests for -1 before it shifts, since a
    // shift by a negative count is undefined.
    int field;
    // `name` is the option as typed, which may be an alias of the row, so messages speak of what
    // the user wrote. Return the empty text on success: any other result ends the reading of the
    // command line.
    std::string (*take)(cli_command_line &c, const std::string &value, const std::string &name);
    // Null leaves the row out of --help. A row with a tag must also have `about`, because
    // cli_help_text calls it without testing it.
    const char *tag = nullptr;
    std::string (*about)(void) = nullptr;
};

/* The help's column, where what an option does begins: a tag wider than
 * the column stands two blanks from it, one wider than wide_tag three. */
const size_t help_column = 23, wide_tag = 24;

/* One entry of --help: the tag and what the option does. */
std::string help_entry(const std::string &tag, const std::string &about)
{
    // The two blanks are the indent that stands before every tag.
    size_t used = 2 + tag.size();
    // "--size WxH" has 10 characters, so used is 12 and a gap of 11 brings the text to column 23.
    // "--shadow-color #RRGGBB" has 22: 24 are used, the column is already passed, and two blanks
    // follow. "--sheet-background checker|COLOR" has 32, more than wide_tag, and gets three.
    size_t gap = used + 2 <= help_column ? help_column - used : tag.size() > wide_tag ? 3 : 2;
    return "  " + tag + std::string(gap, ' ') + about + "\n";
}

// Lets the help state the default of a switch from the settings themselves, so the text follows a
// changed default.
std::string on_off(int flag) { return flag ? _("on") : _("off"); }

std::string default_size(void)
{
    const app_settings_record &d = app_default_settings();
    return std::to_string(d.width) + "x" + std::to_string(d.height);
}

/* The light names after "light arrow: the arrow itself or", wrapped in the
 * help's column. */
std::string wrapped_lights(void)
{
    // `line` is the line being filled and `lights` holds the finished ones. The indent goes into
    // `lights`, so it does not count towards the width of the next line.
    std::string lights, line = _("light arrow: the arrow itself or");
    for (int i = 0; i < app_light_count; i++) {
        // Each word carries its own leading blank, and a comma unless it is the last name.
        std::string word = std::string(" ") + app_lights[i].name + (i + 1 < app_light_count ? "," : "");
        // With 60 characters in the line, " left," (6) makes 66 and still fits; with 61 it would
        // make 67 and starts a new line.
        if (line.size() + word.size() > 66) {
            // The indent is 22 and not 23 because the word that follows begins with a blank;
            // together they reach the help's column.
            lights += line + "\n" + std::string(22, ' ');
            line.clear();
        }
        line += word;
    }
    // The last line is still in `line` and has to be added here. The --light row appends the
    // default after it, which this wrapping does not count.
    return lights + line;
}

std::string about_output(void)
{
    std::string name = app_stage_names[APP_STAGE_RESULT];
    // The continuation lines carry their 23 blanks inside the text, since help_entry indents only
    // the first line. Keep them in step with help_column.
    return app_fill(_("output file (default ./%s): a file is\n"
                      "                       replaced whole, keeping its mode and owner; a symbolic link's\n"
                      "                       target is replaced; a device or FIFO is written to; - is standard\n"
                      "                       output (the report then goes to standard error); an existing\n"
                      "                       directory gets the logo under its name (%s, or the\n"
                      "                       logged file name). With --from-log - a directory (default .)\n"
                      "                       that gets each logo under its logged file name; a name that\n"
                      "                       comes again gets -2, -3 ... before .png"),
                    {name, name});
}

/* --from-log's two forms, each an entry of its own. */
std::string about_from_log(void)
{
    // One row of the table can give one tag, so the second form is built as a complete entry
    // inside the text of the first.
    std::string batch = help_entry("--from-log -", _("read such lines from standard input, one logo per line"));
    // The first text ends in a newline to close its own entry. The batch entry loses its final
    // newline because the outer help_entry adds one; keeping both would leave a blank line in the
    // help.
    return _("take every setting from a line of the save log;\n"
             "                       options given as well override the line's values\n") +
           batch.substr(0, batch.size() - 1);
}

std::string about_jobs(void)
{
    return app_fill(_("render N logos of a batch, sheet or icon set at once (1 to %s;\n"
                      "                       default: one per core; all the variants of a sheet or icon set);\n"
                      "                       the files, the report and the exit status are those of -j 1"),
                    {std::to_string(cli_jobs_max)});
}

std::string about_sheet(void)
{
    return _("a contact sheet: the logo once for every choice of KIND\n"
           "                       (effects: each extra effect, Extra on; compose: each compose\n"
           "                       method, 3D on; light: each light arrow, shadow on), every\n"
           "                       other setting as given, in one PNG (-o, default\n"
           "                       ./tazra-sheet-KIND.png), each cell the size of --size and\n"
           "                       labelled as the window names the choice; a variant that could\n"
           "                       not be made gets a cell that says why; the sheet is a preview,\n"
           "                       written with fast, light compression (a larger file)");
}

std::string about_icons(void)
{
    std::string min = std::to_string(app_size_min), max = std::to_string(app_size_max);
    // The nine values fill the placeholders in order: the two limits of an icon, the default
    // sizes, then the smallest request three times and the largest three times. Rewording a
    // sentence so that the sizes change places means reordering the list too.
    return app_fill(_("an icon set: the logo fitted into each square size (SIZES\n"
                      "                       like 16,32,256, each from %s to %s; default for\n"
                      "                       %s), centred, as DIR/tazra-SIZE.png,\n"
                      "                       and DIR/tazra.ico with the sizes up to 256; -o names DIR\n"
                      "                       (default ., made when missing). Each size is rendered at its\n"
                      "                       own size; those below %s (the smallest size Tazra renders)\n"
                      "                       are scaled from a %sx%s rendering, those above %s from an\n"
                      "                       %sx%s one"),
                    {std::to_string(cli_icon_min), std::to_string(cli_icon_max), cli_icon_default_sizes, min, min,
                     min, max, max, max});
}

std::string about_print_commands(void)
{
    return app_fill(_("print the ImageMagick command lines of the logo, one a line,\n"
                      "                       ready to paste into a shell (the last writes -o, default\n"
                      "                       %s), and make no logo; with --one, the\n"
                      "                       one convert that tazra-render runs for it instead of one per stage"),
                    {app_stage_names[APP_STAGE_RESULT]});
}

// Shared by the color options. The field receives the color that app_check_color hands back, not
// the text as typed, and is touched only when the check passed.
std::string color_into(char **field, const std::string &v, const std::string &name)
{
    std::string color;
    std::string why = app_check_color(v, name, &color);
    if (why.empty())
        rt_assign(field, color.c_str());
    return why;
}

std::string size_hint(void) { return app_fill(_("WxH, each %s"), {app_size_range()}); }
std::string jobs_hint(void)
{
    return app_fill(_("how many logos of a batch to render at once, from 1 to %s"), {std::to_string(cli_jobs_max)});
}
// Serves both as the hint for a missing value and as part of the --help entry, so the two name the
// same range; spacing_hint does the same.
std::string outline_width_hint(void)
{
    return app_fill(_("pixels, from %s to %s"),
                    {std::to_string(app_outline_width_min), std::to_string(app_outline_width_max)});
}
std::string spacing_hint(void)
{
    return app_fill(_("pixels, from %s to %s"), {std::to_string(app_spacing_min), std::to_string(app_spacing_max)});
}
std::string output_hint(void) { return _("an output file, a directory, or - for standard output"); }

// The order of rows matters in two ways: a row without `take` must stand directly after the row it
// is another name for (or after further such rows), and --help prints its entries in this order.
// The first row must have a `take`, or the walk back in find_option would leave the array.
const option options[] = {
    {"--font", [] { return std::string(_("a font family (--list-fonts)")); }, APP_LOG_FONT,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         // The test for emptiness and the assignment both use what rt_chop returns, not the raw
         // value. Whether the family is installed is not asked here.
         std::string family = rt_chop(v.c_str());
         if (family.empty())
             return app_fill(_("%s needs a family name, not an empty text (--list-fonts)"), {name});
         rt_assign(&c.settings.font_name, family.c_str());
         return std::string();
     },
     "--font FAMILY", [] { return app_fill(_("font family, case and blanks aside (default %s)"), {app_str(app_default_settings().font_name)}); }},
    {"--size", size_hint, APP_LOG_SIZE,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         // The size goes into the settings only after both numbers passed, so a bad value changes
         // neither side.
         long w = 0, h = 0;
         std::string why = app_check_size(v, name, &w, &h);
         if (why.empty())
             app_set_size(&c.settings, w, h);
         return why;
     },
     "--size WxH", [] { return app_fill(_("image size, each %s (default %s)"), {app_size_range(), default_size()}); }},
    {"--color", [] { return std::string("#RRGGBB"); }, APP_LOG_COLOR,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         return color_into(&c.settings.font_color, v, name);
     },
     "--color #RRGGBB", [] { return app_fill(_("font color (default %s)"), {app_str(app_default_settings().font_color)}); }},
    {"--3d-color", [] { return std::string("#RRGGBB"); }, APP_LOG_COLOR_3D,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         return color_into(&c.settings.color_3d, v, name);
     },
     "--3d-color #RRGGBB", [] { return app_fill(_("color of the 3D effect (default %s)"), {app_str(app_default_settings().color_3d)}); }},
    {"--shadow-color", [] { return std::string("#RRGGBB"); }, APP_LOG_COLOR_SHADOW,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         return color_into(&c.settings.shadow_color, v, name);
     },
     "--shadow-color #RRGGBB", [] { return app_fill(_("shadow color (default %s)"), {app_str(app_default_settings().shadow_color)}); }},
    {"--3d", nullptr, APP_LOG_3D,
     [](cli_command_line &c, const std::string &, const std::string &) { return c.settings.use_3d = 1, std::string(); },
     "--3d, --no-3d", [] { return app_fill(_("3D effect on or off (default %s)"), {on_off(app_default_settings().use_3d)}); }},
    {"--no-3d", nullptr, APP_LOG_3D,
     [](cli_command_line &c, const std::string &, const std::string &) { return c.settings.use_3d = 0, std::string(); }},
    {"--shadow", nullptr, APP_LOG_SHADOW,
     [](cli_command_line &c, const std::string &, const std::string &) {
         return c.settings.use_shadow = 1, std::string();
     },
     "--shadow, --no-shadow", [] { return app_fill(_("drop shadow on or off (default %s)"), {on_off(app_default_settings().use_shadow)}); }},
    {"--no-shadow", nullptr, APP_LOG_SHADOW,
     [](cli_command_line &c, const std::string &, const std::string &) {
         return c.settings.use_shadow = 0, std::string();
     }},
    {"--compose", [] { return std::string(_("a compose method (--list-compose)")); }, APP_LOG_COMPOSE,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         // The name is stored as typed once app_check_compose accepts it; unlike a light
         // direction, it is not translated into another form.
         std::string why = app_check_compose(v, name);
         if (why.empty())
             rt_assign(&c.settings.compose_method, v.c_str());
         return why;
     },
     "--compose NAME", [] { return app_fill(_("compose method of the 3D effect (default %s; --list-compose)"), {app_str(app_default_settings().compose_method)}); }},
    {"--light", [] { return std::string(_("a direction such as left or up-right")); }, APP_LOG_LIGHT,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         // The settings hold the arrow that app_check_light finds for the value, so a direction
         // given as a word is stored as its arrow.
         std::string arrow;
         std::string why = app_check_light(v, name, &arrow);
         if (why.empty())
             rt_assign(&c.settings.light, arrow.c_str());
         return why;
     },
     "--light DIR", [] { return wrapped_lights() + app_fill(_(" (default %s)"), {app_lights[app_light_default].name}); }},
    /* the effect and the Extra flag go together: both fields are given */
    {"--extra", [] { return std::string(_("an extra effect (--list-effects)")); }, APP_LOG_EFFECT,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         std::string why = app_check_effect(v, name);
         if (why.empty()) {
             // The effect and its switch change together, after the check, so a bad name does not
             // turn Extra on.
             rt_assign(&c.settings.extra_effect, v.c_str());
             c.settings.use_extra = 1;
             // read_option sets only the bit of the row's own field, the effect. Without this line
             // a log line saved with Extra off would switch it off again, and --extra would have
             // no visible result.
             c.given |= 1u << APP_LOG_EXTRA;
         }
         return why;
     },
     "--extra NAME", [] { return std::string(_("extra effect (switches Extra on; --list-effects)")); }},
    {"--no-extra", nullptr, APP_LOG_EXTRA,
     [](cli_command_line &c, const std::string &, const std::string &) {
         // The effect's name stays in the settings; only the switch changes. With "--extra NAME
         // --no-extra" the later option wins and Extra ends up off.
         c.settings.use_extra = 0;
         // The counterpart of the line in --extra: this row's field is the Extra flag, so the
         // effect's bit is added by hand and the log line changes neither.
         c.given |= 1u << APP_LOG_EFFECT;
         return std::string();
     },
     "--no-extra", [] { return app_fill(_("Extra %s (the default; overrides a log line)"), {on_off(app_default_settings().use_extra)}); }},
    {"--outline", [] { return std::string(_("#RRGGBB, or none")); }, APP_LOG_OUTLINE,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         // "none" is matched exactly, and anything else must be a color. It leaves the stored
         // color alone, but still counts as given, so "--outline none" also removes an outline
         // that a log line asks for.
         c.settings.use_outline = v != "none";
         return c.settings.use_outline ? color_into(&c.settings.outline_color, v, name) : std::string();
     },
     "--outline #RRGGBB", [] { return std::string(_("an outline around the letters in that color; none for none\n"
                                       "                       (the default)")); }},
    {"--outline-width", outline_width_hint, APP_LOG_OUTLINE_WIDTH,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         // app_check_number gets the address of the setting itself, so there is no separate
         // assignment after the check.
         return app_check_number(v, name, app_outline_width_min, app_outline_width_max, &c.settings.outline_width);
     },
     "--outline-width N", [] { return app_fill(_("width of the outline, %s (default %s)"), {outline_width_hint(), std::to_string(app_default_settings().outline_width)}); }},
    {"--letter-spacing", spacing_hint, APP_LOG_SPACING,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         return app_check_number(v, name, app_spacing_min, app_spacing_max, &c.settings.letter_spacing);
     },
     "--letter-spacing N", [] { return app_fill(_("space added between letters, %s (default %s)"), {spacing_hint(), std::to_string(app_default_settings().letter_spacing)}); }},
    {"-o", output_hint, -1,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         // An empty name is refused because an empty `output` is what the command line holds when
         // -o was not given.
         if (v.empty())
             return app_fill(_("%s needs a file name, not an empty text"), {name});
         // Stored unchecked: what the name may be depends on --from-log, --sheet and --icons,
         // which may still follow, so check_together judges it.
         c.output = v;
         c.output_given = true;
         return std::string();
     },
     "-o FILE", about_output},
    {"--output", output_hint, -1, nullptr},
    {"--background", [] { return std::string(_("#RRGGBB or a color name")); }, -1,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         std::string why = cli_check_color_word(v, name);
         // `background_given` is kept beside the value because "white" given explicitly must still
         // be refused for a format other than JPEG, and the value alone would not show that.
         if (why.empty()) {
             c.background = v;
             c.background_given = true;
         }
         return why;
     },
     "--background COLOR", [] { return std::string(_("what a JPEG logo is flattened onto: #RRGGBB or a color name\n"
                                        "                       (default white)")); }},
    {"--from-log", [] { return std::string(_("a line of the save log, a logo holding its recipe, or - for standard input")); }, -1,
     [](cli_command_line &c, const std::string &v, const std::string &) {
         // Only stored here. The line is read in check_together, when all the `given` bits are
         // set, so an option overrides it whether it stands before or after --from-log.
         c.from_log = v;
         c.have_log = true;
         return std::string();
     },
     "--from-log LINE", about_from_log},
    {"--jobs", jobs_hint, -1,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         // Digits only and at most four of them, so std::stol can neither throw nor overflow. Text
         // that fails becomes 0 and is refused by the range test: "-3" and "8x" are bad values,
         // and so is "00016", for its five characters.
         bool digits = !v.empty() && v.size() <= 4 && v.find_first_not_of("0123456789") == std::string::npos;
         long n = digits ? std::stol(v) : 0;
         if (n < 1 || n > cli_jobs_max)
             return app_bad_value(name, v, app_fill(_("a number from 1 to %s"), {std::to_string(cli_jobs_max)}));
         /* each worker takes descriptors: no more than the limit lets start */
         long allowed = app_jobs_allowed();
         // More jobs than the limit is not an error: the user is told on standard error and the
         // run goes on with fewer. If 60 were allowed, "-j 200" would run 60 at once.
         if (n > allowed) {
             fprintf(stderr, "%s%s\n", cli_prefix,
                     app_fill(_("%s %s is more than the descriptor limit allows; running %s at once"),
                              {name, std::to_string(n), std::to_string(allowed)})
                         .c_str());
             n = allowed;
         }
         c.jobs = n;
         return std::string();
     },
     "-j, --jobs N", about_jobs},
    {"-j", jobs_hint, -1, nullptr},
    {"--sheet", [] { return std::string(_("effects, compose or light")); }, -1,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         std::string why = cli_check_sheet(v, name);
         if (why.empty())
             c.sheet = v;
         return why;
     },
     "--sheet KIND", about_sheet},
    {"--sheet-background", [] { return std::string(_("checker, #RRGGBB or a color name")); }, -1,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         std::string why = cli_check_sheet_background(v, name);
         if (why.empty()) {
             // The flag lets check_together refuse the option without --sheet, even when the value
             // given equals the default.
             c.sheet_background = v;
             c.sheet_background_given = true;
         }
         return why;
     },
     "--sheet-background checker|COLOR", [] { return std::string(_("what shows through transparency on the\n"
                                        "                       sheet: a checkerboard (the default), #RRGGBB or a color name")); }},
    {"--icons", [] { return std::string(_("sizes separated by commas (16,32,256), or default")); }, -1,
     [](cli_command_line &c, const std::string &v, const std::string &name) {
         // Set before the sizes are checked, which does no harm: a bad list returns its message
         // and ends the reading.
         c.icons = true;
         // "default" is replaced by the built-in list and passes through the same check as a typed
         // one. A second --icons replaces the sizes of the first.
         return cli_check_icon_sizes(v == "default" ? cli_icon_default_sizes : v, name, &c.icon_sizes);
     },
     "--icons SIZES", about_icons},
    {"--print-commands", nullptr, -1,
     [](cli_command_line &c, const std::string &, const std::string &) {
         return c.print_commands = true, std::string();
     },
     "--print-commands", about_print_commands},
    {"--one", nullptr, -1,
     [](cli_command_line &c, const std::string &, const std::string &) { return c.one = true, std::string(); }},
    {"--list-fonts", nullptr, -1,
     [](cli_command_line &c, const std::string &, const std::string &name) {
         // Stores the name as typed, not the row's. That is how --list-effects and --list-compose
         // can share this `take` and still be told apart in `lists`.
         return c.lists.push_back(name), std::string();
     },
     "--list-fonts, --list-effects, --list-compose", [] { return std::string(_("print the choices and end")); }},
    {"--list-effects", nullptr, -1, nullptr},
    {"--list-compose", nullptr, -1, nullptr},
    {"--help", nullptr, -1, [](cli_command_line &c, const std::string &, const std::string &) {
         return c.help = true, std::string();
     },
     "--help", [] { return std::string(_("print this text and end")); }},
    {"-h", nullptr, -1, nullptr},
};

/* The row of `name`, following the rows that stand for another (no `take`
 * of their own: the row before them). Null for an unknown option. */
const option *find_option(const std::string &name)
{
    // Pointer steps back from an alias to the row that does the work: "-h" has no `take`, so the
    // --help row is returned, with its hint and field as well.
    for (const option &o : options)
        if (name == o.name) {
            const option *row = &o;
            while (!row->take)
                row--;
            return row;
        }
    // Null is an ordinary result here: read_option tries "-j8" whole first, gets null, and then
    // looks up its first two characters.
    return nullptr;
}

/* One option argument (argv[*i], and its value after it when it takes one)
 * into `c`. */
std::string read_option(int argc, char **argv, int *i, cli_command_line *c)
{
    // On entry *i is the option's own index; it moves on by one only when the value is a separate
    // argument.
    std::string arg = argv[*i];
    std::string name = arg, value;
    bool inline_value = false;
    // The first "=" splits, so a value may hold more of them. This applies to names with two
    // dashes only: in "-o=x" the value of -o is "=x".
    size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        // Kept apart from `value` because "--font=" gives an empty value on purpose. It must reach
        // `take` as such and not swallow the next argument.
        inline_value = true;
    }
    const option *o = find_option(name);
    // Tried only when the whole argument is no option. "-j8" becomes the name "-j" and the value
    // "8".
    if (!o && arg.rfind("--", 0) != 0 && arg.size() > 2) { /* -oFILE, -j8 */
        o = find_option(arg.substr(0, 2));
        // Only an option that takes a value may have text attached. "-hx" finds the row of -h,
        // which has no hint, and is reported as unknown rather than read as -h.
        if (o && o->hint) {
            name = arg.substr(0, 2);
            value = arg.substr(2);
            inline_value = true;
        } else {
            o = nullptr;
        }
    }
    if (!o)
        return app_fill(_("unknown option '%s' (--help lists the options; a TEXT that begins with \"-\" goes after "
                          "\"--\")"),
                        {app_shown(arg)});
    // Catches "--3d=1", whose value would otherwise be dropped without a word.
    if (!o->hint && inline_value)
        return app_fill(_("%s takes no value ('%s')"), {name, app_shown(arg)});
    if (o->hint && !inline_value) {
        if (*i + 1 >= argc)
            return app_fill(_("%s needs a value: %s"), {name, o->hint()});
        // The next argument is taken whatever it begins with, so "-o -" and "--letter-spacing -3"
        // work. Moving the caller's index keeps the value from being read again as an option or a
        // TEXT.
        value = argv[++*i];
    }
    std::string why = o->take(*c, value, name);
    // The bit is set only for an accepted value, and here for all rows at once; a `take` sets a
    // bit itself only when it touches a second field.
    if (why.empty() && o->field >= 0)
        c->given |= 1u << o->field;
    return why;
}

/* The format that -o's name asks for: one Tazra writes (a sheet only as a
 * PNG), and --background only with a JPEG. The coder itself is asked for
 * later (cli_check_coder), when ImageMagick is known to be there. */
std::string check_format(const cli_command_line &c, bool many)
{
    std::string coder;
    // A name counts as a file's name only if it neither ends in "/" nor is an existing directory.
    // For a directory no format is derived and `coder` stays empty.
    bool named = c.output_given && !c.output.empty() && c.output.back() != '/' && !rt_is_dir(c.output);
    std::string why = named ? cli_output_format(c.output, &coder) : "";
    if (why.empty() && many && named && coder != "PNG" && !c.sheet.empty())
        why = _("a sheet is written as a PNG: give -o a name ending in .png");
    // An empty `coder` is not JPEG either, so --background is also refused without -o and with a
    // directory. "-o logo.jpg --background red" passes.
    if (why.empty() && c.background_given && coder != "JPEG")
        why = _("--background goes with a JPEG logo (-o NAME.jpg or NAME.jpeg): the other formats keep the "
                "transparency");
    return why;
}

/* What does not go together, once every option is read. */
std::string check_together(cli_command_line *c)
{
    // Tested before the early return for --help and the lists, so two TEXTs are an error even with
    // those.
    if (c->texts.size() > 1)
        return app_fill(_("more than one TEXT ('%s', '%s'): quote the text so that it is one argument"),
                        {app_shown(c->texts[0]), app_shown(c->texts[1])});
    if (!c->texts.empty()) {
        if (c->texts[0].empty())
            return _("the TEXT is empty: give the text of the logo");
        // The TEXT is treated like an option that overrides the log's text field. The bit must be
        // set before cli_read_log_line runs below, or the logged text would replace it.
        rt_assign(&c->settings.text, c->texts[0].c_str());
        c->given |= 1u << APP_LOG_TEXT;
    }
    // Help and lists make no logo, so they need no TEXT and the remaining checks are skipped. No
    // log line or recipe is read for them either.
    if (c->help || !c->lists.empty())
        return "";
    if (!c->have_log && c->texts.empty())
        return _("no TEXT given (tazra-render [options] TEXT; --help tells more)");
    // From here on a lone "-" means many logos from standard input; any other value of --from-log
    // means one.
    bool batch = c->have_log && c->from_log == "-";
    if (batch && !c->texts.empty())
        return _("a TEXT cannot go with --from-log -: each line brings its own text");
    if (batch && c->output_given && c->output == "-")
        return _("with --from-log -, -o names a directory; standard output takes one logo only");
    // "logos/" is accepted although it may not exist yet, while "logos" must already be a
    // directory, since it could equally be meant as a file.
    bool dir_named = !c->output.empty() && c->output.back() == '/';
    if (batch && c->output_given && !dir_named && !rt_is_dir(c->output))
        return app_fill(_("with --from-log -, -o names a directory (one that ends in \"/\" is made when missing); "
                          "'%s' is none"),
                        {app_shown(c->output, 1024)});
    bool many = !c->sheet.empty() || c->icons;
    // Settles that at most one of the two is set, which the next message relies on when it picks
    // the option to name.
    if (!c->sheet.empty() && c->icons)
        return _("--sheet and --icons cannot go together: make one, then the other");
    if (many && batch)
        return app_fill(_("%s makes one logo's variants: give a TEXT or --from-log LINE, not --from-log -"),
                        {c->icons ? "--icons" : "--sheet"});
    if (c->print_commands && (many || batch))
        return _("--print-commands prints the commands of one logo: give a TEXT or --from-log LINE");
    if (c->one && !c->print_commands)
        return _("--one goes with --print-commands");
    if (c->sheet_background_given && c->sheet.empty())
        return _("--sheet-background goes with --sheet");
    // Runs after the checks on batches, so for a batch the name given with -o is already known to
    // be a directory and no format is asked of it.
    std::string why = check_format(*c, batch || many);
    if (!why.empty())
        return why;
    // Needs its own test because check_format accepts "-", which counts as a PNG. A sheet may go
    // to standard output, being a single file.
    if (c->icons && c->output_given && c->output == "-")
        return _("--icons writes a directory of files: -o names the directory, not -");
    /* a logo that Tazra wrote brings its log line inside it */
    if (c->have_log && !batch && app_names_file(c->from_log)) {
        // The file's name is saved in `recipe_file` before `from_log` is overwritten with the line
        // found inside. From there on, a logo file and a typed log line take the same path.
        std::string recipe;
        if (!(why = app_read_recipe(c->from_log, &recipe)).empty())
            return why;
        c->recipe_file = c->from_log;
        c->from_log = recipe;
    }
    // Asked before the line is parsed, so that a line without a logo gets its own explanation
    // instead of a complaint about a value.
    if (c->have_log && !batch && app_log_no_logo(c->from_log))
        return _("no logo in the log line: it was saved before any Create");
    // Fills the fields whose `given` bit is clear and takes over the logged file name. The lines
    // of a batch are not read here; they are still on standard input.
    if (c->have_log && !batch)
        return cli_read_log_line(c->from_log, c->given, &c->settings, &c->name);
    return "";
}

} // namespace

std::string cli_read_command_line(int argc, char **argv, cli_command_line *c)
{
    // Must come before the loop: options write straight into these settings, and the copy would
    // wipe out what they stored.
    app_copy_settings(&c->settings, &app_default_settings());
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // An empty argument is kept as a TEXT, so that check_together can say the text is empty
        // rather than missing. A "-" that follows -o does not get here, as read_option has
        // consumed it.
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            c->texts.push_back(arg);
            continue;
        }
        // Only the first "--" ends the options; one that comes after it is a TEXT like any other
        // argument.
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // `i` goes by address because an option may consume the argument after it.
        std::string why = read_option(argc, argv, &i, c);
        if (!why.empty())
            return why;
    }
    return check_together(c);
}

std::string cli_check_color_word(const std::string &value, const std::string &what)
{
    // Only whether the check passes counts; the color it hands back and its message are dropped,
    // because a name is still acceptable.
    std::string color;
    if (app_check_color(value, what, &color).empty())
        return "";
    // "gray50" passes; "light blue" does not, for its blank. The cast is needed because isalnum is
    // undefined for negative values, which a plain char can have for bytes above 127.
    bool word = !value.empty() && value.size() <= 40 &&
                std::all_of(value.begin(), value.end(), [](char ch) { return isalnum(static_cast<unsigned char>(ch)); });
    if (word)
        return ""; /* a color name: whether ImageMagick knows it shows when it is used */
    return app_bad_value(what, value, _("#RRGGBB or a color name such as white"));
}

std::string cli_check_sheet(const std::string &value, const std::string &what)
{
    if (app_sheet_kind_known(value))
        return "";
    return app_bad_value(what, value, app_fill(_("one of %s"), {app_sheet_kind_names()}));
}

// The message of the inner color check is discarded, because it would not mention "checker" as a
// choice.
std::string cli_check_sheet_background(const std::string &value, const std::string &what)
{
    /* a color name: ImageMagick knows them (app_sheet_label_color asks it) */
    if (value == "checker" || cli_check_color_word(value, what).empty())
        return "";
    return app_bad_value(what, value, std::string(_(app_sheet_backgrounds)) + _(" (the default is checker)"));
}

std::string cli_check_icon_sizes(const std::string &value, const std::string &what, std::vector<int> *sizes)
{
    // Sizes collect here and reach the caller only when the whole list is good, so a bad entry
    // leaves `*sizes` as it was.
    std::vector<int> got;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An empty part fails, so "16,,32", a trailing comma and an empty list are all refused.
        // Four digits at most keep std::stoi from throwing; a part that fails becomes 0, which is
        // below the minimum.
        bool digits = !part.empty() && part.size() <= 4 && part.find_first_not_of("0123456789") == std::string::npos;
        int n = digits ? std::stoi(part) : 0;
        if (n < cli_icon_min || n > cli_icon_max)
            return app_bad_value(what, value,
                                 app_fill(_("sizes from %s to %s separated by commas (for example 16,32,48,256)"),
                                          {std::to_string(cli_icon_min), std::to_string(cli_icon_max)}));
        // Repeats are dropped and the order of first mention is kept: "32,16,32" gives 32 and 16.
        if (std::find(got.begin(), got.end(), n) == got.end())
            got.push_back(n);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    *sizes = got;
    return "";
}

std::string cli_help_text(void)
{
    std::string entries;
    // Aliases, --no-3d, --no-shadow and --one have no tag and are skipped; the entries of other
    // rows mention them where needed. "--" has no row, as cli_read_command_line handles it itself,
    // so its entry is added by hand below.
    for (const option &o : options)
        if (o.tag)
            entries += help_entry(o.tag, o.about());
    return std::string(_("Usage: tazra-render [options] TEXT\n"
                         "       tazra-render [options] --from-log LINE\n"
                         "       tazra-render [options] --from-log - < tazra.log\n"
                         "\n"
                         "Makes a logo of TEXT as Tazra's Create button does, with the same ImageMagick\n"
                         "commands and the same console report, and writes it as a PNG file.\n"
                         "\n")) +
           entries + help_entry("--", _("ends the options (for a TEXT that begins with \"-\")")) + "\n" +
           _("Exit status: 0 when every logo was made, 2 for a bad option or value,\n"
           "1 when a logo could not be made (nothing is written to its output then),\n"
           "128 + N when signal N stopped the run (130 SIGINT, 143 SIGTERM, 129 SIGHUP,\n"
           "141 SIGPIPE: standard output closed), 3 when a sheet or icon set was written\n"
           "but some of its variants could not be made (standard error names each and\n"
           "why; a sheet shows it in the cell).\n");
}
