/* test_widgets.cpp - the twelve constructors on the real toolkit: what each
 * files in the registry, scaling, the fixed and TABLE layouts, showing and
 * WIDGET_SHOW 0, fonts; and the contents operations by kind.
 */
#include "kov_test.h"

#include <cinttypes>
#include <functional>

namespace {

const std::string throbber = TAZRA_SOURCE_DIR "/data/throbber.gif";

class Widgets : public tk_test {
protected:
    void SetUp() override
    {
        // The layer is reset before the count is read, so complaints from the reset are not
        // charged to the test.
        tk_reset_layer();
        complaints = tk_complaints();
    }
    void TearDown() override
    {
        // The count is compared before the second reset, which keeps scales and layouts set by one
        // test from reaching the next.
        if (expect_quiet) {
            EXPECT_EQ(tk_complaints(), complaints) << tk_last_complaint();
        }
        tk_reset_layer();
    }
    /* The toolkit refuses what the test does next: expect its complaint. */
    int complaints_since_start(void) const
    {
        return tk_complaints() - complaints;
    }
    int complaints = 0;
    bool expect_quiet = true;
};

// The registry arrays are keyed by the text of kov_key. The tests read a 0 from the arrays that
// hold widgets as no widget.
intptr_t lookup(rt_assoc_int &array, kov_widget w)
{
    return rt_assoc_lookup(&array, kov_key(w));
}

// Gives an empty string for widgets that the layer did not make and for the inner widgets of its
// own. The std::string makes == compare text and not pointers.
std::string kind_of(kov_widget w)
{
    return rt_assoc_lookup(&kov_kind, kov_key(w));
}

// Works on a GtkBin, which holds at most one child; an empty one gives handle 0. The child stays
// owned by its parent.
kov_widget child_of(kov_widget w)
{
    return kov_handle(kov_fn.gtk_bin_get_child(kov_as<GtkBin>(w)));
}

// Also carries positions, with x in width and y in height.
struct size {
    int width, height;
};
bool operator==(size a, size b)
{
    return a.width == b.width && a.height == b.height;
}
std::ostream &operator<<(std::ostream &os, size s)
{
    return os << s.width << "x" << s.height;
}

size requested(kov_widget w)
{
    // The toolkit reports -1 for an unset request, so -2 would show that nothing was written.
    size s{-2, -2};
    tk_gtk_widget_get_size_request_fn()(kov_as<GtkWidget>(w), &s.width, &s.height);
    return s;
}

/* Where a child of a fixed container stands. */
size position(kov_widget fixed, kov_widget child)
{
    // The list of property names and addresses in the call below has to end with a null pointer.
    size s{-2, -2};
    tk_gtk_container_child_get_fn()(kov_as<GtkContainer>(fixed), kov_as<GtkWidget>(child), "x", &s.width, "y",
                                    &s.height, static_cast<char *>(nullptr));
    return s;
}

bool resizable(kov_widget window)
{
    return tk_gtk_window_get_resizable_fn()(kov_as<GtkWindow>(window)) != 0;
}

int rows_of(kov_widget list)
{
    // With a null iterator the toolkit counts the top-level rows. The model is the one filed in
    // kov_data_widget, so the view is not needed.
    return tk_gtk_tree_model_iter_n_children_fn()(kov_as<GtkTreeModel>(lookup(kov_data_widget, list)), nullptr);
}

int message_type(kov_widget dialog)
{
    int type = -1;
    kov_fn.g_object_get(kov_as<void>(dialog), "message-type", &type, nullptr);
    return type;
}

} // namespace

/* ---- the registry ------------------------------------------------------------------ */

