/*
 * Runs ZOT_CategoryCharts::ShowCharts on small reports and on a scripted source, and checks what
 * its dialogs show. ShowCharts blocks while a modal window is open, so each test first registers a
 * callback that will inspect and close the window, then makes the call, and compares the values
 * the callback stored once it has returned. GuiPromptScript answers or records message and file
 * prompts. The cases cover bars by creation year, an empty report, saving and copying a chart, and
 * cancelling a long run.
 */
#include "libqeg/charts/ZOT_CategoryCharts.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/WaitFor.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqeg/charts/ZOT_BarsChartDlg.h"
#include "libqeg/charts/ZOT_ChartDlg.h"
#include "libqeg/charts/ZOT_ChartView.h"
#include "libqeg/charts/ZOT_FilterProgressDlg.h"
#include "libqel/classify/ZOT_ClsResultSource.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>

#include <atomic>
#include <string>

using namespace modal_driver;

namespace category_charts_test {

uint64_t FileTimeOf(uint32_t year, uint32_t month, uint32_t day) {
    tagZOT_DATE date{year, month, day, 0};
    tagZOT_TIME time{12, 0, 0, 0};
    return ZOT_MakeAbsTime(&date, &time);
}

// Results created in the given years, size 1000 each.
void FillReport(ZOT_SearchReport* report, const std::vector<uint32_t>& years,
                std::vector<std::string>* names) {
    report->SetHostName("host");
    report->SetDate("2026-12-15");
    report->SetTime("10:00:00");
    // The records take pointers into these strings, so all names are built before the first
    // c_str(). Growing the vector later could move the strings and leave the earlier pointers
    // dangling.
    names->reserve(years.size());
    for (size_t i = 0; i < years.size(); ++i)
        names->push_back("file" + std::to_string(i) + ".txt");
    for (size_t i = 0; i < years.size(); ++i) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = (*names)[i].c_str();
        record.pathId = report->GetPathHash()->GetPathId("/data");
        record.size = 1000;
        const uint64_t t = FileTimeOf(years[i], 6, 1);
        // All three dates are the same, so a record falls in the wanted year whichever of them a
        // chart reads.
        record.fileDate = {t, t, t};
        ASSERT_EQ(report->AddResultRecord(record, nullptr, nullptr), 1);
    }
}

// Runs action on the chart dialog, letting a progress window that shows first pass by.
void WhenChart(std::function<void(ZOT_ChartDlg*)> action) {
    // The action is captured by value because the callback runs after WhenChart has returned.
    WhenModal([action](QWidget* w) {
        if (auto* chart = qobject_cast<ZOT_ChartDlg*>(w)) {
            WaitUntil([&] { return chart->isVisible(); });
            action(chart);
            // Closes the dialog so that ShowCharts can return. It also runs when an ASSERT in the
            // action fails, since that leaves only the action.
            chart->accept();
            return;
        }
        // This window was not the chart, so the same action is registered again for the next one.
        WhenChart(action);
    });
}

TEST(ZOT_CategoryCharts, CreationYearBarsCoverThisYearAndFifteenBefore) {
    // Fixes the current year at 2026, so the span starts at 2026 - 15 = 2011 whenever the test
    // runs.
    ZOT_ScopedClockOverride clock(FileTimeOf(2026, 12, 15), 0);
    ZOT_SearchReport report;
    std::vector<std::string> names;
    FillReport(&report, {2026, 2026, 2020, 2011, 2005}, &names);
    std::vector<std::string> labels;
    std::vector<uint64_t> counts, sizes;
    // Neither chart test expects 99, so a callback that never ran shows up as a wrong kind.
    uint32_t kind = 99;
    WhenChart([&](ZOT_ChartDlg* dialog) {
        kind = dialog->GetChartKind();
        ASSERT_EQ(dialog->GetChartCount(), 2u);
        EXPECT_EQ(dialog->GetSeries(0).title, "Search Results Per Creation Year");
        EXPECT_EQ(dialog->GetSeries(1).title, "Disk Space Usage Per Creation Year");
        for (const auto& item : dialog->GetSeries(0).items) {
            labels.push_back(item.label);
            counts.push_back(item.value);
        }
        for (const auto& item : dialog->GetSeries(1).items)
            sizes.push_back(item.value);
        Shot(dialog, "qeg", "chart-dialog-years");
        auto* tabs = dialog->findChild<QTabWidget*>("charts");
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentIndex(1);
        Shot(dialog, "qeg", "chart-dialog-years-space");
    });
    ZOT_CategoryCharts charts(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(charts.ShowCharts(&report, 117, 0), 1);
    EXPECT_EQ(kind, 1u);
    // The years before the span, then 2011 ... 2026 in order, the empty ones too.
    ASSERT_EQ(labels.size(), 17u);
    EXPECT_EQ(labels[0], "Created Before 2011");
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(labels[i + 1], "Created " + std::to_string(2011 + i));
    // Index 0 holds what lies before 2011, and a later year sits at year - 2010. So 2005 counts at
    // 0, 2011 at 1, 2020 at 10 and the two files of 2026 at 16, where the sizes add up to 2 *
    // 1000.
    const std::vector<uint64_t> expected = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(sizes[16], 2000u);
    EXPECT_EQ(sizes[2], 0u);
}

TEST(ZOT_CategoryCharts, EmptyReportSaysNoData) {
    GuiPromptScript prompts;
    ZOT_SearchReport report;
    ZOT_CategoryCharts charts(nullptr, nullptr, nullptr, nullptr);
    // No chart callback is registered, as an empty report must end in the message alone and return
    // 0.
    EXPECT_EQ(charts.ShowCharts(&report, 100, 0), 0);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].title, "Message");
    EXPECT_EQ(prompts.GetAsked()[0].text, "No data to display.");
}

