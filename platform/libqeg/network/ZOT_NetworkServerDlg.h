// ZOT_NetworkServerDlg: the shares of one enumerated server, to choose which of them to search.
#pragma once

#include <QDialog>

#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class QTreeWidget;
class QTreeWidgetItem;
class ZOT_NetEnumServer;
class ZOT_NetEnumShareItem;
class ZOT_StatusLabel;

// Widgets by object name: "status", "shares" (ZOT_NetEnumShareItem rows), buttons "selectAll",
// "unselectAll", "ok", "cancel". The check boxes change nothing until UpdateServer.
class ZOT_NetworkServerDlg : public QDialog {
    Q_OBJECT
public:
    // The configurations and the server are borrowed.
    ZOT_NetworkServerDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig,
                         ZOT_NetEnumServer* server);

    // Lists the server's shares. 0 without a server.
    int FillDialog();
    // Writes the check boxes into the shares' selection. 1.
    int UpdateServer();

private slots:
    void SelectAll();
    void UnselectAll();
    void UpdateStatusLine();

private:
    ZOT_NetEnumServer* m_server;
    ZOT_StatusLabel* m_status;
    QTreeWidget* m_view;
    std::vector<ZOT_NetEnumShareItem*> m_items;
};
