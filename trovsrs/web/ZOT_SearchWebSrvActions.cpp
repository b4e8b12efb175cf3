// ZOT_SearchWebSrv: the action pages of a command under edit — list, add, edit and delete.
#include "trovsrs/web/ZOT_SearchWebSrv.h"
#include "trovsrs/web/ZOT_WebPageParts.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/mail/ZOT_SmtpClient.h"
#include "libkor/system/ZOT_CommandLine.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_FormText.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchActionList.h"
#include "libtrov/actions/ZOT_ActionOutputPath.h"
#include "libtrov/actions/ZOT_SearchActionStep.h"
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/ZOT_WebForm.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Why the server would refuse to write an action's report file at value (a folder, or a file name), or
// "" when it may: the same walk the action takes at run time, below root.
std::string ReportFolderFault(const std::string& root, const std::string& value) {
    // The answer is either an empty string, meaning the place may be used, or the end of a
    // sentence that the caller puts after the value, such as "/srv/other is not below it.". Keep
    // new wordings in that form.
    if (value.empty() || value[0] != '/') return "is not an absolute folder";
    struct stat st {};
    // stat follows links, so a link to a folder also counts as a folder here. Links are reported
    // further down, where Open sets ELOOP.
    const bool folder = stat(value.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    char file[4096] = "";
    // An existing folder is probed with a sample file name inside it, so "/out/a" is tried as
    // "/out/a/File Search Report.txt". Anything else, including a path that does not exist yet, is
    // taken as the full name of the report file.
    const std::string probe = folder ? value + "/File Search Report.txt" : value;
    if (!ZOT_NormalizePath(probe.c_str(), file, sizeof(file), 0)) return "is not a usable folder";
    ZOT_ActionOutputPath path;
    uint32_t error = 0;
    // Open takes the root and the normalized file separately and gives the reason for a failure in
    // error. The codes below turn the common reasons into words, and any other code ends in the
    // general "cannot be written to".
    if (path.Open(root.c_str(), file, &error)) return {};
    if (error == EACCES) return "is not below it";
    if (error == ELOOP) return "is reached through a link";
    if (error == ENOENT || error == ENOTDIR) return "does not exist";
    return "cannot be written to";
}

// The trigger as the action's description words it: the measure, the comparison and the number.
// A list typed with an empty place ("a@b.com," or "a@b.com;;c@d.org"): the sender would pass over it, but
// a list stored from the form holds addresses only.
bool HasEmptyRecipient(const std::string& text) {
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of(",;", start);
        const std::string one =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (one.find_first_not_of(" \t") == std::string::npos) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Builds the text of the list's trigger column. With the first operator, a trigger of 1 that
// counts results gives "More than 1 Search Result", and a trigger of 5 in the KB unit gives "More
// than 5 KB of results".
std::string TriggerText(const ZOT_SearchAction* action) {
    static const char* const kOperators[] = {"More than", "Fewer than", "Exactly"};
    static const char* const kUnits[] = {"", " bytes", " KB", " MB", " GB"};
    // Operator and mode are used as indexes into the two tables, so the order of the tables must
    // follow the numeric values of the trigger constants. A value above the last constant falls
    // back to entry 0 instead of reading past the table.
    const uint32_t op = action->GetActionOperator() <= ZOT_TRIGGER_EQUAL ? action->GetActionOperator() : 0;
    const uint32_t mode = action->GetTriggerMode() <= ZOT_TRIGGER_SPACE_GB ? action->GetTriggerMode() : 0;
    const uint32_t trigger = action->GetActionTrigger();
    std::string text = std::string(kOperators[op]) + " " + std::to_string(trigger);
    if (mode == ZOT_TRIGGER_RESULT_COUNT) return text + (trigger == 1 ? " Search Result" : " Search Results");
    return text + kUnits[mode] + " of results";
}

// The types the form offers, in its order.
struct ActionTypeOption {
    const char* caption;
    uint32_t type;
};
// The order here is the order in the drop-down. A type found neither here nor in kKeptTypes gets
// no selected option; the browser then preselects the first row, and saving the form would change
// the action's type. A new type therefore needs a row in one of the two tables.
constexpr ActionTypeOption kActionTypes[] = {
    {"Save HTML Report To", ZOT_ACTION_REPORT_HTML},
    {"Save PDF Report To", ZOT_ACTION_REPORT_PDF},
    {"Save Excel Report To", ZOT_ACTION_REPORT_XLS},
    {"Save Text Report To", ZOT_ACTION_REPORT_TEXT},
    {"Save CSV Report To", ZOT_ACTION_REPORT_CSV},
    {"Save XML Report To", ZOT_ACTION_REPORT_XML},
    {"Save QVR Report To", ZOT_ACTION_REPORT_QVR},
    {"Save Report To SQL Database", ZOT_ACTION_REPORT_SQL},
    {"Send HTML Notification To", ZOT_ACTION_EMAIL_HTML},
    {"Send Text Notification To", ZOT_ACTION_EMAIL_TEXT},
    {"Send PDF Report To", ZOT_ACTION_EMAIL_PDF},
    {"Send Excel Report To", ZOT_ACTION_EMAIL_XLS},
    {"Execute Custom Command", ZOT_ACTION_COMMAND},
};
// Types other clients set that the form has no row for; shown as one more option so that saving keeps them.
constexpr ActionTypeOption kKeptTypes[] = {
    {"Save JSON Report To", ZOT_ACTION_REPORT_JSON},
    {"Send JSON Report To", ZOT_ACTION_EMAIL_JSON},
};

// The link holds a bare "&", which suits a redirect. Where it goes into an HTML attribute, the
// caller has to pass it through ZOT_EscapeHtml first.
std::string ActionsLink(tagZOT_HTTP_WEB_DATA* webData, uint32_t cid) {
    return "edit_command_actions?sid=" + ZOT_EscapeUrlComponent(webData->sessionId) +
           "&cid=" + std::to_string(cid);
}

} // namespace

// ---- edit_command_actions ---------------------------------------------------------------------------------

int ZOT_SearchWebSrv::EditCommandActions(tagZOT_HTTP_WEB_DATA* webData) {
    // Shows the actions of the command under edit, with links to the pages that add, change and
    // delete one. Those pages work directly on the action list of the same command, which
    // m_editCommands finds by session and command ID.
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    uint32_t cid = 0xFFFFFFFF;
    if (!GetUrlCommandId(webData, &cid))
        return form.Refuse("ZOT_SearchWebSrv::EditCommandActions: Command ID is missing");
    // Two results are kept apart in this and the other handlers: result is what the page returns
    // to its caller, while the value returned by the lambda only tells whether the command was
    // dealt with. A zero in found leads to the "Invalid command ID" refusal below.
    int result = 1;
    const int found = m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
        const unsigned long id = cid;
        // Save has nothing to store here, because the add, edit and delete pages have already
        // changed the command's list. The post only leads back to the command's own page.
        if (form.IsPost()) {
            page->RedirectTo("edit_command?sid=%s&cid=%lu&mode=%lu", sid.c_str(), id, 1ul);
            return 1;
        }
        // The comma expression sets result to 0 for the failed page but still returns 1 from the
        // lambda. Returning 0 instead would add a refusal about an invalid command ID, although
        // the command was found.
        if (!page->OpenPage("File Search Command Actions") || !AddPageHeader(webData)) return result = 0, 1;
        page->AddString("<h1>File Search Command Actions</h1>");
        ZOT_SearchActionList* actions = command->GetActionList();
        const uint32_t count = actions->Count();
        if (count) {
            page->AddString("<table class='actions'><tr><th width=28></th><th width=180>Action Trigger</th>"
                            "<th>Description</th><th width=60>Tools</th></tr>");
            uint32_t position = 0;
            // The position also advances when an entry without data is skipped, since continue
            // still runs the loop's increment.
            for (auto* item = actions->GetHead(); item; item = item->GetNext(), ++position) {
                ZOT_SearchAction* action = item->GetData();
                if (!action) continue;
                // The row class marks the place in the table: a single row gets "qvr", while three
                // rows get "fr", "mr" and "lr". The test for a single row has to come first, as
                // that row is also at position 0.
                const char* rowClass = count == 1              ? "qvr"
                                       : position == 0         ? "fr"
                                       : position + 1 == count ? "lr"
                                                               : "mr";
                char description[4096] = "";
                action->BuildDescription(description, sizeof(description));
                // The description is shortened before it is escaped. The other way round, the cut
                // could fall inside an entity such as "&amp;" and leave broken markup.
                char shortText[260] = "";
                ZOT_BuildShortName(description, 100, shortText, sizeof(shortText));
                page->AddString("<tr class='%s'><td><img src='resources/actions_16px.png' alt=''></td>"
                                "<td>%s</td><td>%s</td><td class='tools'>",
                                rowClass, ZOT_EscapeHtml(TriggerText(action)).c_str(),
                                ZOT_EscapeHtml(shortText).c_str());
                // The list entry's own ID goes into both links as aid, and the edit and delete
                // pages use it to find the action again in the same list.
                page->AddString(
                    "<a href='edit_command_action?sid=%s&amp;cid=%lu&amp;aid=%lu' title='Edit Action'>"
                    "<img src='resources/options_16px.png' alt='Edit Action'></a>"
                    "<a href='delete_command_action?sid=%s&amp;cid=%lu&amp;aid=%lu' "
                    "title='Delete Action'><img src='resources/delete_16px.png' alt='Delete Action'></a>"
                    "</td></tr>",
                    sid.c_str(), id, static_cast<unsigned long>(item->GetId()), sid.c_str(), id,
                    static_cast<unsigned long>(item->GetId()));
            }
            page->AddString("</table>");
        } else {
            AddInfoMessage(page, 20, 0, "No file search actions configured.");
        }
        page->AddString("<form method='POST' action='edit_command_actions?sid=%s&amp;cid=%lu'>", sid.c_str(),
                        id);
        page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
        page->AddString("%s", EditStampField(webData, cid).c_str());
        page->AddString("<div class='toolbar'><input type='button' value='Add Action' "
                        "data-href='add_command_action?sid=%s&amp;cid=%lu'> "
                        "<input type=submit value='Save' style='margin-left: 60px;'> <input type='button' "
                        "value='Cancel' data-href='edit_command?sid=%s&amp;cid=%lu&amp;mode=1'></div></form>",
                        sid.c_str(), id, sid.c_str(), id);
        result = AddPageFooter(webData);
        return 1;
    });
    if (!found)
        return form.Refuse("ZOT_SearchWebSrv::EditCommandActions: Invalid command ID - %lu",
                           static_cast<unsigned long>(cid));
    return result;
}

