/*
 * Edits a batch command through two views: the search commands with check boxes, and a tree of
 * servers with their shares below them. FillDialog copies the command into the widgets, where
 * changes stay until UpdateCommand writes them back. Accept first requires a checked command and a
 * server. With a save step set, it then updates the command, passes it to that step and hands the
 * outcome to ZOT_EndSaveStep; without one it just accepts the dialog and leaves the command as it
 * was.
 */
#include "trovsrc/admin/ZOT_BatchCommandDlg.h"

#include "libqeg/dialogs/ZOT_EntryDlg.h"
#include "libqeg/dialogs/ZOT_SaveStepEnd.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_BatchCommand.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <string>

namespace {

QTreeWidget* BatchCommandDlgView(QWidget* parent, const char* name, const char* header) {
    auto* view = new QTreeWidget(parent);
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    // Rows keep the order they were added in, which is also the order UpdateCommand writes them
    // back in.
    view->setSortingEnabled(false);
    view->setAllColumnsShowFocus(true);
    view->header()->setSectionsMovable(false);
    view->setHeaderLabels({header});
    return view;
}

} // namespace

// Builds the widgets only; both lists stay empty until FillDialog is called. The config, user,
// list and command are kept as plain pointers and are not deleted here, so they must stay valid
// while the dialog uses them.
ZOT_BatchCommandDlg::ZOT_BatchCommandDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                                         ZOT_List<uint32_t>* commandInfo, ZOT_BatchCommand* command,
                                         const char* title, const char* icon)
    : QDialog(parent), m_config(config), m_user(user), m_commandInfo(commandInfo), m_command(command) {
    setModal(true);
    setSizeGripEnabled(true);
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    if (icon) setWindowIcon(QIcon(icon));
    auto* main = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout();
    m_commands = BatchCommandDlgView(this, "commands", "Search Commands To Run");
    // Generated names differ at their end: cut in the middle, the whole name on hover.
    m_commands->setTextElideMode(Qt::ElideMiddle);
    lists->addWidget(m_commands, 1);
    auto* hostColumn = new QVBoxLayout();
    m_hosts = BatchCommandDlgView(this, "hosts", "Servers And Shares");
    // Turns the expand marks back on, which the helper switches off: servers have shares below
    // them.
    m_hosts->setRootIsDecorated(true);
    hostColumn->addWidget(m_hosts, 1);
    auto* hostButtons = new QHBoxLayout();
    QToolButton* addHost = ZOT_MakeDialogButton(this, "addHost", "Server", 60, ":/images/add_blue_16px.png");
    addHost->setToolTip("Add a server");
    connect(addHost, &QToolButton::clicked, this, &ZOT_BatchCommandDlg::AddHost);
    hostButtons->addWidget(addHost);
    QToolButton* addShare = ZOT_MakeDialogButton(this, "addShare", "Share", 60, ":/images/plus_16px.png");
    addShare->setToolTip("Add a share to the selected server");
    connect(addShare, &QToolButton::clicked, this, &ZOT_BatchCommandDlg::AddShare);
    hostButtons->addWidget(addShare);
    QToolButton* remove = ZOT_MakeDialogButton(this, "remove", "Remove", 60, ":/images/close_16px.png");
    connect(remove, &QToolButton::clicked, this, &ZOT_BatchCommandDlg::RemoveItem);
    hostButtons->addWidget(remove);
    hostButtons->addStretch();
    hostColumn->addLayout(hostButtons);
    lists->addLayout(hostColumn, 1);
    main->addLayout(lists, 1);

    auto* bottom = new QHBoxLayout();
    m_processMode = new QComboBox(this);
    m_processMode->setObjectName("processMode");
    m_processMode->setFixedHeight(24);
    // The row number is the stored process mode, 0 for a search per server and 1 for one per
    // share, so these two lines must keep their order.
    m_processMode->addItem("One Search Per Server");
    m_processMode->addItem("One Search Per Share");
    bottom->addWidget(m_processMode);
    bottom->addStretch();
    QToolButton* save = ZOT_MakeDialogButton(this, "save", "Save", 60, ":/images/save_16px.png");
    connect(save, &QToolButton::clicked, this, &ZOT_BatchCommandDlg::Accept);
    bottom->addWidget(save);
    QToolButton* cancel = ZOT_MakeDialogButton(this, "cancel", "Cancel", 60, nullptr);
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    main->addLayout(bottom);
    cancel->setFocus();
    resize(560, 320);
}

// Can be called again, since both views are cleared before they are filled. 0 when the command or
// the list of available commands is null.
int ZOT_BatchCommandDlg::FillDialog() {
    if (!m_command || !m_commandInfo) return 0;
    m_commands->clear();
    const QIcon icon(":/images/trovsr_16px.png");
    for (auto* item = m_commandInfo->GetHead(); item; item = item->GetNext()) {
        const uint32_t id = item->GetData();
        auto* row = new QTreeWidgetItem(m_commands);
        row->setIcon(0, icon);
        row->setText(0, QString::fromUtf8(item->GetName() ? item->GetName() : ""));
        row->setToolTip(0, row->text(0));
        // The id goes along with the row, because UpdateCommand needs it and the visible text is
        // only the name.
        row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(id));
        uint32_t chosen = 0;
        // Only whether the id is found decides the check mark; the value put into chosen is not
        // used.
        row->setCheckState(0,
                           m_command->GetCommandList()->GetItem(id, &chosen) ? Qt::Checked : Qt::Unchecked);
    }
    m_hosts->clear();
    for (auto* item = m_command->GetHostList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_BatchHost* host = item->GetData();
        auto* row = new QTreeWidgetItem(m_hosts, {QString::fromUtf8(host->GetHostName())});
        row->setIcon(0, QIcon(":/images/server_16px.png"));
        for (auto* share = host->GetShareList()->GetHead(); share; share = share->GetNext())
            if (share->GetName()) new QTreeWidgetItem(row, {QString::fromUtf8(share->GetName())});
        row->setExpanded(true);
    }
    // Any stored mode other than 1 is shown as the first row.
    m_processMode->setCurrentIndex(m_command->GetProcessMode() == 1 ? 1 : 0);
    return 1;
}

