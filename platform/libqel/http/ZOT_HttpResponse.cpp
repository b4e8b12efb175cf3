/*
 * Collects what a handler wants sent beside the body and checks header names, header values and
 * cookies as they are added. A refused entry returns 0 and leaves the lists unchanged; accepted
 * ones are appended, so repeated names stay as separate entries.
 */
#include "libqel/http/ZOT_HttpResponse.h"

#include "libkor/text/ZOT_Text.h"

#include <cstring>

namespace {

// RFC 9110 token characters.
bool IsHttpToken(const char* text) {
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c >= 0x7F || strchr("\"(),/:;<=>?@[\\]{}", c)) return false;
    }
    return true;
}

} // namespace

void ZOT_HttpResponse::SetFilePath(const char* path) {
    ZOT_StrnCpy(m_filePath, path, sizeof(m_filePath));
}

int ZOT_HttpResponse::AddHeader(const char* name, const char* value) {
    if (!IsHttpToken(name) || !value) return 0;
    // A line break in the value would end the header line and let the rest pass as another header.
    for (const char* p = value; *p; ++p)
        if (*p == '\r' || *p == '\n') return 0;
    m_headers.emplace_back(name, value);
    return 1;
}

int ZOT_HttpResponse::SetCookie(const char* name, const char* value) {
    if (!IsHttpToken(name) || !value) return 0;
    for (const char* p = value; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // '=' is allowed within a value, so "ab==" passes while "a b" is refused.
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == ',' || c == ';' || c == '\\') return 0;
    }
    m_cookies.emplace_back(name, value);
    return 1;
}

std::string ZOT_HttpResponse::FormatCookie(const std::string& name, const std::string& value, bool secure) {
    std::string line = name + "=" + value + "; HttpOnly; SameSite=Strict; Path=/";
    if (secure) line += "; Secure";
    return line;
}
