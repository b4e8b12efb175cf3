// ZOT_SearchWebSrv: the rule pages of a command under edit — nested lists, the rule form with its submit
// modes, rule deletion and the value pickers.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/pages/ZOT_HttpRules.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <memory>
#include <string>

namespace {

// Serves the pages that edit the search rules of a command: nested lists, the form of one rule,
// deletion and the value pickers. Handlers that work on a command do so inside
// m_editCommands.With, which finds it by session and cid; the rule is then found by the rid in the
// URL. A GET shows a form, and a POST checks the form token before it changes anything. Adding
// puts a rule into its list before the form is shown, so that the post and the pickers can address
// it, and a refused post puts the former rule back while keeping the typed text.
const char* const kEmptyNestedRules =
    "Nested Rules holds no rule.\nAdd a rule to it, or delete the Nested Rules rule from the command.";

// A URL parameter as text (at most 259 characters, as the router keeps them); 0 when absent or empty.
int GetUrlText(tagZOT_HTTP_WEB_DATA* webData, const char* name, std::string* value) {
    value->clear();
    return webData->urlParams->GetField(name, value) && !value->empty();
}

// The text that identifies a rule in the rid and pid parameters. It starts out empty, so a null
// rule gives an empty string; the error code of BuildFullId is not passed on.
std::string FullId(ZOT_SearchRule* rule) {
    char id[260] = "";
    uint32_t error = 0;
    if (rule) rule->BuildFullId(id, sizeof(id), &error);
    return id;
}

// Values put into a query string go through here, so that a character such as & inside an ID
// cannot end the parameter early.
std::string Url(const std::string& text) {
    return ZOT_EscapeUrlComponent(text);
}

bool IsRulesPost(tagZOT_HTTP_WEB_DATA* webData) {
    return webData->request->GetMethod() == ZOT_HTTP_METHOD_POST;
}

// 0-based position of the rule in its parent list, 0xFFFFFFFF when absent.
uint32_t PositionOf(ZOT_SearchRule* rule) {
    // Counts along the parent's list until the same object is met, comparing pointers and not IDs:
    // the third rule gives 2. A rule without a parent, such as a top list, has no position.
    ZOT_SearchRuleList* parent = rule->GetParent();
    if (!parent) return 0xFFFFFFFF;
    uint32_t position = 0;
    for (auto* item = parent->GetRuleList()->GetHead(); item; item = item->GetNext(), ++position)
        if (item->GetData() == rule) return position;
    return 0xFFFFFFFF;
}

// Where a saved or deleted rule leads back: the page of its list when that list is nested, else the edit
// page with the mode given.
int RedirectToList(tagZOT_HTTP_WEB_DATA* webData, uint32_t cid, ZOT_SearchRuleList* list,
                   unsigned long mode) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string sid = Url(webData->sessionId);
    // Only a list that has a parent itself is nested. The top list of the command, and a null
    // list, lead to the edit page, which is also the only target that uses mode.
    if (list && list->GetParent())
        return page->RedirectTo("edit_command_rules?sid=%s&cid=%lu&rid=%s", sid.c_str(),
                                static_cast<unsigned long>(cid), Url(FullId(list)).c_str());
    return page->RedirectTo("edit_command?sid=%s&cid=%lu&mode=%lu", sid.c_str(),
                            static_cast<unsigned long>(cid), mode);
}

// The fields of the rule form, copied from a post: what its next showing brings back.
std::unique_ptr<ZOT_ConfigObj> CopyRuleForm(ZOT_ConfigObj* posted) {
    // Fields missing from the post stay missing in the copy, so the next showing can tell them
    // from empty ones. The token and submit_mode are left out, as they belong to one submission
    // only.
    auto fields = std::make_unique<ZOT_ConfigObj>("rule_form");
    std::string text;
    for (const char* name : {"rule_type", "rule_operator", "rule_value", "second_value", "rule_units"})
        if (posted->GetField(name, &text)) fields->AddField(name, text);
    return fields;
}

