// The actions controller with its worker: report files in a temporary folder, mail to a loopback SMTP
// listener, export into SQLite and PostgreSQL, custom commands, trimming, stop and clear.
#include "common/FileBytes.h"
#include "common/SmtpListener.h"
#include "common/SqlBackend.h"
#include "common/SqlReportTables.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/actions/ZOT_PendingExports.h"
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"
#include "trov/SearchedTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <set>
#include <vector>

// Its own names, apart from the other files of its unity source.
namespace zot_search_actions_ctrl_threads_test {

namespace {

using test_wait::WaitFor;

// 2024-03-05 07:04:09 UTC.
constexpr int64_t kStampSeconds = 1709622249;

std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A started controller over a real report of a searched tree, with the user settings tests fill in.
class ActionsFixture : public ::testing::Test {
public:
    ActionsFixture() : user(&config, nullptr) {}

    void SetUp() override {
        report = tree.Search();
        ASSERT_NE(nullptr, report);
        command.SetName("Nightly");
        command.SetMaxSearchResult(0);
    }

    void Start(ZOT_ConfigObj* params = nullptr) {
        ctrl = std::make_unique<ZOT_SearchActionsCtrl>(&config, &user, params);
        ctrl->SetOutputRoot(out.Path().c_str());
        ASSERT_EQ(1, ctrl->StartProcess());
        EXPECT_EQ(11u, ctrl->GetProcessStatus());
    }

    // An action of the fixture's command, or of another.
    ZOT_SearchAction* Add(uint32_t type, const std::string& value, ZOT_SearchCommand* to = nullptr) {
        ZOT_SearchAction* action = nullptr;
        EXPECT_TRUE((to ? to : &command)->GetActionList()->AddAction(&action));
        action->SetActionType(type);
        action->SetActionValue(value.c_str());
        action->SetActionOperator(ZOT_TRIGGER_GREATER);
        action->SetActionTrigger(0);
        return action;
    }

    // Runs the command's actions and waits until all have finished; false on time-out.
    bool RunAll() {
        if (!ctrl->ExecuteActions(&command, report.get())) return false;
        return WaitFor([&] { return ctrl->GetCompletedActions() == ctrl->GetSubmittedActions(); });
    }

    // The results' statuses in list order.
    std::vector<uint32_t> Statuses() {
        std::vector<uint32_t> statuses;
        ZOT_MutexLock lock(ctrl->GetActionList()->GetMutex());
        for (auto* item = ctrl->GetActionList()->GetHead(); item; item = item->GetNext())
            statuses.push_back(item->GetData()->GetProcessStatus());
        return statuses;
    }

    ZOT_SearchActionResult* Result(uint32_t pos) {
        ZOT_SearchActionResult* result = nullptr;
        ctrl->GetActionList()->GetItemByPos(pos, &result);
        return result;
    }

    SearchedTree tree;
    TempDir out;
    QEL_Config config;
    ZOT_SearchConfigUser user;
    ZOT_SearchCommand command{nullptr};
    std::unique_ptr<ZOT_SearchReport> report;
    std::unique_ptr<ZOT_SearchActionsCtrl> ctrl;
};

using ZOT_SearchActionsCtrlThreads = ActionsFixture;

TEST_F(ZOT_SearchActionsCtrlThreads, SavesReportFilesBelowTheOutputRootOnly) {
    ASSERT_EQ(0, mkdir(out.File("csv").c_str(), 0700));
    TempDir elsewhere;
    ASSERT_EQ(0, symlink(elsewhere.Path().c_str(), out.File("link").c_str()));
    Start();
    Add(ZOT_ACTION_REPORT_CSV, out.File("csv"));
    Add(ZOT_ACTION_REPORT_JSON, out.File("named.json"));
    Add(ZOT_ACTION_REPORT_HTML, elsewhere.File("outside.html"));
    Add(ZOT_ACTION_REPORT_HTML, out.File("link/through-link.html"));
    Add(ZOT_ACTION_REPORT_HTML, out.File("missing/r.html"));
    // No folder: the default place, the output root itself.
    Add(ZOT_ACTION_REPORT_TEXT, "");
    ZOT_CaptureLogSink log;
    {
        ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(kStampSeconds, 0), 0);
        ASSERT_EQ(1, ctrl->ExecuteActions(&command, report.get()));
    }
    ASSERT_TRUE(WaitFor([&] { return ctrl->GetCompletedActions() == 6; }));
    EXPECT_TRUE(log.Contains(
        "report file refused (not below the output root) - " + elsewhere.File("outside.html"), 5));
    EXPECT_TRUE(log.Contains("report file refused (a link on its way)", 5));
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 0, 0, 0, 1}), Statuses());
    EXPECT_EQ(3u, ctrl->GetActionList()->GetErrorActions());
    EXPECT_EQ(0u, ctrl->GetActionList()->GetActiveActions());

    // The exact name, and nothing else left in the folder (no temporary file).
    EXPECT_EQ(std::vector<std::string>{"File Search Report 2024-03-05 070409.csv"},
              FileNames(out.File("csv")));
    const std::string csv = test_files::ReadAll(out.File("csv/File Search Report 2024-03-05 070409.csv"));
    EXPECT_NE(std::string::npos, csv.find("four.dat"));
    EXPECT_NE(std::string::npos, csv.find("three.txt"));
    EXPECT_NE(std::string::npos, test_files::ReadAll(out.File("named.json")).find("six.log"));
    EXPECT_NE(std::string::npos,
              test_files::ReadAll(out.File("File Search Report 2024-03-05 070409.txt")).find("six.log"));
    EXPECT_TRUE(FileNames(elsewhere.Path()).empty());
    // Each result's report clone is released once it has run.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(nullptr, Result(i)->GetReport()) << i;
}

