#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "common/PamWrapperTest.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/log/ZOT_LogLineBudget.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_Logon.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"
#include "libtrov/protocol/ZOT_SearchPermissions.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/ScriptedTaskEngine.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/WebTestSite.h"

#include <pugixml.hpp>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

using web_test::Answer;
using web_test::WebTestSite;

namespace {

constexpr const char* kMissing = "Session ID is missing.";
constexpr const char* kInvalid = "Session ID is invalid.";
constexpr const char* kBadName = "Invalid HTTP Resource Name";

// The application with a probe route that shows what the router made of the query.
class ProbeWebSrv : public ZOT_SearchWebSrv {
public:
    using ZOT_SearchWebSrv::ZOT_SearchWebSrv;
    int Probe(tagZOT_HTTP_WEB_DATA* webData) {
        std::string text = "params:";
        for (uint32_t k = 0; k < webData->urlParams->GetTotalFieldCount(); ++k) {
            ZOT_Field* field = nullptr;
            if (webData->urlParams->GetFieldByIndex(k, &field))
                text +=
                    std::string(field->GetName()) + "=" + (field->GetValue() ? field->GetValue() : "") + ";";
        }
        webData->response->GetPage()->AddString("%s", text.c_str());
        return 1;
    }
    int AddProbe() {
        return AddWebCommand("probe", static_cast<ZOT_SearchWebHandler>(&ProbeWebSrv::Probe), 0);
    }
};

// Registers "help" before the table does.
class EarlyHelpWebSrv : public ZOT_SearchWebSrv {
public:
    using ZOT_SearchWebSrv::ZOT_SearchWebSrv;
    int Early() {
        return AddWebCommand("help", static_cast<ZOT_SearchWebHandler>(&ZOT_SearchWebSrv::NotAvailable), 1);
    }
};

// Feeds the server's message log while it lives, as the server program's log callback does.
class MessageLogFeed : public ZOT_LogSink {
public:
    explicit MessageLogFeed(ZOT_DebugLog* log) : m_log(log) { ZOT_AddLogSink(this); }
    ~MessageLogFeed() override { ZOT_RemoveLogSink(this); }
    MessageLogFeed(const MessageLogFeed&) = delete;
    MessageLogFeed& operator=(const MessageLogFeed&) = delete;
    void Write(uint32_t level, const char*, int, const char* text) override {
        m_log->AddMessage(level, text);
    }

    // Whether a message the log still holds contains text.
    bool Holds(const std::string& text) {
        ZOT_MutexLock lock(*m_log->GetMutex());
        for (auto* item = m_log->GetMessageList()->GetHead(); item; item = item->GetNext())
            if (std::string(item->GetData()->message).find(text) != std::string::npos) return true;
        return false;
    }

private:
    ZOT_DebugLog* m_log;
};

// A download writer that puts text in the file.
ZOT_WebDownloads::Writer WriteText(const std::string& text) {
    return [text](const std::string& path) {
        WebTestSite::Write(path, text);
        return 1;
    };
}

class WebCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_site.IsReady());
        m_web = m_site.Make<ProbeWebSrv>();
        ASSERT_EQ(m_web->InitWebCommands(), 1);
        ASSERT_EQ(m_web->AddProbe(), 1);
        WebTestSite::Write(m_site.ResourcesDir() + "/trovix.css", "body{}");
        WebTestSite::Write(m_site.ResourcesDir() + "/Style.CsS", "h1{}");
        WebTestSite::Write(m_site.ResourcesDir() + "/favicon.ico", std::string("\0\0\1\0icon", 8));
        WebTestSite::Write(m_site.ResourcesDir() + "/noext", "x");
        WebTestSite::Write(m_site.ResourcesDir() + "/pack.zip", "PK");
        ASSERT_FALSE(m_web->GetDownloadsDir().empty());
        WebTestSite::Write(m_site.ReportsDir() + "/r.qvr", "report");
        m_sid = WebTestSite::Login(*m_web);
        ASSERT_EQ(m_sid.size(), 32u);
    }
    Answer Get(const std::string& url, bool withCookie = true) {
        return WebTestSite::Send(*m_web, url, withCookie ? WebTestSite::Cookie(m_sid) : std::string());
    }

    WebTestSite m_site;
    std::unique_ptr<ProbeWebSrv> m_web;
    std::string m_sid;
};

} // namespace

// ---- The route table
// ------------------------------------------------------------------------------------------

TEST_F(WebCoreTest, RouterTable) {
    const std::string s = "?sid=" + m_sid;
    struct Row {
        std::string url;
        int result;
        std::string shows; // a text of the page ("" when none is expected)
        uint32_t status;   // the HTTP status set (0: the layer's own, 200 or 404 for result 0)
    };
    const std::vector<Row> table = {
        {"/", 1, "href='login'>Login</a>", 0},
        {"/STATUS" + s, 1, "id='commands_status'", 0},
        {"/status", 1, kMissing, 401},
        {"/status?sid=", 1, kMissing, 401},
        {"/status?sid=bad", 1, kInvalid, 401},
        {"/status?sid=" + std::string(32, 'a'), 1, kInvalid, 401},
        {"/" + std::string(260, 'x'), 0, "", 0},
        // A mistyped route: the frame, and a way back home (in session) or to the start.
        {"/no_such_route" + s, 1, "Page not found - no_such_route", 404},
        {"/no_such_route", 1, "href='/'>Back</a>", 404},
        {"?sid=x", 1, "Invalid HTTP Request", 400},
        {"//" + s, 1, "Invalid HTTP Request", 400},
        {"/login", 1, "name='username'", 0},
        {"/wtask_status" + s, 0, "", 0},
        {"/resources/..", 1, kBadName, 404},
        {"/resources/..%2Fetc%2Fpasswd", 1, kBadName, 404},
        {"/resources/a\\b.css", 1, kBadName, 404},
        {"/resources/", 1, kBadName, 404},
        {"/resources/missing.css", 1, "Resource does not exist", 404},
        {"/resources/log.TXT", 1, kMissing, 401},
        {"/resources/log.TXT?sid=" + std::string(32, '0'), 1, kInvalid, 401},
        {"/reports/r.qvr", 1, kMissing, 401},
        {"/reports/..%2f..%2fr.qvr" + s, 1, kBadName, 404},
        {"/reports/passwd" + s, 1, kBadName, 404},
        {"/reports/gone.qvr" + s, 1, "Report file does not exist", 404},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.url);
        Answer a = Get(row.url);
        EXPECT_EQ(a.result, row.result);
        EXPECT_EQ(a.status, row.status);
        if (!row.shows.empty()) {
            EXPECT_NE(a.page.find(row.shows), std::string::npos) << a.page;
        }
        if (row.result == 0) {
            EXPECT_TRUE(a.page.empty()) << a.page;
        }
    }
    // The read-only page and the session messages show no menu.
    EXPECT_EQ(Get("/").page.find("header_menu"), std::string::npos);
    EXPECT_EQ(Get("/status").page.find("header_menu"), std::string::npos);
    EXPECT_NE(Get("/status" + s).page.find("header_menu"), std::string::npos);
    EXPECT_NE(Get("/no_such_route" + s).page.find("header_menu"), std::string::npos);
    EXPECT_NE(Get("/no_such_route" + s).page.find("href='/status" + s + "'>Back</a>"), std::string::npos);
    EXPECT_EQ(Get("/no_such_route").page.find("header_menu"), std::string::npos);
    // Under a deeper address, and a known page under one, the 404 keeps its style and its links lead
    // somewhere: every link, resource and form of the page is from the root.
    const std::regex reference("(?:href|src|action)='([^']*)'");
    for (const std::string& url :
         {"/a/b/c" + s, "/status/extra" + s, "/status/" + s, std::string("/a/b/c")}) {
        SCOPED_TRACE(url);
        const Answer a = Get(url);
        EXPECT_EQ(a.status, 404u);
        EXPECT_NE(a.page.find("Page not found - " + url.substr(1, url.find('?') - 1)), std::string::npos)
            << a.page;
        EXPECT_NE(a.page.find("href='/resources/trovix.css'"), std::string::npos) << a.page;
        int links = 0;
        for (auto m = std::sregex_iterator(a.page.begin(), a.page.end(), reference);
             m != std::sregex_iterator(); ++m, ++links)
            EXPECT_EQ((*m)[1].str().rfind('/', 0), 0u) << (*m)[1].str();
        EXPECT_GE(links, 3);
    }
    // 260 characters still reach the router.
    EXPECT_EQ(Get("/" + std::string(259, 'x')).status, 404u);
    EXPECT_EQ(Get("/status?sid=" + m_sid + "&pad=" + std::string(260 - 21 - 32 - 5, 'p')).result, 1);
}

