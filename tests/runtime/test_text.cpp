/* Text functions: parts, finding, trimming, replacing, hexadecimal, single
 * characters, time fields and the two memory helpers. */
#include "../lib/child.h"
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {
// Maps null to visible text, because building a std::string from a null pointer is undefined. It
// also keeps a null result apart from an empty one: a function expected to give "" fails here if
// it returns null.
std::string s(const char *t) { return t ? t : "<null>"; }
} // namespace

TEST(Text, LeftRightMid)
{
    const char *abc = "abc";
    EXPECT_EQ(s(rt_left(abc, 2)), "ab");
    // Without s() the macro compares addresses, not characters, so this holds only if the very
    // pointer passed in comes back. The same goes for the other bare comparisons with abc and t.
    EXPECT_EQ(rt_left(abc, 5), abc) << "longer than the text: the argument itself";
    EXPECT_EQ(rt_left(abc, -1), abc);
    EXPECT_EQ(s(rt_left(abc, 0)), "");
    EXPECT_EQ(rt_left(nullptr, 2), nullptr);
    EXPECT_EQ(s(rt_right(abc, 2)), "bc");
    EXPECT_EQ(s(rt_right(abc, 3)), "abc");
    EXPECT_EQ(rt_right(abc, 4), abc);

    const char *t = "abcdef";
    // Positions count from 1 and n is a length. A length past the end is cut, so {5, 10} of
    // "abcdef" gives "ef"; -1 means up to the end, and position 7, one behind the last character,
    // gives "".
    struct {
        long p, n;
        const char *want;
    } mids[] = {{2, 3, "bcd"}, {2, -1, "bcdef"}, {5, 10, "ef"}, {7, -1, ""}, {6, 1, "f"}, {1, 0, ""}};
    for (auto &c : mids)
        EXPECT_EQ(s(rt_mid(t, c.p, c.n)), c.want) << c.p << "," << c.n;
    EXPECT_EQ(rt_mid(t, 0, 2), t);
    EXPECT_EQ(s(rt_mid("", 1, 1)), "");
    EXPECT_EQ(s(rt_mid(nullptr, 1, 1)), "");
}

TEST(Text, FindFromTheFrontAndFromTheEnd)
{
    // The start and the result both count from 1, and 0 means no hit: "b" in "abcb" from 3 is
    // found at 4. A start of 0 or -5 searches from the front, one behind the text finds nothing.
    struct {
        const char *text, *pattern;
        long start, front;
    } cases[] = {
        {"abcb", "b", 0, 2}, {"abcb", "b", 3, 4}, {"abcb", "x", 0, 0},  {"abcb", "", 0, 0},
        {"abcb", "b", 10, 0}, {"abcb", "cb", 1, 3}, {"abcb", "b", -5, 2},
    };
    for (auto &c : cases)
        EXPECT_EQ(rt_instr(c.text, c.pattern, c.start), c.front) << c.text << " " << c.pattern << " " << c.start;
    EXPECT_EQ(rt_instr(nullptr, "a", 0), 0);
    EXPECT_EQ(rt_instr("a", nullptr, 0), 0);

    EXPECT_EQ(rt_instrrev("/usr/local/bin/tazra", "/", 1), 15);
    EXPECT_EQ(rt_instrrev("tazra", "/", 1), 0);
    EXPECT_EQ(rt_instrrev("abcb", "b", 0), 4);
    EXPECT_EQ(rt_instrrev("abcb", "b", 9), 0);
    EXPECT_EQ(rt_instrrev("abcb", "", 1), 0);
    /* a larger start takes the leftmost hit inside the last s bytes first */
    EXPECT_EQ(rt_instrrev("xaxax", "x", 3), 3);
    // The last 3 bytes are "bab", from position 2 on, and "ab" first occurs there at 3.
    EXPECT_EQ(rt_instrrev("abab", "ab", 3), 3);
}

TEST(Text, ChopTrimsOnlyTheEnds)
{
    const char *empty = "";
    EXPECT_EQ(rt_chop(empty), empty);
    EXPECT_EQ(s(rt_chop(" \t\r\n \n")), "");
    EXPECT_EQ(s(rt_chop("345 x 120\n")), "345 x 120");
    EXPECT_EQ(s(rt_chop("\t a b \r\n")), "a b");
    EXPECT_EQ(s(rt_chop(nullptr)), "");
}

