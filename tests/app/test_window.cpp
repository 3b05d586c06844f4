/* test_window.cpp - the main window as start-up builds it on the real GTK:
 * the controls' kinds, order, scaled places and sizes, their first texts
 * and states, fonts, alignments, tooltips and markup; the font list from a
 * stand-in fc-list; the color texts; the refresh, which keeps the preview
 * on the controls and hands the toolkit nothing when nothing changed; the
 * help dialog; the keys' table against the help, the README and tazra(1).
 */
#include "test_app.h"

#include <climits>
#include <cmath>

namespace {

/* A unit length in pixels at the screen's scale. */
int px(double units) { return static_cast<int>(std::nearbyint(units * kov_font_scale * kov_dpi_scale)); }

// Places and sizes are unscaled design units, compared only after px() has scaled and rounded
// them, so a row stays valid on a screen of another scale.
struct placed {
    control c;
    const char *kind; /* registry kind; "GtkColorButton" for the four the window makes itself */
    int x, y, width, height;
};
// One row per control. The two separators are given a height of 0, which the size check below has
// to treat as a special case.
const placed layout[] = {
    {C_TITLE, "mark", 15, 5, 530, 30},          {C_FONT_LIST, "list", 15, 45, 200, 137},
    {C_ENTRY, "entry", 15, 196, 530, 25},       {C_FRAME, "frame", 225, 45, 320, 137},
    {C_WIDTH_LABEL, "mark", 240, 50, 40, 25},   {C_WIDTH, "spin", 285, 50, 45, 23},
    {C_HEIGHT_LABEL, "mark", 338, 50, 40, 25},  {C_HEIGHT, "spin", 383, 50, 45, 23},
    {C_FONT_COLOR, "GtkColorButton", 495, 50, 40, 22},
    {C_3D_COLOR, "GtkColorButton", 495, 75, 40, 22},
    {C_SHADOW_COLOR, "GtkColorButton", 495, 101, 40, 22},
    {C_3D, "check", 240, 75, 40, 25},           {C_COMPOSE_LABEL, "mark", 283, 75, 40, 25},
    {C_COMPOSE, "combo", 326, 75, 104, 22},     {C_SHADOW, "check", 240, 101, 65, 25},
    {C_LIGHT_LABEL, "mark", 320, 101, 40, 25},  {C_LIGHT, "combo", 372, 101, 55, 22},
    {C_EXTRA, "check", 240, 126, 65, 25},       {C_EXTRA_LABEL, "mark", 320, 126, 40, 25},
    {C_EXTRA_COMBO, "combo", 372, 126, 163, 22},
    {C_OUTLINE, "check", 240, 151, 65, 25},     {C_OUTLINE_WIDTH_LABEL, "mark", 307, 151, 50, 25},
    {C_OUTLINE_WIDTH, "spin", 360, 151, 36, 23},
    {C_OUTLINE_COLOR, "GtkColorButton", 402, 151, 40, 22},
    {C_SPACING_LABEL, "mark", 448, 151, 48, 25}, {C_SPACING, "spin", 499, 151, 36, 23},
    {C_PREVIEW, "mark", 15, 236, 530, 75},
    {C_IMAGE, "image", 15, 310, 530, 150},      {C_STATUS, "mark", 15, 470, 185, 23},
    {C_UPPER_SEPARATOR, "separator", 13, 233, 533, 0},
    {C_LOWER_SEPARATOR, "separator", 13, 463, 533, 0},
    {C_EXIT, "button", 485, 470, 65, 22},       {C_SAVE, "button", 410, 470, 65, 22},
    {C_CREATE, "button", 335, 470, 65, 22},     {C_HELP, "button", 260, 470, 65, 22},
};

// T must be exactly the C type of the property: g_object_get is variadic and writes through the
// pointer unchecked, so a T of another size would corrupt the value or its neighbours. Enum
// properties are read as gint, float ones as gfloat.
template <class T>
T property(kov_widget w, const char *name)
{
    // Value-initialised, so that a read which stores nothing yields 0 or null rather than garbage.
    T value{};
    kov_fn.g_object_get(kov_as<void>(w), name, &value, nullptr);
    return value;
}

std::string text_property(kov_widget w, const char *name)
{
    // g_object_get hands out a newly allocated copy of a string property, which the caller owns.
    // It is copied into a std::string and then freed; a property that is not set comes back as
    // null and reads as an empty string.
    gchar *text = property<gchar *>(w, name);
    std::string copy = text ? text : "";
    free(text);
    return copy;
}

/* The texts of column 0 of a flat tree model, in order. */
std::vector<std::string> model_rows(GtkTreeModel *model)
{
    std::vector<std::string> rows;
    // A null parent asks for the number of top-level rows, which in a flat model is all of them.
    // The same null parent is used below to fetch the i-th row.
    int n = tk_gtk_tree_model_iter_n_children_fn()(model, nullptr);
    for (int i = 0; i < n; i++) {
        GtkTreeIter row{};
        tk_gtk_tree_model_iter_nth_child_fn()(model, &row, nullptr, i);
        gchar *text = nullptr;
        // The argument list is column and address pairs, and the -1 closes it; without it the call
        // would read on past its arguments. The string stored in `text` is a copy, freed at the
        // end of each turn.
        kov_fn.gtk_tree_model_get(model, &row, 0, &text, -1);
        rows.push_back(text ? text : "");
        free(text);
    }
    return rows;
}

/* The items of a text combo box, in order. */
std::vector<std::string> combo_items(kov_widget combo)
{
    return model_rows(tk_gtk_combo_box_get_model_fn()(kov_as<GtkComboBox>(combo)));
}

/* The rows of a list made by kov_list. */
std::vector<std::string> list_rows(kov_widget list)
{
    // The list's rows live in a model that is registered under the widget's key in
    // kov_data_widget, so they are found through that table and not by asking the widget.
    return model_rows(kov_as<GtkTreeModel>(rt_assoc_lookup(&kov_data_widget, kov_key(list))));
}

/* Selects the row of the font list that names `family` (as the settings
 * take it); false when the list has none. */
bool select_family(kov_widget list, const std::string &family)
{
    // The value of a list is the index of its selected row, so the family is first turned into an
    // index. Rows are compared after rt_chop, and the first match wins.
    std::vector<std::string> rows = list_rows(list);
    for (size_t i = 0; i < rows.size(); i++)
        if (rt_chop(rows[i].c_str()) == family) {
            kov_set_value(list, int(i));
            return true;
        }
    return false;
}

/* A font description as Pango writes it back. */
std::string pango_normal(const std::string &description)
{
    // Parsing a description and printing it again gives two spellings of the same font one form,
    // such as a family followed by two blanks and 56. Expected values go through here so that
    // tests compare fonts and not spellings. Both the description and the printed string are owned
    // here and freed.
    PangoFontDescription *d = kov_fn.pango_font_description_from_string(description.c_str());
    char *text = tk_pango_font_description_to_string_fn()(d);
    std::string normal = text;
    free(text);
    kov_fn.pango_font_description_free(d);
    return normal;
}

// The markup of the status line for n fonts. With its tags taken out, n = 6 reads "6 unique fonts
// available", which is what kov_get_text is expected to return for the same label.
std::string count_markup(long n)
{
    return "<span color=\"red\">" + std::to_string(n) +
           "</span><span color=\"#3272C0\"> unique fonts available</span>";
}

/* Counts the emissions of one signal of one object. */
struct signal_counter {
    int count = 0;
    // The three pointers fit signals that pass one argument between the object and the user data,
    // as "notify::..." and "style-set" do. A signal with another number of arguments would deliver
    // the counter's address in a different position.
    static void on_signal(void *, void *, void *data) { ++static_cast<signal_counter *>(data)->count; }
    void watch(kov_widget w, const char *signal)
    {
        kov_fn.g_signal_connect_data(kov_as<void>(w), signal, reinterpret_cast<GCallback>(on_signal), this,
                                     nullptr, 0);
    }
};

using Window = AppWindow;

TEST_F(Window, ControlsStandInTheirOrderAtScaledPlacesAndSizes)
{
    // With a scale of 0 px() would turn every expected place and size into 0, so the comparisons
    // below would mean nothing; the test stops here instead.
    ASSERT_NE(kov_font_scale * kov_dpi_scale, 0.0);
    EXPECT_DOUBLE_EQ(kov_base_dpi, 78) << "the window is laid out for 78 dots per inch";
    // The window is a GtkBin with a single child, the container that places the controls. The x
    // and y read below are child properties of that container, not properties of the controls.
    GtkWidget *fixed = kov_fn.gtk_bin_get_child(kov_as<GtkBin>(app_main_window));
    for (const placed &p : layout) {
        SCOPED_TRACE("control " + std::to_string(p.c) + " (" + p.kind + ")");
        kov_widget w = at(p.c);
        if (std::string(p.kind) == "GtkColorButton") {
            EXPECT_TRUE(tk_is(w, "GtkColorButton"));
            // The color buttons are not in the registry of kinds, so they are recognised by their
            // GTK type, and kind_of has to return an empty string for them.
            EXPECT_EQ(kind_of(w), "");
        } else {
            EXPECT_EQ(kind_of(w), p.kind);
        }
        // The start values here and for the sizes are ones no row expects, so a call that stored
        // nothing fails the comparison instead of passing by chance.
        gint x = -1, y = -1;
        tk_gtk_container_child_get_fn()(reinterpret_cast<GtkContainer *>(fixed), kov_as<GtkWidget>(w), "x", &x,
                                        "y", &y, nullptr);
        EXPECT_EQ(x, px(p.x));
        EXPECT_EQ(y, px(p.y));
        gint width = -2, height = -2;
        tk_gtk_widget_get_size_request_fn()(kov_as<GtkWidget>(w), &width, &height);
        std::string kind = p.kind;
        // Controls with a text may grow with the font in use, so their planned width is only a
        // lower bound. Lists, entries, spins, images and the other kinds must match it exactly.
        if (kind == "mark" || kind == "check" || kind == "button" || kind == "combo")
            EXPECT_GE(width, px(p.width)) << "a text that needs more room widens its control";
        else
            EXPECT_EQ(width, px(p.width));
        // Only the separators reach the lower limit by design: their height of 0 units gives px(0)
        // = 0, and the expected request becomes 1.
        EXPECT_EQ(height, std::max(px(p.height), 1)) << "GTK makes a request of 0 its smallest, 1";
        EXPECT_TRUE(tk_visible(w));
    }

    // The window's own size is given in the same units as the layout table, 560 by 498, and is
    // scaled in the same way.
    gint width = -2, height = -2;
    tk_gtk_widget_get_size_request_fn()(kov_as<GtkWidget>(app_main_window), &width, &height);
    EXPECT_EQ(width, px(560));
    EXPECT_EQ(height, px(498));
    EXPECT_EQ(kov_get_text(app_main_window), std::string("Tazra"));
    EXPECT_FALSE(tk_gtk_window_get_resizable_fn()(kov_as<GtkWindow>(app_main_window)));
    GdkPixbuf *icon = tk_gtk_window_get_icon_fn()(kov_as<GtkWindow>(app_main_window));
    ASSERT_NE(icon, nullptr) << "the window has the icon data/logo.png";
    EXPECT_EQ(std::to_string(tk_gdk_pixbuf_get_width_fn()(icon)) + " x " +
                  std::to_string(tk_gdk_pixbuf_get_height_fn()(icon)),
              png_size("data/logo.png"));
}

// Pairs each control's text with its value. For a combo box the text is the selected item and the
// value its index: the light starts on "←", which is item 6 when "↑" is item 0. Spins are expected
// to have an empty text and to carry their number as the value.
TEST_F(Window, ControlsStartWithTheirTextsAndStates)
{
    const struct {
        control c;
        const char *text;
        int value; /* INT_MIN: not looked at */
    } cases[] = {
        {C_TITLE, "Tazra", INT_MIN},       {C_ENTRY, "Tazra", INT_MIN},     {C_WIDTH_LABEL, "Width: ", INT_MIN},
        {C_WIDTH, "", 400},                {C_HEIGHT_LABEL, "Height: ", INT_MIN}, {C_HEIGHT, "", 250},
        {C_3D, "3D", 1},                   {C_COMPOSE_LABEL, "Effect: ", INT_MIN}, {C_COMPOSE, "atop", 0},
        {C_SHADOW, "Shadow", 1},           {C_LIGHT_LABEL, "Light: ", INT_MIN}, {C_LIGHT, "←", 6},
        {C_EXTRA, "Extra", 0},             {C_EXTRA_LABEL, "Effect: ", INT_MIN},
        {C_EXTRA_COMBO, "Shade Left", 0},  {C_OUTLINE, "Outline", 0},       {C_OUTLINE_WIDTH_LABEL, "Width:", INT_MIN},
        {C_OUTLINE_WIDTH, "", 2},          {C_SPACING_LABEL, "Spacing:", INT_MIN}, {C_SPACING, "", 0},
        {C_PREVIEW, "Tazra", INT_MIN},
        {C_EXIT, "Exit", INT_MIN},         {C_SAVE, "Save", INT_MIN},       {C_CREATE, "Create", INT_MIN},
        {C_HELP, "Help", INT_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.c));
        if (c.text) {
            EXPECT_EQ(kov_get_text(at(c.c)), std::string(c.text));
        }
        // INT_MIN can serve as the mark for "not looked at" because no control here starts on it,
        // while 0 and negative numbers remain usable as expected values.
        if (c.value != INT_MIN) {
            EXPECT_EQ(kov_get_value(at(c.c)), c.value);
        }
    }

