/*
 * Lists the disk monitors in a tree and offers the commands to add, view, edit, move and delete
 * them. Polls arrive in UpdateMonitors, which rebuilds the rows when the server's status id has
 * changed and otherwise refreshes them in place. Each row carries its monitor id, which the
 * commands read back to address the server. The commands do not touch the rows themselves: a
 * change shows up with a later poll. A connection can drop while a dialog is open, so the
 * interface is fetched again after one closes.
 */
#include "trovsrc/sidebar/ZOT_MultiViewMonitors.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/admin/ZOT_SpaceMonChartDlg.h"
#include "libqeg/admin/ZOT_SpaceMonDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/admin/ZOT_SpaceMonSave.h"
#include "trovsrc/admin/ZOT_SpaceMonitorsDlg.h"
#include "trovsrc/sidebar/ZOT_MonitorsViewWidget.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

namespace {

QString MultiViewMonitorsSize(uint64_t bytes) {
    char text[260] = {};
    ZOT_FormatSize(bytes, text, sizeof(text));
    return QString::fromUtf8(text);
}

} // namespace

ZOT_MultiViewMonitors::ZOT_MultiViewMonitors(ZOT_MultiView* panel) : ZOT_MultiViewTool(panel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first argument is the Qt parent, the second the view that receives the context menu
    // request.
    m_tree = new ZOT_MonitorsViewWidget(this, this);
    m_tree->setObjectName("monitors");
    m_tree->setStyleSheet(
        "QTreeWidget { selection-color: black; selection-background-color: qlineargradient(x1: 0, y1: 0, "
        "x2: 0, y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: 1.0 #b0c8d8); }");
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    // Rows stay in the order in which the monitors arrive, the order that the move commands are
    // about.
    m_tree->setSortingEnabled(false);
    m_tree->setItemsExpandable(false);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->header()->setSectionsMovable(false);
    m_tree->setColumnCount(4);
    m_tree->setHeaderLabels({QString(), "Disk", "Total", "Free"});
    m_tree->setColumnWidth(0, 24);
    m_tree->setColumnWidth(1, 64);
    m_tree->setColumnWidth(2, 72);
    m_tree->setColumnWidth(3, 20);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &ZOT_MultiViewMonitors::MonitorClicked);
    layout->addWidget(m_tree, 1);
}

int ZOT_MultiViewMonitors::SetDisconnected() {
    return Clear();
}

// Resetting the id along with the rows makes the next poll rebuild the tree. With the old id kept,
// an unchanged server would lead to an in-place refresh of no rows at all.
int ZOT_MultiViewMonitors::Clear() {
    m_tree->clear();
    m_statusId = 0xFFFFFFFFu;
    return 1;
}

// Writes the sizes and the icon of one row. Column 1 remembers the RepStatus last drawn, so the
// icon is loaded again only when that value changes.
void ZOT_MultiViewMonitors::FillRow(QTreeWidgetItem* row, ZOT_ConfigObj* monitor, int isNew) {
    // These values stand when a field is absent; a missing Status is thus not 1, and the sizes
    // show as "--".
    uint32_t status = 10, repStatus = 7;
    monitor->GetField("Status", &status);
    monitor->GetField("RepStatus", &repStatus);
    if (status == 1) {
        uint64_t total = 0, freeBytes = 0;
        monitor->GetField("Total", &total);
        monitor->GetField("Free", &freeBytes);
        row->setText(2, MultiViewMonitorsSize(total));
        row->setText(3, MultiViewMonitorsSize(freeBytes));
    } else {
        row->setText(2, "--");
        row->setText(3, "--");
    }
    // A new row has no remembered value and would read as 0. Without isNew, a monitor whose
    // RepStatus is 0 would match that and never get its icon.
    if (isNew || repStatus != static_cast<uint32_t>(row->data(1, Qt::UserRole).toULongLong())) {
        row->setIcon(0, QIcon(ZOT_SpaceMonitorsDlg::GetRepStatusIcon(repStatus)));
        row->setData(1, Qt::UserRole, QVariant::fromValue<qulonglong>(repStatus));
    }
}

