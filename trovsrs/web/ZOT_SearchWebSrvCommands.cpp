// ZOT_SearchWebSrv: the command pages — add, edit (through an edit copy), options, rename and delete.
#include "trovsrs/web/ZOT_SearchWebSrv.h"
#include "trovsrs/web/ZOT_WebPageParts.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_FormText.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/pages/ZOT_HttpRules.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/core/ZOT_CommandUndo.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskData.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/ZOT_WebForm.h"

#include <cinttypes>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Waits this long for the task manager to delete a command's last task.
constexpr uint32_t kDeleteTaskWaitMs = 10000;

// A null text is turned into an empty one before escaping, so the result of a getter can be passed
// straight in. The pages print the result inside single-quoted attributes, so a typed value has to
// come through here first.
std::string Html(const char* text) {
    return ZOT_EscapeHtml(text ? text : "");
}

// What a path list field of maxlength 4096 shows.
std::string ShownPaths(const std::vector<std::string>& paths) {
    // The limit is one less than the field's maxlength. The same 4095 goes to
    // ZOT_FormTakeBackPaths when the field is read back, so change all of them together.
    return ZOT_FormShownPaths(paths, 4095);
}

// The paths are copied into strings of their own, so the result stays usable after the command's
// input list is cleared. Items without a name are left out.
std::vector<std::string> InputPaths(const ZOT_SearchCommand* command) {
    std::vector<std::string> paths;
    for (auto* item = command->GetInputs()->GetHead(); item; item = item->GetNext())
        if (item->GetName()) paths.emplace_back(item->GetName());
    return paths;
}

// Unlike the inputs, an entry whose value is empty is left out too, not only one without a value.
std::vector<std::string> ExcludePaths(const ZOT_SearchCommand* command) {
    std::vector<std::string> paths;
    for (ZOT_Field* field = command->GetExcludeDirs()->GetHead(); field; field = field->GetNext())
        if (field->GetValue() && field->GetValue()[0]) paths.emplace_back(field->GetValue());
    return paths;
}

} // namespace

// ---- Shared by the command, rule and action pages
// ----------------------------------------------------------

int ZOT_SearchWebSrv::GetUrlCommandId(tagZOT_HTTP_WEB_DATA* webData, uint32_t* commandId) {
    *commandId = 0xFFFFFFFF;
    // Reading into a local keeps *commandId at 0xFFFFFFFF when the field is missing. The handlers
    // below ignore the return value and leave it to the command lookup to turn down such an id.
    uint32_t id = 0;
    if (!webData->urlParams->GetField("cid", &id)) return 0;
    *commandId = id;
    return 1;
}

// Returns 1 when the configuration was saved. On 0 the error is already on the response page, so
// the handlers return at once and add nothing. A caller that has changed the configuration passes
// its own change, with its undo steps registered. A null one means a plain save under a change
// made here.
int ZOT_SearchWebSrv::SaveUserConfigFor(tagZOT_HTTP_WEB_DATA* webData, ZOT_ConfigChange* change) {
    std::optional<ZOT_ConfigChange> own;
    // The optional lives in this function's scope, so the pointer to the change inside it stays
    // good until the save and its error message are done.
    if (!change) change = &own.emplace(m_userConfig, 0);
    if (change->Save()) return 1;
    AddErrorMessage(webData->response->GetPage(), 200, 1, "Cannot save user configuration file %s",
                    change->GetFailure().c_str());
    return 0;
}

// Returns 0 only when the command does not exist. A command without a task, or whose last task is
// no longer listed, still gives 1, with *taskStatus left at 0xFFFFFFFF. DeleteCommand relies on
// that value to tell whether there is a task to delete first.
int ZOT_SearchWebSrv::GetStoredCommandTask(uint32_t commandId, std::string* name, uint32_t* lastTaskId,
                                           uint32_t* taskStatus) {
    *lastTaskId = ZOT_TASK_NO_ID;
    *taskStatus = 0xFFFFFFFF;
    {
        // The configuration's mutex is taken before the command list's, here and in the handlers
        // below. Taking them the other way round in one place could deadlock two requests. The
        // name and task id are copied out inside this block, because the command belongs to the
        // list and may go once the locks are released.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_userConfig->GetCommandList()->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (!m_userConfig->GetCommandList()->GetCommand(commandId, &command) || !command) return 0;
        *name = command->GetName();
        *lastTaskId = command->GetLastTaskId();
    }
    // Without a recorded task there is nothing to look up, and the status stays at 0xFFFFFFFF.
    if (*lastTaskId == ZOT_TASK_NO_ID) return 1;
    // This runs after the configuration locks are released, so they are not held while the task
    // list is in use. What the callback returns is not used: a task missing from the list simply
    // leaves the status as it was set at the start.
    m_taskManager->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
        ZOT_SearchTask* task = nullptr;
        if (!tasks.GetItem(*lastTaskId, &task) || !task) return 0;
        *taskStatus = task->GetStatus();
        return 1;
    });
    return 1;
}

