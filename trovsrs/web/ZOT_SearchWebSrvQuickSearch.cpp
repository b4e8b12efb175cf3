// ZOT_SearchWebSrv: the quick search — where to search, a few rules and their logic on one page, stored
// as a new command and started at once — with its category and attribute pickers.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_FormText.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "libqel/classify/ZOT_ClsClassGroup.h"
#include "libqel/classify/ZOT_ClsModule.h"
#include "libqel/classify/ZOT_ClsModuleList.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "libqel/pages/ZOT_HttpRules.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/core/ZOT_CommandUndo.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/ZOT_WebForm.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The time, in milliseconds, that SearchFiles gives the start request before treating it as
// failed: 60000 is one minute.
constexpr uint32_t kStartWaitMs = 60000;
// Used by both QuickSearch and SearchFiles, since the temporary command can vanish before the form
// is applied or between applying it and starting the search.
constexpr const char* kExpired = "This search page has expired. Open Search again.";

// One entry of the rule type list. The table built from it has two uses: ShowSearchRule offers its
// entries in the select, and SearchFilesUpdateRule accepts a change of type only to a number found
// in it. A new entry therefore becomes both visible and permitted.
struct QuickRuleType {
    // The number is sent as the option value and comes back in rule_type_<id>, so it must be one
    // that the rule factory knows.
    uint32_t type;
    const char* caption;
};

// The types a rule row offers, in the order shown.
constexpr QuickRuleType kQuickRuleTypes[] = {
    {1, "File Name"},          {6, "File Extension"},     {3, "Full Path"},        {14, "File Category"},
    {24, "Directory"},         {7, "File Size"},          {11, "File Attributes"}, {21, "User Name"},
    {9, "Creation Time"},      {10, "Modification Time"}, {8, "Last Access Time"}, {16, "Creation Date"},
    {17, "Modification Date"}, {15, "Last Access Date"},  {13, "Text String"},     {12, "HEX Pattern"},
};

// One cell of the attribute table in SearchFilesSelectAttributes. A null caption marks a filler
// cell that completes the last row: the three rows of four hold eleven choices and one blank.
struct AttributeChoice {
    // Printed in decimal as the checkbox value and OR-ed back into the rule's mask on submit, so
    // each choice needs a bit of its own.
    uint32_t bit;
    const char* caption;
    const char* meaning; // what sets the bit here; null: never set on this system
};

// The offered attribute bits keep their stored values; the meanings are those the file walk gives them.
constexpr AttributeChoice kAttributeRows[3][4] = {
    {{32, "Archive", nullptr},
     {ZOT_FILE_ATTRIBUTE_COMPRESSED, "Compressed", "the file system keeps it compressed"},
     {ZOT_FILE_ATTRIBUTE_ENCRYPTED, "Encrypted", "the file system keeps it encrypted"},
     {ZOT_FILE_ATTRIBUTE_HIDDEN, "Hidden", "the name starts with a dot"}},
    {{128, "Normal", "none of the attributes it is found with"},
     {4096, "Offline", nullptr},
     {ZOT_FILE_ATTRIBUTE_READONLY, "Read-Only", "the owner has no write permission"},
     {ZOT_FILE_ATTRIBUTE_REPARSE_POINT, "Reparse-Point", "a symbolic link"}},
    {{ZOT_FILE_ATTRIBUTE_SPARSE_FILE, "Sparse-File", "fewer blocks allocated than its size"},
     {ZOT_FILE_ATTRIBUTE_SYSTEM, "System", "under /proc, /sys, /dev or /run"},
     {256, "Temporary", nullptr},
     {0, nullptr, nullptr}},
};

// For session ids placed in addresses, both in redirects and in links. A null pointer gives an
// empty string.
std::string Url(const char* text) {
    return ZOT_EscapeUrlComponent(text ? text : "");
}

// For text placed in the page, including inside quoted attributes; null gives an empty string here
// too.
std::string QuickSearchHtml(const char* text) {
    return ZOT_EscapeHtml(text ? text : "");
}

// Lists the operators that a rule type allows, as comma-separated codes for the data-ops
// attribute. A type whose mask holds the bits of operators 0, 2 and 5 gives "0,2,5". A type the
// factory does not know gives an empty string, because the null entry stops the loop before its
// first round.
std::string OperatorList(uint32_t type) {
    const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(type);
    std::string text;
    for (uint32_t op = 0; entry && op < ZOT_OP_COUNT; ++op)
        if (entry->operators & ZOT_OpBit(op)) text += (text.empty() ? "" : ",") + std::to_string(op);
    return text;
}

// Lists the unit words of a rule type for the data-units attribute. Type 7, the file size, gets
// the size units and types 8 to 10, the three times, get the time units. All other types,
// including the dates 15 to 17, give an empty string.
std::string UnitList(uint32_t type) {
    const tagQEL_VOCABULARY* units = type == 7                 ? &QEL_SIZE_UNITS
                                     : type >= 8 && type <= 10 ? &QEL_TIME_UNITS
                                                               : nullptr;
    std::string text;
    for (uint32_t i = 0; units && i < units->count; ++i)
        text += (text.empty() ? "" : ",") + std::string(units->words[i].word);
    return text;
}

// The name of a new stored command: base, else "base N" from 2 up. The caller holds the list's lock.
std::string UniqueCommandName(ZOT_SearchCommandList* commands, const std::string& base) {
    if (!commands->IsCommandExists(base.c_str())) return base;
    // With "Search Directory" and "Search Directory 2" taken, the result is "Search Directory 3".
    // The test for zero ends the loop when the 32-bit counter wraps, and base is then returned
    // although it is taken.
    for (uint32_t n = 2; n != 0; ++n) {
        const std::string candidate = base + " " + std::to_string(n);
        if (!commands->IsCommandExists(candidate.c_str())) return candidate;
    }
    return base;
}

