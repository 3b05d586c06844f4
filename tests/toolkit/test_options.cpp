/* test_options.cpp - kov_set_option on the real toolkit: keyword matching
 * and order, the numbers, the Xft resolution, the default font, the FONT
 * resource style and the CANVAS choices on a machine without GL libraries
 * (child processes with fake GL libraries are in test_bind.cpp).
 */
#include "kov_test.h"

#include <cmath>

namespace {

/* The layer settings, put back before every test. */
struct settings {
    // The strings are copies, so a snapshot keeps its text when rt_assign later changes kov_layout
    // or kov_canvas.
    std::string layout, canvas;
    double base_dpi, dpi_scale, font_scale;
    int32_t widget_show, gl_canvas, gl_freeze;
};

settings read_settings(void)
{
    // The values stand in the order the fields are declared; swapping two of the same type would
    // compile and mix them up.
    return {kov_layout,    kov_canvas,      kov_base_dpi,  kov_dpi_scale,
            kov_font_scale, kov_widget_show, kov_gl_canvas, kov_gl_freeze};
}

void write_settings(const settings &s)
{
    rt_assign(&kov_layout, s.layout.c_str());
    rt_assign(&kov_canvas, s.canvas.c_str());
    kov_base_dpi = s.base_dpi;
    kov_dpi_scale = s.dpi_scale;
    kov_font_scale = s.font_scale;
    kov_widget_show = s.widget_show;
    kov_gl_canvas = s.gl_canvas;
    kov_gl_freeze = s.gl_freeze;
}

// Doubles are compared exactly: an untouched setting must still have the very value that was read.
bool operator==(const settings &a, const settings &b)
{
    return a.layout == b.layout && a.canvas == b.canvas && a.base_dpi == b.base_dpi &&
           a.dpi_scale == b.dpi_scale && a.font_scale == b.font_scale && a.widget_show == b.widget_show &&
           a.gl_canvas == b.gl_canvas && a.gl_freeze == b.gl_freeze;
}

GtkSettings *toolkit_settings(void)
{
    return kov_fn.gtk_settings_get_default();
}

std::string font_name_setting(void)
{
    // Stays null if the property cannot be read, which then gives an empty text. The string from
    // g_object_get belongs to the caller, so it is copied and freed.
    gchar *name = nullptr;
    kov_fn.g_object_get(toolkit_settings(), "gtk-font-name", &name, nullptr);
    std::string text = name ? name : "";
    free(name);
    return text;
}

class Options : public ::testing::Test {
protected:
    // Both are taken once for the suite, before a test has changed anything. start is written back
    // before each test, start_font after it.
    static inline settings start;
    static inline std::string start_font;
    static void SetUpTestSuite()
    {
        // Binding comes first because font_name_setting calls through kov_fn.
        kov_test_bind();
        tk_watch_log();
        start = read_settings();
        start_font = font_name_setting();
    }
    void SetUp() override
    {
        write_settings(start);
        complaints = tk_complaints();
    }
    void TearDown() override
    {
        // The toolkit's own settings are put back before the count is compared, so a complaint
        // raised while restoring them fails the test too.
        kov_fn.g_object_set(toolkit_settings(), "gtk-font-name", start_font.c_str(), nullptr);
        kov_fn.g_object_set(toolkit_settings(), "gtk-xft-dpi", -1, nullptr);
        EXPECT_EQ(tk_complaints(), complaints) << tk_last_complaint();
        EXPECT_EQ(rt_unchecked, 1) << "checks are off after an option";
    }
    int complaints = 0;
};

std::string apply(const char *line)
{
    return capture_stdout([&] { kov_set_option(line); });
}

} // namespace

TEST_F(Options, UnknownLinesAreReportedAndChangeNothing)
{
    // Near misses: wrong case, nothing at all, a leading blank, and keywords one letter short.
    // Matching is thus case-sensitive and does not skip blanks before the keyword.
    const char *lines[] = {"table", "", " TABLE 2 2", "TABL", "Font Serif 9", "noscaling", "CANVA GL", "GL_FREEZ 3"};
    for (const char *line : lines) {
        settings before = read_settings();
        EXPECT_EQ(apply(line), std::string("KOVOPTION '") + line + "' not recognized!\n");
        EXPECT_TRUE(read_settings() == before) << line;
    }
}

