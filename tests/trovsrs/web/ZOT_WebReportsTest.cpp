// The report pages on reports that real searches made: the list and its filter, deletion, the export
// as a web task with its page, status and download, the results page with its categories and filter.
#include "trovsrs/web/WebReportsSite.h"

#include "common/SqlBackend.h"
#include "common/SqlReportTables.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchActionList.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/model/ZOT_SearchRuleExt.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libqel/model/ZOT_SearchRuleUser.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"
#include "trovsrs/ScriptedTaskEngine.h"
#include "trovsrs/web/ZOT_WebPageParts.h"
#include "trovsrs/web/ZOT_WebTaskReport.h"

#include <algorithm>
#include <strings.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace web_reports_test {

// The classes of the rows of a body table (class name of the table) in page order, with whether each
// row carries width attributes.
std::vector<std::pair<std::string, bool>> RowsOf(const std::string& page, const std::string& table) {
    std::vector<std::pair<std::string, bool>> rows;
    const size_t start = page.find("<table border=0 cellpadding=0 cellspacing=0 class='" + table + "'>");
    if (start == std::string::npos) return rows;
    const std::string body = page.substr(start, page.find("</table>", start) - start);
    const std::regex row("<tr class='([a-z]+)'>(.*?)</tr>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it)
        rows.emplace_back((*it)[1], (*it)[2].str().find(" width=") != std::string::npos);
    return rows;
}

// The report ids of the list rows, in page order.
std::vector<uint32_t> ListedIds(const std::string& page) {
    std::vector<uint32_t> ids;
    const std::regex link("class='nf' href='view_report\\?sid=[0-9a-f]{32}&rid=(\\d+)&rm=0'");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it)
        ids.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
    return ids;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WebReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m.IsReady());
        m.AddFile("a.txt", 10);
        m.AddFile("sub/b.txt", 20);
        m.AddFile("c.log", 30);
        m.AddFile("d.dat", 40);
        m.AddFile("README", 5);
    }
    WebReportsSite m;
};

TEST_F(WebReportsTest, ListShowsNewestFirstWithRowClassesAndFiltersByField) {
    const uint32_t alpha = m.AddCommand("Alpha", "*.txt");
    const uint32_t beta = m.AddCommand("Beta", "*.log");
    const uint32_t gamma = m.AddCommand("Gamma", "*.dat");
    const uint32_t first = m.RunSearch(alpha);
    web_test::Answer one = m.Get("/view_reports" + m.S());
    EXPECT_EQ(RowsOf(one.page, "reports"), (std::vector<std::pair<std::string, bool>>{{"qvr", true}}));
    EXPECT_EQ(ListedIds(one.page), std::vector<uint32_t>{first});

    const uint32_t second = m.RunSearch(beta);
    const uint32_t third = m.RunSearch(gamma);
    web_test::Answer three = m.Get("/view_reports" + m.S());
    EXPECT_EQ(RowsOf(three.page, "reports"),
              (std::vector<std::pair<std::string, bool>>{{"fr", true}, {"nr", false}, {"lr", false}}));
    EXPECT_EQ(ListedIds(three.page), (std::vector<uint32_t>{third, second, first}));
    EXPECT_NE(three.page.find("<option value='Show All' selected>Show All</option>"), std::string::npos);
    EXPECT_NE(three.page.find("<option value='Beta'>Beta</option>"), std::string::npos);

    struct Case {
        std::string submitMode, value;
        std::string caption;
        std::vector<uint32_t> ids;
    };
    const std::vector<Case> cases = {
        {"3", "Beta", "File Search Reports - Filter Active - 1 Report Selected", {second}},
        {"3", "a", "File Search Reports - Filter Active - 3 Reports Selected", {third, second, first}},
        {"3", "Show All", "File Search Reports</div>", {third, second, first}},
        // A field change drops the value chosen before.
        {"2", "Beta", "File Search Reports</div>", {third, second, first}},
        {"0", "Beta", "File Search Reports</div>", {third, second, first}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.submitMode + " " + c.value);
        web_test::Answer a = m.Filter("/view_reports" + m.S(), {{"submit_mode", c.submitMode},
                                                                {"reports_mode", "0"},
                                                                {"filter_mode", "1"},
                                                                {"filter_value", c.value}});
        EXPECT_NE(a.page.find("<div class='caption'>" + c.caption), std::string::npos);
        EXPECT_EQ(ListedIds(a.page), c.ids);
        // The filter stays with the session: the list asked for again (Back, reload) shows the same.
        web_test::Answer again = m.Get("/view_reports" + m.S() + "&rm=0");
        EXPECT_EQ(ListedIds(again.page), c.ids);
    }
}

// The reports a Delete All confirmation names in its form ("id:mark id:mark").
std::string ConfirmedReports(const std::string& page) {
    std::smatch found;
    if (!std::regex_search(page, found,
                           std::regex("<input type=hidden name='reports' value='([0-9a-f: ]+)'>")))
        return std::string();
    return found[1];
}

// The source mark of a report list page (what its Delete All posts back).
std::string ListSource(const std::string& page) {
    std::smatch found;
    if (!std::regex_search(page, found, std::regex("<input type=hidden name='source' value='([0-9a-z]+)'>")))
        return std::string();
    return found[1];
}

TEST_F(WebReportsTest, DeleteAllConfirmsAndDeleteReportsNeedsAPostWithTheToken) {
    const uint32_t alpha = m.AddCommand("Alpha", "*.txt");
    const uint32_t beta = m.AddCommand("Beta", "*.log");
    m.RunSearch(alpha);
    const uint32_t betaReport = m.RunSearch(beta);
    const std::string source = ListSource(m.Get("/view_reports" + m.S() + "&rm=0").page);
    EXPECT_EQ(source, "files");
    const Fields nothing = {{"submit_mode", "4"},  {"reports_mode", "0"},   {"filter_mode", "1"},
                            {"filter_value", "Zeta"}, {"source", source}};
    EXPECT_NE(m.Post("/view_reports" + m.S(), nothing).page.find("No reports to delete."), std::string::npos);
    const Fields all = {{"submit_mode", "4"},      {"reports_mode", "0"},  {"filter_mode", "1"},
                        {"filter_value", "Show All"}, {"source", source}};
    web_test::Answer confirm = m.Post("/view_reports" + m.S(), all);
    EXPECT_NE(confirm.page.find("Are you sure you would like to delete the 2 selected reports?"),
              std::string::npos);
    EXPECT_NE(confirm.page.find("action='delete_reports?sid=" + m.Sid() + "'"), std::string::npos);
    EXPECT_NE(ConfirmedReports(confirm.page), "") << confirm.page;

    const std::string named = ConfirmedReports(
        m.Post("/view_reports" + m.S(),
               {{"submit_mode", "4"},
                {"reports_mode", "0"},
                {"filter_mode", "1"},
                {"filter_value", "Beta"},
                {"source", source}})
            .page);
    EXPECT_EQ(named, std::to_string(betaReport) + ":" + std::to_string(betaReport));
    const Fields selection = {{"reports_mode", "0"}, {"reports", named}};
    struct Refused {
        const char* what;
        bool post;
        std::string token;
        const char* message;
    };
    const Refused refused[] = {
        {"GET", false, "", "Invalid HTTP request method - 0"},
        {"no token", true, "", "Cannot access the security token."},
        {"other token", true, std::string(64, '0'), "The security token is invalid."},
        {"no reports named", true, "valid", "No reports to delete."},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        Fields fields = r.token == "valid" ? Fields{{"reports_mode", "0"}} : selection;
        if (!r.token.empty()) fields.emplace_back("token", r.token == "valid" ? m.Token() : r.token);
        web_test::Answer a =
            r.post ? m.Post("/delete_reports" + m.S(), fields) : m.Get("/delete_reports" + m.S());
        EXPECT_EQ(a.result, 1);
        EXPECT_NE(a.page.find(r.message), std::string::npos);
        EXPECT_EQ(m.Reports()->GetReportCount(), 2u);
    }
    Fields fields = selection;
    fields.emplace_back("token", m.Token());
    {
        // A deletion the index cannot save changes nothing: the report stays, and stays its command's last.
        ZOT_CaptureLogSink log;
        ZOT_ReportStoreFault::SetFailPoint("journal.append", EIO);
        ZOT_ReportStoreFault::SetFailPoint("index.write", EIO);
        web_test::Answer failed = m.Post("/delete_reports" + m.S(), fields);
        ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
        EXPECT_NE(failed.page.find("cannot save report index: Input/output error"), std::string::npos);
        EXPECT_EQ(m.Reports()->IsReportExists(0, betaReport), 1);
        EXPECT_EQ(m.LastReport(beta), betaReport);
    }
    fields = selection;
    fields.emplace_back("token", m.Token());
    web_test::Answer done = m.Post("/delete_reports" + m.S(), fields);
    EXPECT_EQ(done.redirect, "view_reports?sid=" + m.Sid() + "&rm=0");
    EXPECT_EQ(m.Reports()->GetReportCount(), 1u);
    EXPECT_EQ(m.Reports()->IsReportExists(0, betaReport), 0);
    EXPECT_EQ(m.LastReport(beta), kNoId);
    EXPECT_NE(m.LastReport(alpha), kNoId);
}

