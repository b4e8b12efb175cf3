// ZOT_Escape: the one place where texts are escaped for HTML, XML and JSON output.
//
// Every writer passes data texts (names, titles, paths, values) through these helpers. Texts are
// UTF-8 but may hold any byte (file names with 0x01 or invalid UTF-8): whatever the target format
// cannot carry comes out as U+FFFD, so the output is always well formed.
//
//   HTML  & < > " '           -> &amp; &lt; &gt; &quot; &#39;
//         control bytes other than TAB, LF, CR, and invalid UTF-8 -> U+FFFD
//   XML   & < > " '           -> &amp; &lt; &gt; &quot; &apos;  (safe in content and in either quote)
//         TAB LF CR           -> &#9; &#10; &#13; (kept exactly, also inside attribute values)
//         other control bytes, U+FFFE, U+FFFF and invalid UTF-8 -> U+FFFD (XML 1.0 cannot hold them)
//   JSON  " \                 -> \" \\  ;  BS FF LF CR TAB -> \b \f \n \r \t
//         other bytes below 0x20 -> \u00XX ; U+2028 U+2029 -> \u2028 \u2029 ; invalid UTF-8 -> U+FFFD
//   JSON names (ZOT_FormatJsonName): ASCII letters lower-cased, each run of characters other than
//         letters, digits, '_' and '-' becomes one '-', leading and trailing '-' dropped; characters
//         beyond ASCII are kept. "Total Disk Space" -> "total-disk-space".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Unbounded forms: append the escaped text to out.
void ZOT_AppendHtml(std::string& out, std::string_view text);
void ZOT_AppendXml(std::string& out, std::string_view text);
void ZOT_AppendJson(std::string& out, std::string_view text);

std::string ZOT_EscapeHtml(std::string_view text);
std::string ZOT_EscapeXml(std::string_view text);
std::string ZOT_EscapeJson(std::string_view text);
std::string ZOT_JsonName(std::string_view name);

// Bounded forms into a caller's buffer: 1 when the whole escaped text fitted; 0 when it was cut, in
// which case out holds the longest prefix made of whole escapes and whole characters (never half an
// entity or half a UTF-8 sequence). A null text counts as empty.
int ZOT_FormatHtmlString(const char* text, char* out, uint32_t capacity);
int ZOT_FormatXmlString(const char* text, char* out, uint32_t capacity);
int ZOT_FormatJsonValue(const char* text, char* out, uint32_t capacity);
int ZOT_FormatJsonName(const char* name, char* out, uint32_t capacity);
