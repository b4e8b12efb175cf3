/*
 * Shows the servers held by the enumeration manager in a tree, lets the user mark shares, and
 * passes the marked ones to a search handler or a batch search; the server list can also be saved
 * as a report. The manager holds both the list and the marks, and the rows are only a picture of
 * them, rebuilt by FillServersView after a sort or a change of marks. A row leads back to its
 * server through the host name in column 1. FillDialog has to be called after construction,
 * because the constructor builds the widgets but adds no rows. Searches work on the rows given by
 * WalkedRows, while reports receive the manager's whole list.
 */
#include "trovsrc/network/ZOT_SearchNetDlg.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/network/ZOT_FreeSpaceBar.h"
#include "libqeg/network/ZOT_NetEnumDlg.h"
#include "libqeg/network/ZOT_NetworkServerDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/network/ZOT_NetEnumManager.h"
#include "libqel/network/ZOT_NetEnumReporter.h"
#include "libqel/network/ZOT_NetEnumServer.h"
#include "libqel/network/ZOT_NetEnumShare.h"
#include "libqel/network/ZOT_NetEnumShares.h"
#include "trovsrc/admin/ZOT_AdminList.h"
#include "trovsrc/network/ZOT_NetBatchSearch.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// One entry of the save menu. The format number is handed to the reporter unchanged, and shares
// decides which of its two save calls is used.
struct NetDlgSave {
    const char* menuText;
    const char* icon;
    const char* title;
    const char* namePart;
    const char* extension;
    const char* filter;
    uint32_t format;
    int shares;
};

// The position in this table is the row number SaveList takes. The menu separator before row 6 and
// the save slots with their fixed numbers 0 to 11 rely on this order, so an entry inserted or
// moved here means changing them too.
const NetDlgSave kNetDlgSaves[] = {
    {"Servers to HTML Report ...", ":/images/file_html_16px.png", "Save Servers to HTML Report",
     "Network Servers Report", "html", "HTML Files (*.html)", 0, 0},
    {"Servers to PDF Report ...", ":/images/file_pdf_16px.png", "Save Servers to PDF Report",
     "Network Servers Report", "pdf", "PDF Files (*.pdf)", 6, 0},
    {"Servers to Excel Report ...", ":/images/file_excel_16px.png", "Save Servers to Excel Report",
     "Network Servers Report", "xlsx", "Excel Files (*.xlsx)", 9, 0},
    {"Servers to Text Report ...", ":/images/file_text_16px.png", "Save Servers to Text Report",
     "Network Servers Report", "txt", "Text Files (*.txt)", 1, 0},
    {"Servers to JSON Report ...", ":/images/file_json_16px.png", "Save Servers to JSON Report",
     "Network Servers Report", "json", "JSON Files (*.json)", 14, 0},
    {"Servers to CSV Report ...", ":/images/file_csv_16px.png", "Save Servers to Excel CSV Report",
     "Network Servers Report", "csv", "CSV Files (*.csv)", 2, 0},
    {"Shares to HTML Report ...", ":/images/file_html_16px.png", "Save Network Shares to HTML Report",
     "Network Shares Report", "html", "HTML Files (*.html)", 0, 1},
    {"Shares to PDF Report ...", ":/images/file_pdf_16px.png", "Save Network Shares to PDF Report",
     "Network Shares Report", "pdf", "PDF Files (*.pdf)", 6, 1},
    {"Shares to Excel Report ...", ":/images/file_excel_16px.png", "Save Network Shares to Excel Report",
     "Network Shares Report", "xlsx", "Excel Files (*.xlsx)", 9, 1},
    {"Shares to Text Report ...", ":/images/file_text_16px.png", "Save Network Shares to Text Report",
     "Network Shares Report", "txt", "Text Files (*.txt)", 1, 1},
    {"Shares to JSON Report ...", ":/images/file_json_16px.png", "Save Network Shares to JSON Report",
     "Network Shares Report", "json", "JSON Files (*.json)", 14, 1},
    {"Shares to CSV Report ...", ":/images/file_csv_16px.png", "Save Network Shares to Excel CSV Report",
     "Network Shares Report", "csv", "CSV Files (*.csv)", 2, 1},
};

