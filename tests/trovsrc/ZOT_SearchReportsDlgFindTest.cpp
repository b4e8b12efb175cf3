// Searching inside stored reports: the selected reports' results that match the rules the user gives,
// gathered into one report shown in the results window.
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/find/ZOT_FindDialog.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/rules/ZOT_SearchRules.h"
#include "libqel/report/ZOT_SearchDisplay.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrc/AdminTestServer.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <functional>

#include <set>
#include <string>
#include <vector>

using namespace modal_driver;

namespace search_reports_dlg_find_test {

// Fixture that runs the real dialog against a test server. Store puts reports into the server's
// model, Open builds a filled dialog over them, and SelectIds, AcceptNameRule and ShownNames drive
// the windows a search opens. Store must come before Open, since the rows are read when FillDialog
// runs.
class SearchReportsDlgFindTest : public ::testing::Test {
protected:
    // Only the connection data is set here. The port comes from the running server, so the profile
    // must be completed before a dialog is opened with it.
    void SetUp() override {
        ASSERT_TRUE(s.gui);
        profile.SetConnectHostName("127.0.0.1");
        profile.SetConnectControlPort(s.server.Port());
        profile.SetConnectUserName("admin");
        profile.SetConnectPassword("loopback-secret");
    }
    // A stored report whose results are the named files of dir (sizes 10, 20, ...).
    uint32_t Store(const char* label, const char* dir, const std::vector<std::string>& names) {
        ZOT_SearchReport report;
        // The path id comes from this report's own path hash, so the records added below refer to
        // a directory that the same report can resolve.
        const uint32_t pathId = report.GetPathHash()->GetPathId(dir);
        uint64_t size = 0;
        for (const std::string& name : names) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.type = ZOT_RESULT_TYPE_FILE;
            record.pathId = pathId;
            record.size = size += 10;
            uint32_t error = 0;
            // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns
            // void and this one returns the id.
            EXPECT_EQ(report.AddResultRecord(record, nullptr, &error), 1) << error;
        }
        report.SetDate("2026/11/02");
        report.SetTime("08:00:00");
        report.SetLabel(label);
        report.SetCommandName(label);
        report.SetHostName("store-host");
        report.SetInputDescription(dir);
        report.SetInputSignature(label);
        EXPECT_EQ(report.UpdateResults(nullptr, 1, static_cast<uint32_t>(names.size()), size, 10, 1.0), 1);
        const uint32_t id = s.Model().AddStoredReport(&report);
        EXPECT_NE(id, StatefulSearchModel::kNoId);
        return id;
    }
    std::unique_ptr<ZOT_SearchReportsDlg> Open() {
        auto dialog = std::make_unique<ZOT_SearchReportsDlg>(nullptr, &s.config, &s.user, &profile, &params,
                                                             "trovsr", s.gui.get(), "files.example");
        EXPECT_EQ(dialog->FillDialog(), 1);
        return dialog;
    }
    // Selects the rows of the report ids, the first one current.
    static void SelectIds(ZOT_SearchReportsDlg* d, const std::vector<uint32_t>& ids) {
        // The ids are walked in the order given and not in row order, so {b, a} makes b's row
        // current even when a stands above it. An id without a row is passed over silently.
        QTreeWidget* view = d->findChild<QTreeWidget*>("reports");
        view->clearSelection();
        bool first = true;
        for (uint32_t id : ids)
            for (int k = 0; k < view->topLevelItemCount(); ++k) {
                QTreeWidgetItem* item = view->topLevelItem(k);
                if (item->data(0, Qt::UserRole).toUInt() != id) continue;
                // Made current before any further row is selected: setCurrentItem can itself
                // change the selection, depending on the view's selection mode, and done later it
                // could drop rows already selected.
                if (first) view->setCurrentItem(item);
                item->setSelected(true);
                first = false;
            }
    }
    // The criteria dialog: one file name rule with the wildcard added, then then() (to await what the
    // search opens next) and the dialog accepted.
    static void AcceptNameRule(QWidget* dialog, const char* pattern, const std::function<void()>& then) {
        auto* find = qobject_cast<ZOT_FindDialog*>(dialog);
        ASSERT_NE(find, nullptr);
        EXPECT_EQ(find->windowTitle(), "Search Files");
        // The handler is armed before AddRule, because AddRule opens the rule dialog that this
        // handler fills in and confirms.
        WhenModal([pattern](QWidget* rule) {
            Fill(rule, "ruleType", "File Name");
            Fill(rule, "ruleOperator", "Wildcard");
            Fill(rule, "ruleValue", pattern);
            Press(rule, "OK");
        });
        find->GetRulesWidget()->AddRule();
        // Must run before the accept button is pressed: accepting starts the search, and the
        // windows it opens need their handlers waiting already.
        then();
        Press(dialog, "acceptButton");
    }
    // The names the results window shows.
    static std::multiset<std::string> ShownNames(QWidget* window) {
        auto* results = qobject_cast<ZOT_SearchResultsDlg*>(window);
        std::multiset<std::string> names;
        // The cast gives null for any other window. That is recorded as a failure naming the class
        // found, and the empty set returned lets the caller finish normally.
        if (!results) {
            ADD_FAILURE() << "not the results window: " << window->metaObject()->className();
            return names;
        }
        // The rows move in from the display job on the window's timer.
        const bool filled = WaitUntil(
            [&] {
                return results->GetDisplay()->GetProcessStatus() != ZOT_THREAD_RUNNING &&
                       results->GetDisplay()->GetQueuedCount() == 0 && results->IsProgressComplete();
            },
            10000);
        EXPECT_TRUE(filled) << "the results window never finished filling";
        ZOT_SearchResultsModel* model = results->GetModel();
        // The column is looked up by its heading, so the check does not depend on the column
        // order; -1 stays when no heading matches.
        int nameColumn = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == "Name") nameColumn = c;
        if (nameColumn < 0) {
            ADD_FAILURE() << "no Name column";
            return names;
        }
        // A multiset keeps duplicates, so a result listed twice makes the comparison fail instead
        // of vanishing.
        for (int r = 0; r < model->rowCount(); ++r)
            names.insert(model->data(model->index(r, nameColumn), Qt::DisplayRole).toString().toStdString());
        return names;
    }

    AdminTestServer s;
    QEL_Config product{0xFFFFFFFFu};
    // Holds the address of product, which therefore has to be declared before it; members are
    // built in declaration order and destroyed in reverse.
    ZOT_SearchConfigUser profile{&product, nullptr};
    ZOT_ConfigObj params{"Params"};
    cln_test::LogCapture log;
};

