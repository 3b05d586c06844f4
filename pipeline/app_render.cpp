/* app_render.cpp - the rendering chain: the settings and last-logo records, the choice of
 * the ImageMagick font for a font family, and app_render, which turns the
 * settings into a PNG through ImageMagick command lines.
 *
 * Start reading at app_render. Each stage reads the file the stage before
 * it wrote and writes its own stage file in the stage directory; at the end
 * the result link "tazra.png" there names the last stage that was written.
 * The base image and the effects run in one convert where they can
 * (render_in_one): the same stage files and the same pixels, without a
 * process and a PNG decoding per stage; the staged chain, one command per
 * stage, takes over whenever that one command fails or says anything, and
 * it is what names the failing stage.
 *
 * A stage counts only when its command wrote its file anew (file_identity
 * before and after) and whole (it ends in the PNG's closing chunk), so a
 * failed command never passes off an older file, or the part of one that
 * a full disk let it write, as its result. Everything from outside the program (the text, the font, the
 * colors, the paths, the numbers ImageMagick reports) reaches the shell as
 * one literally quoted word, and the text reaches ImageMagick's label:
 * reader with every sequence that reader would interpret escaped.
 */
#include "pipeline.h"
#include "app_fonts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

app_settings_record app_settings;
app_logo_record app_last_logo;
char *app_render_error;
int app_render_staged;
const char *const app_draft_prefix = "draft-";
char *app_font_error;
const char *const app_dashes = "--------------------------------------------------";

namespace {


/* The font that renders "Bad Font?" after a font error. */
const char *const fallback_family = "FreeMonospaced";

/* The logo the chain is making: the inputs it was started on and what it
 * made of them. It becomes app_last_logo when a logo stands behind the
 * result link. */
app_logo_record run;

std::string stage(const char *name) { return app_stage_path(name); }

/* What a stage file was before its command ran: existence, identity, the
 * time of its last change and its size. */
struct file_id {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {};
    off_t size = 0;
};

file_id file_identity(const std::string &path)
{
    file_id id;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.mtime = st.st_mtim;
        id.size = st.st_size;
    }
    return id;
}

/* True when the file ends in a PNG's closing IEND chunk. ImageMagick
 * stopped by a full disk or by the user's file-size limit leaves its
 * output cut short, and such a file is no logo to show or to save. */
bool whole_png(const std::string &path)
{
    static const unsigned char iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    unsigned char tail[12];
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool whole = fseek(f, -12, SEEK_END) == 0 && fread(tail, 1, sizeof tail, f) == sizeof tail &&
                 memcmp(tail, iend, sizeof tail) == 0;
    fclose(f);
    return whole;
}

/* True when `path` now holds a whole PNG that is not the one recorded in
 * `before`: a new file, another inode, or a new modification time. */
bool written_anew(const file_id &before, const std::string &path)
{
    file_id after = file_identity(path);
    if (!after.exists || after.size == 0 || !whole_png(path))
        return false;
    if (!before.exists || before.dev != after.dev || before.ino != after.ino)
        return true;
    return before.mtime.tv_sec != after.mtime.tv_sec || before.mtime.tv_nsec != after.mtime.tv_nsec;
}

/* How the last command that rt_exec or rt_system ran ended, for a console
 * line: "convert exited 1", or "convert could not be started". */
std::string ended(const char *tool)
{
    if (rt_status < 0)
        return std::string(tool) + " could not be started";
    return std::string(tool) + " exited " + std::to_string(rt_status);
}

/* Runs one stage command with rt_system and tells whether it wrote `out`.
 * The file decides, not the exit status (which the console line of a
 * failed stage gives): ImageMagick exits 1 after a mere warning with a
 * whole new picture written (one of the distortions does), and a command that
 * exited 0 may have written nothing whole. */
bool run_stage(const std::string &cmd, const std::string &out)
{
    file_id before = file_identity(out);
    rt_system(cmd.c_str());
    return written_anew(before, out);
}

void console(const std::string &label, const std::string &value)
{
    printf("%s%s\n", label.c_str(), value.c_str());
    fflush(stdout);
}

/* Records the first reason the chain fell short; later ones only go to the
 * console. */
void note_error(const std::string &reason)
{
    if (str(app_render_error).empty())
        rt_assign(&app_render_error, reason.c_str());
}

bool has(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

} // namespace

