/* test_save.cpp - Save and Exit on the real window: the byte copy under its
 * time-stamped name and the log line with its twelve fields, HOME /root,
 * the status naming the saved file once (its tooltip the path), Save
 * before any Create filing nothing; a log whose last line lacks its
 * newline, and its replay; a FIFO at the name of the next Save; the failures that must
 * leave nothing behind and say why (no logo, no directory, no permission,
 * a full disk, a log line cut short); the time stamps; Exit's lines and
 * status; the names of the copies that a drag of the logo drops.
 */
#include "test_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

/* 09:05:07 on 3 February 2025, UTC. */
const time_t feb_3_2025_090507 = 1738573507;

// The instant that fixed_clock hands out. Tests write to it to move the time, and Save's SetUp
// puts it back to 09:05:07, so a changed value does not reach the next window test.
time_t fixed_now = feb_3_2025_090507;
time_t fixed_clock(void) { return fixed_now; }

/* A clock that moves on by one second each time it is read. */
time_t ticking_now = 0;
// Gives the present value and then adds one, so two readings in a row differ: started at
// 1767225599, the first reading is 23:59:59 on 31 December 2025 and the second is midnight of the
// new year.
time_t ticking_clock(void) { return ticking_now++; }

// Changing TZ alone is not enough: the C library may go on using the zone it has already read, and
// tzset makes it read the variable again before the next local time is worked out.
void use_time_zone(const char *tz)
{
    setenv("TZ", tz, 1);
    tzset();
}

/* The saved file `saved` as the logo `shown` would be saved there: the
 * same pixels (compare's AE count 0), and the recipe inside it the log
 * line of app_last_logo naming `saved` by its file name. An empty text,
 * or what differs. */
std::string as_saved(const std::string &saved, const std::string &shown)
{
    // compare writes its count of differing pixels to standard error, so 2>&1 brings it into the
    // text that rt_exec returns; "null:" throws the difference picture away. An error message of
    // compare also lands in that text, and then counts as a difference because it is not "0".
    std::string ae = rt_exec(("compare -metric AE " + std::string(rt_quote(saved.c_str())) + " " +
                              rt_quote(shown.c_str()) + " null: 2>&1")
                                 .c_str());
    if (ae != "0")
        return "pixels differ: " + ae;
    std::string recipe = rt_exec(("identify -format %c " + std::string(rt_quote(saved.c_str()))).c_str());
    // The expected recipe is built from app_last_logo as it is now, so this check has to run
    // before another Create changes that record. The recipe carries the file's name without its
    // directory, while the line in the log file begins with the whole path.
    std::string line = app_log_line(saved.substr(saved.rfind('/') + 1), app_last_logo);
    if (recipe + "\n" != line)
        return "recipe '" + recipe + "' is not '" + line + "'";
    return "";
}

// Follows symbolic links to the end, as from the stage's tazra.png to the stage file behind it. A
// link whose target is gone gives an empty text.
std::string real(const std::string &path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : "";
}

// Takes a last line without a newline as a line too: "a\nb" and "a\nb\n" both give two. A test
// that cares about the final newline has to look at the text itself.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The fixture pins down what a saved file depends on besides the logo: the clock, the time zone,
// the umask and an empty save directory. Its tests can therefore foretell whole file names, modes
// and log lines.
class Save : public AppWindow {
protected:
    void SetUp() override
    {
        // The base comes first: it sets app_chime_len to 0, which would undo the 1 given below,
        // and its first run starts the program whose directories are read here.
        AppWindow::SetUp();
        use_time_zone("UTC");
        fixed_now = feb_3_2025_090507;
        app_save_clock = fixed_clock;
        // With 022 a file asked for as 0666 ends up as 0644, which the first test checks; without
        // it the result would hang on the umask of whoever runs the tests. TearDown puts the old
        // mask back.
        saved_umask = umask(022);
        app_chime_len = 1;
        user_dir = app_user_dir;
        log_file = std::string(app_log_dir) + "/tazra.log";
        // The log directory lies below the save directory, so mkdir -p makes both again. A test
        // therefore starts with "log" as the sole entry, and the directory listings below count on
        // that.
        run_shell("rm -rf " + std::string(rt_quote(user_dir.c_str())) + " && mkdir -p " +
                  rt_quote(app_log_dir));
    }
    void TearDown() override
    {
        umask(saved_umask);
        AppWindow::TearDown();
    }
    std::string save(void)
    {
        return capture_stdout([this] { click(at(C_SAVE)); });
    }
    std::string status(void) { return kov_get_text(app_status_label); }
    // g_object_get hands out a copy of the string that the caller has to free. A label without a
    // tooltip gives null, which is returned here as an empty text.
    std::string status_tooltip(void)
    {
        char *tip = nullptr;
        kov_fn.g_object_get(kov_as<void>(app_status_label), "tooltip-text", &tip, nullptr);
        std::string text = tip ? tip : "";
        free(tip);
        return text;
    }
    /* A Create without its sounds, so that only Save's chime is heard. */
    void create(void)
    {
        // One variable switches the sounds of both buttons, so it has to be put back after the
        // click, or the Save that follows would be silent as well.
        long chime = app_chime_len;
        app_chime_len = 0;
        capture_stdout([this] { click(at(C_CREATE)); });
        app_chime_len = chime;
    }
    // The path Save is expected to choose for a time stamp when that name is not taken:
    // "250203-090507" gives <save directory>/tazra_250203-090507.png. Tests that move the clock
    // pass their own stamp.
    std::string destination(const std::string &stamp = "250203-090507")
    {
        return user_dir + "/tazra_" + stamp + ".png";
    }
    mode_t saved_umask = 022;
    std::string user_dir, log_file;
};

