/*
 * Shows a server's disk space monitors as rows of a list and turns button, menu and double-click
 * actions into calls on the search interface. Each row carries its monitor's id and last known
 * report status in Qt::UserRole, and the rest of the code finds a monitor again through that id,
 * not through the row's position. FillDialog has to run after the constructor: it builds the rows
 * and, only if that worked, starts the timer whose ticks rewrite them in place. Both paths count
 * errors, warnings and active monitors as they go and end in the same summary line. Actions fetch
 * the connection again right before they use it, because it can go away while a box or editor is
 * open.
 */
#include "trovsrc/admin/ZOT_SpaceMonitorsDlg.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/admin/ZOT_SpaceMonChartDlg.h"
#include "libqeg/admin/ZOT_SpaceMonDlg.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/window/ZOT_ColumnFit.h"
#include "libqeg/window/ZOT_FontScale.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/admin/ZOT_AdminList.h"
#include "trovsrc/admin/ZOT_SpaceMonSave.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QTimerEvent>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The id is stored as a qulonglong in column 0 and narrowed here to the 32 bits the interface
// calls take. A row without that data would answer 0, so FillMonitorList sets it on each row it
// makes.
uint32_t SpaceMonitorsDlgRowId(const QTreeWidgetItem* row) {
    return static_cast<uint32_t>(row->data(0, Qt::UserRole).toULongLong());
}

// Copies the ids out of the selected rows, so a caller can go on working through them even if the
// rows are replaced meanwhile.
std::vector<uint32_t> SpaceMonitorsDlgSelectedIds(const ZOT_AdminList* list) {
    std::vector<uint32_t> ids;
    for (const QTreeWidgetItem* row : list->SelectedRows())
        ids.push_back(SpaceMonitorsDlgRowId(row));
    return ids;
}

QString SpaceMonitorsDlgSize(uint64_t bytes) {
    char text[260] = {};
    ZOT_FormatSize(bytes, text, sizeof(text));
    return QString::fromUtf8(text);
}

// One decimal and a spaced sign: 12.34 gives "12.3 %". The sign is passed as a character argument,
// which avoids escaping it in the format.
QString SpaceMonitorsDlgPercent(double percent) {
    char text[64] = {};
    snprintf(text, sizeof(text), "%.1f %c", percent, '%');
    return QString::fromUtf8(text);
}

// Sets the icon and the remembered number together. UpdateMonitorList compares a new status with
// that number to decide whether to redraw, so changing the icon elsewhere without it would leave a
// stale picture.
void SpaceMonitorsDlgSetRepStatus(QTreeWidgetItem* row, uint32_t repStatus) {
    row->setIcon(0, QIcon(ZOT_SpaceMonitorsDlg::GetRepStatusIcon(repStatus)));
    row->setData(1, Qt::UserRole, QVariant::fromValue<qulonglong>(repStatus));
}

// Columns 3 to 6 are Total, Used, Free and Free (%); the range must follow the column order given
// in the constructor.
void SpaceMonitorsDlgNoSizes(QTreeWidgetItem* row) {
    for (int column = 3; column <= 6; ++column)
        row->setText(column, "--");
}

} // namespace

