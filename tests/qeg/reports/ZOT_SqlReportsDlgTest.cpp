/*
 * Runs the dialog that lists stored reports against a real SQLite database in a temporary folder.
 * The fixture connects, builds reports in memory and exports them; each test then fills a dialog
 * from the same manager and compares the visible rows, the count label and the chosen report with
 * what was stored. The tests find the dialog's widgets by object name and mostly drive them
 * without a modal loop. Reports must be stored before FillDialog, because the list shows later
 * ones only after it is read again.
 */
#include "libqeg/reports/ZOT_SqlReportsDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/SqlBackend.h"
#include "common/TempDir.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SearchReporterSql.h"
#include "libqel/sql/ZOT_SqlManager.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

namespace sql_reports_dlg_test {

// What a test varies between reports. The time, the folder and the file size are the same for all
// of them and are set in Store.
struct Stored {
    const char* label;
    const char* title;
    const char* host;
    const char* date;
    uint32_t files;
    uint32_t folders = 0; // folder results: counted among the results, not the files
};

// A report database in a temporary folder with reports stored as the product stores them.
class SqlReportsDlgTest : public ::testing::Test {
protected:
    // A failed connection is fatal here, so the test body does not run on a database that is not
    // open. The error buffer starts empty and is printed as the reason.
    void SetUp() override {
        char error[4096] = {};
        ASSERT_TRUE(
            m_sql.Connect(sql_test::SqliteConnStr(m_dir.Path()).c_str(), "", "", error, sizeof(error)))
            << error;
    }
    // Builds a report with the given number of files and folders, exports it and returns the id
    // the database gave it. Each file counts 1000 bytes, so two files make a total space of 2000.
    // The checks are EXPECT_ because ASSERT_ cannot be used in a function that returns a value.
    uint32_t Store(const Stored& s) {
        ZOT_SearchReport report;
        report.SetDate(s.date);
        report.SetTime("10:20:30");
        report.SetHostName(s.host);
        report.SetLabel(s.label);
        report.SetReportTitle(s.title);
        const uint32_t dir = report.GetPathHash()->GetPathId("/data");
        for (uint32_t i = 0; i < s.files; ++i) {
            // The record keeps a bare pointer into this string, so the string has to live until
            // AddResultRecord has returned. The index makes the names distinct: Docs0, Docs1,
            // Docs2.
            const std::string name = std::string(s.label) + std::to_string(i);
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.pathId = dir;
            record.size = 1000;
            EXPECT_EQ(1, report.AddResultRecord(record, nullptr, nullptr));
        }
        for (uint32_t i = 0; i < s.folders; ++i) {
            const std::string name = std::string(s.label) + "-folder" + std::to_string(i);
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.pathId = dir;
            // This type alone makes the record a folder. Its size stays 0 from the empty
            // initializer, so folders add to the results but not to the space.
            record.type = ZOT_RESULT_TYPE_DIRECTORY;
            EXPECT_EQ(1, report.AddResultRecord(record, nullptr, nullptr));
        }
        // Stays at this value if the export sets no id.
        uint32_t id = 0xFFFFFFFF;
        EXPECT_TRUE(m_sql.ExportReport(&report, &id)) << m_sql.GetLastErrorText();
        return id;
    }
    // A header row of another report type (the product stores only file searches itself).
    uint32_t StoreOfType(const Stored& s, uint32_t type) {
        // The report is exported in the normal way and its header row is changed afterwards, so
        // everything but the type is as Store left it.
        const uint32_t id = Store(s);
        std::string table;
        EXPECT_TRUE(m_sql.GetTableName("reports", &table));
        // A table name cannot be bound as a parameter, so it is joined into the text; the two
        // values are bound, counted from 1.
        auto update = m_sql.Prepare(("UPDATE " + table + " SET report_type = ? WHERE report_id = ?").c_str());
        // The chain stops at the first failure, so a statement that could not be prepared is not
        // dereferenced.
        EXPECT_TRUE(update && update->BindInt64(1, type) && update->BindInt64(2, id) && update->Execute());
        return id;
    }
    // Reads one column from top to bottom. The filter hides rows rather than removing them, so
    // hidden ones are skipped unless the caller asks for them.
    static std::vector<std::string> Column(QTreeWidget* list, int column, bool visibleOnly = true) {
        std::vector<std::string> texts;
        for (int k = 0; k < list->topLevelItemCount(); ++k)
            if (!visibleOnly || !list->topLevelItem(k)->isHidden())
                texts.push_back(list->topLevelItem(k)->text(column).toStdString());
        return texts;
    }

