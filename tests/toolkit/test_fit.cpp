/* test_fit.cpp - fitting on the real toolkit: a window too big for the
 * screen scaled down with its fonts, texts widened into free space and the
 * font of all widgets stepped down where that is not enough, a label's own
 * font fitted to each new text, a message dialog grown to its text, a
 * picture larger than its image widget shown scaled down.
 */
#include "kov_test.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

TK_LAZY(GdkPixbuf *, gtk_image_get_pixbuf, (GtkImage *))
TK_LAZY(int, gdk_pixbuf_get_width, (GdkPixbuf *))
TK_LAZY(int, gdk_pixbuf_get_height, (GdkPixbuf *))
TK_LAZY(void, gtk_window_present, (GtkWindow *))
TK_LAZY(GtkWidget *, gtk_window_get_focus, (GtkWindow *))
TK_LAZY(void, gtk_window_get_position, (GtkWindow *, gint *, gint *))
TK_LAZY(PangoAttrList *, gtk_label_get_attributes, (GtkLabel *))
/* Xlib, for a stand-in window manager of the test's own */
TK_LAZY(Display *, XOpenDisplay, (const char *))
TK_LAZY(Window, XDefaultRootWindow, (Display *))
TK_LAZY(int, XSelectInput, (Display *, Window, long))
TK_LAZY(int, XChangeProperty, (Display *, Window, Atom, Atom, int, int, const unsigned char *, int))
TK_LAZY(int, XDeleteProperty, (Display *, Window, Atom))
TK_LAZY(int, XNextEvent, (Display *, XEvent *))
TK_LAZY(int, XSync, (Display *, Bool))

const std::string widget_font = "DejaVu Sans 13";

class Fit : public tk_test {
protected:
    void SetUp() override
    {
        tk_reset_layer();
        kov_base_dpi = 96;
        kov_fn.g_object_get(kov_fn.gtk_settings_get_default(), "gtk-xft-dpi", &xft, nullptr);
        kov_set_option(("FONT " + widget_font).c_str());
        dir = std::string(TAZRA_BINARY_DIR) + "/fit-test-" + std::to_string(getpid());
        rt_make_dir(dir.c_str());
    }
    void TearDown() override
    {
        kov_fn.g_object_set(kov_fn.gtk_settings_get_default(), "gtk-xft-dpi", xft, nullptr);
        kov_dpi_scale = 1.0;
        rt_exec(("rm -rf '" + dir + "'").c_str());
    }
    /* A picture of w x h pixels made by ImageMagick. */
    std::string picture(int w, int h)
    {
        std::string file = dir + "/" + std::to_string(w) + "x" + std::to_string(h) + ".png";
        rt_exec(("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:red '" + file + "'").c_str());
        return file;
    }
    gint xft = 0;
    std::string dir;
};

std::string shown_size(kov_widget image)
{
    GtkImage *inner = kov_as<GtkImage>(kov_handle(kov_fn.gtk_bin_get_child(kov_as<GtkBin>(image))));
    GdkPixbuf *pixbuf = tk_gtk_image_get_pixbuf_fn()(inner);
    if (!pixbuf)
        return "none";
    return std::to_string(tk_gdk_pixbuf_get_width_fn()(pixbuf)) + "x" +
           std::to_string(tk_gdk_pixbuf_get_height_fn()(pixbuf));
}

GtkRequisition requested(kov_widget w)
{
    GtkRequisition r{-2, -2};
    kov_fn.gtk_widget_get_size_request(kov_as<GtkWidget>(w), &r.width, &r.height);
    return r;
}

GtkRequisition natural(kov_widget w)
{
    GtkRequisition given = requested(w), r{};
    kov_fn.gtk_widget_set_size_request(kov_as<GtkWidget>(w), -1, -1);
    kov_fn.gtk_widget_size_request(kov_as<GtkWidget>(w), &r);
    kov_fn.gtk_widget_set_size_request(kov_as<GtkWidget>(w), given.width, given.height);
    return r;
}

/* The pixels a label's text takes as the label lays it out. */
GtkRequisition text_size(kov_widget label)
{
    GtkRequisition r{};
    kov_fn.pango_layout_get_pixel_size(kov_fn.gtk_label_get_layout(kov_as<GtkLabel>(label)), &r.width, &r.height);
    return r;
}

double points(const std::string &font)
{
    PangoFontDescription *d = kov_fn.pango_font_description_from_string(font.c_str());
    double p = kov_fn.pango_font_description_get_size(d) / 1024.0;
    kov_fn.pango_font_description_free(d);
    return p;
}

