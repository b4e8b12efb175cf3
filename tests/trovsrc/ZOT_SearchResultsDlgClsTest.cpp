// The categories panel of the results window: modes, the filter state machine, the context menu, the
// Charts menu, the category export and the batch export, against reports the engine made.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"
#include "libqeg/charts/ZOT_ChartDlg.h"
#include "libqeg/charts/ZOT_ChartPainter.h"
#include "libqeg/charts/ZOT_SearchClsModel.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/rules/ZOT_SearchRulesSetDlg.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "trovsrc/ResultsWindowTestUtil.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace search_results_dlg_cls_test {

using results_test::GeneratedTree;
using results_test::SyntheticReport;
using namespace modal_driver;

// A results window with a custom rule set, so that every panel mode is offered.
class ClsWindow {
public:
    // Members are built in the order of their declaration, so config and params exist before user
    // takes their addresses, and user before customRules does. The dialog takes pointers to them
    // all and is made last.
    explicit ClsWindow(ZOT_SearchReport* shown) : report(shown), user(&config, &params), customRules(&user) {
        user.SetSearchColumns(3);
        dialog =
            std::make_unique<ZOT_SearchResultsDlg>(nullptr, &config, &user, &params, report, &customRules);
    }
    // The dialog goes first, while the objects it was given pointers to are still alive.
    ~ClsWindow() { dialog.reset(); }

