// ZOT_WebForm: what a form page does with one request — tells a POST from a GET, reads the posted
// fields and check boxes, answers a refusal with the message page and its Back button, and frames
// the settings dialogs.
#pragma once

#include "libqel/http/ZOT_HttpWebData.h"

#include <cstdint>
#include <string>

class ZOT_HttpPage;
class ZOT_SearchWebSrv;

class ZOT_WebForm {
public:
    ZOT_WebForm(ZOT_SearchWebSrv* web, tagZOT_HTTP_WEB_DATA* webData) : m_web(web), m_webData(webData) {}

    [[nodiscard]] bool IsPost() const;
    // The posted field; false when the form did not send it.
    bool Field(const char* name, std::string* value) const;
    // A text stored in at most TEXT_BYTES bytes: 1 when sent, 0 when not; -1 when longer, refused by name
    // ("<caption> is too long (at most 259 bytes); nothing was saved.", the request answered), never cut.
    static constexpr size_t TEXT_BYTES = 259;
    int Text(const char* name, const char* caption, std::string* value) const;
    // A check box without a value of its own: ticked only when the browser sent "on".
    [[nodiscard]] bool IsTicked(const char* name) const;
    // A posted number as ZOT_ParseUInt32 reads it; false when absent or not a number.
    bool Number(const char* name, uint32_t* value) const;

    // Back buttons of this request's message pages lead to route?sid=<session>.
    void SetBackTo(const char* route) const;
    // A refusal as an error, with a Back button to the page's back link; 1: the request is answered.
    int Refuse(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // The same with the warning look, for a refusal the user mends in the form.
    int Warn(const std::string& text) const;

    // The settings dialog around a form that posts to route: the page (with the settings style sheet),
    // the form with its token, and the dialog table up to its body cell; formAttributes and
    // tableAttributes go into the form and table tags as they are. 1, or 0 when the page cannot open.
    int OpenDialog(const char* title, const char* route, const char* formAttributes = "",
                   const char* tableAttributes = "") const;
    // Closes the dialog's inner table and the dialog, adds Save and Cancel and ends the form and page.
    int CloseDialog() const;

    // ---- Settings dialogs that carry the settings' edit count
    // The count of what the form shows, which OpenDialog writes into it (a hidden "revision"); none when
    // never set. A form shown again keeps the count it was opened at.
    void SetRevision(uint32_t revision);
    // The form is shown again after why refused its post: OpenDialog says why above it and writes the
    // count it was opened at, and Shown / ShownTicked give what was typed instead of what is stored.
    void ShowAgain(const std::string& why, uint32_t openedRevision);
    // What a field shows: what was posted on a form shown again, otherwise stored.
    [[nodiscard]] std::string Shown(const char* name, const std::string& stored) const;
    // A check box: sent at all on a form shown again, otherwise stored.
    [[nodiscard]] bool ShownTicked(const char* name, bool stored) const;

    [[nodiscard]] ZOT_HttpPage* Page() const;

private:
    void Say(const char* styleClass, const std::string& text) const;

    ZOT_SearchWebSrv* m_web;
    tagZOT_HTTP_WEB_DATA* m_webData;
    bool m_hasRevision = false;
    uint32_t m_revision = 0;
    bool m_again = false;
    std::string m_why;
};
