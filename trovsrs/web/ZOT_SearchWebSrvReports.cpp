// The report pages of the web interface: the report list with its filter, deletion, the properties of a
// report, its export as a web task, and the task's page and status.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_FormText.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportDisplay.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/web/ZOT_WebPageParts.h"
#include "trovsrs/web/ZOT_WebTaskReport.h"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Serves three purposes here: the report part of the filter key for the list itself, the value
// that clears a command's last report, and a task id before a real one is known.
constexpr uint32_t kNoId = 0xFFFFFFFF;
// Compared with the posted filter value and with the option names filled in by the index, so the
// text must be the same in all three places.
constexpr const char* kShowAll = "Show All";

// What a list row shows of an index record (records never leave the store's lock).
struct ReportRow {
    // Holds its own copies of the strings, so a row stays usable after WithIndex has returned and
    // the index record has changed or gone.
    uint32_t id = 0;
    std::string label, date, time, title;
    uint32_t results = 0;
    uint64_t space = 0;
};

// Must run inside WithIndex, because info refers to a live index record. The returned row no
// longer depends on it.
ReportRow RowOf(const ZOT_SearchReportInfo& info) {
    ReportRow row;
    row.id = info.GetReportId();
    row.label = info.GetLabel();
    row.date = info.GetDate();
    row.time = info.GetTime();
    row.title = info.GetReportTitle();
    row.results = info.GetResultCount();
    row.space = info.GetResultSpace();
    return row;
}

// The position class of row index of count rows.
const char* RowClass(size_t index, size_t count) {
    // The single row is tested first, as it is both first and last. With count 3 the rows get
    // "fr", "nr" and "lr". Count 0 never comes here, because callers loop over rows that exist.
    if (count == 1) return "qvr";
    if (index == 0) return "fr";
    return index + 1 == count ? "lr" : "nr";
}

// The result is a temporary, so c_str() on it holds only until the end of the full expression.
// That is enough for one AddString call; a value used over several calls, such as the session id,
// is kept in a named string.
std::string Html(std::string_view text) {
    return ZOT_EscapeHtml(text);
}

// A command name, host or folder list in its one spelling, shortened without cutting an escape.
std::string ShortName(const std::string& text, uint32_t maxChars) {
    // Callers shorten first and escape for HTML afterwards. The other way round, the cut could
    // fall inside an entity such as &amp; and the limit would count markup instead of shown
    // characters.
    return ZOT_ShortShownName(text, maxChars);
}

// Turns a byte count into display text by way of a fixed buffer. The buffer starts empty, and its
// size is passed on to the formatter.
std::string SizeText(uint64_t bytes) {
    char text[64] = "";
    ZOT_FormatSize(bytes, text, sizeof(text));
    return text;
}

// The matching index records of the mode, oldest first.
std::vector<ReportRow> FilterRows(ZOT_SearchReportManager* manager, uint32_t mode, int filterOn,
                                  uint32_t field, const char* value) {
    // The lambda builds plain rows while the index is held and returns them by value. The list of
    // pointers is local to it, so no record pointer gets out.
    return manager->WithIndex([&](ZOT_SearchReportIndex& index) {
        std::vector<ReportRow> rows;
        ZOT_List<ZOT_SearchReportInfo*> list;
        index.FilterReports(mode, filterOn, field, ZOT_REPORT_MATCH_CONTAINS, value, &list);
        for (auto* item = list.GetHead(); item; item = item->GetNext())
            if (item->GetData()) rows.push_back(RowOf(*item->GetData()));
        return rows;
    });
}

// The matching records on one page of the list, newest first; *pager gets the count of them all.
std::vector<ReportRow> FilterPage(ZOT_SearchReportManager* manager, uint32_t mode, int filterOn,
                                  uint32_t field, const char* value, web_parts::ListPage* pager) {
    // Does the same filtering as FilterRows but copies only the rows of one page, so a long index
    // costs a pass over pointers and not a copy of each record's strings.
    return manager->WithIndex([&](ZOT_SearchReportIndex& index) {
        ZOT_List<ZOT_SearchReportInfo*> list;
        index.FilterReports(mode, filterOn, field, ZOT_REPORT_MATCH_CONTAINS, value, &list);
        std::vector<const ZOT_SearchReportInfo*> found;
        for (auto* item = list.GetHead(); item; item = item->GetNext())
            if (item->GetData()) found.push_back(item->GetData());
        // Must come before from and to are used: only here does the pager learn how many records
        // match, and the two bounds below depend on that.
        pager->Fit(found.size());
        std::vector<ReportRow> rows;
        rows.reserve(pager->to - pager->from);
        // The index gives the oldest first, so the position is counted back from the end. With 45
        // matches, from 20 and to 40, the loop copies found[24] down to found[5].
        for (size_t k = pager->from; k < pager->to; ++k)
            rows.push_back(RowOf(*found[found.size() - 1 - k]));
        return rows;
    });
}

// "1, 2, 3": ids as a message names them, the first few of a long list and how many more.
std::string IdsText(const std::vector<uint32_t>& ids) {
    // Keeps a message short when hundreds of reports are concerned. For 23 ids the text names the
    // first 20 and ends with " and 3 more".
    constexpr size_t kNamed = 20;
    std::string text;
    for (size_t k = 0; k < ids.size() && k < kNamed; ++k)
        text += (text.empty() ? "" : ", ") + std::to_string(ids[k]);
    if (ids.size() > kNamed) text += " and " + std::to_string(ids.size() - kNamed) + " more";
    return text;
}

