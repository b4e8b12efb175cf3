/*
 * Rewrites texts into forms that markup, JSON, script strings, URLs, terminals and logs can hold.
 * Markup, JSON and script strings share one walk, Escape, which looks up what a character needs
 * and hands pieces to a sink: StringSink grows a string, BufferSink fills a fixed buffer and ends
 * the walk when a piece does not fit. Plain text and log lines go through AppendEscaped;
 * ZOT_AppendName checks a name as a whole first and uses that escape only if the name cannot stay
 * as it is. Two decoders undo the exact XML form and the URL form.
 */
#include "libkor/text/ZOT_Escape.h"

#include "libkor/text/ZOT_Text.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

enum class Kind { Html, Xml, XmlExact, Json, JsString };

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The reversible form of a byte in XML: U+F700 + byte, three bytes of UTF-8.
constexpr uint32_t kByteBase = 0xF700;

// Spells U+F700 + b in UTF-8 by hand: for 0x01 the code point 0xF701 becomes EF 9C 81. The view
// points into scratch and holds only until scratch is written again, so a sink must copy the piece
// within Put.
std::string_view ByteChar(unsigned char b, char* scratch) {
    uint32_t cp = kByteBase + b;
    scratch[0] = static_cast<char>(0xE0 | (cp >> 12));
    scratch[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    scratch[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return {scratch, 3};
}

template <class Sink> bool PutBytes(const unsigned char* p, size_t n, Sink& sink) {
    char scratch[4];
    for (size_t k = 0; k < n; ++k)
        if (!sink.Put(ByteChar(p[k], scratch))) return false;
    return true;
}

// Collects whole pieces; a bounded sink refuses a piece that does not fit and stops the walk.
struct StringSink {
    // The text being escaped must not be a view into this string, since an append may move its
    // storage.
    std::string& out;
    bool Put(std::string_view piece) {
        out.append(piece);
        return true;
    }
};

struct BufferSink {
    char* out;
    uint32_t capacity;
    // Stays below capacity, which must be at least 1, so out[used] is a valid place for the
    // terminator the callers write.
    uint32_t used = 0;
    bool Put(std::string_view piece) {
        // The >= keeps one byte back for the terminator: a first piece of 5 bytes fits a capacity
        // of 6 but not of 5. A refused piece leaves out and used as they were.
        if (used + piece.size() >= capacity) return false;
        memcpy(out + used, piece.data(), piece.size());
        used += static_cast<uint32_t>(piece.size());
        return true;
    }
};

// Decodes the code point of a valid sequence of the given length.
uint32_t CodePoint(const unsigned char* p, uint32_t len) {
    if (len == 1) return p[0];
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    uint32_t cp = p[0] & (0xFF >> (len + 1));
    for (uint32_t i = 1; i < len; ++i)
        cp = (cp << 6) | (p[i] & 0x3F);
    return cp;
}

// Escape of one ASCII byte, or empty when it passes unchanged.
std::string_view AsciiEscape(Kind kind, unsigned char c, char* scratch) {
    switch (kind) {
    case Kind::Html:
        switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        case '\t':
        case '\n':
        case '\r':
            return {};
        default:
            return c < 0x20 || c == 0x7F ? kReplacement : std::string_view{};
        }
    case Kind::Xml:
    case Kind::XmlExact:
        switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        // An XML parser turns a raw tab or line break in an attribute value into a space, and a
        // raw CR LF into LF; character references are exempt from that.
        case '\t':
            return "&#9;";
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        default:
            // DEL is a legal character in XML 1.0, so it passes here, unlike in the Html table.
            if (c >= 0x20) return {};
            return kind == Kind::Xml ? kReplacement : ByteChar(c, scratch);
        }
    case Kind::JsString:
        // Characters that end an attribute, a script element or a string of either quote.
        if (c == '<' || c == '>' || c == '&' || c == '\'' || c == '/') {
            static const char hex[] = "0123456789abcdef";
            memcpy(scratch, "\\u00", 4);
            scratch[4] = hex[c >> 4];
            scratch[5] = hex[c & 15];
            return {scratch, 6};
        }
        return AsciiEscape(Kind::Json, c, scratch);
    case Kind::Json:
        switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                memcpy(scratch, "\\u00", 4);
                scratch[4] = hex[c >> 4];
                scratch[5] = hex[c & 15];
                return {scratch, 6};
            }
            return {};
        }
    }
    return {};
}

