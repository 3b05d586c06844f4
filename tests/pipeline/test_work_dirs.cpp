/* test_work_dirs.cpp - the work directories' names as work_dirs.def
 * gives them, and the sweeper reading those names back: in a root of
 * directories of every kind, it removes those of the kind swept whose
 * process has gone, and nothing else. Then the links and real paths made
 * in them, by ln and readlink and by the system calls alike.
 */
#include "pipeline/pipeline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

// Tests here check names, the sweep and the links against tables of expected results. The sweeper
// and link tests each build a real tree under /tmp with mkdtemp, drive the app_ functions on it,
// then compare returned texts or ask the file system itself with stat and lstat. In the sweep,
// gone_pid supplies the number that marks a directory as abandoned, while the test's own pid
// stands for a live owner.
TEST(WorkDirs, NamesFollowTheirRows)
{
    EXPECT_EQ(app_work_dir_name(APP_WORK_WINDOW, 42), "window-42");
    EXPECT_EQ(app_work_dir_name(APP_WORK_FRESH), "tazra-XXXXXX");
    // The number goes in before the six X, so the name still ends the way mkdtemp needs its
    // template to end.
    EXPECT_EQ(app_work_dir_name(APP_WORK_RENDER, 7), "tazra-render-7-XXXXXX");
    EXPECT_EQ(app_work_dir_name(APP_WORK_PRIVATE, 1000), "tazra-1000");
    // Without a number the dash goes too: "tazra", not "tazra-".
    EXPECT_EQ(app_work_dir_name(APP_WORK_PRIVATE), "tazra");
}