// The ';'-separated pieces of text, empty ones left out, each cut to 259 bytes.
std::vector<std::string> QuickInputPaths(const ZOT_SearchCommand* command) {
    // Copies the names of the command's inputs in list order, leaving out items without a name.
    // Being copies, they stay valid when the caller clears the input list afterwards.
    std::vector<std::string> paths;
    for (auto* item = command->GetInputs()->GetHead(); item; item = item->GetNext())
        if (item->GetName()) paths.emplace_back(item->GetName());
    return paths;
}

} // namespace

// ---- search
// -------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::QuickSearch(tagZOT_HTTP_WEB_DATA* webData) {
    // Handles both directions of the search page. The half-built search is a temporary command in
    // m_quickSearches, found by session and key. A POST writes the whole form into it and then
    // acts on submit_mode; a GET draws it, creating one first if needed. It stays there between
    // requests until SearchFiles takes it out.
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string session = webData->sessionId;
    const std::string sid = Url(webData->sessionId);
    ZOT_SearchRuleFactory factory(m_userConfig, 1);
    // This value stands for "no command"; GetUrlCommandId replaces it when the address names one.
    uint32_t key = 0xFFFFFFFF;
    const bool named = GetUrlCommandId(webData, &key);

    if (form.IsPost()) {
        if (!CheckFormToken(webData)) return 1;
        // A form whose command is gone (dropped, started already, another session's) applies nowhere.
        std::string mode;
        // Two results travel separately. The lambda's return value answers "was the command
        // found", and result carries what the request handler returns.
        int result = 1;
        bool search = false;
        // Every path through this lambda returns 1, including those that have just written an
        // error. A zero is read below as an expired page, which would put a second message on top
        // of the first.
        const int found = named && m_quickSearches.With(session, key, [&](ZOT_SearchCommand* command) {
            if (!SetSearchLocations(webData, command)) return 1;
            ZOT_SearchRuleList* rules = command->GetSearchRules();
            // The ids are collected before anything is updated, because SearchFilesUpdateRule may
            // replace a rule object in the very list being walked. Each round then looks its rule
            // up afresh by id and skips one that is no longer there.
            std::vector<uint32_t> ids;
            for (auto* item = rules->GetRuleList()->GetHead(); item; item = item->GetNext())
                if (item->GetData()) ids.push_back(item->GetData()->GetRuleId());
            for (uint32_t id : ids) {
                ZOT_SearchRule* rule = nullptr;
                for (auto* item = rules->GetRuleList()->GetHead(); item && !rule; item = item->GetNext())
                    if (item->GetData() && item->GetData()->GetRuleId() == id) rule = item->GetData();
                if (rule && !SearchFilesUpdateRule(webData, &factory, command, rule)) return 1;
            }
            // The logic select is drawn only when there is more than one rule, so it is often
            // missing from the post. Only a posted 0 gives OR; a missing, unreadable or other
            // value gives AND.
            uint32_t logic = 1;
            rules->SetRuleLogic(form.Number("rules_logic", &logic) && logic == 0 ? 0 : 1);
            // Read only after locations, rules and logic have been stored, so adding a rule or
            // opening a picker keeps what the user has typed in the other rows.
            if (!form.Field("submit_mode", &mode) || mode.empty()) {
                AddErrorMessage(page, 200, 1,
                                "ZOT_SearchWebSrv::SearchFiles: cannot access submit mode input.");
                return 1;
            }
            // Only noted here and carried out after With has returned. SearchFiles looks the
            // command up itself and may wait up to a minute for the task to start, which should
            // not happen inside this callback.
            if (mode == "SEARCH") {
                search = true;
                return 1;
            }
            if (mode == "SELECT-CATEGORY" || mode == "SELECT-ATTRIBUTES") {
                uint32_t rid = 0xFFFFFFFF;
                // The page sends 4294967295, which is 0xFFFFFFFF, until a rule has been picked, so
                // that number counts as no rule.
                if (!form.Number("rule_id", &rid) || rid == 0xFFFFFFFF) {
                    AddErrorMessage(page, 200, 1,
                                    "ZOT_SearchWebSrv::SearchFiles: cannot access rule id post data field.");
                    return 1;
                }
                // The picker reads its rule from the address, so the posted id is put there. The
                // old field is deleted first, leaving just one rid to find.
                webData->urlParams->DeleteField("rid");
                webData->urlParams->AddField("rid", std::to_string(rid).c_str());
                // Without this the picker would take the search form's POST for its own submit and
                // look for fields that are not in it. As a GET it draws its page.
                webData->request->SetMethod(ZOT_HTTP_METHOD_GET);
                // The picker calls With again for the same session and key while this callback is
                // still running, so the list of quick searches must allow such nested use.
                result = mode == "SELECT-CATEGORY" ? SearchFilesSelectCategory(webData)
                                                   : SearchFilesSelectAttributes(webData);
                return 1;
            }
            // The new rule starts as a file name rule, and its type can be changed in the page.
            // The redirect makes the browser fetch the page with a GET, so a reload does not add
            // another rule.
            if (mode == "ADD-RULE") {
                ZOT_SearchRule* rule = nullptr;
                if (!rules->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF) || !rule) {
                    AddErrorMessage(page, 200, 1,
                                    "ZOT_SearchWebSrv::SearchFiles: Cannot add file search rule.");
                    return 1;
                }
                page->RedirectTo("search?sid=%s&cid=%lu", sid.c_str(), static_cast<unsigned long>(key));
                return 1;
            }
            if (mode == "RESET") {
                // Leaves no rule at all; the GET that follows the redirect finds a count of zero
                // and adds the default one. The search locations just stored are kept.
                rules->ClearAll();
                page->RedirectTo("search?sid=%s&cid=%lu", sid.c_str(), static_cast<unsigned long>(key));
            }
            return 1;
        });
        if (!found) return form.Refuse("%s", kExpired);
        // The search runs only if the whole form was applied, because each refusal in the callback
        // returns before setting this flag.
        if (search) return SearchFiles(webData, key);
        return result;
    }

    // The lambda does nothing and only tests whether the key still belongs to this session. An
    // address without a key, or with one that has gone, gets a new command instead of an error,
    // unlike a POST.
    if (!named || !m_quickSearches.With(session, key, [](ZOT_SearchCommand*) { return 1; })) {
        auto command = std::make_unique<ZOT_SearchCommand>(m_userConfig);
        // Add takes ownership of the command and writes its key, which the form and the links
        // below use. The callback lets the list ask whether a given session is still open.
        if (!m_quickSearches.Add(session, std::move(command), &key, [this](const std::string& other) {
                return m_sessions.IsOpen(other.c_str()) != 0;
            }))
            return form.Refuse("ZOT_SearchWebSrv::SearchFiles: Cannot copy temporary search command");
    }
    int result = 1;
    m_quickSearches.With(session, key, [&](ZOT_SearchCommand* command) {
        command->SetId(key);
        ZOT_SearchRuleList* rules = command->GetSearchRules();
        // Guarantees at least one row to fill in, both for a new command and after RESET has
        // emptied the list.
        if (!rules->GetRuleCount()) {
            ZOT_SearchRule* rule = nullptr;
            if (!rules->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF) || !rule) {
                AddErrorMessage(page, 200, 1,
                                "ZOT_SearchWebSrv::SearchFiles: Cannot add default file search rule.");
                return 1;
            }
        }
        page->AddScript("resources/search_files.js", "text/javascript");
        // The comma expression sets result to 0 for the caller and still returns 1 from the
        // lambda. The row loop below leaves in the same way.
        if (!page->OpenPage("Search Files") || !AddPageHeader(webData)) return result = 0, 1;
        page->AddString("<h1>Search Files</h1>");
        page->AddString("<form name='search_files_form' id='search_files_form' method='POST' "
                        "action='search?sid=%s&amp;cid=%lu'>",
                        sid.c_str(), static_cast<unsigned long>(key));
        page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
        // The default is SEARCH, so a plain submit of the form starts the search; the other modes
        // need this value changed before the form is sent.
        page->AddString("<input type=hidden name='submit_mode' id='submit_mode' value='SEARCH'>");
        page->AddString("<input type=hidden name='rule_id' id='rule_id' value='%lu'>", 4294967295ul);
        // SetSearchLocations takes the text back using the same input list and the same limit of
        // 4095. The two calls must stay in step, or the folders shown could no longer be matched
        // to the stored paths.
        const std::string joined = ZOT_FormShownPaths(QuickInputPaths(command), 4095);
        // A command without inputs, such as a new one, opens with all hard disks selected; one
        // with inputs opens with the directory choice.
        const bool hasInputs = command->GetInputs()->Count() > 0;
        page->AddString("<table id='search_files' class='search_files'>");
        page->AddString("<tr><td width=102>Search Files In:</td><td><select name='search_locations_mode' "
                        "id='search_locations_mode' class='search_locations_mode'>"
                        "<option value='0'%s>All Computer Hard Disks</option>"
                        "<option value='1'%s>Directories and Network Shares</option></select> "
                        "<input type='text' name='search_locations_value' id='search_locations_value' "
                        "class='search_locations_value' maxlength=4096 value='%s'></td></tr>",
                        hasInputs ? "" : " selected", hasInputs ? " selected" : "",
                        QuickSearchHtml(joined.c_str()).c_str());
        uint32_t first = 1;
        // The comma in the loop header clears first after the first round, so only the top row
        // carries the "Search Files By:" caption.
        for (auto* item = rules->GetRuleList()->GetHead(); item; item = item->GetNext(), first = 0)
            if (!ShowSearchRule(webData, item->GetData(), first)) return result = 0, 1;
        page->AddString("</table>");
        page->AddString("<div class='toolbar'><input type='button' id='search_button' value='Search'> "
                        "<input type='button' id='add_rule_button' value='Add Rule'> ");
        // With a single rule AND and OR give the same result, so the choice is left out, and the
        // POST side falls back to AND.
        if (rules->GetRuleCount() > 1) {
            const uint32_t logic = rules->GetRuleLogic();
            page->AddString("<select name='rules_logic' id='rules_logic'>"
                            "<option value='1'%s>Match All Rules (AND)</option>"
                            "<option value='0'%s>Match Any Rule (OR)</option></select> ",
                            logic == 0 ? "" : " selected", logic == 0 ? " selected" : "");
        }
        page->AddString("<input type='button' id='reset_button' value='Reset'> "
                        "<input type='button' value='Cancel' data-href='status?sid=%s'></div></form>",
                        sid.c_str());
        result = AddPageFooter(webData);
        return 1;
    });
    return result;
}