TEST_F(Save, KeepsAByteCopyUnderItsTimeStampAndLogsTheTwelveFields)
{
    std::string family = select_font(at(C_FONT_LIST), 0);
    kov_set_text(at(C_ENTRY), "Tom's logo");
    set_color(at(C_FONT_COLOR), 65535, 0, 0);
    // The colour channels have 16 bits and the log writes two hex digits for each: 2048 is 0x0800
    // and must appear as 08, with its leading zero, giving #0008FF. The three colours differ, so
    // fields that were swapped would show.
    set_color(at(C_3D_COLOR), 0, 2048, 65535);
    set_color(at(C_SHADOW_COLOR), 0, 65535, 0);
    kov_set_value(at(C_LIGHT), 7);
    kov_set_value(at(C_COMPOSE), 1);
    kov_set_value(at(C_EXTRA_COMBO), 9);
    capture_stdout([this] { click(at(C_CREATE)); });
    std::string source = real(stage_file("tazra.png"));
    // An extra effect was picked in the combo but its check button is off, so the chain ends at
    // the 3D logo with its shadow. The log line below still names the effect, beside "Extra flag:
    // 0".
    ASSERT_EQ(source, real(stage_file("shadow-3d-tst.png")));
    std::string size = png_size(source);

    std::string out = save();
    EXPECT_EQ(out, "Saving file " + source + " to " + destination() + "\n");
    EXPECT_EQ(as_saved(destination(), source), "") << "the logo on display, its recipe inside";
    struct stat st;
    ASSERT_EQ(stat(destination().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "the permissions of any new file of the user";
    // The path comes first, then the twelve fields, separated by bars. The order and the spelling
    // are compared whole, so a change to the log format has to be made here too.
    std::string line = destination() + "|Requested size: 400x250 (Image size: " + size + ")|Text: Tom's logo|Font: " +
                       std::string(rt_chop(family.c_str())) +
                       "|Color base: #FF0000|3d flag: 1|Color 3d: #0008FF|Light: ↖|Shadow flag: 1"
                       "|Color shadow: #00FF00|Shadow effect: xor|Extra flag: 0|Extra effect: Polar\n";
    EXPECT_EQ(file_text(log_file), line);
    EXPECT_EQ(status(), "Image size: " + size + " (saved as tazra_250203-090507.png)");
    EXPECT_EQ(status_tooltip(), destination()) << "the tooltip gives the whole path";

    save();
    EXPECT_EQ(status(), "Image size: " + size + " (saved as tazra_250203-090507.png)") << "not doubled";
    EXPECT_EQ(status_tooltip(), destination());
    EXPECT_EQ(file_text(log_file), line) << "two saves of one logo in one second: one file, one line";
    EXPECT_EQ(dir_names(user_dir), (std::vector<std::string>{"log", "tazra_250203-090507.png"}))
        << "no temporary file is left";
    // The first two sounds belong to the Create above, which ran with sounds on. Both Saves chime,
    // even the second one, which added neither a file nor a log line.
    EXPECT_EQ(played(*env, 4), (std::vector<std::string>{data_file("open.mp3"), data_file("shuffle.mp3"), data_file("chime.mp3"),
                                                         data_file("chime.mp3")}));
}

TEST_F(Save, ADifferentLogoSavedInTheSameSecondGetsANameOfItsOwn)
{
    kov_set_text(at(C_ENTRY), "First");
    capture_stdout([this] { click(at(C_CREATE)); });
    // The bytes are read now, because the next Create puts another logo behind the same link.
    std::string first = file_text(real(stage_file("tazra.png")));
    save();
    std::string first_saved = file_text(destination());
    kov_set_text(at(C_ENTRY), "Second");
    capture_stdout([this] { click(at(C_CREATE)); });
    EXPECT_EQ(status_tooltip(),
              "Some fonts may be duplicated in multiple\ndirectories and so are listed here only once.")
        << "after a Create the status label's tooltip is its own again";
    std::string second = file_text(real(stage_file("tazra.png")));
    // Guards the rest of the test: if both texts gave the same bytes, Save would rightly reuse the
    // first name and no "-2" file would appear.
    ASSERT_NE(first, second);
    std::string out = save();
    std::string other = user_dir + "/tazra_250203-090507-2.png";
    EXPECT_EQ(out.substr(out.rfind(" to ") + 4), other + "\n");
    EXPECT_NE(status().find(" (saved as tazra_250203-090507-2.png)"), std::string::npos)
        << "the status names the file as published: " << status();
    EXPECT_EQ(status_tooltip(), other);
    EXPECT_EQ(file_text(destination()), first_saved) << "the first logo is kept";
    EXPECT_EQ(as_saved(other, real(stage_file("tazra.png"))), "");
    save(); /* the same logo again takes the name that holds it, and is logged there already */
    // The names come sorted by byte value, and "-" comes before ".", so the "-2" file stands ahead
    // of the one saved first. The log lines below keep the order of saving instead.
    EXPECT_EQ(dir_names(user_dir),
              (std::vector<std::string>{"log", "tazra_250203-090507-2.png", "tazra_250203-090507.png"}));
    EXPECT_NE(status().find(" (saved as tazra_250203-090507-2.png)"), std::string::npos) << status();
    std::vector<std::string> lines = lines_of(file_text(log_file));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(destination() + "|", 0), 0u);
    EXPECT_EQ(lines[1].rfind(other + "|", 0), 0u);
    EXPECT_NE(lines[1].find("|Text: Second|"), std::string::npos);
}

/* The log as a Save finds it: each start, and whether its last line has
 * its newline. */
struct log_start {
    const char *name;
    // False means that the log file is missing when Save runs, which is not the same start as an
    // empty file.
    bool exists;
    const char *end; /* what follows the earlier line; null: no earlier line */
};

TEST_F(Save, EachSaveGetsALineOfItsOwnHoweverTheLogEnds)
{
    const log_start starts[] = {
        {"a log that ends in a newline", true, "\n"},
        {"a log whose last line has no newline (a hand edit)", true, ""},
        {"an empty log", true, nullptr},
        {"no log yet", false, nullptr},
    };
    kov_set_text(at(C_ENTRY), "First");
    create();
    save();
    // A line that Save itself wrote serves as the earlier line, so that the replay further down
    // can make a logo of it too.
    std::string first = lines_of(file_text(log_file)).at(0);
    kov_set_text(at(C_ENTRY), "Second");
    create();
    for (const log_start &start : starts) {
        SCOPED_TRACE(start.name);
        // Takes away the file of the round before. If it stayed, Save would find this same logo
        // already under the name instead of writing it afresh.
        unlink(destination("250203-090508").c_str());
        unlink(log_file.c_str());
        if (start.exists)
            write_file(log_file, start.end ? first + start.end : "");
        // One second later than the first logo, so the name becomes tazra_250203-090508.png and
        // does not clash with the file of 090507, which stays in place through the rounds.
        fixed_now = feb_3_2025_090507 + 1;
        save();
        std::vector<std::string> lines = lines_of(file_text(log_file));
        // Had Save appended straight after a last line without a newline, the two would have run
        // together and been counted as one line here instead of two.
        ASSERT_EQ(lines.size(), start.end ? 2u : 1u) << file_text(log_file);
        if (start.end) {
            EXPECT_EQ(lines[0], first) << "the earlier line stays as it was";
        }
        EXPECT_EQ(lines.back().rfind(destination("250203-090508") + "|Requested size: ", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find("|Text: Second|"), std::string::npos);
        // lines_of does not tell whether the last line was ended, so the last byte is checked by
        // itself; the next line appended depends on it.
        EXPECT_EQ(file_text(log_file).back(), '\n');

        /* the log replays, each line its logo */
        std::string replayed = user_dir + "/replayed";
        run_shell("rm -rf " + std::string(rt_quote(replayed.c_str())) + " && mkdir " + rt_quote(replayed.c_str()));
        // The log goes to tazra-render on standard input, which is what the "-" after --from-log
        // stands for. The logos land in the new directory under the file names their lines begin
        // with, as the checks below expect.
        std::string cmd = std::string(rt_quote(TAZRA_BINARY_DIR "/tazra-render")) + " --from-log - -o " +
                          rt_quote(replayed.c_str()) + " <" + rt_quote(log_file.c_str()) + " >/dev/null 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
        std::vector<std::string> logos = dir_names(replayed);
        EXPECT_EQ(logos.size(), lines.size()) << "one logo a line";
        if (start.end) {
            EXPECT_TRUE(exists(replayed + "/tazra_250203-090507.png"));
        }
        EXPECT_TRUE(exists(replayed + "/tazra_250203-090508.png"));
        run_shell("rm -rf " + std::string(rt_quote(replayed.c_str())));
    }
}

TEST_F(Save, AFifoAtTheNextNameIsATakenNameAndNothingWaits)
{
    create();
    std::string logo = real(stage_file("tazra.png"));
    for (const char *at_name : {"a FIFO", "a link to a FIFO"}) {
        SCOPED_TRACE(at_name);
        // The star stands outside the quotes so that the shell expands it. A "-2" file left from
        // the first round would be taken as already holding this logo, and the emptied log would
        // then get no line.
        run_shell("rm -f " + std::string(rt_quote(user_dir.c_str())) + "/tazra_* " + rt_quote(log_file.c_str()));
        std::string fifo = user_dir + "/fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // The second round tests a name that is itself a link. The target "fifo" is relative and
        // is looked up in the link's own directory, so it leads to the FIFO just made.
        if (std::string(at_name) == "a FIFO")
            ASSERT_EQ(rename(fifo.c_str(), destination().c_str()), 0);
        else
            ASSERT_EQ(symlink("fifo", destination().c_str()), 0);
        alarm(30); /* a Save that waits for a writer would wait for good */
        save();
        // Calls off the pending alarm; otherwise its signal would end the whole test program in
        // the middle of some later test.
        alarm(0);
        std::string next = user_dir + "/tazra_250203-090507-2.png";
        EXPECT_EQ(as_saved(next, logo), "") << "the logo goes to the next number";
        EXPECT_EQ(status(), std::string(app_last_logo.image_size) + " (saved as tazra_250203-090507-2.png)");
        std::vector<std::string> lines = lines_of(file_text(log_file));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(next + "|", 0), 0u);
        unlink(fifo.c_str());
        unlink(destination().c_str());
    }
}

TEST_F(Save, BeforeAnyCreateFilesNothingAndAsksForALogo)
{
    /* the start picture on display is no logo */
    std::string out = save();
    EXPECT_EQ(out, "") << "no console line";
    EXPECT_EQ(dir_names(user_dir), (std::vector<std::string>{"log"})) << "no file";
    EXPECT_FALSE(exists(log_file)) << "no log line";
    EXPECT_EQ(status(), "Create a logo first, then Save.");
    // The player runs in the background, so silence can only be seen by waiting: played looks at
    // the record every 20 ms and gives up after half a second with an empty list.
    EXPECT_EQ(played(*env, 1, 0.5), (std::vector<std::string>{})) << "no chime";

    create();
    save();
    EXPECT_TRUE(exists(destination())) << "after a Create, Save keeps the logo";
}

TEST_F(Save, WithHomeRootTheLogNamesTheBareFileName)
{
    // The two skips come before anything is changed, so a machine where this test cannot run keeps
    // its /root as it was.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to write to /root as root";
    const std::string dir = "/root/tazra", log_dir = dir + "/log", log = log_dir + "/tazra.log";
    const std::string file = dir + "/tazra_250203-090507.png";
    if (exists(file))
        GTEST_SKIP() << file << " exists already; it is not ours to replace";
    bool had_dir = exists(dir), had_log_dir = exists(log_dir), had_log = exists(log);
    // The old length of the log serves twice: the text beyond it is the line this Save added, and
    // cutting the file back to it restores the log.
    off_t log_size = had_log ? size_of(log) : 0;
    if (!had_dir)
        mkdir(dir.c_str(), 0755);
    if (!had_log_dir)
        mkdir(log_dir.c_str(), 0755);
    std::string saved_user = app_user_dir, saved_log = app_log_dir;
    // Save takes its directories from these two variables, so pointing them at /root/tazra is
    // enough and HOME can stay as it is. The old values were copied first, because the variables
    // themselves are overwritten here.
    rt_assign(&app_user_dir, dir.c_str());
    rt_assign(&app_log_dir, log_dir.c_str());

    create();
    save();
    std::string text = file_text(log);
    std::string last = text.size() > size_t(log_size) ? text.substr(size_t(log_size)) : "";

    /* take back exactly what this test made */
    unlink(file.c_str());
    if (had_log) {
        if (truncate(log.c_str(), log_size) != 0)
            ADD_FAILURE() << "could not restore " << log;
    } else {
        unlink(log.c_str());
    }
    // The inner directory goes first, since rmdir removes empty directories alone. For the same
    // reason anything else that turned up in there meanwhile would survive.
    if (!had_log_dir)
        rmdir(log_dir.c_str());
    if (!had_dir)
        rmdir(dir.c_str());
    rt_assign(&app_user_dir, saved_user.c_str());
    rt_assign(&app_log_dir, saved_log.c_str());

    EXPECT_EQ(last.rfind("tazra_250203-090507.png|Requested size: ", 0), 0u) << last;
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << last;
}

TEST_F(Save, AFailureLeavesNothingBehindAndSaysWhy)
{
    // Permission bits do not hold root back, so under root the unwritable directory has to be
    // tried as another user; an ordinary user just takes away the write permission.
    const bool root = geteuid() == 0;
    std::string link = stage_file("tazra.png");
    std::string public_dir = env->root + "/public";
    mkdir(public_dir.c_str(), 0755);
    std::string public_logo = public_dir + "/logo.png";
    // The relative path works because app_test_env has changed to the source directory. This copy
    // lies in a directory open to other users, so it can still be read after the switch to nobody.
    write_file(public_logo, file_text("data/tazra.png"));
    struct rlimit file_limit;
    getrlimit(RLIMIT_FSIZE, &file_limit);

    // "before" and "after" arrange the files around a case. The two around_save steps sit right
    // beside the click, because a changed user or a small file size limit would also hamper the
    // test's own work.
    const struct failure {
        const char *what;
        std::function<void()> before, after;
        std::function<void()> around_save_enter, around_save_leave;
        std::string reason_part;
    } cases[] = {
        {"the logo behind the result link is gone",
         [&] {
             // The file exists while the link is made and is then removed, which leaves a link
             // that leads nowhere.
             write_file(env->root + "/gone.png", "x");
             app_link((env->root + "/gone.png").c_str(), link.c_str(), APP_LINK_FORCED);
             unlink((env->root + "/gone.png").c_str());
         },
         [&] { reset_stage(); }, [] {}, [] {}, "there is no logo behind " + link},
        {"the save directory is missing", [&] { run_shell("rm -rf " + std::string(rt_quote(user_dir.c_str()))); },
         [&] {
             run_shell("mkdir -p " + std::string(rt_quote(app_log_dir)));
             write_file(log_file, "an earlier line\n");
         },
         [] {}, [] {},
         "cannot write into " + user_dir + ": No such file or directory"},
        {"the save directory is not writable",
         [&] {
             if (root) {
                 /* as nobody: the logo must be readable, the directory is root's */
                 chmod(env->runtime.c_str(), 0711);
                 // Mode 0711 lets other users pass through a directory without listing it. The
                 // directories on the way to the link need it, since nobody has to follow the link
                 // by name.
                 chmod(stage_root().c_str(), 0711);
                 chmod(app_stage_dir, 0711);
                 app_link(public_logo.c_str(), link.c_str(), APP_LINK_FORCED);
             } else {
                 chmod(user_dir.c_str(), 0555);
             }
         },
         [&] {
             chmod(env->runtime.c_str(), 0700);
             chmod(stage_root().c_str(), 0700);
             chmod(app_stage_dir, 0700);
             chmod(user_dir.c_str(), 0755);
             // From here on the link names the start picture again, while app_last_logo still
             // holds the record of the Create made before the loop. Save therefore goes ahead in
             // the next case instead of asking for a logo.
             reset_stage();
         },
         [&] {
             // seteuid changes the effective user alone, so the process is able to become root
             // again after the click. If that fails, the program aborts, as later tests could not
             // work in directories owned by root.
             if (root && seteuid(65534) != 0)
                 ADD_FAILURE() << "cannot become nobody";
         },
         [&] {
             if (root && seteuid(0) != 0)
                 abort();
         },
         "cannot write into " + user_dir + ": Permission denied"},
        {"the disk is full",
         [] {}, [] {},
         [&] {
             // Going over the limit normally kills the process with SIGXFSZ. With the signal
             // ignored the write fails instead with "File too large", the error this case expects.
             // The hard limit is left alone so that the soft one can be raised again.
             signal(SIGXFSZ, SIG_IGN);
             struct rlimit small = {4096, file_limit.rlim_max};
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             setrlimit(RLIMIT_FSIZE, &file_limit);
             signal(SIGXFSZ, SIG_DFL);
         },
         "cannot write " + destination() + ": File too large"},
    };
    write_file(log_file, "an earlier line\n");
    create();
    for (const failure &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // The snapshot is taken after "before", which may have removed the directory. A missing
        // directory lists as empty and a missing log reads as an empty text, so the comparisons
        // below hold for that case as well.
        std::vector<std::string> files_before = dir_names(user_dir);
        std::string log_before = file_text(log_file);
        // real would give an empty text for the link whose target is gone, so the expected path
        // comes from the program's own app_real_path.
        std::string source = app_real_path(link, APP_REAL_CANONICAL);
        std::string out = capture_stdout([&] {
            c.around_save_enter();
            click(at(C_SAVE));
            c.around_save_leave();
        });
        std::vector<std::string> lines = lines_of(out);
        ASSERT_EQ(lines.size(), 2u) << out;
        EXPECT_EQ(lines[0], "Saving file " + source + " to " + destination());
        EXPECT_EQ(lines[1].rfind("Save failed: ", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find(c.reason_part), std::string::npos) << lines[1];
        EXPECT_EQ(status(), lines[1]) << "the status label says what the console says";
        EXPECT_FALSE(exists(destination())) << "nothing under the final name";
        EXPECT_EQ(dir_names(user_dir), files_before) << "no temporary file is left";
        EXPECT_EQ(file_text(log_file), log_before) << "no log line";
        c.after();
    }

    /* the one chime to arrive is the good Save's */
    save();
    EXPECT_TRUE(exists(destination()));
    EXPECT_EQ(played(*env, 1), (std::vector<std::string>{data_file("chime.mp3")}));
}

TEST_F(Save, ALogLineCutShortByAFullDiskIsTakenBack)
{
    create();
    std::string logo = real(stage_file("tazra.png"));
    /* room for the logo, not for the whole log line after the earlier ones */
    std::string earlier(std::max<size_t>(29999, size_t(size_of(logo)) + 100), 'x');
    earlier += "\n";
    write_file(log_file, earlier);
    struct rlimit file_limit;
    getrlimit(RLIMIT_FSIZE, &file_limit);
    std::string out = capture_stdout([&] {
        signal(SIGXFSZ, SIG_IGN);
        // With a logo of 20000 bytes the log holds 30000 and the limit is 30100: the logo fits,
        // but the log has room for 100 more bytes, less than a whole line takes. The write
        // therefore stops part of the way through.
        struct rlimit small = {rlim_t(earlier.size() + 100), file_limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        click(at(C_SAVE));
        setrlimit(RLIMIT_FSIZE, &file_limit);
        signal(SIGXFSZ, SIG_DFL);
    });
    EXPECT_EQ(file_text(log_file), earlier) << "no part of a line";
    EXPECT_EQ(as_saved(destination(), logo), "") << "the logo itself was saved";
    EXPECT_NE(out.find("Saved, but no log line: cannot write " + log_file + ": File too large"), std::string::npos)
        << out;
    // A lost log line does not make the Save a failure: the file is kept and named in the status,
    // with "not logged" added.
    EXPECT_EQ(status(), std::string(app_last_logo.image_size) + " (saved as tazra_250203-090507.png, not logged)");
}

TEST_F(Save, AtMidnightDateAndTimeComeFromOneInstant)
{
    create();
    ticking_now = 1767225599; /* 23:59:59 on 31 December 2025, UTC */
    app_save_clock = ticking_clock;
    std::string out = save();
    std::vector<std::string> names = dir_names(user_dir);
    ASSERT_EQ(names.size(), 2u);
    // "log" sorts before "tazra_", so the second name is the saved logo.
    const std::string &name = names[1];
    // Either side of midnight is accepted, as the clock may have been read before. Two separate
    // readings would give a mixture such as 251231-000000, a moment almost a whole day off.
    EXPECT_TRUE(name == "tazra_251231-235959.png" || name == "tazra_260101-000000.png") << name;
}

TEST(TimeStamps, AreTwoDigitsEachOfTheLocalTime)
{
    const struct {
        time_t t;
        // In such zone texts the sign counts westward: "XST-9" is nine hours ahead of UTC, so
        // 09:05:07 becomes 18:05:07, and "XST+10" is ten hours behind, so it becomes 23:05:07 and
        // the date falls back to 2 February.
        const char *tz;
        const char *date, *time;
    } cases[] = {
        {feb_3_2025_090507, "UTC", "250203", "090507"},
        {1706711130, "UTC", "240131", "142530"},         /* 14:25:30 on 31 January 2024 */
        {feb_3_2025_090507, "XST-9", "250203", "180507"}, /* nine hours east */
        {feb_3_2025_090507, "XST+10", "250202", "230507"},
        {946684800, "UTC", "000101", "000000"},          /* midnight, 1 January 2000 */
        {1767225599, "UTC", "251231", "235959"},
    };
    // No fixture looks after these tests, so the clock is put back by hand at the end.
    time_t (*saved)(void) = app_save_clock;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.t));
        use_time_zone(c.tz);
        fixed_now = c.t;
        app_save_clock = fixed_clock;
        EXPECT_STREQ(app_date_stamp(), c.date);
        EXPECT_STREQ(app_time_stamp(), c.time);
    }
    app_save_clock = saved;
    use_time_zone("UTC");
}