    /* the font list on the default family where it lists it (the
     * in-process FontList tests try other lists) */
    std::vector<std::string> rows = list_rows(at(C_FONT_LIST));
    // The rows depend on the fonts of the machine, so the expected index is worked out from the
    // list itself. When the default family is missing, the selection has to fall back to row 2.
    auto dejavu = std::find(rows.begin(), rows.end(), "DejaVu Sans");
    if (dejavu != rows.end())
        EXPECT_EQ(kov_get_value(at(C_FONT_LIST)), dejavu - rows.begin());
    else
        EXPECT_EQ(kov_get_value(at(C_FONT_LIST)), 2);

    /* the combo boxes hold the lists' rows (choices.def) in their order */
    std::vector<std::string> compose(app_compose_methods, app_compose_methods + app_compose_count), effects;
    // The expected items come from the same tables the program uses, so a new effect needs no
    // change here. The lights are spelled out instead, which fixes their order and with it the
    // meaning of each index.
    for (int e = 0; e < app_effect_count; e++)
        effects.push_back(app_effects[e].name);
    EXPECT_EQ(combo_items(at(C_COMPOSE)), compose);
    EXPECT_EQ(combo_items(at(C_LIGHT)), (std::vector<std::string>{"↑", "↗", "→", "↘", "↓", "↙", "←", "↖"}));
    EXPECT_EQ(combo_items(at(C_EXTRA_COMBO)), effects);