// Report files named by the second: two runs of one second (here two actions of each format in one
// run), a file put there before and a link to a file outside never lose a report; each clash gets the
// next number, and the result names the file it wrote.
TEST_F(ZOT_SearchActionsCtrlThreads, ReportFilesOfOneSecondAreNumberedNeverReplaced) {
    const struct {
        uint32_t type;
        const char* extension;
    } formats[] = {{ZOT_ACTION_REPORT_HTML, "html"}, {ZOT_ACTION_REPORT_TEXT, "txt"},
                   {ZOT_ACTION_REPORT_CSV, "csv"},   {ZOT_ACTION_REPORT_XML, "xml"},
                   {ZOT_ACTION_REPORT_QVR, "qvr"},   {ZOT_ACTION_REPORT_PDF, "pdf"},
                   {ZOT_ACTION_REPORT_XLS, "xlsx"},  {ZOT_ACTION_REPORT_JSON, "json"}};
    const std::string folder = out.File("many");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    const std::string stem = folder + "/File Search Report 2024-03-05 070409";
    ASSERT_TRUE(test_files::WriteAll(stem + ".txt", "the user's own"));
    TempDir elsewhere;
    ASSERT_TRUE(test_files::WriteAll(elsewhere.File("precious"), "precious"));
    ASSERT_EQ(0, symlink(elsewhere.File("precious").c_str(), (stem + ".csv").c_str()));
    Start();
    for (const auto& format : formats) {
        Add(format.type, folder);
        Add(format.type, folder);
    }
    {
        ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(kStampSeconds, 0), 0);
        ASSERT_EQ(1, ctrl->ExecuteActions(&command, report.get()));
    }
    ASSERT_TRUE(WaitFor([&] { return ctrl->GetCompletedActions() == 16; }));
    EXPECT_EQ(std::vector<uint32_t>(16, 1), Statuses());
    EXPECT_EQ(test_files::ReadAll(stem + ".txt"), "the user's own");
    EXPECT_EQ(test_files::ReadAll(elsewhere.File("precious")), "precious");
    std::set<std::string> named;
    for (uint32_t i = 0; i < 16; ++i)
        named.insert(Result(i)->GetReportFile());
    for (const auto& format : formats) {
        SCOPED_TRACE(format.extension);
        const bool taken = std::string(format.extension) == "txt" || std::string(format.extension) == "csv";
        const std::vector<std::string> written = {stem + (taken ? "-2." : ".") + format.extension,
                                                  stem + (taken ? "-3." : "-2.") + format.extension};
        for (const std::string& file : written) {
            struct stat st {};
            ASSERT_EQ(0, lstat(file.c_str(), &st)) << file;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
            EXPECT_GT(st.st_size, 0) << file;
            EXPECT_EQ(1u, named.count(file)) << file;
        }
    }
    EXPECT_EQ(18u, FileNames(folder).size());
}