// The ids a delete confirmation named, each with the mark it had then ("id:mark id:mark"); false when
// the text is not that or names an id twice.
bool ParseNamedReports(const std::string& text, std::vector<uint32_t>* ids, std::vector<std::string>* marks) {
    // Remembers the ids met so far, since a report named twice would be deleted twice by the
    // caller.
    std::set<uint32_t> seen;
    size_t at = 0;
    while (at < text.size()) {
        // find gives npos for the last entry, which has no space after it, and min turns that into
        // the end of the text. For "12:a 7:b" the first entry ends at 4 and the second at 8.
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view one(text.data() + at, end - at);
        // The first colon separates id and mark, so a mark may contain further colons but no
        // space, as a space ends the entry.
        const size_t colon = one.find(':');
        // An id needs one to ten digits and a mark at least one character. Two spaces in a row
        // give an empty entry without a colon and are refused here. The limit of ten digits also
        // keeps the sum below from overflowing 64 bits.
        if (colon == 0 || colon == std::string_view::npos || colon > 10 || colon + 1 == one.size())
            return false;
        uint64_t id = 0;
        for (char c : one.substr(0, colon)) {
            if (c < '0' || c > '9') return false;
            id = id * 10 + static_cast<uint64_t>(c - '0');
        }
        // Ten digits can reach 9999999999, more than a report id holds, so the range is checked
        // before the cast. The insert reports a repeated id through its second member.
        if (id > UINT32_MAX || !seen.insert(static_cast<uint32_t>(id)).second) return false;
        // ids and marks grow together, so entry k of one belongs to entry k of the other. When a
        // later entry is bad, the earlier ones remain in both, and callers must go by the return
        // value.
        ids->push_back(static_cast<uint32_t>(id));
        marks->emplace_back(one.substr(colon + 1));
        at = end + 1;
    }
    // Empty text also ends up here with nothing added, so a caller that needs at least one report
    // has to test for that itself.
    return true;
}

// Guards the field code, which arrives as a free number from the form or from a stored filter. A
// field added to the selection box in ViewReports must be added here as well, or it falls back to
// the label.
bool IsIndexField(uint32_t field) {
    return field == ZOT_REPORT_FILTER_LABEL || field == ZOT_REPORT_FILTER_HOST ||
           field == ZOT_REPORT_FILTER_DATE || field == ZOT_REPORT_FILTER_INPUTS;
}

} // namespace

// ---- The report list ----------------------------------------------------------------------------------