    const std::pair<control, const char *> color_titles[] = {
        {C_FONT_COLOR, "Font color"}, {C_3D_COLOR, "3D color"}, {C_SHADOW_COLOR, "Shadow color"}};
    for (auto [c, title] : color_titles) {
        EXPECT_EQ(tk_gtk_color_button_get_title_fn()(kov_as<GtkColorButton>(at(c))), std::string(title));
        // app_color_text takes a short name and not a control, so the control has to be mapped to
        // it: "font", "3d" or "shadow". The outline is checked apart from these because it does
        // not start on black.
        EXPECT_EQ(app_color_text(c == C_FONT_COLOR ? "font" : c == C_3D_COLOR ? "3d" : "shadow"),
                  std::string("#000000"))
            << "a new color button is black";
    }
    EXPECT_EQ(tk_gtk_color_button_get_title_fn()(kov_as<GtkColorButton>(at(C_OUTLINE_COLOR))),
              std::string("Outline color"));
    EXPECT_EQ(app_color_text("outline"), std::string(app_default_settings().outline_color))
        << "the outline's color button starts on the outline's default color";
    // app_status_label must show the same text as the control C_STATUS.
    EXPECT_EQ(kov_get_text(app_status_label), std::string(kov_get_text(at(C_STATUS))));
}