// Writes one table row for a rule. The name of each input ends in the rule id, so rule 7 posts
// rule_type_7, rule_operator_7 and so on, and SearchFilesUpdateRule reads the row by those names.
// A null rule, or a failure while writing the options, returns 0, and QuickSearch then gives up
// the page.
int ZOT_SearchWebSrv::ShowSearchRule(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRule* rule, uint32_t first) {
    ZOT_HttpPage* page = webData->response->GetPage();
    if (!rule) return 0;
    const unsigned long id = rule->GetRuleId();
    const uint32_t type = rule->GetRuleType();
    page->AddString("<tr rid='%lu'><td width=102>%s</td><td>", id, first ? "Search Files By:" : "");
    page->AddString(
        "<select name='rule_type_%lu' id='rule_type_%lu' class='search_rule_type' data-rid='%lu'>", id, id,
        id);
    // Each option carries the operators and units of its own type, so the page holds them for all
    // the offered types and not just for the one now selected.
    for (const QuickRuleType& offered : kQuickRuleTypes)
        page->AddString("<option value='%lu' data-ops='%s' data-units='%s'%s>%s</option>",
                        static_cast<unsigned long>(offered.type), OperatorList(offered.type).c_str(),
                        UnitList(offered.type).c_str(), offered.type == type ? " selected" : "",
                        offered.caption);
    page->AddString("</select> ");
    std::string captions;
    // The captions are joined with "|" in code order, starting at 0, so the position in the list
    // is the operator code. A "2" in data-ops therefore means the third caption.
    for (uint32_t code = 0; code < ZOT_OP_COUNT; ++code)
        captions += (code ? "|" : "") + std::string(ZOT_SearchRule::GetOpDescriptor(code));
    page->AddString("<select name='rule_operator_%lu' id='rule_operator_%lu' class='search_rule_operator' "
                    "data-rid='%lu' data-captions='%s'>",
                    id, id, id, QuickSearchHtml(captions.c_str()).c_str());
    // The operator and unit options come from the shared rule widgets, and the visibility of the
    // second value and the units from their style functions. SearchFilesUpdateRule sets the rule
    // through the same class, so both directions agree.
    ZOT_HttpRules widgets(m_productConfig, m_userConfig, m_params, this, 1);
    if (!widgets.ShowRuleOperator(page, rule)) return 0;
    page->AddString("</select> ");
    std::string value, second;
    uint32_t units = 0;
    ZOT_HttpRules::GetRuleValue(rule, &value, &second, &units);
    // Shown whole in its one spelling: sent back as shown it is the value it stands for.
    value = ZOT_FormShown(value);
    page->AddString("<input type='text' name='rule_value_%lu' id='rule_value_%lu' class='search_rule_value' "
                    "maxlength=4095 value='%s'> ",
                    id, id, QuickSearchHtml(value.c_str()).c_str());
    // The second value is always present in the row, and its style, chosen by type and operator,
    // decides whether it shows. The units select below works the same way.
    page->AddString(
        "<input type='text' name='second_value_%lu' id='second_value_%lu' class='search_rule_value' "
        "maxlength=4095 value='%s' style='%s'> ",
        id, id, QuickSearchHtml(second.c_str()).c_str(),
        ZOT_HttpRules::GetSecondValueStyle(type, rule->GetRuleOperator()));
    page->AddString(
        "<select name='rule_units_%lu' id='rule_units_%lu' class='search_rule_units' data-rid='%lu' "
        "style='%s'>",
        id, id, id, ZOT_HttpRules::GetUnitsRowStyle(type, rule->GetRuleOperator()));
    if (!widgets.ShowRuleValueUnits(page, rule)) return 0;
    page->AddString("</select> ");
    // The button opens a picker and so is visible only for attribute and category rules. For other
    // types it is hidden and not left out, because the type can be changed without reloading the
    // page.
    return page->AddString(
        "<input type='button' id='select_value_%lu' class='search_rule_select' data-rid='%lu' "
        "value='Select' style='%s'></td></tr>",
        id, id, type == ZOT_RULE_ATTR || type == ZOT_RULE_CATEGORY ? "display: inline;" : "display: none;");
}

