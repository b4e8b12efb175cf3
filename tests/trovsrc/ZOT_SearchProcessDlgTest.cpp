/*
 * Checks the dialog that follows one search command on a server: its texts, its buttons, its
 * polling and when it closes. A test scripts the status codes the command will report, starts the
 * command if it should already be running, then builds the dialog and calls FillDialog, which
 * makes a first status query. After that the dialog polls by itself or is stepped with
 * UpdateStatus. The test and the server share one model, so direct changes to a command are made
 * under its lock, and its call counts show what the dialog really sent.
 */
#include "trovsrc/window/ZOT_SearchProcessDlg.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StatefulSearchServer.h"
#include "common/WaitFor.h"
#include "libqeg/labels/ZOT_DataLabelEx.h"
#include "libqeg/labels/ZOT_StatusLabelEx.h"
#include "libqeg/labels/ZOT_StatusList.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace search_process_dlg_test {

using modal_driver::WaitUntil;

class SearchProcessDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = std::make_unique<StatefulSearchServer>();
        ASSERT_TRUE(m_server->Started());
        m_id = m_server->Model().AddNamedCommand("Documents");
        m_remote = m_server->ConnectAndLogin<ZOT_SearchInterface>();
        ASSERT_NE(m_remote, nullptr);
    }
    // The dialog gets plain pointers to the fixture's members, so a test must let go of it before
    // the fixture is torn down.
    std::unique_ptr<ZOT_SearchProcessDlg> Make(int closeOnCompletion = 1) {
        return std::make_unique<ZOT_SearchProcessDlg>(nullptr, &m_config, &m_user, &m_options, m_remote.get(), m_id,
                                                      closeOnCompletion, "Documents");
    }
    // Starts the command directly in the model, without the dialog or the connection. The lock is
    // held because the server works on the same model. Callers script the status codes first.
    void Start() {
        std::lock_guard<std::mutex> guard(m_server->Model().Lock());
        uint32_t task = 0;
        ASSERT_TRUE(m_server->Model().StartCommand(m_id, 1, 0, &task));
    }
    // Looks for a plain QWidget, so the same lookup serves the buttons and the speed box. A widget
    // that does not exist reads as disabled.
    static bool Enabled(QWidget* dialog, const char* name) {
        auto* button = dialog->findChild<QWidget*>(name);
        return button && button->isEnabled();
    }
    // Start, Pause, Stop, speed, Errors as a string of 0/1.
    static std::string Buttons(QWidget* dialog) {
        std::string s;
        // The order is fixed by this list. A running command gives "01110": Pause, Stop and speed
        // are enabled, Start and Errors are not.
        for (const char* name : {"start", "pause", "stop", "speed", "errors"})
            s += Enabled(dialog, name) ? '1' : '0';
        return s;
    }
    // Runs the dialog modally until it closes itself; after the shared patience it is closed and the test
    // fails.
    void RunUntilClosed(ZOT_SearchProcessDlg* dialog) {
        QTimer guard;
        guard.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            dialog->reject();
        });
        // exec() blocks, so the timer has to be running before it. The timeout fires inside the
        // dialog's own event loop, and reject() then makes exec() return.
        guard.start(test_wait::kPatience);
        dialog->exec();
        EXPECT_FALSE(timedOut) << "the dialog did not close by itself";
    }

    std::unique_ptr<StatefulSearchServer> m_server;
    // Declared after the server, so the connection is destroyed before the server it talks to.
    std::unique_ptr<ZOT_SearchInterface> m_remote;
    QEL_Config m_config;
    ZOT_ConfigObj m_options{"Options"};
    // Takes the addresses of the two members above and therefore has to follow them.
    ZOT_SearchConfigUser m_user{&m_config, &m_options};
    uint32_t m_id = 0;
};

