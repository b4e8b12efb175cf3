/*
 * Makes strings drawable, measures them in a libharu font and fits them to a width, and formats
 * numbers for display. Sanitize comes first: Width, Fit and Wrap expect its output, since they
 * treat the text as well-formed UTF-8. Fit and Wrap both measure through Width, and Wrap leaves
 * its last line to Fit, which adds the ellipsis where needed. The functions keep no state between
 * calls.
 */
#include "libkor/pdf/ZOT_PdfText.h"

#include <hpdf.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
const char kEllipsis[] = "\xE2\x80\xA6";    // U+2026

// Writes at most three bytes, so cp must not exceed 0xFFFF; Sanitize replaces larger ones
// beforehand. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the UTF-8 sequence that starts at p (at most n bytes) and its code point; 0 when malformed.
size_t DecodeOne(const unsigned char* p, size_t n, uint32_t* cp) {
    // Reads the first byte unchecked, so n must be at least 1.
    unsigned char c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t len;
    uint32_t value;
    uint32_t min;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        value = c & 0x1F;
        // Smallest code point that needs this length. The check at the end uses it to reject
        // overlong forms: C0 80 decodes to 0, which is below 0x80.
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        value = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        value = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // The text ends inside the sequence.
    if (len > n) {
        return 0;
    }
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (p[i] & 0x3F);
    }
    // Surrogates are not characters of their own in UTF-8, so they count as malformed.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *cp = value;
    return len;
}

// "12.50" becomes "12.5" and "3.00" becomes "3". Text without a point is returned unchanged, or
// "100" would shrink to "1".
std::string TrimZeros(std::string text) {
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

} // namespace

std::string ZOT_PdfText::Sanitize(const char* text) {
    std::string out;
    if (!text) {
        return out;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = strlen(text);
    size_t i = 0;
    while (i < n) {
        uint32_t cp = 0;
        size_t len = DecodeOne(p + i, n - i, &cp);
        // Only one byte is skipped, so decoding resumes at the very next one: C3 followed by "("
        // gives U+FFFD and then "(". It also guarantees that the loop advances.
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        i += len;
        if (cp == '\t') {
            out += ' ';
        } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0xFFFF) {
            // The fonts are drawn through a two-byte encoding: nothing beyond the BMP.
            out += kReplacement;
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

float ZOT_PdfText::Width(_HPDF_Dict_Rec* font, float size, const std::string& text) {
    if (!font || text.empty()) {
        return 0.0f;
    }
    HPDF_TextWidth tw = HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text.data()),
                                            static_cast<HPDF_UINT>(text.size()));
    // The library measures in thousandths of the font size: 5000 units at size 8 are 40 points.
    return static_cast<float>(tw.width) * size / 1000.0f;
}

std::string ZOT_PdfText::Fit(_HPDF_Dict_Rec* font, float size, const std::string& text, float width,
                             float* fittedWidth) {
    float dummy = 0.0f;
    // Lets the code below set the width without asking each time whether the caller wants it.
    float& fitted = fittedWidth ? *fittedWidth : dummy;
    fitted = 0.0f;
    if (width <= 0.0f) {
        return {};
    }
    const float whole = Width(font, size, text);
    if (whole <= width) {
        fitted = whole;
        return text;
    }
    float ellipsis = Width(font, size, kEllipsis);
    // Not even the ellipsis fits, so nothing is drawn and the fitted width stays 0.
    if (ellipsis > width) {
        return {};
    }
    // Offsets where a character starts; the longest prefix that fits with the ellipsis wins.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    size_t lo = 0;
    size_t hi = starts.size(); // prefix of starts[k] bytes for k in [lo, hi)
    // Binary search. The prefix at lo fits together with the ellipsis, which holds at the start
    // because starts[0] is the empty prefix; hi is too wide or past the end. The whole text need
    // not be tried, as it was found too wide above.
    while (lo + 1 < hi) {
        size_t mid = (lo + hi) / 2;
        if (Width(font, size, text.substr(0, starts[mid])) + ellipsis <= width) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    std::string prefix = text.substr(0, starts.empty() ? 0 : starts[lo]);
    // Drops blanks before the ellipsis, which is why the width is measured again below.
    while (!prefix.empty() && prefix.back() == ' ') {
        prefix.pop_back();
    }
    prefix += kEllipsis;
    fitted = Width(font, size, prefix);
    return prefix;
}

std::vector<std::string> ZOT_PdfText::Wrap(_HPDF_Dict_Rec* font, float size, const std::string& text,
                                           float width, uint32_t maxLines) {
    std::vector<std::string> lines;
    if (maxLines == 0) maxLines = 1;
    std::string rest = text;
    while (!rest.empty()) {
        // The last permitted line takes all the remaining text, and Fit shortens it if it is too
        // wide.
        if (lines.size() + 1 >= maxLines || Width(font, size, rest) <= width) {
            lines.push_back(Fit(font, size, rest, width));
            break;
        }
        // The longest head that ends after a separator and fits; widths grow with the head, so the
        // first separator that does not fit ends the look.
        size_t cut = 0;
        // If ten characters fit, "usr/share/doc" breaks into "usr/share/" and "doc". The separator
        // stays at the end of its line, so no text is lost at a break.
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '/' && rest[i] != ' ') continue;
            if (Width(font, size, rest.substr(0, i + 1)) > width) break;
            cut = i + 1;
        }
        if (cut == 0) {
            // No separator fits: as many whole characters as fit (at least one, so the loop ends).
            for (size_t i = 1; i <= rest.size(); ++i) {
                // Skips offsets inside a character; the end of the text is a valid place to cut.
                if (i < rest.size() && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) continue;
                if (cut != 0 && Width(font, size, rest.substr(0, i)) > width) break;
                cut = i;
            }
        }
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
    }
    // Empty text still gives one empty line, so callers can count on a first line.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

void ZOT_PdfText::CopyBounded(char* dest, size_t capacity, const char* text) {
    if (!dest || capacity == 0) {
        return;
    }
    // Reads no more than capacity - 1 bytes, which leaves room for the terminator.
    size_t n = text ? strnlen(text, capacity - 1) : 0;
    // Step back over a sequence cut by the limit; text that is itself malformed is kept as it is.
    if (text && n == capacity - 1 && text[n] != 0) {
        size_t start = n;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && n - start < 3) {
            --start;
        }
        // Only a continuation byte at the limit means that a character was split. With capacity 3,
        // "a" followed by E2 82 AC is first cut after E2; start steps back to E2 and just "a" is
        // copied.
        if ((static_cast<unsigned char>(text[n]) & 0xC0) == 0x80 && start < n) {
            n = start;
        }
    }
    if (n) {
        memcpy(dest, text, n);
    }
    dest[n] = 0;
}