const char* const kNetDlgNoShares = "Please, select one or more network shares.";

} // namespace

// The manager is only stored here, not read. The search handler stays empty until SetSearchHandler
// is called.
ZOT_SearchNetDlg::ZOT_SearchNetDlg(QWidget* parent, QWidget* ownerWindow, QEL_Config* config,
                                   QEL_ConfigUser* user, ZOT_SearchInterface* searchInterface,
                                   ZOT_NetEnumManager* manager)
    : QDialog(parent), m_owner(ownerWindow), m_config(config), m_user(user), m_link(searchInterface),
      m_manager(manager) {
    setWindowTitle("Network Servers and NAS Storage Devices");
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    m_status->SetStatusString(3, "Network Servers and NAS Storage Devices");
    layout->addWidget(m_status);

    m_view = new ZOT_AdminList(this, "servers", [this](QContextMenuEvent* event) { ShowContextMenu(event); });
    m_view->UseRowGradient();
    // Its columns may be dragged into another order.
    m_view->header()->setSectionsMovable(true);
    m_view->SetColumns({{"", 24},
                        {"Server", 80},
                        {"Comment", 130},
                        {"Shares", 60},
                        {"Selected", 60},
                        {"Total", 76},
                        {"Used", 76},
                        {"Free", 76},
                        {"Free (%)", 60}});
    // The free space bar is shown as the decoration of column 8, so the view's icon size has to
    // match the size of the bar.
    m_view->setIconSize(QSize(ZOT_FreeSpaceBar::WIDTH, ZOT_FreeSpaceBar::HEIGHT));
    m_view->header()->setSectionsClickable(true);
    // No arrow is shown for the initial order; ViewSectionClicked turns the indicator on at the
    // first click that sorts.
    m_view->header()->setSortIndicatorShown(false);
    connect(m_view, &QTreeWidget::itemDoubleClicked, this, &ZOT_SearchNetDlg::ServerClicked);
    connect(m_view->header(), &QHeaderView::sectionClicked, this, &ZOT_SearchNetDlg::ViewSectionClicked);
    layout->addWidget(m_view);

    QFrame* line = ZOT_MakeDialogLine(this);
    layout->addWidget(line);

    auto* buttons = new QHBoxLayout();
    QToolButton* search = ZOT_MakeDialogButton(this, "search", "Search ...", 60, ":/images/search_16px.png");
    connect(search, &QToolButton::clicked, this, &ZOT_SearchNetDlg::SearchFiles);
    QToolButton* batch = ZOT_MakeDialogButton(this, "batch", "Batch ...", 60, ":/images/play_16px.png");
    connect(batch, &QToolButton::clicked, this, &ZOT_SearchNetDlg::BatchSearch);
    QToolButton* save = ZOT_MakeDialogButton(this, "save", "Save", 60, ":/images/save_16px.png");
    auto* saveMenu = new QMenu(save);
    for (uint32_t row = 0; row < std::size(kNetDlgSaves); ++row) {
        if (row == 6) saveMenu->addSeparator();
        // The row is captured by value because the loop variable is gone by the time the action is
        // triggered.
        saveMenu->addAction(QIcon(kNetDlgSaves[row].icon), kNetDlgSaves[row].menuText, this,
                            [this, row] { SaveList(row); });
    }
    save->setMenu(saveMenu);
    // With InstantPopup a press on the button opens the menu straight away, so the button has no
    // clicked handler of its own.
    save->setPopupMode(QToolButton::InstantPopup);
    QToolButton* selectAll =
        ZOT_MakeDialogButton(this, "selectAll", "Select All", 80, ":/images/select_16px.png");
    connect(selectAll, &QToolButton::clicked, this, &ZOT_SearchNetDlg::SelectAllShares);
    QToolButton* unselectAll = ZOT_MakeDialogButton(this, "unselectAll", "Unselect All", 80, nullptr);
    connect(unselectAll, &QToolButton::clicked, this, &ZOT_SearchNetDlg::UnselectAllShares);
    QToolButton* viewLog = ZOT_MakeDialogButton(this, "viewLog", "View Log", 68, nullptr);
    connect(viewLog, &QToolButton::clicked, this, &ZOT_SearchNetDlg::ViewNetworkSearchLog);
    QToolButton* close = ZOT_MakeDialogButton(this, "close", "Close", 60, nullptr);
    connect(close, &QToolButton::clicked, this, &ZOT_SearchNetDlg::accept);
    buttons->addWidget(search);
    buttons->addWidget(batch);
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(selectAll);
    buttons->addWidget(unselectAll);
    buttons->addWidget(viewLog);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    close->setFocus();
    resize(720, 360);
    setMinimumSize(720, 360);
}

