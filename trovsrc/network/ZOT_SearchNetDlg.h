// ZOT_SearchNetDlg: the servers and NAS devices an enumeration found, with their shares and disk space;
// hands the chosen shares to a search, to a batch search or to a saved list.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "trovsrc/admin/ZOT_AdminLink.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QContextMenuEvent;
class QEL_Config;
class QEL_ConfigUser;
class QTreeWidgetItem;
class ZOT_NetEnumManager;
class ZOT_NetEnumServer;
class ZOT_SearchInterface;
class ZOT_AdminList;
class ZOT_StatusLabel;

// Widgets by object name: "status", "servers" (the server's host name in column 1), buttons "search",
// "batch", "save" (its menu), "selectAll", "unselectAll", "viewLog", "close". The manager and its
// servers are borrowed and outlive the dialog; share selection lives in them.
class ZOT_SearchNetDlg : public QDialog {
    Q_OBJECT
public:
    // Receives the chosen shares (item name the share path); 1 when handled.
    using SearchHandler = std::function<int(ZOT_List<uint32_t>* shares)>;

    ZOT_SearchNetDlg(QWidget* parent, QWidget* ownerWindow, QEL_Config* config, QEL_ConfigUser* user,
                     ZOT_SearchInterface* searchInterface, ZOT_NetEnumManager* manager);
    ~ZOT_SearchNetDlg() override;

    void SetInterfaceSource(ZOT_AdminLink::Source source) { m_link.SetSource(std::move(source)); }
    void SetSearchHandler(SearchHandler handler) { m_search = std::move(handler); }

    int FillDialog();
    int FillServersView();
    int UpdateStatusLine();
    void ShowContextMenu(QContextMenuEvent* event);
    int GetSelectedServersShares(ZOT_List<uint32_t>* list);
    int GetSelectedServers(ZOT_List<ZOT_NetEnumServer*>* list);
    [[nodiscard]] uint32_t GetSortMode() const { return m_sortMode; }

    // The state icon of a server for the error and warning percents of the user configuration.
    static const char* GetServerIcon(const ZOT_NetEnumServer* server, uint32_t errorPercent,
                                     uint32_t warningPercent);
    // "%lu Network Server%s or NAS Storage Device%s, %s Selected Share%s".
    static void BuildStatus(uint32_t servers, uint32_t selectedShares, char* out, uint32_t capacity);

public slots:
    void SearchFiles();
    void BatchSearch();
    void SaveServerListHtml();
    void SaveServerListPdf();
    void SaveServerListExcel();
    void SaveServerListText();
    void SaveServerListJson();
    void SaveServerListCsv();
    void SaveShareListHtml();
    void SaveShareListPdf();
    void SaveShareListExcel();
    void SaveShareListText();
    void SaveShareListJson();
    void SaveShareListCsv();
    void ViewNetworkSearchLog();
    void ServerClicked(QTreeWidgetItem* item, int column);
    void ViewSectionClicked(int section);
    void SelectAllShares();
    void UnselectAllShares();
    void SelectNetworkShares();
    void UnselectNetworkShares();

private:
    // One of the twelve save slots: shares 0 servers / 1 shares, row of the save table.
    void SaveList(uint32_t row);
    int GetSaveFileName(const char* title, const char* namePart, const char* extension, const char* filter,
                        char* path, uint32_t capacity);
    [[nodiscard]] ZOT_NetEnumServer* ServerOf(QTreeWidgetItem* row) const;
    // The rows the share operations walk: the selected ones when the current row is selected, else all.
    [[nodiscard]] QList<QTreeWidgetItem*> WalkedRows() const;
    void SelectRowShares(int selected, const char* slotName);

    QWidget* m_owner;
    QEL_Config* m_config;
    QEL_ConfigUser* m_user;
    ZOT_AdminLink m_link;
    ZOT_NetEnumManager* m_manager;
    SearchHandler m_search;
    uint32_t m_sortMode = 7;
    ZOT_StatusLabel* m_status = nullptr;
    ZOT_AdminList* m_view = nullptr;
};
