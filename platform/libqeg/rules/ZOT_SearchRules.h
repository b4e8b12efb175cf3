// ZOT_SearchRules: a tree editor over a rule list, edited in place: add, edit and delete rules, nested
// lists with their own rule logic.
#pragma once

#include <QGroupBox>

#include <cstdint>

class QTreeWidget;
class QTreeWidgetItem;
class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchRule;
class ZOT_SearchRuleList;

// The rule list is borrowed and changed directly by the buttons; UpdateWidget shows it again. Rules are
// edited in a small dialog holding one rule line; a nested list is edited as its rule logic. Child
// widgets: "rulesTree", "addRule", "addList", "editRule", "deleteRule".
class ZOT_SearchRules : public QGroupBox {
    Q_OBJECT
public:
    // flags: 1 offers nested lists.
    ZOT_SearchRules(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* options,
                    ZOT_SearchRuleList* rules, const char* title, int flags);

    // Shows the rule list as it is now.
    int UpdateWidget();
    [[nodiscard]] QTreeWidget* GetTree() const { return m_tree; }

    // How the editors name the rule logic codes 0-4 ("Match Any Rules" ...); "" outside them.
    static const char* GetLogicCaption(uint32_t logic);

    // The rule of the current tree item, or null.
    ZOT_SearchRule* GetCurrentRule() const;
    // The list into which Add puts a rule: the current item when it is a list, else the current item's
    // list, else the top list.
    ZOT_SearchRuleList* GetTargetList() const;

public slots:
    void AddRule();
    void AddList();
    void EditRule();
    void DeleteRule();

private:
    void AddItems(QTreeWidgetItem* parent, ZOT_SearchRuleList* list);
    void Select(const ZOT_SearchRule* rule);
    // Runs the rule dialog over rule (a copy is edited); answers the new rule (owned by the caller) or
    // null when cancelled.
    ZOT_SearchRule* RunRuleDialog(const ZOT_SearchRule* rule);
    int RunListDialog(ZOT_SearchRuleList* list);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userOptions;
    ZOT_ConfigObj* m_options;
    ZOT_SearchRuleList* m_rules;
    QTreeWidget* m_tree;
};
