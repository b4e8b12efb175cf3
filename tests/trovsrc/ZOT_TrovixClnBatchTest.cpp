// Batch searches over shares: one criteria dialog, then one command per share, queued without dialogs;
// a command of a share's name is taken over only when an earlier batch search made it.
#include "common/FakeNetEnumBackend.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StatefulSearchServer.h"
#include "libqeg/find/ZOT_FindDialog.h"
#include "libqeg/rules/ZOT_SearchRules.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "qel/RuleEvalTestUtil.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trovix_cln_batch_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using cln_test::LogCapture;
using modal_driver::Fill;
using modal_driver::Press;
using modal_driver::WaitUntil;
using modal_driver::WhenModal;

constexpr uint32_t kNoId = StatefulSearchModel::kNoId;

class TrovixClnBatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Started());
        m_server.Model().AddNamedCommand("Documents");
        ClnConnection connection;
        connection.port = m_server.Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = StatefulSearchServer::kPassword;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server.PinFile()));
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 1; }));
        m_other = m_server.ConnectAndLogin<ZOT_SearchInterface>();
        ASSERT_TRUE(m_other);
    }
    // The id of the command of that name on the server, kNoId when there is none.
    uint32_t IdOf(const std::string& name) {
        uint32_t exists = 0, id = kNoId;
        EXPECT_EQ(m_other->IsCommandExists(name.c_str(), &exists, &id), 1);
        return exists == 1 ? id : kNoId;
    }
    // The command as the server stores it.
    std::unique_ptr<ZOT_SearchCommand> Stored(uint32_t id) {
        auto command = std::make_unique<ZOT_SearchCommand>(nullptr);
        EXPECT_EQ(m_other->GetCommand(id, command.get()), 1);
        return command;
    }
    // Adds one rule (file size above 3 MB) through the criteria dialog's rules editor, then accepts.
    static void AddRuleAndAccept(QWidget* dialog) {
        auto* find = qobject_cast<ZOT_FindDialog*>(dialog);
        ASSERT_NE(find, nullptr);
        WhenModal([](QWidget* rule) {
            Fill(rule, "ruleType", "File Size");
            Fill(rule, "ruleOperator", "Greater Than");
            Fill(rule, "sizeValue", "3");
            Fill(rule, "sizeUnit", "MBytes");
            Press(rule, "OK");
        });
        find->GetRulesWidget()->AddRule();
        Press(dialog, "acceptButton");
    }

    StatefulSearchServer m_server;
    ClnTestWindow m_window;
    std::unique_ptr<ZOT_SearchInterface> m_other;
    GuiPromptScript m_prompts;
};

