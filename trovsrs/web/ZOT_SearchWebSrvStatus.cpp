// The status home page, its XML poll, the page of one command and its XML poll.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/command/QEL_Command.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/agent/ZOT_SearchStatusSnapshot.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/web/ZOT_WebPageParts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using web_parts::CommandView;

namespace {

constexpr const char* kStatusPageStyle = "resources/status.css";

std::string Size(uint64_t bytes) {
    char text[64] = "";
    ZOT_FormatSize(bytes, text, sizeof(text));
    return text;
}

// The chip class of a status: the name of its icon ("resources/ready_16px.png" -> "ready").
std::string ChipClass(const char* icon) {
    std::string name(icon);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // The folder is cut off first, so an underscore in a folder name cannot end the class. For
    // "resources/ready_16px.png" the slash is at 9, the first 10 characters go, and the underscore
    // at 5 leaves "ready". A name without an underscore is returned whole, extension included.
    const size_t cut = name.find('_');
    return cut == std::string::npos ? name : name.substr(0, cut);
}

// The status cell: a chip with the status text, and for a running search a moving bar.
std::string StatusCell(const tagZOT_WEB_COMMAND_STATUS& status) {
    std::string cell =
        "<span class='chip " + ChipClass(status.icon) + "'>" + ZOT_EscapeHtml(status.statusText) + "</span>";
    if (status.status == 11) cell += "<span class='progress'></span>";
    return cell;
}

// Status rows with holes for the session id, which each request fills in.
class RowsText {
public:
    explicit RowsText(ZOT_WebStatusRows::Rows* rows) : m_rows(rows) {}
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        ZOT_AppendFormatV(m_rows->html, format, args);
        va_end(args);
    }
    // Writes nothing: it notes the offset at which the session id belongs, the current end of the
    // text. As the text only grows, the offsets in sidAt are in ascending order, which the binary
    // search in AddRows needs.
    void Sid() { m_rows->sidAt.push_back(m_rows->html.size()); }

private:
    ZOT_WebStatusRows::Rows* m_rows;
};

// One row of the status page's command list. The widths are the table's columns': any row may be the
// first of a page.
void AddStatusRow(RowsText& out, const CommandView& view, uint32_t index, uint32_t count) {
    const tagZOT_WEB_COMMAND_STATUS& status = view.status;
    const uint32_t id = view.id;
    // Names and folders in their one spelling: two that are not UTF-8 never read alike.
    const std::string name = ZOT_EscapeHtml(ZOT_ShortShownName(view.name, 40));
    out.Add("<tr cid='%" PRIu32 "' class='%s'><td style='text-align: center;'><img align=top src='%s'></td>",
            id, web_parts::RowClass(index, count, "fr", "nr"), status.icon);
    // Each link is written in two parts around a hole: the first ends with "sid=" and the second
    // starts with "&cid=". Sid must be called exactly between them, or the id lands inside other
    // text. A row has four holes: the name, start or stop, edit and delete.
    out.Add("<td><a class='nf' href='command?sid=");
    out.Sid();
    out.Add("&cid=%" PRIu32 "'>%s</a></td>", id, name.c_str());
    out.Add("<td>%s</td>", ZOT_EscapeHtml(ZOT_ShownName(view.inputs)).c_str());
    out.Add("<td>%s</td>", StatusCell(status).c_str());
    out.Add("<td>%" PRIu32 "</td><td>%s</td><td>%" PRIu32 "</td><td>", status.results,
            Size(status.resultsSize).c_str(), status.errors);
    // The active flag picks the link's target here and its title and picture below, so the two
    // tests must agree: an active command offers Stop, any other offers Start.
    out.Add("<a class='nf' href='%s_command?sid=", status.active ? "stop" : "start");
    out.Sid();
    if (status.active)
        out.Add("&cid=%" PRIu32 "' id='ctrl_%" PRIu32
                "'><img title='Stop Command' align=top src='resources/stop_16px.png'></a>",
                id, id);
    else
        out.Add("&cid=%" PRIu32 "' id='ctrl_%" PRIu32
                "'><img title='Start Command' align=top src='resources/start_16px.png'></a>",
                id, id);
    out.Add("<a href='edit_command?sid=");
    out.Sid();
    out.Add("&cid=%" PRIu32 "&mode=%" PRIu32
            "'><img title='Edit Command' align=top src='resources/options_16px.png'></a>",
            id, 0u);
    out.Add("<a href='delete_command?sid=");
    out.Sid();
    out.Add("&cid=%" PRIu32 "'><img title='Delete Command' align=top src='resources/delete_16px.png'></a>",
            id);
    out.Add("</td></tr>");
}