ZOT_SearchNetDlg::~ZOT_SearchNetDlg() = default;

// The same mode goes to m_sortMode and to the manager. ViewSectionClicked works out the next mode
// from m_sortMode, so the two must not drift apart.
int ZOT_SearchNetDlg::FillDialog() {
    m_sortMode = 7;
    m_manager->SortServers(7);
    UpdateStatusLine();
    FillServersView();
    return 1;
}

// Zero shares are written as "No", and any count other than 1 takes the plural. 1 server and 0
// shares give "1 Network Server or NAS Storage Device, No Selected Shares"; 3 and 1 give "3
// Network Servers or NAS Storage Devices, 1 Selected Share".
void ZOT_SearchNetDlg::BuildStatus(uint32_t servers, uint32_t selectedShares, char* out, uint32_t capacity) {
    char count[32];
    if (selectedShares == 0)
        snprintf(count, sizeof(count), "No");
    else
        snprintf(count, sizeof(count), "%" PRIu32, selectedShares);
    const char* plural = servers == 1 ? "" : "s";
    snprintf(out, capacity, "%" PRIu32 " Network Server%s or NAS Storage Device%s, %s Selected Share%s",
             servers, plural, plural, count, selectedShares == 1 ? "" : "s");
}

int ZOT_SearchNetDlg::UpdateStatusLine() {
    char text[260];
    const uint32_t selected = m_manager->GetSelectedShares();
    BuildStatus(m_manager->GetServerList()->Count(), selected, text, sizeof(text));
    m_status->SetStatusString(selected != 0 ? 3 : 7, text);
    return 1;
}

// The checks run from worst to best and the first match wins, so a failed host shows the error
// icon whatever its disk figures are. With limits of 5 and 10 percent, a minimum of 4 gives the
// error icon and 7 the warning icon; exactly 10 is no longer below the limit and goes on to the
// free space check.
const char* ZOT_SearchNetDlg::GetServerIcon(const ZOT_NetEnumServer* server, uint32_t errorPercent,
                                            uint32_t warningPercent) {
    if (server->GetStatus() == ZOT_NETENUM_HOST_FAILED) return ":/images/error_16px.png";
    const double minimum = server->GetMinFreeSpacePercent();
    // A total of zero means there is no size to judge by. Without this guard such a server could
    // be reported as nearly full.
    const bool known = server->GetTotalDiskSpace(0) != 0;
    if (known && minimum < errorPercent) return ":/images/error_16px.png";
    if (known && minimum < warningPercent) return ":/images/warning_16px.png";
    if (server->GetFreeDiskSpace(0) != 0) return ":/images/ready_16px.png";
    return ":/images/idle_16px.png";
}