// Look-alike names stay three rows on the results page and in a result's details: a name that is not
// UTF-8 in the plain-text escape, a real U+FFFD as itself.
TEST_F(WebReportsTest, NamesThatAreNotUtf8ShowInTheirOneSpelling) {
    for (const char* name : {"caf\xE9.txt", "caf\xE8.txt", "caf\xEF\xBF\xBD.txt"})
        m.AddFile(name);
    const uint32_t cid = m.AddCommand("Latin", "caf*.txt");
    const uint32_t report = m.RunSearch(cid);
    const std::string page = m.Get("/command_results" + m.S() + "&cid=" + std::to_string(cid)).page;
    for (const char* shown : {">caf\\xe9.txt<", ">caf\\xe8.txt<", ">caf\xEF\xBF\xBD.txt<"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
    std::set<std::string> details;
    for (int result = 0; result < 3; ++result) {
        const std::string one = m.Get("/search_result" + m.S() + "&rid=" + std::to_string(report) +
                                      "&rm=0&result=" + std::to_string(result))
                                    .page;
        for (const char* shown : {"caf\\xe9.txt", "caf\\xe8.txt", "caf\xEF\xBF\xBD.txt"})
            if (one.find(shown) != std::string::npos) details.insert(shown);
    }
    EXPECT_EQ(details.size(), 3u);
}

// Command names, titles and folder lists that are not UTF-8 show in their one spelling on the report list,
// its filter and the save form, and each stands for the report it was shown for: three look-alikes never
// read alike, a filter option picks its own report, and a title saved unchanged keeps its bytes.
TEST_F(WebReportsTest, LookAlikeLabelsAndTitlesShowApartAndComeBackAsChosen) {
    const char* names[] = {"M\xE9il", "M\xE8il", "M\xEF\xBF\xBDil"};
    const char* shown[] = {"M\\xe9il", "M\\xe8il", "M\xEF\xBF\xBDil"};
    std::vector<uint32_t> reports;
    for (const char* name : names)
        reports.push_back(m.RunSearch(m.AddCommand(name, "*.txt")));
    const std::string list = m.Get("/view_reports" + m.S()).page;
    for (const char* text : shown) {
        EXPECT_NE(list.find("<td>" + std::string(text) + "</td>"), std::string::npos) << text << "\n" << list;
        EXPECT_NE(list.find("<option value='" + std::string(text) + "'>"), std::string::npos) << text;
    }
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(shown[k]);
        const web_test::Answer a =
            m.Filter("/view_reports" + m.S(),
                     {{"submit_mode", "3"}, {"filter_mode", "1"}, {"filter_value", shown[k]}});
        EXPECT_EQ(ListedIds(a.page), std::vector<uint32_t>{reports[k]}) << a.page;
    }

    // The save form shows the title (the command's name) in its one spelling; sent back so, it is the
    // report's own title; a typed one longer than a title holds is refused, not cut.
    const std::string url = "/save_report" + m.S() + "&rid=" + std::to_string(reports[0]);
    EXPECT_NE(m.Get(url).page.find("value='M\\xe9il'"), std::string::npos);
    const uint32_t task = m.Export(reports[0], 3, "M\\xe9il");
    ASSERT_NE(task, kNoId);
    const WebReportsSite::TaskState state = m.WaitTask(task);
    ASSERT_EQ(state.status, 1u) << state.text;
    const std::string file = state.link.substr(strlen("reports/"), state.link.find('?') - strlen("reports/"));
    ZOT_SearchReport copy;
    uint32_t error = 0;
    ASSERT_EQ(copy.Load((m.Site().ReportsDir() + "/" + file).c_str(), nullptr, &error), 1) << error;
    EXPECT_EQ(std::string(copy.GetReportTitle()), "M\xE9il");
    const web_test::Answer refused =
        m.Post(url, {{"token", m.Token()}, {"report_format", "3"}, {"report_title", std::string(260, 't')}});
    EXPECT_NE(refused.page.find("The report title is too long (at most 259 bytes)."), std::string::npos)
        << refused.page;
    EXPECT_TRUE(refused.redirect.empty());
}

// The mark of the report a delete confirmation names, as its form carries it to the click.
std::string ConfirmedMark(const std::string& page) {
    std::smatch found;
    if (!std::regex_search(page, found, std::regex("<input type=hidden name='report' value='([0-9a-f]+)'>")))
        return std::string();
    return found[1];
}

TEST_F(WebReportsTest, DeletingACommandsLastReportLeavesItsResultsPageEmpty) {
    const uint32_t alpha = m.AddCommand("Alpha", "*.txt");
    const uint32_t report = m.RunSearch(alpha);
    const std::string cid = "&cid=" + std::to_string(alpha);
    EXPECT_NE(m.Get("/command_results" + m.S() + cid).page.find("2 Results"), std::string::npos);
    const std::string url = "/delete_report" + m.S() + "&rid=" + std::to_string(report);
    char named[64];
    snprintf(named, sizeof(named), "delete report %.4u (Alpha, ", report);
    const std::string confirm = m.Get(url).page;
    EXPECT_NE(confirm.find(named), std::string::npos);
    const std::string mark = ConfirmedMark(confirm);
    ASSERT_NE(mark, "") << confirm;
    EXPECT_NE(m.Post(url, {}).page.find("Cannot access the security token."), std::string::npos);
    EXPECT_EQ(m.Reports()->IsReportExists(0, report), 1);
    {
        // A deletion the index cannot save says why and changes nothing.
        ZOT_CaptureLogSink log;
        ZOT_ReportStoreFault::SetFailPoint("journal.append", ENOSPC);
        ZOT_ReportStoreFault::SetFailPoint("index.write", ENOSPC);
        web_test::Answer failed = m.Post(url, {{"token", m.Token()}, {"report", mark}});
        ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
        EXPECT_NE(failed.page.find("Cannot delete report - " + std::to_string(report) +
                                   ": No space left on device"),
                  std::string::npos);
        EXPECT_EQ(m.Reports()->IsReportExists(0, report), 1);
    }
    EXPECT_EQ(m.Post(url, {{"token", m.Token()}, {"report", mark}}).redirect,
              "view_reports?sid=" + m.Sid() + "&rm=0");
    EXPECT_EQ(m.Reports()->IsReportExists(0, report), 0);
    web_test::Answer after = m.Get("/command_results" + m.S() + cid);
    EXPECT_NE(after.page.find("No file search results to display."), std::string::npos);
    EXPECT_NE(after.page.find("command?sid=" + m.Sid() + "&amp;cid=" + std::to_string(alpha)),
              std::string::npos);
    EXPECT_NE(m.Get(url).page.find("Invalid report ID - " + std::to_string(report)), std::string::npos);
    EXPECT_NE(m.Get("/command_results" + m.S() + "&cid=999").page.find("Invalid command ID - 999"),
              std::string::npos);
}

TEST_F(WebReportsTest, SaveReportChecksItsFormAndExportsANativeReportFile) {
    const uint32_t report = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    const std::string url = "/save_report" + m.S() + "&rid=" + std::to_string(report);
    web_test::Answer form = m.Get(url);
    EXPECT_NE(form.page.find("<option value='4'>SQL Database</option>"), std::string::npos);
    EXPECT_NE(form.page.find("<option value='6'>PDF Report</option><option value='0'>HTML Report</option>"),
              std::string::npos);
    struct Case {
        Fields fields;
        const char* message;
    };
    const std::string token = m.Token();
    const std::vector<Case> cases = {
        {{{"report_format", "2"}, {"report_title", "T"}}, "Cannot access the security token."},
        {{{"token", token}, {"report_format", "2"}}, "Cannot get report title."},
        {{{"token", token}, {"report_title", "T"}}, "Cannot get report format."},
        {{{"token", token}, {"report_format", "7"}, {"report_title", "T"}}, "Invalid report format - 7"},
        {{{"token", token}, {"report_format", "4"}, {"report_title", "T"}},
         "The SQL Database is not configured."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        web_test::Answer a = m.Post(url, c.fields);
        EXPECT_NE(a.page.find(c.message), std::string::npos);
        EXPECT_TRUE(a.redirect.empty());
    }
    EXPECT_NE(m.Get("/save_report" + m.S() + "&rid=4242").page.find("Cannot access report - 4242"),
              std::string::npos);

    const uint32_t task = m.Export(report, 3, "Native");
    ASSERT_NE(task, kNoId);
    WebReportsSite::TaskState state = m.WaitTask(task);
    EXPECT_EQ(state.status, 1u);
    std::smatch name;
    ASSERT_TRUE(std::regex_match(state.link, name,
                                 std::regex("reports/(trovix_report_" + std::to_string(report) +
                                            "_\\d{8}_\\d{6}\\.qvr)\\?sid=" + m.Sid())))
        << state.link;
    ZOT_SearchReport copy;
    uint32_t error = 0;
    ASSERT_EQ(copy.Load((m.Site().ReportsDir() + "/" + name[1].str()).c_str(), nullptr, &error), 1) << error;
    EXPECT_EQ(copy.GetResultCount(), 2u);
    EXPECT_STREQ(copy.GetReportTitle(), "Native");
    // The title went to the export only, not into the report every page shares.
    ZOT_SearchReportManager::ReportPtr shared;
    ASSERT_EQ(m.Reports()->GetReport(0, report, &shared), 1);
    EXPECT_STRNE(shared->GetReportTitle(), "Native");
}

// A link put at the export's name by someone who may write the reports folder, after the page chose
// the name and before the file was written: the export is never written through it (a file of the
// server's account outside the folder stays as it was) and lands as a file of its own.
TEST_F(WebReportsTest, SaveReportNeverWritesThroughALinkPutAtItsName) {
    const uint32_t report = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    const std::string folder = m.Site().ReportsDir();
    const std::string victim = folder + "-victim";
    ASSERT_TRUE(test_files::WriteAll(victim, "precious"));
    const uint32_t task = m.Export(report, 2, "Linked");
    ASSERT_NE(task, kNoId);
    // The names the page can have chosen: this second's and the next one's.
    const uint64_t now = ZOT_GetAbsTime();
    for (uint64_t at : {now - 10000000, now, now + 10000000}) {
        tagZOT_DATE date{};
        tagZOT_TIME time{};
        ZOT_ConvertAbsTime(at, &date, &time);
        char name[128];
        snprintf(name, sizeof(name), "/trovix_report_%u_%.4u%.2u%.2u_%.2u%.2u%.2u.csv", report, date.year,
                 date.month, date.day, time.hour, time.minute, time.second);
        // One may be taken already, by the export itself.
        if (symlink(victim.c_str(), (folder + name).c_str()) != 0) continue;
    }
    WebReportsSite::TaskState state = m.WaitTask(task);
    EXPECT_EQ(state.status, 1u) << state.text;
    EXPECT_TRUE(test_files::ReadAll(victim) == "precious");
    ASSERT_EQ(state.link.rfind("reports/", 0), 0u) << state.link;
    const std::string saved = folder + "/" + state.link.substr(8, state.link.find('?') - 8);
    struct stat st {};
    ASSERT_EQ(lstat(saved.c_str(), &st), 0) << saved;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << saved;
    EXPECT_GT(st.st_size, 0);
}

// The reports route hands out what the server made in the store's folder and nothing else: a report the
// store's index names, and the export a task of this very session saved. Before, every file of a served
// type in the configured folder went out: a folder set to one holding other files (the state folder, a
// root-only folder) gave them away, at once and without a restart.
TEST_F(WebReportsTest, TheReportsRouteHandsOutOnlyWhatTheServerMadeThere) {
    const uint32_t report = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    const std::string folder = m.Site().ReportsDir();
    char stored[4096] = "";
    ASSERT_EQ(m.Reports()->BuildReportFileName(report, stored, sizeof(stored)), 1);
    const std::string storedName = std::filesystem::path(stored).filename();
    const uint32_t task = m.Export(report, 2, "Mine");
    ASSERT_NE(task, kNoId);
    const WebReportsSite::TaskState state = m.WaitTask(task);
    ASSERT_EQ(state.status, 1u) << state.text;
    const std::string exported = state.link.substr(8, state.link.find('?') - 8);
    ASSERT_TRUE(test_files::WriteAll(folder + "/notes.txt", "secret"));
    ASSERT_TRUE(test_files::WriteAll(folder + "/report_999999.qvr", "secret"));
    const std::string elsewhere = m.Site().Dir() / "elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_TRUE(test_files::WriteAll(elsewhere + "/notes.txt", "secret"));
    const std::string mine = m.Sid();
    const std::string theirs = web_test::WebTestSite::Login(m.Web());
    const auto get = [&](const std::string& sid, const std::string& name) {
        return web_test::WebTestSite::Send(m.Web(), "/reports/" + name + "?sid=" + sid,
                                           web_test::WebTestSite::Cookie(sid));
    };
    const struct {
        const char* what;
        const std::string& sid;
        std::string name;
        std::string file; // "" when refused
    } cases[] = {
        {"a stored report", mine, storedName, stored},
        {"a stored report, another session", theirs, storedName, stored},
        {"this session's export", mine, exported, folder + "/" + exported},
        {"another session's export", theirs, exported, ""},
        {"a file the store did not make", mine, "notes.txt", ""},
        {"a report file the index does not name", mine, "report_999999.qvr", ""},
    };
    const auto check = [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const web_test::Answer a = get(c.sid, c.name);
            EXPECT_EQ(a.bodyKind == ZOT_HTTP_BODY_FILE ? a.filePath : std::string(), c.file);
            if (c.file.empty()) EXPECT_EQ(a.status, 404u);
        }
    };
    check();
    // Another folder set, not yet in use: the store's folder stays what is served.
    {
        ZOT_MutexLock owner(*m.User()->GetMutex());
        ASSERT_EQ(m.User()->SetReportsDirectory(elsewhere.c_str()), 1);
    }
    check();
}

TEST_F(WebReportsTest, CsvExportRunsAsAWebTaskAndDownloadsWithinTheSessionOnly) {
    m.AddFile("<svg onload=alert(1)>.txt", 3);
    const uint32_t report = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    const uint32_t task = m.Export(report, 2, "Quarterly <Audit>");
    ASSERT_NE(task, kNoId);
    web_test::Answer page = m.Get("/wtask" + m.S() + "&wt=" + std::to_string(task));
    EXPECT_NE(page.page.find("id='wtask_status' sid='" + m.Sid() + "' wt='" + std::to_string(task) +
                             "'>Save Report File</div>"),
              std::string::npos);
    EXPECT_NE(page.page.find("resources/wtask.js"), std::string::npos);
    EXPECT_NE(page.page.find("value='Close' data-href='view_reports?sid=" + m.Sid() + "&amp;rm=0'"),
              std::string::npos);

    WebReportsSite::TaskState state = m.WaitTask(task);
    EXPECT_EQ(state.status, 1u);
    EXPECT_EQ(state.text, "Download Report File");
    ASSERT_EQ(state.link.rfind("reports/trovix_report_", 0), 0u) << state.link;
    web_test::Answer done = m.Get("/wtask" + m.S() + "&wt=" + std::to_string(task));
    EXPECT_NE(done.page.find("job_completed.png"), std::string::npos);
    EXPECT_NE(done.page.find("<a href='" + ZOT_EscapeHtml(state.link) + "'>Download Report File</a>"),
              std::string::npos);

    web_test::Answer file = m.Get("/" + state.link);
    ASSERT_EQ(file.bodyKind, ZOT_HTTP_BODY_FILE);
    EXPECT_EQ(file.disposition.rfind("attachment; filename=\"trovix_report_", 0), 0u);
    const std::string csv = ReadFile(file.filePath);
    EXPECT_NE(csv.find("<svg onload=alert(1)>.txt"), std::string::npos);
    EXPECT_NE(m.Get("/" + state.link, false).page.find("Session ID is invalid."), std::string::npos);
    const std::string bare = state.link.substr(0, state.link.find('?'));
    EXPECT_NE(m.Get("/" + bare).page.find("Session ID is missing."), std::string::npos);
    // Another session, even of the same account, sees neither the export's task nor its file.
    const std::string other = web_test::WebTestSite::Login(m.Web());
    const std::string cookie = web_test::WebTestSite::Cookie(other);
    const std::string query = "?sid=" + other + "&wt=" + std::to_string(task);
    EXPECT_NE(web_test::WebTestSite::Send(m.Web(), "/wtask" + query, cookie).page.find("Invalid web task ID"),
              std::string::npos);
    EXPECT_EQ(web_test::WebTestSite::Send(m.Web(), "/wtask_status" + query, cookie).result, 0);
    web_test::Answer stranger = web_test::WebTestSite::Send(m.Web(), "/" + bare + "?sid=" + other, cookie);
    EXPECT_EQ(stranger.status, 404u);
    EXPECT_NE(stranger.bodyKind, ZOT_HTTP_BODY_FILE);

    EXPECT_EQ(m.Get("/wtask" + m.S() + "&wt=77").page.find("Invalid web task ID - 77") != std::string::npos,
              true);
    EXPECT_EQ(m.Get("/wtask_status" + m.S() + "&wt=77").result, 0);
}

// A reports folder that became a plain file fails the export; the task page says why, not only the log.
TEST_F(WebReportsTest, AFailedExportShowsItsReasonOnTheTaskPage) {
    const uint32_t report = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    const std::string file = m.Site().Dir() / "not-a-folder";
    web_test::WebTestSite::Write(file, "x");
    {
        ZOT_MutexLock owner(*m.User()->GetMutex());
        m.User()->SetReportsDirectory(file.c_str());
    }
    const uint32_t task = m.Export(report, 2);
    ASSERT_NE(task, kNoId);
    WebReportsSite::TaskState state = m.WaitTask(task);
    EXPECT_EQ(state.status, 0u);
    EXPECT_EQ(state.text.rfind("Operation Failed! Cannot save report file - " + file + "/", 0), 0u)
        << state.text;
    EXPECT_NE(state.text.find(": Not a directory"), std::string::npos) << state.text;
    const std::string page = m.Get("/wtask" + m.S() + "&wt=" + std::to_string(task)).page;
    EXPECT_NE(page.find(": Not a directory"), std::string::npos);
    // The failure's icon, never the check of a finished export.
    EXPECT_NE(page.find("src='resources/job_failed.png'"), std::string::npos) << page;
    EXPECT_EQ(page.find("job_completed.png"), std::string::npos) << page;
}

// Database reports asked for while no database is set up, and local reports the index does not know, are
// refused as the user's to mend: no error of the server is logged, so the header's error count stays.
TEST_F(WebReportsTest, ReportsThatCannotBeHadAreRefusedWithoutLoggingAnError) {
    ZOT_CaptureLogSink log;
    for (const std::string route :
         {"view_report", "search_result", "report_details", "save_report", "delete_report"}) {
        SCOPED_TRACE(route);
        web_test::Answer a = m.Get("/" + route + m.S() + "&rid=0&rm=1&result=0");
        EXPECT_NE(a.page.find("The SQL Database is not configured."), std::string::npos) << a.page;
        // A local report that the index does not know is the user's mistake as well.
        EXPECT_NE(m.Get("/" + route + m.S() + "&rid=77&rm=0&result=0").page.find("77"), std::string::npos);
    }
    EXPECT_FALSE(log.Contains("", 5));
}

TEST_F(WebReportsTest, TwoExportsInOneSecondGetDistinctFiles) {
    const uint32_t report = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    std::vector<std::string> names;
    {
        ZOT_ScopedClockOverride frozen(ZOT_GetAbsTime(), 0);
        for (int k = 0; k < 3; ++k) {
            const uint32_t task = m.Export(report, 2);
            ASSERT_NE(task, kNoId);
            names.push_back(m.WaitTask(task).link);
        }
    }
    ASSERT_EQ(names.size(), 3u);
    const std::string stem = names[0].substr(0, names[0].find(".csv?"));
    EXPECT_EQ(names[1], stem + "_2.csv?sid=" + m.Sid());
    EXPECT_EQ(names[2], stem + "_3.csv?sid=" + m.Sid());
}

TEST_F(WebReportsTest, PruningDropsFinishedTasksBeyondFiveEvenBehindAPendingOne) {
    struct Case {
        const char* name;
        std::vector<uint32_t> statuses; // of the tasks listed before the new one, oldest first
        std::vector<uint32_t> kept;     // positions of those still listed after it
    };
    const std::vector<Case> cases = {
        {"five finished", {1, 0, 1, 1, 1}, {0, 1, 2, 3, 4}},
        {"six finished", {1, 0, 1, 1, 1, 0}, {1, 2, 3, 4, 5}},
        {"running first", {11, 1, 1, 1, 1, 1, 1}, {0, 3, 4, 5, 6}},
        {"idle among them", {1, 10, 1, 11, 1, 1, 1}, {1, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebReportsSite fresh;
        ASSERT_TRUE(fresh.IsReady());
        std::vector<uint32_t> ids;
        for (uint32_t status : c.statuses) {
            ZOT_WebTask* task = nullptr;
            ASSERT_EQ(fresh.Web().AddWebTask(0, &task), 1);
            task->SetTaskStatus(status);
            ids.push_back(task->GetId());
        }
        ZOT_WebTask* added = nullptr;
        ASSERT_EQ(fresh.Web().AddWebTask(0, &added), 1);
        std::vector<uint32_t> expected;
        for (uint32_t position : c.kept)
            expected.push_back(ids[position]);
        expected.push_back(added->GetId());
        std::vector<uint32_t> listed = fresh.Web().WithWebTasks([](ZOT_List<ZOT_WebTask*>& tasks) {
            std::vector<uint32_t> out;
            for (auto* item = tasks.GetHead(); item; item = item->GetNext())
                out.push_back(item->GetData()->GetId());
            return out;
        });
        EXPECT_EQ(listed, expected);
        // Ids are never given twice.
        EXPECT_EQ(added->GetId(), static_cast<uint32_t>(c.statuses.size()));
        // The tasks made idle or running here have no thread: set them finished before they go.
        fresh.Web().WithWebTasks([](ZOT_List<ZOT_WebTask*>& tasks) {
            for (auto* item = tasks.GetHead(); item; item = item->GetNext())
                item->GetData()->SetTaskStatus(1);
            return 0;
        });
    }
}

TEST_F(WebReportsTest, TaskTypesAndASecondStart) {
    {
        ZOT_CaptureLogSink log;
        ZOT_WebTask* task = nullptr;
        EXPECT_EQ(m.Web().AddWebTask(3, &task), 0);
        EXPECT_EQ(task, nullptr);
        EXPECT_TRUE(log.Contains("ZOT_SearchWebSrv::AddWebTask: invalid web task type - 3", 5));
    }
    ZOT_WebTask* load = nullptr;
    ASSERT_EQ(m.Web().AddWebTask(2, &load), 1);
    // A task is its session's, as the save page makes it.
    load->SetOwner(m.Sid().c_str());
    char title[260] = "";
    load->GetTitle(title, sizeof(title));
    EXPECT_STREQ(title, "Load Database Report");
    ASSERT_EQ(load->StartProcess(), 1);
    WebReportsSite::TaskState state = m.WaitTask(load->GetId());
    EXPECT_EQ(state.status, 0u);
    EXPECT_EQ(state.text, "Operation Failed!");
    EXPECT_EQ(state.link, "");
    ZOT_CaptureLogSink log;
    EXPECT_EQ(load->StartProcess(), 0);
    EXPECT_TRUE(log.Contains("ZOT_WebTaskReport::StartProcess: task is not idle", 5));
    EXPECT_EQ(load->GetTaskStatus(), 0u);
}

// Switches the site's report database on: connection, tables under prefix.
void UseDatabase(WebReportsSite& m, const std::string& connection, const std::string& prefix) {
    {
        ZOT_MutexLock owner(*m.User()->GetMutex());
        m.User()->SetEnableOdbc(1);
        m.User()->SetOdbcDataSource(connection.c_str());
    }
    m.Controller().GetParams()->AddField("sql_table_prefix", prefix.c_str());
}

// Exports the report into the database twice: the first stores it, the second finds it.
void ExportToDatabaseTwice(WebReportsSite& m, const std::string& connection, const std::string& prefix) {
    UseDatabase(m, connection, prefix);
    const uint32_t report = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    const uint32_t first = m.Export(report, 4);
    ASSERT_NE(first, kNoId);
    WebReportsSite::TaskState state = m.WaitTask(first);
    EXPECT_EQ(state.status, 1u);
    EXPECT_EQ(state.text, "Report Saved To the SQL Database");
    EXPECT_EQ(state.link, "");

    ZOT_SearchReportManager::ReportPtr shared;
    ASSERT_EQ(m.Reports()->GetReport(0, report, &shared), 1);
    ZOT_SqlManager manager(nullptr, nullptr, m.Controller().GetParams());
    ASSERT_EQ(manager.Connect(connection.c_str(), "", "", nullptr, 0), 1);
    uint32_t stored = kNoId;
    ASSERT_EQ(
        manager.IsReportExists(208, shared->GetDate(), shared->GetTime(), shared->GetHostName(), &stored), 1);

    const uint32_t second = m.Export(report, 4);
    ASSERT_NE(second, kNoId);
    EXPECT_EQ(m.WaitTask(second).status, 1u);
    const uint32_t found = m.Web().WithWebTasks([&](ZOT_List<ZOT_WebTask*>& tasks) {
        for (auto* item = tasks.GetHead(); item; item = item->GetNext())
            if (item->GetId() == second)
                return static_cast<ZOT_WebTaskReport*>(item->GetData())->GetReportId();
        return kNoId;
    });
    EXPECT_EQ(found, stored);

    // Another run of the command stored within the same second is exported as a report of its own.
    ZOT_SearchReport sibling;
    ASSERT_EQ(m.Reports()->LoadReport(0, report, &sibling, nullptr), 1);
    sibling.SetStartTime(sibling.GetStartTime() + 1900000);
    sibling.SetStopTime(sibling.GetStopTime() + 1900000);
    uint32_t siblingId = kNoId;
    ASSERT_EQ(m.Reports()->AddReport(nullptr, &sibling, &siblingId, nullptr), 1);
    const uint32_t third = m.Export(siblingId, 4);
    ASSERT_NE(third, kNoId);
    EXPECT_EQ(m.WaitTask(third).status, 1u);
    uint32_t siblingStored = kNoId;
    ASSERT_EQ(manager.IsReportStored(&sibling, &siblingStored), 1);
    EXPECT_NE(siblingStored, stored);
}

TEST_F(WebReportsTest, DatabaseExportIntoSqliteStoresOnceAndFindsItTheSecondTime) {
    ExportToDatabaseTwice(m, sql_test::SqliteConnStr(m.Site().Dir() / ""), "");
}

TEST_F(WebReportsTest, DatabaseExportIntoPostgresqlStoresOnceAndFindsItTheSecondTime) {
    TROV_REQUIRE_PG(connection);
    const std::string prefix = sql_test::UniqueName("trvweb") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ExportToDatabaseTwice(m, *connection, prefix);
    sql_test::DropReportTables(*connection, prefix);
}

// Flips one byte in the middle of the report's stored file: it no longer loads ("bad checksum").
void DamageReportFile(WebReportsSite& m, uint32_t report) {
    const std::string digits = std::to_string(report);
    std::string file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m.Site().ReportsDir()))
        if (entry.path().filename() == "report_" + std::string(6 - digits.size(), '0') + digits + ".qvr")
            file = entry.path().string();
    ASSERT_FALSE(file.empty());
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto middle = static_cast<std::streamoff>(std::filesystem::file_size(file) / 2);
    char c = 0;
    f.seekg(middle);
    f.read(&c, 1);
    f.seekp(middle);
    c = static_cast<char>(c ^ 0x40);
    f.write(&c, 1);
}

// A save that cannot be done says why on its task page: a report that cannot be read (a damaged file, a
// database row that does not read) and a data source that cannot be reached, for the files and the
// database, in every format; what can be read is saved.
TEST_F(WebReportsTest, AFailedSaveSaysWhyOnTheTaskPage) {
    const std::string folder = m.Site().Dir() / "";
    const std::string prefix = sql_test::UniqueName("trvsave") + "_";
    UseDatabase(m, sql_test::SqliteConnStr(folder), prefix);
    const uint32_t local = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    ZOT_SearchReportManager::ReportPtr shared;
    ASSERT_EQ(m.Reports()->GetReport(0, local, &shared), 1);
    uint32_t stored = kNoId;
    {
        ZOT_SqlManager manager(nullptr, nullptr, m.Controller().GetParams());
        ASSERT_EQ(manager.Connect(sql_test::SqliteConnStr(folder).c_str(), "", "", nullptr, 0), 1);
        ASSERT_EQ(manager.ExportReport(shared.get(), &stored), 1);
    }
    shared.reset();
    // The database ids the pages take are those of the list as last read.
    m.Get("/view_reports" + m.S() + "&rm=1");
    const std::string database = "Cannot access report - " + std::to_string(stored) +
                                 ": report " + std::to_string(stored) + ": row 1 of " + prefix + "report_results";
    const std::string damaged = "Cannot access report - " + std::to_string(local) + ": bad checksum";
    const std::string unreachable =
        "Unable to connect to the specified ODBC data source " + sql_test::SqliteConnStr(folder + "gone") + ": ";
    struct Case {
        const char* name;
        uint32_t mode, format;
        std::function<void()> before;
        std::string expected; // the start of the failure's words; "" when the save is done
    } cases[] = {
        {"database report as PDF", 1, 6, [] {}, ""},
        {"database report as Excel", 1, 9, [] {}, ""},
        {"database report as text", 1, 1, [] {}, ""},
        {"unreadable database row as PDF", 1, 6,
         [&] {
             ZOT_SqlManager manager(nullptr, nullptr, m.Controller().GetParams());
             ASSERT_EQ(manager.Connect(sql_test::SqliteConnStr(folder).c_str(), "", "", nullptr, 0), 1);
             ASSERT_EQ(manager.Execute(("UPDATE " + prefix + "report_results SET file_name = NULL").c_str()), 1);
         },
         database},
        {"unreadable database row as text", 1, 1, [] {}, database},
        {"damaged report file as CSV", 0, 2,
         [&] {
             DamageReportFile(m, local);
             m.Reports()->UnloadReport(0, local);
         },
         damaged},
        {"damaged report file into the database", 0, 4, [] {}, damaged},
        {"unreachable data source", 0, 4,
         [&] { UseDatabase(m, sql_test::SqliteConnStr(folder + "gone"), prefix); }, unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const uint32_t task = m.Export(c.mode == 0 ? local : stored, c.format, "Export", c.mode);
        ASSERT_NE(task, kNoId);
        WebReportsSite::TaskState state = m.WaitTask(task);
        if (c.expected.empty()) {
            EXPECT_EQ(state.status, 1u) << state.text;
            continue;
        }
        EXPECT_EQ(state.status, 0u);
        EXPECT_EQ(state.text.rfind("Operation Failed! " + c.expected, 0), 0u) << state.text;
    }
}

// The database list beside a row whose id is wider than 32 bits: one row, report 1's, whose links and
// delete name report 1 only, on every back-end.
void ListDatabaseBesideAWideId(WebReportsSite& m, const std::string& connection, const std::string& prefix) {
    UseDatabase(m, connection, prefix);
    const uint32_t report = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    ZOT_SearchReportManager::ReportPtr shared;
    ASSERT_EQ(m.Reports()->GetReport(0, report, &shared), 1);
    ZOT_SqlManager manager(nullptr, nullptr, m.Controller().GetParams());
    ASSERT_EQ(manager.Connect(connection.c_str(), "", "", nullptr, 0), 1);
    uint32_t stored = kNoId;
    ASSERT_EQ(manager.ExportReport(shared.get(), &stored), 1);
    ASSERT_EQ(stored, 1u);
    // As another version made it: the id column takes 64 bits.
    if (manager.GetServerType() == ZOT_SQL_SERVER_POSTGRESQL)
        ASSERT_EQ(
            manager.Execute(("ALTER TABLE " + prefix + "reports ALTER COLUMN report_id TYPE BIGINT").c_str()),
            1);
    ASSERT_EQ(
        manager.Execute(("INSERT INTO " + prefix +
                         "reports (report_id, report_key, report_type, "
                         "report_date, report_time, label, text_encoding) VALUES (4294967297, 'wide', 208, "
                         "'2026-12-17', '08:00:00', 'Wide', 0)")
                            .c_str()),
        1);

    const std::string list = m.Get("/view_reports" + m.S() + "&rm=1").page;
    const std::regex link(
        "href='(view_report|save_report|report_details|delete_report)\\?sid=[0-9a-f]{32}&rid=(\\d+)");
    std::multiset<std::string> ids;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), link); it != std::sregex_iterator(); ++it)
        ids.insert((*it)[2]);
    // Each of the row's four links, once.
    EXPECT_EQ(ids, (std::multiset<std::string>{"1", "1", "1", "1"})) << list;
    EXPECT_EQ(list.find("Wide"), std::string::npos);
    EXPECT_NE(list.find("1 database row left out: its report id that does not fit"), std::string::npos);

    // The confirmation names the report that goes.
    const std::string confirm = m.Get("/delete_report" + m.S() + "&rid=1&rm=1").page;
    EXPECT_NE(confirm.find("Are you sure you would like to delete report 0001 (Alpha, " +
                           std::string(shared->GetDate()) + " " + shared->GetTime() + ")?"),
              std::string::npos)
        << confirm;

    // A row that cannot be read: the page names it and says why.
    ASSERT_EQ(manager.Execute(("UPDATE " + prefix + "report_results SET file_name = NULL").c_str()), 1);
    const std::string failed = m.Get("/view_report" + m.S() + "&rid=1&rm=1").page;
    EXPECT_NE(failed.find("Cannot access report - 1: report 1: row 1 of " + prefix +
                          "report_results (result_index 0) has no file name"),
              std::string::npos)
        << failed;
}