/* A stand-in for a window manager, in a child process with a connection of
 * its own: it says the EWMH way that it runs and tells frames, and answers
 * each _NET_REQUEST_FRAME_EXTENTS with `sides` (left, right, top, bottom),
 * or never when `answers` is false. It does not manage windows (it does
 * not redirect the root's substructure). Ended, and its root properties
 * removed, when it goes out of scope. */
struct fake_window_manager {
    pid_t pid = -1;
    fake_window_manager(bool answers, const long (&sides)[4])
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            serve(answers, sides, ready[1]);
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        if (read(ready[0], &c, 1) != 1)
            ADD_FAILURE() << "the stand-in window manager did not start";
        close(ready[0]);
    }
    ~fake_window_manager()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        Display *d = kov_fn.gdk_x11_get_default_xdisplay();
        Window root = kov_fn.gdk_x11_get_default_root_xwindow();
        for (const char *name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"})
            tk_XDeleteProperty_fn()(d, root, kov_fn.XInternAtom(d, name, KOV_FALSE));
        tk_XSync_fn()(d, KOV_FALSE);
    }
    static void serve(bool answers, const long (&sides)[4], int ready)
    {
        Display *d = tk_XOpenDisplay_fn()(nullptr);
        if (!d)
            return;
        auto atom = [d](const char *name) { return kov_fn.XInternAtom(d, name, KOV_FALSE); };
        Window root = tk_XDefaultRootWindow_fn()(d);
        long check = long(kov_fn.XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0));
        const int replace = 0, format = 32;
        auto set = [&](Window w, const char *name, Atom type, const long *items, int n) {
            tk_XChangeProperty_fn()(d, w, atom(name), type, format, replace,
                                    reinterpret_cast<const unsigned char *>(items), n);
        };
        set(root, "_NET_SUPPORTING_WM_CHECK", KOV_XA_WINDOW, &check, 1);
        set(Window(check), "_NET_SUPPORTING_WM_CHECK", KOV_XA_WINDOW, &check, 1);
        const long supported[] = {long(atom("_NET_REQUEST_FRAME_EXTENTS")), long(atom("_NET_FRAME_EXTENTS"))};
        set(root, "_NET_SUPPORTED", KOV_XA_ATOM, supported, 2);
        tk_XSelectInput_fn()(d, root, KOV_X_SUBSTRUCTURE_NOTIFY_MASK);
        tk_XSync_fn()(d, KOV_FALSE);
        if (write(ready, "r", 1) != 1)
            return;
        for (;;) {
            XEvent e{};
            tk_XNextEvent_fn()(d, &e);
            if (e.type == KOV_X_CLIENT_MESSAGE && e.xclient.message_type == atom("_NET_REQUEST_FRAME_EXTENTS") &&
                answers) {
                set(e.xclient.window, "_NET_FRAME_EXTENTS", KOV_XA_CARDINAL, sides, 4);
                tk_XSync_fn()(d, KOV_FALSE);
            }
        }
    }
};

/* The Xft resolution now, in whole dots per inch. */
int xft_dpi_now(void)
{
    gint now = 0;
    kov_fn.g_object_get(kov_fn.gtk_settings_get_default(), "gtk-xft-dpi", &now, nullptr);
    return now / 1024;
}

} // namespace

TEST_F(Fit, APictureLargerThanItsImageIsShownScaledDownWithItsAspect)
{
    const struct {
        int w, h;
        double scale;
        const char *shown;
    } cases[] = {
        {800, 800, 1.0, "150x150"}, /* the height decides */
        {800, 100, 1.0, "470x59"},  /* the width decides */
        {470, 150, 1.0, "470x150"}, /* just fits: as it is */
        {100, 50, 1.0, "100x50"},
        {800, 800, 2.0, "300x300"}, /* the image widget is scaled with the window */
    };
    for (const auto &c : cases) {
        kov_dpi_scale = c.scale;
        std::string file = picture(c.w, c.h);
        std::string before = rt_exec(("md5sum < '" + file + "'").c_str());
        kov_widget image = kov_image(file.c_str(), 470, 150);
        kov_fit_image(image);
        EXPECT_EQ(shown_size(image), c.shown) << c.w << "x" << c.h << " at scale " << c.scale;
        EXPECT_EQ(rt_exec(("md5sum < '" + file + "'").c_str()), before) << "the file is not touched";
    }
    kov_dpi_scale = 1.0;
    kov_widget animation = kov_image(TAZRA_SOURCE_DIR "/data/throbber.gif", 470, 150);
    kov_fit_image(animation);
    EXPECT_EQ(shown_size(animation), "none") << "an animation that fits stays an animation";
}

