// ZOT_MultiViewMonitors: the side bar's disks view — each disk space monitor's state, path, total and
// free space from the main window's poll, and a menu that adds, shows, edits, moves and deletes them.
#pragma once

#include "trovsrc/sidebar/ZOT_MultiViewTool.h"

#include <cstdint>

class QContextMenuEvent;
class QTreeWidgetItem;
class ZOT_MonitorsViewWidget;
class ZOT_SearchInterface;

// Rows rebuild when the server's "MonitorsStatusId" changes (or after a move or a disconnect) and are
// refreshed in place otherwise. The slots do not hold the window's update lock, so the poll goes on
// while a monitor dialog is open: they read the row's id before it opens and take the connection
// afresh after it closes.
class ZOT_MultiViewMonitors : public ZOT_MultiViewTool {
    Q_OBJECT
public:
    explicit ZOT_MultiViewMonitors(ZOT_MultiView* panel);

    int Init() override { return 1; }
    int SetDisconnected() override;
    int UpdateMonitors(ZOT_ConfigObj* serverStatus, ZOT_ConfigObj* monitorsStatus) override;
    virtual int Clear();

    void ShowContextMenu(QContextMenuEvent* event);
    [[nodiscard]] ZOT_MonitorsViewWidget* GetTree() const { return m_tree; }
    [[nodiscard]] uint32_t GetMonitorsStatusId() const { return m_statusId; }

public slots:
    void MonitorClicked(QTreeWidgetItem* item, int column);
    void AddMonitor();
    void ViewMonitor();
    void EditMonitor();
    void MoveMonitorUp();
    void MoveMonitorDown();
    void DeleteMonitor();
    void DeleteAllMonitors();

private:
    // The window's connection now; null after the not-connected box.
    ZOT_SearchInterface* Connected();
    // The id of the current, selected row; 0 when there is none.
    int SelectedId(uint32_t* id) const;
    void FillRow(QTreeWidgetItem* row, ZOT_ConfigObj* monitor, int isNew);

    uint32_t m_statusId = 0xFFFFFFFFu;
    ZOT_MonitorsViewWidget* m_tree;
};
