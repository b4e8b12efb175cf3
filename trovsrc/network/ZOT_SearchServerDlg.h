// ZOT_SearchServerDlg: browses the disks and directories of the server machine, shows how full its
// disks are, connects and disconnects network shares there and hands disks or folders to a search.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "trovsrc/admin/ZOT_AdminLink.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QContextMenuEvent;
class QEL_Config;
class QEL_ConfigUser;
class QLineEdit;
class QPixmap;
class QToolButton;
class QTreeWidgetItem;
class ZOT_Directory;
class ZOT_DiskVolume;
class ZOT_SearchInterface;
class ZOT_AdminList;
class ZOT_StatusLabel;

// Widgets by object name: "status", "view" (kind of a row as data of column 0 under Qt::UserRole: the
// volume type in the disk list, 0 directory / 1 file in a directory), "location", buttons "search",
// "refresh", "home", "up", "connect", "disconnect", "close". Every call takes the connection afresh
// (SetInterfaceSource); a lost connection is told, a refused call is shown, never hidden.
class ZOT_SearchServerDlg : public QDialog {
    Q_OBJECT
public:
    // Receives the chosen locations (item name the path, value 0 directory / 1 file); 1 when handled.
    using SearchHandler = std::function<int(ZOT_List<uint32_t>* locations)>;
    // Connects a network drive on the server; 1 when one was connected.
    using ConnectHandler = std::function<int()>;

    ZOT_SearchServerDlg(QWidget* parent, QWidget* ownerWindow, QEL_Config* config, QEL_ConfigUser* user,
                        ZOT_SearchInterface* searchInterface);
    ~ZOT_SearchServerDlg() override;

    void SetInterfaceSource(ZOT_AdminLink::Source source) { m_link.SetSource(std::move(source)); }
    void SetSearchHandler(SearchHandler handler) { m_search = std::move(handler); }
    void SetConnectHandler(ConnectHandler handler) { m_connect = std::move(handler); }

    // Server name in the title, then the disk list. 0 when the server info cannot be read.
    int FillDialog();
    void ShowContextMenu(QContextMenuEvent* event);

    [[nodiscard]] uint32_t GetViewMode() const { return m_viewMode; }
    [[nodiscard]] const char* GetCurrentPath() const { return m_currentPath; }

    // The text of a volume's usage bar: "No Media", "Disconnected", "Offline", "Read Only" or "96.0 %".
    static QString GetUsageText(const ZOT_DiskVolume& volume);
    // The 100x14 usage bar of one volume: border (0,0)-(98,12), fill from x = 1 to used/total x 98.
    static void DrawUsageBar(const ZOT_DiskVolume& volume, QPixmap* pixmap);
    // "%lu Director%s, %lu File%s[, size]" of a directory listing.
    static void BuildDirStatus(uint32_t dirs, uint32_t files, uint64_t totalSize, char* out, uint32_t capacity);

public slots:
    void SearchFiles();
    void ItemClicked(QTreeWidgetItem* item, int column);
    void SetLocation();
    void GoHome();
    void GoUp();
    void ConnectNetworkShare();
    void DisconnectNetworkShare();
    void Refresh();

private:
    int InitDirView();
    int InitHeader(uint32_t viewMode);
    // The columns as wide as the listing shown (never below the given widths).
    void FitColumns();
    int UpdateRootView();
    int UpdateDirView(const ZOT_Directory* directory);
    int OpenDirectory(const char* path);
    int UpdateStatusLine(const ZOT_DiskVolumeList* volumes);
    int UpdateStatusLine(const ZOT_Directory* directory);
    // The current row when it is selected, else null.
    [[nodiscard]] QTreeWidgetItem* SelectedCurrent() const;
    // "Up" from here shows the disks: "/", a share root, or a mount point of the list.
    [[nodiscard]] int IsAtDiskRoot() const;
    // A call that failed: lost connection told, a refusal shown with text.
    void ShowFailure(const QString& text);

    QWidget* m_owner;
    QEL_Config* m_config;
    QEL_ConfigUser* m_user;
    ZOT_AdminLink m_link;
    SearchHandler m_search;
    ConnectHandler m_connect;
    uint32_t m_viewMode = 0;
    char m_currentPath[4096] = {};
    char m_hostName[260] = {};
    ZOT_DiskVolumeList m_volumes;
    ZOT_StatusLabel* m_status = nullptr;
    ZOT_AdminList* m_view = nullptr;
    QLineEdit* m_location = nullptr;
    QToolButton* m_home = nullptr;
    QToolButton* m_up = nullptr;
};