    [[nodiscard]] ZOT_SearchClsModel* Categories() const { return dialog->GetClsModel(); }
    // Fills the window and waits for the shown rows and the categories.
    void Fill(int rows, int categories) {
        // A failed ASSERT in this helper, or in the waits it calls, leaves only that function; the
        // test itself goes on to its next statement.
        ASSERT_EQ(1, dialog->FillDialog());
        WaitRows(rows);
        WaitCategories(categories);
    }
    // The row count alone would not do: a filter that wrongly lets 30 rows through passes 10 on
    // its way. The rows count as settled only when the display thread has stopped and nothing is
    // queued.
    void WaitRows(int rows) {
        ASSERT_TRUE(WaitUntil([&] {
            return dialog->GetDisplay()->GetProcessStatus() != ZOT_THREAD_RUNNING &&
                   dialog->GetDisplay()->GetQueuedCount() == 0 && dialog->GetModel()->rowCount() == rows;
        })) << "rows: "
            << dialog->GetModel()->rowCount() << ", wanted " << rows;
    }
    // Only the number is awaited. If the panel already has that many categories, this returns at
    // once, even though a new classification may still be running.
    void WaitCategories(int count) {
        ASSERT_TRUE(WaitUntil([&] { return Categories()->rowCount() == count; }))
            << "categories: " << Categories()->rowCount() << ", wanted " << count;
    }
    void SetMode(uint32_t mode, int categories) {
        QComboBox* combo = dialog->GetClsModeCombo();
        // The mode is looked up by its number, as its place in the list differs from it. A mode
        // the panel does not offer gives -1.
        const int index = combo->findData(QVariant::fromValue<uint>(mode));
        ASSERT_GE(index, 0);
        // A combo box signals only a real change, so choosing the mode that is already current
        // starts nothing.
        combo->setCurrentIndex(index);
        WaitCategories(categories);
    }
    // The row of the category whose label is text (any case), -1 when none.
    [[nodiscard]] int Row(const QString& text) const {
        // Column 1 holds the label; case is ignored, so callers can ask for "txt" however the
        // panel writes an extension.
        for (int row = 0; row < Categories()->rowCount(); ++row)
            if (Categories()->index(row, 1).data().toString().compare(text, Qt::CaseInsensitive) == 0)
                return row;
        return -1;
    }
    // Replaces the selection. Each row is added with Select, because ClearAndSelect would keep
    // just the last one; an empty list leaves nothing selected, which some tests need.
    void SelectCategories(const std::vector<int>& rows) {
        QItemSelectionModel* selection = dialog->GetClsView()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(Categories()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Gives labels and not row numbers, so a selection can be compared across a refresh that
    // builds the rows again.
    [[nodiscard]] QStringList SelectedLabels() const {
        QStringList out;
        for (const QModelIndex& row : dialog->GetClsView()->selectionModel()->selectedRows())
            out << Categories()->index(row.row(), 1).data().toString();
        return out;
    }
    // Names of the shown results.
    [[nodiscard]] QStringList Shown() const {
        // Goes through the model's rows to the records of the report, so the names come in display
        // order. A record that cannot be fetched is skipped, which is why callers compare the size
        // too and do not rely on a loop over the names.
        QStringList out;
        for (uint32_t index : dialog->GetModel()->GetRows()) {
            tagZOT_FILE_FIND_RESULT* record = nullptr;
            if (report->GetResult(index, &record)) out << QString::fromUtf8(record->fileName);
        }
        return out;
    }

    // Not owned: the report has to outlive the window. The fields after it stand in the order in
    // which they need each other.
    ZOT_SearchReport* report;
    QEL_Config config;
    ZOT_ConfigObj params{"Params"};
    ZOT_SearchConfigUser user;
    ZOT_SearchRuleSet customRules;
    // Declared last, so it is built after and destroyed before what it points to.
    std::unique_ptr<ZOT_SearchResultsDlg> dialog;
};

// Separators become "-", so one comparison covers the entries, their order and their grouping.
QStringList Texts(const QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? QString("-") : action->text());
    return out;
}

// Compares the whole text, dots included, and gives the first match or null. The action still
// belongs to the menu, so it must not be used after the menu is gone.
QAction* Find(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

bool IsBold(ZOT_StatusLabel* label) {
    return label->font().bold();
}

TEST(ZOT_SearchResultsDlgCls, PanelOffersTheModesInOrderAndStartsUnfiltered) {
    // The window is not filled in this test: what is checked is the state the constructor leaves.
    auto report = SyntheticReport(3);
    ClsWindow w(report.get());
    QComboBox* combo = w.dialog->GetClsModeCombo();
    // The order is that of the panel and not of the numbers: 116 comes before 115, and 103 and 113
    // close the list.
    const uint32_t modes[] = {100, 101, 102, 104, 105, 106, 107, 108, 109, 117, 118, 119, 116, 115, 103, 113};
    ASSERT_EQ(combo->count(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(combo->itemData(i).toUInt(), modes[i]) << i;
    EXPECT_EQ(combo->itemText(0), "Categorize By Extension");
    EXPECT_EQ(combo->itemText(14), "Categorize By User Name");
    EXPECT_EQ(combo->itemText(15), "Categorize By Custom Rules");
    EXPECT_EQ(w.dialog->GetClsStatus()->GetText(), "File Categories");
    EXPECT_FALSE(IsBold(w.dialog->GetClsStatus()));
    EXPECT_FALSE(w.dialog->GetClsClearButton()->isEnabled());
    EXPECT_EQ(w.dialog->GetClsClearButton()->toolTip(), "Clear File Filter");
    EXPECT_EQ(w.dialog->IsFilterActive(), 0);
}

TEST(ZOT_SearchResultsDlgCls, SetFiltersShowsOnlyTheSelectedCategoriesAndClearShowsAllAgain) {
    // Thirty files over three extensions make ten in each, so two categories show 20 rows and one
    // shows 10.
    GeneratedTree tree(30);
    auto report = tree.Search();
    ClsWindow w(report.get());
    w.Fill(30, 3);
    // These row numbers are used again after filtering, when the marks are read. That works
    // because a filter changes the marks and leaves the order of the categories.
    const int txt = w.Row("txt");
    const int log = w.Row("log");
    ASSERT_GE(txt, 0);
    ASSERT_GE(log, 0);
    w.SelectCategories({txt, log});
    ASSERT_EQ(1, w.dialog->ClsSetFilters());
    w.WaitRows(20);
    ASSERT_EQ(w.Shown().size(), 20);
    for (const QString& name : w.Shown())
        EXPECT_TRUE(name.endsWith(".txt") || name.endsWith(".log")) << name.toStdString();
    EXPECT_EQ(w.dialog->IsFilterActive(), 1);
    EXPECT_EQ(w.dialog->GetClsStatus()->GetText(), "File Filter is Active");
    EXPECT_EQ(w.dialog->GetClsStatus()->GetKind(), 3u);
    EXPECT_TRUE(IsBold(w.dialog->GetClsStatus()));
    EXPECT_TRUE(w.dialog->GetClsClearButton()->isEnabled());
    // The filtered categories carry the mark, the other one does not.
    EXPECT_EQ(w.Categories()->GetCategory(txt)->mark, 1);
    EXPECT_EQ(w.Categories()->GetCategory(log)->mark, 1);
    // The three rows are 0, 1 and 2 and add up to 3, so this is the one not selected: with txt in
    // row 0 and log in row 2 it is row 1.
    EXPECT_EQ(w.Categories()->GetCategory(3 - txt - log)->mark, 0);
    Shot(w.dialog.get(), "trovsrc", "results_filtered");

    // A second filter replaces the first.
    w.SelectCategories({log});
    ASSERT_EQ(1, w.dialog->ClsSetFilters());
    w.WaitRows(10);
    ASSERT_EQ(w.Shown().size(), 10);
    for (const QString& name : w.Shown())
        EXPECT_TRUE(name.endsWith(".log")) << name.toStdString();
    // The mark of txt is gone, so the second filter did not add to the first.
    EXPECT_EQ(w.Categories()->GetCategory(txt)->mark, 0);

    // The button takes away the marks and the selection along with the filter, and it disables
    // itself, so the panel is back in its starting state.
    w.dialog->GetClsClearButton()->click();
    w.WaitRows(30);
    EXPECT_EQ(w.dialog->IsFilterActive(), 0);
    EXPECT_EQ(w.dialog->GetClsStatus()->GetText(), "File Categories");
    EXPECT_EQ(w.dialog->GetClsStatus()->GetKind(), 0u);
    EXPECT_FALSE(IsBold(w.dialog->GetClsStatus()));
    EXPECT_FALSE(w.dialog->GetClsClearButton()->isEnabled());
    EXPECT_TRUE(w.dialog->GetClsView()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(w.Categories()->GetCategory(log)->mark, 0);
}

TEST(ZOT_SearchResultsDlgCls, NoSelectionFiltersEverythingOutButStaysFiltered) {
    GeneratedTree tree(12);
    auto report = tree.Search();
    ClsWindow w(report.get());
    w.Fill(12, 3);
    // An empty selection is not the same as no filter: setting it succeeds and hides all 12 rows.
    // Only clearing brings them back.
    w.SelectCategories({});
    ASSERT_EQ(1, w.dialog->ClsSetFilters());
    w.WaitRows(0);
    EXPECT_EQ(w.dialog->GetClsStatus()->GetText(), "File Filter is Active");
}

TEST(ZOT_SearchResultsDlgCls, UserFilterShowsTheOwnersFiles) {
    GeneratedTree tree(15);
    auto report = tree.Search("f*", true);
    ClsWindow w(report.get());
    w.Fill(15, 3);
    // The files of the tree have one owner, so this mode has a single category.
    w.SetMode(103, 1);
    w.SelectCategories({0});
    ASSERT_EQ(1, w.dialog->ClsSetFilters());
    // All 15 rows match the one owner, so this step alone could not tell a working filter from
    // none; the empty selection that follows does.
    w.WaitRows(15);
    EXPECT_EQ(w.dialog->IsFilterActive(), 1);
    // Nobody selected: nobody's files.
    w.SelectCategories({});
    ASSERT_EQ(1, w.dialog->ClsSetFilters());
    w.WaitRows(0);
    ASSERT_EQ(1, w.dialog->ClsClearFilters());
    w.WaitRows(15);
}

TEST(ZOT_SearchResultsDlgCls, UserFilterShowsTheFilesOfEverySelectedOwner) {
    // The files are 4 + 3 + 2 + 1 = 10. The owners need not exist on the machine, since the
    // records are put into the report by hand.
    const std::vector<std::pair<std::string, int>> owners = {{"alice", 4}, {"bob", 3}, {"carol", 2}, {"dave", 1}};
    ZOT_SearchReport report;
    // The report is told to carry and show user names before the records with their owners are
    // added.
    report.SetSearchFlags(ZOT_SEARCH_SHOW_USER_NAMES);
    report.SetShowUsers(1);
    const uint32_t dir = report.GetPathHash()->GetPathId("/synthetic");
    for (const auto& [owner, files] : owners)
        for (int i = 0; i < files; ++i) {
            // The record points into this string, which lives for one turn of the loop, so it has
            // to be a named variable that is still there during AddResultRecord.
            const std::string name = owner + std::to_string(i);
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.pathId = dir;
            ASSERT_EQ(1, report.AddResultRecord(record, owner.c_str(), nullptr));
        }
    ClsWindow w(&report);
    ASSERT_EQ(1, w.dialog->FillDialog());
    // Only the rows are waited for here; the categories are awaited once the mode by owner is
    // chosen.
    w.WaitRows(10);
    w.SetMode(103, 4);
    // Single owners, owners that are not neighbours, a mixed order and all four. The expected rows
    // are 4, 1, 4, 7 and 10; alice alone and bob with dave both give 4, so the names are compared
    // and not just their number.
    const std::vector<std::vector<std::string>> cases = {
        {"alice"}, {"dave"}, {"bob", "dave"}, {"dave", "alice", "carol"}, {"alice", "bob", "carol", "dave"}};
    for (const auto& chosen : cases) {
        std::vector<int> rows;
        QStringList expected;
        for (const std::string& owner : chosen) {
            rows.push_back(w.Row(QString::fromStdString(owner)));
            ASSERT_GE(rows.back(), 0) << owner;
            for (const auto& [name, files] : owners)
                if (name == owner)
                    for (int i = 0; i < files; ++i)
                        expected << QString::fromStdString(owner + std::to_string(i));
        }
        SCOPED_TRACE(expected.join(' ').toStdString());
        w.SelectCategories(rows);
        ASSERT_EQ(1, w.dialog->ClsSetFilters());
        w.WaitRows(static_cast<int>(expected.size()));
        QStringList shown = w.Shown();
        // Both lists are sorted because the test is about which files are shown, not about their
        // order.
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);
    }
}

TEST(ZOT_SearchResultsDlgCls, AFilterThatCannotBeMadeIsSaidAndTheOneInForceStays) {
    GeneratedTree tree(20);
    auto report = tree.Search();
    ClsWindow w(report.get());
    w.Fill(20, 3);
    // Zero-length and tiny files.
    w.SetMode(102, 2);
    w.SelectCategories({1});
    ASSERT_EQ(1, w.dialog->ClsSetFilters());
    // Taken from the category itself, so the test does not have to know how many files fall into
    // which size band.
    const int filtered = static_cast<int>(w.Categories()->GetCategory(1)->count);
    w.WaitRows(filtered);
    // A label no size band has, as a classifier of another version might write.
    static char bogus[] = "Enormous Files";
    // This is the model's own category and not a copy, so the name put in below is what the filter
    // reads. The length leaves out the closing zero: 14 for this label.
    tagZOT_CLS_CATEGORY* category = w.Categories()->GetCategory(0);
    char* const original = category->name;
    const uint32_t length = category->length;
    category->name = bogus;
    category->length = sizeof(bogus) - 1;
    w.SelectCategories({0});
    // Made only now, so the one question expected below has to come from the filter that fails.
    GuiPromptScript prompts;
    EXPECT_EQ(0, w.dialog->ClsSetFilters());
    // Put back right after the call and before the next ASSERT, which could leave the test with
    // the false label still in the model.
    category->name = original;
    category->length = length;
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_TRUE(prompts.GetAsked()[0].text.contains("cannot be made")) << prompts.GetAsked()[0].text.toStdString();
    // The filter in force still shows what it showed.
    w.WaitRows(filtered);
    EXPECT_EQ(w.dialog->IsFilterActive(), 1);
    EXPECT_EQ(w.dialog->GetClsStatus()->GetText(), "File Filter is Active");
    std::unique_ptr<QMenu> menu(w.dialog->BuildClsMenu());
    QAction* clear = Find(menu.get(), "Clear Filters");
    ASSERT_NE(clear, nullptr);
    // The entry is enabled only while a filter is active, so this also shows that the failed
    // attempt did not reset the state of the panel.
    ASSERT_TRUE(clear->isEnabled());
    clear->trigger();
    w.WaitRows(20);
    EXPECT_EQ(w.dialog->IsFilterActive(), 0);
    EXPECT_EQ(w.dialog->GetClsStatus()->GetText(), "File Categories");
}

// By file type, each category's filter shows exactly the results the row counts: "Other Files" (the
// results of no class) among them, also where the plug-in has a group of that name, which shares the row.
TEST(ZOT_SearchResultsDlgCls, EachFileTypeRowsFilterShowsTheResultsItCounts) {
    // This plug-in puts .dat into its own group "Other Files" and has no class for .log, so both
    // kinds of file have to be counted, and filtered, in the one row of that name.
    TempDir plugins;
    std::ofstream(plugins / "types.xml")
        << "<classification-plugin name='Default File Classification Plugin' mode='MANUAL'>"
           "<group name='Texts'><class name='Text'><rules><extension op='EQ'>TXT</extension></rules></class>"
           "</group><group name='Other Files'><class name='Data'><rules><extension op='EQ'>DAT</extension>"
           "</rules></class></group></classification-plugin>";
    struct Case {
        const char* name;
        std::string pluginsDir;
    } cases[] = {{"the shipped plug-in", ""}, {"a plug-in with a group named Other Files", plugins.Path()}};
    GuiPromptScript prompts; // a filter that cannot be made says so in a box
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry is shared by the whole process, so it is emptied before each case and at
        // the end; otherwise plug-ins loaded for one window could serve the next.
        ZOT_ClsPluginRegistry::Clear();
        GeneratedTree tree(20);
        auto report = tree.Search();
        ClsWindow w(report.get());
        // The folder has to be set before the file types are chosen below, as that is when the
        // plug-ins are needed.
        w.config.SetPluginsDir(c.pluginsDir.c_str());
        w.Fill(20, 3);
        QComboBox* combo = w.dialog->GetClsModeCombo();
        combo->setCurrentIndex(combo->findData(QVariant::fromValue<uint>(101)));
        // SetMode is not used because the number of categories depends on the plug-in. Waiting for
        // "Other Files" and a second row tells that the rows by file type have replaced those by
        // extension.
        ASSERT_TRUE(WaitUntil([&] { return w.Row("Other Files") >= 0 && w.Categories()->rowCount() >= 2; }))
            << "categories: " << w.Categories()->rowCount();
        for (int row = 0; row < w.Categories()->rowCount(); ++row) {
            const tagZOT_CLS_CATEGORY* category = w.Categories()->GetCategory(row);
            ASSERT_NE(category, nullptr);
            SCOPED_TRACE(category->name);
            // Each filter replaces the one before, so the shown rows can be compared with the
            // count of this row alone.
            w.SelectCategories({row});
            ASSERT_EQ(1, w.dialog->ClsSetFilters());
            w.WaitRows(static_cast<int>(category->count));
        }
    }
    EXPECT_TRUE(prompts.GetAsked().empty());
    ZOT_ClsPluginRegistry::Clear();
}

// A plug-in file in the product's plug-ins folder that does not load (a '/' in a group name) is named
// in the window when the file types are asked for, with the file used instead; once per window.
TEST(ZOT_SearchResultsDlgCls, APluginFileThatDoesNotLoadIsSaidInTheWindow) {
    TempDir plugins;
    std::ofstream(plugins / "types.xml")
        << "<classification-plugin name='Default File Classification Plugin' mode='MANUAL'>"
           "<group name='Texts/Notes'><class name='Text'><rules><extension op='EQ'>TXT</extension></rules>"
           "</class></group></classification-plugin>";
    ZOT_ClsPluginRegistry::Clear();
    GeneratedTree tree(6);
    auto report = tree.Search();
    ClsWindow w(report.get());
    // Set before the mode changes: filling the window by extension does not raise the message,
    // choosing the file types does.
    w.config.SetPluginsDir(plugins.Path().c_str());
    w.Fill(6, 3);
    GuiPromptScript prompts;
    QComboBox* combo = w.dialog->GetClsModeCombo();
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<uint>(101)));
    // No wait is needed, since the message is shown while setCurrentIndex is still at work.
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    const QString text = prompts.GetAsked()[0].text;
    EXPECT_TRUE(text.contains("A classification plug-in file does not load")) << text.toStdString();
    // The message has to name both the file that failed and the one used in its place.
    EXPECT_TRUE(text.contains(QString::fromStdString(plugins / "types.xml"))) << text.toStdString();
    EXPECT_TRUE(text.contains("default_classification.xml")) << text.toStdString();
    // Back and forth: said once.
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<uint>(100)));
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<uint>(101)));
    EXPECT_EQ(prompts.GetAsked().size(), 1u);
    ZOT_ClsPluginRegistry::Clear();
}