int ZOT_SearchNetDlg::FillServersView() {
    // Clearing deletes the row items, and the current row and the selection go with them. Callers
    // must not use a QTreeWidgetItem pointer they took before this call.
    m_view->clear();
    // Without a user configuration both limits are 0, and a free percentage of zero or more is
    // never below that, so the disk space icons for error and warning do not appear.
    const uint32_t errorPercent = m_user ? m_user->GetDiskSpaceError() : 0;
    const uint32_t warningPercent = m_user ? m_user->GetDiskSpaceWarning() : 0;
    for (auto* item = m_manager->GetServerList()->GetHead(); item; item = item->GetNext()) {
        ZOT_NetEnumServer* server = item->GetData();
        if (!server) continue;
        auto* row = new QTreeWidgetItem(m_view);
        row->setIcon(0, QIcon(GetServerIcon(server, errorPercent, warningPercent)));
        row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(server)));
        row->setText(1, QString::fromUtf8(server->GetHostName()));
        row->setToolTip(1, row->text(1)); // whole, however narrow the column
        row->setText(2, *server->GetComment() ? QString::fromUtf8(server->GetComment()) : QString("NA"));
        if (server->GetStatus() == ZOT_NETENUM_HOST_FAILED) {
            // The reason belongs where the user looks, not only in the run's log.
            const QString reason = QString::fromLocal8Bit(strerror(static_cast<int>(server->GetErrorCode())));
            // The reason replaces the comment set just above, and the tooltip loop then also
            // overwrites the host name tooltip of column 1.
            row->setText(2, reason);
            for (int column = 0; column < 3; ++column)
                row->setToolTip(column, QString("Cannot list the shares: %1").arg(reason));
        }
        row->setText(3, QString::number(server->GetShareCount()));
        row->setText(4, QString::number(server->GetSelectedShareCount()));
        char size[260];
        ZOT_FormatSize(server->GetTotalDiskSpace(1), size, sizeof(size));
        row->setText(5, size);
        ZOT_FormatSize(server->GetUsedDiskSpace(1), size, sizeof(size));
        row->setText(6, size);
        ZOT_FormatSize(server->GetFreeDiskSpace(1), size, sizeof(size));
        row->setText(7, size);
        row->setData(8, Qt::DecorationRole,
                     ZOT_FreeSpaceBar::Paint(server->GetFreeDiskSpace(0), server->GetTotalDiskSpace(0),
                                             server->GetFreeSpacePercent()));
    }
    // Hosts named by address and port ("127.0.0.1:4451", "127.0.0.1:4452") differ only at their end:
    // the Server column grows to its widest name.
    const int before = m_view->columnWidth(1);
    m_view->resizeColumnToContents(1);
    // The fitted width is kept only if it is larger. From 150 pixels, names needing 90 leave the
    // column at 150, while names needing 210 widen it to 210. A refill therefore never narrows a
    // column the user has widened.
    if (m_view->columnWidth(1) < before) m_view->setColumnWidth(1, before);
    return 1;
}

// Goes through the manager's list and compares the UTF-8 bytes of the name; the first match wins.
// The result is null when no server has that name, and callers have to check for it. Text in
// column 1 must stay the plain host name, since any decoration there would break the match.
ZOT_NetEnumServer* ZOT_SearchNetDlg::ServerOf(QTreeWidgetItem* row) const {
    ZOT_NetEnumServer* server = nullptr;
    const QByteArray name = row->text(1).toUtf8();
    for (auto* item = m_manager->GetServerList()->GetHead(); item; item = item->GetNext())
        if (item->GetData() && name == item->GetData()->GetHostName()) return item->GetData();
    return server;
}

// With five rows of which two are selected, the current one among them, the result is those two.
// If the current row is not selected, or there is none, the result is all five, even when other
// rows are selected. Rows come back in display order.
QList<QTreeWidgetItem*> ZOT_SearchNetDlg::WalkedRows() const {
    QList<QTreeWidgetItem*> rows;
    QTreeWidgetItem* current = m_view->currentItem();
    const bool selectedOnly = current && current->isSelected();
    for (int i = 0; i < m_view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_view->topLevelItem(i);
        if (!selectedOnly || row->isSelected()) rows << row;
    }
    return rows;
}

// Appends the marked shares of each walked server to the caller's list. One row without a server,
// or one server that cannot deliver its shares, ends the call with 0, and the list may then be
// partly filled, so use it only after a 1.
int ZOT_SearchNetDlg::GetSelectedServersShares(ZOT_List<uint32_t>* list) {
    for (QTreeWidgetItem* row : WalkedRows()) {
        const QByteArray host = row->text(1).toUtf8();
        ZOT_NetEnumServer* server = ServerOf(row);
        if (!server) {
            ZOT_REPORT(5, "ZOT_SearchNetDlg::GetSelectedServersShares: invalid server host name - %s",
                       host.constData());
            return 0;
        }
        if (!server->GetSelectedShares(list)) {
            ZOT_REPORT(5, "ZOT_SearchNetDlg::GetSelectedServersShares: cannot get selected shares from - %s",
                       host.constData());
            return 0;
        }
    }
    // Checked once after all rows, because a single server without marked shares is normal; only
    // an empty overall result brings up the message. The test counts what is in the list, so
    // callers pass in an empty one.
    if (list->Count() == 0) {
        ZOT_GuiPrompts::Get()->Information(this, kNetDlgNoShares);
        return 0;
    }
    return 1;
}

