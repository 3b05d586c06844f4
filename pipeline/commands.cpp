/* commands.cpp - the ImageMagick command lines of the chain, built in
 * one place for the chain that runs them (render.cpp) and for
 * tazra-render --print-commands, which prints them for a user to read and
 * reuse: the base text image, the 3D effect, the drop shadow and the extra
 * effects, planned once for a settings record (app_plan_chain). The font
 * that draws them is chosen in fonts.cpp.
 *
 * Start reading at app_chain_commands, the staged chain as a shell runs
 * it: each stage one convert reading the stage file before it. Everything
 * from outside the program (the text, the font, the colors, the paths,
 * the numbers ImageMagick reports) reaches the shell as one literally
 * quoted word, and the text reaches ImageMagick's label: reader with every
 * sequence that reader would interpret escaped.
 */
#include "pipeline/pipeline.h"
#include "pipeline/fonts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string_view>

const char *const app_dashes = "--------------------------------------------------";

/* Why RGBA: left to itself, ImageMagick 7 writes an image of grey pixels (black text, a
 * grey shading) as a grey PNG, reads it back as a grey image and keeps the
 * next stage grey too, so the colors of the 3D effect and the shadow were
 * lost. 16 bits are what "-depth 32" gave the colored stages before. */
std::string app_stage_output(const std::string &path) { return app_quote("PNG64:" + path); }

/* The text in the font color on a transparent background, fitted into
 * the size by label: and trimmed; without -font for ImageMagick's own
 * default font. */
std::string app_base_ops(const app_logo_record &logo, const std::string &font)
{
    std::string ops = "-depth 32 -interline-spacing -25 -background none -fill " +
                      app_quote(app_str(logo.inputs.font_color));
    if (!font.empty())
        ops += " -font " + app_quote(font);
    if (logo.inputs.letter_spacing != 0)
        ops += " -kerning " + app_quote(std::to_string(logo.inputs.letter_spacing));
    return ops + " -size " + app_quote(app_str(logo.size_text)) + " " +
           app_quote("label:" + app_label_literal(logo.rendered_text)) + " -trim +repage";
}

/* The image's alpha channel negated, bordered, blurred, shaded and
 * tinted, composed over it with the chosen method. The shading
 * is stretched to full contrast with the clip points that ImageMagick 6
 * gives -normalize (0.15 % black, 0.05 % white); ImageMagick 7's
 * -normalize clips 2 % and 1 %, a harder look. It is trimmed inside a
 * transparent border: -trim takes the corners' color for the background,
 * and a glyph that reaches the image's corners (a block █) would go. */
std::string app_3d_ops(const app_logo_record &logo)
{
    return "-matte \\( +clone -channel A -separate +channel -negate -bordercolor black -border 5 -blur 0x2 "
           "-shade 120x30 -contrast-stretch 0.15%x0.05% -blur 0x1 -fill " +
           app_quote(app_str(logo.inputs.color_3d)) + " -tint 100 \\) -gravity center -compose " +
           app_quote(app_str(logo.inputs.compose_method)) +
           " -composite -compose over -bordercolor none -border 1 -trim +repage" + app_outline_ops(logo);
}

std::string app_shadow_ops(const app_logo_record &logo)
{
    return "\\( +clone -background " + app_quote(app_str(logo.inputs.shadow_color)) + " -shadow " +
           app_quote("80x4" + app_str(logo.shadow_offset)) +
           " \\) +swap -background none -layers merge +repage -trim +repage";
}

namespace {

/* What the probe's line begins with, and the probe that prints it with
 * `tag` right after it. */
const std::string pointsize_mark = "tazra-pointsize";

std::string probe_tagged(const std::string &tag)
{
    return "\\( +clone -format '" + pointsize_mark + tag + " %[label:pointsize]\\n' -write info: +delete \\)";
}

const std::string single_probe = probe_tagged("");

} // namespace

const char *const app_pointsize_probe = single_probe.c_str();