TEST_F(Fit, TextsWidenIntoFreeSpaceThenTheFontStepsDown)
{
    kov_widget window = kov_window("fit", 400, 100);
    /* free space up to the button: the label widens, the font stays */
    kov_widget roomy = kov_mark("A label with a long text", 40, 25);
    kov_place(window, roomy, 10, 10);
    kov_widget button = kov_button("OK", 60, 25);
    kov_place(window, button, 300, 10);
    kov_fit_texts(window);
    EXPECT_EQ(tk_font_of(roomy), widget_font) << "the label widened, so the font stays";
    EXPECT_GE(requested(roomy).width, natural(roomy).width);
    EXPECT_LE(10 + requested(roomy).width, 300) << "it ends before the button";

    /* a neighbour right beside it: the font of all widgets comes down */
    kov_widget tight = kov_mark("Height: ", 40, 25);
    kov_place(window, tight, 10, 50);
    kov_widget spin = kov_spin(45, 23, 0, 10, 1);
    kov_place(window, spin, 52, 50);
    kov_fit_texts(window);
    EXPECT_LT(points(tk_font_of(tight)), points(widget_font));
    EXPECT_EQ(tk_font_of(roomy), tk_font_of(tight)) << "one font for all widgets";
    EXPECT_LE(natural(tight).width, requested(tight).width) << "the text fits";
    EXPECT_LE(10 + requested(tight).width, 52) << "it widened no further than the spin button";

    /* a label whose font the application chose keeps it */
    kov_widget own = kov_mark("A title in its own font, much too long for its place", 40, 25);
    kov_place(window, own, 10, 80);
    kov_set_font(own, "DejaVu Sans 20");
    kov_fit_texts(window);
    EXPECT_EQ(tk_font_of(own), "DejaVu Sans 20");
    kov_set_option(("FONT " + widget_font).c_str());
}

TEST_F(Fit, AFittedLabelTakesASmallerFontForALongTextAndItsOwnForAShortOne)
{
    kov_widget window = kov_window("fit", 400, 100);
    kov_widget label = kov_mark("Short", 300, 28);
    kov_place(window, label, 15, 10);
    kov_set_font(label, "DejaVu Sans 10");
    kov_fit_label(label);
    kov_widget cover = kov_button("Help", 65, 22);
    kov_place(window, cover, 255, 10); /* lies over the label's right end */
    /* the same texts in the label's own font, unfitted */
    auto own_size = [](const std::string &text) {
        kov_widget plain = kov_mark(text.c_str(), 1000, 28);
        kov_set_font(plain, "DejaVu Sans 10");
        return text_size(plain);
    };
    EXPECT_EQ(text_size(label).height, own_size("Short").height);

    std::string text = "Save failed: cannot write into /tmp/tazra-e2e/run1/home/tazra: Not a directory";
    kov_set_text(label, text.c_str());
    EXPECT_EQ(kov_get_text(label), text) << "the whole text";
    EXPECT_EQ(requested(label).width, 240) << "the label ends where the button covers it";
    GtkRequisition fitted = text_size(label), own = own_size(text);
    EXPECT_GT(own.width, 240) << "in its own font the text is too wide";
    EXPECT_LE(fitted.width, 240);
    EXPECT_LE(fitted.height, 28);
    EXPECT_GT(fitted.height, own.height * 1.2) << "smaller, on more than one line";

    std::string short_text = "Image size: 407 x 120";
    kov_set_text(label, short_text.c_str());
    EXPECT_EQ(text_size(label).width, own_size(short_text).width) << "a short text gets the label's own font again";
    EXPECT_EQ(tk_font_of(label), "DejaVu Sans 10") << "the widget keeps its font throughout";
}

