/*
 * Drives the periodic jobs dialog against a test server on which two administrators are logged in.
 * The dialog works through one connection, while the helpers store, delete and read jobs through
 * the other, so a check on the server does not lean on what the dialog believes. Modal windows are
 * answered by handlers queued before the call that opens them, and message boxes by a prompt
 * script that records what was asked. Call counts and injected failures on the server model show
 * whether a request was sent and what happens when it is refused.
 */
#include "trovsrc/admin/ZOT_PeriodicJobsDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "trovsrc/AdminTestServer.h"

#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace modal_driver;

namespace periodic_jobs_dlg_test {

class PeriodicJobsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes the framework skip the test body, so the tests can use
        // both connections without checking them.
        ASSERT_TRUE(s.gui && s.other);
        logs = s.AddCommand("Logs");
    }
    // A job stored by the other administrator; its id.
    uint32_t StoreJob(const char* name, int enabled, uint32_t units = ZOT_JOB_UNITS_DAYS, uint32_t day = 2) {
        ZOT_PeriodicJob job(name);
        job.SetEnabled(enabled);
        job.SetTimeUnits(units);
        job.SetDayOfWeek(day);
        job.SetTimeOfDay("03:00");
        job.AddCommand(logs);
        // Storing through the other connection means the dialog learns of the job only by fetching
        // from the server. These are non-fatal checks because a function that returns a value
        // cannot use the ASSERT forms.
        EXPECT_EQ(s.other->AddPeriodicJob(name, &job), 1);
        // The id is taken from a freshly fetched list and looked up by name, so a caller that
        // needs the id must use a name not yet in the list.
        ZOT_PeriodicJobs jobs;
        EXPECT_EQ(s.other->GetPeriodicJobs(&jobs), 1);
        ZOT_PeriodicJob* stored = nullptr;
        EXPECT_EQ(jobs.GetJob(name, &stored), 1);
        // The fallback id is returned only when the lookup left the pointer null, which the check
        // above has then already reported.
        return stored ? stored->GetJobId() : 0xFFFFFFFF;
    }
    // Fetches the list anew at each call and keeps the server's order, so tests can compare the
    // whole vector. A failed fetch is reported as a test failure, which keeps it apart from a list
    // that is really empty.
    std::vector<std::string> ServerJobNames() {
        ZOT_PeriodicJobs jobs;
        EXPECT_EQ(s.other->GetPeriodicJobs(&jobs), 1);
        std::vector<std::string> names;
        for (auto* item = jobs.GetHead(); item; item = item->GetNext())
            names.push_back(item->GetData()->GetJobName());
        return names;
    }
    // The widgets are found by object name, so renaming them in the dialog makes these return null
    // and the tests that dereference them crash.
    static QTreeWidget* Jobs(QWidget* dialog) { return dialog->findChild<QTreeWidget*>("jobs"); }
    static ZOT_StatusLabel* Status(QWidget* dialog) { return dialog->findChild<ZOT_StatusLabel*>("status"); }
    // Adds the picker's first command to the open editor.
    static void AddFirstCommand(QWidget* editor) {
        // The handler is queued before the button is pressed, because the press opens the picker
        // and the handler has to be there to close it again.
        WhenModal([](QWidget* picker) {
            auto* tree = picker->findChild<QTreeWidget*>("commands");
            tree->setCurrentItem(tree->topLevelItem(0));
            EXPECT_TRUE(Press(picker, "select"));
        });
        EXPECT_TRUE(Press(editor, "addCommand"));
    }

    AdminTestServer s;
    uint32_t logs = 0;
};

