/*
 * Checks a store that keeps one copy of each distinct text and names it by an id counted up from 0
 * in order of first appearance. Lookups go both ways, from text to id and from id to the stored
 * text, whose address must stay valid while the store grows. Clear empties the store and restarts
 * the ids.
 */
#include "libkor/containers/ZOT_StringStor.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZOT_StringStor, EachDistinctTextIsStoredOnce) {
    ZOT_StringStor stor;
    struct Case {
        const char* text;
        uint32_t id;
    } cases[] = {
        {"alpha", 0}, {"beta", 1}, {"alpha", 0}, {"Alpha", 2}, {"", 3}, {"", 3}, {"beta", 1},
    };
    for (const Case& c : cases) {
        // 99 is no id in the table, so an id that was not written shows up.
        uint32_t id = 99;
        ASSERT_EQ(stor.AddString(c.text, &id), 1) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }
    EXPECT_EQ(stor.GetCount(), 4u);
    // alpha, beta and Alpha; the empty text has an id but adds no length.
    EXPECT_EQ(stor.GetDataLength(), 5u + 4u + 5u);
    EXPECT_EQ(stor.AddString(nullptr, nullptr), 0);
}

TEST(ZOT_StringStor, LookupByTextAndById) {
    ZOT_StringStor stor;
    uint32_t id = 0;
    // Enough texts to rehash the index: earlier texts and lookups must survive it.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(stor.AddString(("name-" + std::to_string(i)).c_str(), &id), 1);
    const char* first = stor.GetString(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "name-0");
    for (int i = 0; i < 5000; i += 499) {
        std::string text = "name-" + std::to_string(i);
        ASSERT_EQ(stor.FindString(text.c_str(), &id), 1) << text;
        EXPECT_EQ(id, static_cast<uint32_t>(i));
        EXPECT_EQ(stor.GetString(id), text);
    }
    id = 77;
    EXPECT_EQ(stor.FindString("name-5000", &id), 0);
    EXPECT_EQ(stor.FindString(nullptr, &id), 0);
    // A failed lookup leaves the caller's id as it was.
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(stor.GetString(5000), nullptr);
    EXPECT_EQ(stor.GetString(0xFFFFFFFF), nullptr);
    EXPECT_EQ(stor.GetString(0), first) << "stored texts never move";
}

TEST(ZOT_StringStor, ClearForgetsEverything) {
    ZOT_StringStor stor;
    uint32_t id = 0;
    ASSERT_EQ(stor.AddString("x", &id), 1);
    ASSERT_EQ(stor.AddString("y", &id), 1);
    stor.Clear();
    EXPECT_EQ(stor.GetCount(), 0u);
    EXPECT_EQ(stor.GetDataLength(), 0u);
    EXPECT_EQ(stor.FindString("x", &id), 0);
    EXPECT_EQ(stor.GetString(0), nullptr);
    ASSERT_EQ(stor.AddString("y", &id), 1);
    // The same text had id 1 before Clear.
    EXPECT_EQ(id, 0u);
}