// Two report databases (SQLite files) each holding a report 1 of its own; the server's data source is
// switched between the delete confirmation and the click: the click deletes nothing then, and a click on
// a confirmation of the new source deletes that source's report only.
TEST_F(WebReportsTest, ADatabaseDeleteActsOnlyOnTheReportItsConfirmationNamed) {
    const std::string prefix = sql_test::UniqueName("trvdel") + "_";
    const std::string dir = m.Site().Dir() / "";
    const std::string first = sql_test::SqliteConnStr(dir, "first.db");
    const std::string second = sql_test::SqliteConnStr(dir, "second.db");
    UseDatabase(m, first, prefix);
    const uint32_t alpha = m.RunSearch(m.AddCommand("Alpha", "*.txt"));
    const uint32_t beta = m.RunSearch(m.AddCommand("Beta", "*.txt"));
    // Report 1 of each database, and where each one is.
    struct Stored {
        std::string connection;
        ZOT_SearchReportManager::ReportPtr report;
    };
    std::vector<Stored> stored = {{first, nullptr}, {second, nullptr}};
    ASSERT_EQ(m.Reports()->GetReport(0, alpha, &stored[0].report), 1);
    ASSERT_EQ(m.Reports()->GetReport(0, beta, &stored[1].report), 1);
    for (Stored& one : stored) {
        ZOT_SqlManager manager(nullptr, nullptr, m.Controller().GetParams());
        ASSERT_EQ(manager.Connect(one.connection.c_str(), "", "", nullptr, 0), 1);
        uint32_t id = kNoId;
        ASSERT_EQ(manager.ExportReport(one.report.get(), &id), 1) << manager.GetFailureText();
        ASSERT_EQ(id, 1u);
    }
    const auto held = [&](const Stored& one) {
        ZOT_SqlManager manager(nullptr, nullptr, m.Controller().GetParams());
        EXPECT_EQ(manager.Connect(one.connection.c_str(), "", "", nullptr, 0), 1);
        uint32_t id = kNoId;
        const ZOT_SearchReport* report = one.report.get();
        return manager.IsReportExists(208, report->GetDate(), report->GetTime(), report->GetHostName(),
                                      &id) == 1;
    };
    const std::string url = "/delete_report" + m.S() + "&rid=1&rm=1";

    ASSERT_NE(m.Get("/view_reports" + m.S() + "&rm=1").page.find("Alpha"), std::string::npos);
    const std::string confirmFirst = m.Get(url).page;
    const std::string markFirst = ConfirmedMark(confirmFirst);
    EXPECT_NE(markFirst, "") << confirmFirst;
    UseDatabase(m, second, prefix);
    const std::string refused = m.Post(url, {{"token", m.Token()}, {"report", markFirst}}).page;
    EXPECT_NE(
        refused.find("Cannot delete report - 1: the report of this id has changed since the confirmation "
                     "named it"),
        std::string::npos)
        << refused;
    EXPECT_TRUE(held(stored[0]));
    EXPECT_TRUE(held(stored[1]));

    // Back on the first source, a form that names no report, or another one, deletes nothing either.
    UseDatabase(m, first, prefix);
    for (const std::string& named : {std::string(), std::string(64, '0')}) {
        const std::string page = m.Post(url, {{"token", m.Token()}, {"report", named}}).page;
        EXPECT_NE(page.find("has changed since the confirmation named it"), std::string::npos) << named;
    }
    EXPECT_TRUE(held(stored[0]));

    // A confirmation made on the second source deletes the second source's report 1, and only it.
    UseDatabase(m, second, prefix);
    ASSERT_NE(m.Get("/view_reports" + m.S() + "&rm=1").page.find("Beta"), std::string::npos);
    const std::string markSecond = ConfirmedMark(m.Get(url).page);
    ASSERT_NE(markSecond, "");
    EXPECT_NE(markSecond, markFirst);
    EXPECT_EQ(m.Post(url, {{"token", m.Token()}, {"report", markSecond}}).redirect,
              "view_reports?sid=" + m.Sid() + "&rm=1");
    EXPECT_FALSE(held(stored[1]));
    EXPECT_TRUE(held(stored[0]));
}