TEST_F(Window, LabelsCarryTheirFontsAlignmentsTooltipsAndMarkup)
{
    const char *title_markup = "<span weight=\"heavy\" size=\"32000\">T</span><span weight=\"heavy\" "
                               "size=\"32000\" color=\"#3272C0\">azra</span>";
    // gtk_label_get_label returns the text with its tags, while kov_get_text gave plain "Tazra"
    // for the same control in the test above. Both views are checked, as a label with its markup
    // switched off would show the tags.
    EXPECT_EQ(tk_gtk_label_get_label_fn()(kov_as<GtkLabel>(at(C_TITLE))), std::string(title_markup));
    EXPECT_TRUE(tk_gtk_label_get_use_markup_fn()(kov_as<GtkLabel>(at(C_TITLE))));
    EXPECT_EQ(tk_font_of(at(C_TITLE)), "DejaVu Sans 22");
    EXPECT_EQ(tk_font_of(at(C_STATUS)), pango_normal("DejaVu Sans Regular 10"));
    // The preview's font is the selected row of the font list, two blanks and the size 56. It is
    // built from the list's current text, so the check holds whichever family the list started on.
    EXPECT_EQ(tk_font_of(at(C_PREVIEW)), pango_normal(std::string(kov_get_text(at(C_FONT_LIST))) + "  56"));
    EXPECT_TRUE(tk_gtk_label_get_use_markup_fn()(kov_as<GtkLabel>(at(C_STATUS))));
    EXPECT_EQ(text_property(at(C_STATUS), "tooltip-text"),
              "Some fonts may be duplicated in multiple\ndirectories and so are listed here only once.");
    EXPECT_EQ(text_property(at(C_LIGHT_LABEL), "tooltip-text"), "Lighting direction");

    // An xalign of 0 puts the text at the left, 0.5 in the middle and 1 at the right of the
    // label's space; yalign works the same way from top to bottom.
    const struct {
        control c;
        float xalign, yalign;
    } alignments[] = {
        {C_TITLE, 0.5f, 0.5f}, {C_WIDTH_LABEL, 1.0f, 0.5f}, {C_HEIGHT_LABEL, 0.5f, 0.5f},
        {C_OUTLINE_WIDTH_LABEL, 1.0f, 0.5f}, {C_SPACING_LABEL, 1.0f, 0.5f},
        {C_PREVIEW, 0.0f, 0.5f}, {C_STATUS, 0.5f, 0.5f},
    };
    for (const auto &a : alignments) {
        SCOPED_TRACE("control " + std::to_string(a.c));
        EXPECT_FLOAT_EQ(property<gfloat>(at(a.c), "xalign"), a.xalign);
        EXPECT_FLOAT_EQ(property<gfloat>(at(a.c), "yalign"), a.yalign);
    }
}

// Provides tk_gtk_dialog_get_action_area_fn(), whose result is called with the arguments listed
// here. The return and argument types must therefore agree with GTK's own declaration.
TK_LAZY(GtkWidget *, gtk_dialog_get_action_area, (GtkDialog *))

TEST_F(Window, HelpShowsTheHelpTextInAnInformationDialogWithACloseButton)
{
    EXPECT_EQ(kind_of(app_help_dialog), "msgdialog");
    EXPECT_FALSE(tk_visible(app_help_dialog)) << "hidden until Help";
    std::string text = kov_get_text(app_help_dialog);
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline and yields no extra empty line after a final one, so the indices
    // below count the lines as they are shown, from 0.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::pair<size_t, std::string> fixed_lines[] = {
        {0, ""},
        {1, "Tazra is intended to facilitate the creation"},
        {2, "of graphic logos on the basis of truetype"},
        {3, "fonts and glyphs. It can generate logos for web-"},
        {4, "sites or icons. The maximum image that Tazra"},
        {5, "creates is 800x800, but a reasonable value is"},
        {6, "set as as default. The three effects available are"},
        {7, "3D, shadows and extras (" + std::to_string(app_effect_count) + " at the moment)."},
        {8, ""},
        {9, "Logos are stored in the user's home folder,"},
        {10, "under a tazra directory (~/tazra) in png format."},
        {11, ""},
        {12, "Dependencies: ImageMagick (=> v. 6.6.9-5)"},
        {13, "Optional: mpg123 (for sound, => 1.13.1)"},
        {14, ""},
        {21, ""},
        {22, "Current Tazra version: v. 0.1d"},
    };
    // Stops the test when the count is wrong, because the checks below index `lines` up to 22 and
    // would otherwise read past its end.
    ASSERT_EQ(lines.size(), 23u) << text;
    for (auto [i, line] : fixed_lines)
        EXPECT_EQ(lines[i], line) << "line " << i;
    for (size_t i = 15; i <= 20; i++)
        EXPECT_GT(lines[i].size(), 10u) << "credits line " << i;
    // Message type 0 is GTK_MESSAGE_INFO, the information dialog.
    EXPECT_EQ(property<gint>(app_help_dialog, "message-type"), 0);
    EXPECT_EQ(kov_get_text(app_help_dialog), std::string(text));
    gint width = -2, height = -2;
    tk_gtk_widget_get_size_request_fn()(kov_as<GtkWidget>(app_help_dialog), &width, &height);
    EXPECT_GE(width, px(370)) << "at least its size, more where its text needs it";
    EXPECT_GE(height, px(345));

    click(at(C_HELP));
    EXPECT_TRUE(tk_visible(app_help_dialog));

    /* one button, Close, which hides the dialog; Help shows it again */
    GtkWidget *area = tk_gtk_dialog_get_action_area_fn()(kov_as<GtkDialog>(app_help_dialog));
    // The returned list belongs to the caller but the widgets in it do not. The pointers are
    // copied to `found` and then only the list is freed.
    tk_list *buttons = tk_gtk_container_get_children_fn()(reinterpret_cast<GtkContainer *>(area));
    std::vector<GtkWidget *> found;
    for (tk_list *l = buttons; l; l = l->next)
        found.push_back(static_cast<GtkWidget *>(l->data));
    tk_g_list_free_fn()(buttons);
    // Has to be an assertion that ends the test, since found[0] is used right after it.
    ASSERT_EQ(found.size(), 1u);
    // The label is the stock id and not the word shown on the button, so the comparison does not
    // depend on the language of the desktop.
    EXPECT_STREQ(kov_fn.gtk_button_get_label(reinterpret_cast<GtkButton *>(found[0])), "gtk-close");
    tk_gtk_button_clicked_fn()(reinterpret_cast<GtkButton *>(found[0]));
    EXPECT_FALSE(tk_visible(app_help_dialog)) << "Close hides the help";
    EXPECT_TRUE(tk_visible(app_main_window)) << "and only the help";
    click(at(C_HELP));
    EXPECT_TRUE(tk_visible(app_help_dialog));
    kov_fn.gtk_widget_hide(kov_as<GtkWidget>(app_help_dialog));
}

