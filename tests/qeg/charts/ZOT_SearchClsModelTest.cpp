/*
 * Checks how the category model mirrors a classifier in a tree view, and how a selection lives
 * through a refresh. Reports are filled with made-up files and classified, then the model is told
 * to update, since classifying alone does not reach its rows. Rows move when the counts change, so
 * the tests identify a category by its record or its name and not by its row number. Selected rows
 * are also copied into the mark of each record, which the tests read back from the records
 * themselves.
 */
#include "libqeg/charts/ZOT_SearchClsModel.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace search_cls_model_test {

// The files share one folder and differ in name and size, the two things the classifications here
// depend on.
void FillReport(ZOT_SearchReport* report, const std::vector<std::pair<const char*, uint64_t>>& files) {
    for (const auto& [name, size] : files) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name;
        record.pathId = report->GetPathHash()->GetPathId("/data");
        record.size = size;
        ASSERT_EQ(report->AddResultRecord(record, nullptr, nullptr), 1);
    }
}

std::vector<std::string> Column(const ZOT_SearchClsModel& model, int column) {
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.push_back(model.data(model.index(row, column)).toString().toStdString());
    return out;
}

// A report classified by extension, shown in a model and in a view that selects whole rows.
struct ClassifiedView {
    // Members are destroyed in reverse order: the view goes before the model it shows, and the
    // model before the classifier it points to. Keep this order when adding members.
    ZOT_SearchClassifier classifier{nullptr, nullptr, nullptr, nullptr};
    ZOT_SearchClsModel model;
    QTreeView view;
    bool ready = false;

    // A constructor cannot use the ASSERT macros, which return from the function, so the outcome
    // is kept in ready for the test to check before it uses the rest.
    explicit ClassifiedView(ZOT_SearchReport* report) {
        ready = classifier.Init() == 1 && classifier.DoClassify(report, 100, nullptr, 1, nullptr) == 1;
        // The classifier has to be set before the update; without one UpdateCategories returns 0
        // and there are no rows.
        model.SetClassifier(&classifier);
        model.UpdateCategories();
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
};

TEST(ZOT_SearchClsModel, RowsFollowTheClassifier) {
    ZOT_SearchReport report;
    FillReport(&report, {{"a.txt", 10}, {"b.txt", 20}, {"c.pdf", 2048}, {"d", 1}});
    ZOT_SearchClassifier classifier(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(classifier.Init(), 1);
    ZOT_SearchClsModel model; // no classifier yet: empty
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.UpdateCategories(), 0);
    model.SetClassifier(&classifier);
    ASSERT_EQ(classifier.DoClassify(&report, 100, nullptr, 1, nullptr), 1);
    ASSERT_EQ(model.UpdateCategories(), 1);
    // TXT leads with two files. PDF and NOEXT have one each, and the 2048 bytes of the PDF put it
    // before the single byte of the other.
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"TXT", "PDF", "NOEXT"}));
    EXPECT_EQ(Column(model, 2), (std::vector<std::string>{"2", "1", "1"}));
    EXPECT_EQ(Column(model, 3), (std::vector<std::string>{"30 Bytes", "2.00 KB", "1 Byte"}));
    // The share is that of the number of files, not of bytes: 2 of 4 is 50.0%, although TXT holds
    // just 30 of 2079 bytes.
    EXPECT_EQ(Column(model, 4), (std::vector<std::string>{"50.0%", "25.0%", "25.0%"}));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Category");
    // Sizes keep their own order, not the largest first.
    ASSERT_EQ(classifier.DoClassify(&report, 102, nullptr, 1, nullptr), 1);
    model.UpdateCategories();
    // The files of 10, 20 and 1 bytes fall into the first range and the one of 2048 bytes into the
    // second.
    EXPECT_EQ(Column(model, 1),
              (std::vector<std::string>{"Tiny Files (1 Byte ... 1 KB)", "Small Files (1 KB ... 100 KB)"}));
}

TEST(ZOT_SearchClsModel, SelectionSurvivesARefreshAndMarksFollowIt) {
    ZOT_SearchReport report;
    FillReport(&report, {{"a.txt", 10}, {"b.pdf", 5}, {"c.doc", 30}, {"e.doc", 30}});
    ZOT_SearchReport more;
    FillReport(&more, {{"x.pdf", 1}, {"y.pdf", 1}});
    ClassifiedView shown(&report);
    ASSERT_TRUE(shown.ready);
    ZOT_SearchClassifier& classifier = shown.classifier;
    ZOT_SearchClsModel& model = shown.model;
    QTreeView& view = shown.view;
    // Rows: DOC, TXT, PDF (most results first, then most bytes).
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"DOC", "TXT", "PDF"}));
    // The record is kept across the refresh below and read again at the end, which relies on the
    // classifier updating it in place.
    tagZOT_CLS_CATEGORY* pdf = model.GetCategory(2);
    ASSERT_NE(pdf, nullptr);
    ASSERT_STREQ(pdf->name, "PDF");
    view.selectionModel()->select(model.IndexOf(pdf),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(model.MarkSelected(&view), 1);
    EXPECT_EQ(pdf->mark, 1);
    EXPECT_EQ(model.GetCategory(0)->mark, 0);
    // More results of the same mode: the same records, another order; PDF stays selected.
    ASSERT_EQ(classifier.DoClassify(&more, 100, nullptr, 0, nullptr), 1);
    // Takes the view as well, because the selection belongs to the view's selection model and must
    // be carried from the old row to the new one.
    ASSERT_EQ(model.UpdateView(&view), 1);
    // PDF now has 1 + 2 = 3 results and passes DOC with 2 and TXT with 1, so the selected record
    // moves from row 2 to row 0.
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"PDF", "DOC", "TXT"}));
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_STREQ(model.GetCategory(rows[0])->name, "PDF");
    model.ClearMarks();
    // Read through the pointer taken before the refresh: clearing the marks must reach the record
    // itself.
    EXPECT_EQ(pdf->mark, 0);
    // Detaching forgets every row.
    model.SetClassifier(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.GetCategory(0), nullptr);
}

