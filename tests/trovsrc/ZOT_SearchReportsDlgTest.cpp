/*
 * Runs the stored reports dialog against a test server and checks its rows, filters, menus,
 * prompts and files. The tests follow one path: reports are stored in the server's model, a dialog
 * is opened so that it reads the index, rows are selected by position, and an action is called
 * directly. Windows an action opens are answered by handlers, and message boxes and file choosers
 * by a prompt script, both of which have to be set up before the call that needs them. Results are
 * then read back from the view, the prompts asked, the log, the model's call counters or the files
 * written. Because the dialog keeps its own copy of the index, several tests change the store
 * behind its back to see how it copes.
 */
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include "common/FileBytes.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrc/AdminTestServer.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/ModalScript.h"
#include "trovsrc/reports/ZOT_SearchReportsView.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

using namespace modal_driver;

namespace search_reports_dlg_test {

// What the old-report prompts add, so that "old" is not read as an age.
const QString kOldMeaning =
    "A report is old when a newer report of the same search command is stored; the newest "
    "report of each command is kept.";

// Plain description of a report for Store. It only borrows its strings, which the tests pass as
// literals; results is how many results are generated, not a list of them.
struct StoredReport {
    const char* date;
    const char* time;
    const char* label;
    const char* host;
    const char* title;
    const char* inputs;
    uint32_t results;
};

// Fixture shared by the dialog tests. The ids vector lists the stored reports in storing order,
// which is also the order of the unfiltered rows, so ids[2] belongs to row 2.
class SearchReportsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.gui);
        profile.SetConnectHostName("127.0.0.1");
        profile.SetConnectControlPort(s.server.Port());
        profile.SetConnectUserName("admin");
        profile.SetConnectPassword("loopback-secret");
    }
    uint32_t Store(const StoredReport& r, const char* signature = nullptr) {
        ZOT_SearchReport report;
        report.SetDate(r.date);
        report.SetTime(r.time);
        report.SetLabel(r.label);
        report.SetCommandName(r.label);
        report.SetHostName(r.host);
        report.SetReportTitle(r.title);
        report.SetInputDescription(r.inputs);
        // Without a signature of its own a report takes its label as one, so two reports labelled
        // "Logs" share it. The deletion and archive tests pass signatures to say outright which
        // reports belong together.
        report.SetInputSignature(signature ? signature : r.label);
        StatefulSearchModel::AddResults(&report, r.results, 1);
        const uint32_t id = s.Model().AddStoredReport(&report);
        EXPECT_NE(id, StatefulSearchModel::kNoId);
        return id;
    }
    // The five reports of most cases.
    void StoreFive() {
        // The values serve the filter cases: the same host in two letter cases, one empty host,
        // one empty title, and a title that occurs twice.
        const StoredReport five[] = {
            {"2026/11/02", "08:00:00", "Logs", "ALPHA-HOST", "Weekly logs", "/var/log", 3},
            {"2026/11/09", "08:00:00", "Logs", "alpha-host", "Weekly logs", "/var/log", 4},
            {"2026/11/10", "09:30:00", "Pictures", "beta", "Photo audit", "/srv/photos", 5},
            {"2026/11/11", "10:00:00", "Docs", "", "Documents", "/srv/docs", 6},
            {"2026/11/12", "11:00:00", "Music", "gamma-alpha", "", "/srv/music", 7},
        };
        // Must keep the order of the array, since the tests take ids[2] for the Pictures report in
        // row 2.
        for (const StoredReport& r : five)
            ids.push_back(Store(r));
    }
    std::unique_ptr<ZOT_SearchReportsDlg> Open() {
        auto dialog = std::make_unique<ZOT_SearchReportsDlg>(nullptr, &s.config, &s.user, &profile, &params,
                                                             "trovsr", s.gui.get(), "files.example");
        EXPECT_EQ(dialog->FillDialog(), 1);
        return dialog;
    }
    static QTreeWidget* Rows(QWidget* d) { return d->findChild<QTreeWidget*>("reports"); }
    static QString Label(QWidget* d, const char* name) { return d->findChild<QLabel*>(name)->text(); }
    // Texts in the order shown. The columns used by the tests are 1 date, 2 time, 3 label, 4 host,
    // 5 input description and 7 title.
    static QStringList Column(QWidget* d, int column) {
        QStringList texts;
        for (int k = 0; k < Rows(d)->topLevelItemCount(); ++k)
            texts << Rows(d)->topLevelItem(k)->text(column);
        return texts;
    }
    static void SetFilter(QWidget* d, const char* field, const char* match, const QString& text) {
        auto* fieldBox = d->findChild<QComboBox*>("filterField");
        auto* matchBox = d->findChild<QComboBox*>("filterMatch");
        // Field and match are set before the text, because changing either of them clears the
        // text; the other way round the filter would run with an empty text and list everything.
        fieldBox->setCurrentIndex(fieldBox->findText(field));
        matchBox->setCurrentIndex(matchBox->findText(match));
        d->findChild<QLineEdit*>("filterText")->setText(text);
        // The filter is applied by a direct call after the text is set. The cast is unchecked, so
        // d has to be a reports dialog.
        static_cast<ZOT_SearchReportsDlg*>(d)->FilterReports();
    }
    // Selects the rows at the positions, the first one current.
    static void Select(QWidget* d, std::initializer_list<int> rows) {
        QTreeWidget* view = Rows(d);
        view->clearSelection();
        bool first = true;
        for (int row : rows) {
            // Positions count the rows as shown now, so a filter changes what they mean. A
            // position outside the list gives a null item, which the lines below would
            // dereference.
            QTreeWidgetItem* item = view->topLevelItem(row);
            // Only the first row is made current, and before the others are selected, because
            // setCurrentItem may alter the selection. Select(d, {2, 0}) leaves rows 0 and 2
            // selected with row 2 current.
            if (first) view->setCurrentItem(item);
            item->setSelected(true);
            first = false;
        }
    }

    AdminTestServer s;
    QEL_Config product{0xFFFFFFFFu};
    // Keeps a pointer to product, so product has to stay declared above it.
    ZOT_SearchConfigUser profile{&product, nullptr};
    ZOT_ConfigObj params{"Params"};
    std::vector<uint32_t> ids;
    cln_test::LogCapture log;
};