TEST(DragFileName, IsTheTextMadeAPlainVisibleFileName)
{
    // 99 bytes, one short of the limit: a two-byte "é" would make 101 and is dropped whole, while
    // one more "a" still fits and makes exactly 100. The limit covers the text alone; ".png" comes
    // on top.
    const std::string long_text(99, 'a');
    const struct {
        std::string text, name;
    } cases[] = {
        {"Tazra", "Tazra.png"},
        {"Hello World", "Hello World.png"},
        {"a/b/../c", "a_b_.._c.png"},
        {".hidden", "_hidden.png"},
        {"..", "_..png"},
        {"  padded  ", "padded.png"},
        {"tab\there\x7f", "tab_here_.png"},
        {"", "tazra.png"},
        {"   ", "tazra.png"},
        {"/", "_.png"},
        {"Größe ☀", "Größe ☀.png"},
        /* 100 bytes at most, never half a character: "é" is two bytes */
        {long_text + "é", long_text + ".png"},
        {long_text + "a" + "é", long_text + "a.png"},
        {std::string(300, 'x'), std::string(100, 'x') + ".png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app_drag_file_name(c.text), c.name) << c.text;
}

using Exit = AppWindow;

TEST_F(Exit, PrintsItsThreeLinesAndEndsWithStatusZero)
{
    // The click ends the process it runs in, so it happens in a child. The clean-up registered by
    // app_test_env compares process ids and leaves the directories alone when the child exits.
    child_result end = run_child([this] { click(at(C_EXIT)); });
    EXPECT_EQ(end.status, 0);
    // Zero here means that the child exited by itself and was not killed by a signal.
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.out, "\nNormal exit. What a surprise! :)\n\n");
    EXPECT_EQ(end.err, "");
}

} // namespace

