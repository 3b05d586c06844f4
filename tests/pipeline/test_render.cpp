/* test_render.cpp - the rendering chain against the real ImageMagick:
 * font identification, the blanking rules, the console report, the font
 * error path, the stage files and the result link of every flag
 * combination, every extra effect and compose method of choices.def,
 * the eight light arrows, and texts that ImageMagick or the shell would
 * otherwise interpret.
 *
 * Every test renders in a fresh private stage directory (the fixture) and
 * looks at the files the chain left there.
 */
#include "pipeline/pipeline.h"
#include "pipeline/fonts.h"
#include "../lib/child.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

/* Output of a shell command (standard error joined). */
std::string sh(const std::string &cmd)
{
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string trim(const std::string &s) { return rt_chop(s.c_str()); }

/* "WxH" of a readable image, or empty. */
std::string image_size(const std::string &path)
{
    std::string out = trim(sh("identify -format '%wx%h' " + app_quote(path + "[0]")));
    return out.find("identify") == std::string::npos ? out : "";
}

/* True when two images differ in size or in any pixel. */
bool images_differ(const std::string &a, const std::string &b)
{
    if (image_size(a) != image_size(b))
        return true;
    std::string ae = trim(sh("compare -metric AE " + app_quote(a) + " " + app_quote(b) + " null:"));
    return ae != "0";
}

/* The number of separate dark shapes (glyph parts) in a logo: the image on
 * white, thresholded, and counted by ImageMagick's connected components. */
long shape_count(const std::string &path)
{
    std::string out = sh("convert " + app_quote(path) +
                         " -background white -alpha remove -alpha off -colorspace gray -threshold 50% -negate "
                         "-define connected-components:verbose=true -connected-components 8 null:");
    long count = 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("gray(255)") != std::string::npos)
            count++;
    return count;
}

/* Shapes of one character drawn alone: a lone character is read literally
 * by label:, except the backslash, whose own escape is a doubled one. */
long shapes_of_char(const std::string &c, const std::string &font, const std::string &dir)
{
    std::string file = dir + "/char.png";
    std::string text = c == "\\" ? "\\\\" : c;
    sh("convert -background none -fill black -font " + app_quote(font) + " -pointsize 120 " + app_quote("label:" + text) + " " +
       app_quote(file));
    return shape_count(file);
}

/* The shapes a text must show when every character is drawn as typed. */
long shapes_of_text(const std::string &text, const std::string &font, const std::string &dir);

/* The characters (UTF-8 sequences) of a text, blanks left out. */
std::vector<std::string> characters(const std::string &text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        if (text[i] != ' ')
            out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

long shapes_of_text(const std::string &text, const std::string &font, const std::string &dir)
{
    long n = 0;
    for (const std::string &c : characters(text))
        n += shapes_of_char(c, font, dir);
    return n;
}

struct file_state {
    bool exists;
    ino_t ino;
    struct timespec mtime;
};

file_state state_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return {false, 0, {}};
    return {true, st.st_ino, st.st_mtim};
}

bool changed(const file_state &before, const std::string &path)
{
    file_state after = state_of(path);
    return after.exists && (!before.exists || after.ino != before.ino || after.mtime.tv_sec != before.mtime.tv_sec ||
                            after.mtime.tv_nsec != before.mtime.tv_nsec);
}

void set(char **field, const std::string &value) { rt_assign(field, value.c_str()); }

/* A fresh stage directory, ImageMagick's real font list and the window's
 * default settings for every test. */
class Pipeline : public ::testing::Test {
protected:
    std::string scratch;

    void SetUp() override
    {
        char templ[] = "/tmp/tazra-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        scratch = templ;
        /* a font cache of this test's own, read anew: tests change the
         * variables the fonts come from */
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        app_font_cache_forget();
        ASSERT_EQ(app_work_open(), "");
        app_load_fonts();
        ASSERT_GT(app_font_count, 1) << "ImageMagick lists no fonts";
        app_settings_record &s = app_settings;
        set(&s.font_name, "DejaVu Sans");
        s.width = 400;
        s.height = 250;
        set(&s.width_text, "400");
        set(&s.height_text, "250");
        set(&s.text, "Tazra");
        set(&s.light, "←");
        set(&s.compose_method, "atop");
        set(&s.extra_effect, "Shade Left");
        s.use_3d = s.use_shadow = 1;
        s.use_extra = 0;
        set(&s.font_color, "#000000");
        set(&s.color_3d, "#000000");
        set(&s.shadow_color, "#000000");
        s.use_outline = 0;
        s.outline_width = 2;
        s.letter_spacing = 0;
        reason.clear();
        app_clear_logo(&app_last_logo);
    }

    void TearDown() override
    {
        app_font_cache_forget(); /* this test's cache is not written at exit */
        sh("rm -rf " + app_quote(app_stage_dir) + " " + app_quote(scratch));
        unsetenv("MAGICK_CONFIGURE_PATH");
    }

    /* Why the last render made no logo, or what the logo it made lacks. */
    std::string reason;

    /* How render() runs the chain: the window's defaults. */
    app_render_options options;

    std::string stage(const char *name) { return app_stage_path(name); }
    std::string link_target() { return trim(sh("readlink " + app_quote(stage("tazra.png")))); }

    /* Renders and returns what went to standard output. */
    std::string render(int *result = nullptr)
    {
        std::string why;
        std::string out = capture_stdout([&] { why = app_render(app_settings, options, &app_last_logo); });
        reason = why.empty() ? app_str(app_last_logo.note) : why;
        if (result)
            *result = why.empty();
        return out;
    }

    /* A default font for ImageMagick (it has none on a machine without the
     * Ghostscript fonts), so that leaving -font out can be seen to work. */
    void give_imagemagick_a_default_font()
    {
        std::ofstream(scratch + "/type.xml")
            << "<?xml version=\"1.0\"?>\n<typemap>\n"
               "<type name=\"Helvetica\" fullname=\"Helvetica\" family=\"Helvetica\" style=\"Normal\" "
               "stretch=\"Normal\" weight=\"400\" glyphs=\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\"/>\n"
               "</typemap>\n";
        setenv("MAGICK_CONFIGURE_PATH", scratch.c_str(), 1);
    }
};

/* ---- font identification ------------------------------------------------ */

struct identify_case {
    const char *list; /* the font listing's output */
    const char *family;
    const char *expected;
};

class Identify : public ::testing::TestWithParam<identify_case> {};

TEST_P(Identify, PicksTheLastMatchingEntry)
{
    const identify_case &c = GetParam();
    rt_assign(&app_font_list, c.list);
    app_font_count = rt_split(app_font_list, '|', &app_fonts);
    EXPECT_EQ(app_identify_font(c.family), c.expected) << "family " << c.family << " in " << c.list;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Identify,
    ::testing::Values(
        identify_case{"DejaVu-Sans|DejaVu-Sans-Bold|", "DejaVu Sans", "DejaVu-Sans-Bold"},
        /* the last match wins, whatever comes between */
        identify_case{"DejaVu-Sans|FreeMono|DejaVu-Sans-Mono|FreeSans|", "DejaVu Sans", "DejaVu-Sans-Mono"},
        /* pattern 1: blanks and backslashes removed */
        identify_case{"Foo-Bar|FreeSans|URWGothic-Book|", "URW Gothic", "URWGothic-Book"},
        identify_case{"Foo-Bar|Baz|", "Foo\\-Bar", "Foo-Bar"},
        /* pattern 3: the part before the first comma */
        identify_case{"Other|DejaVu-Sans|Zeta|", "DejaVu Sans,DejaVu Sans Condensed",
                      "DejaVu-Sans"},
        /* a leading comma gives an empty pattern 3, which matches nothing */
        identify_case{"Alpha|Beta|", ",Beta", "+++ NOT IDENTIFIED +++"},
        /* case-sensitive */
        identify_case{"dejavu-sans|", "DejaVu Sans", "+++ NOT IDENTIFIED +++"},
        identify_case{"DejaVu-Sans|", "No Such Family", "+++ NOT IDENTIFIED +++"},
        identify_case{"", "DejaVu Sans", "+++ NOT IDENTIFIED +++"},
        identify_case{"DejaVu-Sans|", "", "+++ NOT IDENTIFIED +++"}));

/* ---- blanking, report, font errors -------------------------------------- */

TEST_F(Pipeline, ReportHasTheSixLinesOfTheCreateReport)
{
    set(&app_settings.font_color, "#112233");
    set(&app_settings.color_3d, "#445566");
    set(&app_settings.shadow_color, "#778899");
    std::string out = render();
    /* the face fontconfig, and so the preview, draws DejaVu Sans from */
    std::string expected = "\n" + std::string(50, '-') + "\nGTK font name:  DejaVu Sans\nIM font name:   DejaVu-Sans" +
                           "\nFont color:     #112233\n3Dcolor:        #445566\nShadow color:   #778899\n";
    EXPECT_EQ(out.substr(0, expected.size()), expected);

    std::string size;
    std::string tail = capture_stdout([&] { size = app_report_image_size(options, &app_last_logo); });
    EXPECT_EQ(size, trim(sh("file -L " + app_quote(stage("tazra.png")) + " | cut -d',' -f2")));
    EXPECT_NE(size.find(" x "), std::string::npos) << size;
    EXPECT_EQ(tail, "Image size:     " + size + "\n" + std::string(50, '-') + "\n");
    EXPECT_EQ(std::string(app_last_logo.image_size), "Image size: " + size);
}

