// The file search wizard of the main window: 24 ready-made searches, each kept on the server as one
// command named after its type, filled afresh, reviewed in the editor and started at once.
#include "trovsrc/network/ZOT_ServerPathChooser.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Text.h"
#include "libqeg/dialogs/ZOT_EntryDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_DiskVolume.h"
#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleNameLength.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleText.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrovg/editor/ZOT_SearchDlg.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"

#include <QAction>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace trovix_cln_wizard {

// Set on each category rule by SetWizardRule, with the category text of the table entry as the
// group name beside it.
constexpr const char* kPlugin = "Default File Classification Plugin";

// One rule of a wizard search. For time rules value counts the unit (0 days, 3 years); a size rule's
// value counts its unit (2: megabytes).
struct WizardRule {
    uint32_t type;
    // Attribute and category rules do not use it: SetWizardRule applies the operator to the other
    // rule types only.
    uint32_t op;
    // Stays 0 for category rules, which use the text below, and for user and group rules, which
    // take the text typed by the user.
    uint32_t value;
    uint32_t unit;
    const char* category; // category rules only
};

// One ready-made search. The position in kWizard is the wizard type itself, so inserting or moving
// an entry renumbers the ones after it and breaks the match with the menu actions, the
// descriptions and the fixed types 18 and 19.
struct WizardEntry {
    const char* title; // report title; null: the description
    // Holds at most two rules; a search with a third needs a larger array.
    WizardRule rules[2];
    // Must equal the number of rules written in the entry: a smaller count silently drops a rule,
    // a larger one reads an unset rule or runs past the array.
    uint32_t ruleCount;
};

// Larger than 10 megabytes: SetWizardRule turns value 10 with unit 2 into 10 << 20, which is
// 10485760 bytes, and a file of exactly that size does not match.
constexpr WizardRule kLarge = {ZOT_RULE_SIZE, ZOT_OP_GT, 10, 2, nullptr};
constexpr WizardRule Created(uint32_t op, uint32_t days) {
    return {ZOT_RULE_CTIME, op, days, 0, nullptr};
}
constexpr WizardRule Modified(uint32_t op, uint32_t days) {
    return {ZOT_RULE_MTIME, op, days, 0, nullptr};
}
// Takes the unit as well, unlike Created and Modified, because the access searches count in years:
// value 3 with unit 3 is three years.
constexpr WizardRule Accessed(uint32_t op, uint32_t value, uint32_t unit) {
    return {ZOT_RULE_ATIME, op, value, unit, nullptr};
}
constexpr WizardRule Category(const char* name) {
    return {ZOT_RULE_CATEGORY, ZOT_OP_EQ, 0, 0, name};
}

// Types 0-23 in order. The user and group searches (18, 19) get their value from the user.
constexpr WizardEntry kWizard[] = {
    {nullptr, {Created(ZOT_OP_LE, 7)}, 1},
    {nullptr, {Created(ZOT_OP_LE, 30)}, 1},
    {nullptr, {Created(ZOT_OP_LE, 365)}, 1},
    {nullptr, {Modified(ZOT_OP_LE, 7)}, 1},
    {nullptr, {Modified(ZOT_OP_LE, 30)}, 1},
    {nullptr, {Modified(ZOT_OP_LE, 365)}, 1},
    {"Files Last Accessed More Than 1 Year Ago", {Accessed(ZOT_OP_GT, 1, 3)}, 1},
    {"Files Last Accessed More Than 3 Years Ago", {Accessed(ZOT_OP_GT, 3, 3)}, 1},
    {"Files Last Accessed More Than 5 Years Ago", {Accessed(ZOT_OP_GT, 5, 3)}, 1},
    {nullptr, {Category("Documents, Books and Help Files"), Modified(ZOT_OP_LE, 30)}, 2},
    {nullptr, {Category("Images, Pictures and Graphic Files"), Modified(ZOT_OP_LE, 30)}, 2},
    {nullptr, {Category("Music and Audio Files"), Modified(ZOT_OP_LE, 30)}, 2},
    {nullptr, {Accessed(ZOT_OP_GT, 3, 3), kLarge}, 2},
    {nullptr, {{ZOT_RULE_NAME_LENGTH, ZOT_OP_GT, 260, 0, nullptr}}, 1},
    {nullptr, {{ZOT_RULE_ATTR, ZOT_OP_EQ, 6, 0, nullptr}}, 1},
    {nullptr, {Created(ZOT_OP_TODAY, 0)}, 1},
    {nullptr, {Modified(ZOT_OP_TODAY, 0)}, 1},
    {"Files Last Accessed Today", {Accessed(ZOT_OP_TODAY, 0, 0)}, 1},
    {nullptr, {{ZOT_RULE_USER, ZOT_OP_EQ, 0, 0, nullptr}}, 1},
    {nullptr, {{ZOT_RULE_GROUP, ZOT_OP_EQ, 0, 0, nullptr}}, 1},
    {nullptr, {Created(ZOT_OP_LE, 1), kLarge}, 2},
    {nullptr, {Created(ZOT_OP_LE, 7), kLarge}, 2},
    // A month here is 31 days, unlike type 1.
    {nullptr, {Created(ZOT_OP_LE, 31), kLarge}, 2},
    {nullptr, {Created(ZOT_OP_LE, 365), kLarge}, 2},
};