TEST_F(SearchReportsDlgTest, TheIndexFillsTheRowsAndLabels) {
    {
        // Opened before anything is stored, in a scope of its own, so that the empty dialog is
        // gone when the filled one is opened.
        auto empty = Open();
        EXPECT_EQ(Rows(empty.get())->topLevelItemCount(), 0);
        EXPECT_EQ(Label(empty.get(), "reportsLabel"), "Reports: 0");
        EXPECT_EQ(Label(empty.get(), "displayedLabel"), "Displayed: 0");
    }
    StoreFive();
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "File Search Reports @ files.example");
    ASSERT_EQ(Rows(dialog.get())->topLevelItemCount(), 5);
    EXPECT_EQ(Label(dialog.get(), "reportsLabel"), "Reports: 5");
    EXPECT_EQ(Label(dialog.get(), "displayedLabel"), "Displayed: 5");
    // Index order, and each row names its report.
    EXPECT_EQ(Column(dialog.get(), 3), QStringList({"Logs", "Logs", "Pictures", "Docs", "Music"}));
    QTreeWidgetItem* third = Rows(dialog.get())->topLevelItem(2);
    // The report id travels in the user data of column 0; the tests that need the id of a row read
    // it from there.
    EXPECT_EQ(third->data(0, Qt::UserRole).toUInt(), ids[2]);
    EXPECT_EQ(third->text(1), "2026/11/10");
    EXPECT_EQ(third->text(2), "09:30:00");
    EXPECT_EQ(third->text(4), "beta");
    EXPECT_EQ(third->text(5), "/srv/photos");
    EXPECT_EQ(third->text(7), "Photo audit");
    // Only required to hold something; the exact text of this column is left open.
    EXPECT_FALSE(third->text(6).isEmpty());
}

TEST_F(SearchReportsDlgTest, FilterTable) {
    StoreFive();
    auto dialog = Open();
    struct Case {
        const char* field;
        const char* match;
        const char* text;
        // The expected rows, named by their host. The five hosts differ when letter case counts,
        // so a host identifies its report, the empty one being Docs.
        QStringList hosts;
    };
    // For example, the title filter "o" finds both "Weekly logs", "Photo audit" and "Documents",
    // which gives four hosts including the empty one. Music has no title and drops out.
    const Case cases[] = {
        // Letter case never matters.
        {"Host Name", "Contains", "alpha", {"ALPHA-HOST", "alpha-host", "gamma-alpha"}},
        {"Host Name", "Begins With", "ALPHA", {"ALPHA-HOST", "alpha-host"}},
        {"Host Name", "Ends With", "Alpha", {"gamma-alpha"}},
        {"Host Name", "Equals", "beta", {"beta"}},
        // Longer than every field: nothing, and no read past a field's end.
        {"Host Name", "Ends With", "xxgamma-alpha", {}},
        // An empty field is never listed while the filter is on.
        {"Host Name", "Ends With", "a", {"gamma-alpha", "beta"}},
        {"Report Title", "Contains", "o", {"ALPHA-HOST", "alpha-host", "beta", ""}},
        // No text: every report, whatever field and match.
        {"Input Dirs", "Equals", "", {"ALPHA-HOST", "alpha-host", "beta", "", "gamma-alpha"}},
    };
    // The cases share one dialog, so each also shows that a filter starts from the whole index and
    // not from the rows left by the case before: the case with no rows is followed by one with
    // two.
    for (const Case& c : cases) {
        SetFilter(dialog.get(), c.field, c.match, c.text);
        QStringList want = c.hosts;
        QStringList got = Column(dialog.get(), 4);
        // Both lists are sorted, so this test fixes which rows are shown but not their order.
        want.sort();
        got.sort();
        EXPECT_EQ(got, want) << c.field << " " << c.match << " " << c.text;
        // The displayed count follows the filter, while the total below stays at 5.
        EXPECT_EQ(Label(dialog.get(), "displayedLabel"), QString("Displayed: %1").arg(c.hosts.size()));
        EXPECT_EQ(Label(dialog.get(), "reportsLabel"), "Reports: 5");
    }
    // Another field or match kind clears the text and lists all again.
    SetFilter(dialog.get(), "Host Name", "Equals", "beta");
    ASSERT_EQ(Rows(dialog.get())->topLevelItemCount(), 1);
    auto* matchBox = dialog->findChild<QComboBox*>("filterMatch");
    // Starts from "Equals" because a combo box signals a change only when the index really
    // changes; choosing the match already set would clear nothing.
    matchBox->setCurrentIndex(matchBox->findText("Contains"));
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("filterText")->text().isEmpty());
    EXPECT_EQ(Rows(dialog.get())->topLevelItemCount(), 5);
}

