// The run pages: start and stop one command, start a selection, stop every task, and the file search
// errors of a command's task with their text download.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/base/ZOT_Number.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigPartsRead.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/ZOT_WebForm.h"
#include "trovsrs/web/ZOT_WebPageParts.h"

#include <sys/stat.h>

#include <cinttypes>
#include <string>
#include <vector>

using web_parts::CommandView;

namespace {

constexpr const char* kStatusStyle = "resources/status.css";
// The three waits are in milliseconds and go to RunTaskRequest: a minute to start or stop one
// command, ten seconds to stop them all. A request that fails with its late flag set gets
// kLateNote under the error message.
constexpr uint32_t kRunStartWaitMs = 60000;
constexpr uint32_t kStopWaitMs = 60000;
constexpr uint32_t kStopAllWaitMs = 10000;

// Said below a refused start or stop whose wait ran out: the task manager may still carry it out.
constexpr const char* kLateNote =
    "<div class='info_message late_note'><p>The server did not answer in time; it "
    "may still carry out the request. The status page shows what came of it.</p></div>";

// Both conditions are needed: a command without a task is free to start whatever its status number
// says. The start pages use this test to avoid a second start; StopCommand asks
// ZOT_SearchTask::IsActiveStatus instead, so a change here does not reach it.
bool IsRunningOrPaused(const tagZOT_WEB_COMMAND_STATUS& status) {
    return status.taskId != ZOT_TASK_NO_ID && (status.status == 11 || status.status == 12);
}

// One error of a process log, copied out under the log's lock.
struct ErrorRow {
    // The strings are the row's own, so they stay valid after the log's lock is given back. They
    // hold the text as logged; escaping is left to the moment the row is written to the page.
    std::string date, time, description, name;
};

} // namespace

// Serves both steps of a start: any request but a POST gets the confirmation form, and the POST
// that form sends asks the task manager for the start. Success redirects to the command's page, so
// reloading the result does not post again. 0 is returned when the page or its header cannot be
// written.
int ZOT_SearchWebSrv::StartCommand(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    page->AddCssFile(kStatusStyle, "all");
    uint32_t shown = 0;
    // The id is what the lookup and the links use; the second value serves only the refusal's
    // text.
    const uint32_t id = web_parts::ReadCommandId(webData, &shown);
    CommandView view;
    if (!web_parts::ReadSavedCommand(this, m_userConfig, id, 1, &view))
        return form.Refuse("Invalid command ID - %" PRIu32, shown);
    const std::string sid = web_parts::Sid(webData);
    // Tested before the form and the POST alike: once a first start shows in the status, a
    // repeated POST lands on the command's page instead of asking for another task.
    if (IsRunningOrPaused(view.status))
        return page->RedirectTo("command?sid=%s&cid=%" PRIu32, sid.c_str(), id);

    if (!form.IsPost()) {
        if (!page->OpenPage(view.name.c_str())) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<div style='margin-top: 100px;' class='caption'>%s</div>",
                        ZOT_EscapeHtml(view.name).c_str());
        page->AddString("<form method='POST' action='start_command?sid=%s&cid=%" PRIu32 "'>", sid.c_str(),
                        id);
        page->AddString("%s", web_parts::TokenField(this, webData).c_str());
        page->AddString("<input type=submit value='Start'>");
        page->AddString("<input type='button' value='Cancel' data-href='command?sid=%s&cid=%" PRIu32 "'>",
                        sid.c_str(), id);
        page->AddString("</form>");
        return AddPageFooter(webData);
    }
    // Must come before RunTaskRequest: the form above carries the token, and a POST that fails the
    // check starts nothing. The handler then returns without adding to the page.
    if (!CheckFormToken(webData)) return 1;
    int late = 0;
    // Taken before the request, so that LoggedSince below finds what was logged while the start
    // was tried. Taken afterwards, it would already be past the reason for the refusal.
    const uint32_t logged = GetLastLoggedId();
    if (RunTaskRequest(ZOT_TASK_CMD_START, id, 0, kRunStartWaitMs, nullptr, &late))
        return page->RedirectTo("command?sid=%s&cid=%" PRIu32, sid.c_str(), id);
    const std::string back = "command?sid=" + sid + "&cid=" + std::to_string(id);
    const std::string reason = LoggedSince(logged);
    if (!page->OpenPage(nullptr) || !AddPageHeader(webData)) return 0;
    // The line break is added only when there is a reason. For a command named Docs and the reason
    // "Disk full" the text is "Cannot Start Command - Docs", a line break, then "Disk full";
    // without a reason it ends after the name.
    AddMessage(page, 200, "error_message", back.c_str(), "Cannot Start Command - %s%s%s", view.name.c_str(),
               reason.empty() ? "" : "\n", reason.c_str());
    if (late) page->AddString("%s", kLateNote);
    return AddPageFooter(webData);
}