// Chooses the log text for a rule that could not be added or could not be filled;
// WizardSetupCommand uses it for both, so the text alone does not tell which step failed.
const char* AddRuleFailure(uint32_t type) {
    switch (type) {
    case ZOT_RULE_CTIME:
        return "ZOT_TrovixCln::WizardSetupCommand: cannot add creation time rule";
    case ZOT_RULE_MTIME:
        return "ZOT_TrovixCln::WizardSetupCommand: cannot add modification time rule";
    case ZOT_RULE_ATIME:
        return "ZOT_TrovixCln::WizardSetupCommand: cannot add last access time rule";
    case ZOT_RULE_SIZE:
        return "ZOT_TrovixCln::WizardSetupCommand: cannot add the size rule";
    case ZOT_RULE_NAME_LENGTH:
        return "ZOT_TrovixCln::WizardSetupCommand: cannot add file name length rule";
    case ZOT_RULE_CATEGORY:
        return "ZOT_TrovixCln::WizardSetupCommand: cannot add category rule rule";
    case ZOT_RULE_USER:
        return "ZOT_TrovixCln::WizardSetupCommand: cannot add user name rule";
    case ZOT_RULE_GROUP:
        return "ZOT_TrovixCln::WizardSetupCommand: cannot add group name rule";
    // Attribute rules have no case of their own and end here, as would a rule type new to the
    // table until it gets its own text.
    default:
        return "ZOT_TrovixCln::WizardSetupCommand: cannot add attributes rule";
    }
}

// Sets the members of a new rule; 0 when the rule is not of the expected class or a value does not fit.
int SetWizardRule(ZOT_SearchRule* rule, const WizardRule& spec, const char* entered) {
    switch (spec.type) {
    case ZOT_RULE_CTIME:
    case ZOT_RULE_MTIME:
    case ZOT_RULE_ATIME: {
        // dynamic_cast gives null both for a null rule and for one of another class, so this one
        // test covers both; the other cases rely on the same.
        auto* r = dynamic_cast<ZOT_SearchRuleTime*>(rule);
        if (!r || !r->SetRuleOperator(spec.op)) return 0;
        r->SetFirstValue(spec.value);
        r->SetUnit(spec.unit);
        return 1;
    }
    case ZOT_RULE_SIZE: {
        auto* r = dynamic_cast<ZOT_SearchRuleSize*>(rule);
        if (!r || !r->SetRuleOperator(spec.op)) return 0;
        // The size is stored in bytes, ten bits of shift for each unit step, while the time rules
        // store the plain count. Widening to 64 bits before the shift keeps large values from
        // overflowing 32 bits. The unit is stored as well.
        r->SetFirstValue(uint64_t{spec.value} << (10 * spec.unit));
        r->SetUnit(spec.unit);
        return 1;
    }
    case ZOT_RULE_NAME_LENGTH: {
        auto* r = dynamic_cast<ZOT_SearchRuleNameLength*>(rule);
        if (!r || !r->SetRuleOperator(spec.op)) return 0;
        r->SetFirstValue(spec.value);
        return 1;
    }
    case ZOT_RULE_ATTR: {
        auto* r = dynamic_cast<ZOT_SearchRuleAttr*>(rule);
        if (!r) return 0;
        r->SetAttributes(spec.value);
        return 1;
    }
    case ZOT_RULE_CATEGORY: {
        auto* r = dynamic_cast<ZOT_SearchRuleCategory*>(rule);
        // The chain stops at the first setter that fails. The category text serves as both group
        // name and display name.
        return r && r->SetPluginName(kPlugin) && r->SetGroupName(spec.category) &&
               r->SetDisplayName(spec.category);
    }
    case ZOT_RULE_USER:
    case ZOT_RULE_GROUP: {
        auto* r = dynamic_cast<ZOT_SearchRuleText*>(rule);
        if (!r || !r->SetRuleOperator(spec.op)) return 0;
        // Names are matched without regard to case; the rule keeps them in upper case.
        char value[260] = {};
        // A null entry counts as no text, and a longer one is cut to 259 characters plus the
        // terminator.
        snprintf(value, sizeof(value), "%s", entered ? entered : "");
        // A pattern must keep its case, since upper case can change its meaning: \d matches
        // digits, \D everything else. The wizard's own user and group rules use ZOT_OP_EQ and so
        // are converted.
        if (spec.op != ZOT_OP_REGEX && spec.op != ZOT_OP_REGEX_FILE) ZOT_StrToUpper(value);
        return r->SetValue(value);
    }
    default:
        return 0;
    }
}

} // namespace trovix_cln_wizard

