// ZOT_SearchWebSrv: the web administration interface of the search server — the route table, the
// session check, static and report files, the page frame and the login.
#pragma once

#include "libqel/http/ZOT_HttpServer.h"
#include "trovsrs/web/ZOT_SearchWebCmd.h"
#include "trovsrs/web/ZOT_WebCommandStatus.h"
#include "trovsrs/web/ZOT_WebDownloadSweeper.h"
#include "trovsrs/web/ZOT_WebLoginThrottle.h"
#include "trovsrs/web/ZOT_WebSessions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchCommand;
class ZOT_SearchConfigUser;
class ZOT_SearchCtrl;
class ZOT_SearchReportManager;
class ZOT_SearchTaskData;
class ZOT_SearchTaskManager;

// Made by the controller, filled once by InitWebCommands, then started (ZOT_HttpServer::StartProcess).
// From then on HandleRequest and the handlers run on the connection threads, any number at once: the
// route table is only read, the sessions and the login throttle have their own locks, and the
// controller's objects are reached under their own locks. The destructor stops the HTTP server first,
// so that no handler runs while the members go.
//
// Files: "resources/<name>" serves the static folder (read-only; GetResourcesDir), except the generated
// downloads (".txt", ".qvk"), which come from a private folder of the state directory and need a
// session; "reports/<name>" serves report and export files of the reports directory as attachments.
class ZOT_SearchWebSrv : public ZOT_HttpServer {
public:
    // The cookie that binds a session to the browser that logged in.
    static constexpr const char* SESSION_COOKIE = "trovix_sid";
    // The folder of the state directory that holds generated downloads (0700, files 0600).
    static constexpr const char* DOWNLOADS_FOLDER = "web-downloads";
    static constexpr uint32_t ROUTE_COUNT = 67;

    // controller is borrowed and outlives the object. clock (tests) drives sessions and login throttle.
    explicit ZOT_SearchWebSrv(ZOT_SearchCtrl* controller, ZOT_WebSessions::Clock clock = {});
    ~ZOT_SearchWebSrv() override;
    ZOT_SearchWebSrv(const ZOT_SearchWebSrv&) = delete;
    ZOT_SearchWebSrv& operator=(const ZOT_SearchWebSrv&) = delete;

    // Host and account names, the downloads folder, then the routes in their order. 0 at the first
    // refused registration (the routes added so far stay).
    int InitWebCommands();
    // 0 for a name the table holds already, an empty or over-long name, or a null handler.
    int AddWebCommand(const char* name, ZOT_SearchWebHandler handler, uint32_t sessionRequired);
    [[nodiscard]] const std::vector<std::unique_ptr<tagZOT_SEARCH_WEB_CMD>>& GetWebCommands() const {
        return m_commands;
    }

