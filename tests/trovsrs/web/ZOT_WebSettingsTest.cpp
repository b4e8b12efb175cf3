// The settings pages on a controller in private folders: each form is checked whole before anything
// changes, secrets never reach a page or a download, and backup and restore give the configuration back.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "common/ClosedPort.h"
#include "common/FileBytes.h"
#include "common/SmtpListener.h"
#include "common/SqlBackend.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/http/ZOT_HttpPart.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigImport.h"
#include "trovsrs/ScriptedTaskEngine.h"
#include "trovsrs/core/ZOT_FirstStartPassword.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/WebTestSite.h"
#include "trovsrs/web/ZOT_WebDownloadSweeper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#if defined(TROV_SANITIZE_ADDRESS)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

using web_test::Answer;
using web_test::WebTestSite;

namespace web_settings_test {

using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kInvalid = "Session ID is invalid.";
constexpr const char* kSmtpSecret = "smtp-S3cret-value";
constexpr const char* kOdbcSecret = "odbc-S3cret-value";
constexpr const char* kLoginSecret = "login-S3cret-value";

// The SQLite driver does not free what it reads of a data source entry when it connects by name, and is
// unloaded after: the leak checker of the sanitizer build would blame the test. Such a connect is left out
// of the check (a connection string, which the other SQL suites use, leaks nothing).
class DriverManagerLookup {
public:
    DriverManagerLookup() {
#if defined(TROV_SANITIZE_ADDRESS)
        __lsan_disable();
#endif
    }
    ~DriverManagerLookup() {
#if defined(TROV_SANITIZE_ADDRESS)
        __lsan_enable();
#endif
    }
    DriverManagerLookup(const DriverManagerLookup&) = delete;
    DriverManagerLookup& operator=(const DriverManagerLookup&) = delete;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every value of a tree, depth first, joined (for "is this text anywhere in it").
void CollectValues(const ZOT_ConfigObj* obj, std::string* out) {
    for (uint32_t k = 0; k < obj->GetFieldCount(); ++k) {
        ZOT_Field* field = nullptr;
        if (!obj->GetFieldByIndex(k, &field) || !field) continue;
        *out += field->GetName();
        *out += '\n';
        if (field->GetValue()) {
            *out += std::string(field->GetValue(), field->GetValueLength());
            *out += '\n';
        }
        if (auto* child = dynamic_cast<ZOT_ConfigObj*>(field)) CollectValues(child, out);
    }
}

class WebSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_site.IsReady());
        m_web = m_site.Make();
        ASSERT_EQ(m_web->InitWebCommands(), 1);
        m_sid = WebTestSite::Login(*m_web);
        ASSERT_EQ(m_sid.size(), 32u);
    }
    void TearDown() override {
        if (m_managerStarted) m_site.Controller().GetTaskManager()->Stop();
    }

    ZOT_SearchConfigUser* Config() { return m_site.Controller().GetUserConfig(); }
    QEL_Config* Product() { return m_site.Controller().GetProductConfig(); }

    std::string Token(const std::string& sid) {
        tagZOT_HTTP_WEB_DATA data;
        snprintf(data.sessionId, sizeof(data.sessionId), "%s", sid.c_str());
        char token[260] = "";
        m_web->BuildPostToken(&data, token, sizeof(token), nullptr);
        return token;
    }
    Answer Get(const std::string& route) {
        return WebTestSite::Send(*m_web, "/" + route + "?sid=" + m_sid, WebTestSite::Cookie(m_sid));
    }
    // A POST with this session's token in front of the fields.
    Answer Post(const std::string& route, Fields fields) {
        fields.insert(fields.begin(), {"token", Token(m_sid)});
        return WebTestSite::Send(*m_web, "/" + route + "?sid=" + m_sid, WebTestSite::Cookie(m_sid), &fields);
    }
    // A multipart restore: the token as a field and the file as the part "backup_file" (or another name).
    Answer PostRestore(const std::string& bytes, const char* partName = "backup_file") {
        ZOT_HttpRequest request;
        request.SetMethod(ZOT_HTTP_METHOD_POST);
        const std::string url = "/restore_configuration?sid=" + m_sid;
        request.SetUrl(url.c_str());
        request.SetPeerAddress("127.0.0.1");
        request.ParseCookieHeader(WebTestSite::Cookie(m_sid));
        request.GetPostData()->AddField("token", Token(m_sid).c_str(), 0);
        auto* part = new ZOT_HttpPart;
        part->SetContentName(partName);
        part->SetFileName("backup.qvk");
        part->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(request.AddPart(part), 1);
        ZOT_HttpResponse response;
        Answer a;
        a.result = m_web->HandleRequest(&request, &response);
        a.page = response.GetPage()->GetDataBuffer();
        a.redirect = response.GetPage()->GetRedirect();
        a.cookies = response.GetCookies();
        return a;
    }
    // Makes a backup and returns the bytes of its file.
    std::string Backup(std::string* name = nullptr) {
        Answer a = Get("backup_configuration");
        std::smatch match;
        if (!std::regex_search(a.page, match, std::regex("href='resources/([^'?]+)\\?sid="))) {
            ADD_FAILURE() << a.page;
            return {};
        }
        if (name) *name = match[1];
        return test_files::ReadAll(m_web->GetDownloadsDir() + "/" + std::string(match[1]));
    }
    // The product configuration of this server, saved as a file the way a backup is.
    std::string ProductConfigFile() {
        const std::string path = m_site.Dir() / "product.qvk";
        ZOT_ConfigObj tree("ProductConfig");
        uint32_t error = 0;
        EXPECT_EQ(Product()->Serialize(&tree), 1);
        EXPECT_EQ(tree.Save(path.c_str(), 1011, 9, &error), 1) << error;
        return test_files::ReadAll(path);
    }
    // A backup tree with one change, as the bytes of a configuration file.
    std::string EditedBackup(const std::function<void(ZOT_ConfigObj*)>& edit, uint32_t fileType = 1011) {
        const std::string path = m_site.Dir() / "edited.qvk";
        std::ofstream(path, std::ios::binary) << Backup();
        ZOT_ConfigObj tree("UserConfig");
        uint32_t error = 0;
        EXPECT_EQ(tree.Load(path.c_str(), &error), 1) << error;
        edit(&tree);
        EXPECT_EQ(tree.Save(path.c_str(), fileType, 9, &error), 1) << error;
        return test_files::ReadAll(path);
    }
    void StartTaskManager() {
        ASSERT_EQ(m_site.Controller().GetReportManager()->Init(), 1);
        m_site.Controller().GetTaskManager()->SetEngineFactory(m_board.Factory());
        ASSERT_EQ(m_site.Controller().GetTaskManager()->Start(), 1);
        m_managerStarted = true;
    }
    uint32_t AddCommand(const char* name) {
        ZOT_MutexLock lock(*Config()->GetMutex());
        uint32_t id = 0xFFFFFFFF;
        EXPECT_EQ(Config()->GetCommandList()->AddCommand(name, &id), 1);
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(Config()->GetCommandList()->GetCommand(id, &command), 1);
        if (command) command->AddInputDir("/data");
        return id;
    }
    std::vector<std::string> CommandNames() {
        ZOT_MutexLock lock(*Config()->GetMutex());
        std::vector<std::string> names;
        for (auto* item = Config()->GetCommandList()->GetHead(); item; item = item->GetNext())
            if (item->GetData()) names.push_back(item->GetData()->GetName());
        return names;
    }
    // Starts a scripted search of the command; its task id.
    uint32_t StartSearch(uint32_t commandId) {
        uint32_t taskId = 0xFFFFFFFF;
        EXPECT_EQ(m_web->RunTaskRequest(ZOT_TASK_CMD_START, commandId, 1, 60000, &taskId), 1);
        return taskId;
    }
    uint32_t TaskStatus(uint32_t taskId) {
        return m_site.Controller().GetTaskManager()->WithTaskList(
            [&](const ZOT_List<ZOT_SearchTask*>& tasks) {
                for (auto* item = tasks.GetHead(); item; item = item->GetNext())
                    if (item->GetData() && item->GetData()->GetTaskId() == taskId)
                        return item->GetData()->GetStatus();
                return 99u;
            });
    }

    // The board outlives the controller, whose tasks' engines report to it.
    ScriptBoard m_board;
    WebTestSite m_site;
    std::unique_ptr<ZOT_SearchWebSrv> m_web;
    std::string m_sid;
    bool m_managerStarted = false;
};

// ---- Forms and their token
// -----------------------------------------------------------------------------------------------

TEST_F(WebSettings, EveryPostNeedsTheSessionsTokenAndChangesNothingWithoutIt) {
    const std::vector<std::string> routes = {"server_options", "setup_ports",           "setup_login",
                                             "restart_server", "restore_configuration", "setup_smtp",
                                             "setup_odbc"};
    uint16_t port = 0;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        port = Config()->GetServerControlPort();
    }
    // Other fields that would change something if the token were not checked first.
    const Fields changes = {{"control_port", "4321"},  {"username", "x"},     {"password", "y"},
                            {"cpassword", "y"},        {"smtp_enable", "on"}, {"smtp_server", "h"},
                            {"odbc_data_source", "d"}, {"odbc_user", "u"},    {"max_report_files", "5"}};
    const std::string otherSid = WebTestSite::Login(*m_web);
    ASSERT_EQ(otherSid.size(), 32u);
    struct Variant {
        const char* what;
        std::optional<std::string> token;
        const char* answer;
    };
    const std::vector<Variant> variants = {
        {"none", std::nullopt, "Cannot access the security token."},
        {"empty", std::string(), "The security token is invalid."},
        {"another session's", Token(otherSid), "The security token is invalid."},
        {"too long", std::string(300, 'a'), "The security token is invalid."}};
    for (const std::string& route : routes)
        for (const Variant& v : variants) {
            SCOPED_TRACE(route + " with " + v.what + " token");
            Fields fields = changes;
            if (v.token) fields.insert(fields.begin(), {"token", *v.token});
            Answer a =
                WebTestSite::Send(*m_web, "/" + route + "?sid=" + m_sid, WebTestSite::Cookie(m_sid), &fields);
            EXPECT_EQ(a.result, 1);
            EXPECT_TRUE(Has(a.page, v.answer)) << a.page;
            EXPECT_TRUE(a.redirect.empty());
        }
    ZOT_MutexLock lock(*Config()->GetMutex());
    EXPECT_EQ(Config()->GetServerControlPort(), port);
    EXPECT_STREQ(Config()->GetServerUserName(), WebTestSite::kUser);
    EXPECT_EQ(Config()->GetEnableEmail(), 0);
    EXPECT_STREQ(Config()->GetOdbcUser(), "");
    EXPECT_EQ(Config()->GetMaxReportFiles(), 100u);
    // The sessions are all still open: a refused restart or login change ends none.
    EXPECT_EQ(m_web->GetSessions()->GetCount(), 2u);
}