/* ---- the font list ------------------------------------------------------------ */

/* Builds a window whose fc-list is a stand-in printing `output` (or, with
 * `no_fc_list`, a PATH holding only the text tools of the pipeline), in
 * the C locale so that the order of the sorted names is known. */
class FontList : public AppWindow {
protected:
    // Empty on purpose: googletest calls SetUp before the test body, but the window can only be
    // made once the body has chosen the fc-list output. build() runs the base class's SetUp
    // instead.
    void SetUp() override {}
    void build(const std::string &output, bool no_fc_list = false)
    {
        env = &app_test_env();
        std::string dir = env->root + "/fonts-bin";
        // Starts from an empty directory, so that no fc-list or tool link of an earlier build in
        // the same run is left to be found.
        run_shell("rm -rf " + std::string(rt_quote(dir.c_str())));
        mkdir(dir.c_str(), 0755);
        // Without fc-list the directory holds links to cut, sort and uniq only and becomes the
        // whole PATH, so an fc-list installed on the machine is not found either. In the other
        // branch the script prints through '%s', which keeps backslashes in the output as they
        // are; the case with the escaped hyphen depends on that.
        if (no_fc_list) {
            for (const char *tool : {"cut", "sort", "uniq"})
                run_shell(std::string("ln -s \"$(command -v ") + tool + ")\" " + rt_quote((dir + "/" + tool).c_str()));
        } else {
            /* a program of its own for each output, as another machine's
             * fc-list would be */
            write_file(dir + "/fc-list", "#!/bin/sh\nprintf '%s' " + std::string(rt_quote(output.c_str())) + "\n", 0755);
        }
        build_path = no_fc_list ? dir : dir + ":" + rt_getenv("PATH");
        AppWindow::SetUp();
        built = true;
    }
    void TearDown() override
    {
        // Tests that build several windows tear each one down themselves and clear `built`, so
        // this does not do it a second time. When an assertion leaves the body early, `built` is
        // still true and the window is taken down here.
        if (built)
            AppWindow::TearDown();
    }
    bool built = false;
};

// The generic part adds four rows but only three fonts, as its first row is a heading. Expected
// counts are therefore the number of families plus 3, and expected row totals the number of
// families plus 4.
const std::vector<std::string> generic = {"> Generic Font Names <", "Monospace", "Sans", "Serif"};

// The generic rows follow the families as a fixed block and take no part in the sorting.
std::vector<std::string> with_generic(std::vector<std::string> families)
{
    families.insert(families.end(), generic.begin(), generic.end());
    return families;
}