// The link of a Cancel button: the page of the list that holds the rule.
std::string ListLink(tagZOT_HTTP_WEB_DATA* webData, uint32_t cid, ZOT_SearchRuleList* list) {
    // Picks its target as RedirectToList does, but writes &amp; between the parameters because the
    // link is placed in an HTML attribute, whereas a redirect takes a plain &.
    const std::string sid = Url(webData->sessionId);
    if (list && list->GetParent())
        return "edit_command_rules?sid=" + sid + "&amp;cid=" + std::to_string(cid) +
               "&amp;rid=" + Url(FullId(list));
    return "edit_command?sid=" + sid + "&amp;cid=" + std::to_string(cid) + "&amp;mode=1";
}

} // namespace

// ---- edit_command_rules -----------------------------------------------------------------------------------

int ZOT_SearchWebSrv::EditCommandRules(tagZOT_HTTP_WEB_DATA* webData) {
    // Shows one nested list on GET and stores its rule logic on POST. The list named by rid must
    // be of type ZOT_RULE_LIST; single rules are edited through ProcessCommandRule.
    ZOT_HttpPage* page = webData->response->GetPage();
    uint32_t cid = 0xFFFFFFFF;
    if (!GetUrlCommandId(webData, &cid))
        return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::EditCommandRules: Command ID is missing"), 1;
    std::string rid;
    if (!GetUrlText(webData, "rid", &rid))
        return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::EditCommandRules: Parent rule ID is missing"),
               1;
    int result = 1;
    // Two results are kept apart: the callback returns 1 on each path, so a zero in found means
    // that the command was not there, while result carries what the handler gives back.
    const int found = m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        ZOT_SearchRule* rule = nullptr;
        if (!command->GetSearchRules()->GetRuleById(rid.c_str(), 0, &rule) || !rule)
            return AddErrorMessage(page, 200, 1,
                                   "ZOT_SearchWebSrv::EditCommandRules: Invalid nested rules ID - %s",
                                   rid.c_str()),
                   1;
        // Both the class and the type value must say list, since the code below uses the pointer
        // as a ZOT_SearchRuleList.
        auto* list = dynamic_cast<ZOT_SearchRuleList*>(rule);
        if (!list || rule->GetRuleType() != ZOT_RULE_LIST)
            return AddErrorMessage(page, 200, 1,
                                   "ZOT_SearchWebSrv::EditCommandRules: Invalid rule type - %lu",
                                   static_cast<unsigned long>(rule->GetRuleType())),
                   1;
        if (IsRulesPost(webData)) {
            // The token is checked first, so a post that fails it does not reach the list.
            if (!CheckFormToken(webData) || !ReadRuleLogic(webData, list)) return 1;
            // An empty nested list gets a warning in place of the redirect. The logic has been
            // read into the list by then, so the choice is not undone by this warning.
            if (!list->GetRuleCount()) return AddWarningMessage(page, 200, 1, "%s", kEmptyNestedRules), 1;
            // Leads to the list one level up: saving a list inside another nested list opens that
            // outer list, and saving one directly under the top list opens the edit page.
            RedirectToList(webData, cid, list->GetParent(), 3);
            return 1;
        }
        const std::string sid = Url(webData->sessionId);
        const std::string listId = Url(FullId(list));
        // The comma makes this two steps: result becomes 0, then the callback returns 1. The
        // handler thus reports a page failure and not an unknown command.
        if (!page->OpenPage("Nested File Search Rules") || !AddPageHeader(webData)) return result = 0, 1;
        page->AddString("<h1>Nested File Search Rules</h1>");
        if (list->GetRuleCount()) {
            page->AddString("<table class='command_rules'>");
            // The widgets object is made for this showing only and holds pointers to the
            // configurations, so it must not be kept beyond the request.
            ZOT_HttpRules widgets(m_productConfig, m_userConfig, m_params, this, 1);
            if (!widgets.ShowRuleList(page, list, webData->sessionId, cid, 1)) return 1;
            page->AddString("</table>");
        } else {
            AddInfoMessage(page, 20, 0, "No file matching rules configured.");
        }
        page->AddString("<form method='POST' action='edit_command_rules?sid=%s&amp;cid=%lu&amp;rid=%s'>",
                        sid.c_str(), static_cast<unsigned long>(cid), listId.c_str());
        page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
        page->AddString("%s", EditStampField(webData, cid).c_str());
        page->AddString("<div class='toolbar'><input type='button' value='Add Rule' "
                        "data-href='add_command_rule?sid=%s&amp;cid=%lu&amp;pid=%s'> ",
                        sid.c_str(), static_cast<unsigned long>(cid), listId.c_str());
        ShowRuleLogicSelect(page, list->GetRuleLogic());
        page->AddString(
            " <input type=submit value='Save'> <input type='button' value='Cancel' data-href='%s'>"
            "</div></form>",
            ListLink(webData, cid, list->GetParent()).c_str());
        result = AddPageFooter(webData);
        return 1;
    });
    if (!found)
        return AddErrorMessage(page, 200, 1,
                               "ZOT_SearchWebSrv::EditCommandRules: Invalid temp command ID - %lu",
                               static_cast<unsigned long>(cid)),
               1;
    return result;
}