std::string app_group_probe(size_t k) { return probe_tagged("-" + std::to_string(k)); }

namespace {

/* What `said` holds without the lines (each with its newline) that `take`
 * takes. */
std::string without_lines(const std::string &said, const std::function<bool(const std::string &)> &take)
{
    std::string rest;
    for (size_t start = 0; start < said.size();) {
        size_t end = said.find('\n', start);
        std::string line = said.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        start = end == std::string::npos ? said.size() : end + 1;
        if (!take(line))
            rest += line;
    }
    return rest;
}

} // namespace

std::string app_take_pointsize(const std::string &said, double *pointsize)
{
    static const std::string mark = pointsize_mark + " ";
    *pointsize = -1;
    return without_lines(said, [&](const std::string &line) {
        if (line.rfind(mark, 0) != 0)
            return false;
        *pointsize = strtod(line.c_str() + mark.size(), nullptr);
        return true;
    });
}

std::string app_take_group_pointsizes(const std::string &said, std::vector<double> *pointsizes)
{
    static const std::string mark = pointsize_mark + "-";
    return without_lines(said, [&](const std::string &line) {
        char *after = nullptr;
        unsigned long k = line.rfind(mark, 0) == 0 ? strtoul(line.c_str() + mark.size(), &after, 10) : 0;
        /* a line of no probe, or of one that printed twice, stays */
        if (!after || *after != ' ' || k >= pointsizes->size() || (*pointsizes)[k] >= 0)
            return false;
        (*pointsizes)[k] = strtod(after + 1, nullptr);
        return true;
    });
}

std::string app_imagemagick_words(const std::string &message)
{
    /* the first line, past ImageMagick 7's notice that convert is old */
    std::string line;
    for (const std::string &one : rt_lines(message))
        if (line.empty() && one.rfind("WARNING: The convert command is deprecated", 0) != 0)
            line = one;
    size_t colon = line.find(": ");
    if (colon != std::string::npos && line.find(' ') > colon)
        line = line.substr(colon + 2);
    line = line.substr(0, std::min(line.find(" `"), line.find(" @ ")));
    return rt_chop(line.c_str());
}

std::string app_too_long(const app_logo_record &logo, const std::string &said)
{
    /* "geometry does not contain image" says no more than that nothing was
     * drawn, which a font without the text's letters does too; the point
     * size tells a text too long then */
    std::string words = app_imagemagick_words(said);
    if (words.find("exceeds limit") == std::string::npos)
        return "";
    return app_fill(_("the text is too long for %s x %s: ImageMagick says \"%s\""),
                    {std::to_string(logo.inputs.width), std::to_string(logo.inputs.height), app_shown(words)});
}

std::string app_too_small(const app_logo_record &logo, double pointsize)
{
    if (pointsize < 0 || pointsize >= app_min_pointsize)
        return "";
    long px = static_cast<long>(pointsize + 0.5);
    const char *high = px < 1    ? _("the text is too long for %s x %s: its letters would be less than a pixel high")
                       : px == 1 ? _("the text is too long for %s x %s: its letters would be 1 pixel high")
                                 : _("the text is too long for %s x %s: its letters would be %s pixels high");
    return app_fill(high, {std::to_string(logo.inputs.width), std::to_string(logo.inputs.height), std::to_string(px)});
}

std::string app_label_command(const app_logo_record &logo, const std::string &font, const std::string &probe,
                              const std::string &out)
{
    return "convert " + app_base_ops(logo, font) + (probe.empty() ? "" : " " + probe) + app_base_outline_ops(logo) +
           " " + out;
}

std::string app_base_command(const app_logo_record &logo, const std::string &font, const std::string &probe,
                             const std::string &out, std::string *cmd, bool *pango, double *pointsize)
{
    std::string why = app_pango_command(logo, out, cmd, pointsize);
    *pango = !cmd->empty();
    if (!*pango)
        *cmd = app_label_command(logo, font, probe, out);
    return why;
}

