// The results window: the display queue into the lazy view, the progress bar, sorting by header
// clicks, the column chooser, keys, the resize rule and the window buttons.
#include "common/ModalDriver.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/results/ZOT_SearchResultsView.h"
#include "trovsrc/ResultsWindowTestUtil.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace search_results_dlg_test {

using results_test::GeneratedTree;
using results_test::ResultsWindow;
using results_test::SyntheticReport;

// The label is found by its object name, so renaming it in the dialog makes findChild return null
// and this helper dereference a null pointer.
QString Displayed(ResultsWindow& w) {
    return w.dialog->findChild<QLabel*>("displayed")->text();
}

// Drives the display by hand to pin down the batch size. With 2,500 results and 1,000 rows per
// tick, the ticks leave 1,000, 2,000 and 2,500 rows, and the fourth one finds an empty queue and
// must change nothing.
TEST(ZOT_SearchResultsDlg, QueuedResultsBecomeRowsInOrderTickByTick) {
    GeneratedTree tree(2500);
    auto report = tree.Search();
    ASSERT_EQ(report->GetResultCount(), 2500u);
    ResultsWindow w(report.get());
    ASSERT_EQ(1, w.dialog->RestartDisplay());
    // After this wait the rows are queued but none is in the view yet, as the zero check below
    // confirms. Only DisplayTick moves them over, so the batch size can still be set here.
    w.WaitDisplayDone();
    w.dialog->SetRowsPerTick(1000);
    EXPECT_EQ(w.Rows(), 0);
    const int expected[] = {1000, 2000, 2500, 2500};
    const char* labels[] = {"Displayed: 1,000 Results", "Displayed: 2,000 Results",
                            "Displayed: 2,500 Results", "Displayed: 2,500 Results"};
    for (int tick = 0; tick < 4; ++tick) {
        w.dialog->DisplayTick();
        EXPECT_EQ(w.Rows(), expected[tick]) << tick;
        EXPECT_TRUE(Displayed(w).startsWith(labels[tick])) << Displayed(w).toStdString();
    }
    // Rows follow the report's order and carry their result index in column 0.
    ZOT_SearchResultsModel* model = w.dialog->GetModel();
    // Column 0 ties a view row back to its record. ASSERT is used so that one wrong index stops
    // the test instead of printing up to 2,500 failures.
    for (int row = 0; row < w.Rows(); ++row)
        ASSERT_EQ(model->index(row, 0).data(Qt::UserRole).toUInt(), static_cast<uint>(row));
    // Row 1234 lies in the second batch, so this also shows that the text stays right past the
    // first tick. The directory is not stored in the record: its pathId is resolved through the
    // report's path hash.
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    ASSERT_EQ(1, report->GetResult(1234, &record));
    EXPECT_EQ(w.Text(1234, 1), QString::fromUtf8(record->fileName));
    EXPECT_EQ(w.Text(1234, 2), QString::fromUtf8(report->GetPathHash()->GetPath(record->pathId)));
    EXPECT_EQ(w.dialog->GetProgressBar()->value(), 100);
    EXPECT_EQ(w.dialog->IsProgressComplete(), 1);
}

// Two kinds of skipped result: 30 generated files, less the deleted index 4 and the nameless index
// 9, leave 28 rows.
TEST(ZOT_SearchResultsDlg, NamelessAndDeletedResultsGiveNoRow) {
    GeneratedTree tree(30);
    auto report = tree.Search();
    // Deleting leaves a gap and does not shift later results: index 9 still names the same record
    // afterwards, and no row may carry index 4.
    ASSERT_EQ(1, report->DeleteResult(4));
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    ASSERT_EQ(1, report->GetResult(9, &record));
    record->fileName = "";
    ResultsWindow w(report.get());
    w.ShowAll();
    ASSERT_EQ(w.Rows(), 28);
    for (int row = 0; row < w.Rows(); ++row) {
        const uint index = w.dialog->GetModel()->index(row, 0).data(Qt::UserRole).toUInt();
        EXPECT_NE(index, 4u);
        EXPECT_NE(index, 9u);
    }
    // The label counts the rows really shown, so the nameless result, which is still in the
    // report, is not part of the 28.
    EXPECT_TRUE(Displayed(w).startsWith("Displayed: 28 Results")) << Displayed(w).toStdString();
}