// Follows the same walk as GetSelectedServersShares but collects the servers themselves. The
// pointers still belong to the manager.
int ZOT_SearchNetDlg::GetSelectedServers(ZOT_List<ZOT_NetEnumServer*>* list) {
    for (QTreeWidgetItem* row : WalkedRows()) {
        ZOT_NetEnumServer* server = ServerOf(row);
        if (!server) {
            ZOT_REPORT(5, "ZOT_SearchNetDlg::GetSelectedServers: invalid server host name - %s",
                       row->text(1).toUtf8().constData());
            return 0;
        }
        // Servers without marked shares are left out, so that BatchSearch does not create hosts
        // with nothing to search.
        if (server->GetSelectedShareCount() != 0) list->AddItemToTail(server, server->GetHostName());
    }
    if (list->Count() == 0) {
        ZOT_GuiPrompts::Get()->Information(this, kNetDlgNoShares);
        return 0;
    }
    return 1;
}

// The shares are collected before the handler is tested, so the message about missing shares
// appears even when no handler is set. The list is a local, valid for the handler only during the
// call.
void ZOT_SearchNetDlg::SearchFiles() {
    ZOT_List<uint32_t> shares;
    if (GetSelectedServersShares(&shares) && m_search) m_search(&shares);
}

// Copies the marks into a batch command, one host per server in display order, and then leaves
// picking, storing and starting to Run. Nothing is stored before Run, so an early return leaves
// the server without a partial command.
void ZOT_SearchNetDlg::BatchSearch() {
    ZOT_List<ZOT_NetEnumServer*> servers;
    if (!GetSelectedServers(&servers)) return;
    ZOT_NetBatchSearch batch(this, m_config, m_user, m_link.Get());
    // The batch asks this dialog's link each time it needs the interface, so it follows a source
    // set on the dialog rather than keeping the pointer it was built with.
    batch.SetInterfaceSource([this]() { return m_link.Get(); });
    for (auto* item = servers.GetHead(); item; item = item->GetNext()) {
        ZOT_NetEnumServer* server = item->GetData();
        ZOT_BatchHost* host = batch.AddHost(server->GetHostName());
        if (!host) {
            ZOT_REPORT(5, "ZOT_SearchNetDlg::DoBatchFileSearch: cannot add server to the batch command - %s",
                       server->GetHostName());
            return;
        }
        for (auto* shareItem = server->GetShareList()->GetHead(); shareItem;
             shareItem = shareItem->GetNext()) {
            const ZOT_NetEnumShare* share = shareItem->GetData();
            // Null entries, unmarked shares and paths the host already has are skipped, so adding
            // the same path twice is not treated as a failure.
            if (!share || !share->IsSelected() || host->GetShareList()->GetListItem(share->GetSharePath()))
                continue;
            if (!host->GetShareList()->AddItemToTail(0u, share->GetSharePath())) {
                ZOT_REPORT(5,
                           "ZOT_SearchNetDlg::DoBatchFileSearch: cannot add share to the batch command - %s",
                           share->GetSharePath());
                return;
            }
        }
    }
    // With -1 the index of the option chosen in the picker becomes the process mode: 0 for a
    // report per server, 1 for a report per share. The order of the two texts therefore carries
    // meaning.
    batch.Run(
        {"Save Individual Report For Each Network Server", "Save Individual Report For Each Network Share"},
        -1, "Batch Search Command", "Pre-configure one or more search commands and try again.",
        "ZOT_SearchNetDlg::DoBatchFileSearch");
}

