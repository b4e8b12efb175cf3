// ZOT_HttpResponse: what a handler answers — a page, a data body or a streamed file.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/http/ZOT_HttpData.h"
#include "libqel/http/ZOT_HttpPage.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr uint32_t ZOT_HTTP_BODY_PAGE = 0;
inline constexpr uint32_t ZOT_HTTP_BODY_DATA = 1;
inline constexpr uint32_t ZOT_HTTP_BODY_FILE = 2;

// Filled by the application on one request's thread; the layer sends it. Not copied.
class ZOT_HttpResponse : public ZOT_Object {
public:
    ZOT_HttpResponse() = default;
    ZOT_HttpResponse(const ZOT_HttpResponse&) = delete;
    ZOT_HttpResponse& operator=(const ZOT_HttpResponse&) = delete;

    // ZOT_HTTP_BODY_*: the page's text, the data object, or the file at the file path.
    [[nodiscard]] uint32_t GetBodyKind() const { return m_bodyKind; }
    void SetBodyKind(uint32_t kind) { m_bodyKind = kind; }
    [[nodiscard]] ZOT_HttpPage* GetPage() { return &m_page; }
    [[nodiscard]] ZOT_HttpData* GetData() { return &m_data; }
    [[nodiscard]] const char* GetFilePath() const { return m_filePath; }
    void SetFilePath(const char* path);
    // Set by XML status replies: the data goes out as text/xml unless it names a type of its own.
    [[nodiscard]] uint32_t GetXmlReply() const { return m_xmlReply; }
    void SetXmlReply(uint32_t flag) { m_xmlReply = flag; }

    // HTTP status; 0 leaves it to the layer (200, or 302 after RedirectTo).
    [[nodiscard]] uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }

    // Further header lines. 0 for a name that is not a token or a value holding CR, LF or NUL.
    int AddHeader(const char* name, const char* value);
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& GetHeaders() const { return m_headers; }

    // A cookie for the browser; the layer writes it with FormatCookie. 0 for a name that is not a
    // token or a value with bytes a cookie cannot carry (controls, space, '"', ',', ';', '\').
    int SetCookie(const char* name, const char* value);
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& GetCookies() const { return m_cookies; }
    // The Set-Cookie value: "name=value; HttpOnly; SameSite=Strict; Path=/", with "; Secure" over TLS.
    static std::string FormatCookie(const std::string& name, const std::string& value, bool secure);

private:
    uint32_t m_bodyKind = ZOT_HTTP_BODY_PAGE;
    uint32_t m_xmlReply = 0;
    uint32_t m_status = 0;
    ZOT_HttpPage m_page;
    ZOT_HttpData m_data;
    char m_filePath[4096] = {};
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::vector<std::pair<std::string, std::string>> m_cookies;
};
