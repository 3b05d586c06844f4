/* test_png.cpp - the sheet's PNG in bands: pictures of 8 and 16 bits in
 * rows of several heights, each deflated on its own, joined and read back
 * by ImageMagick with exactly the pixels of the rows stacked (16-bit
 * samples rounded as ImageMagick's own PNG writer rounds them); and the
 * bands that cannot make a sheet named, with no file left behind.
 */
#include "cli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct PngBands : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/tazra-png-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

    /* Writes a PPM of w x h noisy pixels with samples of `bytes` bytes
     * (seeded by `seed`); returns the 8-bit samples a reader of the
     * sheet is to see. */
    std::vector<unsigned char> ppm(const std::string &name, int w, int h, int bytes, unsigned seed)
    {
        std::mt19937 noise(seed);
        std::string body;
        std::vector<unsigned char> seen;
        for (int i = 0; i < w * h * 3; i++) {
            /* flat runs and noise, as a sheet has both */
            unsigned v = (i / 29) % 3 == 0 ? 0xFFFFu : noise() & 0xFFFFu;
            if (bytes == 1) {
                body += static_cast<char>(v >> 8);
                seen.push_back(static_cast<unsigned char>(v >> 8));
            } else {
                body += static_cast<char>(v >> 8);
                body += static_cast<char>(v & 0xFF);
                seen.push_back(static_cast<unsigned char>((v + 128) / 257));
            }
        }
        FILE *f = fopen((dir + "/" + name).c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fprintf(f, "P6\n%d %d\n%d\n", w, h, bytes == 1 ? 255 : 65535);
        fwrite(body.data(), 1, body.size(), f);
        fclose(f);
        return seen;
    }

    std::string path(const std::string &name) { return dir + "/" + name; }

    std::string run(const std::string &cmd)
    {
        std::string out;
        FILE *p = popen(cmd.c_str(), "r");
        char buf[65536];
        size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        if (p)
            pclose(p);
        return out;
    }
};

TEST_F(PngBands, RowsOfBothDepthsReadBackAsTheirPixelsStacked)
{
    struct row {
        int h, bytes;
    };
    /* one band alone, and bands of mixed depths and heights (1 row too) */
    std::vector<std::vector<row>> sheets = {{{7, 2}}, {{5, 1}, {1, 2}, {17, 2}, {3, 1}}};
    const int w = 37;
    for (size_t s = 0; s < sheets.size(); s++) {
        std::vector<unsigned char> expected;
        std::vector<std::string> bands;
        for (size_t r = 0; r < sheets[s].size(); r++) {
            std::string name = "row-" + std::to_string(r);
            std::vector<unsigned char> seen =
                ppm(name + ".ppm", w, sheets[s][r].h, sheets[s][r].bytes, static_cast<unsigned>(10 * s + r));
            expected.insert(expected.end(), seen.begin(), seen.end());
            std::string reason;
            ASSERT_TRUE(cli_png_band(path(name + ".ppm"), r + 1 == sheets[s].size(), path(name + ".band"), reason))
                << reason;
            bands.push_back(path(name + ".band"));
        }
        std::string reason, png = path("sheet.png");
        ASSERT_TRUE(cli_png_join(bands, png, reason)) << reason;
        int h = 0;
        for (const row &r : sheets[s])
            h += r.h;
        EXPECT_EQ(run("identify -format '%m %w %h %z' '" + png + "' 2>&1"),
                  "PNG " + std::to_string(w) + " " + std::to_string(h) + " 8")
            << "sheet " << s;
        /* the header's bit depth and color type: 8-bit RGB, no alpha */
        EXPECT_EQ(run("od -An -tu1 -j24 -N2 '" + png + "' | tr -s ' '"), " 8 2\n") << "sheet " << s;
        std::string pixels = run("convert '" + png + "' -depth 8 RGB:- 2>/dev/null");
        EXPECT_EQ(pixels, std::string(expected.begin(), expected.end())) << "sheet " << s;
        /* a strict reader too: every chunk's CRC and the zlib checksum */
        EXPECT_EQ(run("python3 -c \"import sys,zlib,struct\n"
                      "d=open(sys.argv[1],'rb').read();i=8;z=b''\n"
                      "while i<len(d):\n"
                      " n,=struct.unpack('>I',d[i:i+4]);t=d[i+4:i+8];b=d[i+8:i+8+n]\n"
                      " assert zlib.crc32(t+b)==struct.unpack('>I',d[i+8+n:i+12+n])[0]\n"
                      " z+=b if t==b'IDAT' else b'';i+=12+n\n"
                      "print(len(zlib.decompress(z)))\" '" + png + "'"),
                  std::to_string(h * (w * 3 + 1)) + "\n")
            << "sheet " << s;
    }
}

TEST_F(PngBands, BandsThatMakeNoSheetAreNamed)
{
    std::string reason;
    ppm("short.ppm", 10, 4, 1, 1);
    ASSERT_EQ(truncate(path("short.ppm").c_str(), 50), 0);
    EXPECT_FALSE(cli_png_band(path("short.ppm"), true, path("short.band"), reason));
    EXPECT_NE(reason.find("no RGB picture of the size its header gives"), std::string::npos) << reason;
    EXPECT_NE(access(path("short.band").c_str(), F_OK), 0);

    reason.clear();
    EXPECT_FALSE(cli_png_band(path("none.ppm"), true, path("none.band"), reason));
    EXPECT_NE(reason.find("cannot read"), std::string::npos) << reason;

    ppm("a.ppm", 10, 2, 1, 2);
    ppm("b.ppm", 11, 2, 2, 3);
    ASSERT_TRUE(cli_png_band(path("a.ppm"), false, path("a.band"), reason)) << reason;
    ASSERT_TRUE(cli_png_band(path("b.ppm"), true, path("b.band"), reason)) << reason;
    reason.clear();
    EXPECT_FALSE(cli_png_join({path("a.band"), path("b.band")}, path("wide.png"), reason));
    EXPECT_NE(reason.find("differ in width (10 and 11 pixels)"), std::string::npos) << reason;
    EXPECT_NE(access(path("wide.png").c_str(), F_OK), 0);

    reason.clear();
    EXPECT_FALSE(cli_png_join({path("a.band"), path("gone.band")}, path("gone.png"), reason));
    EXPECT_NE(reason.find("row 2 of the sheet is missing or damaged"), std::string::npos) << reason;
    EXPECT_NE(access(path("gone.png").c_str(), F_OK), 0);
}

} // namespace
