/* fonts.cpp - the face that draws a logo, and texts of any script.
 *
 * Start reading at app_choose_font: the toolkit draws the preview through
 * fontconfig, so the logo takes the ImageMagick font whose glyph file is
 * the file fontconfig gives for the family in its regular style. Then
 * app_pango_command: ImageMagick's label: reader draws glyph after glyph
 * from that one face, with no shaping, no right-to-left ordering and no
 * fallback faces; where a text needs any of these, its pango: reader draws
 * it through the same Pango and fontconfig as the preview. Texts label:
 * draws right keep the label: command, and so their pixels.
 *
 * Every outside value reaches the shell as one quoted word, and the text
 * reaches pango: with markup off and with the escapes of label: (the two
 * readers interpret the same sequences).
 */
#include "pipeline/fonts.h"
#include "pipeline/text.h"
#include "pipeline/pipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

char *app_font_list;
rt_text_array app_fonts;
long app_font_count;

const char *const app_font_header = N_("> Generic Font Names <");
const char *const app_generic_fonts = "Monospace\nSans\nSerif\n";

/* Each font's name and glyph file; a font without a glyph file gets a line
 * too. The sort is on the name alone, as the name list always was. */
const char *const app_font_listing_command =
    "convert -list font | awk '"
    "$1 == \"Font:\" { if (name != \"\") print name \"|\"; name = $2 } "
    "$1 == \"glyphs:\" && name != \"\" { sub(/^[ \\t]*glyphs:[ \\t]*/, \"\"); print name \"|\" $0; name = \"\" } "
    "END { if (name != \"\") print name \"|\" }' | sort -s -t'|' -k1,1 | uniq";

namespace {



/* The listed fonts with their glyph files, in the listing's order. */
std::vector<std::pair<std::string, std::string>> glyph_files;

/* The font app_choose_font chose for each family since the listing was
 * taken: fontconfig's answer and the files do not change while the program
 * runs, so each family is asked about once, not at every Create. */
std::map<std::string, std::string> chosen_fonts;

/* A family name as a fontconfig pattern element: its special characters
 * escaped with a backslash. */
std::string fc_escaped(const std::string &family)
{
    std::string out;
    for (char c : family) {
        if (c == '\\' || c == '-' || c == ':' || c == ',' || c == '=')
            out += '\\';
        out += c;
    }
    return out;
}

/* A family name as fontconfig compares names: case and blanks ignored. */
std::string fc_folded(const std::string &name)
{
    std::string out;
    for (char c : name)
        if (c != ' ')
            out += c;
    return app_lower(out);
}

/* The code points of a UTF-8 text; false when it is no valid UTF-8. */
bool code_points(const std::string &text, std::vector<unsigned> &out)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t len = app_utf8_at(text, i, &cp);
        if (len == 0)
            return false;
        out.push_back(cp);
        i += len;
    }
    return true;
}

struct range {
    unsigned first, last;
};

/* Characters label: cannot draw right: the right-to-left scripts and the
 * marks that order them, the scripts whose letters join or reorder, the
 * combining marks it would not place, the joiners and variation selectors,
 * and the flags made of two letters. */
const range complex_ranges[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0590, 0x08FF},   {0x0900, 0x0DFF},   {0x0E00, 0x0FFF},
    {0x1000, 0x109F},   {0x1100, 0x11FF},   {0x1700, 0x18AF},   {0x1900, 0x1CFF},   {0x1DC0, 0x1DFF},
    {0x200C, 0x200F},   {0x202A, 0x202E},   {0x2066, 0x2069},   {0x20D0, 0x20FF},   {0xA800, 0xABFF},
    {0xFB1D, 0xFDFF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFE70, 0xFEFF},   {0x10800, 0x10FFF},
    {0x11000, 0x11FFF}, {0x1E800, 0x1EFFF}, {0x1F1E6, 0x1F1FF}, {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF},
};

bool in(const std::vector<range> &ranges, unsigned cp)
{
    for (const range &r : ranges)
        if (cp >= r.first && cp <= r.last)
            return true;
    return false;
}

bool is_complex(unsigned cp)
{
    for (const range &r : complex_ranges)
        if (cp >= r.first && cp <= r.last)
            return true;
    return false;
}

/* Characters that need no glyph: blanks and controls. */
bool needs_no_glyph(unsigned cp) { return cp < 0x21 || (cp >= 0x7F && cp < 0xA0); }

