// Command management of the main window: add, edit, copy, rename, export, import, delete and move the
// server's search commands.
#include "trovsrc/network/ZOT_ServerPathChooser.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_FormText.h"
#include "libqeg/dialogs/ZOT_EntryDlg.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/xml/ZOT_XmlExporter.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrovg/editor/ZOT_SearchDlg.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"
#include "trovsrc/window/ZOT_ClnCallRunner.h"
#include "trovsrc/window/ZOT_CommandName.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <QStringList>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <vector>

namespace trovix_cln_commands {

// The name refusals stand here because several methods share them: the name dialog shows them as
// they are, AcceptTypedName sets two of them into a longer message, and ImportCommand reports
// kNameInvalid.
constexpr const char* kNameMissing = "Command name is missing";
constexpr const char* kNameTaken = "The specified command name already exists.\nEnter a unique command name.";
constexpr const char* kNameInvalid = "The specified command name contains one\nor more special characters: "
                                     "'\\/.:*?<>\"'.\n";
constexpr const char* kNameSame = "The new command name is identical to the old one.\nEnter a different "
                                  "command name.";
// Characters the entry dialog lets the user type into a name (more when the name shown is longer). It is
// read back with room for four bytes a character, so that a long name is refused, not cut.
constexpr uint32_t kNameChars = 130;
// Stands for "no id". FindUnfinished returns it when nothing is to be completed or deleted, and an
// UnfinishedCommand carries it when the add was cancelled before the server's id arrived.
constexpr uint32_t kNoCommand = 0xFFFFFFFFu;

} // namespace trovix_cln_commands

using namespace trovix_cln_commands;

// The current row counts only while it is also selected, because Qt keeps a current item after the
// selection is cleared. Either output may be null: export and delete use the call just to learn
// whether there is such a row.
int ZOT_TrovixCln::GetCurrentCommand(uint32_t* id, std::string* name) {
    QTreeWidgetItem* row = m_commandView->currentItem();
    if (!row || !row->isSelected()) return 0;
    bool ok = false;
    const uint32_t value = row->data(0, Qt::UserRole).toUInt(&ok);
    // A row whose id is no number would read as 0, so the flag, not the value, decides whether the
    // row is a command.
    if (!ok) return 0;
    if (id) *id = value;
    if (name) *name = row->data(1, COMMAND_NAME_ROLE).toByteArray().toStdString();
    return 1;
}

// Copies id and name out of the view in its row order, so the list stays usable when the view is
// refreshed later. Rows without a numeric id are left out.
std::vector<std::pair<uint32_t, std::string>> ZOT_TrovixCln::GetSelectedCommands() {
    std::vector<std::pair<uint32_t, std::string>> rows;
    for (QTreeWidgetItemIterator it(m_commandView, QTreeWidgetItemIterator::Selected); *it; ++it) {
        bool ok = false;
        const uint32_t id = (*it)->data(0, Qt::UserRole).toUInt(&ok);
        if (ok) rows.emplace_back(id, (*it)->data(1, COMMAND_NAME_ROLE).toByteArray().toStdString());
    }
    return rows;
}