// ---- The check of a whole rule tree
// -------------------------------------------------------------------------

namespace {

// The first reason why list cannot be searched with, empty when none.
std::string RuleTreeFault(ZOT_SearchRuleList* list) {
    // Walks the tree depth first and stops at the first fault, so a list is judged as a whole only
    // after its children have passed. An empty list at the starting level is no fault here;
    // CheckCommandRules decides about that one.
    for (auto* item = list->GetRuleList()->GetHead(); item; item = item->GetNext()) {
        ZOT_SearchRule* rule = item->GetData();
        if (!rule) continue;
        char description[512] = "";
        rule->BuildDescription(description, sizeof(description));
        // The prefix tells the user which rule to open; the description is added only when there
        // is one.
        const std::string name =
            "Rule " + FullId(rule) + (description[0] ? " (" + std::string(description) + ")" : "");
        if (auto* nested = dynamic_cast<ZOT_SearchRuleList*>(rule);
            nested && rule->GetRuleType() == ZOT_RULE_LIST) {
            // Tested before the recursion, because the call for an empty list would find no child
            // to complain about and return no fault.
            if (!nested->GetRuleCount()) return name + ": " + kEmptyNestedRules;
            std::string inner = RuleTreeFault(nested);
            // Passed on without the name of the outer list: for a bad rule two levels down, the
            // message names that rule alone.
            if (!inner.empty()) return inner;
            continue;
        }
        char message[260] = "";
        if (!rule->IsValid(message, sizeof(message))) return name + ": " + message;
    }
    char message[260] = "";
    // In a recursive call this judges a nested list as a whole. The message then carries no rule
    // name, as it concerns the list and not one of its rules.
    if (list->GetRuleCount() && !list->IsValid(message, sizeof(message))) return message;
    return {};
}

} // namespace

// Returns 1 when the rules can be used and 0 after showing a warning, so the caller has to stop
// storing on 0. A command with no rules passes when requireRules is 0 and fails otherwise.
int ZOT_SearchWebSrv::CheckCommandRules(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command,
                                        int requireRules) {
    ZOT_SearchRuleList* rules = command->GetSearchRules();
    std::string fault;
    if (!rules->GetRuleCount())
        fault = requireRules ? "No file matching rules configured." : "";
    else
        fault = RuleTreeFault(rules);
    if (fault.empty()) return 1;
    // The fault text goes in as an argument of %s and not as the format, since rule descriptions
    // may hold percent signs.
    AddWarningMessage(webData->response->GetPage(), 200, 1,
                      "The search rules cannot be used, nothing was stored.\n%s", fault.c_str());
    return 0;
}

// ---- add_command_rule / edit_command_rule -----------------------------------------------------------------

