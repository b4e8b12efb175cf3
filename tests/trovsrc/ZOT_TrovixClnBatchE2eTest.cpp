// Batch searches against the built trovsrs: the mark that tells a batch command from a user's command
// survives the real server, so a second batch over the same location reuses its own command and still
// leaves the user's command of the same name alone.
#include "common/ClosedPort.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "qel/RuleEvalTestUtil.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/admin/ZOT_BatchProcessDlg.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace trovix_cln_batch_e2e_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;
using server_process::ServerProcess;

// Marks "no such command": idOf returns it for a name the server does not hold, and id variables
// start with it so that an unfilled one cannot pass for a real id.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// The admin connection prepares the server and reads back what it stored, while the batches
// themselves go through the window, so the checks do not rely on the window's own view.
TEST(TrovixClnBatchE2e, SecondBatchReusesItsOwnCommandAndNeverTheUsers) {
    ServerProcess server{test_paths::kProgram};
    ASSERT_EQ(server.Start(), 1);
    const std::string password = server.FirstStartPassword();
    auto admin = server.Login(QEL_DEFAULT_LOGIN_USER, password.c_str());
    ASSERT_TRUE(admin);
    const std::string location = server.Root() + "/batch-share";
    std::filesystem::create_directories(location);
    std::ofstream(location + "/found.log") << "x";

    // The criteria carry rules but no input. The location is added to a clone only, which yields
    // the name a batch over it would guess and leaves the criteria unchanged for both
    // DoBatchSearch calls.
    ZOT_SearchCommand criteria(nullptr);
    ASSERT_TRUE(rule_eval_test::ImportRules("<name op='WILDCARD'>*.log</name>", criteria.GetSearchRules()));
    std::unique_ptr<ZOT_SearchCommand> probe(criteria.Clone());
    probe->AddInput(0, location.c_str());
    char guessed[260] = {};
    ASSERT_EQ(probe->GuessCommandName(guessed, sizeof(guessed)), 1);

    // The user's own command that happens to have the name a batch search would guess.
    uint32_t usersId = kNoId;
    // Must exist before the first batch, since the taken name is what pushes the batch's own
    // command to the " (2)" name.
    ASSERT_EQ(admin->AddCommand(guessed, &usersId), 1);
    {
        // Title and folder are values a batch would not write, so the checks at the end can tell
        // whether this command was overwritten. The folder need not exist, because the command is
        // never started.
        ZOT_SearchCommand users(nullptr);
        ASSERT_EQ(admin->GetCommand(usersId, &users), 1);
        users.SetReportTitle("the user's");
        users.AddInputDir("/users/own");
        ASSERT_EQ(admin->SetCommand(usersId, &users), 1);
    }

    ClnTestWindow window;
    ClnConnection connection;
    connection.port = server.GetPort();
    connection.user = QEL_DEFAULT_LOGIN_USER;
    connection.password = password;
    window.WriteProfile(connection);
    ASSERT_TRUE(window.Start({}, server.Root() + "/client-pins"));
    // The one row is the user's command, so the wait ends only when the window is connected and
    // has the server's list.
    ASSERT_TRUE(WaitUntil([&] { return window->GetCommandView()->topLevelItemCount() == 1; }));

    const std::string ownName = std::string(guessed) + " (2)";
    // The lambdas use EXPECT because ASSERT returns without a value and cannot stand in one that
    // returns a result.
    auto idOf = [&](const std::string& name) {
        uint32_t exists = 0, id = kNoId;
        EXPECT_EQ(admin->IsCommandExists(name.c_str(), &exists, &id), 1);
        return exists == 1 ? id : kNoId;
    };
    auto status = [&](uint32_t id, uint32_t* task) {
        uint32_t code = 0, report = 0, results = 0, errors = 0;
        EXPECT_EQ(admin->GetCommandStatusEx(id, &code, task, &report, &results, &errors), 1);
        return code;
    };
    // Any code outside these four counts as ended, a failed search included. This tells only that
    // the command is idle again, not that it found something.
    auto ended = [&](uint32_t id) {
        uint32_t task = 0;
        const uint32_t code = status(id, &task);
        return code != 11 && code != 12 && code != 14 && code != 10;
    };

    ASSERT_EQ(window->DoBatchSearch(&criteria, location.c_str()), 1);
    const uint32_t ownId = idOf(ownName);
    ASSERT_NE(ownId, kNoId);
    // The second batch has to meet an idle command: a batch leaves its own command alone while
    // that is pending or running, so no new task would appear and the last wait would run out.
    ASSERT_TRUE(WaitUntil([&] { return ended(ownId); })) << "the batch search never ended";
    uint32_t firstTask = kNoId;
    status(ownId, &firstTask);

    ASSERT_EQ(window->DoBatchSearch(&criteria, location.c_str()), 1);
    EXPECT_EQ(idOf(ownName), ownId);
    // A missing " (3)" shows that the second batch did not step past its own command to the next
    // free name.
    EXPECT_EQ(idOf(std::string(guessed) + " (3)"), kNoId);
    // A changed task id is the sign of a restart. The status would not do, as a search over one
    // file may have ended again before it is polled.
    ASSERT_TRUE(WaitUntil([&] {
        uint32_t task = kNoId;
        status(ownId, &task);
        return task != firstTask;
    })) << "the reused command was not started again";

    ZOT_SearchCommand own(nullptr), users(nullptr);
    ASSERT_EQ(admin->GetCommand(ownId, &own), 1);
    EXPECT_NE(own.GetSearchFlags() & ZOT_TrovixCln::BATCH_SEARCH_MARK, 0u);
    // One input after two batches: the location replaces the stored inputs and is not appended to
    // them.
    ASSERT_EQ(own.GetInputs()->Count(), 1u);
    EXPECT_EQ(std::string(own.GetInputs()->GetHead()->GetName()), location);
    ASSERT_EQ(admin->GetCommand(usersId, &users), 1);
    EXPECT_STREQ(users.GetReportTitle(), "the user's");
    ASSERT_EQ(users.GetInputs()->Count(), 1u);
    EXPECT_STREQ(users.GetInputs()->GetHead()->GetName(), "/users/own");
    EXPECT_EQ(users.GetSearchFlags() & ZOT_TrovixCln::BATCH_SEARCH_MARK, 0u);
}

