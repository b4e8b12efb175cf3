// ZOT_MonitorsView: the disk space monitors of the server; its context menu is the dialog's.
#pragma once

#include <QTreeWidget>

class ZOT_SpaceMonitorsDlg;

class ZOT_MonitorsView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_MonitorsView(ZOT_SpaceMonitorsDlg* dialog);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_SpaceMonitorsDlg* m_dialog;
};