int ZOT_SearchWebSrv::AddCommandRule(tagZOT_HTTP_WEB_DATA* webData) {
    // This handler and EditCommandRule differ only in the add flag given to ProcessCommandRule.
    // The result of GetUrlCommandId is not tested; a missing ID is left to the lookup in With,
    // with cid preset to 0xFFFFFFFF.
    uint32_t cid = 0xFFFFFFFF;
    GetUrlCommandId(webData, &cid);
    int result = 1;
    if (!m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
            result = ProcessCommandRule(webData, command, 1);
            return 1;
        }))
        return AddErrorMessage(webData->response->GetPage(), 200, 1,
                               "ZOT_SearchWebSrv::AddCommandRule: Invalid command ID - %lu",
                               static_cast<unsigned long>(cid)),
               1;
    return result;
}

// Passes add as 0, which gives the form the Edit title and a Cancel that leaves the rule in its
// list.
int ZOT_SearchWebSrv::EditCommandRule(tagZOT_HTTP_WEB_DATA* webData) {
    uint32_t cid = 0xFFFFFFFF;
    GetUrlCommandId(webData, &cid);
    int result = 1;
    if (!m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
            result = ProcessCommandRule(webData, command, 0);
            return 1;
        }))
        return AddErrorMessage(webData->response->GetPage(), 200, 1,
                               "ZOT_SearchWebSrv::EditCommandRule: Invalid command ID - %lu",
                               static_cast<unsigned long>(cid)),
               1;
    return result;
}