// In the first case "Alpha,Alpha Condensed" is cut to "Alpha" and then merges with the plain
// "Alpha", leaving 3 families and a count of 3 + 3 = 6. Were the duplicates removed before the
// cut, "Alpha" would be listed twice. No case lists the default family, so each starts on row 2.
TEST_F(FontList, ListsFirstFamilyNamesSortedUniqueThenTheGenericNames)
{
    const struct {
        const char *what;
        std::string output;
        std::vector<std::string> rows;
        long n;
    } cases[] = {
        {"comma lists cut to their first name before sorting, so names are really unique",
         "Alpha,Alpha Condensed\nAlpha Bold\nAlpha\nZeta\n", with_generic({"Alpha", "Alpha Bold", "Zeta"}), 6},
        {"an escaped hyphen is listed as a plain one", "Noto Sans\\-Mono\nArial\n",
         with_generic({"Arial", "Noto Sans-Mono"}), 5},
        {"no families: only the generic part", "", generic, 3},
        {"a font without a family name (an empty line) is left out, not the end of the list",
         "Beta\n\nAlpha\n", with_generic({"Alpha", "Beta"}), 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        build(c.output);
        EXPECT_EQ(list_rows(at(C_FONT_LIST)), c.rows);
        EXPECT_EQ(kov_get_value(at(C_FONT_LIST)), 2);
        EXPECT_EQ(kov_get_text(at(C_FONT_LIST)), c.rows[2]);
        EXPECT_EQ(tk_gtk_label_get_label_fn()(kov_as<GtkLabel>(at(C_STATUS))), count_markup(c.n));
        EXPECT_EQ(kov_get_text(at(C_STATUS)), std::to_string(c.n) + " unique fonts available");
        EXPECT_EQ(std::string(app_settings.font_name), c.rows[2]) << "the settings start on row 2";
        // Each case needs a window of its own, so this one is taken down before the next build().
        // Clearing `built` then keeps the fixture's TearDown from repeating it after the last
        // case.
        AppWindow::TearDown();
        built = false;
    }
}

TK_LAZY(gboolean, gtk_tree_view_get_visible_range, (GtkTreeView *, GtkTreePath **, GtkTreePath **))
TK_LAZY(gint *, gtk_tree_path_get_indices, (GtkTreePath *))
TK_LAZY(void, gtk_tree_path_free, (GtkTreePath *))

TEST_F(FontList, StartsOnTheDefaultFamilyAsTheListSpellsItElseOnRow2)
{
    // Forty names that sort before "DejaVu Sans", with two-digit numbers so that text order equals
    // number order. They fill rows 0 to 39 and push the default family to row 40, too far down to
    // be seen without scrolling.
    std::string many;
    for (int i = 0; i < 40; i++) {
        char name[32];
        snprintf(name, sizeof name, "Alpha %02d\n", i);
        many += name;
    }
    // Rows are counted after sorting in the C locale. "DejaVu Sans" sorts before "DejaVu Sans
    // Mono" and gets row 1 although it is printed later. Capitals sort before small letters, so
    // "dejavu  SANS" comes after "Gamma", on row 3.
    const struct {
        const char *what;
        std::string output;
        long row;
        const char *family;
    } cases[] = {
        {"listed: its row", "Alpha\nDejaVu Sans Mono\nDejaVu Sans\nZeta\n", 1, "DejaVu Sans"},
        {"listed in another case and spacing: the list's own row", "Alpha\nBeta\nGamma\ndejavu  SANS\n", 3,
         "dejavu  SANS"},
        {"far down the list: its row, scrolled into sight", many + "DejaVu Sans\n", 40, "DejaVu Sans"},
        {"not listed: row 2", "Alpha\nBeta\nDejaVu Serif\nGamma\n", 2, "DejaVu Serif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        build(c.output);
        EXPECT_EQ(kov_get_value(at(C_FONT_LIST)), c.row);
        EXPECT_EQ(std::string(kov_get_text(at(C_FONT_LIST))), c.family);
        EXPECT_EQ(std::string(app_settings.font_name), c.family) << "the settings and the preview start on it";
        // Comes before the visible range is read, because a tree view can only tell which rows are
        // in sight once it has been laid out.
        kov_sync();
        // The tree view is registered under the list's key in kov_font_widget, a different table
        // from the one that list_rows uses for the model.
        GtkTreeView *view = kov_as<GtkTreeView>(rt_assoc_lookup(&kov_font_widget, kov_key(at(C_FONT_LIST))));
        GtkTreePath *first = nullptr, *last = nullptr;
        // When there is no valid range the call returns false and the paths cannot be used, so the
        // test must end here rather than go on to read their indices.
        ASSERT_TRUE(tk_gtk_tree_view_get_visible_range_fn()(view, &first, &last));
        // In a flat list a path has a single index, the row number. The indices belong to the
        // path, so they are copied out before the paths are freed.
        int from = tk_gtk_tree_path_get_indices_fn()(first)[0], to = tk_gtk_tree_path_get_indices_fn()(last)[0];
        tk_gtk_tree_path_free_fn()(first);
        tk_gtk_tree_path_free_fn()(last);
        EXPECT_TRUE(from <= c.row && c.row <= to) << "rows " << from << " to " << to << " in sight";
        AppWindow::TearDown();
        built = false;
    }
}

// A missing fc-list must give the same result as one that prints nothing: four rows, a count of 3,
// and the selection on row 2, which here is "Sans".
TEST_F(FontList, WithoutFcListTheListHoldsTheGenericPart)
{
    build("", true);
    EXPECT_EQ(list_rows(at(C_FONT_LIST)), generic);
    EXPECT_EQ(kov_get_text(at(C_STATUS)), std::string("3 unique fonts available"));
    EXPECT_EQ(kov_get_text(at(C_FONT_LIST)), std::string("Sans"));
}

// The count and the rows part ways at the limit. 3997 families and 4 generic rows just fill the
// 4001 rows, with a count of 3997 + 3 = 4000. 4100 families would need 4104 rows; the list stops
// at 4001 while the count still says 4103.
TEST_F(FontList, CountsEveryFamilyButHoldsAtMost4001Rows)
{
    const struct {
        int families;
        size_t rows;
        long n;
    } cases[] = {{250, 254, 253}, {3997, 4001, 4000}, {4100, 4001, 4103}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.families) + " families");
        std::string output;
        std::vector<std::string> names;
        for (int i = 0; i < c.families; i++) {
            char name[32];
            // The five-digit padding makes the sorted order equal the order of creation, so
            // `names` can be compared without sorting it.
            snprintf(name, sizeof name, "Family %05d", i);
            output += std::string(name) + "\n";
            names.push_back(name);
        }
        build(output);
        std::vector<std::string> rows = list_rows(at(C_FONT_LIST));
        EXPECT_EQ(rows.size(), c.rows);
        std::vector<std::string> expected = with_generic(names);
        // Only the case with 4100 families is shortened: 4104 rows lose 103, which are the 4
        // generic ones and the last 99 families, so the list ends on "Family 04000". In the other
        // cases the size already fits.
        expected.resize(c.rows);
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(kov_get_text(at(C_STATUS)), std::to_string(c.n) + " unique fonts available");
        AppWindow::TearDown();
        built = false;
    }
}

/* ---- colors, settings, refresh ------------------------------------------------- */