TEST_F(Widgets, EachConstructorFilesItsKindSizeSignalAndFontWidget)
{
    // Says where the filed widget is expected: nowhere, the handle itself, its child, or for a
    // list the selection or the tree view.
    enum relation { NOTHING, SELF, CHILD, SELECTION, VIEW };
    // Sizes differ from row to row, so a value filed for the wrong widget or argument shows. The
    // rows hold functions so that each widget is made inside the loop, under its own trace.
    const struct {
        const char *kind;
        std::function<kov_widget()> make;
        const char *type; /* toolkit type of the handle */
        int width;
        bool has_height;
        int signal;
        relation signal_widget, font_widget;
    } cases[] = {
        {"window", [] { return kov_window("w", 120, 80); }, "GtkWindow", 120, true, 1, SELF, SELF},
        {"button", [] { return kov_button("_Go", 61, 23); }, "GtkButton", 61, true, 2, SELF, CHILD},
        {"check", [] { return kov_check("3D", 62, 24); }, "GtkCheckButton", 62, true, 2, SELF, CHILD},
        {"entry", [] { return kov_entry("text", 63, 25); }, "GtkEntry", 63, true, 3, SELF, SELF},
        {"mark", [] { return kov_mark("label", 64, 26); }, "GtkLabel", 64, true, 0, SELF, SELF},
        {"combo", [] { return kov_combo("atop", 65, 27); }, "GtkComboBox", 65, true, 8, SELF, CHILD},
        {"separator", [] { return kov_separator(66); }, "GtkHSeparator", 66, false, 0, SELF, NOTHING},
        {"frame", [] { return kov_frame(67, 28); }, "GtkFrame", 67, true, 0, SELF, NOTHING},
        {"list", [] { return kov_list(68, 29); }, "GtkScrolledWindow", 68, true, 5, SELECTION, VIEW},
        {"msgdialog", [] { return kov_msgdialog("hi", 69, 30, 0, 1); }, "GtkMessageDialog", 69, true, 7, SELF, SELF},
        {"spin", [] { return kov_spin(70, 31, 48, 800, 1); }, "GtkSpinButton", 70, true, 6, SELF, SELF},
        {"image", [] { return kov_image(throbber.c_str(), 71, 32); }, "GtkEventBox", 71, true, 4, SELF, CHILD},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        kov_widget w = c.make();
        ASSERT_NE(w, 0);
        EXPECT_TRUE(tk_is(w, c.type));
        EXPECT_EQ(kind_of(w), c.kind);
        EXPECT_EQ(lookup(kov_width, w), c.width);
        EXPECT_EQ(lookup(kov_height, w) != 0, c.has_height);
        EXPECT_EQ(lookup(kov_signal_kind, w), c.signal);

        /* a list's tree view is the scrolled window's child */
        kov_widget view = c.kind == std::string("list") ? child_of(w) : 0;
        // Turns a relation into the handle expected for this row. SELECTION and VIEW rely on view,
        // which is filled for the list alone.
        auto related = [&](relation r) -> kov_widget {
            switch (r) {
            case NOTHING:
                return 0;
            case SELF:
                return w;
            case CHILD:
                return child_of(w);
            case SELECTION:
                // The tree view keeps one selection object and returns the same one each time, so
                // its handle can be compared.
                return kov_handle(kov_fn.gtk_tree_view_get_selection(kov_as<GtkTreeView>(view)));
            case VIEW:
                return view;
            }
            // Reached only with a value outside the enum; -1 cannot be mistaken for the 0 of
            // NOTHING.
            return -1;
        };
        EXPECT_EQ(lookup(kov_signal_widget, w), related(c.signal_widget));
        EXPECT_EQ(lookup(kov_font_widget, w), related(c.font_widget));
        // Without this a missing child would pass, as both sides of the comparison above would be
        // 0.
        if (c.font_widget == CHILD) {
            EXPECT_NE(lookup(kov_font_widget, w), 0) << "the child exists";
        }
    }
}

TEST_F(Widgets, RegistryKnowsWidthsHeightsAndTheInnerWidgetsHaveNoKind)
{
    kov_widget button = kov_button("b", 65, 22);
    EXPECT_EQ(lookup(kov_width, button), 65);
    EXPECT_EQ(lookup(kov_height, button), 22);
    kov_widget separator = kov_separator(300);
    EXPECT_EQ(lookup(kov_width, separator), 300);
    EXPECT_EQ(lookup(kov_height, separator), 0);

    kov_widget window = kov_window("w", 200, 100);
    EXPECT_EQ(lookup(kov_fullscreen, window), 0);
    // A window's container is the GtkFixed inside it, which is where kov_place puts widgets.
    EXPECT_EQ(lookup(kov_container, window), child_of(window));
    EXPECT_TRUE(tk_is(child_of(window), "GtkFixed"));

    kov_widget list = kov_list(100, 100);
    kov_widget view = child_of(list);
    EXPECT_TRUE(tk_is(view, "GtkTreeView"));
    // For a list, container and signal widget are both the selection, while the model is in
    // kov_data_widget. A list therefore cannot serve as the parent in kov_place.
    EXPECT_EQ(lookup(kov_container, list), lookup(kov_signal_widget, list)) << "the selection";
    EXPECT_EQ(lookup(kov_data_widget, list), kov_handle(tk_gtk_tree_view_get_model_fn()(kov_as<GtkTreeView>(view))));
    EXPECT_TRUE(tk_is(lookup(kov_data_widget, list), "GtkListStore"));
    EXPECT_EQ(kind_of(view), "");

    kov_widget image = kov_image(throbber.c_str(), 32, 32);
    EXPECT_TRUE(tk_is(child_of(image), "GtkImage"));
    EXPECT_EQ(kind_of(child_of(image)), "");

    kov_widget own = kov_handle(kov_fn.gtk_label_new("made by the application"));
    EXPECT_EQ(kind_of(own), "");
}