// Replaces the command's inputs and its name with what the form asks for. It returns 1 on success;
// on failure the message has already been written and it returns 0, which the comma after each
// Refuse or Warn provides, so the caller only has to stop.
int ZOT_SearchWebSrv::SetSearchLocations(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command) {
    const ZOT_WebForm form(this, webData);
    uint32_t mode = 0;
    std::string modeText;
    if (!form.Field("search_locations_mode", &modeText))
        return form.Refuse("ZOT_SearchWebSrv::SearchFiles: cannot access search locations mode."), 0;
    if (!ZOT_ParseUInt32(modeText.c_str(), &mode) || mode > 1)
        return form.Refuse("ZOT_SearchWebSrv::SearchFiles: invalid search locations mode - %lu",
                           static_cast<unsigned long>(mode)),
               0;
    std::vector<std::string> paths;
    // Mode 1 takes the entered folders and mode 0 the local disks. Either way the paths end up in
    // the same vector, and an empty one is refused.
    if (mode == 1) {
        std::string value;
        // The result can be ignored, because a missing field leaves value empty and so ends in the
        // refusal below.
        form.Field("search_locations_value", &value);
        // The folders shown come back as the exact folders they were shown for.
        paths = ZOT_FormTakeBackPaths(value, QuickInputPaths(command), 4095);
        if (paths.empty())
            return form.Refuse("Enter at least one directory or network share to search in."), 0;
    } else {
        uint32_t error = 0;
        if (!ZOT_DiskVolumeList::GetLocalDisks(m_mountInfoPath.c_str(), &paths, &error))
            return form.Refuse("ZOT_SearchWebSrv::SearchFiles: cannot get disk volume list."), 0;
        // Searching nothing and calling it done would tell the user a lie.
        if (paths.empty()) return form.Refuse("No local hard disk to search."), 0;
    }
    // Cleared only now, because matching the entered text above needs the old inputs, and because
    // the refusals so far should leave the command as it was.
    command->GetInputs()->Clear();
    // Entered paths are normalised as every input is, each byte kept; a path named twice counts once.
    for (const std::string& path : paths)
        if (!(mode == 1 ? QEL_Command::AddInputPath(command->GetInputs(), path.c_str(), QEL_INPUT_DIRECTORY)
                        : command->AddInput(QEL_INPUT_DIRECTORY, path.c_str())))
            return form.Warn("Search Files In: " + ZOT_EscapePlain(path) +
                             " is not a usable path (longer than 4095 bytes)."),
                   0;
    if (!command->GetInputs()->Count())
        return form.Refuse("Enter at least one directory or network share to search in."), 0;
    // The count is taken after adding, so the same folder entered twice gives "Search Directory",
    // and two different folders give "Search Directories".
    const std::string base = mode == 0                            ? "Search All Disks"
                             : command->GetInputs()->Count() == 1 ? "Search Directory"
                                                                  : "Search Directories";
    std::string name;
    {
        // The configuration mutex is taken before the list's own, the same order as in
        // SearchFiles. The name is provisional: nothing reserves it, so SearchFiles tests it again
        // when the command is stored.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
        ZOT_MutexLock list(*commands->GetMutex());
        name = UniqueCommandName(commands, base);
    }
    command->SetName(name.c_str());
    return 1;
}