// Proposes a name made of folder, product family, report name and time stamp, for example
// "<folder>/<family> Network Shares Report <stamp>.pdf". Returns 0 when the user cancels,
// otherwise the result of normalizing the answer to an absolute path in the caller's buffer.
int ZOT_SearchNetDlg::GetSaveFileName(const char* title, const char* namePart, const char* extension,
                                      const char* filter, char* path, uint32_t capacity) {
    char dir[4096] = {};
    // If the user's folder cannot be found, the proposal starts at the root, so the dialog still
    // opens with a usable path.
    if (!ZOT_GetUserDir(dir, sizeof(dir))) snprintf(dir, sizeof(dir), "/");
    char stamp[260] = {};
    ZOT_GetDateTimeStringEx(stamp, sizeof(stamp), "-", "");
    const char* family = QEL_GetFamilyNameEx(m_config ? m_config->GetProductType() : 0);
    // All five values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a "%2" inside a folder name would be taken for a marker and replaced.
    const QString suggested =
        QString("%1/%2 %3 %4.%5")
            .arg(QString::fromUtf8(dir), QString::fromUtf8(family ? family : ""), QString::fromUtf8(namePart),
                 QString::fromUtf8(stamp), QString::fromUtf8(extension));
    const QString answer = ZOT_GuiPrompts::Get()->GetSaveFileName(this, title, suggested, filter);
    if (answer.isEmpty()) return 0;
    return ZOT_NormalizePath(answer.toUtf8().constData(), path, capacity, ZOT_NORMALIZE_ABSOLUTE);
}

// The row indexes the table without a range check, so it has to be below 12. The menu loop and the
// fixed slots below keep to that.
void ZOT_SearchNetDlg::SaveList(uint32_t row) {
    const NetDlgSave& save = kNetDlgSaves[row];
    ZOT_NetEnumReporter reporter(m_config, m_user);
    char path[4096] = {};
    // A cancelled dialog and a path that cannot be normalized both end here, before any report is
    // written.
    if (!GetSaveFileName(save.title, save.namePart, save.extension, save.filter, path, sizeof(path))) return;
    const int saved = save.shares ? reporter.SaveShareList(m_manager->GetServerList(), save.format, path)
                                  : reporter.SaveServerList(m_manager->GetServerList(), save.format, path);
    if (saved) ZOT_GuiPrompts::Get()->Information(this, "Operation Successfully Completed");
}

// Slots for rows 0 to 5 of the save table, the server reports. Each one only names its row;
// titles, file types and format numbers come from the table.
void ZOT_SearchNetDlg::SaveServerListHtml() {
    SaveList(0);
}
void ZOT_SearchNetDlg::SaveServerListPdf() {
    SaveList(1);
}
void ZOT_SearchNetDlg::SaveServerListExcel() {
    SaveList(2);
}
void ZOT_SearchNetDlg::SaveServerListText() {
    SaveList(3);
}
void ZOT_SearchNetDlg::SaveServerListJson() {
    SaveList(4);
}
void ZOT_SearchNetDlg::SaveServerListCsv() {
    SaveList(5);
}
// Rows 6 to 11 repeat the six file types in the same order for the share reports, so a share row
// is the matching server row plus 6: PDF is 1 and 7.
void ZOT_SearchNetDlg::SaveShareListHtml() {
    SaveList(6);
}
void ZOT_SearchNetDlg::SaveShareListPdf() {
    SaveList(7);
}
void ZOT_SearchNetDlg::SaveShareListExcel() {
    SaveList(8);
}
void ZOT_SearchNetDlg::SaveShareListText() {
    SaveList(9);
}
void ZOT_SearchNetDlg::SaveShareListJson() {
    SaveList(10);
}
void ZOT_SearchNetDlg::SaveShareListCsv() {
    SaveList(11);
}

void ZOT_SearchNetDlg::ViewNetworkSearchLog() {
    ZOT_NetEnumDlg log(this, m_manager, 0, 0);
    log.UpdateDialog();
    log.exec();
}