// A file-type plug-in of classes, each in a group of its own, over results "r<i>.e<k>": k cycles over
// the classes and a tenth more that no class names.
struct ManyGroupsFixture {
    static constexpr uint32_t kClasses = 30000;
    static constexpr uint32_t kExtensions = kClasses + kClasses / 10;
    // With 30000 classes there are 33000 extensions and 66000 results, so each extension occurs
    // twice: results 5 and 33005 both end in e00005. Numbers from 30000 to 32999 match no class,
    // which leaves 6000 results for "Other Files".
    static constexpr uint32_t kResults = 2 * kExtensions;

    ManyGroupsFixture() {
        std::string text = "<classification-plugin name='Default File Classification Plugin' mode='MANUAL'>";
        // One buffer serves for the XML and the names. A group with its five-digit numbers takes
        // 110 characters, so it fits whole.
        char line[160];
        for (uint32_t c = 0; c < kClasses; ++c) {
            snprintf(line, sizeof(line),
                     "<group name='G%05u'><class name='C%05u'><rules><extension op='EQ'>E%05u</extension>"
                     "</rules></class></group>",
                     c, c, c);
            text += line;
        }
        std::ofstream(plugins / "types.xml") << text << "</classification-plugin>";
        report = std::make_unique<ZOT_SearchReport>();
        const uint32_t dir = report->GetPathHash()->GetPathId("/synthetic");
        for (uint32_t i = 0; i < kResults; ++i) {
            // The rules are written with an upper-case E and the names with a lower-case one, so
            // the number of categories expected by file type holds only if case is ignored.
            snprintf(line, sizeof(line), "r%u.e%05u", i, i % kExtensions);
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = line;
            record.pathId = dir;
            record.size = i;
            // EXPECT, because the fatal ASSERT macros cannot be used in a constructor.
            EXPECT_EQ(1, report->AddResultRecord(record, nullptr, nullptr));
        }
    }