/* The characters a font file has glyphs for, as fontconfig reads them;
 * kept for the run, since a Create asks again and again. An answer that
 * fc-query did not give whole (it failed, or named no character) is not
 * kept: the next Create asks again, rather than drawing with a face whose
 * coverage is unknown for the rest of the run. */
std::map<std::string, std::vector<range>> charsets;

/* The ranges of a charset as fontconfig prints it ("20-7e a0-17f ..."). */
std::vector<range> ranges_of(const std::string &charset)
{
    std::vector<range> ranges;
    std::istringstream words(charset);
    std::string word;
    while (words >> word) {
        size_t dash = word.find('-');
        char *end = nullptr;
        unsigned long a = strtoul(word.c_str(), &end, 16);
        unsigned long b = dash == std::string::npos ? a : strtoul(word.c_str() + dash + 1, &end, 16);
        if (b >= a && b <= 0x10FFFF)
            ranges.push_back({static_cast<unsigned>(a), static_cast<unsigned>(b)});
    }
    return ranges;
}

const std::vector<range> &charset_of(const std::string &file)
{
    std::map<std::string, std::vector<range>> &cache = charsets;
    auto it = cache.find(file);
    if (it != cache.end())
        return it->second;
    std::vector<range> ranges =
        ranges_of(rt_exec(("fc-query -i 0 -f '%{charset}' " + app_quote(file) + " 2>/dev/null").c_str()));
    bool answered = rt_status == 0;
    static const std::vector<range> unknown;
    if (!answered || ranges.empty())
        return unknown;
    return cache.emplace(file, std::move(ranges)).first->second;
}

/* "U+0041" */
std::string code_name(unsigned cp)
{
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04X", cp);
    return buf;
}

/* The leading words of both pango: commands: colors, the family and the
 * point size, markup off. */
std::string pango_command(const app_logo_record &l, const std::string &pointsize)
{
    std::string text = app_str(l.rendered_text);
    std::string markup = "false";
    if (l.inputs.letter_spacing != 0) {
        /* pango: takes no -kerning: the spacing goes in markup, in Pango's
         * units (1/1024 point, a pixel at ImageMagick's 72 dots an inch),
         * and the text's markup characters as numeric references; the
         * whole markup then takes label:'s escapes */
        std::string escaped;
        for (char c : text)
            escaped += c == '&' ? "&#38;" : c == '<' ? "&#60;" : c == '>' ? "&#62;" : std::string(1, c);
        text = "<span letter_spacing=\"" + std::to_string(l.inputs.letter_spacing * 1024) + "\">" + escaped + "</span>";
        markup = "true";
    }
    text = app_label_literal(text.c_str());
    return "convert -depth 32 -background none -fill " + app_quote(app_str(l.inputs.font_color)) + " -font " +
           app_quote(app_str(l.inputs.font_name)) + " -pointsize " + app_quote(pointsize) + " -define pango:markup=" +
           markup + " " + app_quote("pango:" + text);
}

/* A console line for what a pango: command said, and how it ended when
 * that was no plain exit. */
void pango_said(const char *what, const std::string &said)
{
    std::string line = what + std::string(rt_chop(said.c_str()));
    if (rt_status != 0)
        line += " (convert exited " + std::to_string(rt_status) + ")";
    app_say("PANGO:          ", app_shown(line, 1024));
}

/* The point size at which the text's layout fits the requested size, as
 * label: fits it: the layout measured at 100 points and scaled. Empty when
 * ImageMagick gave no plain measure (the console says what it said).
 *
 * The measure is written to fd:1, which ImageMagick closes as soon as it is
 * written, and not to info:'s own standard output, which it flushes only
 * at exit. A convert that drew through pango: can die there: it unloads
 * the pango: coder and its libraries while a font-matching thread that
 * Pango started is still running in them, the more often the busier the
 * machine, and prints "Aborted". What it wrote before that stands: the
 * line of two numbers, among whatever else it said. */
std::string fitting_pointsize(const app_logo_record &l)
{
    std::string said = rt_exec((pango_command(l, "100") + " -format '%w %h\\n' info:fd:1 2>&1").c_str());
    std::istringstream lines(said);
    std::string line, rest;
    long w = 0, h = 0;
    bool measured = false;
    while (!measured && std::getline(lines, line)) {
        std::istringstream measure(line);
        measured = measure >> w >> h && w > 0 && h > 0 && !(measure >> rest);
    }
    if (!measured) {
        pango_said("measuring the text: ", said);
        return "";
    }
    double scale = std::min(static_cast<double>(l.inputs.width) / static_cast<double>(w),
                            static_cast<double>(l.inputs.height) / static_cast<double>(h));
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f", 100.0 * scale);
    return buf;
}

} // namespace

