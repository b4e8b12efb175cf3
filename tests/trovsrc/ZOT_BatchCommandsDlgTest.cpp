/*
 * Exercises the batch command list dialog and the editor it opens, by pressing their real widgets
 * against a test server. The dialog works over the server's `gui` connection, while `other` plays
 * a second client that prepares state and reads back what was stored. Tests that count server
 * calls reset the counters just before the action, so filling the dialog is not included. Modal
 * windows block the call that opens them, so their handlers are queued with WhenModal beforehand
 * and run inside that call. Message boxes are answered and recorded by GuiPromptScript, whose list
 * is checked afterwards.
 */
#include "trovsrc/admin/ZOT_BatchCommandsDlg.h"
#include "trovsrc/admin/ZOT_BatchCommandDlg.h"

#include "common/ClippedWidgets.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "trovsrc/AdminTestServer.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace modal_driver;

namespace batch_commands_dlg_test {

class BatchCommandsDlgTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use both connections
    // without checking them again. The order of the two commands matters: the editor tests expect
    // "Logs" in row 0 and "Pictures" in row 1.
    void SetUp() override {
        ASSERT_TRUE(s.gui && s.other);
        logs = s.AddCommand("Logs");
        pictures = s.AddCommand("Pictures");
    }
    // Each batch stored this way holds the single command "Logs" and one server, which is why the
    // editor tests can uncheck row 0 or remove host 0 and leave nothing to run.
    void Store(const char* name) { s.StoreBatchCommand(name, logs, "Logs"); }
    // Widgets are looked up by object name, so "commands" and "status" must stay the same in the
    // dialog for these tests to reach them.
    static QTreeWidget* Rows(QWidget* dialog) { return dialog->findChild<QTreeWidget*>("commands"); }
    static ZOT_StatusLabel* Status(QWidget* dialog) { return dialog->findChild<ZOT_StatusLabel*>("status"); }

    // The dialogs keep working through raw pointers into this member. They are locals of the test
    // bodies, so they are gone before the fixture destroys it.
    AdminTestServer s;
    uint32_t logs = 0, pictures = 0;
};

TEST_F(BatchCommandsDlgTest, StatusLineAndRowsFollowTheServer) {
    struct Case {
        int count;
        uint32_t kind;
        const char* text;
    } cases[] = {
        {0, 0, "No Batch Search Commands Configured"},
        {1, 3, "1 Batch Search Command Configured"},
        {2, 3, "2 Batch Search Commands Configured"},
    };
    // Carried across the cases because the server keeps what was stored: the second case adds
    // "Batch 0", the third adds just "Batch 1" and so reaches two.
    int stored = 0;
    for (const Case& k : cases) {
        while (stored < k.count)
            Store(("Batch " + std::to_string(stored++)).c_str());
        // A new dialog per case, so the status line and rows come from this fill and not from an
        // earlier one.
        ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
        ASSERT_EQ(dialog.FillDialog(), 1);
        EXPECT_EQ(Status(&dialog)->GetKind(), k.kind);
        EXPECT_EQ(Status(&dialog)->GetText(), k.text);
        ASSERT_EQ(Rows(&dialog)->topLevelItemCount(), k.count);
        if (k.count) {
            const QTreeWidgetItem* row = Rows(&dialog)->topLevelItem(0);
            // Row 0 is "Batch 0" in the case with two commands as well, so this also checks that
            // the later one is listed after it.
            EXPECT_EQ(row->text(1), "Batch 0");
            EXPECT_EQ(row->text(2), "1");
            EXPECT_EQ(row->text(3), "1");
            EXPECT_EQ(row->text(4), "1");
            EXPECT_EQ(row->text(5), "Idle");
        }
    }
}

// The values 2 and 0xFFFFFFFF stand for codes without a text of their own: they must give "INV",
// as 12 does, and not a null pointer or a neighbour's text.
TEST(ZOT_BatchCommandsDlg, StatusTexts) {
    struct Case {
        uint32_t status;
        const char* text;
    } cases[] = {{0, "Failed"},   {1, "Completed"}, {10, "Idle"},       {11, "Running"},
                 {12, "INV"},     {14, "Pending"},  {17, "Canceled"},   {22, "Completed With Errors"},
                 {24, "Aborted"}, {2, "INV"},       {0xFFFFFFFF, "INV"}};
    for (const Case& k : cases)
        EXPECT_STREQ(ZOT_BatchCommandsDlg::GetStatusText(k.status), k.text) << k.status;
}