ZOT_SpaceMonitorsDlg::ZOT_SpaceMonitorsDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                                           ZOT_ConfigObj* options, const char* configName,
                                           ZOT_SearchInterface* searchInterface, const char* hostName)
    : QDialog(parent, parent ? Qt::WindowMaximizeButtonHint : Qt::WindowMinMaxButtonsHint), m_config(config),
      m_link(searchInterface) {
    (void)user;
    (void)options;
    (void)configName;
    (void)hostName;
    setModal(true);
    setSizeGripEnabled(true);
    setWindowTitle("Disk Space Monitors");
    auto* main = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    // The same kind and text that Summarize gives for three zero counts, so the label is already
    // valid before the first fill.
    m_status->SetStatusString(7, "No Active Disk Space Monitors");
    main->addWidget(m_status);

    // The list passes its context menu event on to the dialog, which builds the menu.
    m_monitors =
        new ZOT_AdminList(this, "monitors", [this](QContextMenuEvent* event) { ShowContextMenu(event); });
    m_monitors->UseRowGradient();
    // The order is fixed by use: other methods address these columns by number, 0 for the icon and
    // id, 1 for the path and remembered status, 2 for the status text, 3 to 6 for the sizes.
    m_monitors->SetColumns({{"", 24},
                            {"Path", 100},
                            {"Status", 100},
                            {"Total", 90},
                            {"Used", 90},
                            {"Free", 90},
                            {"Free (%)", 90}});
    ZOT_ColumnFit::Fit(m_monitors, m_monitors->GivenWidths(), ZOT_FontScaled(this, 360));
    connect(m_monitors, &QTreeWidget::itemDoubleClicked, this, &ZOT_SpaceMonitorsDlg::ItemDoubleClicked);
    main->addWidget(m_monitors);

    QFrame* line = ZOT_MakeDialogLine(this);
    main->addWidget(line, 1);

    auto* buttons = new QHBoxLayout();
    QToolButton* add = ZOT_MakeDialogButton(this, "add", "Add", 60, ":/images/add_blue_16px.png");
    connect(add, &QToolButton::clicked, this, &ZOT_SpaceMonitorsDlg::AddMonitor);
    buttons->addWidget(add);
    QToolButton* edit = ZOT_MakeDialogButton(this, "edit", "Edit", 60, ":/images/options_16px.png");
    connect(edit, &QToolButton::clicked, this, &ZOT_SpaceMonitorsDlg::EditMonitor);
    buttons->addWidget(edit);
    QToolButton* del = ZOT_MakeDialogButton(this, "delete", "Delete", 68, ":/images/close_16px.png");
    connect(del, &QToolButton::clicked, this, &ZOT_SpaceMonitorsDlg::DeleteMonitor);
    buttons->addWidget(del);
    buttons->addStretch();
    QToolButton* enableAll = ZOT_MakeDialogButton(this, "enableAll", "Enable All", 68, nullptr);
    connect(enableAll, &QToolButton::clicked, this, &ZOT_SpaceMonitorsDlg::EnableAllMonitors);
    buttons->addWidget(enableAll);
    QToolButton* disableAll = ZOT_MakeDialogButton(this, "disableAll", "Disable All", 68, nullptr);
    connect(disableAll, &QToolButton::clicked, this, &ZOT_SpaceMonitorsDlg::DisableAllMonitors);
    buttons->addWidget(disableAll);
    buttons->addStretch();
    QToolButton* close = ZOT_MakeDialogButton(this, "close", "Close", 60, nullptr);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    main->addLayout(buttons);

    // Keyboard focus starts on Close, so a key pressed right after opening does not land on a
    // button that changes monitors.
    close->setFocus();
    setMinimumSize(ZOT_FontScaled(this, QSize(720, 380)));
    resize(minimumSize());
}

// Codes 4 and 5 are the same ones the list methods count as warnings and errors; a code not named
// here, such as the placeholder 10 in UpdateMonitorList, gets the idle icon.
const char* ZOT_SpaceMonitorsDlg::GetRepStatusIcon(uint32_t repStatus) {
    switch (repStatus) {
    case 1: return ":/images/ready_16px.png";
    case 4: return ":/images/warning_16px.png";
    case 5: return ":/images/error_16px.png";
    default: return ":/images/idle_16px.png";
    }
}