// Delete All on the database deletes the reports its confirmation named or none: a click after the data
// source was switched, or after one of them changed, is refused naming them, and deletes nothing.
TEST_F(WebReportsTest, ADatabaseDeleteAllActsOnlyOnTheReportsItsConfirmationNamed) {
    const std::string prefix = sql_test::UniqueName("trvdelall") + "_";
    const std::string dir = m.Site().Dir() / "";
    const std::string first = sql_test::SqliteConnStr(dir, "first.db");
    const std::string second = sql_test::SqliteConnStr(dir, "second.db");
    UseDatabase(m, first, prefix);
    // Reports 1 and 2 of each database, and where each one is.
    struct Stored {
        std::string connection;
        const char* command;
        std::string stamp; // of its rows when stored
    };
    std::vector<Stored> stored = {
        {first, "Alpha", ""}, {first, "Beta", ""}, {second, "Gamma", ""}, {second, "Delta", ""}};
    for (size_t k = 0; k < stored.size(); ++k) {
        Stored& one = stored[k];
        ZOT_SearchReportManager::ReportPtr report;
        ASSERT_EQ(m.Reports()->GetReport(0, m.RunSearch(m.AddCommand(one.command, "*.txt")), &report), 1);
        ZOT_SqlManager manager(nullptr, nullptr, m.Controller().GetParams());
        ASSERT_EQ(manager.Connect(one.connection.c_str(), "", "", nullptr, 0), 1);
        uint32_t id = kNoId;
        ASSERT_EQ(manager.ExportReport(report.get(), &id), 1) << manager.GetFailureText();
        ASSERT_EQ(id, k % 2 + 1);
        ASSERT_EQ(manager.GetReportStamp(id, &one.stamp), 1) << manager.GetFailureText();
    }
    const auto held = [&](const std::vector<bool>& expected) {
        for (size_t k = 0; k < stored.size(); ++k) {
            ZOT_SqlManager manager(nullptr, nullptr, m.Controller().GetParams());
            ASSERT_EQ(manager.Connect(stored[k].connection.c_str(), "", "", nullptr, 0), 1);
            std::string stamp;
            EXPECT_EQ(manager.GetReportStamp(static_cast<uint32_t>(k % 2 + 1), &stamp) == 1 &&
                          stamp == stored[k].stamp,
                      expected[k])
                << stored[k].command;
        }
    };
    // Delete All pressed on a list page, as its form posts it.
    const auto deleteAll = [&](const std::string& list) {
        return m.Post("/view_reports" + m.S(), {{"submit_mode", "4"},
                                                {"reports_mode", "1"},
                                                {"filter_mode", "1"},
                                                {"filter_value", "Show All"},
                                                {"source", ListSource(list)}});
    };
    const auto confirm = [&](const char* listed) {
        const std::string list = m.Get("/view_reports" + m.S() + "&rm=1").page;
        EXPECT_NE(list.find(listed), std::string::npos) << listed;
        const std::string page = deleteAll(list).page;
        EXPECT_NE(page.find("Are you sure you would like to delete the 2 selected reports?"),
                  std::string::npos);
        const std::string named = ConfirmedReports(page);
        EXPECT_NE(named, "") << page;
        return named;
    };
    const auto click = [&](const std::string& named) {
        return m.Post("/delete_reports" + m.S(),
                      {{"token", m.Token()}, {"reports_mode", "1"}, {"reports", named}});
    };

    // The list shown on the first source, the source switched, then Delete All: no confirmation of the
    // second source's reports is offered for the first one's list.
    {
        const std::string listOfFirst = m.Get("/view_reports" + m.S() + "&rm=1").page;
        ASSERT_NE(listOfFirst.find("Alpha"), std::string::npos);
        UseDatabase(m, second, prefix);
        const std::string page = deleteAll(listOfFirst).page;
        EXPECT_NE(page.find("Cannot delete reports: the report data source has changed since the list was "
                            "shown; nothing was deleted."),
                  std::string::npos)
            << page;
        EXPECT_EQ(ConfirmedReports(page), "");
        UseDatabase(m, first, prefix);
        held({true, true, true, true});
    }
    const std::string namedFirst = confirm("Alpha");
    struct Refused {
        const char* what;
        std::function<void()> between; // what happens between the confirmation and the click
        std::string message;
        std::vector<bool> held; // Alpha, Beta, Gamma, Delta after the click
    };
    const Refused refused[] = {
        {"source switched",
         [&] { UseDatabase(m, second, prefix); },
         "Cannot delete reports - 1, 2: the reports of these ids have changed since the confirmation named "
         "them",
         {true, true, true, true}},
        {"one of them gone",
         [&] {
             UseDatabase(m, first, prefix);
             ZOT_SqlManager manager(nullptr, nullptr, m.Controller().GetParams());
             ASSERT_EQ(manager.Connect(first.c_str(), "", "", nullptr, 0), 1);
             ASSERT_EQ(manager.DeleteReport(2), 1) << manager.GetFailureText();
         },
         "Cannot delete report - 2: the report of this id has changed since the confirmation named it",
         {true, false, true, true}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        r.between();
        const web_test::Answer a = click(namedFirst);
        EXPECT_NE(a.page.find(r.message), std::string::npos) << a.page;
        EXPECT_NE(a.page.find("nothing was deleted."), std::string::npos);
        held(r.held);
    }

    // A confirmation made on the second source deletes the second source's reports, and only them.
    UseDatabase(m, second, prefix);
    const std::string namedSecond = confirm("Gamma");
    EXPECT_NE(namedSecond, namedFirst);
    EXPECT_EQ(click(namedSecond).redirect, "view_reports?sid=" + m.Sid() + "&rm=1");
    held({true, false, false, false});
}

TEST_F(WebReportsTest, DatabaseListLeavesOutAWideIdOnSqlite) {
    const std::string prefix = sql_test::UniqueName("trvwide") + "_";
    ListDatabaseBesideAWideId(m, sql_test::SqliteConnStr(m.Site().Dir() / ""), prefix);
}

TEST_F(WebReportsTest, DatabaseListLeavesOutAWideIdOnPostgresql) {
    TROV_REQUIRE_PG(connection);
    const std::string prefix = sql_test::UniqueName("trvwide") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ListDatabaseBesideAWideId(m, *connection, prefix);
    sql_test::DropReportTables(*connection, prefix);
}

// ---- Results page ------------------------------------------------------------------------------------

// One rule as text: type, operator and its values.
std::string Describe(ZOT_SearchRule* rule) {
    std::string text = std::to_string(rule->GetRuleType()) + " op " + std::to_string(rule->GetRuleOperator());
    if (auto* r = dynamic_cast<ZOT_SearchRuleExt*>(rule)) text += " '" + std::string(r->GetExtData()) + "'";
    if (auto* r = dynamic_cast<ZOT_SearchRuleUser*>(rule)) text += " '" + std::string(r->GetUserName()) + "'";
    if (auto* r = dynamic_cast<ZOT_SearchRuleSize*>(rule))
        text += " " + std::to_string(r->GetFirstValue()) + " " + std::to_string(r->GetSecondValue());
    if (auto* r = dynamic_cast<ZOT_SearchRuleTime*>(rule))
        text += " " + std::to_string(r->GetFirstValue()) + " " + std::to_string(r->GetSecondValue()) +
                " unit " + std::to_string(r->GetUnit());
    if (auto* r = dynamic_cast<ZOT_SearchRuleDate*>(rule)) text += " " + std::string(r->GetDate());
    if (auto* r = dynamic_cast<ZOT_SearchRuleCategory*>(rule))
        text += " " + std::string(r->GetPluginName()) + "|" + r->GetGroupName() + "|" + r->GetDisplayName();
    return text;
}

TEST_F(WebReportsTest, CategoryNamesBecomeRules) {
    struct Case {
        uint32_t mode;
        std::string category;
        std::string rule; // "" when the builder refuses the name
    };
    const std::vector<Case> cases = {
        {100, "txt", "6 op 0 'TXT'"},
        {100, "NOEXT", "6 op 0 'NOEXT'"},
        {100, "pdf (Portable Document)", "6 op 0 'PDF'"},
        {101, "Documents", "14 op 0 Default File Classification Plugin|Documents|Documents"},
        {102, "Zero-Length Files", "7 op 0 0 0"},
        {102, "Tiny Files (1 Byte ... 1 KB)", "7 op 5 1 1023"},
        {102, "Small Files (1 KB ... 100 KB)", "7 op 5 1024 102399"},
        {102, "Medium-Sized Files (100 KB ... 10 MB)", "7 op 5 102400 10485759"},
        {102, "Large Files (10 MB ... 100 MB)", "7 op 5 10485760 104857599"},
        {102, "Very Large Files (100 MB ... 1 GB)", "7 op 5 104857600 1073741823"},
        {102, "Huge Files (More Than 1 GB)", "7 op 4 1073741824 0"},
        {103, "alice", "21 op 0 'ALICE'"},
        {104, "Created Today", "9 op 0 0 0 unit 0"},
        {105, "Last Modified Yesterday", "10 op 0 1 0 unit 0"},
        {106, "Last Accessed 2 - 7 Days Ago", "8 op 5 2 7 unit 0"},
        {104, "Created 1 - 2 Weeks", "9 op 5 7 14 unit 0"},
        {105, "Last Modified 3 - 6 Months", "10 op 5 90 180 unit 0"},
        {106, "Last Accessed More Than 3 Years Ago", "8 op 2 1095 0 unit 0"},
        {104, "Created More Than 2 Days", "9 op 2 2 0 unit 0"},
        {105, "Last Modified in the Future", "10 op 18 0 0 unit 0"},
        {104, "Created Someday", ""},
        {104, "Created More Than x Days", ""},
        {106, "Last Accessed 2 - 7 Fortnights", ""},
        {107, "Created Dec-2026", "16 op 0 2026/12/00"},
        {108, "Last Modified Jan-1999", "17 op 0 1999/01/00"},
        {109, "Last Accessed May-2024", "15 op 0 2024/05/00"},
        {107, "Created Dez-2026", ""},
        {107, "Created Dec", ""},
        {110, "txt", ""},
    };
    ZOT_SearchRuleList rules;
    ZOT_ConfigObj selected("Selected");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.category);
        ZOT_ConfigObj form("PostData");
        form.AddField("filters", c.category.c_str(), 0);
        const int built = m.Web().BuildFilter(c.mode, &form, &selected, &rules);
        EXPECT_EQ(built, c.rule.empty() ? 0 : 1);
        EXPECT_TRUE(selected.IsFieldExists(c.category.c_str()));
        if (c.rule.empty()) continue;
        ASSERT_EQ(rules.GetRuleCount(), 1u);
        EXPECT_EQ(rules.GetRuleLogic(), 0u);
        EXPECT_EQ(Describe(rules.GetRuleList()->GetHead()->GetData()), c.rule);
    }
    // Several ticked categories: one rule each, any of them lets a file pass; a size name outside the
    // table adds none.
    ZOT_ConfigObj form("PostData");
    for (const char* name : {"Zero-Length Files", "Odd Files", "Huge Files (More Than 1 GB)"})
        form.AddField("filters", name, 0);
    ASSERT_EQ(m.Web().BuildFilter(102, &form, &selected, &rules), 1);
    EXPECT_EQ(selected.GetFieldCount(), 3u);
    EXPECT_EQ(rules.GetRuleCount(), 2u);
    // Nothing ticked: no filter, and the selection is emptied.
    ZOT_ConfigObj none("PostData");
    EXPECT_EQ(m.Web().BuildFilter(102, &none, &selected, &rules), 0);
    EXPECT_EQ(selected.GetFieldCount(), 0u);
}