TEST_F(ZOT_SearchActionsCtrlThreads, MailsGoToTheLoopbackListener) {
    smtp_test::SmtpListener server;
    user.SetEmailServer("127.0.0.1");
    user.SetEmailServerPort(server.Port());
    user.SetEmailAddress("trovix@example.org");
    char temp[4096];
    ASSERT_TRUE(ZOT_GetTempDir(temp, sizeof(temp), 1));
    command.SetName("Nächtlich");
    Start();
    Add(ZOT_ACTION_EMAIL_HTML, "ops@example.org");
    Add(ZOT_ACTION_EMAIL_PDF, "pdf@example.org");
    Add(ZOT_ACTION_EMAIL_TEXT, "bad@example.org\r\nBcc: x@example.org");
    ASSERT_TRUE(RunAll());
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 0}), Statuses());

    const std::vector<smtp_test::Delivery> mails = server.Deliveries();
    ASSERT_EQ(2u, mails.size());
    const smtp_test::Delivery& html = mails[0];
    EXPECT_EQ(std::vector<std::string>{"<ops@example.org>"}, html.rcpt);
    EXPECT_NE(std::string::npos, html.mailFrom.find("trovix@example.org"));
    // The non-ASCII subject travels encoded.
    const std::string subject = html.Header("Subject");
    EXPECT_EQ(0u, subject.rfind("=?UTF-8?B?", 0)) << subject;
    EXPECT_EQ("Trovix Search Report - Nächtlich", smtp_test::DecodeHeaderWords(subject));
    EXPECT_NE(std::string::npos, html.Header("Content-Type").find("text/html"));
    EXPECT_NE(std::string::npos, smtp_test::DecodeQuotedPrintable(html.data).find("four.dat"));

    const smtp_test::Delivery& pdf = mails[1];
    EXPECT_EQ(std::vector<std::string>{"<pdf@example.org>"}, pdf.rcpt);
    const size_t part = pdf.data.find("application/pdf");
    ASSERT_NE(std::string::npos, part);
    const size_t start = pdf.data.find("\r\n\r\n", part) + 4;
    const std::string bytes =
        smtp_test::DecodeBase64(pdf.data.substr(start, pdf.data.find("\r\n--", start) - start));
    EXPECT_EQ(0u, bytes.rfind("%PDF-", 0));
    // The attachment's temporary file is gone.
    for (const std::string& name : FileNames(temp))
        EXPECT_EQ(std::string::npos, name.find("_report_")) << name;
}

// A mail server that takes the data and never answers holds its mail, not the other actions: another
// command's report file is written meanwhile, and the mail ends when the server does.
TEST_F(ZOT_SearchActionsCtrlThreads, AStalledMailHoldsNoOtherAction) {
    auto server = std::make_unique<smtp_test::SmtpListener>();
    server->SetSilentAfterData(true);
    user.SetEmailServer("127.0.0.1");
    user.SetEmailServerPort(server->Port());
    user.SetEmailAddress("trovix@example.org");
    Start();
    Add(ZOT_ACTION_EMAIL_TEXT, "ops@example.org");
    ASSERT_EQ(1, ctrl->ExecuteActions(&command, report.get()));
    EXPECT_TRUE(WaitFor([&] { return server->Deliveries().size() == 1; }))
        << "the mail never got its data in";
    ZOT_SearchCommand other(nullptr);
    other.SetName("Other");
    Add(ZOT_ACTION_REPORT_CSV, out.File("other.csv"), &other);
    ASSERT_EQ(1, ctrl->ExecuteActions(&other, report.get()));
    EXPECT_TRUE(WaitFor([&] { return Statuses().size() == 2 && Statuses()[1] == 1u; }))
        << "the report file waited for the stalled mail";
    EXPECT_EQ(Statuses()[0], ZOT_ACTION_STATUS_RUNNING);
    server.reset(); // the server goes: the mail fails
    EXPECT_TRUE(WaitFor([&] { return ctrl->GetCompletedActions() == 2; }));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), Statuses());
}

// A mail server stalled on one command's mail holds that command's next mail, which keeps its place, but
// not the mail of another command: that one is delivered meanwhile.
TEST_F(ZOT_SearchActionsCtrlThreads, AStalledMailHoldsNoMailOfAnotherCommand) {
    auto server = std::make_unique<smtp_test::SmtpListener>();
    server->SetSilentAfterData(true, "stalled@example.org");
    user.SetEmailServer("127.0.0.1");
    user.SetEmailServerPort(server->Port());
    user.SetEmailAddress("trovix@example.org");
    Start();
    Add(ZOT_ACTION_EMAIL_TEXT, "stalled@example.org");
    Add(ZOT_ACTION_EMAIL_TEXT, "next@example.org");
    ASSERT_EQ(1, ctrl->ExecuteActions(&command, report.get()));
    EXPECT_TRUE(WaitFor([&] { return server->Deliveries().size() == 1; }))
        << "the mail never got its data in";
    ZOT_SearchCommand other(nullptr);
    other.SetName("Other");
    Add(ZOT_ACTION_EMAIL_TEXT, "other@example.org", &other);
    ASSERT_EQ(1, ctrl->ExecuteActions(&other, report.get()));
    EXPECT_TRUE(WaitFor([&] { return Statuses().size() == 3 && Statuses()[2] == 1u; }))
        << "the other command's mail waited for the stalled one";
    const std::vector<smtp_test::Delivery> mails = server->Deliveries();
    ASSERT_EQ(2u, mails.size());
    EXPECT_EQ((std::vector<std::string>{"<other@example.org>"}), mails[1].rcpt);
    // The stalled command's second mail has not gone ahead of its first.
    EXPECT_EQ(ZOT_ACTION_STATUS_RUNNING, Statuses()[0]);
    EXPECT_EQ(ZOT_ACTION_STATUS_PENDING, Statuses()[1]);
    server.reset(); // the server goes: the stalled mail fails, and its successor finds no server
    EXPECT_TRUE(WaitFor([&] { return ctrl->GetCompletedActions() == 3; }));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1}), Statuses());
}

