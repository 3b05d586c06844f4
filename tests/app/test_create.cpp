/* test_create.cpp - the Create button on the real window with the real
 * ImageMagick: the logo shown and its size, the stage files and the link,
 * a partial and a failed chain, an empty text, the controls read at the
 * click, the sounds and their silence, one image widget after many
 * Creates, and a Create clicked inside another.
 */
#include "test_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const std::string dashes(50, '-');

class Create : public AppWindow {
protected:
    /* Clicks Create; what it printed. */
    std::string create(void)
    {
        return capture_stdout([this] { click(at(C_CREATE)); });
    }
    std::string status(void) { return kov_get_text(app_status_label); }
    /* The stage file the result link names, by its name. */
    std::string linked(void)
    {
        std::string target = link_target(stage_file("tazra.png"));
        return target.substr(target.rfind('/') + 1);
    }
    void set_flags(int use_3d, int shadow, int extra)
    {
        kov_set_value(at(C_3D), use_3d);
        kov_set_value(at(C_SHADOW), shadow);
        kov_set_value(at(C_EXTRA), extra);
    }
    /* The one image widget of the image area and the picture it shows. */
    void expect_one_image_showing(const std::string &size)
    {
        std::vector<kov_widget> images = images_shown();
        ASSERT_EQ(images.size(), 1u) << "the image area holds one image widget";
        EXPECT_EQ(images[0], app_image_widget);
        expect_whole_in_area(image_widget_size(images[0]), size);
        EXPECT_EQ(window_children().size(), size_t(C_COUNT)) << "covered image widgets are gone";
    }
    /* A picture of `logo` ("W x H") shown as `shown`: as it is when it fits
     * the 470 x 150 image area at the screen's scale; else scaled down into
     * the area, touching two of its sides, its aspect kept. */
    void expect_whole_in_area(const std::string &shown, const std::string &logo)
    {
        int lw = 0, lh = 0, sw = 0, sh = 0;
        ASSERT_EQ(sscanf(logo.c_str(), "%d x %d", &lw, &lh), 2) << logo;
        ASSERT_EQ(sscanf(shown.c_str(), "%d x %d", &sw, &sh), 2) << shown;
        int aw = static_cast<int>(std::nearbyint(470 * kov_font_scale * kov_dpi_scale));
        int ah = static_cast<int>(std::nearbyint(150 * kov_font_scale * kov_dpi_scale));
        if (lw <= aw && lh <= ah) {
            EXPECT_EQ(shown, logo) << "a logo that fits is shown as it is";
            return;
        }
        EXPECT_TRUE(sw <= aw && sh <= ah) << shown << " within " << aw << " x " << ah;
        EXPECT_TRUE(sw == aw || sh == ah) << shown << " fills the area's width or height";
        EXPECT_LE(std::abs(sw * lh - sh * lw), std::max(lw, lh)) << shown << " keeps the aspect of " << logo;
    }
};

