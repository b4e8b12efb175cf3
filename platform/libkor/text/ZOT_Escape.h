// ZOT_Escape: the one place where texts are escaped for HTML, XML and JSON output.
//
// Every writer passes data texts (names, titles, paths, values) through these helpers. Texts are
// UTF-8 but may hold any byte (file names with 0x01 or invalid UTF-8): whatever the target format
// cannot carry comes out as U+FFFD, so the output is always well formed.
//
//   HTML  & < > " '           -> &amp; &lt; &gt; &quot; &#39;
//         control characters other than TAB, LF, CR (DEL and C1 too), and invalid UTF-8 -> U+FFFD
//   XML   & < > " '           -> &amp; &lt; &gt; &quot; &apos;  (safe in content and in either quote)
//         TAB LF CR           -> &#9; &#10; &#13; (kept exactly, also inside attribute values)
//         bytes XML 1.0 cannot hold (other control bytes, invalid UTF-8, U+FFFE, U+FFFF):
//           ZOT_XML_DISPLAY  -> U+FFFD, for documents people read
//           ZOT_XML_EXACT    -> each byte b as the character U+F700 + b (private use), which
//                               ZOT_DecodeXmlBytes turns back into b; a character of U+F700..U+F7FF
//                               in the text is written the same way, byte by byte, so that decoding
//                               gives back every text exactly. Use it where texts are read back.
//   JSON  " \                 -> \" \\  ;  BS FF LF CR TAB -> \b \f \n \r \t
//         other bytes below 0x20 -> \u00XX ; U+2028 U+2029 -> \u2028 \u2029 ; invalid UTF-8 -> U+FFFD
//   URL component (ZOT_EscapeUrlComponent): every byte but A-Z a-z 0-9 - . _ ~ -> %XX (upper-case
//         hex), so any byte, invalid UTF-8 included, comes back exactly from ZOT_DecodeUrlComponent.
//   JS string (ZOT_EscapeJsString): the JSON escapes, plus < > & ' / as \u00XX, so that the text is
//         safe between either quote, inside an HTML attribute and inside a script element alike.
//   HTML attribute values use ZOT_EscapeHtml too (both quotes are escaped); the value must be quoted.
//   Plain text (ZOT_EscapePlain), for a terminal, a text report or a log a person reads: the one escape of
//         every text that came from a name, a report or a peer. Reversible, and nothing in it can drive
//         a terminal, split a line or reorder what is shown:
//         \ -> \\ ; LF TAB CR -> \n \t \r ; other C0 controls, DEL and each byte of invalid UTF-8 -> \xhh ;
//         C1 controls U+0080..U+009F, bidirectional marks and overrides (U+061C, U+200E, U+200F,
//         U+202A..U+202E, U+2066..U+2069) and the separators U+2028, U+2029 -> \uhhhh (lower-case hex).
//   JSON names (ZOT_FormatJsonName): ASCII letters lower-cased, each run of characters other than
//         letters, digits, '_' and '-' becomes one '-', leading and trailing '-' dropped; characters
//         beyond ASCII are kept. "Total Disk Space" -> "total-disk-space".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum ZOT_XmlMode : uint32_t {
    ZOT_XML_DISPLAY = 0, // what XML cannot hold becomes U+FFFD
    ZOT_XML_EXACT = 1,   // what XML cannot hold is kept in the reversible private-use form
};

// Unbounded forms: append the escaped text to out.
void ZOT_AppendHtml(std::string& out, std::string_view text);
void ZOT_AppendXml(std::string& out, std::string_view text, ZOT_XmlMode mode = ZOT_XML_DISPLAY);
void ZOT_AppendJson(std::string& out, std::string_view text);

std::string ZOT_EscapeHtml(std::string_view text);
std::string ZOT_EscapeXml(std::string_view text, ZOT_XmlMode mode = ZOT_XML_DISPLAY);
std::string ZOT_EscapeXml(const char* text, ZOT_XmlMode mode = ZOT_XML_DISPLAY); // null: empty
std::string ZOT_EscapeJson(std::string_view text);
std::string ZOT_JsonName(std::string_view name);
void ZOT_AppendUrlComponent(std::string& out, std::string_view text);
std::string ZOT_EscapeUrlComponent(std::string_view text);
void ZOT_AppendJsString(std::string& out, std::string_view text);
std::string ZOT_EscapeJsString(std::string_view text);

void ZOT_AppendPlain(std::string& out, std::string_view text);
std::string ZOT_EscapePlain(std::string_view text);
// A log line's text: what the plain-text escape spells, spelled the same way, but '\\' left as it is
// (names in messages are written in the plain-text escape already) and, with lineBreaksKept, LF too.
// Nothing in it can drive a terminal or reorder what a page shows.
void ZOT_AppendLogText(std::string& out, std::string_view text, bool lineBreaksKept = false);
std::string ZOT_EscapeLogText(std::string_view text, bool lineBreaksKept = false);

// A file or folder name for an output that holds only valid UTF-8 (JSON, XML, HTML, workbooks, PDF, a
// window): as it is when it is valid UTF-8 without a backslash and, unless controlsKept, without the
// characters the plain-text escape spells (controls, TAB, LF and CR too; DEL; C1; bidirectional marks
// and overrides); otherwise whole in the plain-text escape. One
// reversible spelling: a name shown as it is holds no backslash, so caf\xe9.txt, caf\xe8.txt and a real
// caf\xef\xbf\xbd.txt stay three names. controlsKept: the format carries every character exactly (JSON).
void ZOT_AppendName(std::string& out, std::string_view name, bool controlsKept = false);
std::string ZOT_ShownName(std::string_view name, bool controlsKept = false);

// ZOT_ShownName shortened to at most maxChars characters for a narrow column: its middle gives way to
// "..." (as ZOT_BuildShortName), but an escape (\\, \n, \xe9, \u202e) is kept whole or left out whole.
std::string ZOT_ShortShownName(std::string_view name, uint32_t maxChars, bool controlsKept = false);

// A name a stranger sent (a login name, an address) as a log line may hold it: control bytes and every
// byte of invalid UTF-8 become '?', and at most maxBytes bytes are kept, never half a character.
std::string ZOT_EscapeLogName(std::string_view text, size_t maxBytes = 64);

// Decodes a URL-encoded form component: %XX (either case) to its byte and, with plusIsSpace, '+' to a
// space. false (out unspecified) for a '%' not followed by two hex digits.
bool ZOT_DecodeUrlComponent(std::string_view text, bool plusIsSpace, std::string* out);

// Bounded forms into a caller's buffer: 1 when the whole escaped text fitted; 0 when it was cut, in
// which case out holds the longest prefix made of whole escapes and whole characters (never half an
// entity or half a UTF-8 sequence). A null text counts as empty.
int ZOT_FormatHtmlString(const char* text, char* out, uint32_t capacity);
int ZOT_FormatXmlString(const char* text, char* out, uint32_t capacity);
int ZOT_FormatJsonValue(const char* text, char* out, uint32_t capacity);
int ZOT_FormatJsonName(const char* name, char* out, uint32_t capacity);

// Turns the characters U+F700..U+F7FF of a text read from XML (entities already decoded) back into
// the bytes ZOT_XML_EXACT wrote for them, in place.
void ZOT_DecodeXmlBytes(std::string& text);
