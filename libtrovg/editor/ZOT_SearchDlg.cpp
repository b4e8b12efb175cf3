#include "libqeg/labels/ZOT_DialogLine.h"
#include "libtrovg/editor/ZOT_SearchDlg.h"

#include "libqeg/window/ZOT_FontScale.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/rules/ZOT_InputsWidget.h"
#include "libqeg/rules/ZOT_SearchRuleControl.h"
#include "libqeg/rules/ZOT_SearchRuleControlEx.h"
#include "libqeg/rules/ZOT_SearchRules.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrovg/editor/ZOT_SearchCommandDlg.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

constexpr int kRowsTop = 2;       // layout position of the first rule line: after the label and the spacing
constexpr int kRowHeight = 30;    // dialog height per rule line
constexpr int kFixedHeight = 232; // everything but the rule lines and the two separators
constexpr int kWidth = 548;
constexpr int kListHeight = 330;

QFrame* NewSeparator(QWidget* parent, int height) {
    QFrame* line = ZOT_MakeDialogLine(parent, height);
    return line;
}

// 1 when any rule of the list cannot be shown on a rule line (a nested list).
int HasRuleBeyondLines(const ZOT_SearchRuleList* rules) {
    for (auto* item = rules->GetRuleList()->GetHead(); item; item = item->GetNext())
        if (!ZOT_SearchRuleControl::CanShowRule(item->GetData())) return 1;
    return 0;
}

} // namespace

ZOT_SearchDlg::ZOT_SearchDlg(QWidget* parent, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                             ZOT_ConfigObj* options, ZOT_SearchCommand* command, int save)
    : QDialog(parent), m_config(config), m_userConfig(userConfig), m_options(options), m_command(userConfig),
      m_save(save) {
    setObjectName("ZOT_SearchDlg");
    setLayout(&m_layout);
    setModal(true);
    setWindowIcon(QIcon(":/images/trovsr_16px.png"));
    if (command) m_command.SetContent(command);
    setWindowTitle(m_command.GetName()[0] ? QString::fromUtf8(m_command.GetName()) : QString("Search Files"));

    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("statusLabel");
    m_status->setMinimumHeight(48);
    QFont font = m_status->font();
    font.setPointSize(13);
    m_status->setFont(font);
    m_status->SetStatusString(3, "Search Files Using Multiple Search Criteria");
    m_layout.addWidget(m_status, 1);
    m_layout.addSpacing(8);

    // A rule a line cannot show (a nested list) opens the list too, so that no rule is lost.
    if (m_command.GetSearchRules()->GetRuleCount() <= MAX_RULE_ROWS &&
        !HasRuleBeyondLines(m_command.GetSearchRules()))
        AddRuleControl();
    else
        InitRulesCtrl();

    m_layout.addWidget(NewSeparator(this, m_separatorHeight));
    m_inputs = new ZOT_InputsWidget(this, m_config, m_userConfig, m_options,
                                    "Search Disks, Directories and Network Shares", 0);
    connect(m_inputs, &ZOT_InputsWidget::InputsChanged, this, &ZOT_SearchDlg::UpdateInputsDescription);
    m_layout.addWidget(m_inputs);
    m_layout.addWidget(NewSeparator(this, m_separatorHeight));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_accept = ZOT_MakeDialogButton(this, "acceptButton", save ? "Save" : "Search", save ? 62 : 70);
    m_accept->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_accept->setIconSize(QSize(16, 16));
    m_accept->setIcon(QIcon(save ? ":/images/save_16px.png" : ":/images/search_16px.png"));
    m_logic = new QComboBox(this);
    m_logic->setObjectName("ruleLogic");
    m_logic->setMinimumHeight(24);
    for (uint32_t logic = 0; logic < ZOT_LOGIC_COUNT; ++logic)
        m_logic->addItem(QIcon(), ZOT_SearchRules::GetLogicCaption(logic), logic);
    m_logic->ensurePolished();
    m_logic->setMinimumHeight(std::max(24, m_logic->minimumSizeHint().height()));
    m_optionsButton = ZOT_MakeDialogButton(this, "optionsButton", "Options", 64);
    m_cancel = ZOT_MakeDialogButton(this, "cancelButton", "Cancel", 60);
    buttons->addWidget(m_accept);
    buttons->addWidget(m_logic);
    buttons->addWidget(m_optionsButton);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_layout.addLayout(buttons);

    connect(m_accept, &QToolButton::clicked, this, &ZOT_SearchDlg::Accept);
    connect(m_optionsButton, &QToolButton::clicked, this, &ZOT_SearchDlg::AdvancedOptions);
    connect(m_cancel, &QToolButton::clicked, this, &QDialog::reject);
    m_cancel->setFocus();
}

