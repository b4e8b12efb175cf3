/*
 * Drives the client's main window against a search server model living in the test process, and
 * checks which calls a user action sends and what the user is shown. The fixture puts three
 * commands on the server, points the window's profile at it and waits until the list shows them. A
 * test queues its answers to modal dialogs before it triggers the window method, since that method
 * blocks while a dialog is up. Afterwards it compares the filtered call record with the dialogs,
 * prompts and log lines. The call record lives in the server model, so it is reset before the
 * action under test wherever earlier steps made calls.
 */
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StatefulSearchServer.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/ModalScript.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovix_cln_proc_test {

using cln_test::ClnConnection;
using cln_test::LogCapture;
using modal_driver::WaitUntil;
using modal_script::ModalScript;

class TrovixClnProc : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = std::make_unique<StatefulSearchServer>();
        ASSERT_TRUE(m_server->Started());
        // The ids are pushed in list order, so m_ids[i] belongs to row i of the command view.
        // Tests script a command by id and select it by row, and rely on this match.
        m_ids.push_back(m_server->Model().AddNamedCommand("Documents"));
        m_ids.push_back(m_server->Model().AddNamedCommand("Pictures"));
        m_ids.push_back(m_server->Model().AddNamedCommand("Music"));
        ClnConnection connection;
        connection.port = m_server->Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = StatefulSearchServer::kPassword;
        m_window.WriteProfile(connection);
        // Started without arguments, so the window takes its connection from the profile, which
        // therefore has to be written before.
        ASSERT_TRUE(m_window.Start({}, m_server->PinFile()));
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 3; }));
        // Login and the first listing have made calls by now. Clearing them lets Calls() start at
        // the test's own action.
        m_server->Model().ResetCalls();
    }
    // Server calls since the last reset that change or start commands, in order.
    std::vector<std::string> Calls() {
        // Whatever is not in this list is dropped silently, such as the GetCommandStatusFull
        // polls, whose number depends on timing and would spoil an exact comparison. A call that a
        // test is to expect or rule out has to be added here.
        static const char* kept[] = {"AddCommand",         "SetCommandObj",     "StartCommand",
                                     "PauseCommand",       "StopCommand",       "DeleteCommand",
                                     "GetCommandStatusEx", "GetCustomRulesObj", "SetCustomRulesObj",
                                     "GetCommandErrorsObj"};
        std::vector<std::string> calls;
        // Walks the record in order and keeps repeats, so three pauses come out as three entries.
        for (const std::string& name : m_server->Model().CallOrder())
            if (std::find_if(std::begin(kept), std::end(kept), [&](const char* k) { return name == k; }) !=
                std::end(kept))
                calls.push_back(name);
        return calls;
    }
    // Makes the first row given the current item and selects all of them. With {2, 0, 1} row 2 is
    // current; the order of the rest has no effect on the selection.
    void SelectRows(std::initializer_list<int> rows) {
        QTreeWidget* view = m_window->GetCommandView();
        view->clearSelection();
        bool first = true;
        for (int row : rows) {
            // Setting the current item can change the selection by itself, so it is done once,
            // before further rows are added.
            if (first) view->setCurrentItem(view->topLevelItem(row));
            view->topLevelItem(row)->setSelected(true);
            first = false;
        }
    }

    // Members are destroyed in reverse order, so the window goes down while the server it is
    // connected to still exists.
    std::unique_ptr<StatefulSearchServer> m_server;
    cln_test::ClnTestWindow m_window;
    std::vector<uint32_t> m_ids;
};