TEST(ZOT_CategoryCharts, PieForExtensionsWithSaveAndCopy) {
    ZOT_SearchReport report;
    std::vector<std::string> names;
    FillReport(&report, {2020, 2021, 2022, 2023}, &names);
    GuiPromptScript prompts;
    // The process id keeps test programs running at the same time from writing to one file.
    const QString target =
        QDir::temp().filePath(QStringLiteral("trov-chart-%1.png").arg(QCoreApplication::applicationPid()));
    // Removes what an earlier run may have left, so the image loaded at the end can only come from
    // this Save.
    QFile::remove(target);
    // The answer has to be in place before Save is pressed, because the file prompt is asked
    // during that press.
    prompts.Choose(target);
    uint32_t kind = 99;
    WhenChart([&](ZOT_ChartDlg* dialog) {
        kind = dialog->GetChartKind();
        Shot(dialog, "qeg", "chart-dialog-extensions");
        EXPECT_TRUE(Press(dialog, "save"));
        EXPECT_TRUE(Press(dialog, "copy"));
    });
    ZOT_CategoryCharts charts(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(charts.ShowCharts(&report, 100, 0), 1);
    EXPECT_EQ(kind, 0u);
    QImage saved(target);
    EXPECT_FALSE(saved.isNull());
    EXPECT_GE(saved.width(), 480);
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    QFile::remove(target);
}

// A source whose record `gate` waits until the test has pressed Cancel, so that the run is caught
// in the middle for certain.
class GatedSource : public ZOT_ClsResultSource {
public:
    GatedSource(uint32_t count, uint32_t gate) : m_count(count), m_gate(gate) {}
    uint32_t GetResultCount() override { return m_count; }
    int GetRecord(uint32_t index, tagZOT_CLS_SOURCE_RECORD* out) override {
        if (index == m_gate) {
            // Tells the test that the run has come to the gate; the record is then held back until
            // m_release is set. The wait is bounded, so a test that never cancels fails instead of
            // hanging.
            m_reached = true;
            if (!test_wait::WaitFor([&] { return m_release.load(); }))
                ADD_FAILURE() << "the test never cancelled";
        }
        *out = {};
        // Odd and even indexes give different extensions, so the chart has two categories to
        // count.
        out->facts.fileName = index % 2 ? "a.txt" : "b.pdf";
        out->facts.size = 10;
        return 1;
    }
    const char* GetDirectory(uint32_t) override { return "/data"; }
    const char* GetOwnerName(uint32_t) override { return nullptr; }
    const char* GetHostName() override { return "host"; }
    uint32_t GetInputCount() override { return 0; }
    const char* GetInput(uint32_t) override { return nullptr; }

    // Atomic because GetRecord waits on one thread while the test's callback sets and reads the
    // flags on another.
    std::atomic<bool> m_reached{false};
    std::atomic<bool> m_release{false};

private:
    uint32_t m_count;
    uint32_t m_gate;
};

TEST(ZOT_CategoryCharts, CancelChartsTheCategoriesFoundSoFar) {
    // The gate lies far from both ends: 20000 records (0 to 19999) come before it, and 980000 are
    // still to come when the run is cancelled.
    GatedSource source(1000000, 20000);
    uint64_t charted = 0;
    bool cancelled = false;
    WhenModal([&](QWidget* w) {
        auto* progress = qobject_cast<ZOT_FilterProgressDlg*>(w);
        ASSERT_NE(progress, nullptr);
        // Pressing Cancel before the gate is reached could stop the run with fewer than 20000
        // records charted.
        ASSERT_TRUE(WaitUntil([&] { return source.m_reached.load() && progress->isVisible(); }));
        Shot(progress, "qeg", "filter-progress");
        cancelled = Press(progress, "cancel");
        // Released only after Cancel was pressed. The other way round, the run could go on to its
        // end before the press took effect.
        source.m_release = true;
        // Registered from inside the progress callback, since the chart is the next modal window
        // to open once the cancelled run ends.
        WhenChart([&](ZOT_ChartDlg* dialog) { charted = dialog->GetSeries(0).GetTotal(); });
    });
    ZOT_CategoryCharts charts(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(charts.ShowCharts(&source, 100, 0, "2026-12-15", "10:00:00", "host"), 1);
    EXPECT_TRUE(cancelled);
    // A cancelled run still returns 1 and charts what it has: at least the records before the
    // gate, but not the full million.
    EXPECT_GE(charted, 20000u);
    EXPECT_LT(charted, 1000000u);
}

} // namespace category_charts_test
