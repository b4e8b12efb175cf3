/*
 * Checks the disk usage charts of the reports dialog and the menus that lead to them. A test
 * stores small reports in the test server's model, opens the dialog, selects rows and starts a
 * chart. The dialog then fetches the reports, classifies their files behind a progress window and
 * shows a chart window. These windows are modal, so the handler that records or cancels is queued
 * before the chart is started. It copies the series, which lets a test check them after the chart
 * has closed.
 */
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqeg/charts/ZOT_BarsChartDlg.h"
#include "libqeg/charts/ZOT_ChartDlg.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrc/AdminTestServer.h"
#include "trovsrc/ClnTestWindow.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace modal_driver;

namespace search_reports_dlg_charts_test {

// A result of a stored report: name, bytes and creation time.
struct ChartFile {
    const char* name;
    uint64_t size;
    // Store uses this one value for the modification and access times as well.
    uint64_t created;
};

// Noon keeps a date clear of midnight: a shift of a few hours cannot move January 1, 2011 into
// 2010 and so into another bar.
uint64_t NoonOf(uint32_t year, uint32_t month, uint32_t day) {
    const tagZOT_DATE date{year, month, day, 0};
    const tagZOT_TIME time{12, 0, 0, 0};
    return ZOT_MakeAbsTime(&date, &time);
}

// Label -> (count, bytes) of a chart; items left at zero are omitted.
using ChartItems = std::map<std::string, std::pair<uint32_t, uint64_t>>;

// Keyed by label, so the order of the bars is lost; a test that cares about order reads the series
// itself. If two items had the same label, the later one would replace the earlier.
ChartItems ItemsOf(const ZOT_ChartSeries& series) {
    ChartItems items;
    for (const tagZOT_CHART_ITEM& item : series.items)
        if (item.count) items[item.label] = {item.count, item.size};
    return items;
}

// What a chart dialog showed.
struct ShownCharts {
    bool shown = false;
    QString dialogClass;
    // Copies, which remain valid after the chart dialog is gone.
    std::vector<ZOT_ChartSeries> series;
};

// Records the chart dialog that follows the job's progress dialog, then closes it.
void WhenChart(ShownCharts* out, const std::function<void(ZOT_ChartDlg*)>& extra = {}) {
    // The handler runs after WhenChart has returned, so extra is captured by value, while out must
    // point to something that outlives the chart.
    WhenModal([out, extra](QWidget* modal) {
        const QString name = modal->metaObject()->className();
        // The progress window comes first. It is left open so that the job can go on, and the same
        // handler is queued again for the window after it.
        if (name == "ZOT_ProgressDlgEx") {
            WhenChart(out, extra);
            return;
        }
        // Set for whatever modal window follows the progress, be it a chart or not, so tests check
        // the class name too.
        out->shown = true;
        out->dialogClass = name;
        // The cast also accepts classes derived from ZOT_ChartDlg, which is how the bar charts by
        // year are recorded.
        if (auto* chart = qobject_cast<ZOT_ChartDlg*>(modal)) {
            for (uint32_t k = 0; k < chart->GetChartCount(); ++k)
                out->series.push_back(chart->GetSeries(k));
            // Runs while the chart is still open, which is the only time a picture of it can be
            // taken.
            if (extra) extra(chart);
        }
        // Ends the modal loop, so the call that started the chart can return to the test.
        modal->close();
    });
}

class SearchReportsDlgChartsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(s.gui); }
    // Builds a report with one path and the given files and returns its id. The label also serves
    // as command name and input signature, so reports with different labels differ in all three.
    uint32_t Store(const char* label, const char* host, const std::vector<ChartFile>& files) {
        ZOT_SearchReport report;
        // Records refer to their path by id, so the path has to be entered in the report before
        // the first record is added.
        const uint32_t pathId = report.GetPathHash()->GetPathId("/srv/data");
        for (const ChartFile& f : files) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = f.name;
            record.type = ZOT_RESULT_TYPE_FILE;
            record.pathId = pathId;
            record.size = f.size;
            record.fileDate.creationTime = f.created;
            record.fileDate.lastWriteTime = f.created;
            record.fileDate.lastAccessTime = f.created;
            uint32_t error = 0;
            EXPECT_EQ(report.AddResultRecord(record, nullptr, &error), 1) << f.name;
        }
        report.SetDate("2026/11/02");
        report.SetTime("08:00:00");
        report.SetLabel(label);
        report.SetCommandName(label);
        report.SetHostName(host);
        report.SetInputSignature(label);
        // Goes straight into the server's model and not through a client call. Tests store their
        // reports before they open the dialog, whose list is filled only once in Open.
        const uint32_t id = s.Model().AddStoredReport(&report);
        EXPECT_NE(id, StatefulSearchModel::kNoId);
        return id;
    }
    // Two reports from two hosts: alpha 3 files (600 bytes), beta 2 files (3000 bytes).
    void StoreTwoHosts() {
        const uint64_t t = NoonOf(2024, 5, 1);
        Store("Alpha files", "alpha", {{"a.txt", 100, t}, {"b.txt", 200, t}, {"c.log", 300, t}});
        Store("Beta files", "beta", {{"d.dat", 1000, t}, {"e.dat", 2000, t}});
    }
    std::unique_ptr<ZOT_SearchReportsDlg> Open() {
        auto dialog = std::make_unique<ZOT_SearchReportsDlg>(nullptr, &s.config, &s.user, &profile, &params,
                                                             "trovsr", s.gui.get(), "files.example");
        // An EXPECT, since a fatal assertion cannot be used in a function that returns a value.
        EXPECT_EQ(dialog->FillDialog(), 1);
        return dialog;
    }
    // Selects every row, the first one current.
    static void SelectAll(ZOT_SearchReportsDlg* dialog) {
        auto* view = dialog->findChild<QTreeWidget*>("reports");
        ASSERT_GT(view->topLevelItemCount(), 0);
        // The current row is set before selectAll(), because making a row current afterwards could
        // reduce the selection to that row.
        view->setCurrentItem(view->topLevelItem(0));
        view->selectAll();
    }
    // The context menu's submenu with the title, handed to inspect while the menu is up.
    static void WithSubmenu(ZOT_SearchReportsDlg* dialog, const char* title,
                            const std::function<void(QMenu*)>& inspect) {
        bool found = false;
        // The inspector is called with the finished menu while ShowContextMenu is still running,
        // so the actions can be read or triggered there.
        dialog->SetMenuInspector([&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->text() == title && action->menu()) {
                    found = true;
                    inspect(action->menu());
                }
            }
        });
        dialog->ShowContextMenu(nullptr);
        // The inspector refers to local variables of this function, so it must not stay installed
        // after the return.
        dialog->SetMenuInspector({});
        // If the title was renamed, inspect would never run and its checks would be skipped
        // without notice; this turns that into a failure.
        EXPECT_TRUE(found) << title;
    }
    // Separators become "-", so comparing the list checks the grouping along with the texts and
    // their order.
    static QStringList Texts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QString("-") : action->text());
        return texts;
    }

    AdminTestServer s;
    QEL_Config product{0xFFFFFFFFu};
    ZOT_SearchConfigUser profile{&product, nullptr};
    ZOT_ConfigObj params{"Params"};
    cln_test::LogCapture log;
};