// Asks for a confirmation on GET and stops on POST. The form carries the command's id, not the
// task's: the POST reads the status again, so it stops the task the command has at that moment,
// which may be a later one than when the question was shown.
int ZOT_SearchWebSrv::StopCommand(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    page->AddCssFile(kStatusStyle, "all");
    uint32_t shown = 0;
    const uint32_t id = web_parts::ReadCommandId(webData, &shown);
    CommandView view;
    if (!web_parts::ReadSavedCommand(this, m_userConfig, id, 1, &view))
        return form.Refuse("Invalid command ID - %" PRIu32, shown);
    const std::string sid = web_parts::Sid(webData);
    // Refers into view, so it must not be used beyond view's life. The task id tested here, sent
    // to the task manager and named in the error message is therefore one and the same.
    const tagZOT_WEB_COMMAND_STATUS& status = view.status;
    // A command with no task, or whose task is no longer active, has nothing to stop: the user
    // goes back to its page without a question or an error.
    if (status.taskId == ZOT_TASK_NO_ID || !ZOT_SearchTask::IsActiveStatus(status.status))
        return page->RedirectTo("command?sid=%s&cid=%" PRIu32, sid.c_str(), id);

    // GET and POST are told apart by name here, while the other handlers treat whatever is not a
    // POST as a request for the form. Another method returns 1 below with nothing stopped.
    const uint32_t method = webData->request->GetMethod();
    if (method == ZOT_HTTP_METHOD_GET) {
        if (!page->OpenPage("Stop Command")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<form method='POST' action='stop_command?sid=%s&cid=%" PRIu32 "'>", sid.c_str(), id);
        page->AddString("%s", web_parts::TokenField(this, webData).c_str());
        page->AddString(
            "<div class='error_message' style='margin-top: 160px; margin-bottom: 20px; font-weight: "
            "normal;'>");
        page->AddString("<p><b>Operation In Progress!</b></p>");
        page->AddString("<p>Are you sure you would like to stop the operation?</p>");
        page->AddString("</div>");
        page->AddString("<input type=submit value='Yes'>");
        page->AddString("<input type='button' value='No' data-href='command?sid=%s&cid=%" PRIu32 "'>",
                        sid.c_str(), id);
        page->AddString("</form>");
        return AddPageFooter(webData);
    }
    if (method != ZOT_HTTP_METHOD_POST) return 1;
    if (!CheckFormToken(webData)) return 1;
    int late = 0;
    // A stop names the task, a start names the command: passing the command's id here would
    // address the wrong thing.
    if (RunTaskRequest(ZOT_TASK_CMD_STOP, status.taskId, 0, kStopWaitMs, nullptr, &late))
        return page->RedirectTo("command?sid=%s&cid=%" PRIu32, sid.c_str(), id);
    if (!page->OpenPage(nullptr) || !AddPageHeader(webData)) return 0;
    AddErrorMessage(page, 200, 1, "Cannot Stop Task: %" PRIu32, status.taskId);
    if (late) page->AddString("%s", kLateNote);
    return AddPageFooter(webData);
}

// Shows the saved commands as ticked boxes, then starts the ones sent back, one request after
// another. The first refused start ends the run with an error page; otherwise the user lands on
// the status page.
int ZOT_SearchWebSrv::StartAllCommands(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    page->AddCssFile(kStatusStyle, "all");
    const std::string sid = web_parts::Sid(webData);
    uint32_t count = 0;
    {
        // The guard lives only for the count and is gone before the message or the form is made.
        const ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_COMMANDS);
        count = m_userConfig->GetCommandList()->Count();
    }
    // Applies to the POST as well as the form. The comma makes the handler return 1 whatever
    // AddInfoMessage returns.
    if (count == 0) return AddInfoMessage(page, 200, 1, "No file search commands configured."), 1;

    if (!form.IsPost()) {
        // The rows are gathered in a string while the guard is held and added after it is
        // released, so opening the page and writing its header happen outside the guard.
        std::string rows;
        {
            const ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_COMMANDS);
            ZOT_SearchCommandList* list = m_userConfig->GetCommandList();
            // Counted again, since the list may have changed after the first guard ended. If it
            // was emptied meanwhile, the table shows its heading alone.
            const uint32_t total = list->Count();
            uint32_t index = 0;
            // The index moves on even for an entry without a command, so it stays the position in
            // the list that RowClass compares with the total. Of three entries with the second one
            // empty, the rows shown get 0 and 2 of 3.
            for (auto* item = list->GetHead(); item; item = item->GetNext(), ++index) {
                const ZOT_SearchCommand* command = item->GetData();
                if (!command) continue;
                // Starts as an empty text, so the cell is blank rather than garbage if no
                // description is written.
                char inputs[260] = "";
                QEL_Command::BuildInputDescription(command->GetInputs(), 40, inputs, sizeof(inputs));
                rows += "<tr class='";
                rows += web_parts::RowClass(index, total, "fr", "nr");
                // All boxes share the name cid and differ by value, the list item's id. The POST
                // branch relies on both when it collects the selection.
                rows += "'><td style='text-align: center;'><input type='checkbox' class='senable' name='cid' "
                        "value='";
                rows += std::to_string(item->GetId());
                // Names and folders in their one spelling: two that are not UTF-8 never read alike.
                rows += "' checked></td><td>" + ZOT_EscapeHtml(ZOT_ShortShownName(command->GetName(), 40)) +
                        "</td><td>" + ZOT_EscapeHtml(ZOT_ShownName(inputs)) + "</td></tr>";
            }
        }
        if (!page->OpenPage("Start All Commands")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<form method='POST' action='start_all_commands?sid=%s'>", sid.c_str());
        page->AddString("%s", web_parts::TokenField(this, webData).c_str());
        page->AddString("<div style='margin-top: 100px;' class='caption'>Select Commands to Start</div>");
        page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='start_commands'>");
        page->AddString("<tr><th style='padding: 0px;' width=28></th><th width='320px;'>Command</th>"
                        "<th>Input Directories</th></tr>");
        page->AddString("%s", rows.c_str());
        page->AddString("</table>");
        page->AddString("<div class='toolbar'>");
        page->AddString("<input type=submit value='Start'>");
        page->AddString("<select name='start_mode'>");
        // The values 0 and 1 are the whole range the POST branch accepts: a further mode needs
        // that range widened too.
        page->AddString("<option value='%" PRIu32 "'>Execute Commands Sequentially</option>", 0u);
        page->AddString("<option value='%" PRIu32 "'>Execute Commands in Parallel</option>", 1u);
        page->AddString("</select>");
        page->AddString("<input type='button' value='Cancel' data-href='status?sid=%s'>", sid.c_str());
        page->AddString("</div>");
        page->AddString("</form>");
        return AddPageFooter(webData);
    }

    if (!CheckFormToken(webData)) return 1;
    ZOT_ConfigObj* fields = webData->request->GetPostData();
    // Without a start_mode field the mode stays 0, sequential. A field that is present must be a
    // number from 0 to 1: "2" gets the range message and nothing is started.
    uint32_t startMode = 0;
    char modeText[260] = "";
    if (fields->GetField("start_mode", modeText, sizeof(modeText)) &&
        !web_parts::ParseFormNumber(modeText, 0, 1, &startMode))
        return form.Warn(web_parts::NumberRangeText("Start Mode", 0, 1));
    ZOT_List<uint32_t> ids;
    // Walked by index because the same field name comes once per ticked box: cid=3, cid=7 and
    // start_mode=0 give the ids 3 and 7. A value that is not a number is dropped without a
    // message, and an id sent twice stays in the list twice.
    for (uint32_t k = 0; k < fields->GetFieldCount(); ++k) {
        ZOT_Field* field = nullptr;
        if (!fields->GetFieldByIndex(k, &field) || !field || strcmp(field->GetName(), "cid") != 0) continue;
        uint32_t id = 0;
        if (field->GetValue() && ZOT_ParseUInt32(field->GetValue(), &id)) ids.AddItemToTail(id);
    }
    // Browsers do not send unticked boxes, so a form with none ticked arrives here with an empty
    // list.
    if (ids.Count() == 0) return form.Refuse("Select at least one command to execute.");

    // Each turn waits for its own answer, up to kRunStartWaitMs, before the next command is asked
    // for. With 3, 7 and 9 selected and 7 refused, the start of 3 is not taken back and 9 is not
    // requested.
    for (auto* item = ids.GetHead(); item; item = item->GetNext()) {
        // Read anew in each turn, so the status tested is the one after the earlier starts, not
        // the one from when the form was sent.
        CommandView view;
        // An id that names no command, and a command that runs already, are passed over.
        if (!web_parts::ReadSavedCommand(this, m_userConfig, item->GetData(), 1, &view)) continue;
        if (IsRunningOrPaused(view.status)) continue;
        int late = 0;
        if (RunTaskRequest(ZOT_TASK_CMD_START, view.id, startMode, kRunStartWaitMs, nullptr, &late)) continue;
        const std::string back = "status?sid=" + sid;
        if (!page->OpenPage(nullptr) || !AddPageHeader(webData)) return 0;
        AddMessage(page, 200, "error_message", back.c_str(), "Cannot Start Command - %s", view.name.c_str());
        if (late) page->AddString("%s", kLateNote);
        return AddPageFooter(webData);
    }
    // Also reached when every selected id was passed over: that counts as success, not as an
    // error.
    return page->RedirectTo("status?sid=%s", sid.c_str());
}