// ---- The action form --------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::ShowCommandAction(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command,
                                        ZOT_SearchAction* action, uint32_t add) {
    // Draws the form for both adding and editing; add selects the title and the page that receives
    // the post. When adding, action is a temporary object outside the list, and the aid written
    // into the form's address is not read by AddCommandAction.
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
    page->AddScript("resources/actions.js", "text/javascript");
    char title[400];
    // snprintf cuts the title to the buffer, so a long command name may cost the end of the text.
    // The heading is escaped only after that cut, so no entity is split.
    snprintf(title, sizeof(title), "%s - %s Search Action", command->GetName(), add ? "Add" : "Edit");
    if (!page->OpenPage(title) || !AddPageHeader(webData)) return 0;
    page->AddString("<h1>%s</h1>", ZOT_EscapeHtml(title).c_str());
    page->AddString("<form name='action_form' id='action_form' method='POST' "
                    "action='%s_command_action?sid=%s&amp;cid=%lu&amp;aid=%lu'>",
                    add ? "add" : "edit", sid.c_str(), static_cast<unsigned long>(command->GetId()),
                    static_cast<unsigned long>(action->GetActionId()));
    page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
    page->AddString("%s", EditStampField(webData, command->GetId()).c_str());
    page->AddString(
        "<table class='action'><tr><td>Number of Search Results to Trigger Action:</td><td><input "
        "type='text' name='action_trigger' class='action_value' value='%lu'></td></tr>",
        static_cast<unsigned long>(action->GetActionTrigger()));
    page->AddString("<tr><td><select name='action_type' id='action_type' class='action_type'>");
    // The option whose type equals the action's current one is preselected, so a form posted back
    // untouched returns the same type.
    for (const ActionTypeOption& option : kActionTypes)
        page->AddString("<option value='%lu'%s>%s</option>", static_cast<unsigned long>(option.type),
                        option.type == action->GetActionType() ? " selected" : "", option.caption);
    // These options appear only when the action already has that type, so the form does not offer
    // them as a choice for other actions.
    for (const ActionTypeOption& option : kKeptTypes)
        if (option.type == action->GetActionType())
            page->AddString("<option value='%lu' selected>%s</option>",
                            static_cast<unsigned long>(option.type), option.caption);
    // The value goes through two layers: ZOT_FormShown makes it showable as text, then
    // ZOT_EscapeHtml makes it fit the attribute. The browser undoes the second layer, and
    // UpdateCommandAction undoes the first with ZOT_FormTakeBack.
    page->AddString("</select></td><td><input type='text' name='action_value' id='action_value' "
                    "class='action_value' maxlength=4095 value='%s'></td></tr></table>",
                    ZOT_EscapeHtml(ZOT_FormShown(action->GetActionValue())).c_str());
    // This is the same root that UpdateCommandAction checks report folders against, so the note
    // and the check agree.
    page->AddString("<p class='form_note'>Report files are saved in a folder below %s.</p>",
                    ZOT_EscapeHtml(m_taskManager->GetActionsCtrl()->GetOutputRoot()).c_str());
    page->AddString(
        "<input type=submit value='Save'> <input type='button' value='Cancel' data-href='%s'></form>",
        ZOT_EscapeHtml(ActionsLink(webData, command->GetId())).c_str());
    return AddPageFooter(webData);
}