TEST_F(Widgets, KeysAreTheWholeHandleInDecimal)
{
    // Zero, a negative, the largest 32-bit value, two neighbours that need more than 32 bits, and
    // the smallest value. Cutting handles to 32 bits or printing them as unsigned would fail on at
    // least one.
    const kov_widget handles[] = {0, 1, -5, 2147483647, static_cast<kov_widget>(0x7fffdeadbeefLL),
                                  static_cast<kov_widget>(0x7fffdeadbeefLL + 1), INTPTR_MIN};
    for (kov_widget h : handles) {
        char expected[32];
        snprintf(expected, sizeof expected, "%" PRIdPTR, h);
        EXPECT_STREQ(kov_key(h), expected);
    }
    /* real widgets live above 2^32 on this machine's address space */
    kov_widget a = kov_mark("a", 1, 1), b = kov_mark("b", 1, 1);
    EXPECT_STRNE(std::string(kov_key(a)).c_str(), kov_key(b));
    EXPECT_EQ(kov_get_text(a), std::string("a"));
    EXPECT_EQ(kov_get_text(b), std::string("b"));
}

/* ---- sizes, positions, layouts --------------------------------------------------- */

TEST_F(Widgets, PlaceScalesSizeAndPositionRoundingHalfToEven)
{
    // The two scales multiply: 1.3 times 1.0 turns width 65 into 84.5, which goes to the even 84,
    // while x 15 becomes 19.5 and goes to the even 20. Values that are not halves go to the
    // nearest: 284 becomes 369.2 and then 369.
    const struct {
        double font_scale, dpi_scale;
        int width, height, x, y;
        size want_size, want_position;
    } cases[] = {
        {1.3, 1.0, 65, 22, 15, 284, {84, 29}, {20, 369}}, /* 84.5 -> 84, 28.6 -> 29, 19.5 -> 20 */
        {1.0, 1.0, 65, 22, 15, 284, {65, 22}, {15, 284}},
        {1.0, 0.5, 5, 3, 1, 7, {2, 2}, {0, 4}}, /* 2.5 -> 2, 1.5 -> 2, 0.5 -> 0, 3.5 -> 4 */
        {1.0, 96.0 / 78, 78, 39, 13, 26, {96, 48}, {16, 32}},
        {0.9, 1.2, 100, 50, 10, 20, {108, 54}, {11, 22}}, /* 10.8 -> 11, 21.6 -> 22 */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.font_scale << " x " << c.dpi_scale);
        kov_font_scale = c.font_scale;
        kov_dpi_scale = c.dpi_scale;
        // Made after the scales are set, since a window is scaled when it is made; the button is
        // not scaled until kov_place.
        kov_widget window = kov_window("w", 400, 400);
        kov_widget button = kov_button("b", c.width, c.height);
        kov_place(window, button, c.x, c.y);
        EXPECT_EQ(requested(button), c.want_size);
        EXPECT_EQ(position(lookup(kov_container, window), button), c.want_position);
        // The button hangs in the window's container and not in the window, which as a GtkBin has
        // room for one child.
        EXPECT_EQ(tk_gtk_widget_get_parent_fn()(kov_as<GtkWidget>(button)),
                  kov_as<GtkWidget>(lookup(kov_container, window)));
    }
}