TEST_F(Create, ShowsTheLogoItsSizeAndClosesTheConsoleReport)
{
    const struct {
        const char *what;
        int use_3d, shadow, extra;
        const char *effect; /* index of the extra combo by name */
        int effect_index;
        const char *last_stage;
    } cases[] = {
        {"3D and shadow, the defaults", 1, 1, 0, "", 0, "shadow-3d-tst.png"},
        {"Extra on: the extra effect's result", 1, 1, 1, "Arc 60", 2, "3dex-tst.png"},
        {"no effects", 0, 0, 0, "", 0, "tst.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_stage();
        set_flags(c.use_3d, c.shadow, c.extra);
        kov_set_value(at(C_EXTRA_COMBO), c.effect_index);
        std::string out = create();

        EXPECT_EQ(linked(), c.last_stage);
        std::string size = png_size(stage_file(c.last_stage));
        ASSERT_NE(size, "") << "a new logo was made";
        EXPECT_EQ(status(), "Image size: " + size);
        EXPECT_EQ(std::string(app_last_logo.image_size), "Image size: " + size);
        std::string ending = "Image size:     " + size + "\n" + dashes + "\n";
        ASSERT_GE(out.size(), ending.size()) << out;
        EXPECT_EQ(out.substr(out.size() - ending.size()), ending) << out;
        EXPECT_EQ(out.substr(0, 52), "\n" + dashes + "\n") << "the report begins with the chain's lines";
        expect_one_image_showing(size);
        if (c.extra) {
            EXPECT_NE(png_size(stage_file("3dex-tst.png")), png_size(stage_file("shadow-3d-tst.png")))
                << "the extra effect changed the logo";
        }
    }
}

TEST_F(Create, RendersTheControlsAsTheyAreAtTheClick)
{
    /* no refresh between typing and clicking */
    kov_set_text(at(C_ENTRY), "Fresh");
    set_spin(at(C_WIDTH), 300);
    set_flags(0, 0, 0);
    create();
    EXPECT_STREQ(app_last_logo.rendered_text, "Fresh");
    EXPECT_STREQ(app_last_logo.size_text, "300x250");
    EXPECT_EQ(linked(), "tst.png") << "the effects' check buttons were read too";
}

TEST_F(Create, AFailedEffectShowsTheLogoWithoutItAndSaysWhy)
{
    /* the 3D stage cannot be written: a directory stands in its way */
    mkdir(stage_file("3d-tst.png").c_str(), 0755);
    std::string out = create();
    EXPECT_EQ(linked(), "tst.png") << "the logo without the failed stages";
    std::string size = png_size(stage_file("tst.png"));
    ASSERT_NE(size, "");
    std::string reason = app_str(app_last_logo.note);
    EXPECT_NE(reason, "");
    EXPECT_EQ(status(), "Image size: " + size + " (" + reason + ")");
    EXPECT_STREQ(app_last_logo.image_size, ("Image size: " + size).c_str()) << "Save logs the size alone";
    expect_one_image_showing(size);
}

TEST_F(Create, AChainThatMadeNoLogoKeepsTheLastGoodOneAndSaysWhy)
{
    app_chime_len = 1;
    set_flags(0, 0, 0);
    kov_set_text(at(C_ENTRY), "First");
    create();
    std::string first_size = png_size(stage_file("tst.png"));
    ASSERT_NE(first_size, "");
    kov_widget shown = app_image_widget;
    std::string image_size = app_last_logo.image_size;
    ASSERT_EQ(played(*env, 2), (std::vector<std::string>{data_file("open.mp3"), data_file("shuffle.mp3")}));

    /* the base image cannot be written any more */
    std::string kept = env->root + "/first-logo.png";
    run_shell("mv " + std::string(rt_quote(stage_file("tst.png").c_str())) + " " + rt_quote(kept.c_str()));
    app_link(kept.c_str(), stage_file("tazra.png").c_str(), APP_LINK_FORCED);
    mkdir(stage_file("tst.png").c_str(), 0755);
    kov_set_text(at(C_ENTRY), "Second");
    set_spin(at(C_WIDTH), 222);
    std::string out = create();

    std::string said = status(), failed = "Create failed: ";
    ASSERT_EQ(said.rfind(failed, 0), 0u) << said;
    std::string reason = said.substr(failed.size());
    EXPECT_NE(reason, "");
    EXPECT_NE(out.find("Create failed: " + reason + "\n" + dashes + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Image size:"), std::string::npos) << "no size of a logo that was not made";
    EXPECT_EQ(app_image_widget, shown) << "the last good logo stays on display";
    expect_one_image_showing(first_size);
    EXPECT_EQ(std::string(app_last_logo.image_size), image_size);
    EXPECT_STREQ(app_last_logo.rendered_text, "First") << "the record still describes the logo on display";
    EXPECT_STREQ(app_last_logo.size_text, "400x250");

    /* the next sound to arrive is the next Create's: a failed one plays no closing sound */
    ASSERT_EQ(rmdir(stage_file("tst.png").c_str()), 0) << strerror(errno);
    out = create();
    EXPECT_EQ(status().rfind("Image size: ", 0), 0u) << status() << out;
    EXPECT_EQ(played(*env, 5), (std::vector<std::string>{data_file("open.mp3"), data_file("shuffle.mp3"), data_file("open.mp3"),
                                                         data_file("open.mp3"), data_file("shuffle.mp3")}));
}

TEST_F(Create, AnEmptyTextRendersNothingAndAsksForAText)
{
    app_chime_len = 1;
    kov_set_text(at(C_ENTRY), "");
    kov_widget shown = app_image_widget;
    std::vector<std::string> stage_before = dir_names(app_stage_dir);
    both_streams io = capture_both([this] { click(at(C_CREATE)); });
    EXPECT_EQ(status(), "Type a text first, then Create.");
    EXPECT_EQ(io.out, "");
    EXPECT_EQ(io.err, "");
    EXPECT_EQ(dir_names(app_stage_dir), stage_before) << "no stage file was written";
    EXPECT_EQ(app_image_widget, shown);
    EXPECT_EQ(images_shown().size(), 1u);

    /* blanks alone draw nothing either: ImageMagick makes no picture of
     * them, and the font-error path would show "Bad Font?" */
    kov_set_text(at(C_ENTRY), " \t ");
    click(at(C_CREATE));
    EXPECT_EQ(status(), "Type a text first, then Create.");
    EXPECT_EQ(dir_names(app_stage_dir), stage_before) << "no stage file was written";
    EXPECT_EQ(app_image_widget, shown);

    /* a blank beside a letter is a text */
    kov_set_text(at(C_ENTRY), " a ");
    set_flags(0, 0, 0);
    create();
    EXPECT_EQ(status().rfind("Image size: ", 0), 0u) << status();
    EXPECT_EQ(played(*env, 2), (std::vector<std::string>{data_file("open.mp3"), data_file("shuffle.mp3")}))
        << "the empty and the blank text played nothing";
}

TEST_F(Create, SoundsPlayOnlyWithMpg123AndSayNothingOnTheConsole)
{
    set_flags(0, 0, 0);
    app_chime_len = 0;
    create();
    app_chime_len = 1;
    both_streams io = capture_both([this] {
        click(at(C_CREATE));
        played(*env, 2);
    });
    EXPECT_EQ(played(*env, 2), (std::vector<std::string>{data_file("open.mp3"), data_file("shuffle.mp3")}))
        << "no sound without mpg123, both with it";
    EXPECT_EQ(io.out.find("mpg123-noise"), std::string::npos) << io.out;
    EXPECT_EQ(io.err.find("mpg123-noise"), std::string::npos) << io.err;
}

TEST_F(Create, ManyCreatesLeaveOneImageWidget)
{
    set_flags(0, 0, 0);
    for (int i = 0; i < 40; i++) {
        kov_set_text(at(C_ENTRY), ("n" + std::to_string(i)).c_str());
        create();
        ASSERT_EQ(images_shown().size(), 1u) << "after Create " << i + 1;
        ASSERT_EQ(window_children().size(), size_t(C_COUNT));
    }
    expect_one_image_showing(png_size(stage_file("tst.png")));
}

gboolean click_create_once(gpointer button)
{
    click(kov_handle(button));
    return 0;
}

TEST_F(Create, ACreateClickedDuringAnotherRunsWholeAndLeavesOneImage)
{
    set_flags(0, 0, 0);
    /* the second click waits in the queue until the first Create pumps events */
    tk_g_idle_add_fn()(click_create_once, kov_as<void>(at(C_CREATE)));
    std::string out = create();
    size_t reports = 0;
    for (size_t p = out.find("Image size:     "); p != std::string::npos; p = out.find("Image size:     ", p + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << out;
    expect_one_image_showing(png_size(stage_file("tst.png")));
    EXPECT_EQ(status(), "Image size: " + png_size(stage_file("tst.png")));
}

} // namespace
