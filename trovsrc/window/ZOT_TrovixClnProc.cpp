// The search road of the main window: a command made in the editor, started, followed in the progress
// dialog and shown in the results window; and starting, pausing, stopping and inspecting the commands
// of the list.
#include "trovsrc/network/ZOT_ServerPathChooser.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/dialogs/ZOT_ProcessLogDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrovg/editor/ZOT_SearchDlg.h"
#include "trovsrc/results/ZOT_CustomRulesEdit.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"
#include "trovsrc/window/ZOT_SearchProcessDlg.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace trovix_cln_proc {

// Callers put this in reportId before asking for a command's status, and every test compares
// against it, so a report id of 0 counts as a real one.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// A search ended with a report worth showing.
bool EndedWithReport(uint32_t status, uint32_t reportId, uint32_t results) {
    // All three conditions must hold: status 1 with a valid report id but 0 results gives false,
    // so no empty results window is opened.
    return (status == 1 || status == 17 || status == 22) && reportId != kNoId && results != 0;
}

// "<guess> (<date time>)", or a name typed on the editor's Options page in place of the guess.
std::string SearchCommandName(ZOT_SearchCommand* command) {
    char guessed[260] = {};
    // A typed name wins; the guess is made only when the command's name is empty.
    if (command->GetName()[0])
        snprintf(guessed, sizeof(guessed), "%s", command->GetName());
    else
        command->GuessCommandName(guessed, sizeof(guessed));
    char stamp[64] = {};
    ZOT_GetDateTimeStringEx(stamp, sizeof(stamp), "-", "");
    // The stamp is kept whole: the guessed part gives way when the name would not fit.
    char name[260] = {};
    // The 3 covers the space and the two brackets. With a 16-character stamp stampRoom is 19, so
    // at most 260 - 1 - 19 = 240 characters of the guess are kept, and 240 + 19 plus the
    // terminator fills the buffer exactly. The stamp is at most 63 characters, so the precision
    // never turns negative, which printf would treat as no limit.
    const int stampRoom = static_cast<int>(strlen(stamp)) + 3;
    snprintf(name, sizeof(name), "%.*s (%s)", static_cast<int>(sizeof(name)) - 1 - stampRoom, guessed, stamp);
    return name;
}

} // namespace trovix_cln_proc

using trovix_cln_proc::EndedWithReport;
using trovix_cln_proc::kNoId;
using trovix_cln_proc::SearchCommandName;

// Returns 1 once the search has been followed and its status read, whether or not results were
// shown; 0 covers a cancelled editor as well as a failed start or status read. Both callers take
// the update lock and test the connection first.
int ZOT_TrovixCln::RunEditedSearch(const ZOT_List<uint32_t>* presets, const char* caller) {
    ZOT_SearchCommand command(&m_serverUser);
    if (presets)
        for (auto* item = presets->GetHead(); item; item = item->GetNext())
            command.AddInput(item->GetData(), item->GetName());
    std::string name;
    uint32_t id = 0;
    UnfinishedCommand left;
    int stored = 0;
    {
        // The saver captures name, id, left and stored by reference, so they are declared outside
        // this block and outlive the editor. The block also destroys the editor before the
        // progress dialog opens.
        ZOT_SearchDlg editor(this, &m_serverConfig, &m_serverUser, &m_options, &command, 0);
        ZOT_ServerPathChooser::Attach(editor.GetInputsWidget(), this);
        // Stored while the editor is open: a Search that did not store keeps what was typed and says why.
        editor.SetSaver([&] {
            if (!ReadEditorConnected(&editor, &command)) return 0;
            name = SearchCommandName(&command);
            command.SetName(name.c_str());
            stored = StoreFromEditor(&editor, &command, name, &left, &id);
            if (!stored) ZOT_REPORT(5, "ZOT_TrovixCln::%s: Cannot add command - %s", caller, name.c_str());
            return stored;
        });
        // An accepted editor is not enough: id is used below only if the saver reported a stored
        // command. On every other way out, whatever StoreFromEditor noted in left is handed to
        // TakeBackOnLeave.
        if (!editor.FillDialog() || editor.exec() != QDialog::Accepted || !stored) {
            TakeBackOnLeave(&left);
            return 0;
        }
    }
    RefreshCommandView();
    uint32_t taskId = 0;
    // From here on the command stays stored: a failed start returns 0 without taking it back. Mode
    // 1 is the one StartInParallel uses.
    if (!m_interface->StartCommand(id, 1, 0, &taskId)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::%s: Cannot start command - %s", caller, name.c_str());
        return 0;
    }
    RunSearchProcess(id, name.c_str());
    uint32_t status = 0, lastTask = 0, reportId = kNoId, results = 0, errors = 0;
    // RunSearchProcess does not tell how the search ended, so the status is asked for afresh. The
    // connection is tested first because it may have been lost while the dialog was open.
    if (!IsConnected(0) ||
        !m_interface->GetCommandStatusEx(id, &status, &lastTask, &reportId, &results, &errors)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::%s: Cannot get command status for - %s", caller, name.c_str());
        return 0;
    }
    if (EndedWithReport(status, reportId, results)) ViewSearchResults(reportId);
    return 1;
}