void app_take_font_listing(const char *listing)
{
    glyph_files.clear();
    chosen_fonts.clear();
    std::string names;
    std::istringstream lines(app_str(listing));
    std::string line, last;
    while (std::getline(lines, line)) {
        size_t bar = line.find('|');
        if (bar == std::string::npos || bar == 0)
            continue;
        std::string name = line.substr(0, bar);
        glyph_files.emplace_back(name, line.substr(bar + 1));
        if (name != last)
            names += name + "|";
        last = name;
    }
    rt_assign(&app_font_list, names.c_str());
    rt_free_array(&app_fonts);
    app_font_count = rt_split(app_font_list, '|', &app_fonts);
}

std::string app_font_file(const char *im_font)
{
    std::string name = app_str(im_font);
    for (const auto &entry : glyph_files)
        if (entry.first == name && !entry.second.empty())
            return entry.second;
    return "";
}

namespace {

/* What fontconfig draws a family from in its regular style: the file and
 * the face's PostScript name; both empty when fontconfig has no such
 * family and would give its default font instead. */
struct fc_face {
    std::string file, postscript;
    bool failed = false; /* fontconfig did not answer: ask again next time */
};

/* The query of fontconfig's regular face of a family; the one that
 * app_start_face_query started (its handle and command), and the answer
 * app_finish_face_query collected, for the next query of that command. */
std::string face_command(const std::string &name)
{
    std::string pattern = fc_escaped(name) + ":weight=80:slant=0:width=100";
    return "fc-match -f '%{file}\\n%{postscriptname}\\n%{family}\\n%{charset}\\n' " + app_quote(pattern) +
           " 2>/dev/null";
}
app_early face_started;
std::string face_answer_command, face_answer;
bool face_answer_ok = false;

fc_face fc_regular(const std::string &name)
{
    if (name.empty() || app_is_font_header(name.c_str()))
        return {};
    std::string cmd = face_command(name);
    const std::string *kept = app_font_cache_get("face " + name);
    bool early = cmd == face_answer_command;
    std::string answer = kept ? *kept : early ? face_answer : std::string(rt_exec(cmd.c_str()));
    bool answered = kept || (early ? face_answer_ok : rt_status == 0);
    face_answer_command.clear();
    if (!answered)
        return {"", "", true};
    /* the cache keeps the faces of families fontconfig has, no others */
    auto known = [&](const fc_face &f) {
        if (!kept)
            app_font_cache_put("face " + name, answer);
        return f;
    };
    std::istringstream out(answer);
    fc_face face;
    std::string families, charset;
    std::getline(out, face.file);
    std::getline(out, face.postscript);
    std::getline(out, families);
    std::getline(out, charset);
    if (face.file.empty())
        return {};
    /* the face's characters come with it: no query of its own */
    std::vector<range> covered = ranges_of(charset);
    if (!covered.empty())
        charsets[face.file] = covered;
    if (("\n" + std::string(app_generic_fonts)).find("\n" + name + "\n") != std::string::npos)
        return known(face);
    std::string wanted = fc_folded(name);
    std::istringstream names(families);
    std::string one;
    while (std::getline(names, one, ','))
        if (fc_folded(rt_replace(one.c_str(), "\\-", "-")) == wanted)
            return known(face);
    return {};
}

/* The first listed ImageMagick font whose glyph file fontconfig reads as
 * the face `postscript` (the same face in another format or place), or "". */
std::string same_face(const std::string &postscript)
{
    if (postscript.empty())
        return "";
    std::istringstream lines(rt_exec("fc-list -f '%{file}|%{postscriptname}\\n' 2>/dev/null"));
    std::vector<std::string> files;
    std::string line;
    while (std::getline(lines, line)) {
        size_t bar = line.rfind('|');
        if (bar != std::string::npos && line.substr(bar + 1) == postscript)
            files.push_back(line.substr(0, bar));
    }
    for (const auto &entry : glyph_files)
        if (std::find(files.begin(), files.end(), entry.second) != files.end())
            return entry.first;
    return "";
}

} // namespace

