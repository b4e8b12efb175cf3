/*
 * Shows the batch search commands of a server as rows and starts the work on them: adding,
 * editing, deleting and opening a run. The server holds the data and the rows are a snapshot, so
 * after a change UpdateCommandsView clears the list and reads the index again. A command is
 * addressed by its name, which the slots read back from column 1 of the row. Add and edit pass a
 * local ZOT_BatchCommand to ZOT_BatchCommandDlg and store it through a save step while that dialog
 * is still open. The connection can go away while a box or dialog is up, so the interface is taken
 * from m_link again afterwards instead of being kept.
 */
#include "trovsrc/admin/ZOT_BatchCommandsDlg.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/dialogs/ZOT_EntryDlg.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/window/ZOT_ColumnFit.h"
#include "libqeg/window/ZOT_FontScale.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/admin/ZOT_AdminList.h"
#include "trovsrc/admin/ZOT_BatchCommandDlg.h"
#include "trovsrc/admin/ZOT_BatchProcessDlg.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>

#include <iterator>
#include <memory>
#include <vector>

namespace {

// A text field of an index entry, at most 259 bytes.
QString BatchCommandsDlgField(const ZOT_ConfigObj* entry, const char* name) {
    // Zeroed first, so a field that GetField leaves unwritten shows as an empty cell and not as
    // stray bytes.
    char text[260] = {};
    entry->GetField(name, text, sizeof(text));
    return QString::fromUtf8(text);
}

} // namespace

// Builds the widgets only; the rows come with FillDialog. The widgets have this dialog as parent,
// so Qt deletes them with it.
ZOT_BatchCommandsDlg::ZOT_BatchCommandsDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                                           ZOT_SearchInterface* searchInterface)
    : QDialog(parent), m_config(config), m_user(user), m_link(searchInterface) {
    setModal(true);
    setSizeGripEnabled(true);
    setWindowTitle("Batch Search Commands");
    auto* main = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    m_status->SetStatusString(7, "No Batch Search Commands Configured");
    main->addWidget(m_status);

    m_commands =
        new ZOT_AdminList(this, "commands", [this](QContextMenuEvent* event) { ShowContextMenu(event); });
    // The column order is a contract: UpdateCommandsView writes the cells by index, and the slots
    // read column 1 back as the name they send to the server.
    m_commands->SetColumns({{"", 22},
                            {"Batch Search Command", 200},
                            {"Servers", 60},
                            {"Shares", 60},
                            {"Commands", 68},
                            {"Status", 60}});
    ZOT_ColumnFit::Fit(m_commands, m_commands->GivenWidths(), ZOT_FontScaled(this, 360));
    connect(m_commands, &QTreeWidget::itemDoubleClicked, this, &ZOT_BatchCommandsDlg::ItemClicked);
    main->addWidget(m_commands);

    QFrame* line = ZOT_MakeDialogLine(this);
    main->addWidget(line, 1);

    auto* buttons = new QHBoxLayout();
    QToolButton* add = ZOT_MakeDialogButton(this, "add", "Add", 60, ":/images/add_blue_16px.png");
    connect(add, &QToolButton::clicked, this, &ZOT_BatchCommandsDlg::AddCommand);
    buttons->addWidget(add);
    QToolButton* edit = ZOT_MakeDialogButton(this, "edit", "Edit", 60, ":/images/options_16px.png");
    connect(edit, &QToolButton::clicked, this, &ZOT_BatchCommandsDlg::EditCommand);
    buttons->addWidget(edit);
    QToolButton* del = ZOT_MakeDialogButton(this, "delete", "Delete", 68, ":/images/close_16px.png");
    connect(del, &QToolButton::clicked, this, &ZOT_BatchCommandsDlg::DeleteCommand);
    buttons->addWidget(del);
    buttons->addStretch();
    QToolButton* close = ZOT_MakeDialogButton(this, "close", "Close", 60, nullptr);
    // Close ends the dialog as accepted. Changes were stored when they were made, so nothing is
    // left to save or undo here.
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    main->addLayout(buttons);

    close->setFocus();
    setMinimumSize(ZOT_FontScaled(this, QSize(560, 280)));
    resize(minimumSize());
}

