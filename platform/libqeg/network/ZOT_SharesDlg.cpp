/*
 * Shows the shares found by a network enumeration as a list with check boxes and lets the user
 * search, open or export them. FillDialog builds one row per share from the manager's servers and
 * keeps the rows in m_items, which the counting, collecting and bulk check code walks. A changed
 * check box reaches ItemChanged, which writes the state into the share object and then refreshes
 * the status line and the buttons that need a selection. The constructor leaves the list empty, so
 * FillDialog has to run before shares appear.
 */
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/network/ZOT_SharesDlg.h"

#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/labels/ZOT_ToolButton.h"
#include "libqeg/network/ZOT_NetEnumDlg.h"
#include "libqeg/network/ZOT_NetEnumShareItem.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/network/ZOT_NetEnumManager.h"
#include "libqel/network/ZOT_NetEnumReporter.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>

ZOT_SharesView::ZOT_SharesView(ZOT_SharesDlg* dialog) : QTreeWidget(dialog), m_dialog(dialog) {}

// Goes through the virtual ShowContextMenu, so a derived dialog can replace the menu without
// touching the view.
void ZOT_SharesView::contextMenuEvent(QContextMenuEvent* event) {
    m_dialog->ShowContextMenu(event);
}

ZOT_SharesDlg::ZOT_SharesDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig,
                             ZOT_NetEnumManager* manager, const char* searchIcon, const char* searchText,
                             const char* searchToolTip)
    : QDialog(parent), m_config(config), m_userConfig(userConfig), m_manager(manager),
      m_searchText(QString::fromUtf8(searchToolTip && *searchToolTip ? searchToolTip : "Search Files ...")) {
    setObjectName("sharesDialog");
    setWindowTitle("Network Shares");
    setModal(true);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    layout->addWidget(m_status);
    m_view = new ZOT_SharesView(this);
    m_view->setObjectName("shares");
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setHeaderLabels(ZOT_NetEnumShareItem::Headers());
    // One width per column: a column added to ZOT_NetEnumShareItem needs a width here too, or the
    // loop reads past the array.
    const int widths[] = {40, 190, 100, 110, 86, 86, 84};
    for (int i = 0; i < ZOT_NetEnumShareItem::COLUMN_COUNT; ++i)
        m_view->header()->resizeSection(i, widths[i]);
    m_view->setIconSize(QSize(80, 14));
    layout->addWidget(m_view, 1);
    // itemChanged fires for changes made by code as well as by the user, which SelectAllShares and
    // UnselectAllShares rely on and FillDialog has to block.
    connect(m_view, &QTreeWidget::itemChanged, this, &ZOT_SharesDlg::ItemChanged);
    connect(m_view, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { DoSearchAction(); });
    QFrame* line = ZOT_MakeDialogLine(this);
    layout->addWidget(line);

    // Has to exist before the first AddControlButton call, which inserts into this row.
    m_buttons = new QHBoxLayout();
    layout->addLayout(m_buttons);
    ZOT_ToolButton* search =
        AddControlButton(searchIcon, searchText && *searchText ? searchText : "Search ...", 1);
    search->setObjectName("search");
    search->setToolTip(m_searchText);
    connect(search, &QToolButton::clicked, this, [this] { DoSearchAction(); });
    // Later control buttons stay left of this stretch: after the search button m_controlEnd is 1,
    // so the next one is inserted at index 1.
    m_buttons->addStretch(1);
    auto add = [&](const char* name, const char* text, const char* icon, int width, auto slot) {
        auto* button = new ZOT_ToolButton(this, text, icon);
        button->setObjectName(name);
        button->setMinimumWidth(width);
        m_buttons->addWidget(button);
        connect(button, &QToolButton::clicked, this, slot);
        return button;
    };
    add("selectAll", "Select All", ":/images/select_16px.png", 80, &ZOT_SharesDlg::SelectAllShares);
    add("unselectAll", "Unselect All", nullptr, 80, &ZOT_SharesDlg::UnselectAllShares);
    // Only the export button needs a selection here; UpdateStatusLine switches it along with the
    // control buttons.
    m_needSelection.push_back(
        add("export", "Export ...", ":/images/save_16px.png", 68, &ZOT_SharesDlg::ExportShareList));
    add("viewLog", "View Log", nullptr, 68, &ZOT_SharesDlg::ViewNetworkSearchLog);
    m_buttons->addStretch(1);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("close");
    close->setMinimumWidth(60);
    m_buttons->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    close->setFocus();
    resize(720, 360);
    setMinimumSize(720, 360);
}

