#include "libkor/text/ZOT_Escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string text;
    std::string html;
    std::string xml;
    std::string json;
};

const std::string kFFFD = "\xEF\xBF\xBD";

} // namespace

TEST(ZOT_Escape, TableForHtmlXmlAndJson) {
    const Case cases[] = {
        {"plain text", "plain text", "plain text", "plain text"},
        {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d", "a&b<c>d"},
        {"say \"hi\" 'x'", "say &quot;hi&quot; &#39;x&#39;", "say &quot;hi&quot; &apos;x&apos;",
         "say \\\"hi\\\" 'x'"},
        {"C:\\dir\\f", "C:\\dir\\f", "C:\\dir\\f", "C:\\\\dir\\\\f"},
        {"t\tl\nc\r", "t\tl\nc\r", "t&#9;l&#10;c&#13;", "t\\tl\\nc\\r"},
        {"x\x01y", "x" + kFFFD + "y", "x" + kFFFD + "y", "x\\u0001y"},
        {"\x1f\x08\x0c", kFFFD + kFFFD + kFFFD, kFFFD + kFFFD + kFFFD, "\\u001f\\b\\f"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // invalid UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate
        {"a\x80z", "a" + kFFFD + "z", "a" + kFFFD + "z", "a" + kFFFD + "z"},
        {"a\xC3", "a" + kFFFD, "a" + kFFFD, "a" + kFFFD},
        {"\xC0\xAF", kFFFD + kFFFD, kFFFD + kFFFD, kFFFD + kFFFD},
        {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD, kFFFD + kFFFD + kFFFD, kFFFD + kFFFD + kFFFD},
        {"\xEF\xBF\xBF", "\xEF\xBF\xBF", kFFFD, "\xEF\xBF\xBF"}, // U+FFFF is not an XML character
        {"\xE2\x80\xA8", "\xE2\x80\xA8", "\xE2\x80\xA8", "\\u2028"},
        {std::string("n\0ul", 4), "n" + kFFFD + "ul", "n" + kFFFD + "ul", "n\\u0000ul"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOT_EscapeHtml(c.text), c.html) << c.text;
        EXPECT_EQ(ZOT_EscapeXml(c.text), c.xml) << c.text;
        EXPECT_EQ(ZOT_EscapeJson(c.text), c.json) << c.text;
    }
}

TEST(ZOT_Escape, BoundedFormsNeverCutAnEscapeOrACharacter) {
    struct Bounded {
        int (*fn)(const char*, char*, uint32_t);
        const char* text;
        uint32_t capacity;
        const char* expected;
        int whole;
    } cases[] = {
        {ZOT_FormatXmlString, "a&b", 16, "a&amp;b", 1},
        {ZOT_FormatXmlString, "a&b", 8, "a&amp;b", 1},
        {ZOT_FormatXmlString, "a&b", 7, "a&amp;", 0},
        {ZOT_FormatXmlString, "a&b", 6, "a", 0},
        {ZOT_FormatHtmlString, "ab'", 5, "ab", 0},
        {ZOT_FormatJsonValue, "a\"b", 4, "a\\\"", 0},
        {ZOT_FormatJsonValue, "a\"b", 3, "a", 0},
        {ZOT_FormatJsonValue, "x\xE2\x82\xAC", 4, "x", 0},
        {ZOT_FormatJsonValue, nullptr, 4, "", 1},
        {ZOT_FormatXmlString, "\x01", 3, "", 0}, // U+FFFD takes three bytes
    };
    for (const Bounded& c : cases) {
        char out[32];
        EXPECT_EQ(c.fn(c.text, out, c.capacity), c.whole) << (c.text ? c.text : "(null)");
        EXPECT_STREQ(out, c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(ZOT_Escape, JsonNames) {
    struct NameCase {
        const char* name;
        const char* key;
    } cases[] = {
        {"Total Disk Space", "total-disk-space"},
        {"Report Date", "report-date"},
        {"  Host  Name (FQDN) ", "host-name-fqdn"},
        {"last-modified", "last-modified"},
        {"user_id", "user_id"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "gr\xC3\xB6\xC3\x9F"
         "e"},
        {"\"quoted\"", "quoted"},
        {"!!!", ""},
    };
    for (const NameCase& c : cases) {
        char out[64];
        EXPECT_EQ(ZOT_FormatJsonName(c.name, out, sizeof(out)), 1);
        EXPECT_STREQ(out, c.key) << c.name;
        EXPECT_EQ(ZOT_JsonName(c.name), c.key);
    }
}