struct blank_case {
    const char *family;
    bool blank;
};

class Blanking : public Pipeline, public ::testing::WithParamInterface<blank_case> {};

TEST_P(Blanking, BlankedFamiliesUseImageMagicksDefaultFont)
{
    give_imagemagick_a_default_font();
    /* a list in which every family below is found, one of them only as a
     * name of four characters, and whose fonts have no glyph files: the
     * name rule chooses (fontconfig knows none of the blanked families, so
     * no listing is taken again for them) */
    app_take_font_listing("DejaVu-Sans|\nNimbus-Helvetica-Sans|\nMisc-Fixed-Wide|\nX-cursor-Font|\nXyzw|\n");
    set(&app_settings.font_name, GetParam().family);
    app_settings.use_3d = app_settings.use_shadow = 0;
    int made = 0;
    std::string out = render(&made);
    EXPECT_EQ(made, 1) << out;
    if (GetParam().blank) {
        EXPECT_STREQ(app_last_logo.im_font, "");
        EXPECT_NE(out.find("\nIM font name:   \n"), std::string::npos) << out;
    } else {
        EXPECT_GT(strlen(app_last_logo.im_font), 4u);
    }
    /* no font error for a font the program itself chose to blank */
    EXPECT_EQ(out.find("FONTERROR"), std::string::npos) << out;
    EXPECT_STREQ(app_last_logo.rendered_text, "Tazra");
}

INSTANTIATE_TEST_SUITE_P(Table, Blanking,
                         ::testing::Values(blank_case{"Nimbus Helvetica Sans", true},
                                           blank_case{"Misc Fixed Wide", true}, blank_case{"X cursor Font", true},
                                           blank_case{"Xyzw", true}, blank_case{"DejaVu Sans", false}));

TEST_F(Pipeline, AFamilyImageMagickLacksRendersBadFont)
{
    set(&app_settings.font_name, "Nonexistent Family");
    app_settings.use_3d = app_settings.use_shadow = 0;
    std::string direct = sh("convert -font '+++ NOT IDENTIFIED +++' label:x null:");
    int made = 0;
    std::string out = render(&made);
    EXPECT_EQ(made, 1) << out;
    EXPECT_STREQ(app_last_logo.rendered_text, "Bad Font?");
    EXPECT_EQ(app_str(app_last_logo.im_font), app_fallback_font());
    /* the excerpt: ImageMagick's message up to and including "font" */
    size_t at = out.find("FONTERROR:      ");
    ASSERT_NE(at, std::string::npos) << out;
    std::string excerpt = out.substr(at + 16, out.find('\n', at) - at - 16);
    EXPECT_GE(excerpt.size(), 4u);
    EXPECT_EQ(excerpt.substr(excerpt.size() - 4), "font");
    EXPECT_EQ(direct.substr(0, excerpt.size()), excerpt);
    EXPECT_EQ(link_target(), stage("tst.png"));
    /* the fallback font really drew "Bad Font?" */
    EXPECT_EQ(shape_count(stage("tst.png")), shapes_of_text("Bad Font?", app_last_logo.im_font, scratch));
}

/* Tools that run the real convert and add a fault of their own: a stray
 * output character, or a refusal of one kind of command. */
class Faults : public Pipeline {
protected:
    void wrap_convert(const std::string &body)
    {
        std::string bin = scratch + "/bin";
        mkdir(bin.c_str(), 0755);
        std::ofstream(bin + "/convert") << "#!/bin/sh\n" << body << "\n";
        chmod((bin + "/convert").c_str(), 0755);
        saved_path = getenv("PATH");
        setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    }
    void TearDown() override
    {
        if (!saved_path.empty())
            setenv("PATH", saved_path.c_str(), 1);
        Pipeline::TearDown();
    }
    std::string saved_path;
};

/* What convert says while it draws the base image, and whether that is a
 * font error: only when it made no image, or when what it said names the
 * font. An image of nothing (one pixel) is no logo: refused, naming the
 * family and the text. Anything else goes to the console and the typed
 * text stands. */
enum said_outcome { said_drawn, said_font_error, said_refused };
struct said_case {
    const char *what;
    const char *convert; /* the stand-in's body; $MARK is a file of the test's own */
    said_outcome outcome;
    const char *console; /* a line the console must hold, or null */
};

class Said : public Faults, public ::testing::WithParamInterface<said_case> {};