TEST_F(WebReportsTest, ResultsPageShowsCategoriesAndFiltersByThem) {
    m.AddFile("<svg onload=alert(1)>.txt", 3);
    m.AddFile("a'b\"c&d.txt", 4);
    m.AddFile("big.log", 2000);
    const uint32_t report = m.RunSearch(m.AddCommand("Everything", "*"));
    const std::string url = "/view_report" + m.S() + "&rid=" + std::to_string(report);
    web_test::Answer all = m.Get(url);
    // 7 files in the tree (and the subfolder's entry when the search lists folders).
    std::smatch caption;
    ASSERT_TRUE(std::regex_search(all.page, caption,
                                  std::regex("<div class='caption'>Everything - (\\d+) Results, ")));
    const uint32_t total = static_cast<uint32_t>(std::stoul(caption[1]));
    EXPECT_GE(total, 7u);
    EXPECT_EQ(RowsOf(all.page, "search_results").size(), total);
    EXPECT_EQ(RowsOf(all.page, "search_results").front(), (std::pair<std::string, bool>{"fr", true}));
    EXPECT_NE(all.page.find("Search Results Categorized By Extension"), std::string::npos);
    EXPECT_NE(all.page.find("&lt;svg onload=alert(1)&gt;.txt"), std::string::npos);
    EXPECT_NE(all.page.find("a&#39;b&quot;c&amp;d.txt"), std::string::npos);
    EXPECT_EQ(all.page.find("<svg"), std::string::npos);

    // Extension filter: TXT only.
    const Fields txt = {{"submit_mode", "0"}, {"filter_mode", "100"}, {"filters", "TXT"}};
    web_test::Answer filtered = m.Filter(url, txt);
    EXPECT_NE(filtered.page.find("Everything - 4 Results, "), std::string::npos);
    EXPECT_NE(filtered.page.find(" - Filter Active</div>"), std::string::npos);
    EXPECT_NE(filtered.page.find("name='filters' value='TXT' checked"), std::string::npos);
    EXPECT_EQ(filtered.page.find("big.log"), std::string::npos);
    // The filter is this session's: its GET keeps it, another browser's session sees every result and
    // the filter it sets in turn leaves the first one's alone.
    EXPECT_NE(m.Get(url).page.find(" - Filter Active</div>"), std::string::npos);
    const std::string other = web_test::WebTestSite::Login(m.Web());
    ASSERT_EQ(other.size(), 32u);
    const std::string otherUrl = "/view_report?sid=" + other + "&rid=" + std::to_string(report);
    const std::string otherCookie = web_test::WebTestSite::Cookie(other);
    web_test::Answer unfiltered = web_test::WebTestSite::Send(m.Web(), otherUrl, otherCookie);
    EXPECT_NE(unfiltered.page.find("Everything - " + std::to_string(total) + " Results, "),
              std::string::npos);
    EXPECT_EQ(unfiltered.page.find("Filter Active"), std::string::npos);
    EXPECT_EQ(unfiltered.page.find("' checked"), std::string::npos);
    const Fields logs = {{"submit_mode", "0"}, {"filter_mode", "100"}, {"filters", "LOG"}};
    EXPECT_FALSE(web_test::WebTestSite::Send(m.Web(), otherUrl, otherCookie, &logs).redirect.empty());
    EXPECT_NE(
        web_test::WebTestSite::Send(m.Web(), otherUrl, otherCookie).page.find("Everything - 2 Results, "),
        std::string::npos);
    EXPECT_NE(m.Get(url).page.find("Everything - 4 Results, "), std::string::npos);
    // NOEXT keeps the file without an extension.
    web_test::Answer noext =
        m.Filter(url, {{"submit_mode", "0"}, {"filter_mode", "100"}, {"filters", "NOEXT"}});
    EXPECT_NE(noext.page.find("Everything - 1 Result, "), std::string::npos);
    EXPECT_NE(noext.page.find(">README</a>"), std::string::npos);
    EXPECT_EQ(RowsOf(noext.page, "search_results"),
              (std::vector<std::pair<std::string, bool>>{{"qvr", true}}));
    // Set Filter with nothing ticked turns it off.
    web_test::Answer off = m.Filter(url, {{"submit_mode", "0"}, {"filter_mode", "100"}});
    EXPECT_EQ(off.page.find("Filter Active"), std::string::npos);
    EXPECT_EQ(off.page.find("' checked"), std::string::npos);
    // An unknown month drops the filter and shows everything again.
    m.Filter(url, txt);
    web_test::Answer month =
        m.Filter(url, {{"submit_mode", "0"}, {"filter_mode", "108"}, {"filters", "Last Modified Foo-2026"}});
    EXPECT_NE(month.page.find("Everything - " + std::to_string(total) + " Results, "), std::string::npos);
    EXPECT_EQ(month.page.find("Filter Active"), std::string::npos);
    EXPECT_NE(month.page.find("Search Results Categorized By Modification Date"), std::string::npos);
    // Clear Filter.
    m.Filter(url, txt);
    EXPECT_EQ(m.Filter(url, {{"submit_mode", "1"}, {"filter_mode", "100"}}).page.find("Filter Active"),
              std::string::npos);
    // The search kept no owners (user names were not asked for): one category holds every result, its
    // bar is the full 74 pixels, and ticking it finds every result, as every offered category must.
    web_test::Answer owners = m.Filter(url, {{"submit_mode", "2"}, {"filter_mode", "103"}});
    EXPECT_NE(owners.page.find("Search Results Categorized By User Name"), std::string::npos);
    EXPECT_NE(owners.page.find("<div class='pbar' style='width: 74px;'></div>"), std::string::npos);
    EXPECT_EQ(RowsOf(owners.page, "filters"), (std::vector<std::pair<std::string, bool>>{{"qvr", true}}));
    std::smatch offered;
    ASSERT_TRUE(std::regex_search(owners.page, offered, std::regex("name='filters' value='([^']*)'")));
    web_test::Answer byOwner =
        m.Filter(url, {{"submit_mode", "0"}, {"filter_mode", "103"}, {"filters", offered[1].str()}});
    EXPECT_NE(byOwner.page.find("Everything - " + std::to_string(total) + " Results, "), std::string::npos)
        << offered[1];
    EXPECT_NE(byOwner.page.find(" - Filter Active</div>"), std::string::npos);
}

