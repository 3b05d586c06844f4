/* Associative arrays: defaults, one record per key, text values copied,
 * byte order of keys. */
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Exercises an integer and a text associative array through the same add, set, find and lookup
// calls. Find gives the record or null, while lookup gives the value or a default, so only find
// can tell a missing key from an empty value. Records stand in one vector that a search leaves
// sorted by key, and the order checks read that vector directly after a search has run.
TEST(Assoc, EmptyArraysAnswerWithTheirDefaults)
{
    rt_assoc_int ints = {};
    rt_assoc_text texts = {};
    EXPECT_EQ(rt_assoc_lookup(&ints, "1"), 0);
    EXPECT_STREQ(rt_assoc_lookup(&texts, "1"), "");
    EXPECT_EQ(rt_assoc_find(&ints, "1"), nullptr);
    EXPECT_EQ(rt_assoc_find(&texts, "1"), nullptr);
}

// Add makes the record without a value. For text that is a null pointer in the record, which
// lookup turns into "".
TEST(Assoc, AddedRecordsHoldZeroOrNoText)
{
    rt_assoc_int ints = {};
    rt_assoc_text texts = {};
    rt_assoc_add(&ints, "k");
    rt_assoc_add(&texts, "k");
    EXPECT_EQ(rt_assoc_lookup(&ints, "k"), 0);
    ASSERT_NE(rt_assoc_find(&texts, "k"), nullptr);
    EXPECT_EQ(rt_assoc_find(&texts, "k")->value, nullptr);
    EXPECT_STREQ(rt_assoc_lookup(&texts, "k"), "");
}

TEST(Assoc, SettingAKeyTwiceKeepsOneRecord)
{
    rt_assoc_int ints = {};
    rt_assoc_set(&ints, "140234", 1);
    rt_assoc_set(&ints, "140234", -7);
    EXPECT_EQ(ints.count, 1);
    EXPECT_EQ(rt_assoc_lookup(&ints, "140234"), -7);
    // The value needs more than 32 bits; a 32-bit field would keep only 0x12345678.
    intptr_t big = static_cast<intptr_t>(0x7ffd12345678LL);
    rt_assoc_set(&ints, "h", big);
    EXPECT_EQ(rt_assoc_lookup(&ints, "h"), big) << "wide enough for a pointer";

    rt_assoc_text texts = {};
    rt_assoc_set(&texts, "w", "a much longer text than before");
    // Long, short and long again: leftovers of the old text or a buffer that did not grow would
    // show here.
    rt_assoc_set(&texts, "w", "short");
    EXPECT_EQ(texts.count, 1);
    EXPECT_STREQ(rt_assoc_lookup(&texts, "w"), "short");
    rt_assoc_set(&texts, "w", "longer again, and longer still");
    EXPECT_STREQ(rt_assoc_lookup(&texts, "w"), "longer again, and longer still");
    /* the stored text is a copy: the caller's buffer may change */
    std::string mine = "mine";
    rt_assoc_set(&texts, "c", mine.c_str());
    mine[0] = 'X';
    EXPECT_STREQ(rt_assoc_lookup(&texts, "c"), "mine");
    /* and may be the record's own text */
    rt_assoc_set(&texts, "c", rt_assoc_lookup(&texts, "c"));
    EXPECT_STREQ(rt_assoc_lookup(&texts, "c"), "mine");
}

TEST(Assoc, KeysCompareAsBytes)
{
    rt_assoc_int ints = {};
    // Byte order puts "10" before "9" because '1' is 49 and '9' is 57, "B" (66) before "a" (97),
    // and "a" before "ab" as its prefix.
    const char *keys[] = {"9", "10", "b", "B", "-5", "ab", "a"};
    for (int i = 0; i < 7; i++)
        rt_assoc_set(&ints, keys[i], i + 1);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(rt_assoc_lookup(&ints, keys[i]), i + 1) << keys[i];
    EXPECT_EQ(rt_assoc_lookup(&ints, "A"), 0) << "case counts";
    /* a search leaves the vector sorted by byte order */
    rt_assoc_find(&ints, "x");
    const char *sorted[] = {"-5", "10", "9", "B", "a", "ab", "b"};
    for (int i = 0; i < 7; i++)
        EXPECT_STREQ(ints.records[i].key, sorted[i]);
    /* a null key orders first and is found */
    rt_assoc_set(&ints, nullptr, 42);
    EXPECT_EQ(rt_assoc_lookup(&ints, nullptr), 42);
    EXPECT_EQ(ints.records[0].key, nullptr);
}

TEST(Assoc, ManyKeysAllFound)
{
    rt_assoc_int ints = {};
    // 7919 and 1000 share no factor, so the 500 keys all differ and come in scattered order: 0,
    // 919, 838, 757 and so on. rt_str reuses its slots after 32 results, so the array must own its
    // keys.
    for (int i = 0; i < 500; i++)
        rt_assoc_set(&ints, rt_str(i * 7919 % 1000), i);
    EXPECT_EQ(ints.count, 500);
    for (int i = 0; i < 500; i++)
        ASSERT_EQ(rt_assoc_lookup(&ints, rt_str(i * 7919 % 1000)), i);
    /* several records added between two searches, in no order */
    for (const char *key : {"zz", "0x", "5x", "!", "~"})
        rt_assoc_add(&ints, key)->value = -1;
    for (const char *key : {"zz", "0x", "5x", "!", "~"})
        EXPECT_EQ(rt_assoc_lookup(&ints, key), -1) << key;
    for (int i = 0; i < 500; i++)
        ASSERT_EQ(rt_assoc_lookup(&ints, rt_str(i * 7919 % 1000)), i);
    // Strictly less also rules out duplicate keys among the 505 records.
    for (long i = 1; i < ints.count; i++)
        ASSERT_LT(strcmp(ints.records[i - 1].key, ints.records[i].key), 0) << "left in byte order";
}