// Moves the posted fields into action and returns 1 when the form was accepted, or 0 when it was
// not. After a 0 the caller must not redirect, because that would replace the message already
// given to the user. The order of the fields matters: the type must be known before the value,
// since it decides how the value is checked.
int ZOT_SearchWebSrv::UpdateCommandAction(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command,
                                          ZOT_SearchAction* action) {
    (void)command;
    if (!CheckFormToken(webData)) return 0;
    const ZOT_WebForm form(this, webData);
    std::string text;
    uint32_t trigger = 0, type = 0;
    if (!form.Field("action_trigger", &text))
        return form.Refuse("ZOT_SearchWebSrv::UpdateCommandAction: cannot access action trigger post data"),
               0;
    // The whole unsigned 32-bit range is allowed, zero included. The same two limits are passed to
    // the message, so change them together.
    if (!web_parts::ParseFormNumber(text, 0, 0xFFFFFFFF, &trigger))
        return form.Warn(
                   web_parts::NumberRangeText("Number of Search Results to Trigger Action", 0, 0xFFFFFFFF)),
               0;
    action->SetActionTrigger(trigger);
    if (!form.Field("action_type", &text))
        return form.Refuse("ZOT_SearchWebSrv::UpdateCommandAction: cannot access action type post data"), 0;
    // Any number below the count of types is accepted, not just those in the form's tables, so the
    // types in kKeptTypes pass as well. The upper limit also ensures that ZOT_GetActionStep below
    // is asked only about a type in range.
    if (!ZOT_ParseUInt32(text.c_str(), &type) || type >= ZOT_ACTION_TYPE_COUNT)
        return form.Refuse("Invalid action type - %s", text.c_str()), 0;
    action->SetActionType(type);
    // A report to the SQL database takes no value from the form, so action_value is not read and
    // the value the action already holds stays in place.
    if (type == ZOT_ACTION_REPORT_SQL) return 1;
    if (!form.Field("action_value", &text))
        return form.Refuse("ZOT_SearchWebSrv::UpdateCommandAction: cannot access action value post data"), 0;
    // A value sent back as shown (a folder whose name is not UTF-8 shows in the plain-text escape) keeps
    // its bytes.
    text = ZOT_FormTakeBack(text, action->GetActionValue());
    // From here on text is the value after ZOT_FormTakeBack, which compared it with the one still
    // stored in the action. SetActionValue therefore has to stay behind that call.
    if (text.empty()) return form.Refuse("Specify an action value."), 0;
    // The step groups the types by what is done with the value: mail it, run it or save to it. A
    // type with some other step is only required to have a value that is not empty.
    const uint32_t step = ZOT_GetActionStep(type).step;
    // Checked as the mail is sent, so that a mistyped address is refused now and not at every run.
    std::vector<std::string> recipients;
    // Only the success of the parse counts here; the recipients themselves are dropped, and the
    // action keeps the text as typed. Empty places are looked for separately because the parser
    // accepts them.
    if ((step == ZOT_ACTION_STEP_MAIL || step == ZOT_ACTION_STEP_MAIL_FILE) &&
        (HasEmptyRecipient(text) || !ZOT_SmtpClient::ParseRecipients(text.c_str(), &recipients)))
        return form.Warn("E-mail Address is not a list of addresses (name@example.com, separated by "
                         "commas or semicolons): " +
                         text),
               0;
    if (step == ZOT_ACTION_STEP_COMMAND) {
        // The helper returns an empty string when the quotes pair up, and otherwise a description
        // that becomes part of the warning.
        const std::string unpaired = ZOT_FindUnpairedQuote(text);
        if (!unpaired.empty()) return form.Warn("Custom command: " + unpaired + ": " + text), 0;
    }
    // The root comes first in the message, so the "it" in a fault such as "is not below it" refers
    // to the output folder and not to the typed path.
    if (step == ZOT_ACTION_STEP_SAVE) {
        const std::string root = m_taskManager->GetActionsCtrl()->GetOutputRoot();
        const std::string fault = ReportFolderFault(root, text);
        if (!fault.empty())
            return form.Warn("Report files of actions are saved below the server's output folder " + root +
                             ".\n" + text + " " + fault + "."),
                   0;
    }
    char value[260];
    ZOT_StrnCpy(value, text.c_str(), sizeof(value));
    action->SetActionValue(value);
    return 1;
}