int ZOT_SearchWebSrv::ViewReports(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_HttpRequest* request = webData->request;
    // These defaults stand when a field is missing from the request: local reports, filter by
    // command, no filter active.
    uint32_t mode = 0, field = ZOT_REPORT_FILTER_LABEL, submitMode = 0;
    int filterOn = 0;
    std::string value;
    // The list's filter is this session's own, kept under "no report" of the reports mode.
    const std::string session = webData->sessionId;
    if (request->GetMethod() == ZOT_HTTP_METHOD_POST) {
        // Only the view changes: no token (the list changes nothing).
        ZOT_ConfigObj* form = request->GetPostData();
        // The codes match the data-submit-mode values written further down: 1 for a new source, 2
        // for a new filter field, 3 for a chosen value and 4 for Delete All.
        form->GetField("submit_mode", &submitMode);
        form->GetField("reports_mode", &mode);
        form->GetField("filter_mode", &field);
        form->GetField("filter_value", &value);
        // An option stands for the value it was shown for, whatever its bytes.
        if (mode <= 1 && IsIndexField(field) && value != kShowAll) {
            // The page sends the shown form of a name, which can differ from the name itself. The
            // options are therefore built again and the one whose shown form equals the posted
            // text gives back the real name to filter by. Without a match the text is used as
            // posted.
            ZOT_ConfigObj values("FilterValues");
            m_reportManager->WithIndex([&](ZOT_SearchReportIndex& index) {
                return index.FillFilterValues(mode, field, &values, 1);
            });
            for (uint32_t k = 0; k < values.GetFieldCount(); ++k) {
                ZOT_Field* option = nullptr;
                if (values.GetFieldByIndex(k, &option) && option &&
                    ZOT_ShownName(option->GetName()) == value) {
                    value = option->GetName();
                    break;
                }
            }
        }
        // Choosing "Show All" is how the user turns the filter off, so that value stores an
        // inactive filter.
        if (submitMode == 3) filterOn = value != kShowAll ? 1 : 0;
        if (submitMode == 4) {
            // The list the button was pressed on must be of the source its ids name now.
            std::string source;
            // The hidden source field carries the mark the page was drawn with. If the reports now
            // come from somewhere else, the same filter could select quite different reports, so
            // the request stops before any confirmation is built.
            form->GetField("source", &source);
            if (source != m_reportManager->GetSourceMark(mode))
                return AddErrorMessage(page, 200, 1,
                                       "Cannot delete reports: the report data source has changed since the "
                                       "list was shown; nothing was deleted."),
                       1;
            // Passes on the filter from the form and not the stored one, so the confirmation
            // covers what was selected when the button was pressed.
            return ConfirmDeleteReports(webData, mode, value != kShowAll ? 1 : 0, field, value.c_str());
        }
        // After a change of source or field the old value belongs to another set of options, so it
        // is dropped and the new view starts unfiltered.
        if (submitMode != 3) value.clear();
        if (mode > 1) mode = 0;
        if (!IsIndexField(field)) field = ZOT_REPORT_FILTER_LABEL;
        // The field is stored even when no filter is active, so that the selection box still shows
        // the user's choice after the redirect.
        ZOT_WebReportFilters::Filter kept;
        kept.mode = field;
        kept.active = filterOn;
        if (filterOn) kept.selected.emplace_back(value);
        // The last argument lets the filter store ask whether another session is still open. The
        // key holds the mode, so local and database lists each keep their own filter.
        m_reportFilters.Set(
            session, ZOT_WebReportFilters::Key(mode, kNoId), kept,
            [this](const std::string& other) { return m_sessions.IsOpen(other.c_str()) != 0; });
        // Answered with the page itself, so that Back and reload never post the form again.
        return page->RedirectTo("view_reports?sid=%s&rm=%" PRIu32, webData->sessionId, mode);
    }
    webData->urlParams->GetField("rm", &mode);
    // An unknown source in the address is treated as the local one, and this has to happen before
    // the mode becomes part of the filter key.
    if (mode > 1) mode = 0;
    const ZOT_WebReportFilters::Filter kept =
        m_reportFilters.Get(session, ZOT_WebReportFilters::Key(mode, kNoId));
    // DEFAULT_MODE means no field was stored for this key, and field then keeps the label it was
    // set to at the top.
    if (kept.mode != ZOT_WebReportFilters::DEFAULT_MODE) field = kept.mode;
    if (kept.active && !kept.selected.empty()) {
        filterOn = 1;
        value = kept.selected.front();
    }
    if (!IsIndexField(field)) field = ZOT_REPORT_FILTER_LABEL;

    // Filled for the stored field, because the options of the value box have to belong to the
    // field shown selected beside it.
    ZOT_ConfigObj values("FilterValues");
    m_reportManager->WithIndex(
        [&](ZOT_SearchReportIndex& index) { return index.FillFilterValues(mode, field, &values, 1); });
    // Takes the wished page from the request. How many pages there are is settled only in
    // FilterPage, which fits the pager to the number of matches.
    web_parts::ListPage pager = web_parts::ReadListPage(webData, LIST_PAGE_ROWS, LIST_PAGE_SIZES);
    const std::vector<ReportRow> rows =
        FilterPage(m_reportManager, mode, filterOn, field, value.c_str(), &pager);
    // Stays 0 for local reports, which also suppresses the note about left out rows below the
    // list.
    size_t leftOut = 0;
    if (mode == 1)
        leftOut = m_reportManager->WithIndex(
            [](ZOT_SearchReportIndex& index) { return index.GetSqlLeftOut().size(); });

    if (!page->OpenPage("File Search Reports")) return 0;
    if (!AddPageHeader(webData)) return 0;
    const std::string sid = Html(webData->sessionId);
    // Points into sid, so sid must stay unchanged for as long as s is used, which is to the end of
    // the method.
    const char* s = sid.c_str();
    // Uses the pager's count, which covers the matches on all pages, and not the number of rows
    // drawn on this one.
    if (filterOn)
        page->AddString(
            "<div class='caption'>File Search Reports - Filter Active - %zu Report%s Selected</div>",
            pager.count, pager.count == 1 ? "" : "s");
    else
        page->AddString("<div class='caption'>File Search Reports</div>");
    // The column titles are a table of their own above the table of rows, so the two line up only
    // while both give the same columns the same widths.
    page->AddString("<table border=0 cellpadding=0 cellspacing=0 class='reports_header'><tr>"
                    "<th width=40>ID</th><th>Command</th><th width=80>Date</th><th width=80>Time</th>"
                    "<th width=80>Results</th><th width=92>Space</th><th width=96>Tools</th></tr></table>");
    page->AddString("<div class='reports'><table border=0 cellpadding=0 cellspacing=0 class='reports'>");
    // Newest first.
    for (size_t k = 0; k < rows.size(); ++k) {
        const ReportRow& row = rows[k];
        const bool first = k == 0;
        // Gives the width attribute for the first row only. One row with widths is enough to set
        // the columns of the whole table, and the others stay short.
        const auto w = [first](const char* width) {
            return first ? std::string(" width=") + width : std::string();
        };
        page->AddString("<tr class='%s'>", RowClass(k, rows.size()));
        // The id is padded to four digits for display, so 7 reads 0007, while the link carries the
        // plain number. The link also carries rm, because the same id can stand for different
        // reports in the two sources.
        page->AddString("<td%s><a class='nf' href='view_report?sid=%s&rid=%" PRIu32 "&rm=%" PRIu32
                        "'>%.4" PRIu32 "</a></td>",
                        w("40").c_str(), s, row.id, mode, row.id);
        page->AddString("<td>%s</td>", Html(ShortName(row.label, 48)).c_str());
        page->AddString("<td%s>%s</td><td%s>%s</td>", w("80").c_str(), Html(row.date).c_str(),
                        w("80").c_str(), Html(row.time).c_str());
        page->AddString("<td%s>%" PRIu32 "</td><td%s>%s</td>", w("80").c_str(), row.results, w("92").c_str(),
                        Html(SizeText(row.space)).c_str());
        page->AddString("<td%s class='tools'>", w("80").c_str());
        page->AddString("<a href='save_report?sid=%s&rid=%" PRIu32 "&rm=%" PRIu32
                        "' title='Save Report'><img src='resources/save_16px.png'></a>",
                        s, row.id, mode);
        page->AddString("<a href='report_details?sid=%s&rid=%" PRIu32 "&rm=%" PRIu32
                        "' title='Report Properties'><img src='resources/details_16px.png'></a>",
                        s, row.id, mode);
        page->AddString("<a href='delete_report?sid=%s&rid=%" PRIu32 "&rm=%" PRIu32
                        "' title='Delete Report'><img src='resources/delete_16px.png'></a>",
                        s, row.id, mode);
        page->AddString("</td></tr>");
    }
    page->AddString("</table></div>");
    // Built from the escaped session id, since the pager writes its links from this address.
    const std::string self = "view_reports?sid=" + sid + "&rm=" + std::to_string(mode);
    web_parts::AddPager(page, self.c_str(), "Reports", pager, LIST_PAGE_SIZES, RESULTS_PAGER_RADIUS);
    // Rows no report of ours can be are not offered as another report: the user is told they are there.
    if (leftOut)
        page->AddString(
            "<p class='form_note'>%zu database row%s left out: %s report id that does not fit (the "
            "message log names %s).</p>",
            leftOut, leftOut == 1 ? "" : "s", leftOut == 1 ? "its" : "their", leftOut == 1 ? "it" : "them");

    // The token ties the form to this session. The local buffer is wiped as soon as the page has
    // its copy, so the value does not linger on the stack.
    char token[260] = "";
    BuildPostToken(webData, token, sizeof(token), nullptr);
    page->AddString("<div class='toolbar'><form method='POST' action='view_reports?sid=%s'>", s);
    page->AddString("<input type=hidden name='token' value='%s'>", token);
    OPENSSL_cleanse(token, sizeof(token));
    page->AddString("<input type=hidden name='submit_mode' value='0'>");
    // Comes back as "source" when Delete All is pressed and is compared there with the mark of
    // that moment.
    page->AddString("<input type=hidden name='source' value='%s'>",
                    Html(m_reportManager->GetSourceMark(mode)).c_str());
    page->AddString("<select name='reports_mode' class='view_reports_mode' data-submit-mode='1'>");
    page->AddString("<option value='0'%s>Local Reports</option>", mode == 0 ? " selected" : "");
    page->AddString("<option value='1'%s>SQL Database</option></select>", mode == 1 ? " selected" : "");
    page->AddString("<select name='filter_mode' class='reports_filter_mode' data-submit-mode='2'>");
    // The codes are those IsIndexField accepts, and the order is that of the options in the box.
    static const std::pair<uint32_t, const char*> kFields[] = {{ZOT_REPORT_FILTER_LABEL, "Filter By Command"},
                                                               {ZOT_REPORT_FILTER_HOST, "Filter By Host"},
                                                               {ZOT_REPORT_FILTER_DATE, "Filter By Date"},
                                                               {ZOT_REPORT_FILTER_INPUTS, "Filter By Dirs"}};
    for (const auto& [code, text] : kFields)
        page->AddString("<option value='%" PRIu32 "'%s>%s</option>", code, code == field ? " selected" : "",
                        text);
    page->AddString("</select>");
    page->AddString("<select name='filter_value' class='reports_filter_value' data-submit-mode='3'>");
    for (uint32_t k = 0; k < values.GetFieldCount(); ++k) {
        ZOT_Field* option = nullptr;
        if (!values.GetFieldByIndex(k, &option) || !option) continue;
        const std::string name = option->GetName();
        // Both sides are real names here, as the post turned the shown text back before storing
        // it. Without an active filter the "Show All" option is the selected one.
        const bool selected = filterOn ? name == value : name == kShowAll;
        // The value attribute holds the full shown name, which the post needs to find the option
        // again. Only the visible text is cut to 32 characters, so two names that look alike when
        // cut still post different values.
        page->AddString("<option value='%s'%s>%s</option>", Html(ZOT_ShownName(name)).c_str(),
                        selected ? " selected" : "", Html(ShortName(name, 32)).c_str());
    }
    page->AddString("</select>");
    page->AddString("<input type='button' value='Delete All' data-submit-mode='4'>");
    page->AddString("<input type='button' value='Close' data-href='status?sid=%s'>", s);
    page->AddString("</form></div>");
    return AddPageFooter(webData);
}