using namespace trovix_cln_wizard;

// Fills command and name from table entry wizardType. name must have room for 260 characters,
// since that size is assumed when it is written. On 0 the command may already be cleared or partly
// filled, so the caller has to discard it; a cancelled or empty user entry also gives 0, without a
// message.
int ZOT_TrovixCln::WizardSetupCommand(uint32_t wizardType, ZOT_SearchCommand* command, char* name) {
    if (!command || !name || wizardType >= std::size(kWizard)) return 0;
    ZOT_SearchRuleFactory factory(&m_profile, 1);
    // Start from an empty rule list, so that the command ends up with the rules of the table entry
    // and no others.
    command->GetSearchRules()->ClearAll();
    command->GetSearchRules()->SetRuleLogic(1);
    command->SetSearchMode(2);
    const char* description = GetWizardFilesDescription(wizardType);
    const WizardEntry& entry = kWizard[wizardType];
    char entered[260] = {};
    char title[260] = {};
    // These numbers are positions in kWizard and have to change with it. For the remaining types
    // entered stays blank, and SetWizardRule does not look at it.
    if (wizardType == 18 || wizardType == 19) {
        const bool user = wizardType == 18;
        ZOT_EntryDlg dialog(this, user ? "Enter User Name" : "Enter User Group");
        const int index = dialog.AddEntry(user ? "User Name:" : "User Group:", "", 130);
        // A negative index means the field was not added; it is tested first because the cast
        // below would turn it into a huge unsigned number.
        if (index < 0 || dialog.exec() != QDialog::Accepted ||
            !dialog.GetData(static_cast<uint32_t>(index), entered, sizeof(entered)) || !entered[0])
            return 0;
        // The name is what the server is later asked about, so rewording it would keep the wizard
        // from finding commands stored under the earlier wording. The report title is separate and
        // may differ, as it does here.
        snprintf(name, 260, user ? "Search File By User Name: %s" : "Search File By User Group: %s", entered);
        snprintf(title, sizeof(title),
                 user ? "Search Files By User Name: %s" : "Search Files By User Group: %s", entered);
    } else {
        snprintf(name, 260, "Search %s", description);
        snprintf(title, sizeof(title), "%s", entry.title ? entry.title : description);
    }
    command->SetReportTitle(title);
    for (uint32_t i = 0; i < entry.ruleCount; ++i) {
        ZOT_SearchRule* rule = nullptr;
        // SetWizardRule runs only if AddRule succeeded, so it works on the rule just created.
        if (!command->GetSearchRules()->AddRule(&factory, entry.rules[i].type, &rule, 0xFFFFFFFFu,
                                                0xFFFFFFFFu) ||
            !SetWizardRule(rule, entry.rules[i], entered)) {
            ZOT_REPORT(5, "%s", AddRuleFailure(entry.rules[i].type));
            return 0;
        }
    }
    return 1;
}