ZOT_SearchDlg::~ZOT_SearchDlg() {
    // The list holds references only; the lines go with the dialog.
    m_rows.Clear();
}

ZOT_SearchRuleControlEx* ZOT_SearchDlg::GetRuleControl(int position) const {
    ZOT_SearchRuleControlEx* row = nullptr;
    return position >= 0 && m_rows.GetItemByPos(static_cast<uint32_t>(position), &row) ? row : nullptr;
}

ZOT_SearchRuleControlEx* ZOT_SearchDlg::DoAddRuleControl() {
    if (!m_rulesCtrl && static_cast<int>(m_rows.Count()) >= MAX_RULE_ROWS) {
        // The list replaces the lines a moment later, once the asking line's signal has returned.
        if (!m_listPending) {
            m_listPending = true;
            QTimer::singleShot(10, this, &ZOT_SearchDlg::InitRulesCtrl);
        }
        return nullptr;
    }
    if (m_rulesCtrl) return nullptr;
    auto* row = new ZOT_SearchRuleControlEx(this, m_config, m_userConfig, m_options, 1, 0, m_nextRowId);
    connect(row, &ZOT_SearchRuleControlEx::AddRuleControl, this, &ZOT_SearchDlg::AddRuleControl);
    connect(row, &ZOT_SearchRuleControlEx::DeleteRuleControl, this, &ZOT_SearchDlg::DeleteRuleControl);
    connect(row, &ZOT_SearchRuleControlEx::ReturnPressed, this, &ZOT_SearchDlg::Accept);
    if (!m_rows.AddItemToTail(row, nullptr, static_cast<uint32_t>(m_nextRowId))) {
        ZOT_REPORT(5, "ZOT_SearchDlg::DoAddRuleControl: Cannot create search rule control");
        delete row;
        return nullptr;
    }
    m_layout.insertWidget(static_cast<int>(m_rows.Count()) - 1 + kRowsTop, row);
    ++m_nextRowId;
    UpdateGeometry();
    return row;
}

void ZOT_SearchDlg::AddRuleControl() {
    DoAddRuleControl();
}

void ZOT_SearchDlg::DeleteRuleControl(int id) {
    m_pendingRowId = id;
    QTimer::singleShot(10, this, &ZOT_SearchDlg::DoDeleteRuleControl);
}

void ZOT_SearchDlg::DoDeleteRuleControl() {
    if (m_pendingRowId == -1) return;
    auto* item = m_rows.GetListItem(static_cast<uint32_t>(m_pendingRowId));
    if (!item) return;
    ZOT_SearchRuleControlEx* row = item->GetData();
    m_rows.DeleteListItem(item);
    delete row;
    UpdateGeometry();
    m_pendingRowId = -1;
}

int ZOT_SearchDlg::UpdateGeometry() {
    const QSize given = m_rulesCtrl ? QSize(kWidth, kListHeight)
                                    : QSize(kWidth, kRowHeight * static_cast<int>(m_rows.Count()) +
                                                        2 * m_separatorHeight + kFixedHeight);
    // The given size fits the 9 pt font; a larger one grows it, and no line is ever squeezed.
    // Sizes are read once the style has polished the lines (it sets their fonts and margins).
    ensurePolished();
    m_layout.invalidate();
    m_layout.activate();
    setFixedSize(ZOT_FontScaled(this, given).expandedTo(m_layout.totalMinimumSize()));
    return 1;
}

void ZOT_SearchDlg::InitRulesCtrl() {
    m_listPending = false;
    if (m_rulesCtrl) return;
    ZOT_SearchRuleList* rules = m_command.GetSearchRules();
    // Once the lines show the command's rules, they are the rules: the list is rebuilt from them in line
    // order, as UpdateCommand does, so an edited line keeps its edit and a removed line stays removed.
    // A new line joins only when its rule is valid; a line of the command keeps its rule even when the
    // edit made it invalid (the list's check then names it).
    if (m_filled) rules->ClearAll();
    while (auto* item = m_rows.GetHead()) {
        ZOT_SearchRuleControlEx* row = item->GetData();
        m_rows.DeleteListItem(item);
        ZOT_SearchRuleControl* control = row->GetRuleControl();
        if (row->IsCommandRule() ? m_filled : control->Validate(this, 0)) control->AddRule(rules);
        delete row;
    }
    m_rulesCtrl = new ZOT_SearchRules(this, m_config, m_userConfig, m_options, rules,
                                      "Search Files Matching Criteria", 1);
    m_rulesCtrl->UpdateWidget();
    m_layout.insertWidget(kRowsTop, m_rulesCtrl);
    UpdateGeometry();
}

