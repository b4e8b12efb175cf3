// ZOT_FindDialog: the criteria dialog of a search whose inputs are given elsewhere (shares picked in a
// list, stored reports): the rules, their logic and the few options that shape such a search.
#pragma once

#include "libqel/command/ZOT_SearchCommand.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QSpinBox;
class QToolButton;
class QEL_Config;
class ZOT_ConfigObj;
class QEL_ConfigUser;
class ZOT_SearchRules;
class ZOT_StatusLabel;

// The rules are edited on a private copy of the command; the caller's command changes only in
// GetSearchData, which writes the rules, the rule logic and the options shown and leaves everything
// else of the command (name, inputs, report settings) alone. The configurations are borrowed and must
// outlive the dialog. Child object names: "statusLabel", "searchRules" (ZOT_SearchRules), "ruleLogic",
// "maxResults", "showOwners", "showRule", "showData", "acceptButton", "cancelButton".
class ZOT_FindDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZOT_FindDialog(QWidget* parent);
    ~ZOT_FindDialog() override;

    // Shows command's criteria under title; 0 when the command is missing or cannot be copied (the
    // dialog is then not to be run). Call once.
    int FillDialog(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options,
                   ZOT_SearchCommand* command, const char* title);
    // Writes the criteria shown into target; 0 (target unchanged) when they are not valid.
    int GetSearchData(ZOT_SearchCommand* target);

    [[nodiscard]] ZOT_SearchRules* GetRulesWidget() const { return m_rules; }
    // Null until FillDialog succeeded.
    [[nodiscard]] const ZOT_SearchCommand* GetPrivateCommand() const { return m_command.get(); }

    // Bounds of the result limit offered.
    static constexpr int MIN_RESULTS = 1;
    static constexpr int MAX_RESULTS = 10000000;

protected slots:
    void Accept();

protected:
    // 1 when there is at least one rule and every rule is valid; with showMessage the first fault is
    // told in a message box.
    int Validate(int showMessage);
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<ZOT_SearchCommand> m_command;
    ZOT_StatusLabel* m_status = nullptr;
    ZOT_SearchRules* m_rules = nullptr;
    QComboBox* m_logic = nullptr;
    QSpinBox* m_maxResults = nullptr;
    QCheckBox* m_showOwners = nullptr;
    QCheckBox* m_showRule = nullptr;
    QCheckBox* m_showData = nullptr;
    QToolButton* m_accept = nullptr;
    QToolButton* m_cancel = nullptr;
};