// The worst state wins and hides the others: 2 errors, 1 warning and 6 active give kind 5 with "2
// Disk Space Monitoring Errors". Only a count of exactly 1 drops the plural s, as in "1 Active
// Disk Space Monitor".
ZOT_SpaceMonitorsDlg::Summary ZOT_SpaceMonitorsDlg::Summarize(long errors, long warnings, long active) {
    const auto counted = [](long n, const char* what) {
        return QString("%1 %2%3").arg(n).arg(what).arg(n == 1 ? "" : "s");
    };
    if (errors > 0) return {5, counted(errors, "Disk Space Monitoring Error")};
    if (warnings > 0) return {4, counted(warnings, "Disk Space Monitoring Warning")};
    if (active > 0) return {3, counted(active, "Active Disk Space Monitor")};
    return {7, "No Active Disk Space Monitors"};
}

void ZOT_SpaceMonitorsDlg::ShowSummary(long errors, long warnings, long active) {
    const Summary summary = Summarize(errors, warnings, active);
    // Held in a named variable so that the pointer from constData stays valid through the call
    // below.
    const QByteArray text = summary.text.toUtf8();
    m_status->SetStatusString(summary.kind, text.constData());
}

// The timer starts only after a successful rebuild; on 0 no refresh is running and the caller can
// drop the dialog.
int ZOT_SpaceMonitorsDlg::FillDialog() {
    if (!FillMonitorList()) return 0;
    m_poll.Start(1000);
    return 1;
}

// Rebuilds all rows from the server's list. The view is cleared before the server is asked, so a
// failure answers 0 with an empty view, and row pointers taken before the call are dangling after
// it.
int ZOT_SpaceMonitorsDlg::FillMonitorList() {
    m_monitors->clear();
    ZOT_SearchInterface* searchInterface = m_link.Get();
    ZOT_SpaceMonList list;
    if (!searchInterface || !searchInterface->GetSpaceMonitorList(&list, 1)) {
        ZOT_REPORT(5, "Cannot get disk space monitor list");
        return 0;
    }
    long errors = 0, warnings = 0, active = 0;
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        const ZOT_SpaceMon* monitor = item->GetData();
        // Constructing the row with the view as parent appends it and gives the view ownership;
        // clear() deletes it.
        auto* row = new QTreeWidgetItem(m_monitors);
        SpaceMonitorsDlgSetRepStatus(row, monitor->GetRepStatus());
        row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(monitor->GetMonitorId()));
        row->setText(1, QString::fromUtf8(monitor->GetPath()));
        row->setText(2, QString::fromUtf8(monitor->GetStatusString()));
        // Sizes are shown only for status 1; a row in another state gets dashes in place of
        // numbers.
        if (monitor->GetStatus() == 1) {
            const uint64_t total = monitor->GetTotalDiskSpace(), freeBytes = monitor->GetFreeDiskSpace();
            row->setText(3, SpaceMonitorsDlgSize(total));
            // The sizes are unsigned, so a free size above the total would wrap to a huge number;
            // it shows 0 used instead. With total 500 and free 120 the used size is 380.
            row->setText(4, SpaceMonitorsDlgSize(total >= freeBytes ? total - freeBytes : 0));
            row->setText(5, SpaceMonitorsDlgSize(freeBytes));
            // A total of 0 has no meaningful percentage, so it shows dashes, as does a disabled
            // monitor.
            row->setText(6, !monitor->IsEnabled() || total == 0
                                ? QString("--")
                                : SpaceMonitorsDlgPercent(monitor->GetFreeSpacePercent()));
        } else {
            SpaceMonitorsDlgNoSizes(row);
        }
        if (monitor->GetRepStatus() == 5) ++errors;
        if (monitor->GetRepStatus() == 4) ++warnings;
        if (monitor->IsEnabled()) ++active;
    }
    ZOT_ColumnFit::Widen(m_monitors, ZOT_FontScaled(this, 360));
    ShowSummary(errors, warnings, active);
    return 1;
}

