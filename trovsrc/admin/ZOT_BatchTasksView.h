// ZOT_BatchTasksView: the tasks of one batch run; it has no context menu.
#pragma once

#include <QTreeWidget>

class ZOT_BatchProcessDlg;

class ZOT_BatchTasksView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_BatchTasksView(ZOT_BatchProcessDlg* dialog);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_BatchProcessDlg* m_dialog;
};