const char* ZOT_BatchCommandsDlg::GetStatusText(uint32_t status) {
    // A batch command's process status reads as its tasks' do.
    return ZOT_BatchProcessDlg::GetTaskStatusText(status);
}

// For steps the user starts. UpdateCommandsView calls m_link.Get() directly instead, so a rebuild
// without a connection writes a report and opens no box.
ZOT_SearchInterface* ZOT_BatchCommandsDlg::Link() {
    ZOT_SearchInterface* searchInterface = m_link.Get();
    if (!searchInterface) ZOT_AdminLink::ShowLost(this);
    return searchInterface;
}

// Call it after a failed request. With the connection still up it shows nothing and returns 0, and
// the report made by the caller is the only trace.
int ZOT_BatchCommandsDlg::ReportWhenLost() {
    if (!m_link.IsLost()) return 0;
    ZOT_AdminLink::ShowLost(this);
    return 1;
}

// A server without batch commands still counts as success: the result is 1 with no rows. Only a
// failed index request gives 0.
int ZOT_BatchCommandsDlg::FillDialog() {
    return UpdateCommandsView();
}

// Clearing comes first, so a failed request leaves no outdated rows to act on. It also drops the
// selection, and the user has to pick a row again after a rebuild.
int ZOT_BatchCommandsDlg::UpdateCommandsView() {
    m_commands->clear();
    ZOT_SearchInterface* searchInterface = m_link.Get();
    ZOT_ConfigObj* reply = nullptr;
    if (!searchInterface || !searchInterface->GetBatchCommandsIndex(&reply) || !reply) {
        ZOT_REPORT(5, "ZOT_BatchCommandsDlg::UpdateCommandsView: cannot get batch commands index");
        return 0;
    }
    // Takes ownership of the reply, which is freed on return. The rows hold copies of the texts,
    // so nothing in the view points into it.
    std::unique_ptr<ZOT_ConfigObj> index(reply);
    uint32_t count = 0;
    const QIcon icon(":/images/search_16px.png");
    for (ZOT_Field* field = index->GetHead(); field; field = field->GetNext()) {
        // The cast below holds only for config objects. Other fields are passed over and not
        // counted: one plain field and two entries give a count of 2.
        if (!field->IsConfigObj()) continue;
        auto* entry = static_cast<ZOT_ConfigObj*>(field);
        ++count;
        // The start value matches no known code, so an entry without a status reads "INV".
        // Starting from 0 would show it as "Failed".
        uint32_t status = 0xFFFFFFFF, id = 0xFFFFFFFF;
        entry->GetField("ProcessStatus", &status);
        entry->GetField("CommandId", &id);
        auto* row = new QTreeWidgetItem(m_commands);
        row->setIcon(0, icon);
        row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(id));
        row->setText(1, BatchCommandsDlgField(entry, "CommandName"));
        row->setText(2, BatchCommandsDlgField(entry, "HostCount"));
        row->setText(3, BatchCommandsDlgField(entry, "ShareCount"));
        row->setText(4, BatchCommandsDlgField(entry, "CommandCount"));
        row->setText(5, GetStatusText(status));
    }
    ZOT_ColumnFit::Widen(m_commands, ZOT_FontScaled(this, 360));
    if (count > 0) {
        // A count of 1 gives "1 Batch Search Command Configured", a count of 2 gives "2 Batch
        // Search Commands Configured".
        const QByteArray text =
            QString("%1 Batch Search Command%2 Configured").arg(count).arg(count == 1 ? "" : "s").toUtf8();
        m_status->SetStatusString(3, text.constData());
    } else {
        m_status->SetStatusString(0, "No Batch Search Commands Configured");
    }
    return 1;
}

// The menu opens whether or not a row is selected; the edit and delete slots check the selection
// themselves. The chosen slot runs inside exec, while the menu object still exists.
void ZOT_BatchCommandsDlg::ShowContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QIcon(":/images/options_16px.png"), "Edit Batch Command ...", this,
                   &ZOT_BatchCommandsDlg::EditCommand);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/close_16px.png"), "Delete Batch Command", this,
                   &ZOT_BatchCommandsDlg::DeleteCommand);
    menu.addAction("Delete All Batch Commands", this, &ZOT_BatchCommandsDlg::DeleteAllCommands);
    menu.exec(event->globalPos());
}