// The second of three selected commands is running (the server refuses to delete it): two calls, in view
// order, and the rows stay as they were.
TEST_F(BatchCommandsDlgTest, DeleteStopsAtTheFirstRefusalWithoutRebuilding) {
    for (const char* name : {"One", "Two", "Three"})
        Store(name);
    ZOT_BatchTaskList tasks;
    // Started over the other connection, so the dialog learns of the run only through the server.
    ASSERT_EQ(s.other->StartBatchCommand("Two", &tasks), 1);
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    QTreeWidget* rows = Rows(&dialog);
    rows->selectAll();
    // The Select flag adds the current row to the selection. Without an explicit flag, setting the
    // current item could replace what selectAll chose and leave one row to delete.
    rows->setCurrentItem(rows->topLevelItem(0), 0, QItemSelectionModel::Select);
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_YES);
    prompts.Answer(ZOT_PROMPT_YES);
    s.Model().ResetCalls();
    dialog.DeleteCommand();
    // "One" is deleted, "Two" is refused, and "Three" is never tried.
    EXPECT_EQ(s.Model().Calls("DeleteBatchCommand"), 2u);
    EXPECT_EQ(s.Model().Calls("GetBatchCommandsIndex"), 0u);
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    // The row is still shown although the server has already deleted "One", because the refusal
    // skipped the rebuild.
    EXPECT_EQ(rows->topLevelItem(0)->text(1), "One");
    // With nothing refused every selected row goes and the view is rebuilt once.
    ASSERT_EQ(s.other->StopBatchCommand("Two"), 1);
    // Row 0 is the leftover "One", which the server no longer has. It must be out of the
    // selection, or this pass would ask for a delete that cannot succeed.
    rows->clearSelection();
    rows->setCurrentItem(rows->topLevelItem(1), 0, QItemSelectionModel::Select);
    rows->topLevelItem(2)->setSelected(true);
    s.Model().ResetCalls();
    dialog.DeleteCommand();
    EXPECT_EQ(s.Model().Calls("DeleteBatchCommand"), 2u);
    EXPECT_EQ(s.Model().Calls("GetBatchCommandsIndex"), 1u);
    // Only rows 1 and 2 were selected, so an empty view also proves that the first pass really
    // deleted "One" on the server.
    EXPECT_EQ(rows->topLevelItemCount(), 0);
}

TEST_F(BatchCommandsDlgTest, EditAndDeleteWithoutASelectionAskAndCallNothing) {
    Store("One");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    // Keeps the test independent of whether filling the dialog selects a row.
    Rows(&dialog)->clearSelection();
    GuiPromptScript prompts;
    s.Model().ResetCalls();
    dialog.EditCommand();
    dialog.DeleteCommand();
    // Both methods must notice the missing selection locally, before any request goes out.
    EXPECT_EQ(s.Model().TotalCalls(), 0u);
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select a batch command to edit.");
    EXPECT_EQ(prompts.GetAsked()[1].text, "Select a batch command to delete.");
}

TEST_F(BatchCommandsDlgTest, ATakenNameNeverOpensTheEditor) {
    Store("Nightly");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    GuiPromptScript prompts;
    StrayModalGuard guard;
    s.Model().ResetCalls();
    // Queued before AddCommand, which does not return until the name prompt has been closed.
    WhenModal([](QWidget* entry) {
        EXPECT_TRUE(Fill(entry, "entry0", "Nightly"));
        EXPECT_TRUE(Press(entry, "ok"));
    });
    dialog.AddCommand();
    EXPECT_FALSE(guard.Stray());
    // The refusal has to come before the editor is prepared, so not even the list of search
    // commands may be fetched.
    EXPECT_EQ(s.Model().Calls("GetCommandInfoList"), 0u);
    EXPECT_EQ(s.Model().Calls("AddBatchCommandObj"), 0u);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "The specified batch command name already in use.");
}

