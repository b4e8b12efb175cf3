// ZOT_CommandsView: the batch search commands of the server; its context menu is the dialog's.
#pragma once

#include <QTreeWidget>

class ZOT_BatchCommandsDlg;

class ZOT_CommandsView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_CommandsView(ZOT_BatchCommandsDlg* dialog);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_BatchCommandsDlg* m_dialog;
};
