// ZOT_SearchDlg: the modal editor of one file search command: its rules (as up to five rule lines, or as
// a rules list for more), the rule logic, the folders to search, and all other options through a button.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqel/command/ZOT_SearchCommand.h"

#include <QDialog>
#include <QVBoxLayout>

#include <functional>

class QComboBox;
class QKeyEvent;
class QToolButton;
class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_InputsWidget;
class ZOT_SearchConfigUser;
class ZOT_SearchRuleControlEx;
class ZOT_SearchRules;
class ZOT_StatusLabel;

// The dialog edits a private copy of the command; the caller's command changes only in UpdateCommand.
// The configuration objects are borrowed and must outlive the dialog. Rule lines are children of the
// dialog; the line list holds only references to them.
class ZOT_SearchDlg : public QDialog {
    Q_OBJECT
public:
    // save nonzero: the accept button reads "Save", else "Search".
    ZOT_SearchDlg(QWidget* parent, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                  ZOT_ConfigObj* options, ZOT_SearchCommand* command, int save);
    ~ZOT_SearchDlg() override;

    // Shows the private command in the widgets; 0 when a rule line cannot be made or refuses a rule.
    int FillDialog();
    // Writes the edited rules, rule logic and inputs into the private command and copies it into target;
    // 0 (target unchanged) when a line refuses its rule or the copy fails.
    int UpdateCommand(ZOT_SearchCommand* target);
    // Adds one rule line, or schedules the switch to the rules list and answers null when five lines
    // are shown already.
    ZOT_SearchRuleControlEx* DoAddRuleControl();
    // Save runs save with the editor still open: it closes (accepted) when save answers nonzero, and stays
    // open with everything typed when it answers 0, so that Save can be pressed again.
    void SetSaver(std::function<int()> save) { m_saver = std::move(save); }
    void done(int result) override;

    // For callers and tests: the state shown.
    [[nodiscard]] int GetRuleControlCount() const { return static_cast<int>(m_rows.Count()); }
    [[nodiscard]] ZOT_SearchRuleControlEx* GetRuleControl(int position) const;
    [[nodiscard]] ZOT_SearchRules* GetRulesWidget() const { return m_rulesCtrl; }
    [[nodiscard]] ZOT_InputsWidget* GetInputsWidget() const { return m_inputs; }
    [[nodiscard]] ZOT_StatusLabel* GetStatusLabel() const { return m_status; }
    [[nodiscard]] const ZOT_SearchCommand* GetPrivateCommand() const { return &m_command; }

    static constexpr int MAX_RULE_ROWS = 5;

protected slots:
    void AddRuleControl();
    void DeleteRuleControl(int id);
    void Accept();
    void DoDeleteRuleControl();
    void InitRulesCtrl();
    void AdvancedOptions();
    void UpdateInputsDescription();

protected:
    int Validate();
    int UpdateGeometry();
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout m_layout;
    ZOT_StatusLabel* m_status = nullptr;
    int m_separatorHeight = 10;
    ZOT_List<ZOT_SearchRuleControlEx*> m_rows;
    int m_nextRowId = 0;
    int m_pendingRowId = -1;
    bool m_listPending = false;
    bool m_filled = false; // the lines show the command's rules (FillDialog ran in lines)
    ZOT_SearchRules* m_rulesCtrl = nullptr;
    ZOT_InputsWidget* m_inputs = nullptr;
    QToolButton* m_accept = nullptr;
    QComboBox* m_logic = nullptr;
    QToolButton* m_optionsButton = nullptr;
    QToolButton* m_cancel = nullptr;
    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_options;
    ZOT_SearchCommand m_command;
    int m_save;
    std::function<int()> m_saver;
    bool m_saving = false;
};
