// ZOT_SearchRuleControlEx: a rule line with + and − buttons, as the command editor stacks them, and the
// marker telling that the line shows a rule the command already holds.
#pragma once

#include <QWidget>

class QToolButton;
class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchRuleControl;

class ZOT_SearchRuleControlEx : public QWidget {
    Q_OBJECT
public:
    // withButtons 0 hides the + and − buttons; flags are reserved (0); id names the line in
    // DeleteRuleControl.
    ZOT_SearchRuleControlEx(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                            ZOT_ConfigObj* options, int withButtons, int flags, int id);

    [[nodiscard]] ZOT_SearchRuleControl* GetRuleControl() const { return m_control; }
    [[nodiscard]] int GetId() const { return m_id; }
    // Set when the line shows a rule of the command (filled from it), so that it is not added twice.
    [[nodiscard]] int IsCommandRule() const { return m_commandRule; }
    void SetCommandRule(int commandRule) { m_commandRule = commandRule; }

signals:
    void AddRuleControl();
    void DeleteRuleControl(int id);
    void ReturnPressed();

private:
    ZOT_SearchRuleControl* m_control;
    QToolButton* m_add = nullptr;
    QToolButton* m_delete = nullptr;
    int m_id;
    int m_commandRule = 0;
};