// The same two steps as StopCommand, but for all tasks. It does not look whether anything runs, so
// the question appears on an idle server too.
int ZOT_SearchWebSrv::StopAllCommands(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    page->AddCssFile(kStatusStyle, "all");
    const std::string sid = web_parts::Sid(webData);
    if (!form.IsPost()) {
        if (!page->OpenPage("Stop All Commands")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<form method='POST' action='stop_all_commands?sid=%s'>", sid.c_str());
        page->AddString("%s", web_parts::TokenField(this, webData).c_str());
        page->AddString(
            "<div class='error_message' style='margin-top: 160px; margin-bottom: 20px; font-weight: "
            "normal;'>");
        page->AddString("<p><b>Warning</b>: All running commands will be canceled.</p>");
        page->AddString("<p>Are you sure you would like to stop all commands?</p>");
        page->AddString("</div>");
        page->AddString("<input type=submit value='Yes'>");
        page->AddString("<input type='button' value='No' data-href='status?sid=%s'>", sid.c_str());
        page->AddString("</form>");
        return AddPageFooter(webData);
    }
    if (!CheckFormToken(webData)) return 1;
    int late = 0;
    // The second argument holds 0xFFFFFFFF where StopCommand passes a task id; no single task is
    // named.
    if (RunTaskRequest(ZOT_TASK_CMD_STOP_ALL, 0xFFFFFFFF, 0, kStopAllWaitMs, nullptr, &late))
        return page->RedirectTo("status?sid=%s", sid.c_str());
    if (!page->OpenPage(nullptr) || !AddPageHeader(webData)) return 0;
    AddErrorMessage(page, 200, 1, "Cannot stop running tasks");
    if (late) page->AddString("%s", kLateNote);
    return AddPageFooter(webData);
}

// Copies the process log of the task out under the task list's and the log's locks: the task may go
// once the locks are given back. 0 when there is no such task.
static int CopyProcessLog(ZOT_SearchTaskManager* manager, uint32_t taskId, ZOT_ProcessLog* copy) {
    // Refused before the search, so that a command without a task can never match an entry in the
    // list.
    if (taskId == ZOT_TASK_NO_ID) return 0;
    return manager->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
        for (auto* item = tasks.GetHead(); item; item = item->GetNext()) {
            ZOT_SearchTask* task = item->GetData();
            // Ids are compared on the live list, so a task that left it since the caller read the
            // status is simply not found.
            if (!task || task->GetTaskId() != taskId) continue;
            ZOT_SearchTaskEngine* engine = task->GetEngine();
            ZOT_ProcessLog* log = engine ? engine->GetProcessLog() : nullptr;
            // A task without an engine or a log, and a copy that fails, give the same 0 as a
            // missing task. The callers cannot tell these apart and report that there are no
            // errors.
            return log && copy->SetContent(*log) ? 1 : 0;
        }
        return 0;
    });
}