/* A pid that no process has now: a child's, reaped. */
long gone_pid(void)
{
    pid_t pid = fork();
    // _exit keeps the child from running the atexit handlers and flushing the stdio buffers it
    // copied from the test process.
    if (pid == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, an ended child stays as a zombie and its pid still counts as
    // existing.
    waitpid(pid, &status, 0);
    return pid;
}

TEST(WorkDirs, TheSweeperRemovesTheGoneOfItsKindOnly)
{
    char templ[] = "/tmp/tazra-work-dirs-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string root = templ;
    std::string dead = std::to_string(gone_pid()), mine = std::to_string(getpid());
    // lock says whether the directory gets a .lock file; removed says whether the sweep of its own
    // kind must delete it.
    struct dir_case {
        app_work_kind swept;
        std::string name;
        bool lock, removed;
    };
    // Near misses stand beside the real names: "x" after the pid, or three characters where the
    // template makes six, must keep a directory even though its pid is gone.
    const dir_case cases[] = {
        {APP_WORK_WINDOW, "window-" + dead, false, true},
        {APP_WORK_WINDOW, "window-" + mine, false, false},
        {APP_WORK_WINDOW, "window-" + dead + "x", false, false},
        {APP_WORK_RENDER, "tazra-render-" + dead + "-abcdef", false, true},
        {APP_WORK_RENDER, "tazra-render-" + dead + "-abc", false, false},
        {APP_WORK_RENDER, "tazra-render-" + mine + "-abcdef", false, false},
        {APP_WORK_FRESH, "tazra-abcdef", true, true},
        {APP_WORK_FRESH, "tazra-ghijkl", false, false}, /* no lock yet: one being made */
    };
    for (const dir_case &c : cases) {
        std::string dir = root + "/" + c.name;
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
        // The file is closed at once, so nobody holds a lock on it. A fresh name carries no pid,
        // so this file is all that tells the two fresh rows apart.
        if (c.lock)
            close(open((dir + "/.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    /* one kind after the other: each sweep leaves the other kinds' alone */
    std::vector<app_work_kind> swept;
    // The fresh kind comes last on purpose: "tazra-render-<mine>-abcdef" also begins with "tazra-"
    // and has to survive that sweep.
    for (app_work_kind kind : {APP_WORK_WINDOW, APP_WORK_RENDER, APP_WORK_FRESH}) {
        app_sweep_dead(root, kind);
        swept.push_back(kind);
        for (const dir_case &c : cases) {
            // The expectation builds up over the sweeps. After the window sweep only
            // "window-<dead>" is gone; the render row with the dead pid must still be there until
            // its own kind has been swept.
            bool gone = c.removed && std::find(swept.begin(), swept.end(), c.swept) != swept.end();
            struct stat st;
            EXPECT_EQ(stat((root + "/" + c.name).c_str(), &st) != 0, gone) << c.name << " after sweep " << kind;
        }
    }
    rt_remove_tree(root.c_str());
}

TEST(Links, EachModeAndBothRoutesOfTheRealPath)
{
    char templ[] = "/tmp/tazra-links-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string d = templ, file = d + "/logo.png", link = d + "/link.png", chain = d + "/chain.png";
    close(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // This target is relative and the next one absolute, so reading a link must give back the text
    // as stored, while the canonical path resolves both to the same file.
    ASSERT_EQ(symlink("logo.png", link.c_str()), 0);
    ASSERT_EQ(symlink(link.c_str(), chain.c_str()), 0);
    ASSERT_EQ(symlink("gone.png", (d + "/dangling.png").c_str()), 0);
    char real_dir[PATH_MAX];
    // /tmp may itself be reached through a link, so the expected canonical path is built from the
    // resolved directory.
    ASSERT_NE(realpath(d.c_str(), real_dir), nullptr);
    std::string real_file = std::string(real_dir) + "/logo.png";
    struct path_case {
        std::string path;
        app_real_mode mode;
        std::string expected;
    };
    // The target mode follows one link only: chain gives the path of link, not logo.png. A plain
    // file gives the empty text, which differs from the error text for a missing path or a link
    // whose target is missing.
    const path_case paths[] = {
        {file, APP_REAL_CANONICAL, real_file},
        {link, APP_REAL_CANONICAL, real_file},
        {chain, APP_REAL_CANONICAL, real_file},
        {link, APP_REAL_TARGET, "logo.png"},
        {chain, APP_REAL_TARGET, link},
        {file, APP_REAL_TARGET, ""},
        {d + "/missing.png", APP_REAL_CANONICAL, "Bad file name"},
        {d + "/dangling.png", APP_REAL_TARGET, "Bad file name"},
    };
    for (const path_case &c : paths)
        for (bool shell_tools : {true, false})
            EXPECT_EQ(app_real_path(c.path, c.mode, shell_tools), c.expected)
                << c.path << " mode " << c.mode << (shell_tools ? " by readlink" : " by the system calls");

    std::string made = d + "/made.png";
    // Even the forced mode refuses a missing source, and the next check shows that no link was
    // left behind.
    EXPECT_EQ(app_link((d + "/missing.png").c_str(), made.c_str(), APP_LINK_FORCED), "Bad source file");
    EXPECT_EQ(app_real_path(made, APP_REAL_TARGET), "Bad file name") << "a missing source links nothing";
    EXPECT_EQ(app_link(file.c_str(), made.c_str(), APP_LINK_SYMBOLIC), "");
    EXPECT_EQ(app_real_path(made, APP_REAL_TARGET), file);
    EXPECT_NE(app_link(link.c_str(), made.c_str(), APP_LINK_SYMBOLIC), "") << "a plain link leaves the target";
    EXPECT_EQ(app_real_path(made, APP_REAL_TARGET), file);
    // made.png already exists here, so only the forced mode may replace it; the target read back
    // changes from file to link.
    EXPECT_EQ(app_link(link.c_str(), made.c_str(), APP_LINK_FORCED), "");
    EXPECT_EQ(app_real_path(made, APP_REAL_TARGET), link);
    std::string hard = d + "/hard.png";
    EXPECT_EQ(app_link(file.c_str(), hard.c_str(), APP_LINK_HARD), "");
    struct stat a, b;
    // lstat does not follow links, so a symbolic link made by mistake would show an inode of its
    // own and fail the comparison.
    ASSERT_EQ(lstat(file.c_str(), &a), 0);
    ASSERT_EQ(lstat(hard.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << "ln without options makes a hard link";
    rt_remove_tree(d.c_str());
}

} // namespace