std::string ZOT_PdfText::FormatValue(uint32_t kind, double value) {
    char buffer[64];
    if (!std::isfinite(value)) {
        return "-";
    }
    if (kind == ZOT_PDF_VALUE_COUNT) {
        snprintf(buffer, sizeof(buffer), "%.0f", value);
        std::string digits = buffer;
        bool negative = !digits.empty() && digits[0] == '-';
        // The sign is taken off first, otherwise -123 would get a comma right after it.
        if (negative) {
            digits.erase(0, 1);
        }
        std::string out;
        for (size_t i = 0; i < digits.size(); ++i) {
            // A comma goes in wherever a multiple of three digits is left: 1234567 becomes
            // 1,234,567.
            if (i && (digits.size() - i) % 3 == 0) {
                out += ',';
            }
            out += digits[i];
        }
        return negative ? "-" + out : out;
    }
    if (kind == ZOT_PDF_VALUE_BYTES) {
        static const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
        double v = value;
        if (std::fabs(v) < 1024.0) {
            snprintf(buffer, sizeof(buffer), "%.0f Bytes", v);
            return buffer;
        }
        size_t unit = 0;
        v /= 1024.0;
        // 1536 bytes print as "1.50 KB". The last unit is not left, so larger values just grow in
        // PB.
        while (std::fabs(v) >= 1024.0 && unit + 1 < std::size(units)) {
            v /= 1024.0;
            ++unit;
        }
        snprintf(buffer, sizeof(buffer), "%.2f %s", v, units[unit]);
        return buffer;
    }
    // Kinds other than count and bytes end up here.
    snprintf(buffer, sizeof(buffer), "%.2f", value);
    return TrimZeros(buffer);
}

std::string ZOT_PdfText::FormatPercent(double percent) {
    char buffer[32];
    // Infinite and NaN values print as 0.0%; finite ones are not limited to 0..100.
    snprintf(buffer, sizeof(buffer), "%.1f%%", std::isfinite(percent) ? percent : 0.0);
    return buffer;
}
