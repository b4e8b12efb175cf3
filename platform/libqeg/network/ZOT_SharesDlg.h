// ZOT_SharesDlg: every share of an enumeration in one list, with check boxes for the selection, a
// search action the program supplies, exporting the selection and the network search log.
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <QDialog>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

class QContextMenuEvent;
class QEL_Config;
class QEL_ConfigUser;
class QHBoxLayout;
class ZOT_NetEnumManager;
class ZOT_NetEnumShare;
class ZOT_NetEnumShareItem;
class ZOT_SharesDlg;
class ZOT_StatusLabel;
class ZOT_ToolButton;

// The share list: hands its context menu to the dialog.
class ZOT_SharesView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_SharesView(ZOT_SharesDlg* dialog);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_SharesDlg* m_dialog;
};

// Widgets by object name: "status", "shares" (ZOT_NetEnumShareItem rows), buttons "search",
// "selectAll", "unselectAll", "export", "viewLog", "close". The check boxes are the shares' selection
// (kept in the enumeration's share objects at once). The manager and configurations are borrowed.
class ZOT_SharesDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_SharesDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig,
                  ZOT_NetEnumManager* manager, const char* searchIcon, const char* searchText,
                  const char* searchToolTip);

    // Lists the shares of every server, in server order. 1.
    int FillDialog();
    // A further button beside the search button (flags 1: enabled only while a share is selected).
    ZOT_ToolButton* AddControlButton(const char* icon, const char* text, uint32_t flags);

    // The selected shares: names = their paths, data = their position in the list. 0 and the message
    // "Please, select one or more network shares." when none is selected.
    int GetSelectedShares(ZOT_List<uint32_t>* list);
    // The selected share objects (borrowed from the enumeration); 0 and the same message when none.
    int GetSelectedShares(ZOT_List<ZOT_NetEnumShare*>* list);

    // The search action (the button, a double click); the program's dialog supplies it.
    virtual void DoSearchAction() {}
    // The list's context menu; the default offers the search and the dialog's own actions.
    virtual void ShowContextMenu(QContextMenuEvent* event);

    [[nodiscard]] ZOT_NetEnumManager* GetManager() const { return m_manager; }
    [[nodiscard]] QEL_Config* GetConfig() const { return m_config; }
    [[nodiscard]] QEL_ConfigUser* GetUserConfig() const { return m_userConfig; }

public slots:
    void OpenShare();
    void ExportShareList();
    void ViewNetworkSearchLog();
    void SelectAllShares();
    void UnselectAllShares();

private slots:
    void ItemChanged(QTreeWidgetItem* item, int column);
    void UpdateStatusLine();

private:
    [[nodiscard]] uint32_t CountSelected() const;

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_NetEnumManager* m_manager;
    QString m_searchText;
    ZOT_StatusLabel* m_status;
    ZOT_SharesView* m_view;
    QHBoxLayout* m_buttons;
    int m_controlEnd = 0; // where the next control button goes in the button row
    std::vector<ZOT_NetEnumShareItem*> m_items;
    std::vector<ZOT_ToolButton*> m_needSelection;
};