TEST_F(WebSettings, TheMenuListsItsEntriesInTwoColumnsWithTheSession) {
    Answer a = Get("settings");
    ASSERT_EQ(a.result, 1);
    const std::vector<std::string> inOrder = {
        "<a href='periodic_jobs?sid=" + m_sid + "&amp;ref=settings'>Schedule Periodic Search</a>",
        "server_options?sid=" + m_sid + "'>Advanced Server Options",
        "message_console?sid=" + m_sid + "'>View Message Console",
        "about?sid=" + m_sid + "'>About ",
        "</ul></td><td><ul class='settings'>",
        "setup_login?sid=" + m_sid + "'>Configure Server Login",
        "setup_ports?sid=" + m_sid + "'>Configure Server Ports",
        "setup_smtp?sid=" + m_sid + "'>Configure E-Mail Server",
        "setup_odbc?sid=" + m_sid + "'>Configure SQL Database",
        "data-href='backup_configuration?sid=" + m_sid,
        "data-href='restore_configuration?sid=" + m_sid,
        "data-href='status?sid=" + m_sid,
    };
    size_t at = 0;
    for (const std::string& part : inOrder) {
        const size_t found = a.page.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << a.page;
        at = found + part.size();
    }
}

// ---- Server options
// ------------------------------------------------------------------------------------------------------

// A report limit is stored as given, or refused by its name: 0 or a number past the largest is never
// stored as another number without a word.
TEST_F(WebSettings, ReportLimitsAreStoredAsGivenOrRefusedByName) {
    struct Row {
        const char* files;
        const char* reports;
        const char* refusal; // null: both stored
    };
    const std::vector<Row> rows = {
        {"250", "300", nullptr},
        {"1", "1000000", nullptr},
        {"0", "300", "Keep Last Report Files must be a number from 1 to 1000000."},
        {"2000000", "300", "Keep Last Report Files must be a number from 1 to 1000000."},
        {"250", "0", "Keep Last Database Reports must be a number from 1 to 1000000."},
        {"250", "1000001", "Keep Last Database Reports must be a number from 1 to 1000000."},
        {"7", "abc", "The number of database reports to keep is invalid."},
        {"-1", "300", "The number of report files to keep is invalid."},
        {"12x", "300", "The number of report files to keep is invalid."},
        {"250", "99999999999", "The number of database reports to keep is invalid."},
    };
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetMaxReportFiles(11);
        Config()->SetMaxReportsInDatabase(22);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.files) + " / " + row.reports);
        uint32_t files = 0, reports = 0;
        {
            ZOT_MutexLock lock(*Config()->GetMutex());
            files = Config()->GetMaxReportFiles();
            reports = Config()->GetMaxReportsInDatabase();
        }
        Answer a =
            Post("server_options", {{"max_report_files", row.files}, {"max_database_reports", row.reports}});
        if (!row.refusal) {
            EXPECT_EQ(a.redirect, "restart_server?sid=" + m_sid) << a.page;
            files = static_cast<uint32_t>(std::stoul(row.files));
            reports = static_cast<uint32_t>(std::stoul(row.reports));
        } else {
            EXPECT_TRUE(a.redirect.empty());
            EXPECT_TRUE(Has(a.page, "error_message")) << a.page;
            EXPECT_TRUE(Has(a.page, row.refusal)) << a.page;
        }
        // A refused form changes neither limit.
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_EQ(Config()->GetMaxReportFiles(), files);
        EXPECT_EQ(Config()->GetMaxReportsInDatabase(), reports);
    }
}

// A reports folder whose name is not UTF-8 shows in the plain-text escape; the form sent back as shown keeps
// the folder's bytes, and a changed name is taken as typed (here a folder that does not exist, refused).
TEST_F(WebSettings, TheReportFilesDirectorySentBackAsShownKeepsItsBytes) {
    const std::string latin = m_site.Dir() / "reports\xE9";
    std::filesystem::create_directories(latin);
    std::filesystem::permissions(latin, std::filesystem::perms::owner_all);
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetReportsDirectory(latin.c_str());
    }
    const std::string shown = WebTestSite::ShownValue(Get("server_options").page, "reports_dir");
    EXPECT_NE(shown.find("reports\\xe9"), std::string::npos) << shown;
    Answer changed = Post("server_options", {{"reports_dir", shown + "x"}});
    EXPECT_TRUE(changed.redirect.empty());
    EXPECT_TRUE(Has(changed.page, "Report Files Directory")) << changed.page;
    EXPECT_EQ(m_site.ReportsDir(), latin);
    EXPECT_EQ(Post("server_options", {{"reports_dir", shown}, {"max_report_files", "5"}}).redirect,
              "restart_server?sid=" + m_sid);
    EXPECT_EQ(m_site.ReportsDir(), latin);
}

// The reports folder is one the server can keep files in: absolute, without "..", an existing folder it
// may write to; anything else is refused naming the field, and the folder in use stays.
TEST_F(WebSettings, TheReportFilesDirectoryMustBeAUsableFolder) {
    const std::string before = m_site.ReportsDir();
    const std::string file = m_site.Dir() / "plain-file";
    WebTestSite::Write(file, "x");
    const std::string locked = m_site.Dir() / "locked";
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        std::string value;
        const char* why;
    };
    std::vector<Case> cases = {
        {"reports", "must be an absolute path"},
        {"./reports", "must be an absolute path"},
        {"~/reports", "must be an absolute path"},
        {before + "/../../etc", "must not contain &quot;..&quot;"},
        {before + "/..", "must not contain &quot;..&quot;"},
        {m_site.Dir() / "missing", "does not exist"},
        {file, "is not a folder"},
        {file + "/sub", "does not exist"},
        // Folders whose bits let root write, where no file can be made.
        {"/proc", "cannot be written to by the server"},
        {"/sys/kernel", "cannot be written to by the server"},
    };
    // Permissions bind no one running as root.
    if (geteuid() != 0) cases.push_back({locked, "cannot be written to by the server"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Answer a = Post("server_options", {{"reports_dir", c.value}});
        EXPECT_TRUE(a.redirect.empty());
        EXPECT_TRUE(Has(a.page, "warning_message")) << a.page;
        EXPECT_TRUE(Has(a.page, std::string("Report Files Directory ") + c.why)) << a.page;
        EXPECT_EQ(m_site.ReportsDir(), before);
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    // The folder in use goes back unchanged with the other fields.
    EXPECT_EQ(Post("server_options", {{"reports_dir", before}, {"max_report_files", "5"}}).redirect,
              "restart_server?sid=" + m_sid);
    const std::string absolute = m_site.Dir() / "other-reports";
    std::filesystem::create_directories(absolute);
    EXPECT_EQ(Post("server_options", {{"reports_dir", absolute}}).redirect, "restart_server?sid=" + m_sid);
    EXPECT_EQ(m_site.ReportsDir(), absolute);
    // The check's file is gone again.
    EXPECT_TRUE(std::filesystem::is_empty(absolute));
    // The form says what a change of the folder does to the reports stored in the old one.
    EXPECT_TRUE(Has(Get("server_options").page,
                    "The reports stored in the current folder are not shown after a change and the restart"));
}

// A reports folder the next start would refuse is refused where it is set, in the start's words, and the
// folder in use stays: on the options form and in a restore alike. Before, the form took the state folder
// and a folder holding it, and a restore took any folder, which the next start then refused (exit 110).
TEST_F(WebSettings, AReportsFolderTheStartWouldRefuseIsRefusedByTheFormAndByARestore) {
    StartTaskManager();
    const std::string before = m_site.ReportsDir();
    const std::string state = Product()->GetRootDir();
    // A folder of the server's in one that others may write: they could rename it away and put theirs.
    const std::string pub = m_site.Dir() / "pub";
    std::filesystem::create_directories(pub + "/r");
    ASSERT_EQ(chmod((pub + "/r").c_str(), 0700), 0);
    ASSERT_EQ(chmod(pub.c_str(), 0777), 0);
    const struct {
        std::string folder;
        std::string said;
    } cases[] = {
        {state, "is the server"},
        {std::filesystem::path(state).parent_path(), "holds the server"},
        {pub + "/r", "lies in " + pub + ", which may be written by other accounts (mode 0777): refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string refusal = "The reports folder " + c.folder + " " + c.said;
        const Answer form = Post("server_options", {{"reports_dir", c.folder}});
        EXPECT_TRUE(form.redirect.empty());
        EXPECT_TRUE(Has(form.page, refusal)) << form.page;
        EXPECT_EQ(m_site.ReportsDir(), before);
        const Answer restore = PostRestore(EditedBackup([&](ZOT_ConfigObj* tree) {
            while (tree->DeleteField("ReportsDirectory")) {
            }
            tree->AddField("ReportsDirectory", c.folder.c_str());
        }));
        EXPECT_TRUE(Has(restore.page, "Cannot restore product configuration")) << restore.page;
        EXPECT_TRUE(Has(restore.page, refusal)) << restore.page;
        EXPECT_EQ(m_site.ReportsDir(), before);
    }
    // The default folder inside the state folder stays allowed.
    const Answer again = PostRestore(EditedBackup([&](ZOT_ConfigObj* tree) {
        while (tree->DeleteField("ReportsDirectory")) {
        }
        tree->AddField("ReportsDirectory", (state + "/reports").c_str());
    }));
    EXPECT_TRUE(Has(again.page, "Configuration restored from")) << again.page;
}

TEST_F(WebSettings, UntickedOptionsAreOffAndAnIndexPastTheOptionsIsIgnored) {
    std::vector<std::string> names;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        ZOT_ConfigObj* advanced = Config()->GetAdvancedOptions();
        for (uint32_t k = 0; k < advanced->GetFieldCount(); ++k) {
            ZOT_Field* field = nullptr;
            ASSERT_EQ(advanced->GetFieldByIndex(k, &field), 1);
            field->SetValue("1");
            names.push_back(field->GetName());
        }
    }
    ASSERT_GE(names.size(), 3u);
    // The form shows every option ticked, in stored order.
    const std::string form = Get("server_options").page;
    for (size_t k = 0; k < names.size(); ++k)
        EXPECT_TRUE(Has(form, "name='advanced_option_" + std::to_string(k) + "' value='" + std::to_string(k) +
                                  "' checked"))
            << k;

    const std::string past = std::to_string(names.size());
    Answer a =
        Post("server_options",
             {{"advanced_option_2", "2"}, {"advanced_option_" + past, past}, {"advanced_option_x", "x"}});
    EXPECT_EQ(a.redirect, "restart_server?sid=" + m_sid) << a.page;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        ZOT_ConfigObj* advanced = Config()->GetAdvancedOptions();
        ASSERT_EQ(advanced->GetFieldCount(), names.size());
        for (size_t k = 0; k < names.size(); ++k) {
            ZOT_Field* field = nullptr;
            ASSERT_EQ(advanced->GetFieldByIndex(static_cast<uint32_t>(k), &field), 1);
            EXPECT_EQ(field->GetName(), names[k]);
            EXPECT_STREQ(field->GetValue(), k == 2 ? "1" : "0") << names[k];
        }
    }
    // No box at all: every option off.
    Post("server_options", {});
    ZOT_MutexLock lock(*Config()->GetMutex());
    EXPECT_EQ(Config()->GetAdvancedOption(names[2].c_str()), 0);
}