TEST_F(Window, ColorTextsAreRrGgBbOfEachButton)
{
    // The toolkit's color channels have 16 bits and the text keeps the high byte of each. 2048 is
    // 0x0800 and gives 08, 256 gives 01, and 255 gives 00 because the low byte is dropped and not
    // rounded up.
    const struct {
        control button;
        const char *which;
        guint16 r, g, b;
        const char *text;
    } cases[] = {
        {C_FONT_COLOR, "font", 65535, 0, 0, "#FF0000"},
        {C_3D_COLOR, "3d", 0, 2048, 65535, "#0008FF"},
        {C_SHADOW_COLOR, "shadow", 255, 256, 65280, "#0001FF"},
        {C_OUTLINE_COLOR, "outline", 0xFF00, 0x8000, 0x00FF, "#FF8000"},
    };
    // All four colors are set before the first one is read, so a text taken from the wrong button
    // shows up as another case's color.
    for (const auto &c : cases)
        set_color(at(c.button), c.r, c.g, c.b);
    for (const auto &c : cases)
        EXPECT_EQ(app_color_text(c.which), std::string(c.text)) << c.which;
    // A name that belongs to no button yields an empty text.
    EXPECT_EQ(app_color_text("other"), std::string(""));

    app_on_timer();
    EXPECT_STREQ(app_settings.font_color, "#FF0000");
    EXPECT_STREQ(app_settings.color_3d, "#0008FF");
    EXPECT_STREQ(app_settings.shadow_color, "#0001FF");
    EXPECT_STREQ(app_settings.outline_color, "#FF8000");

    // 0x1234, 0xABCD and 0x00FF keep their high bytes 12, AB and 00. The font color is read again
    // afterwards to show that changing one button leaves the others' settings alone.
    set_color(at(C_3D_COLOR), 0x1234, 0xABCD, 0x00FF);
    app_on_timer();
    EXPECT_STREQ(app_settings.color_3d, "#12AB00") << "the refresh notices a changed color";
    EXPECT_STREQ(app_settings.font_color, "#FF0000");
}

TEST_F(Window, RefreshReadsEveryControlAndThePreviewFollows)
{
    // A first refresh settles the start state, so what the second one stores must come from the
    // changes made in between.
    app_on_timer();
    std::string family = select_font(at(C_FONT_LIST), 0);
    kov_set_text(at(C_ENTRY), "Tom's \"logo\" 100%");
    set_spin(at(C_WIDTH), 123);
    set_spin(at(C_HEIGHT), 800);
    kov_set_value(at(C_COMPOSE), 4);
    kov_set_value(at(C_LIGHT), 7);
    kov_set_value(at(C_EXTRA_COMBO), 19);
    kov_set_value(at(C_3D), 0);
    kov_set_value(at(C_SHADOW), 0);
    kov_set_value(at(C_EXTRA), 1);
    kov_set_value(at(C_OUTLINE), 1);
    set_spin(at(C_OUTLINE_WIDTH), 20);
    set_spin(at(C_SPACING), -5);
    // The return value matters: GLib removes a timeout whose callback returns 0, so the refresh
    // has to return 1 to be called again.
    EXPECT_EQ(app_on_timer(), 1);

    const app_settings_record &s = app_settings;
    EXPECT_EQ(std::string(s.font_name), std::string(rt_chop(family.c_str())));
    EXPECT_EQ(s.width, 123);
    // The settings hold each size twice, as a number and as text, and a refresh must keep the two
    // in step.
    EXPECT_STREQ(s.width_text, "123");
    EXPECT_EQ(s.height, 800);
    EXPECT_STREQ(s.height_text, "800");
    EXPECT_STREQ(s.text, "Tom's \"logo\" 100%");
    EXPECT_STREQ(s.compose_method, "LinearDodge");
    EXPECT_STREQ(s.light, "↖");
    EXPECT_STREQ(s.extra_effect, "Barrel 2");
    EXPECT_EQ(s.use_3d, 0);
    EXPECT_EQ(s.use_shadow, 0);
    EXPECT_EQ(s.use_extra, 1);
    EXPECT_EQ(s.use_outline, 1);
    EXPECT_EQ(s.outline_width, 20);
    EXPECT_EQ(s.letter_spacing, -5);
    EXPECT_EQ(std::string(s.preview_font), std::string(s.font_name) + "  56");
    EXPECT_EQ(kov_get_text(at(C_PREVIEW)), std::string("Tom's \"logo\" 100%"));
    EXPECT_EQ(tk_font_of(at(C_PREVIEW)), pango_normal(std::string(s.font_name) + "  56"));
    EXPECT_NE(kov_timer_id, -1);
    // The null context stands for the default main context, where the source is looked up by its
    // id. Null is returned when no source has that id, as after a removed timer.
    void *timer = tk_g_main_context_find_source_by_id_fn()(nullptr, guint(kov_timer_id));
    ASSERT_NE(timer, nullptr) << "the refresh runs on a timer";
    /* a timer's next run is due one period after it was set: never more
     * than 400 ms from now (a slow machine only brings it closer) */
    int64_t due_in = tk_g_source_get_ready_time_fn()(timer) - tk_g_get_monotonic_time_fn()();
    // Ready time and monotonic time are both in microseconds, hence 400 * 1000. The difference is
    // negative when the timer is already overdue, which also passes.
    EXPECT_LE(due_in, 400 * 1000) << "the refresh comes at least every 400 ms (next in " << due_in << " us)";
}

TEST_F(Window, TheEntryKeepsOneLineOfAPastedText)
{
    /* a newline in the text would split its line of the save log in two */
    auto emit = tk_fn<void (*)(gpointer, const gchar *, ...)>("g_signal_emit_by_name");
    GtkClipboard *clipboard = kov_fn.gtk_clipboard_get(kov_fn.gdk_atom_intern("CLIPBOARD", KOV_FALSE));
    kov_fn.gtk_clipboard_set_text(clipboard, "First line\nsecond line", -1);
    // Emptied first, because the loop below takes any text in the entry as the sign that the paste
    // has arrived.
    kov_set_text(at(C_ENTRY), "");
    emit(kov_as<void>(at(C_ENTRY)), "paste-clipboard");
    // The clipboard's text arrives through the main loop and not during the emit, so events have
    // to be handled while waiting. The wait ends at the first text or after 200 rounds of 5 ms,
    // about a second, and the comparison then fails instead of the test hanging.
    for (int i = 0; i < 200 && kov_get_text(at(C_ENTRY)) == std::string(); i++) {
        kov_sync();
        usleep(5000);
    }
    EXPECT_EQ(kov_get_text(at(C_ENTRY)), std::string("First line"));
    app_on_timer();
    EXPECT_STREQ(app_settings.text, "First line");
}

