// Making any bytes drawable, shortening on character boundaries, bounded copies and value texts.
#include "libkor/pdf/ZOT_PdfText.h"
#include "libkor/pdf/ZOT_PdfDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// 1 when the text is well-formed UTF-8.
bool IsUtf8(const std::string& s) {
    // Walks the text one character at a time: the lead byte gives the length n, and the n - 1
    // bytes after it must be continuation bytes. For € (E2 82 AC) the lead byte gives 3, two bytes
    // are checked and i moves on by 3. Empty text passes.
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80             ? 1
                   : (c & 0xE0) == 0xC0 ? 2
                   : (c & 0xF0) == 0xE0 ? 3
                   : (c & 0xF8) == 0xF0 ? 4
                                        : 0;
        // A stray continuation byte or 0xFF gives n = 0. A sequence cut by the end, such as a lone
        // 0xC3, asks for 2 bytes where 1 is left, and this test keeps the loop below inside the
        // string.
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

// Three bytes long in UTF-8, which is why the tables add it by concatenation instead of counting
// bytes.
const std::string R = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

TEST(ZOT_PdfText, SanitizeMakesAnyBytesDrawable) {
    // Malformed input gives one replacement for each byte: C0 AF gives two, the surrogate ED A0 80
    // three. A well-formed character that cannot be drawn gives one for the whole sequence, as
    // with C2 85 or the four-byte emoji. A tab becomes a blank, while a newline is replaced.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"Grüße €", "Grüße €"},
        {"tab\there", "tab here"},
        {"nl\nx", "nl" + R + "x"},
        {"\x01start", R + "start"},
        {"del\x7f", "del" + R},
        {"c1 \xC2\x85", "c1 " + R},                    // U+0085, a control character
        {"bad \xFF\xFE end", "bad " + R + R + " end"}, // bytes that never start a character
        {"cut \xC3", "cut " + R},                      // sequence cut by the end
        {"overlong \xC0\xAF", "overlong " + R + R},
        {"surrogate \xED\xA0\x80", "surrogate " + R + R + R},
        {"emoji \xF0\x9F\x99\x82!", "emoji " + R + "!"}, // beyond U+FFFF
        {"latin1 caf\xE9", "latin1 caf" + R},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string out = ZOT_PdfText::Sanitize(c.in.c_str());
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_TRUE(IsUtf8(out));
    }
    EXPECT_EQ(ZOT_PdfText::Sanitize(nullptr), "");
}