// ---- Ports
// ---------------------------------------------------------------------------------------------------------------

TEST_F(WebSettings, PortsAreCheckedTogetherAndARefusalChangesNeither) {
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetServerControlPort(4000);
        Config()->SetWebAccessPort(4001);
    }
    const uint16_t defaultControl = Product()->GetControlPort();
    const uint16_t defaultWeb = Product()->GetWebAccessPort();
    ASSERT_NE(defaultControl, defaultWeb);
    constexpr const char* kRange = "The port number must be between 1 and 65535.";
    constexpr const char* kDiffer = "The control port and the web access port must differ.";
    struct Row {
        std::string control;
        std::string web;
        const char* refusal; // null: stored
        uint16_t control_after;
        uint16_t web_after;
    };
    const std::vector<Row> rows = {
        {"5000", "5001", nullptr, 5000, 5001}, {"0", "0", nullptr, defaultControl, defaultWeb},
        {"70000", "6001", kRange, 0, 0},       {"6000", "70000", kRange, 0, 0},
        {"abc", "6001", kRange, 0, 0},         {"6000", "", kRange, 0, 0},
        {"6000", "6000", kDiffer, 0, 0},       {"0", std::to_string(defaultControl), kDiffer, 0, 0},
        {"65535", "1", nullptr, 65535, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control + "/" + row.web);
        uint16_t control = 0, web = 0;
        {
            ZOT_MutexLock lock(*Config()->GetMutex());
            control = Config()->GetServerControlPort();
            web = Config()->GetWebAccessPort();
        }
        Answer a = Post("setup_ports", {{"control_port", row.control}, {"web_access_port", row.web}});
        ZOT_MutexLock lock(*Config()->GetMutex());
        if (row.refusal) {
            EXPECT_TRUE(Has(a.page, row.refusal)) << a.page;
            EXPECT_TRUE(Has(a.page, "href='settings?sid=" + m_sid + "'>Back</a>")) << a.page;
            EXPECT_TRUE(a.redirect.empty());
            EXPECT_EQ(Config()->GetServerControlPort(), control);
            EXPECT_EQ(Config()->GetWebAccessPort(), web);
        } else {
            EXPECT_EQ(a.redirect, "restart_server?sid=" + m_sid) << a.page;
            EXPECT_EQ(Config()->GetServerControlPort(), row.control_after);
            EXPECT_EQ(Config()->GetWebAccessPort(), row.web_after);
        }
    }
    // A web port alone that equals the stored control port is refused too.
    Answer a = Post("setup_ports", {{"web_access_port", "65535"}});
    EXPECT_TRUE(Has(a.page, kDiffer)) << a.page;
}

// Every settings form carries the count of the settings it shows. Saved by another client since it was
// shown, its post is refused by name and stores nothing; the form comes back with what was typed (never a
// password) and the count it was opened at, so that a second Save is refused too; opened again, it saves.
TEST_F(WebSettings, ASettingsFormReadBeforeAnotherSaveIsRefusedAndKeepsWhatWasTyped) {
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetServerControlPort(4000);
        Config()->SetWebAccessPort(4001);
    }
    struct Case {
        const char* route;
        Fields typed;
        std::vector<std::pair<const char*, const char*>> shown; // field, value the form shows again
        const char* never;                                      // a typed secret the page must not hold
        std::function<std::string()> stored;                    // what the form changes, as stored
    };
    const std::vector<Case> cases = {
        {"server_options",
         {{"max_report_files", "77"}, {"max_database_reports", "78"}},
         {{"max_report_files", "77"}, {"max_database_reports", "78"}},
         nullptr,
         [&] { return std::to_string(Config()->GetMaxReportFiles()); }},
        {"setup_ports",
         {{"control_port", "5100"}, {"web_access_port", "5101"}},
         {{"control_port", "5100"}, {"web_access_port", "5101"}},
         nullptr,
         [&] {
             return std::to_string(Config()->GetServerControlPort()) + "/" +
                    std::to_string(Config()->GetWebAccessPort());
         }},
        {"setup_smtp",
         {{"smtp_enable", "on"},
          {"smtp_server", "mail.example.org"},
          {"smtp_port", "2525"},
          {"smtp_user", "mailer"},
          {"smtp_password", "Typed-Secret-2"},
          {"smtp_login", "on"},
          {"smtp_connect_mode", "1"},
          {"smtp_email_address", "trovix@example.org"}},
         {{"smtp_server", "mail.example.org"},
          {"smtp_port", "2525"},
          {"smtp_user", "mailer"},
          {"smtp_password", ""},
          {"smtp_email_address", "trovix@example.org"}},
         "Typed-Secret-2",
         [&] { return std::string(Config()->GetEmailServer()) + "/" + Config()->GetEmailAddress(); }},
        {"setup_odbc",
         {{"odbc_enable", "on"},
          {"odbc_data_source", "DSN=reports;PWD=Typed-Secret-3"},
          {"odbc_user", "rep"}},
         {{"odbc_data_source", "DSN=reports"}, {"odbc_user", "rep"}},
         "Typed-Secret-3",
         [&] { return std::string(Config()->GetOdbcDataSource()) + "/" + Config()->GetOdbcUser(); }},
        // Last: its save sends this session to a new one.
        {"setup_login",
         {{"username", "operator"}, {"password", "Typed-Secret-1"}, {"cpassword", "Typed-Secret-1"}},
         {{"username", "operator"}, {"password", ""}},
         "Typed-Secret-1",
         [&] { return std::string(Config()->GetServerUserName()); }},
    };
    uint32_t otherSaves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const std::string opened = WebTestSite::ShownValue(Get(c.route).page, "revision");
        ASSERT_FALSE(opened.empty());
        // Another client saves a change of the settings.
        {
            ZOT_ConfigChange change(Config(), ZOT_CHANGE_OPTIONS | ZOT_CHANGE_NOTHING_ELSE);
            {
                ZOT_MutexLock lock(*Config()->GetMutex());
                Config()->SetMaxReportsInDatabase(500 + ++otherSaves);
            }
            ASSERT_TRUE(change.Save());
        }
        const auto storedNow = [&] {
            ZOT_MutexLock lock(*Config()->GetMutex());
            return c.stored() + " #" + std::to_string(Config()->GetSettingsRevision());
        };
        const std::string before = storedNow();
        Fields typed = c.typed;
        typed.emplace_back("revision", opened);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Answer refused = Post(c.route, typed);
            EXPECT_TRUE(refused.redirect.empty()) << refused.redirect;
            EXPECT_TRUE(Has(refused.page, ZOT_EditRevision::CHANGED_MEANWHILE)) << refused.page;
            EXPECT_EQ(storedNow(), before);
            for (const auto& [field, value] : c.shown)
                EXPECT_EQ(WebTestSite::ShownValue(refused.page, field), value) << field;
            if (c.never) EXPECT_FALSE(Has(refused.page, c.never));
            // The form shown again carries the count it was opened at: its Save is refused again.
            typed.back().second = WebTestSite::ShownValue(refused.page, "revision");
            EXPECT_EQ(typed.back().second, opened);
        }
        // Opened again, the form saves.
        typed.back().second = WebTestSite::ShownValue(Get(c.route).page, "revision");
        const Answer saved = Post(c.route, typed);
        EXPECT_FALSE(Has(saved.page, ZOT_EditRevision::CHANGED_MEANWHILE)) << saved.page;
        EXPECT_NE(storedNow(), before);
    }
}

// ---- Login
// ---------------------------------------------------------------------------------------------------------------

TEST_F(WebSettings, ALoginChangeKeepsThisBrowserAndSendsOthersToTheLogin) {
    const std::string other = WebTestSite::Login(*m_web);
    ASSERT_EQ(other.size(), 32u);
    {
        // A login of the account's name is the account's: a listed user's name is not taken.
        auto user = std::make_unique<ZOT_QelUser>();
        user->SetUserName("listed");
        user->SetPassword("listed-pass");
        ZOT_MutexLock lock(*Config()->GetMutex());
        ASSERT_TRUE(Config()->GetUserList()->AddUser(user.get()));
        user.release();
    }
    struct Refusal {
        Fields fields;
        const char* answer;
    };
    const std::vector<Refusal> refusals = {
        {{{"username", "listed"}, {"password", kLoginSecret}, {"cpassword", kLoginSecret}},
         "The user name listed belongs to a listed user; choose another one."},
        {{{"password", "a"}, {"cpassword", "a"}}, "User name is missing."},
        {{{"username", "new"}, {"password", ""}, {"cpassword", "a"}}, "Password is missing."},
        {{{"username", "new"}, {"password", "a"}}, "Password confirmation is missing."},
        {{{"username", "new"}, {"password", "abc"}, {"cpassword", "abd"}},
         "The specified passwords do not match."},
        {{{"username", "new"}, {"password", "x"}, {"cpassword", "x"}},
         "The password must be at least 8 characters long."},
        {{{"username", "new"}, {"password", "1234567"}, {"cpassword", "1234567"}},
         "The password must be at least 8 characters long."},
    };
    for (const Refusal& r : refusals) {
        Answer a = Post("setup_login", r.fields);
        EXPECT_TRUE(Has(a.page, r.answer)) << a.page;
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_STREQ(Config()->GetServerUserName(), WebTestSite::kUser);
        EXPECT_STREQ(Config()->GetServerPassword(), WebTestSite::kPassword);
    }
    EXPECT_EQ(m_web->GetSessions()->GetCount(), 2u);

    // The first start's file, holding the password the change replaces, goes with the change.
    const std::string firstStart = ZOT_FirstStartPassword::GetFilePath(Product()->GetRootDir());
    WebTestSite::Write(firstStart, WebTestSite::kPassword);
    ASSERT_TRUE(std::filesystem::exists(firstStart));
    Answer a = Post("setup_login",
                    {{"username", "operator"}, {"password", kLoginSecret}, {"cpassword", kLoginSecret}});
    EXPECT_FALSE(std::filesystem::exists(firstStart));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(a.redirect, match, std::regex("settings\\?sid=([0-9a-f]{32})")))
        << a.redirect;
    const std::string renewed = match[1];
    EXPECT_NE(renewed, m_sid);
    ASSERT_EQ(a.cookies.size(), 1u);
    EXPECT_EQ(a.cookies[0].second, renewed);
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_STREQ(Config()->GetServerUserName(), "operator");
        EXPECT_STREQ(Config()->GetServerPassword(), kLoginSecret);
    }
    // This browser goes on with the new session; the other one and the old link must log in again.
    EXPECT_FALSE(Has(WebTestSite::Send(*m_web, "/settings?sid=" + renewed, WebTestSite::Cookie(renewed)).page,
                     kInvalid));
    EXPECT_TRUE(
        Has(WebTestSite::Send(*m_web, "/settings?sid=" + other, WebTestSite::Cookie(other)).page, kInvalid));
    EXPECT_TRUE(
        Has(WebTestSite::Send(*m_web, "/settings?sid=" + m_sid, WebTestSite::Cookie(m_sid)).page, kInvalid));
    // The new login works, the old one does not.
    EXPECT_EQ(WebTestSite::Login(*m_web, "operator", kLoginSecret).size(), 32u);
    EXPECT_TRUE(WebTestSite::Login(*m_web).empty());
}

