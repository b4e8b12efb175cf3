/*
 * Drives the shares dialog over a faked enumeration and a test server whose calls are counted. A
 * test first chooses shares in the manager, then builds the dialog on that manager, calls
 * FillDialog and invokes the menu actions directly. Search, batch and add command pass the chosen
 * shares to handlers, which the fixture records as text. The custom batch instead runs through two
 * modal dialogs and stores a batch on the server, which the tests read back or count.
 */
#include "trovsrc/network/ZOT_SearchSharesDlg.h"

#include "common/FakeNetEnumBackend.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/network/ZOT_NetEnumServer.h"
#include "libqel/network/ZOT_NetEnumShare.h"
#include "trovsrc/AdminTestServer.h"
#include "trovsrc/ClnTestWindow.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace search_shares_dlg_test {

using modal_driver::Press;
using modal_driver::WhenModal;
using test_netenum::FakeNetEnumBackend;
using test_netenum::RunFakeEnumeration;

class SearchSharesDlgTest : public ::testing::Test {
public:
    // A fatal failure here keeps the test body from running, so the tests use s.gui, s.other and
    // the filled manager without checking them again.
    void SetUp() override {
        ASSERT_TRUE(s.gui && s.other);
        ASSERT_TRUE(RunFakeEnumeration(manager));
    }
    // Clears the whole selection first, so afterwards exactly the listed paths are chosen,
    // whatever was chosen before. A path that no enumerated share has is passed over silently and
    // shows up only in a later expectation.
    void SelectShares(const std::vector<std::string>& paths) {
        manager.SelectAllShares(0);
        for (auto* server = manager.GetServerList()->GetHead(); server; server = server->GetNext())
            for (auto* share = server->GetData()->GetShareList()->GetHead(); share; share = share->GetNext())
                for (const std::string& path : paths)
                    if (path == share->GetData()->GetSharePath()) share->GetData()->SetSelected(1);
    }
    // Counts the calls of every handler.
    void Watch(ZOT_SearchSharesDlg* dialog) {
        // The handlers capture the fixture, so the dialog must not outlive it; each test keeps its
        // dialog as a local.
        dialog->SetSearchHandler([this](ZOT_List<uint32_t>* shares) { return Record("search", shares); });
        dialog->SetBatchHandler([this](ZOT_List<uint32_t>* shares) { return Record("batch", shares); });
        dialog->SetAddCommandHandler([this](ZOT_List<uint32_t>* shares) { return Record("add", shares); });
    }
    // Joins the action and the share names in list order, for example "search //alpha/docs
    // //beta/pub". The answer is 1 for every action, so the tests see how the dialog behaves after
    // that answer alone.
    int Record(const char* what, ZOT_List<uint32_t>* shares) {
        std::string text = what;
        for (auto* item = shares->GetHead(); item; item = item->GetNext())
            text += std::string(" ") + item->GetName();
        calls.push_back(text);
        return 1;
    }

    AdminTestServer s;
    FakeNetEnumBackend backend;
    // Holds a pointer to the backend, which is declared before it so that it is built first and
    // destroyed last.
    ZOT_NetEnumManager manager{&backend};
    GuiPromptScript prompts;
    std::vector<std::string> calls;
};

TEST_F(SearchSharesDlgTest, NothingSelectedReachesNeitherWindowNorServer) {
    // With a command on the server, the custom batch cannot stop merely for want of one; the empty
    // choice has to stop it.
    s.AddCommand("Logs");
    SelectShares({});
    ZOT_SearchSharesDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &manager);
    Watch(&dialog);
    ASSERT_EQ(dialog.FillDialog(), 1);
    // Adding the command and filling the dialog may call the server too; resetting here leaves
    // just the four actions in the total.
    s.Model().ResetCalls();
    dialog.SearchFiles();
    dialog.BatchSearch();
    dialog.CustomBatch();
    dialog.AddCommand();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(s.Model().TotalCalls(), 0u);
    // 0 is QDialog::Rejected, also the value of a dialog that was never finished, so no action
    // accepted it.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(SearchSharesDlgTest, OnlyBatchSearchClosesTheDialog) {
    SelectShares({"//beta/pub", "//alpha/docs"});
    ZOT_SearchSharesDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &manager);
    Watch(&dialog);
    ASSERT_EQ(dialog.FillDialog(), 1);
    // Without this the dialog would be hidden from the start and the later check that it closed
    // would prove nothing.
    dialog.show();
    dialog.SearchFiles();
    dialog.AddCommand();
    EXPECT_TRUE(dialog.isVisible());
    dialog.BatchSearch();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(calls.size(), 3u);
    // The trailing space is part of the comparison: it is there only if at least one share
    // followed the action's name.
    EXPECT_EQ(calls[0].substr(0, 7), "search ");
    EXPECT_EQ(calls[2].substr(0, 6), "batch ");
    // The shares are looked up one by one, so their order in the list does not matter.
    EXPECT_NE(calls[0].find("//alpha/docs"), std::string::npos);
    EXPECT_NE(calls[0].find("//beta/pub"), std::string::npos);
    EXPECT_EQ(calls[0].find("//alpha/media"), std::string::npos);
}