// The lock spans the whole road, and RunSearchProcess, ViewSearchResults and LoadReport each take
// another on the same window, so these locks have to nest.
void ZOT_TrovixCln::SearchFiles() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return;
    RunEditedSearch(nullptr, "SearchFiles");
}

int ZOT_TrovixCln::DoNetworkSearch(const ZOT_List<uint32_t>* inputs) {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(0)) return 0;
    return RunEditedSearch(inputs, "DoNetworkSearch");
}

// Returns 1 even without a connection, so the result says nothing about the search; callers test
// the connection and read the status themselves.
int ZOT_TrovixCln::RunSearchProcess(uint32_t commandId, const char* title) {
    {
        ZOT_ClientUpdateLock lock(this);
        if (!IsConnected(0)) return 1;
        ZOT_SearchProcessDlg dialog(this, &m_config, &m_profile, &m_options, m_interface, commandId, 1,
                                    title);
        if (dialog.FillDialog()) dialog.exec();
    }
    // Dialog and inner lock are gone by now, though a caller's own lock may still be held.
    UpdateStatus();
    ClearSelection();
    return 1;
}

// Loads the report and the rules before opening the window, then stores the rules through the same
// rulesEdit object that read them. Returns 0 if any of these steps fails or the connection is
// lost.
int ZOT_TrovixCln::ViewSearchResults(uint32_t reportId) {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(0)) return 0;
    ZOT_SearchReport report(&m_serverConfig, &m_serverUser, &m_options);
    ZOT_SearchRuleSet rules(&m_serverUser);
    // Large reports come by the background job under a progress the user can cancel.
    if (!LoadReport(reportId, &report) || !IsConnected(0)) return 0;
    ZOT_CustomRulesEdit rulesEdit;
    if (!rulesEdit.Read(m_interface, &rules)) return 0;
    {
        ZOT_SearchResultsDlg dialog(this, &m_serverConfig, &m_serverUser, &m_options, &report, &rules);
        if (!dialog.FillDialog()) return 0;
        dialog.exec();
    }
    // Done before the connection test, so the column choice is kept even if the connection dropped
    // while the window was open.
    KeepSearchColumns(m_serverUser.GetSearchColumns());
    return IsConnected(0) && rulesEdit.Store(this, m_interface, &rules);
}

// Stops at the first command that cannot be started: if the second of three fails, the first stays
// started, the third is not tried, and the list is neither refreshed nor deselected.
int ZOT_TrovixCln::StartSelectedCommands(uint32_t startMode) {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return 0;
    if (!GetCurrentCommand(nullptr, nullptr)) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more commands to start.");
        return 0;
    }
    // A copy, since the rows are still needed after the list is refreshed and its selection
    // cleared.
    const auto rows = GetSelectedCommands();
    for (const auto& row : rows) {
        uint32_t taskId = 0;
        if (!m_interface->StartCommand(row.first, startMode, 0, &taskId)) {
            ZOT_REPORT(5, "Cannot start command - %s", row.second.c_str());
            return 0;
        }
    }
    RefreshCommandStatus();
    ClearSelection();
    // Only a lone command is followed in the progress dialog. A failed status read still returns
    // 1, because the start itself succeeded.
    if (rows.size() == 1) {
        const uint32_t id = rows[0].first;
        RunSearchProcess(id, rows[0].second.c_str());
        uint32_t status = 0, lastTask = 0, reportId = kNoId, results = 0, errors = 0;
        if (!IsConnected(0) ||
            !m_interface->GetCommandStatusEx(id, &status, &lastTask, &reportId, &results, &errors)) {
            ZOT_REPORT(5, "Cannot get command status for - %s", rows[0].second.c_str());
            return 1;
        }
        if (EndedWithReport(status, reportId, results)) ViewSearchResults(reportId);
    }
    return 1;
}

void ZOT_TrovixCln::StartCommand() {
    StartSelectedCommands(0);
}

void ZOT_TrovixCln::StartInParallel() {
    StartSelectedCommands(1);
}

