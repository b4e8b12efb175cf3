#include "libkor/text/ZOT_Escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string text;
    std::string html;
    std::string xml;      // ZOT_XML_DISPLAY
    std::string xmlExact; // ZOT_XML_EXACT
    std::string json;
};

const std::string kFFFD = "\xEF\xBF\xBD";

} // namespace

TEST(ZOT_Escape, TableForHtmlXmlAndJson) {
    const Case cases[] = {
        {"plain text", "plain text", "plain text", "plain text", "plain text"},
        {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d", "a&b<c>d"},
        {"say \"hi\" 'x'", "say &quot;hi&quot; &#39;x&#39;", "say &quot;hi&quot; &apos;x&apos;",
         "say &quot;hi&quot; &apos;x&apos;", "say \\\"hi\\\" 'x'"},
        {"C:\\dir\\f", "C:\\dir\\f", "C:\\dir\\f", "C:\\dir\\f", "C:\\\\dir\\\\f"},
        {"t\tl\nc\r", "t\tl\nc\r", "t&#9;l&#10;c&#13;", "t&#9;l&#10;c&#13;", "t\\tl\\nc\\r"},
        {"x\x01y", "x" + kFFFD + "y", "x" + kFFFD + "y", "x\xEF\x9C\x81y", "x\\u0001y"},
        {"\x1f\x08\x0c", kFFFD + kFFFD + kFFFD, kFFFD + kFFFD + kFFFD, "\xEF\x9C\x9F\xEF\x9C\x88\xEF\x9C\x8C",
         "\\u001f\\b\\f"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // invalid UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate
        {"a\x80z", "a" + kFFFD + "z", "a" + kFFFD + "z", "a\xEF\x9E\x80z", "a" + kFFFD + "z"},
        {"a\xC3", "a" + kFFFD, "a" + kFFFD, "a\xEF\x9F\x83", "a" + kFFFD},
        {"\xC0\xAF", kFFFD + kFFFD, kFFFD + kFFFD, "\xEF\x9F\x80\xEF\x9E\xAF", kFFFD + kFFFD},
        {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD, kFFFD + kFFFD + kFFFD, "\xEF\x9F\xAD\xEF\x9E\xA0\xEF\x9E\x80",
         kFFFD + kFFFD + kFFFD},
        // U+FFFF is not an XML character
        {"\xEF\xBF\xBF", "\xEF\xBF\xBF", kFFFD, "\xEF\x9F\xAF\xEF\x9E\xBF\xEF\x9E\xBF", "\xEF\xBF\xBF"},
        // a character of the range the exact form uses for bytes is itself written byte by byte
        {"\xEF\x9C\x81", "\xEF\x9C\x81", "\xEF\x9C\x81", "\xEF\x9F\xAF\xEF\x9E\x9C\xEF\x9E\x81",
         "\xEF\x9C\x81"},
        {"\xE2\x80\xA8", "\xE2\x80\xA8", "\xE2\x80\xA8", "\xE2\x80\xA8", "\\u2028"},
        {std::string("n\0ul", 4), "n" + kFFFD + "ul", "n" + kFFFD + "ul", "n\xEF\x9C\x80ul", "n\\u0000ul"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOT_EscapeHtml(c.text), c.html) << c.text;
        EXPECT_EQ(ZOT_EscapeXml(c.text), c.xml) << c.text;
        EXPECT_EQ(ZOT_EscapeXml(c.text, ZOT_XML_EXACT), c.xmlExact) << c.text;
        EXPECT_EQ(ZOT_EscapeJson(c.text), c.json) << c.text;
    }
}

// Entities aside, the exact form decodes to the text it came from, whatever the bytes.
TEST(ZOT_Escape, ExactXmlDecodesToTheSameBytes) {
    std::string every;
    for (int c = 0; c < 256; ++c)
        every += static_cast<char>(c);
    const std::string texts[] = {every, "\xEF\x9C\x81\xEF\x9F\xBF\xEF\x9C", "\xEF", "plain",
                                 "",    "\xEF\xBF\xBE\xEF\xBF\xBF"};
    for (const std::string& text : texts) {
        std::string escaped = ZOT_EscapeXml(text, ZOT_XML_EXACT);
        // Undo the entities the way a parser would, then the byte characters.
        std::string parsed;
        for (size_t i = 0; i < escaped.size();) {
            static const std::pair<std::string, char> entities[] = {
                {"&amp;", '&'},   {"&lt;", '<'},  {"&gt;", '>'},   {"&quot;", '"'},
                {"&apos;", '\''}, {"&#9;", '\t'}, {"&#10;", '\n'}, {"&#13;", '\r'}};
            bool replaced = false;
            for (const auto& [entity, c] : entities)
                if (escaped.compare(i, entity.size(), entity) == 0) {
                    parsed += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            if (!replaced) parsed += escaped[i++];
        }
        for (unsigned char c : parsed)
            EXPECT_TRUE(c >= 0x20 || c == '\t' || c == '\n' || c == '\r') << "control byte left";
        ZOT_DecodeXmlBytes(parsed);
        EXPECT_EQ(parsed, text);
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

TEST(ZOT_Escape, UrlComponentAndJsString) {
    const struct {
        std::string text;
        std::string url;
        std::string js;
    } cases[] = {
        {"plain-._~Az09", "plain-._~Az09", "plain-._~Az09"},
        {"a b+c&d=e/f?g#h%", "a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25", "a b+c\\u0026d=e\\u002ff?g#h%"},
        {"</script><b>'x'\"y\"", "%3C%2Fscript%3E%3Cb%3E%27x%27%22y%22",
         "\\u003c\\u002fscript\\u003e\\u003cb\\u003e\\u0027x\\u0027\\\"y\\\""},
        {std::string("nul\0\x01\n", 6), "nul%00%01%0A", "nul\\u0000\\u0001\\n"},
        {"bad \xC3\x28 \xFF", "bad%20%C3%28%20%FF", "bad \xEF\xBF\xBD( \xEF\xBF\xBD"},
        {"\xE2\x80\xA8", "%E2%80%A8", "\\u2028"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZOT_EscapeUrlComponent(c.text), c.url);
        EXPECT_EQ(ZOT_EscapeJsString(c.text), c.js);
        std::string back;
        ASSERT_TRUE(ZOT_DecodeUrlComponent(c.url, true, &back));
        EXPECT_EQ(back, c.text);
    }
}

TEST(ZOT_Escape, DecodeUrlComponent) {
    const struct {
        const char* text;
        bool plusIsSpace;
        bool ok;
        const char* decoded;
    } cases[] = {
        {"a+b%20c", true, true, "a b c"}, {"a+b", false, true, "a+b"},  {"%41%6a%6A", true, true, "Ajj"},
        {"%", true, false, ""},           {"%4", true, false, ""},     {"%4g", true, false, ""},
        {"x%zz", true, false, ""},        {"100%", true, false, ""},   {"", true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        EXPECT_EQ(ZOT_DecodeUrlComponent(c.text, c.plusIsSpace, &out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.decoded);
        }
    }
}

// Names strangers send reach the log as valid UTF-8 without control bytes, cut between characters.
TEST(ZOT_Escape, LogNames) {
    const struct {
        std::string text;
        size_t maxBytes;
        const char* logged;
    } cases[] = {
        {"admin", 64, "admin"},
        {"J\xC3\xBCrgen", 64, "J\xC3\xBCrgen"},
        {"a\nb\x7F\x1B[31m", 64, "a?b??[31m"},
        {"\xFF\xFE" "admin", 64, "??admin"}, // not UTF-8 at all
        {"x\xC3(", 64, "x?("},             // a sequence cut short
        {"\xC0\xAF" "etc", 64, "??etc"},     // an overlong '/'
        {"\xED\xA0\x80", 64, "???"},       // a surrogate
        {std::string("a\0b", 3), 64, "a?b"},
        {"abc\xE2\x82\xAC", 5, "abc"}, // never half a character
        {std::string(100, 'n'), 64, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZOT_EscapeLogName(c.text, c.maxBytes), c.logged) << c.text;
}

// What a terminal shows of a name: nothing in it moves the cursor, sets a title, splits the line or
// reverses what follows, and every text comes back from it exactly.
TEST(ZOT_Escape, PlainTextForTerminalsAndTextReports) {
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"caf\xE9.txt", "caf\\xe9.txt"},    // Latin-1
        {"caf\\xe9.txt", "caf\\\\xe9.txt"}, // the spelling itself, typed
        {"caf\xEF\xBF\xBD.txt", "caf\xEF\xBF\xBD.txt"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1B[2J\x1B]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
        {std::string("n\0l\x7F", 4), "n\\x00l\\x7f"},
        {"csi\xC2\x9B"
         "31m",
         "csi\\u009b31m"},                                      // C1 control introducer
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"}, // the C1 range, and the space after it
        {"txt.\xE2\x80\xAE"
         "exe",
         "txt.\\u202eexe"}, // right-to-left override
        {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xD8\x9C\xE2\x80\x8F", "\\u202a\\u2066\\u2069\\u061c\\u200f"},
        {"line\xE2\x80\xA8sep", "line\\u2028sep"},
        {"\xE2\x80\x8B\xE2\x80\xAF", "\xE2\x80\x8B\xE2\x80\xAF"}, // neighbours of the controls stay
        {"\xC3", "\\xc3"},                                        // a sequence cut short at the end
        {"\xE2\x80", "\\xe2\\x80"},                               // another
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZOT_EscapePlain(c.text), c.shown) << c.shown;

    // Undone the way a reader would undo it, every byte string of the table and every byte comes back.
    auto undo = [](const std::string& shown) {
        std::string text;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] != '\\') {
                text += shown[i];
                continue;
            }
            const char kind = shown[++i];
            if (kind == 'n' || kind == 't' || kind == 'r' || kind == '\\') {
                text += kind == 'n' ? '\n' : kind == 't' ? '\t' : kind == 'r' ? '\r' : '\\';
            } else if (kind == 'x') {
                text += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                EXPECT_EQ(kind, 'u') << shown;
                const int cp = std::stoi(shown.substr(i + 1, 4), nullptr, 16);
                if (cp < 0x800) {
                    text += static_cast<char>(0xC0 | (cp >> 6));
                } else {
                    text += static_cast<char>(0xE0 | (cp >> 12));
                    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                }
                text += static_cast<char>(0x80 | (cp & 0x3F));
                i += 4;
            }
        }
        return text;
    };
    std::string every;
    for (int c = 0; c < 256; ++c)
        every += static_cast<char>(c);
    for (const auto& c : cases)
        EXPECT_EQ(undo(ZOT_EscapePlain(c.text)), c.text) << c.shown;
    EXPECT_EQ(undo(ZOT_EscapePlain(every)), every);
}

// A name in an output that holds only UTF-8: as it is while that says which name it is, else whole in the
// plain-text escape. Three look-alikes stay three names; a name shown as it is never holds a backslash.
TEST(ZOT_Escape, NamesInOutputsThatHoldOnlyUtf8) {
    const struct {
        std::string name;
        const char* shown;         // controls not kept: HTML, XML, workbooks, PDF, windows
        const char* shownInJson;   // controls kept: JSON
    } cases[] = {
        {"/d/caf\xC3\xA9.txt", "/d/caf\xC3\xA9.txt", "/d/caf\xC3\xA9.txt"},
        {"/d/caf\xE9.txt", "/d/caf\\xe9.txt", "/d/caf\\xe9.txt"},
        {"/d/caf\xE8.txt", "/d/caf\\xe8.txt", "/d/caf\\xe8.txt"},
        {"/d/caf\xEF\xBF\xBD.txt", "/d/caf\xEF\xBF\xBD.txt", "/d/caf\xEF\xBF\xBD.txt"},
        {"/d/caf\\xe9.txt", "/d/caf\\\\xe9.txt", "/d/caf\\\\xe9.txt"}, // the spelling, typed as a name
        {"/d/line\nbreak", "/d/line\\nbreak", "/d/line\nbreak"},
        {"/d/\x01" "ctl\ttab", "/d/\\x01ctl\\ttab", "/d/\x01" "ctl\ttab"},
        {"/d/txt.\xE2\x80\xAE" "exe", "/d/txt.\\u202eexe", "/d/txt.\xE2\x80\xAE" "exe"},
        {"/d/ctl\xC2\x9B\xE9", "/d/ctl\\u009b\\xe9", "/d/ctl\\u009b\\xe9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZOT_ShownName(c.name), c.shown) << c.shown;
        EXPECT_EQ(ZOT_ShownName(c.name, true), c.shownInJson) << c.shown;
    }
}

// A name shortened for a narrow column keeps whole escapes: the middle gives way to "..." between
// them, so what is shown still reads as the name's start and end, never as a half escape ("caf\x").
TEST(ZOT_Escape, ShortShownNamesNeverCutAnEscape) {
    const struct {
        std::string name;
        uint32_t maxChars;
        const char* shown;
    } cases[] = {
        {"/d/caf\xE9.txt", 40, "/d/caf\\xe9.txt"},                                        // fits
        {"/data/reports/caf\xC3\xA9-m\xC3\xA9nu.txt", 20, "/data/rep...m\xC3\xA9nu.txt"}, // no escape
        {"/d/aa\xE9\xE8zz/end", 16, "/d/aa...zz/end"},                                    // head before \xe9
        {"/d/" + std::string(10, 'a') + "\xE9/b", 15, "/d/aaa...\\xe9/b"},                // tail from \xe9
        {"/d/" + std::string(10, 'a') + "\xE2\x80\xAEzz", 13, "/d/aa...zz"},              // \u202e goes whole
        {"/d/a\\bcdefghijklm", 14, "/d/a\\\\...ijklm"}, // a doubled backslash
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZOT_ShortShownName(c.name, c.maxChars), c.shown) << c.shown;
}
