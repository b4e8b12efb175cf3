// The tool pages of the header menu: the message console with saving and clearing, the online help
// and About.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/web/ZOT_WebPageParts.h"

#include <sys/stat.h>

#include <cinttypes>
#include <string>
#include <vector>

namespace {

// Builds the message console, help and About pages and hands recent log messages to other code. A
// page handler works in a fixed order: it gathers what it will show, opens the page, adds the
// header, writes the body and ends with AddPageFooter; a page that cannot be opened or headed
// returns 0. Log entries are read under the log's own mutex, and the console copies them out
// before it writes any HTML. Clearing takes two requests, a GET that asks and a POST that acts.
// GetLastLoggedId and LoggedSince belong together: the first gives a mark, the second the warnings
// and errors logged after it.
struct HelpTopic {
    uint32_t column;
    const char* title;
    const char* page;
};

constexpr HelpTopic kHelpTopics[] = {
    {1, "Trovix Server Overview", "server_overview.html"},
    {1, "Managing Search Commands", "server_commands.html"},
    {1, "File Search Reports", "server_reports.html"},
    {1, "Periodic Search Jobs", "server_periodic_jobs.html"},
    {2, "Actions and E-Mail Notifications", "server_actions.html"},
    {2, "Configuring Trovix Server", "server_configuration.html"},
    {2, "Updating Trovix Server", "server_update.html"},
};

// A message as text, its line breaks shown as such.
std::string MessageHtml(const std::string& text) {
    // Escaped before the breaks go in; the other way round the break tags would be escaped too and
    // show up as text.
    std::string html = ZOT_EscapeHtml(text);
    // The tag that replaces the line feed is four characters long, so the search resumes right
    // behind it at + 4. A break at index 5 is replaced and the next search starts at 9.
    for (size_t at = html.find('\n'); at != std::string::npos; at = html.find('\n', at + 4))
        html.replace(at, 1, "<br>");
    return html;
}

// Icon for a message level: 3, 4 and 5 have their own, and any other value gets the idle icon, so
// an unknown level still yields a valid image path. LoggedSince uses the same scale when it keeps
// level 4 and above.
const char* LevelIcon(uint32_t level) {
    switch (level) {
    case 3:
        return "resources/ready_16px.png";
    case 4:
        return "resources/warning_16px.png";
    case 5:
        return "resources/error_16px.png";
    default:
        return "resources/idle_16px.png";
    }
}

// One message of the log, copied out under its lock.
struct MessageRow {
    uint32_t level;
    // Own copies of the text, not pointers into the log: an entry may be dropped as soon as the
    // lock is released.
    std::string date, time, text;
};

// The folder as a path part: without the slashes at either end, so that "/help" and "help/" give one
// slash between host, folder and page.
std::string TrimSlashes(std::string text) {
    // The empty test comes first, as front() and back() need at least one character. A text of
    // slashes only, such as "//", ends up empty, and ShowHelp then leaves the folder out.
    while (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

#ifdef NDEBUG
constexpr const char* kBuildType = "Release";
#else
constexpr const char* kBuildType = "Debug";
#endif

} // namespace

// Shows the logged messages with the Save, Clear and Close buttons. The entries are copied first
// and formatted afterwards, so that the logging threads do not wait while the page is built.
int ZOT_SearchWebSrv::ShowMessageConsole(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = web_parts::Sid(webData);
    std::vector<MessageRow> messages;
    {
        // The logging threads append and drop the oldest entries meanwhile.
        ZOT_DebugLog* log = m_controller->GetMessageLog();
        // Held for the count and the whole walk: the list nodes and the data behind them are only
        // valid while nothing can be dropped. It is released at the end of this block, before the
        // page is opened.
        ZOT_MutexLock lock(*log->GetMutex());
        QEL_OwnedList<tagZOT_ERROR_DESCR>* list = log->GetMessageList();
        messages.reserve(list->Count());
        // Items without data are skipped, so there may be fewer rows than the list's count; the
        // code below goes by the size of the vector.
        for (auto* item = list->GetHead(); item; item = item->GetNext())
            if (const tagZOT_ERROR_DESCR* m = item->GetData())
                messages.push_back({m->level, m->date, m->time, m->message});
    }
    page->AddCssFile("resources/status.css", "all");
    if (!page->OpenPage("Message Console")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<div style='margin-top: 100px;' class='caption'>%s Message Console</div>",
                    ZOT_EscapeHtml(m_productConfig->GetProductName()).c_str());
    // The column heads sit in a table of their own, outside the div that holds the rows. The two
    // tables line up only through their widths: 28, 100 and 80 here are repeated on the first
    // message row, so change both together.
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='messages_header'>");
    page->AddString(
        "<tr><th style='padding: 0px;' width=28></th><th width='100'>Date</th><th width='80'>Time</th>"
        "<th>Message</th></tr>");
    page->AddString("</table>");
    page->AddString("<div class='messages'>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='messages'>");
    const uint32_t count = static_cast<uint32_t>(messages.size());
    // Newest first.
    for (uint32_t k = 0; k < count; ++k) {
        // The list runs from oldest to newest, so it is read from the back: with 3 messages, k =
        // 0, 1, 2 reads the indexes 2, 1, 0.
        const MessageRow& m = messages[count - 1 - k];
        const bool first = k == 0;
        // Classes for the first, last and middle rows. The first row is tested before the last, so
        // a single message gets "fr". Without messages the loop does not run and the table stays
        // empty.
        const char* rowClass = first ? "fr" : k + 1 == count ? "lr" : "mr";
        page->AddString(
            "<tr class='%s'><td style='text-align: center;'%s><img align=top src='%s'></td><td%s>%s</td>"
            "<td%s>%s</td><td>%s</td></tr>",
            rowClass, first ? " width=28" : "", LevelIcon(m.level), first ? " width=100" : "",
            ZOT_EscapeHtml(m.date).c_str(), first ? " width=80" : "", ZOT_EscapeHtml(m.time).c_str(),
            MessageHtml(m.text).c_str());
    }
    page->AddString("</table>");
    page->AddString("</div>");
    page->AddString("<div class='toolbar'>");
    page->AddString("<input type='button' value='Save' data-href='save_message_log?sid=%s'>", sid.c_str());
    page->AddString("<input type='button' value='Clear' data-href='clear_message_log?sid=%s'>", sid.c_str());
    page->AddString("<input type='button' value='Close' data-href='status?sid=%s'>", sid.c_str());
    page->AddString("</div>");
    return AddPageFooter(webData);
}

// Writes the log to a text file and shows a page with a link to it. The file is made before the
// page is opened, so a failure can still be answered with an error message instead.
int ZOT_SearchWebSrv::SaveMessageLog(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = web_parts::Sid(webData);
    const std::string name = std::string(m_productConfig->GetReportFilePrefix()) + "_message_log.txt";
    std::string served;
    // AddDownload calls the lambda with the path to write to, and its result decides whether there
    // is a download. The name to link to comes back in served, which can differ from the name
    // shown to the user.
    if (!AddDownload(
            webData, "save_message_log", name,
            [&](const std::string& path) {
                return m_controller->GetMessageLog()->SaveTextReport(path.c_str());
            },
            &served))
        return AddErrorMessage(page, 200, 1, "Cannot save message log file."), 1;
    if (!page->OpenPage(nullptr) || !AddPageHeader(webData)) return 0;
    // The served name is first escaped as a URL component and then as HTML, as it stands in a link
    // inside an attribute; the visible name needs the HTML escaping alone.
    page->AddString("<div class='info_message' style='margin-top:200px'><p>Download the message log file: <a "
                    "href='resources/%s?sid=%s'>%s</a></p><p class='message_buttons'><a class='button' "
                    "href='message_console?sid=%s'>Back</a></p></div>",
                    ZOT_EscapeHtml(ZOT_EscapeUrlComponent(served)).c_str(), sid.c_str(),
                    ZOT_EscapeHtml(name).c_str(), sid.c_str());
    return AddPageFooter(webData);
}

// Any method other than POST gets the question and leaves the log alone, so following a link
// cannot clear it. The form posts back to this same address with the token that is checked below.
int ZOT_SearchWebSrv::ClearMessageLog(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = web_parts::Sid(webData);
    if (webData->request->GetMethod() != ZOT_HTTP_METHOD_POST) {
        if (!page->OpenPage("Message Console")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<form method='POST' action='clear_message_log?sid=%s'>", sid.c_str());
        // Passed as an argument and not as the format, so a percent sign in the field's markup is
        // not read as a conversion.
        page->AddString("%s", web_parts::TokenField(this, webData).c_str());
        page->AddString("<div style='margin-top: 100px;' class='caption'>%s</div>",
                        "Clear server message log");
        page->AddString("<input type=submit value='Yes'>");
        page->AddString("<input type='button' value='No' data-href='message_console?sid=%s'>", sid.c_str());
        page->AddString("</form>");
        return AddPageFooter(webData);
    }
    // Must stay ahead of Clear: a POST without a valid token ends here with the log untouched.
    if (!CheckFormToken(webData)) return 1;
    m_controller->GetMessageLog()->Clear();
    ZOT_REPORT(3, "Clear server message log");
    return page->RedirectTo("status?sid=%s", sid.c_str());
}

int ZOT_SearchWebSrv::ShowHelp(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = web_parts::Sid(webData);
    // Host and folder come from the product configuration only, never from the request.
    const std::string host = m_productConfig->GetWebServerName();
    const std::string folder = TrimSlashes(m_productConfig->GetWebDirectory());
    page->AddCssFile("resources/status.css", "all");
    if (!page->OpenPage("Online Help")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<div class='caption' style='margin-top: 100px;'>Trovix Server Online Help</div>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='help'>");
    page->AddString("<tr>");
    // One table cell per column, each made by a full pass over kHelpTopics, which keeps the topics
    // in table order. A topic with a column other than 1 or 2 would not appear, so a third column
    // needs this bound raised too.
    for (uint32_t column = 1; column <= 2; ++column) {
        page->AddString("<td><ul class='help'>");
        for (const HelpTopic& topic : kHelpTopics) {
            if (topic.column != column) continue;
            std::string link = "http://" + host;
            if (!folder.empty()) link += "/" + folder;
            link += "/";
            link += topic.page;
            page->AddString(
                "<li><img align=top src='resources/bullet_16px.png'><a href='%s' target=\"_blank\" "
                "rel=\"noopener noreferrer\">%s</a></li>",
                ZOT_EscapeHtml(link).c_str(), ZOT_EscapeHtml(topic.title).c_str());
        }
        page->AddString("</ul></td>");
    }
    page->AddString("</tr>");
    page->AddString("</table>");
    page->AddString("<input type='button' value='Close' data-href='status?sid=%s'>", sid.c_str());
    return AddPageFooter(webData);
}

int ZOT_SearchWebSrv::ShowAbout(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = web_parts::Sid(webData);
    uint64_t resident = 0;
    // m_memoryUsage, when set, stands in for the system call. A failed call is turned into 0
    // whatever it left in resident, and 0 keeps the "NA" below.
    if (!(m_memoryUsage ? m_memoryUsage : ZOT_GetMemoryUsage)(&resident, nullptr)) resident = 0;
    char memory[64] = "NA";
    if (resident) ZOT_FormatSize(resident, memory, sizeof(memory));
    const std::string product = ZOT_EscapeHtml(m_productConfig->GetProductName());
    page->AddCssFile("resources/status.css", "all");
    if (!page->OpenPage("About")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='about'>");
    page->AddString("<tr><th>About %s</th></tr>", product.c_str());
    page->AddString("<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0>");
    page->AddString("<tr class='fr'><td>Product:</td><td>%s v%s</td></tr>", product.c_str(),
                    QEL_PRODUCT_VERSION);
    page->AddString("<tr><td>Build Date:</td><td>%s</td></tr>", kBuildDate);
    page->AddString("<tr><td>Build OS:</td><td>%s (%s)</td></tr>", "Linux (64-Bit)", kBuildType);
    page->AddString("<tr class='lr'><td>Memory Usage:</td><td>%s</td></tr>", ZOT_EscapeHtml(memory).c_str());
    page->AddString("</td></tr></table>");
    page->AddString("</table>");
    page->AddString("<div class='toolbar'>");
    page->AddString("<input type='button' value='Close' data-href='status?sid=%s'>", sid.c_str());
    page->AddString("</div>");
    return AddPageFooter(webData);
}

// Joins up to four of the latest warnings and errors logged after lastMessageId, oldest first and
// one per line. The result is empty without a controller or a log, or when nothing of that level
// was found.
std::string ZOT_SearchWebSrv::LoggedSince(uint32_t lastMessageId) {
    ZOT_DebugLog* log = m_controller ? m_controller->GetMessageLog() : nullptr;
    if (!log) return {};
    ZOT_MutexLock lock(*log->GetMutex());
    // Relies on ids that rise by one per message. Being unsigned, the difference also holds when
    // the id has wrapped past zero.
    const uint32_t added = log->GetLastMessageId() - lastMessageId;
    QEL_OwnedList<tagZOT_ERROR_DESCR>* list = log->GetMessageList();
    const uint32_t count = list->Count();
    uint32_t position = 0;
    std::vector<std::string> lines;
    for (auto* item = list->GetHead(); item; item = item->GetNext(), ++position) {
        const tagZOT_ERROR_DESCR* m = item->GetData();
        // New entries are at the tail, so the old ones are passed over by position: with 10
        // entries and 3 added, positions 0 to 6 are skipped and 7 to 9 are looked at. Levels below
        // 4 are left out.
        if (!m || added > count || position < count - added || m->level < 4) continue;
        lines.emplace_back(m->message);
    }
    // The last few say the most: a failed start logs its cause, then that it failed.
    const size_t keep = 4;
    std::string text;
    // With 6 lines the loop starts at 2 and takes the last four; with four or fewer it starts at
    // 0. The test keeps the unsigned subtraction from going below zero.
    for (size_t k = lines.size() > keep ? lines.size() - keep : 0; k < lines.size(); ++k)
        text += (text.empty() ? "" : "\n") + lines[k];
    return text;
}

// The mark to take before an operation and to give to LoggedSince afterwards; 0 without a
// controller or a log.
uint32_t ZOT_SearchWebSrv::GetLastLoggedId() {
    ZOT_DebugLog* log = m_controller ? m_controller->GetMessageLog() : nullptr;
    return log ? log->GetLastMessageId() : 0;
}