TEST_F(SearchReportsDlgFindTest, SearchInTwoReportsShowsExactlyTheirMatchingResults) {
    const std::vector<std::string> first = {"a1.log", "a2.txt", "a3.log", "a4.LOG", "log"};
    const std::vector<std::string> second = {"b1.log", "b2.dat", "same.log"};
    // Shares same.log with the second report on purpose: if this report were searched too,
    // same.log would be shown twice and c1.log would turn up.
    const std::vector<std::string> unselected = {"c1.log", "same.log"};
    const uint32_t a = Store("first", "/srv/a", first);
    Store("unselected", "/srv/c", unselected);
    const uint32_t b = Store("second", "/srv/b", second);
    auto dialog = Open();
    SelectIds(dialog.get(), {b, a});
    // What the rule must give: the selected reports' results whose name matches (names match without
    // regard to letter case), from their contents.
    std::multiset<std::string> expected;
    for (const auto* names : {&first, &second})
        for (const std::string& name : *names)
            if (fnmatch("*.log", name.c_str(), FNM_CASEFOLD) == 0) expected.insert(name);
    // From first come a1.log, a3.log and a4.LOG, from second b1.log and same.log, which makes 5.
    // The name "log" has no dot and does not match. The count also keeps the final comparison from
    // passing on two empty sets.
    ASSERT_EQ(expected.size(), 5u);

    GuiPromptScript prompts;
    std::multiset<std::string> shown;
    // The handlers are nested in the order the windows open: criteria, progress, results. Each one
    // is armed while its predecessor is being handled, so none can catch the wrong window.
    WhenModal([&](QWidget* find) {
        AcceptNameRule(find, "*.log", [&] {
            // The job's progress closes by itself; the results window follows.
            WhenModal([&](QWidget*) {
                WhenModal([&](QWidget* results) {
                    // The names are copied out before the window is closed, as they are read from
                    // its model.
                    shown = ShownNames(results);
                    results->close();
                });
            });
        });
    });
    // The click returns only after the modal chain has run, so shown is filled when it is
    // compared.
    dialog->findChild<QToolButton*>("search")->click();
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(prompts.GetAsked().empty());
    // The custom rules are not sent back after a search in reports.
    EXPECT_EQ(s.Model().Calls("SetCustomRulesObj"), 0u);
}