// Refreshes the existing rows from one status object that holds a field per monitor, named by its
// decimal id. Rows are neither added nor removed, which keeps selection and current row intact
// between ticks.
int ZOT_SpaceMonitorsDlg::UpdateMonitorList() {
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return 0;
    ZOT_ConfigObj* raw = nullptr;
    if (!searchInterface->GetSpaceMonitorsStatusObj(&raw)) {
        // The caller owns whatever the call put in raw, even when it failed; deleting a null
        // pointer does nothing.
        delete raw;
        // Closes the dialog only if the connection is gone; after another failure the rows stay as
        // they are and the next tick tries again.
        m_poll.CloseWhenLost();
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> status(raw);
    long errors = 0, warnings = 0, active = 0;
    bool newStatus = false;
    for (int i = 0; i < m_monitors->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_monitors->topLevelItem(i);
        char name[32] = {};
        // The id is the lookup key: monitor 17 is found under the field "17".
        snprintf(name, sizeof(name), "%lu", static_cast<unsigned long>(SpaceMonitorsDlgRowId(row)));
        ZOT_ConfigObj* monitor = nullptr;
        // A monitor the server did not report keeps its last texts and is left out of the counts.
        if (!status || !status->GetField(name, &monitor) || !monitor) continue;
        // 10 matches none of the codes tested below, so a value left at it counts as neither
        // error, warning nor active.
        uint32_t repStatus = 10, state = 10;
        monitor->GetField("RepStatus", &repStatus);
        monitor->GetField("Status", &state);
        // The status text is read and the icon rebuilt only when the code differs from the one
        // remembered in the row, which spares that work on most ticks.
        if (repStatus != static_cast<uint32_t>(row->data(1, Qt::UserRole).toULongLong())) {
            std::string text;
            monitor->GetField("RepString", &text);
            SpaceMonitorsDlgSetRepStatus(row, repStatus);
            row->setText(2, QString::fromStdString(text));
            newStatus = true;
        }
        if (state == 1) {
            uint64_t total = 0, freeBytes = 0;
            std::string percent;
            monitor->GetField("Total", &total);
            monitor->GetField("Free", &freeBytes);
            monitor->GetField("Percent", &percent);
            row->setText(3, SpaceMonitorsDlgSize(total));
            row->setText(4, SpaceMonitorsDlgSize(total >= freeBytes ? total - freeBytes : 0));
            row->setText(5, SpaceMonitorsDlgSize(freeBytes));
            // The percentage arrives as text; atof answers 0 for text that does not start with a
            // number, which shows as "0.0 %".
            row->setText(6, SpaceMonitorsDlgPercent(atof(percent.c_str())));
            ++active;
        } else {
            SpaceMonitorsDlgNoSizes(row);
        }
        // Counted outside the change test above, since the summary needs totals over the reported
        // rows and not just those that changed.
        if (repStatus == 5) ++errors;
        if (repStatus == 4) ++warnings;
    }
    // Only a new status text calls for wider columns here, so the widths are left alone on ticks
    // without one.
    if (newStatus) ZOT_ColumnFit::Widen(m_monitors, ZOT_FontScaled(this, 360));
    ShowSummary(errors, warnings, active);
    return 1;
}

void ZOT_SpaceMonitorsDlg::timerEvent(QTimerEvent* event) {
    // Other timers' events also arrive here, so the poll decides whether this one is its own.
    if (m_poll.IsTick(event)) UpdateMonitorList();
}

void ZOT_SpaceMonitorsDlg::ShowContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QIcon(":/images/plus_16px.png"), "Add Disk Space Monitor ...", this,
                   &ZOT_SpaceMonitorsDlg::AddMonitor);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/chart_16px.png"), "View Disk Space Monitor ...", this,
                   &ZOT_SpaceMonitorsDlg::ViewMonitor);
    menu.addAction(QIcon(":/images/options_16px.png"), "Edit Disk Space Monitor ...", this,
                   &ZOT_SpaceMonitorsDlg::EditMonitor);
    menu.addSeparator();
    menu.addAction("Enable Monitor", this, &ZOT_SpaceMonitorsDlg::EnableMonitor);
    menu.addAction("Disable Monitor", this, &ZOT_SpaceMonitorsDlg::DisableMonitor);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/close_16px.png"), "Delete Monitor", this, &ZOT_SpaceMonitorsDlg::DeleteMonitor);
    // exec blocks until the menu closes, and the chosen slot runs from within it; that is why the
    // menu can live on the stack.
    menu.exec(event->globalPos());
}