// The login forms take what the configuration stores: a password as long as the fields allow is stored
// and logs in whole; one byte more is refused by name and changes nothing, never cut.
TEST_F(WebSettings, LoginFieldsTakeWhatIsStored) {
    const auto maxlength = [](const std::string& page, const std::string& name) {
        std::smatch match;
        const std::regex field("name='" + name + "'[^>]*maxlength=([0-9]+)");
        return std::regex_search(page, match, field) ? std::stoul(match[1]) : 0ul;
    };
    const std::string setup = Get("setup_login").page;
    const std::string login = WebTestSite::Send(*m_web, "/login", {}).page;
    const unsigned long most = maxlength(setup, "password");
    ASSERT_GE(most, 40ul) << setup;
    for (const char* name : {"username", "password", "cpassword"})
        EXPECT_EQ(maxlength(setup, name), most) << name;
    EXPECT_EQ(maxlength(login, "username"), most) << login;
    EXPECT_EQ(maxlength(login, "password"), most) << login;

    const std::string longest(most, 'p');
    const std::string over = longest + "q";
    Answer refused = Post("setup_login", {{"username", "operator"}, {"password", over}, {"cpassword", over}});
    EXPECT_TRUE(Has(refused.page, "The password is too long (at most " + std::to_string(most) + " bytes)"))
        << refused.page;
    refused = Post("setup_login",
                   {{"username", std::string(most + 1, 'u')}, {"password", longest}, {"cpassword", longest}});
    EXPECT_TRUE(Has(refused.page, "The user name is too long")) << refused.page;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_STREQ(Config()->GetServerUserName(), WebTestSite::kUser);
        EXPECT_STREQ(Config()->GetServerPassword(), WebTestSite::kPassword);
    }
    const std::string forty(40, 'f');
    for (const std::string& password : {forty, longest}) {
        const Answer saved =
            Post("setup_login", {{"username", "operator"}, {"password", password}, {"cpassword", password}});
        ASSERT_EQ(saved.redirect.rfind("settings?sid=", 0), 0u) << saved.page;
        m_sid = saved.redirect.substr(13);
        EXPECT_EQ(WebTestSite::Login(*m_web, "operator", password.c_str()).size(), 32u) << password.size();
        EXPECT_TRUE(WebTestSite::Login(*m_web, "operator", password.substr(0, 32).c_str()).empty());
    }
}

// Restart → Yes says that the server restarts and leads to the login, instead of a page of the session
// the restart has just ended.
TEST_F(WebSettings, RestartSaysSoAndLeadsToTheLogin) {
    Answer a = Post("restart_server", {});
    EXPECT_TRUE(a.redirect.empty()) << a.redirect;
    EXPECT_TRUE(Has(a.page, "restarts now")) << a.page;
    EXPECT_TRUE(Has(a.page, "href='login'>Login</a>")) << a.page;
    EXPECT_FALSE(Has(a.page, "header_menu")) << a.page;
    EXPECT_FALSE(Has(a.page, kInvalid));
    ASSERT_EQ(a.cookies.size(), 1u);
    // The session ended with it.
    EXPECT_TRUE(Has(Get("settings").page, kInvalid));
    // Another tab of the same browser, which now sends the cookie the restart set, learns why its session
    // ended, not that its cookie is missing.
    const Answer other = WebTestSite::Send(*m_web, "/settings?sid=" + m_sid, WebTestSite::Cookie(a.cookies[0].second));
    EXPECT_TRUE(Has(other.page, "The session has ended: the server was restarted")) << other.page;
    EXPECT_FALSE(Has(other.page, "cookie is missing")) << other.page;
}

// ---- Secrets
// -------------------------------------------------------------------------------------------------------------

TEST_F(WebSettings, NoPageOrBackupHoldsAStoredPassword) {
    // Held while the pages run: a port let go could be another program's by the time the SMTP test connects.
    ClosedPort closedSmtp;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetServerPassword(kLoginSecret);
        Config()->SetEmailPassword(kSmtpSecret);
        Config()->SetOdbcPassword(kOdbcSecret);
        Config()->SetEnableEmail(1);
        Config()->SetEmailServer("127.0.0.1");
        Config()->SetEmailServerPort(closedSmtp.Port());
        Config()->SetEnableOdbc(1);
        Config()->SetOdbcDataSource("no-such-source");
        Config()->SetOdbcUser("dbuser");
    }
    const std::vector<std::string> routes = {"settings",
                                             "server_options",
                                             "setup_ports",
                                             "setup_login",
                                             "setup_smtp",
                                             "test_smtp",
                                             "setup_odbc",
                                             "test_odbc",
                                             "restart_server",
                                             "backup_configuration",
                                             "restore_configuration"};
    for (const std::string& route : routes) {
        SCOPED_TRACE(route);
        Answer a = route.rfind("test_", 0) == 0 ? Post(route, {}) : Get(route);
        EXPECT_EQ(a.result, 1);
        EXPECT_TRUE(a.page.size() > 100) << a.page;
        for (const char* secret : {kLoginSecret, kSmtpSecret, kOdbcSecret})
            EXPECT_FALSE(Has(a.page, secret)) << a.page;
    }
    // The password inputs are always empty.
    EXPECT_TRUE(Has(Get("setup_smtp").page, "type='password' name='smtp_password' maxlength=259 value=''"));
    EXPECT_TRUE(Has(Get("setup_odbc").page, "type='password' name='odbc_password' maxlength=259 value=''"));

    // The backup: neither its bytes nor its decompressed tree hold one; the sealed child carries them.
    std::string name;
    const std::string bytes = Backup(&name);
    ASSERT_FALSE(bytes.empty());
    const std::string path = m_web->GetDownloadsDir() + "/" + name;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ZOT_ConfigObj tree("UserConfig");
    uint32_t error = 0;
    ASSERT_EQ(tree.Load(path.c_str(), &error), 1);
    std::string values;
    CollectValues(&tree, &values);
    EXPECT_TRUE(Has(values, "Sealed"));
    for (const char* secret : {kLoginSecret, kSmtpSecret, kOdbcSecret}) {
        EXPECT_FALSE(Has(bytes, secret));
        EXPECT_FALSE(Has(values, secret)) << secret;
    }
}

// ---- Backup and restore
// --------------------------------------------------------------------------------------------------

TEST_F(WebSettings, ABackupIsServedOnlyToItsSessionUnderANameNoOneCanGuess) {
    std::string first, second;
    Backup(&first);
    const std::string prefix = Product()->GetReportFilePrefix();
    EXPECT_TRUE(std::regex_match(first, std::regex(prefix + "_backup_20[0-9]{6}-[0-9a-f]{32}\\.qvk")))
        << first;
    // Never in the static folder.
    EXPECT_FALSE(std::filesystem::exists(m_site.ResourcesDir() + "/" + first));

    Answer with = Get("resources/" + first);
    EXPECT_EQ(with.bodyKind, ZOT_HTTP_BODY_DATA);
    EXPECT_EQ(with.body, test_files::ReadAll(m_web->GetDownloadsDir() + "/" + first));
    // Saved under the day's name.
    EXPECT_TRUE(std::regex_match(
        with.disposition, std::regex("attachment; filename=\"" + prefix + "_backup_20[0-9]{6}\\.qvk\"")))
        << with.disposition;
    Answer without = WebTestSite::Send(*m_web, "/resources/" + first);
    EXPECT_TRUE(without.body.empty());
    EXPECT_TRUE(Has(without.page, "Session ID is missing.")) << without.page;
    Answer stranger = WebTestSite::Send(*m_web, "/resources/" + first + "?sid=" + m_sid);
    EXPECT_TRUE(stranger.body.empty());
    EXPECT_TRUE(Has(stranger.page, kInvalid));
    // Another session of the same account: the name names nothing for it.
    const std::string other = WebTestSite::Login(*m_web);
    Answer another =
        WebTestSite::Send(*m_web, "/resources/" + first + "?sid=" + other, WebTestSite::Cookie(other));
    EXPECT_EQ(another.status, 404u);
    EXPECT_TRUE(another.body.empty());
    // A second backup takes a new name and the session's first one goes.
    Backup(&second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::filesystem::exists(m_web->GetDownloadsDir() + "/" + first));
    EXPECT_EQ(Get("resources/" + first).status, 404u);
}

TEST_F(WebSettings, BackupsOlderThanTheirLifetimeAreSwept) {
    std::string name;
    Backup(&name);
    const std::string dir = m_web->GetDownloadsDir();
    const std::string old = dir + "/" + name;
    WebTestSite::Write(dir + "/log.txt", "someone else's download");
    WebTestSite::Write(dir + "/x_backup_1.qvk.part", "not a backup");
    const time_t now = time(nullptr);
    const uint32_t life = ZOT_SearchWebSrv::BACKUP_LIFETIME_SECONDS;
    // Young enough: stays.
    EXPECT_EQ(ZOT_WebDownloadSweeper::Sweep(dir, "_backup_", ".qvk", life, now + life - 60), 0u);
    EXPECT_TRUE(std::filesystem::exists(old));
    EXPECT_EQ(ZOT_WebDownloadSweeper::Sweep(dir, "_backup_", ".qvk", life, now + life + 1), 1u);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(dir + "/log.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/x_backup_1.qvk.part"));
}