// Returns 1 for a name the server reports as free, 0 when the user cancels or the entry cannot be
// made, and -1 when the server cannot be asked. After -1 *name holds the typed text although
// nobody checked it. oldName is null for a new command; proposed replaces it as the text shown,
// but not in the comparison.
int ZOT_TrovixCln::AskCommandName(const char* title, const char* label, const char* oldName,
                                  std::string* name, const char* proposed) {
    ZOT_EntryDlg dialog(this, title);
    // Shown in its one spelling, and the same spelling sent back stands for the name's own bytes.
    const std::string before = proposed ? proposed : oldName ? oldName : "";
    const std::string shown = ZOT_ShownName(before);
    // A shown name of 150 bytes raises the limit to 150 characters and the buffer to 601 bytes; a
    // short one gets 130 characters and 521 bytes. Counting bytes can only overestimate the
    // characters, so the name shown fits.
    const uint32_t chars = std::max<uint32_t>(kNameChars, static_cast<uint32_t>(shown.size()));
    const int index = dialog.AddEntry(label, shown.c_str(), chars);
    if (index < 0) return 0;
    std::vector<char> typed(4 * chars + 1);
    while (dialog.exec() == QDialog::Accepted) {
        // The dialog may run several rounds, and a shorter second answer must not end in the tail
        // of a longer first one.
        std::fill(typed.begin(), typed.end(), 0);
        if (!dialog.GetData(static_cast<uint32_t>(index), typed.data(), static_cast<uint32_t>(typed.size())) ||
            !typed[0]) {
            ZOT_GuiPrompts::Get()->Information(this, kNameMissing);
            continue;
        }
        const std::string taken = ZOT_FormTakeBackName(typed.data(), before);
        const char* text = taken.c_str();
        // Compared with oldName and not with the text first shown: after a failed rename the same
        // proposed name may be sent again unchanged.
        if (oldName && strcmp(text, oldName) == 0) {
            ZOT_GuiPrompts::Get()->Information(this, kNameSame);
            continue;
        }
        // A name the server could not store is refused before the server is asked about it.
        if (ZOT_CommandName::Check(text) == ZOT_COMMAND_NAME_INVALID) {
            ZOT_GuiPrompts::Get()->Information(this, kNameInvalid);
            continue;
        }
        *name = text; // kept by a caller that asks again after a failed call
        // The connection can go while the dialog is open, so the pointer is tested after the
        // user's answer and not just before the dialog.
        if (!m_interface) return -1;
        uint32_t status = 0, existingId = 0;
        if (!m_interface->IsCommandExists(text, &status, &existingId)) {
            ZOT_REPORT(5, "Cannot communicate with Trovix server");
            return -1;
        }
        // Status 1 means the name is in use, and every other value counts as free. Another client
        // can still take the name before the caller uses it, so the later add, copy or rename must
        // handle its own failure.
        if (status == 1) {
            ZOT_GuiPrompts::Get()->Information(this, kNameTaken);
            continue;
        }
        *name = text;
        return 1;
    }
    return 0;
}

// Decides whether a name typed in the editor replaces the current one. An empty or unchanged name
// gives 0 silently; a refused one gives 0 after a message. Neither stops the save: the caller goes
// on with the current name.
int ZOT_TrovixCln::AcceptTypedName(const std::string& typed, const std::string& current) {
    if (typed.empty() || typed == current) return 0;
    const char* refusal = nullptr;
    uint32_t status = 0, existingId = 0;
    // The local check comes first, so an invalid name costs no call to the server. The first
    // reason found is the one shown.
    if (ZOT_CommandName::Check(typed.c_str()) == ZOT_COMMAND_NAME_INVALID)
        refusal = kNameInvalid;
    else if (!m_interface || !m_interface->IsCommandExists(typed.c_str(), &status, &existingId))
        refusal = "The server could not be asked whether the name is free.";
    else if (status == 1)
        refusal = kNameTaken;
    if (!refusal) return 1;
    // All three texts go into one arg call, which fills the places in a single pass. With chained
    // calls, a "%2" typed inside the name would be taken for a place to fill.
    ZOT_GuiPrompts::Get()->Information(
        this,
        QString("The command name \"%1\" typed in the options is not used:\n%2\n\nThe command keeps the name "
                "\"%3\".")
            .arg(QString::fromStdString(typed), QString::fromUtf8(refusal), QString::fromStdString(current)));
    return 0;
}

// The server learns of the command at the first Save, not when the name is asked. Returns 1 only
// after a Save has stored name and content; presets may be null and otherwise supply the inputs
// the editor starts with.
int ZOT_TrovixCln::DoAddCommand(const ZOT_List<uint32_t>* presets) {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return 0;
    std::string name;
    if (AskCommandName("Add New File Search Command", "Command Name:", nullptr, &name) != 1) return 0;
    ZOT_SearchCommand command(&m_serverUser);
    command.SetName(name.c_str());
    if (presets)
        for (auto* item = presets->GetHead(); item; item = item->GetNext())
            command.AddInput(item->GetData(), item->GetName());
    int added = 0;
    // Remembers across several presses of Save a command that was added but not filled. It lives
    // outside the editor's block because the saver writes to it and the cleanup below reads it.
    UnfinishedCommand left;
    {
        ZOT_SearchDlg editor(this, &m_serverConfig, &m_serverUser, &m_options, &command, 1);
        ZOT_ServerPathChooser::Attach(editor.GetInputsWidget(), this);
        // A Save that did not store keeps the editor open with what was typed.
        editor.SetSaver([&] { return added = AddEditedCommand(&editor, &command, &name, &left); });
        // The result of exec alone is not enough: added tells whether the saver really stored the
        // command. Each of the three ways out may follow a half-finished add, hence the cleanup
        // before leaving.
        if (!editor.FillDialog() || editor.exec() != QDialog::Accepted || !added) {
            TakeBackOnLeave(&left);
            return 0;
        }
    }
    RefreshCommandView();
    return 1;
}