    // The folder is removed with this object, so the fixture has to live as long as a window may
    // still load the plug-in from it.
    TempDir plugins;
    std::unique_ptr<ZOT_SearchReport> report;
};

// The bar says "100%" only once the categories of the run are in the panel: a classification that
// outlasts the rows (the file types of a plug-in of thousands of groups) is a stage of its own.
TEST(ZOT_SearchResultsDlgCls, TheBarIsFullOnlyOnceTheCategoriesAreIn) {
    // Made before the window, which keeps a pointer to its report, and so destroyed after it.
    ManyGroupsFixture fixture;
    ZOT_ClsPluginRegistry::Clear();
    ClsWindow w(fixture.report.get());
    w.config.SetPluginsDir(fixture.plugins.Path().c_str());
    QProgressBar* bar = w.dialog->GetProgressBar();
    ZOT_SearchClassifier* classifier = w.dialog->GetClassifier();
    // A set, because the same state can be met on many polls in a row and one entry for it is
    // enough.
    std::set<std::string> faults;
    // Polled until the bar is full, no classification runs and the wanted number of categories is
    // shown. A "100%" that comes too early is noted in faults, so it is reported even if the state
    // is right a moment later.
    auto fullAndIn = [&](int categories) {
        if (bar->text() != "100%") return false;
        const bool running = classifier->GetProcessStatus() == ZOT_THREAD_RUNNING;
        const int shown = w.Categories()->rowCount();
        if (running || shown != static_cast<int>(classifier->GetTotalCategories()))
            faults.insert("\"100%\" with " + std::to_string(shown) + " categories shown" +
                          (running ? " while classifying" : ""));
        return !running && shown == categories;
    };
    // The window is filled (rows and categories by extension start together), then file types are chosen.
    struct Case {
        const char* name;
        bool fill;
        uint32_t mode;
        int categories;
        const char* barAtStart;
    } cases[] = {
        {"by extension, with the rows", true, 100, static_cast<int>(ManyGroupsFixture::kExtensions), "0%"},
        {"by file type, after the rows", false, 101, static_cast<int>(ManyGroupsFixture::kClasses) + 1,
         "Categories 0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox* combo = w.dialog->GetClsModeCombo();
        combo->setCurrentIndex(combo->findData(QVariant::fromValue<uint>(c.mode)));
        if (c.fill) ASSERT_EQ(1, w.dialog->FillDialog());
        // Read straight after the start and before any waiting, so the bar still shows the
        // beginning of its stage.
        EXPECT_EQ(bar->text().toStdString(), c.barAtStart);
        ASSERT_TRUE(WaitUntil([&] { return fullAndIn(c.categories); }))
            << "bar: " << bar->text().toStdString() << ", categories: " << w.Categories()->rowCount();
        EXPECT_EQ(faults, std::set<std::string>());
        // The condition writes to the same set in both cases, so it is emptied for the next one.
        faults.clear();
    }
    EXPECT_EQ(w.dialog->GetModel()->rowCount(), static_cast<int>(ManyGroupsFixture::kResults));
    ZOT_ClsPluginRegistry::Clear();
}

TEST(ZOT_SearchResultsDlgCls, SelectionSurvivesARefreshOfTheCategories) {
    GeneratedTree tree(9);
    auto report = tree.Search();
    ClsWindow w(report.get());
    w.Fill(9, 3);
    const int log = w.Row("log");
    const int dat = w.Row("dat");
    w.SelectCategories({log, dat});
    const QStringList before = w.SelectedLabels();
    // Makes sure that two categories really are selected; two empty lists would also be equal
    // after the refresh.
    ASSERT_EQ(before.size(), 2);
    w.dialog->RefreshCategories();
    EXPECT_EQ(w.SelectedLabels(), before);
}

TEST(ZOT_SearchResultsDlgCls, ContextMenuOffersCustomFiltersOnlyInCustomMode) {
    GeneratedTree tree(6);
    auto report = tree.Search();
    ClsWindow w(report.get());
    w.Fill(6, 3);
    // The menu belongs to the caller and shows the state at the time it is built, so it is built
    // again after the mode has changed.
    std::unique_ptr<QMenu> menu(w.dialog->BuildClsMenu());
    EXPECT_EQ(Texts(menu.get()), QStringList({"Set Selected Filters ...", "Clear Filters", "-",
                                              "Export Reports ...", "-", "Export Categories"}));
    EXPECT_TRUE(Find(menu.get(), "Set Selected Filters ...")->isEnabled());
    // Without a filter the entry is there but disabled, so the menu keeps its shape.
    EXPECT_FALSE(Find(menu.get(), "Clear Filters")->isEnabled());
    EXPECT_TRUE(Find(menu.get(), "Export Reports ...")->isEnabled());
    QMenu* exports = Find(menu.get(), "Export Categories")->menu();
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(Texts(exports), QStringList({"To HTML Report ...", "To PDF Report ...", "To Excel Report ...",
                                           "To Text Report ...", "To JSON Report ...", "To CSV Report ...",
                                           "To XML Report ..."}));

    QComboBox* combo = w.dialog->GetClsModeCombo();
    // The menu depends on the chosen mode and not on the categories, so the test does not wait for
    // them.
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<uint>(113)));
    menu.reset(w.dialog->BuildClsMenu());
    EXPECT_EQ(Texts(menu.get()).mid(0, 3),
              QStringList({"Set Selected Filters ...", "Clear Filters", "Edit Custom Filters ..."}));
}