TEST(WebSettingsThreads, TheSweeperThreadRemovesAnOldBackupByItselfAndStopsAtOnce) {
    TempDir dir;
    const std::string young = dir.Path() + "/t_backup_20260101.qvk";
    const std::string old = dir.Path() + "/t_backup_20250101.qvk";
    WebTestSite::Write(young, "young");
    WebTestSite::Write(old, "old");
    const time_t now = time(nullptr);
    const time_t life = ZOT_SearchWebSrv::BACKUP_LIFETIME_SECONDS;
    const timeval times[2] = {{now - 2 * life, 0}, {now - 2 * life, 0}};
    ASSERT_EQ(utimes(old.c_str(), times), 0);
    ZOT_WebDownloadSweeper sweeper;
    std::atomic<int> rounds{0};
    ASSERT_EQ(sweeper.Start(dir.Path(), "_backup_", ".qvk", ZOT_SearchWebSrv::BACKUP_LIFETIME_SECONDS,
                            [&] { rounds.fetch_add(1); }),
              1);
    EXPECT_EQ(sweeper.Start(dir.Path(), "_backup_", ".qvk", 1), 0);
    EXPECT_TRUE(test_wait::WaitFor([&] { return !std::filesystem::exists(old); }));
    // The owner's own clean-up runs on the same thread.
    EXPECT_TRUE(test_wait::WaitFor([&] { return rounds.load() > 0; }));
    EXPECT_TRUE(std::filesystem::exists(young));
    // Stop wakes the thread from its minute-long wait. Waking and joining take milliseconds: half the
    // minute leaves room for a machine thousands of times slower and still tells a wait that ran out.
    const auto before = std::chrono::steady_clock::now();
    sweeper.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST_F(WebSettings, BackupChangeRestoreGivesTheConfigurationBack) {
    StartTaskManager();
    AddCommand("Docs");
    AddCommand("Music");
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetMaxReportFiles(321);
        Config()->SetEmailServer("mail.example");
        Config()->SetEmailPassword(kSmtpSecret);
        Config()->SetOdbcPassword(kOdbcSecret);
        // A plug-in file named anywhere comes back as the file of that name in the plug-ins folder.
        ZOT_ClsModuleInfo plugin;
        plugin.SetModuleName("Outside");
        plugin.SetFileName("/etc/outside.xml");
        ASSERT_EQ(Config()->GetPluginList()->AddModule(plugin), 1);
    }
    const std::string bytes = Backup();
    ASSERT_FALSE(bytes.empty());

    AddCommand("Later");
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        // A part that the backup did not hold at all goes too, but periodic jobs stay (on the commands
        // they named).
        ZOT_PeriodicJob* job = nullptr;
        ASSERT_EQ(Config()->GetPeriodicJobs()->AddJobA("Nightly", &job), 1);
        ASSERT_EQ(Config()->GetCommandList()->DeleteCommand("Docs"), 1);
        Config()->SetMaxReportFiles(5);
        Config()->SetEmailServer("other.example");
        Config()->SetEmailPassword("changed");
        Config()->SetOdbcPassword("changed too");
    }
    Answer a = PostRestore(bytes);
    EXPECT_TRUE(Has(a.page, "Configuration restored from - backup.qvk")) << a.page;
    EXPECT_TRUE(Has(a.page, "action='restart_server?sid=" + m_sid + "'")) << a.page;
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"Docs", "Music"}));
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_EQ(Config()->GetMaxReportFiles(), 321u);
        EXPECT_STREQ(Config()->GetEmailServer(), "mail.example");
        EXPECT_STREQ(Config()->GetEmailPassword(), kSmtpSecret);
        EXPECT_STREQ(Config()->GetOdbcPassword(), kOdbcSecret);
        EXPECT_EQ(Config()->GetPeriodicJobs()->IsJobExists("Nightly"), 1);
        ZOT_ClsModuleInfo* plugin = nullptr;
        ASSERT_EQ(Config()->GetPluginList()->GetModule("Outside", &plugin), 1);
        EXPECT_EQ(std::string(plugin->GetFileName()),
                  std::string(Product()->GetPluginsDir()) + "/outside.xml");
    }
    // And the saved file holds the restored configuration.
    ZOT_SearchConfigUser reloaded(Product(), m_site.Controller().GetParams());
    ASSERT_EQ(reloaded.Init(Product(), nullptr), 1);
    ASSERT_EQ(reloaded.LoadConfig(Product()), 1);
    EXPECT_EQ(reloaded.GetMaxReportFiles(), 321u);
    EXPECT_EQ(reloaded.IsCommandExists("Later"), 0);
    EXPECT_EQ(reloaded.IsCommandExists("Docs"), 1);
}

// A backup of this server edited to name another mail port or data source: the restore opens neither
// password for it (same server, same key) and names each to type again; an unedited one keeps its own.
TEST_F(WebSettings, ARestoreOfAnEditedBackupOpensNoPasswordForAnotherEndpoint) {
    StartTaskManager();
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetEmailServer("mail.example");
    }
    const auto edit = [](const char* name, const char* value) {
        return [name, value](ZOT_ConfigObj* tree) {
            ZOT_Field* field = nullptr;
            ASSERT_TRUE(tree->GetFieldByName(name, &field));
            field->SetValue(value);
        };
    };
    const struct {
        const char* what;
        std::function<void(ZOT_ConfigObj*)> edit;
        const char* smtp;
        const char* odbc;
        const char* note; // or null
    } rows[] = {
        {"mail port", edit("EmailServerPort", "2526"), "", kOdbcSecret, "type them again: SMTP"},
        {"data source", edit("OdbcDataSource", "Driver=PostgreSQL;Server=db.example;Port=5433"), kSmtpSecret, "",
         "type them again: ODBC"},
        {"nothing of theirs", edit("MaxReportFiles", "77"), kSmtpSecret, kOdbcSecret, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each backup is of the settings above (an earlier row's restore emptied one).
        {
            ZOT_MutexLock lock(*Config()->GetMutex());
            Config()->SetEmailServerPort(2525);
            Config()->SetEmailPassword(kSmtpSecret);
            Config()->SetOdbcDataSource("Driver=PostgreSQL;Server=db.example;Port=5432");
            Config()->SetOdbcPassword(kOdbcSecret);
        }
        const std::string bytes = EditedBackup(row.edit);
        Answer a = PostRestore(bytes);
        EXPECT_TRUE(Has(a.page, "Configuration restored from - backup.qvk")) << a.page;
        if (row.note)
            EXPECT_TRUE(Has(a.page, row.note)) << a.page;
        else
            EXPECT_FALSE(Has(a.page, "type them again")) << a.page;
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_STREQ(Config()->GetEmailPassword(), row.smtp);
        EXPECT_STREQ(Config()->GetOdbcPassword(), row.odbc);
    }
}

// A restore of a configuration larger than the server can give back in one message is refused with the
// reason and changes nothing: afterwards no client could export it or back it up.
TEST_F(WebSettings, ARestoreTooLargeToGiveBackIsRefusedWithTheReason) {
    StartTaskManager();
    AddCommand("Docs");
    AddCommand("Music");
    const std::string bytes = Backup();
    ASSERT_FALSE(bytes.empty());
    AddCommand("Later");
    // A message limit below the backup's size stands in for a backup of tens of thousands of commands.
    ZOT_ConfigImport::SetReplyLimit(bytes.size() / 2);
    Answer a = PostRestore(bytes);
    ZOT_ConfigImport::SetReplyLimit(0);
    EXPECT_TRUE(Has(a.page, "Cannot restore product configuration from - backup.qvk: The configuration cannot be "
                            "imported: it is larger than the server can give back in one message"))
        << a.page;
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"Docs", "Music", "Later"}));
}

TEST_F(WebSettings, ARestoreThatCannotBeReadStopsNothingAndKeepsTheCommands) {
    StartTaskManager();
    const uint32_t id = AddCommand("Docs");
    const uint32_t taskId = StartSearch(id);
    ASSERT_EQ(TaskStatus(taskId), 11u);
    const uint32_t otherProduct = Product()->GetProductType() + 1;
    struct Row {
        const char* what;
        std::string bytes;
        const char* partName;
        const char* answer;
    };
    const std::vector<Row> rows = {
        {"another file type", EditedBackup([](ZOT_ConfigObj*) {}, 1017), "backup_file",
         "The specified configuration file is invalid (file type mismatch) - backup.qvk"},
        {"a FileType field of 1017", EditedBackup([](ZOT_ConfigObj* t) {
             ZOT_Field* f = nullptr;
             ASSERT_EQ(t->GetFieldByName("FileType", &f), 1);
             f->SetValue("1017");
         }),
         "backup_file", "The specified configuration file is invalid (file type mismatch) - backup.qvk"},
        {"no ProductType", EditedBackup([](ZOT_ConfigObj* t) { t->DeleteField("ProductType"); }),
         "backup_file", "The specified configuration file is invalid (product type mismatch) - backup.qvk"},
        {"another product", EditedBackup([&](ZOT_ConfigObj* t) {
             ZOT_Field* f = nullptr;
             ASSERT_EQ(t->GetFieldByName("ProductType", &f), 1);
             f->SetValue(std::to_string(otherProduct).c_str());
         }),
         "backup_file", "The specified configuration file is invalid (product type mismatch) - backup.qvk"},
        // The product configuration shares the container, the file type and the product type.
        {"the product configuration", ProductConfigFile(), "backup_file",
         "The specified configuration file is invalid (not a server configuration backup: it has no user "
         "list and no command list) - backup.qvk"},
        {"an option that does not read", EditedBackup([](ZOT_ConfigObj* t) {
             ZOT_Field* f = nullptr;
             ASSERT_EQ(t->GetFieldByName("MaxReportFiles", &f), 1);
             f->SetValue("many");
         }),
         "backup_file", "Cannot restore product configuration: the file does not read - backup.qvk"},
        // The reason, when the file has one the user can mend, is on the page.
        {"a user named twice", EditedBackup([](ZOT_ConfigObj* t) {
             ZOT_ConfigObj* users = nullptr;
             ASSERT_EQ(t->GetField("Users", &users), 1);
             for (uint32_t id : {7u, 8u}) {
                 ZOT_ConfigObj* user = users->AddConfigObj(std::to_string(id).c_str());
                 ASSERT_NE(user, nullptr);
                 ASSERT_TRUE(user->AddField("UserId", id));
                 ASSERT_TRUE(user->AddField("UserName", "dupe"));
                 ASSERT_TRUE(user->AddField("Permissions", static_cast<uint32_t>(1)));
             }
         }),
         "backup_file",
         "Cannot restore product configuration: the file does not read - backup.qvk: The user list names the "
         "user &quot;dupe&quot; twice; a name is listed once."},
        {"not a configuration file", "just some text", "backup_file",
         "The specified configuration file is invalid ("},
        {"an empty file", "", "backup_file", "Cannot access backup file data."},
        {"another field name", Backup(), "other_file", "Cannot access backup file data."},
    };
    AddCommand("Added after the backups");
    ZOT_DebugLog* messages = m_site.Controller().GetMessageLog();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ZOT_CaptureLogSink log;
        const uint32_t errors = messages->GetErrorCount();
        Answer a = PostRestore(row.bytes, row.partName);
        EXPECT_TRUE(Has(a.page, row.answer)) << a.page;
        EXPECT_TRUE(a.redirect.empty());
        EXPECT_EQ(TaskStatus(taskId), 11u);
        EXPECT_EQ(CommandNames(), (std::vector<std::string>{"Docs", "Added after the backups"}));
        // A refused file is the user's to mend: the header's error count stays.
        EXPECT_EQ(messages->GetErrorCount(), errors);
        for (const ZOT_CaptureLogSink::Entry& entry : log.GetEntries())
            EXPECT_LT(entry.level, 5u) << entry.text;
    }
    // Nothing of an upload stays behind in the private folder.
    for (const auto& entry : std::filesystem::directory_iterator(m_web->GetDownloadsDir()))
        EXPECT_EQ(entry.path().filename().string().find("restore"), std::string::npos) << entry.path();
}

