/*
 * Collects the rules, the rule logic, a result limit and three display options for a file search.
 * FillDialog copies the caller's command, places a rules editor on the copy's rule list and only
 * then enables the Search button. The button and the Return key both go through Accept and
 * Validate, and GetSearchData validates once more before it writes. Rule edits land in the private
 * copy as they are made, while the logic, the limit and the options stay in their widgets until
 * GetSearchData reads them.
 */
#include "libqeg/find/ZOT_FindDialog.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/rules/ZOT_SearchRules.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace find_dialog {

// The search flags that have a check box here. GetSearchData clears exactly these before setting
// the ticked ones, so the other flags of the target survive; a new check box needs its bit added
// here too, or unticking it would have no effect.
constexpr uint32_t kFlagBits =
    ZOT_SEARCH_SHOW_USER_NAMES | ZOT_SEARCH_SHOW_MATCHING_RULE | ZOT_SEARCH_SHOW_MATCHING_DATA;

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

} // namespace find_dialog

ZOT_FindDialog::ZOT_FindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ZOT_FindDialog");
    setModal(true);
    setWindowIcon(QIcon(":/images/trovsr_16px.png"));
    setWindowTitle("Search Files");
    setMinimumSize(520, 400);

    auto* layout = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("statusLabel");
    m_status->setFixedHeight(48);
    QFont font = m_status->font();
    font.setPointSize(13);
    m_status->setFont(font);
    m_status->SetStatusString(3, "Select File Search Criteria");
    layout->addWidget(m_status);
    // The rules editor takes the place of index 1 once FillDialog knows the configuration.

    auto* options = new QFormLayout();
    m_logic = new QComboBox(this);
    m_logic->setObjectName("ruleLogic");
    // Added in order from 0, so an entry's index equals its logic value. FillDialog and
    // GetSearchData rely on this and use the index directly.
    for (uint32_t logic = 0; logic < ZOT_LOGIC_COUNT; ++logic)
        m_logic->addItem(ZOT_SearchRules::GetLogicCaption(logic), logic);
    m_maxResults = new QSpinBox(this);
    m_maxResults->setObjectName("maxResults");
    m_maxResults->setRange(MIN_RESULTS, MAX_RESULTS);
    m_maxResults->setValue(static_cast<int>(ZOT_SearchCommand::DEFAULT_MAX_SEARCH_RESULT));
    options->addRow("Rule Logic:", m_logic);
    options->addRow("Maximum Results:", m_maxResults);
    layout->addLayout(options);
    auto* flags = new QHBoxLayout();
    m_showOwners = find_dialog::NewCheck(this, "showOwners", "Show File Owners");
    m_showRule = find_dialog::NewCheck(this, "showRule", "Show Matching Rule");
    m_showData = find_dialog::NewCheck(this, "showData", "Show Matching Data");
    flags->addWidget(m_showOwners);
    flags->addWidget(m_showRule);
    flags->addWidget(m_showData);
    flags->addStretch(1);
    layout->addLayout(flags);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_accept = ZOT_MakeDialogButton(this, "acceptButton", "Search", 70, ":/images/search_16px.png");
    m_cancel = ZOT_MakeDialogButton(this, "cancelButton", "Cancel", 60);
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_accept, &QToolButton::clicked, this, &ZOT_FindDialog::Accept);
    connect(m_cancel, &QToolButton::clicked, this, &QDialog::reject);
    // Nothing to accept before FillDialog.
    m_accept->setEnabled(false);
}

ZOT_FindDialog::~ZOT_FindDialog() = default;

// m_command doubles as the mark of a successful call: once it is set, a second call is refused. A
// failed copy resets it, so Validate keeps returning 0 and the Search button stays disabled.
int ZOT_FindDialog::FillDialog(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                               ZOT_SearchCommand* command, const char* title) {
    if (!command || m_command) {
        ZOT_REPORT(5, "ZOT_FindDialog::FillDialog: invalid search command");
        return 0;
    }
    m_command.reset(new ZOT_SearchCommand(userConfig));
    if (!m_command->SetContent(command)) {
        ZOT_REPORT(5, "ZOT_FindDialog::FillDialog: cannot copy search command");
        m_command.reset();
        return 0;
    }
    if (title && *title) setWindowTitle(QString::fromUtf8(title));
    ZOT_SearchRuleList* rules = m_command->GetSearchRules();
    m_rules =
        new ZOT_SearchRules(this, config, userConfig, options, rules, "Search Files Matching Criteria", 1);
    m_rules->UpdateWidget();
    // Index 1 is the place right below the status label, and the stretch of 1 gives the editor the
    // spare height. The cast holds because the constructor installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_rules, 1);

    const uint32_t logic = rules->GetRuleLogic();
    // A stored logic value that the list does not offer falls back to the first entry.
    m_logic->setCurrentIndex(logic < ZOT_LOGIC_COUNT ? static_cast<int>(logic) : 0);
    // Clamped while still unsigned, because a large value could turn negative when cast to int. A
    // stored 0 is shown as 1, and 20000000 as 10000000.
    m_maxResults->setValue(
        static_cast<int>(std::clamp<uint32_t>(m_command->GetMaxSearchResult(), MIN_RESULTS, MAX_RESULTS)));
    m_showOwners->setChecked(m_command->GetShowUserNames() != 0);
    m_showRule->setChecked(m_command->GetShowMatchingRule() != 0);
    m_showData->setChecked(m_command->GetShowMatchingData() != 0);
    m_accept->setEnabled(true);
    return 1;
}