// Applies one posted row to its rule in the order type, operator, value. The type has to come
// first, because changing it puts a new rule object in place, and the operator and value belong on
// that one. It returns 0 after writing a message.
int ZOT_SearchWebSrv::SearchFilesUpdateRule(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRuleFactory* factory,
                                            ZOT_SearchCommand* command, ZOT_SearchRule* rule) {
    const ZOT_WebForm form(this, webData);
    // Taken before a possible replacement, since the posted fields are named after the id the rule
    // had when the page was drawn.
    const std::string id = std::to_string(rule->GetRuleId());
    uint32_t type = 0;
    if (!form.Number(("rule_type_" + id).c_str(), &type))
        return form.Refuse("ZOT_SearchWebSrv::SearchFilesUpdateRule: cannot get rule type post data"), 0;
    if (type != rule->GetRuleType()) {
        bool offered = false;
        // Only types the page offers are accepted. A posted 2, which is not in the table, is
        // refused before the rule is touched.
        for (const QuickRuleType& t : kQuickRuleTypes)
            offered = offered || t.type == type;
        ZOT_SearchRule* replaced = nullptr;
        if (!offered ||
            !command->GetSearchRules()->ReplaceRule(factory, rule->GetRuleId(), type, &replaced) || !replaced)
            return form.Refuse("ZOT_SearchWebSrv::SearchFilesUpdateRule: cannot replace rule object"), 0;
        // From here on the old pointer no longer stands for the rule in the list and must not be
        // used.
        rule = replaced;
    }
    ZOT_HttpRules widgets(m_productConfig, m_userConfig, m_params, this, 1);
    uint32_t op = 0;
    // A missing or unreadable operator is passed over, and the rule keeps the one it has. An
    // unusable value, in contrast, is refused below.
    if (form.Number(("rule_operator_" + id).c_str(), &op)) widgets.SetRuleOperator(rule, op);
    if (!widgets.SetRuleValue(nullptr, rule, webData->request->GetPostData(), 1))
        return form.Refuse("Enter a valid file search criteria."), 0;
    return 1;
}