TEST_F(Widgets, WindowsAndDialogsRequestScaledSizes)
{
    // The product is 1.95: 500 becomes 975, 472 becomes 920.4 and 300 becomes 585.
    kov_font_scale = 1.3;
    kov_dpi_scale = 1.5;
    kov_widget window = kov_window("w", 500, 472);
    EXPECT_EQ(requested(window), (size{975, 920})); /* 920.4 -> 920 */
    EXPECT_FALSE(resizable(window)) << "a fixed window cannot be resized";
    kov_widget dialog = kov_msgdialog("m", 300, 101, 0, 1);
    EXPECT_EQ(requested(dialog), (size{585, 197})); /* 196.95 -> 197 */
    /* other constructors request nothing until placed */
    EXPECT_EQ(requested(kov_button("b", 65, 22)), (size{-1, -1}));
}

TEST_F(Widgets, SeparatorIsPlacedWithHeightZero)
{
    kov_widget window = kov_window("w", 300, 300);
    kov_widget separator = kov_separator(280);
    kov_place(window, separator, 10, 150);
    EXPECT_EQ(requested(separator), (size{280, 1})) << "requested 0, which the toolkit keeps as 1";
}

TEST_F(Widgets, TableLayoutAttachesByCellsWithoutScaling)
{
    // Set to show that cells are not scaled: a width of 2 would become 2.6, round to 3 and end at
    // column 4.
    kov_font_scale = 1.3;
    ASSERT_EQ(capture_stdout([] { kov_set_option("TABLE 4 3"); }), "");
    kov_widget window = kov_window("grid", 200, 100);
    kov_widget table = lookup(kov_container, window);
    ASSERT_TRUE(tk_is(table, "GtkTable"));
    // The option names columns first, the toolkit rows first: TABLE 4 3 means 4 columns and 3
    // rows.
    guint rows = 0, columns = 0;
    tk_gtk_table_get_size_fn()(kov_as<GtkTable>(table), &rows, &columns);
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(columns, 4u);
    EXPECT_TRUE(tk_gtk_table_get_homogeneous_fn()(kov_as<GtkTable>(table)));
    EXPECT_TRUE(resizable(window)) << "a table window stays resizable";
    EXPECT_EQ(requested(window), (size{260, 130})) << "the window itself is scaled";

    // In a table the size counts cells: 2 wide at column 1 spans from edge 1 to 1 + 2 = 3, and 1
    // high at row 0 spans from 0 to 1.
    kov_widget button = kov_button("wide", 2, 1);
    kov_place(window, button, 1, 0);
    guint left = 9, right = 9, top = 9, bottom = 9;
    tk_gtk_container_child_get_fn()(kov_as<GtkContainer>(table), kov_as<GtkWidget>(button), "left-attach", &left,
                                    "right-attach", &right, "top-attach", &top, "bottom-attach", &bottom,
                                    static_cast<char *>(nullptr));
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(right, 3u);
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(bottom, 1u);
    EXPECT_EQ(requested(button), (size{-1, -1})) << "no size request in a table";
}