// Runs four mixes of enabled and disabled jobs through a full rebuild. For {1, 1, 0} the server
// holds Job 0, Job 1 and Job 2, the line counts two, and the list still shows three rows with the
// last one inactive. The single job case pins the singular wording.
TEST_F(PeriodicJobsDlgTest, StatusLineCountsEnabledJobs) {
    struct Case {
        std::vector<int> enabled;
        uint32_t kind;
        const char* text;
    } cases[] = {
        {{}, 3, "No Active Periodic Jobs"},
        {{0, 0}, 3, "No Active Periodic Jobs"},
        {{0, 1}, 4, "1 Active Periodic Job"},
        {{1, 1, 0}, 4, "2 Active Periodic Jobs"},
    };
    for (const Case& k : cases) {
        // The server outlives the loop round, so jobs of the previous case would otherwise be
        // counted in this one.
        ASSERT_EQ(s.other->DeleteAllPeriodicJobs(), 1);
        for (size_t i = 0; i < k.enabled.size(); ++i)
            StoreJob(("Job " + std::to_string(i)).c_str(), k.enabled[i]);
        ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
        ASSERT_EQ(dialog.FillJobList(), 1);
        EXPECT_EQ(Status(&dialog)->GetKind(), k.kind);
        EXPECT_EQ(Status(&dialog)->GetText(), k.text);
        ASSERT_EQ(Jobs(&dialog)->topLevelItemCount(), int(k.enabled.size()));
        for (size_t i = 0; i < k.enabled.size(); ++i)
            EXPECT_EQ(Jobs(&dialog)->topLevelItem(int(i))->text(2), k.enabled[i] ? "Active" : "Inactive");
    }
}

// Contrasts the two ways of loading the list: UpdateJobList keeps the existing rows and marks what
// has vanished, while FillJobList starts over. The rows are Keep, Gone and later New, so the list
// goes from two rows to three and back to two.
TEST_F(PeriodicJobsDlgTest, AJobDeletedElsewhereShowsDeletedUntilTheNextRebuild) {
    const uint32_t keep = StoreJob("Keep", 1);
    const uint32_t gone = StoreJob("Gone", 1);
    ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillJobList(), 1);
    ASSERT_EQ(s.other->DeletePeriodicJob(gone), 1);
    ASSERT_EQ(dialog.UpdateJobList(), 1);
    QTreeWidget* jobs = Jobs(&dialog);
    ASSERT_EQ(jobs->topLevelItemCount(), 2);
    // The first column carries the job id as user data, which ties a row to its server job
    // whatever its text says.
    EXPECT_EQ(jobs->topLevelItem(0)->data(0, Qt::UserRole).toULongLong(), keep);
    EXPECT_EQ(jobs->topLevelItem(0)->text(2), "Active");
    EXPECT_NE(jobs->topLevelItem(0)->text(3), "NA");
    EXPECT_EQ(jobs->topLevelItem(1)->text(1), "Gone");
    EXPECT_EQ(jobs->topLevelItem(1)->text(2), "Deleted");
    EXPECT_EQ(jobs->topLevelItem(1)->text(3), "NA");
    // The deleted row was enabled when it was loaded, so a count taken from stale rows would say
    // two here.
    EXPECT_EQ(Status(&dialog)->GetText(), "1 Active Periodic Job");
    // A job added elsewhere shows at the next refresh (the window follows other clients); the rebuild
    // drops the deleted one.
    StoreJob("New", 0);
    dialog.UpdateJobList();
    ASSERT_EQ(jobs->topLevelItemCount(), 3);
    EXPECT_EQ(jobs->topLevelItem(2)->text(1), "New");
    EXPECT_EQ(jobs->topLevelItem(2)->text(2), "Inactive");
    dialog.FillJobList();
    EXPECT_EQ(jobs->topLevelItemCount(), 2);
}

// An edited job whose schedule cannot run (weeks without a week day) is stored disabled.
TEST_F(PeriodicJobsDlgTest, AJobThatCannotBeScheduledIsStoredInactive) {
    // Day 0 stands for no week day, and the job goes in enabled, so the inactive state found later
    // must come from the save. StoreJob's own default is day 2, which is why both arguments are
    // spelled out.
    const uint32_t id = StoreJob("Weekly", 1, ZOT_JOB_UNITS_WEEKS, 0);
    ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillJobList(), 1);
    Jobs(&dialog)->setCurrentItem(Jobs(&dialog)->topLevelItem(0));
    // Save is pressed with nothing edited, so the schedule that reaches the server is the one
    // stored above.
    WhenModal([](QWidget* editor) { EXPECT_TRUE(Press(editor, "save")); });
    dialog.EditJob();
    ZOT_PeriodicJob stored;
    // The job is fetched by its old id, which also proves that editing updated it in place and did
    // not add a second one.
    ASSERT_EQ(s.other->GetPeriodicJob(id, &stored), 1);
    EXPECT_EQ(stored.IsEnabled(), 0);
    EXPECT_EQ(Jobs(&dialog)->topLevelItem(0)->text(2), "Inactive");
}