TEST_F(Fit, ATextTooLongForTheSmallestFontClosesUpItsLines)
{
    kov_widget window = kov_window("fit", 400, 100);
    kov_widget label = kov_mark("Short", 240, 28);
    kov_place(window, label, 15, 10);
    kov_set_font(label, "DejaVu Sans 10");
    kov_fit_label(label);
    /* a reason with a home directory of 50 characters more */
    std::string text = "Save failed: cannot write into /tmp/a-much-longer-temporary-directory-name-for-the-tests/"
                       "tazra-e2e-fit-texts-96.mhNzBc/run2/home/tazra: Not a directory";
    /* at the smallest font, wrapped at the label's width, with the font's
     * own line height */
    PangoLayout *layout = kov_fn.gtk_widget_create_pango_layout(kov_as<GtkWidget>(label), text.c_str());
    PangoFontDescription *smallest = kov_fn.pango_font_description_from_string("DejaVu Sans 6");
    kov_fn.pango_layout_set_font_description(layout, smallest);
    kov_fn.pango_font_description_free(smallest);
    kov_fn.pango_layout_set_width(layout, 240 * KOV_PANGO_SCALE);
    kov_fn.pango_layout_set_wrap(layout, KOV_WRAP_WORD_CHAR);
    GtkRequisition spaced{};
    kov_fn.pango_layout_get_pixel_size(layout, &spaced.width, &spaced.height);
    kov_fn.g_object_unref(layout);
    ASSERT_GT(spaced.height, 28) << "the text does not fit at the smallest font with its own line height";

    kov_set_text(label, text.c_str());
    GtkRequisition fitted = text_size(label);
    EXPECT_LE(fitted.width, 240);
    EXPECT_LE(fitted.height, 28) << "its lines closer together, the whole text fits";
    EXPECT_GE(fitted.height, spaced.height * 0.8) << "as many lines, only closer";

    kov_set_text(label, "Image size: 407 x 120");
    EXPECT_EQ(tk_gtk_label_get_attributes_fn()(kov_as<GtkLabel>(label)), nullptr)
        << "a short text has the label's own font and line height again";
}

TEST_F(Fit, AMessageDialogGrowsToItsTextAndOpensOnItsCloseButton)
{
    std::string text = "A first line that is rather long for so small a dialog\nsecond\nthird\nfourth\nfifth";
    kov_widget dialog = kov_msgdialog(text.c_str(), 100, 50, 0, KOV_BUTTONS_CLOSE);
    kov_fit_dialog(dialog);
    GtkRequisition given = requested(dialog), needs = natural(dialog);
    EXPECT_GE(given.width, needs.width);
    EXPECT_GE(given.height, needs.height);
    EXPECT_GT(given.width, 100);

    /* the texts are for reading: none can be selected, so none shows a
     * text caret or takes the focus */
    GtkContainer *area = nullptr;
    kov_fn.g_object_get(kov_as<void>(dialog), "message-area", &area, nullptr);
    ASSERT_NE(area, nullptr);
    GList *children = kov_fn.gtk_container_get_children(area);
    int labels = 0;
    bool whole_text = false;
    for (GList *l = children; l; l = l->next) {
        if (!tk_is(kov_handle(l->data), "GtkLabel"))
            continue;
        labels++;
        GtkLabel *label = static_cast<GtkLabel *>(l->data);
        EXPECT_FALSE(kov_fn.gtk_label_get_selectable(label)) << kov_fn.gtk_label_get_text(label);
        whole_text = whole_text || std::string(kov_fn.gtk_label_get_text(label)) == "\n" + text;
    }
    kov_fn.g_list_free(children);
    kov_fn.g_object_unref(area);
    EXPECT_GE(labels, 1);
    EXPECT_TRUE(whole_text) << "the text as it was given, after an empty line";

    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE(round);
        kov_show(dialog);
        tk_gtk_window_present_fn()(kov_as<GtkWindow>(dialog));
        kov_sync();
        ASSERT_TRUE(tk_visible(dialog));
        GtkWidget *focus = tk_gtk_window_get_focus_fn()(kov_as<GtkWindow>(dialog));
        ASSERT_TRUE(focus && tk_is(kov_handle(focus), "GtkButton")) << "the focus is on the button, not in the text";
        EXPECT_STREQ(kov_fn.gtk_button_get_label(reinterpret_cast<GtkButton *>(focus)), "gtk-close");
        if (round == 1) /* its Close button */
            tk_g_signal_emit_by_name_fn()(focus, "clicked");
        else /* Escape */
            tk_g_signal_emit_by_name_fn()(kov_as<void>(dialog), "close");
        kov_sync();
        EXPECT_FALSE(tk_visible(dialog)) << "closed, it is hidden, to be shown again";
    }
}

