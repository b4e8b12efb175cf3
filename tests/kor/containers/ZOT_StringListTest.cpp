/*
 * Checks a linked list that stores its own copies of plain and printf-formatted texts in order. It
 * keeps a count and a total of the text lengths, both of which Clear resets. Join builds one
 * string from the texts with a separator between neighbours.
 */
#include "libkor/containers/ZOT_StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const ZOT_StringList& list) {
    std::vector<std::string> out;
    for (auto* item = list.GetHead(); item; item = item->GetNext())
        out.emplace_back(item->GetData());
    return out;
}

} // namespace

TEST(ZOT_StringList, AddKeepsOrderCopiesAndCountsLength) {
    ZOT_StringList list;
    std::string source = "first";
    ASSERT_EQ(list.AddString(source.c_str()), 1);
    source[0] = 'X'; // the list holds its own copy
    ASSERT_EQ(list.AddString(""), 1);
    ASSERT_EQ(list.AddStringEx("%s-%u-%05.1f", "fmt", 42u, 3.25), 1);
    EXPECT_EQ(list.AddString(nullptr), 0);
    // The width of 5 pads 3.2 with zeros to 003.2; 3.25 is exact in binary and rounds to the even
    // digit.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"first", "", "fmt-42-003.2"}));
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.GetDataLength(), 5u + 0u + 12u);
}

TEST(ZOT_StringList, JoinPutsSeparatorOnlyBetweenTexts) {
    // An empty text still counts as an element, so three texts with an empty middle one get two
    // separators in a row. A null separator acts like an empty one.
    struct Case {
        std::vector<const char*> texts;
        const char* separator;
        std::string joined;
    } cases[] = {
        {{}, "\r\n", ""},       {{"one"}, "\r\n", "one"},    {{"a", "", "c"}, "\r\n", "a\r\n\r\nc"},
        {{"a", "b"}, "", "ab"}, {{"a", "b"}, nullptr, "ab"},
    };
    for (const Case& c : cases) {
        ZOT_StringList list;
        for (const char* t : c.texts)
            ASSERT_EQ(list.AddString(t), 1);
        EXPECT_EQ(list.Join(c.separator), c.joined);
    }
}

TEST(ZOT_StringList, ClearFreesTextsAndStartsOver) {
    ZOT_StringList list;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(list.AddStringEx("line %d", i), 1);
    EXPECT_EQ(list.Clear(), 1);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.GetDataLength(), 0u);
    ASSERT_EQ(list.AddString("again"), 1);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"again"}));
    EXPECT_EQ(list.GetDataLength(), 5u);
}

TEST(ZOT_StringList, LongFormattedTextIsNotCut) {
    ZOT_StringList list;
    std::string big(100000, 'z');
    ASSERT_EQ(list.AddStringEx("<%s>", big.c_str()), 1);
    EXPECT_EQ(list.Join(""), "<" + big + ">");
    // 100000 letters plus the two angle brackets.
    EXPECT_EQ(list.GetDataLength(), 100002u);
}