// With nothing to queue, the bar can't reach 100 by adding rows, so the empty case needs its own
// path to completion.
TEST(ZOT_SearchResultsDlg, EmptyReportShowsFullProgressAtTheFirstTick) {
    ZOT_SearchReport report;
    ResultsWindow w(&report);
    ASSERT_EQ(1, w.dialog->FillDialog());
    // The test makes no DisplayTick call here: FillDialog has to lead to the finished state by
    // itself while WaitUntil waits.
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return w.dialog->IsProgressComplete() == 1; }));
    EXPECT_EQ(w.Rows(), 0);
    EXPECT_EQ(w.dialog->GetProgressBar()->value(), 100);
    EXPECT_TRUE(w.dialog->GetProgressBar()->styleSheet().contains("#808080"));
    EXPECT_EQ(Displayed(w), "Displayed: No Results");
}

// Covers the gap between queueing and showing. The tick has to check each queued row against the
// report, and progress must still end at 100 although no row was added.
TEST(ZOT_SearchResultsDlg, QueuedRowsOfResultsDeletedMeanwhileShowFullProgress) {
    auto report = SyntheticReport(3);
    ResultsWindow w(report.get());
    ASSERT_EQ(1, w.dialog->RestartDisplay());
    w.WaitDisplayDone();
    // A file operation removed every result while their rows still waited in the queue.
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(1, report->DeleteResult(i));
    ASSERT_EQ(report->GetResultCount(), 0u);
    w.dialog->DisplayTick();
    EXPECT_EQ(w.Rows(), 0);
    EXPECT_EQ(w.dialog->GetProgressBar()->value(), 100);
    EXPECT_EQ(Displayed(w), "Displayed: No Results");
}

// Names of the rows in view order.
std::vector<std::string> RowNames(ResultsWindow& w) {
    // Reads column 1, which holds the name in the column set used by the sorting test.
    std::vector<std::string> names;
    for (int row = 0; row < w.Rows(); ++row)
        names.push_back(w.Text(row, 1).toStdString());
    return names;
}

// The steps run on one window and build on each other, since the dialog remembers the last section
// and its order. Reordering them changes the expected values.
TEST(ZOT_SearchResultsDlg, HeaderClicksSortByTheColumnsFirstOrderThenToggle) {
    GeneratedTree tree(300);
    auto report = tree.Search();
    // Columns: icon, Name (1), Directory (2), Size (4), Modified (16).
    ResultsWindow w(report.get());
    w.ShowAll();
    struct Step {
        int section;
        // 0 is ascending and 1 descending, as in Qt::SortOrder. Name and Directory start with 0,
        // Size and Modified with 1, and a second click on the same section flips the order.
        int order; // expected sort order after the click
        int lastSection;
    } steps[] = {{1, 0, 1}, {1, 1, 1}, {3, 1, 3}, {3, 0, 3}, {4, 1, 4}, {2, 0, 2}, {0, 0, 2}};
    for (const Step& step : steps) {
        // Sections are view positions, not column bits: section 3 is Size (bit 4) and section 4 is
        // Modified (bit 16).
        w.dialog->ViewSectionClicked(step.section);
        EXPECT_EQ(w.dialog->GetSortOrder(), step.order) << step.section;
        EXPECT_EQ(w.dialog->GetLastSortedSection(), step.lastSection) << step.section;
        // A click on the icon column sorts nothing and keeps the state of the previous step: order
        // 0, last section 2. There is no new display to wait for.
        if (step.section == 0) continue;
        // Sorting starts the display again, so the rows must be queued and ticked in before the
        // view can be compared.
        w.WaitDisplayDone();
        w.dialog->DisplayTick();
        ASSERT_EQ(w.Rows(), 300);
        const QHeaderView* header = w.dialog->GetView()->header();
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), step.section);
        if (step.section == 1) {
            std::vector<std::string> names = RowNames(w);
            std::vector<std::string> sorted = names;
            // This compares bytes, so the check holds only while the generated names sort the same
            // way by bytes as in the dialog.
            std::sort(sorted.begin(), sorted.end());
            if (step.order) std::reverse(sorted.begin(), sorted.end());
            EXPECT_EQ(names, sorted) << "order " << step.order;
        }
        if (step.section == 3) {
            tagZOT_FILE_FIND_RESULT* first = nullptr;
            tagZOT_FILE_FIND_RESULT* last = nullptr;
            // Goes from a view row to its result index and then to the record. Only the two ends,
            // rows 0 and 299, are compared.
            ASSERT_EQ(1, report->GetResult(w.dialog->GetModel()->GetResultIndex(0), &first));
            ASSERT_EQ(1, report->GetResult(w.dialog->GetModel()->GetResultIndex(299), &last));
            EXPECT_EQ(step.order ? first->size >= last->size : first->size <= last->size, true);
            // Equal sizes at both ends would satisfy the check above even if nothing had been
            // sorted.
            EXPECT_NE(first->size, last->size);
        }
    }
}