// Reached from ViewReports for Delete All. It deletes nothing itself: it writes a form that names
// each matching report with its mark, and DeleteReports compares those marks before it acts.
int ZOT_SearchWebSrv::ConfirmDeleteReports(tagZOT_HTTP_WEB_DATA* webData, uint32_t mode, int filterOn,
                                           uint32_t field, const char* value) {
    ZOT_HttpPage* page = webData->response->GetPage();
    // Takes all matches without paging, so the confirmation also covers reports on pages the user
    // did not open.
    const std::vector<ReportRow> rows = FilterRows(m_reportManager, mode, filterOn, field, value);
    // What each id names now (the data source and the report's rows for the database): the click deletes
    // only the reports this confirmation named, never others that the ids name by then.
    std::vector<uint32_t> ids;
    for (const ReportRow& row : rows)
        ids.push_back(row.id);
    // The marks come back in the order of ids, and the loop below pairs them by position.
    const std::vector<std::string> marks = m_reportManager->GetReportMarks(mode, ids);
    std::string named;
    std::vector<uint32_t> unread;
    for (size_t k = 0; k < ids.size(); ++k) {
        // An empty mark means the report could not be read for its mark. ParseNamedReports would
        // also refuse an entry without one.
        if (marks[k].empty()) unread.push_back(ids[k]);
        // Writes the form that ParseNamedReports reads. Ids 12 and 15 with marks a and b become
        // "12:a 15:b".
        named += (named.empty() ? "" : " ") + std::to_string(ids[k]) + ":" + marks[k];
    }
    // One unreadable report stops the whole confirmation, so the user is not asked about a set
    // that could not be deleted as named.
    if (!unread.empty())
        return AddErrorMessage(page, 200, 1, "Cannot access report%s - %s", unread.size() == 1 ? "" : "s",
                               IdsText(unread).c_str()),
               1;
    if (!page->OpenPage("Delete Reports")) return 0;
    if (!AddPageHeader(webData)) return 0;
    // An empty selection gets a page with a warning and no form, so there is nothing to submit.
    if (rows.empty()) {
        AddWarningMessage(page, 200, 1, "No reports to delete.");
        return AddPageFooter(webData);
    }
    const std::string sid = Html(webData->sessionId);
    char token[260] = "";
    BuildPostToken(webData, token, sizeof(token), nullptr);
    page->AddString("<form method='POST' action='delete_reports?sid=%s'>", sid.c_str());
    page->AddString("<input type=hidden name='token' value='%s'>", token);
    OPENSSL_cleanse(token, sizeof(token));
    // The ids mean nothing without their source, so the mode goes along with them as a field of
    // the form.
    page->AddString("<input type=hidden name='reports_mode' value='%" PRIu32 "'>", mode);
    page->AddString("<input type=hidden name='reports' value='%s'>", Html(named).c_str());
    page->AddString("<div class='error_message' style='margin-top: 200px;'><p>Are you sure you would like to "
                    "delete the %zu selected report%s?</p>",
                    rows.size(), rows.size() == 1 ? "" : "s");
    page->AddString("<p class='message_buttons'><input type=submit value='Yes'>"
                    "<input type='button' value='No' data-back='1'></p></div></form>");
    return AddPageFooter(webData);
}

// Clears the last report id of every command whose last report is one of ids (mode 0 reports only).
static void ForgetLastReports(ZOT_SearchConfigUser* user, const std::set<uint32_t>& ids) {
    // The user configuration is locked first and its command list second. Code that needs both
    // should keep that order to avoid a deadlock.
    ZOT_MutexLock owner(*user->GetMutex());
    ZOT_SearchCommandList* commands = user->GetCommandList();
    ZOT_MutexLock list(*commands->GetMutex());
    for (auto* item = commands->GetHead(); item; item = item->GetNext()) {
        ZOT_SearchCommand* command = item->GetData();
        if (command && ids.count(command->GetLastReportId())) command->SetLastReportId(kNoId);
    }
}