// Each turn consumes a run of unchanged ASCII, one escaped ASCII byte, one invalid byte or one
// valid sequence, so i always advances. False means the sink refused a piece and the rest of the
// text was not walked.
template <class Sink> bool Escape(Kind kind, std::string_view text, Sink& sink) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t len = text.size();
    size_t i = 0;
    char scratch[8];
    while (i < len) {
        unsigned char c = p[i];
        if (c < 0x80) {
            // Plain ASCII runs pass in one piece.
            size_t run = i;
            // Set by the loop condition below. It is used only when the run is empty, and then
            // holds the escape of p[i]; after a run the next turn looks it up again. "a<b" thus
            // takes three turns.
            std::string_view esc;
            // Every escape table maps NUL too (an embedded NUL in a view is not representable).
            while (run < len && p[run] < 0x80 && (esc = AsciiEscape(kind, p[run], scratch)).empty())
                ++run;
            if (run > i) {
                if (!sink.Put(text.substr(i, run - i))) {
                    // Put the run character by character so a bounded sink keeps what fits.
                    for (size_t k = i; k < run; ++k)
                        if (!sink.Put(text.substr(k, 1))) return false;
                }
                i = run;
                continue;
            }
            if (!sink.Put(esc)) return false;
            ++i;
            continue;
        }
        // Copy into a NUL-terminated scratch so that the sequence check never reads past the view.
        unsigned char seq[5] = {0, 0, 0, 0, 0};
        for (size_t k = 0; k < 4 && i + k < len; ++k)
            seq[k] = p[i + k];
        uint32_t n = ZOT_Utf8SequenceLength(seq);
        // Only one byte is consumed, so the bytes after it get their own check: E2 82 41 gives two
        // replacements and then 'A'.
        if (n == 0) {
            if (!(kind == Kind::XmlExact ? PutBytes(seq, 1, sink) : sink.Put(kReplacement))) return false;
            ++i;
            continue;
        }
        uint32_t cp = CodePoint(seq, n);
        std::string_view piece = text.substr(i, n);
        // Characters already in U+F700..U+F7FF take the byte form too, or ZOT_DecodeXmlBytes would
        // take them for escaped bytes. U+F701 in the text is EF 9C 81 and becomes three
        // characters, nine bytes, which decode to those same three bytes.
        if (kind == Kind::XmlExact &&
            (cp == 0xFFFE || cp == 0xFFFF || (cp >= kByteBase && cp <= kByteBase + 0xFF))) {
            if (!PutBytes(seq, n, sink)) return false;
            i += n;
            continue;
        }
        if (kind == Kind::Html && cp >= 0x80 && cp <= 0x9F)
            piece = kReplacement; // C1 controls, which browsers do not show as sent
        else if (kind == Kind::Xml && (cp == 0xFFFE || cp == 0xFFFF))
            piece = kReplacement;
        else if ((kind == Kind::Json || kind == Kind::JsString) && cp == 0x2028)
            piece = "\\u2028";
        else if ((kind == Kind::Json || kind == Kind::JsString) && cp == 0x2029)
            piece = "\\u2029";
        if (!sink.Put(piece)) return false;
        i += n;
    }
    return true;
}

template <class Sink> bool JsonName(std::string_view name, Sink& sink) {
    std::string key;
    bool pendingDash = false;
    for (unsigned char c : name) {
        bool keep = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
        if (!keep) {
            pendingDash = true;
            continue;
        }
        // The dash is owed until a kept character follows, so none is written before the first one
        // or after the last: " CPU (MHz)" gives cpu-mhz.
        if (pendingDash && !key.empty()) key += '-';
        pendingDash = false;
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    }
    // Dashes at the end come from the name itself, which may hold '-', and from one owed before
    // them: "a -" has become "a--" and ends as "a".
    while (!key.empty() && key.back() == '-')
        key.pop_back();
    size_t first = key.find_first_not_of('-');
    key.erase(0, first == std::string::npos ? key.size() : first);
    return Escape(Kind::Json, key, sink);
}