TEST_F(PeriodicJobsDlgTest, AddStoresTheEditedJobAndACancelledEditorAddsNothing) {
    // The cancel round comes first because it expects an empty server, and the save round leaves
    // Nightly behind.
    for (bool save : {false, true}) {
        ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
        ASSERT_EQ(dialog.FillJobList(), 1);
        // Clears the counters so that the zero expected after a cancel covers this dialog alone.
        s.Model().ResetCalls();
        // Adding a job opens two modal windows in turn, the name entry and then the editor. The
        // editor's handler is queued inside the entry's, before the ok press that lets the editor
        // open.
        WhenModal([&](QWidget* entry) {
            EXPECT_TRUE(Fill(entry, "entry0", "Nightly"));
            WhenModal([&](QWidget* editor) {
                if (!save) {
                    EXPECT_TRUE(Press(editor, "cancel"));
                    return;
                }
                EXPECT_TRUE(Fill(editor, "units", "Hours"));
                EXPECT_TRUE(Fill(editor, "period", "6"));
                EXPECT_TRUE(Fill(editor, "enabled", "1"));
                // The check for the scheduled command further down compares with the fixture's
                // logs id, so it relies on Logs being the first row of the picker.
                AddFirstCommand(editor);
                EXPECT_TRUE(Press(editor, "save"));
            });
            EXPECT_TRUE(Press(entry, "ok"));
        });
        dialog.AddJob();
        if (!save) {
            EXPECT_EQ(s.Model().Calls("AddPeriodicJobObj"), 0u);
            EXPECT_TRUE(ServerJobNames().empty());
            continue;
        }
        ASSERT_EQ(ServerJobNames(), std::vector<std::string>{"Nightly"});
        ZOT_PeriodicJobs jobs;
        ASSERT_EQ(s.other->GetPeriodicJobs(&jobs), 1);
        ZOT_PeriodicJob* job = nullptr;
        ASSERT_EQ(jobs.GetJob("Nightly", &job), 1);
        EXPECT_EQ(job->GetTimeUnits(), ZOT_JOB_UNITS_HOURS);
        EXPECT_EQ(job->GetTimeValue(), 6u);
        EXPECT_EQ(job->IsEnabled(), 1);
        EXPECT_EQ(job->IsCommandScheduled(logs), 1);
        EXPECT_EQ(Jobs(&dialog)->topLevelItemCount(), 1); // rebuilt
    }
}