// Adds a list with a single rule on the file name to the set. An ASSERT that fails here leaves
// only this helper, so the caller notices it later by a category that does not appear.
void AddPatternFilter(ZOT_SearchRuleSet* set, const char* name, const char* pattern) {
    ZOT_SearchRuleList list;
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRule* rule = nullptr;
    ASSERT_TRUE(list.AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    rule->SetRuleOperator(ZOT_OP_WILDCARD);
    std::string why;
    // static_cast checks nothing at run time: it relies on the factory making a ZOT_SearchRuleOp
    // for ZOT_RULE_NAME.
    ASSERT_TRUE(static_cast<ZOT_SearchRuleOp*>(rule)->SetValueText(pattern, &why));
    ASSERT_TRUE(set->AddRuleList(name, &list));
}

TEST(ZOT_SearchResultsDlgCls, CustomFiltersFilterAndTheirEditRestartsTheClassification) {
    GeneratedTree tree(30);
    auto report = tree.Search();
    ClsWindow w(report.get());
    // Added before the mode is chosen, so the first classification by custom rules already knows
    // it. The panel then has two rows: Logs with 10 files and Other Files with the remaining 20.
    AddPatternFilter(&w.customRules, "Logs", "*.log");
    w.Fill(30, 3);
    w.SetMode(113, 2);
    const int logs = w.Row("Logs");
    const int unknown = w.Row("Other Files");
    ASSERT_GE(logs, 0);
    ASSERT_GE(unknown, 0);
    w.SelectCategories({logs});
    ASSERT_EQ(1, w.dialog->ClsSetFilters());
    w.WaitRows(10);
    for (const QString& name : w.Shown())
        EXPECT_TRUE(name.endsWith(".log")) << name.toStdString();
    // What no custom filter matches.
    w.SelectCategories({unknown});
    ASSERT_EQ(1, w.dialog->ClsSetFilters());
    w.WaitRows(20);
    for (const QString& name : w.Shown())
        EXPECT_FALSE(name.endsWith(".log")) << name.toStdString();

    // A second filter added in the editor is classified by at once.
    WhenModal([](QWidget* widget) {
        auto* dialog = qobject_cast<ZOT_SearchRulesSetDlg*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Custom File Filters");
        dialog->reject();
    });
    w.dialog->ClsEditFilters();
    // The new set names Logs again beside Texts, and afterwards the panel has three rows: Logs,
    // Texts and Other Files, where the .dat files remain. It is captured by reference and so has
    // to live until ClsEditFilters returns.
    ZOT_SearchRuleSet edited;
    AddPatternFilter(&edited, "Logs", "*.log");
    AddPatternFilter(&edited, "Texts", "*.txt");
    WhenModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<ZOT_SearchRulesSetDlg*>(widget);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(1, dialog->FillDialog(&edited));
        dialog->accept();
    });
    w.dialog->ClsEditFilters();
    ASSERT_TRUE(w.customRules.IsRuleListExists("Texts"));
    w.WaitCategories(3);
    EXPECT_GE(w.Row("Texts"), 0);
    // The filter on Other Files was active until now. The edit ends it, since its category no
    // longer covers the same files.
    EXPECT_EQ(w.dialog->IsFilterActive(), 0);
}