// Carries out what ConfirmDeleteReports asked. The steps go from method to token, to the parsed
// names, to the comparison of marks, and only then to deletion, so a refusal at any of these
// checks leaves every report in place.
int ZOT_SearchWebSrv::DeleteReports(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_HttpRequest* request = webData->request;
    if (request->GetMethod() != ZOT_HTTP_METHOD_POST)
        return AddErrorMessage(page, 200, 1,
                               "ZOT_SearchWebSrv::DeleteReports: Invalid HTTP request method - %" PRIu32,
                               static_cast<uint32_t>(request->GetMethod())),
               1;
    ZOT_ConfigObj* form = request->GetPostData();
    // Checked before the posted fields are read, so a form without a valid token has no effect.
    if (!CheckFormToken(webData)) return 1;
    uint32_t mode = 0;
    std::string namedText;
    form->GetField("reports_mode", &mode);
    form->GetField("reports", &namedText);
    if (mode > 1) mode = 0;
    std::vector<uint32_t> rows;
    std::vector<std::string> named;
    // The second test is needed because empty text parses successfully and yields no ids.
    if (!ParseNamedReports(namedText, &rows, &named) || rows.empty())
        return AddErrorMessage(page, 200, 1, "No reports to delete."), 1;
    // Every report the confirmation named, as it named it, or none of them goes.
    const std::vector<std::string> marks = m_reportManager->GetReportMarks(mode, rows);
    std::vector<uint32_t> changed;
    // A report that can no longer be read counts as changed. If the form said "12:a 15:b" and the
    // marks are now a and c, changed holds 15 and neither report is deleted.
    for (size_t k = 0; k < rows.size(); ++k)
        if (marks[k].empty() || marks[k] != named[k]) changed.push_back(rows[k]);
    // Only the message uses this list, and sorted ids are easier to find in it.
    std::sort(changed.begin(), changed.end());
    if (!changed.empty())
        return AddErrorMessage(
                   page, 200, 1,
                   changed.size() == 1
                       ? "Cannot delete report - %s: the report of this id has changed since the "
                         "confirmation named it (another report data source, or the report stored "
                         "anew); nothing was deleted."
                       : "Cannot delete reports - %s: the reports of these ids have changed since "
                         "the confirmation named them (another report data source, or the reports "
                         "stored anew); nothing was deleted.",
                   IdsText(changed).c_str()),
               1;
    // Starts as success because only the deletion that saves the index may change it. With three
    // local reports the save flag is 0, 0 and 1; for database reports it stays 0.
    int saved = 1;
    uint32_t error = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        // Mode 0: the last deletion saves the index once for all.
        const int save = mode == 0 && k + 1 == rows.size() ? 1 : 0;
        const int done = m_reportManager->DeleteReport(mode, rows[k], save, &error);
        if (save) saved = done;
    }
    // Returns before the commands are touched, so their last report ids stay as they are when the
    // index could not be saved. If no error code was set, the general index failure supplies the
    // text.
    if (!saved)
        return AddErrorMessage(
                   page, 200, 1, "ZOT_SearchWebSrv::DeleteReports: cannot save report index: %s",
                   ZOT_SearchReportManager::GetStoreFailureText(error ? error : ZOT_REPORT_ERR_INDEX)
                       .c_str()),
               1;
    // Only reports that are gone stop being their commands' last ones.
    if (mode == 0) ForgetLastReports(m_userConfig, std::set<uint32_t>(rows.begin(), rows.end()));
    return page->RedirectTo("view_reports?sid=%s&rm=%" PRIu32, webData->sessionId, mode);
}

// One address serves both steps: a plain request shows the confirmation with the report's mark in
// the form, and a post compares that mark and deletes. Lookup and mark are done first because both
// steps need them.
int ZOT_SearchWebSrv::DeleteReport(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_HttpRequest* request = webData->request;
    uint32_t reportId = 0, mode = 0;
    webData->urlParams->GetField("rm", &mode);
    ZOT_SearchReportInfo info;
    // A mode above 1 is refused here and not turned into local, since the same id there could be a
    // different report. When rid is missing, the message shows the initial 0.
    if (!webData->urlParams->GetField("rid", &reportId) || mode > 1 ||
        !m_reportManager->GetReportInfo(mode, reportId, &info))
        return AddErrorMessage(page, 200, 1, "Invalid report ID - %" PRIu32, reportId), 1;
    const std::string sid = Html(webData->sessionId);
    // What the id names now (the data source and the report's rows for the database): the click deletes
    // only the report the confirmation named, never another that the id names by then.
    const std::string mark = m_reportManager->GetReportMark(mode, reportId);
    if (request->GetMethod() != ZOT_HTTP_METHOD_POST) {
        // Without a mark the post could not tell whether the report is still the same, so no
        // confirmation is offered.
        if (mark.empty())
            return AddErrorMessage(page, 200, 1, "Cannot access report - %" PRIu32, reportId), 1;
        if (!page->OpenPage("Delete Report")) return 0;
        if (!AddPageHeader(webData)) return 0;
        char token[260] = "";
        BuildPostToken(webData, token, sizeof(token), nullptr);
        page->AddString("<form method='POST' action='delete_report?sid=%s&rid=%" PRIu32 "&rm=%" PRIu32 "'>",
                        sid.c_str(), reportId, mode);
        page->AddString("<input type=hidden name='token' value='%s'>", token);
        // Returned as "report" by the post and compared with a freshly read mark.
        page->AddString("<input type=hidden name='report' value='%s'>", Html(mark).c_str());
        OPENSSL_cleanse(token, sizeof(token));
        // Named as the list shows it, so the user sees which report goes before it goes.
        page->AddString(
            "<div class='error_message' style='margin-top: 200px;'><p>Are you sure you would like "
            "to delete report %.4" PRIu32 " (%s, %s %s)?</p>",
            reportId, Html(ShortName(info.GetLabel(), 48)).c_str(), Html(info.GetDate()).c_str(),
            Html(info.GetTime()).c_str());
        page->AddString("<p class='message_buttons'><input type=submit value='Yes'>"
                        "<input type='button' value='No' data-back='1'></p></div></form>");
        return AddPageFooter(webData);
    }
    if (!CheckFormToken(webData)) return 1;
    // Stays empty when the form or its field is missing, and then cannot equal a real mark, so
    // nothing is deleted.
    char named[260] = "";
    if (ZOT_ConfigObj* form = request->GetPostData()) form->GetField("report", named, sizeof(named));
    // The test for an empty mark is needed as well: an unreadable report and a missing field would
    // both be empty and would otherwise compare as equal.
    if (mark.empty() || mark != named)
        return AddErrorMessage(
                   page, 200, 1,
                   "Cannot delete report - %" PRIu32
                   ": the report of this id has changed since the confirmation named it "
                   "(another report data source, or the report stored anew); nothing was deleted.",
                   reportId),
               1;
    uint32_t error = 0;
    // The third argument asks for the index to be saved at once, as no further deletion follows.
    if (!m_reportManager->DeleteReport(mode, reportId, 1, &error)) {
        // The store's reason is added to the message only when it gave one.
        if (error)
            return AddErrorMessage(page, 200, 1, "Cannot delete report - %" PRIu32 ": %s", reportId,
                                   ZOT_SearchReportManager::GetStoreFailureText(error).c_str()),
                   1;
        return AddErrorMessage(page, 200, 1, "Cannot delete report - %" PRIu32, reportId), 1;
    }
    if (mode == 0) ForgetLastReports(m_userConfig, {reportId});
    return page->RedirectTo("view_reports?sid=%s&rm=%" PRIu32, webData->sessionId, mode);
}