std::string app_3d_command(const app_logo_record &logo, const std::string &in, const std::string &out,
                           const std::string &before_out)
{
    return "convert -depth 32 " + app_quote(in) + " " + app_3d_ops(logo) + " " +
           (before_out.empty() ? "" : before_out + " ") + app_stage_output(out);
}

std::string app_shadow_command(const app_logo_record &logo, const std::string &in, const std::string &out,
                               const std::string &before_out)
{
    return "convert -depth 32 " + app_quote(in) + " " + app_shadow_ops(logo) + " " +
           (before_out.empty() ? "" : before_out + " ") + app_stage_output(out);
}

namespace {

/* The Reflection effect's command line writing `out` (the quoted output
 * and what comes before it). The sizes come from the source inside the
 * command: the gap is as wide as the logo, the mirror image 80 % of its
 * height (a height such as 96.8 rounded as -crop and -size round it), and
 * the gradient the mirror image's size, which option:size takes from the
 * logo's own %w and fx's h*80/100 (cleared after). The crop of the
 * mirror image counts from the top of the page, so the source is made
 * its own page first (+repage): with the page offset that -trim leaves on
 * a logo without shadow the crop would miss the picture, and the logo would
 * come out with no reflection and ImageMagick's warning on the console. */
std::string reflection_line(const std::string &source, const std::string &out)
{
    return "convert " + app_quote(source) +
           " +repage \\( -clone 0 -set option:size '%wx10' -delete 0 xc:none \\) \\( -clone 0 -flip -crop "
           "100%x80%+0+0 +repage \\) \\( -clone 0 -set option:size '%wx%[fx:h*80/100]' -alpha extract -flip "
           "-crop 100%x80%+0+0 +repage gradient: +level 0x50% -compose multiply -composite \\) +size \\( -clone 2 "
           "-clone 3 -alpha off -compose copy_opacity -composite \\) -delete 2,3 -channel rgba -alpha on -append "
           "-trim +repage " +
           out + " 2>&1";
}

} // namespace

std::string app_joined_command(const std::string &cmd)
{
    const std::string joined = " 2>&1";
    bool joins = cmd.size() >= joined.size() && cmd.compare(cmd.size() - joined.size(), joined.size(), joined) == 0;
    /* with its error output joined the shell would fork for a command
     * that it can run in its own place */
    return "exec " + (joins ? cmd : cmd + joined);
}

bool app_extra_in_one(const app_settings_record &s)
{
    const app_effect *e = s.use_extra ? app_find_effect(app_str(s.extra_effect)) : nullptr;
    return e && e->kind != APP_EFFECT_REFLECTION;
}

namespace {

/* The settings that the stages before an extra effect leave and that the
 * effect's own convert would start without: each put back to
 * ImageMagick's default. */
const char *const effect_resets = "+gravity -compose over +background +fill +bordercolor";

/* The operations of an extra effect that app_extra_in_one takes, on the
 * image in hand, as its own command draws it on the file of that image. */
std::string extra_ops(const app_effect &e)
{
    if (e.kind == APP_EFFECT_OVERLAY) /* the blurred copy under the image, by overlay */
        return std::string(effect_resets) + " +repage \\( +clone " + e.arguments +
               " \\) +swap -compose overlay -composite +repage";
    return std::string(effect_resets) + " +repage " + e.arguments + " +repage";
}

/* Inside one convert: writes the image in hand to a stage file and goes on
 * with the image unchanged (the writer works on a copy, and may reduce
 * only the copy's depth); such files are read only when a later stage
 * fails, so they are compressed fastest. */
std::string keep_stage(const std::string &path)
{
    return "\\( +clone -define png:compression-level=1 -write " + app_stage_output(path) + " +delete \\)";
}

/* The operations of the stage `writes` inside the one command. */
std::string one_stage_ops(const app_logo_record &logo, app_stage writes, const std::string &font,
                          const std::string &probe)
{
    switch (writes) {
    case APP_STAGE_BASE:
        return app_base_ops(logo, font) + (probe.empty() ? "" : " " + probe) + app_base_outline_ops(logo);
    case APP_STAGE_3D:
        return "+gravity -compose over " + app_3d_ops(logo);
    case APP_STAGE_SHADOW:
    case APP_STAGE_SHADOW_3D:
        return "+gravity -compose over " + app_shadow_ops(logo);
    default:
        return extra_ops(*app_find_effect(app_str(logo.inputs.extra_effect)));
    }
}

} // namespace