    // The order of these members matters. They are destroyed in reverse, so the reporter goes
    // before the manager it points to, and the manager before the folder that holds its database.
    TempDir m_dir;
    ZOT_SqlManager m_sql{nullptr, nullptr, nullptr};
    ZOT_SearchReporterSql m_reporter{nullptr, nullptr, nullptr, &m_sql};
};

TEST_F(SqlReportsDlgTest, ListsTheStoredHeadersNewestFirstAndFilters) {
    // Each report's date in the format its user chose: day first, month first, year first.
    const uint32_t docs = Store({"Docs", "Weekly Documents", "alpha", "02-11-2026", 3, 2});
    const uint32_t music = Store({"Music", "Audio Files", "beta", "11-03-2026", 2});
    const uint32_t logs = Store({"Logs", "Old Logs", "Alpha", "2026-11-04", 1});
    // Has the latest date of the four, so it would stand on top if the type were ignored.
    StoreOfType({"Space", "Disk Usage", "alpha", "2026/11/05", 1}, ZOT_SQL_REPORT_DISK_SPACE);

    ZOT_SqlReportsDlg dialog(nullptr, nullptr, nullptr, nullptr, &m_sql, &m_reporter,
                             ZOT_SQL_REPORT_FILE_SEARCH);
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* list = dialog.findChild<QTreeWidget*>("reports");
    auto* count = dialog.findChild<QLabel*>("reportsLabel");
    auto* ok = dialog.findChild<QPushButton*>("ok");
    ASSERT_TRUE(list && count && ok);
    using Texts = std::vector<std::string>;
    // Read in their own formats the dates are 4, 3 and 2 November 2026. Compared as plain text,
    // "11-03-2026" would come after "02-11-2026" but both before "2026-11-04". The ids fall in the
    // same order, since the oldest report was stored first.
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_ID),
              (Texts{std::to_string(logs), std::to_string(music), std::to_string(docs)}));
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_LABEL), (Texts{"Logs", "Music", "Docs"}));
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_TITLE),
              (Texts{"Old Logs", "Audio Files", "Weekly Documents"}));
    // The dates are shown as they were stored, not brought to one format.
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_DATE), (Texts{"2026-11-04", "11-03-2026", "02-11-2026"}));
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_TIME), (Texts{"10:20:30", "10:20:30", "10:20:30"}));
    // Docs has 3 files and 2 folders, hence 5 results here and 3 in the files column.
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_RESULTS), (Texts{"1", "2", "5"}));
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_FILES), (Texts{"1", "2", "3"}));
    EXPECT_EQ(count->text(), "Reports: 3");
    EXPECT_FALSE(ok->isEnabled()) << "nothing chosen yet";

    // The filter compares without case in the chosen field; hidden rows cannot be chosen.
    struct Case {
        const char* field;
        const char* text;
        Texts labels;
    } const cases[] = {
        {"Host Name", "alpha", {"Logs", "Docs"}},
        {"Report Title", "FILES", {"Music"}},
        {"Date", "11-03", {"Music"}},
        {"Label", "nothing like it", {}},
        {"Label", "", {"Logs", "Music", "Docs"}},
    };
    // The dialog stays the same through all cases, so each filter has to bring back rows that the
    // one before it hid. "alpha" must also find the host "Alpha", and the empty text at the end
    // shows all three again.
    for (const Case& c : cases) {
        ASSERT_TRUE(modal_driver::Fill(&dialog, "filterField", c.field));
        dialog.findChild<QLineEdit*>("filterText")->setText(c.text);
        EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_LABEL), c.labels) << c.field << " " << c.text;
        EXPECT_EQ(count->text(), QString("Reports: %1").arg(c.labels.size())) << c.field << " " << c.text;
    }

    dialog.show();
    modal_driver::Shot(&dialog, "qeg", "sql_reports");
    // The index counts hidden rows too; row 1 is Music.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(ok->isEnabled());
    // The filter field is still "Label" from the last case above, so this hides Music, the current
    // row.
    dialog.findChild<QLineEdit*>("filterText")->setText("Logs");
    EXPECT_FALSE(ok->isEnabled()) << "the chosen row was filtered away";
    dialog.findChild<QLineEdit*>("filterText")->clear();
    list->setCurrentItem(list->topLevelItem(1));
    // The dialog was shown with show() and not exec(), so its result is read from result() after
    // the click.
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ZOT_SqlReportInfo chosen;
    ASSERT_EQ(dialog.GetSelectedReport(&chosen), 1);
    EXPECT_EQ(chosen.GetReportId(), music);
    EXPECT_STREQ(chosen.GetLabel(), "Music");
    EXPECT_STREQ(chosen.GetHostName(), "beta");
    EXPECT_EQ(chosen.GetTotalFiles(), 2u);
    // Two files of 1000 bytes each.
    EXPECT_EQ(chosen.GetTotalSpace(), 2000u);
    EXPECT_EQ(chosen.GetReportType(), ZOT_SQL_REPORT_FILE_SEARCH);
    EXPECT_EQ(dialog.GetResultFlag(), 0);
}