ZOT_ToolButton* ZOT_SharesDlg::AddControlButton(const char* icon, const char* text, uint32_t flags) {
    auto* button = new ZOT_ToolButton(this, text, icon);
    button->setMinimumWidth(60);
    m_buttons->insertWidget(m_controlEnd++, button);
    if (flags & 1) {
        m_needSelection.push_back(button);
        // Set the state now, because UpdateStatusLine may not run again until a check box changes.
        button->setEnabled(CountSelected() > 0);
    }
    return button;
}

// Rebuilds the list from the manager. A null manager is allowed and gives an empty list with the
// status "0 Network Shares, No Selected Shares".
int ZOT_SharesDlg::FillDialog() {
    // Blocked so that cells set while a row is being built cannot run ItemChanged for a row that
    // is not yet in m_items.
    m_view->blockSignals(true);
    m_view->clear();
    // clear() on the view has deleted the rows, so the old pointers must go before anything walks
    // m_items.
    m_items.clear();
    if (m_manager) {
        for (auto* server = m_manager->GetServerList()->GetHead(); server; server = server->GetNext()) {
            if (!server->GetData()) continue;
            for (auto* share = server->GetData()->GetShareList()->GetHead(); share; share = share->GetNext())
                if (share->GetData())
                    m_items.push_back(new ZOT_NetEnumShareItem(m_view, server->GetData(), share->GetData()));
        }
    }
    m_view->blockSignals(false);
    UpdateStatusLine();
    return 1;
}

uint32_t ZOT_SharesDlg::CountSelected() const {
    uint32_t count = 0;
    for (const ZOT_NetEnumShareItem* item : m_items)
        if (item->IsChecked()) ++count;
    return count;
}

// Keeps the share object in step with its check box; changes in other columns carry no selection
// and are ignored.
void ZOT_SharesDlg::ItemChanged(QTreeWidgetItem* item, int column) {
    if (column != ZOT_NetEnumShareItem::CHECK) return;
    // The cast holds because FillDialog adds rows of this type only.
    auto* row = static_cast<ZOT_NetEnumShareItem*>(item);
    row->GetShare()->SetSelected(row->IsChecked());
    UpdateStatusLine();
}

// Recounts all rows on each call, so no running total can drift. With five shares and one checked
// the text is "5 Network Shares, 1 Selected Share".
void ZOT_SharesDlg::UpdateStatusLine() {
    const auto count = static_cast<uint32_t>(m_items.size());
    const uint32_t selected = CountSelected();
    const QString text = QString("%1 Network Share%2, %3 Selected Share%4")
                             .arg(count)
                             .arg(count == 1 ? "" : "s")
                             .arg(selected ? QString::number(selected) : QString("No"))
                             .arg(selected == 1 ? "" : "s");
    m_status->SetStatusString(selected ? 3 : 7, text.toUtf8().constData());
    for (ZOT_ToolButton* button : m_needSelection)
        button->setEnabled(selected > 0);
}

int ZOT_SharesDlg::GetSelectedShares(ZOT_List<uint32_t>* list) {
    if (!list) return 0;
    // position counts unchecked rows too: with the first and third of three rows checked, the data
    // are 0 and 2.
    uint32_t position = 0, taken = 0;
    for (const ZOT_NetEnumShareItem* item : m_items) {
        if (item->IsChecked()) {
            // A failed append ends with 0 and no message, and the entries added before it stay in
            // the caller's list.
            if (!list->AddItemToTail(position, item->GetShare()->GetSharePath())) return 0;
            ++taken;
        }
        ++position;
    }
    if (!taken) ZOT_GuiPrompts::Get()->Information(this, "Please, select one or more network shares.");
    return taken ? 1 : 0;
}

int ZOT_SharesDlg::GetSelectedShares(ZOT_List<ZOT_NetEnumShare*>* list) {
    if (!list) return 0;
    uint32_t taken = 0;
    for (const ZOT_NetEnumShareItem* item : m_items) {
        if (!item->IsChecked()) continue;
        if (!list->AddItemToTail(item->GetShare(), item->GetShare()->GetSharePath())) return 0;
        ++taken;
    }
    if (!taken) ZOT_GuiPrompts::Get()->Information(this, "Please, select one or more network shares.");
    return taken ? 1 : 0;
}