std::string app_one_ops(const app_logo_record &logo, const std::string &font, const std::string &probe,
                        const std::vector<std::string> &keep)
{
    std::vector<std::string> ops;
    for (const app_stage_plan &p : app_plan_chain(logo.inputs))
        if (p.in_one)
            ops.push_back(one_stage_ops(logo, p.writes, font, probe));
    std::string cmd;
    for (size_t i = 0; i < ops.size(); i++) {
        cmd += (i ? " " : "") + ops[i];
        if (i + 1 < ops.size() && i < keep.size() && !keep[i].empty())
            cmd += " " + keep_stage(keep[i]);
    }
    /* the logo at the one level of compression the chain writes it with */
    return cmd + " -define png:compression-level=5";
}

std::string app_one_command(const app_logo_record &logo, const std::string &font, const std::string &probe,
                            const std::vector<std::string> &keep, const std::string &out)
{
    return "convert " + app_one_ops(logo, font, probe, keep) + " " + out;
}

std::string app_group_command(const std::vector<std::string> &ops, const std::vector<std::string> &outs)
{
    /* each logo's settings end with its parentheses, so the next one
     * starts from ImageMagick's defaults as its own command would; the
     * last one needs none: it is the command's own output */
    std::string cmd = "convert -respect-parentheses";
    for (size_t i = 0; i + 1 < ops.size(); i++)
        cmd += " \\( " + ops[i] + " -write " + outs[i] + " +delete \\)";
    return ops.empty() ? "" : cmd + " " + ops.back() + " " + outs.back();
}

std::string app_extra_command(const std::string &name, const std::string &source, const std::string &finish,
                              const std::string &out, std::string *why, const std::string &comment)
{
    const app_effect *e = app_find_effect(name);
    if (!e) {
        *why = app_fill(_("the extra effect \"%s\" does not exist"), {app_shown(name)});
        return "";
    }
    std::string recipe = comment.empty() ? "" : "-set comment " + app_quote(comment) + " " + app_recipe_defines + " ";
    std::string tail = (finish.empty() ? "" : finish + " ") + recipe + out;
    if (e->kind == APP_EFFECT_REFLECTION)
        return reflection_line(source, tail);
    if (e->kind == APP_EFFECT_OVERLAY) {
        /* the blurred copy crosses the pipe at the depth it has, 16 bits a
         * channel: a PNG of ImageMagick's choosing would round a grey one
         * to 8 bits */
        std::string overlay = "convert " + std::string(e->arguments) + " " + app_quote(source) +
                              " PNG64:- | composite " +
                              (comment.empty() || !finish.empty() ? "" : "-comment " + app_quote(comment) + " ") +
                              "-compose overlay " + app_quote(source) + " - ";
        /* composite takes no further operations (a comment only as a
         * setting for what it reads, which its picture keeps): they go to
         * a convert of its own, which reads the result from the pipe */
        std::string own = (comment.empty() ? "" : std::string(app_recipe_defines) + " ") + out;
        return overlay + (finish.empty() ? own : "miff:- | convert - " + tail) + " 2>&1";
    }
    /* the effect works on its source as its own page, and its picture is
     * its own page too */
    return "convert " + app_quote(source) + " +repage " + e->arguments + " +repage " + tail + " 2>&1";
}