// Both tests look at what the last call left behind, so the answer holds only directly after the
// failed save. A 1 makes the saver in EditCommand keep the editor open.
int ZOT_TrovixCln::KeepsEditorOpen() {
    // A call the user cancelled is no answer of the server, and a save refused because another client
    // saved the command meanwhile can be mended: either way the editor stays with what was typed.
    return ZOT_ClnCallRunner::Get()->IsAfterCancel() ||
                   (m_interface && ZOT_EditRevision::IsChangedMeanwhile(m_interface->GetLastReason()))
               ? 1
               : 0;
}

// Runs at each Save of a new command. An accepted name is written back to *name, which matters for
// the next try: if "A" was asked, "B" typed and the store failed, the next Save finds "B" equal to
// the current name and does not refuse it as taken by its own unfinished command.
int ZOT_TrovixCln::AddEditedCommand(ZOT_SearchDlg* editor, ZOT_SearchCommand* command, std::string* name,
                                    UnfinishedCommand* left) {
    if (!ReadEditorConnected(editor, command)) return 0;
    // A name typed on the Options page replaces the one asked first, when the server can take it.
    if (AcceptTypedName(command->GetName(), *name)) *name = command->GetName();
    // Reading the editor may have put a refused name into the command, so the name that holds is
    // set again before storing.
    command->SetName(name->c_str());
    uint32_t id = 0;
    return StoreFromEditor(editor, command, *name, left, &id);
}

// The editor is read before the connection is tested, so a lost connection is reported in the
// editor and the typed content is already in the command.
int ZOT_TrovixCln::ReadEditorConnected(ZOT_SearchDlg* editor, ZOT_SearchCommand* command) {
    if (!editor->UpdateCommand(command)) return 0;
    if (IsConnected(0)) return 1;
    ShowNotSaved(editor, "the server is not connected");
    return 0;
}

int ZOT_TrovixCln::StoreFromEditor(ZOT_SearchDlg* editor, ZOT_SearchCommand* command, const std::string& name,
                                   UnfinishedCommand* left, uint32_t* id) {
    // A warning only: the command is stored whatever locations it includes.
    if (m_systemAccount && command->IncludesNetworkLocations()) WarnSystemAccount();
    QString why;
    if (StoreNewCommand(command, name, left, id, &why)) return 1;
    ShowNotSaved(editor, why);
    return 0;
}

// Storing takes two calls: AddCommand makes an empty command and SetCommand fills it. If "A" was
// added as 7 and filling it was cancelled, left keeps 7 and "A". The next Save under "A" fills 7
// without a second add; a Save under "B" first deletes 7 and then adds "B". Returns 1 with *id
// set, or 0 with the reason in *why.
int ZOT_TrovixCln::StoreNewCommand(ZOT_SearchCommand* command, const std::string& name,
                                   UnfinishedCommand* left, uint32_t* id, QString* why) {
    if (!m_interface) {
        *why = "the server is not connected";
        return 0;
    }
    uint32_t target = kNoCommand;
    if (left->pending && left->name == name) {
        // Added before without its content: completed now, when it still is the one under that name.
        if (!FindUnfinished(*left, &target)) {
            *why = CallFailure();
            return 0;
        }
        // The record is settled either way: target now holds the unfinished command, or that
        // command no longer exists and a normal add follows, for which TakeBack has nothing to do.
        left->pending = false;
    }
    if (target == kNoCommand) {
        // left has room for one command. One pending under another name must be gone before the
        // add, or a new failure would overwrite its record and leave it on the server for good.
        if (!TakeBack(left)) {
            *why = QString("the command \"%1\" added before without its content could not be taken back: %2")
                       .arg(QString::fromStdString(left->name), CallFailure());
            return 0;
        }
        // Other failures leave no record, since the server then gave no id and no call is still
        // under way.
        if (!m_interface->AddCommand(name.c_str(), &target)) {
            *why = CallFailure();
            // An add the user cancelled may still be made by the server: the next Save or the editor's end
            // looks for it.
            if (ZOT_ClnCallRunner::Get()->IsAfterCancel()) *left = {kNoCommand, name, true};
            return 0;
        }
    }
    if (!m_interface->SetCommand(target, command)) {
        *why = CallFailure();
        // An empty command left behind would run a search nobody defined. Right after a cancelled call
        // the connection is still busy with it: the next Save or the editor's end takes it back.
        *left = {target, name, true};
        // *why is filled before this, because the calls made here can replace the server's last
        // reason. The result is not needed: when the deletion fails, pending stays set and a later
        // call tries again.
        if (!ZOT_ClnCallRunner::Get()->IsAfterCancel()) TakeBack(left);
        return 0;
    }
    left->pending = false;
    *id = target;
    return 1;
}