TEST(ZOT_PdfText, CopyBoundedCutsOnCharacterBoundaries) {
    // The capacity includes the terminator. "abcü" has five bytes and needs 6; with 5 only four
    // bytes fit, which would split the ü, so the copy falls back to "abc".
    struct Case {
        std::string in;
        size_t capacity;
        std::string out;
    } cases[] = {
        {std::string(300, 'a'), 260, std::string(259, 'a')},
        {"abc", 260, "abc"},
        {"abcü", 5, "abc"}, // ü would need bytes 4 and 5
        {"abcü", 6, "abcü"},
        {"ab€", 4, "ab"}, // € is three bytes
        {"ab€", 5, "ab"},
        {"ab€", 6, "ab€"},
        {"€€", 5, "€"},
        {"x", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[300];
        // The filler makes a missing terminator visible, as the string read back would then run on
        // into the Z bytes.
        memset(buffer, 'Z', sizeof(buffer));
        ZOT_PdfText::CopyBounded(buffer, c.capacity, c.in.c_str());
        EXPECT_EQ(std::string(buffer), c.out) << c.in << " / " << c.capacity;
    }
    // Starts non-empty, so the empty result proves that a null source still writes a terminator.
    char buffer[4] = "zz";
    ZOT_PdfText::CopyBounded(buffer, sizeof(buffer), nullptr);
    EXPECT_STREQ(buffer, "");
}

TEST(ZOT_PdfText, FormatValueByKind) {
    // Byte values step by 1024, so 1536 gives 1.50 KB, always with two decimals above plain bytes.
    // Plain numbers round to two decimals but drop trailing zeros: 1.006 gives 1.01 and 3 stays 3.
    struct Case {
        uint32_t kind;
        double value;
        const char* text;
    } cases[] = {
        {ZOT_PDF_VALUE_COUNT, 0, "0"},
        {ZOT_PDF_VALUE_COUNT, 999, "999"},
        {ZOT_PDF_VALUE_COUNT, 1000, "1,000"},
        {ZOT_PDF_VALUE_COUNT, 1234567, "1,234,567"},
        {ZOT_PDF_VALUE_COUNT, -1234, "-1,234"},
        {ZOT_PDF_VALUE_BYTES, 512, "512 Bytes"},
        {ZOT_PDF_VALUE_BYTES, 1536, "1.50 KB"},
        {ZOT_PDF_VALUE_BYTES, 5.0 * 1048576, "5.00 MB"},
        {ZOT_PDF_VALUE_BYTES, 3.0 * 1073741824.0, "3.00 GB"},
        {ZOT_PDF_VALUE_BYTES, 2.0 * 1099511627776.0, "2.00 TB"},
        {ZOT_PDF_VALUE_NUMBER, 2.5, "2.5"},
        {ZOT_PDF_VALUE_NUMBER, 3, "3"},
        {ZOT_PDF_VALUE_NUMBER, 1.006, "1.01"},
        {ZOT_PDF_VALUE_NUMBER, NAN, "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOT_PdfText::FormatValue(c.kind, c.value), c.text) << c.kind << " " << c.value;
    }
    EXPECT_EQ(ZOT_PdfText::FormatPercent(12.345), "12.3%");
    // A value that is not finite prints as zero here, whereas FormatValue shows a dash for NAN.
    EXPECT_EQ(ZOT_PdfText::FormatPercent(INFINITY), "0.0%");
}

TEST(ZOT_PdfText, FitShortensToTheWidthOnCharacterBoundaries) {
    ZOT_PdfDocument doc;
    ASSERT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans"));
    _HPDF_Dict_Rec* font = doc.GetDefaultFont();
    const std::string texts[] = {
        "short",
        std::string(200, 'W'),
        "ÄÖÜ€ÄÖÜ€ÄÖÜ€ÄÖÜ€ÄÖÜ€ÄÖÜ€ÄÖÜ€ÄÖÜ€ÄÖÜ€ÄÖÜ€ÄÖÜ€",
        "/srv/data/a very long directory name/with blanks/and a file name.txt",
    };
    const float widths[] = {5.0f, 20.0f, 60.0f, 150.0f, 1000.0f};
    for (const std::string& text : texts) {
        float full = ZOT_PdfText::Width(font, 8.0f, text);
        // If the font measured nothing, every text would fit and the checks below would prove
        // nothing.
        ASSERT_GT(full, 0.0f);
        for (float width : widths) {
            // No real width is negative, so a value left at -1 shows that Fit did not report one.
            float reported = -1.0f;
            std::string fitted = ZOT_PdfText::Fit(font, 8.0f, text, width, &reported);
            EXPECT_LE(ZOT_PdfText::Width(font, 8.0f, fitted), width + 0.01f) << text << " in " << width;
            EXPECT_FLOAT_EQ(reported, ZOT_PdfText::Width(font, 8.0f, fitted)) << text << " in " << width;
            EXPECT_TRUE(IsUtf8(fitted)) << text << " in " << width;
            // Three outcomes are allowed: the whole text unchanged, a prefix with an ellipsis, or
            // nothing at all when the width is too small.
            if (full <= width) {
                EXPECT_EQ(fitted, text);
            } else if (!fitted.empty()) {
                // The ellipsis takes three bytes in UTF-8, so the last three bytes are compared
                // and cut off.
                ASSERT_GE(fitted.size(), 3u);
                EXPECT_EQ(fitted.substr(fitted.size() - 3), "…") << fitted;
                std::string kept = fitted.substr(0, fitted.size() - 3);
                EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << "a prefix of the text: " << fitted;
                EXPECT_NE(kept.back(), ' ') << "no blank before the ellipsis";
                // The longest prefix that fits: one more character would not.
                size_t n = kept.size();
                // Blanks before the ellipsis are dropped, so the next character to try lies behind
                // them. If "a" was kept from "a very", n skips the blank and the longer candidate
                // is "a v".
                while (n < text.size() && text[n] == ' ') {
                    ++n;
                }
                ++n;
                // Takes the continuation bytes too, so that the candidate ends on a whole
                // character; for € n grows by 3 in all.
                while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
                    ++n;
                }
                std::string longer = text.substr(0, n);
                EXPECT_GT(ZOT_PdfText::Width(font, 8.0f, longer + "…"), width - 0.01f) << fitted;
            }
        }
    }
    EXPECT_EQ(ZOT_PdfText::Fit(font, 8.0f, "abc", 0.0f), "");
    EXPECT_EQ(ZOT_PdfText::Fit(font, 8.0f, "abc", 1.0f), "") << "not even the ellipsis fits";
}