// Per share: a new command, or the share's earlier batch command reused unless it is busy; a user's
// command that happens to carry the guessed name is never touched.
TEST_F(TrovixClnBatch, DoBatchSearchReusesOnlyItsOwnIdleCommands) {
    enum Existing { kNone, kOwn, kUsers };
    struct Row {
        const char* what;
        Existing existing;
        std::vector<uint32_t> run; // statuses of a run of the existing command (empty: never started)
        bool pause;                // the run is paused
        bool reused;               // the existing command becomes the share's
        bool queued;               // the share's command is stored and started now
    };
    const Row rows[] = {
        {"new share", kNone, {}, false, false, true},         {"own pending", kOwn, {14}, false, true, false},
        {"own running", kOwn, {11}, false, true, false},      {"own paused", kOwn, {11}, true, true, false},
        {"own failed", kOwn, {0}, false, true, true},         {"own completed", kOwn, {1}, false, true, true},
        {"own never started", kOwn, {}, false, true, true},   {"user's idle", kUsers, {}, false, false, true},
        {"user's pending", kUsers, {14}, false, false, true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string share = "//nas/share" + std::to_string(++n);
        ZOT_SearchCommand criteria(m_window->GetServerUserConfig());
        ASSERT_TRUE(
            rule_eval_test::ImportRules("<name op='WILDCARD'>*.log</name>", criteria.GetSearchRules()));
        // The name the share's command gets: the criteria's guess for that share.
        std::unique_ptr<ZOT_SearchCommand> probe(criteria.Clone());
        probe->AddInput(0, share.c_str());
        char guessed[260] = {};
        ASSERT_EQ(probe->GuessCommandName(guessed, sizeof(guessed)), 1);

        uint32_t existingId = kNoId;
        if (row.existing != kNone) {
            existingId = m_server.Model().AddNamedCommand(guessed);
            ZOT_SearchCommand earlier(nullptr);
            earlier.SetName(guessed);
            earlier.SetReportTitle("earlier");
            earlier.AddInputDir("/earlier");
            if (row.existing == kOwn) earlier.SetSearchFlags(ZOT_TrovixCln::BATCH_SEARCH_MARK);
            ASSERT_EQ(m_other->SetCommand(existingId, &earlier), 1);
            if (!row.run.empty()) {
                ASSERT_EQ(m_server.Model().ScriptCommand(existingId, row.run), 1);
                uint32_t task = 0;
                ASSERT_EQ(m_other->StartCommand(existingId, 1, 0, &task), 1);
                if (row.pause) {
                    ASSERT_EQ(m_other->PauseCommand(existingId), 1);
                }
            }
        }
        const uint32_t statusBefore =
            existingId == kNoId ? kNoId : m_server.Model().CommandStatus(existingId);
        const uint32_t startModeBefore =
            existingId == kNoId ? kNoId : m_server.Model().LastStartMode(existingId);
        m_server.Model().ResetCalls();

        EXPECT_EQ(m_window->DoBatchSearch(&criteria, share.c_str()), 1);

        const std::string name =
            row.existing == kUsers ? std::string(guessed) + " (2)" : std::string(guessed);
        const uint32_t id = IdOf(name);
        ASSERT_NE(id, kNoId) << name;
        EXPECT_EQ(id == existingId, row.reused);
        EXPECT_EQ(m_server.Model().Calls("AddCommand"), row.reused ? 0u : 1u);
        EXPECT_EQ(m_server.Model().Calls("SetCommandObj"), row.queued ? 1u : 0u);
        EXPECT_EQ(m_server.Model().Calls("StartCommand"), row.queued ? 1u : 0u);
        auto stored = Stored(id);
        if (row.queued) {
            // Queued behind running searches, searching the share alone, marked as the batch's own.
            EXPECT_EQ(m_server.Model().LastStartMode(id), 0u);
            ASSERT_EQ(stored->GetInputs()->Count(), 1u);
            EXPECT_EQ(std::string(stored->GetInputs()->GetHead()->GetName()), share);
            EXPECT_EQ(stored->GetInputs()->GetHead()->GetData(), 0u);
            EXPECT_NE(stored->GetSearchFlags() & ZOT_TrovixCln::BATCH_SEARCH_MARK, 0u);
            EXPECT_STREQ(stored->GetName(), name.c_str());
            EXPECT_EQ(stored->GetSearchRules()->GetRuleCount(), 1u);
        } else {
            EXPECT_STREQ(stored->GetReportTitle(), "earlier");
            EXPECT_EQ(m_server.Model().CommandStatus(id), statusBefore);
            EXPECT_EQ(m_server.Model().LastStartMode(id), startModeBefore);
        }
        if (row.existing == kUsers) {
            auto users = Stored(existingId);
            EXPECT_STREQ(users->GetReportTitle(), "earlier");
            ASSERT_EQ(users->GetInputs()->Count(), 1u);
            EXPECT_STREQ(users->GetInputs()->GetHead()->GetName(), "/earlier");
            EXPECT_EQ(m_server.Model().CommandStatus(existingId), statusBefore);
        }
    }
}

// Failed remote calls end the share's search with the Part's log lines and report 0.
TEST_F(TrovixClnBatch, DoBatchSearchLogsAFailingStep) {
    struct Row {
        const char* operation;
        const char* line;
    };
    const Row rows[] = {
        {"AddCommand", "ZOT_TrovixCln::DoBatchSearch: Cannot add command - "},
        {"SetCommandObj", "ZOT_TrovixCln::DoBatchSearch: Cannot update command - "},
        {"StartCommand", "ZOT_TrovixCln::DoBatchSearch: Cannot start command - "},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        const std::string share = "//nas/failing" + std::to_string(++n);
        ZOT_SearchCommand criteria(m_window->GetServerUserConfig());
        ASSERT_TRUE(
            rule_eval_test::ImportRules("<name op='WILDCARD'>*.log</name>", criteria.GetSearchRules()));
        LogCapture log;
        ASSERT_EQ(m_server.Model().FailOperation(row.operation, 1), 1);
        EXPECT_EQ(m_window->DoBatchSearch(&criteria, share.c_str()), 0);
        EXPECT_EQ(log.Count(row.line), 1u);
        m_server.Model().ClearFailures();
    }
}

TEST_F(TrovixClnBatch, CancelledCriteriaMakeNoCall) {
    ZOT_List<uint32_t> shares;
    shares.AddItemToTail(0u, "//nas/docs");
    m_server.Model().ResetCalls();
    QString title;
    WhenModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        Press(dialog, "cancelButton");
    });
    EXPECT_EQ(m_window->BatchSearchShares(&shares), 0);
    EXPECT_EQ(title, "Batch Search");
    for (const char* op : {"IsCommandExists", "AddCommand", "SetCommandObj", "StartCommand"})
        EXPECT_EQ(m_server.Model().Calls(op), 0u) << op;
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

// From the shares view of a network search: "Batch ..." asks the criteria once and queues one command
// per selected share, then closes the shares dialog.
TEST_F(TrovixClnBatch, SharesDialogBatchQueuesOneCommandPerSelectedShare) {
    test_netenum::FakeNetEnumBackend backend;
    m_window->SetNetEnumBackend(&backend);
    bool sharesClosed = false;
    WhenModal([&](QWidget* mode) {
        mode->findChild<QPlainTextEdit*>("hosts")->setPlainText("alpha\nbeta");
        mode->findChild<QRadioButton*>("sharesView")->setChecked(true);
        WhenModal([&](QWidget*) {
            WhenModal([&](QWidget* sharesDialog) {
                WhenModal([](QWidget* find) { AddRuleAndAccept(find); });
                Press(sharesDialog, "batch");
                sharesClosed = !sharesDialog->isVisible();
            });
        });
        Press(mode, "ok");
    });
    m_server.Model().ResetCalls();
    m_window->SearchNetwork();
    EXPECT_TRUE(sharesClosed);
    EXPECT_EQ(m_server.Model().Calls("AddCommand"), 4u);
    EXPECT_EQ(m_server.Model().Calls("StartCommand"), 4u);
    std::set<std::string> inputs;
    // Command ids 1-4 follow the one command of the fixture.
    for (uint32_t id = 1; id <= 4; ++id) {
        auto stored = Stored(id);
        ASSERT_EQ(stored->GetInputs()->Count(), 1u);
        inputs.insert(stored->GetInputs()->GetHead()->GetName());
        EXPECT_EQ(m_server.Model().LastStartMode(id), 0u);
        EXPECT_EQ(stored->GetSearchRules()->GetRuleCount(), 1u);
    }
    EXPECT_EQ(inputs, (std::set<std::string>{"//alpha/docs", "//alpha/media", "//beta/home", "//beta/pub"}));
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

} // namespace trovix_cln_batch_test