// The return value tells whether the server answered, and *found whether the unfinished command is
// there. Returning 1 with kNoCommand is therefore a normal answer: nothing is left to complete or
// delete.
int ZOT_TrovixCln::FindUnfinished(const UnfinishedCommand& left, uint32_t* found) {
    *found = kNoCommand;
    uint32_t status = 0, existing = kNoCommand;
    if (!m_interface || !m_interface->IsCommandExists(left.name.c_str(), &status, &existing)) return 0;
    if (status != 1) return 1;
    // The name alone proves nothing when the id is known: another client may have deleted the
    // command and added its own under the same name. That one has another id and is left alone.
    if (left.id != kNoCommand) {
        if (existing == left.id) *found = existing;
        return 1;
    }
    // The id of a cancelled add never came: an empty command of its name is that add.
    ZOT_SearchCommand stored(&m_serverUser);
    if (!m_interface->GetCommand(existing, &stored)) return 0;
    // Both counts must be zero. A command with a single input or rule was given content by
    // someone, so it is neither filled nor deleted here.
    if (stored.GetInputs()->Count() == 0 && stored.GetSearchRules()->GetRuleCount() == 0) *found = existing;
    return 1;
}

// Returns 1 when nothing remains to be deleted, also when there was nothing pending or the command
// has gone already. On 0 pending stays set, so the call can be repeated.
int ZOT_TrovixCln::TakeBack(UnfinishedCommand* left) {
    if (!left->pending) return 1;
    uint32_t found = kNoCommand;
    if (!FindUnfinished(*left, &found)) return 0;
    if (found != kNoCommand && !m_interface->DeleteCommand(found)) return 0;
    left->pending = false;
    return 1;
}

// The last try, made when the editor ends without a stored command. If it fails, the view is
// refreshed so that the user can find the command the message asks him to delete.
void ZOT_TrovixCln::TakeBackOnLeave(UnfinishedCommand* left) {
    if (!left->pending || TakeBack(left)) return;
    ZOT_REPORT(5, "Cannot delete command - %s", left->name.c_str());
    RefreshCommandView();
    ZOT_GuiPrompts::Get()->Warning(
        this, QString("The command \"%1\" was added without its content and could not be taken back:\n%2\n\n"
                      "Delete it once the server answers again.")
                  .arg(QString::fromStdString(left->name), CallFailure()));
}

// The order matters. A cancelled call is named first, whatever reason an earlier call left; the
// interface is tested before its reason is read; an empty reason falls back to a general text.
QString ZOT_TrovixCln::CallFailure() const {
    if (ZOT_ClnCallRunner::Get()->IsAfterCancel()) return "the call to the server was cancelled";
    if (!m_interface) return "the server is not connected";
    if (m_interface->GetLastReason()[0]) return QString::fromUtf8(m_interface->GetLastReason());
    return "the server did not answer";
}

// The reason goes to the editor's own status line, so no box has to be closed before the user can
// correct the entry and save again.
void ZOT_TrovixCln::ShowNotSaved(ZOT_SearchDlg* editor, const QString& why) {
    editor->GetStatusLabel()->SetStatusString(5, ("Not saved: " + why).toUtf8().constData());
}

// Tries the numbers 2 to 99: with "Scan (2)" taken, "Scan" gives "Scan (3)". When the server does
// not answer or all are taken, the name comes back unchanged, so the result is a proposal and no
// proof that the name is free.
std::string ZOT_TrovixCln::ProposeFreeName(const std::string& name) {
    for (int n = 2; n < 100 && m_interface; ++n) {
        const std::string candidate = name + " (" + std::to_string(n) + ")";
        uint32_t status = 0, existing = kNoCommand;
        if (!m_interface->IsCommandExists(candidate.c_str(), &status, &existing)) break;
        if (status != 1) return candidate;
    }
    return name;
}