TEST_F(Fit, AWindowTooBigForTheScreenLowersTheResolution)
{
    gint width = kov_fn.gdk_screen_width(), height = kov_fn.gdk_screen_height();
    int dpi = xft / 1024;
    kov_dpi_scale = dpi / kov_base_dpi;
    double before = kov_dpi_scale;
    kov_fit_screen(width / 2, height / 2);
    EXPECT_EQ(kov_dpi_scale, before) << "a window that fits changes nothing";

    /* twice the screen's height at the current resolution */
    int tall = static_cast<int>(2 * height / kov_dpi_scale);
    kov_fit_screen(100, tall);
    gint now = 0;
    kov_fn.g_object_get(kov_fn.gtk_settings_get_default(), "gtk-xft-dpi", &now, nullptr);
    EXPECT_EQ(now % 1024, 0) << "whole dots per inch";
    EXPECT_DOUBLE_EQ(kov_dpi_scale, (now / 1024) / kov_base_dpi);
    EXPECT_LE(std::nearbyint(tall * kov_dpi_scale), height) << "the window fits";
    EXPECT_GT(std::nearbyint(tall * (now / 1024 + 1) / kov_base_dpi), height) << "at the highest resolution";
    EXPECT_NEAR(now / 1024, dpi / 2, 1);

    /* the fonts follow the resolution */
    kov_widget label = kov_mark("Text", 100, 20);
    GtkRequisition small = natural(label);
    kov_fn.g_object_set(kov_fn.gtk_settings_get_default(), "gtk-xft-dpi", xft, nullptr);
    kov_widget again = kov_mark("Text", 100, 20);
    EXPECT_LT(small.height, natural(again).height);
}

TEST_F(Fit, TheWindowManagersFrameIsCountedAsWellAsTheWorkArea)
{
    gint width = kov_fn.gdk_screen_width(), height = kov_fn.gdk_screen_height();
    int dpi = xft / 1024;
    /* a window of the whole screen at the screen's resolution */
    int units_wide = static_cast<int>(width * kov_base_dpi / dpi), units_high = static_cast<int>(height * kov_base_dpi / dpi);
    auto fitted = [&](const char *what) {
        kov_fn.g_object_set(kov_fn.gtk_settings_get_default(), "gtk-xft-dpi", xft, nullptr);
        kov_dpi_scale = dpi / kov_base_dpi;
        kov_fit_screen(units_wide, units_high);
        int now = xft_dpi_now();
        EXPECT_DOUBLE_EQ(kov_dpi_scale, now / kov_base_dpi) << what;
        return now;
    };
    /* the highest resolution at which the window and a frame of these
     * sides lie within the screen */
    auto highest = [&](int sides, int title_and_bottom) {
        int d = dpi;
        while (d > 1 && (std::nearbyint(units_wide * d / kov_base_dpi) > width - sides ||
                         std::nearbyint(units_high * d / kov_base_dpi) > height - title_and_bottom))
            d--;
        return d;
    };

    EXPECT_EQ(fitted("no window manager"), dpi) << "a bare X server draws no frame";

    {
        const long sides[4] = {3, 5, 30, 7};
        fake_window_manager wm(true, sides);
        EXPECT_EQ(fitted("a window manager that tells its frame"), highest(3 + 5, 30 + 7));
        EXPECT_LT(highest(3 + 5, 30 + 7), dpi);

        /* the window is placed so that its frame lies within the work area
         * (here the screen): centred on the screen, the title bar would
         * reach above it */
        kov_widget window = kov_window("framed", units_wide, units_high);
        gint x = -1, y = -1;
        tk_gtk_window_get_position_fn()(kov_as<GtkWindow>(window), &x, &y);
        GtkRequisition size = requested(window);
        EXPECT_EQ(x, (width - (size.width + 8)) / 2);
        EXPECT_EQ(y, (height - (size.height + 37)) / 2);
        kov_fn.gtk_widget_hide(kov_as<GtkWidget>(window));
    }
    {
        const long sides[4] = {0, 0, 0, 0};
        fake_window_manager wm(false, sides);
        /* one that never answers: a title bar of a third of an inch and
         * sides of a sixteenth at the screen's resolution */
        int side = static_cast<int>(std::lround(dpi / 16.0)), title = static_cast<int>(std::lround(dpi / 3.0));
        EXPECT_EQ(fitted("a window manager that does not answer"), highest(2 * side, title + side));
    }
    EXPECT_EQ(fitted("the window manager gone"), dpi);
    kov_fn.g_object_set(kov_fn.gtk_settings_get_default(), "gtk-xft-dpi", xft, nullptr);
}