// Shared by adding and editing, and called from inside With, so command is valid only until it
// returns. The add flag sets the title, the form's action and what Cancel does; whether a rule is
// created depends on a GET without rid.
int ZOT_SearchWebSrv::ProcessCommandRule(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command,
                                         uint32_t add) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const uint32_t cid = command->GetId();
    ZOT_SearchRuleList* rules = command->GetSearchRules();
    std::string pid, rid;
    if (!GetUrlText(webData, "pid", &pid))
        return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::EditCommandRule: Parent rule ID is missing"),
               1;
    ZOT_SearchRule* parent = nullptr;
    // The parent is looked up in the same tree as the rule, so pid may name the top list or a
    // nested one.
    if (!rules->GetRuleById(pid.c_str(), 0, &parent) || !parent)
        return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::EditCommandRule: Invalid parent rule ID - %s",
                               pid.c_str()),
               1;
    auto* parentList = dynamic_cast<ZOT_SearchRuleList*>(parent);
    if (!parentList || parent->GetRuleType() != ZOT_RULE_LIST)
        return AddErrorMessage(page, 200, 1,
                               "ZOT_SearchWebSrv::EditCommandRule: Invalid parent rule type - %lu",
                               static_cast<unsigned long>(parent->GetRuleType())),
               1;
    ZOT_SearchRule* rule = nullptr;
    const bool hasRid = GetUrlText(webData, "rid", &rid);
    // A given rid must lead to a rule. A missing one is let through here, as the first GET of an
    // added rule has none; the post branch refuses it later.
    if (hasRid && (!rules->GetRuleById(rid.c_str(), 0, &rule) || !rule))
        return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::EditCommandRule: Invalid rule ID - %s",
                               rid.c_str()),
               1;
    ZOT_SearchRuleFactory factory(m_userConfig, 1);
    ZOT_HttpRules widgets(m_productConfig, m_userConfig, m_params, this, 1);
    const std::string sid = Url(webData->sessionId);

    if (!IsRulesPost(webData)) {
        if (!hasRid) {
            // A new rule starts as a name rule and joins the list before the form is shown. Its
            // full ID becomes rid, which goes into the form's action, so the post finds this rule
            // and creates no second one.
            if (!parentList->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF) || !rule)
                return AddErrorMessage(page, 200, 1,
                                       "ZOT_SearchWebSrv::EditCommandRule: Cannot create file matching rule"),
                       1;
            rid = FullId(rule);
        }
        // A nested list has no value form of its own and is edited on the page of its rules.
        if (rule->GetRuleType() == ZOT_RULE_LIST)
            return page->RedirectTo("edit_command_rules?sid=%s&cid=%lu&rid=%s", sid.c_str(),
                                    static_cast<unsigned long>(cid), Url(rid).c_str());
        page->AddScript("resources/rules.js", "text/javascript");
        char title[300];
        snprintf(title, sizeof(title), "%s File Search Rule", add ? "Add" : "Edit");
        if (!page->OpenPage(title) || !AddPageHeader(webData)) return 0;
        page->AddString("<h1>%s</h1>", title);
        page->AddString("<form name='rule_form' id='rule_form' method='POST' "
                        "action='%s_command_rule?sid=%s&amp;cid=%lu&amp;pid=%s&amp;rid=%s'>",
                        add ? "add" : "edit", sid.c_str(), static_cast<unsigned long>(cid), Url(pid).c_str(),
                        Url(rid).c_str());
        page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
        page->AddString("%s", EditStampField(webData, cid).c_str());
        page->AddString("<input type=hidden name='submit_mode' id='submit_mode' value=''>");
        page->AddString("<table id='rule' class='rule'>");
        // After a refused post the form shows what was typed, on a scratch rule of the typed type and
        // operator; the rule of the command is left as it was.
        std::unique_ptr<ZOT_ConfigObj> typed = m_editCommands.TakeTypedRule(webData->sessionId, cid, rid);
        std::unique_ptr<ZOT_SearchRule> shown;
        std::string text;
        uint32_t typedType = 0, typedOp = 0;
        // Each step must succeed for the typed input to be used. A missing or unreadable type, or
        // the list type, leaves shown empty, and the form then shows the stored rule.
        if (typed && typed->GetField("rule_type", &text) && ZOT_ParseUInt32(text.c_str(), &typedType) &&
            typedType != ZOT_RULE_LIST) {
            ZOT_SearchRule* scratch = nullptr;
            // With the type unchanged a clone keeps the stored values as a base; a different type
            // starts from a fresh rule, as the old values belong to the other type. An unsupported
            // type gives no scratch rule.
            if (typedType == rule->GetRuleType())
                scratch = rule->Clone();
            else if (factory.IsRuleTypeSupported(typedType))
                factory.CreateRule(typedType, &scratch);
            // Takes ownership of the scratch rule, which is freed when the function returns and
            // never enters the command's list.
            shown.reset(scratch);
            if (shown && typed->GetField("rule_operator", &text) && ZOT_ParseUInt32(text.c_str(), &typedOp))
                widgets.SetRuleOperator(shown.get(), typedOp);
        }
        // The typed fields are passed only together with the scratch rule, so that they are not
        // laid over a stored rule of another type.
        if (!widgets.ShowRule(page, shown ? shown.get() : rule, shown ? typed.get() : nullptr)) return 0;
        page->AddString("</table>");
        // The rule of an Add form is in the list already (the pickers need it there): its Cancel takes it
        // out again, so that nothing is added.
        if (add)
            page->AddString("<input type='button' id='save_rule' value='Save'> <input type='button' "
                            "value='Cancel' data-submit-mode='CANCEL'></form>");
        else
            page->AddString(
                "<input type='button' id='save_rule' value='Save'> <input type='button' value='Cancel' "
                "data-href='%s'></form>",
                ListLink(webData, cid, rule->GetParent()).c_str());
        return AddPageFooter(webData);
    }

    // Nothing of the command has been touched on the post path up to here, so a failed token
    // leaves the rule as it was.
    if (!CheckFormToken(webData)) return 1;
    if (!hasRid || !rule) return AddErrorMessage(page, 200, 1, "Invalid rule ID - %s", rid.c_str()), 1;
    ZOT_ConfigObj* fields = webData->request->GetPostData();
    // What an earlier refusal kept is replaced by this post.
    m_editCommands.TakeTypedRule(webData->sessionId, cid, rid);
    std::string text;
    fields->GetField("submit_mode", &text);
    // Handled before the type and value are read, so that a half-filled form can still be
    // cancelled.
    if (text == "CANCEL") {
        // Fetched before the deletion, because rule must not be used once its list has deleted it.
        ZOT_SearchRuleList* holder = rule->GetParent();
        if (add && holder) holder->DeleteRule(rule->GetRuleId());
        return RedirectToList(webData, cid, holder, 2);
    }
    uint32_t type = 0;
    if (!fields->GetField("rule_type", &text) || !ZOT_ParseUInt32(text.c_str(), &type))
        return AddErrorMessage(page, 200, 1,
                               "ZOT_SearchWebSrv::AddCommandRule: cannot get rule type post data"),
               1;
    // A refused value never stands as another one (the new type's empty value, the old value under the
    // new operator): the rule goes back to what it held, and the form's next showing to what was typed.
    ZOT_SearchRuleList* const holder = rule->GetParent();
    // Taken before any change, since the rule object may be replaced below. The ID and position
    // are what lets a replacement or a restored rule stand exactly where the old one stood.
    const uint32_t ruleId = rule->GetRuleId(), position = PositionOf(rule);
    // The copy belongs to this function until refuse hands it to the list; on success it is simply
    // freed.
    std::unique_ptr<ZOT_SearchRule> before(rule->Clone());
    const auto refuse = [&] {
        // Swaps the changed rule for the saved copy. For a rule with ID 7 at position 2, the
        // changed object is taken out and the copy goes in at position 2 with ID 7, so rid stays
        // valid. Each release follows a successful insert, when the list has become the owner. If
        // the copy cannot be inserted, the changed rule is put back. After this call the rule
        // pointer must not be used.
        std::unique_ptr<ZOT_SearchRule> changed(holder && before ? holder->RemoveRule(ruleId) : nullptr);
        if (changed && holder->InsertRule(before.get(), position, ruleId))
            before.release();
        else if (changed && holder->InsertRule(changed.get(), position, ruleId))
            changed.release();
        m_editCommands.KeepTypedRule(webData->sessionId, cid, rid, CopyRuleForm(fields));
        return 1;
    };
    if (type != rule->GetRuleType()) {
        // In place: same position, same id; the old operator and values go with the old rule.
        ZOT_SearchRule* replaced = nullptr;
        // The tests run from left to right, so an unsupported type or a rule without a known
        // position is refused before ReplaceRule touches the list.
        if (!holder || position == 0xFFFFFFFF || !factory.IsRuleTypeSupported(type) ||
            !holder->ReplaceRule(&factory, ruleId, type, &replaced) || !replaced)
            return AddErrorMessage(page, 200, 1,
                                   "ZOT_SearchWebSrv::AddCommandRule: cannot create new rule object"),
                   1;
        // The former object has been replaced in the list, so all later steps must work on the new
        // one.
        rule = replaced;
    }
    uint32_t op = 0;
    // A missing or unreadable operator leaves the rule with the one it has.
    if (fields->GetField("rule_operator", &text) && ZOT_ParseUInt32(text.c_str(), &op))
        widgets.SetRuleOperator(rule, op);
    // By now type and operator may have changed already; refuse undoes them together with the
    // value, so a refused post has no partial effect.
    if (!widgets.SetRuleValue(page, rule, fields, 0)) return refuse();

    std::string mode;
    fields->GetField("submit_mode", &mode);
    if (mode == "SELECT-CATEGORY" || mode == "SELECT-ATTRIBUTES" || mode == "SELECT-EXIF") {
        // The picker would otherwise take this form's post for its own. It finds the rule by the
        // same rid, which a change of type has kept. It also enters With again while this call is
        // still inside it, so With has to allow nested calls from one thread.
        webData->request->SetMethod(ZOT_HTTP_METHOD_GET);
        if (mode == "SELECT-CATEGORY") return CommandRuleSelectCategory(webData);
        if (mode == "SELECT-ATTRIBUTES") return CommandRuleSelectAttributes(webData);
        return CommandRuleSelectExifTag(webData);
    }
    // Comes before IsValid, as do the pickers, because the rule is still being filled in and is
    // not to be judged as complete yet.
    if (mode == "SELECT-NESTED-RULES") return RuleSelectNestedRules(webData, command);
    char message[260] = "";
    // A plain save is the only mode that reaches this check. The error message is added first,
    // then refuse restores the old rule and supplies the return value 1.
    if (!rule->IsValid(message, sizeof(message)))
        return AddErrorMessage(page, 200, 1, "Invalid file search rule: %s", message), refuse();
    return RedirectToList(webData, cid, rule->GetParent(), 2);
}