// The old selection is dropped first, so that just the wanted row ends up selected. With an
// unknown id the result is 0 and nothing stays selected.
int ZOT_TrovixCln::SelectCommand(uint32_t commandId) {
    m_commandView->clearSelection();
    m_commandView->clearFocus();
    for (QTreeWidgetItemIterator it(m_commandView); *it; ++it) {
        bool ok = false;
        // toUInt runs first and sets ok. Without the second test a row with no numeric id would
        // read as 0 and match a command with id 0.
        if ((*it)->data(0, Qt::UserRole).toUInt(&ok) != commandId || !ok) continue;
        (*it)->setSelected(true);
        // The row is made current as well as selected because GetCurrentCommand asks for both.
        m_commandView->setCurrentItem(*it);
        m_commandView->scrollToItem(*it, QAbstractItemView::EnsureVisible);
        m_commandView->setFocus();
        return 1;
    }
    return 0;
}

void ZOT_TrovixCln::AddCommand() {
    DoAddCommand(nullptr);
}

// Works on a copy fetched from the server just before the editor opens. The id identifies the
// command throughout; the name from the list serves for messages and as the name kept when a typed
// one is refused.
void ZOT_TrovixCln::EditCommand() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return;
    uint32_t id = 0;
    std::string name;
    if (!GetCurrentCommand(&id, &name)) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a command to edit.");
        return;
    }
    ZOT_SearchCommand command(&m_serverUser);
    if (!m_interface->GetCommand(id, &command)) return;
    int saved = 0;
    {
        ZOT_SearchDlg editor(this, &m_serverConfig, &m_serverUser, &m_options, &command, 1);
        ZOT_ServerPathChooser::Attach(editor.GetInputsWidget(), this);
        // The saver's answer decides whether the editor stays open, and false keeps it there. It
        // can be true after a failed save too, so saved is kept apart from it and tested once the
        // editor has ended.
        editor.SetSaver([&] {
            // Set when the status query or the store itself failed. A save the user broke off at
            // the restart question leaves it false, and the server is then not asked whether the
            // command still exists.
            bool refused = false;
            saved = SaveEditedCommand(&editor, &command, id, name, &refused);
            // KeepsEditorOpen reads the failed call's reason: it comes before any other call.
            return saved || (!KeepsEditorOpen() && !(refused && IsEditedCommandGone(&editor, id, name)));
        });
        if (!editor.FillDialog() || editor.exec() != QDialog::Accepted || !saved) return;
    }
    ClearSelection();
}

// Searches by id, so a command another client renamed still counts as present. A lost connection
// or a failed list gives 0, because neither shows that the command was deleted.
int ZOT_TrovixCln::IsEditedCommandGone(ZOT_SearchDlg* editor, uint32_t id, const std::string& name) {
    // The list answers only while the server does: a list without the id means the command is gone.
    ZOT_List<uint32_t> commands;
    if (!IsConnected(0) || !m_interface->GetCommandInfoList(&commands)) return 0;
    for (auto* item = commands.GetHead(); item; item = item->GetNext())
        if (item->GetData() == id) return 0;
    ZOT_GuiPrompts::Get()->Warning(
        editor, QString("The command \"%1\" was deleted on the server while you edited it, so your changes "
                        "cannot be saved. Press Cancel to close the editor; add the command again to keep "
                        "these settings.")
                    .arg(QString::fromStdString(name)));
    return 1;
}