// A stop does not wait out a stalled mail's limit (two minutes): the mail under way is cut at once, and it
// and the command's next mail, still queued, end as not sent, each saying why in its status and the log.
TEST_F(ZOT_SearchActionsCtrlThreads, AStopCutsAStalledMailAtOnce) {
    smtp_test::SmtpListener server;
    server.SetSilentAfterData(true);
    user.SetEmailServer("127.0.0.1");
    user.SetEmailServerPort(server.Port());
    user.SetEmailAddress("trovix@example.org");
    Start();
    Add(ZOT_ACTION_EMAIL_TEXT, "stalled@example.org");
    Add(ZOT_ACTION_EMAIL_TEXT, "next@example.org");
    ZOT_CaptureLogSink log;
    ASSERT_EQ(1, ctrl->ExecuteActions(&command, report.get()));
    ASSERT_TRUE(WaitFor([&] { return server.Deliveries().size() == 1; })) << "the mail never got its data in";
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        ctrl->StopAll();
        stopped.store(true);
    });
    const bool inTime = WaitFor([&] { return stopped.load(); });
    stopper.join();
    EXPECT_TRUE(inTime) << "the stop waited for the stalled mail";
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), Statuses());
    EXPECT_NE(std::string(Result(0)->GetReportStatusDescription()).find("the server is stopping"),
              std::string::npos)
        << Result(0)->GetReportStatusDescription();
    EXPECT_NE(std::string(Result(1)->GetReportStatusDescription()).find("stopped before its turn"),
              std::string::npos)
        << Result(1)->GetReportStatusDescription();
    EXPECT_TRUE(log.Contains("stalled@example.org was not sent: the server is stopping"));
    EXPECT_TRUE(log.Contains("next@example.org: the server stopped before its turn"));
}

// A mailed report holds at most the first 1000 results of a command that allows more: the report says
// so among its facts, in the body or in the attached file, and a mail with an attachment in its body too.
TEST_F(ZOT_SearchActionsCtrlThreads, AMailedReportCutToItsFirstResultsSaysSo) {
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t results;
        bool cut;
    } const cases[] = {
        {"text body, 1200 results", ZOT_ACTION_EMAIL_TEXT, 1200, true},
        {"JSON attachment, 1200 results", ZOT_ACTION_EMAIL_JSON, 1200, true},
        {"text body, 1000 results", ZOT_ACTION_EMAIL_TEXT, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smtp_test::SmtpListener server;
        user.SetEmailServer("127.0.0.1");
        user.SetEmailServerPort(server.Port());
        user.SetEmailAddress("trovix@example.org");
        auto big = std::make_unique<ZOT_SearchReport>();
        big->SetDate("2026/12/17");
        big->SetTime("10:00:00");
        const uint32_t dir = big->GetPathHash()->GetPathId("/data");
        for (uint32_t i = 0; i < c.results; ++i) {
            tagZOT_FILE_FIND_RESULT record{};
            const std::string name = "file" + std::to_string(i) + ".dat";
            record.fileName = name.c_str();
            record.pathId = dir;
            ASSERT_TRUE(big->AddResultRecord(record, nullptr, nullptr));
        }
        report = std::move(big);
        command.SetMaxSearchResult(5000);
        command.GetActionList()->ClearAll();
        Start();
        Add(c.type, "ops@example.org");
        ASSERT_TRUE(RunAll());
        ctrl->StopAll();
        ASSERT_EQ((std::vector<uint32_t>{1}), Statuses());
        const std::vector<smtp_test::Delivery> mails = server.Deliveries();
        ASSERT_EQ(1u, mails.size());
        std::string body = mails[0].data;
        std::string document = smtp_test::DecodeQuotedPrintable(body);
        if (c.type == ZOT_ACTION_EMAIL_JSON) {
            const size_t part = body.find("application/json");
            ASSERT_NE(std::string::npos, part);
            const size_t start = body.find("\r\n\r\n", part) + 4;
            document = smtp_test::DecodeBase64(body.substr(start, body.find("\r\n--", start) - start));
            body = smtp_test::DecodeQuotedPrintable(body.substr(0, part));
            EXPECT_EQ(c.cut, body.find("The report lists the first 1000 of 1200 results.") != std::string::npos)
                << body;
        }
        const std::string said = "the first 1000 of " + std::to_string(c.results) + " results";
        EXPECT_EQ(c.cut, document.find(said) != std::string::npos) << document.substr(0, 2000);
        // The first 1000 results are listed, no more.
        EXPECT_NE(document.find("file999.dat"), std::string::npos);
        EXPECT_EQ(document.find("file1000.dat"), std::string::npos);
    }
}

