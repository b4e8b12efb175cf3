/*
 * Feeds XML to the parser from memory and from disk, and checks the element tree, the error codes
 * and the limits on bytes, depth and elements; a last test writes a document with the exporter and
 * reads it back. A load fills the file object passed in and returns 1, or returns 0, sets the
 * error code and leaves that object without elements. The message text stays with the parser, so
 * tests that check it pass their own parser, as do those that set limits.
 */
#include "common/FileBytes.h"
#include "libkor/text/ZOT_Escape.h"
#include "qel/SearchModelTestUtil.h"

#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/xml/ZOT_XmlExporter.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include "common/HeapCounter.h"
#include "qel/CountedXmlHeap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using namespace search_test;

// Parses with a throwaway parser unless the caller passes one, which it must do to set limits or
// to read the error text afterwards.
int Parse(const std::string& xml, ZOT_XmlFile* file, uint32_t* error = nullptr,
          ZOT_XmlParser* parser = nullptr) {
    ZOT_XmlParser local;
    return (parser ? parser : &local)->LoadXmlText(xml.data(), xml.size(), file, error);
}

TEST(ZOT_XmlParser, TextsComeBackByteForByte) {
    // Every byte a file name may hold (all but NUL and '/'), through content and an attribute.
    std::string every;
    // The counter is an int so that it can reach 256 and end the loop. The text gets 254 bytes: 1
    // to 255 without '/'.
    for (int c = 1; c < 256; ++c)
        if (c != '/') every += static_cast<char>(c);
    const std::string texts[] = {every,
                                 kAwkward,
                                 kControl,
                                 " ",
                                 "  lead and trail  ",
                                 "\r\n",
                                 "&amp;",
                                 "\xEF\x9C\x81 looks like an escaped byte"};
    for (const std::string& text : texts) {
        std::string escaped = ZOT_EscapeXml(text, ZOT_XML_EXACT);
        // One escaped form has to serve in three places: between single quotes, between double
        // quotes and as content. Both kinds of quote therefore need escaping, as do the line
        // breaks and blanks that XML would otherwise normalise in attributes.
        std::string xml = "<a v='" + escaped + "' w=\"" + escaped + "\">" + escaped + "</a>";
        ZOT_XmlFile file;
        ASSERT_EQ(1, Parse(xml, &file)) << escaped;
        ZOT_XmlElement* root = file.GetRoot();
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(text, root->GetText());
        EXPECT_EQ(text, root->GetProperty("v"));
        EXPECT_EQ(text, root->GetProperty("w"));
    }
}

// Files written before bytes had their private-use form carry control bytes as character references
// and other bytes raw: they still read as written.
TEST(ZOT_XmlParser, OlderFormsStillRead) {
    ZOT_XmlFile file;
    // The references &#1; and &#31; become the bytes 0x01 and 0x1F. The raw 0xFF is not valid
    // UTF-8 and still comes through unchanged.
    ASSERT_EQ(1, Parse("<a v='x&#1;y'>\xFF&#31;</a>", &file));
    EXPECT_EQ(std::string("x\x01y"), file.GetRoot()->GetProperty("v"));
    EXPECT_EQ(std::string("\xFF\x1F"), file.GetRoot()->GetText());
}

TEST(ZOT_XmlParser, TreeShape) {
    ZOT_XmlFile file;
    ASSERT_EQ(1, Parse("<?xml version='1.0'?>\n<!-- c -->\n<r a='1'>\n  <x>one</x>\n  <y><z/></y>\n  "
                       "<x>two<![CDATA[ & <3]]></x>\n</r>",
                       &file));
    ZOT_XmlElement* root = file.GetRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("r", root->GetName());
    EXPECT_EQ(3u, root->GetLine());
    EXPECT_STREQ("1", root->GetProperty("a"));
    EXPECT_EQ(nullptr, root->GetProperty("b"));
    // Only direct children count: x, y and x. The z belongs to y, and the white space between the
    // tags adds nothing.
    EXPECT_EQ(3u, root->Count());
    ZOT_XmlElement* x = nullptr;
    ASSERT_EQ(1, root->GetElement("x", &x));
    EXPECT_STREQ("one", x->GetValue());
    EXPECT_EQ(4u, x->GetLine());
    ZOT_XmlElement* second = nullptr;
    // Lookup by name gave the first x, so the second is fetched by its position, which counts from
    // 0. Its value joins the plain text and the CDATA section.
    ASSERT_EQ(1, root->GetItemByPos(2, &second));
    EXPECT_STREQ("two & <3", second->GetValue());
    ZOT_XmlElement* y = nullptr;
    ASSERT_EQ(1, root->GetElement("y", &y));
    EXPECT_EQ(nullptr, y->GetValue());
    EXPECT_STREQ("", y->GetText());
    EXPECT_EQ(1u, y->Count());
    EXPECT_EQ(0, root->GetElement("none", nullptr));
}

