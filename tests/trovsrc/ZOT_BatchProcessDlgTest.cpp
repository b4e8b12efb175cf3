#include "trovsrc/admin/ZOT_BatchProcessDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "trovsrc/AdminTestServer.h"

#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace modal_driver;

namespace batch_process_dlg_test {

class BatchProcessDlgTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(s.gui && s.other);
        const uint32_t logs = s.AddCommand("Logs");
        // One search command on three servers: three tasks per run.
        ZOT_BatchCommand command;
        command.GetCommandList()->AddItemToTail(logs, "Logs", logs);
        for (const char* name : {"alpha", "beta", "gamma"}) {
            auto* host = new ZOT_BatchHost();
            host->SetHostName(name);
            ASSERT_EQ(command.AddHost(host), 1);
        }
        ASSERT_EQ(s.other->AddBatchCommand("Audit", &command), 1);
    }
    static QTreeWidget* Tasks(QWidget* dialog) { return dialog->findChild<QTreeWidget*>("tasks"); }
    static QToolButton* Button(QWidget* dialog, const char* name) {
        return dialog->findChild<QToolButton*>(name);
    }
    // Status text and icon of every row.
    static std::vector<std::pair<QString, qint64>> Shown(QWidget* dialog) {
        std::vector<std::pair<QString, qint64>> rows;
        QTreeWidget* tasks = Tasks(dialog);
        for (int i = 0; i < tasks->topLevelItemCount(); ++i)
            rows.emplace_back(tasks->topLevelItem(i)->text(4), tasks->topLevelItem(i)->icon(0).cacheKey());
        return rows;
    }

    AdminTestServer s;
};

TEST_F(BatchProcessDlgTest, AnIdleCommandOffersStart) {
    ZOT_BatchProcessDlg dialog(nullptr, &s.config, &s.user, s.gui.get(), "Audit");
    ASSERT_EQ(dialog.FillDialog(), 1);
    EXPECT_EQ(dialog.windowTitle(), "Audit");
    auto* status = dialog.findChild<ZOT_StatusLabel*>("status");
    EXPECT_EQ(status->GetKind(), 7u);
    EXPECT_EQ(status->GetText(), "Press the 'Start' Button to Start Batch Command");
    EXPECT_TRUE(Button(&dialog, "start")->isEnabled());
    EXPECT_FALSE(Button(&dialog, "stop")->isEnabled());
    EXPECT_EQ(Tasks(&dialog)->topLevelItemCount(), 0);
}

// A new session rebuilds the rows; then each poll that sees a new tasks status refreshes only the
// status of the rows whose task changed, and a poll without one fetches no task list.
TEST_F(BatchProcessDlgTest, RowsRebuildPerSessionAndRefreshOnlyWhatChanged) {
    ZOT_BatchProcessDlg dialog(nullptr, &s.config, &s.user, s.gui.get(), "Audit");
    ASSERT_EQ(dialog.FillDialog(), 1);
    dialog.StartProcess();
    EXPECT_FALSE(Button(&dialog, "start")->isEnabled());
    s.Model().ResetCalls();
    // The test server lets one task finish per status poll, after answering it.
    ASSERT_EQ(dialog.UpdateStatus(), 1);
    EXPECT_EQ(s.Model().Calls("GetBatchCommandTasks"), 1u); // the rebuild
    QTreeWidget* tasks = Tasks(&dialog);
    ASSERT_EQ(tasks->topLevelItemCount(), 3);
    const char* hosts[] = {"alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tasks->topLevelItem(i)->text(1), hosts[i]);
        EXPECT_EQ(tasks->topLevelItem(i)->text(2), "Logs");
        EXPECT_EQ(tasks->topLevelItem(i)->text(3), "0");
    }
    EXPECT_EQ(tasks->topLevelItem(0)->text(4), "Completed");
    EXPECT_EQ(tasks->topLevelItem(1)->text(4), "Running");
    EXPECT_FALSE(Button(&dialog, "start")->isEnabled());
    EXPECT_TRUE(Button(&dialog, "stop")->isEnabled());
    EXPECT_EQ(dialog.findChild<QLabel*>("tasksCount")->text(), "Tasks: 3");

    // Task "beta" went 11 -> 1: only its row changes; a column the refresh does not own stays as it is.
    tasks->topLevelItem(2)->setText(1, "marked");
    const auto before = Shown(&dialog);
    ASSERT_EQ(dialog.UpdateStatus(), 1);
    EXPECT_EQ(s.Model().Calls("GetBatchCommandTasks"), 2u);
    const auto after = Shown(&dialog);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].first, "Completed");
    EXPECT_NE(after[1].second, before[1].second);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(tasks->topLevelItem(2)->text(1), "marked");

    // Poll until the run ends, then polls with an unchanged tasks status fetch nothing.
    for (int i = 0; i < 5 && dialog.findChild<ZOT_StatusLabel*>("status")->GetKind() != 1; ++i)
        ASSERT_EQ(dialog.UpdateStatus(), 1);
    EXPECT_EQ(dialog.findChild<ZOT_StatusLabel*>("status")->GetText(),
              "Batch Command Successfully Completed");
    EXPECT_EQ(Shown(&dialog)[2].first, "Completed");
    const uint32_t fetched = s.Model().Calls("GetBatchCommandTasks");
    ASSERT_EQ(dialog.UpdateStatus(), 1);
    ASSERT_EQ(dialog.UpdateStatus(), 1);
    EXPECT_EQ(s.Model().Calls("GetBatchCommandTasks"), fetched);
    EXPECT_TRUE(Button(&dialog, "start")->isEnabled());
    EXPECT_EQ(dialog.findChild<QLabel*>("readyCount")->text(), "Ready: 3");
}