TEST_F(ZOT_SearchActionsCtrlThreads, MailWithoutAServerFails) {
    user.SetEmailServer("127.0.0.1");
    user.SetEmailServerPort(1); // nothing listens there
    Start();
    Add(ZOT_ACTION_EMAIL_TEXT, "ops@example.org");
    ZOT_CaptureLogSink log;
    ASSERT_TRUE(RunAll());
    EXPECT_EQ((std::vector<uint32_t>{0}), Statuses());
    EXPECT_TRUE(log.Contains("Unable to connect to the specified SMTP server.", 5));
}

// Stores the report twice (the second is a duplicate and skipped), then once more in auto test mode
// after the first was removed; counts the stored reports after each step.
void ExerciseDatabaseExport(ActionsFixture& fixture, const std::string& connection,
                            const std::string& prefix) {
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    fixture.user.SetEnableOdbc(1);
    fixture.user.SetOdbcDataSource(connection.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", nullptr, 0));
    std::string table;
    ASSERT_TRUE(manager.GetTableName("reports", &table));
    auto count = [&] {
        std::unique_ptr<ZOT_SqlStatement> rows = manager.Prepare(("SELECT COUNT(*) FROM " + table).c_str());
        int64_t n = -1;
        EXPECT_TRUE(rows && rows->Execute() && rows->Fetch() && rows->GetInt64(1, &n));
        return n;
    };

    fixture.Start(&params);
    fixture.Add(ZOT_ACTION_REPORT_SQL, "");
    ASSERT_TRUE(fixture.RunAll());
    ASSERT_EQ((std::vector<uint32_t>{1}), fixture.Statuses());
    EXPECT_EQ(1, count());
    const uint32_t id = fixture.Result(0)->GetReportId();
    uint32_t found = 0;
    ASSERT_TRUE(manager.IsReportExists(208, fixture.report->GetDate(), fixture.report->GetTime(),
                                       fixture.report->GetHostName(), &found));
    EXPECT_EQ(id, found);

    ASSERT_TRUE(fixture.RunAll());
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), fixture.Statuses());
    EXPECT_EQ(1, count());

    ASSERT_TRUE(manager.DeleteReport(id));
    fixture.ctrl->SetAutoTestMode(1);
    ASSERT_TRUE(fixture.RunAll());
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1}), fixture.Statuses());
    EXPECT_EQ(0, count());
    fixture.ctrl->StopAll();
}

TEST_F(ZOT_SearchActionsCtrlThreads, DatabaseExportOnSqlite) {
    TempDir db;
    ExerciseDatabaseExport(*this, sql_test::SqliteConnStr(db.Path(), "reports.db"), "trv_");
}

TEST_F(ZOT_SearchActionsCtrlThreads, DatabaseExportOnPostgresql) {
    TROV_REQUIRE_PG(connection);
    const std::string prefix = sql_test::UniqueName("trva") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ExerciseDatabaseExport(*this, *connection, prefix);
    sql_test::DropReportTables(*connection, prefix);
}

TEST_F(ZOT_SearchActionsCtrlThreads, DatabaseExportNeedsOdbcAndAReachableSource) {
    struct Case {
        int enable;
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {0, "", "ODBC Interface is disabled."},
        {1, "NoSuchDataSource_trovix", "Unable to connect to the specified ODBC data source."},
    };
    Start();
    Add(ZOT_ACTION_REPORT_SQL, "");
    for (const Case& c : cases) {
        user.SetEnableOdbc(c.enable);
        user.SetOdbcDataSource(c.source);
        ZOT_CaptureLogSink log;
        ASSERT_TRUE(RunAll());
        EXPECT_EQ(0u, Statuses().back());
        EXPECT_TRUE(log.Contains(c.message, 5)) << c.message;
    }
    ctrl->StopAll(); // the user settings above are read by the worker
}

// An export that failed drops its report's mark; when the marks file cannot be written then, the outcome
// says that the next start tries it again, and the mark stays through every later write (the stop's).
TEST_F(ZOT_SearchActionsCtrlThreads, AFailedExportDropsItsMarkOrKeepsItForTheRetryItPromises) {
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "marks file writable" : "marks file not writable");
        TempDir state;
        const std::string path = state.File(ZOT_PendingExports::FILE_NAME);
        ZOT_PendingExports marks;
        marks.SetPath(path);
        ASSERT_EQ(marks.Add(*report, "Nightly", 0, nullptr), 1);
        user.SetEnableOdbc(1);
        user.SetOdbcDataSource("NoSuchDataSource_trovix");
        ctrl = std::make_unique<ZOT_SearchActionsCtrl>(&config, &user, nullptr);
        ctrl->SetPendingExports(&marks);
        ASSERT_EQ(1, ctrl->StartProcess());
        command.GetActionList()->ClearAll();
        Add(ZOT_ACTION_REPORT_SQL, "");
        ZOT_CaptureLogSink log;
        if (!writable) ZOT_ReportStoreFault::SetFailPoint("marks.write", ENOSPC);
        const bool ran = RunAll();
        ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
        ASSERT_TRUE(ran);
        ctrl->StopAll();
        const std::string said = Result(0)->GetReportStatusDescription();
        EXPECT_EQ(said.rfind(writable
                                 ? "Unable to connect to the specified ODBC data source"
                                 : "the next start tries it again (its mark cannot be removed): Unable to "
                                   "connect to the specified ODBC data source",
                             0),
                  0u)
            << said;
        EXPECT_EQ(marks.GetMarks().size(), writable ? 0u : 1u);
        ZOT_PendingExports onDisk;
        onDisk.SetPath(path);
        EXPECT_EQ(onDisk.GetMarks().size(), writable ? 0u : 1u);
        // The disk writable again, a later write of the file (a stop's) keeps the promised retry.
        ASSERT_EQ(marks.Flush(), 1);
        ZOT_PendingExports later;
        later.SetPath(path);
        EXPECT_EQ(later.GetMarks().size(), writable ? 0u : 1u);
    }
}