TEST_F(SearchReportsDlgChartsTest, AnalyzeMenuOrderTextsAndCodes) {
    QMenu menu;
    // Filling the menu is static and needs neither a dialog nor stored reports.
    ZOT_SearchReportsDlg::FillAnalyzeMenu(&menu);
    const QStringList texts = Texts(&menu);
    EXPECT_EQ(texts, QStringList({"Analyze All Files ...",
                                  "-",
                                  "Analyze Files Larger Than 1 MB ...",
                                  "Analyze Files Larger Than 10 MB ...",
                                  "Analyze Files Larger Than 100 MB ...",
                                  "Analyze Files Larger Than 1 GB ...",
                                  "-",
                                  "Analyze Files Not Modified For 30 Days ...",
                                  "Analyze Files Not Modified For 90 Days ...",
                                  "Analyze Files Not Modified For 180 Days ...",
                                  "Analyze Files Not Modified For 1 Year ...",
                                  "-",
                                  "Analyze Files Not Accessed For 30 Days ...",
                                  "Analyze Files Not Accessed For 90 Days ...",
                                  "Analyze Files Not Accessed For 180 Days ...",
                                  "Analyze Files Not Accessed For 1 Year ...",
                                  "-",
                                  "Analyze Files Created More Than 30 Days Ago ...",
                                  "Analyze Files Created More Than 90 Days Ago ...",
                                  "Analyze Files Created More Than 180 Days Ago ...",
                                  "Analyze Files Created More Than 1 Year Ago ...",
                                  "-",
                                  "Analyze Image Files ...",
                                  "Analyze Document Files ...",
                                  "Analyze Archive Files ...",
                                  "-",
                                  "Analyze Temporary And Backup Files ..."}));
    // The code in an action's data identifies the filter and is not its position: the second
    // filter, "Larger Than 1 MB", has code 5. Moving an entry in the menu must therefore move its
    // code with it.
    QList<uint32_t> codes;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        codes << action->data().toUInt();
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    }
    EXPECT_EQ(codes,
              QList<uint32_t>({1, 5, 4, 2, 3, 16, 7, 8, 9, 17, 10, 11, 12, 18, 13, 14, 15, 20, 21, 22, 19}));
}