TEST_F(WebCoreTest, MessagePagesLeadBackWithinTheSession) {
    const std::string s = "?sid=" + m_sid;
    const std::string amp = "&amp;";
    struct Row {
        std::string url;
        bool post;
        std::string back; // the Back button's link, as the markup carries it
    };
    const std::vector<Row> table = {
        // A refused form: back to the form.
        {"/add_command" + s, true, "add_command" + s},
        {"/edit_command_options" + s + "&cid=7", true, "edit_command_options" + s + amp + "cid=7"},
        // A page reached from another: back to that one.
        {"/view_report" + s + "&rid=999", false, "view_reports" + s + amp + "rm=0"},
        {"/search_result" + s + "&rid=5&rm=1&result=0", false,
         "view_report" + s + amp + "rid=5" + amp + "rm=1"},
        // A command with no copy under edit: its edit page starts one.
        {"/edit_command_rule" + s + "&cid=7&pid=0", false,
         "edit_command" + s + amp + "cid=7" + amp + "mode=0"},
        {"/add_command_action" + s + "&cid=7", false, "edit_command" + s + amp + "cid=7" + amp + "mode=0"},
        {"/edit_command_options" + s + "&cid=7", false, "edit_command" + s + amp + "cid=7" + amp + "mode=0"},
        {"/start_command" + s + "&cid=7", false, "command" + s + amp + "cid=7"},
        {"/command" + s + "&cid=7", false, "status" + s},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.url);
        const std::vector<std::pair<std::string, std::string>> none;
        Answer a = WebTestSite::Send(*m_web, row.url, WebTestSite::Cookie(m_sid), row.post ? &none : nullptr);
        EXPECT_NE(a.page.find("<a class='button' href='" + row.back + "'>Back</a>"), std::string::npos)
            << a.page;
        EXPECT_EQ(a.page.find("href='/'>Back"), std::string::npos);
    }
    // Without a session: the login.
    const Answer ended =
        WebTestSite::Send(*m_web, "/about?sid=" + std::string(32, 'a'), WebTestSite::Cookie(m_sid));
    EXPECT_NE(ended.page.find("<a class='button' href='/login'>Login</a>"), std::string::npos) << ended.page;
}

// An error page says what went wrong in the user's words: no name of the code that found it, and an
// address value as it was typed, not as the browser encoded it.
TEST_F(WebCoreTest, ErrorPagesSayNoInternalNamesAndDecodeTheAddress) {
    struct Case {
        std::string url;
        std::string said;
    };
    const Case cases[] = {
        {"/search_result?sid=" + m_sid + "&rid=%2B7&result=0", "Invalid Report ID - &quot;+7&quot;"},
        {"/search_result?sid=" + m_sid + "&result=0", "Report ID is missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Answer a = Get(c.url);
        EXPECT_NE(a.page.find("<p>" + c.said), std::string::npos) << a.page;
        EXPECT_EQ(a.page.find("::"), std::string::npos) << a.page;
        EXPECT_EQ(a.page.find("%2B"), std::string::npos) << a.page;
    }
}

TEST_F(WebCoreTest, MessagePagesAreTitledWithWhatTheySay) {
    std::smatch m;
    const std::string help = Get("/help?sid=" + m_sid).page;
    ASSERT_TRUE(std::regex_search(help, m, std::regex("name='token' value='([0-9a-f]{64})'")));
    const std::vector<std::pair<std::string, std::string>> emptyName = {{"token", m[1]},
                                                                        {"command_name", ""}};
    struct Row {
        std::string url;
        const std::vector<std::pair<std::string, std::string>>* fields;
        std::string title; // the title's beginning, up to the preset's " - "
    };
    const std::vector<Row> table = {
        {"/command?sid=" + m_sid + "&cid=7", nullptr, "<title>Error: Invalid command ID - 7 - "},
        {"/add_command?sid=" + m_sid, &emptyName, "<title>Warning: Please, enter a unique command name. - "},
        // A message of several lines: its first line.
        {"/status?sid=" + std::string(32, 'a'), nullptr, "<title>Error: Session ID is invalid. - "},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.url);
        Answer a = WebTestSite::Send(*m_web, row.url, WebTestSite::Cookie(m_sid), row.fields);
        EXPECT_NE(a.page.find(row.title), std::string::npos) << a.page.substr(0, 300);
    }
    // A page that opens with a title of its own keeps it.
    EXPECT_NE(Get("/add_command?sid=" + m_sid).page.find("<title>Add File Search Command</title>"),
              std::string::npos);
}

TEST_F(WebCoreTest, QueryPairsWithoutNameOrValueAreDroppedAndAValueEndsAtTheNextEquals) {
    EXPECT_NE(Get("/probe?a=1&&=2&b=&c=3=4").page.find("params:a=1;c=3;"), std::string::npos);
    // A value is read as it was typed (%41 is "A"; one that does not decode stays as it came), a name or
    // value is cut at 259 characters, and a lookup finds the first.
    const std::string long_value(300, 'v');
    EXPECT_NE(Get("/probe?x=%41&x=2&y=" + long_value.substr(0, 200)).page.find("params:x=A;x=2;y="),
              std::string::npos);
    EXPECT_NE(Get("/probe?x=%4&y=%00").page.find("params:x=%4;y=%00;"), std::string::npos);
}

// A session that 64 later logins pushed out is told so, not that it was idle or logged out.
TEST_F(WebCoreTest, ASessionEndedForANewOneSaysTooManySessionsWereOpen) {
    for (uint32_t k = 0; k < ZOT_WebSessions::MAX_SESSIONS; ++k) {
        char other[64];
        ASSERT_EQ(m_web->GetSessions()->BuildSessionId(other, sizeof(other)), 1);
    }
    const Answer ended = Get("/resources/log.TXT?sid=" + m_sid);
    EXPECT_EQ(ended.status, 401u);
    EXPECT_NE(ended.page.find("too many sessions were open (at most 64, 16 of one account)"), std::string::npos)
        << ended.page;
    EXPECT_EQ(ended.page.find("idle too long"), std::string::npos) << ended.page;
}

// The web files are found as the plug-ins are: a folder configured in place of the default, else the one
// installed beside the program, else the default folder; the source tree only for a program that runs from
// the build's own program folder, never for one installed elsewhere (whoever may write a checkout would
// otherwise supply the pages' script). Another copy in the default folder (an older installation's) does
// not win over the program's own: before, it served its old style sheet and the program's pages lost theirs.
TEST(WebResourcesDir, FoundBesideTheProgramAndNeverInTheSourceTreeOnceInstalled) {
    TempDir root;
    auto holding = [&](const std::string& folder) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/trovix.css") << "body{}";
        return folder;
    };
    const std::string configured = holding(root / "etc/httpd/resources");
    const std::string prefix = root / "opt/trovix";
    const std::string installed = holding(prefix + "/share/trovix/httpd/resources");
    const std::string source = holding(root / "src/trovsrs/web/resources");
    const std::string build = root / "build/bin";
    std::filesystem::create_directories(build);
    const std::string missing = root / "usr/share/trovix/httpd/resources";
    const std::string bare = root / "bare";
    const std::string builtIn = holding(root / "default/httpd/resources");
    const struct {
        const char* what;
        std::string configured, prefix, exeDir;
        std::string found;
    } cases[] = {
        {"configured", configured, prefix, prefix + "/sbin", configured},
        {"installed under another prefix", missing, prefix, prefix + "/sbin", installed},
        {"installed where nothing is", missing, bare, bare + "/sbin", ""},
        {"run from the build tree", missing, root / "build", build, source},
        {"installed, the build tree still there", missing, bare, bare + "/sbin", ""},
        {"the default folder holds another copy", builtIn, prefix, prefix + "/sbin", installed},
        {"only the default folder holds them", builtIn, bare, bare + "/sbin", builtIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZOT_SearchWebSrv::FindResourcesDir(c.configured, builtIn, c.prefix, c.exeDir, build.c_str(),
                                                     source.c_str()),
                  c.found);
    }
}

