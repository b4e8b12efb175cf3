// Tag value rules on a small JPEG file whose EXIF data is written here byte by byte.
#include "qel/RuleEvalTestUtil.h"
#include "qel/SearchModelTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rule_eval_test;

namespace {

void Put16(std::string* s, uint16_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}
void Entry(std::string* s, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    Put16(s, tag);
    Put16(s, type);
    Put32(s, count);
    Put32(s, value);
}

// JPEG start, an APP1 segment with little-endian TIFF data: IFD0 with Make "Canon", Model "EOS 5D  "
// (padded as cameras write it) and the EXIF IFD pointer; the EXIF IFD with FNumber 28/10 and
// ISOSpeedRatings 400; then the end of the image.
std::string JpegWithExif() {
    std::string tiff = "II";
    Put16(&tiff, 42);
    Put32(&tiff, 8);
    Put16(&tiff, 3);                // IFD0 at 8: 3 entries, data from 50
    Entry(&tiff, 0x010F, 2, 6, 50); // Make
    Entry(&tiff, 0x0110, 2, 9, 56); // Model
    Entry(&tiff, 0x8769, 4, 1, 66); // EXIF IFD
    Put32(&tiff, 0);
    tiff += std::string("Canon\0", 6);    // 50
    tiff += std::string("EOS 5D  \0", 9); // 56
    tiff += '\0';                         // 65: word alignment
    Put16(&tiff, 2);                      // EXIF IFD at 66: 2 entries, data from 96
    Entry(&tiff, 0x829D, 5, 1, 96);       // FNumber
    Entry(&tiff, 0x8827, 3, 1, 400);      // ISOSpeedRatings
    Put32(&tiff, 0);
    Put32(&tiff, 28); // 96
    Put32(&tiff, 10);
    std::string app1 = std::string("Exif\0\0", 6) + tiff;
    std::string jpeg = "\xFF\xD8\xFF\xE1";
    const size_t length = app1.size() + 2;
    jpeg.push_back(static_cast<char>(length >> 8));
    jpeg.push_back(static_cast<char>(length & 0xFF));
    return jpeg + app1 + "\xFF\xD9";
}

std::string ExifRule(const char* op, const char* tag, const char* value) {
    return std::string("<exif op='") + op + "'><tag>" + tag + "</tag><value>" + value + "</value></exif>";
}

TEST(ZOT_RuleExifMatcher, TagValuesAsTextAndNumbers) {
    search_test::TempDir dir;
    ASSERT_TRUE(WriteAll(dir.File("photo.jpg"), JpegWithExif()));
    ASSERT_TRUE(WriteAll(dir.File("plain.txt"), "no pictures here"));
    struct Case {
        std::string rule;
        int photo; // expected on the photo
        int plain; // expected on a file without EXIF data
    };
    const Case cases[] = {
        {ExifRule("EQ", "Model", "eos 5d"), 1, 0},
        {ExifRule("EQ", "model", "EOS 5D"), 1, 0},
        {ExifRule("EQ", "Model", "EOS 5"), 0, 0},
        {ExifRule("NE", "Model", "EOS 5"), 1, 1},
        {ExifRule("BW", "Make", "can"), 1, 0},
        {ExifRule("WILDCARD", "Make", "c*n"), 1, 0},
        {ExifRule("REGEX", "Model", "^eos\\s+\\d"), 1, 0},
        {ExifRule("GT", "ISOSpeedRatings", "200"), 1, 0},
        {ExifRule("GE", "ISOSpeedRatings", "400"), 1, 0},
        {ExifRule("LT", "ISOSpeedRatings", "400"), 0, 0},
        {ExifRule("LE", "FNumber", "2.8"), 1, 0},
        {ExifRule("LT", "FNumber", "2.8"), 0, 0},
        {ExifRule("GT", "FNumber", "2.79"), 1, 0},
        {ExifRule("EMPTY", "Artist", ""), 1, 1},
        {ExifRule("NOTEMPTY", "Artist", ""), 0, 0},
        {ExifRule("NOTEMPTY", "Make", ""), 1, 0},
    };
    auto photo = TaskOfFile(dir.File("photo.jpg"));
    auto plain = TaskOfFile(dir.File("plain.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        auto rules = MakeRules(c.rule);
        ASSERT_TRUE(rules);
        uint32_t error = 0;
        EXPECT_EQ(c.photo, Evaluate(rules.get(), photo.get(), &error)) << ZOT_GetRuleErrorText(error);
        EXPECT_EQ(c.plain, Evaluate(rules.get(), plain.get(), &error)) << ZOT_GetRuleErrorText(error);
    }
    // A number operator needs a number.
    ZOT_SearchRuleList list(nullptr);
    ASSERT_EQ(1, ImportRules(ExifRule("GT", "FNumber", "wide"), &list));
    EXPECT_EQ(-1, Evaluate(&list, photo.get()));
}

} // namespace