// Another server's backup: bob (id 0) and ann (id 1), the account gadmin, their secrets sealed under that
// server's key, which does not open here; the commands bcmd (id 0) and shared; no periodic jobs.
std::string OtherServersBackup(const std::string& folder) {
    QEL_Config product{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser other{&product, nullptr};
    EXPECT_EQ(other.LoadSecretKey(folder.c_str()), 1);
    for (const char* name : {"bob", "ann"}) {
        auto user = std::make_unique<ZOT_QelUser>();
        user->SetUserName(name);
        user->SetPassword((std::string(name) + "-there").c_str());
        user->SetPermissions(0xFFFFFFFF);
        EXPECT_TRUE(other.GetUserList()->AddUser(user.get()));
        user.release();
    }
    EXPECT_EQ(other.GetCommandList()->AddCommand("bcmd", nullptr), 1);
    EXPECT_EQ(other.GetCommandList()->AddCommand("shared", nullptr), 1);
    other.SetServerUserName("gadmin");
    other.SetServerPassword("gadmin-there");
    ZOT_ConfigObj tree("UserConfig");
    EXPECT_EQ(other.Serialize(&tree, QEL_SECRETS_SEALED), 1);
    const std::string path = folder + "/other.qvk";
    uint32_t error = 0;
    EXPECT_EQ(tree.Save(path.c_str(), 1011, 9, &error), 1) << error;
    return test_files::ReadAll(path);
}

// An upload that cannot be written is named with the file and the reason (here a file size limit of
// the process: the write fails with EFBIG).
TEST_F(WebSettings, ARestoreWhoseUploadCannotBeWrittenSaysWhy) {
    const std::string bytes = Backup();
    ASSERT_GT(bytes.size(), 16u);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const sighandler_t old = signal(SIGXFSZ, SIG_IGN);
    const rlimit small{16, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Answer a = PostRestore(bytes);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, old);
    EXPECT_TRUE(Has(a.page, "Cannot save restore file " + m_web->GetDownloadsDir() + "/restore-")) << a.page;
    EXPECT_TRUE(Has(a.page, ": File too large")) << a.page;
}

// A restore's upload that a kill left in the downloads folder (a whole sealed configuration) is removed
// when the web interface starts again; other files stay.
TEST_F(WebSettings, RestoreUploadsAKillLeftAreRemovedAtTheStart) {
    const std::string folder = m_web->GetDownloadsDir();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(test_files::WriteAll(folder + "/restore-Ab12Cd", "a sealed configuration"));
    ASSERT_TRUE(test_files::WriteAll(folder + "/restored-notes.md", "not an upload"));
    auto again = m_site.Make();
    ASSERT_EQ(again->InitWebCommands(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/restore-Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/restored-notes.md"));
}

TEST_F(WebSettings, ARestoreKeepsSecretsByNameAndJobsOnTheirCommandsAndSaysWhatItLeft) {
    StartTaskManager();
    const uint32_t fOnly = AddCommand("f_only_cmd");
    const uint32_t shared = AddCommand("shared");
    std::string account;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        account = Config()->GetServerUserName();
        Config()->SetServerPassword("account-here");
        for (const char* name : {"ann", "carol"}) {
            auto user = std::make_unique<ZOT_QelUser>();
            user->SetUserName(name);
            user->SetPassword((std::string(name) + "-here").c_str());
            ASSERT_TRUE(Config()->GetUserList()->AddUser(user.get()));
            user.release();
        }
        for (const auto& [name, id] : {std::pair{"jf", fOnly}, std::pair{"js", shared}}) {
            ZOT_PeriodicJob* job = nullptr;
            ASSERT_EQ(Config()->GetPeriodicJobs()->AddJobA(name, &job), 1);
            job->SetEnabled(1);
            job->AddCommand(id);
        }
    }
    TempDir other;
    Answer a = PostRestore(OtherServersBackup(other.Path()));
    EXPECT_TRUE(Has(a.page, "Configuration restored from - backup.qvk")) << a.page;
    for (const std::string& note :
         {std::string("These users have no password on this server and cannot log in until one is set: bob"),
          std::string("These periodic jobs were disabled: jf (command &#39;f_only_cmd&#39; is not in the "
                      "imported configuration)"),
          "The server account stays &#39;" + account + "&#39; with its password"})
        EXPECT_TRUE(Has(a.page, "<p class='restore_note'>" + note)) << note << "\n" << a.page;
    ZOT_MutexLock lock(*Config()->GetMutex());
    auto password = [&](const char* name) {
        ZOT_QelUser* user = nullptr;
        return Config()->GetUserList()->GetUser(name, &user) ? std::string(user->GetPassword()) : "(none)";
    };
    EXPECT_EQ(password("bob"), "");
    EXPECT_EQ(password("ann"), "ann-here");
    EXPECT_EQ(password("carol"), "(none)");
    EXPECT_EQ(std::string(Config()->GetServerUserName()), account);
    EXPECT_STREQ(Config()->GetServerPassword(), "account-here");
    ZOT_PeriodicJob* job = nullptr;
    ASSERT_EQ(Config()->GetPeriodicJobs()->GetJob("jf", &job), 1);
    EXPECT_EQ(job->IsEnabled(), 0);
    EXPECT_EQ(job->GetScheduledCommands()->GetHead(), nullptr);
    ASSERT_EQ(Config()->GetPeriodicJobs()->GetJob("js", &job), 1);
    EXPECT_EQ(job->IsEnabled(), 1);
    auto* scheduled = job->GetScheduledCommands()->GetHead();
    ASSERT_NE(scheduled, nullptr);
    auto* command = Config()->GetCommandList()->GetListItem(scheduled->GetId());
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->GetName(), "shared");
}

// A restore that cannot be stored (here the state file's name is taken by a folder) leaves what runs as
// it was and says why, naming the file.
TEST_F(WebSettings, ARestoreThatCannotBeStoredChangesNothing) {
    StartTaskManager();
    const uint32_t mine = AddCommand("mine");
    // A search that runs is stopped for the restore: the refusal says so.
    ASSERT_EQ(TaskStatus(StartSearch(mine)), 11u);
    const std::string file = Config()->GetConfigFileName();
    const std::string aside = file + ".aside";
    ASSERT_EQ(rename(file.c_str(), aside.c_str()), 0);
    std::filesystem::create_directories(file + "/in the way");
    TempDir other;
    Answer a = PostRestore(OtherServersBackup(other.Path()));
    std::filesystem::remove_all(file);
    ASSERT_EQ(rename(aside.c_str(), file.c_str()), 0);
    EXPECT_TRUE(Has(a.page, "Cannot restore product configuration from - backup.qvk: Cannot save the server "
                            "configuration file - " +
                                file))
        << a.page;
    EXPECT_TRUE(Has(a.page, "Nothing was changed.")) << a.page;
    EXPECT_TRUE(Has(a.page, "The searches that were running (1) were stopped for the restore: start them "
                            "again."))
        << a.page;
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"mine"}));
    ZOT_MutexLock lock(*Config()->GetMutex());
    EXPECT_EQ(Config()->GetUserList()->IsUserExists("bob"), 0);
}

TEST_F(WebSettings, ARestoreDuringASearchStopsItFirst) {
    StartTaskManager();
    const uint32_t id = AddCommand("Docs");
    const std::string bytes = Backup();
    const uint32_t taskId = StartSearch(id);
    ASSERT_EQ(TaskStatus(taskId), 11u);
    Answer a = PostRestore(bytes);
    EXPECT_TRUE(Has(a.page, "Configuration restored from - backup.qvk")) << a.page;
    EXPECT_FALSE(ZOT_SearchTask::IsActiveStatus(TaskStatus(taskId))) << TaskStatus(taskId);
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"Docs"}));
}

// A restore that puts in place another account password ends the sessions opened with the old one (this
// browser goes on under a new session); one that keeps the account ends none.
TEST_F(WebSettings, ARestoreThatChangesTheAccountPasswordEndsTheOtherSessions) {
    StartTaskManager();
    const struct {
        const char* what;
        const char* passwordMeanwhile; // the password changed after the backup (none: kept)
        bool endsSessions;
    } cases[] = {
        {"the backup brings another password", "changed-since-backup", true},
        {"the backup brings the same password", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ZOT_MutexLock lock(*Config()->GetMutex());
            Config()->SetServerPassword(WebTestSite::kPassword);
        }
        m_sid = WebTestSite::Login(*m_web);
        const std::string bytes = Backup();
        const std::string other = WebTestSite::Login(*m_web);
        ASSERT_EQ(other.size(), 32u);
        if (c.passwordMeanwhile) {
            ZOT_MutexLock lock(*Config()->GetMutex());
            Config()->SetServerPassword(c.passwordMeanwhile);
        }
        Answer a = PostRestore(bytes);
        ASSERT_TRUE(Has(a.page, "Configuration restored from - backup.qvk")) << a.page;
        {
            ZOT_MutexLock lock(*Config()->GetMutex());
            EXPECT_STREQ(Config()->GetServerPassword(), WebTestSite::kPassword);
        }
        EXPECT_EQ(Has(WebTestSite::Send(*m_web, "/settings?sid=" + other, WebTestSite::Cookie(other)).page,
                      kInvalid),
                  c.endsSessions);
        std::string mine = m_sid;
        if (c.endsSessions) {
            ASSERT_EQ(a.cookies.size(), 1u);
            mine = a.cookies[0].second;
            EXPECT_NE(mine, m_sid);
            EXPECT_TRUE(Has(a.page, "sid=" + mine)) << a.page;
        }
        // ... as the server account, with its rights.
        const Answer settings = WebTestSite::Send(*m_web, "/settings?sid=" + mine, WebTestSite::Cookie(mine));
        EXPECT_FALSE(Has(settings.page, kInvalid));
        EXPECT_NE(settings.status, 403u) << settings.page;
    }
}