TEST_F(TrovixClnProc, SearchFilesAddsStoresStartsAndFollows) {
    GuiPromptScript prompts;
    ModalScript script;
    // Steps answer the dialogs in the order they open: first the editor, then the progress dialog.
    script.Then(modal_script::Accept);
    // A run without results leaves the progress dialog open until the user closes it.
    script.Then(modal_script::CloseCompletedSearch);
    script.Run([&] { m_window->SearchFiles(); });
    EXPECT_EQ(script.Shown(), (std::vector<std::string>{"ZOT_SearchDlg", "ZOT_SearchProcessDlg"}));
    // AddCommand creates the empty command, SetCommandObj fills it, and only then is it started
    // and its status read.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"AddCommand", "SetCommandObj", "StartCommand",
                                                 "GetCommandStatusEx"}));
    // The command stays under its generated name "<guess> (<date time>)".
    ASSERT_EQ(m_window->GetCommandView()->topLevelItemCount(), 4);
    // The three fixture commands hold rows 0 to 2, so the new one is row 3; column 1 carries the
    // name and column 0 the id as user data.
    const QString name = m_window->GetCommandView()->topLevelItem(3)->text(1);
    EXPECT_TRUE(name.contains(" (")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(")")) << name.toStdString();
    // Started at once, beside any search that runs.
    const uint32_t id = m_window->GetCommandView()->topLevelItem(3)->data(0, Qt::UserRole).toUInt();
    EXPECT_EQ(m_server->Model().LastStartMode(id), 1u);
    // Back at zero after both dialogs. A count left above it would keep the window's poll
    // suspended.
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

// A Search whose command the server did not store keeps the editor open with what was typed and says why
// in it; the empty command is taken back at once. The next Search stores and starts it; Cancel leaves the
// list as it was.
TEST_F(TrovixClnProc, SearchWhoseStoreFailsKeepsTheEditorAndLeavesNoEmptyCommand) {
    struct Case {
        const char* what;
        bool searchAgain; // else the editor is cancelled
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"cancelled", false, {"AddCommand", "SetCommandObj", "DeleteCommand"}},
        {"searched again",
         true,
         {"AddCommand", "SetCommandObj", "DeleteCommand", "AddCommand", "SetCommandObj", "StartCommand",
          "GetCommandStatusEx"}},
    };
    // Both cases run in one window: the cancelled round starts and ends with 3 rows, the second
    // starts with 3 and ends with 4. Hence the count is taken anew in each round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = m_window->GetCommandView()->topLevelItemCount();
        GuiPromptScript prompts;
        m_server->Model().ResetCalls();
        // One failure only: the first store is refused, and the store of a second Search goes
        // through.
        m_server->Model().FailOperation("SetCommandObj", 1);
        ModalScript script;
        script.Then([&](QWidget* editor) {
            EXPECT_TRUE(modal_driver::Fill(editor, "ruleValue", "*.ods"));
            EXPECT_TRUE(modal_driver::Fill(editor, "inputPath", "/srv/sheets"));
            modal_driver::Press(editor, "acceptButton");
            // An ASSERT inside the handler leaves just the handler; the test body after Run still
            // goes on.
            ASSERT_TRUE(editor->isVisible()) << "the editor closed on a failed Search";
            EXPECT_EQ(modal_driver::TextOf(editor, "ruleValue"), "*.ods");
            const QString said = modal_driver::TextOf(editor, "statusText");
            EXPECT_TRUE(said.startsWith("Not saved: ")) << said.toStdString();
            modal_driver::Shot(editor, "TrovixClnProc", "search-editor-after-a-failed-store");
            modal_driver::Press(editor, c.searchAgain ? "acceptButton" : "cancelButton");
            modal_script::LeaveOpenEditor(editor);
        });
        // Only the round that searches again gets a command started, so only there does a progress
        // dialog follow the editor.
        if (c.searchAgain) script.Then(modal_script::CloseCompletedSearch);
        script.Run([&] { m_window->SearchFiles(); });
        EXPECT_EQ(Calls(), c.calls);
        // The failure is told in the editor's status text, so no message box may come up beside
        // it.
        EXPECT_TRUE(prompts.GetAsked().empty());
        // Refreshed before counting, so that an empty command left on the server would show up as
        // an extra row.
        m_window->RefreshCommandView();
        ASSERT_EQ(m_window->GetCommandView()->topLevelItemCount(), before + (c.searchAgain ? 1 : 0));
        if (!c.searchAgain) continue;
        const QTreeWidgetItem* row = m_window->GetCommandView()->topLevelItem(before);
        // One stamp in the name, though it was made twice.
        EXPECT_EQ(row->text(1).count(" ("), 1) << row->text(1).toStdString();
        ZOT_SearchCommand stored;
        ASSERT_TRUE(m_window->GetInterface()->GetCommand(row->data(0, Qt::UserRole).toUInt(), &stored));
        // Two Searches from one editor must not enter the path or the rule twice, so both counts
        // have to be 1.
        ASSERT_EQ(stored.GetInputs()->Count(), 1u);
        EXPECT_STREQ(stored.GetInputs()->GetHead()->GetName(), "/srv/sheets");
        EXPECT_EQ(stored.GetSearchRules()->GetRuleCount(), 1u);
    }
}