TEST_F(SearchReportsDlgTest, SelectFilterAppliesTheValueWithTheCurrentMatch) {
    StoreFive();
    auto dialog = Open();
    // An empty text sets field and match and still lists all the reports, so the values offered
    // come from the full list.
    SetFilter(dialog.get(), "Report Title", "Contains", "");
    QStringList offered;
    WhenModal([&](QWidget* list) {
        EXPECT_EQ(list->windowTitle(), "Select Report Title");
        auto* rows = list->findChild<QTreeWidget*>("list");
        for (int k = 0; k < rows->topLevelItemCount(); ++k)
            offered << rows->topLevelItem(k)->text(0);
        auto found = rows->findItems("Weekly logs", Qt::MatchExactly, 0);
        // Two reports carry this title, so a single hit shows that equal values are merged.
        ASSERT_EQ(found.size(), 1);
        rows->setCurrentItem(found[0]);
        Press(list, "select");
    });
    dialog->SelectFilter();
    // Sorted because the order in which the list offers the values is not part of the check.
    offered.sort();
    // Distinct, non-empty values only.
    EXPECT_EQ(offered, QStringList({"Documents", "Photo audit", "Weekly logs"}));
    EXPECT_EQ(dialog->findChild<QLineEdit*>("filterText")->text(), "Weekly logs");
    EXPECT_EQ(dialog->findChild<QComboBox*>("filterMatch")->currentText(), "Contains");
    EXPECT_EQ(Column(dialog.get(), 7), QStringList({"Weekly logs", "Weekly logs"}));
}

TEST_F(SearchReportsDlgTest, AFailedRefreshKeepsTheRows) {
    StoreFive();
    auto dialog = Open();
    // Stored after the dialog was filled, so the row count tells whether the view was read again:
    // 5 means the old rows, 6 the new index.
    Store({"2026/12/01", "12:00:00", "New", "delta", "New one", "/new", 1});
    // Armed for a single call: the first RefreshView below fails and the second one succeeds
    // without any further set-up.
    ASSERT_EQ(s.Model().FailOperation("GetReportIndexObj", 1), 1);
    dialog->RefreshView();
    EXPECT_EQ(Rows(dialog.get())->topLevelItemCount(), 5);
    EXPECT_EQ(Label(dialog.get(), "reportsLabel"), "Reports: 5");
    EXPECT_EQ(log.Count("ZOT_SearchReportsDlg::RefreshView: cannot get report index"), 1u);
    dialog->RefreshView();
    EXPECT_EQ(Rows(dialog.get())->topLevelItemCount(), 6);
    EXPECT_EQ(Label(dialog.get(), "reportsLabel"), "Reports: 6");
}

TEST_F(SearchReportsDlgTest, LargeReportsLoadUnderTheProgressDialogAndCanBeCancelled) {
    // The two reports sit on either side of the limit: 99999 results load in place, 100000 bring
    // up the progress dialog.
    const uint32_t small = Store({"2026/11/02", "08:00:00", "Small", "h", "t", "/i", 99999});
    const uint32_t large = Store({"2026/11/03", "08:00:00", "Large", "h", "t", "/i", 100000});
    auto dialog = Open();
    {
        // In place: no dialog at all.
        StrayModalGuard guard;
        ZOT_SearchReport report;
        // The result count is handed in by the caller next to the id, and it is what differs
        // between the two ways of loading.
        EXPECT_EQ(dialog->LoadReport(small, 99999, &report), 1);
        EXPECT_STREQ(report.GetLabel(), "Small");
        EXPECT_FALSE(guard.Stray());
    }
    {
        // Seen when shown: a quick load can close the dialog before any polling would find it.
        modal_script::ModalScript script;
        script.Then(modal_script::Leave);
        ZOT_SearchReport report;
        script.Run([&] { EXPECT_EQ(dialog->LoadReport(large, 100000, &report), 1); });
        EXPECT_STREQ(report.GetLabel(), "Large");
        // Exactly one dialog was shown during the load, and it was the progress dialog.
        EXPECT_EQ(script.ShownClasses(), std::vector<std::string>{"ZOT_ProgressDlgEx"});
    }
    {
        // The server holds its answers until Cancel was pressed.
        GuiPromptScript prompts;
        // A unique_lock and not a lock_guard, since the handler has to release it in the middle of
        // the scope. While it is held the model cannot answer, so the load cannot finish before
        // Cancel is pressed.
        std::unique_lock<std::mutex> hold(s.Model().Lock());
        WhenModal([&](QWidget* progress) {
            Press(progress, "cancel");
            hold.unlock();
        });
        ZOT_SearchReport report;
        EXPECT_EQ(dialog->LoadReport(large, 100000, &report), 0);
        // Covers the case that the handler never ran. The ownership check is needed because
        // unlocking a unique_lock that no longer owns its mutex throws.
        if (hold.owns_lock()) hold.unlock();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Canceled");
        EXPECT_EQ(prompts.GetAsked()[0].title, "Message");
    }
}