// Tests both sides of the limit: 50,000 results sort without the wait window, and 50,001 show it
// once.
TEST(ZOT_SearchResultsDlg, TheWaitWindowShowsAboveFiftyThousandResults) {
    for (uint32_t count : {50000u, 50001u}) {
        auto report = SyntheticReport(count);
        ResultsWindow w(report.get());
        w.dialog->ViewSectionClicked(3);
        EXPECT_EQ(w.dialog->GetSortWaitCount(), count > 50000 ? 1u : 0u) << count;
        tagZOT_FILE_FIND_RESULT* first = nullptr;
        ASSERT_EQ(1, report->GetResult(0, &first));
        // The first click on Size sorts descending, so result 0 holds the largest size, 49,999 or
        // 50,000. Reading it from the report shows that the sort reorders the report itself and
        // not only the rows.
        EXPECT_EQ(first->size, count - 1) << "sorted by size, descending";
        w.WaitDisplayDone();
        w.dialog->DisplayTick();
        EXPECT_EQ(w.Rows(), static_cast<int>(count));
    }
}

TEST(ZOT_SearchResultsDlg, ChooserWithNoColumnsStillShowsNameAndDirectory) {
    GeneratedTree tree(5);
    auto report = tree.Search();
    // 0x3FF sets ten column bits; with the icon column in front that makes 11 columns.
    ResultsWindow w(report.get(), nullptr, 0x3FF);
    w.ShowAll();
    EXPECT_EQ(w.dialog->GetModel()->columnCount(), 11);
    // The answer has to be registered before ViewSearchColumns is called, because that call
    // returns only after the chooser has closed.
    modal_driver::WhenModal([](QWidget* chooser) {
        for (uint32_t bit = 1; bit <= 512; bit <<= 1)
            EXPECT_TRUE(modal_driver::Fill(chooser, ("column" + std::to_string(bit)).c_str(), "0"));
        modal_driver::Press(chooser, "ok");
    });
    w.dialog->ViewSearchColumns();
    // Clearing all ten boxes would give 0, but Name (1) and Directory (2) are put back, which
    // gives 3. The model then has three columns, counting the icon.
    EXPECT_EQ(w.user.GetSearchColumns(), 3u);
    ZOT_SearchResultsModel* model = w.dialog->GetModel();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Directory");
    // New columns mean a new display, so the five rows have to be queued and shown again.
    w.WaitDisplayDone();
    w.dialog->DisplayTick();
    EXPECT_EQ(w.Rows(), 5);
    // A rejected chooser changes nothing.
    modal_driver::WhenModal([](QWidget* chooser) {
        modal_driver::Fill(chooser, "column4", "1");
        modal_driver::Press(chooser, "cancel");
    });
    w.dialog->ViewSearchColumns();
    EXPECT_EQ(w.user.GetSearchColumns(), 3u);
    EXPECT_EQ(model->columnCount(), 3);
}

// Both sections grow by half of what the window gains: 200 more pixels add 100 to each. The
// numbers fit width / 2 - 62 for section 1 (400 - 62 = 338) and width / 2 - 223 for section 3 (400
// - 223 = 177).
TEST(ZOT_SearchResultsDlg, WidthOf800GivesCategorySections338And177) {
    ZOT_SearchReport report;
    ResultsWindow w(&report);
    w.dialog->show();
    w.dialog->resize(800, 520);
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return w.dialog->width() == 800; }));
    EXPECT_EQ(w.dialog->GetClsView()->header()->sectionSize(1), 338);
    EXPECT_EQ(w.dialog->GetClsView()->header()->sectionSize(3), 177);
    w.dialog->resize(1000, 520);
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return w.dialog->width() == 1000; }));
    EXPECT_EQ(w.dialog->GetClsView()->header()->sectionSize(1), 438);
    EXPECT_EQ(w.dialog->GetClsView()->header()->sectionSize(3), 277);
}

