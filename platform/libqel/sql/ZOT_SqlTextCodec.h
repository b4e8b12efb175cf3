// ZOT_SqlTextCodec: texts of any bytes kept in database text columns that take only UTF-8.
#pragma once

#include <string>
#include <string_view>

// File names may hold any byte but '/' and NUL, while database servers refuse text that is not UTF-8.
// A valid UTF-8 text without a backslash is stored as it is; any other text is stored with its
// backslashes doubled and each byte outside a valid sequence written "\xHH". The row records which of
// its texts were escaped, so both forms read back byte for byte. Since only escaped forms hold a
// backslash, different texts never share a stored form: stored texts are compared by encoding the
// text looked for.
class ZOT_SqlTextCodec {
public:
    // The stored form of text in *out; 1 when it had to be escaped, 0 when it is stored as it is.
    static int Encode(std::string_view text, std::string* out);
    // The text of a stored form that Encode escaped. A backslash that starts no escape is kept.
    static std::string Decode(std::string_view stored);
    // The text of a stored column: decoded when bit `bit` of the row's encoding mask is set.
    static std::string Read(std::string_view stored, uint32_t encoding, uint32_t bit) {
        return bit < 32 && (encoding >> bit & 1u) ? Decode(stored) : std::string(stored);
    }
};