std::vector<app_stage_plan> app_plan_chain(const app_settings_record &s)
{
    std::vector<app_stage_plan> plan = {{APP_STAGE_BASE, APP_STAGE_COUNT, false, true}};
    if (s.use_3d)
        plan.push_back({APP_STAGE_3D, plan.back().writes, false, true});
    if (s.use_shadow)
        plan.push_back({s.use_3d ? APP_STAGE_SHADOW_3D : APP_STAGE_SHADOW, plan.back().writes, false, true});
    if (s.use_extra)
        plan.push_back({APP_STAGE_EXTRA, plan.back().writes, false, app_extra_in_one(s)});
    plan.back().last = true;
    return plan;
}

std::string app_prepare_logo(const app_settings_record &settings, app_logo_record *logo)
{
    app_copy_settings(&logo->inputs, &settings);
    const app_settings_record &s = logo->inputs;
    for (char **field : {&logo->image_size, &logo->font_error, &logo->note})
        rt_assign(field, "");
    std::string family = app_str(s.font_name);
    if (app_is_font_header(family.c_str()))
        return _(app_font_header_error);
    rt_assign(&logo->im_font, app_choose_font(family.c_str()).c_str());
    std::string w = app_str(s.width_text), h = app_str(s.height_text);
    if (w.empty())
        w = rt_str(static_cast<double>(s.width));
    if (h.empty())
        h = rt_str(static_cast<double>(s.height));
    rt_assign(&logo->size_text, (w + "x" + h).c_str());
    rt_assign(&logo->rendered_text, s.text);
    if (const app_light *light = app_find_light(app_str(s.light)))
        rt_assign(&logo->shadow_offset, light->offset);
    return "";
}