namespace {

/* The row of the font list that shows `family`, or -1. */
int font_list_row(kov_widget list, const std::string &family)
{
    for (int row = 0; row < 4000; row++) {
        kov_set_value(list, row);
        // A row past the end of the list does not take, so the value read back differs and the
        // search stops. The search moves the list's selection, so a caller has to select the row
        // it wants afterwards.
        if (kov_get_value(list) != row)
            return -1;
        if (kov_get_text(list) == family)
            return row;
    }
    return -1;
}

/* GTK 2's public selection record, as a drop hands it to the target. */
struct drop_data {
    // The address of this record is passed where GTK expects its own, so the order and the types
    // of the fields must stay as GTK 2 lays them out.
    GdkAtom selection, target, type;
    gint format;
    guchar *data;
    gint length;
    void *display;
};

/* Drops the URI `uri` onto the main window as the toolkit hands a drop's
 * data to its target: a text/uri-list selection on drag-data-received. */
void drop_uri(const std::string &uri)
{
    drop_data data = {};
    // GTK fills in the URIs only for a target that stands for a URI list, so the target has to be
    // set before set_uris; that call then supplies the type, the format, the data and the length.
    data.target = kov_fn.gdk_atom_intern("text/uri-list", KOV_FALSE);
    data.display = tk_fn<void *(*)(void)>("gdk_display_get_default")();
    gchar *uris[] = {const_cast<gchar *>(uri.c_str()), nullptr};
    auto set_uris = tk_fn<gboolean (*)(void *, gchar **)>("gtk_selection_data_set_uris");
    ASSERT_TRUE(set_uris(&data, uris));
    auto emit = tk_fn<void (*)(gpointer, const gchar *, ...)>("g_signal_emit_by_name");
    // The arguments follow the signal's signature: drag context, x, y, data, info and time. They
    // pass through a variable argument list, which converts nothing to the expected type, hence
    // the casts. The handlers have run when the call returns, so the data can be freed next.
    emit(kov_as<void>(app_main_window), "drag-data-received", nullptr, gint(10), gint(10),
         static_cast<void *>(&data), guint(0), guint(0));
    tk_fn<void (*)(gpointer)>("g_free")(data.data);
}

/* The file chooser that "Open…" shows, or null. */
void *open_chooser(void)
{
    auto toplevels = tk_fn<void *(*)(void)>("gtk_window_list_toplevels");
    struct list { void *data; list *next, *prev; };
    auto name_of = tk_fn<const char *(*)(unsigned long)>("g_type_name");
    void *found = nullptr;
    list *all = static_cast<list *>(toplevels());
    for (list *l = all; l; l = l->next) {
        // A GObject begins with a pointer to its class, and the class begins with its type number,
        // so two steps from the instance give the type without any GTK header.
        unsigned long type = **reinterpret_cast<unsigned long **>(l->data); /* its class's GType */
        if (std::string(name_of(type)) == "GtkFileChooserDialog")
            found = l->data;
    }
    // The list cells belong to the caller, the windows in them do not; the chooser found stays
    // valid after this.
    tk_fn<void (*)(void *)>("g_list_free")(all);
    return found;
}

} // namespace