TEST_F(TrovixClnProc, EditorCancelledMakesNoCallAtAll) {
    ModalScript script;
    script.Then(modal_script::Reject);
    script.Run([&] { m_window->SearchFiles(); });
    // AddCommand is sent by the editor's Search, not by opening it, so a cancel has nothing to
    // take back.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_window->GetCommandView()->topLevelItemCount(), 3);
}

// The result count decides, not the status alone: status 17 opens the results window with 3
// results and does not with 0. Status 22, scripted with one error, still opens it for its 2
// results.
TEST_F(TrovixClnProc, EndedSearchOpensResultsOnlyWithAReport) {
    struct Case {
        uint32_t status;
        uint32_t results;
        bool opens;
    } cases[] = {{17, 3, true}, {22, 2, true}, {1, 0, false}, {17, 0, false}};
    for (const Case& c : cases) {
        m_server->Model().ScriptCommand(m_ids[0], {c.status}, c.results, c.status == 22 ? 1 : 0);
        m_server->Model().ResetCalls();
        ModalScript script;
        // The progress dialog stays open after a stop, errors or no results, polling on: the user closes it.
        script.Then([this](QWidget* w) {
            // The dialog could be destroyed during the wait. The QPointer then turns null, which
            // ends the wait early and lets the check below report it instead of touching a dead
            // widget.
            const QPointer<QWidget> dialog(w);
            // Two polls beyond the present count prove that the dialog goes on polling: if 3 were
            // made so far, the wait ends at 5.
            const uint32_t polls = m_server->Model().Calls("GetCommandStatusFull");
            ASSERT_TRUE(WaitUntil(
                [&] { return !dialog || m_server->Model().Calls("GetCommandStatusFull") >= polls + 2; }));
            ASSERT_TRUE(dialog && dialog->isVisible()) << "the progress dialog closed by itself";
            modal_driver::Press(dialog, "close");
        });
        if (c.opens) script.Then(modal_script::Reject);
        SelectRows({0});
        script.Run([&] { EXPECT_EQ(m_window->StartSelectedCommands(0), 1); });
        const std::vector<std::string> calls = Calls();
        // The results window reads the custom rules when it opens, so this call in the record
        // marks its opening.
        const bool opened = std::find(calls.begin(), calls.end(), "GetCustomRulesObj") != calls.end();
        EXPECT_EQ(opened, c.opens) << c.status << "/" << c.results;
        EXPECT_EQ(script.Shown().size(), c.opens ? 2u : 1u) << c.status;
    }
}

