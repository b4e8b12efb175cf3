// ZOT_JobCommandsView: the search commands of a periodic job in its editor; its context menu is the
// editor's.
#pragma once

#include <QTreeWidget>

class ZOT_PeriodicJobDlg;

class ZOT_JobCommandsView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_JobCommandsView(ZOT_PeriodicJobDlg* dialog);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_PeriodicJobDlg* m_dialog;
};