// A batch over a host where nothing listens: the server keeps why its task failed, and the batch process
// dialog shows it in the task's row.
TEST(TrovixClnBatchE2e, ATaskOverAnUnreachableHostShowsWhyItFailed) {
    ServerProcess server{test_paths::kProgram};
    ASSERT_EQ(server.Start(), 1);
    auto admin = server.Login(QEL_DEFAULT_LOGIN_USER, server.FirstStartPassword().c_str());
    ASSERT_TRUE(admin);
    uint32_t commandId = kNoId;
    ASSERT_EQ(admin->AddCommand("Documents", &commandId), 1);
    {
        ZOT_SearchCommand documents(nullptr);
        ASSERT_EQ(admin->GetCommand(commandId, &documents), 1);
        ASSERT_TRUE(
            rule_eval_test::ImportRules("<name op='WILDCARD'>*.txt</name>", documents.GetSearchRules()));
        ASSERT_EQ(admin->SetCommand(commandId, &documents), 1);
    }
    ClosedPort closed;
    const std::string host = "127.0.0.1:" + std::to_string(closed.Port());
    {
        ZOT_BatchCommand batch;
        ASSERT_EQ(batch.GetCommandList()->AddItemToTail(commandId, "Documents", commandId), 1);
        // Allocated on the heap and handed to the batch by AddHost; the test does not delete it.
        auto* target = new ZOT_BatchHost();
        target->SetHostName(host.c_str());
        ASSERT_EQ(target->GetShareList()->AddItemToTail(uint32_t(0), "docs"), 1);
        ASSERT_EQ(batch.AddHost(target), 1);
        ASSERT_EQ(admin->AddBatchCommand("Nightly", &batch), 1);
    }
    ZOT_BatchTaskList started;
    ASSERT_EQ(admin->StartBatchCommand("Nightly", &started), 1);
    ZOT_BatchTaskList tasks;
    ASSERT_TRUE(WaitUntil([&] {
        // Emptied before each poll so that task 0 comes from the latest reply and not from an
        // earlier one, taken while the task was still unfinished.
        tasks.ClearAll();
        ZOT_BatchTask* task = nullptr;
        return admin->GetBatchCommandTasks("Nightly", &tasks) && tasks.GetTask(0u, &task) &&
               task->IsCompleted();
    })) << "the batch task never ended";
    ZOT_BatchTask* task = nullptr;
    ASSERT_TRUE(tasks.GetTask(0u, &task));
    const std::string reason = task->GetErrorText();
    EXPECT_NE(reason.find("the host refused the connection"), std::string::npos) << reason;

    // Stands ready before the dialog opens, so that a message box would be recorded; the end of
    // the test expects none.
    GuiPromptScript prompts;
    ZOT_BatchProcessDlg dialog(nullptr, nullptr, nullptr, admin.get(), "Nightly");
    ASSERT_EQ(dialog.FillDialog(), 1);
    dialog.show();
    auto* rows = dialog.findChild<QTreeWidget*>("tasks");
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    QTreeWidgetItem* row = rows->topLevelItem(0);
    EXPECT_EQ(row->text(4), "Failed");
    // Every error on the row's line, the lost host first, then its share that was never searched.
    const std::string shown = row->text(5).toStdString();
    // rfind with position 0 matches only at the start of the text, so this also checks that the
    // host's error comes first.
    EXPECT_EQ(shown.rfind("//" + host + ": Connection to the host lost (the host refused the connection)", 0), 0u)
        << shown;
    EXPECT_NE(shown.find("; //" + host + "/docs: Not searched: the connection to its host was lost"),
              std::string::npos)
        << shown;
    EXPECT_EQ(row->toolTip(1).toStdString(), reason);
    EXPECT_EQ(row->toolTip(5).toStdString(), reason);
    // The reason is read whole in its column, or, wider than the screen allows, up to the list's edge
    // (with an ellipsis; the tip holds it whole), never behind a scroll bar.
    const int right = rows->header()->sectionPosition(5) + rows->columnWidth(5);
    // An edge within the viewport means the column can be read without scrolling sideways.
    EXPECT_LE(right, rows->viewport()->width());
    // Applies only when the text is wider than its column. The column must then use the room there
    // is, less at most a vertical scroll bar: with a viewport of 800 and a bar of 14, the edge
    // lies between 786 and 800.
    if (rows->columnWidth(5) < rows->fontMetrics().horizontalAdvance(row->text(5))) {
        EXPECT_GE(right, rows->viewport()->width() - rows->verticalScrollBar()->sizeHint().width());
        EXPECT_EQ(rows->textElideMode(), Qt::ElideRight);
    }
    EXPECT_FALSE(modal_driver::Shot(&dialog, "trovsrc", "batch-process-failed-task").empty());
    EXPECT_TRUE(prompts.GetAsked().empty());
}

