// ZOT_JobsView: the periodic jobs of the server; its context menu is the dialog's.
#pragma once

#include <QTreeWidget>

class ZOT_PeriodicJobsDlg;

class ZOT_JobsView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_JobsView(ZOT_PeriodicJobsDlg* dialog);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_PeriodicJobsDlg* m_dialog;
};
