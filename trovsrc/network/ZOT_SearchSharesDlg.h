// ZOT_SearchSharesDlg: the flat list of enumerated shares with this program's search actions — search
// the selected shares, batch-search them, build a custom batch search, or make a search command of them.
#pragma once

#include "libqeg/network/ZOT_SharesDlg.h"
#include "trovsrc/admin/ZOT_AdminLink.h"

#include <functional>

class ZOT_SearchInterface;
class ZOT_ToolButton;

// Besides the base's widgets: button "batch". The main window's flows come in as handlers, each given
// the selected shares (item name the share path); none is called while no share is selected.
class ZOT_SearchSharesDlg : public ZOT_SharesDlg {
    Q_OBJECT
public:
    using SharesHandler = std::function<int(ZOT_List<uint32_t>* shares)>;

    ZOT_SearchSharesDlg(QWidget* parent, QWidget* ownerWindow, QEL_Config* config, QEL_ConfigUser* user,
                        ZOT_SearchInterface* searchInterface, ZOT_NetEnumManager* manager);

    void SetInterfaceSource(ZOT_AdminLink::Source source) { m_link.SetSource(std::move(source)); }
    void SetSearchHandler(SharesHandler handler) { m_search = std::move(handler); }
    void SetBatchHandler(SharesHandler handler) { m_batch = std::move(handler); }
    void SetAddCommandHandler(SharesHandler handler) { m_addCommand = std::move(handler); }

    void DoSearchAction() override { SearchFiles(); }
    void ShowContextMenu(QContextMenuEvent* event) override;

public slots:
    void SearchFiles();
    void BatchSearch();
    void CustomBatch();
    void AddCommand();

private:
    QWidget* m_owner;
    QEL_Config* m_config;
    QEL_ConfigUser* m_user;
    ZOT_AdminLink m_link;
    SharesHandler m_search;
    SharesHandler m_batch;
    SharesHandler m_addCommand;
    ZOT_ToolButton* m_batchButton = nullptr;
};