// Documents starts, Pictures is refused and Music is never tried, which gives two start calls and
// a return of 0 although one command did start.
TEST_F(TrovixClnProc, StartSelectedStopsAtTheFirstFailurePauseGoesOn) {
    LogCapture log;
    // Pictures already runs, so a second start of it is refused.
    m_server->Model().ScriptCommand(m_ids[1], {11});
    {
        // Held for this one direct call into the model and released at the end of the block,
        // before the window sends its next request.
        std::lock_guard<std::mutex> guard(m_server->Model().Lock());
        uint32_t task = 0;
        ASSERT_TRUE(m_server->Model().StartCommand(m_ids[1], 1, 0, &task));
    }
    m_server->Model().ResetCalls();
    SelectRows({0, 1, 2});
    // A script without steps: no dialog is expected here.
    ModalScript none;
    none.Run([&] { EXPECT_EQ(m_window->StartSelectedCommands(1), 0); });
    EXPECT_EQ(Calls(), (std::vector<std::string>{"StartCommand", "StartCommand"}));
    EXPECT_EQ(log.Count("Cannot start command - Pictures"), 1u);
    // Pause: Documents now runs, Pictures runs, Music does not (its pause fails) — the loop goes on.
    m_server->Model().ScriptCommand(m_ids[0], {11});
    m_server->Model().ResetCalls();
    SelectRows({2, 0, 1});
    m_window->PauseCommand();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PauseCommand", "PauseCommand", "PauseCommand"}));
    EXPECT_EQ(log.Count("Cannot pause command - Music"), 1u);
    // Pictures went from the scripted 11 to 12, so its pause took effect in spite of the failure
    // for Music.
    EXPECT_EQ(m_server->Model().CommandStatus(m_ids[1]), 12u);
}

// With two commands started the record holds no GetCommandStatusEx, which a followed start would
// add.
TEST_F(TrovixClnProc, StartInParallelWithTwoOpensNoProgress) {
    SelectRows({0, 2});
    ModalScript none;
    none.Run([&] { EXPECT_EQ(m_window->StartSelectedCommands(1), 1); });
    EXPECT_EQ(Calls(), (std::vector<std::string>{"StartCommand", "StartCommand"}));
    EXPECT_TRUE(none.Shown().empty());
}

TEST_F(TrovixClnProc, DoubleClickOnIdleCommandOpensProgressWhoseStartStartsIt) {
    m_server->Model().ScriptCommand(m_ids[2], {11, 1}, 4);
    SelectRows({2});
    ModalScript script;
    // No press on close is needed here, unlike in a run without results: with 4 results the
    // progress dialog gives way to the results window, which the second step dismisses.
    script.Then([](QWidget* w) { modal_driver::Press(w, "start"); });
    script.Then(modal_script::Reject);
    script.Run([&] { m_window->CommandClicked(m_window->GetCommandView()->topLevelItem(2), 1); });
    const std::vector<std::string> calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StartCommand"), calls.end());
    // The results window opened (it reads the rules), and sent back no rules it did not change.
    EXPECT_EQ(calls.back(), "GetCustomRulesObj");
}

TEST_F(TrovixClnProc, ReportAndErrorsSayWhenThereIsNothing) {
    GuiPromptScript prompts;
    SelectRows({1});
    m_window->ViewCommandReport();
    // Selected anew, so the second action does not depend on what the first left selected.
    SelectRows({1});
    m_window->ViewCommandErrors();
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "No file search results to display.");
    EXPECT_EQ(prompts.GetAsked()[1].text, "No file search errors to display.");
}

TEST_F(TrovixClnProc, WithoutSelectionStartPauseStopAskForOne) {
    GuiPromptScript prompts;
    m_window->ClearSelection();
    // A tree widget keeps its current item apart from its selection, so both are cleared to leave
    // no command to fall back on.
    m_window->GetCommandView()->setCurrentItem(nullptr);
    EXPECT_EQ(m_window->StartSelectedCommands(0), 0);
    m_window->PauseCommand();
    m_window->StopCommand();
    ASSERT_EQ(prompts.GetAsked().size(), 3u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select one or more commands to start.");
    EXPECT_EQ(prompts.GetAsked()[1].text, "Select one or more commands to pause.");
    EXPECT_EQ(prompts.GetAsked()[2].text, "Select one or more commands to stop.");
    EXPECT_TRUE(Calls().empty());
}

} // namespace trovix_cln_proc_test