// A report another client deleted while this list showed it: opening it says why in a box, as the server
// gave it, and opens nothing; a large one (loaded under the progress dialog) the same.
TEST_F(SearchReportsDlgTest, OpeningAReportDeletedElsewhereSaysWhyInABox) {
    StoreFive();
    auto dialog = Open();
    Select(dialog.get(), {2});
    {
        // The deletion goes straight to the model, which the server also uses, so it takes the
        // model's lock. The scope ends before OpenReport, whose request would otherwise wait for
        // that lock.
        std::lock_guard<std::mutex> hold(s.Model().Lock());
        ASSERT_EQ(s.Model().DeleteReport(0, ids[2]), 1);
    }
    {
        GuiPromptScript prompts;
        // Shows that no window is left open by the failed attempt; the message itself is collected
        // by the prompt script.
        StrayModalGuard guard;
        dialog->OpenReport();
        EXPECT_FALSE(guard.Stray());
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(),
                  "File search report " + std::to_string(ids[2]) + " does not exist.");
        EXPECT_EQ(prompts.GetAsked()[0].title, "Warning");
    }
    // Stored after the dialog was opened, so it has no row. LoadReport needs none, as it works
    // from the id and the count it is given.
    const uint32_t large = Store({"2026/11/03", "08:00:00", "Large", "h", "t", "/i", 100000});
    {
        std::lock_guard<std::mutex> hold(s.Model().Lock());
        ASSERT_EQ(s.Model().DeleteReport(0, large), 1);
    }
    GuiPromptScript prompts;
    modal_script::ModalScript script;
    // The progress dialog is left alone, so it has to close by itself when the load fails.
    script.Then(modal_script::Leave);
    ZOT_SearchReport report;
    script.Run([&] { EXPECT_EQ(dialog->LoadReport(large, 100000, &report), 0); });
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(),
              "File search report " + std::to_string(large) + " does not exist.");
}

TEST_F(SearchReportsDlgTest, ContextMenuOffersOneDetachedEntryPerScreen) {
    StoreFive();
    auto dialog = Open();
    struct Case {
        int screens;
        QStringList detached;
    };
    const Case cases[] = {
        {1, {"Open Detached ..."}},
        {2, {"Open Detached on Monitor 1", "Open Detached on Monitor 2"}},
    };
    for (const Case& c : cases) {
        // Fixes the number of screens, so the entries do not depend on the machine that runs the
        // test.
        dialog->SetScreenCountOverride(c.screens);
        QStringList detached;
        QList<QVariant> data;
        QStringList all;
        dialog->SetMenuInspector([&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                // Gathers the texts without separators, so that the first and last entries can be
                // checked whatever the number of detached entries between them.
                all << action->text();
                EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
                if (action->text().startsWith("Open Detached")) {
                    detached << action->text();
                    data << action->data();
                }
            }
        });
        dialog->ShowContextMenu(nullptr);
        EXPECT_EQ(detached, c.detached);
        if (c.screens == 2) {
            // The texts count monitors from 1 but the data counts from 0: "Open Detached on
            // Monitor 1" carries 0 and "Monitor 2" carries 1.
            EXPECT_EQ(data, QList<QVariant>({0, 1}));
        }
        EXPECT_EQ(all.first(), "Open Report ...");
        EXPECT_EQ(all.last(), "Delete All Reports");
    }
}

TEST_F(SearchReportsDlgTest, DetachedViewerGetsTheLoginButNeverThePasswordOnItsCommandLine) {
    StoreFive();
    TempDir out;
    const std::string stub = out.Path() + "/viewer.sh";
    // The stub viewer writes its arguments, one per line, to a temporary name, then its standard
    // input, and only then renames the first file to "args". Once "args" exists, both files are
    // therefore complete.
    ASSERT_TRUE(test_files::WriteAll(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.Path() +
                                               "/args.tmp\"\ncat > \"" + out.Path() + "/stdin\"\nmv \"" +
                                               out.Path() + "/args.tmp\" \"" + out.Path() + "/args\"\n"));
    // Without the execute permission the stub could not be started as a program.
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    auto dialog = Open();
    dialog->SetProgramOverride(stub);
    dialog->SetViewerLogin("10.1.2.3", 4242, "viewer user", "pass word");
    {
        GuiPromptScript prompts;
        // Nothing has been selected yet, so the call reports the missing selection and returns 0
        // without starting the viewer.
        EXPECT_EQ(dialog->OpenReportDetached(), 0);
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "Please, select a report to open.");
    }
    // Row 2 is current and row 0 merely selected, which lets the comparison below tell the two
    // apart.
    Select(dialog.get(), {2, 0});
    QAction second(nullptr);
    // The action's data is the screen index, which comes back as "-screen 1" at the end of the
    // command line.
    second.setData(1);
    ASSERT_EQ(dialog->OpenReportDetached(&second), 1);
    // The viewer runs as a process of its own, so its files can appear some time after the call
    // has returned.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out.Path() + "/args"); }));
    // Only the current row counts.
    EXPECT_EQ(test_files::ReadAll(out.Path() + "/args"),
              "-vdr\n" + std::to_string(ids[2]) +
                  "\n-conf_name\ntrovsr\n-host\n10.1.2.3\n-port\n4242\n-user\nviewer user\n-screen\n1\n");
    // The password arrives on standard input instead, ended by a newline.
    EXPECT_EQ(test_files::ReadAll(out.Path() + "/stdin"), "pass word\n");
}