// Whoever sees an action completed finds it counted as executed: the worker counts it first. The poller
// spins, so it meets the moment each completion is counted.
TEST_F(ZOT_SearchActionsCtrlThreads, AnActionIsCountedAsExecutedBeforeItCountsAsCompleted) {
    Start();
    ctrl->SetMaxAction(100); // no finished one is trimmed away meanwhile
    for (int k = 0; k < 40; ++k)
        Add(ZOT_ACTION_COMMAND, "/bin/true");
    ASSERT_TRUE(ctrl->ExecuteActions(&command, report.get()));
    const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
    for (;;) {
        const uint32_t completed = ctrl->GetCompletedActions();
        ASSERT_GE(ctrl->GetExecutedActions(), completed);
        if (completed == ctrl->GetSubmittedActions()) break;
        ASSERT_LT(std::chrono::steady_clock::now(), end) << completed;
        std::this_thread::yield();
    }
    EXPECT_EQ(40u, ctrl->GetExecutedActions());
}

TEST_F(ZOT_SearchActionsCtrlThreads, CustomCommandsRunWithoutAShell) {
    Start();
    Add(ZOT_ACTION_COMMAND, "/usr/bin/touch \"" + out.File("marker file") + "\"");
    Add(ZOT_ACTION_COMMAND, "/bin/false");
    Add(ZOT_ACTION_COMMAND, "/bin/echo no shell > " + out.File("redirected"));
    Add(ZOT_ACTION_COMMAND, out.File("no-such-program"));
    // Single quotes group a word as double quotes do, not split it into "'single" and "quoted'".
    Add(ZOT_ACTION_COMMAND, "/usr/bin/touch '" + out.File("single quoted") + "'");
    ZOT_CaptureLogSink log;
    ASSERT_TRUE(RunAll());
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 1, 0, 1}), Statuses());
    EXPECT_EQ(0, access(out.File("marker file").c_str(), F_OK));
    EXPECT_EQ(0, access(out.File("single quoted").c_str(), F_OK));
    EXPECT_NE(0, access(out.File("redirected").c_str(), F_OK));
    EXPECT_STREQ("Exit code 0", Result(0)->GetReportStatusDescription());
    EXPECT_STREQ("Exit code 1", Result(1)->GetReportStatusDescription());
    EXPECT_TRUE(log.Contains(
        "ZOT_SearchActionsCtrl::DoExecuteCommand: custom command failed (exit code 1) - /bin/false", 5));
    EXPECT_TRUE(log.Contains("ZOT_SearchActionsCtrl::DoExecuteCommand: Cannot execute custom command", 5));
    EXPECT_EQ(5u, ctrl->GetExecutedActions());
    EXPECT_EQ(1, ctrl->ResetCounters());
    EXPECT_EQ(0u, ctrl->GetExecutedActions());
}

TEST_F(ZOT_SearchActionsCtrlThreads, CommandWithAnUnpairedQuoteNeverRuns) {
    Start();
    // Run with the lone quote taken as a letter, this would touch "a b" and "don't" in the folder.
    const std::string line = "/usr/bin/touch '" + out.File("a b") + "' " + out.File("don't");
    Add(ZOT_ACTION_COMMAND, line);
    Add(ZOT_ACTION_COMMAND, "/usr/bin/touch \"" + out.File("open"));
    ZOT_CaptureLogSink log;
    ASSERT_TRUE(RunAll());
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), Statuses());
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
    const std::string lone = "the ' at character " + std::to_string(line.size() - 1) + " has no closing '";
    EXPECT_NE(std::string(Result(0)->GetReportStatusDescription()).find(lone), std::string::npos)
        << Result(0)->GetReportStatusDescription();
    EXPECT_NE(
        std::string(Result(1)->GetReportStatusDescription()).find("the \" at character 16 has no closing \""),
        std::string::npos)
        << Result(1)->GetReportStatusDescription();
    EXPECT_TRUE(
        log.Contains("ZOT_SearchActionsCtrl::DoExecuteCommand: Cannot execute custom command: the ", 5));
}