TEST_F(WebCoreTest, StaticFiles) {
    const std::string s = "?sid=" + m_sid;
    Answer css = Get("/resources/Style.CsS", false);
    EXPECT_EQ(css.result, 1);
    EXPECT_EQ(css.bodyKind, ZOT_HTTP_BODY_DATA);
    EXPECT_EQ(css.contentType, "text/css");
    EXPECT_EQ(css.body, "h1{}");
    // Only the first segment names the file.
    EXPECT_EQ(Get("/resources/trovix.css/more/parts", false).body, "body{}");
    Answer icon = Get("/favicon.ico", false);
    EXPECT_EQ(icon.result, 1);
    EXPECT_EQ(icon.body, std::string("\0\0\1\0icon", 8));
    Answer zip = Get("/resources/pack.zip", false);
    EXPECT_EQ(zip.bodyKind, ZOT_HTTP_BODY_FILE);
    EXPECT_EQ(zip.filePath, m_site.ResourcesDir() + "/pack.zip");
    {
        ZOT_CaptureLogSink log;
        EXPECT_EQ(Get("/resources/noext", false).result, 0);
        EXPECT_TRUE(log.Contains("Unknown HTTP resource file - noext", 5));
    }
    // A generated download: only within the session (link and cookie), as an attachment under the name
    // it was made as, from the private folder. A file put there by other means is never served.
    std::string served;
    ASSERT_EQ(m_web->GetDownloads()->Add(m_sid, 0, "log.TXT", WriteText("log line\n"), &served), 1);
    Answer txt = Get("/resources/" + served + s);
    EXPECT_EQ(txt.body, "log line\n");
    EXPECT_EQ(txt.contentType, "application/octet-stream");
    EXPECT_EQ(txt.disposition, "attachment; filename=\"log.TXT\"");
    WebTestSite::Write(m_web->GetDownloadsDir() + "/planted.txt", "planted\n");
    EXPECT_EQ(Get("/resources/planted.txt" + s).status, 404u);
    // Without the cookie the session cannot be checked, and the page says that, not that it ended.
    const Answer noCookie = Get("/resources/" + served + s, false);
    EXPECT_EQ(noCookie.status, 401u);
    EXPECT_NE(noCookie.page.find(kInvalid), std::string::npos) << noCookie.page;
    EXPECT_NE(noCookie.page.find("The session cookie is missing"), std::string::npos) << noCookie.page;
    EXPECT_EQ(noCookie.page.find("idle too long"), std::string::npos) << noCookie.page;
    // A report: only one the store holds, within the session, as a sandboxed attachment. A file of the
    // folder that the store did not make is not handed out.
    EXPECT_EQ(Get("/reports/r.qvr" + s).status, 404u);
    ASSERT_EQ(m_site.Controller().GetReportManager()->Init(), 1);
    ZOT_SearchReport stored(m_site.Controller().GetProductConfig(), m_site.Controller().GetUserConfig(), nullptr);
    uint32_t id = 0;
    ASSERT_EQ(m_site.Controller().GetReportManager()->AddReportEx(ZOT_REPORTS_MODE_FILES, &stored, &id), 1);
    char file[4096] = "";
    ASSERT_EQ(m_site.Controller().GetReportManager()->BuildReportFileName(id, file, sizeof(file)), 1);
    const std::string name = std::filesystem::path(file).filename();
    Answer report = Get("/reports/" + name + s);
    EXPECT_EQ(report.bodyKind, ZOT_HTTP_BODY_FILE);
    EXPECT_EQ(report.filePath, file);
    EXPECT_EQ(report.disposition, "attachment; filename=\"" + name + "\"");
    EXPECT_NE(std::find(report.headers.begin(), report.headers.end(),
                        std::make_pair(std::string("Content-Security-Policy"), std::string("sandbox"))),
              report.headers.end());
}

// A session's download goes with the session, however it ends, and a new start finds none of the files
// an earlier run made.
TEST(WebCoreDownloads, ASessionsDownloadsGoWhenItEnds) {
    WebTestSite site;
    ASSERT_TRUE(site.IsReady());
    std::atomic<uint64_t> now{ZOT_GetAbsTime()};
    auto web = site.Make([&] { return now.load(); });
    ASSERT_EQ(web->InitWebCommands(), 1);
    const std::string folder = web->GetDownloadsDir();
    const auto logout = [&](const std::string& sid) {
        const std::string page = WebTestSite::Send(*web, "/logout?sid=" + sid, WebTestSite::Cookie(sid)).page;
        const size_t at = page.find("name='token' value='");
        const std::vector<std::pair<std::string, std::string>> token = {{"token", page.substr(at + 20, 64)}};
        WebTestSite::Send(*web, "/logout?sid=" + sid, WebTestSite::Cookie(sid), &token);
    };
    struct Case {
        const char* how;
        std::function<void(const std::string& sid)> end;
    } cases[] = {
        {"logout", logout},
        {"idle",
         [&](const std::string&) {
             now += (ZOT_WebSessions::IDLE_SECONDS + 1) * ZOT_ABS_TIME_PER_SECOND;
             web->GetDownloads()->DropEnded();
         }},
        {"all sessions ended", [&](const std::string&) { web->ClearSessions(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string sid = WebTestSite::Login(*web);
        const std::string other = WebTestSite::Login(*web);
        std::string mine, theirs;
        ASSERT_EQ(web->GetDownloads()->Add(sid, 0, "a.txt", WriteText("mine"), &mine), 1);
        ASSERT_EQ(web->GetDownloads()->Add(other, 0, "a.txt", WriteText("theirs"), &theirs), 1);
        EXPECT_NE(mine, theirs);
        // The same account's other session is another owner.
        EXPECT_EQ(WebTestSite::Send(*web, "/resources/" + mine + "?sid=" + other, WebTestSite::Cookie(other))
                      .status,
                  404u);
        c.end(sid);
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + mine));
        EXPECT_EQ(std::filesystem::exists(folder + "/" + theirs), std::string(c.how) == "logout");
        web->ClearSessions();
        EXPECT_EQ(web->GetDownloads()->GetCount(), 0u);
    }
    // What a killed run left (its sessions are gone) is removed at the next start; other files stay.
    WebTestSite::Write(folder + "/trovsrs_backup_20260101-00112233445566778899aabbccddeeff.qvk", "old");
    WebTestSite::Write(folder + "/trovsrs_message_log.txt", "old");
    WebTestSite::Write(folder + "/notes.md", "kept");
    auto again = site.Make();
    ASSERT_EQ(again->InitWebCommands(), 1);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"notes.md"});
}