// Two ways to stop before any work: no selection gives a prompt, and a cancelled criteria dialog
// gives neither a prompt nor a call to the server's model.
TEST_F(SearchReportsDlgFindTest, NothingSelectedOrCriteriaCancelledRunsNoJob) {
    const uint32_t a = Store("first", "/srv/a", {"a1.log"});
    auto dialog = Open();
    GuiPromptScript prompts;
    // Cleared explicitly, so the case does not depend on what the dialog selects when it opens.
    dialog->findChild<QTreeWidget*>("reports")->clearSelection();
    dialog->SearchFiles();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select one or more file search reports.");

    SelectIds(dialog.get(), {a});
    // Opening the dialog already read the index; the counters are reset so that the total below
    // covers only the cancelled search.
    s.Model().ResetCalls();
    QString title;
    WhenModal([&](QWidget* find) {
        title = find->windowTitle();
        Press(find, "cancelButton");
    });
    dialog->SearchFiles();
    EXPECT_EQ(title, "Search Files");
    EXPECT_EQ(s.Model().TotalCalls(), 0u);
    // Still the one prompt from the first half: cancelling adds none.
    EXPECT_EQ(prompts.GetAsked().size(), 1u);
}

TEST_F(SearchReportsDlgFindTest, ContextMenuOffersTheSearchAfterTheDetachedEntries) {
    Store("first", "/srv/a", {"a1.log"});
    auto dialog = Open();
    // The number of detached entries depends on the screens, so one screen is fixed here to keep
    // the expected positions the same on any machine.
    dialog->SetScreenCountOverride(1);
    QStringList texts;
    QAction* search = nullptr;
    // The actions are checked and triggered inside the inspector, while the menu is being shown;
    // afterwards only the copied texts are used.
    dialog->SetMenuInspector([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            texts << (action->isSeparator() ? QString("-") : action->text());
            if (action->text() == "Search Files In Reports ...") search = action;
        }
        ASSERT_NE(search, nullptr);
        EXPECT_TRUE(search->isEnabled());
        // Triggering it runs the search slot: without a selection it asks for one.
        GuiPromptScript prompts;
        search->trigger();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "Select one or more file search reports.");
    });
    // The entry and the tool button are expected to stay enabled without a selection, since the
    // search itself asks for one.
    dialog->findChild<QTreeWidget*>("reports")->clearSelection();
    dialog->ShowContextMenu(nullptr);
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts.mid(0, 5),
              (QStringList{"Open Report ...", "Open Detached ...", "-", "Search Files In Reports ...", "-"}));
    EXPECT_TRUE(dialog->findChild<QToolButton*>("search")->isEnabled());
}

} // namespace search_reports_dlg_find_test