// Categories that are not UTF-8 (extensions t\xe9 and t\xe8) are offered in their one spelling and a box
// sent back ticks the category it was shown for, where both read t\ufffd and neither could be picked.
TEST_F(WebReportsTest, ACategoryThatIsNotUtf8IsPickedBackAsShown) {
    m.AddFile("one.t\xE9", 3);
    m.AddFile("two.t\xE8", 4);
    const uint32_t report = m.RunSearch(m.AddCommand("Everything", "*"));
    const std::string url = "/view_report" + m.S() + "&rid=" + std::to_string(report);
    const std::string page = m.Get(url).page;
    std::vector<std::string> offered;
    const std::regex box("name='filters' value='([^']*)'");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), box); it != std::sregex_iterator(); ++it)
        offered.push_back((*it)[1].str());
    for (const char* file : {"one.t\\xe9", "two.t\\xe8"}) {
        SCOPED_TRACE(file);
        const std::string ext = std::string(file).substr(4);
        const auto shown = std::find_if(offered.begin(), offered.end(), [&](const std::string& value) {
            return value.size() == ext.size() && strcasecmp(value.c_str(), ext.c_str()) == 0;
        });
        ASSERT_NE(shown, offered.end()) << page;
        web_test::Answer filtered =
            m.Filter(url, {{"submit_mode", "0"}, {"filter_mode", "100"}, {"filters", *shown}});
        EXPECT_NE(filtered.page.find("Everything - 1 Result, "), std::string::npos) << filtered.page;
        EXPECT_NE(filtered.page.find(std::string(">") + file + "</a>"), std::string::npos);
        EXPECT_NE(filtered.page.find("value='" + *shown + "' checked"), std::string::npos);
    }
}