TEST(ZOT_SearchResultsDlgCls, ChartsMenuHasTwentyOneEntriesInSixGroups) {
    auto report = SyntheticReport(2);
    ClsWindow w(report.get());
    auto* button = w.dialog->findChild<QToolButton*>("charts");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    QMenu* menu = w.dialog->GetChartsMenu();
    ASSERT_EQ(button->menu(), menu);
    // Starts with one empty group for the first entries; each separator opens the next. A
    // separator at the very end therefore leaves an empty group, which is checked and taken off
    // before the comparison.
    std::vector<std::vector<uint32_t>> groups(1);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            groups.emplace_back();
        else
            groups.back().push_back(action->data().toUInt());
    }
    // The last separator closes the menu.
    ASSERT_TRUE(groups.back().empty());
    groups.pop_back();
    // The groups have 5, 4, 3, 3, 3 and 3 entries, 21 in all. Their order counts too, both of the
    // groups and within them.
    const std::vector<std::vector<uint32_t>> expected = {{100, 101, 102, 115, 116}, {103, 125, 124, 126},
                                                         {104, 105, 106},           {107, 108, 109},
                                                         {117, 118, 119},           {121, 122, 123}};
    EXPECT_EQ(groups, expected);
}

// Runs action on the chart dialog, letting a progress window that shows first pass by.
void WhenChart(std::function<void(ZOT_ChartDlg*)> action) {
    WhenModal([action](QWidget* widget) {
        if (auto* chart = qobject_cast<ZOT_ChartDlg*>(widget)) {
            action(chart);
            chart->accept();
            return;
        }
        WhenChart(action);
    });
}