// The steps run in a fixed order: status, question, editor, content, name, restart. Returns 1 when
// every step that was wanted succeeded. A 0 may also come from a failed rename or restart after
// the content was stored, so it does not mean that the server is unchanged.
int ZOT_TrovixCln::SaveEditedCommand(ZOT_SearchDlg* editor, ZOT_SearchCommand* command, uint32_t id,
                                     const std::string& name, bool* refused) {
    if (!IsConnected(0)) return 0;
    uint32_t status = 0, taskId = 0;
    if (!m_interface->GetCommandStatus(id, &status, &taskId)) {
        ZOT_REPORT(5, "Cannot get command status for - %s", name.c_str());
        if (refused) *refused = true;
        return 0;
    }
    int restart = 0;
    // Running (11) and paused (12) commands lead to the question; a pending one (14) is saved
    // without it.
    if (status == 11 || status == 12) {
        const uint32_t answer = ZOT_GuiPrompts::Get()->Question(
            this,
            "The command you have requested to save is active.\nWould you like to save and restart the "
            "command?",
            ZOT_PROMPT_YES | ZOT_PROMPT_NO | ZOT_PROMPT_CANCEL, ZOT_PROMPT_YES);
        if (answer == ZOT_PROMPT_CANCEL) return 0;
        // No still saves the content but neither stops nor starts the command.
        restart = answer == ZOT_PROMPT_YES;
    }
    // Read after the question, so that Cancel leaves the command object as it was.
    if (!editor->UpdateCommand(command)) return 0;
    // A name typed on the Options page renames the command (as Rename does), when it can.
    const std::string typed = command->GetName();
    const int rename = AcceptTypedName(typed, name);
    // The content is stored under the old name, and the new one goes through RenameCommand below.
    // A refused store thus leaves the name on the server unchanged too.
    command->SetName(name.c_str());
    if (m_systemAccount && command->IncludesNetworkLocations()) WarnSystemAccount();
    // Tested again because the question and the messages above may have stayed open for long, and
    // the connection can go meanwhile.
    if (!IsConnected(0)) return 0;
    if (!m_interface->SetCommand(id, command)) {
        if (refused) *refused = true;
        // The user has to see this reason, since the editor stays open after such a refusal and
        // would otherwise give no sign of it.
        if (ZOT_EditRevision::IsChangedMeanwhile(m_interface->GetLastReason()))
            ZOT_GuiPrompts::Get()->Warning(editor, QString::fromUtf8(m_interface->GetLastReason()));
        return 0;
    }
    if (rename && !m_interface->RenameCommand(id, typed.c_str())) {
        ZOT_REPORT(5, "Cannot rename command - %s", name.c_str());
        return 0;
    }
    if (rename) RefreshCommandView();
    if (restart) {
        // The start depends on a successful stop, so a command that could not be stopped is not
        // started a second time.
        uint32_t task = 0;
        if (!m_interface->StopCommand(id) || !m_interface->StartCommand(id, 1, 0, &task)) return 0;
    }
    return 1;
}

// Copy and rename differ in the server call and the texts alone: both need a selected command and
// a new name that is free.
void ZOT_TrovixCln::CopyOrRenameCommand(int copy) {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return;
    uint32_t id = 0;
    std::string oldName;
    if (!GetCurrentCommand(&id, &oldName)) {
        ZOT_GuiPrompts::Get()->Information(this,
                                           copy ? "Select a command to copy" : "Select a command to rename");
        return;
    }
    // A call that fails (the server stopped meanwhile) brings the box back with what was typed.
    std::string newName;
    for (;;) {
        // In the first round newName is empty and the old name is shown. After a failure the last
        // typed name is proposed, while the old name is still passed so that an unchanged name is
        // refused.
        const int asked = AskCommandName(copy ? "Copy Command" : "Rename Command", "New Command Name:",
                                         oldName.c_str(), &newName, newName.empty() ? nullptr : newName.c_str());
        if (asked == 0) return;
        uint32_t newId = 0;
        // A result of -1 also fills newName, but with a name the server did not confirm. It skips
        // the call and goes to the warning, and then the box is shown again.
        if (asked == 1 && m_interface &&
            (copy ? m_interface->CopyCommand(id, newName.c_str(), &newId)
                  : m_interface->RenameCommand(id, newName.c_str())))
            break;
        ZOT_REPORT(5, copy ? "Cannot copy command - %s" : "Cannot rename command - %s", oldName.c_str());
        ZOT_GuiPrompts::Get()->Warning(this, copy ? "The command could not be copied: the server did not take it."
                                                  : "The command could not be renamed: the server did not take it.");
    }
    RefreshCommandView();
}

void ZOT_TrovixCln::CopyCommand() {
    CopyOrRenameCommand(1);
}

void ZOT_TrovixCln::RenameCommand() {
    CopyOrRenameCommand(0);
}