// The process id the hanging command wrote, once it is there.
pid_t WaitForPid(const std::string& file) {
    pid_t pid = 0;
    EXPECT_TRUE(WaitFor([&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> pid) && pid > 0;
    })) << "the command did not start";
    return pid;
}

// True once no process (not even a zombie) has the id.
bool IsGone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Adopts every orphaned descendant of this process while it lives, so that a process a command left
// behind stays findable (LiveChildren) whenever its parent was stopped.
class ScopedSubreaper {
public:
    ScopedSubreaper() { EXPECT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1)); }
    ~ScopedSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    ScopedSubreaper(const ScopedSubreaper&) = delete;
    ScopedSubreaper& operator=(const ScopedSubreaper&) = delete;
};

// A child of this process that has not ended: its id and its process group.
struct LiveChild {
    pid_t pid;
    pid_t group;
};

// The one line of /proc/<pid>/stat; empty once the process is gone. Read with one read(): a stream would
// throw when the process goes between the open and the read.
std::string StatLine(const std::string& pid) {
    char text[1024];
    const int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = read(fd, text, sizeof(text));
    close(fd);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// The children of this process named comm that have not ended; the ended ones (zombies) are reaped. Any
// process may end while it is read: one that is gone by then is skipped.
std::vector<LiveChild> LiveChildren(const std::string& comm) {
    std::vector<LiveChild> live;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = StatLine(name);
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) continue;
        char state = 0;
        long parent = 0, group = 0;
        if (sscanf(text.c_str() + close + 2, "%c %ld %ld", &state, &parent, &group) != 3 ||
            parent != getpid())
            continue;
        if (text.substr(open + 1, close - open - 1) != comm) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (state == 'Z')
            waitpid(pid, nullptr, WNOHANG);
        else
            live.push_back({pid, static_cast<pid_t>(group)});
    }
    return live;
}

// The ids of the live children named comm that lead their own process group: the commands the controller
// started (each in a group of its own), not what they started in turn.
std::vector<pid_t> LiveCommands(const std::string& comm) {
    std::vector<pid_t> leaders;
    for (const LiveChild& child : LiveChildren(comm))
        if (child.pid == child.group) leaders.push_back(child.pid);
    return leaders;
}

TEST_F(ZOT_SearchActionsCtrlThreads, HangingCommandIsStoppedAndReaped) {
    struct Case {
        const char* name;
        uint32_t limitMs;
        bool stop;
        const char* description;
    };
    const Case cases[] = {
        {"stopped", 0, true, "Custom command stopped"},
        {"time limit", 300, false, "Custom command time limit reached"},
    };
    ScopedSubreaper adopter;
    for (const Case& c : cases) {
        const std::string pidFile = out.File(std::string(c.name) + ".pid");
        const std::string childFile = out.File(std::string(c.name) + ".child");
        Start();
        if (c.limitMs) ctrl->SetCommandTimeLimit(c.limitMs);
        // The shell starts a sleep of its own and waits for it: both must end.
        Add(ZOT_ACTION_COMMAND,
            "/bin/sh -c \"sleep 60 & echo $! > '" + childFile + "'; echo $$ > '" + pidFile + "'; wait\"");
        ASSERT_EQ(1, ctrl->ExecuteActions(&command, report.get()));
        if (c.stop) {
            ASSERT_GT(WaitForPid(pidFile), 0);
            ASSERT_GT(WaitForPid(childFile), 0);
            EXPECT_EQ(1, ctrl->StopAll());
            EXPECT_EQ(1u, ctrl->GetProcessStatus());
        } else {
            // On a loaded machine the limit may pass before the shell got to its files: the checks below
            // hold either way.
            ASSERT_TRUE(WaitFor([&] { return ctrl->GetCompletedActions() == 1; })) << c.name;
        }
        EXPECT_EQ((std::vector<uint32_t>{0}), Statuses()) << c.name;
        EXPECT_STREQ(c.description, Result(0)->GetReportStatusDescription());
        // The command itself, the controller's own child, is reaped before its result is told.
        EXPECT_TRUE(LiveCommands("sh").empty()) << c.name << ": the command";
        std::ifstream pidIn(pidFile);
        pid_t pid = 0;
        if (pidIn >> pid) EXPECT_TRUE(IsGone(pid)) << c.name;
        // What the command started (its sleep, or the shell's fork of it before the sleep began) is killed
        // with its group and adopted here once the shell is gone; the kill lands when that process next
        // runs, which on a loaded machine may be after the result was told.
        EXPECT_TRUE(WaitFor([&] { return LiveChildren("sh").empty() && LiveChildren("sleep").empty(); }))
            << c.name << ": the command's own child";
        for (const char* comm : {"sh", "sleep"})
            for (const LiveChild& left : LiveChildren(comm))
                kill(left.pid, SIGKILL);
        ctrl.reset();
        command.GetActionList()->ClearAll();
    }
}

