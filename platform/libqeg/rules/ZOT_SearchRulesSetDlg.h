// ZOT_SearchRulesSetDlg: edits a set of named rule lists (custom categories): add, delete, and the rules
// of each list.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QEL_Config;
class QEL_ConfigUser;
class QListWidget;
class QVBoxLayout;
class ZOT_ConfigObj;
class ZOT_SearchRules;
class ZOT_SearchRuleSet;

// Works on a copy: FillDialog takes one, UpdateSet writes it back, so a cancelled dialog changes
// nothing. OK is refused (with a message) while a list holds no rule. Child widgets: "ruleLists"
// (names), "addList", "deleteList", "rules" (the editor of the current list, a ZOT_SearchRules),
// "ok", "cancel".
class ZOT_SearchRulesSetDlg : public QDialog {
    Q_OBJECT
public:
    // itemCaption names one list ("Custom Filter").
    ZOT_SearchRulesSetDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                          ZOT_ConfigObj* options, const char* title, const char* itemCaption);
    ~ZOT_SearchRulesSetDlg() override;

    // Copies set into the dialog. 1, 0 for a null set or when memory runs out.
    int FillDialog(const ZOT_SearchRuleSet* set);
    // Replaces set's content by the dialog's lists. 1 when written.
    int UpdateSet(ZOT_SearchRuleSet* set) const;

    [[nodiscard]] QListWidget* GetNames() const { return m_names; }
    // Adds an empty list under name; 0 for an empty name or one already there.
    int AddList(const QString& name);

public slots:
    void accept() override;

private slots:
    void AskAddList();
    void DeleteList();
    void ShowCurrent();

private:
    void FillNames(const QString& current);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userOptions;
    ZOT_ConfigObj* m_options;
    QString m_caption;
    std::unique_ptr<ZOT_SearchRuleSet> m_set;
    QListWidget* m_names;
    QVBoxLayout* m_editorBox;
    ZOT_SearchRules* m_editor = nullptr;
};