// Looks only at the rules, since the other widgets cannot hold a value outside their range. It
// stops at the first invalid rule, so the user gets one message at a time. GetSearchData passes 0
// to make the same check silently.
int ZOT_FindDialog::Validate(int showMessage) {
    if (!m_command) return 0;
    ZOT_SearchRuleList* rules = m_command->GetSearchRules();
    if (rules->GetRuleCount() == 0) {
        if (showMessage)
            ZOT_GuiPrompts::Get()->Information(this, "Please, specify at least one file search rule.");
        return 0;
    }
    // Rules are edited in place; one the engine would refuse is named here, not when the search runs.
    for (auto* item = rules->GetRuleList()->GetHead(); item; item = item->GetNext()) {
        // Cleared for each rule, so a reason left by an earlier rule cannot show up in this one's
        // message.
        char why[512] = {};
        if (item->GetData()->IsValid(why, sizeof(why))) continue;
        if (showMessage) {
            char id[64] = {};
            item->GetData()->BuildFullId(id, sizeof(id), nullptr);
            ZOT_GuiPrompts::Get()->Information(
                this, QString("Rule %1: %2").arg(QString::fromUtf8(id), QString::fromUtf8(why)));
        }
        return 0;
    }
    return 1;
}

// A failed check leaves the dialog open, with the message already shown by Validate.
void ZOT_FindDialog::Accept() {
    if (Validate(1)) QDialog::accept();
}

// Handles both the main Return key and the keypad's Enter. Before FillDialog has succeeded they do
// nothing, because Validate returns 0 without a command, in line with the disabled button.
void ZOT_FindDialog::keyPressEvent(QKeyEvent* event) {
    // Return accepts only through the same check as the button.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        event->accept();
        Accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Meant for after the dialog was accepted, but it does not depend on that: the rules are validated
// again here. The rules go in first and the limit and flags last, so a failure on the way returns
// before those two are touched.
int ZOT_FindDialog::GetSearchData(ZOT_SearchCommand* target) {
    if (!target || !Validate(0)) {
        ZOT_REPORT(5, "ZOT_FindDialog::GetSearchData: invalid search criteria");
        return 0;
    }
    // Built aside first, so that a failed copy leaves the target as it was.
    ZOT_SearchRuleList rules(target->GetUserOptions());
    if (!rules.SetContent(m_command->GetSearchRules())) {
        ZOT_REPORT(5, "ZOT_FindDialog::GetSearchData: cannot copy search rules");
        return 0;
    }
    // The copied list still carries the logic it was loaded with, so the choice in the combo box
    // is set on top. A combo box without a selection reports -1, which becomes 0 here instead of a
    // huge unsigned number.
    rules.SetRuleLogic(static_cast<uint32_t>(std::max(0, m_logic->currentIndex())));
    if (!target->GetSearchRules()->SetContent(&rules)) {
        ZOT_REPORT(5, "ZOT_FindDialog::GetSearchData: cannot copy search rules");
        return 0;
    }
    target->SetMaxSearchResult(static_cast<uint32_t>(m_maxResults->value()));
    // Starts from the target's own flags with the three bits cleared, so an unticked box switches
    // off a bit that was set before.
    uint32_t flags = target->GetSearchFlags() & ~find_dialog::kFlagBits;
    if (m_showOwners->isChecked()) flags |= ZOT_SEARCH_SHOW_USER_NAMES;
    if (m_showRule->isChecked()) flags |= ZOT_SEARCH_SHOW_MATCHING_RULE;
    if (m_showData->isChecked()) flags |= ZOT_SEARCH_SHOW_MATCHING_DATA;
    target->SetSearchFlags(flags);
    return 1;
}