void app_start_face_query(const char *family)
{
    app_finish_face_query();
    std::string name = app_str(family);
    if (name.empty() || app_is_font_header(name.c_str()) || app_font_cache_get("face " + name))
        return;
    face_started = app_early_start(face_command(name));
}

void app_finish_face_query(void)
{
    if (face_started.cmd.empty())
        return;
    face_answer_command = face_started.cmd;
    face_answer = app_early_finish(&face_started, true);
    face_answer_ok = rt_status == 0;
}

std::string app_fc_file(const char *family) { return fc_regular(app_str(family)).file; }

namespace {

/* The font that renders "Bad Font?" after a font error. */
const char *const fallback_family = "FreeMonospaced";

bool has(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

} // namespace

std::string app_identify_font(const char *family)
{
    std::string name = app_str(family);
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
        std::string entry = app_str(app_fonts.items[i]);
        for (const std::string *p : patterns)
            if (!p->empty() && entry.find(*p) != std::string::npos)
                found += entry + "|";
    }
    if (found.empty())
        found = "+++ NOT IDENTIFIED +++|";
    found.pop_back();
    size_t bar = found.rfind('|');
    return bar == std::string::npos ? found : found.substr(bar + 1);
}

/* never ImageMagick's default font: there may be none, and "Bad Font?"
 * must be drawn */
std::string app_fallback_font(void)
{
    std::string first, mono;
    for (long i = 0; i < app_font_count && app_fonts.items; i++) {
        std::string entry = app_str(app_fonts.items[i]);
        if (entry.empty())
            continue;
        if (entry == fallback_family)
            return fallback_family;
        if (first.empty())
            first = entry;
        if (mono.empty() && has(entry, "Mono"))
            mono = entry;
    }
    return !mono.empty() ? mono : !first.empty() ? first : fallback_family;
}

std::string app_font_argument(const std::string &im_font)
{
    std::string file = im_font.empty() ? "" : app_font_file(im_font.c_str());
    std::string ext = app_lower(file.size() > 4 ? file.substr(file.size() - 4) : "");
    if (file.empty() || file[0] != '/' || (ext != ".ttf" && ext != ".otf") || !rt_file_exists(file.c_str()))
        return im_font;
    return file;
}

namespace {

/* app_choose_font without the memory of earlier answers. */
std::string choose_font(const char *family, bool *unlisted, bool *failed)
{
    fc_face face = fc_regular(app_str(family));
    *failed = face.failed;
    *unlisted = !face.file.empty(); /* until a listed font turns out to be that face */
    if (!face.file.empty()) {
        for (const auto &entry : glyph_files)
            if (entry.second == face.file)
                return *unlisted = false, entry.first;
        std::string real_file = app_real_path_or_empty(face.file);
        for (const auto &entry : glyph_files)
            if (!real_file.empty() && !entry.second.empty() && app_real_path_or_empty(entry.second) == real_file)
                return *unlisted = false, entry.first;
        std::string same = same_face(face.postscript);
        if (!same.empty())
            return *unlisted = false, same;
    }
    std::string name = app_str(family);
    std::string im = app_identify_font(family);
    auto has = [&](const char *part) { return name.find(part) != std::string::npos; };
    if (has("cursor") || has("Fixed") || has("Helvetica") || im.size() <= 4)
        im.clear();
    return im;
}

} // namespace

std::string app_choose_font(const char *family)
{
    std::string name = app_str(family);
    auto known = chosen_fonts.find(name);
    if (known != chosen_fonts.end())
        return known->second;
    bool unlisted = false, failed = false;
    std::string im = choose_font(family, &unlisted, &failed);
    if (unlisted) {
        /* fontconfig draws the family from a face that ImageMagick did not
         * list: a font installed since the listing was taken. The listing
         * is taken again, once, before the name stands. */
        std::string relisted = rt_exec(app_font_listing_command);
        if (rt_status == 0 && !relisted.empty())
            app_font_cache_put("listing", relisted);
        app_take_font_listing(relisted.c_str());
        im = choose_font(family, &unlisted, &failed);
    }
    if (failed) /* the name rule's answer, for this time only */
        return im;
    return chosen_fonts[name] = im;
}

const char *const app_font_header_error = N_("no font is picked: the list's header row is no font");

bool app_is_font_header(const char *family)
{
    return app_str(family) == app_font_header || app_str(family) == _(app_font_header);
}