TEST_F(Window, ARefreshHandsThePreviewOnlyWhatChanged)
{
    // Brings the preview up to date before the counters are attached, so that the changes of this
    // first refresh are not counted.
    app_on_timer();
    signal_counter texts, fonts;
    texts.watch(at(C_PREVIEW), "notify::label");
    fonts.watch(at(C_PREVIEW), "style-set");

    for (int i = 0; i < 3; i++)
        app_on_timer();
    EXPECT_EQ(texts.count, 0) << "nothing changed: the text is not set again";
    EXPECT_EQ(fonts.count, 0) << "nothing changed: the font is not set again";

    kov_set_text(at(C_ENTRY), "Changed");
    // Two refreshes follow the one change: the first has to pass the new text on and the second
    // has to find nothing to do, which makes exactly one notification.
    app_on_timer();
    app_on_timer();
    EXPECT_EQ(texts.count, 1);
    EXPECT_EQ(fonts.count, 0);
    EXPECT_EQ(kov_get_text(at(C_PREVIEW)), std::string("Changed"));

    /* another family, by name: whichever rows the machine's fonts give */
    std::string family = app_str(app_settings.font_name) == "DejaVu Serif" ? "DejaVu Sans" : "DejaVu Serif";
    // The family differs from the current one, since selecting the same one again would change no
    // font. On a machine that does not list it the rest of the test is skipped, as there is
    // nothing to switch to.
    if (!select_family(at(C_FONT_LIST), family))
        GTEST_SKIP() << "the font list has no " << family;
    app_on_timer();
    app_on_timer();
    // The counters run on from the step before: the text's count staying at 1 shows that a new
    // font does not set the text again.
    EXPECT_EQ(texts.count, 1);
    EXPECT_EQ(fonts.count, 1);
    EXPECT_EQ(tk_font_of(at(C_PREVIEW)), pango_normal(family + "  56"));
}

/* ---- the keys: one table, its lists ------------------------------------------- */

struct key_words {
    const char *name, *help, *readme;
};
// Each APP_KEY row of the included table becomes one entry that keeps only its three texts. The
// key, modifiers and handler are dropped by the macro and so need not be declared here. The tests
// therefore follow the table's rows and their order without a list of their own.
const key_words key_table[] = {
#define APP_KEY(key, modifiers, handler, name, help, readme, then) {name, help, readme},
#include "app/app_keys.def"
#undef APP_KEY
};

/* The paragraph of `file` that begins with `start`, its lines joined by
 * blanks; empty when there is none. */
std::string paragraph(const std::string &file, const std::string &start)
{
    std::istringstream in(file_text(file));
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        // rfind with position 0 can only match at the beginning of the line, so `start` in the
        // middle of a line does not open the paragraph. Once inside, the next empty line ends it,
        // and later paragraphs with the same start are ignored.
        if (!inside && line.rfind(start, 0) == 0)
            inside = true;
        else if (inside && line.empty())
            break;
        if (inside)
            text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

// Written out in full and not built from the table, so that any change to the table which alters
// the displayed help is noticed here.
TEST(Keys, TheHelpListsTheKeysAsItAlwaysHas)
{
    EXPECT_STREQ(app_keys_help, "Keys:\n"
                                "Return in the text box: Create\n"
                                "Ctrl+S: Save    Ctrl+C: Copy the logo\n"
                                "F1: Help    Escape: close this or a gallery\n"
                                "Ctrl+Q: Exit\n"
                                "A right click on the logo opens the galleries\n"
                                "of effects, compose methods and lights.");
}

TEST(Keys, TheReadmeAndTheManualPageListTheTablesKeys)
{
    std::string expected = "Keys:";
    // The loop variable is a reference into key_table, so its address tells the first row from the
    // rest: a blank goes before the first row and a comma with a blank before the others. The
    // closing full stop is added in the comparison.
    for (const key_words &k : key_table)
        expected += std::string(&k == key_table ? " " : ", ") + k.name + " " + k.readme;
    EXPECT_EQ(paragraph(TAZRA_SOURCE_DIR "/README.md", "Keys: "), expected + ".")
        << "the README's keys paragraph, written from app/app_keys.def";

    /* tazra(1): the KEYS section's tags, each the first word of a row's name */
    std::istringstream page(file_text(TAZRA_SOURCE_DIR "/docs/tazra.1"));
    std::vector<std::string> tags, names;
    bool inside = false;
    for (std::string line; std::getline(page, line);) {
        // Every section heading sets the flag again, so the one after KEYS closes the section and
        // bold lines elsewhere in the page are not taken for keys.
        if (line.rfind(".SH ", 0) == 0)
            inside = line == ".SH KEYS";
        else if (inside && line.rfind(".B ", 0) == 0)
            tags.push_back(line.substr(3));
    }
    // Only the part of the name before its first blank is compared. A name without a blank is
    // taken whole, since find then returns npos and substr runs to the end.
    for (const key_words &k : key_table)
        names.push_back(std::string(k.name).substr(0, std::string(k.name).find(' ')));
    EXPECT_EQ(tags, names) << "the manual page's keys, in the table's order";
}

} // namespace