// ---- E-mail
// --------------------------------------------------------------------------------------------------------------

TEST_F(WebSettings, SmtpFormIsCheckedWholeBeforeAnythingIsStored) {
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetEmailServer("old.example");
        Config()->SetEmailServerPort(2525);
    }
    const Fields good = {{"smtp_enable", "on"},      {"smtp_server", "mail.example"},
                         {"smtp_port", "0"},         {"smtp_login", "on"},
                         {"smtp_user", "mailer"},    {"smtp_password", kSmtpSecret},
                         {"smtp_connect_mode", "1"}, {"smtp_email_address", "trovix@example.org"}};
    struct Row {
        const char* field;
        const char* value;
        const char* answer;
    };
    const std::string longUser(260, 'u');
    const std::vector<Row> refusals = {
        {"smtp_server", "", "The SMTP server host name is missing."},
        // Refused as the control port refuses it (one check for both).
        {"smtp_server", "mail.example\r\nRCPT TO:<x@y.org>", "The SMTP server host name is invalid."},
        {"smtp_server", "mail\x01.example", "The SMTP server host name is invalid."},
        {"smtp_server", "<b>mail</b>.example", "The SMTP server host name is invalid."},
        {"smtp_server", "mail.example/x@y", "The SMTP server host name is invalid."},
        {"smtp_port", "", "The SMTP server port number is missing."},
        {"smtp_port", "70000", "The port number must be between 1 and 65535."},
        {"smtp_port", "25a", "The port number must be between 1 and 65535."},
        {"smtp_user", "", "The SMTP user name is missing."},
        // A text longer than its store holds is refused by name, never cut.
        {"smtp_user", longUser.c_str(), "The SMTP user name is too long (at most 259 bytes)"},
        {"smtp_password", "", "The SMTP user password is missing."},
        {"smtp_connect_mode", "3", "The SMTP connect mode is invalid."},
        {"smtp_email_address", "", "The source E-Mail address is missing."},
        {"smtp_email_address", "a@b.org\r\nBcc: x@y.org", "The source E-Mail address is invalid."},
    };
    for (const Row& row : refusals) {
        SCOPED_TRACE(std::string(row.field) + "=" + row.value);
        Fields fields = good;
        for (auto& [name, value] : fields)
            if (name == row.field) value = row.value;
        Answer a = Post("setup_smtp", fields);
        EXPECT_TRUE(Has(a.page, row.answer)) << a.page;
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_EQ(Config()->GetEnableEmail(), 0);
        EXPECT_STREQ(Config()->GetEmailServer(), "old.example");
        EXPECT_EQ(Config()->GetEmailServerPort(), 2525);
        EXPECT_EQ(Config()->GetEmailLogin(), 0);
    }

    // Port 0 is 25; the test is offered.
    Answer a = Post("setup_smtp", good);
    EXPECT_TRUE(Has(a.page, "SMTP Server Configuration Updated")) << a.page;
    EXPECT_TRUE(Has(a.page, "action='test_smtp?sid=" + m_sid + "'"));
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_EQ(Config()->GetEnableEmail(), 1);
        EXPECT_STREQ(Config()->GetEmailServer(), "mail.example");
        EXPECT_EQ(Config()->GetEmailServerPort(), 25);
        EXPECT_EQ(Config()->GetEmailLogin(), 1);
        EXPECT_EQ(Config()->GetEmailConnectMode(), 1u);
        EXPECT_STREQ(Config()->GetEmailPassword(), kSmtpSecret);
    }
    // An empty password keeps the stored one; a box counts only with "on"; disabled goes back to the menu.
    Fields again = good;
    for (auto& [name, value] : again) {
        if (name == "smtp_password") value = "";
        if (name == "smtp_enable" || name == "smtp_login") value = "1";
    }
    Answer off = Post("setup_smtp", again);
    EXPECT_EQ(off.redirect, "settings?sid=" + m_sid) << off.page;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_STREQ(Config()->GetEmailPassword(), kSmtpSecret);
        EXPECT_EQ(Config()->GetEnableEmail(), 0);
        EXPECT_EQ(Config()->GetEmailLogin(), 0);
    }
    EXPECT_TRUE(Has(Post("test_smtp", {}).page, "The SMTP server is disabled."));
}

// The tests reach out with the stored secrets: a link (a GET) or a POST without the page's token tests
// nothing and says why; the page's own form does.
TEST_F(WebSettings, TheMailAndDatabaseTestsActOnlyOnTheirFormsPost) {
    smtp_test::SmtpListener listener;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetEnableEmail(1);
        Config()->SetEmailServer("127.0.0.1");
        Config()->SetEmailServerPort(listener.Port());
        Config()->SetEnableOdbc(1);
        Config()->SetOdbcDataSource("no-such-source");
    }
    for (const char* route : {"test_smtp", "test_odbc"}) {
        SCOPED_TRACE(route);
        const Answer get = Get(route);
        EXPECT_EQ(get.status, 403u);
        EXPECT_TRUE(Has(get.page, "Cannot access the security token.")) << get.page;
        const Fields forged = {{"token", std::string(64, '0')}};
        const Answer post = WebTestSite::Send(*m_web, std::string("/") + route + "?sid=" + m_sid,
                                              WebTestSite::Cookie(m_sid), &forged);
        EXPECT_EQ(post.status, 403u);
        EXPECT_TRUE(Has(post.page, "The security token is invalid.")) << post.page;
    }
    EXPECT_EQ(listener.Connections(), 0);
    EXPECT_TRUE(Has(Post("test_smtp", {}).page, "Successfully connected to the specified SMTP server."));
    EXPECT_EQ(listener.Connections(), 1);
    EXPECT_TRUE(Has(Post("test_odbc", {}).page, "Unable to connect to the specified ODBC data source."));
}

TEST_F(WebSettings, TheSmtpTestReachesTheStoredServer) {
    smtp_test::SmtpListener listener;
    ClosedPort closed;
    struct Row {
        const char* what;
        uint16_t port;
        uint32_t mode;
        int secure;
        const char* answer;
    };
    const std::vector<Row> rows = {
        {"listening, TLS when offered", listener.Port(), 0, 0,
         "Successfully connected to the specified SMTP server."},
        {"closed port", closed.Port(), 0, 0, "Unable to connect to the specified SMTP server."},
        // The listener offers no STARTTLS: a secure mode never falls back to clear text.
        {"TLS required", listener.Port(), 1, 0, "Unable to connect to the specified SMTP server."},
        {"secure flag", listener.Port(), 0, 1, "Unable to connect to the specified SMTP server."},
        {"SMTPS on a plain server", listener.Port(), 2, 0, "Unable to connect to the specified SMTP server."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            ZOT_MutexLock lock(*Config()->GetMutex());
            Config()->SetEnableEmail(1);
            Config()->SetEmailServer("127.0.0.1");
            Config()->SetEmailServerPort(row.port);
            Config()->SetEmailLogin(1);
            Config()->SetEmailAccount("mailer");
            Config()->SetEmailPassword(kSmtpSecret);
            Config()->SetEmailConnectMode(row.mode);
            Config()->SetEmailSecureConnect(row.secure);
        }
        Answer a = Post("test_smtp", {});
        EXPECT_TRUE(Has(a.page, row.answer)) << a.page;
        EXPECT_TRUE(Has(a.page, "data-href='settings?sid=" + m_sid + "'"));
        EXPECT_FALSE(Has(a.page, kSmtpSecret));
    }
    // The successful session logged in with the stored account.
    bool loggedIn = false;
    for (const auto& session : listener.Sessions())
        loggedIn = loggedIn || Has(session.authPlain, std::string("mailer") + '\0' + kSmtpSecret);
    EXPECT_TRUE(loggedIn);
}