// One command of the poll's reply.
void AddCommandXml(std::string& xml, const CommandView& view) {
    const tagZOT_WEB_COMMAND_STATUS& status = view.status;
    // The name is not shortened here, while the HTML row has it cut to 40. files and space hold
    // the count and size of the results, not the totals scanned. No session id appears, so this
    // text is the same for every session and needs no holes.
    ZOT_AppendFormat(xml,
                     "<command id=\"%" PRIu32 "\" name=\"%s\" tid=\"%" PRIu32 "\" tstatus=\"%" PRIu32
                     "\" icon=\"%s\" files=\"%" PRIu32 "\" space=\"%s\" errors=\"%" PRIu32 "\">%s</command>",
                     view.id, ZOT_EscapeXml(ZOT_ShownName(view.name)).c_str(), status.taskId, status.status,
                     ZOT_EscapeXml(status.icon).c_str(), status.results,
                     ZOT_EscapeXml(Size(status.resultsSize)).c_str(), status.errors,
                     ZOT_EscapeXml(status.statusText).c_str());
}

// The rows [first, last) with the session id in their holes.
void AddRows(ZOT_HttpPage* page, const ZOT_WebStatusRows::Rows& rows, const std::string& sid, size_t first,
             size_t last) {
    // The text is copied in slices, from one hole to the next, with sid after each. With rowAt {0,
    // 100, 200} and sidAt {30, 60, 130, 160}, rows [1, 2) start at 100 and end at 200: the search
    // lands on 130, and the output is 100 to 130, sid, 130 to 160, sid, 160 to 200.
    const std::string_view html(rows.html);
    size_t from = rows.rowAt[first];
    // rowAt has one entry more than there are rows, so last may equal the row count. Neither index
    // is checked here; both must come from a fitted ListPage.
    const size_t end = rows.rowAt[last];
    for (auto hole = std::lower_bound(rows.sidAt.begin(), rows.sidAt.end(), from);
         hole != rows.sidAt.end() && *hole < end; ++hole) {
        page->AddMarkup(html.substr(from, *hole - from));
        page->AddMarkup(sid);
        from = *hole;
    }
    page->AddMarkup(html.substr(from, end - from));
}

// The page of the command list the address asks for. *asked: whether it named one.
web_parts::ListPage CommandsPage(const tagZOT_HTTP_WEB_DATA* webData, const ZOT_WebStatusRows::Rows& rows,
                                 bool* asked) {
    web_parts::ListPage list = web_parts::ReadListPage(webData, ZOT_SearchWebSrv::LIST_PAGE_ROWS,
                                                       ZOT_SearchWebSrv::LIST_PAGE_SIZES, asked);
    // rowAt holds the start of each row plus the end of the last, so the row count is its size
    // less one; the test for empty keeps the unsigned subtraction from wrapping. Callers index the
    // offsets with list.from and list.to without checking them, so Fit must come before the list
    // is returned.
    list.Fit(rows.rowAt.empty() ? 0 : rows.rowAt.size() - 1);
    return list;
}

// One command as the status pages show it: while a change that may touch the commands is being saved,
// as it was saved (a command the change adds is not there yet, a renamed one has its old name) with its
// figures live. 0 when there is none.
int ReadShownCommand(ZOT_SearchWebSrv* web, ZOT_SearchServices* services, ZOT_SearchConfigUser* config,
                     uint32_t id, uint32_t inputLimit, CommandView* view) {
    ZOT_SearchStatusSnapshot* snapshot = services->GetStatusSnapshot();
    snapshot->Listen();
    {
        // The mutex is held for this block only: it is released before savedRead is made below, so
        // the wait for a save does not happen with this lock still held.
        ZOT_MutexLock owner(*config->GetMutex());
        bool wait = false;
        const ZOT_SearchStatusSnapshot::SavedCommands saved = snapshot->GetSavedCommands(&wait);
        // Three cases: neither wait nor a saved copy means the live command can be read under the
        // mutex; a saved copy is searched below; wait without a copy falls through to the read
        // after the save.
        if (!wait && !saved) return web_parts::ReadCommand(web, config, id, inputLimit, view);
        if (saved) {
            const auto found =
                std::find_if(saved->begin(), saved->end(),
                             [id](const ZOT_SearchStatusSnapshot::SavedCommand& c) { return c.id == id; });
            if (found == saved->end()) return 0;
            ZOT_SearchCommand* live = nullptr;
            // One the change deletes: its page waits for the save (below).
            if (config->GetCommandList()->GetCommand(id, &live) && live) {
                // The name and inputs come from the copy and the status from the live command.
                // inputLimit has no effect on this path, since the copy's inputs are already text.
                view->id = id;
                view->name = found->name;
                char text[260] = "";
                ZOT_BuildShortName(found->name.c_str(), 40, text, sizeof(text));
                view->shortName = text;
                view->inputs = found->inputs;
                return web->GetCommandStatus(live, &view->status);
            }
        }
    }
    ZOT_ConfigSavedRead savedRead(config);
    return web_parts::ReadCommand(web, config, id, inputLimit, view);
}

} // namespace

