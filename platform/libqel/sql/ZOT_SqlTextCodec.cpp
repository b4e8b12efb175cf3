/*
 * Turns arbitrary bytes into text a UTF-8 column accepts, and back. Encode first scans for an
 * invalid byte or a backslash and copies the text unchanged if it finds neither; otherwise a
 * second pass writes the escaped form. Its return value must be kept with the text, since Decode
 * would alter an unescaped one.
 */
#include "libqel/sql/ZOT_SqlTextCodec.h"

#include "libkor/text/ZOT_Text.h"

#include <cstdint>

namespace {

// Length of the valid UTF-8 sequence at i (1-4), or 0; never reads past the text.
size_t SequenceAt(std::string_view text, size_t i) {
    // The spare bytes stay zero, so a sequence cut off by the end of the text meets a zero where a
    // continuation byte is needed.
    unsigned char bytes[5] = {};
    for (size_t k = 0; k < 4 && i + k < text.size(); ++k)
        bytes[k] = static_cast<unsigned char>(text[i + k]);
    return ZOT_Utf8SequenceLength(bytes);
}

} // namespace

int ZOT_SqlTextCodec::Encode(std::string_view text, std::string* out) {
    bool valid = true;
    for (size_t i = 0; i < text.size() && valid;) {
        size_t length = SequenceAt(text, i);
        valid = length != 0 && text[i] != '\\';
        i += length;
    }
    if (valid) {
        out->assign(text);
        return 0;
    }
    static const char kHex[] = "0123456789ABCDEF";
    out->clear();
    out->reserve(text.size() + 16);
    // For example, the bytes 61 FF 5C become a\xFF\\, with a valid sequence copied whole.
    for (size_t i = 0; i < text.size();) {
        size_t length = SequenceAt(text, i);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[i]);
            *out += "\\x";
            *out += kHex[byte >> 4];
            *out += kHex[byte & 15];
            ++i;
        } else if (text[i] == '\\') {
            *out += "\\\\";
            ++i;
        } else {
            out->append(text.substr(i, length));
            i += length;
        }
    }
    return 1;
}

std::string ZOT_SqlTextCodec::Decode(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '\\' && i + 1 < stored.size() && stored[i + 1] == '\\') {
            text += '\\';
            ++i;
        } else if (stored[i] == '\\' && i + 3 < stored.size() && stored[i + 1] == 'x' &&
                   ZOT_HexDigitValue(stored[i + 2]) >= 0 && ZOT_HexDigitValue(stored[i + 3]) >= 0) {
            text +=
                static_cast<char>(ZOT_HexDigitValue(stored[i + 2]) * 16 + ZOT_HexDigitValue(stored[i + 3]));
            // Three here and one from the loop step past all four characters of \xHH.
            i += 3;
        } else {
            text += stored[i];
        }
    }
    return text;
}