// One task per share whatever is chosen; two shares of one host go to one batch host.
TEST_F(SearchSharesDlgTest, CustomBatchGroupsSharesByHost) {
    SelectShares({"//alpha/docs", "//alpha/media", "//beta/pub"});
    ZOT_SearchSharesDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &manager);
    ASSERT_EQ(dialog.FillDialog(), 1);
    // No command exists yet, so the user gets a message instead of the picker and no batch is
    // stored.
    dialog.CustomBatch();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Pre-configure one or more file search commands and try again.");
    EXPECT_EQ(s.Model().Calls("AddBatchCommandObj"), 0u);

    // The commands arrive after FillDialog, so the same dialog has to offer them without being
    // filled again.
    const uint32_t logs = s.AddCommand("Logs");
    const uint32_t mail = s.AddCommand("Mail");
    QString name;
    // Each modal handler is set up before the step that opens its dialog: the picker's before
    // CustomBatch, the process dialog's before "ok" is pressed.
    WhenModal([&](QWidget* picker) {
        auto* commands = picker->findChild<QTreeWidget*>("commands");
        ASSERT_EQ(commands->topLevelItemCount(), 2);
        commands->topLevelItem(0)->setCheckState(0, Qt::Checked);
        commands->topLevelItem(1)->setCheckState(0, Qt::Checked);
        WhenModal([&](QWidget* process) {
            name = process->windowTitle();
            Press(process, "close");
        });
        Press(picker, "ok");
    });
    dialog.CustomBatch();
    ASSERT_TRUE(name.startsWith("Batch File Search (")) << name.toStdString();
    ZOT_BatchCommand stored;
    ASSERT_EQ(s.other->GetBatchCommand(name.toUtf8().constData(), &stored), 1);
    EXPECT_EQ(stored.GetProcessMode(), 1u);
    std::vector<uint32_t> ids;
    for (auto* item = stored.GetCommandList()->GetHead(); item; item = item->GetNext())
        ids.push_back(item->GetData());
    EXPECT_EQ(ids, (std::vector<uint32_t>{logs, mail}));
    std::vector<std::string> hosts;
    for (auto* host = stored.GetHostList()->GetHead(); host; host = host->GetNext()) {
        std::string text = host->GetName();
        for (auto* share = host->GetData()->GetShareList()->GetHead(); share; share = share->GetNext())
            text += std::string(" ") + share->GetName();
        hosts.push_back(text);
    }
    // Each entry is a host followed by its shares, so three shares end up under two hosts.
    EXPECT_EQ(hosts, (std::vector<std::string>{"alpha //alpha/docs //alpha/media", "beta //beta/pub"}));
    EXPECT_FALSE(modal_driver::Shot(&dialog, "trovsrc", "network-shares").empty());
}

// Whether a batch name is free is asked as a question: a free name is no error on either side, and a
// taken one counts on.
TEST_F(SearchSharesDlgTest, ATakenBatchNameCountsOnAndAFreeOneLogsNothing) {
    SelectShares({"//alpha/docs"});
    s.AddCommand("Logs");
    ZOT_SearchSharesDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get(), &manager);
    ASSERT_EQ(dialog.FillDialog(), 1);
    // Both batches are named in the same second.
    ZOT_ScopedClockOverride clock(ZOT_GetAbsTime(), 0);
    // Runs one custom batch with the first command ticked and returns the process dialog's title,
    // which carries the batch name. The result stays empty if that dialog never opens.
    auto runBatch = [&] {
        QString name;
        WhenModal([&](QWidget* picker) {
            picker->findChild<QTreeWidget*>("commands")->topLevelItem(0)->setCheckState(0, Qt::Checked);
            WhenModal([&](QWidget* process) {
                name = process->windowTitle();
                Press(process, "close");
            });
            Press(picker, "ok");
        });
        dialog.CustomBatch();
        return name.toStdString();
    };
    // Capture and reset come after the setup, so the counts below cover the two batches alone.
    cln_test::LogCapture log;
    s.Model().ResetCalls();
    const std::string first = runBatch();
    const std::string second = runBatch();
    ASSERT_EQ(first.rfind("Batch File Search (", 0), 0u) << first;
    EXPECT_EQ(second, first + " (2)");
    // Finding a free name must not fetch a batch by name, which is why this count stays at 0 even
    // though the second run met a taken one.
    EXPECT_EQ(s.Model().Calls("GetBatchCommandObj"), 0u);
    EXPECT_EQ(s.Model().Calls("AddBatchCommandObj"), 2u);
    EXPECT_EQ(log.Count("batch command"), 0u) << "asking for a free name logged an error";
}

} // namespace search_shares_dlg_test
