/*
 * Drives the space monitors dialog against a test server that has two connections: the dialog
 * works on one, and the other plays a second administrator. A test usually stores monitors through
 * the second connection, sets their run-time data in the server's model, fills the dialog, then
 * compares rows, status line, prompts and the number of calls the server received. The dialog has
 * to be filled before rows are selected, because the rows come from that fill. Handlers for a
 * modal window and prompt answers are set up before the call that opens the window, since that
 * call does not return until the window is closed.
 */
#include "trovsrc/admin/ZOT_SpaceMonitorsDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqeg/admin/ZOT_SpaceMonChartDlg.h"
#include "libqeg/charts/ZOT_ChartView.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "trovsrc/AdminTestServer.h"
#include "trovsrc/CloseLeftOpen.h"

#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace space_monitors_dlg_test {

using modal_driver::WaitUntil;

// The first count that is not zero, in the order errors, warnings, active, decides both kind and
// text, and the lower ones are not mentioned: 1 error, 2 warnings and 3 active give just "1 Disk
// Space Monitoring Error". The singular is used for exactly 1.
TEST(SpaceMonitorsSummary, ErrorsThenWarningsThenActiveThenNone) {
    const struct {
        long errors, warnings, active;
        uint32_t kind;
        const char* text;
    } cases[] = {
        {1, 2, 3, 5, "1 Disk Space Monitoring Error"},
        {2, 0, 0, 5, "2 Disk Space Monitoring Errors"},
        {0, 2, 3, 4, "2 Disk Space Monitoring Warnings"},
        {0, 1, 0, 4, "1 Disk Space Monitoring Warning"},
        {0, 0, 3, 3, "3 Active Disk Space Monitors"},
        {0, 0, 1, 3, "1 Active Disk Space Monitor"},
        {0, 0, 0, 7, "No Active Disk Space Monitors"},
    };
    for (const auto& c : cases) {
        const auto summary = ZOT_SpaceMonitorsDlg::Summarize(c.errors, c.warnings, c.active);
        EXPECT_EQ(summary.kind, c.kind) << c.text;
        EXPECT_EQ(summary.text, c.text);
    }
}

// Holds the server with its two connections and at most one dialog at a time.
class SpaceMonitorsDlgTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // both connections without checking them.
    void SetUp() override { ASSERT_TRUE(s.gui && s.other); }
    // A monitor stored by the other administrator; its id.
    uint32_t Store(const char* path, int enabled) {
        // The id is found by reading the list back and looking for the path. The first match wins,
        // so a test must not store the same path twice at one time. EXPECT is used instead of
        // ASSERT because ASSERT cannot be used in a function that returns a value.
        ZOT_SpaceMon monitor;
        monitor.SetPath(path);
        monitor.SetEnabled(enabled);
        EXPECT_EQ(s.other->AddSpaceMonitor(&monitor), 1);
        ZOT_SpaceMonList list;
        EXPECT_EQ(s.other->GetSpaceMonitorList(&list, 0), 1);
        for (auto* item = list.GetHead(); item; item = item->GetNext())
            if (std::string(item->GetData()->GetPath()) == path) return item->GetData()->GetMonitorId();
        // Stands for "not found"; the later calls that expect success with this id would then show
        // the failure.
        return 0xFFFFFFFFu;
    }
    // Asks the server through the second connection, so the result does not depend on what the
    // dialog currently displays.
    size_t ServerCount() {
        ZOT_SpaceMonList list;
        EXPECT_EQ(s.other->GetSpaceMonitorList(&list, 0), 1);
        return list.Count();
    }
    static QTreeWidget* Rows(QWidget* dialog) { return dialog->findChild<QTreeWidget*>("monitors"); }
    static ZOT_StatusLabel* Status(QWidget* dialog) { return dialog->findChild<ZOT_StatusLabel*>("status"); }
    // The fixture owns the dialog. A further call replaces it, and the pointer returned earlier is
    // then no longer valid.
    ZOT_SpaceMonitorsDlg* Make() {
        m_dialog = std::make_unique<ZOT_SpaceMonitorsDlg>(nullptr, &s.config, &s.user, nullptr, "trovsr",
                                                          s.gui.get(), "loopback");
        return m_dialog.get();
    }
    // The first index also becomes the current row, so the list must not be empty. The current row
    // is set before the selection because setCurrentItem can itself change what is selected.
    static void SelectRows(QTreeWidget* rows, const std::vector<int>& which) {
        rows->clearSelection();
        rows->setCurrentItem(rows->topLevelItem(which.front()));
        for (int i : which)
            rows->topLevelItem(i)->setSelected(true);
    }

    // Declared before the dialog, so that it is destroyed after it: the dialog holds pointers to
    // the configuration, the user and the connection in here.
    AdminTestServer s;
    std::unique_ptr<ZOT_SpaceMonitorsDlg> m_dialog;
};