// Start on a batch whose search command another client deleted meanwhile: the server starts nothing and
// the window says why in a box and stays, where the start was answered as done and nothing showed.
TEST(TrovixClnBatchE2e, StartOfABatchWhoseCommandWasDeletedSaysWhy) {
    ServerProcess server{test_paths::kProgram};
    ASSERT_EQ(server.Start(), 1);
    auto admin = server.Login(QEL_DEFAULT_LOGIN_USER, server.FirstStartPassword().c_str());
    ASSERT_TRUE(admin);
    uint32_t commandId = kNoId;
    ASSERT_EQ(admin->AddCommand("Documents", &commandId), 1);
    {
        ZOT_BatchCommand batch;
        // The batch keeps the command's name beside its id, which is how the message can still say
        // "Documents" after the command is gone.
        ASSERT_EQ(batch.GetCommandList()->AddItemToTail(commandId, "Documents", commandId), 1);
        auto* target = new ZOT_BatchHost();
        // No such host is needed, because the start is refused before any task exists.
        target->SetHostName("fileserver");
        ASSERT_EQ(target->GetShareList()->AddItemToTail(uint32_t(0), "docs"), 1);
        ASSERT_EQ(batch.AddHost(target), 1);
        ASSERT_EQ(admin->AddBatchCommand("Nightly", &batch), 1);
    }
    GuiPromptScript prompts;
    ZOT_BatchProcessDlg dialog(nullptr, nullptr, nullptr, admin.get(), "Nightly");
    ASSERT_EQ(dialog.FillDialog(), 1);
    dialog.show();
    // Deleted only after the dialog was filled, so the dialog still offers a batch whose command
    // the server no longer has.
    ASSERT_EQ(admin->DeleteCommand(commandId), 1);
    EXPECT_TRUE(modal_driver::Press(&dialog, "start"));
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(),
              "Cannot start batch search command - Nightly: none of its search commands exists any more "
              "(Documents): nothing was started");
    EXPECT_TRUE(dialog.isVisible());
    uint32_t session = 0, status = 0, tasksStatus = 0, submitted = 0, completed = 0, errors = 0;
    // The call has to succeed for the next check to mean anything, since submitted already starts
    // at 0.
    ASSERT_EQ(admin->GetBatchCommandStatus("Nightly", &session, &status, &tasksStatus, &submitted, &completed,
                                           &errors),
              1);
    EXPECT_EQ(submitted, 0u);
}

} // namespace trovix_cln_batch_e2e_test
