// ZOT_SearchServersView: the enumerated servers in the network servers dialog; its context menu is the
// dialog's.
#pragma once

#include <QTreeWidget>

class ZOT_SearchNetDlg;

class ZOT_SearchServersView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_SearchServersView(ZOT_SearchNetDlg* dialog);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_SearchNetDlg* m_dialog;
};
