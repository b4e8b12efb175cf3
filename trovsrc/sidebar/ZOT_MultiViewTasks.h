// ZOT_MultiViewTasks: the tasks view, kept only so that a stored profile naming it still loads; its list
// stays empty.
#pragma once

#include "trovsrc/sidebar/ZOT_MultiViewTool.h"

class QTreeWidgetItem;
class ZOT_MultiViewTasksView;

class ZOT_MultiViewTasks : public ZOT_MultiViewTool {
    Q_OBJECT
public:
    explicit ZOT_MultiViewTasks(ZOT_MultiView* panel);

    int Init() override { return 1; }
    int SetDisconnected() override { return 1; }

    [[nodiscard]] ZOT_MultiViewTasksView* GetList() const { return m_list; }

public slots:
    void ItemSelected(QTreeWidgetItem* item, int column);
    void ItemClicked(QTreeWidgetItem* item, int column);
    void DeleteTask();

private:
    ZOT_MultiViewTasksView* m_list;
};