// With 5 stored, a poll bringing 6 clears the tree and builds it anew, which also drops the
// selection; another 5 only rewrites sizes and icons, so the selection stays. A null serverStatus
// or a missing field counts as id 0.
int ZOT_MultiViewMonitors::UpdateMonitors(ZOT_ConfigObj* serverStatus, ZOT_ConfigObj* monitorsStatus) {
    uint32_t statusId = 0;
    if (serverStatus) serverStatus->GetField("MonitorsStatusId", &statusId);
    if (statusId != m_statusId) {
        m_tree->clear();
        for (ZOT_Field* child = monitorsStatus ? monitorsStatus->GetHead() : nullptr; child;
             child = child->GetNext()) {
            // Plain fields may stand between the monitor objects and are passed over.
            if (!child->IsConfigObj()) continue;
            auto* monitor = static_cast<ZOT_ConfigObj*>(child);
            uint32_t id = 0xFFFFFFFFu;
            std::string path;
            monitor->GetField("Id", &id);
            monitor->GetField("Path", &path);
            auto* row = new QTreeWidgetItem(m_tree);
            row->setText(1, QString::fromStdString(path));
            FillRow(row, monitor, 1);
            // SelectedId, ViewMonitor and the in-place refresh all find the monitor through this
            // id.
            row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(id));
        }
    } else if (monitorsStatus) {
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = m_tree->topLevelItem(i);
            char name[32] = {};
            // Monitors are looked up by a field named after the decimal id: the row with id 12
            // asks for "12". A row whose monitor is not found keeps its old text.
            snprintf(name, sizeof(name), "%lu",
                     static_cast<unsigned long>(row->data(0, Qt::UserRole).toULongLong()));
            ZOT_ConfigObj* monitor = nullptr;
            if (monitorsStatus->GetField(name, &monitor) && monitor) FillRow(row, monitor, 0);
        }
    }
    m_statusId = statusId;
    return 1;
}

// The entries are the same whatever is selected or connected; each command checks that for itself.
// Without an event the menu opens at the mouse pointer.
void ZOT_MultiViewMonitors::ShowContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QIcon(":/images/add_blue_16px.png"), "Add Monitor ...", this, &ZOT_MultiViewMonitors::AddMonitor);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/chart_16px.png"), "View Monitor ...", this, &ZOT_MultiViewMonitors::ViewMonitor);
    menu.addAction(QIcon(":/images/options_16px.png"), "Edit Monitor ...", this, &ZOT_MultiViewMonitors::EditMonitor);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/move_up_16px.png"), "Move Monitor Up", this,
                   &ZOT_MultiViewMonitors::MoveMonitorUp);
    menu.addAction(QIcon(":/images/move_down_16px.png"), "Move Monitor Down", this,
                   &ZOT_MultiViewMonitors::MoveMonitorDown);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/close_16px.png"), "Delete Monitor", this, &ZOT_MultiViewMonitors::DeleteMonitor);
    menu.addAction("Delete All Monitors", this, &ZOT_MultiViewMonitors::DeleteAllMonitors);
    menu.exec(event ? event->globalPos() : QCursor::pos());
}

// Null when there is no window or it is not connected. The pointer is meant for immediate use:
// callers ask again after a dialog, since polls go on while it is open.
ZOT_SearchInterface* ZOT_MultiViewMonitors::Connected() {
    ZOT_TrovixCln* window = GetMainWindow();
    if (!window || !window->IsConnected(1)) return nullptr;
    return window->GetInterface();
}

// A row can be current without being selected, and such a row does not count. On 0, *id is left as
// it was.
int ZOT_MultiViewMonitors::SelectedId(uint32_t* id) const {
    QTreeWidgetItem* row = m_tree->currentItem();
    if (!row || !row->isSelected()) return 0;
    *id = static_cast<uint32_t>(row->data(0, Qt::UserRole).toULongLong());
    return 1;
}

// The double click has already made its row the current one, which is where ViewMonitor looks, so
// the arguments are not needed.
void ZOT_MultiViewMonitors::MonitorClicked(QTreeWidgetItem* item, int column) {
    (void)item;
    (void)column;
    ViewMonitor();
}