std::string app_literal_output(const std::string &path)
{
    /* "@list" (which the usual policy refuses), "fd:N", "|command" and the
     * like are read so only at the start of a name: "./" keeps them names */
    size_t colon = path.find(':');
    bool plain = path.empty() || path == "-" || path[0] == '/' || path[0] == '.' ||
                 ((isalnum(static_cast<unsigned char>(path[0])) || path[0] == '_') &&
                  (colon == std::string::npos || colon > path.find('/')));
    std::string out = plain ? "" : "./";
    for (char c : path)
        out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

namespace {

/* The directory of a printed script's own files, as the lines hold it
 * until app_script_lines puts the shell's name of it in its place. It
 * stands only inside a quoted word (app_quote), where the quote can close
 * before the shell's name and open again after it. */
const std::string script_dir_mark = "/\x01tazra-script-dir\x01";
const char *const script_dir_word = "'\"$stages\"'";

/* Readies `logo` for `settings` as both printed forms start (the default
 * light's offset until the settings give one) and sets *output to `file`
 * as ImageMagick takes it literally, so that a name like "jpg:x.png" is a
 * name. The empty text, or why the logo cannot be made. */
std::string printed_logo(const app_settings_record &settings, const std::string &file, app_logo_record *logo,
                         std::string *output)
{
    *output = app_literal_output(file);
    rt_assign(&logo->shadow_offset, app_lights[app_light_default].offset);
    std::string why = app_prepare_logo(settings, logo);
    /* ImageMagick reads a closing "[...]" as a frame selection, with no
     * escape for it */
    if (why.empty() && !file.empty() && file.back() == ']')
        why = app_fill(_("ImageMagick would not write '%s' under that name (it reads the closing [...] as a "
                         "selection of frames): give -o a name that does not end in ']'"),
                       {app_shown(file, 1024)});
    return why;
}

} // namespace

std::string app_script_file(const char *name) { return script_dir_mark + "/" + name; }

std::vector<std::string> app_script_lines(const std::vector<std::string> &commands)
{
    bool own = std::any_of(commands.begin(), commands.end(),
                           [](const std::string &c) { return c.find(script_dir_mark) != std::string::npos; });
    if (!own)
        return commands;
    /* a directory made for this run: no name of the working directory is
     * read or written but the output, and no file or link planted in a
     * shared directory is written through; it goes at the end, after a
     * failed command (set -e) and at a stop signal too. The subshell keeps
     * set -e and the traps from a terminal's shell the lines are pasted in. */
    std::vector<std::string> lines = {"(", "set -e", "stages=$(mktemp -d)", "trap 'rm -rf -- \"$stages\"' EXIT",
                                      "trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM"};
    for (std::string line : commands) {
        for (size_t at = line.find(script_dir_mark); at != std::string::npos; at = line.find(script_dir_mark, at)) {
            /* at the start of its word: no empty quotes before the name */
            bool first = at > 0 && line[at - 1] == '\'';
            std::string word = first ? std::string(script_dir_word + 1) : script_dir_word;
            line.replace(first ? at - 1 : at, script_dir_mark.size() + (first ? 1 : 0), word);
        }
        lines.push_back(line);
    }
    lines.push_back(")");
    return lines;
}

namespace {

/* The printed command of the stage `p` of the staged chain, reading `in`
 * and writing `out`; empty, with the reason in *why, when there is none. */
std::string printed_stage(const app_logo_record &logo, const app_stage_plan &p, const std::string &in,
                          const std::string &out, std::string *why)
{
    switch (p.writes) {
    case APP_STAGE_BASE: {
        std::string cmd;
        bool pango = false;
        double pointsize = 0;
        app_base_command(logo, app_str(logo.im_font), "", app_stage_output(out), &cmd, &pango, &pointsize);
        return cmd;
    }
    case APP_STAGE_3D:
        return app_3d_command(logo, in, out);
    case APP_STAGE_SHADOW:
    case APP_STAGE_SHADOW_3D:
        return app_shadow_command(logo, in, out);
    default: /* the extra effect, always the last: `out` is the output */
        return app_extra_command(app_str(logo.inputs.extra_effect), in, "", app_quote("PNG:" + out), why);
    }
}

} // namespace

std::string app_chain_commands(const app_settings_record &settings, const std::string &file,
                               std::vector<std::string> *lines)
{
    std::string output;
    app_logo_record logo = {};
    std::string why = printed_logo(settings, file, &logo, &output);
    std::string in;
    for (const app_stage_plan &p : app_plan_chain(logo.inputs)) {
        if (!why.empty())
            break;
        /* each stage writes its file, the last one the output */
        std::string out = p.last ? output : app_script_file(app_stage_names[p.writes]);
        std::string cmd = printed_stage(logo, p, in, out, &why);
        if (why.empty())
            lines->push_back(cmd);
        in = out;
    }
    app_clear_logo(&logo);
    return why;
}

std::string app_one_commands(const app_settings_record &settings, const std::string &file,
                             std::vector<std::string> *lines)
{
    std::string output;
    app_logo_record logo = {};
    std::string why = printed_logo(settings, file, &logo, &output);
    std::vector<app_stage_plan> plan = app_plan_chain(logo.inputs);
    /* the last stage the one command draws; a stage after it (Reflection)
     * reads that stage's file */
    const app_stage_plan &one =
        *std::find_if(plan.rbegin(), plan.rend(), [](const app_stage_plan &p) { return p.in_one; });
    std::string before = app_script_file(app_stage_names[one.writes]);
    std::string out = !one.last                      ? app_stage_output(before)
                      : one.writes == APP_STAGE_EXTRA ? app_quote("PNG:" + output)
                                                      : app_stage_output(output);
    if (why.empty()) {
        std::string base;
        bool pango = false;
        double pointsize = 0;
        app_base_command(logo, "", "", "", &base, &pango, &pointsize);
        if (pango)
            why = _("this text is drawn through ImageMagick's pango: reader, which the one command does not "
                    "take: --print-commands prints the staged chain for it");
    }
    if (why.empty())
        lines->push_back(app_one_command(logo, app_font_argument(app_str(logo.im_font)), "", {}, out));
    if (why.empty() && !one.last) {
        std::string cmd = app_extra_command(app_str(logo.inputs.extra_effect), before, "", app_quote("PNG:" + output),
                                            &why);
        if (why.empty())
            lines->push_back(cmd);
    }
    app_clear_logo(&logo);
    return why;
}