// ---- add / edit / delete ----------------------------------------------------------------------------------

int ZOT_SearchWebSrv::AddCommandAction(tagZOT_HTTP_WEB_DATA* webData) {
    // A GET shows an empty form, and a POST creates the action. The list is changed only by the
    // POST, so opening the form and leaving it adds nothing to the command.
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    uint32_t cid = 0xFFFFFFFF;
    if (!GetUrlCommandId(webData, &cid))
        return form.Refuse("ZOT_SearchWebSrv::AddCommandAction: Command ID is missing");
    int result = 1;
    const int found = m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        if (!form.IsPost()) {
            // The temporary action only supplies the form's starting values and ends with this
            // block; it is not put into the list.
            ZOT_SearchAction fresh;
            result = ShowCommandAction(webData, command, &fresh, 1);
            return 1;
        }
        ZOT_SearchActionList* actions = command->GetActionList();
        ZOT_SearchAction* action = nullptr;
        // The action has to be in the list before it is filled, because AddAction is what provides
        // the object that UpdateCommandAction writes to.
        if (!actions->AddAction(&action) || !action)
            return form.Refuse("ZOT_SearchWebSrv::AddCommandAction: Cannot add action for command ID - %lu",
                               static_cast<unsigned long>(cid));
        if (!UpdateCommandAction(webData, command, action)) {
            // A form that was not accepted must not leave a half-filled action behind, so the new
            // entry is taken out again. The lambda still returns 1, because the command itself was
            // found.
            actions->DeleteAction(action->GetActionId());
            return 1;
        }
        // The link is passed as an argument to "%s" and not as the format itself: the escaped
        // session ID may contain percent signs, which would otherwise be read as conversions.
        // Redirecting after the post also means that reloading the list does not send the form
        // again.
        page->RedirectTo("%s", ActionsLink(webData, cid).c_str());
        return 1;
    });
    if (!found)
        return form.Refuse("ZOT_SearchWebSrv::AddCommandAction: Invalid command ID - %lu",
                           static_cast<unsigned long>(cid));
    return result;
}