// Works in two phases. Under the locks it copies what the rows need into views and notes the
// release counts in stamp; then, with the locks released, it turns the views into HTML and XML and
// hands both to m_statusRows with the stamp. Formatting many rows therefore keeps no other thread
// from the command or task list.
ZOT_WebStatusRows::Kept ZOT_SearchWebSrv::BuildStatusRows() {
    // The lock-free values first, each release count last in its hold: a change that any of them misses
    // moves one of them after the rows were read.
    ZOT_WebStatusRows::Stamp stamp = m_statusRows.Read();
    auto rows = std::make_shared<ZOT_WebStatusRows::Rows>();
    std::vector<CommandView> views;
    // Runs parallel to views: entry k is the report to read for views[k], or 0xFFFFFFFF when its
    // task was found and no report is needed.
    std::vector<uint32_t> reportIds;
    ZOT_SearchStatusSnapshot* snapshot = m_controller->GetStatusSnapshot();
    snapshot->Listen();
    bool fromSaved = false;
    // While a change that may touch the commands is being saved, the commands as saved (with their
    // figures live); false when nothing was copied of them.
    auto read = [&](bool waited) {
        // The locks nest in one order: configuration, command list, task list. Code that takes
        // more than one of them must keep to it, or two threads can block each other.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        bool wait = false;
        const ZOT_SearchStatusSnapshot::SavedCommands saved =
            waited ? nullptr : snapshot->GetSavedCommands(&wait);
        // Leaves before rows, views or reportIds are touched, so the second pass starts with empty
        // ones. That pass does not ask for a copy, so it cannot end here.
        if (wait) return false;
        fromSaved = saved != nullptr;
        ZOT_SearchCommandList* list = m_userConfig->GetCommandList();
        {
            ZOT_MutexLock listLock(*list->GetMutex());
            rows->commandsStatus = list->GetCommandsStatus();
            rows->count = saved ? static_cast<uint32_t>(saved->size()) : list->Count();
            views.reserve(rows->count);
            // The statuses are all read in one hold of the task list, so the rows show the tasks
            // at the same moment.
            m_taskManager->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
                if (saved) {
                    for (const ZOT_SearchStatusSnapshot::SavedCommand& command : *saved) {
                        CommandView& view = views.emplace_back();
                        view.id = command.id;
                        view.name = command.name;
                        char text[260] = "";
                        ZOT_BuildShortName(command.name.c_str(), 40, text, sizeof(text));
                        view.shortName = text;
                        view.inputs = command.inputs;
                        // A command the change deletes shows as it was.
                        ZOT_SearchCommand* live = nullptr;
                        const bool there = list->GetCommand(command.id, &live) && live;
                        // A live command gives its own last task, which may be newer than the
                        // copy; only one that is gone falls back on the id saved with it.
                        const bool found = ReadTaskStatus(
                            tasks, there ? live->GetLastTaskId() : command.lastTaskId, &view.status);
                        // A found task stores 0xFFFFFFFF; without one, a command still in the list
                        // stores its own last report, and a deleted one the report id from the
                        // copy.
                        reportIds.push_back(found   ? 0xFFFFFFFF
                                            : there ? live->GetLastReportId()
                                                    : command.lastReportId);
                    }
                } else {
                    for (auto* item = list->GetHead(); item; item = item->GetNext()) {
                        const ZOT_SearchCommand* command = item->GetData();
                        if (!command) continue;
                        CommandView& view = views.emplace_back();
                        view.id = item->GetId();
                        view.name = command->GetName();
                        char text[260] = "";
                        ZOT_BuildShortName(command->GetName(), 40, text, sizeof(text));
                        view.shortName = text;
                        QEL_Command::BuildInputDescription(command->GetInputs(), 20, text, sizeof(text));
                        view.inputs = text;
                        const bool found = ReadTaskStatus(tasks, command->GetLastTaskId(), &view.status);
                        reportIds.push_back(found ? 0xFFFFFFFF : command->GetLastReportId());
                    }
                }
                // Taken while the tasks are still held. Read after the hold, the count could
                // include a change by another thread that the rows do not show, and the stamp
                // would then pass for current.
                stamp.SetTaskListReleases(m_taskManager->GetTaskListReleases());
                return 0;
            });
            stamp.SetListReleases(list->GetMutex()->GetReleaseCount());
        }
        // Runs after the command and task lists are released but still under the configuration
        // mutex. Commands without a task get their figures from the last report, through the id
        // noted above.
        for (size_t k = 0; k < views.size(); ++k)
            if (views[k].status.taskId == ZOT_TASK_NO_ID) ReadIdleStatus(reportIds[k], &views[k].status);
        stamp.SetConfigReleases(m_userConfig->GetMutex()->GetReleaseCount());
        return true;
    };
    if (!read(false)) {
        ZOT_ConfigSavedRead savedRead(m_userConfig);
        read(true);
    }
    bool live = false;
    // Counted from views and not taken from rows->count, since items without a command were
    // skipped above.
    const uint32_t count = static_cast<uint32_t>(views.size());
    RowsText html(rows.get());
    // Room for every row at once: growing a string of megabytes step by step copied it over and over.
    rows->html.reserve(1024u * count);
    rows->xml.reserve(200u * count);
    rows->rowAt.reserve(count + 1);
    rows->xmlAt.reserve(count + 1);
    for (uint32_t index = 0; index < count; ++index) {
        live = live || views[index].status.active;
        // The offset is noted before the row is written, and the end once more after the loop, so
        // row k is the text from entry k to entry k + 1. Three rows give four entries; an empty
        // list gives the single entry 0.
        rows->rowAt.push_back(rows->html.size());
        rows->xmlAt.push_back(rows->xml.size());
        AddStatusRow(html, views[index], index, count);
        AddCommandXml(rows->xml, views[index]);
    }
    rows->rowAt.push_back(rows->html.size());
    rows->xmlAt.push_back(rows->xml.size());
    // Rows of what was saved stand only while the change is under way.
    m_statusRows.Keep(rows, stamp, live || fromSaved);
    return rows;
}