// Idle, paused and pending tasks count as running too, since they have not finished. Renaming and
// deleting a command are refused in these states.
int ZOT_SearchWebSrv::IsRunningTaskStatus(uint32_t status) {
    return status == ZOT_TASK_IDLE || status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED ||
           status == ZOT_TASK_PENDING;
}

// ---- add_command ------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::AddCommand(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    // A GET only shows the form. What follows this block runs for a POST, and changes nothing
    // before the token has been checked.
    if (!form.IsPost()) {
        if (!page->OpenPage("Add File Search Command")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<h1>Add File Search Command</h1>");
        page->AddString("<form method='POST' action='add_command?sid=%s'>", sid.c_str());
        page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
        page->AddString("<table class='add_command'><tr><td>Command Name:</td><td><input type='text' "
                        "name='command_name' id='command_name' class='command_name' maxlength=259></td></tr>"
                        "</table>");
        page->AddString("<input type=submit value='Add'> <input type='button' value='Cancel' "
                        "data-href='status?sid=%s'></form>",
                        sid.c_str());
        return AddPageFooter(webData);
    }
    if (!CheckFormToken(webData)) return 1;
    std::string name;
    form.Field("command_name", &name);
    if (name.empty()) return form.Warn("Please, enter a unique command name.");
    // The whole name as sent: one with a NUL or over the limit is refused by name, never cut.
    if (const char* refusal = ZOT_SearchCommandList::NameRefusal(name)) return form.Warn(refusal);
    if (!ZOT_ValidateFileName(name.c_str()))
        return form.Warn("The command name contains one or more special characters.");
    // The name has passed its checks by now: not empty, not refused by the list's own rule, and
    // valid as a file name. Only its uniqueness is left, which has to wait until the list is
    // locked.
    ZOT_SearchCommand command(m_userConfig);
    command.SetName(name.c_str());
    // A second rule narrows the search, as users expect; the edit page can switch to any rule.
    command.GetSearchRules()->SetRuleLogic(ZOT_LOGIC_AND);
    // The change is made before the two mutexes are taken and outlives their block. It holds the
    // change lock, so the order is change, configuration, command list, as in the other handlers
    // that save.
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    {
        // The test for an existing name and the adding happen under one hold of the list's mutex.
        // Two sessions sending the same name at once therefore cannot both pass the test.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
        ZOT_MutexLock list(*commands->GetMutex());
        if (commands->IsCommandExists(name.c_str()))
            return form.Warn("The specified command name is already in use.");
        uint32_t newId = 0;
        if (!commands->AddCommand(&command, &newId)) return form.Refuse("Cannot add search command");
        // The undo step is registered as soon as the command is in the list and before the save,
        // so that a failed save can take the command out again by its new id.
        ZOT_CommandUndo::Added(&change, commands, newId);
    }
    // The mutexes were released at the end of the block above, so the file is not written while
    // they are held.
    if (!SaveUserConfigFor(webData, &change)) return 1;
    ZOT_REPORT(3, "Add Command - %s", name.c_str());
    return page->RedirectTo("status?sid=%s", sid.c_str());
}

