// ZOT_MonitorsViewWidget: the tree of the side bar's disks view; its context menu is the view's.
#pragma once

#include <QTreeWidget>

class ZOT_MultiViewMonitors;

class ZOT_MonitorsViewWidget : public QTreeWidget {
    Q_OBJECT
public:
    ZOT_MonitorsViewWidget(QWidget* parent, ZOT_MultiViewMonitors* view);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_MultiViewMonitors* m_view;
};
