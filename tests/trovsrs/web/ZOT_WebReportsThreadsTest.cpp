// The report pages and export tasks under concurrent use: parallel exports while pages view (and the
// store evicts) other reports, a filter change while a filtered export runs, and the end of the web
// interface while an export is still writing.
#include "trovsrs/web/WebReportsSite.h"

#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrs/web/ZOT_WebTaskReport.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The PDF export loads fontconfig, which loses a few bytes while it parses its configuration, once per
// process; its frames carry no frame pointers, so the suppression names the library. A suite that walks
// a share of a lost host starts the SMB client, whose process-wide state (talloc pools) is never freed,
// as in the share suites. (One definition per test program: this is the trovsrs suites'.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libtalloc.so\nleak:libsamba-util.so\n";
}

namespace web_reports_threads_test {

using web_reports_test::Fields;
using web_reports_test::kNoId;
using web_reports_test::WebReportsSite;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file of a finished export task ("reports/<name>?sid=..." link).
std::string ExportPath(WebReportsSite& m, const WebReportsSite::TaskState& state) {
    const std::string name = state.link.substr(8, state.link.find('?') - 8);
    return m.Site().ReportsDir() + "/" + name;
}

TEST(WebReportsThreads, ParallelExportsAndViewsOfMoreReportsThanTheCacheHolds) {
    WebReportsSite m;
    ASSERT_TRUE(m.IsReady());
    for (int k = 0; k < 40; ++k) {
        m.AddFile("t/" + std::to_string(k) + ".txt", 10 + k);
        m.AddFile("l/" + std::to_string(k) + ".log", 20 + k);
        m.AddFile("d/" + std::to_string(k) + ".dat", 30 + k);
    }
    const std::vector<uint32_t> reports = {m.RunSearch(m.AddCommand("Texts", "*.txt")),
                                           m.RunSearch(m.AddCommand("Logs", "*.log")),
                                           m.RunSearch(m.AddCommand("Data", "*.dat"))};
    ASSERT_GT(3u, ZOT_SearchReportManager::CACHE_SIZE);
    std::vector<std::vector<uint32_t>> tasks(reports.size());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (size_t r = 0; r < reports.size(); ++r) {
        threads.emplace_back([&, r] {
            const std::string rid = std::to_string(reports[r]);
            const std::string url = "/view_report" + m.S() + "&rid=" + rid;
            for (int round = 0; round < 4; ++round) {
                const uint32_t task = m.Export(reports[r], round % 2 ? 2 : 5);
                if (task == kNoId) ++failures;
                tasks[r].push_back(task);
                if (m.Get(url).page.find("40 Results") == std::string::npos) ++failures;
                // The other reports' pages evict this one from the cache meanwhile.
                const std::string other = std::to_string(reports[(r + 1) % reports.size()]);
                m.Post("/view_report" + m.S() + "&rid=" + other,
                       {{"submit_mode", "2"}, {"filter_mode", "102"}});
                m.Get("/search_result" + m.S() + "&rid=" + other + "&result=3");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Only the five newest finished tasks are sure to stay listed; each must have succeeded.
    for (size_t r = 0; r < reports.size(); ++r)
        for (uint32_t task : tasks[r]) {
            WebReportsSite::TaskState state = m.PollTask(task);
            if (state.status == 99) continue; // pruned
            state = m.WaitTask(task);
            EXPECT_EQ(state.status, 1u) << "task " << task;
        }
}

TEST(WebReportsThreads, AFilteredExportWritesTheResultsSelectedWhenItStarted) {
    WebReportsSite m;
    ASSERT_TRUE(m.IsReady());
    for (int k = 0; k < 1500; ++k) {
        m.AddFile("t/" + std::to_string(k) + "_text.txt", 1);
        m.AddFile("l/" + std::to_string(k) + "_log.log", 1);
    }
    const uint32_t report = m.RunSearch(m.AddCommand("Mixed", "*_*"));
    const std::string url = "/view_report" + m.S() + "&rid=" + std::to_string(report);
    const Fields txt = {{"submit_mode", "0"}, {"filter_mode", "100"}, {"filters", "TXT"}};
    const Fields log = {{"submit_mode", "0"}, {"filter_mode", "100"}, {"filters", "LOG"}};
    ASSERT_NE(m.Filter(url, txt).page.find("1500 Results"), std::string::npos);

    const uint32_t task = m.Export(report, 2);
    ASSERT_NE(task, kNoId);
    // Another browser turns the shared filter over and over while the export writes.
    std::atomic<bool> exporting{true};
    std::thread flipper([&] {
        for (int k = 0; exporting.load(); ++k)
            m.Post(url, k % 2 ? txt : log);
    });
    WebReportsSite::TaskState state = m.WaitTask(task);
    exporting.store(false);
    flipper.join();
    ASSERT_EQ(state.status, 1u);
    const std::string csv = ReadText(ExportPath(m, state));
    size_t texts = 0, logs = 0;
    for (size_t at = csv.find("_text.txt"); at != std::string::npos; at = csv.find("_text.txt", at + 1))
        ++texts;
    for (size_t at = csv.find("_log.log"); at != std::string::npos; at = csv.find("_log.log", at + 1))
        ++logs;
    EXPECT_EQ(logs, 0u);
    EXPECT_GE(texts, 1500u);
}

// Two browsers filter the same report differently at once: the marks the filter writes into the shared
// report are the page's own from its filter to its last row.
TEST(WebReportsThreads, PagesFilteringOneReportAtOnceEachListTheirOwnSelection) {
    WebReportsSite m;
    ASSERT_TRUE(m.IsReady());
    for (int k = 0; k < 1500; ++k)
        m.AddFile("t/" + std::to_string(k) + "_text.txt", 1);
    for (int k = 0; k < 900; ++k)
        m.AddFile("l/" + std::to_string(k) + "_log.log", 1);
    const uint32_t report = m.RunSearch(m.AddCommand("Mixed", "*_*"));
    struct Browser {
        Fields filter;
        std::string count, listed;
    };
    const Browser browsers[] = {
        {{{"submit_mode", "0"}, {"filter_mode", "100"}, {"filters", "TXT"}}, "1500 Results", "of 1500:"},
        {{{"submit_mode", "0"}, {"filter_mode", "100"}, {"filters", "LOG"}}, "900 Results", "of 900:"}};
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (const Browser& browser : browsers)
        threads.emplace_back([&] {
            // A browser of its own: its session keeps its filter, and the post leads to the page.
            const std::string sid = web_test::WebTestSite::Login(m.Web());
            const std::string cookie = web_test::WebTestSite::Cookie(sid);
            const std::string own = "/view_report?sid=" + sid + "&rid=" + std::to_string(report);
            for (int round = 0; round < 12 && !wrong.load(); ++round) {
                const web_test::Answer posted =
                    web_test::WebTestSite::Send(m.Web(), own, cookie, &browser.filter);
                const std::string page =
                    web_test::WebTestSite::Send(m.Web(), "/" + posted.redirect, cookie).page;
                if (page.find(browser.count) == std::string::npos ||
                    page.find(browser.listed) == std::string::npos) {
                    ADD_FAILURE() << "expected " << browser.count << ", " << browser.listed;
                    wrong.store(true);
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

TEST(WebReportsThreads, EndingTheWebInterfaceStopsARunningExportAtOnce) {
    WebReportsSite m;
    ASSERT_TRUE(m.IsReady());
    for (int k = 0; k < 40000; ++k)
        m.AddFile("f/" + std::to_string(k / 500) + "/" + std::to_string(k) + ".txt", 1);
    const uint32_t report = m.RunSearch(m.AddCommand("Many", "*.txt"));
    // A PDF of many results takes a while to write; run whole, it leaves its file.
    const WebReportsSite::TaskState whole = m.WaitTask(m.Export(report, 6));
    ASSERT_EQ(whole.status, 1u);
    ASSERT_TRUE(std::filesystem::exists(ExportPath(m, whole)));
    std::filesystem::remove(ExportPath(m, whole));
    const uint32_t task = m.Export(report, 6);
    ASSERT_NE(task, kNoId);
    std::string file;
    const bool running = m.Web().WithWebTasks([&](ZOT_List<ZOT_WebTask*>& tasks) {
        for (auto* item = tasks.GetHead(); item; item = item->GetNext())
            if (item->GetId() == task) {
                file = static_cast<ZOT_WebTaskReport*>(item->GetData())->GetFileName();
                return item->GetData()->GetTaskStatus() == ZOT_WEB_TASK_RUNNING;
            }
        return false;
    });
    ASSERT_TRUE(running) << "the export ended before the web interface could be stopped";
    // Told by the outcome, not by a clock: the export ended by the stop, before its end, and left no file
    // behind. Without the stop the whole export runs first and keeps its file.
    ZOT_CaptureLogSink log;
    m.DropWeb();
    EXPECT_TRUE(log.Contains("ZOT_WebTaskReport::SaveReportFile: Cannot save report file.", 5))
        << "the export was not stopped";
    EXPECT_FALSE(std::filesystem::exists(m.Site().ReportsDir() + "/" + file));
}

} // namespace web_reports_threads_test