TEST_F(WebCoreTest, ASentinelBesideTheFoldersIsNeverOpened) {
    // One beside the static folder, one beside the reports folder, and links to them inside both.
    const std::string beside = m_site.Dir() / "httpd/sentinel.css";
    const std::string besideReports = m_site.ReportsDir() + "/../sentinel.qvr";
    WebTestSite::Write(beside, "secret");
    WebTestSite::Write(besideReports, "secret");
    ASSERT_EQ(symlink(beside.c_str(), (m_site.ResourcesDir() + "/link.css").c_str()), 0);
    ASSERT_EQ(symlink(besideReports.c_str(), (m_site.ReportsDir() + "/link.qvr").c_str()), 0);
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, beside.c_str(), IN_OPEN | IN_ACCESS), 0);
    ASSERT_GE(inotify_add_watch(fd, besideReports.c_str(), IN_OPEN | IN_ACCESS), 0);
    const std::string s = "?sid=" + m_sid;
    for (const std::string& url : std::vector<std::string>{
             "/resources/../sentinel.css", "/resources/..", "/resources/link.css", "/resources/sentinel.css",
             "/resources/..\\sentinel.css", "/favicon.ico/../../sentinel.css", "/reports/../sentinel.qvr" + s,
             "/reports/link.qvr" + s, "/reports/..\\sentinel.qvr" + s, "/resources/%2e%2e%2fsentinel.css"}) {
        SCOPED_TRACE(url);
        Answer a = Get(url);
        EXPECT_EQ(a.body.find("secret"), std::string::npos);
        EXPECT_EQ(a.bodyKind == ZOT_HTTP_BODY_FILE, false);
    }
    char events[4096];
    const ssize_t n = read(fd, events, sizeof(events));
    EXPECT_EQ(n, -1) << "a sentinel was opened";
    EXPECT_EQ(errno, EAGAIN);
    close(fd);
}

TEST_F(WebCoreTest, ADuplicateRegistrationFailsInitWebCommands) {
    EXPECT_EQ(m_web->AddProbe(), 0);
    EXPECT_EQ(m_web->GetWebCommands().size(), ZOT_SearchWebSrv::ROUTE_COUNT + 2);

    ZOT_CaptureLogSink log;
    auto early = m_site.Make<EarlyHelpWebSrv>();
    ASSERT_EQ(early->Early(), 1);
    EXPECT_EQ(early->InitWebCommands(), 0);
    EXPECT_TRUE(log.Contains("Duplicate command name - help", 5));
    // The routes before "help" (the 64th) stay.
    EXPECT_EQ(early->GetWebCommands().size(), 1u + 63u);
}

TEST_F(WebCoreTest, TheTableHoldsTheRoutesInOrderAndOnlyLoginGoesWithoutSession) {
    const auto& commands = m_web->GetWebCommands();
    ASSERT_EQ(commands.size(), ZOT_SearchWebSrv::ROUTE_COUNT + 2);
    EXPECT_STREQ(commands[0]->name, "status");
    EXPECT_STREQ(commands[5]->name, "login");
    EXPECT_STREQ(commands[66]->name, "wtask_status");
    EXPECT_STREQ(commands[67]->name, "logout");
    for (const auto& c : commands)
        EXPECT_EQ(c->sessionRequired,
                  strcmp(c->name, "login") == 0 || strcmp(c->name, "probe") == 0 ? 0u : 1u)
            << c->name;
}

// Walks the permission table itself: every route the server registers has its row, no row lacks a right,
// a route that needs a session refuses a request without one, and for every bit a row needs, an account
// holding every other right is refused it by name (a row with a form value is asked with that value).
TEST(WebPermissionTable, EveryRouteRefusesAnAccountLackingOneBitOfItsRight) {
    WebTestSite site;
    ASSERT_TRUE(site.IsReady());
    const uint64_t now = ZOT_GetAbsTime();
    auto web = site.Make([now] { return now; }); // no account check falls due during the walk
    ASSERT_EQ(web->InitWebCommands(), 1);
    WebTestSite::Write(site.ReportsDir() + "/r.qvr", "report");
    for (const auto& command : web->GetWebCommands()) {
        const tagZOT_WEB_GATE* gate = ZOT_FindWebGate(command->name);
        ASSERT_NE(gate, nullptr) << command->name;
        EXPECT_EQ(command->sessionRequired, gate->session) << command->name;
        EXPECT_EQ(command->permissions, gate->permission) << command->name;
    }
    ZOT_SearchConfigUser* config = site.Controller().GetUserConfig();
    {
        ZOT_MutexLock owner(*config->GetMutex());
        config->SetEnableOsLogon(1);
        uint32_t error = 0;
        ASSERT_EQ(config->SaveConfig(&error), 1);
    }
    std::map<uint32_t, std::string> sessions; // the session of an account lacking the bit
    const auto sessionLacking = [&](uint32_t bit) {
        std::string& sid = sessions[bit];
        if (!sid.empty()) return sid;
        const std::string name = "lacks" + std::to_string(bit);
        {
            ZOT_MutexLock owner(*config->GetMutex());
            auto user = std::make_unique<ZOT_QelUser>();
            user->SetUserName(name.c_str());
            user->SetPassword("not used here");
            user->SetPermissions(~bit);
            EXPECT_TRUE(config->GetUserList()->AddUser(user.get()));
            user.release();
            uint32_t error = 0;
            EXPECT_EQ(config->SaveConfig(&error), 1);
        }
        ZOT_WebSessions::Account account;
        snprintf(account.name, sizeof(account.name), "%s", name.c_str());
        char token[64] = "";
        EXPECT_EQ(web->GetSessions()->BuildSessionId(token, sizeof(token), account), 1);
        return sid = token;
    };
    for (const tagZOT_WEB_GATE& gate : g_zotWebGates) {
        const std::string what =
            std::string(gate.route) + (gate.field ? std::string(" with ") + gate.field : "");
        SCOPED_TRACE(what);
        EXPECT_NE(gate.permission, ZOT_GATE_UNNAMED);
        if (!gate.session) {
            EXPECT_EQ(gate.permission, ZOT_GATE_LOGIN);
            continue;
        }
        const std::string path =
            "/" + std::string(gate.route) + (strcmp(gate.route, "reports") == 0 ? "/r.qvr" : "");
        const std::vector<std::pair<std::string, std::string>> form = {
            {gate.field ? gate.field : "token", gate.value ? gate.value : "x"}};
        const Answer anonymous = WebTestSite::Send(*web, path, {}, gate.field ? &form : nullptr);
        EXPECT_EQ(anonymous.status, 401u) << anonymous.page;
        for (uint32_t bit = 1; bit && bit != ZOT_GATE_UNNAMED; bit <<= 1) {
            if (!(gate.permission & bit)) continue;
            const std::string sid = sessionLacking(bit);
            const Answer a = WebTestSite::Send(*web, path + "?sid=" + sid, WebTestSite::Cookie(sid),
                                               gate.field ? &form : nullptr);
            EXPECT_EQ(a.status, 403u) << "without " << QEL_GetUserPermissionName(bit) << ":\n" << a.page;
            EXPECT_NE(a.page.find(std::string("Permission to &#39;") + QEL_GetUserPermissionName(bit) +
                                  "&#39; has been denied."),
                      std::string::npos)
                << a.page;
        }
    }
    // What a road makes needs what making it needs on the control port: a quick search makes a command over
    // the folders it names (an add, then a save of its folders), a save into the database stores a report.
    const struct {
        const char* path;
        const char* field;
        const char* value;
        uint32_t bit;
    } roads[] = {
        {"/search", "search_locations_value", "/tmp",
         g_zotSearchGates[ZOT_SEARCH_OP_SetCommandObj].permission},
        {"/search", "search_locations_value", "/tmp", g_zotSearchGates[ZOT_SEARCH_OP_AddCommand].permission},
        {"/save_report", "report_format", "4", g_zotSearchGates[ZOT_SEARCH_OP_AddReportObj].permission},
    };
    const auto commands = [&] {
        ZOT_MutexLock owner(*config->GetMutex());
        return config->GetCommandList()->Count();
    };
    const uint32_t before = commands();
    for (const auto& road : roads) {
        SCOPED_TRACE(std::string(road.path) + " without " + QEL_GetUserPermissionName(road.bit));
        const std::string sid = sessionLacking(road.bit);
        const std::vector<std::pair<std::string, std::string>> form = {{road.field, road.value}};
        const Answer a = WebTestSite::Send(*web, road.path + std::string("?sid=") + sid + "&rid=1",
                                           WebTestSite::Cookie(sid), &form);
        EXPECT_EQ(a.status, 403u) << a.page;
        EXPECT_NE(a.page.find(std::string("Permission to &#39;") + QEL_GetUserPermissionName(road.bit) +
                              "&#39; has been denied."),
                  std::string::npos)
            << a.page;
    }
    EXPECT_EQ(commands(), before);
}