// ---- edit_command -----------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::EditCommand(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    uint32_t cid = 0xFFFFFFFF;
    // The result is not looked at: without a "cid" the id stays 0xFFFFFFFF, and the lookup below
    // decides.
    GetUrlCommandId(webData, &cid);
    std::unique_ptr<ZOT_SearchCommand> copy;
    {
        // The copy is of what is saved. Let go before the edit copies' lock, which ranks before it.
        const ZOT_ConfigSavedRead saved(m_userConfig);
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_userConfig->GetCommandList()->GetMutex());
        ZOT_SearchCommand* stored = nullptr;
        if (!m_userConfig->GetCommandList()->GetCommand(cid, &stored) || !stored)
            return form.Refuse("Invalid command ID - %lu", static_cast<unsigned long>(cid));
        uint32_t mode = 0;
        // The mode is required on a POST as well, which is why the form's action carries "mode=1".
        if (!webData->urlParams->GetField("mode", &mode))
            return form.Refuse("Cannot access command edit mode");
        // A GET with mode 0 starts a new edit from what is stored. A GET with mode 1 comes back to
        // the copy already under edit, and a POST works on that copy too. Sending the user back
        // with mode 0 would replace the copy and lose what was typed.
        if (!form.IsPost() && mode == 0) {
            // Cloned while both mutexes are held, as the stored command belongs to the list and
            // another request may change or remove it after that.
            copy.reset(stored->Clone());
            if (!copy)
                return form.Refuse("ZOT_SearchWebSrv::EditCommand: Cannot copy command - %lu",
                                   static_cast<unsigned long>(cid));
        }
    }
    // Without a new copy this is skipped and the session's present one stays. The callback lets
    // the store of copies ask whether another session is still open.
    if (copy &&
        !m_editCommands.Replace(webData->sessionId, cid, std::move(copy), [this](const std::string& other) {
            return m_sessions.IsOpen(other.c_str()) != 0;
        }))
        return form.Refuse("ZOT_SearchWebSrv::EditCommand: Cannot add temp command - %lu",
                           static_cast<unsigned long>(cid));
    // The page's outcome travels in this variable and not in the callback's return value. The
    // callback returns 1 even when drawing the page failed, so that a zero in "found" is left to
    // mean that there is no copy.
    int result = 1;
    const int found = m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        if (!form.IsPost()) {
            result = ShowCommand(webData, command);
            return 1;
        }
        // Add Rule, Options, Actions and Rename post the page first: what was typed stays in the copy
        // under edit, unchecked and unsaved, and the page they lead to opens.
        std::string next;
        // The hidden field is empty when the Save button or Enter sends the form, so a plain save
        // goes on to the full update below.
        if (form.Field("submit_mode", &next) && !next.empty()) {
            if (!CheckFormToken(webData)) return 1;
            // The same first steps as in UpdateCommand, but without CheckCommandRules, so a
            // half-finished command can be left for another page. A refusal in one of them has
            // already filled the page, so no redirect follows it.
            if (!KeepTypedInputs(webData, command)) return 1;
            if (!ReadRuleLogic(webData, command->GetSearchRules())) return 1;
            result = RedirectToEditStep(webData, command, next);
            return 1;
        }
        // This changes only the copy under edit. The stored command is not touched until the
        // lookup and the revision check below have succeeded.
        if (!UpdateCommand(webData, command)) return 1;
        // A command with network locations that the server's account cannot reach is not stored.
        if (m_runningAsSystem && command->IncludesNetworkLocations()) {
            // The comma expression sets the page's outcome to 0 and returns 1 from the callback,
            // so the failure is not taken for a missing copy.
            if (!page->OpenPage("Warning") || !AddPageHeader(webData)) return result = 0, 1;
            char link[400];
            snprintf(link, sizeof(link), "status?sid=%s", ZOT_EscapeUrlComponent(webData->sessionId).c_str());
            ShowSystemAccountWarning(page, "Trovix", link);
            result = AddPageFooter(webData);
            return 1;
        }
        // The change is made while the copy is in use, so the full lock order of a save is edit
        // copies, change, configuration, command list.
        ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_MutexLock list(*m_userConfig->GetCommandList()->GetMutex());
            // The command is looked up again by id, since it may have been deleted while the copy
            // was being edited and a pointer from an earlier request would not be good any more.
            ZOT_SearchCommand* stored = nullptr;
            if (!m_userConfig->GetCommandList()->GetCommand(cid, &stored) || !stored)
                return form.Refuse("ZOT_SearchWebSrv::EditCommand: Invalid command ID - %lu",
                                   static_cast<unsigned long>(cid));
            // Saved by another session or client since this copy was made: what was typed stays in the
            // copy, and the stored command is not undone.
            if (ZOT_EditRevision::IsStale(command->GetRevision(), stored->GetRevision()))
                return form.Warn("The command " + std::string(stored->GetName()) + " " +
                                 ZOT_EditRevision::CHANGED_MEANWHILE +
                                 ": your changes were not saved. Open it again to edit what is stored now.");
            // The state to go back to is cloned before the first setter runs. It is shared because
            // the undo step keeps it until the change is over.
            std::shared_ptr<const ZOT_SearchCommand> before(stored->Clone());
            if (!before)
                return form.Refuse("ZOT_SearchWebSrv::EditCommand: Cannot copy command - %lu",
                                   static_cast<unsigned long>(cid));
            ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
            ZOT_CommandUndo::Edited(&change, commands, before);
            // The name is the list's key and the run state moved on since the copy was made: both stay.
            const std::string name = stored->GetName();
            // SetContent would bring in the copy's older values for these, so they are read first
            // and put back after it. A task started during the edit, for example, keeps its id as
            // the command's last task.
            const uint32_t lastTask = stored->GetLastTaskId();
            const uint32_t lastReport = stored->GetLastReportId();
            const int running = stored->IsRunning();
            const uint32_t revision = stored->GetRevision();
            if (!stored->SetContent(command))
                return form.Refuse("ZOT_SearchWebSrv::EditCommand: Cannot update command - %lu",
                                   static_cast<unsigned long>(cid));
            stored->SetId(cid);
            stored->SetName(name.c_str());
            stored->SetLastTaskId(lastTask);
            stored->SetLastReportId(lastReport);
            stored->SetRunning(running);
            // Each save moves the stored revision on, which makes the copies of other sessions
            // stale. If two sessions both copied revision 5, the first to save stores the one
            // after 5. The second still holds 5 and is told that the command was changed
            // meanwhile.
            stored->SetRevision(ZOT_EditRevision::Next(revision));
            // Saved again from this page, the copy is of what is stored now.
            command->SetRevision(stored->GetRevision());
            // A save that fails leaves the copy at the revision that is stored again.
            change.AddUndo([command, revision] { command->SetRevision(revision); });
            m_userConfig->GetCommandList()->UpdateStatusId();
        }
        // The save has to happen inside this callback: the undo step added above holds a plain
        // pointer to the copy, which is only sure to be there while the callback runs.
        if (!SaveUserConfigFor(webData, &change)) return 1;
        page->RedirectTo("status?sid=%s", ZOT_EscapeUrlComponent(webData->sessionId).c_str());
        return 1;
    });
    // Reached when this session has no copy of the command, for instance when the page is opened
    // with mode 1 and no edit was begun.
    if (!found)
        return form.Refuse("ZOT_SearchWebSrv::EditCommand: Cannot access temp command - %lu",
                           static_cast<unsigned long>(cid));
    return result;
}

