// ZOT_PdfText: text helpers of the PDF classes: making any byte string drawable, measuring it in a
// font, shortening it to a width on a character boundary, and the value texts of the charts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct _HPDF_Dict_Rec;

// Value kinds of the charts: how a value prints.
enum : uint32_t {
    ZOT_PDF_VALUE_NUMBER = 0, // plain number, up to two decimals
    ZOT_PDF_VALUE_COUNT = 1,  // whole count with thousands separators
    ZOT_PDF_VALUE_BYTES = 3,  // a size in bytes, printed in B/KB/MB/GB/TB
};

class ZOT_PdfText {
public:
    // Valid UTF-8 the fonts can draw: malformed sequences, control characters and characters beyond
    // U+FFFF become U+FFFD, a tab a blank. A null text gives "".
    static std::string Sanitize(const char* text);
    // Width in points of sanitized text in the font at the size.
    static float Width(_HPDF_Dict_Rec* font, float size, const std::string& text);
    // The sanitized text, shortened with "…" to fit the width; never cut inside a character.
    // *fittedWidth (when given) gets the width of the result, so a caller need not measure it again.
    static std::string Fit(_HPDF_Dict_Rec* font, float size, const std::string& text, float width,
                           float* fittedWidth = nullptr);
    // Sanitized text broken into lines that each fit the width: after a '/' or a blank where one fits,
    // otherwise between two characters. At most maxLines lines (at least 1); the last is shortened with
    // "…" when the text does not end there.
    static std::vector<std::string> Wrap(_HPDF_Dict_Rec* font, float size, const std::string& text,
                                         float width, uint32_t maxLines);
    // Copies text into dest (capacity bytes, NUL-terminated), cutting at a UTF-8 character boundary.
    static void CopyBounded(char* dest, size_t capacity, const char* text);
    // A chart value as text for the value kind.
    static std::string FormatValue(uint32_t kind, double value);
    // A percentage as "12.5%".
    static std::string FormatPercent(double percent);
};