TEST_F(SearchReportsDlgTest, ExportWritesOneFilePerSelectedReport) {
    ids.push_back(Store({"2026/11/02", "08:00:00", "Logs", "h", "t", "/i", 0}));
    auto dialog = Open();
    TempDir out;
    Select(dialog.get(), {0});
    GuiPromptScript prompts;
    // The answer to the folder chooser is queued before the export that asks for it.
    prompts.Choose(QString::fromStdString(out.Path()));
    QAction native(nullptr);
    // The export format travels in the action's data; 3 is the code of the program's own format,
    // written with the ending .qvr.
    native.setData(3u);
    EXPECT_EQ(dialog->ExportReports(&native), 1);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    char expected[64];
    // The id is padded to at least six digits: 7 gives trovix_report_000007.qvr. A longer id is
    // written in full, and the message checked next shows the id without padding.
    snprintf(expected, sizeof(expected), "trovix_report_%.6lu.qvr", static_cast<unsigned long>(ids[0]));
    EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(), "Operation Successfully Completed\n\nReport " +
                                                            std::to_string(ids[0]) + ": " + out.Path() + "/" +
                                                            expected);
    EXPECT_TRUE(std::filesystem::exists(out.Path() + "/" + expected)) << expected;
    EXPECT_EQ(prompts.GetChooserCaptions(),
              std::vector<QString>({"Select a Directory To Export Reports To"}));
}

// A report that does not load is named with its reason, and the export goes on with the others.
TEST_F(SearchReportsDlgTest, ExportNamesAReportThatDoesNotLoadAndGoesOn) {
    ids.push_back(Store({"2026/11/02", "08:00:00", "Damaged", "h", "t", "/i", 2}));
    ids.push_back(Store({"2026/11/03", "08:00:00", "Whole", "h", "t", "/i", 3}));
    // The first one's file cut short, as a copy that broke off leaves it.
    const std::string damaged = s.Model().ReportsDir() + "/stored_" + std::to_string(ids[0]) + ".qvr";
    ASSERT_TRUE(std::filesystem::exists(damaged)) << damaged;
    std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) / 2);
    auto dialog = Open();
    TempDir out;
    // The damaged report comes first, so the file written for the second one proves that the
    // export went on after the failure.
    Select(dialog.get(), {0, 1});
    GuiPromptScript prompts;
    prompts.Choose(QString::fromStdString(out.Path()));
    QAction csv(nullptr);
    // Code 2 is the CSV format, hence the .csv ending expected below.
    csv.setData(2u);
    dialog->ExportReports(&csv);
    EXPECT_EQ(log.Count("Cannot read report " + std::to_string(ids[0]) + ": "), 1u);
    char whole[64];
    snprintf(whole, sizeof(whole), "trovix_report_%.6lu.csv", static_cast<unsigned long>(ids[1]));
    EXPECT_TRUE(std::filesystem::exists(out.Path() + "/" + whole)) << whole;
    for (const std::string& text : {std::string("Operation Successfully Completed")})
        for (const auto& asked : prompts.GetAsked())
            EXPECT_NE(asked.text.toStdString(), text) << "a partial export called a success";
}

TEST_F(SearchReportsDlgTest, ExportMenuOrder) {
    QMenu menu;
    // A static method, so a bare menu is enough and no dialog has to be opened.
    ZOT_SearchReportsDlg::FillExportMenu(&menu);
    QStringList texts;
    QList<uint32_t> codes;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        texts << action->text();
        codes << action->data().toUInt();
    }
    EXPECT_EQ(texts,
              QStringList({"Trovix Format ...", "HTML Format ...", "PDF Format ...", "Excel Format ...",
                           "Text Format ...", "JSON Format ...", "CSV Format ...", "XML Format ..."}));
    // The codes do not rise with the position. They are what ExportReports reads from the chosen
    // action, so an entry moved in the menu has to take its code along.
    EXPECT_EQ(codes, QList<uint32_t>({3, 0, 6, 9, 1, 14, 2, 5}));
}

