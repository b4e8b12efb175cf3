// ZOT_SpaceMonitorsDlg: the disk space monitors of the connected server with their state and sizes,
// refreshed once a second; adds, views, edits, enables, disables and deletes them.
#pragma once

#include "trovsrc/admin/ZOT_AdminLink.h"
#include "trovsrc/admin/ZOT_AdminPoll.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QContextMenuEvent;
class QEL_Config;
class QEL_ConfigUser;
class QTreeWidgetItem;
class ZOT_AdminList;
class ZOT_ConfigObj;
class ZOT_SearchInterface;
class ZOT_StatusLabel;

// View "monitors" (column 0 the id, column 1 the report status shown, both under Qt::UserRole); status
// label "status"; buttons "add", "edit", "delete", "enableAll", "disableAll", "close". A rebuild
// (FillMonitorList) runs at opening and after every change made here; the timer only refreshes the
// rows it has (UpdateMonitorList). A lost connection closes the dialog with a message.
class ZOT_SpaceMonitorsDlg : public QDialog {
    Q_OBJECT
public:
    // Only config (handed to the monitor editor and chart) and the interface are kept; borrowed.
    ZOT_SpaceMonitorsDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user, ZOT_ConfigObj* options,
                         const char* configName, ZOT_SearchInterface* searchInterface, const char* hostName);

    // The main window hands its current connection, so that every step takes it afresh.
    void SetInterfaceSource(ZOT_AdminLink::Source source) { m_link.SetSource(std::move(source)); }

    // First rebuild; on success starts the 1000 ms refresh and answers 1.
    int FillDialog();
    int FillMonitorList();
    int UpdateMonitorList();
    void ShowContextMenu(QContextMenuEvent* event);

    // The summary line from the counts: kind and text, first rule that holds.
    struct Summary {
        uint32_t kind;
        QString text;
    };
    static Summary Summarize(long errors, long warnings, long active);
    static const char* GetRepStatusIcon(uint32_t repStatus);

public slots:
    void ItemDoubleClicked(QTreeWidgetItem* item, int column);
    void AddMonitor();
    void ViewMonitor();
    void EditMonitor();
    void EnableMonitor();
    void DisableMonitor();
    void EnableAllMonitors();
    void DisableAllMonitors();
    void DeleteMonitor();
    void DeleteAllMonitors();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void ShowSummary(long errors, long warnings, long active);
    // Enables or disables every selected row; stops at the first refusal.
    void SetSelectedEnabled(uint32_t enable);
    // The monitor of the current row could not be read: closes on a lost connection, else says so and
    // reads the list again.
    void MonitorNotRead();

    QEL_Config* m_config;
    ZOT_AdminLink m_link;
    ZOT_AdminPoll m_poll{this, &m_link};
    ZOT_StatusLabel* m_status;
    ZOT_AdminList* m_monitors;
};