TEST(ZOT_SearchResultsDlgCls, ChartsCountOnlyTheFilteredResultsWhileAFilterIsActive) {
    GeneratedTree tree(30);
    auto report = tree.Search();
    ClsWindow w(report.get());
    w.Fill(30, 3);
    QAction* byExtension = w.dialog->GetChartsMenu()->actions().first();
    ASSERT_EQ(byExtension->data().toUInt(), 100u);
    // The action is set up before the trigger, which opens the chart and comes back once it is
    // closed; by then the counts are filled in. They are sorted so that the order of the items
    // does not matter.
    auto chartCounts = [&] {
        std::vector<uint64_t> counts;
        WhenChart([&](ZOT_ChartDlg* chart) {
            ASSERT_EQ(chart->GetChartCount(), 2u);
            EXPECT_EQ(chart->GetSeries(0).title, "Search Results Per File Extension");
            for (const auto& item : chart->GetSeries(0).items)
                counts.push_back(item.value);
        });
        byExtension->trigger();
        std::sort(counts.begin(), counts.end());
        return counts;
    };
    EXPECT_EQ(chartCounts(), std::vector<uint64_t>({10, 10, 10}));
    w.SelectCategories({w.Row("txt")});
    ASSERT_EQ(1, w.dialog->ClsSetFilters());
    w.WaitRows(10);
    // The categories filtered out are missing from the chart altogether; they do not appear with a
    // count of 0.
    EXPECT_EQ(chartCounts(), std::vector<uint64_t>({10}));
}