// Works from the current row and not from the arguments. The name is copied out of the row before
// the run's dialog opens, and the list is read again afterwards because a run can change the
// status or end with the command removed from the server.
void ZOT_BatchCommandsDlg::ItemClicked(QTreeWidgetItem* item, int column) {
    (void)item;
    (void)column;
    QTreeWidgetItem* row = m_commands->currentItem();
    if (!row || !row->isSelected()) return;
    ZOT_SearchInterface* searchInterface = Link();
    if (!searchInterface) return;
    const QByteArray name = row->text(1).toUtf8();
    {
        // The inner block destroys the run's dialog, and with it its polling timer, before the
        // list is rebuilt.
        ZOT_BatchProcessDlg process(this, m_config, m_user, searchInterface, name.constData());
        // Must come before FillDialog, which already makes the first request. The lambda may hold
        // this, since the run's dialog lives only within this call.
        process.SetInterfaceSource([this] { return m_link.Get(); });
        if (!process.FillDialog()) {
            // Until its timer runs, the run's dialog closes on a failure without a message, so a
            // lost connection has to be told from here.
            ReportWhenLost();
            return;
        }
        process.exec();
    }
    // Uses m_link.Get() and not Link(): the run's dialog has already told the user of a loss, and
    // Link() would bring a second box.
    if (m_link.Get()) UpdateCommandsView();
}

// The command and the command list are declared before the editor because it borrows both; they
// are destroyed after it.
void ZOT_BatchCommandsDlg::AddCommand() {
    ZOT_BatchCommand command;
    ZOT_List<uint32_t> commandInfo;
    char name[260] = {};
    {
        ZOT_EntryDlg entry(this, "Add Batch Search Command", 0);
        entry.AddEntry("Command Name:", "", 130);
        // An empty name is treated like a cancel and ends the step without a message.
        if (entry.exec() != QDialog::Accepted || !entry.GetData(0, name, sizeof(name)) || !name[0]) return;
    }
    ZOT_SearchInterface* searchInterface = Link();
    if (!searchInterface) return;
    // Asked before the editor opens, so that nobody fills it in for a name already taken. The name
    // can still be refused at the store, which the save step handles.
    uint32_t exists = 0;
    if (!searchInterface->IsBatchCommandExists(name, &exists)) {
        ZOT_REPORT(5, "Cannot communicate with Trovix Server");
        ReportWhenLost();
        return;
    }
    if (exists == 1) {
        ZOT_GuiPrompts::Get()->Information(this, "The specified batch command name already in use.");
        return;
    }
    // The editor leaves the name alone, so it has to be set here.
    command.SetCommandName(name);
    if (!searchInterface->GetCommandInfoList(&commandInfo)) {
        ZOT_REPORT(5, "ZOT_BatchCommandsDlg::AddCommand: cannot get command info list");
        ReportWhenLost();
        return;
    }
    ZOT_BatchCommandDlg editor(this, m_config, m_user, &commandInfo, &command, "Add Batch Search Command",
                               ":/images/search_16px.png");
    // Stored while the editor is open: a refusal with the server's reason leaves what was chosen there.
    editor.SetSaveStep([&](ZOT_BatchCommand* built, std::string* why) {
        // Taken again because the editor may have been open for long. When it is null, the user
        // has been told and why is still empty, so the editor closes.
        ZOT_SearchInterface* link = Link();
        if (!link) return 0;
        if (link->AddBatchCommand(name, built)) return 1;
        return RefusalOrLost(link, "ZOT_BatchCommandsDlg::AddCommand: Cannot add batch search command", why);
    });
    // Accepted means that the save step has already stored the command, so only the rebuild
    // remains.
    if (!editor.FillDialog() || editor.exec() != QDialog::Accepted) return;
    UpdateCommandsView();
}

int ZOT_BatchCommandsDlg::RefusalOrLost(ZOT_SearchInterface* link, const char* failure, std::string* why) {
    // The server's reason for a refusal (a definition read before another client's save, a share that is
    // no share) is the user's to act on in the editor; a failure without one is reported as before.
    const char* reason = link->GetLastReason();
    // A loss goes before a reason: even with a reason at hand, why stays untouched and the editor
    // closes, since another try there could not reach the server.
    if (!m_link.IsLost() && reason && reason[0]) {
        *why = reason;
        return 0;
    }
    // The text is passed as an argument and not as the format, so a percent sign in it does no
    // harm.
    ZOT_REPORT(5, "%s", failure);
    ReportWhenLost();
    return 0;
}