TEST_F(WebReportsTest, AFilterThatFindsNothingKeepsItsControlsAndLocksNoOneOut) {
    const uint32_t report = m.RunSearch(m.AddCommand("Small", "*"));
    const std::string url = "/view_report" + m.S() + "&rid=" + std::to_string(report);
    // No file of the tree is that large.
    const Fields huge = {
        {"submit_mode", "0"}, {"filter_mode", "102"}, {"filters", "Huge Files (More Than 1 GB)"}};
    web_test::Answer empty = m.Filter(url, huge);
    EXPECT_NE(empty.page.find("Small - 0 Results, "), std::string::npos);
    EXPECT_NE(empty.page.find("class='warning_message'"), std::string::npos);
    EXPECT_NE(empty.page.find("No Search Results To Display"), std::string::npos);
    EXPECT_TRUE(RowsOf(empty.page, "search_results").empty());
    // Everything to change or clear the filter is still there.
    for (const char* control : {"<select name='filter_mode'", "value='Set Filter'", "value='Clear Filter'",
                                "class='filters'", "value='Close'"})
        EXPECT_NE(empty.page.find(control), std::string::npos) << control;
    // A later view of this session keeps it; another session sees the report as it is.
    EXPECT_NE(m.Get(url).page.find("Small - 0 Results, "), std::string::npos);
    const std::string other = web_test::WebTestSite::Login(m.Web());
    web_test::Answer theirs =
        web_test::WebTestSite::Send(m.Web(), "/view_report?sid=" + other + "&rid=" + std::to_string(report),
                                    web_test::WebTestSite::Cookie(other));
    EXPECT_EQ(theirs.page.find("No Search Results To Display"), std::string::npos);
    EXPECT_EQ(theirs.page.find("Filter Active"), std::string::npos);
    // Clear Filter brings every result back.
    web_test::Answer cleared = m.Filter(url, {{"submit_mode", "1"}, {"filter_mode", "102"}});
    EXPECT_EQ(cleared.page.find("No Search Results To Display"), std::string::npos);
    EXPECT_FALSE(RowsOf(cleared.page, "search_results").empty());
}

TEST_F(WebReportsTest, ResultsComePageByPageAndEveryOneStaysReachable) {
    const uint32_t rows = ZOT_SearchWebSrv::RESULTS_PAGE_ROWS;
    for (uint32_t k = 0; k < rows + 1; ++k)
        m.AddFile("many/" + std::to_string(k / 100) + "/" + std::to_string(k) + ".bin", 1);
    const uint32_t command = m.AddCommand("Many", "*.bin");
    const uint32_t report = m.RunSearch(command);
    const std::string total = std::to_string(rows + 1);
    const std::string query = "?sid=" + m.Sid() + "&rid=" + std::to_string(report) + "&rm=0";
    const std::string url = "/view_report" + query;
    web_test::Answer first = m.Get(url);
    EXPECT_NE(first.page.find("Many - " + total + " Results, "), std::string::npos);
    const auto shown = RowsOf(first.page, "search_results");
    ASSERT_EQ(shown.size(), rows);
    EXPECT_EQ(shown.back().first, "lr");
    EXPECT_NE(first.page.find("Results 1 - " + std::to_string(rows) + " of " + total +
                              ": <b>1</b> <a href='view_report" + query + "&page=2'>2</a>"),
              std::string::npos);
    web_test::Answer second = m.Get(url + "&page=2");
    EXPECT_EQ(RowsOf(second.page, "search_results"),
              (std::vector<std::pair<std::string, bool>>{{"qvr", true}}));
    EXPECT_NE(second.page.find("Results " + total + " - " + total + " of " + total), std::string::npos);
    // Page numbers past the last show the last page; 0 the first; what is no whole number is refused
    // naming the field.
    for (const char* past : {"&page=3", "&page=21", "&page=4294967295"}) {
        web_test::Answer last = m.Get(url + past);
        EXPECT_EQ(RowsOf(last.page, "search_results"),
                  (std::vector<std::pair<std::string, bool>>{{"qvr", true}}))
            << past;
        EXPECT_NE(last.page.find("Results " + total + " - " + total + " of " + total), std::string::npos)
            << past;
    }
    EXPECT_NE(m.Get(url + "&page=0").page.find("Results 1 - " + std::to_string(rows)), std::string::npos);
    for (const char* bad : {"&page=-1", "&page=abc", "&page=1x", "&page=99999999999"}) {
        web_test::Answer refused = m.Get(url + bad);
        EXPECT_EQ(refused.status, 400u) << bad;
        EXPECT_NE(refused.page.find("(address field &quot;page&quot;)"), std::string::npos) << refused.page;
        EXPECT_EQ(refused.page.find("2147483647"), std::string::npos) << bad;
    }
    // A larger page on asking: the links keep the size; a size not offered falls back to the default.
    web_test::Answer whole = m.Get(url + "&rows=10000");
    EXPECT_EQ(RowsOf(whole.page, "search_results").size(), rows + 1);
    EXPECT_NE(whole.page.find("<b>10000</b>"), std::string::npos);
    EXPECT_EQ(RowsOf(m.Get(url + "&rows=7").page, "search_results").size(), rows);
    // Reached from the command, the page links and the form stay on command_results, so that Close still
    // leads back to the status page.
    const std::string fromCommand = "command_results?sid=" + m.Sid() + "&cid=" + std::to_string(command);
    web_test::Answer viaCommand = m.Get("/" + fromCommand);
    EXPECT_NE(viaCommand.page.find("<a href='" + fromCommand + "&page=2'>2</a>"), std::string::npos);
    EXPECT_NE(viaCommand.page.find("<form method='POST' action='" + fromCommand + "'>"), std::string::npos);
    EXPECT_NE(viaCommand.page.find("value='Close' data-href='status?sid=" + m.Sid() + "'"),
              std::string::npos);
    EXPECT_EQ(viaCommand.page.find("view_report?"), std::string::npos);
}