// Works in two stages. The first checks the temporary command while it is still in the list, so
// after a refusal the user can correct the page and submit again. The second, once the command has
// been taken out, stores it under a free name, saves the configuration and starts the task.
int ZOT_SearchWebSrv::SearchFiles(tagZOT_HTTP_WEB_DATA* webData, uint32_t key) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string session = webData->sessionId;
    const std::string sid = Url(webData->sessionId);
    // Stays null until the checks have passed, and from then on owns the command. It also tells
    // the code after the callback whether there is anything to start.
    std::unique_ptr<ZOT_SearchCommand> quick;
    int result = 1;
    const int found = m_quickSearches.With(session, key, [&](ZOT_SearchCommand* command) {
        if (m_runningAsSystem && command->IncludesNetworkLocations()) {
            if (!page->OpenPage("Warning") || !AddPageHeader(webData)) return result = 0, 1;
            ShowSystemAccountWarning(page, "Trovix", ("status?sid=" + sid).c_str());
            result = AddPageFooter(webData);
            return 1;
        }
        // A single missing directory stops the search, even when the others exist. An input
        // without a name counts as missing.
        for (auto* item = command->GetInputs()->GetHead(); item; item = item->GetNext())
            if (!item->GetName() || !ZOT_IsPathExists(item->GetName())) {
                AddWarningMessage(page, 200, 1, "One or more of the specified directories does not exist.");
                return 1;
            }
        // "Equals" takes "*" and "?" as themselves: "*.txt" would find nothing, without a word why.
        for (auto* item = command->GetSearchRules()->GetRuleList()->GetHead(); item; item = item->GetNext()) {
            // The cast gives null for rules of other kinds, which are skipped. Of the file name
            // rules, only one with the Equals operator and a "*" or "?" in its pattern is turned
            // down.
            const auto* name = dynamic_cast<const ZOT_SearchRuleName*>(item->GetData());
            if (!name || name->GetRuleOperator() != ZOT_OP_EQ || !strpbrk(name->GetPattern(), "*?")) continue;
            AddWarningMessage(
                page, 200, 1,
                "File Name Equals \"%s\" holds wildcard characters (* or ?), which Equals "
                "compares as they are, so the search was not started.\nChoose Wildcard to search "
                "by the pattern.",
                name->GetPattern());
            return 1;
        }
        // A command whose rules cannot be searched with is not stored: the reason goes on the page.
        if (!CheckCommandRules(webData, command, 1)) return 1;
        // Out of the list before anything is stored: a second submit of the same page finds nothing.
        quick = m_quickSearches.Take(session, key);
        // The command has left the list but not memory, since quick owns it now, so the pointer
        // given to this callback stays valid until With returns.
        return 1;
    });
    // There are three outcomes: not found means the page has expired, found but with quick still
    // null means the callback has already written its answer, and a filled quick goes on to be
    // stored.
    if (!found) return form.Refuse("%s", kExpired);
    if (!quick) return result;

    uint32_t newId = 0xFFFFFFFF;
    std::string name;
    // Released before the start below: the change lock is never held across a wait on the task manager.
    std::optional<ZOT_ConfigChange> change(std::in_place, m_userConfig, ZOT_CHANGE_NOTHING_ELSE,
                                           ZOT_CHANGE_COMMANDS);
    {
        // The locks nest as change, configuration mutex, command list mutex. Testing the name and
        // adding the command share one hold of them, so no one who takes the same locks can claim
        // the name in between.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
        ZOT_MutexLock list(*commands->GetMutex());
        // Another start may have taken the name since the page was read.
        if (commands->IsCommandExists(quick->GetName())) {
            // A number added earlier is cut off before a new one is looked for: "Search Directory
            // 2" goes back to "Search Directory" and may become "Search Directory 3", not "Search
            // Directory 2 2". Only numbers from 2 up are cut, as UniqueCommandName adds no others.
            // In plain "Search Directory" the last word is not a number, so the base stays whole.
            std::string base = quick->GetName();
            const size_t blank = base.rfind(' ');
            uint32_t number = 0;
            if (blank != std::string::npos && ZOT_ParseUInt32(base.c_str() + blank + 1, &number) &&
                number >= 2)
                base.resize(blank);
            quick->SetName(UniqueCommandName(commands, base).c_str());
        }
        // Passes the pointer without giving it up, so quick still owns its object. The stored
        // command is a separate one and is fetched below by its new id.
        if (!commands->AddCommand(quick.get(), &newId))
            return form.Refuse("ZOT_SearchWebSrv::SearchFiles: cannot add new search command.");
        ZOT_SearchCommand* stored = nullptr;
        if (!commands->GetCommand(newId, &stored) || !stored)
            return form.Refuse("ZOT_SearchWebSrv::SearchFiles: cannot access new search command.");
        // Copied while the locks are held, because the name is needed for messages after they are
        // released, when the stored command may change.
        name = stored->GetName();
        ZOT_CommandUndo::Added(&*change, commands, newId);
    }
    // The configuration mutex and the list mutex have been released by now; only the change itself
    // is still held during the save.
    if (!change->Save())
        return form.Refuse("Cannot save user configuration file %s", change->GetFailure().c_str());
    change.reset();
    uint32_t taskId = 0;
    // Must be read before the start request. LoggedSince uses it as a mark, so that a failure
    // message quotes only what was logged after this point.
    const uint32_t logged = GetLastLoggedId();
    if (!RunTaskRequest(ZOT_TASK_CMD_START, newId, 0, kStartWaitMs, &taskId)) {
        const std::string reason = LoggedSince(logged);
        // The command is already stored and saved when the start fails, so the way back leads to
        // that command's page and not to the search form, whose temporary command is gone.
        page->SetBackLink(("command?sid=" + sid + "&cid=" + std::to_string(newId)).c_str());
        return form.Refuse("Cannot Start Command: %s%s%s", name.c_str(), reason.empty() ? "" : "\n",
                           reason.c_str());
    }
    ZOT_REPORT(3, "%s - Start Command (TaskId=%lu)", name.c_str(), static_cast<unsigned long>(taskId));
    // Uses the id of the stored command, because key belonged to the temporary one and no longer
    // finds anything.
    return page->RedirectTo("command?sid=%s&cid=%lu", sid.c_str(), static_cast<unsigned long>(newId));
}

// ---- search_select_category / search_select_attributes
// -----------------------------------------------------