namespace {

/* True when the text of `logo` is one that label: would draw wrongly: it
 * needs shaping, or the face lacks some of its characters (those go to
 * `lacking`, each once). */
bool for_pango(const app_logo_record &logo, std::vector<unsigned> *lacking)
{
    std::string text = app_str(logo.rendered_text);
    std::string face = app_font_file(logo.im_font);
    std::vector<unsigned> cps;
    if (face.empty() || !code_points(text, cps))
        return false; /* no face to ask about, or no text pango would take */

    const std::vector<range> &covered = charset_of(face);
    bool complex = false;
    for (unsigned cp : cps) {
        complex = complex || is_complex(cp);
        /* a face fontconfig cannot read tells nothing of its coverage */
        if (!covered.empty() && !needs_no_glyph(cp) && !in(covered, cp)) {
            bool seen = false;
            for (unsigned l : *lacking)
                seen = seen || l == cp;
            if (!seen)
                lacking->push_back(cp);
        }
    }
    return complex || !lacking->empty();
}

} // namespace

bool app_needs_pango(const app_logo_record &logo)
{
    std::vector<unsigned> lacking;
    return for_pango(logo, &lacking);
}

std::string app_outline_ops(const app_logo_record &logo)
{
    const app_settings_record &s = logo.inputs;
    if (!s.use_outline)
        return "";
    /* room for the outline first: the dilated alpha would be cut at the
     * edges of the trimmed text */
    std::string width = app_quote(std::to_string(s.outline_width));
    return " -compose over -bordercolor none -border " + width +
           " \\( +clone -alpha extract -morphology Dilate " + app_quote("Disk:" + std::to_string(s.outline_width)) +
           " -background " + app_quote(app_str(s.outline_color)) + " -alpha shape \\) +swap -composite +repage";
}

std::string app_base_outline_ops(const app_logo_record &logo)
{
    return logo.inputs.use_3d ? "" : app_outline_ops(logo);
}

std::string app_pango_command(const app_logo_record &logo, const std::string &out, std::string *cmd,
                              double *pointsize)
{
    cmd->clear();
    *pointsize = -1;
    std::vector<unsigned> lacking;
    if (!for_pango(logo, &lacking))
        return "";

    std::string fitted = fitting_pointsize(logo);
    if (fitted.empty())
        return _("ImageMagick's pango: reader measured no text");
    *pointsize = strtod(fitted.c_str(), nullptr);
    /* the fitted layout, shrunk when rounding let it grow past the size;
     * trimmed inside a transparent border, as -trim takes the corners'
     * color for the background, and a glyph that fills its line to the
     * edges (a block █) would be trimmed away with it */
    std::string fit = app_str(logo.size_text) + ">";
    *cmd = pango_command(logo, fitted) + " -resize " + app_quote(fit) + " -bordercolor none -border 1 -trim +repage" +
           app_base_outline_ops(logo) + " " + out;
    return "";
}

namespace {

/* What fontconfig said of each character app_without_any_font asked
 * about: true when some installed font has it. The fonts do not change
 * while the program runs. */
std::map<unsigned, bool> any_font_has;

} // namespace

std::vector<unsigned> app_without_any_font(const std::vector<unsigned> &wanted)
{
    std::vector<unsigned> ask;
    for (unsigned cp : wanted)
        if (!any_font_has.count(cp) && std::find(ask.begin(), ask.end(), cp) == ask.end())
            ask.push_back(cp);
    if (!ask.empty()) {
        /* one fc-list for each, in one shell command, which prints
         * "hex 1" or "hex 0" for each: a shell that failed tells nothing */
        std::string cmd = "for c in";
        char buf[16];
        for (unsigned cp : ask) {
            snprintf(buf, sizeof buf, " %x", cp);
            cmd += buf;
        }
        cmd += "; do if [ -n \"$(fc-list \":charset=$c\" file | head -n 1)\" ]; then echo \"$c 1\"; "
               "else echo \"$c 0\"; fi; done";
        std::istringstream lines(rt_exec(cmd.c_str()));
        std::string hex;
        int has = 0;
        while (lines >> hex >> has)
            any_font_has[static_cast<unsigned>(strtoul(hex.c_str(), nullptr, 16))] = has != 0;
    }
    std::vector<unsigned> out;
    for (unsigned cp : wanted) {
        auto known = any_font_has.find(cp);
        if (known != any_font_has.end() && !known->second && std::find(out.begin(), out.end(), cp) == out.end())
            out.push_back(cp);
    }
    return out;
}