TEST_F(SearchProcessDlgTest, NeverRunCommandOffersOnlyStart) {
    auto dialog = Make();
    ASSERT_EQ(dialog->FillDialog(), 1);
    EXPECT_TRUE(dialog->IsPolling());
    EXPECT_EQ(dialog->GetStatusLabel()->GetText(), "Press the 'Start' Button to Begin Search Operation");
    EXPECT_EQ(dialog->GetStatusLabel()->GetKind(), 0u);
    EXPECT_EQ(Buttons(dialog.get()), "10000");
    EXPECT_EQ(dialog->GetStatusList()->topLevelItemCount(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog->GetTotalLabel(i)->GetValueText(), "0");
    // Escape does not close it.
    dialog->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so visibility can be checked at once.
    QApplication::sendEvent(dialog.get(), &escape);
    EXPECT_TRUE(dialog->isVisible());
    // Start from the dialog starts the command on the server.
    m_server->Model().ScriptCommand(m_id, {11});
    // The script holds the single code 11, which the dialog shows as in progress, so the command
    // keeps running until Pause is pressed.
    modal_driver::Press(dialog.get(), "start");
    EXPECT_EQ(m_server->Model().Calls("StartCommand"), 1u);
    EXPECT_EQ(dialog->GetStatusLabel()->GetText(), "Please Wait, Search Operation In Progress ...");
    EXPECT_EQ(Buttons(dialog.get()), "01110");
    EXPECT_FALSE(modal_driver::Shot(dialog.get(), "trovsrc", "search-progress-running").empty());
    modal_driver::Press(dialog.get(), "pause");
    EXPECT_EQ(dialog->GetStatusLabel()->GetText(), "Press the 'Start' Button to Resume Search Operation");
    // Paused differs from running only in the first two places: Start is back, now to resume, and
    // Pause is off.
    EXPECT_EQ(Buttons(dialog.get()), "10110");
    EXPECT_FALSE(modal_driver::Shot(dialog.get(), "trovsrc", "search-progress-paused").empty());
}

TEST_F(SearchProcessDlgTest, StatusTextsButtonsAndKindsFollowTheServer) {
    struct Case {
        // The codes the command reports after its start. One code means it is already in that
        // state when the dialog first asks.
        std::vector<uint32_t> script;
        uint32_t results, errors;
        const char* text;
        uint32_t kind;
        // Errors is enabled in just the rows with a non-zero error count, 3 and 2. Start is
        // enabled in each row, while Pause, Stop and speed stay off.
        const char* buttons;
    } cases[] = {
        {{14}, 0, 0, "File Search Operation is Pending", 4, "10000"},
        {{0}, 0, 3, "File Search Operation Failed", 5, "10001"},
        {{22}, 5, 2, "File Search Operation Completed With Errors", 4, "10001"},
        {{17}, 5, 0, "File Search Operation Canceled", 4, "10000"},
        {{24}, 0, 0, "File Search Operation Aborted", 5, "10000"},
        {{1}, 0, 0, "File Search Operation Successfully Completed", 1, "10000"},
    };
    for (const Case& c : cases) {
        // The same command is scripted anew for each row. Script, start and dialog must come in
        // this order, because FillDialog shows the state it finds.
        m_server->Model().ScriptCommand(m_id, c.script, c.results, c.errors);
        Start();
        auto dialog = Make();
        ASSERT_EQ(dialog->FillDialog(), 1) << c.text;
        EXPECT_EQ(dialog->GetStatusLabel()->GetText(), c.text);
        EXPECT_EQ(dialog->GetStatusLabel()->GetKind(), c.kind) << c.text;
        EXPECT_EQ(Buttons(dialog.get()), c.buttons) << c.text;
    }
}

TEST_F(SearchProcessDlgTest, CompletionWithResultsClosesItselfUnlessTold) {
    for (int closeOnCompletion : {1, 0}) {
        // The command passes through 10 and 11 before it ends with 1, the code for successful
        // completion, and has 5 results.
        m_server->Model().ScriptCommand(m_id, {10, 11, 1}, 5);
        Start();
        auto dialog = Make(closeOnCompletion);
        ASSERT_EQ(dialog->FillDialog(), 1);
        if (closeOnCompletion) {
            // The dialog has to end its own exec() here, and it must have stopped polling by then.
            RunUntilClosed(dialog.get());
            EXPECT_FALSE(dialog->IsPolling());
        } else {
            dialog->show();
            ASSERT_TRUE(WaitUntil([&] {
                return dialog->GetStatusLabel()->GetText() == "File Search Operation Successfully Completed";
            }));
            // Several more polls: it stays.
            const uint32_t polls = m_server->Model().Calls("GetCommandStatusFull");
            ASSERT_TRUE(
                WaitUntil([&] { return m_server->Model().Calls("GetCommandStatusFull") >= polls + 3; }));
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(dialog->IsPolling());
            EXPECT_FALSE(modal_driver::Shot(dialog.get(), "trovsrc", "search-progress-finished").empty());
            dialog->close();
        }
    }
}

TEST_F(SearchProcessDlgTest, SpeedFromTheServerIsShownNotSentBack) {
    m_server->Model().ScriptCommand(m_id, {11});
    Start();
    auto dialog = Make();
    ASSERT_EQ(dialog->FillDialog(), 1);
    {
        // The block releases the lock before UpdateStatus, whose answer the server has to take
        // from this same model.
        std::lock_guard<std::mutex> guard(m_server->Model().Lock());
        ASSERT_TRUE(m_server->Model().SetCommandPerfMode(m_id, 2));
    }
    // Clears the counts, so the checks below see only the calls made from here on.
    m_server->Model().ResetCalls();
    ASSERT_EQ(dialog->UpdateStatus(), 1);
    EXPECT_EQ(dialog->GetSpeedCombo()->currentIndex(), 2);
    // Changing the index of a combo box in code emits the same signal as a user's choice. Zero
    // calls show that the dialog tells its own update apart.
    EXPECT_EQ(m_server->Model().Calls("SetCommandPerfMode"), 0u);
    // Outside an update the same change counts as a choice and is sent to the server once.
    dialog->GetSpeedCombo()->setCurrentIndex(1);
    EXPECT_EQ(m_server->Model().Calls("SetCommandPerfMode"), 1u);
    EXPECT_EQ(m_server->Model().LastPerfMode(m_id), 1u);
}

TEST_F(SearchProcessDlgTest, SilentServerShowsTheErrorBoxAndCloses) {
    m_server->Model().ScriptCommand(m_id, {11});
    Start();
    GuiPromptScript prompts;
    {
        auto dialog = Make();
        // The failure is limited to one call, so the second dialog below can be filled normally.
        m_server->Model().FailOperation("GetCommandStatusFull", 1);
        EXPECT_EQ(dialog->FillDialog(), 0);
        EXPECT_FALSE(dialog->IsPolling());
    }
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].title, "Error");
    EXPECT_EQ(prompts.GetAsked()[0].text, "Cannot communicate with Trovix server");
    // Failing while it runs: the box, then it closes.
    auto dialog = Make();
    ASSERT_EQ(dialog->FillDialog(), 1);
    m_server->Model().FailOperation("GetCommandStatusFull");
    RunUntilClosed(dialog.get());
    // Two boxes in total, one for each dialog, so the repeated failure while running does not pile
    // up further boxes.
    EXPECT_EQ(prompts.GetAsked().size(), 2u);
    m_server->Model().ClearFailures();
}

