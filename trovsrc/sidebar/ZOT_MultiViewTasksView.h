// ZOT_MultiViewTasksView: the list of the tasks view; it has no context menu.
#pragma once

#include <QTreeWidget>

class ZOT_MultiViewTasksView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_MultiViewTasksView(QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