ZOT_WebStatusRows::Kept ZOT_SearchWebSrv::GetStatusRows() {
    // The pointer is fetched once and then tested: asking twice could give rows at the test and
    // none at the return.
    ZOT_WebStatusRows::Kept rows = m_statusRows.GetKept();
    return rows ? rows : BuildStatusRows();
}

int ZOT_SearchWebSrv::ShowStatus(tagZOT_HTTP_WEB_DATA* webData) {
    const ZOT_WebStatusRows::Kept rows = GetStatusRows();
    return ShowStatusPage(webData, *rows);
}

int ZOT_SearchWebSrv::GetCommandsXml(tagZOT_HTTP_WEB_DATA* webData) {
    const ZOT_WebStatusRows::Kept rows = GetStatusRows();
    return CommandsXmlReply(webData, *rows);
}

int ZOT_SearchWebSrv::ShowStatusPage(tagZOT_HTTP_WEB_DATA* webData, const ZOT_WebStatusRows::Rows& rows) {
    ZOT_HttpPage* page = webData->response->GetPage();
    // The route takes a session: the session id is always there.
    const std::string sid = web_parts::Sid(webData);
    const char* s = sid.c_str();
    page->AddCssFile(kStatusPageStyle, "all");
    page->AddScript("resources/commands.js", "text/javascript");
    if (!page->OpenPage(nullptr)) return 0;
    if (!AddPageHeader(webData)) return 0;
    const web_parts::ListPage list = CommandsPage(webData, rows, nullptr);
    // The page's poll asks for the same page: what it shows, and how many pages there are.
    page->AddString("<div style='margin-top: 100px;' class='caption' id='commands_status' cstatus='%" PRIu32
                    "' sid='%s' ccount='%" PRIu32 "' cpage='%" PRIu32 "' cpages='%" PRIu32 "' crows='%" PRIu32
                    "'>%s Status</div>",
                    rows.commandsStatus, s, rows.count, list.number, list.Pages(), list.rows,
                    ZOT_EscapeHtml(m_productConfig->GetProductName()).c_str());
    // With no commands there is no table and no pager, but the toolbar below still appears, so a
    // first command can be added.
    if (rows.html.empty()) {
        AddInfoMessage(page, 20, 0, "No file search commands configured.");
    } else {
        // The headings are a table of their own above the list, so the columns are tied together
        // only by widths given twice: here and in the colgroup below. Changing one calls for a
        // look at the other.
        page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='commands_header'>");
        page->AddString(
            "<tr><th style='padding: 0px;' width=28></th><th>Command</th><th width=140>Directories</th>"
            "<th width=100>Status</th><th width=80>Results</th><th width=100>Disk Space</th>"
            "<th width=60>Errors</th><th width=80>Tools</th></tr>");
        page->AddString("</table>");
        page->AddString("<div class='commands'>");
        page->AddString(
            "<table border=0 padding=0 cellpadding=0 cellspacing=0 class='commands' id='commands_table'>"
            "<colgroup><col width=28><col><col width=140><col width=100><col width=80><col width=100>"
            "<col width=60><col width=64></colgroup>");
        AddRows(page, rows, sid, list.from, list.to);
        page->AddString("</table>");
        page->AddString("</div>");
        web_parts::AddPager(page, ("status?sid=" + sid).c_str(), "Commands", list, LIST_PAGE_SIZES,
                            RESULTS_PAGER_RADIUS);
    }
    page->AddString("<div class='toolbar'>");
    page->AddString("<input type='button' value='Search' data-href='search?sid=%s'>", s);
    page->AddString("<input type='button' value='Add Command' data-href='add_command?sid=%s'>", s);
    page->AddString("<input type='button' value='Schedule' data-href='periodic_jobs?sid=%s&ref=status'>", s);
    page->AddString("<input type='button' value='Reports' data-href='view_reports?sid=%s'>", s);
    page->AddString("<input type='button' value='Start All' data-href='start_all_commands?sid=%s'>", s);
    page->AddString("<input type='button' value='Stop All' data-href='stop_all_commands?sid=%s'>", s);
    page->AddString("</div>");
    return AddPageFooter(webData);
}

