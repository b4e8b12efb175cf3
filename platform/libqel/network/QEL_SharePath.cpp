/*
 * Recognises SMB share names and rewrites them into one canonical text, a URL, or a text fit for
 * display. Raw input goes through QEL_NormalizeSharePath first; splitting and URL building expect
 * its result and accept only a leading "//". These three share ReadHost, which moves the caller's
 * pointer past host and port, so the work continues at the share or at the end of the text.
 * Redaction stands apart: it takes raw text and needs no valid host.
 */
#include "libqel/network/QEL_SharePath.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

namespace {

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Length of the prefix that marks a share name: 2 for "//", "\\\\" (or a mix), 6 for "smb://".
size_t PrefixLength(const char* path) {
    if (!path) return 0;
    // The first character is tested before the second, so an empty string is not read past its
    // terminator.
    if ((path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\')) return 2;
    if (strncasecmp(path, "smb://", 6) == 0) return 6;
    return 0;
}

// Reads "host[:port]" up to the next separator; the host lower-cased. false when it is not one.
bool ReadHost(const char*& p, std::string* host, uint32_t* port) {
    // p moves as text is consumed, even when the result is false, so a caller that gets false must
    // not go on from it.
    host->clear();
    *port = 0;
    if (*p == '[') {
        // IPv6 literal: hex digits, ':' and '.' between brackets.
        const char* end = strchr(p, ']');
        if (!end || end == p + 1) return false;
        for (const char* q = p + 1; q < end; ++q) {
            char c = *q;
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                  c == '.'))
                return false;
        }
        // The brackets stay in the host, which keeps the address's own colons apart from the one
        // before a port: "[fe80::1]:445" gives "[fe80::1]" and 445.
        host->assign(p, end + 1);
        p = end + 1;
    } else {
        while (IsHostChar(*p))
            host->push_back(*p++);
        if (host->empty()) return false;
    }
    for (char& c : *host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (*p == ':') {
        ++p;
        uint32_t value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<uint32_t>(*p++ - '0');
            // Gives up at the sixth digit, long before the 32-bit value could overflow; leading
            // zeros count, so "00445" is 445 but "000445" is refused.
            if (++digits > 5) return false;
        }
        if (digits == 0 || value == 0 || value > 65535) return false;
        *port = value;
    }
    // Whatever ended the host or port must be a separator or the end of the text: "user@host"
    // stops at '@' and is refused.
    return *p == 0 || *p == '/' || *p == '\\';
}

} // namespace

int QEL_IsSharePath(const char* path) {
    return PrefixLength(path) != 0 ? 1 : 0;
}

int QEL_NormalizeSharePath(const char* path, char* out, uint32_t capacity) {
    // out is emptied before path is read, so the two must not share a buffer.
    if (out && capacity) out[0] = 0;
    size_t prefix = PrefixLength(path);
    if (!prefix || !out || capacity == 0) return 0;
    const char* p = path + prefix;
    std::string host;
    uint32_t port = 0;
    if (!ReadHost(p, &host, &port)) return 0;
    std::string result = "//" + host;
    if (port) result += ":" + std::to_string(port);
    size_t shareEnd = 0; // where the share component ends in result (0: none yet)
    // For "//Host/share/a/../../b" shareEnd is 12: the first ".." cuts "//host/share/a" back to 12
    // characters, the second changes nothing, and the result is "//host/share/b".
    while (*p) {
        while (*p == '/' || *p == '\\')
            ++p;
        const char* start = p;
        while (*p && *p != '/' && *p != '\\')
            ++p;
        size_t length = static_cast<size_t>(p - start);
        if (length == 0 || (length == 1 && start[0] == '.')) continue;
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            // Lexically up, but never out of the share (nor to the host from it).
            if (shareEnd && result.size() > shareEnd) result.resize(result.rfind('/'));
            continue;
        }
        result.push_back('/');
        result.append(start, length);
        if (!shareEnd) shareEnd = result.size();
    }
    if (result.size() >= capacity) return 0;
    memcpy(out, result.c_str(), result.size() + 1);
    return 1;
}

int QEL_SplitSharePath(const char* path, tagQEL_SHARE_PARTS* parts) {
    if (!parts || !path || path[0] != '/' || path[1] != '/') return 0;
    const char* p = path + 2;
    std::string host;
    uint32_t port = 0;
    if (!ReadHost(p, &host, &port)) return 0;
    snprintf(parts->host, sizeof(parts->host), "%s", host.c_str());
    parts->port = port;
    parts->share[0] = 0;
    // rest points into path itself, so it is valid only as long as that text is.
    parts->rest = p;
    if (*p == '/') {
        const char* start = p + 1;
        const char* end = strchr(start, '/');
        size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
        if (length >= sizeof(parts->share)) length = sizeof(parts->share) - 1;
        memcpy(parts->share, start, length);
        parts->share[length] = 0;
        parts->rest = end ? end : start + strlen(start);
    }
    return 1;
}

int QEL_SharePathToUrl(const char* path, char* out, uint32_t capacity) {
    if (out && capacity) out[0] = 0;
    if (!out || !path || path[0] != '/' || path[1] != '/') return 0;
    const char* p = path + 2;
    std::string host;
    uint32_t port = 0;
    if (!ReadHost(p, &host, &port)) return 0;
    std::string url = "smb://" + host;
    if (port) url += ":" + std::to_string(port);
    static const char kHex[] = "0123456789ABCDEF";
    for (; *p; ++p) {
        // Unsigned, so that bytes from 0x80 up pass unchanged and c >> 4 stays within kHex; a
        // blank (0x20) becomes "%20".
        auto c = static_cast<unsigned char>(*p);
        bool plain = c == '/' || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                     (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '$';
        if (plain) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    if (url.size() >= capacity) return 0;
    memcpy(out, url.c_str(), url.size() + 1);
    return 1;
}

void QEL_RedactSharePath(const char* path, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return;
    if (!path) path = "";
    std::string text = path;
    const size_t prefix = PrefixLength(path);
    if (prefix) {
        const size_t end = text.find_first_of("/\\", prefix);
        const size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at >= prefix && (end == std::string::npos || at < end))
            text.replace(prefix, at - prefix, "***");
    }
    snprintf(out, capacity, "%s", text.c_str());
}