// Lists the stored properties of one report. It copies them out under the report's lock first and
// writes the page afterwards, so the lock is not held while HTML is built.
int ZOT_SearchWebSrv::ReportDetails(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    uint32_t reportId = 0, mode = 0;
    webData->urlParams->GetField("rm", &mode);
    if (!webData->urlParams->GetField("rid", &reportId))
        return AddErrorMessage(page, 200, 1, "Report ID is missing - %" PRIu32, reportId), 1;
    // An id the index does not know is the user's mistake, not a fault of the server: 404, nothing logged.
    if (mode == 0 && !m_reportManager->IsReportExists(0, reportId))
        return webData->response->SetStatus(404),
               AddErrorMessage(page, 200, 1, "%s",
                               ZOT_SearchReportManager::GetAccessFailureText(reportId, 0).c_str()),
               1;
    // A shared handle that keeps the report alive while its fields are read, even if others let go
    // of it meanwhile.
    ZOT_SearchReportManager::ReportPtr report;
    uint32_t error = 0;
    std::string reason;
    // On failure the reason comes back as ready text for the user. A null report is treated as a
    // failure too, as it is used without a test below.
    if (!m_reportManager->GetReport(mode, reportId, &report, &error, &reason) || !report)
        return AddErrorMessage(page, 200, 1, "%s", reason.c_str()), 1;
    // The property list is read under the report's lock, as pages change the shared report under it.
    std::vector<std::pair<std::string, std::string>> fields;
    m_reportManager->WithReport(reportId, [&] {
        const ZOT_ConfigObj* results = report->GetResults();
        for (uint32_t k = 0; k < results->GetFieldCount(); ++k) {
            ZOT_Field* field = nullptr;
            // A field without a value is listed with an empty one, because a string cannot be
            // built from a null pointer.
            if (results->GetFieldByIndex(k, &field) && field)
                fields.emplace_back(field->GetName(), field->GetValue() ? field->GetValue() : "");
        }
        return 0;
    });
    if (!page->OpenPage("Report Properties")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<div class='caption'>Report Properties</div>");
    page->AddString("<table border=0 cellpadding=0 cellspacing=0 class='results'>"
                    "<tr><th width=120>Property</th><th>Value</th></tr>");
    // Names and values pass through ZOT_ShownName before they are escaped, so unusual bytes in
    // them reach the page in a displayable form.
    for (const auto& [name, value] : fields)
        page->AddString("<tr><td>%s</td><td>%s</td></tr>", Html(ZOT_ShownName(name)).c_str(),
                        Html(ZOT_ShownName(value)).c_str());
    page->AddString("</table><div class='toolbar'><input type='button' value='Close' data-back='1'></div>");
    return AddPageFooter(webData);
}

// ---- Export -------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::SaveReport(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    ZOT_HttpRequest* request = webData->request;
    uint32_t reportId = 0, mode = 0;
    if (!webData->urlParams->GetField("rid", &reportId))
        return AddErrorMessage(page, 200, 1, "Report ID is missing - %" PRIu32, reportId), 1;
    webData->urlParams->GetField("rm", &mode);
    ZOT_SearchReportInfo info;
    if (mode > 1 || !m_reportManager->GetReportInfo(mode, reportId, &info))
        return AddErrorMessage(page, 200, 1, "Cannot access report - %" PRIu32, reportId), 1;
    const std::string sid = Html(webData->sessionId);

    if (request->GetMethod() != ZOT_HTTP_METHOD_POST) {
        if (!page->OpenPage("Save Report")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<div class='caption'>Save Report</div>");
        char token[260] = "";
        BuildPostToken(webData, token, sizeof(token), nullptr);
        page->AddString("<form method='POST' action='save_report?sid=%s&rid=%" PRIu32 "&rm=%" PRIu32 "'>",
                        sid.c_str(), reportId, mode);
        page->AddString("<input type=hidden name='token' value='%s'>", token);
        OPENSSL_cleanse(token, sizeof(token));
        page->AddString("<table border=0 cellpadding=0 cellspacing=0 class='save_report'>");
        page->AddString("<tr><td>Report Format:</td><td><select name='report_format' class='report_format'>");
        // Listed in the order the user sees, so PDF is what the browser selects first. Each code
        // must also be in kExtensions below, or the post would refuse the choice.
        static const std::pair<uint32_t, const char*> kFormats[] = {
            {6, "PDF Report"},  {0, "HTML Report"}, {9, "Excel Report"}, {14, "JSON Report"},
            {1, "Text Report"}, {2, "CSV Report"},  {5, "XML Report"}};
        for (const auto& [code, text] : kFormats)
            page->AddString("<option value='%" PRIu32 "'>%s</option>", code, text);
        // Offered for local reports only, as a database report is already there. The post checks
        // this again, since a form can send any code.
        if (mode == 0) page->AddString("<option value='4'>SQL Database</option>");
        page->AddString("</select></td></tr>");
        // The title is shown in a form that ZOT_FormTakeBack can match to the original when it
        // comes back unchanged.
        page->AddString(
            "<tr><td>Report Title:</td><td><input type='text' name='report_title' class='report_title' "
            "value='%s'></td></tr></table>",
            Html(ZOT_FormShown(info.GetReportTitle())).c_str());
        page->AddString("<div class='toolbar'><input type=submit value='Save'>"
                        "<input type='button' value='Cancel' data-back='1'></div></form>");
        return AddPageFooter(webData);
    }

    ZOT_ConfigObj* form = request->GetPostData();
    if (!CheckFormToken(webData)) return 1;
    std::string title;
    // Tested before the conversion below, so an empty title is refused as the user sent it.
    if (!form->GetField("report_title", &title) || title.empty())
        return AddErrorMessage(page, 200, 1, "Cannot get report title."), 1;
    // Sent back as shown, the title is the report's own, whatever its bytes; one typed is taken whole or
    // refused, never cut.
    title = ZOT_FormTakeBack(title, info.GetReportTitle());
    // Measured after the title was taken back, so the limit applies to the bytes that will be
    // stored and not to their shown form.
    if (title.size() > 259)
        return AddErrorMessage(page, 200, 1, "The report title is too long (at most 259 bytes)."), 1;
    uint32_t format = 0;
    if (!form->GetField("report_format", &format))
        return AddErrorMessage(page, 200, 1, "Cannot get report format."), 1;
    // The setting is copied under the configuration's mutex and judged after the lock is released,
    // so no page is written while it is held.
    if (format == 4) {
        int enabled = 0;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            enabled = m_userConfig->GetEnableOdbc();
        }
        if (!enabled) return AddErrorMessage(page, 200, 1, "The SQL Database is not configured."), 1;
    }
    static const std::pair<uint32_t, const char*> kExtensions[] = {{0, "html"}, {1, "txt"},  {2, "csv"},
                                                                   {3, "qvr"},  {4, "sql"},  {5, "xml"},
                                                                   {6, "pdf"},  {9, "xlsx"}, {14, "json"}};
    // Stays null when the code is not in the table, and that is what makes an unknown format an
    // error.
    const char* extension = nullptr;
    for (const auto& [code, ext] : kExtensions)
        if (code == format) extension = ext;
    if (!extension) return AddErrorMessage(page, 200, 1, "Invalid report format - %" PRIu32, format), 1;
    // The database export stores the local report only.
    if (format == 4 && mode != 0)
        return AddErrorMessage(page, 200, 1, "Invalid report format - %" PRIu32, format), 1;

    tagZOT_DATE date{};
    tagZOT_TIME time{};
    ZOT_ConvertAbsTime(ZOT_GetAbsTime(), &date, &time);
    // Made of report id, day and time, each padded with zeros. The time 14:07:09 becomes 140709,
    // so names of one report sort in the order of export. The extension is added later, after the
    // stem has been normalized.
    char stem[260] = "";
    snprintf(stem, sizeof(stem),
             "trovix_report_%" PRIu32 "_%.4" PRIu32 "%.2" PRIu32 "%.2" PRIu32 "_%.2" PRIu32 "%.2" PRIu32
             "%.2" PRIu32,
             reportId, date.year, date.month, date.day, time.hour, time.minute, time.second);
    ZOT_NormalizeFileName(stem);

    // A filtered results page exports what it shows to this session: the export takes its rules now.
    uint32_t filterFlag = 0;
    // Lives on the stack until the method ends, so SetFilterRules has to take what it needs from
    // it before then.
    ZOT_SearchRuleList filterRules(m_userConfig);
    // The key holds the report's own id here, unlike the list's filter, which is kept under kNoId.
    // Database reports and the database export go without a filter.
    if (mode == 0 && format != 4 &&
        BuildViewFilter(m_reportFilters.Get(webData->sessionId, ZOT_WebReportFilters::Key(mode, reportId)),
                        &filterRules))
        filterFlag = 1;

    ZOT_WebTask* task = nullptr;
    if (!AddWebTask(format == 4 ? ZOT_WEB_TASK_SAVE_DATABASE_REPORT : ZOT_WEB_TASK_SAVE_REPORT_FILE, &task) ||
        !task)
        return AddErrorMessage(page, 200, 1, "Cannot add save report task."), 1;
    // ViewWebTask and GetWebTaskStatus find a task only for its owner, so without this the
    // redirect below would lead to an error page.
    task->SetOwner(webData->sessionId);
    // Copied before the task list is entered, so the configuration's mutex is not held together
    // with the list here.
    std::string folder;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        folder = m_userConfig->GetReportsDirectory();
    }
    // Choosing the name and setting it on the task happen in one call, so the next export finds
    // the name among the taken ones even before the file exists.
    const int started = WithWebTasks([&](ZOT_List<ZOT_WebTask*>& tasks) {
        // Two exports in one second would share the name: the later one takes "_2", "_3", ...
        std::set<std::string> taken;
        for (auto* item = tasks.GetHead(); item; item = item->GetNext())
            if (auto* other = dynamic_cast<ZOT_WebTaskReport*>(item->GetData()))
                taken.insert(other->GetFileName());
        std::string name;
        // If the plain name and "_2" are taken, the export becomes "_3". The search ends at
        // "_999"; without a free name, name stays empty and the task is marked failed.
        for (uint32_t n = 1; n < 1000; ++n) {
            const std::string candidate =
                std::string(stem) + (n == 1 ? "" : "_" + std::to_string(n)) + "." + extension;
            struct stat st;
            // Both tests are needed: taken knows the names of exports whose files are not written
            // yet, and lstat knows files of tasks no longer listed. lstat does not follow links,
            // so even a link to nothing counts as taken.
            if (!taken.count(candidate) && lstat((folder + "/" + candidate).c_str(), &st) != 0) {
                name = candidate;
                break;
            }
        }
        // The cast holds because AddWebTask creates only objects of this class.
        auto* report = static_cast<ZOT_WebTaskReport*>(task);
        report->SetReportId(reportId);
        report->SetReportsMode(mode);
        report->SetFileName(name.c_str());
        report->SetReportTitle(title.c_str());
        report->SetFormat(format);
        report->SetFilterFlag(filterFlag);
        // A failed copy of the rules clears the name and so ends as a failed task. Going on would
        // export all results where the user saw a filtered page.
        if (filterFlag && !report->SetFilterRules(&filterRules)) name.clear();
        if (name.empty()) {
            report->SetTaskStatus(ZOT_WEB_TASK_FAILED);
            return 0;
        }
        return report->StartProcess();
    });
    if (!started) return AddErrorMessage(page, 200, 1, "Cannot start save report task."), 1;
    return page->RedirectTo("wtask?sid=%s&wt=%" PRIu32, webData->sessionId, task->GetId());
}