TEST_F(Widgets, TableLayoutTakesTheFirstTableWordWithTwoNumbersAfterIt)
{
    const struct {
        // Numbers are cut to whole ones, 6.9 to 6. With one number or none, no table is made. The
        // word need not open the layout, and the first one that fits is used: x TABLE 1 1 TABLE 2
        // 2 gives 1 by 1.
        const char *layout;
        guint columns, rows; /* 0, 0: no container */
    } cases[] = {
        {"TABLE 4 3", 4, 3}, {"TABLEAU 2 5", 2, 5}, {"TABLE 6.9 2", 6, 2},
        {"TABLE 3", 0, 0},   {"TABLE", 0, 0},       {"x TABLE 1 1 TABLE 2 2", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        // Assigned directly, since kov_set_option would turn down a line that begins with x.
        rt_assign(&kov_layout, c.layout);
        kov_widget window = kov_window("grid", 10, 10);
        kov_widget table = lookup(kov_container, window);
        if (c.columns == 0) {
            EXPECT_EQ(table, 0);
            EXPECT_EQ(child_of(window), 0) << "nothing was put in the window";
            continue;
        }
        guint rows = 0, columns = 0;
        tk_gtk_table_get_size_fn()(kov_as<GtkTable>(table), &rows, &columns);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(Widgets, PlacingIntoSomethingOtherThanAWindowPlacesNothing)
{
    expect_quiet = false;
    // A list files its selection as the container, which is no GtkContainer; the label in the
    // second call has nothing filed.
    kov_widget list = kov_list(100, 100);
    kov_widget button = kov_button("b", 10, 10);
    kov_place(list, button, 1, 1);
    kov_place(kov_handle(kov_fn.gtk_label_new("own")), button, 1, 1);
    EXPECT_EQ(tk_gtk_widget_get_parent_fn()(kov_as<GtkWidget>(button)), nullptr);
    // One complaint is needed for each call; the lower bound leaves room for the toolkit to log
    // several about one call.
    EXPECT_GE(complaints_since_start(), 2) << "the toolkit refused both";
}

/* ---- showing ------------------------------------------------------------------------ */

TEST_F(Widgets, WidgetShowDecidesWhetherConstructorsShow)
{
    for (int show : {1, 0}) {
        SCOPED_TRACE(show);
        kov_widget_show = show;
        kov_widget window = kov_window("w", 300, 300);
        // The list stands at index 7, which is used below, so an entry added before it moves that
        // index. The dialog is left out because it stays hidden either way.
        std::vector<kov_widget> widgets = {
            kov_button("b", 10, 10), kov_check("c", 10, 10), kov_entry("e", 10, 10),
            kov_mark("m", 10, 10),   kov_combo("x", 10, 10), kov_separator(10),
            kov_frame(10, 10),       kov_list(10, 10),       kov_spin(10, 10, 0, 9, 1),
            kov_image(throbber.c_str(), 10, 10),
        };
        EXPECT_EQ(tk_visible(window), show == 1);
        for (kov_widget w : widgets) {
            EXPECT_EQ(tk_visible(w), show == 1) << kind_of(w);
            // Placed only after its own visibility is checked, so that showing the window can
            // reach it later.
            kov_place(window, w, 0, 0);
        }
        EXPECT_FALSE(tk_visible(kov_msgdialog("never shown here", 10, 10, 0, 1)));

        kov_widget list = widgets[7];
        EXPECT_EQ(tk_visible(child_of(list)), show == 1) << "a list shows its view with it";

        // After WIDGET_SHOW 0 everything is still hidden here, so this one call has to bring out
        // the window, the widgets placed in it and the view inside the list.
        kov_show(window);
        EXPECT_TRUE(tk_visible(window));
        for (kov_widget w : widgets)
            EXPECT_TRUE(tk_visible(w)) << kind_of(w) << " shown with its window";
        EXPECT_TRUE(tk_visible(child_of(list))) << "and the children of its children";
    }
}

/* ---- fonts and mnemonics ---------------------------------------------------------------- */

TEST_F(Widgets, SetFontReachesTheWidgetThatDrawsTheText)
{
    const struct {
        const char *kind;
        std::function<kov_widget()> make;
        // Where the text is drawn by a child, the font has to land on that child; the others draw
        // it themselves, so the handle is returned as it is.
        std::function<kov_widget(kov_widget)> drawn; /* the widget whose font changes */
    } cases[] = {
        {"button", [] { return kov_button("b", 10, 10); }, child_of},
        {"check", [] { return kov_check("c", 10, 10); }, child_of},
        {"combo", [] { return kov_combo("x", 10, 10); }, child_of},
        {"list", [] { return kov_list(10, 10); }, child_of},
        {"image", [] { return kov_image(throbber.c_str(), 10, 10); }, child_of},
        {"mark", [] { return kov_mark("m", 10, 10); }, [](kov_widget w) { return w; }},
        {"entry", [] { return kov_entry("e", 10, 10); }, [](kov_widget w) { return w; }},
        {"spin", [] { return kov_spin(10, 10, 0, 9, 1); }, [](kov_widget w) { return w; }},
    };
    kov_widget window = kov_window("fonts", 300, 300); /* styles apply to widgets in a window */
    for (const auto &c : cases) {
        kov_widget w = c.make();
        kov_place(window, w, 0, 0);
        kov_set_font(w, "Serif Italic 21");
        EXPECT_EQ(tk_font_of(c.drawn(w)), "Serif Italic 21") << c.kind;
    }
}

TEST_F(Widgets, FrameTakesAFontOnlyOnceItHasALabel)
{
    expect_quiet = false;
    kov_widget frame = kov_frame(100, 50);
    kov_place(kov_window("frame", 200, 200), frame, 0, 0);
    kov_set_font(frame, "Serif 22");
    EXPECT_GE(complaints_since_start(), 1) << "no font widget yet: the toolkit refuses";
    EXPECT_EQ(kov_get_text(frame), std::string(""));

    kov_set_text(frame, "Settings");
    EXPECT_EQ(kov_get_text(frame), std::string("Settings"));
    // Looked up after kov_set_text, because setting the text is what gives the frame a label and
    // files it as the font widget.
    kov_widget label = lookup(kov_font_widget, frame);
    ASSERT_NE(label, 0);
    EXPECT_EQ(label, kov_handle(kov_fn.gtk_frame_get_label_widget(kov_as<GtkFrame>(frame))));
    // A fresh count, since the total already holds the complaint from the first attempt.
    int before = tk_complaints();
    kov_set_font(frame, "Serif 22");
    EXPECT_EQ(tk_complaints(), before);
    EXPECT_EQ(tk_font_of(label), "Serif 22");
}

TEST_F(Widgets, UnderscoreIsAMnemonicOnButtonsAndLiteralOnLabels)
{
    kov_widget button = kov_button("_Save", 10, 10);
    kov_widget mark = kov_mark("_Save", 10, 10);
    // kov_get_text gives the text as it was set, underscore included; the button's inner label has
    // taken the underscore as a mnemonic and displays Save.
    EXPECT_EQ(kov_get_text(button), std::string("_Save"));
    EXPECT_STREQ(kov_fn.gtk_label_get_text(kov_as<GtkLabel>(child_of(button))), "Save");
    EXPECT_EQ(kov_get_text(mark), std::string("_Save"));
}

/* ---- message dialogs ---------------------------------------------------------------------- */

TEST_F(Widgets, MessageDialogClampsItsTypeAndStartsWithAnEmptyLine)
{
    // Types are held within 0 to 4: 9 becomes 4 and -3 becomes 0.
    const struct {
        int type, want;
    } cases[] = {{9, 4}, {4, 4}, {2, 2}, {0, 0}, {-3, 0}};
    for (const auto &c : cases) {
        // If the text were used as a format, its percent signs would be read as conversions, with
        // no argument behind %s.
        kov_widget dialog = kov_msgdialog("100% done %s", 200, 100, c.type, 1);
        EXPECT_EQ(message_type(dialog), c.want) << c.type;
        EXPECT_EQ(kov_get_text(dialog), std::string("\n100% done %s")) << "shown literally";
        EXPECT_STREQ(kov_fn.gtk_window_get_title(kov_as<GtkWindow>(dialog)), "Message");
    }
    kov_widget dialog = kov_msgdialog("first", 200, 100, 0, 1);
    kov_set_text(dialog, "second");
    EXPECT_EQ(kov_get_text(dialog), std::string("second")) << "no empty line added again";
}

TEST_F(Widgets, ClosingAMessageDialogHidesIt)
{
    kov_widget dialog = kov_msgdialog("m", 200, 100, 0, 1);
    kov_show(dialog);
    ASSERT_TRUE(tk_visible(dialog));
    void *event = tk_gdk_event_new_fn()(0); /* GDK_DELETE */
    // delete-event returns a boolean, so the emission needs the address of a place for it after
    // the event.
    gboolean handled = 0;
    tk_g_signal_emit_by_name_fn()(kov_as<void>(dialog), "delete-event", event, &handled);
    tk_gdk_event_free_fn()(event);
    // Unless a handler stops it, the toolkit destroys a window after delete-event. The dialog has
    // to survive hidden, or the next kov_show would have nothing to show.
    EXPECT_FALSE(tk_visible(dialog));
    kov_show(dialog);
    EXPECT_TRUE(tk_visible(dialog)) << "it can be shown again";
    kov_fn.gtk_widget_hide(kov_as<GtkWidget>(dialog));
}

TEST_F(Widgets, ClosingAWindowEndsTheProcessWithStatusZero)
{
    kov_widget window = kov_window("closing", 100, 100);
    // Runs in a child process, as closing the window ends the process and would take the test
    // program with it.
    child_result end = run_child([&] {
        void *event = tk_gdk_event_new_fn()(0); /* GDK_DELETE */
        gboolean handled = 0;
        tk_g_signal_emit_by_name_fn()(kov_as<void>(window), "delete-event", event, &handled);
        // Reached only if the emission returns; the empty output expected below proves that it
        // does not.
        printf("still running\n");
    });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.out, "");
}

/* ---- contents ------------------------------------------------------------------------------- */

TEST_F(Widgets, TextAndValueByKind)
{
    kov_widget window = kov_window("Tazra", 100, 100);
    EXPECT_EQ(kov_get_text(window), std::string("Tazra"));
    kov_set_text(window, "Tazra 2");
    EXPECT_STREQ(kov_fn.gtk_window_get_title(kov_as<GtkWindow>(window)), "Tazra 2");

    kov_widget entry = kov_entry("hello", 10, 10);
    EXPECT_EQ(kov_get_text(entry), std::string("hello"));
    kov_set_text(entry, "world");
    EXPECT_EQ(kov_get_text(entry), std::string("world"));
    // An entry has no value: reading gives 0, and setting one leaves the text alone.
    EXPECT_EQ(kov_get_value(entry), 0);
    kov_set_value(entry, 5);
    EXPECT_EQ(kov_get_text(entry), std::string("world"));

    kov_widget check = kov_check("3D", 10, 10);
    EXPECT_EQ(kov_get_value(check), 0);
    kov_set_value(check, 1);
    EXPECT_EQ(kov_get_value(check), 1);
    kov_set_text(check, "Shadow");
    EXPECT_EQ(kov_get_text(check), std::string("Shadow"));

    kov_widget button = kov_button("Create", 10, 10);
    kov_set_value(button, 1);
    EXPECT_EQ(kov_get_value(button), 0) << "a push button has no state";

    kov_widget mark = kov_mark("status", 10, 10);
    kov_set_text(mark, "<b>plain</b>");
    EXPECT_EQ(kov_get_text(mark), std::string("<b>plain</b>")) << "no markup";
    EXPECT_EQ(kov_get_value(mark), 0);
    // For a label the value is whether the user can select its text.
    kov_set_value(mark, 1);
    EXPECT_EQ(kov_get_value(mark), 1) << "selectable";

    kov_widget spin = kov_spin(10, 10, 48, 800, 1);
    // 400 lies within 48 to 800 and is kept, while 5000 is cut to the upper end. A spin button has
    // a value but gives no text.
    kov_set_value(spin, 400);
    EXPECT_EQ(kov_get_value(spin), 400);
    kov_set_value(spin, 5000);
    EXPECT_EQ(kov_get_value(spin), 800) << "the spin button keeps its range";
    EXPECT_EQ(kov_get_text(spin), std::string(""));
}

TEST_F(Widgets, KindsWithoutContentsGiveTheFallback)
{
    // The separator and the image are layer widgets without contents, the label is not filed in
    // the registry, and 0 is no widget at all.
    const std::function<kov_widget()> makers[] = {
        [] { return kov_separator(10); },
        [] { return kov_image(throbber.c_str(), 10, 10); },
        [] { return kov_handle(kov_fn.gtk_label_new("made by the application")); },
        [] { return kov_widget(0); },
    };
    for (const auto &make : makers) {
        kov_widget w = make();
        EXPECT_EQ(kov_get_text(w), std::string(""));
        EXPECT_EQ(kov_get_value(w), 0);
        // Both calls have to be ignored quietly: the fixture also checks that the toolkit did not
        // complain.
        kov_set_text(w, "ignored");
        kov_set_value(w, 7);
        EXPECT_EQ(kov_get_text(w), std::string(""));
    }
    kov_widget own = kov_handle(kov_fn.gtk_label_new("own"));
    kov_set_text(own, "changed");
    EXPECT_STREQ(kov_fn.gtk_label_get_text(kov_as<GtkLabel>(own)), "own") << "not a layer widget: untouched";
}

TEST_F(Widgets, ComboAppendsWithoutChangingTheActiveItem)
{
    kov_widget combo = kov_combo("atop", 10, 10);
    EXPECT_EQ(kov_get_text(combo), std::string("atop"));
    EXPECT_EQ(kov_get_value(combo), 0);
    // On a combo, setting a text appends an item. The value is the index of the active item,
    // counted from 0, so xor is item 1 and becomes the text once it is chosen.
    kov_set_text(combo, "xor");
    EXPECT_EQ(kov_get_text(combo), std::string("atop"));
    EXPECT_EQ(kov_get_value(combo), 0);
    kov_set_value(combo, 1);
    EXPECT_EQ(kov_get_text(combo), std::string("xor"));
    EXPECT_EQ(kov_get_value(combo), 1);
    // In a combo -1 clears the choice, whereas in a list it changes nothing.
    kov_set_value(combo, -1);
    EXPECT_EQ(kov_get_text(combo), std::string(""));
    EXPECT_EQ(kov_get_value(combo), -1);
}

TEST_F(Widgets, ListFillsSelectsAndClears)
{
    kov_widget list = kov_list(100, 100);
    EXPECT_EQ(kov_get_value(list), -1);
    EXPECT_EQ(kov_get_text(list), std::string(""));
    // Each text becomes a new row at the end. Rows count from 0, so value 1 is DejaVu Serif.
    for (const char *row : {"DejaVu Sans", "DejaVu Serif", "Liberation Mono"})
        kov_set_text(list, row);
    EXPECT_EQ(rows_of(list), 3);
    EXPECT_EQ(kov_get_value(list), -1) << "filling selects nothing";

    kov_set_value(list, 1);
    EXPECT_EQ(kov_get_value(list), 1);
    EXPECT_EQ(kov_get_text(list), std::string("DejaVu Serif"));
    kov_set_value(list, 2);
    EXPECT_EQ(kov_get_text(list), std::string("Liberation Mono")) << "single selection moves";
    // With three rows the last index is 2, so 3 is out of range and the earlier selection stays.
    kov_set_value(list, 3);
    EXPECT_EQ(kov_get_value(list), 2) << "past the last row: nothing new";
    kov_set_value(list, -1);
    EXPECT_EQ(kov_get_value(list), 2) << "negative: nothing changes";

    // An empty text does not add an empty row: it removes all rows, and the selection with them.
    kov_set_text(list, "");
    EXPECT_EQ(rows_of(list), 0);
    EXPECT_EQ(kov_get_value(list), -1);
    EXPECT_EQ(kov_get_text(list), std::string(""));
}

TEST_F(Widgets, WindowFullScreenOnAndOffLeavesItFixedInSize)
{
    rt_assign(&kov_layout, "TABLE 2 2"); /* a resizable window to start with */
    kov_widget window = kov_window("w", 100, 100);
    ASSERT_TRUE(resizable(window));
    kov_set_value(window, 1);
    EXPECT_EQ(kov_get_value(window), 1);
    EXPECT_TRUE(resizable(window));
    // Leaving full screen makes the window fixed even though its table layout had made it
    // resizable; the earlier state is not brought back.
    kov_set_value(window, 0);
    EXPECT_EQ(kov_get_value(window), 0);
    EXPECT_FALSE(resizable(window));
    // A value other than 0, here 5, switches full screen on and reads back as 1.
    kov_set_value(window, 5);
    EXPECT_EQ(kov_get_value(window), 1);
    kov_set_value(window, 0);
}

TEST_F(Widgets, TextResultsLiveInTheResultRing)
{
    kov_widget entry = kov_entry("kept", 10, 10);
    // This is a pointer into the ring and not a copy, so later results can overwrite it.
    const char *text = kov_get_text(entry);
    // Together with the text itself these 31 fill 32 slots, so the next result comes back to the
    // slot that holds kept.
    for (int i = 0; i < 31; ++i)
        rt_result("more");
    EXPECT_STREQ(text, "kept") << "valid for 31 further results";
    /* the 32nd reuses its slot, which may move: the reused slot shows the
     * old text's second byte, as the null text writes only the first */
    const char *reused = rt_result(nullptr);
    EXPECT_EQ(reused[1], 'e');
}

TEST_F(Widgets, TextArgumentsMayBeTemporaries)
{
    /* making keys fills temporaries; the constructors copy their text first */
    kov_widget mark = kov_mark(rt_concat("tempo", "rary", nullptr), 10, 10);
    EXPECT_EQ(kov_get_text(mark), std::string("temporary"));
    // Setting a text is held to the same rule as making a widget: the argument is itself a
    // temporary and must survive the key lookups.
    kov_set_text(mark, rt_concat("also ", "temporary", nullptr));
    EXPECT_EQ(kov_get_text(mark), std::string("also temporary"));
}