// A batch command built in the editor: a search command, a server and one of its shares.
TEST_F(BatchCommandsDlgTest, AddStoresWhatTheEditorBuilt) {
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    std::string shot;
    // The handlers nest in the order the windows open: each one queues the handler for the next
    // window before pressing the button that opens it. They capture locals by reference, which is
    // sound because they all run inside AddCommand below.
    WhenModal([&](QWidget* entry) {
        EXPECT_TRUE(Fill(entry, "entry0", "Weekly Audit"));
        WhenModal([&](QWidget* editor) {
            auto* commands = editor->findChild<QTreeWidget*>("commands");
            // A failing ASSERT inside a lambda leaves only the lambda. The test body goes on and
            // its own checks still run.
            ASSERT_EQ(commands->topLevelItemCount(), 2);
            commands->topLevelItem(1)->setCheckState(0, Qt::Checked);
            WhenModal([](QWidget* host) {
                EXPECT_TRUE(Fill(host, "entry0", "nas01"));
                EXPECT_TRUE(Press(host, "ok"));
            });
            EXPECT_TRUE(Press(editor, "addHost"));
            WhenModal([](QWidget* share) {
                EXPECT_TRUE(Fill(share, "entry0", "projects"));
                EXPECT_TRUE(Press(share, "ok"));
            });
            EXPECT_TRUE(Press(editor, "addShare"));
            EXPECT_TRUE(Fill(editor, "processMode", "One Search Per Share"));
            // Taken before Save, since a successful save closes the editor.
            shot = Shot(editor, "trovsrc", "ZOT_BatchCommandDlg");
            EXPECT_TRUE(Press(editor, "save"));
        });
        EXPECT_TRUE(Press(entry, "ok"));
    });
    dialog.AddCommand();
    ZOT_BatchCommand stored;
    // Read over the other connection, so the checks below see what the server holds and not the
    // editor's own copy.
    ASSERT_EQ(s.other->GetBatchCommand("Weekly Audit", &stored), 1);
    // Mode 1 is what the text "One Search Per Share" chosen in the editor must turn into.
    EXPECT_EQ(stored.GetProcessMode(), 1u);
    ASSERT_EQ(stored.GetCommandList()->Count(), 1u);
    EXPECT_EQ(stored.GetCommandList()->GetHead()->GetData(), pictures);
    ZOT_BatchHost* host = nullptr;
    ASSERT_EQ(stored.GetHost("nas01", &host), 1);
    ASSERT_EQ(host->GetShareList()->Count(), 1u);
    EXPECT_STREQ(host->GetShareList()->GetHead()->GetName(), "projects");
    EXPECT_EQ(Rows(&dialog)->topLevelItemCount(), 1);
    EXPECT_FALSE(shot.empty());
}

// The editor's command picker: two generated names that differ only at their end still look different
// in a narrow column, and each row names its command whole on hover.
TEST(ZOT_BatchCommandDlg, CommandNamesThatDifferAtTheirEndStayApart) {
    // The names differ in a single digit just before the closing bracket, so any shortening that
    // drops the end makes them equal.
    const QString names[] = {"Search - //fileserver/projects/2026/quarterly reports (part 1)",
                             "Search - //fileserver/projects/2026/quarterly reports (part 2)"};
    ZOT_List<uint32_t> info;
    for (uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(info.AddItemToTail(i + 1, names[i].toUtf8().constData()));
    for (int points : {9, 13}) {
        clipped_widgets::AppFont font(points);
        ZOT_BatchCommand command;
        // The null arguments work because filling the editor needs just the command list and the
        // batch command passed in, with no server connection.
        ZOT_BatchCommandDlg dialog(nullptr, nullptr, nullptr, &info, &command, "Batch Command", nullptr);
        ASSERT_EQ(dialog.FillDialog(), 1);
        QTreeWidget* view = dialog.findChild<QTreeWidget*>("commands");
        ASSERT_EQ(view->topLevelItemCount(), 2);
        // Half the full width cannot hold the name, so the text has to be shortened at either font
        // size.
        const int narrow = view->fontMetrics().horizontalAdvance(names[0]) / 2;
        QString shown[2];
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(view->topLevelItem(i)->toolTip(0), names[i]);
            // Shortens the text with the view's own elide mode instead of resizing a column, so
            // the result does not depend on layout and can be checked before the dialog is shown.
            shown[i] =
                view->fontMetrics().elidedText(view->topLevelItem(i)->text(0), view->textElideMode(), narrow);
        }
        EXPECT_NE(shown[0], shown[1]) << points << " pt: " << shown[0].toStdString();
        dialog.show();
        ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
        const std::string shot = "batch-command-long-names-" + std::to_string(points) + "pt";
        EXPECT_FALSE(Shot(&dialog, "trovsrc", shot.c_str()).empty());
    }
}