    int HandleRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) override;
    int AddPageHeader(tagZOT_HTTP_WEB_DATA* webData) override;
    int AddPageFooter(tagZOT_HTTP_WEB_DATA* webData) override;

    // Static answers for the text after "resources" or "reports" in the path (Class comment).
    int SendResourceFile(tagZOT_HTTP_WEB_DATA* webData, const char* rest);
    int SendReportFile(tagZOT_HTTP_WEB_DATA* webData, const char* rest);

    // The state of one command for the pages. The caller holds the command list's lock (the command is
    // read); this takes the task list's lock, then the report store's, one at a time. 1.
    int GetCommandStatus(const ZOT_SearchCommand* command, tagZOT_WEB_COMMAND_STATUS* status);
    static const char* GetStatusIcon(uint32_t status);

    // An XML status reply: root element with the attribute "stime" (the page header's time) around the
    // given inner elements, as text/xml. Values in inner must come through ZOT_EscapeXml. 1, or 0.
    int SetXmlReply(tagZOT_HTTP_WEB_DATA* webData, const char* root, const std::string& inner);

    // One request to the task manager with a record of its own (owner 0): sends it, waits up to
    // timeoutMs, and always hands the record back. 1 when answered in time with success; *taskId (may
    // be null) gets the record's task id.
    int RunTaskRequest(uint32_t type, uint32_t id, uint32_t startMode, uint32_t timeoutMs, uint32_t* taskId);

    // Sessions (ZOT_WebSessions).
    int BuildSessionId(char* buffer, uint32_t capacity) {
        return m_sessions.BuildSessionId(buffer, capacity);
    }
    int CheckSessionId(const char* sessionId, const char* cookie) {
        return m_sessions.CheckSessionId(sessionId, cookie);
    }
    void ClearSessions() { m_sessions.ClearSessions(); }
    [[nodiscard]] ZOT_WebSessions* GetSessions() { return &m_sessions; }

    // Where static files are read: the product configuration's folder when it holds the style sheet,
    // else the copy in the source tree (a server run from the build tree).
    [[nodiscard]] const std::string& GetResourcesDir() const { return m_resourcesDir; }
    void SetResourcesDir(const std::string& dir) { m_resourcesDir = dir; }
    [[nodiscard]] const std::string& GetDownloadsDir() const { return m_downloadsDir; }
    // The cost of a failed login in milliseconds (1000; tests lower it).
    void SetLoginFailureDelay(uint32_t ms) { m_loginFailureDelayMs.store(ms); }

    // ---- Route handlers -------------------------------------------------------------------------------
    int Login(tagZOT_HTTP_WEB_DATA* webData);
    int Logout(tagZOT_HTTP_WEB_DATA* webData);
    // A route whose page is not part of this build yet: says so in the frame.
    int NotAvailable(tagZOT_HTTP_WEB_DATA* webData);
    // "/": the frame with the Login button; it shows nothing of the server.
    int ShowLoginPrompt(tagZOT_HTTP_WEB_DATA* webData);

    // ---- Settings pages: the menu, server options, ports, login, restart, backup and restore, e-mail and
    // database. Every form is checked whole, then applied under the configuration's owner lock at once.
    int Settings(tagZOT_HTTP_WEB_DATA* webData);
    int ServerOptions(tagZOT_HTTP_WEB_DATA* webData);
    int SetupPorts(tagZOT_HTTP_WEB_DATA* webData);
    int SetupLogin(tagZOT_HTTP_WEB_DATA* webData);
    int RestartServer(tagZOT_HTTP_WEB_DATA* webData);
    int BackupConfiguration(tagZOT_HTTP_WEB_DATA* webData);
    int RestoreConfiguration(tagZOT_HTTP_WEB_DATA* webData);
    int SetupSmtp(tagZOT_HTTP_WEB_DATA* webData);
    int TestSmtp(tagZOT_HTTP_WEB_DATA* webData);
    int SetupOdbc(tagZOT_HTTP_WEB_DATA* webData);
    int TestOdbc(tagZOT_HTTP_WEB_DATA* webData);
    // The largest restore upload, and how long a backup stays in the downloads folder.
    static constexpr uint32_t MAX_RESTORE_SIZE = 16u << 20;
    static constexpr uint32_t BACKUP_LIFETIME_SECONDS = 60 * 60;
    // The time limit of the SMTP test.
    static constexpr uint32_t SMTP_TEST_TIMEOUT_MS = 10000;
    // The token check of a settings form: 1, or 0 with the error page built.
    int CheckFormToken(tagZOT_HTTP_WEB_DATA* webData);
    // The hidden token field of a form (empty without a session).
    std::string FormTokenField(tagZOT_HTTP_WEB_DATA* webData);

private:
    // Step 10 of the router: "sid" of the URL and the session cookie. 1 in session; 0 with the error page
    // built (*result 1).
    int CheckSession(tagZOT_HTTP_WEB_DATA* webData);
    int CheckCredentials(const char* user, const char* password);
    std::string NowText() const;

    ZOT_SearchCtrl* m_controller;
    QEL_Config* m_productConfig;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_SearchTaskManager* m_taskManager;
    ZOT_SearchReportManager* m_reportManager;
    ZOT_ConfigObj* m_params;
    uint32_t m_debugLevel = 0;
    std::vector<std::unique_ptr<tagZOT_SEARCH_WEB_CMD>> m_commands;
    char m_styleSheet[260] = "resources/trovix.css";
    char m_script[260] = "resources/trovix.js";
    char m_hostName[260] = {};
    char m_accountName[260] = {};
    uint32_t m_runningAsSystem = 0;
    std::string m_resourcesDir;
    std::string m_downloadsDir;
    std::atomic<uint32_t> m_loginFailureDelayMs{1000};
    ZOT_WebSessions m_sessions;
    ZOT_WebLoginThrottle m_throttle;
    ZOT_WebDownloadSweeper m_backupSweeper;
};