TEST(ZOT_SearchResultsDlg, EscapeRejectsEnterDoesNothing) {
    ZOT_SearchReport report;
    ResultsWindow w(&report);
    w.dialog->show();
    // QDialog starts with result 0, which is also Rejected. Setting -1 first makes it visible
    // whether a key really ended the dialog.
    w.dialog->setResult(-1);
    QTest::keyClick(w.dialog.get(), Qt::Key_Return);
    QTest::keyClick(w.dialog.get(), Qt::Key_Enter);
    EXPECT_TRUE(w.dialog->isVisible());
    EXPECT_EQ(w.dialog->result(), -1);
    QTest::keyClick(w.dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(w.dialog->isVisible());
    EXPECT_EQ(w.dialog->result(), QDialog::Rejected);
}

TEST(ZOT_SearchResultsDlg, WindowButtonsDependOnTheParent) {
    ZOT_SearchReport report;
    ResultsWindow alone(&report);
    EXPECT_TRUE(alone.dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(alone.dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Declared before the child window so that it is destroyed after it. A parent that went first
    // would delete the dialog that ResultsWindow still owns.
    QWidget opener;
    ResultsWindow child(&report, &opener);
    EXPECT_FALSE(child.dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(child.dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(ZOT_SearchResultsDlg, UserModeLoadsOwnerNamesFirst) {
    GeneratedTree tree(20);
    // This search leaves owner names unloaded, which the next check makes sure of; otherwise the
    // later change of GetShowUsers to 1 would prove nothing.
    auto report = tree.Search("f*", false);
    ASSERT_EQ(report->GetShowUsers(), 0);
    ResultsWindow w(report.get());
    ASSERT_EQ(1, w.dialog->FillDialog());
    auto* mode = w.dialog->findChild<QComboBox*>("clsMode");
    ASSERT_NE(mode, nullptr);
    // The mode is found by its item data and not by its position, and the value is wrapped as uint
    // to match the type stored there.
    const int user = mode->findData(QVariant::fromValue<uint>(103));
    ASSERT_GE(user, 0);
    mode->setCurrentIndex(user);
    EXPECT_EQ(report->GetShowUsers(), 1);
    QAbstractItemModel* categories = w.dialog->GetClsView()->model();
    // The categories arrive some time after the mode changes, so the row count is waited for and
    // not read at once.
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return categories->rowCount() == 1; }));
    // The generated files belong to the effective user of the test process, so there is one
    // category, and it holds all 20 files.
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(categories->index(0, 1).data().toString(), QString::fromUtf8(pw->pw_name));
    EXPECT_EQ(categories->index(0, 2).data().toString(), "20");
}

TEST(ZOT_SearchResultsDlg, FilledWindowClassifiesAndPaints) {
    GeneratedTree tree(600);
    auto report = tree.Search();
    ResultsWindow w(report.get(), nullptr, 0x3FF);
    w.dialog->show();
    ASSERT_EQ(1, w.dialog->FillDialog());
    // Rows and progress are waited for together, because the later checks need both the full list
    // and a finished display.
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return w.Rows() == 600 && w.dialog->IsProgressComplete(); }));
    // File extensions: txt, log and dat.
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return w.dialog->GetClsView()->model()->rowCount() == 3; }));
    // The first 21 characters end at the comma after the count; what follows is left unchecked.
    EXPECT_EQ(w.dialog->findChild<QLabel*>("resultsLabel")->text().left(21), "Results: 600 Results,");
    modal_driver::Shot(w.dialog.get(), "trovsrc", "results_window");
    // The painted rows asked for their icons: one is made per extension, not per row.
    EXPECT_EQ(w.dialog->GetModel()->GetCachedIconCount(), 3);
    // The dialogs over it, for the gallery.
    w.Select({3});
    for (const char* name : {"report_info", "result_properties", "file_properties", "columns"}) {
        // Registered anew for each dialog, before it is opened. Closing it inside the handler is
        // what lets the blocking call below return.
        modal_driver::WhenModal([name](QWidget* dialog) {
            modal_driver::Shot(dialog, "trovsrc", name);
            dialog->close();
        });
        // The name is wrapped in std::string because == on two char pointers would compare
        // addresses.
        if (std::string(name) == "report_info") w.dialog->ViewReportInfo();
        if (std::string(name) == "result_properties") w.dialog->ResultProperties();
        if (std::string(name) == "file_properties") w.dialog->FileProperties();
        if (std::string(name) == "columns") w.dialog->ViewSearchColumns();
    }
}

} // namespace search_results_dlg_test