// Makes room in the task list, creates the task and appends it. The list keeps ownership: the
// pointer handed back is valid only while the task is listed, and a later call may remove it once
// it is no longer pending.
int ZOT_SearchWebSrv::AddWebTask(uint32_t type, ZOT_WebTask** task) {
    if (task) *task = nullptr;
    ZOT_MutexLock lock(m_webTaskLock);
    // Finished tasks go, oldest first, while more than five are listed; idle and running ones stay, and
    // do not hold back the finished ones behind them.
    for (auto* item = m_webTasks.GetHead(); item && m_webTasks.Count() > 5;) {
        // Fetched first, because the item no longer exists after DeleteListItem.
        auto* next = item->GetNext();
        ZOT_WebTask* listed = item->GetData();
        // Entries without a task are removed like finished ones, so they do not take up room.
        if (!listed || !listed->IsPending()) {
            m_webTasks.DeleteListItem(item);
            if (listed) listed->Destroy();
        }
        item = next;
    }
    if (type > ZOT_WEB_TASK_LOAD_DATABASE_REPORT) {
        ZOT_REPORT(5, "ZOT_SearchWebSrv::AddWebTask: invalid web task type - %" PRIu32, type);
        return 0;
    }
    auto* created =
        new (std::nothrow) ZOT_WebTaskReport(m_productConfig, m_userConfig, m_params, m_controller, type);
    // Covers both a failed allocation, which nothrow reports as null, and an object that did not
    // set itself up. Deleting a null pointer is harmless, so one branch serves both.
    if (!created || created->IsValid() != 1) {
        ZOT_REPORT(5, "ZOT_SearchWebSrv::AddWebTask: cannot create ZOT_WebTaskReport object");
        delete created;
        return 0;
    }
    uint32_t id = kNoId;
    // Until this succeeds the task belongs to this method and is deleted here on failure.
    if (!m_webTasks.AddItemToTail(created, &id)) {
        ZOT_REPORT(5, "ZOT_SearchWebSrv::AddWebTask: cannot create ZOT_WebTaskReport object");
        delete created;
        return 0;
    }
    // The id is assigned by the list, so the task can learn it only after it was added. The task
    // page is later asked for by this number.
    created->SetId(id);
    if (task) *task = created;
    return 1;
}