int ZOT_SearchWebSrv::SearchFilesSelectCategory(tagZOT_HTTP_WEB_DATA* webData) {
    // Draws the category picker on a GET and stores the choice in the rule on a POST. QuickSearch
    // also calls it directly after switching the request to GET, so it reads the command and rule
    // ids from the address in both cases.
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string session = webData->sessionId;
    const std::string sid = Url(webData->sessionId);
    uint32_t key = 0xFFFFFFFF;
    GetUrlCommandId(webData, &key);
    uint32_t rid = 0xFFFFFFFF;
    // Without a rid the search loop below does not run at all, and the request ends with the
    // "cannot access" refusal.
    const bool hasRid = webData->urlParams->GetField("rid", &rid) != 0;
    int result = 1;
    const int found = m_quickSearches.With(session, key, [&](ZOT_SearchCommand* command) {
        ZOT_SearchRule* rule = nullptr;
        for (auto* item = command->GetSearchRules()->GetRuleList()->GetHead(); hasRid && item && !rule;
             item = item->GetNext())
            if (item->GetData() && item->GetData()->GetRuleId() == rid) rule = item->GetData();
        if (!rule)
            return form.Refuse(
                "ZOT_SearchWebSrv::SearchFilesSelectCategory: cannot access file category rule.");
        // Both the object's class and its type number must fit. The rule's type may have been
        // changed since the address was made, and the category setters exist only on this class.
        auto* category = dynamic_cast<ZOT_SearchRuleCategory*>(rule);
        if (!category || rule->GetRuleType() != ZOT_RULE_CATEGORY)
            return form.Refuse(
                "ZOT_SearchWebSrv::SearchFilesSelectCategory: invalid file category rule (%lu)",
                static_cast<unsigned long>(rule->GetRuleType()));
        // The manual plug-ins of the user configuration, by name (the category list answers by name).
        std::vector<std::string> plugins;
        {
            // The names are copied so that the mutex is not held while a plug-in is loaded or the
            // page is written. An item without a name of its own goes by its module's name, and
            // one with neither is left out.
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            for (auto* item = m_userConfig->GetPluginList()->GetHead(); item; item = item->GetNext()) {
                ZOT_ClsModuleInfo* info = item->GetData();
                const char* name = item->GetName();
                if ((!name || !name[0]) && info) name = info->GetModuleName();
                if (info && info->GetMode() == 0 && name && name[0]) plugins.emplace_back(name);
            }
        }
        if (form.IsPost()) {
            if (!CheckFormToken(webData)) return 1;
            std::string plugin;
            if (!form.Field("plugin", &plugin))
                return form.Refuse(
                    "ZOT_SearchWebSrv::SearchFilesSelectCategory: cannot access plugin id in post "
                    "data");
            // The posted name is compared with the configured ones before it is used, so GetModule
            // is not called with arbitrary text from the request.
            bool listed = false;
            for (const std::string& name : plugins)
                listed = listed || name == plugin;
            // Declared outside the if so that the module stays alive while the group pointers
            // found in it are used below.
            std::shared_ptr<const ZOT_ClsModule> module;
            if (listed)
                module = ZOT_ClsPluginRegistry::GetModule(plugin.c_str(), m_productConfig->GetPluginsDir());
            if (!listed)
                return form.Refuse("ZOT_SearchWebSrv::SearchFilesSelectCategory: Invalid plugin ID - %s",
                                   plugin.c_str());
            if (!module) return form.Refuse("Cannot load plugin - %s", plugin.c_str());
            // Level by level: a group path narrows the choice, a class name ends it; the deepest wins.
            const ZOT_ClsClassGroup* group = nullptr;
            // Once this is set the path is complete, and a further level is refused, because a
            // class has nothing below it.
            std::string className;
            bool chosen = false;
            // Example: category_1 names a group, category_2 one of its subgroups and category_3 a
            // class in that subgroup. The loop then ends with the subgroup in group and the class
            // in className. If category_3 is empty, it stops there and the whole subgroup is
            // chosen.
            for (const char* field : {"category_1", "category_2", "category_3"}) {
                std::string value;
                form.Field(field, &value);
                if (value.empty()) break;
                chosen = true;
                if (!className.empty()) return form.Refuse("Invalid category ID - %s", value.c_str());
                // A group is accepted at the first level, or later only as a direct child of the
                // one chosen before, so levels from different branches cannot be mixed. A class is
                // accepted only inside a chosen group, so a class name at the first level is
                // refused.
                if (const ZOT_ClsClassGroup* sub = module->FindGroup(value.c_str());
                    sub && (!group || sub->GetParentGroup() == group)) {
                    group = sub;
                } else if (group && group->IsClassInGroup(value.c_str())) {
                    className = value;
                } else {
                    return form.Refuse("Invalid category ID - %s", value.c_str());
                }
            }
            if (!chosen || !group) return form.Refuse("Select a File Category");
            char fullName[260] = "";
            group->BuildFullName(fullName, sizeof(fullName), 0);
            category->SetPluginName(plugin.c_str());
            category->SetGroupName(fullName);
            // Written even when empty, so choosing a whole group removes a class left from an
            // earlier choice. The display name is then the group's name, otherwise the class name.
            category->SetClassName(className.c_str());
            category->SetDisplayName(className.empty() ? group->GetGroupName() : className.c_str());
            // Back to the search form with the same key, where the rule now shows the choice; the
            // command is still the temporary one.
            return page->RedirectTo("search?sid=%s&cid=%lu", sid.c_str(), static_cast<unsigned long>(key)), 1;
        }
        page->AddScript("resources/search_files.js", "text/javascript");
        if (!page->OpenPage("Select File Category") || !AddPageHeader(webData)) return result = 0, 1;
        page->AddString("<h1>Select File Category</h1>");
        page->AddString("<form name='category_form' id='category_form' method='POST' "
                        "action='search_select_category?sid=%s&amp;cid=%lu&amp;rid=%lu'>",
                        sid.c_str(), static_cast<unsigned long>(key), static_cast<unsigned long>(rid));
        page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
        page->AddString(
            "<table id='category' class='category'><tr><td>Plug-in:</td><td><select name='plugin' "
            "id='plugin' class='category_select'>");
        for (const std::string& name : plugins)
            page->AddString("<option value='%s'%s>%s</option>", QuickSearchHtml(name.c_str()).c_str(),
                            name == category->GetPluginName() ? " selected" : "",
                            QuickSearchHtml(name.c_str()).c_str());
        page->AddString("</select></td></tr>");
        // The three selects are written without options; data-level tells them apart, and only the
        // first row has a caption.
        for (int level = 1; level <= 3; ++level)
            page->AddString(
                "<tr><td>%s</td><td><select name='category_%d' id='category_%d' class='category_select' "
                "data-level='%d'></select></td></tr>",
                level == 1 ? "Category:" : "", level, level, level);
        page->AddString("</table><input type=submit id='submit_button' value='Select'> "
                        "<input type='button' value='Cancel' data-href='search?sid=%s&amp;cid=%lu'></form>",
                        sid.c_str(), static_cast<unsigned long>(key));
        result = AddPageFooter(webData);
        return 1;
    });
    if (!found)
        return form.Refuse("ZOT_SearchWebSrv::SearchFilesSelectCategory: cannot access temporary command.");
    return result;
}