TEST(Text, ReplaceLeftToRightWithoutOverlap)
{
    // The search goes on behind each replacement, so "aaaa" with "aa" to "b" gives two hits, and
    // the inserted "aa" in "aXa" is not replaced again. An empty pattern changes nothing.
    struct {
        const char *text, *pattern, *with, *want;
    } cases[] = {
        {"banana", "a", "o", "bonono"}, {"aaaa", "aa", "b", "bb"},     {"abc", "x", "y", "abc"},
        {"Sans\\-Bold", "\\-", "-", "Sans-Bold"}, {"abc", "", "y", "abc"}, {"aXa", "a", "aa", "aaXaa"},
        {"a b c", " ", "", "abc"},
    };
    for (auto &c : cases)
        EXPECT_EQ(s(rt_replace(c.text, c.pattern, c.with)), c.want) << c.text;
    EXPECT_EQ(s(rt_replace(nullptr, "a", "b")), "");
}

TEST(Text, HexBothWays)
{
    EXPECT_EQ(s(rt_hex(255)), "FF");
    EXPECT_EQ(s(rt_hex(-1)), "FFFFFFFF");
    EXPECT_EQ(s(rt_hex(0)), "0");
    // Reading stops at the first character that is no hexadecimal digit: "12zz" is 0x12 = 18.
    // Leading blanks are skipped.
    struct {
        const char *text;
        uint32_t value;
    } reads[] = {{"FF", 255}, {"ff", 255}, {"0xff", 255}, {"  1A2B", 6699}, {"zz", 0}, {"12zz", 18}, {"", 0}};
    for (auto &c : reads)
        EXPECT_EQ(rt_hex_value(c.text), c.value) << c.text;
}

TEST(Text, HexValueOfBlanksFailsOnlyWhenChecked)
{
    // The checked error ends the process, so it has to happen in a child.
    auto r = run_child([] {
        rt_enter_checked();
        rt_hex_value("   ");
    });
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err.rfind("Wrong hexvalue: ", 0), 0u) << r.err;
    auto ok = run_child([] {
        rt_enter_checked();
        printf("%u", rt_hex_value("zz"));
    });
    EXPECT_EQ(ok.status, child_returned) << "a text that merely does not parse is 0, not an error";
    EXPECT_EQ(ok.out, "0");
}

TEST(Text, SingleCharacters)
{
    EXPECT_EQ(s(rt_chr(92)), "\\");
    EXPECT_EQ(s(rt_chr(34)), "\"");
    EXPECT_EQ(s(rt_chr(0)), "");
    // Only the low byte counts: 321 modulo 256 is 65, "A".
    EXPECT_EQ(s(rt_chr(256 + 65)), "A");
}

TEST(Text, TimeFields)
{
    // Fixes the time zone, so the expected hours don't depend on the machine.
    setenv("TZ", "UTC", 1);
    tzset();
    /* 3 February 2025, 09:05:07 UTC, a Monday */
    time_t t = 1738573507;
    // Indexed by field number, so entry 0 is only a filler. Field 7 is the week counted from the
    // year's first Monday: 6 January 2025 starts week 1, 3 February week 5.
    long want[] = {0, 3, 2, 2025, 9, 5, 7, 5};
    for (int f = 1; f <= 7; f++)
        EXPECT_EQ(rt_time_field(t, f), want[f]) << "field " << f;
    EXPECT_EQ(rt_time_field(t, 0), 0);
    EXPECT_EQ(rt_time_field(t, 8), 0);
    /* 1 January 2019 is a Tuesday: before the first Monday, week 0 */
    EXPECT_EQ(rt_time_field(1546300800, 7), 0);
    time_t now = time(nullptr);
    EXPECT_EQ(rt_time_field(now, 3), gmtime(&now)->tm_year + 1900);
}

TEST(Text, MemoryHelpers)
{
    EXPECT_EQ(rt_alloc(0), nullptr);
    unsigned char *b = static_cast<unsigned char *>(rt_alloc(64));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(b[i], 0);
    EXPECT_EQ(rt_bad_pointer(b), 0);
    // Address 16 lies in the lowest page, which is normally not mapped.
    EXPECT_EQ(rt_bad_pointer(reinterpret_cast<void *>(16)), 1);
    EXPECT_EQ(rt_bad_pointer(nullptr), 1) << "null is never readable (and never handed to stat)";
    free(b);
}