TEST(ZOT_XmlParser, Refusals) {
    struct Case {
        std::string xml;
        uint32_t error;
        const char* text;
    };
    std::string deep;
    // 65 levels are one more than the limit of 64.
    for (int i = 0; i < 65; ++i)
        deep += "<a>";
    for (int i = 0; i < 65; ++i)
        deep += "</a>";
    const Case cases[] = {
        {"<a><b></a>", ZOT_XML_ERR_SYNTAX, "line 1: Start-end tags mismatch"},
        {"<a>\n\n<b x='1' x='2'/></a>", ZOT_XML_ERR_SYNTAX, "line 3: repeated attribute 'x'"},
        {"<a>&unknown;</a>", 0, ""},
        {"", ZOT_XML_ERR_NO_ROOT, "the document holds no element"},
        {"<!-- only -->", ZOT_XML_ERR_NO_ROOT, "the document holds no element"},
        {deep, ZOT_XML_ERR_TOO_DEEP, "line 1: elements nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.substr(0, 40));
        ZOT_XmlParser parser;
        ZOT_XmlFile file;
        uint32_t error = 0;
        ZOT_CaptureLogSink log;
        int ok = Parse(c.xml, &file, &error, &parser);
        // An error of 0 in the table marks a text that must parse.
        if (c.error == 0) {
            EXPECT_EQ(1, ok); // unknown entities are kept as text by the parser
            continue;
        }
        EXPECT_EQ(0, ok);
        EXPECT_EQ(c.error, error);
        EXPECT_NE(std::string::npos, std::string(parser.GetErrorText()).find(c.text))
            << parser.GetErrorText();
        EXPECT_EQ(0u, file.Count());
        EXPECT_TRUE(log.Contains("ZOT_XmlParser::LoadXmlText: ", 5));
    }
    // The element limit counts the document element too.
    ZOT_XmlParser small;
    // The limits are bytes, depth and elements, in that order. With 10 elements allowed, r and
    // nine children pass, while r and ten children make 11 and are refused.
    small.SetLimits(1024, 64, 10);
    uint32_t limitError = 0;
    {
        ZOT_XmlFile file;
        ZOT_CaptureLogSink log;
        EXPECT_EQ(1, Parse("<r><a/><a/><a/><a/><a/><a/><a/><a/><a/></r>", &file, &limitError, &small));
        EXPECT_EQ(0, Parse("<r><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/></r>", &file, &limitError, &small));
        EXPECT_EQ(ZOT_XML_ERR_TOO_MANY, limitError);
        EXPECT_STREQ("more than 10 elements", small.GetErrorText());
    }
    // 64 levels are accepted; duplicates can be refused.
    ZOT_XmlFile file;
    // Cutting 3 characters from the front and 4 from the end removes one <a> and one </a>: 455 - 7
    // = 448 characters, which is 64 pairs of 7.
    EXPECT_EQ(1, Parse(deep.substr(3, deep.size() - 7), &file));
    ZOT_XmlParser strict(0);
    ZOT_CaptureLogSink log;
    uint32_t error = 0;
    EXPECT_EQ(0, Parse("<r><a/><b/><a/></r>", &file, &error, &strict));
    EXPECT_EQ(ZOT_XML_ERR_DUPLICATE, error);
    // Duplicates are judged among siblings only: the two b elements have different parents, so
    // even the strict parser takes them.
    EXPECT_EQ(1, Parse("<r><a><b/></a><b/></r>", &file, &error, &strict));
}

// Start tags are counted before anything is parsed; markup that holds '<' without starting an element
// does not count.
TEST(ZOT_XmlParser, ElementLimitRefusesBeforeParsing) {
    std::string tiny = "<r>";
    // Adds an element only while 4 bytes for it and 4 for the closing </r> still fit, so the text
    // stays within the byte limit and the element limit is what refuses it.
    while (tiny.size() + 4 + 4 <= ZOT_XmlParser::DEFAULT_MAX_BYTES)
        tiny += "<a/>";
    tiny += "</r>";
    struct Case {
        const char* what;
        std::string xml;
        uint32_t maxElements;
        uint32_t error; // 0: parsed
        int64_t maxPeak;
    };
    // With a limit of 3, the second text counts r and a only, 2 elements, and the third counts 4.
    // The unterminated comment must end as a syntax error: counting the tags inside it would give
    // 5 and the wrong code. Each case may use less than 64 KiB of heap at its peak.
    const Case cases[] = {
        {"4 MiB of empty elements", tiny, ZOT_XmlParser::DEFAULT_MAX_ELEMENTS, ZOT_XML_ERR_TOO_MANY,
         64 << 10},
        {"markup with '<' inside", "<r><!-- <a><a><a> --><![CDATA[<b><b><b>]]><?pi <c><c>?><a/></r>", 3, 0,
         64 << 10},
        {"one element too many", "<r><a/><a/><a/></r>", 3, ZOT_XML_ERR_TOO_MANY, 64 << 10},
        {"unterminated comment", "<r><a/><!-- <a><a><a>", 3, ZOT_XML_ERR_SYNTAX, 64 << 10},
    };
    CountedXmlHeap counted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZOT_XmlParser parser;
        parser.SetLimits(ZOT_XmlParser::DEFAULT_MAX_BYTES, ZOT_XmlParser::DEFAULT_MAX_DEPTH, c.maxElements);
        ZOT_CaptureLogSink log;
        uint32_t error = 0;
        int parsed = 0;
        int64_t peak = 0;
        {
            ZOT_XmlFile file;
            // Opened after the parser, the log and the file exist, so the peak covers the load
            // alone; it is read before the scope closes.
            heap_counter::PeakScope scope;
            parsed = parser.LoadXmlText(c.xml.data(), c.xml.size(), &file, &error);
            peak = scope.PeakAbove();
        }
        EXPECT_EQ(parsed, c.error == 0 ? 1 : 0);
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
        if (c.error == ZOT_XML_ERR_TOO_MANY) {
            EXPECT_EQ(std::string(parser.GetErrorText()),
                      "more than " + std::to_string(c.maxElements) + " elements");
        }
        EXPECT_LT(peak, c.maxPeak);
    }
}