// A Save of a new job that the server refuses keeps the editor open with what was typed and says why
// there: a second Save adds it; a name another client took meanwhile is named, and Cancel adds nothing.
TEST_F(PeriodicJobsDlgTest, AnAddTheServerRefusesIsSaidInTheEditorWhichKeepsWhatWasTyped) {
    struct Case {
        const char* what;
        bool takenMeanwhile; // else the server refuses the add once
        const char* said;    // the start of what the editor says
    };
    const Case cases[] = {
        {"refused once", false, "The server did not add the periodic job \"Nightly\""},
        {"name taken meanwhile", true,
         "A periodic job named \"Nightly\" was added on the server while you edited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the server before each case. The first round finds nothing to delete, and the
        // second removes the Nightly that the first one added, which would otherwise stop the new
        // dialog at the name entry.
        for (const std::string& name : ServerJobNames()) {
            ZOT_PeriodicJobs jobs;
            ZOT_PeriodicJob* stored = nullptr;
            ASSERT_EQ(s.other->GetPeriodicJobs(&jobs), 1);
            ASSERT_EQ(jobs.GetJob(name.c_str(), &stored), 1);
            ASSERT_EQ(s.other->DeletePeriodicJob(stored->GetJobId()), 1);
        }
        ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
        ASSERT_EQ(dialog.FillJobList(), 1);
        GuiPromptScript prompts;
        // Just one call is set to fail, so the first Save is refused and the second goes through.
        if (!c.takenMeanwhile) s.Model().FailOperation("AddPeriodicJobObj", 1);
        bool editorStayed = false;
        int periodAfterRefusal = 0;
        WhenModal([&](QWidget* entry) {
            EXPECT_TRUE(Fill(entry, "entry0", "Nightly"));
            WhenModal([&](QWidget* editor) {
                EXPECT_TRUE(Fill(editor, "units", "Hours"));
                EXPECT_TRUE(Fill(editor, "period", "6"));
                AddFirstCommand(editor);
                // The name is taken only now, after the entry accepted it, so the clash can show
                // up no earlier than at Save. StoreJob uses days while the editor was filled with
                // hours, so the unit found at the end tells whose job is on the server.
                if (c.takenMeanwhile) StoreJob("Nightly", 0);
                EXPECT_TRUE(Press(editor, "save"));
                // The state is copied out while the editor exists, and checked after AddJob has
                // returned.
                editorStayed = editor->isVisible();
                periodAfterRefusal = editor->findChild<QSpinBox*>("period")->value();
                Shot(editor, "PeriodicJobsDlgTest", c.takenMeanwhile ? "add-name-taken" : "add-refused");
                EXPECT_TRUE(Press(editor, c.takenMeanwhile ? "cancel" : "save"));
                // A modal editor left open would keep AddJob from returning, so the failure is
                // recorded and the editor cancelled to let the test end.
                if (editor->isVisible()) {
                    ADD_FAILURE() << "the editor stayed open";
                    Press(editor, "cancel");
                }
            });
            EXPECT_TRUE(Press(entry, "ok"));
        });
        dialog.AddJob();
        EXPECT_TRUE(editorStayed);
        EXPECT_EQ(periodAfterRefusal, 6);
        // One message in either case: the retried Save and the Cancel must not add another.
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_TRUE(prompts.GetAsked()[0].text.startsWith(c.said))
            << prompts.GetAsked()[0].text.toStdString();
        ASSERT_EQ(ServerJobNames(), std::vector<std::string>{"Nightly"});
        ZOT_PeriodicJobs jobs;
        ASSERT_EQ(s.other->GetPeriodicJobs(&jobs), 1);
        ZOT_PeriodicJob* job = nullptr;
        ASSERT_EQ(jobs.GetJob("Nightly", &job), 1);
        // The other client's job stays as it was; the refused once is added with what was typed.
        EXPECT_EQ(job->GetTimeUnits(), c.takenMeanwhile ? ZOT_JOB_UNITS_DAYS : ZOT_JOB_UNITS_HOURS);
    }
}

TEST_F(PeriodicJobsDlgTest, ATakenNameNeverOpensTheEditor) {
    StoreJob("Nightly", 0);
    ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
    GuiPromptScript prompts;
    // Just the name entry has a handler, so an editor opening after it would have nobody to answer
    // it. The guard turns that into a failed check.
    StrayModalGuard guard;
    WhenModal([](QWidget* entry) {
        EXPECT_TRUE(Fill(entry, "entry0", "Nightly"));
        EXPECT_TRUE(Press(entry, "ok"));
    });
    dialog.AddJob();
    EXPECT_FALSE(guard.Stray());
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "The specified periodic job name already in use.");
    EXPECT_EQ(s.Model().Calls("AddPeriodicJobObj"), 1u); // StoreJob's only
}