int ZOT_SearchWebSrv::SearchFilesSelectAttributes(tagZOT_HTTP_WEB_DATA* webData) {
    // Has the same frame as SearchFilesSelectCategory: find the rule by rid in the temporary
    // command, check its type, then store on a POST or draw on a GET.
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm form(this, webData);
    const std::string session = webData->sessionId;
    const std::string sid = Url(webData->sessionId);
    uint32_t key = 0xFFFFFFFF;
    GetUrlCommandId(webData, &key);
    uint32_t rid = 0xFFFFFFFF;
    const bool hasRid = webData->urlParams->GetField("rid", &rid) != 0;
    int result = 1;
    const int found = m_quickSearches.With(session, key, [&](ZOT_SearchCommand* command) {
        ZOT_SearchRule* rule = nullptr;
        for (auto* item = command->GetSearchRules()->GetRuleList()->GetHead(); hasRid && item && !rule;
             item = item->GetNext())
            if (item->GetData() && item->GetData()->GetRuleId() == rid) rule = item->GetData();
        if (!rule)
            return form.Refuse(
                "ZOT_SearchWebSrv::SearchFilesSelectAttributes: cannot access file attributes rule.");
        // An address made before the rule's type was changed may still name its id, so the class
        // and the type are checked before the mask is touched.
        auto* attr = dynamic_cast<ZOT_SearchRuleAttr*>(rule);
        if (!attr || rule->GetRuleType() != ZOT_RULE_ATTR)
            return form.Refuse(
                "ZOT_SearchWebSrv::SearchFilesSelectAttributes: invalid file attributes rule (%lu)",
                static_cast<unsigned long>(rule->GetRuleType()));
        if (form.IsPost()) {
            if (!CheckFormToken(webData)) return 1;
            uint32_t mask = 0;
            ZOT_ConfigObj* fields = webData->request->GetPostData();
            // All checkboxes share the name "attr", and a browser sends one field for each ticked
            // box, so the whole list is walked and the values are combined. Archive and Normal, 32
            // and 128, give 160. Fields that are not numbers add nothing.
            for (ZOT_Field* field = fields->GetHead(); field; field = field->GetNext()) {
                uint32_t bit = 0;
                if (field->GetName() && strcmp(field->GetName(), "attr") == 0 && field->GetValue() &&
                    ZOT_ParseUInt32(field->GetValue(), &bit))
                    mask |= bit;
            }
            if (!mask) return form.Refuse("Select at least one file attribute.");
            // Replaces the whole mask, so an attribute whose box was cleared is dropped from the
            // rule.
            attr->SetAttributes(mask);
            return page->RedirectTo("search?sid=%s&cid=%lu", sid.c_str(), static_cast<unsigned long>(key)), 1;
        }
        if (!page->OpenPage("Select File Attributes") || !AddPageHeader(webData)) return result = 0, 1;
        page->AddString("<h1>Select File Attributes</h1>");
        page->AddString("<form name='attributes_form' id='attributes_form' method='POST' "
                        "action='search_select_attributes?sid=%s&amp;cid=%lu&amp;rid=%lu'>",
                        sid.c_str(), static_cast<unsigned long>(key), static_cast<unsigned long>(rid));
        page->AddString("<input type=hidden name='token' value='%s'>", BuildFormToken(webData).c_str());
        page->AddString("<table id='attributes' class='attributes'>");
        for (const auto& row : kAttributeRows) {
            page->AddString("<tr>");
            for (const AttributeChoice& choice : row) {
                // The filler cell has no caption; an empty cell keeps the row at four columns.
                if (!choice.caption) {
                    page->AddString("<td></td>");
                    continue;
                }
                // Bits this system never sets stay choosable (a stored mask keeps them), shown greyed.
                page->AddString(
                    "<td class='%s' title='%s'><label><input type='checkbox' name='attr' class='cenable' "
                    "value='%lu'%s> %s</label></td>",
                    choice.meaning ? "attr_used" : "attr_unused",
                    choice.meaning ? choice.meaning : "never set on this system",
                    static_cast<unsigned long>(choice.bit),
                    (attr->GetAttributes() & choice.bit) ? " checked" : "", choice.caption);
            }
            page->AddString("</tr>");
        }
        page->AddString(
            "</table><p class='attributes_note'>Here Hidden means a name that starts with a dot, "
            "Read-Only no write permission for the owner, Reparse-Point a symbolic link, System a "
            "file under /proc, /sys, /dev or /run and Sparse-File one with fewer blocks allocated than "
            "its size; the greyed attributes are never set, and a search for them is refused.</p>");
        page->AddString(
            "<input type=submit id='submit_button' value='Select'> <input type='button' value='Cancel' "
            "data-href='search?sid=%s&amp;cid=%lu'></form>",
            sid.c_str(), static_cast<unsigned long>(key));
        result = AddPageFooter(webData);
        return 1;
    });
    // The search page that led here may have been started or dropped in the meantime, and then
    // there is no rule left to show or change.
    if (!found)
        return form.Refuse("ZOT_SearchWebSrv::SearchFilesSelectAttributes: cannot access temporary command.");
    return result;
}