// Counts and bytes rank the categories in reverse (txt: most files, dat: most bytes): each category
// still has one colour in the view and both charts.
TEST(ZOT_SearchResultsDlgCls, ACategoryHasOneColourInTheViewAndEveryChart) {
    GeneratedTree tree(0);
    tree.tree.Dir("d");
    // By files the order is txt 3, log 2, dat 1; by bytes it is dat 1000, log 200, txt 3. A colour
    // chosen by the place in a chart would thus give txt and dat different colours in the two
    // charts.
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, size_t>>{
             {"f1.txt", 1}, {"f2.txt", 1}, {"f3.txt", 1}, {"f4.log", 100}, {"f5.log", 100}, {"f6.dat", 1000}})
        tree.tree.File("d/" + name, std::string(bytes, 'x'));
    auto report = tree.Search();
    ClsWindow w(report.get());
    w.Fill(6, 3);
    const QPalette palette = QApplication::palette();
    std::map<std::string, QRgb> viewColours;
    for (int row = 0; row < w.Categories()->rowCount(); ++row) {
        const QPixmap swatch = w.Categories()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
        ASSERT_FALSE(swatch.isNull());
        // One pixel stands for the whole swatch. Labels are put in lower case here and for the
        // charts below, so the two can be matched whatever case each of them uses.
        viewColours[w.Categories()->index(row, 1).data().toString().toLower().toStdString()] =
            swatch.toImage().pixel(0, 0);
    }
    ASSERT_EQ(viewColours.size(), 3u);
    std::set<QRgb> distinct;
    for (const auto& entry : viewColours)
        distinct.insert(entry.second);
    // Without three different colours the comparison below would also hold if everything were
    // painted alike.
    EXPECT_EQ(distinct.size(), 3u);
    int charted = 0;
    WhenChart([&](ZOT_ChartDlg* chart) {
        ASSERT_EQ(chart->GetChartCount(), 2u);
        for (uint32_t c = 0; c < 2; ++c) {
            const ZOT_ChartSeries& series = chart->GetSeries(c);
            ASSERT_EQ(series.items.size(), 3u);
            for (uint32_t i = 0; i < 3; ++i) {
                const std::string label =
                    QString::fromStdString(series.items[i].label).toLower().toStdString();
                ASSERT_TRUE(viewColours.count(label)) << label;
                // The colour is asked for by the item's place in its series but compared by its
                // label, since the same category stands in different places in the two charts.
                EXPECT_EQ(ZOT_ChartPainter::GetItemColor(series, i, palette).rgb(), viewColours[label])
                    << series.name << " " << label;
                ++charted;
            }
        }
        EXPECT_EQ(QString::fromStdString(chart->GetSeries(0).items[0].label).toLower(), "txt");
        EXPECT_EQ(QString::fromStdString(chart->GetSeries(1).items[0].label).toLower(), "dat");
        EXPECT_FALSE(modal_driver::Shot(chart, "trovsrc", "chart-colours-counts").empty());
    });
    w.dialog->ChartsMenuTriggered(w.dialog->GetChartsMenu()->actions().first());
    // Two charts with three items each. Had the chart never opened, the checks inside would have
    // been passed over and this would still be 0.
    EXPECT_EQ(charted, 6);
}

TEST(ZOT_SearchResultsDlgCls, EmptyReportSaysSoForFiltersChartsAndExport) {
    auto report = SyntheticReport(0);
    ClsWindow w(report.get());
    ASSERT_EQ(1, w.dialog->FillDialog());
    GuiPromptScript prompts;
    // With no categories the filter is refused with 0 and stays inactive, unlike an empty
    // selection among existing categories, which filters everything out.
    EXPECT_EQ(0, w.dialog->ClsSetFilters());
    EXPECT_EQ(w.dialog->IsFilterActive(), 0);
    EXPECT_EQ(0, w.dialog->ClsExportCategoriesHtml());
    w.dialog->ChartsMenuTriggered(w.dialog->GetChartsMenu()->actions().first());
    // One message for each of the three actions, in the order in which they were called.
    ASSERT_EQ(prompts.GetAsked().size(), 3u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "No file categories to filter.");
    EXPECT_EQ(prompts.GetAsked()[1].text, "No file categories to export.");
    EXPECT_EQ(prompts.GetAsked()[2].text, "No data to display.");
    // No file chooser was offered.
    EXPECT_TRUE(prompts.GetChooserCaptions().empty());
}

TEST(ZOT_SearchResultsDlgCls, ExportWritesTheCategoryTableToTheChosenFile) {
    GeneratedTree tree(30);
    auto report = tree.Search();
    ClsWindow w(report.get());
    w.Fill(30, 3);
    TempDir dir;
    const std::string path = dir.Path() + "/cats.csv";
    GuiPromptScript prompts;
    // One file name is queued for one chooser. The CSV export uses it up, so the JSON export at
    // the end gets none and counts as cancelled.
    prompts.Choose(QString::fromStdString(path));
    ASSERT_EQ(1, w.dialog->ClsExportCategoriesCsv());
    ASSERT_EQ(prompts.GetChooserCaptions(), std::vector<QString>({"Save File Categories"}));
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Successfully Completed");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const QString csv = QString::fromStdString(text.str());
    // Only the presence of each extension is checked, in any case, so the layout of the table can
    // change without touching this test.
    for (const char* ext : {"txt", "log", "dat"})
        EXPECT_TRUE(csv.contains(ext, Qt::CaseInsensitive)) << ext;
    // A cancelled chooser writes nothing.
    EXPECT_EQ(0, w.dialog->ClsExportCategoriesJson());
}

TEST(ZOT_SearchResultsDlgCls, BatchExportWritesOneReportPerSelectedCategory) {
    GeneratedTree tree(30);
    auto report = tree.Search();
    ClsWindow w(report.get());
    w.Fill(30, 3);
    // Two of the three categories, so that one report per selected category differs from one per
    // category and from a single report for everything.
    w.SelectCategories({w.Row("txt"), w.Row("dat")});
    TempDir dir;
    GuiPromptScript prompts;
    // Set up before the export is started, because its dialog blocks until it is closed. Fill is
    // here the helper that enters a text into a named field, not the method of ClsWindow.
    WhenModal([&](QWidget* dialog) {
        Fill(dialog, "directory", QString::fromStdString(dir.Path()));
        Press(dialog, "ok");
    });
    w.dialog->BatchExportReports();
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.Path().c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(files.size(), 2u);
    // Everything is shown again afterwards.
    w.WaitRows(30);
    // The export leaves no filter behind, so the window shows all 30 results and not those of the
    // last category written.
    EXPECT_EQ(w.dialog->IsFilterActive(), 0);
}

} // namespace search_results_dlg_cls_test