/* The text as ImageMagick's label: reader shows it literally. On this
 * ImageMagick the reader interprets percent escapes ("%w", "%[fx:...]",
 * "%%"), backslash escapes ("\n", "\%", and a lone backslash is dropped),
 * the entities "&amp;", "&lt;" and "&gt;", a leading "@" (read the text from
 * a file) and a trailing "[...]" (a frame or size selection). Each of them
 * is turned into the escape that reads back as the typed characters. */
const char *app_label_literal(const char *label_text)
{
    std::string_view text = label_text ? label_text : "";
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    if (!out.empty() && out.front() == '@')
        out.insert(0, "\\");
    if (!out.empty() && out.back() == ']')
        out.insert(out.size() - 1, "\\");
    return rt_result(out.c_str());
}

const char *app_identify_font(const char *family)
{
    std::string name = str(family);
    std::string p1, p2;
    for (char c : name) {
        if (c != ' ' && c != '\\')
            p1 += c;
        p2 += c == ' ' ? '-' : c;
    }
    std::string p3 = p2.substr(0, p2.find(','));
    const std::string *patterns[] = {&p1, &p2, &p3};

    std::string found;
    for (long i = 0; i < app_font_count && app_fonts.items; i++) {
        std::string entry = str(app_fonts.items[i]);
        for (const std::string *p : patterns)
            if (!p->empty() && entry.find(*p) != std::string::npos)
                found += entry + "|";
    }
    if (found.empty())
        found = "+++ NOT IDENTIFIED +++|";
    found.pop_back();
    size_t bar = found.rfind('|');
    return rt_result(bar == std::string::npos ? found.c_str() : found.c_str() + bar + 1);
}

/* The font of the font-error path: FreeMonospaced when ImageMagick knows it;
 * otherwise a monospaced font that ImageMagick lists, or its first font, so
 * that "Bad Font?" can be drawn where ImageMagick has no default font. */
const char *app_fallback_font(void)
{
    std::string first, mono;
    for (long i = 0; i < app_font_count && app_fonts.items; i++) {
        std::string entry = str(app_fonts.items[i]);
        if (entry.empty())
            continue;
        if (entry == fallback_family)
            return rt_result(fallback_family);
        if (first.empty())
            first = entry;
        if (mono.empty() && has(entry, "Mono"))
            mono = entry;
    }
    return rt_result(!mono.empty() ? mono.c_str() : !first.empty() ? first.c_str() : fallback_family);
}

