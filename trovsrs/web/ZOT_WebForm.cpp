/*
 * Reads posted fields, writes message pages and frames settings dialogs for one request, working
 * on the request and page inside m_webData. SetBackTo stores the link that Refuse and Warn later
 * read through Say, so it comes before them. For a dialog, SetRevision or ShowAgain comes before
 * OpenDialog, which writes their values; the caller then adds its rows, and CloseDialog ends what
 * was opened.
 */
#include "trovsrs/web/ZOT_WebForm.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/http/ZOT_HttpPage.h"
#include "libqel/http/ZOT_HttpRequest.h"
#include "libqel/http/ZOT_HttpResponse.h"
#include "trovsrs/web/ZOT_SearchWebSrv.h"
#include "trovsrs/web/ZOT_WebSettingsForm.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

bool ZOT_WebForm::IsPost() const {
    return m_webData->request->GetMethod() == ZOT_HTTP_METHOD_POST;
}

bool ZOT_WebForm::Field(const char* name, std::string* value) const {
    return m_webData->request->GetPostData()->GetField(name, value) != 0;
}

int ZOT_WebForm::Text(const char* name, const char* caption, std::string* value) const {
    if (!Field(name, value)) return 0;
    // The limit counts bytes, not characters: 259 pass, 260 are refused. After -1 the message page
    // is already written, so the caller must not add another.
    if (value->size() <= TEXT_BYTES) return 1;
    Refuse("%s is too long (at most %zu bytes); nothing was saved.", caption, TEXT_BYTES);
    return -1;
}

bool ZOT_WebForm::IsTicked(const char* name) const {
    std::string value;
    return Field(name, &value) && value == "on";
}

bool ZOT_WebForm::Number(const char* name, uint32_t* value) const {
    std::string text;
    return Field(name, &text) && ZOT_ParseUInt32(text.c_str(), value);
}

void ZOT_WebForm::SetBackTo(const char* route) const {
    Page()->SetBackLink((std::string(route) + "?sid=" + m_webData->sessionId).c_str());
}

int ZOT_WebForm::Refuse(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::string text; // the whole formatted text, however long
    ZOT_AppendFormatV(text, format, args);
    va_end(args);
    Say("error_message", text);
    return 1;
}

int ZOT_WebForm::Warn(const std::string& text) const {
    Say("warning_message", text);
    return 1;
}

void ZOT_WebForm::Say(const char* styleClass, const std::string& text) const {
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    m_web->AddMessage(Page(), 200, styleClass, Page()->GetBackLink(), "%s", text.c_str());
}

int ZOT_WebForm::OpenDialog(const char* title, const char* route, const char* formAttributes,
                            const char* tableAttributes) const {
    ZOT_HttpPage* page = Page();
    page->AddCssFile(ZOT_WebSettingsForm::STYLE_SHEET, "all");
    if (!page->OpenPage(title)) return 0;
    if (!m_web->AddPageHeader(m_webData)) return 0;
    if (m_again) m_web->AddMessage(page, 40, "warning_message", nullptr, "%s", m_why.c_str());
    // The session id is escaped here, while route and formAttributes go in as given.
    page->AddString("<form method='POST'%s action='%s?sid=%s'>%s", formAttributes, route,
                    ZOT_WebSettingsForm::Esc(m_webData->sessionId).c_str(),
                    m_web->FormTokenField(m_webData).c_str());
    if (m_hasRevision) page->AddString("<input type=hidden name='revision' value='%" PRIu32 "'>", m_revision);
    page->AddString("<table class='dialog'%s><tr><th>%s</th></tr><tr><td>", tableAttributes, title);
    return 1;
}

int ZOT_WebForm::CloseDialog() const {
    ZOT_HttpPage* page = Page();
    // The first tag closes the inner table, which the caller opens in the body cell.
    page->AddString("</table></td></tr></table>");
    ZOT_WebSettingsForm::AddSaveCancel(page, m_webData->sessionId);
    page->AddString("</form>");
    return m_web->AddPageFooter(m_webData);
}

void ZOT_WebForm::SetRevision(uint32_t revision) {
    // A form opened at 5 and shown again while 7 is stored must still post 5, so a later
    // SetRevision(7) does nothing.
    if (m_again) return;
    m_hasRevision = true;
    m_revision = revision;
}

void ZOT_WebForm::ShowAgain(const std::string& why, uint32_t openedRevision) {
    // Must come before m_again is set, or SetRevision would ignore the count.
    SetRevision(openedRevision);
    m_again = true;
    m_why = why;
}

std::string ZOT_WebForm::Shown(const char* name, const std::string& stored) const {
    std::string typed;
    // A field the post did not send falls back to stored.
    return m_again && Field(name, &typed) ? typed : stored;
}

bool ZOT_WebForm::ShownTicked(const char* name, bool stored) const {
    std::string typed;
    // Browsers send nothing for an unticked box, so on a form shown again absence means unticked,
    // not a return to stored.
    return m_again ? Field(name, &typed) : stored;
}

ZOT_HttpPage* ZOT_WebForm::Page() const {
    return m_webData->response->GetPage();
}