// Opens the list that a rule has just been turned into. It relies on ProcessCommandRule having
// stored the new type already, and looks the rule up afresh by the rid in the URL.
int ZOT_SearchWebSrv::RuleSelectNestedRules(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command) {
    ZOT_HttpPage* page = webData->response->GetPage();
    std::string rid;
    ZOT_SearchRule* rule = nullptr;
    if (!GetUrlText(webData, "rid", &rid) || !command->GetSearchRules()->GetRuleById(rid.c_str(), 0, &rule) ||
        !rule)
        return AddErrorMessage(page, 200, 1,
                               "ZOT_SearchWebSrv::CommandRuleSelectCategory: Invalid rule ID - %s",
                               rid.c_str()),
               1;
    if (rule->GetRuleType() != ZOT_RULE_LIST)
        return AddErrorMessage(page, 200, 1,
                               "ZOT_SearchWebSrv::RuleSelectNestedRules: Invalid rule type - %lu",
                               static_cast<unsigned long>(rule->GetRuleType())),
               1;
    return page->RedirectTo("edit_command_rules?sid=%s&cid=%lu&rid=%s", Url(webData->sessionId).c_str(),
                            static_cast<unsigned long>(command->GetId()), Url(rid).c_str());
}

// ---- delete_command_rule ----------------------------------------------------------------------------------