TEST_F(SqlReportsDlgTest, TheTypeChoiceReadsThatTypeAndRefreshSeesNewReports) {
    Store({"Docs", "Documents", "alpha", "2026/11/02", 1});
    const uint32_t space =
        StoreOfType({"Space", "Disk Usage", "alpha", "2026/11/05", 1}, ZOT_SQL_REPORT_DISK_SPACE);
    ZOT_SqlReportsDlg dialog(nullptr, nullptr, nullptr, nullptr, &m_sql, &m_reporter,
                             ZOT_SQL_REPORT_FILE_SEARCH);
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* list = dialog.findChild<QTreeWidget*>("reports");
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_LABEL), (std::vector<std::string>{"Docs"}));
    // Changing the type reads the list again by itself; the refresh button is not needed for it.
    ASSERT_TRUE(modal_driver::Fill(&dialog, "reportType", "Disk Space Analysis"));
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_LABEL), (std::vector<std::string>{"Space"}));
    list->setCurrentItem(list->topLevelItem(0));
    dialog.accept();
    ZOT_SqlReportInfo chosen;
    ASSERT_EQ(dialog.GetSelectedReport(&chosen), 1);
    EXPECT_EQ(chosen.GetReportId(), space);
    EXPECT_EQ(chosen.GetReportType(), ZOT_SQL_REPORT_DISK_SPACE);

    // The type has to be switched back before the next report is stored. The switch reads the
    // list, so in the other order "Later" would already be in it.
    ASSERT_TRUE(modal_driver::Fill(&dialog, "reportType", "File Search"));
    Store({"Later", "Stored meanwhile", "gamma", "2026/11/06", 1});
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_LABEL), (std::vector<std::string>{"Docs"}));
    auto* refresh = dialog.findChild<QPushButton*>("refresh");
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_LABEL), (std::vector<std::string>{"Later", "Docs"}));
}