TEST_F(Options, KeywordsMatchAtTheStartInTheirOrder)
{
    /* line, then the one setting it must change and its new value as text */
    const struct {
        // Numbers are cut toward zero, so 2.9 gives 2 and -1.7 gives -1. A missing number, a word
        // and inf give 0, and 0x10 is not read as hexadecimal. Letters right after the keyword do
        // no harm: WIDGET_SHOWN 5 gives 5.
        const char *line;
        const char *layout;      /* null: unchanged */
        double font_scale;       /* NAN: unchanged */
        int32_t widget_show;     /* -99: unchanged */
        int32_t gl_freeze;       /* -99: unchanged */
    } cases[] = {
        {"TABLE 4 3", "TABLE 4 3", NAN, -99, -99},
        {"TABLEAU", "TABLEAU", NAN, -99, -99},
        {"TABLE", "TABLE", NAN, -99, -99},
        {"NOSCALING", nullptr, 1.0, -99, -99},
        {"NOSCALINGS please", nullptr, 1.0, -99, -99},
        {"WIDGET_SHOW 0", nullptr, NAN, 0, -99},
        {"WIDGET_SHOW 2.9", nullptr, NAN, 2, -99},
        {"WIDGET_SHOW -1.7", nullptr, NAN, -1, -99},
        {"WIDGET_SHOW    7", nullptr, NAN, 7, -99},
        {"WIDGET_SHOW", nullptr, NAN, 0, -99},
        {"WIDGET_SHOW many", nullptr, NAN, 0, -99},
        {"WIDGET_SHOWN 5", nullptr, NAN, 5, -99},
        {"WIDGET_SHOW 1e1", nullptr, NAN, 10, -99},
        {"WIDGET_SHOW 0x10", nullptr, NAN, 0, -99},
        {"WIDGET_SHOW inf", nullptr, NAN, 0, -99},
        {"GL_FREEZE 3.7", nullptr, NAN, -99, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Undoes the previous row's layout. The four values set after it are ones that no row
        // expects, so both a missing write and a stray one show.
        write_settings(start);
        kov_font_scale = 1.7;
        kov_dpi_scale = 1.5;
        kov_widget_show = 33;
        kov_gl_freeze = 44;
        EXPECT_EQ(apply(c.line), "");
        EXPECT_EQ(std::string(kov_layout), c.layout ? c.layout : start.layout);
        // NAN is unequal to itself, so the marker has to be tested with isnan.
        EXPECT_EQ(kov_font_scale, std::isnan(c.font_scale) ? 1.7 : c.font_scale);
        EXPECT_EQ(kov_dpi_scale, 1.5) << "only BASEXFTDPI changes the resolution scale";
        EXPECT_EQ(kov_widget_show, c.widget_show == -99 ? 33 : c.widget_show);
        EXPECT_EQ(kov_gl_freeze, c.gl_freeze == -99 ? 44 : c.gl_freeze);
    }
}

TEST_F(Options, ScalingReadsTheDefaultFontAgainInWholePoints)
{
    const struct {
        // The scale is the size in whole points divided by 10: Sans 13 gives 1.3, and Sans 10.5 is
        // cut to 10 and gives 1.0. A name without a size gives 1.0 as well.
        const char *font;
        double scale;
    } cases[] = {
        {"Sans 13", 1.3}, {"Sans 9", 0.9}, {"Sans 10.5", 1.0}, {"DejaVu Serif Bold 20", 2.0}, {"Sans", 1.0},
    };
    for (const auto &c : cases) {
        kov_fn.g_object_set(toolkit_settings(), "gtk-font-name", c.font, nullptr);
        kov_font_scale = 0.5;
        kov_dpi_scale = 1.5;
        EXPECT_EQ(apply("SCALING"), "");
        EXPECT_DOUBLE_EQ(kov_font_scale, c.scale) << c.font;
        EXPECT_EQ(kov_dpi_scale, 1.5);
        /* NOSCALING is tried first and is not taken for SCALING */
        apply("NOSCALING");
        EXPECT_EQ(kov_font_scale, 1.0) << c.font;
    }
}

TEST_F(Options, BaseXftDpiScalesByTheToolkitsResolution)
{
    const struct {
        int xft;           /* the toolkit's gtk-xft-dpi, 1024 per dot per inch; -1: none */
        const char *line;
        // The toolkit's value is first cut to whole dots per inch: 120 * 1024 + 1023 counts as
        // 120, and 120 / 60 is 2.0. A base of zero or less is stored but leaves the scale alone,
        // so there is no division by zero.
        double base_dpi;
        double dpi_scale;  /* NAN: left as it was */
    } cases[] = {
        {96 * 1024, "BASEXFTDPI 78", 78, 96.0 / 78},
        {-1, "BASEXFTDPI 78", 78, 96.0 / 78}, /* no resolution: the 96 of the renderer */
        {120 * 1024 + 1023, "BASEXFTDPI 60", 60, 2.0},
        {72 * 1024, "BASEXFTDPI   48", 48, 1.5},
        {144 * 1024, "BASEXFTDPI 96.0", 96, 1.5},
        {96 * 1024, "BASEXFTDPI", 0, NAN},
        {96 * 1024, "BASEXFTDPI 0", 0, NAN},
        {96 * 1024, "BASEXFTDPI dense", 0, NAN},
        {96 * 1024, "BASEXFTDPI -96", -96, NAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        kov_fn.g_object_set(toolkit_settings(), "gtk-xft-dpi", c.xft, nullptr);
        kov_dpi_scale = 0.75;
        kov_font_scale = 1.7;
        EXPECT_EQ(apply(c.line), "");
        EXPECT_EQ(kov_base_dpi, c.base_dpi);
        EXPECT_DOUBLE_EQ(kov_dpi_scale, std::isnan(c.dpi_scale) ? 0.75 : c.dpi_scale) << "xft " << c.xft;
        EXPECT_EQ(kov_font_scale, 1.7);
    }
}

TEST_F(Options, FontSetsTheTextAfterTheKeywordOnEveryWidget)
{
    kov_widget window = kov_window("fonts", 300, 300); /* styles apply to widgets in a window */
    // One widget exists before the first FONT line and another is made after each, since the style
    // has to reach both.
    kov_widget before = kov_mark("made before", 10, 10);
    kov_place(window, before, 0, 0);
    const struct {
        const char *line;
        // The text begins right behind the four letters, so FONTSIZE 3 asks for a family named
        // SIZE at 3 points. Blanks and line ends around it are dropped. Regular is the default
        // style, which Pango leaves out when it writes a description.
        const char *font; /* as Pango writes the resulting description */
    } cases[] = {
        {"FONT DejaVu Sans Regular 13", "DejaVu Sans 13"},
        {"FONTSIZE 3", "SIZE 3"},
        {"FONT \t Serif Bold 17 \r\n", "Serif Bold 17"},
        {"FONTMonospace 8", "Monospace 8"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(apply(c.line), "");
        kov_widget after = kov_mark("made after", 10, 10);
        kov_place(window, after, 0, 20);
        EXPECT_EQ(tk_font_of(after), c.font) << c.line;
        EXPECT_EQ(tk_font_of(before), c.font) << c.line << ": existing widgets too";
    }
    // TearDown restores just the toolkit's settings, so the font style is put back here with the
    // same option.
    apply((std::string("FONT ") + start_font).c_str());
}

TEST_F(Options, CanvasChoiceIsReadFromTheEndOfTheLine)
{
    /* This machine has neither GtkGLArea nor GtkGLExt. */
    ASSERT_STREQ(kov_canvas, "NONE");
    const struct {
        // The choice has to be the very end of the line: CANVASGTK is accepted, while CANVAS GL
        // with a blank after it is invalid.
        const char *line;
        const char *out;
    } cases[] = {
        {"CANVAS GL", "WARNING: GtkGlArea/GtkGlExt library not found! Falling back to default GTK canvas.\n"},
        {"CANVAS GLAREA",
         "WARNING: GtkGlArea library specified but not found on system! Falling back to default GTK canvas.\n"},
        {"CANVAS GLEXT",
         "WARNING: GtkGlExt library specified but not found on system! Falling back to default GTK canvas.\n"},
        {"CANVAS GTK", ""},
        {"CANVASGTK", ""},
        {"CANVAS NONE", "WARNING: Invalid canvas library specified! Falling back to default GTK canvas.\n"},
        {"CANVAS GL ", "WARNING: Invalid canvas library specified! Falling back to default GTK canvas.\n"},
        {"CANVAS", "WARNING: Invalid canvas library specified! Falling back to default GTK canvas.\n"},
    };
    for (const auto &c : cases) {
        // Starts at 1 to show that each line, even a rejected one, writes 0.
        kov_gl_canvas = 1;
        EXPECT_EQ(apply(c.line), c.out) << c.line;
        EXPECT_EQ(kov_gl_canvas, 0) << c.line;
        EXPECT_STREQ(kov_canvas, "NONE") << c.line;
    }
}