void ZOT_SpaceMonitorsDlg::ItemDoubleClicked(QTreeWidgetItem* item, int column) {
    (void)item;
    (void)column;
    // The clicked row has become the current one by now, and ViewMonitor works on the current row.
    ViewMonitor();
}

// The editor is filled from a default monitor and writes back into it only after OK; a failed
// fill, a cancel or a failed write-back ends here with nothing sent.
void ZOT_SpaceMonitorsDlg::AddMonitor() {
    ZOT_SpaceMon monitor;
    {
        ZOT_SpaceMonDlg editor(this, m_config);
        if (!editor.FillDialog(&monitor) || editor.exec() != QDialog::Accepted || !editor.UpdateMonitor(&monitor))
            return;
    }
    // Fetched after the editor has closed, because the connection may have changed while it was
    // open.
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    if (!searchInterface->AddSpaceMonitor(&monitor)) {
        m_poll.CloseWhenLost();
        return;
    }
    FillMonitorList();
}

// Needs only a current row, unlike EditMonitor. The chart changes nothing on the server, so no
// rebuild follows.
void ZOT_SpaceMonitorsDlg::ViewMonitor() {
    QTreeWidgetItem* row = m_monitors->currentItem();
    if (!row) return;
    const uint32_t id = SpaceMonitorsDlgRowId(row);
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    ZOT_SpaceMon monitor;
    if (!searchInterface->GetSpaceMonitor(id, 1, &monitor)) {
        MonitorNotRead();
        return;
    }
    ZOT_SpaceMonChartDlg chart(this, m_config, &monitor);
    if (chart.FillDialog()) chart.exec();
}

void ZOT_SpaceMonitorsDlg::MonitorNotRead() {
    // Checked first: the message and the new read below make sense only while the server still
    // answers.
    if (m_poll.CloseWhenLost()) return;
    // Deleted by another client since the list was read: said, and the list shows what is there now.
    ZOT_GuiPrompts::Get()->Information(
        this, "The disk space monitor cannot be read from the server (another client may have deleted it). "
              "The list is read again.");
    FillMonitorList();
}

void ZOT_SpaceMonitorsDlg::EditMonitor() {
    QTreeWidgetItem* row = m_monitors->currentItem();
    // In Qt the current row can be unselected, for instance after a Ctrl+click; editing then does
    // nothing, so that a row not highlighted is never opened.
    if (!row || !row->isSelected()) return;
    const uint32_t id = SpaceMonitorsDlgRowId(row);
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    ZOT_SpaceMon monitor;
    if (!searchInterface->GetSpaceMonitor(id, 0, &monitor)) {
        MonitorNotRead();
        return;
    }
    ZOT_SpaceMonDlg editor(this, m_config);
    // Saved while the editor is open, so that a refusal is said there and what was typed stays.
    bool lost = false;
    // Runs while exec is active, once per attempt to save. It captures the id by value, so it does
    // not depend on the row, and fetches the connection on each try. An empty why, as Save gives
    // for a null interface, is the sign of a lost connection; a filled one is a refusal the user
    // can read.
    editor.SetSaveStep([this, id, &lost](const ZOT_SpaceMon* edited, std::string* why) {
        if (ZOT_SpaceMonSave::Save(m_poll.Link(), id, edited, why)) return 1;
        lost = why->empty();
        return 0;
    });
    if (!editor.FillDialog(&monitor)) return;
    editor.exec();
    // The flag alone does not close the dialog: the poll has to confirm the loss, otherwise the
    // list is read again.
    if (lost && m_poll.CloseWhenLost()) return;
    // Saved or not, the list shows what the server holds now (a monitor deleted meanwhile goes).
    FillMonitorList();
}