// The editor refuses to save a batch command that could run nothing.
TEST_F(BatchCommandsDlgTest, TheEditorNeedsACommandAndAServer) {
    Store("One");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    // EditCommand works on the selected row and would otherwise only ask for a selection.
    Rows(&dialog)->setCurrentItem(Rows(&dialog)->topLevelItem(0));
    GuiPromptScript prompts;
    WhenModal([](QWidget* editor) {
        auto* commands = editor->findChild<QTreeWidget*>("commands");
        EXPECT_EQ(commands->topLevelItem(0)->checkState(0), Qt::Checked); // "Logs" is in the command
        commands->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        EXPECT_TRUE(Press(editor, "save"));
        // Checked again so that the second refusal can have one cause, the missing server.
        commands->topLevelItem(0)->setCheckState(0, Qt::Checked);
        auto* hosts = editor->findChild<QTreeWidget*>("hosts");
        hosts->setCurrentItem(hosts->topLevelItem(0));
        EXPECT_TRUE(Press(editor, "remove"));
        EXPECT_TRUE(Press(editor, "save"));
        // Needed to end the modal editor after two refused saves; EditCommand returns only then.
        EXPECT_TRUE(Press(editor, "cancel"));
    });
    s.Model().ResetCalls();
    dialog.EditCommand();
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select at least one search command.");
    EXPECT_EQ(prompts.GetAsked()[1].text, "Add at least one server.");
    EXPECT_EQ(s.Model().Calls("SetBatchCommandObj"), 0u);
}

// Saved by another client while the editor is open: Save is refused in the server's words, said in a box,
// and the editor stays open with what was chosen (as the job editor does); nothing is stored over the
// other client's save.
TEST_F(BatchCommandsDlgTest, AStaleSaveKeepsTheEditorOpenWithWhatWasChosen) {
    Store("One");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    Rows(&dialog)->setCurrentItem(Rows(&dialog)->topLevelItem(0));
    GuiPromptScript prompts;
    bool keptOpen = false;
    QStringList shownHosts;
    // Runs once EditCommand has loaded its copy and opened the editor, so the other client's save
    // below makes that copy stale.
    WhenModal([&](QWidget* editor) {
        // Another client saves the batch command meanwhile.
        ZOT_BatchCommand other;
        ASSERT_EQ(s.other->GetBatchCommand("One", &other), 1);
        other.SetProcessMode(1);
        ASSERT_EQ(s.other->SetBatchCommand("One", &other), 1);
        WhenModal([](QWidget* host) {
            EXPECT_TRUE(Fill(host, "entry0", "nas02"));
            EXPECT_TRUE(Press(host, "ok"));
        });
        // The added server marks this editor's version: it must still be listed after the refusal,
        // yet be absent from the server.
        EXPECT_TRUE(Press(editor, "addHost"));
        EXPECT_TRUE(Press(editor, "save"));
        keptOpen = editor->isVisible();
        auto* hosts = editor->findChild<QTreeWidget*>("hosts");
        for (int i = 0; i < hosts->topLevelItemCount(); ++i)
            shownHosts << hosts->topLevelItem(i)->text(0);
        // Cancels only when the editor is still open. If Save closed it, the keptOpen check after
        // EditCommand reports that.
        if (editor->isVisible()) EXPECT_TRUE(Press(editor, "cancel"));
    });
    dialog.EditCommand();
    EXPECT_TRUE(keptOpen);
    EXPECT_TRUE(shownHosts.contains("nas02")) << shownHosts.join(", ").toStdString();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    const std::string said = prompts.GetAsked()[0].text.toStdString();
    EXPECT_TRUE(ZOT_EditRevision::IsChangedMeanwhile(said.c_str())) << said;
    ZOT_BatchCommand stored;
    ASSERT_EQ(s.other->GetBatchCommand("One", &stored), 1);
    EXPECT_EQ(stored.GetProcessMode(), 1u);
    ZOT_BatchHost* host = nullptr;
    // GetHost returns 0 for a host that is not in the command, so "nas02" never reached the
    // server.
    EXPECT_EQ(stored.GetHost("nas02", &host), 0);
}

// A delete asks first, naming what it deletes, as a job's does; "No" deletes nothing.
TEST_F(BatchCommandsDlgTest, DeleteAsksFirst) {
    Store("One");
    Store("Two");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    QTreeWidget* rows = Rows(&dialog);
    rows->setCurrentItem(rows->topLevelItem(0), 0, QItemSelectionModel::ClearAndSelect);
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_NO);
    s.Model().ResetCalls();
    dialog.DeleteCommand();
    EXPECT_EQ(s.Model().Calls("DeleteBatchCommand"), 0u);
    EXPECT_EQ(rows->topLevelItemCount(), 2);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Delete the batch search command \"One\"?");
    prompts.Answer(ZOT_PROMPT_YES);
    dialog.DeleteCommand();
    // The counter was reset before the "No", so the 1 covers both attempts and comes from the
    // "Yes" alone.
    EXPECT_EQ(s.Model().Calls("DeleteBatchCommand"), 1u);
    EXPECT_EQ(rows->topLevelItemCount(), 1);
}

