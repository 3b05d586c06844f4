/* test_work_dirs.cpp - the work directories' names as work_dirs.def
 * gives them, and the sweeper reading those names back: in a root of
 * directories of every kind, it removes those of the kind swept whose
 * process has gone, and nothing else.
 */
#include "pipeline/pipeline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

TEST(WorkDirs, NamesFollowTheirRows)
{
    EXPECT_EQ(app_work_dir_name(APP_WORK_WINDOW, 42), "window-42");
    EXPECT_EQ(app_work_dir_name(APP_WORK_FRESH), "tazra-XXXXXX");
    EXPECT_EQ(app_work_dir_name(APP_WORK_RENDER, 7), "tazra-render-7-XXXXXX");
    EXPECT_EQ(app_work_dir_name(APP_WORK_PRIVATE, 1000), "tazra-1000");
    EXPECT_EQ(app_work_dir_name(APP_WORK_PRIVATE), "tazra");
}

/* A pid that no process has now: a child's, reaped. */
long gone_pid(void)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

TEST(WorkDirs, TheSweeperRemovesTheGoneOfItsKindOnly)
{
    char templ[] = "/tmp/tazra-work-dirs-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string root = templ;
    std::string dead = std::to_string(gone_pid()), mine = std::to_string(getpid());
    struct dir_case {
        app_work_kind swept;
        std::string name;
        bool lock, removed;
    };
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
        if (c.lock)
            close(open((dir + "/.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    /* one kind after the other: each sweep leaves the other kinds' alone */
    std::vector<app_work_kind> swept;
    for (app_work_kind kind : {APP_WORK_WINDOW, APP_WORK_RENDER, APP_WORK_FRESH}) {
        app_sweep_dead(root, kind);
        swept.push_back(kind);
        for (const dir_case &c : cases) {
            bool gone = c.removed && std::find(swept.begin(), swept.end(), c.swept) != swept.end();
            struct stat st;
            EXPECT_EQ(stat((root + "/" + c.name).c_str(), &st) != 0, gone) << c.name << " after sweep " << kind;
        }
    }
    rt_remove_tree(root.c_str());
}

} // namespace