// Works one id at a time. If ids 3, 5 and 8 are selected and 5 is refused, 3 stays changed on the
// server, 8 is not tried and the rebuild is skipped.
void ZOT_SpaceMonitorsDlg::SetSelectedEnabled(uint32_t enable) {
    const std::vector<uint32_t> ids = SpaceMonitorsDlgSelectedIds(m_monitors);
    if (ids.empty()) return;
    for (uint32_t id : ids) {
        // Fetched per id, so a connection lost midway ends the loop before the next call.
        ZOT_SearchInterface* searchInterface = m_poll.Link();
        if (!searchInterface) return;
        if (!searchInterface->EnableSpaceMonitor(id, enable)) {
            if (enable)
                ZOT_REPORT(5, "ZOT_SpaceMonitorsDlg::EnableMonitor: Cannot enable disk space monitor - %ld", long(id));
            else
                ZOT_REPORT(5, "ZOT_SpaceMonitorsDlg::DisableMonitor: Cannot disable disk space monitor - %ld",
                           long(id));
            m_poll.CloseWhenLost();
            return;
        }
    }
    FillMonitorList();
}

void ZOT_SpaceMonitorsDlg::EnableMonitor() {
    SetSelectedEnabled(1);
}

void ZOT_SpaceMonitorsDlg::DisableMonitor() {
    SetSelectedEnabled(0);
}

void ZOT_SpaceMonitorsDlg::EnableAllMonitors() {
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    uint32_t count = 0;
    // A refusal on a live connection still falls through to the rebuild, so the list shows what
    // the server holds.
    if (!searchInterface->EnableAllSpaceMonitors(1, &count) && m_poll.CloseWhenLost()) return;
    FillMonitorList();
}

void ZOT_SpaceMonitorsDlg::DisableAllMonitors() {
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    uint32_t count = 0;
    if (!searchInterface->EnableAllSpaceMonitors(0, &count) && m_poll.CloseWhenLost()) return;
    FillMonitorList();
}

void ZOT_SpaceMonitorsDlg::DeleteMonitor() {
    // Read before the question, so the answer applies to the rows that were selected when it was
    // asked.
    const std::vector<uint32_t> ids = SpaceMonitorsDlgSelectedIds(m_monitors);
    if (ids.empty()) return;
    if (ZOT_GuiPrompts::Get()->Question(this, "Are you sure you want to delete selected monitors?",
                                        ZOT_PROMPT_YES | ZOT_PROMPT_NO, 0) != ZOT_PROMPT_YES)
        return;
    for (uint32_t id : ids) {
        ZOT_SearchInterface* searchInterface = m_poll.Link();
        if (!searchInterface) return;
        // The first failure ends the loop; monitors deleted before it stay deleted.
        if (!searchInterface->DeleteSpaceMonitor(id)) {
            ZOT_REPORT(5, "ZOT_SpaceMonitorsDlg::DeleteMonitor: cannot delete disk space monitor - %ld", long(id));
            m_poll.CloseWhenLost();
            return;
        }
    }
    FillMonitorList();
}

// Ignores the selection, so the question is asked even when no row is selected. One server call
// does the work, and the list is rebuilt unless the connection is lost.
void ZOT_SpaceMonitorsDlg::DeleteAllMonitors() {
    if (ZOT_GuiPrompts::Get()->Question(this, "Are you sure you want to delete all monitors?",
                                        ZOT_PROMPT_YES | ZOT_PROMPT_NO, 0) != ZOT_PROMPT_YES)
        return;
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    if (!searchInterface->DeleteAllSpaceMonitors() && m_poll.CloseWhenLost()) return;
    FillMonitorList();
}