// Takes one wizard search from menu action to results: set up the command, settle its name, add
// the volumes, let the user edit and save, then start it and show the report. Each early return
// before the save leaves the stored commands untouched.
void ZOT_TrovixCln::WizardActionTriggered(QAction* action) {
    ZOT_ClientUpdateLock lock(this);
    ZOT_SearchCommand command(&m_serverUser);
    ZOT_DiskVolumeList volumes;
    if (!action || !IsConnected(1)) return;
    bool ok = false;
    // ok rules out data that is not a number; the upper limit is checked by WizardSetupCommand.
    const uint32_t type = action->data().toUInt(&ok);
    char entryName[260] = {};
    if (!ok || !WizardSetupCommand(type, &command, entryName)) return;
    // Asked again because the user or group prompt may have been open long enough for the
    // connection to go.
    if (!IsConnected(0)) return;
    std::string name = entryName;
    uint32_t exists = 0, id = 0;
    if (!m_interface->IsCommandExists(name.c_str(), &exists, &id)) {
        ZOT_REPORT(5, "Cannot get file search command status - %s", name.c_str());
        return;
    }
    uint32_t status = 0, taskId = 0;
    if (exists == 1) {
        if (!m_interface->GetCommandStatus(id, &status, &taskId)) {
            ZOT_REPORT(5, "Cannot get file search command status - %s", name.c_str());
            return;
        }
        // These states count as active, and a command in one of them is not offered for
        // replacement.
        if (status == 11 || status == 12 || status == 14) {
            ZOT_GuiPrompts::Get()->Information(this, "The file search wizard command is already active.");
            return;
        }
        // The command of that name may be the user's own: it is replaced only on a yes.
        const uint32_t answer = ZOT_GuiPrompts::Get()->Question(
            this,
            QString("A command named \"%1\" already exists.\nDo you want to replace it with this search?\n\n"
                    "No keeps it and asks for another name.")
                .arg(QString::fromStdString(name)),
            ZOT_PROMPT_YES | ZOT_PROMPT_NO | ZOT_PROMPT_CANCEL, ZOT_PROMPT_NO);
        if (answer == ZOT_PROMPT_CANCEL) return;
        // Any answer other than yes or cancel is handled as no, so an unexpected one cannot
        // replace the command.
        if (answer != ZOT_PROMPT_YES) {
            const std::string proposed = ProposeFreeName(name);
            if (AskCommandName("File Search Wizard", "Command Name:", nullptr, &name, proposed.c_str()) != 1)
                return;
            // From here on it is a new command: replaced below becomes 0xFFFFFFFF, so the existing
            // command's id is not written to.
            exists = 0;
        }
    }
    command.GetInputs()->Clear();
    if (!m_interface->GetDiskVolumeList(&volumes)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::WizardActionTriggered: cannot get disk volume list");
        return;
    }
    for (auto* item = volumes.GetHead(); item; item = item->GetNext()) {
        const ZOT_DiskVolume* volume = item->GetData();
        // Only volumes of type 1 become inputs; other types are passed over without a message.
        if (!volume || volume->GetType() != 1) continue;
        bool present = false;
        // Skips a path that is already an input, so a volume listed twice is not searched twice.
        // The comparison is exact, including case.
        for (auto* input = command.GetInputs()->GetHead(); input && !present; input = input->GetNext())
            present =
                input->GetData() == 0 && input->GetName() && strcmp(input->GetName(), volume->GetPath()) == 0;
        if (!present) command.AddInput(0, volume->GetPath());
    }
    // Nothing is stored before the editor's Search: a cancelled editor leaves the server as it was.
    const uint32_t replaced = exists == 1 ? id : 0xFFFFFFFFu;
    // StoreNewCommand records in it, and TakeBackOnLeave gets it if the editor is left without a
    // finished save.
    UnfinishedCommand left;
    int stored = 0;
    {
        ZOT_SearchDlg editor(this, &m_serverConfig, &m_serverUser, &m_options, &command, 0);
        ZOT_ServerPathChooser::Attach(editor.GetInputsWidget(), this);
        // Captures locals by reference, so it may run only while this scope lasts, which holds
        // because exec returns before the scope ends. A result of 0 tells the editor that nothing
        // was stored.
        editor.SetSaver([&] {
            if (!editor.UpdateCommand(&command)) return 0;
            // Set after UpdateCommand so that the name settled above wins over whatever the editor
            // put into the command.
            command.SetName(name.c_str());
            QString why;
            // Both branches leave the id of the stored command in id, which the start and status
            // calls below depend on.
            if (replaced == 0xFFFFFFFFu)
                stored = StoreNewCommand(&command, name, &left, &id, &why);
            else if ((stored = m_interface && m_interface->SetCommand(replaced, &command)))
                id = replaced;
            else
                why = CallFailure();
            if (!stored) ShowNotSaved(&editor, why);
            return stored;
        });
        // stored is tested besides the dialog result, so an editor that was accepted without a
        // successful save does not lead to a start.
        if (!editor.FillDialog() || editor.exec() != QDialog::Accepted || !stored) {
            TakeBackOnLeave(&left);
            return;
        }
    }
    // Refreshed before the start, so the saved command is listed even if starting it fails.
    RefreshCommandView();
    if (!IsConnected(0) || !m_interface->StartCommand(id, 1, 0, &taskId)) {
        ZOT_REPORT(5, "Cannot start file search command - %s", name.c_str());
        return;
    }
    RunSearchProcess(id, name.c_str());
    // reportId begins as 0xFFFFFFFF, meaning no report, and the results are opened only if the
    // server replaced it.
    uint32_t lastTask = 0, reportId = 0xFFFFFFFFu, results = 0, errors = 0;
    if (!IsConnected(0) ||
        !m_interface->GetCommandStatusEx(id, &status, &lastTask, &reportId, &results, &errors)) {
        ZOT_REPORT(5, "Cannot get command status for - %s", name.c_str());
        return;
    }
    // As on the other roads: a search that found nothing has no report worth a window.
    if ((status == 1 || status == 17 || status == 22) && reportId != 0xFFFFFFFFu && results != 0)
        ViewSearchResults(reportId);
}