TEST_F(SearchReportsDlgTest, DeletionsAskWithTheRightCountAndOnlyYesDeletes) {
    // Two runs of the same data: the older is old; the third stands alone.
    ids.push_back(Store({"2026/11/02", "08:00:00", "Logs", "h", "t", "/i", 1}, "same"));
    ids.push_back(Store({"2026/11/09", "08:00:00", "Logs", "h", "t", "/i", 1}, "same"));
    ids.push_back(Store({"2026/11/10", "08:00:00", "Other", "h", "t", "/i", 1}, "other"));
    ids.push_back(Store({"2026/11/11", "08:00:00", "More", "h", "t", "/i", 1}, "more"));
    auto dialog = Open();
    {
        GuiPromptScript prompts;
        // Each of these two is the only report with its signature, so neither is old. The user
        // gets a notice and no question.
        Select(dialog.get(), {2, 3});
        dialog->DeleteOldReports();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "No old reports to delete.\n\n" + kOldMeaning);
    }
    {
        GuiPromptScript prompts;
        // The answer is queued first; No must leave all 4 rows in place.
        prompts.Answer(ZOT_PROMPT_NO);
        Select(dialog.get(), {0, 1, 2});
        // Counts the selected rows, 3 of the 4 stored, whether they are old or not.
        dialog->DeleteAllReports();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "Are you sure you want to delete 3 selected reports?");
        EXPECT_EQ(prompts.GetAsked()[0].title, "Warning");
        EXPECT_EQ(Rows(dialog.get())->topLevelItemCount(), 4);
    }
    {
        GuiPromptScript prompts;
        prompts.Answer(ZOT_PROMPT_YES);
        // The same three rows as before, but only row 0 is old: row 1 has the same signature and a
        // later date, and row 2 stands alone. Hence the count of 1 in the question.
        Select(dialog.get(), {0, 1, 2});
        dialog->DeleteOldReports();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text,
                  "Are you sure you want to delete 1 old report?\n\n" + kOldMeaning);
        // The store and the refreshed view lost exactly the old one.
        EXPECT_EQ(Column(dialog.get(), 1), QStringList({"2026/11/09", "2026/11/10", "2026/11/11"}));
    }
}

TEST_F(SearchReportsDlgTest, ActionsWithoutASelectionSaySo) {
    StoreFive();
    auto dialog = Open();
    Rows(dialog.get())->clearSelection();
    // One script collects the prompts of all five calls, so the list compared below also fixes
    // their order.
    GuiPromptScript prompts;
    QAction native(nullptr);
    native.setData(3u);
    dialog->OpenReport();
    dialog->ExportReports(&native);
    dialog->ArchiveOldReports();
    dialog->DeleteOldReports();
    dialog->DeleteAllReports();
    std::vector<QString> texts;
    for (const auto& asked : prompts.GetAsked())
        texts.push_back(asked.text);
    EXPECT_EQ(texts, std::vector<QString>({"Select a report to open", "Select one or more reports to export.",
                                           "Select one or more reports to archive.",
                                           "Select one or more reports to delete.",
                                           "Select one or more reports to delete."}));
    // Export and archive check the selection before they ask for a folder, so no chooser was
    // opened.
    EXPECT_TRUE(prompts.GetChooserCaptions().empty());
}

TEST_F(SearchReportsDlgTest, SummaryDefaultNameFollowsTheClock) {
    const tagZOT_DATE date{2026, 3, 5, 0};
    const tagZOT_TIME time{7, 4, 9, 0};
    // Fixes the time for this scope, so the name can be compared exactly instead of depending on
    // when the test runs.
    ZOT_ScopedClockOverride clock(ZOT_MakeAbsTime(&date, &time), 0);
    // 5 March 2026, 7:04:09 becomes "2026-03-05 070409": each part is padded to two digits and the
    // time has no separators, ahead of the ending passed in.
    EXPECT_EQ(ZOT_SearchReportsDlg::DefaultReportName("Summary Report", "pdf"),
              QDir::homePath() + "/Trovix Summary Report 2026-03-05 070409.pdf");
}

TEST_F(SearchReportsDlgTest, SummaryCoversTheSelectionElseEveryShownRow) {
    StoreFive();
    auto dialog = Open();
    TempDir out;
    struct Case {
        const char* name;
        // Rows to select; an empty list stands for no selection, in which case the summary takes
        // all the rows shown.
        std::initializer_list<int> select;
        QStringList in;
        // Labels that must be missing. With only row 2 selected, finding "Music" would mean that
        // the selection was ignored.
        QStringList out;
    };
    const Case cases[] = {
        {"selection", {2}, {"Pictures"}, {"Music", "Docs"}},
        {"no selection", {}, {"Pictures", "Music", "Docs", "Logs"}, {}},
    };
    int k = 0;
    for (const Case& c : cases) {
        if (c.select.size())
            Select(dialog.get(), c.select);
        else
            Rows(dialog.get())->clearSelection();
        // Each case writes a file of its own, so the second cannot pass on text left over from the
        // first.
        const std::string file = out.Path() + "/summary-" + std::to_string(k++) + ".txt";
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(file));
        // Accepts the options dialog unchanged; armed before the call, which waits for that
        // dialog.
        WhenModal([](QWidget* options) { Press(options, "ok"); });
        ASSERT_EQ(dialog->SaveSummaryReport(1), 1) << c.name;
        ASSERT_EQ(prompts.GetAsked().size(), 1u) << c.name;
        EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Successfully Completed") << c.name;
        const QString text = QString::fromStdString(test_files::ReadAll(file));
        for (const QString& label : c.in)
            EXPECT_TRUE(text.contains(label)) << c.name << " " << label.toStdString();
        for (const QString& label : c.out)
            EXPECT_FALSE(text.contains(label)) << c.name << " " << label.toStdString();
        EXPECT_EQ(prompts.GetChooserCaptions(), std::vector<QString>({"Enter Report File Name"}));
    }
    // Nothing shown: nothing to summarise, and nothing asked.
    SetFilter(dialog.get(), "Host Name", "Equals", "nowhere");
    GuiPromptScript prompts;
    EXPECT_EQ(dialog->SaveSummaryReport(1), 0);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "No data to save a summary report.");
}