// A null out or zero capacity returns 0 with nothing written; otherwise out ends in a NUL even
// when the text was cut. With capacity 1 only the terminator fits: an empty text returns 1, a
// longer one 0.
int Bounded(Kind kind, const char* text, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    BufferSink sink{out, capacity};
    bool whole = Escape(kind, text ? std::string_view(text) : std::string_view(), sink);
    out[sink.used] = '\0';
    return whole ? 1 : 0;
}

} // namespace

void ZOT_AppendHtml(std::string& out, std::string_view text) {
    StringSink sink{out};
    Escape(Kind::Html, text, sink);
}

void ZOT_AppendXml(std::string& out, std::string_view text, ZOT_XmlMode mode) {
    StringSink sink{out};
    Escape(mode == ZOT_XML_EXACT ? Kind::XmlExact : Kind::Xml, text, sink);
}

void ZOT_AppendJson(std::string& out, std::string_view text) {
    StringSink sink{out};
    Escape(Kind::Json, text, sink);
}

std::string ZOT_EscapeHtml(std::string_view text) {
    std::string out;
    ZOT_AppendHtml(out, text);
    return out;
}

std::string ZOT_EscapeXml(std::string_view text, ZOT_XmlMode mode) {
    std::string out;
    ZOT_AppendXml(out, text, mode);
    return out;
}

std::string ZOT_EscapeXml(const char* text, ZOT_XmlMode mode) {
    // Building a string_view from a null pointer is undefined, hence the check. The explicit
    // string_view selects the other overload; passing a const char* on would call this one again
    // without end.
    return ZOT_EscapeXml(std::string_view(text ? text : ""), mode);
}

std::string ZOT_EscapeJson(std::string_view text) {
    std::string out;
    ZOT_AppendJson(out, text);
    return out;
}

std::string ZOT_JsonName(std::string_view name) {
    std::string out;
    StringSink sink{out};
    JsonName(name, sink);
    return out;
}

int ZOT_FormatHtmlString(const char* text, char* out, uint32_t capacity) {
    return Bounded(Kind::Html, text, out, capacity);
}

int ZOT_FormatXmlString(const char* text, char* out, uint32_t capacity) {
    return Bounded(Kind::Xml, text, out, capacity);
}

int ZOT_FormatJsonValue(const char* text, char* out, uint32_t capacity) {
    return Bounded(Kind::Json, text, out, capacity);
}

int ZOT_FormatJsonName(const char* name, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    BufferSink sink{out, capacity};
    bool whole = JsonName(name ? std::string_view(name) : std::string_view(), sink);
    out[sink.used] = '\0';
    return whole ? 1 : 0;
}

void ZOT_DecodeXmlBytes(std::string& text) {
    // U+F700..U+F7FF in UTF-8: EF 9C 80 .. EF 9F BF.
    size_t at = text.find('\xEF');
    if (at == std::string::npos) return;
    // The write position never passes i, because a step reads at least as many bytes as it writes;
    // that is what allows decoding in place. Decoded bytes are not scanned again, so an EF 9C 81
    // that results from decoding stays.
    size_t out = at;
    for (size_t i = at; i < text.size();) {
        auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 == 0xEF && i + 2 < text.size()) {
            auto b1 = static_cast<unsigned char>(text[i + 1]);
            auto b2 = static_cast<unsigned char>(text[i + 2]);
            if (b1 >= 0x9C && b1 <= 0x9F && (b2 & 0xC0) == 0x80) {
                // EF 9C 81 gives 0xF000 | 0x1C << 6 | 0x01 = 0xF701, and less kByteBase that is
                // the byte 0x01.
                uint32_t cp = 0xF000 | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
                text[out++] = static_cast<char>(cp - kByteBase);
                i += 3;
                continue;
            }
        }
        text[out++] = text[i++];
    }
    text.resize(out);
}