int ZOT_SearchWebSrv::DeleteCommandRule(tagZOT_HTTP_WEB_DATA* webData) {
    // Works in two steps: a GET shows the question and changes nothing, and the form's POST to the
    // same address does the deletion.
    ZOT_HttpPage* page = webData->response->GetPage();
    uint32_t cid = 0xFFFFFFFF;
    GetUrlCommandId(webData, &cid);
    int result = 1;
    const int found = m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        std::string rid;
        if (!GetUrlText(webData, "rid", &rid))
            return AddErrorMessage(page, 200, 1,
                                   "ZOT_SearchWebSrv::DeleteCommandRule: cannot access rule ID"),
                   1;
        ZOT_SearchRule* rule = nullptr;
        if (!command->GetSearchRules()->GetRuleById(rid.c_str(), 0, &rule) || !rule)
            return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::DeleteCommandRule: invalid rule ID - %s",
                                   rid.c_str()),
                   1;
        ZOT_SearchRuleList* parent = rule->GetParent();
        // A top list has no parent to delete it from, so it cannot be removed this way.
        if (!parent)
            return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::DeleteCommandRule: internal error"), 1;
        const std::string sid = Url(webData->sessionId);
        if (!IsRulesPost(webData)) {
            if (!page->OpenPage("Delete Rule") || !AddPageHeader(webData)) return result = 0, 1;
            char description[4096] = "";
            rule->BuildDescription(description, sizeof(description));
            page->AddString("<form method='POST' action='delete_command_rule?sid=%s&amp;cid=%lu&amp;rid=%s'>",
                            sid.c_str(), static_cast<unsigned long>(cid), Url(rid).c_str());
            page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
            page->AddString("%s", EditStampField(webData, cid).c_str());
            // The description can hold text typed by the user, so it is escaped before it is
            // placed in the page.
            page->AddString("<div class='error_message'><p>Delete Rule - <b>%s</b></p>"
                            "<p>Are you sure you would like to delete the rule?</p>",
                            ZOT_EscapeHtml(description).c_str());
            page->AddString("<p class='message_buttons'><input type=submit value='Yes'> <input type='button' "
                            "value='No' data-href='%s'></p></div></form>",
                            ListLink(webData, cid, parent).c_str());
            result = AddPageFooter(webData);
            return 1;
        }
        if (!CheckFormToken(webData)) return 1;
        // Drops input kept from a refused post. Left behind, it could show up in the form of a
        // later rule that is given the same ID.
        m_editCommands.TakeTypedRule(webData->sessionId, cid, rid);
        // The parent was fetched earlier because rule is gone after this line; the redirect uses
        // only the parent.
        parent->DeleteRule(rule->GetRuleId());
        RedirectToList(webData, cid, parent, 1);
        return 1;
    });
    if (!found)
        return AddErrorMessage(page, 200, 1, "ZOT_SearchWebSrv::DeleteCommandRule: Invalid command ID - %lu",
                               static_cast<unsigned long>(cid)),
               1;
    return result;
}

