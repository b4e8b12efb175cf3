// ZOT_NetEnumShareItem: one share as a checkable row of the network share lists — its name, host,
// comment, space and free-space bar; the check box is the share's selection.
#pragma once

#include <QTreeWidgetItem>

class ZOT_NetEnumServer;
class ZOT_NetEnumShare;

class ZOT_NetEnumShareItem : public QTreeWidgetItem {
public:
    // Columns of the rows; a dialog shows the host column only when it lists several hosts.
    enum Column { CHECK = 0, SHARE, HOST, COMMENT, TOTAL, FREE, FREE_BAR, COLUMN_COUNT };
    static QStringList Headers();

    // share and server are borrowed from the enumeration, which outlives the row.
    ZOT_NetEnumShareItem(QTreeWidget* list, ZOT_NetEnumServer* server, ZOT_NetEnumShare* share);

    [[nodiscard]] ZOT_NetEnumShare* GetShare() const { return m_share; }
    [[nodiscard]] ZOT_NetEnumServer* GetServer() const { return m_server; }
    [[nodiscard]] bool IsChecked() const { return checkState(CHECK) == Qt::Checked; }
    void SetChecked(bool checked) { setCheckState(CHECK, checked ? Qt::Checked : Qt::Unchecked); }

private:
    ZOT_NetEnumServer* m_server;
    ZOT_NetEnumShare* m_share;
};
