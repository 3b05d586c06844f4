/* test_font_cache.cpp - the font cache file as processes leave it: written
 * once, as the process that read it exits, within its bound, the faces used
 * longest ago left out first; a process forked from it (a batch's worker)
 * writes nothing. Each case runs its processes in forked children, since
 * the cache is written at exit, against the real fontconfig and
 * ImageMagick of the key.
 */
#include "pipeline/fonts.h"
#include "pipeline/pipeline.h"
#include "../lib/child.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const size_t bound = 2u << 20; /* the most the file holds (fonts.h) */

std::string face(int n) { return "face Family " + std::to_string(n); }

/* A face record's value as long as fontconfig's for a large font. */
std::string answer(int n) { return "/fonts/" + std::to_string(n) + ".ttf\n" + std::string(2000, 'x') + "\n"; }

struct FontCache : ::testing::Test {
    std::string dir, file;
    void SetUp() override
    {
        char templ[] = "/tmp/tazra-font-cache-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        file = dir + "/tazra/fonts";
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf " + app_quote(dir)).c_str()), 0); }

    /* Runs `body` as a program of its own whose cache is in `dir`, ending
     * with exit(0), as a program ends; true when it did. */
    bool program(const std::function<void()> &body)
    {
        child_result r = run_child([&] {
            setenv("XDG_CACHE_HOME", dir.c_str(), 1);
            app_font_cache_forget();
            body();
            exit(0);
        });
        return r.status == 0;
    }
    std::string text(void)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    ino_t inode(void)
    {
        struct stat st;
        return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(FontCache, StaysWithinItsBoundDroppingTheFacesUsedLongestAgo)
{
    const int faces = 2000; /* some 4 MB of faces */
    ASSERT_TRUE(program([] {
        app_font_cache_put("listing", std::string(200000, 'l'));
        app_font_cache_put("families", std::string(20000, 'f'));
        for (int n = 0; n < faces; n++)
            app_font_cache_put(face(n), answer(n));
        app_font_cache_get(face(0)); /* the first one used again, last */
    }));
    std::string written = text();
    ASSERT_FALSE(written.empty()) << "no cache written";
    EXPECT_LE(written.size(), bound);
    EXPECT_GT(written.size(), bound - 4 * answer(0).size()) << "dropped more than the bound asks";
    EXPECT_NE(written.find(std::string(200000, 'l')), std::string::npos) << "the listing is kept";
    EXPECT_NE(written.find(std::string(20000, 'f')), std::string::npos) << "the families are kept";

    /* the next program reads it: the newest faces and the one used again
     * are there, the oldest are not; reading writes nothing */
    ino_t before = inode();
    child_result r = run_child([&] {
        setenv("XDG_CACHE_HOME", dir.c_str(), 1);
        app_font_cache_forget();
        const std::string *last = app_font_cache_get(face(faces - 1));
        const std::string *again = app_font_cache_get(face(0));
        bool first_gone = !app_font_cache_get(face(1));
        exit((last && *last == answer(faces - 1) ? 1 : 0) | (again ? 2 : 0) | (first_gone ? 4 : 0));
    });
    ASSERT_GE(r.status, 0) << r.err;
    EXPECT_TRUE(r.status & 1) << "the face put last is read back as it was put";
    EXPECT_TRUE(r.status & 2) << "the face used last of all is kept";
    EXPECT_TRUE(r.status & 4) << "the face used longest ago is dropped";
    EXPECT_EQ(inode(), before) << "a program that learned nothing rewrote the cache";
}

TEST_F(FontCache, OnlyTheProcessThatReadItWritesIt)
{
    ASSERT_TRUE(program([] {
        app_font_cache_put(face(1), answer(1));
        /* a worker: it learns a face of its own and exits */
        pid_t worker = fork();
        if (worker == 0) {
            app_font_cache_put(face(2), answer(2));
            exit(0);
        }
        int status = 0;
        waitpid(worker, &status, 0);
        struct stat st;
        std::string file = std::string(getenv("XDG_CACHE_HOME")) + "/tazra/fonts";
        if (stat(file.c_str(), &st) == 0)
            _exit(1); /* the worker wrote it */
    }));
    std::string written = text();
    EXPECT_NE(written.find(face(1)), std::string::npos) << "the parent's answer is written at its exit";
    EXPECT_EQ(written.find(face(2)), std::string::npos) << "a worker's answer is not";
}

} // namespace
