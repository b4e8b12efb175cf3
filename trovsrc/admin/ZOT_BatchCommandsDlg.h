// ZOT_BatchCommandsDlg: the batch search commands of the connected server: adds, edits and deletes
// them and opens the run of one (ZOT_BatchProcessDlg). It has no timer: the list is rebuilt after every
// change made here and after a run's dialog closes.
#pragma once

#include "trovsrc/admin/ZOT_AdminLink.h"

#include <QDialog>

#include <string>

#include <cstdint>

class QContextMenuEvent;
class QEL_Config;
class QEL_ConfigUser;
class QTreeWidgetItem;
class ZOT_AdminList;
class ZOT_SearchInterface;
class ZOT_StatusLabel;

// View "commands" (columns: icon with the id under Qt::UserRole, name, servers, shares, commands,
// status); status label "status"; buttons "add", "edit", "delete", "close".
class ZOT_BatchCommandsDlg : public QDialog {
    Q_OBJECT
public:
    // The configurations are handed on to the editor and the run's dialog; all borrowed.
    ZOT_BatchCommandsDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                         ZOT_SearchInterface* searchInterface);

    // The main window hands its current connection, so that every step takes it afresh.
    void SetInterfaceSource(ZOT_AdminLink::Source source) { m_link.SetSource(std::move(source)); }

    // The first rebuild; nonzero when the dialog can be shown.
    int FillDialog();
    int UpdateCommandsView();
    void ShowContextMenu(QContextMenuEvent* event);

    // Text of a process status code ("INV" for codes outside the table).
    static const char* GetStatusText(uint32_t status);

public slots:
    void ItemClicked(QTreeWidgetItem* item, int column);
    void AddCommand();
    void EditCommand();
    void DeleteCommand();
    void DeleteAllCommands();

private:
    // The interface for the next step, or null after telling the user that the connection is gone.
    ZOT_SearchInterface* Link();
    // After a failed call: tells the user when the connection went; 1 then.
    int ReportWhenLost();
    // After a refused store from the editor: 0 with *why the server's reason when it gave one (the editor
    // stays open), else 0 after reporting failure and a lost connection (the editor closes).
    int RefusalOrLost(ZOT_SearchInterface* link, const char* failure, std::string* why);

    QEL_Config* m_config;
    QEL_ConfigUser* m_user;
    ZOT_AdminLink m_link;
    ZOT_StatusLabel* m_status;
    ZOT_AdminList* m_commands;
};