// Draws the copy under edit, not the stored command, and so shows what was typed before a visit to
// another page. EditCommand calls it from within the access to the copy, so the command must not
// be kept beyond the call.
int ZOT_SearchWebSrv::ShowCommand(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    const unsigned long cid = command->GetId();
    if (!page->OpenPage("Edit File Search Command")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<h1>Edit File Search Command</h1>");
    // The ampersands are written as entities because this address stands in an HTML attribute. The
    // redirects, which are not HTML, use plain ones.
    page->AddString("<form method='POST' action='edit_command?sid=%s&amp;cid=%lu&amp;mode=1'>", sid.c_str(),
                    cid);
    page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
    page->AddString("%s", EditStampField(webData, static_cast<uint32_t>(cid)).c_str());
    // The paths are first joined into the text to show and then escaped. The escaping comes last
    // so that a quote in a path cannot end the attribute.
    page->AddString("<table class='command'><tr><td>Search Directories:</td><td><input type='text' "
                    "name='process_dirs' id='process_dirs' class='command_inputs' maxlength=4096 value='%s'>"
                    "</td></tr></table>",
                    Html(ShownPaths(InputPaths(command)).c_str()).c_str());
    ZOT_SearchRuleList* rules = command->GetSearchRules();
    page->AddString("<table class='command_rules'>");
    if (rules->GetRuleCount() == 0) {
        page->AddString("<tr class='qvr'><td>Press the 'Add Rule' button to add one or more file search "
                        "rules.</td></tr>");
    } else {
        ZOT_HttpRules widgets(m_productConfig, m_userConfig, m_params, this, 1);
        if (!widgets.ShowRuleList(page, rules, webData->sessionId, command->GetId(), 0)) return 0;
    }
    page->AddString("</table>");
    page->AddString("<div class='toolbar'>");
    // These post the form first (as its submit mode), so that the directories typed above are not lost
    // on the way; Enter in the form still saves.
    page->AddString("<input type=hidden name='submit_mode' value=''>");
    // RedirectToEditStep compares these same texts, so a caption changed here must be changed
    // there too. Otherwise the button only leads back to the edit page.
    for (const char* step : {"Add Rule", "Options", "Actions", "Rename"})
        page->AddString("<input type='button' value='%s' data-submit-mode='%s'> ", step, step);
    ShowRuleLogicSelect(page, rules->GetRuleLogic());
    page->AddString(
        " <input type=submit value='Save'> <input type='button' value='Cancel' data-href='status?sid=%s'>",
        sid.c_str());
    page->AddString("</div></form>");
    return AddPageFooter(webData);
}

// ReadRuleLogic parses the posted value straight into the rule logic, so the literals 1 and 0 have
// to stay equal to ZOT_LOGIC_AND and ZOT_LOGIC_OR. A third option appears only for another logic
// below ZOT_LOGIC_COUNT, the bound that also keeps the index inside ZOT_RULE_LOGICS.
int ZOT_SearchWebSrv::ShowRuleLogicSelect(ZOT_HttpPage* page, uint32_t logic) {
    page->AddString("<select name='rules_logic' id='rules_logic' class='rules_logic'>");
    page->AddString("<option value='1'%s>Match All Rules (AND)</option>",
                    logic == ZOT_LOGIC_AND ? " selected" : "");
    page->AddString("<option value='0'%s>Match Any Rule (OR)</option>",
                    logic == ZOT_LOGIC_OR ? " selected" : "");
    // A logic set by other clients is offered as it is, so that saving keeps it.
    if (logic != ZOT_LOGIC_AND && logic != ZOT_LOGIC_OR && logic < ZOT_LOGIC_COUNT)
        page->AddString("<option value='%lu' selected>%s (%s)</option>", static_cast<unsigned long>(logic),
                        ZOT_RULE_LOGICS[logic].caption, ZOT_RULE_LOGICS[logic].keyword);
    return page->AddString("</select>");
}

// A form without the field leaves the logic as it is and counts as success. On 0 the error is
// already on the page and the list is unchanged.
int ZOT_SearchWebSrv::ReadRuleLogic(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRuleList* list) {
    const ZOT_WebForm form(this, webData);
    std::string text;
    if (!form.Field("rules_logic", &text)) return 1;
    uint32_t logic = 0;
    // ZOT_LOGIC_COUNT itself is refused: the valid values run from 0 to one below it. Text that is
    // not a number is refused by the parser.
    if (!ZOT_ParseUInt32(text.c_str(), &logic) || logic >= ZOT_LOGIC_COUNT) {
        AddErrorMessage(webData->response->GetPage(), 200, 1, "Invalid rule logic - %s", text.c_str());
        return 0;
    }
    list->SetRuleLogic(logic);
    return 1;
}

// The token comes first, so that a forged or outdated form changes nothing. The rules are checked
// last, on the copy as the form has just left it. If that check fails, what was typed stays in the
// copy, and only storing it is held back.
int ZOT_SearchWebSrv::UpdateCommand(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command) {
    const ZOT_WebForm form(this, webData);
    if (!CheckFormToken(webData)) return 0;
    if (!KeepTypedInputs(webData, command)) return 0;
    if (!ReadRuleLogic(webData, command->GetSearchRules())) return 0;
    return CheckCommandRules(webData, command, 0);
}

// Replaces the copy's search directories with those of the form. A form without the field leaves
// them alone. On 0 the user has already been warned, and the callers stop there.
int ZOT_SearchWebSrv::KeepTypedInputs(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command) {
    const ZOT_WebForm form(this, webData);
    std::string dirs;
    if (!form.Field("process_dirs", &dirs)) return 1;
    // This needs the current inputs to recognise paths sent back as they were shown, so it has to
    // run before the list is cleared.
    const std::vector<std::string> paths = ZOT_FormTakeBackPaths(dirs, InputPaths(command), 4095);
    command->GetInputs()->Clear();
    // On a path that cannot be added, the comma operator drops what Warn returns and gives 0, so
    // that the caller does not go on to save or redirect.
    for (const std::string& path : paths)
        if (!QEL_Command::AddInputPath(command->GetInputs(), path.c_str(), QEL_INPUT_DIRECTORY))
            return form.Warn("Search Directories: " + ZOT_EscapePlain(path) +
                             " is not a usable path (empty, or longer than 4095 bytes)."),
                   0;
    return 1;
}

// Called once the typed values are in the copy, so leaving the edit page loses nothing. A step
// that is not known here leads back to the edit page with its copy.
int ZOT_SearchWebSrv::RedirectToEditStep(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command,
                                         const std::string& next) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    const unsigned long cid = command->GetId();
    if (next == "Add Rule") {
        // The buffer starts out empty, so it is a valid string for the address even if BuildFullId
        // writes nothing. The id then goes through URL escaping like the session's.
        char pid[260] = "";
        uint32_t error = 0;
        command->GetSearchRules()->BuildFullId(pid, sizeof(pid), &error);
        return page->RedirectTo("add_command_rule?sid=%s&cid=%lu&pid=%s", sid.c_str(), cid,
                                ZOT_EscapeUrlComponent(pid).c_str());
    }
    if (next == "Options") return page->RedirectTo("edit_command_options?sid=%s&cid=%lu", sid.c_str(), cid);
    if (next == "Actions") return page->RedirectTo("edit_command_actions?sid=%s&cid=%lu", sid.c_str(), cid);
    // Rename comes back to this page ("mode=1"), where the copy still holds what was typed.
    if (next == "Rename") return page->RedirectTo("rename_command?sid=%s&cid=%lu&mode=1", sid.c_str(), cid);
    return page->RedirectTo("edit_command?sid=%s&cid=%lu&mode=1", sid.c_str(), cid);
}