int ZOT_SearchWebSrv::CommandsXmlReply(tagZOT_HTTP_WEB_DATA* webData, const ZOT_WebStatusRows::Rows& rows) {
    std::string attributes;
    // ccount is the number of all commands, also when the reply holds only one page of them.
    ZOT_AppendFormat(attributes, " ccount=\"%" PRIu32 "\" cstatus=\"%" PRIu32 "\"", rows.count,
                     rows.commandsStatus);
    bool asked = false;
    const web_parts::ListPage list = CommandsPage(webData, rows, &asked);
    // Without "page" or "rows": every command, as before there were pages.
    if (!asked) return SetXmlReply(webData, "commands", rows.xml, attributes);
    ZOT_AppendFormat(attributes, " page=\"%" PRIu32 "\" pages=\"%" PRIu32 "\" rows=\"%" PRIu32 "\"",
                     list.number, list.Pages(), list.rows);
    const std::string_view xml(rows.xml);
    // xmlAt is laid out like rowAt, so a page is one slice. With xmlAt {0, 180, 370, 540}, a list
    // from 1 to 3 gives 180 and 540, a slice of 360 characters holding the second and third
    // command.
    const size_t from = rows.xmlAt.empty() ? 0 : rows.xmlAt[list.from];
    const size_t to = rows.xmlAt.empty() ? 0 : rows.xmlAt[list.to];
    return SetXmlReply(webData, "commands", xml.substr(from, to - from), attributes);
}