int ZOT_SearchDlg::FillDialog() {
    ZOT_SearchRuleList* rules = m_command.GetSearchRules();
    if (m_rows.Count() > 0) {
        uint32_t position = 0;
        for (auto* item = rules->GetRuleList()->GetHead(); item; item = item->GetNext(), ++position) {
            ZOT_SearchRuleControlEx* row = nullptr;
            if (!m_rows.GetItemByPos(position, &row)) row = DoAddRuleControl();
            if (!row || !row->GetRuleControl()->SetRule(item->GetData())) return 0;
            row->SetCommandRule(1);
        }
        m_filled = true;
    }
    const uint32_t logic = rules->GetRuleLogic();
    m_logic->setCurrentIndex(logic < ZOT_LOGIC_COUNT ? static_cast<int>(logic) : 0);
    m_inputs->FillWidget(m_command.GetInputs());
    UpdateInputsDescription();
    return 1;
}

void ZOT_SearchDlg::UpdateInputsDescription() {
    const uint32_t count = m_inputs ? m_inputs->GetInputCount() : 0;
    if (count == 0) {
        m_status->SetStatusString(0, "Select Disks or Directories to Search");
        return;
    }
    char text[128];
    snprintf(text, sizeof(text), "%" PRIu32 " Director%s Selected for Search", count,
             count == 1 ? "y" : "ies");
    m_status->SetStatusString(3, text);
}

int ZOT_SearchDlg::Validate() {
    uint32_t ruleCount = 0;
    if (!m_rulesCtrl) {
        for (auto* item = m_rows.GetHead(); item; item = item->GetNext())
            if (!item->GetData()->GetRuleControl()->Validate(this, 1)) return 0;
        ruleCount = m_rows.Count();
    } else {
        ruleCount = m_command.GetSearchRules()->GetRuleCount();
        // The list is edited in place; a rule the engine would refuse is named here, not at search time.
        for (auto* item = m_command.GetSearchRules()->GetRuleList()->GetHead(); item;
             item = item->GetNext()) {
            char why[512] = {};
            if (item->GetData()->IsValid(why, sizeof(why))) continue;
            char id[64] = {};
            item->GetData()->BuildFullId(id, sizeof(id), nullptr);
            ZOT_GuiPrompts::Get()->Information(this, QString("Rule %1: %2").arg(id, QString::fromUtf8(why)));
            return 0;
        }
    }
    // No line left means no rule at all: rules deleted from the lines do not come back.
    if (ruleCount == 0) {
        ZOT_GuiPrompts::Get()->Information(this, "Please, specify at least one file search rule.");
        return 0;
    }
    // A folder typed without pressing Add is what the user means to search.
    if (!m_inputs->TakeTypedPath()) {
        ZOT_GuiPrompts::Get()->Information(
            this, QString("\"%1\" is not a location to search: type a full path (/folder) or a network share "
                          "(//host/share).")
                      .arg(m_inputs->GetTypedPath().trimmed()));
        return 0;
    }
    if (m_inputs->GetInputCount() == 0) {
        ZOT_GuiPrompts::Get()->Information(
            this, "Select one or more disks, directories or network shares to search.");
        return 0;
    }
    return 1;
}

void ZOT_SearchDlg::Accept() {
    if (Validate()) QDialog::accept();
}

void ZOT_SearchDlg::done(int result) {
    // The editor closes only once the save it runs has ended, and not at all when the save says so.
    if (m_saving) return;
    if (result == QDialog::Accepted && m_saver) {
        m_saving = true;
        const int closes = m_saver();
        m_saving = false;
        if (!closes) return;
    }
    QDialog::done(result);
}

void ZOT_SearchDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        // Return in a rule line has reached Accept through the line's own signal already.
        for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget())
            if (qobject_cast<ZOT_SearchRuleControlEx*>(w)) {
                event->accept();
                return;
            }
        Accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ZOT_SearchDlg::AdvancedOptions() {
    ZOT_SearchCommandDlg dialog(this, m_config, m_userConfig, m_options, &m_command,
                                ZOT_SearchCommandDlg::PAGES_EDITOR);
    dialog.FillDialog();
    if (dialog.exec() == QDialog::Accepted) dialog.UpdateSearchCommand(&m_command);
}

int ZOT_SearchDlg::UpdateCommand(ZOT_SearchCommand* target) {
    if (!target) return 0;
    ZOT_SearchRuleList* rules = m_command.GetSearchRules();
    if (!m_rulesCtrl) {
        rules->ClearAll();
        for (auto* item = m_rows.GetHead(); item; item = item->GetNext())
            if (!item->GetData()->GetRuleControl()->AddRule(rules)) return 0;
    }
    rules->SetRuleLogic(static_cast<uint32_t>(std::max(0, m_logic->currentIndex())));
    m_inputs->UpdateInputs(m_command.GetInputs());
    return target->SetContent(&m_command);
}