TEST_F(SearchReportsDlgChartsTest, ContextMenuOffersTheChartsBeforeTheSummaries) {
    auto dialog = Open();
    // Fixes the number of screens the dialog works with, so the menu does not vary with the
    // machine that runs the test.
    dialog->SetScreenCountOverride(1);
    QStringList top;
    QStringList usage;
    QList<int> analyzeCounts;
    // Only texts and counts are copied out, so nothing refers to the menu once it has closed.
    dialog->SetMenuInspector([&](QMenu* menu) {
        top = Texts(menu);
        for (QAction* action : menu->actions()) {
            if (!action->menu()) continue;
            if (action->text() == "View Disk Space Usage By") usage = Texts(action->menu());
            // The prefix fits "Per Host" and "Per Share" but not "View Disk Space Usage By", which
            // is read separately above.
            if (action->text().startsWith("View Disk Space Per "))
                analyzeCounts << action->menu()->actions().size();
        }
    });
    dialog->ShowContextMenu(nullptr);
    // At least one entry must follow the nine compared next, but what comes after them is left
    // open here.
    ASSERT_GE(top.size(), 10);
    EXPECT_EQ(top.mid(0, 9), QStringList({"Open Report ...", "Open Detached ...", "-",
                                          "Search Files In Reports ...", "-", "View Disk Space Usage By",
                                          "View Disk Space Per Host", "View Disk Space Per Share",
                                          "Save Summary Report To"}));
    EXPECT_EQ(usage, QStringList({"File Category ...", "File Extension ...", "File Attributes ...",
                                  "File Size ...", "-", "Creation Year ...", "Modification Year ...",
                                  "Last Access Year ...", "-", "Creation Hour ...", "Modification Hour ...",
                                  "Last Access Hour ...", "-", "User Name ..."}));
    // 21 filters and 6 separators in each.
    EXPECT_EQ(analyzeCounts, QList<int>({27, 27}));
}

TEST_F(SearchReportsDlgChartsTest, WithoutASelectionNothingRuns) {
    // With reports in the list, only the missing selection can be the reason for the refusal.
    StoreTwoHosts();
    auto dialog = Open();
    dialog->findChild<QTreeWidget*>("reports")->clearSelection();
    // Taken after the dialog was filled, so the comparison below covers only downloads caused by
    // the two chart calls.
    const uint32_t downloads = s.Model().Calls("GetReportFileName");
    GuiPromptScript prompts;
    StrayModalGuard guard;
    EXPECT_EQ(dialog->ViewDiskUsageChart(100, nullptr, nullptr), 0);
    // The chart by year starts from its own entry point and has to refuse in the same way, which
    // makes two prompts in total.
    dialog->ViewChartCreationYear();
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    for (const auto& asked : prompts.GetAsked()) {
        EXPECT_EQ(asked.text, "Select one or more file search reports.");
        EXPECT_EQ(asked.title, "Message");
    }
    EXPECT_EQ(s.Model().Calls("GetReportFileName"), downloads);
    EXPECT_FALSE(guard.Stray());
}