void ZOT_MultiViewMonitors::AddMonitor() {
    ZOT_TrovixCln* window = GetMainWindow();
    if (!window || !Connected()) return;
    ZOT_SpaceMon monitor;
    {
        ZOT_SpaceMonDlg editor(this, window->GetConfig());
        // The order matters: the dialog is filled, run, and only then read back into monitor. A
        // failure or a cancel at any step leaves before anything is sent.
        if (!editor.FillDialog(&monitor) || editor.exec() != QDialog::Accepted || !editor.UpdateMonitor(&monitor))
            return;
    }
    // The poll may have dropped the connection while the editor was open.
    if (ZOT_SearchInterface* searchInterface = Connected()) searchInterface->AddSpaceMonitor(&monitor);
}

// The current row is enough here; unlike for the other row commands, it need not be selected.
void ZOT_MultiViewMonitors::ViewMonitor() {
    QTreeWidgetItem* row = m_tree->currentItem();
    ZOT_TrovixCln* window = GetMainWindow();
    if (!row || !window) return;
    const auto id = static_cast<uint32_t>(row->data(0, Qt::UserRole).toULongLong());
    ZOT_SearchInterface* searchInterface = window->GetInterface();
    ZOT_SpaceMon monitor;
    if (!searchInterface || !searchInterface->GetSpaceMonitor(id, 1, &monitor)) return;
    // The chart works on a pointer to the local monitor, which is declared first and therefore
    // outlives it.
    ZOT_SpaceMonChartDlg chart(this, window->GetConfig(), &monitor);
    if (chart.FillDialog()) chart.exec();
}

void ZOT_MultiViewMonitors::EditMonitor() {
    uint32_t id = 0;
    ZOT_TrovixCln* window = GetMainWindow();
    if (!window || !SelectedId(&id)) return;
    ZOT_SearchInterface* searchInterface = Connected();
    ZOT_SpaceMon monitor;
    if (!searchInterface || !searchInterface->GetSpaceMonitor(id, 0, &monitor)) return;
    ZOT_SpaceMonDlg editor(this, window->GetConfig());
    // Saved while the editor is open, so that a refusal is said there and what was typed stays. The poll
    // may have dropped the connection meanwhile.
    editor.SetSaveStep([this, id](const ZOT_SpaceMon* edited, std::string* why) {
        return ZOT_SpaceMonSave::Save(Connected(), id, edited, why);
    });
    if (editor.FillDialog(&monitor)) editor.exec();
}

void ZOT_MultiViewMonitors::MoveMonitorUp() {
    uint32_t id = 0;
    if (!SelectedId(&id)) return;
    ZOT_SearchInterface* searchInterface = Connected();
    // Forgetting the id forces a rebuild at the next poll. An in-place refresh would update each
    // row where it stands and never show the new order. A refused move leaves the id and the rows
    // alone.
    if (searchInterface && searchInterface->MoveSpaceMonitorUp(id)) m_statusId = 0xFFFFFFFFu;
}

void ZOT_MultiViewMonitors::MoveMonitorDown() {
    uint32_t id = 0;
    if (!SelectedId(&id)) return;
    ZOT_SearchInterface* searchInterface = Connected();
    // As for moving up, only a rebuild can show the changed order.
    if (searchInterface && searchInterface->MoveSpaceMonitorDown(id)) m_statusId = 0xFFFFFFFFu;
}

// The id is read before the question, so the monitor deleted is the one selected when the user was
// asked, whatever polls do to the tree meanwhile. The connection is tested first to avoid a
// pointless question, and again after the answer.
void ZOT_MultiViewMonitors::DeleteMonitor() {
    uint32_t id = 0;
    if (!SelectedId(&id) || !Connected()) return;
    if (ZOT_GuiPrompts::Get()->Question(this, "Are you sure you want to delete the selected monitor?",
                                        ZOT_PROMPT_YES | ZOT_PROMPT_NO, 0) != ZOT_PROMPT_YES)
        return;
    if (ZOT_SearchInterface* searchInterface = Connected()) searchInterface->DeleteSpaceMonitor(id);
}

// Needs no selected row. Any answer but yes leaves the monitors as they are, and a connection lost
// during the question ends the command silently.
void ZOT_MultiViewMonitors::DeleteAllMonitors() {
    if (!Connected()) return;
    if (ZOT_GuiPrompts::Get()->Question(this, "Are you sure you want to delete all monitors?",
                                        ZOT_PROMPT_YES | ZOT_PROMPT_NO, 0) != ZOT_PROMPT_YES)
        return;
    if (ZOT_SearchInterface* searchInterface = Connected()) searchInterface->DeleteAllSpaceMonitors();
}