// Changes an action that is already in the list. Unlike the add page it needs an aid in the
// address, and it looks the action up before telling GET from POST, so both are refused when the
// ID is unknown.
int ZOT_SearchWebSrv::EditCommandAction(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    uint32_t cid = 0xFFFFFFFF;
    if (!GetUrlCommandId(webData, &cid))
        return form.Refuse("ZOT_SearchWebSrv::EditCommandAction: Command ID is missing");
    int result = 1;
    const int found = m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        uint32_t aid = 0;
        if (!webData->urlParams->GetField("aid", &aid))
            return form.Refuse("ZOT_SearchWebSrv::EditCommandAction: Action ID is missing");
        ZOT_SearchAction* action = nullptr;
        if (!command->GetActionList()->GetAction(aid, &action) || !action)
            return form.Refuse("ZOT_SearchWebSrv::EditCommandAction: Invalid action ID - %lu",
                               static_cast<unsigned long>(aid));
        if (!form.IsPost()) {
            result = ShowCommandAction(webData, command, action, 0);
            return 1;
        }
        // UpdateCommandAction has already dealt with the answer when it returns 0, so the handler
        // stops here without a redirect.
        if (!UpdateCommandAction(webData, command, action)) return 1;
        page->RedirectTo("%s", ActionsLink(webData, cid).c_str());
        return 1;
    });
    if (!found)
        return form.Refuse("ZOT_SearchWebSrv::EditCommandAction: Invalid command ID - %lu",
                           static_cast<unsigned long>(cid));
    return result;
}

