// ZOT_HttpRequest: one parsed HTTP request as the application sees it.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/http/ZOT_HttpPart.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint32_t ZOT_HTTP_METHOD_GET = 0; // HEAD is GET with the head flag set
inline constexpr uint32_t ZOT_HTTP_METHOD_POST = 1;

// Built by the HTTP layer on one connection thread and owned by it for the request's duration.
// Texts are cut to 259 bytes (ZOT_StrnCpy); the URL is the raw request target, never decoded (the
// layer refuses targets over 260 characters). Not thread-safe; not copied (the parts are owned).
class ZOT_HttpRequest : public ZOT_Object {
public:
    ZOT_HttpRequest();
    ~ZOT_HttpRequest() override;
    ZOT_HttpRequest(const ZOT_HttpRequest&) = delete;
    ZOT_HttpRequest& operator=(const ZOT_HttpRequest&) = delete;

    [[nodiscard]] uint32_t GetMethod() const { return m_method; }
    void SetMethod(uint32_t method) { m_method = method; }
    // 1 for a HEAD request (method GET; the layer sends no body).
    [[nodiscard]] uint32_t IsHead() const { return m_head; }
    void SetHead(uint32_t head) { m_head = head; }

    [[nodiscard]] const char* GetUrl() const { return m_url.c_str(); }
    void SetUrl(const char* url) { m_url = url ? url : ""; }
    [[nodiscard]] const char* GetUserAgent() const { return m_userAgent; }
    void SetUserAgent(const char* text);
    [[nodiscard]] const char* GetHost() const { return m_host; }
    void SetHost(const char* text);
    [[nodiscard]] const char* GetReferer() const { return m_referer; }
    void SetReferer(const char* text);
    [[nodiscard]] const char* GetContentType() const { return m_contentType; }
    void SetContentType(const char* text);
    [[nodiscard]] const char* GetPartBoundary() const { return m_partBoundary; }
    void SetPartBoundary(const char* text);
    [[nodiscard]] const char* GetPeerAddress() const { return m_peerAddress; }
    void SetPeerAddress(const char* text);
    // 1 with *uid when the peer is on this machine and the user holding its socket is known
    // (ZOT_GetLocalPeerUid).
    int GetLocalPeerUid(uint32_t* uid) const {
        if (m_localPeerUid < 0) return 0;
        *uid = static_cast<uint32_t>(m_localPeerUid);
        return 1;
    }
    void SetLocalPeerUid(int64_t uid) { m_localPeerUid = uid; } // -1: none

    // Cookies of the Cookie header by name, in order ("Cookies").
    [[nodiscard]] ZOT_ConfigObj* GetCookies() { return &m_cookies; }
    [[nodiscard]] const ZOT_ConfigObj* GetCookies() const { return &m_cookies; }
    // Parses a Cookie header ("a=1; b=2") into the cookies; pairs without '=' or name are skipped.
    void ParseCookieHeader(std::string_view header);

    // The posted fields ("PostData"): one text field per value, in arrival order, so several values
    // of one name (checkboxes) stay together under that name and a lookup finds the first.
    [[nodiscard]] ZOT_ConfigObj* GetPostData() { return &m_postData; }
    // Every value posted under the name, in order.
    [[nodiscard]] std::vector<std::string> GetFieldValues(const char* name) const;
    // Adds the fields of an application/x-www-form-urlencoded body ('+' and %XX decoded). false (the
    // fields read so far stay) when an escape is malformed.
    bool ParseUrlEncoded(std::string_view body);

    // Multipart parts in arrival order; owned by the request.
    [[nodiscard]] ZOT_List<ZOT_HttpPart*>* GetPartList() { return &m_parts; }
    // Appends a part at the tail without an id; the request takes it over on success.
    int AddPart(ZOT_HttpPart* part);

    // The raw body of a POST that is neither url-encoded nor multipart.
    [[nodiscard]] const std::string& GetBody() const { return m_body; }
    void SetBody(std::string body) { m_body = std::move(body); }

private:
    uint32_t m_method = ZOT_HTTP_METHOD_GET;
    uint32_t m_head = 0;
    std::string m_url;
    char m_userAgent[260] = {};
    char m_host[260] = {};
    char m_referer[260] = {};
    char m_contentType[260] = {};
    char m_partBoundary[260] = {};
    char m_peerAddress[260] = {};
    int64_t m_localPeerUid = -1;
    ZOT_ConfigObj m_cookies{"Cookies"};
    ZOT_ConfigObj m_postData{"PostData"};
    ZOT_List<ZOT_HttpPart*> m_parts;
    std::string m_body;
};