// ---- The task page and its status ----------------------------------------------------------------------

namespace {

// The status text and link of the task, the link of a report file carrying the session.
void TaskStatus(ZOT_WebTask* task, const char* sessionId, std::string* text, std::string* link) {
    // Must be called with the task list locked, as both callers do, because the task could
    // otherwise be removed during the call.
    char statusText[ZOT_WebTask::TEXT_SIZE] = "";
    char statusLink[ZOT_WebTask::TEXT_SIZE] = "";
    task->GetStatus(statusText, statusLink);
    *text = statusText;
    *link = statusLink;
    // rfind with position 0 tests only the beginning of the link. "reports/a.pdf" becomes
    // "reports/a.pdf?sid=" plus the session id, while other links and an empty one stay as they
    // are. Nothing is escaped here, so the callers escape the result for HTML or XML.
    if (link->rfind("reports/", 0) == 0) *link += std::string("?sid=") + sessionId;
}

} // namespace

int ZOT_SearchWebSrv::ViewWebTask(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    uint32_t taskId = kNoId;
    webData->urlParams->GetField("wt", &taskId);
    // Held to the end of the method, because task points into the list and AddWebTask, which takes
    // the same lock, may destroy a finished task.
    ZOT_MutexLock lock(m_webTaskLock);
    ZOT_WebTask* task = nullptr;
    // Another session's export is not this one's to see.
    for (auto* item = m_webTasks.GetHead(); item; item = item->GetNext())
        if (item->GetId() == taskId && item->GetData() && item->GetData()->IsOwnedBy(webData->sessionId))
            task = item->GetData();
    // An unknown id and a task of another session get the same message, so the answer does not
    // tell whether such a task exists.
    if (!task) return AddErrorMessage(page, 200, 1, "Invalid web task ID - %" PRIu32, taskId), 1;
    char title[ZOT_WebTask::TEXT_SIZE] = "";
    task->GetTitle(title, sizeof(title));
    std::string text, link;
    TaskStatus(task, webData->sessionId, &text, &link);
    // Text and link are escaped one by one and then joined, which keeps the anchor's own markup
    // intact.
    const std::string cell =
        link.empty() ? Html(text) : "<a href='" + Html(link) + "'>" + Html(text) + "</a>";
    page->AddScript("resources/wtask.js", "text/javascript");
    if (!page->OpenPage(title)) return 0;
    if (!AddPageHeader(webData)) return 0;
    // The element carries the session and task id, the two values GetWebTaskStatus needs to find
    // this task again.
    page->AddString("<div style='margin-top: 100px;' class='caption' id='wtask_status' sid='%s' wt='%" PRIu32
                    "'>%s</div>",
                    Html(webData->sessionId).c_str(), taskId, Html(title).c_str());
    page->AddString("<div class='wtask'><p id='status_string'>%s</p>", cell.c_str());
    // Pending is tested first, so a task still at work shows the active image whatever its status
    // code is. After that, anything not failed counts as completed.
    const char* image = task->IsPending()                              ? "job_active.gif"
                        : task->GetTaskStatus() == ZOT_WEB_TASK_FAILED ? "job_failed.png"
                                                                       : "job_completed.png";
    page->AddString("<center><img align=top id='status_image' src='resources/%s'></center></div>", image);
    const uint32_t buttons = task->GetButtonCount(webData);
    if (buttons > 0) {
        page->AddString("<div class='toolbar'>");
        for (uint32_t k = 0; k < buttons; ++k) {
            char label[ZOT_WebTask::TEXT_SIZE] = "";
            char target[ZOT_WebTask::TEXT_SIZE] = "";
            // A button the task does not supply for this index is left out, and the others still
            // appear.
            if (task->GetButton(webData, k, label, target))
                page->AddString("<input type='button' value='%s' data-href='%s'>", Html(label).c_str(),
                                Html(target).c_str());
        }
        page->AddString("</div>");
    }
    return AddPageFooter(webData);
}

// Answers with the task's current state as XML. Unlike ViewWebTask it holds the lock only while
// the values are copied, and builds the reply from the copies.
int ZOT_SearchWebSrv::GetWebTaskStatus(tagZOT_HTTP_WEB_DATA* webData) {
    uint32_t taskId = kNoId;
    webData->urlParams->GetField("wt", &taskId);
    std::string text, link;
    uint32_t status = 0;
    {
        ZOT_MutexLock lock(m_webTaskLock);
        ZOT_WebTask* task = nullptr;
        for (auto* item = m_webTasks.GetHead(); item; item = item->GetNext())
            if (item->GetId() == taskId && item->GetData() && item->GetData()->IsOwnedBy(webData->sessionId))
                task = item->GetData();
        // Returns 0 without a reply body, where the page version writes an error message.
        if (!task) return 0;
        // The status first: a text read after it is never older than the code.
        status = task->GetTaskStatus();
        TaskStatus(task, webData->sessionId, &text, &link);
    }
    // The link goes into an attribute and the text into the element's content. Both are escaped,
    // since titles or failure texts may contain characters that would break the XML.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wtask stime=\"" +
                      ZOT_EscapeXml(NowText()) + "\" wt=\"" + std::to_string(taskId) + "\" status=\"" +
                      std::to_string(status) + "\" slink=\"" + ZOT_EscapeXml(link) + "\">" +
                      ZOT_EscapeXml(text) + "</wtask>\n";
    ZOT_HttpResponse* response = webData->response;
    response->SetBodyKind(ZOT_HTTP_BODY_DATA);
    response->GetData()->SetContentType("text/xml");
    response->SetXmlReply(1);
    return response->GetData()->SetData(xml.data(), static_cast<uint32_t>(xml.size()));
}
