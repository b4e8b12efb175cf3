// ZOT_SearchServerDirView: the disks or one directory of the server in the server file-system browser;
// its context menu is the dialog's.
#pragma once

#include <QTreeWidget>

class ZOT_SearchServerDlg;

class ZOT_SearchServerDirView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_SearchServerDirView(ZOT_SearchServerDlg* dialog);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_SearchServerDlg* m_dialog;
};