// A summary that cannot fetch its report says why in a box: the report deleted by another client meanwhile
// (the server's words), the server gone (the connection's).
TEST_F(SearchReportsDlgTest, ASummaryThatCannotFetchItsReportSaysWhyInABox) {
    StoreFive();
    const struct {
        const char* name;
        // How the report gets lost, run with its id after the dialog has been filled and the row
        // selected.
        std::function<void(uint32_t)> loss;
        std::string said; // before and after the report's id
        std::string after;
    } cases[] = {
        {"deleted elsewhere",
         [&](uint32_t id) {
             std::lock_guard<std::mutex> hold(s.Model().Lock());
             ASSERT_EQ(s.Model().DeleteReport(0, id), 1);
         },
         "File search report ", " does not exist."},
        {"server gone", [&](uint32_t) { s.StopServer(); }, "Cannot download report ",
         ": the connection to the server was lost."},
    };
    // The order of the cases matters. The second stops the server for good, so no dialog could be
    // filled after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Open();
        TempDir out;
        Select(dialog.get(), {2});
        // Read from the row and not from ids[2]: the first case deletes a report, so in the second
        // case row 2 holds the report that followed it.
        const uint32_t id = Rows(dialog.get())->topLevelItem(2)->data(0, Qt::UserRole).toUInt();
        // Happens between selecting and saving, so the dialog still lists the report and learns of
        // the loss only when it fetches it.
        c.loss(id);
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(out.Path() + "/summary.txt"));
        WhenModal([](QWidget* options) { Press(options, "ok"); });
        EXPECT_EQ(dialog->SaveSummaryReport(1), 0);
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        // The two reasons differ in wording: the first names what the server answered, the second
        // says that the connection was lost.
        EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(), c.said + std::to_string(id) + c.after);
        EXPECT_EQ(prompts.GetAsked()[0].title, "Warning");
    }
}

TEST_F(SearchReportsDlgTest, ArchiveKeepsTheOldReportsFileAndDropsItFromTheStore) {
    ids.push_back(Store({"2026/11/02", "08:00:00", "Logs", "h", "t", "/i", 1}, "same"));
    ids.push_back(Store({"2026/11/09", "08:00:00", "Logs", "h", "t", "/i", 1}, "same"));
    ids.push_back(Store({"2026/11/10", "08:00:00", "Other", "h", "t", "/i", 1}, "other"));
    auto dialog = Open();
    TempDir out;
    {
        // The folder is asked first; only then is it known that nothing is old.
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(out.Path()));
        // Row 1 is the newest report with its signature and row 2 the only one with its own, so
        // nothing in this selection is old.
        Select(dialog.get(), {1, 2});
        dialog->ArchiveOldReports();
        EXPECT_EQ(prompts.GetChooserCaptions(),
                  std::vector<QString>({"Select a Directory To Archive Reports To"}));
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text, "No old reports to archive.\n\n" + kOldMeaning);
    }
    GuiPromptScript prompts;
    prompts.Choose(QString::fromStdString(out.Path()));
    // Two answers are needed this time: the folder, and Yes to the question that follows.
    prompts.Answer(ZOT_PROMPT_YES);
    Select(dialog.get(), {0, 1, 2});
    dialog->ArchiveOldReports();
    // The question before archiving and the result after it.
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Are you sure you want to archive 1 old report?\n\n" + kOldMeaning);
    // The name starts with a slash, so it can be appended to the folder as it is, both for the
    // file check and for the expected message.
    char name[64];
    snprintf(name, sizeof(name), "/trovix_report_%.6lu.qvr", static_cast<unsigned long>(ids[0]));
    EXPECT_TRUE(std::filesystem::exists(out.Path() + name)) << name;
    // The box names the file the report went to.
    EXPECT_EQ(prompts.GetAsked()[1].text.toStdString(), "Operation Successfully Completed\n\nReport " +
                                                            std::to_string(ids[0]) + ": " + out.Path() +
                                                            name);
    // Archiving removes the report from the store once it has been asked for and written, and the
    // view is read again: only the two reports that were not old remain.
    EXPECT_EQ(Column(dialog.get(), 1), QStringList({"2026/11/09", "2026/11/10"}));
}