// Selection and current row are set apart on purpose: all three rows are selected, but B alone is
// current. Deleting by selection would empty the server, while the right result leaves A and C.
TEST_F(PeriodicJobsDlgTest, DeleteAsksFirstAndRemovesOnlyTheCurrentRow) {
    StoreJob("A", 1);
    const uint32_t b = StoreJob("B", 1);
    StoreJob("C", 1);
    ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillJobList(), 1);
    QTreeWidget* jobs = Jobs(&dialog);
    jobs->topLevelItem(0)->setSelected(true);
    // The explicit Select flag adds B to the selection. The plain call would clear the other
    // selected rows, and the size check below would fail.
    jobs->setCurrentItem(jobs->topLevelItem(1), 0, QItemSelectionModel::Select);
    jobs->topLevelItem(2)->setSelected(true);
    ASSERT_EQ(jobs->selectedItems().size(), 3);
    ASSERT_EQ(jobs->currentItem()->data(0, Qt::UserRole).toULongLong(), b);
    s.Model().ResetCalls();
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_NO);
    dialog.DeleteJob();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Delete the periodic job \"B\"?");
    // After the No, the server must not have been called at all, since an unchanged list alone
    // would not show that.
    EXPECT_EQ(s.Model().Calls("DeletePeriodicJob"), 0u);
    prompts.Answer(ZOT_PROMPT_YES);
    dialog.DeleteJob();
    EXPECT_EQ(s.Model().Calls("DeletePeriodicJob"), 1u);
    EXPECT_EQ(ServerJobNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(jobs->topLevelItemCount(), 2);
}

TEST_F(PeriodicJobsDlgTest, DeleteAllAsksFirst) {
    StoreJob("A", 1);
    StoreJob("B", 0);
    ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillJobList(), 1);
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_NO);
    dialog.DeleteAllJobs();
    // The counter needs no reset here, because the fixture's helpers never call this operation.
    EXPECT_EQ(s.Model().Calls("DeleteAllPeriodicJobs"), 0u);
    EXPECT_EQ(ServerJobNames().size(), 2u);
    prompts.Answer(ZOT_PROMPT_YES);
    dialog.DeleteAllJobs();
    EXPECT_EQ(s.Model().Calls("DeleteAllPeriodicJobs"), 1u);
    EXPECT_TRUE(ServerJobNames().empty());
    EXPECT_EQ(Jobs(&dialog)->topLevelItemCount(), 0);
    // One question for each of the two calls, so a Yes is not remembered from one call to the
    // next.
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_QUESTION);
}

// The main window may have reconnected while the editor ran: the job goes through the connection in
// use when the editor closes, not the one the dialog started with.
TEST_F(PeriodicJobsDlgTest, AfterTheEditorTheCurrentConnectionIsUsed) {
    std::unique_ptr<ZOT_SearchInterface> second = s.server.ConnectAndLogin<ZOT_SearchInterface>();
    ASSERT_TRUE(second);
    ZOT_SearchInterface* current = s.gui.get();
    ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
    // The lambda captures the variable by reference, so the assignment made while the editor is
    // open changes what the dialog gets when it asks again.
    dialog.SetInterfaceSource([&] { return current; });
    ASSERT_EQ(dialog.FillJobList(), 1);
    WhenModal([&](QWidget* entry) {
        EXPECT_TRUE(Fill(entry, "entry0", "Switched"));
        WhenModal([&](QWidget* editor) {
            // The first connection is cut before the switch, so a save that still went through it
            // could not reach the server and the final check would fail.
            s.gui->GetNetTransport()->Disconnect();
            current = second.get();
            AddFirstCommand(editor);
            EXPECT_TRUE(Press(editor, "save"));
        });
        EXPECT_TRUE(Press(entry, "ok"));
    });
    dialog.AddJob();
    EXPECT_EQ(ServerJobNames(), std::vector<std::string>{"Switched"});
}