int ZOT_SearchWebSrv::ShowCommand(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    uint32_t shown = 0;
    const uint32_t id = web_parts::ReadCommandId(webData, &shown);
    CommandView view;
    // The comma makes the method return 1 once the message is added, whatever AddErrorMessage
    // returns.
    if (!ReadShownCommand(this, m_controller, m_userConfig, id, 20, &view))
        return AddErrorMessage(page, 200, 1, "Invalid command ID - %" PRIu32, shown), 1;
    const tagZOT_WEB_COMMAND_STATUS& status = view.status;
    page->AddCssFile(kStatusPageStyle, "all");
    page->AddScript("resources/command_status.js", "text/javascript");
    if (!page->OpenPage(view.name.c_str())) return 0;
    if (!AddPageHeader(webData)) return 0;
    const std::string sid = web_parts::Sid(webData);
    const char* s = sid.c_str();
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='command_status'>");
    page->AddString("<tr><th>%s</th></tr>", ZOT_EscapeHtml(view.shortName).c_str());
    page->AddString("<tr><td>");
    // AddString reads its text as a printf format, so the percent sign of the width is passed as a
    // character argument.
    page->AddString("<table id='command' border=0 padding=0 cellpadding=0 cellspacing=0 width=100%c "
                    "class='command_status_data' cid='%" PRIu32 "'>",
                    '%', id);
    page->AddString("<tr><td>");
    page->AddString("<table id='status' border=0 padding=0 cellpadding=0 cellspacing=0 width=100%c>", '%');
    page->AddString("<tr><td width=100>Status:</td><td>%s</td></tr>", StatusCell(status).c_str());
    page->AddString("<tr><td>Total Files:</td><td>%" PRIu32 "</td></tr>", status.totalFiles);
    // The captions trovix and the reports use for the two sizes.
    page->AddString("<tr><td>Total Space:</td><td>%s</td></tr>", Size(status.totalSpace).c_str());
    page->AddString("<tr><td>Results:</td><td>%" PRIu32 "</td></tr>", status.results);
    page->AddString("<tr><td>Results Size:</td><td>%s</td></tr>", Size(status.resultsSize).c_str());
    page->AddString("<tr><td>Errors:</td><td>%" PRIu32 "</td></tr>", status.errors);
    page->AddString("</table></td>");
    // Only 11 and 14 have a picture of their own; every other code, such as 10 for idle, gets
    // trovix_64px.png.
    const char* picture = status.status == 11   ? "active_64px.gif"
                          : status.status == 14 ? "pending_64px.gif"
                                                : "trovix_64px.png";
    page->AddString("<td width=100><center><img id='command_picture' src='resources/%s'></center></td>",
                    picture);
    page->AddString("</tr></table>");
    page->AddString("</td></tr></table>");
    page->AddString("<div class='toolbar'>");
    // Start and Stop are both offered whatever the state, while a row of the list shows just the
    // one that fits.
    page->AddString("<input type='button' value='Start' data-href='start_command?sid=%s&cid=%" PRIu32 "'>", s,
                    id);
    page->AddString("<input type='button' value='Stop' data-href='stop_command?sid=%s&cid=%" PRIu32 "'>", s,
                    id);
    page->AddString("<input type='button' value='View Results' data-href='command_results?sid=%s&cid=%" PRIu32
                    "'>",
                    s, id);
    page->AddString("<input type='button' value='Errors' data-href='command_errors?sid=%s&cid=%" PRIu32 "'>",
                    s, id);
    page->AddString("<input type='button' value='Close' data-href='status?sid=%s'>", s);
    page->AddString("</div>");
    return AddPageFooter(webData);
}

int ZOT_SearchWebSrv::GetCommandStatusXml(tagZOT_HTTP_WEB_DATA* webData) {
    const uint32_t id = web_parts::ReadCommandId(webData, nullptr);
    CommandView view;
    // The reply has no inputs in it, so a limit of 1 is enough. An unknown id ends the request
    // with 0 before any reply is set.
    if (!ReadShownCommand(this, m_controller, m_userConfig, id, 1, &view)) return 0;
    const tagZOT_WEB_COMMAND_STATUS& status = view.status;
    std::string attributes;
    // The names differ in meaning from those in AddCommandXml: here files and space are the totals
    // scanned, and rcount and rspace are the results; there files and space are the results. A
    // script that reads both replies must not mix them.
    ZOT_AppendFormat(attributes,
                     " cid=\"%" PRIu32 "\" tstatus=\"%" PRIu32 "\" files=\"%" PRIu32
                     "\" space=\"%s\" rcount=\"%" PRIu32 "\" rspace=\"%s\" errors=\"%" PRIu32 "\"",
                     id, status.status, status.totalFiles, ZOT_EscapeXml(Size(status.totalSpace)).c_str(),
                     status.results, ZOT_EscapeXml(Size(status.resultsSize)).c_str(), status.errors);
    // SetXmlReply is given ready XML, as with rows.xml, so the plain status text is escaped here.
    return SetXmlReply(webData, "command", ZOT_EscapeXml(status.statusText), attributes);
}