// Deletes in two steps: a GET only asks for confirmation, and the list is changed by the POST that
// the "Yes" button sends.
int ZOT_SearchWebSrv::DeleteCommandAction(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    uint32_t cid = 0xFFFFFFFF;
    if (!GetUrlCommandId(webData, &cid))
        return form.Refuse("ZOT_SearchWebSrv::EditCommandAction: Command ID is missing");
    int result = 1;
    const int found = m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        uint32_t aid = 0;
        if (!webData->urlParams->GetField("aid", &aid))
            return form.Refuse("ZOT_SearchWebSrv::EditCommandAction: Action ID is missing");
        // An action that is not there is named, not asked about; a post of it (sent twice) goes back to
        // the list.
        ZOT_SearchAction* action = nullptr;
        if (!form.IsPost() && (!command->GetActionList()->GetAction(aid, &action) || !action))
            return form.Refuse("Invalid action ID - %lu", static_cast<unsigned long>(aid));
        const std::string sid = ZOT_EscapeUrlComponent(webData->sessionId);
        if (!form.IsPost()) {
            if (!page->OpenPage("Delete Action") || !AddPageHeader(webData)) return result = 0, 1;
            // The action's ID travels in the form's address, because the posted handler reads aid
            // from the URL parameters and not from the form's fields.
            page->AddString(
                "<form method='POST' action='delete_command_action?sid=%s&amp;cid=%lu&amp;aid=%lu'>",
                sid.c_str(), static_cast<unsigned long>(cid), static_cast<unsigned long>(aid));
            page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
            page->AddString("%s", EditStampField(webData, cid).c_str());
            page->AddString(
                "<div class='error_message'><p>Are you sure you would like to delete the action?</p>"
                "<p class='message_buttons'><input type=submit value='Yes'> <input type='button' "
                "value='No' data-href='%s'></p></div></form>",
                ZOT_EscapeHtml(ActionsLink(webData, cid)).c_str());
            result = AddPageFooter(webData);
            return 1;
        }
        // The token must be checked before DeleteAction, as nothing after this point could stop
        // the deletion.
        if (!CheckFormToken(webData)) return 1;
        // The result of DeleteAction is not looked at, so a post for an action that is already
        // gone still ends in the redirect to the list.
        command->GetActionList()->DeleteAction(aid);
        page->RedirectTo("%s", ActionsLink(webData, cid).c_str());
        return 1;
    });
    if (!found)
        return form.Refuse("ZOT_SearchWebSrv::EditCommandAction: Invalid command ID - %lu",
                           static_cast<unsigned long>(cid));
    return result;
}