TEST_F(SearchReportsDlgChartsTest, PerHostChartsSumTheReportsOfEachHost) {
    StoreTwoHosts();
    auto dialog = Open();
    SelectAll(dialog.get());
    ShownCharts shown;
    std::string picture;
    // The fixed size is set before the picture is taken, so the picture does not depend on the
    // dialog's default size.
    WhenChart(&shown, [&](ZOT_ChartDlg* chart) {
        chart->resize(760, 520);
        picture = Shot(chart, "reports", "disk-usage-per-host");
    });
    // Through the context menu, as a user picks it.
    WithSubmenu(dialog.get(), "View Disk Space Per Host", [](QMenu* host) {
        for (QAction* action : host->actions())
            if (action->text() == "Analyze All Files ...") action->trigger();
    });
    // Triggering the action returns only after the chart has been closed, so the record is
    // complete here without waiting.
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.dialogClass, "ZOT_ChartDlg");
    ASSERT_EQ(shown.series.size(), 2u);
    const ZOT_ChartSeries& space = shown.series[0];
    const ZOT_ChartSeries& files = shown.series[1];
    EXPECT_EQ(space.title, "Disk Space Usage Per Host");
    EXPECT_EQ(files.title, "Number of Files Per Host");
    EXPECT_EQ(space.countValues, 0);
    EXPECT_EQ(files.countValues, 1);
    EXPECT_EQ(space.name, "Disk Space Usage");
    EXPECT_EQ(files.name, "Number of Files");
    EXPECT_EQ(space.mode, 133u);
    // The filter's label leads the second line.
    EXPECT_EQ(space.subtitle.rfind("All Files", 0), 0u) << space.subtitle;
    const ChartItems expected = {{"alpha", {3, 600}}, {"beta", {2, 3000}}};
    EXPECT_EQ(ItemsOf(space), expected);
    EXPECT_EQ(ItemsOf(files), expected);
    // Both charts carry the same items with count and size, and only the value differs. For alpha
    // it is 600 in the space chart and 3 in the files chart.
    for (const tagZOT_CHART_ITEM& item : space.items)
        EXPECT_EQ(item.value, item.size) << item.label;
    for (const tagZOT_CHART_ITEM& item : files.items)
        EXPECT_EQ(item.value, item.count) << item.label;
    EXPECT_FALSE(picture.empty());
}

TEST_F(SearchReportsDlgChartsTest, AFilterThatMatchesNothingSaysSoAndShowsNoChart) {
    // The largest stored file has 2000 bytes, so a limit of 1 GB leaves nothing to show.
    StoreTwoHosts();
    auto dialog = Open();
    SelectAll(dialog.get());
    GuiPromptScript prompts;
    StrayModalGuard guard;
    // Nothing here is larger than 1 GB.
    bool triggered = false;
    WithSubmenu(dialog.get(), "View Disk Space Per Share", [&](QMenu* share) {
        for (QAction* action : share->actions()) {
            if (action->text() != "Analyze Files Larger Than 1 GB ...") continue;
            triggered = true;
            // Triggered while the menu is still up, just as a user would pick the entry.
            action->trigger();
        }
    });
    // Without this check a renamed entry would look like a chart that was never shown.
    ASSERT_TRUE(triggered);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "There are no files matching the selected condition.");
    EXPECT_FALSE(guard.Stray());
}