// ---- The frame
// ----------------------------------------------------------------------------------------------------

TEST_F(WebCoreTest, TheMenuCountsTheLoggedErrors) {
    ZOT_DebugLog* messages = m_site.Controller().GetMessageLog();
    const std::string url = "/help?sid=" + m_sid;
    const std::vector<std::pair<uint32_t, std::string>> table = {
        {0, ""}, {1, ">1 Error</a>"}, {3, ">3 Errors</a>"}};
    for (const auto& [count, text] : table) {
        messages->SetErrorCount(count);
        const std::string page = Get(url).page;
        if (text.empty()) {
            EXPECT_EQ(page.find("menu_errors"), std::string::npos) << page;
        } else {
            EXPECT_NE(page.find(text), std::string::npos) << page;
        }
    }
    messages->SetErrorCount(0);
}

TEST_F(WebCoreTest, AnXmlReplyWithAHostileNameParsesAndGivesTheNameBack) {
    const std::string name = "<img src=x onerror=alert(1)>'\"&";
    ZOT_HttpRequest request;
    ZOT_HttpResponse response;
    tagZOT_HTTP_WEB_DATA webData;
    webData.request = &request;
    webData.response = &response;
    ASSERT_EQ(m_web->SetXmlReply(&webData, "commands",
                                 "<command name=\"" + ZOT_EscapeXml(name) + "\">" + ZOT_EscapeXml(name) +
                                     "</command>"),
              1);
    EXPECT_EQ(response.GetXmlReply(), 1u);
    EXPECT_STREQ(response.GetData()->GetContentType(), "text/xml");
    pugi::xml_document doc;
    const std::string& body = response.GetData()->GetBody();
    ASSERT_TRUE(doc.load_buffer(body.data(), body.size())) << body;
    pugi::xml_node root = doc.child("commands");
    EXPECT_TRUE(
        std::regex_match(root.attribute("stime").value(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << root.attribute("stime").value();
    EXPECT_EQ(std::string(root.child("command").attribute("name").value()), name);
    EXPECT_EQ(std::string(root.child("command").text().get()), name);
}

TEST_F(WebCoreTest, ACommandWithoutTaskOrReportIsIdle) {
    ZOT_SearchCommand command;
    tagZOT_WEB_COMMAND_STATUS status;
    ASSERT_EQ(m_web->GetCommandStatus(&command, &status), 1);
    EXPECT_EQ(status.status, 10u);
    EXPECT_EQ(status.taskId, 0xFFFFFFFFu);
    EXPECT_STREQ(status.icon, "resources/idle_16px.png");
    EXPECT_STREQ(status.statusText, "Idle");
    EXPECT_EQ(status.results, 0u);
    const std::vector<std::pair<uint32_t, const char*>> icons = {
        {0, "error_16px.png"},   {24, "error_16px.png"},   {1, "ready_16px.png"},    {10, "idle_16px.png"},
        {11, "active_16px.gif"}, {14, "pending_16px.png"}, {17, "warning_16px.png"}, {22, "warning_16px.png"},
        {12, "ask_16px.png"},    {23, "ask_16px.png"}};
    for (const auto& [code, icon] : icons)
        EXPECT_EQ(std::string(ZOT_SearchWebSrv::GetStatusIcon(code)), std::string("resources/") + icon)
            << code;
}

TEST_F(WebCoreTest, TaskRequestsTakeTheirOwnRecordAndAlwaysHandItBack) {
    ZOT_SearchTaskManager* manager = m_site.Controller().GetTaskManager();
    ScriptBoard board;
    ASSERT_EQ(m_site.Controller().GetReportManager()->Init(), 1);
    manager->SetEngineFactory(board.Factory());
    ASSERT_EQ(manager->Start(), 1);
    ZOT_SearchConfigUser* user = m_site.Controller().GetUserConfig();
    uint32_t id = 0xFFFFFFFF;
    {
        ZOT_MutexLock lock(*user->GetMutex());
        ASSERT_EQ(user->GetCommandList()->AddCommand("Docs", &id), 1);
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(user->GetCommandList()->GetCommand(id, &command), 1);
        command->AddInputDir("/data");
    }
    uint32_t taskId = 0xFFFFFFFF;
    EXPECT_EQ(m_web->RunTaskRequest(ZOT_TASK_CMD_START, id, 1, 60000, &taskId), 1);
    EXPECT_NE(taskId, 0xFFFFFFFFu);
    {
        ZOT_MutexLock lock(*user->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(user->GetCommandList()->GetCommand(id, &command), 1);
        tagZOT_WEB_COMMAND_STATUS status;
        ASSERT_EQ(m_web->GetCommandStatus(command, &status), 1);
        EXPECT_EQ(status.taskId, taskId);
        EXPECT_EQ(status.status, 11u);
        EXPECT_EQ(status.active, 1u);
        EXPECT_STREQ(status.icon, "resources/active_16px.gif");
        EXPECT_STREQ(status.statusText, "Running");
    }
    // A task that does not exist: answered with failure; a stop of the running one succeeds.
    EXPECT_EQ(m_web->RunTaskRequest(ZOT_TASK_CMD_STOP, taskId + 1000, 0, 60000, nullptr), 0);
    EXPECT_EQ(m_web->RunTaskRequest(ZOT_TASK_CMD_STOP, taskId, 0, 60000, nullptr), 1);
    // The task goes before the board its engine reports to.
    EXPECT_EQ(m_web->RunTaskRequest(ZOT_TASK_CMD_DELETE, taskId, 0, 60000, nullptr), 1);
    EXPECT_TRUE(test_wait::WaitFor([&] { return manager->GetRequestRecordCount() == 0; }))
        << manager->GetRequestRecordCount() << " request records were not handed back";
    manager->Stop();
}

// ---- Login and logout
// ----------------------------------------------------------------------------------------------

TEST_F(WebCoreTest, LoginTexts) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const std::vector<std::pair<Fields, std::string>> table = {
        {{{"password", "x"}}, "User name is missing."},
        {{{"username", ""}, {"password", "x"}}, "User name is missing."},
        {{{"username", "admin"}}, "Password is missing."},
        {{{"username", "admin"}, {"password", ""}}, "Password is missing."},
        {{{"username", "admin"}, {"password", "wrong"}},
         "The specified user name and/or password is incorrect. Only the server account can log in here"},
        {{{"username", "Admin"}, {"password", WebTestSite::kPassword}},
         "The specified user name and/or password is incorrect. Only the server account can log in here"},
    };
    const uint32_t before = m_web->GetSessions()->GetCount();
    for (const auto& [fields, text] : table) {
        Answer a = WebTestSite::Send(*m_web, "/login", {}, &fields, "10.0.0.9");
        EXPECT_NE(a.page.find(text), std::string::npos) << a.page;
        EXPECT_TRUE(a.cookies.empty());
    }
    EXPECT_EQ(m_web->GetSessions()->GetCount(), before);
    // The login sets the cookie and lands on the status page with 32 hex digits.
    const std::vector<std::pair<std::string, std::string>> good = {{"username", "admin"},
                                                                   {"password", WebTestSite::kPassword}};
    Answer ok = WebTestSite::Send(*m_web, "/login", {}, &good);
    EXPECT_TRUE(std::regex_match(ok.redirect, std::regex("status\\?sid=[0-9a-f]{32}"))) << ok.redirect;
    ASSERT_EQ(ok.cookies.size(), 1u);
    EXPECT_EQ(ok.cookies[0].first, ZOT_SearchWebSrv::SESSION_COOKIE);
    EXPECT_EQ("status?sid=" + ok.cookies[0].second, ok.redirect);
}

TEST_F(WebCoreTest, TheWellKnownPasswordIsNeverAccepted) {
    {
        ZOT_SearchConfigUser* config = m_site.Controller().GetUserConfig();
        ZOT_MutexLock owner(*config->GetMutex());
        config->SetServerPassword(QEL_DEFAULT_LOGIN_PASSWORD);
    }
    EXPECT_EQ(WebTestSite::Login(*m_web, WebTestSite::kUser, QEL_DEFAULT_LOGIN_PASSWORD), "");
}

TEST_F(WebCoreTest, FailedLoginsAreLoggedWithoutThePasswordAndFiveLockTheAddressOut) {
    ZOT_CaptureLogSink log;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(WebTestSite::Login(*m_web, "mallory\x01", "hunter2-guess"), "");
    EXPECT_TRUE(log.Contains("failed web login of user \"mallory?\" from 127.0.0.1", 4));
    for (const auto& entry : log.GetEntries())
        EXPECT_EQ(std::string(entry.text).find("hunter2"), std::string::npos) << entry.text;
    // Locked out: even the right password is not looked at.
    const std::vector<std::pair<std::string, std::string>> good = {{"username", "admin"},
                                                                   {"password", WebTestSite::kPassword}};
    Answer a = WebTestSite::Send(*m_web, "/login", {}, &good);
    EXPECT_EQ(a.status, 429u);
    EXPECT_TRUE(a.redirect.empty());
    // Another address of the machine is the same source; another host is not locked.
    EXPECT_EQ(WebTestSite::Send(*m_web, "/login", {}, &good, "127.0.0.2").status, 429u);
    EXPECT_EQ(WebTestSite::Send(*m_web, "/login", {}, &good, "192.0.2.7").redirect.size(), 11u + 32u);
}

// Failed logins from many addresses, one each, write no more lines than the budget of all sources allows;
// one summary counts the rest and their sources, and a failed login from before stays in the server's
// message log.
TEST_F(WebCoreTest, FailedLoginsFromManyAddressesKeepTheMessageLogReadable) {
    constexpr int kSources = 600;
    MessageLogFeed messages(m_site.Controller().GetMessageLog());
    ZOT_CaptureLogSink log;
    const auto wrong = [](const std::string& user) {
        return std::vector<std::pair<std::string, std::string>>{{"username", user}, {"password", "guess"}};
    };
    const auto earlier = wrong("earlier");
    WebTestSite::Send(*m_web, "/login", {}, &earlier, "192.0.2.1");
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kSources; ++k) {
        const auto fields = wrong("guess-" + std::to_string(k));
        const std::string peer = "10.1." + std::to_string(k / 250) + "." + std::to_string(1 + k % 250);
        WebTestSite::Send(*m_web, "/login", {}, &fields, peer.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_site.Controller().GetLoginThrottle()->LogLeftOutLines(true);
    uint64_t written = 0, leftOut = 0, summaries = 0;
    const std::regex summary(
        R"((\d+) lines about failed logins were left out, from (\d+) sources or more \(the )"
        R"(most, 1, from 10\.1\.\d+\.\d+\))");
    for (const auto& entry : log.GetEntries()) {
        written += entry.text.find("failed web login of user \"guess-") != std::string::npos;
        std::smatch match;
        if (!std::regex_search(entry.text, match, summary)) continue;
        ++summaries;
        leftOut += std::stoull(match[1].str());
        EXPECT_EQ(match[1].str(), match[2].str()) << "one each";
    }
    EXPECT_LE(written, ZOT_LogLineBudget::BURST + seconds * ZOT_LogLineBudget::LINES_PER_SECOND) << seconds;
    EXPECT_EQ(summaries, 1u);
    EXPECT_EQ(written + leftOut, uint64_t{kSources});
    EXPECT_TRUE(messages.Holds("failed web login of user \"earlier\" from 192.0.2.1"));
}

// The first refusal of a source's lock names the source and what is left to the owner: the lock holds
// against every account there, the server machine's own too, so the way in is a known address or the
// lock's end, never the server machine.
TEST_F(WebCoreTest, ASourceLockSaysWhatIsLeftToTheOwner) {
    ZOT_CaptureLogSink log;
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::FAILURE_LIMIT; ++k)
        EXPECT_EQ(WebTestSite::Login(*m_web, WebTestSite::kUser, "a wrong guess"), "");
    EXPECT_EQ(WebTestSite::Login(*m_web), "");
    std::vector<std::string> lines;
    for (const auto& entry : log.GetEntries())
        if (entry.text.find("too many failed logins") != std::string::npos) lines.push_back(entry.text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        std::regex_search(lines[0], std::regex("too many failed logins from 127\\.0\\.0\\.1; .*another "
                                               "address that logged in before, or from this one once "
                                               "the lock ends in [0-9]+ s")))
        << lines[0];
    EXPECT_EQ(lines[0].find("server machine"), std::string::npos) << lines[0];
}

TEST_F(WebCoreTest, LogoutNeedsTheFormTokenAndEndsTheSession) {
    const std::string url = "/logout?sid=" + m_sid;
    const std::string cookie = WebTestSite::Cookie(m_sid);
    // A GET changes nothing: it asks, with a button that posts the token.
    const std::string asked = Get(url).page;
    std::smatch own;
    ASSERT_TRUE(
        std::regex_search(asked, own,
                          std::regex("End this session\\?</p><form class='logout_confirm' method='POST' "
                                     "action='logout\\?sid=" +
                                     m_sid +
                                     "'><input type=hidden name='token' value='([0-9a-f]{64})'>"
                                     "<p class='message_buttons'><button type=submit>")))
        << asked;
    EXPECT_NE(Get("/help?sid=" + m_sid).page.find("header_menu"), std::string::npos);
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const Fields none;
    const Fields wrong = {{"token", std::string(64, 'a')}};
    EXPECT_NE(WebTestSite::Send(*m_web, url, cookie, &none).page.find("Cannot access the security token."),
              std::string::npos);
    EXPECT_NE(WebTestSite::Send(*m_web, url, cookie, &wrong).page.find("The security token is invalid."),
              std::string::npos);
    EXPECT_EQ(Get("/help?sid=" + m_sid).page.find(kInvalid), std::string::npos);
    // The confirmation's form carries the right token.
    const Fields right = {{"token", own[1]}};
    Answer out = WebTestSite::Send(*m_web, url, cookie, &right);
    EXPECT_EQ(out.redirect, "/");
    ASSERT_EQ(out.cookies.size(), 1u);
    EXPECT_NE(out.cookies[0].second, m_sid);
    EXPECT_NE(Get("/help?sid=" + m_sid).page.find(kInvalid), std::string::npos);
    // The browser's Back after it: the page asked for with the cookie the logout left says the session
    // ended and leads to the login, not that cookies are blocked.
    const Answer back =
        WebTestSite::Send(*m_web, "/help?sid=" + m_sid, out.cookies[0].first + "=" + out.cookies[0].second);
    EXPECT_EQ(back.status, 401u);
    EXPECT_NE(back.page.find("The session has ended: it was logged out."), std::string::npos) << back.page;
    EXPECT_NE(back.page.find("href='/login'>Login</a>"), std::string::npos) << back.page;
    EXPECT_EQ(back.page.find("cookie"), std::string::npos) << back.page;
}

// ---- Operating-system logon through PAM
// ------------------------------------------------------------------------ The logon runs in a child copy of
// this program with pam_wrapper preloaded (common/PamWrapperTest.h).

namespace {

int RunWebPamChild() {
    if (!getenv("TROVSRS_WEB_PAM_CHILD")) return 0;
    std::string line = "no site";
    {
        WebTestSite site;
        std::atomic<uint64_t> now{ZOT_GetAbsTime()};
        if (site.IsReady()) {
            auto web = site.Make([&] { return now.load(); });
            web->InitWebCommands();
            ZOT_SearchConfigUser* config = site.Controller().GetUserConfig();
            {
                ZOT_MutexLock owner(*config->GetMutex());
                config->SetEnableOsLogon(1);
                config->SetServerLogonMode(0);
                auto carol = std::make_unique<ZOT_QelUser>();
                carol->SetUserName("carol");
                carol->SetPassword("not the system's");
                carol->SetPermissions(ZOT_PERM_READ_REPORTS);
                if (config->GetUserList()->AddUser(carol.get())) carol.release();
                uint32_t error = 0;
                config->SaveConfig(&error);
            }
            auto outcome = [&](const char* user, const char* password) {
                return WebTestSite::Login(*web, user, password).size() == 32 ? "accepted" : "refused";
            };
            line = std::string(outcome("alice", "s3cret pass")) + "|" + outcome("alice", "wrong") + "|" +
                   outcome(WebTestSite::kUser, WebTestSite::kPassword);
            // What each account's session gets of a page that shows, one that reads reports, the settings
            // and the server account's own form: the server user of its name decides.
            for (const auto& [user, password] :
                 {std::pair{"alice", "s3cret pass"}, std::pair{"carol", "carol pass"},
                  std::pair{WebTestSite::kUser, WebTestSite::kPassword}}) {
                const std::string sid = WebTestSite::Login(*web, user, password);
                line += std::string("|") + user + ":";
                for (const char* route :
                     {"about", "view_reports", "settings", "setup_login", "server_options"})
                    line +=
                        " " + std::to_string(WebTestSite::Send(*web, std::string("/") + route + "?sid=" + sid,
                                                               WebTestSite::Cookie(sid))
                                                 .status);
            }
            // An account PAM no longer lets in loses its session within a minute.
            const std::string sid = WebTestSite::Login(*web, "alice", "s3cret pass");
            std::ofstream(getenv("TROVSRS_WEB_PAM_PASSDB"))
                << "carol:carol pass:" << ZOT_LOGON_SERVICE << "\n";
            const auto aboutOf = [&](const std::string& session) {
                return std::to_string(
                    WebTestSite::Send(*web, "/about?sid=" + session, WebTestSite::Cookie(session)).status);
            };
            const auto about = [&] { return aboutOf(sid); };
            line += "|gone: " + about();
            now += (ZOT_WebSessions::ACCOUNT_CHECK_SECONDS + 1) * ZOT_ABS_TIME_PER_SECOND;
            line += " " + about() + " " + about();
            // A password locked meanwhile (usermod -L, which PAM's account check passes) ends the session at
            // the next check, as an expired account's does.
            ZOT_SetShadowFileForTests(getenv("TROVSRS_WEB_PAM_SHADOW"));
            const std::string carols = WebTestSite::Login(*web, "carol", "carol pass");
            line += "|locked: " + aboutOf(carols);
            std::ofstream(getenv("TROVSRS_WEB_PAM_SHADOW")) << "carol:!$6$salt$hash:19000:0:99999:7:::\n";
            line += " " + aboutOf(carols);
            now += (ZOT_WebSessions::ACCOUNT_CHECK_SECONDS + 1) * ZOT_ABS_TIME_PER_SECOND;
            line += " " + aboutOf(carols);
            // Any change that stops the password from logging in does so as well: one taken away
            // (usermod -p '*'), one that is no hash, one changed (chpasswd); an unchanged one does not.
            const std::pair<const char*, const char*> changes[] = {
                {"removed", "carol:*:19000:0:99999:7:::\n"},
                {"no hash", "carol:x:19000:0:99999:7:::\n"},
                {"changed", "carol:$6$other$hash:19001:0:99999:7:::\n"},
                {"kept", "carol:$6$salt$hash:19000:0:99999:7:::\n"}};
            for (const auto& [what, after] : changes) {
                std::ofstream(getenv("TROVSRS_WEB_PAM_SHADOW")) << "carol:$6$salt$hash:19000:0:99999:7:::\n";
                const std::string session = WebTestSite::Login(*web, "carol", "carol pass");
                std::ofstream(getenv("TROVSRS_WEB_PAM_SHADOW")) << after;
                now += (ZOT_WebSessions::ACCOUNT_CHECK_SECONDS + 1) * ZOT_ABS_TIME_PER_SECOND;
                line += std::string("|") + what + ": " + aboutOf(session);
            }
        }
    }
    printf("%s\n", line.c_str());
    fflush(stdout);
    _exit(0);
}

[[maybe_unused]] const int g_webPamChild = RunWebPamChild();

// The download link a page offers ("" when none).
std::string DownloadLink(const std::string& page) {
    std::smatch link;
    return std::regex_search(page, link, std::regex("href='(resources/[^'?]+)\\?sid=")) ? link[1].str()
                                                                                        : std::string();
}

// What the server account's backup and saved message log, and a log saved by a user whose right was then
// taken, give to other sessions: "<status> <bytes served>" each.
int RunWebDownloadsPamChild() {
    if (!getenv("TROVSRS_WEB_DOWNLOADS_CHILD")) return 0;
    std::string line = "no site";
    {
        WebTestSite site;
        if (site.IsReady()) {
            auto web = site.Make();
            web->InitWebCommands();
            ZOT_SearchConfigUser* config = site.Controller().GetUserConfig();
            const auto setCarol = [&](uint32_t permissions) {
                ZOT_MutexLock owner(*config->GetMutex());
                ZOT_QelUser* carol = nullptr;
                if (!config->GetUserList()->GetUser("carol", &carol)) {
                    auto made = std::make_unique<ZOT_QelUser>();
                    made->SetUserName("carol");
                    made->SetPassword("not the system's");
                    if (config->GetUserList()->AddUser(made.get())) carol = made.release();
                }
                if (carol) carol->SetPermissions(permissions);
                uint32_t error = 0;
                config->SaveConfig(&error);
            };
            {
                ZOT_MutexLock owner(*config->GetMutex());
                config->SetEnableOsLogon(1);
                config->SetServerLogonMode(0);
            }
            setCarol(ZOT_PERM_SERVER_SETUP);
            site.Controller().GetMessageLog()->AddMessage(3, "a line only the owner may read");
            const std::string owner = WebTestSite::Login(*web);
            const std::string alice = WebTestSite::Login(*web, "alice", "s3cret pass");
            const std::string carol = WebTestSite::Login(*web, "carol", "carol pass");
            const auto get = [&](const std::string& sid, const std::string& what) {
                return WebTestSite::Send(*web, "/" + what + "?sid=" + sid, WebTestSite::Cookie(sid));
            };
            const auto fetch = [&](const std::string& sid, const std::string& link) {
                const Answer a = get(sid, link);
                return std::to_string(a.status) + " " + std::to_string(a.body.size());
            };
            const auto served = [&](const std::string& sid, const std::string& link) {
                const Answer a = get(sid, link);
                return a.status == 0 && !a.body.empty() ? "served" : "refused";
            };
            const std::string backup = DownloadLink(get(owner, "backup_configuration").page);
            const std::string log = DownloadLink(get(owner, "save_message_log").page);
            const std::string carols = DownloadLink(get(carol, "save_message_log").page);
            setCarol(ZOT_PERM_READ_REPORTS);
            line = "alice: " + fetch(alice, backup) + ", " + fetch(alice, log) +
                   " | carol: " + fetch(carol, backup) + ", " + fetch(carol, carols) +
                   " | owner: " + served(owner, backup) + ", " + served(owner, log);
            // The names the files had before were the date and the prefix: they name nothing now.
            line += " | guessed: " + fetch(alice, "resources/trovsrs_message_log.txt");
        }
    }
    printf("%s\n", line.c_str());
    fflush(stdout);
    _exit(0);
}

[[maybe_unused]] const int g_webDownloadsPamChild = RunWebDownloadsPamChild();

// What the Advanced Server Options form makes of the report limits a session sends: "<answer> <files>
// <database reports>" each, the limits as stored after it, starting from 10 and 10.
int RunWebReportLimitsPamChild() {
    if (!getenv("TROVSRS_WEB_LIMITS_CHILD")) return 0;
    std::string line = "no site";
    {
        WebTestSite site;
        if (site.IsReady()) {
            auto web = site.Make();
            web->InitWebCommands();
            ZOT_SearchConfigUser* config = site.Controller().GetUserConfig();
            {
                ZOT_MutexLock owner(*config->GetMutex());
                config->SetEnableOsLogon(1);
                config->SetServerLogonMode(0);
                config->SetMaxReportFiles(10);
                config->SetMaxReportsInDatabase(10);
                for (const auto& [name, permissions] :
                     {std::pair{"carol", uint32_t{ZOT_PERM_CONFIGURATION}},
                      std::pair{"dave", uint32_t{ZOT_PERM_CONFIGURATION | ZOT_PERM_DELETE_REPORTS}}}) {
                    auto user = std::make_unique<ZOT_QelUser>();
                    user->SetUserName(name);
                    user->SetPassword("not the system's");
                    user->SetPermissions(permissions);
                    if (config->GetUserList()->AddUser(user.get())) user.release();
                }
                uint32_t error = 0;
                config->SaveConfig(&error);
            }
            const auto post = [&](const char* user, const char* password,
                                  std::vector<std::pair<std::string, std::string>> fields) {
                const std::string sid = WebTestSite::Login(*web, user, password);
                tagZOT_HTTP_WEB_DATA data;
                snprintf(data.sessionId, sizeof(data.sessionId), "%s", sid.c_str());
                char token[260] = "";
                web->BuildPostToken(&data, token, sizeof(token), nullptr);
                fields.insert(fields.begin(), {"token", token});
                const Answer a =
                    WebTestSite::Send(*web, "/server_options?sid=" + sid, WebTestSite::Cookie(sid), &fields);
                const char* answer = "other";
                if (!a.redirect.empty())
                    answer = "saved";
                else if (a.page.find("can be lowered only with permission to") != std::string::npos &&
                         a.page.find("Delete Reports") != std::string::npos)
                    answer = "refused";
                ZOT_MutexLock owner(*config->GetMutex());
                return std::string(answer) + " " + std::to_string(config->GetMaxReportFiles()) + " " +
                       std::to_string(config->GetMaxReportsInDatabase());
            };
            line = "carol lowers files: " + post("carol", "carol pass", {{"max_report_files", "5"}});
            line += " | carol lowers reports: " +
                    post("carol", "carol pass", {{"max_report_files", "10"}, {"max_database_reports", "9"}});
            line += " | carol raises both: " +
                    post("carol", "carol pass", {{"max_report_files", "20"}, {"max_database_reports", "30"}});
            line += " | carol keeps both: " +
                    post("carol", "carol pass", {{"max_report_files", "20"}, {"max_database_reports", "30"}});
            line += " | dave lowers both: " +
                    post("dave", "dave pass", {{"max_report_files", "5"}, {"max_database_reports", "6"}});
            line += " | owner lowers files: " +
                    post(WebTestSite::kUser, WebTestSite::kPassword, {{"max_report_files", "4"}});
        }
    }
    printf("%s\n", line.c_str());
    fflush(stdout);
    _exit(0);
}

[[maybe_unused]] const int g_webReportLimitsPamChild = RunWebReportLimitsPamChild();

class WebCorePam : public PamWrapperTest {};

} // namespace

// With system accounts allowed, a system account has the rights of the server user of its name (none when
// it is not listed), the server account keeps every right, and a session whose account PAM no longer
// accepts ends.
TEST_F(WebCorePam, SystemAccountsGetTheRightsOfTheirServerUserAndTheServerAccountKeepsWorking) {
    WriteService(ZOT_LOGON_SERVICE, std::string("alice:s3cret pass:") + ZOT_LOGON_SERVICE +
                                        "\ncarol:carol pass:" + ZOT_LOGON_SERVICE + "\n");
    std::ofstream(m_dir.File("shadow")) << "carol:$6$salt$hash:19000:0:99999:7:::\n";
    EXPECT_EQ(RunChild({{"TROVSRS_WEB_PAM_CHILD", "1"},
                        {"TROVSRS_WEB_PAM_PASSDB", m_dir.File("passdb")},
                        {"TROVSRS_WEB_PAM_SHADOW", m_dir.File("shadow")}},
                       "web login"),
              "accepted|refused|accepted|alice: 0 403 403 403 403|carol: 0 0 403 403 403|admin: 0 0 0 0 0"
              "|gone: 0 401 401|locked: 0 0 401|removed: 401|no hash: 401|changed: 401|kept: 0");
}

// A file the web makes for a session is that session's alone: a system account without server rights
// gets nothing of the server account's backup or saved log, and a user whose right was taken gets
// nothing of the log it saved before.
TEST_F(WebCorePam, AGeneratedDownloadIsServedOnlyToItsSessionWhileItHoldsTheRight) {
    WriteService(ZOT_LOGON_SERVICE, std::string("alice:s3cret pass:") + ZOT_LOGON_SERVICE +
                                        "\ncarol:carol pass:" + ZOT_LOGON_SERVICE + "\n");
    EXPECT_EQ(RunChild({{"TROVSRS_WEB_DOWNLOADS_CHILD", "1"}}, "web downloads"),
              "alice: 404 0, 404 0 | carol: 404 0, 403 0 | owner: served, served | guessed: 404 0");
}

// A lower report limit deletes reports at the next store: the Advanced Server Options form lowers one only
// for a session whose account may delete reports, and says why it changed nothing otherwise; raising them
// needs the configuration right alone.
TEST_F(WebCorePam, TheServerOptionsFormLowersAReportLimitOnlyWithTheRightToDeleteReports) {
    WriteService(ZOT_LOGON_SERVICE, std::string("carol:carol pass:") + ZOT_LOGON_SERVICE +
                                        "\ndave:dave pass:" + ZOT_LOGON_SERVICE + "\n");
    EXPECT_EQ(RunChild({{"TROVSRS_WEB_LIMITS_CHILD", "1"}}, "web report limits"),
              "carol lowers files: refused 10 10 | carol lowers reports: refused 10 10 | carol raises both: "
              "saved 20 30 | carol keeps both: saved 20 30 | dave lowers both: saved 5 6 | owner lowers "
              "files: saved 4 6");
}

// ---- Several connection threads at once
// ---------------------------------------------------------------------------

TEST(WebCoreThreads, LoginsPagesAndLogoutsOnSeveralThreadsStayApart) {
    WebTestSite site;
    ASSERT_TRUE(site.IsReady());
    auto web = site.Make();
    ASSERT_EQ(web->InitWebCommands(), 1);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 15; ++round) {
                const std::string sid = WebTestSite::Login(*web);
                const std::string cookie = WebTestSite::Cookie(sid);
                const std::string page = WebTestSite::Send(*web, "/about?sid=" + sid, cookie).page;
                // No std::regex here: building one on several threads races inside the C++ library.
                const std::string field = "name='token' value='";
                const size_t at = page.find(field);
                if (sid.size() != 32 || page.find("header_menu") == std::string::npos ||
                    at == std::string::npos) {
                    wrong.fetch_add(1);
                    continue;
                }
                const std::vector<std::pair<std::string, std::string>> token = {
                    {"token", page.substr(at + field.size(), 64)}};
                if (WebTestSite::Send(*web, "/logout?sid=" + sid, cookie, &token).redirect != "/")
                    wrong.fetch_add(1);
                if (WebTestSite::Send(*web, "/about?sid=" + sid, cookie).page.find(kInvalid) ==
                    std::string::npos)
                    wrong.fetch_add(1);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(web->GetSessions()->GetCount(), 0u);
}