// The entries are offered whatever the selection is, so OpenShare and ExportShareList check it
// themselves.
void ZOT_SharesDlg::ShowContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QIcon(":/images/search_16px.png"), m_searchText, this, [this] { DoSearchAction(); });
    menu.addSeparator();
    menu.addAction(QIcon(":/images/folder_16px.png"), "Open Network Share ...", this,
                   &ZOT_SharesDlg::OpenShare);
    menu.addAction(QIcon(":/images/save_16px.png"), "Export Selected Shares ...", this,
                   &ZOT_SharesDlg::ExportShareList);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/profile_16px.png"), "View Network Search Log ...", this,
                   &ZOT_SharesDlg::ViewNetworkSearchLog);
    menu.exec(event->globalPos());
}

// Opens the highlighted row, not the checked ones; the check boxes play no part here.
void ZOT_SharesDlg::OpenShare() {
    auto* item = static_cast<ZOT_NetEnumShareItem*>(m_view->currentItem());
    // A row can stay current after it is deselected, so being current is not enough.
    if (!item || !item->isSelected()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a network share to open.");
        return;
    }
    // The desktop's file manager opens smb:// addresses; the path is already in its one form.
    const QString url = "smb:" + QString::fromUtf8(item->GetShare()->GetSharePath());
    if (!QDesktopServices::openUrl(QUrl(url)))
        ZOT_GuiPrompts::Get()->Warning(this, QString("Cannot open the network share %1.").arg(url.mid(4)));
}

// The selection is tested again because the context menu gets here even while the export button is
// disabled.
void ZOT_SharesDlg::ExportShareList() {
    if (!m_manager || !CountSelected()) {
        ZOT_GuiPrompts::Get()->Information(this, "Please, select one or more network shares.");
        return;
    }
    const QString path = ZOT_GuiPrompts::Get()->GetSaveFileName(
        this, "Export Selected Network Shares", QString(),
        "JSON Files (*.json);;CSV Files (*.csv);;Text Files (*.txt);;HTML Files (*.html);;PDF Files (*.pdf);;"
        "Excel Files (*.xlsx)");
    // An empty path means the user cancelled, which needs no message.
    if (path.isEmpty()) return;
    const struct {
        const char* suffix;
        uint32_t format;
    } formats[] = {{".json", QEL_FORMAT_JSON}, {".csv", QEL_FORMAT_CSV}, {".txt", QEL_FORMAT_TEXT},
                   {".html", QEL_FORMAT_HTML}, {".pdf", QEL_FORMAT_PDF}, {".xlsx", QEL_FORMAT_EXCEL}};
    // The file name alone picks the format, regardless of the filter chosen in the prompt. "a.CSV"
    // gives CSV, while "shares" matches no suffix and is written as JSON under just that name.
    uint32_t format = QEL_FORMAT_JSON;
    for (const auto& f : formats)
        if (path.endsWith(f.suffix, Qt::CaseInsensitive)) format = f.format;
    ZOT_NetEnumReporter reporter(m_config, m_userConfig);
    // The reporter gets the whole server list, so it depends on the selected flags that
    // ItemChanged stores in the shares.
    reporter.SetSelectedOnly(1);
    uint32_t error = 0;
    if (reporter.SaveShareList(m_manager->GetServerList(), format, path.toUtf8().constData(), &error))
        ZOT_GuiPrompts::Get()->Information(this, "Operation Successfully Completed");
    else
        ZOT_GuiPrompts::Get()->Critical(this, QString("Cannot save the network shares to %1 (%2).")
                                                  .arg(path)
                                                  .arg(QString::fromUtf8(strerror(static_cast<int>(error)))));
}

void ZOT_SharesDlg::ViewNetworkSearchLog() {
    ZOT_NetEnumDlg dialog(this, m_manager, 0, 0);
    dialog.UpdateDialog();
    dialog.exec();
}

// The share flags and the status line follow through itemChanged and ItemChanged; blocking the
// view's signals here would leave both behind.
void ZOT_SharesDlg::SelectAllShares() {
    for (ZOT_NetEnumShareItem* item : m_items)
        item->SetChecked(true);
}

void ZOT_SharesDlg::UnselectAllShares() {
    for (ZOT_NetEnumShareItem* item : m_items)
        item->SetChecked(false);
}