TEST_P(Said, OnlyAMissingImageOrAWordOnTheFontIsAFontError)
{
    const said_case &c = GetParam();
    setenv("MARK", (scratch + "/mark").c_str(), 1);
    wrap_convert(c.convert);
    app_settings.use_3d = app_settings.use_shadow = 0;
    int made = 0;
    std::string out = render(&made);
    unsetenv("MARK");
    EXPECT_EQ(made, c.outcome != said_refused) << out;
    if (c.console) {
        EXPECT_NE(out.find(c.console), std::string::npos) << out;
    }
    if (c.outcome == said_refused) {
        EXPECT_EQ(reason, "DejaVu Sans draws nothing for \u201CT\u201D (U+0054), \u201Ca\u201D (U+0061), "
                          "\u201Cz\u201D (U+007A), \u201Cr\u201D (U+0072)");
        EXPECT_EQ(out.find("FONTERROR"), std::string::npos) << out;
        EXPECT_FALSE(rt_file_exists(stage("tst.png").c_str())) << "a base image of nothing was kept";
        return;
    }
    if (c.outcome == said_font_error) {
        EXPECT_NE(out.find("FONTERROR:      "), std::string::npos) << out;
        EXPECT_STREQ(app_last_logo.rendered_text, "Bad Font?");
        return;
    }
    EXPECT_EQ(out.find("FONTERROR"), std::string::npos) << out;
    EXPECT_STREQ(app_last_logo.rendered_text, "Tazra");
    EXPECT_STREQ(app_last_logo.im_font, "DejaVu-Sans");
    /* the typed text was really drawn */
    EXPECT_EQ(shape_count(stage("tst.png")), shapes_of_text("Tazra", app_last_logo.im_font, scratch));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Said,
    ::testing::Values(
        said_case{"one character", "/usr/bin/convert \"$@\"; status=$?; printf x; exit $status", said_drawn, nullptr},
        said_case{"two characters after the image", "/usr/bin/convert \"$@\"; status=$?; printf xy; exit $status",
                  said_drawn, "CONVERT SAID:   xy\n"},
        said_case{"upstream ImageMagick 7's deprecation warning",
                  "echo 'WARNING: The convert command is deprecated in IMv7, use \"magick\" instead of \"convert\" "
                  "or \"magick convert\"' >&2\nexec /usr/bin/convert \"$@\"",
                  said_drawn, "CONVERT SAID:   WARNING: The convert command is deprecated in IMv7"},
        said_case{"a word on the font in another case",
                  "/usr/bin/convert \"$@\"; status=$?; echo 'convert: unable to read Font' >&2; exit $status", said_font_error,
                  "FONTERROR:      con\n"},
        said_case{"the name of the font",
                  "font=; for a; do [ \"$prev\" = -font ] && font=$a; prev=$a; done\n"
                  "/usr/bin/convert \"$@\"; status=$?; echo \"convert: no glyphs in $font\" >&2; exit $status",
                  said_font_error, "FONTERROR:      con\n"},
        said_case{"an image of nothing, with a complaint",
                  "for a; do last=$a; done\n"
                  "if [ ! -e \"$MARK\" ]; then : >\"$MARK\"; /usr/bin/convert -size 1x1 xc:none \"$last\"; "
                  "echo 'convert: geometry does not contain image' >&2; exit 0; fi\nexec /usr/bin/convert \"$@\"",
                  said_refused, "STAGE FAILED:   base text image: one pixel, no ink of the text"},
        said_case{"an image of nothing, without a word",
                  "for a; do last=$a; done\n"
                  "if [ ! -e \"$MARK\" ]; then : >\"$MARK\"; /usr/bin/convert -size 1x1 xc:none \"$last\"; "
                  "exit 0; fi\nexec /usr/bin/convert \"$@\"",
                  said_refused, "STAGE FAILED:   base text image: one pixel, no ink of the text"},
        said_case{"no image, whatever it said",
                  "if [ ! -e \"$MARK\" ]; then : >\"$MARK\"; echo 'convert: cache resources exhausted' >&2; exit 1; "
                  "fi\nexec /usr/bin/convert \"$@\"",
                  said_font_error, "FONTERROR:      con"}),
    [](const ::testing::TestParamInfo<said_case> &info) {
        std::string name;
        for (const char *p = info.param.what; *p; p++)
            if (isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

/* One check of the base image on every route it can take: label:, pango:,
 * the staged chain and the one command (which writes the logo alone in
 * tazra-render, the stage files too in the window). The stand-in convert
 * draws one transparent pixel and says nothing, as an ImageMagick might
 * for a face whose glyphs are empty; no route may pass that off as a
 * logo. */
struct no_ink_case {
    const char *what, *text;
    int effects, keeps_stages; /* 3D and shadow on; app_render_options.keeps_stages */
    const char *reason;
};

class NoInk : public Faults, public ::testing::WithParamInterface<no_ink_case> {};

TEST_P(NoInk, IsRefusedOnEveryRoute)
{
    const no_ink_case &c = GetParam();
    if (std::string(c.text).find("\u4F60") != std::string::npos && trim(sh("fc-list ':charset=4f60' file")).empty())
        GTEST_SKIP() << "no installed font has \u4F60";
    int made = 0;
    render(&made);
    ASSERT_EQ(made, 1);
    std::string good = link_target();
    /* the pango: reader's measure (info:fd:1) stays real, every drawing is one pixel of nothing */
    wrap_convert("case \"$*\" in *info:fd:1*) exec /usr/bin/convert \"$@\";; esac\n"
                 "for a; do last=$a; done\n/usr/bin/convert -size 1x1 xc:none \"$last\"");
    app_settings.use_3d = app_settings.use_shadow = c.effects;
    options.keeps_stages = c.keeps_stages;
    set(&app_settings.text, c.text);
    std::string out = render(&made);
    EXPECT_EQ(made, 0) << out;
    EXPECT_EQ(reason, c.reason) << out;
    EXPECT_EQ(link_target(), good) << "the link names a logo of nothing";
    EXPECT_NE(out.find("STAGE FAILED:   base text image: one pixel, no ink of the text"), std::string::npos) << out;
    EXPECT_EQ(out.find("FONTERROR"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoInk,
    ::testing::Values(
        no_ink_case{"label", "Tazra", 0, 1,
                    "DejaVu Sans draws nothing for \u201CT\u201D (U+0054), \u201Ca\u201D (U+0061), \u201Cz\u201D (U+007A), "
                    "\u201Cr\u201D (U+0072)"},
        no_ink_case{"the one command with its stages", "Tazra", 1, 1,
                    "DejaVu Sans draws nothing for \u201CT\u201D (U+0054), \u201Ca\u201D (U+0061), \u201Cz\u201D (U+007A), "
                    "\u201Cr\u201D (U+0072)"},
        no_ink_case{"the one command alone", "Tazra", 1, 0,
                    "DejaVu Sans draws nothing for \u201CT\u201D (U+0054), \u201Ca\u201D (U+0061), \u201Cz\u201D (U+007A), "
                    "\u201Cr\u201D (U+0072)"},
        no_ink_case{"pango", "Ta \u4F60\u597D", 0, 1,
                    "DejaVu Sans draws nothing for \u201CT\u201D (U+0054), \u201Ca\u201D (U+0061), \u201C\u4F60\u201D (U+4F60), "
                    "\u201C\u597D\u201D (U+597D)"},
        no_ink_case{"pango with the effects", "Tazra 1234 \u4F60", 1, 0,
                    "DejaVu Sans draws nothing for \u201CT\u201D (U+0054), \u201Ca\u201D (U+0061), \u201Cz\u201D (U+007A), "
                    "\u201Cr\u201D (U+0072), \u201C1\u201D (U+0031) and 4 more"}),
    [](const ::testing::TestParamInfo<no_ink_case> &info) {
        std::string name;
        for (const char *p = info.param.what; *p; p++)
            if (isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

/* Blank texts of every kind are refused before anything runs, with the one
 * message; a visible character among them is a text. */
TEST_F(Pipeline, BlankTextsOfEveryKindAreRefused)
{
    const char *blank[] = {"", " \t\r\n\v\f", "\u3000", "\u200B", "\u00A0\u00A0", "\u202F\u2007", "\u200C\u200D",
                           "\u2060", "\uFEFF", "\u2028 \u205F", "\u00AD\u180E"};
    for (const char *text : blank) {
        EXPECT_TRUE(app_is_blank_text(text)) << app_shown(text);
        set(&app_settings.text, text);
        int made = 1;
        std::string out = render(&made);
        EXPECT_EQ(made, 0) << app_shown(text);
        EXPECT_EQ(reason, app_blank_text_message) << app_shown(text);
        EXPECT_EQ(out, "") << "a blank text ran the chain: " << app_shown(text);
    }
    for (const char *text : {"\u3000x", ".", "\u200B\u2588", "\xFF", "\u1680"})
        EXPECT_FALSE(app_is_blank_text(text)) << app_shown(text);
}

/* A character that no installed font has is refused, named, before any
 * command draws; a character the family lacks and another font has is
 * drawn. */
TEST_F(Pipeline, ACharacterNoFontHasIsRefusedByName)
{
    ASSERT_TRUE(trim(sh("fc-list ':charset=10fffd' file")).empty()) << "a font has U+10FFFD";
    set(&app_settings.text, "Tazra \U0010FFFD");
    int made = 1;
    std::string out = render(&made);
    EXPECT_EQ(made, 0) << out;
    EXPECT_EQ(reason, "DejaVu Sans draws nothing for \u201C\U0010FFFD\u201D (U+10FFFD)");
    EXPECT_FALSE(rt_file_exists(stage("tst.png").c_str())) << "a base image was drawn";
}

/* A stage that fails after the base image names its cause in the note. */
TEST_F(Faults, AFailedEffectNamesItsCause)
{
    wrap_convert("case \"$*\" in *-shade*) echo 'convert: unable to shade image' >&2; exit 1;; esac\n"
                 "exec /usr/bin/convert \"$@\"");
    int made = 0;
    std::string out = render(&made);
    EXPECT_EQ(made, 1) << out;
    EXPECT_EQ(reason, std::string("the 3D effect failed: ImageMagick says \"unable to shade image\"") + app_shown_without);
    EXPECT_EQ(app_note_as_failure(reason), "the 3D effect failed: ImageMagick says \"unable to shade image\"");
}

TEST_F(Faults, BaseImageThatFailsTwiceKeepsTheLastGoodLogo)
{
    int made = 0;
    render(&made);
    ASSERT_EQ(made, 1);
    std::string good = link_target();
    /* now convert refuses every label */
    wrap_convert("case \"$*\" in *label:*) echo 'convert: no font for you' >&2; exit 1;; esac\n"
                 "exec /usr/bin/convert \"$@\"");
    std::string out = render(&made);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(link_target(), good);
    EXPECT_NE(out.find("STAGE FAILED:   base text image"), std::string::npos) << out;
    EXPECT_NE(reason, "");
}

TEST_F(Faults, AFailedStageNeverPassesOffAnOlderFile)
{
    int made = 0;
    render(&made); /* leaves tst, 3d-tst and shadow-3d-tst behind */
    ASSERT_EQ(made, 1);
    /* the shadow command fails now: the link must name the new 3D stage,
     * not the old shadow file */
    wrap_convert("case \"$*\" in *-shadow*) exit 1;; esac\nexec /usr/bin/convert \"$@\"");
    set(&app_settings.text, "Other");
    std::string out = render(&made);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(link_target(), stage("3d-tst.png"));
    EXPECT_NE(out.find("STAGE FAILED:   shadow: convert exited 1, wrote no " + stage("shadow-3d-tst.png")),
              std::string::npos)
        << out;
    EXPECT_EQ(app_last_logo.inputs.use_shadow, 0) << "the record says the logo has no shadow";
    EXPECT_EQ(app_last_logo.inputs.use_3d, 1);
    EXPECT_NE(reason, "");
}

/* The one command wrote every stage but said something, and then the
 * staged chain made no logo at all: the logo on display stays what the
 * link names, byte for byte (Save copies that file). */
TEST_F(Faults, AOneCommandRunThatDidNotStandLeavesTheLinkedLogo)
{
    int made = 0;
    render(&made);
    ASSERT_EQ(made, 1);
    std::string good = link_target(), bytes = trim(sh("md5sum < " + app_quote(good)));
    wrap_convert("case \"$*\" in *label:*)\n"
                 "  case \"$*\" in *+gravity*) /usr/bin/convert \"$@\";; esac\n"
                 "  echo 'convert: no font for you' >&2; exit 1;;\n"
                 "esac\nexec /usr/bin/convert \"$@\"");
    set(&app_settings.text, "Other");
    std::string out = render(&made);
    EXPECT_EQ(made, 0) << out;
    EXPECT_EQ(link_target(), good);
    EXPECT_EQ(trim(sh("md5sum < " + app_quote(good))), bytes) << "the linked stage file holds another picture now";
    EXPECT_EQ(trim(sh("ls " + app_quote(app_stage_dir) + " | grep -c draft")), "0") << "drafts were left behind";
}

/* Reflection sizes its gap, its mirror image and their gradient from its
 * source inside its one command: the same picture as the mirror image
 * built from the sizes ImageMagick gives for that source (the width, the
 * height and 80 % of it, a height such as 96.8 cropped as -crop rounds
 * it), at sizes whose reflection heights come out whole and fractional
 * (80 % of a height that is no multiple of 5 has a fraction). */
struct reflection_case {
    long width, height;
    int use_shadow;
};

class ReflectionSizes : public Pipeline, public ::testing::WithParamInterface<reflection_case> {};

TEST_P(ReflectionSizes, AreThoseOfItsSource)
{
    const reflection_case &c = GetParam();
    app_settings_record &s = app_settings;
    s.use_shadow = c.use_shadow;
    s.use_extra = 1;
    set(&s.extra_effect, "Reflection");
    s.width = c.width;
    s.height = c.height;
    set(&s.width_text, std::to_string(c.width));
    set(&s.height_text, std::to_string(c.height));
    int made = 0;
    std::string out = render(&made);
    ASSERT_EQ(made, 1) << out;
    ASSERT_EQ(link_target(), stage("3dex-tst.png")) << out;
    std::string source = stage(c.use_shadow ? "shadow-3d-tst.png" : "3d-tst.png");
    std::istringstream sizes(sh("convert " + app_quote(source) + " -format '%w %h %[fx:h*80/100]' info:"));
    std::string w, h, r;
    sizes >> w >> h >> r;
    ASSERT_FALSE(r.empty()) << "no sizes for " << source;
    std::string crop = w + "x" + r + "+0+0", want = scratch + "/reflection.png";
    sh("convert " + app_quote(source) + " +repage \\( -size " + w + "x10 xc:none \\) \\( -clone 0 -flip -crop " + crop +
       " +repage \\) \\( -clone 0 -alpha extract -flip -crop " + crop + " +repage -size " + w + "x" + r +
       " gradient: +level 0x50% -compose multiply -composite \\) \\( -clone 2 -clone 3 -alpha off -compose "
       "copy_opacity -composite \\) -delete 2,3 -channel rgba -alpha on -append -trim +repage PNG64:" +
       app_quote(want));
    std::string got = stage("3dex-tst.png");
    EXPECT_EQ(image_size(got), image_size(want)) << "reflection height " << r;
    EXPECT_EQ(trim(sh("compare -metric AE " + app_quote(got) + " " + app_quote(want) + " null: 2>&1")), "0")
        << "reflection height " << r;
}

INSTANTIATE_TEST_SUITE_P(Table, ReflectionSizes,
                         ::testing::Values(reflection_case{48, 48, 1}, reflection_case{131, 97, 0},
                                           reflection_case{400, 250, 1}, reflection_case{413, 129, 0},
                                           reflection_case{800, 800, 1}),
                         [](const ::testing::TestParamInfo<reflection_case> &info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    (info.param.use_shadow ? "_shadow" : "_no_shadow");
                         });

/* ---- stages and the link ------------------------------------------------- */

struct flags_case {
    int use_3d, use_shadow;
    std::vector<const char *> written; /* stage files this run must write */
    const char *last;
};

class Stages : public Pipeline, public ::testing::WithParamInterface<flags_case> {};

TEST_P(Stages, WriteTheirFilesAndLinkTheLast)
{
    const char *all[] = {"tst.png", "3d-tst.png", "shadow-tst.png", "shadow-3d-tst.png", "3dex-tst.png"};
    /* stale files of an earlier run stand in every stage's place */
    for (const char *name : all)
        std::ofstream(stage(name)) << "stale";
    std::vector<file_state> before;
    for (const char *name : all)
        before.push_back(state_of(stage(name)));

    app_settings.use_3d = GetParam().use_3d;
    app_settings.use_shadow = GetParam().use_shadow;
    int made = 0;
    std::string out = render(&made);
    ASSERT_EQ(made, 1) << out;
    EXPECT_EQ(link_target(), stage(GetParam().last));
    for (size_t i = 0; i < std::size(all); i++) {
        bool wanted = false;
        for (const char *w : GetParam().written)
            wanted = wanted || std::string(w) == all[i];
        EXPECT_EQ(changed(before[i], stage(all[i])), wanted) << all[i];
        if (wanted) {
            EXPECT_NE(image_size(stage(all[i])), "") << all[i];
        }
    }
    EXPECT_EQ(reason, "");
}

INSTANTIATE_TEST_SUITE_P(Table, Stages,
                         ::testing::Values(flags_case{1, 1, {"tst.png", "3d-tst.png", "shadow-3d-tst.png"},
                                                      "shadow-3d-tst.png"},
                                           flags_case{1, 0, {"tst.png", "3d-tst.png"}, "3d-tst.png"},
                                           flags_case{0, 1, {"tst.png", "shadow-tst.png"}, "shadow-tst.png"},
                                           flags_case{0, 0, {"tst.png"}, "tst.png"}));

TEST_F(Pipeline, ExtraEffectWorksOnTheShadowAndThreeDResult)
{
    app_settings.use_extra = 1;
    set(&app_settings.extra_effect, "Reflection");
    int made = 0;
    std::string out = render(&made);
    ASSERT_EQ(made, 1) << out;
    EXPECT_EQ(link_target(), stage("3dex-tst.png"));
    /* the reflection keeps the width of its source: the shadowed 3D logo,
     * which the shadow made wider than the plain text */
    std::string source = image_size(stage("shadow-3d-tst.png"));
    std::string plain = image_size(stage("tst.png"));
    std::string result = image_size(stage("3dex-tst.png"));
    ASSERT_NE(source, plain);
    EXPECT_EQ(result.substr(0, result.find('x')), source.substr(0, source.find('x')));
    EXPECT_GT(std::stol(result.substr(result.find('x') + 1)), std::stol(source.substr(source.find('x') + 1)));
}

/* The outline shows in its own color around the letters whatever the 3D
 * effect's compose method paints over the font color (atop paints all of
 * it), with the 3D effect off too, through pango: as well; without it the
 * logo has no such color at all. */
TEST_F(Pipeline, TheOutlineShowsInItsColorWithEveryComposeMethod)
{
    set(&app_settings.font_color, "#3366CC");
    set(&app_settings.color_3d, "#CCCC00");
    set(&app_settings.outline_color, "#FF0000");
    app_settings.outline_width = 3;
    /* the share of the logo's pixels that are the outline's red */
    auto red_share = [&] {
        return std::stod(sh("convert " + app_quote(stage("tazra.png")) +
                            " -alpha off -fuzz 6% -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' "
                            "-format '%[fx:mean]' info:"));
    };
    struct outline_case {
        std::string compose, text;
        int use_3d, use_outline;
    };
    std::vector<outline_case> cases;
    for (int i = 0; i < app_compose_count; i++)
        cases.push_back({app_compose_methods[i], "Tazra", 1, 1});
    cases.push_back({"atop", "Tazra", 0, 1});
    cases.push_back({"atop", "Tazra \u4F60\u597D", 1, 1}); /* a character for pango: */
    cases.push_back({"atop", "Tazra", 1, 0});
    for (const outline_case &c : cases) {
        set(&app_settings.compose_method, c.compose.c_str());
        set(&app_settings.text, c.text.c_str());
        app_settings.use_3d = c.use_3d;
        app_settings.use_outline = c.use_outline;
        int made = 0;
        std::string out = render(&made);
        ASSERT_EQ(made, 1) << out;
        double share = red_share();
        if (c.use_outline) {
            EXPECT_GT(share, 0.02) << c.compose << ", 3D " << c.use_3d << ", " << c.text;
        } else {
            EXPECT_LT(share, 0.001) << "no outline";
        }
    }
}

/* Letter spacing widens the text, and the text still fits the requested
 * size: label: fits it with the spacing, and pango: is measured with it. */
TEST_F(Pipeline, LetterSpacingWidensTheTextWithinTheRequestedSize)
{
    app_settings.use_3d = app_settings.use_shadow = 0;
    set(&app_settings.width_text, "800");
    set(&app_settings.height_text, "300");
    app_settings.width = 800;
    app_settings.height = 300;
    for (const char *text : {"Tazra Logo", "Tazra Logo \u4F60\u597D"}) {
        set(&app_settings.text, text);
        std::vector<long> widths, heights;
        for (long spacing : {0L, 30L}) {
            app_settings.letter_spacing = spacing;
            int made = 0;
            std::string out = render(&made);
            ASSERT_EQ(made, 1) << out;
            std::string size = image_size(stage("tst.png"));
            widths.push_back(std::stol(size.substr(0, size.find('x'))));
            heights.push_back(std::stol(size.substr(size.find('x') + 1)));
            EXPECT_LE(widths.back(), 800) << text << ", spacing " << spacing;
            EXPECT_LE(heights.back(), 300) << text << ", spacing " << spacing;
        }
        /* a text wide enough to fill the width both times: with the
         * spacing its letters are smaller, so it is less high */
        EXPECT_LT(heights[1], heights[0]) << text;
    }
}

/* Without a shadow the effects' source is the base or the 3D image, which
 * keeps the page offset that -trim left (the text's place on its canvas).
 * Reflection and Arc (inv.) must still work on the picture itself: a
 * mirror image below the logo, a logo that is not one transparent pixel,
 * and no ImageMagick warning on the console. */
struct offset_case {
    const char *effect;
    int use_3d;
    long width, height;
};

class OffsetSources : public Pipeline, public ::testing::WithParamInterface<offset_case> {};

TEST_P(OffsetSources, EffectsWorkOnThePictureNotItsPage)
{
    const offset_case &c = GetParam();
    app_settings_record &s = app_settings;
    s.use_3d = c.use_3d;
    s.use_shadow = 0;
    s.use_extra = 1;
    set(&s.extra_effect, c.effect);
    s.width = c.width;
    s.height = c.height;
    set(&s.width_text, std::to_string(c.width));
    set(&s.height_text, std::to_string(c.height));
    int made = 0;
    std::string out = render(&made);
    ASSERT_EQ(made, 1) << out;
    ASSERT_EQ(link_target(), stage("3dex-tst.png")) << out;
    std::string source = stage(c.use_3d ? "3d-tst.png" : "tst.png");
    EXPECT_NE(trim(sh("identify -format '%g' " + app_quote(source))).find('+'), std::string::npos)
        << "the source keeps no page offset, so this case shows nothing";
    EXPECT_EQ(out.find("convert"), std::string::npos) << out;
    std::string result = stage("3dex-tst.png");
    EXPECT_GT(std::stol(trim(sh("identify -format '%k' " + app_quote(result)))), 1) << "an empty logo: " << image_size(result);
    if (std::string(c.effect) == "Reflection") {
        std::string from = image_size(source), to = image_size(result);
        long h = std::stol(from.substr(from.find('x') + 1));
        EXPECT_EQ(to.substr(0, to.find('x')), from.substr(0, from.find('x')));
        /* the logo, 10 rows of gap and the fading mirror of its bottom 80 % */
        EXPECT_GT(std::stol(to.substr(to.find('x') + 1)), h + 10 + h / 2) << from << " became " << to;
    }
}

INSTANTIATE_TEST_SUITE_P(NoShadow, OffsetSources,
                         ::testing::Values(offset_case{"Reflection", 0, 320, 200},
                                           offset_case{"Reflection", 1, 400, 250},
                                           offset_case{"Arc (inv.)", 0, 48, 48},
                                           offset_case{"Arc (inv.)", 1, 800, 800}),
                         [](const ::testing::TestParamInfo<offset_case> &info) {
                             std::string name = info.param.effect;
                             std::erase_if(name, [](char ch) { return !isalnum(static_cast<unsigned char>(ch)); });
                             return name + (info.param.use_3d ? "_3D_" : "_plain_") + std::to_string(info.param.width) +
                                    "x" + std::to_string(info.param.height);
                         });

class Effects : public Pipeline, public ::testing::WithParamInterface<const char *> {};

TEST_P(Effects, MakeANewPngOrLeaveThePreviousResultLinked)
{
    app_settings.use_extra = 1;
    set(&app_settings.extra_effect, GetParam());
    file_state before = state_of(stage("3dex-tst.png"));
    int made = 0;
    std::string out = render(&made);
    ASSERT_EQ(made, 1) << out;
    std::string input = stage("shadow-3d-tst.png");
    if (changed(before, stage("3dex-tst.png"))) {
        EXPECT_EQ(link_target(), stage("3dex-tst.png")) << out;
        EXPECT_NE(image_size(stage("3dex-tst.png")), "") << out;
        EXPECT_TRUE(images_differ(input, stage("3dex-tst.png")));
        EXPECT_EQ(reason, "");
    } else {
        EXPECT_EQ(link_target(), input) << out;
        EXPECT_NE(out.find("STAGE"), std::string::npos) << out;
        EXPECT_NE(reason, "");
    }
}

/* The names of the list's extra effects (choices.def). */
std::vector<const char *> effect_names(void)
{
    std::vector<const char *> names;
    for (int e = 0; e < app_effect_count; e++)
        names.push_back(app_effects[e].name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Every, Effects, ::testing::ValuesIn(effect_names()));

/* A font installed after the font listing was taken (here: a second font
 * directory that fontconfig is given afterwards) is found: the listing is
 * taken again before the family is given up as one ImageMagick does not
 * know, so the logo shows the text in that face, not "Bad Font?". */
TEST_F(Pipeline, AFontInstalledAfterTheListingIsFound)
{
    const std::string kacst = "/usr/share/fonts/truetype/kacst-one";
    if (sh("ls " + app_quote(kacst + "/KacstOne.ttf") + " 2>/dev/null") == "")
        GTEST_SKIP() << "needs fonts-kacst-one (scripts/packages, test)";
    auto conf = [&](const std::string &name, const std::string &dirs) {
        std::string path = scratch + "/" + name;
        std::string text = "<?xml version=\"1.0\"?><fontconfig>" + dirs + "<cachedir>" + scratch +
                           "/fc-cache</cachedir></fontconfig>\n";
        sh("printf '%s' " + app_quote(text) + " > " + app_quote(path));
        return path;
    };
    std::string before = conf("before.conf", "<dir>/usr/share/fonts/truetype/dejavu</dir>");
    std::string after = conf("after.conf", "<dir>/usr/share/fonts/truetype/dejavu</dir><dir>" + kacst + "</dir>");
    const char *old = getenv("FONTCONFIG_FILE");
    std::string kept = old ? old : "";
    setenv("FONTCONFIG_FILE", before.c_str(), 1);
    app_font_cache_forget(); /* a program starts with its variables */
    app_load_fonts(); /* the listing of a machine without the font */
    EXPECT_EQ(std::string(app_font_list).find("|KacstOne|"), std::string::npos);
    setenv("FONTCONFIG_FILE", after.c_str(), 1); /* now it is installed */
    set(&app_settings.font_name, "KacstOne");
    set(&app_settings.text, "2+2=4"); /* characters the face has */
    app_settings.use_3d = app_settings.use_shadow = 0;
    int made = 0;
    std::string out = render(&made);
    if (old)
        setenv("FONTCONFIG_FILE", kept.c_str(), 1);
    else
        unsetenv("FONTCONFIG_FILE");
    ASSERT_EQ(made, 1) << out;
    EXPECT_STREQ(app_last_logo.im_font, "KacstOne") << out;
    EXPECT_STREQ(app_last_logo.rendered_text, "2+2=4") << out;
    EXPECT_EQ(out.find("FONTERROR"), std::string::npos) << out;
}

TEST_F(Pipeline, UnknownExtraEffectRunsNoOlderCommand)
{
    app_settings.use_extra = 1;
    set(&app_settings.extra_effect, "Gaussian");
    render();
    set(&app_settings.extra_effect, "No Such Effect");
    int made = 0;
    std::string out = render(&made);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(link_target(), stage("shadow-3d-tst.png"));
    EXPECT_NE(reason, "");
}

class Compose : public Pipeline, public ::testing::WithParamInterface<const char *> {};

TEST_P(Compose, MakesANewPngThatDiffersFromTheText)
{
    app_settings.use_shadow = 0;
    set(&app_settings.compose_method, GetParam());
    set(&app_settings.font_color, "#3272C0");
    set(&app_settings.color_3d, "#C03232");
    int made = 0;
    std::string out = render(&made);
    ASSERT_EQ(made, 1) << out;
    EXPECT_EQ(link_target(), stage("3d-tst.png"));
    EXPECT_NE(image_size(stage("3d-tst.png")), "");
    EXPECT_TRUE(images_differ(stage("tst.png"), stage("3d-tst.png")));
}

INSTANTIATE_TEST_SUITE_P(Every, Compose,
                         ::testing::ValuesIn(app_compose_methods, app_compose_methods + app_compose_count));

struct light_case {
    const char *arrow;
    int dx, dy;
};

class Light : public Pipeline, public ::testing::WithParamInterface<light_case> {};

/* The shadow lies 4 pixels towards the arrow: the merged image grows by
 * the offset, and the text sits on the side away from the shadow. */
TEST_P(Light, MovesTheShadowTowardsTheArrow)
{
    const light_case &c = GetParam();
    set(&app_settings.light, c.arrow);
    app_settings.use_3d = 0;
    int made = 0;
    render(&made);
    ASSERT_EQ(made, 1);
    char expected[16];
    snprintf(expected, sizeof expected, "%+d%+d", c.dx, c.dy);
    EXPECT_STREQ(app_last_logo.shadow_offset, expected);

    /* where the text landed inside the shadowed image: compare the opaque
     * text pixels' bounding box with the whole image */
    std::string box = trim(sh("convert " + app_quote(stage("shadow-tst.png")) +
                              " -alpha extract -threshold 99% -format '%@' info:"));
    std::string whole = image_size(stage("shadow-tst.png"));
    int bw, bh, bx, by, ww, wh;
    ASSERT_EQ(sscanf(box.c_str(), "%dx%d+%d+%d", &bw, &bh, &bx, &by), 4) << box;
    ASSERT_EQ(sscanf(whole.c_str(), "%dx%d", &ww, &wh), 2);
    int left = bx, right = ww - bx - bw, top = by, bottom = wh - by - bh;
    if (c.dx > 0) {
        EXPECT_GT(right, left) << box << " in " << whole;
    }
    if (c.dx < 0) {
        EXPECT_GT(left, right) << box << " in " << whole;
    }
    if (c.dy > 0) {
        EXPECT_GT(bottom, top) << box << " in " << whole;
    }
    if (c.dy < 0) {
        EXPECT_GT(top, bottom) << box << " in " << whole;
    }
}

INSTANTIATE_TEST_SUITE_P(Eight, Light,
                         ::testing::Values(light_case{"↑", 0, -4}, light_case{"↗", 4, -4}, light_case{"→", 4, 0},
                                           light_case{"↘", 4, 4}, light_case{"↓", 0, 4}, light_case{"↙", -4, 4},
                                           light_case{"←", -4, 0}, light_case{"↖", -4, -4}));

TEST_F(Pipeline, UnknownArrowKeepsTheOffset)
{
    set(&app_settings.light, "↖");
    render();
    set(&app_settings.light, "x");
    render();
    EXPECT_STREQ(app_last_logo.shadow_offset, "-4-4");
}

/* ---- the save log: settings -> line -> settings ---------------------------- */

struct log_case {
    const char *text, *font, *light, *compose, *effect;
    long use_3d, use_shadow, use_extra;
};

class LogRoundTrip : public ::testing::TestWithParam<log_case> {};

TEST_P(LogRoundTrip, ReadsBackWhatItWrote)
{
    const log_case &c = GetParam();
    app_logo_record logo = {};
    app_settings_record &s = logo.inputs;
    set(&s.font_name, c.font);
    s.width = 320;
    s.height = 48;
    set(&s.width_text, "320");
    set(&s.height_text, "48");
    set(&s.text, c.text);
    set(&s.light, c.light);
    set(&s.compose_method, c.compose);
    set(&s.extra_effect, c.effect);
    s.use_3d = c.use_3d;
    s.use_shadow = c.use_shadow;
    s.use_extra = c.use_extra;
    set(&s.font_color, "#3272C0");
    set(&s.color_3d, "#0008FF");
    set(&s.shadow_color, "#FF0000");
    set(&logo.size_text, "320x48");
    set(&logo.rendered_text, c.text);
    set(&logo.image_size, "Image size: 345 x 120");

    std::string line = app_log_line("/home/ann/tazra/tazra_250203-090507.png", logo);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";

    app_logo_record back = {};
    std::string name;
    ASSERT_EQ(app_log_read(line, &back, &name, 0), "") << line;
    EXPECT_EQ(name, "tazra_250203-090507.png");
    const app_settings_record &r = back.inputs;
    EXPECT_EQ(app_str(r.text), c.text);
    EXPECT_EQ(app_str(back.rendered_text), c.text);
    EXPECT_EQ(app_str(r.font_name), c.font);
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 48);
    EXPECT_EQ(app_str(back.size_text), "320x48");
    EXPECT_EQ(app_str(back.image_size), "Image size: 345 x 120");
    EXPECT_EQ(app_str(r.light), c.light);
    EXPECT_EQ(app_str(r.compose_method), c.compose);
    EXPECT_EQ(app_str(r.extra_effect), c.effect);
    EXPECT_EQ(r.use_3d, c.use_3d);
    EXPECT_EQ(r.use_shadow, c.use_shadow);
    EXPECT_EQ(r.use_extra, c.use_extra);
    EXPECT_EQ(app_str(r.font_color), "#3272C0");
    EXPECT_EQ(app_str(r.color_3d), "#0008FF");
    EXPECT_EQ(app_str(r.shadow_color), "#FF0000");
    /* and the line read back writes the same line */
    EXPECT_EQ(app_log_line("/home/ann/tazra/tazra_250203-090507.png", back), line);
    app_clear_logo(&logo);
    app_clear_logo(&back);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogRoundTrip,
    ::testing::Values(log_case{"Tazra", "DejaVu Sans", "←", "atop", "Shade Left", 1, 1, 0},
                      log_case{"a|b", "DejaVu Serif", "↖", "LinearDodge", "Pinch (inv.)", 0, 1, 1},
                      log_case{"|Font: x|Color base: #000000", "Noto Sans", "↑", "src-atop", "Arc (inv.)", 1, 0, 1},
                      log_case{"  blanks at both ends  ", " Free Sans ", "↘", "color-burn", "Reflection", 0, 0, 0},
                      log_case{"Größe € Ünïcödé", "Liberation Mono", "→", "xor", "Gaussian", 1, 1, 1},
                      log_case{"|Text: |Extra effect: Neon|", "URW Gothic", "↙", "pin-light", "Neon", 0, 0, 1}));

TEST(LogRead, BadLinesAndValuesAreNamed)
{
    const std::string good = "f.png|Requested size: 400x250 (Image size: 1 x 1)|Text: x|Font: DejaVu Sans"
                             "|Color base: #000000|3d flag: 1|Color 3d: #000000|Light: ←|Shadow flag: 1"
                             "|Color shadow: #000000|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left";
    struct bad_case {
        std::string from, to, message_part;
    } cases[] = {
        {"|Requested size: ", "|Size: ", "no \"Requested size: \" field"},
        {"|Color base: #000000", "|Color base: black", "bad log field \"Color base: \" 'black'"},
        {"|3d flag: 1", "|3d flag: yes", "bad log field \"3d flag: \" 'yes'"},
        {"|Light: ←", "|Light: x", "bad log field \"Light: \" 'x'"},
        {"|Shadow effect: atop", "|Shadow effect: over", "bad log field \"Shadow effect: \" 'over'"},
        {"400x250", "40x250", "bad log field \"Requested size: \" '40x250'"},
        {"|Extra flag: 0|Extra effect: Shade Left", "|Extra flag: 1|Extra effect: Twirl", "'Twirl'"},
        {"|Shadow effect: atop", "", "no \"Shadow effect: \" field"},
    };
    for (const bad_case &c : cases) {
        std::string line = good;
        line.replace(line.find(c.from), c.from.size(), c.to);
        app_logo_record logo = {};
        std::string name;
        std::string why = app_log_read(line, &logo, &name, 0);
        EXPECT_NE(why.find(c.message_part), std::string::npos) << line << " gave: " << why;
        app_clear_logo(&logo);
    }
    /* a field the caller keeps is neither read nor checked */
    std::string line = good;
    line.replace(line.find("#000000"), 7, "black");
    app_logo_record logo = {};
    std::string name;
    EXPECT_EQ(app_log_read(line, &logo, &name, 1u << APP_LOG_COLOR), "");
    app_clear_logo(&logo);
}

/* Root's saved logos are logged by their names alone; any other home keeps
 * its whole path, also one that holds "root/tazra/" further in, and every
 * line reads back as the saved file's name. */
TEST(LogLine, OnlyALeadingRootTazraIsDropped)
{
    struct path_case {
        const char *path, *logged;
    } cases[] = {
        {"/root/tazra/tazra_250203-090507.png", "tazra_250203-090507.png"},
        {"/srv/root/tazra/tazra_250203-090507.png", "/srv/root/tazra/tazra_250203-090507.png"},
        {"/home/root/tazra/x/tazra_250203-090507.png", "/home/root/tazra/x/tazra_250203-090507.png"},
        {"/home/ann/tazra/tazra_250203-090507.png", "/home/ann/tazra/tazra_250203-090507.png"},
    };
    for (const path_case &c : cases) {
        app_logo_record logo = {};
        app_copy_settings(&logo.inputs, &app_default_settings());
        set(&logo.inputs.text, "Tazra");
        set(&logo.size_text, "400x250");
        set(&logo.rendered_text, "Tazra");
        std::string line = app_log_line(c.path, logo);
        EXPECT_EQ(line.substr(0, line.find("|Requested size: ")), c.logged) << line;
        app_logo_record back = {};
        std::string name;
        EXPECT_EQ(app_log_read(line, &back, &name, 0), "") << line;
        EXPECT_EQ(name, "tazra_250203-090507.png") << line;
        app_clear_logo(&logo);
        app_clear_logo(&back);
    }
}

/* The outline and the letter spacing stand after the twelve fields only
 * when they differ from their defaults: a logo without them logs the line
 * it always did, a line without them reads as the defaults (over a record
 * that held others), and each field reads back, is checked and can be
 * kept. */
TEST(LogExtras, LoggedOnlyAwayFromTheirDefaults)
{
    const std::string old_line = "f.png|Requested size: 400x250 (Image size: 1 x 1)|Text: x|Font: DejaVu Sans"
                                 "|Color base: #000000|3d flag: 1|Color 3d: #000000|Light: ←|Shadow flag: 1"
                                 "|Color shadow: #000000|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left";
    struct extra_case {
        int use_outline, width, spacing;
        const char *tail;
    } cases[] = {
        {0, 2, 0, ""},
        {1, 2, 0, "|Outline: #FF0000"},
        {0, 5, 0, "|Outline width: 5"},
        {1, 20, -5, "|Outline: #FF0000|Outline width: 20|Letter spacing: -5"},
        {0, 2, 50, "|Letter spacing: 50"},
    };
    for (const extra_case &c : cases) {
        app_logo_record logo = {};
        std::string name;
        ASSERT_EQ(app_log_read(old_line, &logo, &name, 0), "");
        logo.inputs.use_outline = c.use_outline;
        set(&logo.inputs.outline_color, "#FF0000");
        logo.inputs.outline_width = c.width;
        logo.inputs.letter_spacing = c.spacing;
        std::string line = app_log_line("f.png", logo);
        EXPECT_EQ(line, old_line + c.tail + "\n");
        /* read over a record that holds other values */
        app_logo_record back = {};
        back.inputs.use_outline = 1;
        back.inputs.outline_width = 9;
        back.inputs.letter_spacing = 7;
        ASSERT_EQ(app_log_read(line, &back, &name, 0), "") << line;
        EXPECT_EQ(back.inputs.use_outline, c.use_outline) << line;
        if (c.use_outline) {
            EXPECT_EQ(app_str(back.inputs.outline_color), "#FF0000");
        }
        EXPECT_EQ(back.inputs.outline_width, c.width) << line;
        EXPECT_EQ(back.inputs.letter_spacing, c.spacing) << line;
        EXPECT_EQ(app_str(back.inputs.extra_effect), "Shade Left") << line;
        EXPECT_EQ(app_log_line("f.png", back), line);
        app_clear_logo(&logo);
        app_clear_logo(&back);
    }
    struct bad_case {
        const char *tail, *message_part;
    } bad[] = {
        {"|Outline: red", "bad log field \"Outline: \" 'red'"},
        {"|Outline width: 0", "bad log field \"Outline width: \" '0'"},
        {"|Outline width: 21", "'21'"},
        {"|Letter spacing: -6", "bad log field \"Letter spacing: \" '-6'"},
        {"|Letter spacing: 3x", "'3x'"},
    };
    for (const bad_case &c : bad) {
        app_logo_record logo = {};
        std::string name;
        std::string why = app_log_read(old_line + c.tail, &logo, &name, 0);
        EXPECT_NE(why.find(c.message_part), std::string::npos) << c.tail << " gave: " << why;
        app_clear_logo(&logo);
    }
    /* the fields a caller keeps (options given) are neither read nor checked */
    app_logo_record logo = {};
    std::string name;
    logo.inputs.letter_spacing = 3;
    unsigned keep = 1u << APP_LOG_OUTLINE | 1u << APP_LOG_SPACING;
    EXPECT_EQ(app_log_read(old_line + "|Outline: bad|Letter spacing: 9|Outline width: 4", &logo, &name, keep), "");
    EXPECT_EQ(logo.inputs.use_outline, 0);
    EXPECT_EQ(logo.inputs.letter_spacing, 3);
    EXPECT_EQ(logo.inputs.outline_width, 4);
    app_clear_logo(&logo);
    /* a "|" segment at the end that is no such field stays the effect's
     * value, as it was: with Extra on, a bad effect name */
    std::string odd = old_line;
    odd.replace(odd.find("|Extra flag: 0|Extra effect: Shade Left"), 39, "|Extra flag: 1|Extra effect: x|Outlined");
    EXPECT_NE(app_log_read(odd, &logo, &name, 0).find("'x|Outlined'"), std::string::npos);
    app_clear_logo(&logo);
}

/* ---- texts that ImageMagick or the shell would interpret ----------------- */

class Literal : public Pipeline, public ::testing::WithParamInterface<const char *> {};

TEST_P(Literal, TextComesOutAsTypedAndRunsNothing)
{
    /* a marker path of fixed letters: the scratch name's random ones could
     * touch one another when drawn, and the shapes would not add up */
    std::string marks = "/tmp/tazra-mark-" + std::to_string(getpid());
    mkdir(marks.c_str(), 0700);
    std::string marker = marks + "/ran";
    std::string text = rt_replace(GetParam(), "MARK", marker.c_str());
    set(&app_settings.text, text);
    set(&app_settings.font_name, "DejaVu Sans Mono");
    app_settings.width = 800;
    app_settings.height = 200;
    set(&app_settings.width_text, "800");
    set(&app_settings.height_text, "200");
    app_settings.use_3d = app_settings.use_shadow = 0;
    int made = 0;
    std::string out = render(&made);
    ASSERT_EQ(made, 1) << out;
    EXPECT_EQ(out.find("FONTERROR"), std::string::npos) << out;
    EXPECT_EQ(std::string(app_last_logo.rendered_text), text);
    EXPECT_FALSE(rt_file_exists(marker.c_str())) << "a command in the text ran";
    sh("rm -rf " + app_quote(marks));

    EXPECT_EQ(shape_count(stage("tst.png")), shapes_of_text(text, app_last_logo.im_font, scratch)) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Literal,
    ::testing::Values("Tom's", "say \"hi\"", "$(touch MARK)", "`touch MARK`", "'; touch MARK; '", "-trim",
                      "100%", "%w x %h", "%[fx:1+1]", "%%", "@home", "@/etc/hostname", "Route [66]", "[1x2]",
                      "R&amp;D", "&lt;b&gt;", "a\\nb", "back\\slash", "end\\", "\\%w", "Ünïcödé", "Größe €"));

} // namespace

/* ---- one command against the staged chain ---------------------------------- */

namespace {

/* The chunks of a PNG file apart from its compressed pixels (IDAT) and
 * its time stamps (tIME, and the tEXt date:create and date:modify that
 * ImageMagick writes): the header with its depth and color type, the page,
 * the background, gamma and every text. */
std::string png_without_pixels(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 8 || data.compare(1, 3, "PNG") != 0)
        return "not a PNG: " + path;
    std::string kept = data.substr(0, 8);
    for (size_t at = 8; at + 12 <= data.size();) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(data.data() + at);
        size_t length = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
        std::string type = data.substr(at + 4, 4), body = data.substr(at + 8, std::min(length, data.size() - at - 8));
        if (type != "IDAT" && type != "tIME" && !(type == "tEXt" && body.rfind("date:", 0) == 0))
            kept += data.substr(at, 12 + length);
        at += 12 + length;
    }
    return kept;
}

/* Every channel of every pixel at 16 bits, transparent ones included, as a
 * checksum. */
std::string pixels_of(const std::string &path)
{
    return trim(sh("convert " + app_quote(path) + " -depth 16 RGBA:- | md5sum"));
}

/* What a stage file shows: its size, its page geometry, its depth and its
 * type as ImageMagick reads them. */
std::string geometry_of(const std::string &path)
{
    return trim(sh("identify -format '%w %h %g %z %[type] %[channels]' " + app_quote(path)));
}

struct same_case {
    const char *name;
    int use_3d, use_shadow, use_extra;
    const char *effect, *compose, *light;
    const char *font = "DejaVu Sans";
    int outline_width = 0, letter_spacing = 0; /* outline off at 0 */
};

void PrintTo(const same_case &c, std::ostream *os)
{
    *os << c.name << ": 3D " << c.use_3d << ", shadow " << c.use_shadow << ", extra " << c.use_extra << " (" << c.effect
        << "), compose " << c.compose << ", light " << c.light << ", font " << c.font << ", outline "
        << c.outline_width << ", spacing " << c.letter_spacing;
}

/* The combinations: every flag combination with and without an extra
 * effect, every extra effect, every compose method and faces of other kinds
 * of font file, each with colors of its own so that a color setting carried
 * from one stage into the next would show. */
std::vector<same_case> same_cases(void)
{
    std::vector<same_case> cases;
    for (int bits = 0; bits < 8; bits++)
        cases.push_back({"flags", bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, "Arc 60", "atop", "←"});
    for (int i = 0; i < app_effect_count; i++) {
        cases.push_back({"effect", 1, 1, 1, app_effects[i].name, "atop", app_lights[i % app_light_count].arrow});
        cases.push_back({"effect", 0, 0, 1, app_effects[i].name, "atop", "←"});
    }
    for (int i = 0; i < app_compose_count; i++)
        cases.push_back({"compose", 1, i % 2, 0, "Arc 60", app_compose_methods[i], app_lights[i % app_light_count].arrow});
    /* faces of other kinds: TrueType, OpenType and Type 1 files */
    for (const char *font : {"DejaVu Serif", "Nimbus Sans", "URW Gothic", "Nimbus Roman"})
        cases.push_back({"font", 1, 1, 0, "Arc 60", "atop", "←", font});
    /* the outline after the base image or after the 3D effect, and the
     * letter spacing, with every flag combination */
    for (int bits = 0; bits < 8; bits++)
        cases.push_back({"outline", bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, "Shade Left", "xor", "→",
                         "DejaVu Sans", 1 + 3 * bits % 20, bits - 2});
    return cases;
}

class SameAsStaged : public Faults, public ::testing::WithParamInterface<same_case> {
protected:
    /* The arguments of each convert process that ran since the last call,
     * one line each. */
    std::vector<std::string> converts_run()
    {
        std::ifstream in(scratch + "/converts");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        std::remove((scratch + "/converts").c_str());
        return lines;
    }
};

/* The logo made in one command is the logo of the staged chain: every
 * stage file the run wrote with the same pixels (every channel, transparent
 * ones too), size, page, depth and type, the result file with the same
 * chunks apart from its compression and time stamps; the logo really came
 * from one convert where the staged chain ran one per stage. */
TEST_P(SameAsStaged, PixelsSizesAndPages)
{
    const same_case &c = GetParam();
    wrap_convert("printf '%s\\n' \"$*\" >>" + app_quote(scratch + "/converts") + "\nexec /usr/bin/convert \"$@\"");
    app_settings_record &s = app_settings;
    s.use_3d = c.use_3d;
    s.use_shadow = c.use_shadow;
    s.use_extra = c.use_extra;
    set(&s.extra_effect, c.effect);
    set(&s.compose_method, c.compose);
    set(&s.light, c.light);
    set(&s.text, "Tazra Logo");
    set(&s.font_name, c.font);
    set(&s.font_color, "#3366CC");
    set(&s.color_3d, "#CC3300");
    set(&s.shadow_color, "#008844");
    s.use_outline = c.outline_width > 0;
    s.outline_width = c.outline_width > 0 ? c.outline_width : app_default_settings().outline_width;
    set(&s.outline_color, "#EE22AA");
    s.letter_spacing = c.letter_spacing;
    const char *files[] = {"tst.png", "3d-tst.png", "shadow-tst.png", "shadow-3d-tst.png", "3dex-tst.png"};

    std::vector<file_state> before;
    for (const char *f : files)
        before.push_back(state_of(stage(f)));
    options.staged = true;
    int made = 0;
    std::string staged_out = render(&made);
    options.staged = false;
    ASSERT_EQ(made, 1) << staged_out;
    size_t staged_converts = converts_run().size();
    std::string staged_link = link_target();
    std::vector<std::string> written;
    for (size_t i = 0; i < std::size(files); i++)
        if (changed(before[i], stage(files[i]))) {
            written.push_back(files[i]);
            ASSERT_EQ(sh("cp " + app_quote(stage(files[i])) + " " + app_quote(scratch + "/staged-" + files[i])), "");
        }

    before.clear();
    for (const char *f : files)
        before.push_back(state_of(stage(f)));
    std::string out = render(&made);
    ASSERT_EQ(made, 1) << out;
    /* one convert makes the logo from the text, the stage files before
     * its last from inside it, where the staged chain runs one per stage;
     * Reflection, whose picture is built from a list of images, runs its
     * own command after it */
    std::vector<std::string> converts = converts_run();
    size_t effects = c.use_3d + c.use_shadow;
    bool reflection = c.use_extra && std::string(c.effect) == "Reflection";
    bool extra_inside = c.use_extra && !reflection;
    EXPECT_EQ(converts.size(), 1u + (reflection ? 1u : 0u)) << staged_converts << " in the staged chain";
    std::string last = extra_inside ? "3dex-tst.png"
                       : c.use_3d   ? (c.use_shadow ? "shadow-3d-tst.png" : "3d-tst.png")
                                    : "shadow-tst.png";
    bool in_one = false;
    for (const std::string &args : converts)
        in_one = in_one || (args.find("label:") != std::string::npos &&
                            args.find(app_draft_prefix + last) != std::string::npos);
    EXPECT_EQ(in_one, effects > 0 || extra_inside) << "no convert drew the text and wrote the logo";
    EXPECT_EQ(out, staged_out);
    EXPECT_EQ(reason, "");
    ASSERT_EQ(link_target(), staged_link);
    for (size_t i = 0; i < std::size(files); i++) {
        std::string name = files[i], mine = stage(files[i]), theirs = scratch + "/staged-" + name;
        bool was_written = std::find(written.begin(), written.end(), name) != written.end();
        EXPECT_EQ(changed(before[i], mine), was_written) << name;
        if (!was_written)
            continue;
        EXPECT_EQ(geometry_of(mine), geometry_of(theirs)) << name;
        EXPECT_EQ(trim(sh("compare -metric AE " + app_quote(mine) + " " + app_quote(theirs) + " null:")), "0") << name;
        EXPECT_EQ(pixels_of(mine), pixels_of(theirs)) << name;
    }
    /* the file that the link names and Save copies, chunk by chunk */
    std::string result = staged_link.substr(staged_link.rfind('/') + 1);
    EXPECT_TRUE(png_without_pixels(stage(result.c_str())) == png_without_pixels(scratch + "/staged-" + result))
        << result << " differs from the staged chain's in more than its compression and time stamps";
}

INSTANTIATE_TEST_SUITE_P(Table, SameAsStaged, ::testing::ValuesIn(same_cases()),
                         [](const ::testing::TestParamInfo<same_case> &info) {
                             const same_case &c = info.param;
                             std::string name = std::string(c.name) + "_" + std::to_string(info.index) + "_" +
                                                (std::string(c.name) == "font" ? std::string(c.font) + "_" : "") +
                                                (c.use_3d ? "3D" : "no3D") + (c.use_shadow ? "_shadow" : "") +
                                                (c.use_extra ? std::string("_") + c.effect : "") + "_" + c.compose +
                                                (c.outline_width ? "_outline" + std::to_string(c.outline_width) : "") +
                                                (c.letter_spacing ? "_spacing" : "");
                             std::erase_if(name, [](char ch) { return !isalnum(static_cast<unsigned char>(ch)) && ch != '_'; });
                             return name;
                         });

} // namespace

/* Start-up starts all its commands before it collects any: every one of
 * them must really start at once (a command that could not start would
 * run, unseen, at its collection and hold the window up), and each must
 * answer with its own output and, only when it is needed, its own
 * message, however many are open. */
TEST(EarlyCommands, ManyStartAtOnceAndAnswerInTurn)
{
    constexpr int count = 8;
    std::vector<app_early> started;
    for (int i = 0; i < count; i++) {
        std::string cmd = "echo out" + std::to_string(i) + "; echo said" + std::to_string(i) + " >&2";
        started.push_back(app_early_start(cmd.c_str()));
        EXPECT_NE(started.back().handle, 0) << "command " << i << " did not start at once";
    }
    for (int i = 0; i < count; i++) {
        bool needed = i % 2 == 0;
        testing::internal::CaptureStderr();
        std::string out = app_early_finish(&started[i], needed);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "out" + std::to_string(i) + "\n") << i;
        EXPECT_EQ(said, needed ? "said" + std::to_string(i) + "\n" : "") << i;
        EXPECT_EQ(started[i].handle, 0) << i;
    }
}

/* The home directory: $HOME when it is an absolute path; else the one the
 * password database gives this user, when it is a directory; never a
 * relative or an empty one, which would put ~/tazra elsewhere ("/tazra").
 * In a child each, as HOME changes. */
TEST(HomeDir, HomeWhenAbsoluteElseThePasswordDatabases)
{
    struct passwd *pw = getpwuid(geteuid());
    struct stat st;
    std::string database = pw && pw->pw_dir && pw->pw_dir[0] == '/' && std::string(pw->pw_dir) != "/" &&
                                   stat(pw->pw_dir, &st) == 0 && S_ISDIR(st.st_mode)
                               ? pw->pw_dir
                               : "";
    const struct {
        const char *what;
        const char *home; /* null: unset */
        std::string want;
    } cases[] = {
        {"an absolute HOME", "/some/where else", "/some/where else"},
        {"HOME /", "/", "/"},
        {"HOME unset", nullptr, database},
        {"HOME empty", "", database},
        {"HOME relative", "rel/home", database},
    };
    for (const auto &c : cases) {
        child_result end = run_child([&] {
            if (c.home)
                setenv("HOME", c.home, 1);
            else
                unsetenv("HOME");
            std::string why;
            std::string home = app_home_dir(&why);
            printf("%s|%s", home.c_str(), why.c_str());
        });
        std::string home = end.out.substr(0, end.out.find('|')), why = end.out.substr(end.out.find('|') + 1);
        EXPECT_EQ(home, c.want) << c.what;
        EXPECT_EQ(why.empty(), !home.empty()) << c.what << ": a reason exactly when there is no home (" << why << ")";
    }
}
