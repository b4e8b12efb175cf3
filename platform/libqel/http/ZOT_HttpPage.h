// ZOT_HttpPage: the HTML page a handler builds, line by line.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

struct tagZOT_HTTP_WEB_DATA;

// Escaping: AddString appends markup as given, so every outside text reaches it through the escapes of
// libkor/text/ZOT_Escape.h: ZOT_EscapeHtml for element text and quoted attribute values,
// ZOT_EscapeUrlComponent for a query value, ZOT_EscapeJsString for a script string. AddText is the
// short form for element text. The page's own texts (title, style sheet and script paths, media and
// types) are escaped here. Body tags and head data are markup of the application.
// The layer's pages carry no inline script: the Content-Security-Policy would block it.
// Not thread-safe: one request's thread builds it.
class ZOT_HttpPage : public ZOT_Object {
public:
    ZOT_HttpPage();
    ~ZOT_HttpPage() override;
    ZOT_HttpPage(const ZOT_HttpPage&) = delete;
    ZOT_HttpPage& operator=(const ZOT_HttpPage&) = delete;

    // Starts the document: doctype, head with the title (null or empty keeps the preset one), the
    // style sheets, scripts and head data added so far, and the body element with the body tags.
    // 0 when the page is already open.
    int OpenPage(const char* title = nullptr);
    // Appends printf-style markup; 1, or 0 when the format fails.
    int AddString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int AddStringV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Appends markup as given, without a format.
    int AddMarkup(std::string_view markup);
    // Appends the text escaped as HTML element text.
    int AddText(const char* text);
    // Ends the document (closing body and html) once; the layer calls it before sending.
    void ClosePage();

    // Turns the response into a 302 redirect to the formatted URL, which must be relative (no scheme,
    // no "//" authority, no backslash, no control character): 0 otherwise, and nothing changes.
    int RedirectTo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    [[nodiscard]] const std::string& GetRedirect() const { return m_redirect; }

    [[nodiscard]] const char* GetTitle() const { return m_title; }
    void SetTitle(const char* title);
    [[nodiscard]] const char* GetBodyTags() const { return m_bodyTags; }
    void SetBodyTags(const char* tags);
    // One field per style sheet, its value the media.
    [[nodiscard]] ZOT_ConfigObj* GetCssFiles() { return &m_cssFiles; }
    int AddCssFile(const char* path, const char* media);
    // One field per script file, its value the type.
    [[nodiscard]] ZOT_ConfigObj* GetScripts() { return &m_scripts; }
    int AddScript(const char* path, const char* type);
    // One field per head line, without value.
    int AddHeadData(const char* text);

    // The link of the Back button of message pages that take it from the page ("/" at first).
    [[nodiscard]] const char* GetBackLink() const { return m_backLink; }
    void SetBackLink(const char* link);
    // The web data that message pages pass to the page header (the layer's default at first).
    [[nodiscard]] tagZOT_HTTP_WEB_DATA* GetWebData() const { return m_webData; }
    void SetWebData(tagZOT_HTTP_WEB_DATA* webData) { m_webData = webData; }

    [[nodiscard]] bool IsOpen() const { return !m_text.empty(); }
    [[nodiscard]] uint32_t GetDataLength() const { return static_cast<uint32_t>(m_text.size()); }
    [[nodiscard]] const char* GetDataBuffer() const { return m_text.c_str(); }
    [[nodiscard]] std::string TakeText() { return std::move(m_text); }

private:
    std::string m_text;
    std::string m_redirect;
    bool m_closed = false;
    char m_title[260] = {};
    char m_bodyTags[260] = {};
    char m_backLink[260] = "/";
    ZOT_ConfigObj m_cssFiles{"CssFiles"};
    ZOT_ConfigObj m_scripts{"Scripts"};
    ZOT_ConfigObj m_headData{"HeadData"};
    tagZOT_HTTP_WEB_DATA* m_webData = nullptr;
};