TEST_F(SearchReportsDlgTest, ImportRereadsTheIndexOnlyAfterAJob) {
    StoreFive();
    auto dialog = Open();
    TempDir out;
    uint32_t asked = 0;
    // Stands in for the file chooser. The empty list means that nothing was chosen, and the
    // counter proves that the chooser was asked at all.
    dialog->SetImportChooser([&] {
        ++asked;
        return QStringList();
    });
    // Taken after Open, which reads the index itself; the later checks compare with this number
    // and not with zero.
    const uint32_t reads = s.Model().Calls("GetReportIndexObj");
    dialog->ImportReports();
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(s.Model().Calls("GetReportIndexObj"), reads);
    // This server cannot tell whether it stores the report, nor take an upload: the file is not passed
    // over as stored but fails, said with the reason; nothing is added and the view is not read again.
    ZOT_SearchReport report;
    report.SetDate("2026/12/01");
    report.SetTime("10:00:00");
    report.SetLabel("Imported");
    report.SetInputSignature("imported");
    const std::string file = out.Path() + "/imported.qvr";
    uint32_t error = 0;
    // The import gets a real report file saved by the report class, so the failure below comes
    // from the server's refusal and not from an unreadable file.
    ASSERT_EQ(report.Save(file.c_str(), nullptr, nullptr, &error), 1) << error;
    dialog->SetImportChooser([&] { return QStringList({QString::fromStdString(file)}); });
    GuiPromptScript prompts;
    // Hides the fixture's member of the same name, so the count below is asked of this capture,
    // which starts just before the import.
    cln_test::LogCapture log;
    dialog->ImportReports();
    EXPECT_EQ(s.Model().Calls("GetReportIndexObj"), reads);
    EXPECT_TRUE(prompts.GetAsked().empty());
    EXPECT_EQ(log.Count("Cannot import report file - " + file + ": the server refused it"), 1u);
    EXPECT_EQ(Rows(dialog.get())->topLevelItemCount(), 5);
}

// The rules the results window did not change are not sent back (ZOT_CustomRulesEditTest).
TEST_F(SearchReportsDlgTest, ADoubleClickOpensTheCurrentReportAndSendsNoUnchangedRulesBack) {
    StoreFive();
    auto dialog = Open();
    // Row 2 is current and row 0 only selected; opening goes by the current row.
    Select(dialog.get(), {2, 0});
    // The number of calls so far. The check afterwards wants it unchanged once the results window
    // has been opened and closed.
    const uint32_t sets = s.Model().Calls("SetCustomRulesObj");
    QString opened;
    WhenModal([&](QWidget* results) {
        opened = results->metaObject()->className();
        results->close();
    });
    QTreeWidgetItem* other = Rows(dialog.get())->topLevelItem(4);
    // Passes the item of row 4 while row 2 stays current. The log line checked at the end names
    // ids[2], so the current row still decides what OpenReport opens.
    dialog->ItemClicked(other, 3);
    EXPECT_EQ(opened, "ZOT_SearchResultsDlg");
    EXPECT_EQ(s.Model().Calls("SetCustomRulesObj"), sets);
    // The report no longer in the index (a refresh failed after it went): logged, nothing opened.
    dialog->GetIndex()->DeleteReport(ids[2]);
    // Created only now, after the results window opened above has been closed, so that it watches
    // just the second attempt.
    StrayModalGuard guard;
    dialog->OpenReport();
    EXPECT_FALSE(guard.Stray());
    EXPECT_EQ(
        log.Count("ZOT_SearchReportsDlg::OpenReport: Cannot access report info - " + std::to_string(ids[2])),
        1u);
}

TEST_F(SearchReportsDlgTest, ConsolidatedReportStartsFromItsDefaults) {
    StoreFive();
    auto dialog = Open();
    TempDir out;
    Select(dialog.get(), {2, 4});
    GuiPromptScript prompts;
    const std::string file = out.Path() + "/consolidated.html";
    prompts.Choose(QString::fromStdString(file));
    QStringList sections;
    int maxCategories = 0;
    QString title;
    // Reads the defaults out of the options dialog before confirming it, as they can be seen only
    // while that dialog is open.
    WhenModal([&](QWidget* options) {
        auto* rows = options->findChild<QTreeWidget*>("sections");
        for (int k = 0; k < rows->topLevelItemCount(); ++k)
            sections << rows->topLevelItem(k)->text(0);
        maxCategories = options->findChild<QSpinBox*>("maxCategories")->value();
        title = TextOf(options, "title");
        Press(options, "ok");
    });
    // Returns 1 when the report was saved. The options were accepted as they stood, so the title
    // found in the file below is the default one.
    EXPECT_EQ(dialog->SaveConsReport(0), 1);
    EXPECT_EQ(sections.size(), 14);
    EXPECT_EQ(sections.first(), "File Extension");
    EXPECT_EQ(maxCategories, 45);
    EXPECT_EQ(title, "Trovix Consolidated Report");
    const std::string text = test_files::ReadAll(file);
    // Ties the dialog to the file: the title offered as the default is also the one written.
    EXPECT_NE(text.find("Trovix Consolidated Report"), std::string::npos);
    EXPECT_EQ(prompts.GetChooserCaptions(), std::vector<QString>({"Enter Report File Name"}));
}

TEST_F(SearchReportsDlgTest, BrowserPicture) {
    StoreFive();
    auto dialog = Open();
    // The dialog is shown first, so that the picture is taken of a visible window. What the
    // picture contains is not compared; the check only wants a result that is not empty.
    dialog->show();
    EXPECT_FALSE(Shot(dialog.get(), "reports", "browser").empty());
}

} // namespace search_reports_dlg_test