// Unlike starting, a failure on one command is reported and the loop goes on with the rest, so the
// list is refreshed in either case.
void ZOT_TrovixCln::PauseOrStopSelected(int stop) {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return;
    if (!GetCurrentCommand(nullptr, nullptr)) {
        ZOT_GuiPrompts::Get()->Information(this, stop ? "Select one or more commands to stop."
                                                      : "Select one or more commands to pause.");
        return;
    }
    for (const auto& row : GetSelectedCommands()) {
        const int done = stop ? m_interface->StopCommand(row.first) : m_interface->PauseCommand(row.first);
        if (!done)
            ZOT_REPORT(5, stop ? "Cannot stop command - %s" : "Cannot pause command - %s",
                       row.second.c_str());
    }
    RefreshCommandStatus();
    ClearSelection();
}

void ZOT_TrovixCln::PauseCommand() {
    PauseOrStopSelected(0);
}

void ZOT_TrovixCln::StopCommand() {
    PauseOrStopSelected(1);
}

// The clicked item and column are ignored; the command comes from GetCurrentCommand.
void ZOT_TrovixCln::CommandClicked(QTreeWidgetItem*, int) {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return;
    uint32_t id = 0;
    std::string name;
    if (!GetCurrentCommand(&id, &name)) return;
    uint32_t status = 0, lastTask = 0, reportId = kNoId, results = 0, errors = 0;
    if (!m_interface->GetCommandStatusEx(id, &status, &lastTask, &reportId, &results, &errors)) {
        // A wait the user cancelled is no fault to report.
        if (m_interface && m_interface->GetStatusCode() != ZOT_NET_ERR_ABORTED)
            ZOT_REPORT(5, "Cannot get command status for - %s", name.c_str());
        return;
    }
    // Status 1 with 0 results opens the progress dialog, while status 17 with a report and 12
    // results goes straight to the results window.
    const bool follow = status == 0 || status == 10 || status == 11 || status == 12 || status == 14 ||
                        status == 24 || results == 0 || reportId == kNoId;
    if (follow) {
        RunSearchProcess(id, name.c_str());
        // Overwrites the values read before the dialog, so the test below judges the state the
        // command has now.
        if (!IsConnected(0) ||
            !m_interface->GetCommandStatusEx(id, &status, &lastTask, &reportId, &results, &errors)) {
            ZOT_REPORT(5, "Cannot get command status for - %s", name.c_str());
            return;
        }
    }
    if (EndedWithReport(status, reportId, results)) ViewSearchResults(reportId);
}

void ZOT_TrovixCln::ViewCommandReport() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return;
    uint32_t id = 0;
    std::string name;
    if (!GetCurrentCommand(&id, &name)) return;
    uint32_t status = 0, lastTask = 0, reportId = kNoId, results = 0, errors = 0;
    if (!m_interface->GetCommandStatusEx(id, &status, &lastTask, &reportId, &results, &errors)) {
        ZOT_REPORT(5, "Cannot get command status for - %s", name.c_str());
        return;
    }
    // The command's status is not tested here, unlike in EndedWithReport; LoadReport still checks
    // the report's own status and result count before loading.
    if (reportId != kNoId && results != 0)
        ViewSearchResults(reportId);
    else
        ZOT_GuiPrompts::Get()->Information(this, "No file search results to display.");
}

void ZOT_TrovixCln::ViewCommandErrors() {
    ZOT_ClientUpdateLock lock(this);
    ZOT_ProcessLog log(&m_serverConfig, &m_serverUser);
    if (!IsConnected(1)) return;
    uint32_t id = 0;
    std::string name;
    if (!GetCurrentCommand(&id, &name)) return;
    uint32_t status = 0, lastTask = 0, reportId = kNoId, results = 0, errors = 0;
    if (!m_interface->GetCommandStatusEx(id, &status, &lastTask, &reportId, &results, &errors)) {
        ZOT_REPORT(5, "Cannot get command status for - %s", name.c_str());
        return;
    }
    // The error count from the status call decides first, so the log is fetched only when there is
    // something in it.
    if (errors == 0) {
        ZOT_GuiPrompts::Get()->Information(this, "No file search errors to display.");
        return;
    }
    if (!m_interface->GetCommandErrors(id, &log)) {
        ZOT_REPORT(5, "Cannot get error log for command - %s", name.c_str());
        return;
    }
    // The dialog works on log through a pointer; log is declared earlier and so outlives it.
    ZOT_ProcessLogDlg dialog(this, &log);
    dialog.UpdateLogView();
    dialog.exec();
}