TEST_F(ZOT_SearchActionsCtrlThreads, FinishedResultsAreTrimmedOldestFirst) {
    Start();
    ctrl->SetMaxAction(100);
    Add(ZOT_ACTION_COMMAND, "/bin/true");
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(1, ctrl->ExecuteActions(&command, report.get()));
    ASSERT_TRUE(WaitFor([&] { return ctrl->GetCompletedActions() == 25; }));
    EXPECT_EQ(25u, ctrl->GetActionCount());

    ctrl->SetMaxAction(20);
    ASSERT_TRUE(WaitFor([&] { return ctrl->GetActionCount() == 20; }));
    EXPECT_EQ(20u, ctrl->GetCompletedActions());
    EXPECT_EQ(25u, ctrl->GetSubmittedActions());
    EXPECT_EQ(0u, ctrl->GetActionList()->GetErrorActions());
    EXPECT_EQ(5u, Result(0)->GetActionId());
    EXPECT_EQ(24u, Result(19)->GetActionId());
}

TEST_F(ZOT_SearchActionsCtrlThreads, ClearWhileACommandRunsKeepsOnlyThatOne) {
    const std::string pidFile = out.File("busy.pid");
    Start();
    Add(ZOT_ACTION_COMMAND, "/bin/sh -c \"echo $$ > '" + pidFile + "'; exec sleep 60\"");
    ASSERT_EQ(1, ctrl->ExecuteActions(&command, report.get()));
    command.GetActionList()->ClearAll();
    Add(ZOT_ACTION_COMMAND, "/usr/bin/touch " + out.File("never"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(1, ctrl->ExecuteActions(&command, report.get()));
    const pid_t pid = WaitForPid(pidFile);
    EXPECT_EQ(1, ctrl->ClearAll());
    EXPECT_EQ(1u, ctrl->GetActionCount());
    EXPECT_EQ(1u, ctrl->GetSubmittedActions());
    EXPECT_EQ(1u, ctrl->GetActionList()->GetActiveActions());
    EXPECT_EQ(11u, Result(0)->GetProcessStatus());
    EXPECT_EQ(1, ctrl->StopAll());
    EXPECT_EQ(1u, ctrl->GetCompletedActions());
    EXPECT_EQ(0u, ctrl->GetActionList()->GetActiveActions());
    EXPECT_NE(0, access(out.File("never").c_str(), F_OK));
    EXPECT_TRUE(IsGone(pid));
}

TEST_F(ZOT_SearchActionsCtrlThreads, StartStopAndRestart) {
    Start();
    ZOT_CaptureLogSink log;
    EXPECT_EQ(0, ctrl->StartProcess());
    EXPECT_TRUE(log.Contains("ZOT_SearchActionsCtrl::StartProcess: already running", 5));
    EXPECT_EQ(1, ctrl->StopAll());
    EXPECT_EQ(1u, ctrl->GetProcessStatus());
    EXPECT_EQ(1, ctrl->StopAll());
    Add(ZOT_ACTION_COMMAND, "/bin/true");
    EXPECT_EQ(0, ctrl->ExecuteActions(&command, report.get()));
    ASSERT_EQ(1, ctrl->StartProcess());
    ASSERT_TRUE(RunAll());
    EXPECT_EQ((std::vector<uint32_t>{1}), Statuses());
}

TEST_F(ZOT_SearchActionsCtrlThreads, ActionsOfAFinishedEngineSearch) {
    // The engine form reads the engine's own command copy and report.
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    auto searched =
        engine_test::MakeCommand("<rules><name op='WILDCARD'>*.log</name></rules>", {tree.tree.Path()});
    ZOT_SearchAction* action = nullptr;
    ASSERT_TRUE(searched->GetActionList()->AddAction(&action));
    action->SetActionType(ZOT_ACTION_REPORT_TEXT);
    action->SetActionValue(out.File("logs.txt").c_str());
    action->SetActionOperator(ZOT_TRIGGER_EQUAL);
    action->SetActionTrigger(2);
    ASSERT_EQ(ZOT_SEARCH_COMPLETED, engine_test::RunSearch(engine, searched.get()));
    ASSERT_EQ(1u, engine.GetSearchCommand()->GetTriggeredActions(engine.GetSearchReport()));
    Start();
    ASSERT_EQ(1, ctrl->ExecuteActions(&engine));
    ASSERT_TRUE(WaitFor([&] { return ctrl->GetCompletedActions() == 1; }));
    EXPECT_EQ((std::vector<uint32_t>{1}), Statuses());
    const std::string text = test_files::ReadAll(out.File("logs.txt"));
    EXPECT_NE(std::string::npos, text.find("two.log"));
    EXPECT_NE(std::string::npos, text.find("six.log"));
    EXPECT_EQ(std::string::npos, text.find("four.dat"));
}

} // namespace

} // namespace zot_search_actions_ctrl_threads_test