TEST_F(SpaceMonitorsDlgTest, RebuildShowsSizesStatesAndTheSummary) {
    const uint32_t data = Store("/srv/data", 1);
    const uint32_t off = Store("/srv/off", 0);
    const uint32_t idle = Store("/srv/idle", 1);
    const uint32_t full = Store("/srv/full", 1);
    // The last two arguments are total and free bytes; shifting by 20 turns a number of MiB into
    // bytes. This row therefore has 1000 MiB in total with 250 MiB free.
    ASSERT_EQ(s.Model().SetMonitorRunTime(data, 1, 1, "OK", 1000ull << 20, 250ull << 20), 1);
    ASSERT_EQ(s.Model().SetMonitorRunTime(off, 1, 1, "OK", 1000ull << 20, 500ull << 20), 1);
    // A total of 0 means there are no sizes to show yet.
    ASSERT_EQ(s.Model().SetMonitorRunTime(idle, 10, 10, "Not checked yet", 0, 0), 1);
    ASSERT_EQ(s.Model().SetMonitorRunTime(full, 1, 4, "Low", 1000ull << 20, 10ull << 20), 1);
    ZOT_SpaceMonitorsDlg* dialog = Make();
    ASSERT_EQ(dialog->FillMonitorList(), 1);
    QTreeWidget* rows = Rows(dialog);
    ASSERT_EQ(rows->topLevelItemCount(), 4);
    // Looks the item up anew at each use, so the checks after the refresh do not rely on item
    // pointers taken before it.
    const auto row = [&](int i) { return rows->topLevelItem(i); };
    EXPECT_EQ(row(0)->text(1), "/srv/data");
    EXPECT_EQ(row(0)->text(2), "OK");
    EXPECT_NE(row(0)->text(3), "--");
    EXPECT_NE(row(0)->text(4), row(0)->text(5)); // used and free differ: 750 and 250
    // The percentage is the free share: 250 of 1000 is 25.0. Only the start is compared, which
    // leaves the rest of the text open.
    EXPECT_TRUE(row(0)->text(6).startsWith("25.0"));
    // Disabled with data: sizes shown, no percent.
    EXPECT_NE(row(1)->text(3), "--");
    EXPECT_EQ(row(1)->text(6), "--");
    // With a total of 0 there is nothing to divide by, so sizes and percentage alike are dashes.
    for (int column = 3; column <= 6; ++column)
        EXPECT_EQ(row(2)->text(column), "--") << column;
    // The monitor's id travels in the user data of column 0 and its report status in that of
    // column 1, so neither has to be read out of displayed text.
    EXPECT_EQ(row(0)->data(0, Qt::UserRole).toULongLong(), data);
    EXPECT_EQ(row(3)->data(1, Qt::UserRole).toULongLong(), 4u);
    // One monitor reports 4, a warning, and none reports an error, so the warning decides the
    // summary although other monitors are active.
    EXPECT_EQ(Status(dialog)->GetKind(), 4u);
    EXPECT_EQ(Status(dialog)->GetText(), "1 Disk Space Monitoring Warning");
    modal_driver::Shot(dialog, "trovsrc", "space_monitors");

    // A refresh in which the disabled monitor reports data shows its percent; a new report status
    // changes the icon and text.
    ASSERT_EQ(s.Model().SetMonitorRunTime(full, 1, 5, "Full", 1000ull << 20, 1ull << 20), 1);
    ASSERT_EQ(dialog->UpdateMonitorList(), 1);
    // 500 free of 1000 is 50.0. The same row showed dashes after the first fill, while the monitor
    // was disabled.
    EXPECT_TRUE(row(1)->text(6).startsWith("50.0"));
    EXPECT_EQ(row(3)->text(2), "Full");
    // The monitor went from 4 to 5, and with it the summary from warning to error.
    EXPECT_EQ(Status(dialog)->GetKind(), 5u);
}

