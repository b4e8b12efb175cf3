/*
 * Builds an HTML document in one text buffer and keeps a redirect target apart from it. Title,
 * body tags, style sheets, scripts and head data are only collected at first; OpenPage copies them
 * into the text, so they must be set before it to have an effect. The append methods then add to
 * the same buffer, and ClosePage ends it once. Whether the page is open is read from the buffer
 * being non-empty, not from a flag.
 */
#include "libqel/http/ZOT_HttpPage.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"

#include <cstdio>
#include <cstring>

namespace {

// A relative reference: no scheme before the first '/', '?' or '#', no authority, nothing a browser
// would read as another host, no control byte that could split a header.
bool IsRelativeUrl(const std::string& url) {
    if (url.empty() || url.rfind("//", 0) == 0) return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    // A colon counts as a scheme only if no '/', '?' or '#' comes before it: "x/y:z" has its stop
    // at 1 and colon at 3 and passes, while "a:b" has no stop and is refused.
    size_t stop = url.find_first_of("/?#");
    size_t colon = url.find(':');
    return colon == std::string::npos || (stop != std::string::npos && colon > stop);
}

} // namespace

ZOT_HttpPage::ZOT_HttpPage() = default;
ZOT_HttpPage::~ZOT_HttpPage() = default;

int ZOT_HttpPage::OpenPage(const char* title) {
    // Text appended before this call also makes the page count as open, and the head is then not
    // written.
    if (IsOpen()) return 0;
    if (title && *title) SetTitle(title);
    std::string head = "<!DOCTYPE html>\n<html><head><meta charset='utf-8'><title>";
    ZOT_AppendHtml(head, m_title);
    head += "</title>\n";
    for (ZOT_Field* f = m_cssFiles.GetHead(); f; f = f->GetNext()) {
        head += "<link rel='stylesheet' href='";
        ZOT_AppendHtml(head, f->GetNameView());
        head += "' media='";
        ZOT_AppendHtml(head, f->GetValueView());
        head += "'>\n";
    }
    for (ZOT_Field* f = m_scripts.GetHead(); f; f = f->GetNext()) {
        head += "<script src='";
        ZOT_AppendHtml(head, f->GetNameView());
        head += "' type='";
        ZOT_AppendHtml(head, f->GetValueView());
        head += "'></script>\n";
    }
    for (ZOT_Field* f = m_headData.GetHead(); f; f = f->GetNext()) {
        head += f->GetNameView();
        head += '\n';
    }
    head += "</head>\n<body";
    if (m_bodyTags[0]) {
        head += ' ';
        head += m_bodyTags;
    }
    head += ">\n";
    // The head is assembled apart and moved in whole, which is safe for existing text because the
    // check above found the buffer empty.
    m_text = std::move(head);
    m_closed = false;
    return 1;
}

int ZOT_HttpPage::AddString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int ok = AddStringV(format, args);
    va_end(args);
    return ok;
}

int ZOT_HttpPage::AddStringV(const char* format, va_list args) {
    return ZOT_AppendFormatV(m_text, format, args) ? 1 : 0;
}

int ZOT_HttpPage::AddMarkup(std::string_view markup) {
    m_text.append(markup);
    return 1;
}

int ZOT_HttpPage::AddText(const char* text) {
    ZOT_AppendHtml(m_text, text ? text : "");
    return 1;
}

void ZOT_HttpPage::ClosePage() {
    // A page that was not opened and has no text stays empty instead of receiving stray closing
    // tags.
    if (!IsOpen() || m_closed) return;
    m_text += "\n</body></html>\n";
    m_closed = true;
}

int ZOT_HttpPage::RedirectTo(const char* format, ...) {
    std::string url;
    va_list args;
    va_start(args, format);
    bool ok = ZOT_AppendFormatV(url, format, args);
    va_end(args);
    // The check runs on the formatted result, so inserted arguments are covered as well; on
    // refusal an earlier target stays in place.
    if (!ok || !IsRelativeUrl(url)) return 0;
    m_redirect = std::move(url);
    return 1;
}

void ZOT_HttpPage::SetTitle(const char* title) {
    ZOT_StrnCpy(m_title, title, sizeof(m_title));
}

void ZOT_HttpPage::SetBodyTags(const char* tags) {
    ZOT_StrnCpy(m_bodyTags, tags, sizeof(m_bodyTags));
}

int ZOT_HttpPage::AddCssFile(const char* path, const char* media) {
    if (!path || !*path) return 0;
    return m_cssFiles.AddField(path, media ? media : "all", 0);
}

int ZOT_HttpPage::AddScript(const char* path, const char* type) {
    if (!path || !*path) return 0;
    return m_scripts.AddField(path, type ? type : "text/javascript", 0);
}

int ZOT_HttpPage::AddHeadData(const char* text) {
    if (!text || !*text) return 0;
    ZOT_Field* field = nullptr;
    return m_headData.AddField(text, &field, 1, 0);
}

void ZOT_HttpPage::SetBackLink(const char* link) {
    ZOT_StrnCpy(m_backLink, link, sizeof(m_backLink));
}