// The dialog up and refreshing, the connection goes: the next refresh closes it and says why.
TEST_F(PeriodicJobsDlgTest, ALostConnectionClosesTheDialogWithAMessage) {
    // Only the first case may use the fixture's server: the second stops it.
    for (AdminTestServer::Loss loss :
         {AdminTestServer::Loss::kLinkClosed, AdminTestServer::Loss::kServerGone}) {
        SCOPED_TRACE(loss == AdminTestServer::Loss::kLinkClosed ? "link closed" : "server gone");
        // The first round's job is still on the server, so the second one needs a name of its own.
        StoreJob(loss == AdminTestServer::Loss::kLinkClosed ? "First" : "Second", 1);
        if (loss == AdminTestServer::Loss::kServerGone) {
            // A fresh link for the second case: the first one was closed.
            s.gui = s.server.ConnectAndLogin<ZOT_SearchInterface>();
            ASSERT_TRUE(s.gui);
        }
        // The dialog is given a plain pointer to the connection, so it must be built after the new
        // link has replaced the old one. It goes out of scope at the end of each round, before the
        // next replacement.
        ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
        ASSERT_EQ(dialog.FillDialog(), 1);
        GuiPromptScript prompts;
        std::string shot;
        bool closed = false;
        WhenModal([&](QWidget* d) {
            // The picture and the loss wait until the dialog is on screen. Otherwise the later
            // wait for it to be hidden could succeed at once without proving anything.
            WaitUntil([&] { return d->isVisible(); });
            shot = Shot(d, "trovsrc", "ZOT_PeriodicJobsDlg");
            s.Lose(loss);
            // The next refresh (once a second) finds the connection gone.
            closed = WaitUntil([&] { return !d->isVisible(); });
        });
        // Zero is the result of a rejected Qt dialog, so the loss ends it as a cancel would.
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_TRUE(closed);
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "The connection to the server was lost.");
        EXPECT_FALSE(shot.empty());
    }
}

// The refresh goes on behind the job editor: a connection lost there closes the dialog once, with one
// message, and the job saved afterwards goes nowhere.
TEST_F(PeriodicJobsDlgTest, AConnectionLostBehindTheEditorIsToldOnce) {
    ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    GuiPromptScript prompts;
    bool closedBehind = false;
    // Three handlers are nested, one for each modal window: the job list, the name entry and the
    // editor. Each is queued before the press that opens its window.
    WhenModal([&](QWidget* jobs) {
        WhenModal([&](QWidget* entry) {
            EXPECT_TRUE(Fill(entry, "entry0", "Late"));
            WhenModal([&](QWidget* editor) {
                s.Lose(AdminTestServer::Loss::kLinkClosed);
                // The editor goes on only after the job list has closed behind it, so the Save
                // below surely comes after the loss was noticed.
                closedBehind = WaitUntil([&] { return !jobs->isVisible(); });
                AddFirstCommand(editor);
                EXPECT_TRUE(Press(editor, "save"));
            });
            EXPECT_TRUE(Press(entry, "ok"));
        });
        EXPECT_TRUE(Press(jobs, "add"));
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(closedBehind);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "The connection to the server was lost.");
    // No job was stored through the other connection in this test, so a single call here could
    // only come from the dialog.
    EXPECT_EQ(s.Model().Calls("AddPeriodicJobObj"), 0u);
}

// A refresh that the server refuses keeps the rows and the dialog; only a lost connection closes it.
TEST_F(PeriodicJobsDlgTest, ARefusedRefreshKeepsTheRows) {
    StoreJob("Nightly", 1);
    ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillJobList(), 1);
    GuiPromptScript prompts;
    s.Model().FailOperation("GetPeriodicJobsObj", 1);
    // The refusal shows in the return value alone: no row changes and no message appears. The
    // failure is used up by this call, so the update at the end succeeds again on the same dialog.
    EXPECT_EQ(dialog.UpdateJobList(), 0);
    EXPECT_EQ(Jobs(&dialog)->topLevelItemCount(), 1);
    EXPECT_EQ(Jobs(&dialog)->topLevelItem(0)->text(2), "Active");
    EXPECT_TRUE(prompts.GetAsked().empty());
    EXPECT_EQ(dialog.UpdateJobList(), 1);
}

TEST_F(PeriodicJobsDlgTest, AFailedFirstRebuildKeepsTheDialogFromShowing) {
    s.Model().FailOperation("GetPeriodicJobsObj", 1);
    ZOT_PeriodicJobsDlg dialog(nullptr, &s.user, s.gui.get());
    // FillDialog passes the failed fetch on as 0, which lets the caller give up before it runs the
    // dialog.
    EXPECT_EQ(dialog.FillDialog(), 0);
}

} // namespace periodic_jobs_dlg_test