TEST_F(SpaceMonitorsDlgTest, DeleteAsksFirstAndStopsAtTheFirstRefusal) {
    Store("/a", 1);
    const uint32_t b = Store("/b", 1);
    Store("/c", 1);
    ZOT_SpaceMonitorsDlg* dialog = Make();
    ASSERT_EQ(dialog->FillMonitorList(), 1);
    SelectRows(Rows(dialog), {0, 1, 2});
    {
        GuiPromptScript prompts;
        prompts.Answer(ZOT_PROMPT_NO);
        dialog->DeleteMonitor();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "Are you sure you want to delete selected monitors?");
        // Answering No must keep the request from being sent at all, so the server's call counter
        // is checked and not just the list.
        EXPECT_EQ(s.Model().Calls("DeleteSpaceMonitor"), 0u);
    }
    // The second is gone already (another administrator): the first goes, the third stays.
    ASSERT_EQ(s.other->DeleteSpaceMonitor(b), 1);
    // Clears the counters after the other administrator's delete, so that the numbers below belong
    // to the dialog alone.
    s.Model().ResetCalls();
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_YES);
    dialog->DeleteMonitor();
    // Two calls for three selected rows: "/a" is deleted, "/b" is refused because it is gone, and
    // "/c" is never asked for.
    EXPECT_EQ(s.Model().Calls("DeleteSpaceMonitor"), 2u);
    // Of three monitors, one was removed by the other administrator and one by the dialog, which
    // leaves "/c".
    EXPECT_EQ(ServerCount(), 1u);
    EXPECT_EQ(Rows(dialog)->topLevelItemCount(), 3); // no rebuild after the refusal
}

TEST_F(SpaceMonitorsDlgTest, EnableAndDisableActOnTheSelectedRows) {
    Store("/a", 0);
    Store("/b", 0);
    Store("/c", 0);
    ZOT_SpaceMonitorsDlg* dialog = Make();
    ASSERT_EQ(dialog->FillMonitorList(), 1);
    SelectRows(Rows(dialog), {0, 2});
    dialog->EnableMonitor();
    // One call per selected row; the unselected middle row causes none.
    EXPECT_EQ(s.Model().Calls("EnableSpaceMonitor"), 2u);
    // The status line is current as soon as the slot returns, without a refresh by the test.
    EXPECT_EQ(Status(dialog)->GetText(), "2 Active Disk Space Monitors");
    dialog->EnableAllMonitors();
    EXPECT_EQ(Status(dialog)->GetText(), "3 Active Disk Space Monitors");
    dialog->DisableAllMonitors();
    // Kind 7 is the state with no active monitors.
    EXPECT_EQ(Status(dialog)->GetKind(), 7u);
}

TEST_F(SpaceMonitorsDlgTest, ALostConnectionClosesTheDialogWithAMessage) {
    Store("/a", 1);
    ZOT_SpaceMonitorsDlg* dialog = Make();
    ASSERT_EQ(dialog->FillDialog(), 1);
    GuiPromptScript prompts;
    StrayModalGuard guard;
    // exec blocks in its own event loop, so the loss has to be scheduled beforehand; the timer
    // fires while the dialog is open. Nothing here closes the dialog, so exec returns only if the
    // dialog ends itself.
    QTimer::singleShot(200, [&] { s.Lose(AdminTestServer::Loss::kLinkClosed); });
    dialog->exec();
    EXPECT_FALSE(guard.Stray());
    // Exactly one message, although the dialog has a repeating refresh that could notice the loss
    // more than once.
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "The connection to the server was lost.");
}

TEST_F(SpaceMonitorsDlgTest, AFailedFirstFillLeavesItEmptyWithoutRefresh) {
    Store("/a", 1);
    // Makes the list request of the first fill fail, while the monitor itself is stored and the
    // connection stays up.
    ASSERT_EQ(s.Model().FailOperation("GetSpaceMonitorListObj", 1), 1);
    ZOT_SpaceMonitorsDlg* dialog = Make();
    EXPECT_EQ(dialog->FillDialog(), 0);
    EXPECT_EQ(Rows(dialog)->topLevelItemCount(), 0);
    // Forgets the calls made during the fill, so that what is counted below happened while the
    // dialog was open.
    s.Model().ResetCalls();
    // Open for a few refresh periods: how long the test looks, so a slow machine only looks at fewer.
    QTimer::singleShot(1600, dialog, &QDialog::reject);
    dialog->exec();
    // A dialog whose first fill failed has no rows to update, and it must not poll the status
    // either.
    EXPECT_EQ(s.Model().Calls("GetSpaceMonitorsStatusObj"), 0u);
}