// A long report list comes a page at a time, newest first, every report reachable through the pager,
// the first row of each page with the widths the header lines up with; a filter counts every report it
// selects, and Delete All names every one of them, not only those of the page shown.
TEST_F(WebReportsTest, ALongListComesAPageAtATime) {
    {
        ZOT_MutexLock owner(*m.User()->GetMutex());
        m.User()->SetMaxReportFiles(1000);
    }
    const uint32_t rows = ZOT_SearchWebSrv::LIST_PAGE_ROWS;
    const uint32_t count = rows + 20;
    std::vector<uint32_t> ids{m.RunSearch(m.AddCommand("Alpha", "*.txt"))};
    ZOT_SearchReport copy;
    ASSERT_EQ(m.Reports()->LoadReport(0, ids[0], &copy, nullptr), 1);
    while (ids.size() < count) {
        uint32_t id = kNoId;
        ASSERT_EQ(m.Reports()->AddReport(nullptr, &copy, &id, nullptr), 1);
        ids.push_back(id);
    }
    const std::vector<uint32_t> newest(ids.rbegin(), ids.rend());
    const std::string list = "view_reports" + m.S() + "&rm=0";
    struct Case {
        std::string query;
        uint32_t from, to;
        std::string pager;
    };
    const std::string of = " of " + std::to_string(count) + ":";
    const std::vector<Case> cases = {
        {"", 0, rows,
         "Reports 1 - " + std::to_string(rows) + of + " <b>1</b> <a href='" + list + "&page=2'>2</a>"},
        {"&page=2", rows, count,
         "Reports " + std::to_string(rows + 1) + " - " + std::to_string(count) + of + " <a href='" + list +
             "&page=1'>1</a> <b>2</b>"},
        {"&page=5", rows, count, "Reports " + std::to_string(rows + 1) + " - " + std::to_string(count) + of},
        {"&rows=250", 0, count, "Reports per page: <a href='" + list + "&rows=100'>100</a> <b>250</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string page = m.Get("/" + list + c.query).page;
        EXPECT_EQ(ListedIds(page), std::vector<uint32_t>(newest.begin() + c.from, newest.begin() + c.to));
        const auto shown = RowsOf(page, "reports");
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), (std::pair<std::string, bool>{"fr", true}));
        EXPECT_EQ(shown.back().first, "lr");
        EXPECT_NE(page.find(c.pager), std::string::npos) << c.pager;
    }
    const std::string source = ListSource(m.Get("/" + list).page);
    const web_test::Answer filtered = m.Filter(
        "/view_reports" + m.S(),
        {{"submit_mode", "3"}, {"reports_mode", "0"}, {"filter_mode", "1"}, {"filter_value", "Alpha"}});
    EXPECT_NE(filtered.page.find("Filter Active - " + std::to_string(count) + " Reports Selected"),
              std::string::npos);
    EXPECT_EQ(ListedIds(filtered.page).size(), rows);
    const web_test::Answer confirm = m.Post("/view_reports" + m.S(), {{"submit_mode", "4"},
                                                                      {"reports_mode", "0"},
                                                                      {"filter_mode", "1"},
                                                                      {"filter_value", "Alpha"},
                                                                      {"source", source}});
    EXPECT_NE(confirm.page.find("delete the " + std::to_string(count) + " selected reports?"),
              std::string::npos);
    const std::string named = ConfirmedReports(confirm.page);
    EXPECT_EQ(static_cast<size_t>(std::count(named.begin(), named.end(), ':')), count);
}

// A long report's pager links the first and the last page and a window around the current one, with a
// gap mark between; a gap of one page shows that page.
TEST(WebReportsPager, AWindowOfPagesWithTheFirstAndTheLast) {
    using Pages = std::vector<uint32_t>;
    struct Case {
        uint32_t pages, current;
        Pages shown;
    };
    const std::vector<Case> cases = {
        {1, 1, {1}},
        {6, 1, {1, 2, 3, 4, 5, 6}},
        {200, 1, {1, 2, 3, 4, 5, 0, 200}},
        {200, 100, {1, 0, 96, 97, 98, 99, 100, 101, 102, 103, 104, 0, 200}},
        {200, 200, {1, 0, 196, 197, 198, 199, 200}},
        {200, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 200}},
        {200, 7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 200}},
        {200, 8, {1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 200}},
        {200, 999, {1, 0, 196, 197, 198, 199, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web_parts::PagerWindow(c.pages, c.current, 4), c.shown) << c.pages << " " << c.current;
}

// A stored report whose file is damaged is named with the reason on every page that shows it.
TEST_F(WebReportsTest, ADamagedReportFileSaysWhy) {
    m.AddFile("a.txt", 3);
    const uint32_t report = m.RunSearch(m.AddCommand("Damaged", "*.txt"));
    std::string file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m.Site().ReportsDir()))
        if (entry.path().filename() ==
            "report_" + std::string(6 - std::to_string(report).size(), '0') + std::to_string(report) + ".qvr")
            file = entry.path().string();
    ASSERT_FALSE(file.empty());
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        const auto middle = static_cast<std::streamoff>(std::filesystem::file_size(file) / 2);
        char c = 0;
        f.seekg(middle);
        f.read(&c, 1);
        f.seekp(middle);
        c = static_cast<char>(c ^ 0x40);
        f.write(&c, 1);
    }
    const std::string id = std::to_string(report);
    const std::string words = "Cannot access report - " + id + ": bad checksum, the file is damaged";
    for (const std::string& url :
         {"/view_report" + m.S() + "&rid=" + id, "/report_details" + m.S() + "&rid=" + id,
          "/search_result" + m.S() + "&rid=" + id + "&result=0"}) {
        SCOPED_TRACE(url);
        EXPECT_NE(m.Get(url).page.find(words), std::string::npos);
    }
}

TEST_F(WebReportsTest, ResultPropertiesShowNamesAsTextAndRefuseAnIndexPastTheEnd) {
    m.AddFile("<svg onload=alert(1)>.txt", 3);
    m.AddFile("a'b\"c&d.txt", 4);
    const uint32_t report = m.RunSearch(m.AddCommand("Odd", "*.txt"));
    const std::string base = "/search_result" + m.S() + "&rid=" + std::to_string(report);
    std::string pages;
    for (uint32_t k = 0; k < 4; ++k) {
        web_test::Answer a = m.Get(base + "&result=" + std::to_string(k));
        EXPECT_NE(a.page.find("Search Result Properties"), std::string::npos);
        EXPECT_NE(a.page.find("<tr><td>File Size</td>"), std::string::npos);
        pages += a.page;
    }
    EXPECT_NE(pages.find("<td>&lt;svg onload=alert(1)&gt;.txt</td>"), std::string::npos);
    EXPECT_NE(pages.find("<td>a&#39;b&quot;c&amp;d.txt</td>"), std::string::npos);
    EXPECT_EQ(pages.find("<svg"), std::string::npos);
    struct Case {
        std::string url;
        std::string message;
    };
    const std::vector<Case> cases = {
        {base + "&result=4", "Cannot access result 4 in report " + std::to_string(report)},
        {base, "Result index is missing."},
        {"/search_result" + m.S() + "&result=0", "Report ID is missing."},
        {"/search_result" + m.S() + "&rid=999&result=0",
         "Cannot access report - 999"},
        {"/view_report" + m.S(), "Report ID is missing (address field &quot;rid&quot;)"},
        {"/view_report" + m.S() + "&rid=999", "Cannot access report - 999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_NE(m.Get(c.url).page.find(c.message), std::string::npos);
    }
    // An id that names no report is the asker's mistake: 404, and nothing in the log as an error.
    ZOT_CaptureLogSink log;
    EXPECT_EQ(m.Get("/view_report" + m.S() + "&rid=999").status, 404u);
    EXPECT_EQ(m.Get("/search_result" + m.S() + "&rid=999&result=0").status, 404u);
    EXPECT_EQ(m.Get(base + "&result=4").status, 404u);
    for (const ZOT_CaptureLogSink::Entry& entry : log.GetEntries())
        EXPECT_LT(entry.level, 5u) << entry.text;
}

TEST(WebReportsCommands, AReportFileTheServerRefusesIsTheCommandsError) {
    WebReportsSite m;
    ASSERT_TRUE(m.IsReady());
    m.AddFile("a.txt", 3);
    const uint32_t id = m.AddCommand("Saves", "*.txt");
    // A folder outside the output root, in an action stored before the form checked it.
    const std::filesystem::path outside = std::filesystem::path(m.Site().Dir() / "outside");
    std::filesystem::create_directories(outside);
    const auto withCommand = [&](const std::function<void(ZOT_SearchCommand*)>& use) {
        ZOT_MutexLock owner(*m.User()->GetMutex());
        ZOT_MutexLock list(*m.User()->GetCommandList()->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(m.User()->GetCommandList()->GetCommand(id, &command), 1);
        use(command);
    };
    withCommand([&](ZOT_SearchCommand* command) {
        ZOT_SearchAction* action = nullptr;
        ASSERT_EQ(command->GetActionList()->AddAction(&action), 1);
        action->SetActionType(ZOT_ACTION_REPORT_CSV);
        action->SetActionValue(outside.c_str());
        action->SetActionTrigger(0);
    });
    ZOT_SearchActionsCtrl* actions = m.Tasks()->GetActionsCtrl();
    const uint32_t before = actions->GetExecutedActions();
    m.RunSearch(id);
    ASSERT_TRUE(test_wait::WaitFor([&] { return actions->GetExecutedActions() > before; }));
    tagZOT_WEB_COMMAND_STATUS status;
    withCommand([&](ZOT_SearchCommand* command) { m.Web().GetCommandStatus(command, &status); });
    EXPECT_EQ(status.errors, 1u);
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST(WebReportsCommands, ARunningOrPendingCommandGivesTheWaitMessage) {
    // The board outlives the tasks whose engines report to it.
    ScriptBoard board;
    WebReportsSite m;
    ASSERT_TRUE(m.IsReady());
    {
        ZOT_MutexLock owner(*m.User()->GetMutex());
        m.User()->SetMaxActiveTasks(1);
    }
    m.Tasks()->Stop();
    m.Tasks()->SetEngineFactory(board.Factory());
    ASSERT_EQ(m.Tasks()->Start(), 1);
    const uint32_t running = m.AddCommand("Running", "*");
    const uint32_t pending = m.AddCommand("Pending", "*");
    uint32_t runningTask = kNoId, pendingTask = kNoId;
    ASSERT_EQ(m.Web().RunTaskRequest(ZOT_TASK_CMD_START, running, 1, kWaitMs, &runningTask), 1);
    // Mode 0 waits while another task runs.
    ASSERT_EQ(m.Web().RunTaskRequest(ZOT_TASK_CMD_START, pending, 0, kWaitMs, &pendingTask), 1);
    const std::pair<uint32_t, uint32_t> cases[] = {{running, 11}, {pending, 14}};
    for (const auto& [command, status] : cases) {
        SCOPED_TRACE(command);
        const uint32_t task = command == running ? runningTask : pendingTask;
        EXPECT_EQ(m.Tasks()->GetTaskStatus(task), status);
        web_test::Answer a = m.Get("/command_results" + m.S() + "&cid=" + std::to_string(command));
        EXPECT_NE(a.page.find("Please Wait, Operation In Progress ..."), std::string::npos);
        EXPECT_NE(a.page.find("command?sid=" + m.Sid() + "&amp;cid=" + std::to_string(command)),
                  std::string::npos);
    }
    EXPECT_EQ(m.Web().RunTaskRequest(ZOT_TASK_CMD_STOP, runningTask, 0, kWaitMs, nullptr), 1);
    // The pending task starts once the other stopped.
    EXPECT_EQ(m.Web().RunTaskRequest(ZOT_TASK_CMD_STOP, pendingTask, 0, kWaitMs, nullptr), 1);
    m.Tasks()->Stop();
}

} // namespace web_reports_test