// A stored SMTP password goes only to the server, port and account it was typed for: a form that moves
// any of them with the password left empty asks for it (with a login) or drops it (without), and the
// other server never hears it.
TEST_F(WebSettings, AStoredSmtpPasswordGoesOnlyWhereItWasTyped) {
    smtp_test::SmtpListener first, other;
    const auto store = [&] {
        ZOT_MutexLock lock(*Config()->GetMutex());
        Config()->SetEnableEmail(1);
        Config()->SetEmailServer("127.0.0.1");
        Config()->SetEmailServerPort(first.Port());
        Config()->SetEmailLogin(1);
        Config()->SetEmailAccount("mailer");
        Config()->SetEmailPassword(kSmtpSecret);
        Config()->SetEmailAddress("trovix@example.org");
    };
    struct Row {
        const char* what;
        std::string server, port, user;
        bool login;
        const char* answer;
        const char* password; // stored after it
    };
    const std::string firstPort = std::to_string(first.Port()), otherPort = std::to_string(other.Port());
    const std::vector<Row> rows = {
        {"unchanged", "127.0.0.1", firstPort, "mailer", true, "SMTP Server Configuration Updated",
         kSmtpSecret},
        {"another port", "127.0.0.1", otherPort, "mailer", true, "The SMTP user password is missing.",
         kSmtpSecret},
        {"another server", "localhost", firstPort, "mailer", true, "The SMTP user password is missing.",
         kSmtpSecret},
        {"another account", "127.0.0.1", firstPort, "other", true, "The SMTP user password is missing.",
         kSmtpSecret},
        {"another port, no login", "127.0.0.1", otherPort, "mailer", false,
         "SMTP Server Configuration Updated", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        store();
        Fields fields = {{"smtp_enable", "on"},   {"smtp_server", row.server},
                         {"smtp_port", row.port}, {"smtp_user", row.user},
                         {"smtp_password", ""},   {"smtp_email_address", "trovix@example.org"}};
        if (row.login) fields.push_back({"smtp_login", "on"});
        Answer a = Post("setup_smtp", fields);
        EXPECT_TRUE(Has(a.page, row.answer)) << a.page;
        {
            ZOT_MutexLock lock(*Config()->GetMutex());
            EXPECT_STREQ(Config()->GetEmailPassword(), row.password);
        }
        // The test the form offers goes to what is stored now.
        Post("test_smtp", {});
    }
    for (const auto& session : other.Sessions())
        EXPECT_FALSE(Has(session.authPlain, kSmtpSecret));
    bool heard = false;
    for (const auto& session : first.Sessions())
        heard = heard || Has(session.authPlain, kSmtpSecret);
    EXPECT_TRUE(heard);
}

// ---- Database
// ------------------------------------------------------------------------------------------------------------

TEST_F(WebSettings, OdbcFormAndTestAgainstASqliteDataSource) {
    // A private ODBC data source file for this process.
    const std::string ini = m_site.Dir() / "odbc.ini";
    WebTestSite::Write(ini, "[trovix_web_test]\nDriver = " + sql_test::SqliteDriver() +
                                "\nDatabase = " + std::string(m_site.Dir() / "web.db") + "\n");
    const char* previous = getenv("ODBCINI");
    const std::string saved = previous ? previous : "";
    setenv("ODBCINI", ini.c_str(), 1);

    std::string sourceBefore;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        sourceBefore = Config()->GetOdbcDataSource();
    }
    // A driver with a login needs the user name and password, also with the interface off.
    const std::string server = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1";
    Answer noUser = Post("setup_odbc", {{"odbc_data_source", server}, {"odbc_password", "p"}});
    EXPECT_TRUE(Has(noUser.page, "ODBC User name is missing.")) << noUser.page;
    Answer noSource = Post("setup_odbc", {{"odbc_user", "u"}, {"odbc_password", "p"}});
    EXPECT_TRUE(Has(noSource.page, "ODBC Data source is missing.")) << noSource.page;
    Answer noPassword = Post("setup_odbc", {{"odbc_data_source", server}, {"odbc_user", "u"}});
    EXPECT_TRUE(Has(noPassword.page, "ODBC Password is missing.")) << noPassword.page;
    // A text longer than its store holds is refused by name, never cut.
    Answer longSource =
        Post("setup_odbc", {{"odbc_data_source", server + ";Database=" + std::string(250, 'd')},
                            {"odbc_user", "u"},
                            {"odbc_password", "p"}});
    EXPECT_TRUE(
        Has(longSource.page, "The ODBC data source is too long (at most 259 bytes); nothing was saved."))
        << longSource.page;
    Answer longUser =
        Post("setup_odbc",
             {{"odbc_data_source", server}, {"odbc_user", std::string(260, 'u')}, {"odbc_password", "p"}});
    EXPECT_TRUE(Has(longUser.page, "The ODBC user name is too long (at most 259 bytes); nothing was saved."))
        << longUser.page;
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_EQ(Config()->GetOdbcDataSource(), sourceBefore);
        EXPECT_EQ(Config()->GetOdbcPassword()[0], '\0');
    }
    // SQLite opens a file and takes no login: by name or by connection string (the server's default
    // form) it is enabled without either, and connects.
    for (const std::string& source :
         {std::string("trovix_web_test"), sql_test::SqliteConnStr(m_site.Dir().Path(), "d.db")}) {
        SCOPED_TRACE(source);
        Answer enabled =
            Post("setup_odbc", {{"odbc_enable", "on"}, {"odbc_data_source", source}, {"odbc_user", ""}});
        EXPECT_TRUE(Has(enabled.page, "ODBC Database Interface Configuration Updated")) << enabled.page;
        {
            ZOT_MutexLock lock(*Config()->GetMutex());
            EXPECT_EQ(Config()->GetOdbcDataSource(), source);
            EXPECT_EQ(Config()->GetEnableOdbc(), 1);
        }
        DriverManagerLookup lookup;
        Answer tested = Post("test_odbc", {});
        EXPECT_TRUE(Has(tested.page, "Successfully connected to the specified ODBC data source."))
            << tested.page;
    }

    Answer saved1 = Post("setup_odbc", {{"odbc_enable", "on"},
                                        {"odbc_data_source", "trovix_web_test"},
                                        {"odbc_user", "dbuser"},
                                        {"odbc_password", kOdbcSecret}});
    EXPECT_TRUE(Has(saved1.page, "ODBC Database Interface Configuration Updated")) << saved1.page;
    Answer good;
    {
        DriverManagerLookup lookup;
        good = Post("test_odbc", {});
    }
    EXPECT_TRUE(Has(good.page, "Successfully connected to the specified ODBC data source.")) << good.page;

    // An empty password keeps the stored one for the data source and user it was typed for; toward another
    // source or user the form asks for one, and one that needs no login goes without it.
    Post("setup_odbc", {{"odbc_enable", "on"},
                        {"odbc_data_source", "trovix_web_test"},
                        {"odbc_user", "dbuser"},
                        {"odbc_password", ""}});
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_STREQ(Config()->GetOdbcPassword(), kOdbcSecret);
    }
    for (const auto& [source, user] :
         {std::pair{"Driver=<b>no-such-driver</b>;Database=x", "dbuser"},
          std::pair{"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1", "dbuser"},
          std::pair{"trovix_web_test2", "dbuser"}}) {
        SCOPED_TRACE(std::string(source) + " " + user);
        Answer moved = Post("setup_odbc", {{"odbc_enable", "on"},
                                           {"odbc_data_source", source},
                                           {"odbc_user", user},
                                           {"odbc_password", ""}});
        EXPECT_TRUE(Has(moved.page, "ODBC Password is missing.")) << moved.page;
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_STREQ(Config()->GetOdbcPassword(), kOdbcSecret);
        EXPECT_STREQ(Config()->GetOdbcDataSource(), "trovix_web_test");
    }
    // SQLite takes no login: another user of the same file goes without the password.
    Post("setup_odbc", {{"odbc_enable", "on"},
                        {"odbc_data_source", "trovix_web_test"},
                        {"odbc_user", "other"},
                        {"odbc_password", ""}});
    {
        ZOT_MutexLock lock(*Config()->GetMutex());
        EXPECT_STREQ(Config()->GetOdbcPassword(), "");
    }
    Post("setup_odbc", {{"odbc_enable", "on"},
                        {"odbc_data_source", "Driver=<b>no-such-driver</b>;Database=x"},
                        {"odbc_user", "dbuser"},
                        {"odbc_password", kOdbcSecret}});
    Answer bad = Post("test_odbc", {});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        bad.page, match, std::regex("Unable to connect to the specified ODBC data source\\.<br>([^<]+)</p>")))
        << bad.page;
    // The driver names what it could not load: escaped, never markup.
    EXPECT_TRUE(Has(match[1], "&lt;b&gt;no-such-driver&lt;/b&gt;")) << match[1];
    EXPECT_FALSE(Has(bad.page, "<b>no-such-driver"));
    EXPECT_FALSE(Has(bad.page, kOdbcSecret));

    Post("setup_odbc", {{"odbc_data_source", "trovix_web_test"}, {"odbc_user", "dbuser"}});
    EXPECT_TRUE(Has(Post("test_odbc", {}).page, "The ODBC interface is disabled."));
    if (previous)
        setenv("ODBCINI", saved.c_str(), 1);
    else
        unsetenv("ODBCINI");
}

} // namespace web_settings_test

namespace web_settings_test {

// On a full disk each form says which file could not be saved and why, and the server keeps nothing of
// it: not in memory, not for a later save.
TEST_F(WebSettings, AFormWhoseSaveFailsNamesTheFileAndTheReasonAndKeepsNothing) {
    const uint32_t docs = AddCommand("Docs");
    uint32_t error = 0;
    ASSERT_EQ(Config()->SaveConfig(&error), 1) << error;
    const std::string reportsDir = m_site.Dir() / "other-reports";
    std::filesystem::create_directories(reportsDir);
    const std::vector<std::pair<std::string, Fields>> forms = {
        {"add_command", {{"command_name", "Refused"}}},
        {"add_job",
         {{"jenable", "4294967295"},
          {"job_name", "Refused"},
          {"job_value", "2"},
          {"job_units", "3"},
          {"job_time", "09:30"},
          {"job_day", "5"},
          {"job_commands", std::to_string(docs)}}},
        {"server_options", {{"reports_dir", reportsDir}, {"max_report_files", "7"}}},
        {"setup_ports", {{"control_port", "5000"}, {"web_access_port", "5001"}}},
    };
    auto memory = [&] {
        ZOT_ConfigObj tree("SearchConf");
        EXPECT_EQ(Config()->Serialize(&tree, QEL_SECRETS_PLAIN), 1);
        std::string values;
        CollectValues(&tree, &values);
        ZOT_MutexLock owner(*Config()->GetMutex());
        return values + Config()->GetReportsDirectory();
    };
    const std::string before = memory();
    const std::string reason = "Cannot save user configuration file " +
                               std::string(Config()->GetConfigFileName()) + ": No space left on device";
    for (const auto& [route, fields] : forms) {
        ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
        const Answer a = Post(route, fields);
        ZOT_ReplaceFile::SetFailBeforeRename(0);
        EXPECT_TRUE(Has(a.page, ZOT_EscapeHtml(reason))) << route << "\n" << a.page;
        EXPECT_EQ(a.redirect, "") << route;
        EXPECT_EQ(memory(), before) << route;
    }
}

// A login change whose save fails changes nothing: the other browsers keep their sessions (and what
// they had open), and the account keeps its name and password.
TEST_F(WebSettings, ALoginChangeWhoseSaveFailsEndsNoSession) {
    const std::string other = WebTestSite::Login(*m_web);
    ASSERT_EQ(other.size(), 32u);
    ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
    const Answer a = Post(
        "setup_login", {{"username", "operator"}, {"password", kLoginSecret}, {"cpassword", kLoginSecret}});
    ZOT_ReplaceFile::SetFailBeforeRename(0);
    EXPECT_TRUE(Has(a.page, "No space left on device")) << a.page;
    EXPECT_EQ(a.redirect, "");
    for (const std::string& sid : {other, m_sid})
        EXPECT_FALSE(
            Has(WebTestSite::Send(*m_web, "/settings?sid=" + sid, WebTestSite::Cookie(sid)).page, kInvalid))
            << sid;
    ZOT_MutexLock lock(*Config()->GetMutex());
    EXPECT_STREQ(Config()->GetServerUserName(), WebTestSite::kUser);
    EXPECT_STREQ(Config()->GetServerPassword(), WebTestSite::kPassword);
}

} // namespace web_settings_test