TEST_F(SpaceMonitorsDlgTest, ViewShowsUsedAndFreeOrSaysThereIsNoDataYet) {
    const uint32_t data = Store("/srv/data", 1);
    Store("/srv/new", 1);
    ASSERT_EQ(s.Model().SetMonitorRunTime(data, 1, 1, "OK", 1000ull << 20, 250ull << 20), 1);
    ZOT_SpaceMonitorsDlg* dialog = Make();
    ASSERT_EQ(dialog->FillMonitorList(), 1);
    const struct {
        int row;
        bool chart;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        // View works on the current row, so nothing is selected explicitly here.
        Rows(dialog)->setCurrentItem(Rows(dialog)->topLevelItem(c.row));
        // Both flags start as false and exactly one is expected to become true, so a chart window
        // that never opened fails the case as well.
        bool sawChart = false, sawNoData = false;
        std::vector<uint64_t> values;
        // Registered before ViewMonitor, which does not return until the chart window closes. The
        // reject at the end of the handler is what closes it.
        modal_driver::WhenModal([&](QWidget* chart) {
            if (auto* view = chart->findChild<ZOT_ChartView*>("chart")) {
                sawChart = true;
                for (const auto& item : view->GetSeries().items)
                    values.push_back(item.value);
                modal_driver::Shot(chart, "trovsrc", "space_monitor_chart");
            }
            sawNoData = chart->findChild<QWidget*>("noData") != nullptr;
            static_cast<QDialog*>(chart)->reject();
        });
        dialog->ViewMonitor();
        EXPECT_EQ(sawChart, c.chart) << c.row;
        EXPECT_EQ(sawNoData, !c.chart) << c.row;
        if (c.chart) {
            // Used comes before free: 1000 minus 250 gives 750 MiB used, then 250 MiB free, both
            // in bytes.
            EXPECT_EQ(values, (std::vector<uint64_t>{750ull << 20, 250ull << 20}));
        }
    }
}

// View or Edit of a row whose monitor another administrator deleted since the list was read: said, and
// the list read again without it.
TEST_F(SpaceMonitorsDlgTest, ViewOrEditOfAMonitorDeletedByAnotherSaysSoAndRereadsTheList) {
    // Both slots have to handle a vanished monitor in the same way, so they run through one
    // sequence by member pointer.
    const struct {
        const char* what;
        void (ZOT_SpaceMonitorsDlg::*slot)();
    } cases[] = {{"view", &ZOT_SpaceMonitorsDlg::ViewMonitor}, {"edit", &ZOT_SpaceMonitorsDlg::EditMonitor}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round stores its own monitor and has it deleted again, so the second round also
        // starts with a single row.
        const uint32_t gone = Store("/srv/gone", 1);
        ZOT_SpaceMonitorsDlg* dialog = Make();
        ASSERT_EQ(dialog->FillMonitorList(), 1);
        ASSERT_EQ(Rows(dialog)->topLevelItemCount(), 1);
        SelectRows(Rows(dialog), {0});
        // The delete has to come after the fill: that is what leaves a row in the dialog for a
        // monitor the server no longer has.
        ASSERT_EQ(s.other->DeleteSpaceMonitor(gone), 1);
        GuiPromptScript prompts;
        StrayModalGuard guard;
        (dialog->*c.slot)();
        EXPECT_FALSE(guard.Stray());
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_TRUE(prompts.GetAsked()[0].text.contains("cannot be read from the server"))
            << prompts.GetAsked()[0].text.toStdString();
        // The slot itself has read the list again, so the stale row is gone without a fill by the
        // test.
        EXPECT_EQ(Rows(dialog)->topLevelItemCount(), 0);
    }
}