// ---- Pickers ----------------------------------------------------------------------------------------------

namespace {

using PickerCall = int (ZOT_HttpRules::*)(tagZOT_HTTP_WEB_DATA*, ZOT_SearchRule*, uint32_t, const char*);

} // namespace

// The common frame of the three pickers: it finds the command and the rule, then runs the
// ZOT_HttpRules method given as a member pointer. As a free function it gets the members it needs
// as arguments.
static int RunRulePicker(ZOT_SearchWebSrv* web, ZOT_WebEditCommands* edits, ZOT_HttpRules* widgets,
                         ZOT_SearchConfigUser* userConfig, tagZOT_HTTP_WEB_DATA* webData, PickerCall call) {
    ZOT_HttpPage* page = webData->response->GetPage();
    uint32_t cid = 0xFFFFFFFF;
    web->GetUrlCommandId(webData, &cid);
    int result = 1;
    const int found = edits->With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        std::string rid;
        ZOT_SearchRule* rule = nullptr;
        if (!GetUrlText(webData, "rid", &rid) ||
            !command->GetSearchRules()->GetRuleById(rid.c_str(), 0, &rule) || !rule)
            return web->AddErrorMessage(page, 200, 1,
                                        "ZOT_SearchWebSrv::CommandRuleSelectCategory: Invalid rule ID - %s",
                                        rid.c_str()),
                   1;
        // The pickers read the tag and plug-in lists of the user configuration.
        widgets->SetFormFields(web->EditStampField(webData, cid));
        // Taken inside With and released before With returns. Code that needs both the command and
        // the configuration should keep this order, so that two requests cannot wait for each
        // other.
        ZOT_MutexLock owner(*userConfig->GetMutex());
        // The method's own result becomes the handler's result, while the callback still returns 1
        // to say that the command was found.
        result = (widgets->*call)(webData, rule, cid, command->GetName());
        return 1;
    });
    if (!found)
        return web->AddErrorMessage(page, 200, 1,
                                    "ZOT_SearchWebSrv::CommandRuleSelectCategory: Invalid command ID - %lu",
                                    static_cast<unsigned long>(cid)),
               1;
    return result;
}

// The widgets object is built here and not in RunRulePicker; it lives on this stack frame, which
// outlasts the call.
int ZOT_SearchWebSrv::CommandRuleSelectCategory(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpRules widgets(m_productConfig, m_userConfig, m_params, this, 1);
    return RunRulePicker(this, &m_editCommands, &widgets, m_userConfig, webData,
                         &ZOT_HttpRules::RuleSelectCategory);
}

int ZOT_SearchWebSrv::CommandRuleSelectAttributes(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpRules widgets(m_productConfig, m_userConfig, m_params, this, 1);
    return RunRulePicker(this, &m_editCommands, &widgets, m_userConfig, webData,
                         &ZOT_HttpRules::RuleSelectAttributes);
}

int ZOT_SearchWebSrv::CommandRuleSelectExifTag(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpRules widgets(m_productConfig, m_userConfig, m_params, this, 1);
    return RunRulePicker(this, &m_editCommands, &widgets, m_userConfig, webData,
                         &ZOT_HttpRules::RuleSelectExifTag);
}

int ZOT_SearchWebSrv::PluginGetCategories(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpRules widgets(m_productConfig, m_userConfig, m_params, this, 1);
    // No command or rule is involved, so With is not entered; the configuration mutex alone is
    // held, up to the end of the call.
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    return widgets.PluginGetCategories(webData);
}