// Replaces the command's lists with what the widgets show. As the lists are cleared first, a 0
// leaves the command with just the entries added so far; the widgets are unchanged, and another
// call starts over from them.
int ZOT_BatchCommandDlg::UpdateCommand() {
    ZOT_List<uint32_t>* commands = m_command->GetCommandList();
    commands->Clear();
    for (int i = 0; i < m_commands->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_commands->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked) continue;
        const uint32_t id = static_cast<uint32_t>(row->data(0, Qt::UserRole).toULongLong());
        if (!commands->AddItemToTail(id, row->text(0).toUtf8().constData(), id)) return 0;
    }
    m_command->GetHostList()->ClearAll();
    for (int i = 0; i < m_hosts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_hosts->topLevelItem(i);
        // Held by the smart pointer, so that the returns on a share or host that could not be
        // added free it.
        auto host = std::make_unique<ZOT_BatchHost>();
        host->SetHostName(row->text(0).toUtf8().constData());
        for (int k = 0; k < row->childCount(); ++k)
            if (!host->GetShareList()->AddItemToTail(0, row->child(k)->text(0).toUtf8().constData()))
                return 0;
        if (!m_command->AddHost(host.get())) return 0;
        host.release(); // the command owns it now
    }
    // With no current row the index is -1, which the cast would turn into 4294967295; qMax makes
    // it 0.
    m_command->SetProcessMode(static_cast<uint32_t>(qMax(0, m_processMode->currentIndex())));
    return 1;
}

// The name as UTF-8 without surrounding blanks, so " srv1 " becomes "srv1". Empty when the entry
// was cancelled, could not be read or held only blanks; the callers take that as nothing to add
// and say nothing.
QByteArray ZOT_BatchCommandDlg::AskName(const char* title, const char* label) {
    ZOT_EntryDlg entry(this, title, 0);
    entry.AddEntry(label, "", 130);
    char name[260] = {};
    if (entry.exec() != QDialog::Accepted || !entry.GetData(0, name, sizeof(name))) return QByteArray();
    return QByteArray(name).trimmed();
}

void ZOT_BatchCommandDlg::AddHost() {
    const QByteArray name = AskName("Add Server", "Server Name:");
    if (name.isEmpty()) return;
    // The server refuses it on the save as well; said here, where it was typed.
    const std::string refusal = ZOT_BatchHost::HostRefusal(name.constData());
    if (!refusal.empty()) {
        ZOT_GuiPrompts::Get()->Information(this, refusal.c_str());
        return;
    }
    const QString text = QString::fromUtf8(name);
    for (int i = 0; i < m_hosts->topLevelItemCount(); ++i)
        if (m_hosts->topLevelItem(i)->text(0) == text) {
            ZOT_GuiPrompts::Get()->Information(this, "The server is in the list already.");
            return;
        }
    auto* row = new QTreeWidgetItem(m_hosts, {text});
    row->setIcon(0, QIcon(":/images/server_16px.png"));
    // The new server becomes the current row, so a share added next goes to it without another
    // click.
    m_hosts->setCurrentItem(row);
}

void ZOT_BatchCommandDlg::AddShare() {
    QTreeWidgetItem* row = m_hosts->currentItem();
    // With a share current, its server is meant, and the new share becomes a sibling of it.
    if (row && row->parent()) row = row->parent();
    if (!row) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a server to add a share to.");
        return;
    }
    const QByteArray name = AskName("Add Share", "Share Name:");
    if (name.isEmpty()) return;
    const std::string refusal = ZOT_BatchHost::ShareRefusal(name.constData());
    if (!refusal.empty()) {
        ZOT_GuiPrompts::Get()->Information(this, refusal.c_str());
        return;
    }
    new QTreeWidgetItem(row, {QString::fromUtf8(name)});
    row->setExpanded(true);
}

void ZOT_BatchCommandDlg::RemoveItem() {
    QTreeWidgetItem* row = m_hosts->currentItem();
    // The current row may be one that is no longer selected; nothing is removed then.
    if (!row || !row->isSelected()) return;
    // Deleting the item takes it out of the tree, and a server takes its shares with it.
    delete row;
}

// Runs when Save is clicked. A missing choice is reported and the dialog stays open with
// everything entered.
void ZOT_BatchCommandDlg::Accept() {
    bool anyCommand = false;
    for (int i = 0; i < m_commands->topLevelItemCount() && !anyCommand; ++i)
        anyCommand = m_commands->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (!anyCommand) {
        ZOT_GuiPrompts::Get()->Information(this, "Select at least one search command.");
        return;
    }
    if (m_hosts->topLevelItemCount() == 0) {
        ZOT_GuiPrompts::Get()->Information(this, "Add at least one server.");
        return;
    }
    // UpdateCommand is not called on this path.
    if (!m_saveStep) {
        accept();
        return;
    }
    std::string why;
    // The save step runs only after a complete update. If the update fails, why stays empty, and
    // ZOT_EndSaveStep gets the failure without a reason.
    const bool stored = UpdateCommand() && m_saveStep(m_command, &why);
    ZOT_EndSaveStep(this, stored, why);
}