// The names of the selected rows, in the selection's order.
std::vector<std::string> SelectedNames(const ZOT_SearchClsModel& model, const QTreeView& view) {
    std::vector<std::string> names;
    for (const QModelIndex& row : view.selectionModel()->selectedRows())
        names.push_back(model.GetCategory(row)->name);
    return names;
}

TEST(ZOT_SearchClsModel, EverySelectionOfManyRowsSurvivesARefresh) {
    // 50 extensions; extension i has i + 1 results, and 99 - i after more results come in: the refresh
    // turns the row order around.
    std::vector<std::string> names, moreNames;
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j <= i; ++j)
            names.push_back("f" + std::to_string(i) + "_" + std::to_string(j) + ".e" + std::to_string(i));
        // Extension i ends with i + 1 + 2 * (49 - i) = 99 - i results: E0 grows from 1 to 99,
        // while E49 stays at 50.
        for (int j = 0; j < 2 * (49 - i); ++j)
            moreNames.push_back("g" + std::to_string(i) + "_" + std::to_string(j) + ".e" + std::to_string(i));
    }
    auto fill = [](ZOT_SearchReport* report, const std::vector<std::string>& files) {
        // The list holds pointers into the strings of files, which stay valid because that vector
        // is neither changed nor destroyed before FillReport returns.
        std::vector<std::pair<const char*, uint64_t>> list;
        for (const std::string& name : files)
            list.emplace_back(name.c_str(), 1);
        FillReport(report, list);
    };
    struct Case {
        const char* what;
        std::function<bool(int)> selected; // by row before the refresh
    };
    // Before the refresh row r shows E(49 - r), afterwards E(r), so a selected row 3 (E46) must
    // turn up at row 46. The cases range from an empty selection to separate rows and blocks.
    const Case cases[] = {
        {"none", [](int) { return false; }},
        {"one row", [](int row) { return row == 3; }},
        {"all rows", [](int) { return true; }},
        {"every other row", [](int row) { return row % 2 == 0; }},
        {"blocks and the last row", [](int row) { return row < 10 || (row >= 20 && row < 30) || row == 49; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, as the second classification adds to the counts and would
        // change the starting order of the next case.
        ZOT_SearchReport report, more;
        fill(&report, names);
        fill(&more, moreNames);
        ClassifiedView shown(&report);
        ASSERT_TRUE(shown.ready);
        ZOT_SearchClassifier& classifier = shown.classifier;
        ZOT_SearchClsModel& model = shown.model;
        QTreeView& view = shown.view;
        ASSERT_EQ(model.rowCount(), 50);
        ASSERT_STREQ(model.GetCategory(0)->name, "E49");
        std::vector<std::string> chosen; // in the order selected, which the refresh keeps
        for (int row = 0; row < model.rowCount(); ++row)
            if (c.selected(row)) {
                // Selects row by row, so the selection model receives many separate ranges in a
                // known order.
                view.selectionModel()->select(model.index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
                chosen.push_back(model.GetCategory(row)->name);
            }
        // Makes sure the selection is as intended before the refresh, so that a later mismatch
        // points to UpdateView.
        ASSERT_EQ(SelectedNames(model, view), chosen);
        ASSERT_EQ(classifier.DoClassify(&more, 100, nullptr, 0, nullptr), 1);
        ASSERT_EQ(model.UpdateView(&view), 1);
        EXPECT_STREQ(model.GetCategory(0)->name, "E0");
        EXPECT_EQ(SelectedNames(model, view), chosen);
        EXPECT_EQ(view.selectionModel()->selectedRows().size(), static_cast<qsizetype>(chosen.size()));
        // Whole rows, every column.
        for (const QModelIndex& row : view.selectionModel()->selectedRows())
            EXPECT_TRUE(view.selectionModel()->isRowSelected(row.row(), {}));
        // Succeeds for the empty selection too; the loop then expects 0 in each record, so rows
        // left out are checked as well as chosen ones.
        ASSERT_EQ(model.MarkSelected(&view), 1);
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.GetCategory(row)->mark,
                      std::count(chosen.begin(), chosen.end(), model.GetCategory(row)->name) ? 1 : 0)
                << model.GetCategory(row)->name;
    }
}

} // namespace search_cls_model_test