// The editor's Add Server and Add Share take only what the server would: a local folder, a name climbing
// out of its share and a host name no host has are refused where they were typed, with the reason.
TEST_F(BatchCommandsDlgTest, TheEditorRefusesALocalFolderAndBadNamesWhereTheyAreTyped) {
    Store("One");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    Rows(&dialog)->setCurrentItem(Rows(&dialog)->topLevelItem(0));
    GuiPromptScript prompts;
    const std::string longHost(130, 'h');
    WhenModal([&](QWidget* editor) {
        auto* hosts = editor->findChild<QTreeWidget*>("hosts");
        const int before = hosts->topLevelItemCount();
        WhenModal([&](QWidget* entry) {
            EXPECT_TRUE(Fill(entry, "entry0", longHost.c_str()));
            EXPECT_TRUE(Press(entry, "ok"));
        });
        EXPECT_TRUE(Press(editor, "addHost"));
        EXPECT_EQ(hosts->topLevelItemCount(), before);
        // Add Share applies to the current server, so one has to be chosen first.
        hosts->setCurrentItem(hosts->topLevelItem(0));
        const int shares = hosts->topLevelItem(0)->childCount();
        for (const char* share : {"/srv/secret", "../../etc"}) {
            // Captures the share by value and is queued anew in each round, as every press of
            // "addShare" opens another entry window.
            WhenModal([share](QWidget* entry) {
                EXPECT_TRUE(Fill(entry, "entry0", share));
                EXPECT_TRUE(Press(entry, "ok"));
            });
            EXPECT_TRUE(Press(editor, "addShare"));
        }
        EXPECT_EQ(hosts->topLevelItem(0)->childCount(), shares);
        EXPECT_TRUE(Press(editor, "cancel"));
    });
    s.Model().ResetCalls();
    dialog.EditCommand();
    // One message per refused entry, in typing order: the 130-character host, then "/srv/secret",
    // then "../../etc".
    ASSERT_EQ(prompts.GetAsked().size(), 3u);
    EXPECT_TRUE(prompts.GetAsked()[0].text.contains("is longer than a host name may be"))
        << prompts.GetAsked()[0].text.toStdString();
    EXPECT_EQ(prompts.GetAsked()[1].text,
              "The share /srv/secret is a local folder: a batch searches network shares only.");
    EXPECT_TRUE(prompts.GetAsked()[2].text.startsWith("The share ../../etc has an empty"))
        << prompts.GetAsked()[2].text.toStdString();
    EXPECT_EQ(s.Model().Calls("SetBatchCommandObj"), 0u);
}

TEST_F(BatchCommandsDlgTest, DeleteAllAsksFirst) {
    Store("One");
    Store("Two");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_NO);
    s.Model().ResetCalls();
    dialog.DeleteAllCommands();
    EXPECT_EQ(s.Model().Calls("DeleteAllBatchCommands"), 0u);
    EXPECT_EQ(Rows(&dialog)->topLevelItemCount(), 2);
    prompts.Answer(ZOT_PROMPT_YES);
    dialog.DeleteAllCommands();
    // Two commands vanish with one request: the server clears the list itself, without a delete
    // per row.
    EXPECT_EQ(s.Model().Calls("DeleteAllBatchCommands"), 1u);
    EXPECT_EQ(Rows(&dialog)->topLevelItemCount(), 0);
}

TEST_F(BatchCommandsDlgTest, ARunWhoseFirstPollFailsIsNotShown) {
    Store("One");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    Rows(&dialog)->setCurrentItem(Rows(&dialog)->topLevelItem(0));
    // Set up before the click because the run's first status request is made while ItemClicked is
    // still executing.
    s.Model().FailOperation("GetBatchCommandStatus", 1);
    StrayModalGuard guard;
    s.Model().ResetCalls();
    dialog.ItemClicked(Rows(&dialog)->topLevelItem(0), 1);
    EXPECT_FALSE(guard.Stray());
    // Exactly one request means the failed poll is not repeated, and the tasks are not fetched
    // after it.
    EXPECT_EQ(s.Model().Calls("GetBatchCommandStatus"), 1u);
    EXPECT_EQ(s.Model().Calls("GetBatchCommandTasks"), 0u);
}

TEST_F(BatchCommandsDlgTest, Picture) {
    Store("Nightly Shares");
    Store("Weekly Audit");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    std::string path;
    // Waits for the dialog to be visible before taking the picture, then presses Close, without
    // which exec below would not return.
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible(); });
        path = Shot(d, "trovsrc", "ZOT_BatchCommandsDlg");
        EXPECT_TRUE(Press(d, "close"));
    });
    dialog.exec();
    EXPECT_FALSE(path.empty());
}

} // namespace batch_commands_dlg_test