/* A saved logo opened again, by a drop and by "Open…": every control takes
 * the recipe and Create makes the very pixels; a PNG without a recipe, a
 * URI of another host and a chooser cancelled leave the controls as they
 * were, and the status line says why. */
TEST_F(Save, ASavedLogoOpensItsRecipeIntoTheControls)
{
    // Two families are needed so that the font list can be moved off the saved one and seen to
    // come back.
    int serif = font_list_row(at(C_FONT_LIST), "DejaVu Serif"), sans = font_list_row(at(C_FONT_LIST), "DejaVu Sans");
    if (serif < 0 || sans < 0)
        GTEST_SKIP() << "needs the families DejaVu Serif and DejaVu Sans";
    kov_set_value(at(C_FONT_LIST), serif);
    // The apostrophe means something to a shell and the percent sign to ImageMagick's texts, so
    // this text comes back whole only if both were handled on the way into the file and out again.
    kov_set_text(at(C_ENTRY), "Ann's 100% logo");
    set_color(at(C_FONT_COLOR), 65535, 0, 0);
    kov_set_value(at(C_LIGHT), 7);
    kov_set_value(at(C_COMPOSE), 1);
    kov_set_value(at(C_EXTRA), 1);
    kov_set_value(at(C_EXTRA_COMBO), 9);
    kov_set_value(at(C_OUTLINE), 1);
    kov_set_value(at(C_OUTLINE_WIDTH), 5);
    set_color(at(C_OUTLINE_COLOR), 0, 65535, 0);
    kov_set_value(at(C_SPACING), 4);
    capture_stdout([this] { click(at(C_CREATE)); });
    save();
    std::string saved = destination();
    std::string light = kov_get_text(at(C_LIGHT)), compose = kov_get_text(at(C_COMPOSE));
    std::string effect = kov_get_text(at(C_EXTRA_COMBO));
    // Moves these controls away from the saved values, so that a saved value found in one of them
    // afterwards must have come from the recipe.
    auto other_settings = [&] {
        kov_set_value(at(C_FONT_LIST), sans);
        kov_set_text(at(C_ENTRY), "other");
        set_color(at(C_FONT_COLOR), 0, 0, 65535);
        kov_set_value(at(C_LIGHT), 0);
        kov_set_value(at(C_COMPOSE), 0);
        kov_set_value(at(C_EXTRA), 0);
        kov_set_value(at(C_OUTLINE), 0);
        kov_set_value(at(C_OUTLINE_WIDTH), 2);
        set_color(at(C_OUTLINE_COLOR), 65535, 65535, 65535);
        kov_set_value(at(C_SPACING), 0);
    };
    auto expect_recipe_taken = [&](const char *how) {
        EXPECT_EQ(std::string(kov_get_text(at(C_FONT_LIST))), "DejaVu Serif") << how;
        EXPECT_EQ(std::string(kov_get_text(at(C_ENTRY))), "Ann's 100% logo") << how;
        EXPECT_EQ(std::string(app_color_text("font")), "#FF0000") << how;
        EXPECT_EQ(std::string(kov_get_text(at(C_LIGHT))), light) << how;
        EXPECT_EQ(std::string(kov_get_text(at(C_COMPOSE))), compose) << how;
        EXPECT_EQ(kov_get_value(at(C_EXTRA)), 1) << how;
        EXPECT_EQ(std::string(kov_get_text(at(C_EXTRA_COMBO))), effect) << how;
        EXPECT_EQ(kov_get_value(at(C_OUTLINE)), 1) << how;
        EXPECT_EQ(kov_get_value(at(C_OUTLINE_WIDTH)), 5) << how;
        EXPECT_EQ(std::string(app_color_text("outline")), "#00FF00") << how;
        EXPECT_EQ(kov_get_value(at(C_SPACING)), 4) << how;
        std::string remade = real(stage_file("tazra.png"));
        // Pixels are compared, not bytes: the saved file also carries its recipe as a comment.
        EXPECT_EQ(rt_exec(("compare -metric AE " + std::string(rt_quote(saved.c_str())) + " " +
                           rt_quote(remade.c_str()) + " null: 2>&1")
                              .c_str()),
                  std::string("0"))
            << how << ": Create made the very logo again";
    };

    /* dropped: a file URI with an escape in it */
    std::string spaced = user_dir + "/my logo.png";
    run_shell("cp " + std::string(rt_quote(saved.c_str())) + " " + rt_quote(spaced.c_str()));
    other_settings();
    // user_dir begins with a slash, so the URI has three in a row and its host part is empty,
    // which means this machine. The %20 must be turned back into the space of the file's name.
    capture_stdout([&] { drop_uri("file://" + user_dir + "/my%20logo.png"); });
    expect_recipe_taken("dropped");

    /* opened with "Open…": the real file chooser */
    other_settings();
    app_on_open();
    void *chooser = open_chooser();
    ASSERT_NE(chooser, nullptr) << "Open… shows a file chooser";
    ASSERT_TRUE(kov_fn.gtk_file_chooser_set_filename(static_cast<GtkFileChooser *>(chooser), saved.c_str()));
    /* the chooser reads the folder before it selects the file in it */
    auto chosen = [&] {
        // Gives null as long as nothing is selected, read here as an empty text; otherwise a new
        // string that has to be freed.
        gchar *name = kov_fn.gtk_file_chooser_get_filename(static_cast<GtkFileChooser *>(chooser));
        std::string path = name ? name : "";
        tk_fn<void (*)(void *)>("g_free")(name);
        return path;
    };
    // Lets the toolkit work between looks, for at most 1000 rounds of 5 ms, about five seconds and
    // the time the events take. The check after the loop tells a success from a timeout.
    for (int i = 0; i < 1000 && chosen() != saved; i++) {
        kov_sync();
        usleep(5000);
    }
    ASSERT_EQ(chosen(), saved);
    auto respond = tk_fn<void (*)(void *, gint)>("gtk_dialog_response");
    capture_stdout([&] { respond(chooser, -3 /* GTK_RESPONSE_ACCEPT */); });
    EXPECT_EQ(open_chooser(), nullptr) << "the chooser is gone";
    expect_recipe_taken("Open…");

    /* a chooser cancelled, a PNG without a recipe, a URI of another host:
     * nothing changes */
    kov_set_text(at(C_ENTRY), "kept");
    app_on_open();
    ASSERT_NE((chooser = open_chooser()), nullptr);
    respond(chooser, -6 /* GTK_RESPONSE_CANCEL */);
    EXPECT_EQ(open_chooser(), nullptr);
    EXPECT_EQ(std::string(kov_get_text(at(C_ENTRY))), "kept");
    std::string plain = user_dir + "/plain.png";
    // A valid picture that did not come from Save, so the failure is about the missing recipe and
    // not about an unreadable file.
    run_shell("convert -size 20x10 xc:red " + std::string(rt_quote(plain.c_str())));
    capture_stdout([&] { drop_uri("file://" + plain); });
    EXPECT_EQ(std::string(kov_get_text(at(C_ENTRY))), "kept");
    EXPECT_EQ(status(), "Open failed: " + plain + " holds no recipe (no Tazra log line in its comment)");
    // The part between the two slashes and the next one is the host, here "elsewhere". The URI is
    // refused for that, and the status repeats it as it was dropped.
    capture_stdout([&] { drop_uri("file://elsewhere/x.png"); });
    EXPECT_EQ(std::string(kov_get_text(at(C_ENTRY))), "kept");
    EXPECT_EQ(status(), "Open failed: only a local file can be opened, not 'file://elsewhere/x.png'");
}
