#include "libqel/sql/ZOT_SqlTextCodec.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZOT_SqlTextCodec, ValidTextsStayEscapedTextsReadBack) {
    struct Case {
        std::string text;
        int escaped;
        std::string stored;
    } const cases[] = {
        {"", 0, ""},
        {"plain 'quoted'; --", 0, "plain 'quoted'; --"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE6\x97\xA5 \xF0\x9F\x98\x80",
         0,
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"back\\slash \\x41", 1, "back\\\\slash \\\\x41"}, // else it would read as the escaped "A"
        {"a\xFF"
         "b",
         1, "a\\xFFb"},
        {"\\x41\xFE", 1, "\\\\x41\\xFE"},                 // a literal "\x41" must not read back as "A"
        {"ctl\x01\x7F ok\xC3", 1, "ctl\x01\x7F ok\\xC3"}, // sequence cut at the end
        {"\xC0\xAF", 1, "\\xC0\\xAF"},                    // overlong form
        {"\xED\xA0\x80", 1, "\\xED\\xA0\\x80"},           // surrogate
        {"\xF4\x90\x80\x80", 1, "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xE6\x97\xA5\xE6\x97", 1, "\xE6\x97\xA5\\xE6\\x97"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string stored;
        EXPECT_EQ(c.escaped, ZOT_SqlTextCodec::Encode(c.text, &stored));
        EXPECT_EQ(c.stored, stored);
        EXPECT_EQ(c.text, ZOT_SqlTextCodec::Read(stored, c.escaped ? 0x4 : 0, 2));
    }
    // A stored form that Encode cannot have written reads as well as it can.
    EXPECT_EQ("\\q\\x4", ZOT_SqlTextCodec::Decode("\\q\\x4"));
    EXPECT_EQ("\\xZZ", ZOT_SqlTextCodec::Decode("\\xZZ"));
    EXPECT_EQ("a\\", ZOT_SqlTextCodec::Decode("a\\"));
}