// Another administrator saves or deletes the monitor while its editor is open: OK is refused in the
// editor with the reason, the editor keeps what was typed until Cancel, and the other's change stays.
TEST_F(SpaceMonitorsDlgTest, AnEditOfAMonitorChangedOrDeletedMeanwhileStaysInTheEditor) {
    const struct {
        const char* what;
        bool deleted;
        const char* said;
    } cases[] = {
        {"saved by another", false, ZOT_EditRevision::CHANGED_MEANWHILE},
        {"deleted by another", true, "was deleted on the server while you edited it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t id = Store("/srv/edited", 1);
        ZOT_SpaceMonitorsDlg* dialog = Make();
        ASSERT_EQ(dialog->FillMonitorList(), 1);
        SelectRows(Rows(dialog), {0});
        GuiPromptScript prompts;
        bool stayed = false;
        int typed = 0;
        // Runs once the editor is open, which places the other administrator's change after the
        // editor's read and before its OK. That order is what produces the conflict.
        modal_driver::WhenModal([&](QWidget* editor) {
            const CloseLeftOpen guard(editor);
            if (c.deleted) {
                EXPECT_EQ(s.other->DeleteSpaceMonitor(id), 1);
            } else {
                ZOT_SpaceMon theirs;
                EXPECT_EQ(s.other->GetSpaceMonitor(id, 0, &theirs), 1);
                // Changes a different field from the one typed below, so it can be told afterwards
                // whose save reached the server.
                theirs.SetMaxErrorCount(33);
                EXPECT_EQ(s.other->SetSpaceMonitor(id, &theirs), 1);
            }
            EXPECT_TRUE(modal_driver::Fill(editor, "frequency", "120"));
            EXPECT_TRUE(modal_driver::Press(editor, "ok"));
            // Visibility and value are taken before Cancel, since Cancel closes the editor.
            stayed = editor->isVisible();
            typed = editor->findChild<QSpinBox*>("frequency")->value();
            EXPECT_TRUE(modal_driver::Press(editor, "cancel"));
        });
        dialog->EditMonitor();
        EXPECT_TRUE(stayed);
        EXPECT_EQ(typed, 120);
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_NE(prompts.GetAsked()[0].text.toStdString().find(c.said), std::string::npos)
            << prompts.GetAsked()[0].text.toStdString();
        ZOT_SpaceMon stored;
        if (c.deleted) {
            EXPECT_EQ(Rows(dialog)->topLevelItemCount(), 0); // the deleted monitor is no longer listed
        } else {
            ASSERT_EQ(s.other->GetSpaceMonitor(id, 0, &stored), 1);
            EXPECT_EQ(stored.GetMaxErrorCount(), 33u);
            // Store sets no frequency, so 60 is the value the monitor began with. 120 here would
            // mean that the refused edit was written after all.
            EXPECT_EQ(stored.GetFrequency(), 60u);
            // Removes the monitor, so that row 0 of the next round is the newly stored one.
            ASSERT_EQ(s.other->DeleteSpaceMonitor(id), 1);
        }
        // Destroys the dialog while this round's prompt script still exists; the script is a local
        // of the loop body and goes at its end.
        m_dialog.reset();
    }
}

// The server stopped while the editor was open: OK keeps the editor and what was typed, and says why.
TEST_F(SpaceMonitorsDlgTest, AnEditAcrossAServerStopStaysInTheEditorAndSaysWhy) {
    Store("/srv/edited", 1);
    ZOT_SpaceMonitorsDlg* dialog = Make();
    ASSERT_EQ(dialog->FillMonitorList(), 1);
    SelectRows(Rows(dialog), {0});
    GuiPromptScript prompts;
    bool stayed = false;
    int typed = 0;
    modal_driver::WhenModal([&](QWidget* editor) {
        const CloseLeftOpen guard(editor);
        // The editor has its data by now, so the stop is first noticed when OK tries to save.
        s.StopServer();
        EXPECT_TRUE(modal_driver::Fill(editor, "frequency", "120"));
        EXPECT_TRUE(modal_driver::Press(editor, "ok"));
        stayed = editor->isVisible();
        typed = editor->findChild<QSpinBox*>("frequency")->value();
        EXPECT_TRUE(modal_driver::Press(editor, "cancel"));
    });
    dialog->EditMonitor();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(typed, 120);
    // Requires at least one prompt and not exactly one, because further messages may follow the
    // lost connection. Just the first is compared.
    ASSERT_FALSE(prompts.GetAsked().empty());
    EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(),
              "Cannot save the space monitor \"/srv/edited\": the connection to the server was lost. What was "
              "typed is kept: press OK to try again, or Cancel.");
    m_dialog.reset();
}

} // namespace space_monitors_dlg_test
