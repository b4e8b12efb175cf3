// ZOT_CommandSelectDlg: picks one search command of a user configuration (the job editor's picker).
// The dialog reads the configuration's command list and never changes it.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <QDialog>

#include <cstdint>

class QBoxLayout;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class ZOT_SearchConfigUser;

// Tree "commands" (column 0 icon with the command id under Qt::UserRole, column 1 the name); buttons
// "select" and "cancel". Created, filled (UpdateDialog), optionally preselected, run once, read with
// GetData and destroyed by its caller.
class ZOT_CommandSelectDlg : public QDialog, public ZOT_Object {
    Q_OBJECT
public:
    // userConfig: borrowed; its command list is read each time the tree is filled.
    ZOT_CommandSelectDlg(QWidget* parent, ZOT_SearchConfigUser* userConfig);
    ~ZOT_CommandSelectDlg() override;

    // Refills the tree from the command list; always 1.
    int UpdateDialog();
    // Selects the row of the command with the id, where the row's name leads to that command (of two
    // same-named commands only the first can be selected); always 1.
    int SelectCommand(uint32_t commandId);
    // 1 with the chosen id and name (at most capacity - 1 bytes, cut between UTF-8 characters, always
    // terminated); 0, both untouched, when nothing was chosen or the buffer cannot hold a byte.
    int GetData(uint32_t* commandId, char* name, uint32_t capacity) const;

protected:
    int CreateCommandList();
    int UpdateCommandList();

protected slots:
    void ItemClicked(QTreeWidgetItem* item, int column);
    void Accept();

private:
    // Stores the current selected row as the choice; false when there is none.
    bool TakeCurrent();

    ZOT_SearchConfigUser* m_userConfig;
    QTreeWidget* m_tree = nullptr;
    uint32_t m_commandId = 0xFFFFFFFF;
    char m_commandName[260] = {};
    QToolButton* m_select = nullptr;
    QToolButton* m_cancel = nullptr;
    QBoxLayout* m_mainLayout;
    QBoxLayout* m_buttonLayout;
};