std::string app_draws_nothing(const app_logo_record &logo, const std::vector<unsigned> &chars)
{
    std::string text = app_str(logo.rendered_text);
    std::vector<unsigned> seen;
    std::string named;
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t len = app_utf8_at(text, i, &cp);
        if (len == 0)
            len = 1; /* no UTF-8: not a character to name */
        else if (!app_is_invisible(cp) && std::find(seen.begin(), seen.end(), cp) == seen.end() &&
                 (chars.empty() || std::find(chars.begin(), chars.end(), cp) != chars.end())) {
            seen.push_back(cp);
            if (++count <= 5)
                named += std::string(named.empty() ? "" : ", ") + "\u201C" + app_shown(text.substr(i, len)) +
                         "\u201D (" + code_name(cp) + ")";
        }
        i += len;
    }
    if (count > 5)
        named += app_fill(_(" and %s more"), {std::to_string(count - 5)});
    if (named.empty())
        named = "\u201C" + app_shown(text) + "\u201D";
    return app_fill(_("%s draws nothing for %s"), {app_shown(app_str(logo.inputs.font_name)), named});
}

std::string app_undrawable(const app_logo_record &logo)
{
    std::string text = app_str(logo.rendered_text);
    std::vector<unsigned> cps, wanted;
    if (!code_points(text, cps))
        return "";
    /* ASCII is in every font set; a character the face has is one an
     * installed font has */
    for (unsigned cp : cps)
        if (cp >= 0x80 && !app_is_invisible(cp) && std::find(wanted.begin(), wanted.end(), cp) == wanted.end())
            wanted.push_back(cp);
    if (wanted.empty())
        return "";
    std::string face = app_font_file(logo.im_font);
    if (!face.empty()) {
        const std::vector<range> &covered = charset_of(face);
        wanted.erase(std::remove_if(wanted.begin(), wanted.end(), [&](unsigned cp) { return in(covered, cp); }),
                     wanted.end());
    }
    std::vector<unsigned> nowhere = app_without_any_font(wanted);
    return nowhere.empty() ? "" : app_draws_nothing(logo, nowhere);
}

/* ---- the font listings ---------------------------------------------------- */

namespace {

const char *const family_listing = "fc-list : family | cut -d',' -f1 | sort | uniq";
app_early fonts_started, families_started;

/* The output of a listing: kept in the font cache, else collected when it
 * was started, else run now; kept in the cache when it ended well. */
std::string listing(app_early *started, const char *cmd, const char *name)
{
    if (const std::string *kept = app_font_cache_get(name))
        return *kept;
    std::string out = started->cmd == cmd ? app_early_finish(started, true) : std::string(rt_exec(cmd));
    if (rt_status == 0 && !out.empty())
        app_font_cache_put(name, out);
    return out;
}

} // namespace

void app_start_font_listings(void)
{
    if (!app_font_cache_get("listing"))
        fonts_started = app_early_start(app_font_listing_command);
    if (!app_font_cache_get("families"))
        families_started = app_early_start(family_listing);
}

void app_drop_font_listings(void)
{
    app_early_finish(&fonts_started, false);
    app_early_finish(&families_started, false);
}

void app_load_fonts(void)
{
    app_take_font_listing(listing(&fonts_started, app_font_listing_command, "listing").c_str());
}

std::string app_font_families(void)
{
    std::string listed = rt_replace(listing(&families_started, family_listing, "families").c_str(), "\\-", "-");
    std::string names;
    for (const std::string &line : rt_lines(listed))
        if (!line.empty())
            names += line + "\n";
    return names;
}

std::string app_listed_family(const std::string &name)
{
    /* the list's names, split again only when the listing changed */
    static std::string text;
    static std::vector<std::string> listed;
    std::string now = app_font_families() + app_generic_fonts;
    if (now != text) {
        text = now;
        listed.clear();
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
            if (!line.empty())
                listed.push_back(line);
    }
    std::string wanted = rt_chop(name.c_str());
    if (wanted.empty())
        return "";
    for (const std::string &family : listed)
        if (family == wanted)
            return family;
    std::string folded = fc_folded(wanted);
    for (const std::string &family : listed)
        if (fc_folded(family) == folded)
            return family;
    return "";
}

void app_know_family(const char *family)
{
    std::string im = app_choose_font(family);
    std::string file = im.empty() ? "" : app_font_file(im.c_str());
    if (!file.empty())
        charset_of(file);
}