void ZOT_AppendUrlComponent(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    // The unsigned type matters: a negative char would index hex below its start. The bytes C3 A9
    // become %C3%A9. A space and a '+' become %20 and %2B, so the result decodes alike with
    // plusIsSpace on or off.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

std::string ZOT_EscapeUrlComponent(std::string_view text) {
    std::string out;
    ZOT_AppendUrlComponent(out, text);
    return out;
}

void ZOT_AppendJsString(std::string& out, std::string_view text) {
    StringSink sink{out};
    Escape(Kind::JsString, text, sink);
}

std::string ZOT_EscapeJsString(std::string_view text) {
    std::string out;
    ZOT_AppendJsString(out, text);
    return out;
}

namespace {

// Characters that show nothing of their own but change what a terminal or a reader sees around them.
bool IsHiddenControl(uint32_t cp) {
    // All of these lie below 0x10000, which lets AppendEscaped spell them in four hex digits.
    // ASCII controls and DEL are not listed because both callers deal with bytes below 0x80 before
    // asking.
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x61C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace

namespace {

// The plain-text escape; a log line leaves '\\' as it is (names in log messages are mostly written in
// this escape already) and may keep its line breaks.
void AppendEscaped(std::string& out, std::string_view text, bool backslashEscaped, bool lineBreaksKept) {
    static const char kHex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Printable ASCII, most of every name, goes over in runs.
        const size_t run = i;
        // One unsigned compare covers 0x20..0x7E: a byte below 0x20 wraps to a huge number, and
        // 0x7F gives 0x5F, which is not less.
        while (i < n && p[i] - 0x20u < 0x5Fu && p[i] != '\\')
            ++i;
        out.append(text.data() + run, i - run);
        if (i == n) break;
        const unsigned char c = p[i];
        // Has to come before the next test, which escapes both characters without looking at the
        // flags.
        if ((c == '\\' && !backslashEscaped) || (c == '\n' && lineBreaksKept)) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c == '\\' || c == '\n' || c == '\t' || c == '\r') {
            out.push_back('\\');
            out.push_back(c == '\n' ? 'n' : c == '\t' ? 't' : c == '\r' ? 'r' : '\\');
            ++i;
            continue;
        }
        // The sequence check reads a terminated sequence: at most four bytes, copied.
        unsigned char sequence[5] = {};
        for (size_t k = 0; k < 4 && i + k < n; ++k)
            sequence[k] = p[i + k];
        // ASCII that gets this far is a control byte or DEL. Forcing the length to 0 sends it
        // through the same \x branch as invalid bytes, so ESC becomes \x1b.
        const uint32_t length = c >= 0x80 ? ZOT_Utf8SequenceLength(sequence) : 0;
        if (length == 0) {
            out.append("\\x");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
            ++i;
            continue;
        }
        const uint32_t cp = CodePoint(sequence, length);
        if (IsHiddenControl(cp)) {
            out.append("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out.push_back(kHex[(cp >> shift) & 15]);
        } else {
            out.append(text.data() + i, length);
        }
        i += length;
    }
}

} // namespace

void ZOT_AppendPlain(std::string& out, std::string_view text) {
    AppendEscaped(out, text, true, false);
}

void ZOT_AppendLogText(std::string& out, std::string_view text, bool lineBreaksKept) {
    AppendEscaped(out, text, false, lineBreaksKept);
}

std::string ZOT_EscapeLogText(std::string_view text, bool lineBreaksKept) {
    std::string out;
    out.reserve(text.size());
    ZOT_AppendLogText(out, text, lineBreaksKept);
    return out;
}

std::string ZOT_EscapePlain(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ZOT_AppendPlain(out, text);
    return out;
}

void ZOT_AppendName(std::string& out, std::string_view name, bool controlsKept) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t n = name.size();
    bool plain = true;
    for (size_t i = 0; i < n && plain;) {
        const unsigned char c = p[i];
        if (c - 0x20u < 0x5Fu && c != '\\') {
            ++i;
        } else if (c < 0x80) {
            // A backslash rules out the plain form even with controlsKept, since a name shown raw
            // with one could read like the escape of another name.
            plain = c != '\\' && controlsKept;
            ++i;
        } else {
            unsigned char sequence[5] = {};
            for (size_t k = 0; k < 4 && i + k < n; ++k)
                sequence[k] = p[i + k];
            const uint32_t length = ZOT_Utf8SequenceLength(sequence);
            plain = length > 0 && (controlsKept || !IsHiddenControl(CodePoint(sequence, length)));
            i += length > 0 ? length : 1;
        }
    }
    if (plain)
        out.append(name);
    else
        ZOT_AppendPlain(out, name);
}

std::string ZOT_ShownName(std::string_view name, bool controlsKept) {
    std::string out;
    out.reserve(name.size());
    ZOT_AppendName(out, name, controlsKept);
    return out;
}

std::string ZOT_ShortShownName(std::string_view name, uint32_t maxChars, bool controlsKept) {
    const std::string shown = ZOT_ShownName(name, controlsKept);
    // Units of the shown text: a character, or a whole escape (every '\\' in it starts one).
    std::vector<std::pair<size_t, size_t>> units; // byte offset, characters shown
    const auto* p = reinterpret_cast<const unsigned char*>(shown.c_str());
    size_t chars = 0;
    for (size_t at = 0; at < shown.size();) {
        size_t bytes = 1;
        if (p[at] == '\\' && at + 1 < shown.size())
            bytes = std::min(shown.size() - at, p[at + 1] == 'x'   ? size_t{4}
                                                : p[at + 1] == 'u' ? size_t{6}
                                                                   : size_t{2});
        else if (const uint32_t length = ZOT_Utf8SequenceLength(p + at); length > 1)
            bytes = length;
        // An escape is shown as plain ASCII, so its width is its byte count; other units count as
        // one character however many bytes they take.
        const size_t width = p[at] == '\\' ? bytes : 1;
        units.emplace_back(at, width);
        chars += width;
        at += bytes;
    }
    if (chars <= maxChars) return shown;
    // Three characters go to the dots, and an odd one left over goes to the head. "abcdefghij"
    // with maxChars 8 has keep 5, head 3 and tail 2: "abc...ij".
    const size_t keep = maxChars > 3 ? maxChars - 3 : 0;
    const size_t headChars = (keep + 1) / 2;
    const size_t tailChars = keep - headChars;
    size_t head = 0; // units in the head
    // Stops at the first unit that does not fit, so the result can be shorter than maxChars.
    // "ab\xe9cdefgh" at 9 has room for 3 in the head; the escape is four wide, and "ab...fgh"
    // comes out.
    for (size_t used = 0; head < units.size() && used + units[head].second <= headChars; ++head)
        used += units[head].second;
    size_t tail = units.size(); // first unit of the tail
    for (size_t used = 0; tail > head && used + units[tail - 1].second <= tailChars; --tail)
        used += units[tail - 1].second;
    std::string out(shown, 0, head < units.size() ? units[head].first : shown.size());
    out += "...";
    if (tail < units.size()) out.append(shown, units[tail].first);
    return out;
}

std::string ZOT_EscapeLogName(std::string_view text, size_t maxBytes) {
    const std::string terminated(text); // the sequence check reads up to a NUL
    const auto* p = reinterpret_cast<const unsigned char*>(terminated.c_str());
    std::string out;
    for (size_t at = 0; at < terminated.size();) {
        // A NUL inside the text is a byte to replace, not the end, so it gets length 0 like
        // invalid UTF-8.
        const uint32_t length = p[at] ? ZOT_Utf8SequenceLength(p + at) : 0;
        const bool plain = length > 1 || (length == 1 && p[at] >= 0x20 && p[at] != 0x7F);
        const size_t taken = plain ? length : 1;
        // Ends the walk instead of skipping ahead, so the result covers an unbroken start of the
        // text. "abc" and a two-byte character with maxBytes 4 give "abc".
        if (out.size() + taken > maxBytes) break;
        if (plain)
            out.append(terminated, at, length);
        else
            out += '?';
        at += taken;
    }
    return out;
}

bool ZOT_DecodeUrlComponent(std::string_view text, bool plusIsSpace, std::string* out) {
    if (!out) return false;
    // Cleared before text is read, so text must not be a view into *out.
    out->clear();
    out->reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside text: "%4" has size 2, and 0 + 2 >= 2 rejects it.
            if (i + 2 >= text.size()) return false;
            int h = ZOT_HexDigitValue(text[i + 1]);
            int l = ZOT_HexDigitValue(text[i + 2]);
            if (h < 0 || l < 0) return false;
            *out += static_cast<char>((h << 4) | l);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            *out += ' ';
        } else {
            *out += c;
        }
    }
    return true;
}