namespace {

/* A whole number of pixels as ImageMagick printed it (digits only). */
bool plain_whole(const std::string &v)
{
    return !v.empty() && v.size() <= 9 && v.find_first_not_of("0123456789") == std::string::npos &&
           v.find_first_not_of('0') != std::string::npos;
}

/* A positive decimal number as fx prints it: digits, optionally a point and
 * more digits ("96", "96.8"). */
bool plain_number(const std::string &v)
{
    size_t dot = v.find('.');
    std::string whole = v.substr(0, dot);
    std::string frac = dot == std::string::npos ? "1" : v.substr(dot + 1);
    return plain_whole(whole) && !frac.empty() && frac.find_first_not_of("0123456789") == std::string::npos;
}

/* The command line of the Reflection effect writing `out` (the quoted
 * output and what comes before it), or empty (with a console line) when its
 * query gave no plain numbers. One query asks for the width, the height and
 * 80 % of the height (as fx prints it: "103.2" for 129): one process, not
 * three, before the effect's own command. The crop of the mirror image
 * counts from the top of the page, so the source is made its own page
 * first (+repage): with the page offset that -trim leaves on a logo without
 * shadow the crop would miss the picture, and the logo would come out with
 * no reflection and ImageMagick's warning on the console. */
std::string reflection_command(const std::string &source, const std::string &out)
{
    std::string said = rt_chop(rt_exec(("convert " + q(source) + " -format \"%w %h %[fx:h*80/100]\" info:").c_str()));
    std::istringstream numbers(said);
    std::string w, h, r, more;
    numbers >> w >> h >> r;
    bool plain = !(numbers >> more);
    w = plain && plain_whole(w) ? w : "";
    h = !w.empty() && plain_whole(h) ? h : "";
    r = !h.empty() && plain_number(r) ? r : "";
    if (w.empty() || h.empty() || r.empty()) {
        const char *which = w.empty() ? "width" : h.empty() ? "height" : "reflection height";
        console("STAGE SKIPPED:  ", std::string("extra effect Reflection: ImageMagick gave no plain number for the ") +
                                        which + " of " + source);
        note_error(std::string("Reflection was skipped: ImageMagick gave no plain number for the ") + which);
        return "";
    }
    std::string crop = w + "x" + r + "+0+0";
    return "convert " + q(source) + " +repage \\( -size " + q(w + "x10") + " xc:none \\) \\( -clone 0 -flip -crop " +
           q(crop) + " +repage \\) \\( -clone 0 -alpha extract -flip -crop " + q(crop) + " +repage -size " +
           q(w + "x" + r) + " gradient: +level 0x50% -compose multiply -composite \\) \\( -clone 2 -clone 3 -alpha off "
           "-compose copy_opacity -composite \\) -delete 2,3 -channel rgba -alpha on -append -trim " +
           out + " 2>&1";
}

/* The command line of an extra effect, or empty when there is none. `out`
 * is the output as the command line gives it (quoted), with `finish`, when
 * not empty, the operations that come between the effect and it. */
std::string extra_command(const std::string &name, const std::string &source, const std::string &finish,
                          const std::string &out)
{
    const app_effect *e = app_find_effect(name);
    if (!e) {
        console("STAGE SKIPPED:  ", "extra effect " + name + ": no such effect");
        note_error("the extra effect \"" + name + "\" does not exist");
        return "";
    }
    std::string tail = finish.empty() ? out : finish + " " + out;
    if (e->kind == APP_EFFECT_REFLECTION)
        return reflection_command(source, tail);
    if (e->kind == APP_EFFECT_OVERLAY) {
        std::string overlay = "convert " + std::string(e->arguments) + " " + q(source) +
                              " - | composite -compose overlay " + q(source) + " - ";
        /* composite takes no further operations: they go to a convert of
         * its own, which reads the result from the pipe */
        return overlay + (finish.empty() ? out : "miff:- | convert - " + tail) + " 2>&1";
    }
    return "convert " + q(source) + " " + e->arguments + " " + tail + " 2>&1";
}

/* A stage file as the output of a stage command: always 16-bit RGBA. Left
 * to itself, ImageMagick 7 writes an image of grey pixels (black text, a
 * grey shading) as a grey PNG, reads it back as a grey image and keeps the
 * next stage grey too, so the colors of the 3D effect and the shadow were
 * lost. 16 bits are what "-depth 32" gave the colored stages before. */
std::string stage_out(const std::string &path) { return q("PNG64:" + path); }


/* The base text image: the text in the font color, on a transparent
 * background, fitted into the requested size and trimmed. An empty font
 * means ImageMagick's own default font, so -font is left out. */
std::string base_ops(const std::string &font, const std::string &text)
{
    std::string ops = "-depth 32 -interline-spacing -25 -background none -fill " + q(str(run.inputs.font_color));
    if (!font.empty())
        ops += " -font " + q(font);
    return ops + " -size " + q(str(run.size_text)) + " " + q("label:" + str(app_label_literal(text.c_str()))) +
           " -trim";
}

/* 3D on the image before it: its alpha channel negated, bordered, blurred,
 * shaded and tinted, composed over it with the chosen method. The shading
 * is stretched to full contrast with the clip points that ImageMagick 6
 * gives -normalize (0.15 % black, 0.05 % white); ImageMagick 7's
 * -normalize clips 2 % and 1 %, a harder look. */
std::string effect_3d_ops(void)
{
    return "-matte \\( +clone -channel A -separate +channel -negate -bordercolor black -border 5 -blur 0x2 "
           "-shade 120x30 -contrast-stretch 0.15%x0.05% -blur 0x1 -fill " +
           q(str(run.inputs.color_3d)) + " -tint 100 \\) -gravity center -compose " +
           q(str(run.inputs.compose_method)) + " -composite -trim";
}

/* The drop shadow of the image before it, merged under it. */
std::string shadow_ops(void)
{
    return "\\( +clone -background " + q(str(run.inputs.shadow_color)) + " -shadow " +
           q("80x4" + str(run.shadow_offset)) + " \\) +swap -background none -layers merge +repage -trim";
}

std::string base_command(const std::string &font, const std::string &text, bool join_errors)
{
    return "convert " + base_ops(font, text) + " " + stage_out(stage("tst.png")) + (join_errors ? " 2>&1" : "");
}

std::string effect_3d_command(const std::string &in, const std::string &out)
{
    return "convert -depth 32 " + q(in) + " " + effect_3d_ops() + " " + stage_out(out);
}

std::string shadow_command(const std::string &in, const std::string &out)
{
    return "convert -depth 32 " + q(in) + " " + shadow_ops() + " " + stage_out(out);
}

/* An effect the flags select: its stage file, its operations, its own
 * command line, and how it is named when it fails. */
struct effect_stage {
    std::string file, ops;
    std::string (*command)(const std::string &in, const std::string &out);
    const char *what; /* "3D effect", "shadow" */
    std::string detail;
};

/* The effects the flags select, in their order. */
std::vector<effect_stage> selected_effects(void)
{
    const app_settings_record &s = run.inputs;
    std::vector<effect_stage> stages;
    if (s.use_3d)
        stages.push_back({stage("3d-tst.png"), effect_3d_ops(), effect_3d_command, "3D effect",
                          " (" + str(s.compose_method) + ")"});
    if (s.use_shadow)
        stages.push_back(
            {stage(s.use_3d ? "shadow-3d-tst.png" : "shadow-tst.png"), shadow_ops(), shadow_command, "shadow", ""});
    return stages;
}

/* The compression of the result file that the one command writes: the
 * same pixels, depth, color type, page and chunks as ImageMagick's default
 * (level 7), about 1.5 % more bytes, in a third of the time; encoding at
 * level 7 is most of what a stage costs apart from its process. The stage
 * files before the last are read only when a later stage fails, so they
 * are compressed faster still. */
const char *const result_compression = "-define png:compression-level=5";
const char *const stage_compression = "-define png:compression-level=1";

/* Inside one convert: writes the image in hand to a stage file and goes on
 * with the image unchanged (the writer works on a copy, and may reduce
 * only the copy's depth). */
std::string keep_stage(const std::string &path) { return "\\( +clone -write " + stage_out(path) + " +delete \\)"; }

/* The font argument of the one command: the file of the face when
 * ImageMagick lists one that holds a single TrueType or OpenType face (the
 * very glyphs the name stands for, without ImageMagick's search of its font
 * tables and fontconfig's, some 10 ms), else the name: a Type 1 font reads
 * a metrics file beside its glyphs, and ImageMagick's own table picks the
 * face of a collection. */
std::string one_command_font(const std::string &im_font)
{
    std::string file = im_font.empty() ? "" : app_font_file(im_font.c_str());
    std::string ext = file.size() > 4 ? file.substr(file.size() - 4) : "";
    for (char &c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (file.empty() || file[0] != '/' || (ext != ".ttf" && ext != ".otf") || !rt_file_exists(file.c_str()))
        return im_font;
    return file;
}

/* Steps 4 to 6 in one convert: the base image and the effects the flags
 * select, each effect working on the image in memory where the staged
 * chain reads the stage file back; a second convert beside it writes the
 * stage files before the last. Before each effect the settings that
 * the stage before it left and that the effect reads (gravity, compose)
 * are put back to what a convert of its own starts with, so that every
 * stage draws exactly what its own command draws; the font is named by its
 * file where that is the same face (one_command_font). The commands write
 * drafts (app_draft_prefix); only when both said nothing (0 or 1
 * characters, as for the base image alone), ended with 0 and wrote every
 * draft whole do the drafts take the stage files' names, and true is
 * returned with the last stage in `last`.
 * Anything else (a font ImageMagick does not know, a stage that failed)
 * leaves every stage file as it was, for the staged chain, which tells the
 * font error and names the failing stage; a stage file that the result
 * link names never holds a picture of a run that did not stand. */
bool render_in_one(std::string *last)
{
    std::vector<effect_stage> effects = selected_effects();
    std::vector<std::string> files = {stage("tst.png")}, drafts;
    for (const effect_stage &e : effects)
        files.push_back(e.file);
    for (const std::string &f : files) {
        size_t slash = f.rfind('/') + 1;
        drafts.push_back(f.substr(0, slash) + app_draft_prefix + f.substr(slash));
        unlink(drafts.back().c_str());
    }
    /* the one command writes the last stage; a second, started first and
     * running beside it, draws the stages before it again and writes them,
     * which costs the first one nothing where it would cost it an encoding
     * each */
    std::string base = base_ops(one_command_font(str(run.im_font)), str(run.rendered_text));
    std::string cmd = "convert " + std::string(result_compression) + " " + base;
    std::string before = "convert " + std::string(stage_compression) + " " + base;
    for (size_t i = 0; i < effects.size(); i++) {
        cmd += " +gravity -compose over " + effects[i].ops;
        if (i + 1 < effects.size())
            before += " " + keep_stage(drafts[i]) + " +gravity -compose over " + effects[i].ops;
    }
    cmd += " " + stage_out(drafts.back()) + " 2>&1";
    before += " " + stage_out(drafts[drafts.size() - 2]) + " 2>&1";
    int started = rt_exec_start(before.c_str());
    std::string said = rt_exec(cmd.c_str());
    bool made = said.size() <= 1 && rt_status == 0;
    std::string said_before = started ? rt_exec_finish(started) : rt_exec(before.c_str());
    made = made && said_before.size() <= 1 && rt_status == 0;
    for (const std::string &d : drafts)
        made = made && whole_png(d);
    for (size_t i = 0; i < files.size() && made; i++)
        made = rename(drafts[i].c_str(), files[i].c_str()) == 0;
    for (const std::string &d : drafts)
        unlink(d.c_str()); /* what is left of a command that did not stand */
    if (made)
        *last = files.back();
    return made;
}

/* Step 6 in the staged chain: each effect its own convert reading the stage
 * before it. A stage that fails ends the effects there, and the record says
 * the logo lacks it (and every later one). Returns false when one failed;
 * `last` is the last stage written. */
bool render_effects(std::string *last)
{
    app_settings_record &s = run.inputs;
    for (const effect_stage &e : selected_effects()) {
        if (!run_stage(e.command(*last, e.file), e.file)) {
            console("STAGE FAILED:   ", e.what + e.detail + ": " + ended("convert") + ", wrote no " + e.file);
            note_error(std::string("the ") + e.what + " failed; the logo is shown without it");
            if (e.command == effect_3d_command)
                s.use_3d = 0;
            s.use_shadow = 0;
            return false;
        }
        *last = e.file;
    }
    return true;
}

/* True when the result link is a symbolic link that names `stage_file`
 * already (the last Create used the same flags): the link is a name, so it
 * names whatever file now stands there. */
bool links_to(const std::string &stage_file)
{
    char target[4096];
    ssize_t n = readlink(stage("tazra.png").c_str(), target, sizeof target);
    return n > 0 && static_cast<size_t>(n) < sizeof target && stage_file == std::string(target, static_cast<size_t>(n));
}

/* Points the result link at `stage_file`, running ln only when it names
 * another file; false (with the reason noted) when ln did not. */
bool link_result(const std::string &stage_file)
{
    if (links_to(stage_file) && rt_file_exists(stage_file.c_str()))
        return true;
    std::string out = app_link(stage_file.c_str(), stage("tazra.png").c_str(), 1);
    if (out.empty())
        return true;
    console("STAGE FAILED:   ", "result link: " + out);
    note_error("the result link could not be made: " + out);
    return false;
}

/* Why the base image failed, for the status label: ImageMagick taken
 * away after start-up shows only as the shell's "not found", which the
 * font-error path would report as a font problem. */
std::string base_failure(const std::string &otherwise)
{
    if (!*rt_exec("command -v convert"))
        return "no new logo: ImageMagick's convert cannot be found on the PATH any more";
    return otherwise;
}

/* True when the PNG at `path` is one pixel wide and high (its IHDR). */
bool one_pixel(const std::string &path)
{
    unsigned char head[24];
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool read = fread(head, 1, sizeof head, f) == sizeof head;
    fclose(f);
    static const unsigned char one[8] = {0, 0, 0, 1, 0, 0, 0, 1};
    return read && memcmp(head + 12, "IHDR", 4) == 0 && memcmp(head + 16, one, 8) == 0;
}

/* True when what convert said is about the font: it holds "font" in any
 * case, or the name of the font asked for. */
bool names_font(const std::string &said, const std::string &font)
{
    std::string lower;
    for (char c : said)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return has(lower, "font") || (!font.empty() && has(said, font.c_str()));
}

/* Step 4 and 5: the base image, with the font-error path. The font-error
 * path is taken when convert made no image (or one of nothing while it
 * complained), or when what it said names the font. Anything else it said
 * (an ImageMagick built as upstream builds it warns at every "convert"
 * that the command is deprecated) goes to the console, and the image
 * stands. */
bool render_base(void)
{
    app_logo_record &s = run;
    const std::string tst = stage("tst.png");
    file_id before = file_identity(tst);
    /* texts label: would draw wrongly go through pango: */
    if (app_draw_scripts(s, stage_out(tst).c_str())) {
        if (written_anew(before, tst))
            return true;
        console("STAGE FAILED:   ", "base text image: pango: wrote no " + tst + "; label: draws it");
        note_error("the text is drawn without shaping or fallback fonts: ImageMagick's pango: reader drew nothing");
    }
    std::string out = rt_exec(base_command(str(s.im_font), str(s.rendered_text), true).c_str());
    bool said = out.size() > 1;
    bool made = written_anew(before, tst);
    /* A font that has none of the text's letters draws nothing: -trim
     * leaves one pixel and says so. That is no image of the text. */
    if (said && made && one_pixel(tst))
        made = false;
    if (!said || (made && !names_font(out, str(s.im_font)))) {
        if (made) {
            if (said)
                console("CONVERT SAID:   ", rt_chop(out.c_str()));
            return true;
        }
        console("STAGE FAILED:   ", "base text image: " + ended("convert") + ", wrote no " + tst);
        note_error(base_failure("no new logo: ImageMagick wrote no base text image"));
        return false;
    }

    rt_assign(&app_font_error, rt_chop(out.c_str()));
    /* the excerpt runs up to and including the first "font" */
    long p = rt_instr(out.c_str(), "font", 1);
    std::string excerpt = rt_chop(out.substr(0, p ? p + 3 : 3).c_str());
    console("FONTERROR:      ", excerpt);
    rt_assign(&s.im_font, app_fallback_font());
    rt_assign(&s.rendered_text, "Bad Font?");
    if (run_stage(base_command(str(s.im_font), str(s.rendered_text), false), tst))
        return true;
    console("STAGE FAILED:   ", "base text image: " + ended("convert") + ", wrote no " + tst +
                                   ", not even with the font " + str(s.im_font));
    note_error(base_failure("no new logo: ImageMagick could draw no text (" + excerpt + ")"));
    return false;
}

} // namespace

int app_render(void)
{
    app_copy_settings(&run.inputs, &app_settings);
    rt_assign(&run.shadow_offset, app_last_logo.shadow_offset);
    rt_assign(&run.image_size, "");
    rt_assign(&app_render_error, "");
    rt_assign(&app_font_error, "");
    app_settings_record &s = run.inputs;

    /* 1. the ImageMagick font: the face the preview draws */
    std::string family = str(s.font_name);
    if (app_is_font_header(family.c_str())) {
        rt_assign(&app_render_error, app_font_header_error);
        return 0;
    }
    std::string im = app_choose_font(family.c_str());
    rt_assign(&run.im_font, im.c_str());

    /* 2. the console report */
    printf("\n%s\n", app_dashes);
    console("GTK font name:  ", family);
    console("IM font name:   ", im);
    console("Font color:     ", str(s.font_color));
    console("3Dcolor:        ", str(s.color_3d));
    console("Shadow color:   ", str(s.shadow_color));

    /* 3. size, text, shadow offset */
    std::string w = str(s.width_text), h = str(s.height_text);
    if (w.empty())
        w = rt_str(static_cast<double>(s.width));
    if (h.empty())
        h = rt_str(static_cast<double>(s.height));
    rt_assign(&run.size_text, (w + "x" + h).c_str());
    rt_assign(&run.rendered_text, s.text);
    if (const app_light *light = app_find_light(str(s.light)))
        rt_assign(&run.shadow_offset, light->offset);

    /* 4 to 6. the base image and the effects, in one command when it
     * draws them all (a text for pango: takes the staged chain); without
     * the base image there is no new logo */
    std::string last = stage("tst.png");
    bool complete = true;
    if (app_render_staged || !(s.use_3d || s.use_shadow) || app_needs_pango(run) || !render_in_one(&last)) {
        if (!render_base())
            return 0;
        last = stage("tst.png");
        complete = render_effects(&last);
    }
    if (!link_result(last))
        return 0;
    app_copy_logo(&app_last_logo, &run);

    /* 7. the extra effect works on whatever the link names now */
    if (s.use_extra) {
        std::string name = str(s.extra_effect);
        if (!complete) {
            console("STAGE SKIPPED:  ", "extra effect " + name + ": an earlier stage failed");
            app_last_logo.inputs.use_extra = 0;
            return 1;
        }
        app_render_extra(name, app_real_path(stage("tazra.png").c_str(), 1));
    }
    return 1;
}

namespace {

/* The console line and the reason of an extra effect that wrote no `out`. */
void extra_failed(const std::string &name, const std::string &out)
{
    console("STAGE FAILED:   ", "extra effect " + name + ": " + ended("ImageMagick") + ", wrote no " + out);
    note_error("the extra effect \"" + name + "\" failed; the logo is shown without it");
}

} // namespace

bool app_render_extra(const std::string &name, const std::string &source)
{
    std::string out = stage("3dex-tst.png");
    std::string cmd = extra_command(name, source, "", q(out));
    bool made = !cmd.empty() && run_stage(cmd, out);
    if (!cmd.empty() && !made)
        extra_failed(name, out);
    /* when ln fails, the link still names the effects' result */
    bool linked = made && link_result(out);
    rt_assign(&app_last_logo.inputs.extra_effect, name.c_str());
    app_last_logo.inputs.use_extra = linked;
    return linked;
}

bool app_render_extra_into(const std::string &name, const std::string &source, const std::string &finish,
                           const std::string &format, const std::string &path)
{
    unlink(path.c_str());
    std::string cmd = extra_command(name, source, finish, q(format.empty() ? path : format + ":" + path));
    if (cmd.empty())
        return false;
    rt_system(cmd.c_str());
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
        return true;
    extra_failed(name, path);
    return false;
}

namespace {

/* The size query that app_start_image_size started, and its command. Its
 * standard error is ours: nothing else is printed while it runs. */
int size_handle;
std::string size_started;

std::string size_command(void) { return "file -L " + q(stage("tazra.png")) + " | cut -d',' -f2"; }

} // namespace

void app_start_image_size(void)
{
    if (size_handle)
        rt_exec_finish(size_handle);
    size_started = size_command();
    size_handle = rt_exec_start(size_started.c_str());
}

const char *app_report_image_size(void)
{
    std::string cmd = size_command();
    bool started = size_handle && size_started == cmd;
    std::string value = rt_chop(started ? rt_exec_finish(size_handle) : rt_exec(cmd.c_str()));
    if (size_handle && !started)
        rt_exec_finish(size_handle); /* one started for another stage directory */
    size_handle = 0;
    console("Image size:     ", value);
    console(app_dashes, "");
    rt_assign(&app_last_logo.image_size, ("Image size: " + value).c_str());
    return rt_result(value.c_str());
}

void app_copy_settings(app_settings_record *to, const app_settings_record *from)
{
#define APP_COPY_TEXT(name) rt_assign(&to->name, from->name ? from->name : "");
#define APP_COPY_NUMBER(name) to->name = from->name;
    APP_SETTINGS_FIELDS(APP_COPY_TEXT, APP_COPY_NUMBER)
#undef APP_COPY_TEXT
#undef APP_COPY_NUMBER
}

void app_clear_settings(app_settings_record *record)
{
#define APP_FREE_TEXT(name) free(record->name);
#define APP_SKIP_NUMBER(name)
    APP_SETTINGS_FIELDS(APP_FREE_TEXT, APP_SKIP_NUMBER)
#undef APP_FREE_TEXT
#undef APP_SKIP_NUMBER
    *record = {};
}

void app_copy_logo(app_logo_record *to, const app_logo_record *from)
{
    app_copy_settings(&to->inputs, &from->inputs);
    for (auto field : {&app_logo_record::im_font, &app_logo_record::size_text, &app_logo_record::rendered_text,
                       &app_logo_record::shadow_offset, &app_logo_record::image_size})
        rt_assign(&(to->*field), from->*field ? from->*field : "");
}

void app_clear_logo(app_logo_record *record)
{
    app_clear_settings(&record->inputs);
    for (char *text : {record->im_font, record->size_text, record->rendered_text, record->shadow_offset,
                       record->image_size})
        free(text);
    *record = {};
}
