/*
 * Adds search actions to the base class's list of shares. Each of them first collects the
 * selection with GetSelectedShares and stops when that fails. Search, batch and add command pass
 * the list to a handler if one is set, while the custom batch builds and runs a ZOT_NetBatchSearch
 * here. The lists are local to each call, so a handler must copy what it wants to keep.
 */
#include "trovsrc/network/ZOT_SearchSharesDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/labels/ZOT_ToolButton.h"
#include "libqel/network/ZOT_NetEnumShare.h"
#include "trovsrc/network/ZOT_NetBatchSearch.h"

#include <QContextMenuEvent>
#include <QMenu>

ZOT_SearchSharesDlg::ZOT_SearchSharesDlg(QWidget* parent, QWidget* ownerWindow, QEL_Config* config,
                                         QEL_ConfigUser* user, ZOT_SearchInterface* searchInterface,
                                         ZOT_NetEnumManager* manager)
    : ZOT_SharesDlg(parent, config, user, manager, ":/images/search_16px.png", "Search ...", "Search Files ..."),
      m_owner(ownerWindow), m_config(config), m_user(user), m_link(searchInterface) {
    m_batchButton = AddControlButton(":/images/play_16px.png", "Batch ...", 1);
    // Without a button the batch search can still be reached through the context menu.
    if (m_batchButton) {
        m_batchButton->setObjectName("batch");
        connect(m_batchButton, &QAbstractButton::clicked, this, &ZOT_SearchSharesDlg::BatchSearch);
    }
}

void ZOT_SearchSharesDlg::SearchFiles() {
    ZOT_List<uint32_t> shares;
    if (GetSelectedShares(&shares) && m_search) m_search(&shares);
}

void ZOT_SearchSharesDlg::BatchSearch() {
    ZOT_List<uint32_t> shares;
    if (!GetSelectedShares(&shares)) return;
    if (m_batch) m_batch(&shares);
    // Closes the dialog once the handler has returned; SearchFiles and AddCommand leave it open.
    accept();
}

void ZOT_SearchSharesDlg::AddCommand() {
    ZOT_List<uint32_t> shares;
    if (GetSelectedShares(&shares) && m_addCommand) m_addCommand(&shares);
}

void ZOT_SearchSharesDlg::CustomBatch() {
    ZOT_List<ZOT_NetEnumShare*> shares;
    // A successful call may still yield no shares, and an empty batch is not started.
    if (!GetSelectedShares(&shares) || shares.Count() == 0) return;
    ZOT_NetBatchSearch batch(this, m_config, m_user, m_link.Get());
    // Lets the batch ask for the connection again through m_link. Capturing this is fine, as the
    // batch ends with this method.
    batch.SetInterfaceSource([this]() { return m_link.Get(); });
    for (auto* item = shares.GetHead(); item; item = item->GetNext()) {
        const ZOT_NetEnumShare* share = item->GetData();
        if (!share || !share->IsSelected()) continue;
        if (!batch.AddShare(share->GetSharePath())) {
            ZOT_REPORT(5, "ZOT_SearchSharesDlg::CustomBatch: cannot add share to the batch command - %s",
                       share->GetSharePath());
            // One share that cannot be added gives up the whole batch before anything has run.
            return;
        }
    }
    batch.Run({"Save Individual Report For Each Network Share"}, 1, "Batch File Search",
              "Pre-configure one or more file search commands and try again.", "ZOT_SearchSharesDlg::CustomBatch");
}

void ZOT_SearchSharesDlg::ShowContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QIcon(":/images/search_16px.png"), "Search Files ...", this, &ZOT_SearchSharesDlg::SearchFiles);
    menu.addAction(QIcon(":/images/play_16px.png"), "Batch Search ...", this, &ZOT_SearchSharesDlg::BatchSearch);
    menu.addAction("Custom Batch ...", this, &ZOT_SearchSharesDlg::CustomBatch);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/plus_16px.png"), "Add Search Command ...", this, &ZOT_SearchSharesDlg::AddCommand);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/folder_16px.png"), "Open Network Share ...", this, &ZOT_SharesDlg::OpenShare);
    menu.addAction(QIcon(":/images/save_16px.png"), "Export Selected Shares ...", this,
                   &ZOT_SharesDlg::ExportShareList);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/profile_16px.png"), "View Network Search Log ...", this,
                   &ZOT_SharesDlg::ViewNetworkSearchLog);
    menu.exec(event->globalPos());
}