// Returns 1 when the file is written, 0 after an error, and 2 when the user declines to replace a
// file. ExportCommand stops at 0 alone, so a declined file is passed over and the remaining ones
// are still exported.
int ZOT_TrovixCln::WriteCommandFile(ZOT_SearchCommand* command, const std::string& path) {
    ZOT_XmlExporter exporter(&m_serverConfig);
    if (!command->ExportXml(0, &exporter)) return 0;
    const std::string text = exporter.GetText();
    // The first round writes a new file and gives way if the path is taken. After a yes, the
    // second round opens and writes everything again and then replaces the file. The text is made
    // once, so both rounds write the same content.
    for (int replace = 0; replace < 2; ++replace) {
        ZOT_ReplaceFile out;
        if (!out.Open(path.c_str()) || !ZOT_WriteAll(out.GetFd(), text.data(), text.size())) {
            ZOT_REPORT(5, "ZOT_TrovixCln::ExportCommand: Cannot write - %s (%s)", path.c_str(),
                       strerror(errno));
            return 0;
        }
        // A new file only lands where nothing is; a file there (or the one a link there leads to) is
        // replaced only on the user's word.
        const uint32_t code = replace ? out.Commit() : out.CommitNew();
        if (code == 0) return 1;
        // In the second round the user has already agreed, so "exists" counts as an error like any
        // other and is not asked about again.
        if (code != EEXIST || replace) {
            ZOT_REPORT(5, "ZOT_TrovixCln::ExportCommand: Cannot write - %s (%s)", path.c_str(),
                       ZOT_GetErrorText(code).c_str());
            return 0;
        }
        const uint32_t answer =
            ZOT_GuiPrompts::Get()->Question(this,
                                            QString("The file %1 already exists.\nDo you want to replace it?")
                                                .arg(QString::fromUtf8(path.c_str())),
                                            ZOT_PROMPT_YES | ZOT_PROMPT_NO, ZOT_PROMPT_NO);
        if (answer != ZOT_PROMPT_YES) return 2;
    }
    return 0;
}

// Stops at the first command that cannot be fetched, named or written; files written before that
// stay. The completion message appears only after the whole list has been worked through.
void ZOT_TrovixCln::ExportCommand() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return;
    if (!GetCurrentCommand(nullptr, nullptr)) {
        ZOT_GuiPrompts::Get()->Information(this, "One or more commands to export.");
        return;
    }
    // Taken before the chooser opens: a poll meanwhile must not change what is exported.
    const std::vector<std::pair<uint32_t, std::string>> rows = GetSelectedCommands();
    char home[4096] = {};
    QString start = ZOT_GetUserDir(home, sizeof(home)) ? QString::fromUtf8(home) : QString("/");
    const QString folder =
        ZOT_GuiPrompts::Get()->GetExistingDirectory(this, "Select Destination Directory", start);
    if (folder.isEmpty()) return;
    const std::string dir = folder.toUtf8().toStdString();
    for (const auto& row : rows) {
        if (!IsConnected(0)) return;
        ZOT_SearchCommand command(&m_serverUser);
        if (!m_interface->GetCommand(row.first, &command)) return;
        char fileName[260] = {};
        // The file name comes from the command just fetched. The name copied from the list serves
        // for the report alone.
        if (!ZOT_CommandName::MakeExportFileName(command.GetName(), fileName, sizeof(fileName))) {
            ZOT_REPORT(5, "ZOT_TrovixCln::ExportCommand: No file name for command - %s", row.second.c_str());
            return;
        }
        char path[4096] = {};
        if (!ZOT_NormalizePath((dir + "/" + fileName).c_str(), path, sizeof(path), 0)) return;
        if (!WriteCommandFile(&command, path)) return;
    }
    ZOT_GuiPrompts::Get()->Information(this, "Export Successfully Completed");
    ClearSelection();
}