// The clicked item is ignored in favour of the current row, which also has to be selected. A
// double click that leaves its row unselected therefore opens nothing.
void ZOT_SearchNetDlg::ServerClicked(QTreeWidgetItem*, int) {
    QTreeWidgetItem* row = m_view->currentItem();
    if (!row || !row->isSelected()) return;
    ZOT_NetEnumServer* server = ServerOf(row);
    if (!server) {
        ZOT_REPORT(5, "ZOT_SearchNetDlg::ServerClicked: invalid server host name - %s",
                   row->text(1).toUtf8().constData());
        return;
    }
    ZOT_NetworkServerDlg dialog(this, m_config, m_user, server);
    // UpdateServer is called only after the dialog was accepted. The view and the status line are
    // then refreshed, since the server's marks may have changed; the row pointer is invalid after
    // the refill.
    if (dialog.FillDialog() && dialog.exec() == QDialog::Accepted) {
        dialog.UpdateServer();
        FillServersView();
        UpdateStatusLine();
    }
}

void ZOT_SearchNetDlg::ViewSectionClicked(int section) {
    // Qt reports the logical section, so the result does not depend on how the columns were
    // dragged. The current mode is passed along with it, and 0xFFFFFFFF means the click changes
    // nothing, leaving order and indicator alone.
    const uint32_t mode = ZOT_NetEnumManager::GetSectionSortMode(static_cast<uint32_t>(section), m_sortMode);
    if (mode == 0xFFFFFFFFu) return;
    m_sortMode = mode;
    m_view->header()->setSortIndicatorShown(true);
    // Even modes are shown as ascending and odd ones as descending, so mode 7 would get the
    // descending arrow. The indicator only displays the order; the sorting itself is done by the
    // manager, and the refill then shows it.
    m_view->header()->setSortIndicator(section, mode % 2 == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_manager->SortServers(mode);
    FillServersView();
}

// Works on every server in the manager, whatever rows are selected; SelectRowShares is the variant
// for selected rows.
void ZOT_SearchNetDlg::SelectAllShares() {
    m_manager->SelectAllShares(1);
    FillServersView();
    UpdateStatusLine();
}

void ZOT_SearchNetDlg::UnselectAllShares() {
    m_manager->SelectAllShares(0);
    FillServersView();
    UpdateStatusLine();
}

// Marks or unmarks the shares of the selected rows, with selected as 1 or 0. Unlike WalkedRows it
// does not fall back to all rows: without a selected current row the user gets a message and
// nothing changes. The slot name is used only in the log text.
void ZOT_SearchNetDlg::SelectRowShares(int selected, const char* slotName) {
    QTreeWidgetItem* current = m_view->currentItem();
    if (!current || !current->isSelected()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more servers or NAS storage devices.");
        return;
    }
    for (QTreeWidgetItem* row : m_view->selectedItems()) {
        ZOT_NetEnumServer* server = ServerOf(row);
        if (!server) {
            ZOT_REPORT(5, "ZOT_SearchNetDlg::%s: invalid server host name - %s", slotName,
                       row->text(1).toUtf8().constData());
            return;
        }
        server->SelectAllShares(selected);
    }
    // The refill has to wait until the loop is done, because it deletes the very rows the loop
    // walks through.
    FillServersView();
    UpdateStatusLine();
}

void ZOT_SearchNetDlg::SelectNetworkShares() {
    SelectRowShares(1, "SelectNetworkShares");
}

void ZOT_SearchNetDlg::UnselectNetworkShares() {
    SelectRowShares(0, "UnselectNetworkShares");
}

// The search and log entries call the same slots as the buttons, while the two share entries act
// on the selected rows only. The menu can live on the stack because exec() blocks until it closes,
// and it takes the global position because a popup is placed in screen coordinates.
void ZOT_SearchNetDlg::ShowContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QIcon(":/images/search_16px.png"), "Search Files ...", this,
                   &ZOT_SearchNetDlg::SearchFiles);
    menu.addAction(QIcon(":/images/play_16px.png"), "Batch File Search ...", this,
                   &ZOT_SearchNetDlg::BatchSearch);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/select_16px.png"), "Select Network Shares", this,
                   &ZOT_SearchNetDlg::SelectNetworkShares);
    menu.addAction("Unselect Network Shares", this, &ZOT_SearchNetDlg::UnselectNetworkShares);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/profile_16px.png"), "Network Search Log ...", this,
                   &ZOT_SearchNetDlg::ViewNetworkSearchLog);
    menu.exec(event->globalPos());
}