TEST_F(SearchReportsDlgChartsTest, YearChartsCoverTheLastSixteenYears) {
    // The range of years ends with the current one, so the clock is fixed in 2026. Sixteen years
    // then start at 2026 - 15 = 2011.
    ZOT_ScopedClockOverride clock(NoonOf(2026, 6, 15), 0);
    // One file in the newest year, one in the middle, one in the first year of the range and one
    // from 2005, before it.
    Store("Years", "alpha",
          {{"new.txt", 100, NoonOf(2026, 3, 1)},
           {"mid.txt", 200, NoonOf(2019, 7, 1)},
           {"first.txt", 300, NoonOf(2011, 1, 1)},
           {"old.txt", 400, NoonOf(2005, 1, 1)}});
    auto dialog = Open();
    SelectAll(dialog.get());
    ShownCharts shown;
    std::string picture;
    WhenChart(&shown, [&](ZOT_ChartDlg* chart) {
        chart->resize(760, 520);
        picture = Shot(chart, "reports", "disk-usage-per-creation-year");
    });
    dialog->ViewChartCreationYear();
    EXPECT_FALSE(picture.empty());
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.dialogClass, "ZOT_BarsChartDlg");
    ASSERT_EQ(shown.series.size(), 2u);
    EXPECT_EQ(shown.series[0].title, "Disk Space Usage Per Creation Year");
    EXPECT_EQ(shown.series[1].title, "Number of Files Per Creation Year");
    // Written with a capital "Of", unlike the name in the chart per host, and the comparison is
    // exact.
    EXPECT_EQ(shown.series[1].name, "Number Of Files");
    std::vector<std::string> labels;
    for (const tagZOT_CHART_ITEM& item : shown.series[0].items)
        labels.push_back(item.label);
    // Every year from 2011 to 2026 has its bar, with or without files, and older files are gathered
    // before them.
    ASSERT_EQ(labels.size(), 17u);
    // The first bar gathers the older files, and its label holds both "Before" and the year the
    // range starts with.
    EXPECT_NE(labels.front().find("2011"), std::string::npos) << labels.front();
    EXPECT_NE(labels.front().find("Before"), std::string::npos) << labels.front();
    // Index 0 is the bar for older files, so a year sits at year - 2010: 2011 at 1 and 2026 at 16.
    for (uint32_t year = 2011; year <= 2026; ++year)
        EXPECT_NE(labels[year - 2010].find(std::to_string(year)), std::string::npos) << labels[year - 2010];
    const ChartItems items = ItemsOf(shown.series[0]);
    // Of the 17 bars only four have files: the first with 400 bytes, 2011 with 300, 2019 with 200
    // and 2026 with 100.
    EXPECT_EQ(items.size(), 4u);
    EXPECT_EQ(items.at(labels.front()), std::make_pair(1u, uint64_t{400}));
    EXPECT_EQ(items.at(labels[1]), std::make_pair(1u, uint64_t{300}));
    EXPECT_EQ(items.at(labels[16]), std::make_pair(1u, uint64_t{100}));
}

TEST_F(SearchReportsDlgChartsTest, ACancelledClassificationShowsNoChart) {
    StoreTwoHosts();
    // The dialog is opened before the lock is taken, because filling it needs answers from the
    // server.
    auto dialog = Open();
    SelectAll(dialog.get());
    GuiPromptScript prompts;
    // The server holds its answers until Cancel was pressed.
    std::unique_lock<std::mutex> hold(s.Model().Lock());
    bool pressed = false;
    WhenModal([&](QWidget* progress) {
        // Cancel is pressed before the lock is released. The other way round the job could finish
        // first and show its chart.
        pressed = Press(progress, "cancel");
        hold.unlock();
    });
    StrayModalGuard guard;
    EXPECT_EQ(dialog->ViewDiskUsageChart(100, nullptr, nullptr), 0);
    // Covers the case that the handler did not run. The check is needed because unlocking a lock
    // that is no longer held throws.
    if (hold.owns_lock()) hold.unlock();
    EXPECT_TRUE(pressed);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    // The return value 0 is the same as for a missing selection, so only this text shows that the
    // job was canceled.
    EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Canceled");
    EXPECT_FALSE(guard.Stray());
}

} // namespace search_reports_dlg_charts_test