TEST(ZOT_XmlParser, FilesAndSizeLimit) {
    TempDir dir;
    ZOT_XmlParser parser;
    parser.SetLimits(64, 8, 100);
    ZOT_XmlFile file;
    uint32_t error = 0;
    ZOT_CaptureLogSink log;
    const std::string exact = dir.File("exact.xml");
    const std::string over = dir.File("over.xml");
    // The tags take 3 + 4 = 7 bytes, so 57 letters make exactly 64, the limit. The newline added
    // to the second file makes it 65.
    std::string body = "<a>" + std::string(64 - 7, 'x') + "</a>";
    ASSERT_EQ(64u, body.size());
    std::ofstream(exact) << body;
    std::ofstream(over) << body << "\n";
    EXPECT_EQ(1, parser.LoadXmlFile(exact.c_str(), &file, &error));
    EXPECT_EQ(std::string(57, 'x'), file.GetRoot()->GetText());
    EXPECT_EQ(0, parser.LoadXmlFile(over.c_str(), &file, &error));
    EXPECT_EQ(ZOT_XML_ERR_TOO_LARGE, error);
    // The object still held the tree of the first load, so a count of 0 shows that a refused load
    // empties it.
    EXPECT_EQ(0u, file.Count());
    EXPECT_EQ(0, parser.LoadXmlFile(dir.Path().c_str(), &file, &error));
    // Failures to open or read a file come back as errno values through the same parameter as the
    // parser's own codes.
    EXPECT_EQ(static_cast<uint32_t>(EISDIR), error);
    EXPECT_EQ(0, parser.LoadXmlFile(nullptr, &file, &error));
    EXPECT_EQ(static_cast<uint32_t>(EINVAL), error);
}

TEST(ZOT_XmlExporter, LinesAndSavedFile) {
    TempDir dir;
    ZOT_XmlExporter exporter;
    EXPECT_EQ(1, exporter.AddString(0, "<r n='%s'>", ZOT_EscapeXml("a'b", ZOT_XML_EXACT).c_str()));
    EXPECT_EQ(1, exporter.AddString(2, "<v>%u</v>", 7u));
    EXPECT_EQ(1, exporter.AddString(0, "</r>"));
    // A null format is refused and adds no line, so the list below still holds three.
    EXPECT_EQ(0, exporter.AddString(0, nullptr));
    EXPECT_EQ(3u, exporter.GetStringList().size());
    const std::string lines = "<r n='a&apos;b'>\n    <v>7</v>\n</r>\n";
    // The length covers the added lines with their line ends, but not the XML declaration that
    // GetText puts in front.
    EXPECT_EQ(lines.size(), exporter.GetDataLength());
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + lines, exporter.GetText());
    const std::string path = dir.File("out.xml");
    // Content already at the path shows that saving replaces the file rather than adding to it.
    std::ofstream(path) << "old content";
    uint32_t error = 0;
    ASSERT_EQ(1, exporter.SaveFile(path.c_str(), &error));
    std::string saved = test_files::ReadAll(path);
    EXPECT_EQ(exporter.GetText(), saved);
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    ASSERT_EQ(1, parser.LoadXmlFile(path.c_str(), &file, &error));
    EXPECT_STREQ("a'b", file.GetRoot()->GetProperty("n"));
}

} // namespace