// A row whose id no report of ours can have is not offered as another report: the dialog says one row
// was left out.
TEST_F(SqlReportsDlgTest, ARowWhoseIdDoesNotFitIsLeftOutAndCounted) {
    const uint32_t docs = Store({"Docs", "Documents", "alpha", "2026/11/02", 1});
    // The id must be 1 for this test to mean anything: 4294967297 is 2^32 + 1, which cut to 32
    // bits is also 1. Without a range check the wide row would pass for Docs.
    ASSERT_EQ(docs, 1u);
    std::string table;
    ASSERT_TRUE(m_sql.GetTableName("reports", &table));
    // Written with plain SQL, because Store gets its ids from the export and holds them in 32
    // bits.
    ASSERT_TRUE(m_sql.Execute(("INSERT INTO " + table +
                               " (report_id, report_key, report_type, label, text_encoding) VALUES "
                               "(4294967297, 'wide', 208, 'Wide', 0)")
                                  .c_str()));
    ZOT_SqlReportsDlg dialog(nullptr, nullptr, nullptr, nullptr, &m_sql, &m_reporter,
                             ZOT_SQL_REPORT_FILE_SEARCH);
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* list = dialog.findChild<QTreeWidget*>("reports");
    auto* count = dialog.findChild<QLabel*>("reportsLabel");
    ASSERT_TRUE(list && count);
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_ID), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Column(list, ZOT_SqlReportsDlg::COL_LABEL), (std::vector<std::string>{"Docs"}));
    // The row left out is not part of the first number.
    EXPECT_EQ(count->text(), "Reports: 1 (1 row left out: report id out of range, see the log)");
    dialog.show();
    modal_driver::Shot(&dialog, "qeg", "sql_reports_wide_id");
}

TEST_F(SqlReportsDlgTest, AListThatCannotBeReadFailsWithTheDatabasesReason) {
    Store({"Docs", "Documents", "alpha", "2026/11/02", 1});
    std::string table;
    ASSERT_TRUE(m_sql.GetTableName("reports", &table));
    // The connection stays open and just the table is gone, so the read itself fails and the
    // database has a reason to give.
    ASSERT_TRUE(m_sql.Execute(("DROP TABLE " + table).c_str()));
    // Must exist before FillDialog, so that the message is recorded for the checks below.
    GuiPromptScript prompts;
    ZOT_SqlReportsDlg dialog(nullptr, nullptr, nullptr, nullptr, &m_sql, &m_reporter,
                             ZOT_SQL_REPORT_FILE_SEARCH);
    EXPECT_EQ(dialog.FillDialog(), 0);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_CRITICAL);
    // The first line is the dialog's fixed sentence, the second the database's own text. Of that
    // second line just the table name is checked, which leaves its wording free.
    const QStringList lines = prompts.GetAsked()[0].text.split('\n');
    ASSERT_EQ(lines.size(), 2) << prompts.GetAsked()[0].text.toStdString();
    EXPECT_EQ(lines[0], "Cannot read the list of reports from the SQL database.");
    EXPECT_TRUE(lines[1].contains(QString::fromStdString(table))) << lines[1].toStdString();
    EXPECT_EQ(dialog.findChild<QTreeWidget*>("reports")->topLevelItemCount(), 0);

    // A manager that never connected: the sentence alone.
    ZOT_SqlManager idle(nullptr, nullptr, nullptr);
    // A script of its own, so the count below starts from nothing and covers the second dialog
    // alone.
    GuiPromptScript again;
    ZOT_SqlReportsDlg other(nullptr, nullptr, nullptr, nullptr, &idle, &m_reporter,
                            ZOT_SQL_REPORT_FILE_SEARCH);
    EXPECT_EQ(other.FillDialog(), 0);
    ASSERT_EQ(again.GetAsked().size(), 1u);
    EXPECT_EQ(again.GetAsked()[0].text, "Cannot read the list of reports from the SQL database.");
    ZOT_SqlReportInfo none;
    // With an empty list there is nothing to choose, and the call reports that with 0.
    EXPECT_EQ(other.GetSelectedReport(&none), 0);
}

} // namespace sql_reports_dlg_test