TEST_F(BatchProcessDlgTest, StopDisablesStopUntilTheNextPoll) {
    ZOT_BatchProcessDlg dialog(nullptr, &s.config, &s.user, s.gui.get(), "Audit");
    ASSERT_EQ(dialog.FillDialog(), 1);
    dialog.StartProcess();
    ASSERT_EQ(dialog.UpdateStatus(), 1);
    ASSERT_TRUE(Button(&dialog, "stop")->isEnabled());
    dialog.StopProcess();
    EXPECT_FALSE(Button(&dialog, "stop")->isEnabled());
    ASSERT_EQ(dialog.UpdateStatus(), 1);
    EXPECT_EQ(dialog.findChild<ZOT_StatusLabel*>("status")->GetText(), "Batch Command Canceled");
    EXPECT_TRUE(Button(&dialog, "start")->isEnabled());
    EXPECT_EQ(Shown(&dialog)[2].first, "Canceled");
}

TEST_F(BatchProcessDlgTest, StatusTextsAndIcons) {
    struct Case {
        uint32_t status;
        const char* text;
        const char* icon;
    } cases[] = {
        {0, "Failed", ":/images/error_16px.png"},
        {1, "Completed", ":/images/ready_16px.png"},
        {10, "Idle", ":/images/idle_16px.png"},
        {11, "Running", ":/images/gar_16px.png"},
        {12, "INV", ":/images/errors_16px.png"},
        {14, "Pending", ":/images/idle_16px.png"},
        {17, "Canceled", ":/images/warning_16px.png"},
        {22, "Completed With Errors", ":/images/warning_16px.png"},
        {24, "Aborted", ":/images/error_16px.png"},
    };
    for (const Case& k : cases) {
        EXPECT_STREQ(ZOT_BatchProcessDlg::GetTaskStatusText(k.status), k.text) << k.status;
        EXPECT_STREQ(ZOT_BatchProcessDlg::GetTaskStatusIcon(k.status), k.icon) << k.status;
    }
}

// The run's dialog up and polling, the connection goes: the next poll closes it and says why.
void ExpectALossClosesTheDialog(AdminTestServer& s, AdminTestServer::Loss loss, const char* shotName) {
    ZOT_BatchProcessDlg dialog(nullptr, &s.config, &s.user, s.gui.get(), "Audit");
    ASSERT_EQ(dialog.FillDialog(), 1);
    dialog.StartProcess();
    GuiPromptScript prompts;
    std::string shot;
    bool closed = false;
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible() && BatchProcessDlgTest::Tasks(d)->topLevelItemCount() == 3; });
        if (shotName) shot = Shot(d, "trovsrc", shotName);
        s.Lose(loss);
        closed = WaitUntil([&] { return !d->isVisible(); });
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(closed);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "The connection to the server was lost.");
    if (shotName) {
        EXPECT_FALSE(shot.empty());
    }
}

TEST_F(BatchProcessDlgTest, AClosedLinkClosesTheDialogWithAMessage) {
    ExpectALossClosesTheDialog(s, AdminTestServer::Loss::kLinkClosed, "ZOT_BatchProcessDlg");
}

TEST_F(BatchProcessDlgTest, AServerThatWentAwayClosesTheDialogWithAMessage) {
    ExpectALossClosesTheDialog(s, AdminTestServer::Loss::kServerGone, nullptr);
}

// A call the server refuses closes the dialog too, but says nothing: the connection is still there.
TEST_F(BatchProcessDlgTest, ARefusedPollClosesWithoutAMessage) {
    ZOT_BatchProcessDlg dialog(nullptr, &s.config, &s.user, s.gui.get(), "Audit");
    ASSERT_EQ(dialog.FillDialog(), 1);
    GuiPromptScript prompts;
    bool closed = false;
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible(); });
        s.Model().FailOperation("GetBatchCommandStatus", 1);
        closed = WaitUntil([&] { return !d->isVisible(); });
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(prompts.GetAsked().empty());
}

// The batch deleted on the server while its view is open, as trovix does at the end of a normal run:
// the view says the batch ended and closes, and nothing goes to the message console.
TEST_F(BatchProcessDlgTest, ABatchDeletedOnTheServerIsSaidToHaveEnded) {
    ZOT_BatchProcessDlg dialog(nullptr, &s.config, &s.user, s.gui.get(), "Audit");
    ASSERT_EQ(dialog.FillDialog(), 1);
    GuiPromptScript prompts;
    ZOT_CaptureLogSink log;
    bool closed = false;
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible(); });
        EXPECT_EQ(s.other->DeleteBatchCommand("Audit"), 1);
        closed = WaitUntil([&] { return !d->isVisible(); });
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(closed);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "The batch command Audit has ended and is no longer on the server.");
    EXPECT_FALSE(log.Contains("Cannot get batch command status"));
}

} // namespace batch_process_dlg_test