// A problem with one file, such as damaged XML, a duplicate or an invalid name, skips that file. A
// failed server call ends the import, and the commands stored before it remain.
void ZOT_TrovixCln::ImportCommand() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return;
    char home[4096] = {};
    QString start = ZOT_GetUserDir(home, sizeof(home)) ? QString::fromUtf8(home) : QString("/");
    const QStringList files =
        ZOT_GuiPrompts::Get()->GetOpenFileNames(this, "Import Commands", start, "*.xml");
    if (files.isEmpty()) return;
    long count = 0;
    for (const QString& file : files) {
        char path[4096] = {};
        if (!ZOT_NormalizePath(file.toUtf8().constData(), path, sizeof(path), 0)) {
            ZOT_REPORT(5, "Cannot load XML command file - %s", file.toUtf8().constData());
            continue;
        }
        // A fresh command per file: nothing of one file may leak into the next.
        ZOT_SearchCommand command(&m_serverUser);
        if (!command.ImportXml(&m_serverConfig, path)) {
            // One damaged file does not stop the others.
            ZOT_REPORT(5, "Cannot load XML command file - %s", path);
            continue;
        }
        if (!IsConnected(0)) return;
        const char* name = command.GetName();
        uint32_t status = 0, existingId = 0;
        if (!m_interface->IsCommandExists(name, &status, &existingId)) {
            ZOT_REPORT(5, "Unable to communicate with Trovix server.");
            return;
        }
        // Each file is stored before the next is checked, so of two chosen files with the same
        // command name the second is refused as a duplicate.
        if (status == 1) {
            ZOT_REPORT(5, "Duplicate command name - %s", name);
            continue;
        }
        // Only the result VALID passes here, while the two methods for typed names turn away just
        // INVALID. Those deal with an empty name before the check; here nothing has done so.
        if (ZOT_CommandName::Check(name) != ZOT_COMMAND_NAME_VALID) {
            ZOT_REPORT(5, "%s", kNameInvalid);
            continue;
        }
        uint32_t id = 0;
        if (!m_interface->AddCommand(name, &id)) {
            ZOT_REPORT(5, "Cannot add command - %s", name);
            return;
        }
        if (!m_interface->SetCommand(id, &command)) {
            ZOT_REPORT(5, "Cannot update command - %s", name);
            // As with a new command: no empty command stays behind.
            m_interface->DeleteCommand(id);
            return;
        }
        ++count;
    }
    // Counts the commands stored with their content. Skipped files are not included, so the
    // message can read "0 Commands Imported".
    ZOT_GuiPrompts::Get()->Information(
        this, QString::asprintf("%ld Command%s Imported", count, count == 1 ? "" : "s"));
    ClearSelection();
    RefreshCommandView();
}

void ZOT_TrovixCln::DeleteCommand() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return;
    if (!GetCurrentCommand(nullptr, nullptr)) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more commands to delete.");
        return;
    }
    // The rows are copied before the question is shown, so the commands deleted are the ones the
    // user was asked about, whatever happens to the view meanwhile.
    const std::vector<std::pair<uint32_t, std::string>> rows = GetSelectedCommands();
    const long count = static_cast<long>(rows.size());
    const uint32_t answer = ZOT_GuiPrompts::Get()->Question(
        this,
        QString::asprintf("Are you sure you want to delete %ld selected command%s?", count,
                          count == 1 ? "" : "s"),
        ZOT_PROMPT_OK | ZOT_PROMPT_CANCEL, ZOT_PROMPT_CANCEL);
    if (answer != ZOT_PROMPT_OK || !IsConnected(0)) return;
    // Goes row by row and ends at the first failed status query or deletion. Commands deleted up
    // to then stay deleted.
    for (const auto& row : rows) {
        uint32_t status = 0, taskId = 0;
        if (!m_interface->GetCommandStatus(row.first, &status, &taskId)) {
            ZOT_REPORT(5, "Cannot get command status for - %s", row.second.c_str());
            return;
        }
        // A running or paused command is stopped before it is deleted. The result of the stop is
        // not tested; the deletion that follows decides whether the row succeeded.
        if (status == 11 || status == 12) m_interface->StopCommand(row.first);
        if (!m_interface->DeleteCommand(row.first)) {
            ZOT_REPORT(5, "Cannot delete command - %s", row.second.c_str());
            return;
        }
    }
    RefreshCommandView();
}

void ZOT_TrovixCln::MoveCommand(int up) {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return;
    uint32_t id = 0;
    std::string name;
    if (!GetCurrentCommand(&id, &name)) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a command to move.");
        return;
    }
    if (!(up ? m_interface->MoveCommandUp(id) : m_interface->MoveCommandDown(id))) {
        ZOT_REPORT(5, "Cannot move command - %s", name.c_str());
        return;
    }
    RefreshCommandView();
    // The row has another place after the move, so it is found again by its id. With the selection
    // restored, the same command can be moved again at once.
    SelectCommand(id);
}

void ZOT_TrovixCln::MoveCommandUp() {
    MoveCommand(1);
}

void ZOT_TrovixCln::MoveCommandDown() {
    MoveCommand(0);
}
