/*
 * Holds the data of one request and turns its cookie header and url-encoded body into named
 * fields. Both parsers walk a view of the input, cutting one pair off the front in each round, and
 * append to their own field collection, so repeated names are kept for GetFieldValues to gather.
 * Parts handed over through AddPart are deleted with the request.
 */
#include "libqel/http/ZOT_HttpRequest.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"

ZOT_HttpRequest::ZOT_HttpRequest() = default;

ZOT_HttpRequest::~ZOT_HttpRequest() {
    // The list holds plain pointers, so the parts must be deleted before Clear drops the items
    // that lead to them.
    for (auto* item = m_parts.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    m_parts.Clear();
}

void ZOT_HttpRequest::SetUserAgent(const char* text) {
    ZOT_StrnCpy(m_userAgent, text, sizeof(m_userAgent));
}

void ZOT_HttpRequest::SetHost(const char* text) {
    ZOT_StrnCpy(m_host, text, sizeof(m_host));
}

void ZOT_HttpRequest::SetReferer(const char* text) {
    ZOT_StrnCpy(m_referer, text, sizeof(m_referer));
}

void ZOT_HttpRequest::SetContentType(const char* text) {
    ZOT_StrnCpy(m_contentType, text, sizeof(m_contentType));
}

void ZOT_HttpRequest::SetPartBoundary(const char* text) {
    ZOT_StrnCpy(m_partBoundary, text, sizeof(m_partBoundary));
}

void ZOT_HttpRequest::SetPeerAddress(const char* text) {
    ZOT_StrnCpy(m_peerAddress, text, sizeof(m_peerAddress));
}

void ZOT_HttpRequest::ParseCookieHeader(std::string_view header) {
    while (!header.empty()) {
        size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t'))
            pair.remove_prefix(1);
        while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t'))
            pair.remove_suffix(1);
        // Only the first '=' separates: "a=b=c" gives the name a and the value b=c.
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        std::string name(pair.substr(0, eq));
        std::string value(pair.substr(eq + 1));
        // The length test keeps a lone quote as it is, since that one character would match as
        // both front and back.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        m_cookies.AddField(name.c_str(), value, 0);
    }
}

std::vector<std::string> ZOT_HttpRequest::GetFieldValues(const char* name) const {
    std::vector<std::string> values;
    if (!name) return values;
    for (ZOT_Field* field = m_postData.GetHead(); field; field = field->GetNext())
        if (field->IsNamed(name)) values.emplace_back(field->GetValueView());
    return values;
}

bool ZOT_HttpRequest::ParseUrlEncoded(std::string_view body) {
    std::string name, value;
    while (!body.empty()) {
        // Splitting comes before decoding, so an escaped separator stays data: "a=1%262&b" gives a
        // the value "1&2" and b an empty one.
        size_t end = body.find('&');
        std::string_view pair = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        std::string_view rawName = pair.substr(0, eq);
        std::string_view rawValue = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        if (!ZOT_DecodeUrlComponent(rawName, true, &name) || !ZOT_DecodeUrlComponent(rawValue, true, &value))
            return false;
        if (name.empty()) continue;
        // A name holding NUL could never be looked up; the field is still kept under its text.
        m_postData.AddField(name.c_str(), value.data(), static_cast<uint32_t>(value.size()), 0);
    }
    return true;
}

int ZOT_HttpRequest::AddPart(ZOT_HttpPart* part) {
    // On 0 the part was not taken over and still belongs to the caller.
    return part ? m_parts.AddItemToTail(part) : 0;
}