// ---- edit_command_options ---------------------------------------------------------------------------------

int ZOT_SearchWebSrv::EditCommandOptions(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    uint32_t cid = 0xFFFFFFFF;
    GetUrlCommandId(webData, &cid);
    int result = 1;
    // This page never makes a copy itself: it needs the one that EditCommand made for this
    // session, and refuses the request when there is none. The page's outcome is carried in
    // "result" as in EditCommand.
    const int found = m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        if (!form.IsPost()) {
            result = ShowCommandOptions(webData, command);
            return 1;
        }
        // Only the copy under edit changes: the editor's Save stores it.
        if (!UpdateCommandOptions(webData, command)) return 1;
        // Mode 1 makes the edit page show the copy just changed. Mode 0 would clone the stored
        // command again and drop these options.
        page->RedirectTo("edit_command?sid=%s&cid=%lu&mode=%lu",
                         ZOT_EscapeUrlComponent(webData->sessionId).c_str(), static_cast<unsigned long>(cid),
                         1ul);
        return 1;
    });
    if (!found)
        return form.Refuse("ZOT_SearchWebSrv::EditCommandOptions: Invalid command ID - %lu",
                           static_cast<unsigned long>(cid));
    return result;
}

// The values shown come from the copy under edit, so options changed earlier in the same edit
// appear even though they are not stored yet.
int ZOT_SearchWebSrv::ShowCommandOptions(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    const unsigned long cid = command->GetId();
    page->AddScript("resources/command.js", "text/javascript");
    if (!page->OpenPage("File Search Options")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<h1>File Search Options</h1>");
    page->AddString("<form method='POST' action='edit_command_options?sid=%s&amp;cid=%lu'>", sid.c_str(),
                    cid);
    page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
    page->AddString("%s", EditStampField(webData, static_cast<uint32_t>(cid)).c_str());
    page->AddString("<table class='command_options' width=560>");
    page->AddString("<tr><td>Report Title:</td><td><input type='text' name='report_title' maxlength=260 "
                    "value='%s'></td></tr>",
                    Html(ZOT_FormShown(command->GetReportTitle()).c_str()).c_str());
    page->AddString("<tr><td>Max Search Results:</td><td><input type='text' name='max_result' maxlength=32 "
                    "value='%lu'></td></tr>",
                    static_cast<unsigned long>(command->GetMaxSearchResult()));
    page->AddString(
        "<tr><td>Exclude Directories:</td><td><input type='text' name='exclude_dirs' maxlength=4096 "
        "value='%s'></td></tr>",
        Html(ShownPaths(ExcludePaths(command)).c_str()).c_str());
    page->AddString("<tr><td>Dir Scan Threads:</td><td><input type='text' name='scanners' maxlength=10 "
                    "value='%lu'></td></tr>",
                    static_cast<unsigned long>(command->GetDirScanThreads()));
    page->AddString("<tr><td>File Search Threads:</td><td><input type='text' name='streams' maxlength=10 "
                    "value='%lu'></td></tr>",
                    static_cast<unsigned long>(command->GetStreamCount()));
    // The position in this table is the stored mode. Its length, the loop's bound of 3 and the
    // upper limit of 2 in UpdateCommandOptions have to change together.
    static const char* const kModes[] = {"Full Speed", "Medium Speed", "Low Speed"};
    page->AddString("<tr><td>Performance Mode:</td><td><select name='perf_mode'>");
    for (uint32_t mode = 0; mode < 3; ++mode)
        page->AddString("<option value='%lu'%s>%s</option>", static_cast<unsigned long>(mode),
                        command->GetPerfMode() == mode ? " selected" : "", kModes[mode]);
    page->AddString("</select></td></tr>");
    page->AddString("<tr><td>Process User Names:</td><td><label><input type='checkbox' name='show_users'%s> "
                    "Process and Show Files User Names</label></td></tr>",
                    command->GetShowUserNames() ? " checked" : "");
    page->AddString("</table><input type=submit value='Save'> <input type='button' value='Cancel' "
                    "data-href='edit_command?sid=%s&amp;cid=%lu&amp;mode=1'></form>",
                    sid.c_str(), cid);
    return AddPageFooter(webData);
}

// All that can be refused, the token, the numbers and the title, is checked before the first
// setter is called. A refused form therefore leaves the copy as it was. Returns 0 when it was
// refused, and 1 when the options are in the copy.
int ZOT_SearchWebSrv::UpdateCommandOptions(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command) {
    if (!CheckFormToken(webData)) return 0;
    const ZOT_WebForm form(this, webData);
    // Numbers are read first, so that a malformed one changes nothing.
    // Thread counts out of range are brought into it on saving; a sign or another character is refused.
    struct Number {
        // One entry for each number field. "high" is the largest value accepted, and "present"
        // records that the form sent the field, so that a missing one leaves its option alone
        // instead of setting it to 0.
        const char* field;
        const char* caption;
        uint32_t high;
        bool present;
        uint32_t value;
    } numbers[] = {{"perf_mode", "Performance Mode", 2, false, 0},
                   {"scanners", "Dir Scan Threads", 0xFFFFFFFF, false, 0},
                   {"streams", "File Search Threads", 0xFFFFFFFF, false, 0},
                   {"max_result", "Max Search Results", 0xFFFFFFFF, false, 0}};
    for (Number& number : numbers) {
        std::string text;
        if (!form.Field(number.field, &text)) continue;
        // Both ends are allowed: a performance mode of 2 is taken and 3 is refused. For the thread
        // counts the limit is only that of 32 bits, and they are brought into range further down.
        if (!web_parts::ParseFormNumber(text, 0, number.high, &number.value))
            return form.Warn("Invalid number: " + web_parts::NumberRangeText(number.caption, 0, number.high)),
                   0;
        number.present = true;
    }
    std::string excluded;
    std::vector<std::string> excludes;
    const bool hasExcluded = form.Field("exclude_dirs", &excluded);
    // Worked out here, while the old list is still there to compare with. The list is cleared only
    // after all the checks have passed.
    if (hasExcluded) excludes = ZOT_FormTakeBackPaths(excluded, ExcludePaths(command), 4095);
    std::string title;
    // A title sent back as shown stays the title it was shown for, whatever its bytes; one typed is taken
    // whole or refused, never cut.
    const bool hasTitle = form.Field("report_title", &title) && !title.empty();
    // An empty title does not count as sent, so the command keeps the one it has.
    if (hasTitle) title = ZOT_FormTakeBack(title, command->GetReportTitle());
    // The limit is in bytes, while the field's maxlength counts characters. A title of 130
    // characters with two bytes each is 260 bytes long and is refused, though the field lets it
    // in.
    if (hasTitle && title.size() > 259) return form.Warn("The report title is too long (at most 259 bytes)."), 0;
    if (hasTitle) command->SetReportTitle(title.c_str());
    // The entries are used by their position in the table above, so a change of its order has to
    // be followed here.
    if (numbers[0].present) command->SetPerfMode(numbers[0].value);
    const uint32_t maxThreads = QEL_GetMaxProcThreads(m_productConfig->GetProductType());
    // Zero becomes one thread, and more than the product type allows becomes that maximum. With a
    // maximum of 8, for example, 0 gives 1, 5 stays 5 and 20 gives 8.
    auto threads = [&](uint32_t value) { return value == 0 ? 1u : value > maxThreads ? maxThreads : value; };
    if (numbers[1].present) command->SetDirScanThreads(threads(numbers[1].value));
    if (numbers[2].present) command->SetStreamCount(threads(numbers[2].value));
    if (numbers[3].present) command->SetMaxSearchResult(numbers[3].value);
    // A field that was sent empty can clear the list, while one that was not sent leaves it alone,
    // which is why its presence is kept apart from its content.
    if (hasExcluded) {
        command->GetExcludeDirs()->Clear();
        for (const std::string& path : excludes)
            if (!path.empty()) command->AddExcludeDir(path.c_str());
    }
    // A browser sends nothing for an unticked box, so a missing field means off here, unlike the
    // fields above. The other search flags keep their state.
    if (form.IsTicked("show_users"))
        command->SetSearchFlags(command->GetSearchFlags() | ZOT_SEARCH_SHOW_USER_NAMES);
    else
        command->SetSearchFlags(command->GetSearchFlags() & ~ZOT_SEARCH_SHOW_USER_NAMES);
    return 1;
}

// ---- rename_command ---------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::RenameCommand(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    uint32_t cid = 0xFFFFFFFF;
    GetUrlCommandId(webData, &cid);
    std::string name;
    uint32_t lastTask = 0, status = 0;
    // Besides checking that the command exists, this copies its name out, so that no lock is held
    // while the page is drawn or the form is checked.
    if (!GetStoredCommandTask(cid, &name, &lastTask, &status))
        return form.Refuse("Invalid command ID - %lu", static_cast<unsigned long>(cid));
    if (IsRunningTaskStatus(status))
        return form.Refuse("%s - Command is Running\nStop the command and try again.", name.c_str());
    // From the edit page ("mode=1") Save and Cancel go back to it, where the copy under edit waits.
    uint32_t fromEdit = 0;
    webData->urlParams->GetField("mode", &fromEdit);
    // The callback does nothing with the copy: the call only asks whether there is one. If it is
    // gone, the edit page could not open with mode 1, so the way back leads to the status page
    // instead.
    const std::string done =
        fromEdit == 1 && m_editCommands.With(webData->sessionId, cid, [](ZOT_SearchCommand*) { return 1; })
            ? "edit_command?sid=" + sid + "&cid=" + std::to_string(cid) + "&mode=1"
            : "status?sid=" + sid;
    if (!form.IsPost()) {
        if (!page->OpenPage("Rename Command")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<h1>Rename Command</h1>");
        // The mode is sent along as 0 or 1, so that the POST works out the same page to return to
        // as the GET did.
        page->AddString("<form method='POST' action='rename_command?sid=%s&amp;cid=%lu&amp;mode=%lu'>",
                        sid.c_str(), static_cast<unsigned long>(cid),
                        static_cast<unsigned long>(fromEdit == 1));
        page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
        page->AddString("<table class='add_command'><tr><td>Rename Command:</td><td><input type='text' "
                        "name='command_name' id='command_name' class='command_name' maxlength=259 value='%s'>"
                        "</td></tr></table>",
                        Html(ZOT_ShownName(name).c_str()).c_str());
        // The address is built with plain ampersands for the redirect, so it is escaped only here,
        // where it goes into an attribute.
        page->AddString("<input type=submit value='Save'> <input type='button' value='Cancel' "
                        "data-href='%s'></form>",
                        Html(done.c_str()).c_str());
        return AddPageFooter(webData);
    }
    if (!CheckFormToken(webData)) return 1;
    std::string newName;
    form.Field("command_name", &newName);
    // Sent back as shown, the name is the one it was shown for, whatever its bytes.
    newName = ZOT_FormTakeBackName(newName, name);
    if (newName.empty()) return form.Warn("Enter a new file search command name.");
    if (const char* refusal = ZOT_SearchCommandList::NameRefusal(newName)) return form.Warn(refusal);
    if (!ZOT_ValidateFileName(newName.c_str()))
        return form.Warn("The command name contains one or more special characters.");
    // An unchanged name has to leave before the test below, which would find the command itself
    // and report its name as in use. The address goes through "%s" because the escaped session id
    // may contain percent signs, which a format string would take as directives.
    if (newName == name) return page->RedirectTo("%s", done.c_str());
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
        ZOT_MutexLock list(*commands->GetMutex());
        if (commands->IsCommandExists(newName.c_str()))
            return form.Warn("The specified command name is already in use.");
        ZOT_SearchCommand* stored = nullptr;
        // The name is read again under the lock, because another session may have renamed the
        // command since it was looked up above. The undo step has to bring back the name that the
        // list really had.
        const std::string oldName = commands->GetCommand(cid, &stored) && stored ? stored->GetName() : name;
        // A copy under edit keeps the old name, and that does no harm: EditCommand puts the stored
        // name back after taking over the copy's content.
        if (!commands->RenameCommand(cid, newName.c_str()))
            return form.Refuse("ZOT_SearchWebSrv::RenameCommand: cannot rename file search command");
        ZOT_CommandUndo::Renamed(&change, commands, cid, oldName);
    }
    if (!SaveUserConfigFor(webData, &change)) return 1;
    ZOT_REPORT(3, "%s - Command Renamed To - %s", name.c_str(), newName.c_str());
    return page->RedirectTo("%s", done.c_str());
}