TEST_F(SearchProcessDlgTest, StatusRowsComeFromTheTaskLabels) {
    // No results and 4 errors; the error count is what brings up the "Errors" row.
    m_server->Model().ScriptCommand(m_id, {11}, 0, 4);
    Start();
    auto dialog = Make();
    ASSERT_EQ(dialog->FillDialog(), 1);
    ZOT_StatusList* list = dialog->GetStatusList();
    // The mask asks only for what the list shows: of the test server's bits, process time and errors.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Each row keeps its label bit in UserRole. The rows stand in ascending order of the bits,
    // 1024 (0x400) before 0x20000.
    EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::UserRole).toUInt(), 1024u);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Process Time");
    EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::UserRole).toUInt(), 0x20000u);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Errors");
}

TEST(SearchProcessDlgIcons, OnlyPlainPngNamesPickAResource) {
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"time_16px.png", ":/images/time_16px.png"},
        {"error-16.px.png", ":/images/error-16.px.png"},
        {"../secret.png", ":/images/ask_16px.png"},
        {"/etc/x.png", ":/images/ask_16px.png"},
        {"time_16px.svg", ":/images/ask_16px.png"},
        {".png", ":/images/ask_16px.png"},
        {"a b.png", ":/images/ask_16px.png"},
        {"", ":/images/ask_16px.png"},
        {nullptr, ":/images/ask_16px.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_SearchProcessDlg::GetStatusIconPath(c.name), c.path) << (c.name ? c.name : "null");
}

} // namespace search_process_dlg_test