// Works on a copy of the task's log: the log is copied, its entries are turned into rows, and the
// page is built from the rows alone, with no lock held.
int ZOT_SearchWebSrv::ShowCommandErrors(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    page->AddCssFile(kStatusStyle, "all");
    uint32_t shown = 0;
    const uint32_t id = web_parts::ReadCommandId(webData, &shown);
    CommandView view;
    if (!web_parts::ReadSavedCommand(this, m_userConfig, id, 1, &view))
        return form.Refuse("Invalid command ID - %" PRIu32, shown);
    const std::string sid = web_parts::Sid(webData);
    std::vector<ErrorRow> errors;
    ZOT_ProcessLog log;
    if (CopyProcessLog(m_taskManager, view.status.taskId, &log)) {
        // This is the lock of the local copy, not of the running task's log, so the search is not
        // held up while the rows are collected.
        ZOT_MutexLock lock(*log.GetLock());
        for (auto* item = log.GetOperationList()->GetHead(); item; item = item->GetNext())
            if (const ZOT_ProcessOp* op = item->GetData())
                errors.push_back({op->GetDate(), op->GetTime(), op->GetDescription(), op->GetName()});
    }
    const std::string back = "command?sid=" + sid + "&cid=" + std::to_string(id);
    // Covers a command that has no task, a log that could not be copied and a log without entries.
    if (errors.empty())
        return AddMessage(page, 200, "info_message", back.c_str(), "No file search errors to display."), 1;

    if (!page->OpenPage("File Search Errors")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<div style='margin-top: 100px;' class='caption'>File Search Errors</div>");
    // The heading is a table of its own, above the one with the rows, so the browser does not
    // align the two by itself.
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='errors_header'>");
    page->AddString(
        "<tr><th style='padding: 0px;' width=28></th><th width='100'>Date</th><th width='80'>Time</th>"
        "<th width=350>Description</th><th>Name</th></tr>");
    page->AddString("</table>");
    page->AddString("<div class='errors'>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='errors'>");
    const uint32_t count = static_cast<uint32_t>(errors.size());
    // Names and reasons in the plain-text escape, as trovix shows them: a line break or a byte that is not
    // UTF-8 in a folder's name reads as itself, never as another name or a second error.
    for (uint32_t k = 0; k < count; ++k) {
        // The first row repeats the heading's widths 28, 100, 80 and 350, which keeps the columns
        // of the two tables in line. A width changed in one place must be changed in the other.
        const bool first = k == 0;
        const ErrorRow& row = errors[k];
        page->AddString(
            "<tr class='%s'><td style='text-align: center;'%s><img align=top "
            "src='resources/error_16px.png'></td><td%s>%s</td><td%s>%s</td><td%s>%s</td><td>%s</td></tr>",
            web_parts::RowClass(k, count, "fr", "mr"), first ? " width=28" : "", first ? " width=100" : "",
            ZOT_EscapeHtml(row.date).c_str(), first ? " width=80" : "", ZOT_EscapeHtml(row.time).c_str(),
            first ? " width=350" : "", ZOT_EscapeHtml(ZOT_EscapePlain(row.description)).c_str(),
            ZOT_EscapeHtml(ZOT_EscapePlain(row.name)).c_str());
    }
    page->AddString("</table>");
    page->AddString("</div>");
    page->AddString("<div class='toolbar'>");
    page->AddString("<input type='button' value='Save' data-href='save_command_errors?sid=%s&cid=%" PRIu32
                    "'>",
                    sid.c_str(), id);
    page->AddString("<input type='button' value='Close' data-href='%s'>", ZOT_EscapeHtml(back).c_str());
    page->AddString("</div>");
    return AddPageFooter(webData);
}

// Takes a fresh copy of the log rather than the rows last shown, so a search still running may
// have added errors to the file that the page did not list.
int ZOT_SearchWebSrv::SaveCommandErrors(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    page->AddCssFile(kStatusStyle, "all");
    uint32_t shown = 0;
    const uint32_t id = web_parts::ReadCommandId(webData, &shown);
    CommandView view;
    if (!web_parts::ReadSavedCommand(this, m_userConfig, id, 1, &view))
        return form.Refuse("Invalid command ID - %" PRIu32, shown);
    const std::string sid = web_parts::Sid(webData);
    const std::string back = "command?sid=" + sid + "&cid=" + std::to_string(id);
    ZOT_ProcessLog log;
    // The copy comes first and the count is read only when it succeeded. No file is made for an
    // empty log.
    if (!CopyProcessLog(m_taskManager, view.status.taskId, &log) || log.GetErrorCount() == 0)
        return AddMessage(page, 200, "info_message", back.c_str(), "No file search errors to save."), 1;

    // One file per command, so that two commands never replace each other's download.
    const std::string name = std::string(QEL_GetProductSName(m_productConfig->GetProductType())) +
                             "_errors_" + std::to_string(id) + ".txt";
    // Filled by AddDownload and used for the link, while name is only the text the user sees. The
    // two need not be equal, so the link must not be built from name.
    std::string served;
    // The callback writes the local copy to the path it is given, so the task may end while the
    // report is saved.
    if (!AddDownload(
            webData, "save_command_errors", name,
            [&](const std::string& path) { return log.SaveTextReport(path.c_str()); }, &served))
        return form.Refuse("Cannot save command errors log file.");

    if (!page->OpenPage(nullptr) || !AddPageHeader(webData)) return 0;
    const std::string shownName = ZOT_EscapeHtml(name);
    // The served name is escaped for the URL first and for HTML last, since it stands in an
    // address inside an attribute. The visible name needs the HTML escape alone.
    page->AddString("<div class='info_message' style='margin-top:200px'><p>Download the errors log file: <a "
                    "href='resources/%s?sid=%s'>%s</a></p><p class='message_buttons'><a class='button' "
                    "href='%s'>Back</a></p></div>",
                    ZOT_EscapeHtml(ZOT_EscapeUrlComponent(served)).c_str(), sid.c_str(), shownName.c_str(),
                    ZOT_EscapeHtml(back).c_str());
    return AddPageFooter(webData);
}