// ---- delete_command ---------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::DeleteCommand(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    uint32_t cid = 0xFFFFFFFF;
    GetUrlCommandId(webData, &cid);
    std::string name;
    uint32_t lastTask = 0, status = 0;
    if (!GetStoredCommandTask(cid, &name, &lastTask, &status))
        return form.Refuse("Invalid command ID - %lu", static_cast<unsigned long>(cid));
    if (IsRunningTaskStatus(status))
        return form.Refuse("%s - Command is Running\nStop the command and try again.", name.c_str());
    // A GET only asks for confirmation. The deletion needs the POST that this form sends with its
    // token.
    if (!form.IsPost()) {
        if (!page->OpenPage("Delete Command")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<form method='POST' action='delete_command?sid=%s&amp;cid=%lu'>", sid.c_str(),
                        static_cast<unsigned long>(cid));
        page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
        page->AddString("<div class='error_message'><p>Delete Command - <b>%s</b></p>"
                        "<p>Are you sure you would like to delete the command?</p>",
                        Html(name.c_str()).c_str());
        page->AddString(
            "<p class='message_buttons'><input type=submit value='Yes'> <input type='button' value='No' "
            "data-href='status?sid=%s'></p></div></form>",
            sid.c_str());
        return AddPageFooter(webData);
    }
    if (!CheckFormToken(webData)) return 1;
    // The state may have changed since the confirmation page.
    if (!GetStoredCommandTask(cid, &name, &lastTask, &status))
        return form.Refuse("Invalid command ID - %lu", static_cast<unsigned long>(cid));
    if (IsRunningTaskStatus(status))
        return form.Refuse("%s - Command is Running\nStop the command and try again.", name.c_str());
    // A last task that the task manager still lists goes first; no lock is held across the wait.
    if (status != 0xFFFFFFFF) {
        ZOT_SearchTaskData* record = nullptr;
        // The record is on loan from the task manager and has to be given back with
        // ReleaseTaskData. No path between here and that call returns early, and a new one would
        // have to release it first.
        if (!m_taskManager->GetTaskData(0, &record) || !record)
            return form.Refuse("Cannot get a task request record; the command was not deleted.");
        record->SetDebugLevel(m_debugLevel);
        int done = 0;
        // DeleteTask only hands over the request, and the outcome arrives through the record's
        // event. The task counts as deleted only if the event came within the ten seconds and the
        // result is 1, so a timeout is treated as a failure.
        if (m_taskManager->DeleteTask(lastTask, record))
            done =
                record->GetEvent()->Wait(kDeleteTaskWaitMs) == ZOT_WAIT_OBTAINED && record->GetResult() == 1;
        m_taskManager->ReleaseTaskData(record);
        // The command stays when its task could not be deleted, so no task is left behind without
        // its command. The id is printed as a signed number: 0xFFFFFFFE, for example, appears as
        // -2.
        if (!done)
            return form.Refuse("Cannot Delete Task - %ld", static_cast<long>(static_cast<int32_t>(lastTask)));
    }
    // Made after the wait on the task manager: the change lock is never held across one.
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
        ZOT_MutexLock list(*commands->GetMutex());
        uint32_t position = 0;
        // The command is taken out of the list but not destroyed. The undo step shares it and
        // knows its position, so a failed save can put the same object back in its old place.
        std::shared_ptr<ZOT_SearchCommand> removed(commands->TakeCommand(cid, &position));
        if (!removed) return form.Refuse("Cannot delete search command");
        ZOT_CommandUndo::Removed(&change, commands, removed, position);
    }
    // As in the other handlers, this runs after the mutexes are released. The log entry below is
    // written only when the deletion has reached the file.
    if (!SaveUserConfigFor(webData, &change)) return 1;
    ZOT_REPORT(3, "Delete Command: %s", name.c_str());
    return page->RedirectTo("status?sid=%s", sid.c_str());
}