void ZOT_BatchCommandsDlg::EditCommand() {
    QTreeWidgetItem* row = m_commands->currentItem();
    // Current and selected are separate states in Qt: a row deselected with Ctrl and click stays
    // current, and must not be edited.
    if (!row || !row->isSelected()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a batch command to edit.");
        return;
    }
    const QByteArray name = row->text(1).toUtf8();
    ZOT_SearchInterface* searchInterface = Link();
    if (!searchInterface) return;
    ZOT_BatchCommand command;
    // The row holds only counts and texts, so the full definition is read from the server at this
    // point.
    if (!searchInterface->GetBatchCommand(name.constData(), &command)) {
        ZOT_REPORT(5, "ZOT_BatchCommandsDlg::GetCommand: cannot get batch command");
        ReportWhenLost();
        return;
    }
    ZOT_List<uint32_t> commandInfo;
    if (!searchInterface->GetCommandInfoList(&commandInfo)) {
        ZOT_REPORT(5, "ZOT_BatchCommandsDlg::EditCommand: cannot get command info list");
        ReportWhenLost();
        return;
    }
    ZOT_BatchCommandDlg editor(this, m_config, m_user, &commandInfo, &command, "Edit Batch Search Command",
                               ":/images/search_16px.png");
    // Stored while the editor is open: saved by another client since it was read, the server's words say so
    // and the editor keeps what was chosen (as the job editor does).
    editor.SetSaveStep([&](ZOT_BatchCommand* built, std::string* why) {
        ZOT_SearchInterface* link = Link();
        if (!link) return 0;
        if (link->SetBatchCommand(name.constData(), built)) return 1;
        return RefusalOrLost(link, "ZOT_BatchCommandsDlg::EditCommand: Cannot set batch search command", why);
    });
    if (!editor.FillDialog()) return;
    editor.exec();
    // Runs after a cancel too, which also brings in what other clients have changed meanwhile.
    UpdateCommandsView();
}

// Editing takes the current row, deleting takes the whole selection. The current row is checked
// only to find out whether there is something to delete.
void ZOT_BatchCommandsDlg::DeleteCommand() {
    QTreeWidgetItem* current = m_commands->currentItem();
    if (!current || !current->isSelected()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a batch command to delete.");
        return;
    }
    // Names first: the rows are not touched until every call is made.
    std::vector<QByteArray> names;
    for (const QTreeWidgetItem* row : m_commands->SelectedRows())
        names.push_back(row->text(1).toUtf8());
    // A delete asks first, as a job's does.
    const QString question =
        names.size() == 1 ? QString("Delete the batch search command \"%1\"?").arg(QString::fromUtf8(names[0]))
                          : QString("Delete the %1 selected batch search commands?").arg(names.size());
    // The interface is fetched after this box, because the connection can go while the question
    // waits for an answer.
    if (ZOT_GuiPrompts::Get()->Question(this, question) != ZOT_PROMPT_YES) return;
    ZOT_SearchInterface* searchInterface = Link();
    if (!searchInterface) return;
    // Stops at the first failure: if the second of three names fails, the third is not tried.
    for (const QByteArray& name : names) {
        if (!searchInterface->DeleteBatchCommand(name.constData())) {
            ZOT_REPORT(5, "ZOT_BatchCommandsDlg::DeleteCommand: cannot delete batch command");
            ReportWhenLost();
            return;
        }
    }
    UpdateCommandsView();
}

// Ignores the selection and sends no names, so the server and not the rows shown decides what is
// deleted.
void ZOT_BatchCommandsDlg::DeleteAllCommands() {
    if (ZOT_GuiPrompts::Get()->Question(this, "Delete all batch search commands?") != ZOT_PROMPT_YES) return;
    ZOT_SearchInterface* searchInterface = Link();
    if (!searchInterface) return;
    if (!searchInterface->DeleteAllBatchCommands()) {
        ZOT_REPORT(5, "ZOT_BatchCommandsDlg::DeleteAllCommands: cannot delete batch commands");
        ReportWhenLost();
        return;
    }
    UpdateCommandsView();
}
