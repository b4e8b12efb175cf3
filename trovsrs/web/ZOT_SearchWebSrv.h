// ZOT_SearchWebSrv: the web administration interface of the search server — the route table, the
// session check, static and report files, the page frame and the login.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/http/ZOT_HttpServer.h"
#include "trovsrs/web/ZOT_SearchWebCmd.h"
#include "trovsrs/web/ZOT_WebCommandStatus.h"
#include "trovsrs/web/ZOT_WebEditCommands.h"

#include "trovsrs/web/ZOT_WebDownloadSweeper.h"
#include "trovsrs/web/ZOT_WebDownloads.h"
#include "trovsrs/web/ZOT_WebLoginThrottle.h"
#include "trovsrs/web/ZOT_WebQuickSearches.h"
#include "trovsrs/web/ZOT_WebReportFilters.h"
#include "trovsrs/web/ZOT_WebSessions.h"
#include "trovsrs/web/ZOT_WebStatusRows.h"
#include "trovsrs/web/ZOT_WebTask.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ZOT_ConfigChange;
class ZOT_WebForm;
class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchAction;

class ZOT_PeriodicJob;
class ZOT_SearchCommand;
class ZOT_SearchConfigUser;
class ZOT_SearchServices;
class ZOT_SearchReport;
class ZOT_SearchReportDisplay;
class ZOT_SearchReportManager;
class ZOT_SearchRule;
class ZOT_SearchRuleFactory;
class ZOT_SearchRuleList;
class ZOT_SearchTaskData;
class ZOT_SearchTask;
class ZOT_SearchTaskManager;

// Made by the controller, filled once by InitWebCommands, then started (ZOT_HttpServer::StartProcess).
// From then on HandleRequest and the handlers run on the connection threads, any number at once: the
// route table is only read, the sessions and the login throttle have their own locks, and the
// controller's objects are reached under their own locks. The destructor stops the HTTP server first,
// so that no handler runs while the members go.
//
// Files: "resources/<name>" serves the static folder (read-only; GetResourcesDir), except the generated
// downloads (".txt", ".qvk"), which come from a private folder of the state directory (ZOT_WebDownloads):
// each only to the session that made it, while it holds the right of the route that made it;
// "reports/<name>" serves report and export files of the reports directory as attachments.
class ZOT_SearchWebSrv : public ZOT_HttpServer {
public:
    // The cookie that binds a session to the browser that logged in.
    static constexpr const char* SESSION_COOKIE = "trovix_sid";
    // The session cookie's value after a logout: no session id, and a page asked for with it (the
    // browser's Back) says the session ended rather than that cookies are blocked.
    static constexpr const char* LOGGED_OUT = "logged-out";
    // The session cookie's value after a restart from a page: another tab's request then says why.
    static constexpr const char* RESTARTED = "restarted";
    // The folder of the state directory that holds generated downloads (0700, files 0600).
    static constexpr const char* DOWNLOADS_FOLDER = "web-downloads";
    static constexpr uint32_t ROUTE_COUNT = 67;

    // controller is borrowed and outlives the object. clock (tests) drives sessions and login throttle.
    explicit ZOT_SearchWebSrv(ZOT_SearchServices* controller, ZOT_WebSessions::Clock clock = {});
    ~ZOT_SearchWebSrv() override;
    ZOT_SearchWebSrv(const ZOT_SearchWebSrv&) = delete;
    ZOT_SearchWebSrv& operator=(const ZOT_SearchWebSrv&) = delete;

    // Host and account names, the downloads folder, then the routes in their order. 0 at the first
    // refused registration (the routes added so far stay).
    int InitWebCommands();
    // 0 for a name the table holds already, an empty or over-long name, or a null handler. permissions:
    // the bits (ZOT_PERM_*) the session's account must hold for the route.
    int AddWebCommand(const char* name, ZOT_SearchWebHandler handler, uint32_t sessionRequired,
                      uint32_t permissions = 0);
    // 1 when the session of webData acts for the server account or for a system account whose server
    // user of the same name holds every one of bits now; otherwise 0 with *missing (may be null) the
    // first bit it lacks.
    int HoldsPermission(const tagZOT_HTTP_WEB_DATA* webData, uint32_t bits, uint32_t* missing = nullptr);
    // A 403 page naming the permission that bit stands for. Always 1.
    int RefusePermission(tagZOT_HTTP_WEB_DATA* webData, uint32_t bit);
    [[nodiscard]] const std::vector<std::unique_ptr<tagZOT_SEARCH_WEB_CMD>>& GetWebCommands() const {
        return m_commands;
    }

    int HandleRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) override;
    // The status page and its poll while their rows are kept (ZOT_WebStatusRows); 0 for anything else.
    int HandleQuickRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) override;
    // Bodies before the session check: LOGIN_BODY_LIMIT without a valid session (the login form),
    // SESSION_BODY_LIMIT with one, and the layer's largest only for the configuration restore whose
    // target also carries the session's form token.
    uint64_t GetBodyLimit(const ZOT_HttpRequest* head) override;
    static constexpr uint64_t LOGIN_BODY_LIMIT = 8 * 1024;
    static constexpr uint64_t SESSION_BODY_LIMIT = 1u << 20;
    int AddPageHeader(tagZOT_HTTP_WEB_DATA* webData) override;
    int AddPageFooter(tagZOT_HTTP_WEB_DATA* webData) override;

    // Static answers for the text after "resources" or "reports" in the path (Class comment).
    int SendResourceFile(tagZOT_HTTP_WEB_DATA* webData, const char* rest);
    int SendReportFile(tagZOT_HTTP_WEB_DATA* webData, const char* rest);

    // The state of one command for the pages. The caller holds the command list's lock (the command is
    // read); this takes the task list's lock, then the report store's, one at a time. 1.
    int GetCommandStatus(const ZOT_SearchCommand* command, tagZOT_WEB_COMMAND_STATUS* status);
    // The status page's and its poll's rows: the kept ones, or built afresh under the locks.
    ZOT_WebStatusRows::Kept GetStatusRows();
    static const char* GetStatusIcon(uint32_t status);

    // An XML status reply: root element with the attribute "stime" (the page header's time) around the
    // given inner elements, as text/xml. Values in inner must come through ZOT_EscapeXml. attributes
    // (escaped the same way) follow "stime" on the root. 1, or 0.
    int SetXmlReply(tagZOT_HTTP_WEB_DATA* webData, const char* root, std::string_view inner,
                    const std::string& attributes = {});

    // A refusal that is the user's to mend (a name in use, an empty field): the warning look, with a
    // Back button to the page's back link when backButton is non-zero. Escaped like every message. 1, or 0.
    int AddWarningMessage(ZOT_HttpPage* page, uint32_t topMargin, uint32_t backButton, const char* format,
                          ...) __attribute__((format(printf, 5, 6)));

    // The form token of every POST that changes something: 1 when the posted "token" is the session's;
    // otherwise 0 with the refusal on the page. BuildFormToken gives the value for a form's field,
    // FormTokenField the hidden field itself.
    int CheckFormToken(tagZOT_HTTP_WEB_DATA* webData);
    std::string BuildFormToken(tagZOT_HTTP_WEB_DATA* webData);
    std::string FormTokenField(tagZOT_HTTP_WEB_DATA* webData);

    // The pages of a command under edit carry the stamp of the edit copy they were shown from (a hidden
    // "edit" field); a post whose stamp is not the copy's now (the command was opened again or saved in
    // another tab of the session since) changes nothing and is refused by name, with a 409.
    static bool IsEditCopyRoute(const std::string& route);
    std::string EditStampField(tagZOT_HTTP_WEB_DATA* webData, uint32_t commandId);
    int CheckEditStamp(tagZOT_HTTP_WEB_DATA* webData);

    // One request to the task manager with a record of its own (owner 0): sends it, waits up to
    // timeoutMs, and always hands the record back. 1 when answered in time with success; *taskId (may
    // be null) gets the record's task id; *timedOut (may be null) 1 when the wait ran out.
    int RunTaskRequest(uint32_t type, uint32_t id, uint32_t startMode, uint32_t timeoutMs, uint32_t* taskId,
                       int* timedOut = nullptr);

    // Sessions (ZOT_WebSessions).
    // Both first end every session when the server account changed elsewhere since (SeeAccountChanges).
    int BuildSessionId(char* buffer, uint32_t capacity, const ZOT_WebSessions::Account& account = {}) {
        SeeAccountChanges();
        return m_sessions.BuildSessionId(buffer, capacity, account);
    }
    int CheckSessionId(const char* sessionId, const char* cookie,
                       ZOT_WebSessions::Account* account = nullptr) {
        SeeAccountChanges();
        return m_sessions.CheckSessionId(sessionId, cookie, account);
    }
    // Ends every session, and with them their downloads.
    void ClearSessions() {
        m_sessions.ClearSessions();
        m_downloads.DropAll();
    }
    [[nodiscard]] ZOT_WebSessions* GetSessions() { return &m_sessions; }

    // Where static files are read: the product configuration's folder when it holds the style sheet,
    // else the copy in the source tree (a server run from the build tree).
    [[nodiscard]] const std::string& GetResourcesDir() const { return m_resourcesDir; }
    void SetResourcesDir(const std::string& dir) { m_resourcesDir = dir; }
    [[nodiscard]] const std::string& GetDownloadsDir() const { return m_downloadsDir; }
    // The files made for the sessions (ZOT_WebDownloads); its DropEnded also runs on the sweeper's thread
    // every ZOT_WebDownloadSweeper::SWEEP_SECONDS.
    [[nodiscard]] ZOT_WebDownloads* GetDownloads() { return &m_downloads; }
    // Makes a download for the session of webData (ZOT_WebDownloads::Add) with the rights of route. 1 with
    // *servedName, the name its link gives.
    int AddDownload(tagZOT_HTTP_WEB_DATA* webData, const char* route, const std::string& shownName,
                    const ZOT_WebDownloads::Writer& write, std::string* servedName);
    // The cost of a failed login in milliseconds (1000; tests lower it).
    void SetLoginFailureDelay(uint32_t ms) { m_loginFailureDelayMs.store(ms); }

    // ---- Route handlers -------------------------------------------------------------------------------
    int Login(tagZOT_HTTP_WEB_DATA* webData);
    int Logout(tagZOT_HTTP_WEB_DATA* webData);
    // A route whose page is not part of this build yet: says so in the frame.
    int NotAvailable(tagZOT_HTTP_WEB_DATA* webData);
    // A route the table does not hold, or a known one under a deeper path: 404 with the frame and a way
    // back (home in session, else "/"), its links from the root.
    int ShowNotFound(tagZOT_HTTP_WEB_DATA* webData, const std::string& path);
    // An error page whose button leads to the login (a session that ended).
    int ShowLoginMessage(tagZOT_HTTP_WEB_DATA* webData, const std::string& text);
    // "/": the frame with the Login button; it shows nothing of the server.
    int ShowLoginPrompt(tagZOT_HTTP_WEB_DATA* webData);

    // ---- Status home page, run pages, message console, help and about ----------------------------------
    // A GET of a route that changes something only shows its confirmation; the change takes the POST
    // with the form token. Saved lists go to the downloads folder.
    int ShowStatus(tagZOT_HTTP_WEB_DATA* webData);
    int GetCommandsXml(tagZOT_HTTP_WEB_DATA* webData);
    int ShowStatusPage(tagZOT_HTTP_WEB_DATA* webData, const ZOT_WebStatusRows::Rows& rows);
    int CommandsXmlReply(tagZOT_HTTP_WEB_DATA* webData, const ZOT_WebStatusRows::Rows& rows);
    int ShowCommand(tagZOT_HTTP_WEB_DATA* webData);
    int GetCommandStatusXml(tagZOT_HTTP_WEB_DATA* webData);
    int StartCommand(tagZOT_HTTP_WEB_DATA* webData);
    int StopCommand(tagZOT_HTTP_WEB_DATA* webData);
    int StartAllCommands(tagZOT_HTTP_WEB_DATA* webData);
    int StopAllCommands(tagZOT_HTTP_WEB_DATA* webData);
    int ShowCommandErrors(tagZOT_HTTP_WEB_DATA* webData);
    int SaveCommandErrors(tagZOT_HTTP_WEB_DATA* webData);
    int ShowMessageConsole(tagZOT_HTTP_WEB_DATA* webData);
    int SaveMessageLog(tagZOT_HTTP_WEB_DATA* webData);
    int ClearMessageLog(tagZOT_HTTP_WEB_DATA* webData);
    int ShowHelp(tagZOT_HTTP_WEB_DATA* webData);
    int ShowAbout(tagZOT_HTTP_WEB_DATA* webData);
    // The warnings and errors that the server's message log took after lastMessageId (its
    // GetLastMessageId() read before an operation), the last few, one a line: why a start failed.
    std::string LoggedSince(uint32_t lastMessageId);
    [[nodiscard]] uint32_t GetLastLoggedId();
    // The resident size that About shows (ZOT_GetMemoryUsage's form; tests replace it).
    using MemoryUsageProbe = int (*)(uint64_t* resident, uint64_t* virtualSize);
    void SetMemoryUsageProbe(MemoryUsageProbe probe) { m_memoryUsage = probe; }

    // ---- Quick search ------------------------------------------------------------------------------------
    // The quick-search commands of each session (at most eight; they end with their session).
    [[nodiscard]] ZOT_WebQuickSearches* GetQuickSearches() { return &m_quickSearches; }
    int QuickSearch(tagZOT_HTTP_WEB_DATA* webData);
    int SearchFilesSelectCategory(tagZOT_HTTP_WEB_DATA* webData);
    int SearchFilesSelectAttributes(tagZOT_HTTP_WEB_DATA* webData);
    int ShowSearchRule(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRule* rule, uint32_t first);
    int SetSearchLocations(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command);
    int SearchFilesUpdateRule(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRuleFactory* factory,
                              ZOT_SearchCommand* command, ZOT_SearchRule* rule);
    // Stores a clone of the quick-search command (taken out of the session's list, so a second submit
    // finds nothing) and starts it.
    int SearchFiles(tagZOT_HTTP_WEB_DATA* webData, uint32_t key);
    // Where "All Computer Hard Disks" reads the mounts (tests point it at a table of their own).
    void SetMountInfoPath(const std::string& path) { m_mountInfoPath = path; }

    // ---- Command, rule and action pages ------------------------------------------------------------
    // The commands under edit (edit copies, quick-search commands).
    [[nodiscard]] ZOT_WebEditCommands* GetEditCommands() { return &m_editCommands; }
    int AddCommand(tagZOT_HTTP_WEB_DATA* webData);
    int EditCommand(tagZOT_HTTP_WEB_DATA* webData);
    int EditCommandOptions(tagZOT_HTTP_WEB_DATA* webData);
    int RenameCommand(tagZOT_HTTP_WEB_DATA* webData);
    int DeleteCommand(tagZOT_HTTP_WEB_DATA* webData);
    int ShowCommand(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command);
    int UpdateCommand(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command);
    int ShowCommandOptions(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command);
    int UpdateCommandOptions(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command);
    int EditCommandRules(tagZOT_HTTP_WEB_DATA* webData);
    int AddCommandRule(tagZOT_HTTP_WEB_DATA* webData);
    int EditCommandRule(tagZOT_HTTP_WEB_DATA* webData);
    int DeleteCommandRule(tagZOT_HTTP_WEB_DATA* webData);
    int CommandRuleSelectCategory(tagZOT_HTTP_WEB_DATA* webData);
    int CommandRuleSelectAttributes(tagZOT_HTTP_WEB_DATA* webData);
    int CommandRuleSelectExifTag(tagZOT_HTTP_WEB_DATA* webData);
    int PluginGetCategories(tagZOT_HTTP_WEB_DATA* webData);
    int ProcessCommandRule(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command, uint32_t add);
    int RuleSelectNestedRules(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command);
    int EditCommandActions(tagZOT_HTTP_WEB_DATA* webData);
    int AddCommandAction(tagZOT_HTTP_WEB_DATA* webData);
    int EditCommandAction(tagZOT_HTTP_WEB_DATA* webData);
    int DeleteCommandAction(tagZOT_HTTP_WEB_DATA* webData);
    int ShowCommandAction(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command, ZOT_SearchAction* action,
                          uint32_t add);
    int UpdateCommandAction(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command,
                            ZOT_SearchAction* action);
    // Helpers of these pages. "cid" of the URL (0 without; *commandId then 0xFFFFFFFF); the user
    // configuration saved with the change made under change (0 with a message that names the file and
    // the reason, the change taken back); without a change, one of nothing to take back.
    int GetUrlCommandId(tagZOT_HTTP_WEB_DATA* webData, uint32_t* commandId);
    int SaveUserConfigFor(tagZOT_HTTP_WEB_DATA* webData, ZOT_ConfigChange* change = nullptr);
    // The stored command's name and last task, and that task's status (0xFFFFFFFF when the task
    // manager does not list it). 0 when no command has the id. Takes the locks one at a time.
    int GetStoredCommandTask(uint32_t commandId, std::string* name, uint32_t* lastTaskId,
                             uint32_t* taskStatus);
    // Idle, Running, Paused and Pending count as running for rename and delete.
    static int IsRunningTaskStatus(uint32_t status);
    int ShowRuleLogicSelect(ZOT_HttpPage* page, uint32_t logic);
    // The edit page's typed "process_dirs" into the command under edit (nothing when not posted).
    // 0 (answered) when a path cannot be taken back from the form.
    int KeepTypedInputs(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command);
    // The page an edit page button (its submit mode: Add Rule, Options, Actions, Rename) leads to. 1.
    int RedirectToEditStep(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command,
                           const std::string& next);
    // 1 when every rule of the command can be searched with (nested lists not empty; with requireRules,
    // at least one rule); otherwise 0 with the first reason on the page as a refusal.
    int CheckCommandRules(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchCommand* command, int requireRules);
    // A posted "rules_logic" into the list (0-4); 0 with the message for another value.
    int ReadRuleLogic(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRuleList* list);

    // ---- Periodic jobs (ZOT_SearchWebSrvJobs.cpp) --------------------------------------------------------
    // Every read and change of the job list holds the user configuration's owner lock, the lock the task
    // manager's job check takes; a change that passed is saved after the lock is let go.
    int PeriodicJobs(tagZOT_HTTP_WEB_DATA* webData);
    int GetJobsStatus(tagZOT_HTTP_WEB_DATA* webData);
    int AddJob(tagZOT_HTTP_WEB_DATA* webData);
    int EditJob(tagZOT_HTTP_WEB_DATA* webData);
    int EnableJob(tagZOT_HTTP_WEB_DATA* webData);
    int DisableJob(tagZOT_HTTP_WEB_DATA* webData);
    int EnableAllJobs(tagZOT_HTTP_WEB_DATA* webData);
    int DisableAllJobs(tagZOT_HTTP_WEB_DATA* webData);
    int DeleteJob(tagZOT_HTTP_WEB_DATA* webData);
    int DeleteAllJobs(tagZOT_HTTP_WEB_DATA* webData);
    // The job form for job (a new one when add is non-zero). The caller holds the owner lock. 1, or 0.
    // warning (optional): said above the form, which shows the job as given.
    int ShowPeriodicJob(tagZOT_HTTP_WEB_DATA* webData, ZOT_PeriodicJob* job, uint32_t add,
                        const char* warning = nullptr);
    // Reads the posted form into job, which the caller passes as a copy and takes over only on 1: a
    // refusal has put its message on the page and may have left job half filled. Checks the form token,
    // the name against the other jobs, the ranges of value, units, time and day, and every command id.
    // The caller holds the owner lock.
    int UpdatePeriodicJob(tagZOT_HTTP_WEB_DATA* webData, ZOT_PeriodicJob* job);

    // ---- Report pages: the report list, deletion, properties, export tasks and results --------------
    int ViewReports(tagZOT_HTTP_WEB_DATA* webData);
    int DeleteReports(tagZOT_HTTP_WEB_DATA* webData);
    int DeleteReport(tagZOT_HTTP_WEB_DATA* webData);
    int ReportDetails(tagZOT_HTTP_WEB_DATA* webData);
    int SaveReport(tagZOT_HTTP_WEB_DATA* webData);
    int ViewReport(tagZOT_HTTP_WEB_DATA* webData);
    int CommandResults(tagZOT_HTTP_WEB_DATA* webData);
    int ViewSearchResult(tagZOT_HTTP_WEB_DATA* webData);
    int ViewWebTask(tagZOT_HTTP_WEB_DATA* webData);
    int GetWebTaskStatus(tagZOT_HTTP_WEB_DATA* webData);
    int ConfirmDeleteReports(tagZOT_HTTP_WEB_DATA* webData, uint32_t mode, int filterOn, uint32_t field,
                             const char* value);
    // The results page of a loaded report (view_report, command_results). closeUrl and selfUrl (this
    // page's own route with its query, where the form and the page links lead) are markup-safe.
    int ShowReport(tagZOT_HTTP_WEB_DATA* webData, const std::shared_ptr<ZOT_SearchReport>& report,
                   uint32_t reportId, uint32_t mode, const char* closeUrl, const char* selfUrl);
    // The category filter of each session on each report.
    [[nodiscard]] ZOT_WebReportFilters* GetReportFilters() { return &m_reportFilters; }
    // Turns the posted categories into the rule list of the classification mode. 1, or 0 (filter off).
    int BuildFilter(uint32_t mode, ZOT_ConfigObj* form, ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules);
    // The rules of a session's filter, prepared for evaluation. 1, or 0 when the filter is off or its
    // categories give no usable rule.
    int BuildViewFilter(const ZOT_WebReportFilters::Filter& view, ZOT_SearchRuleList* rules);
    // Posted category boxes, which carry their category's one spelling, as the names of the categories.
    static void TakeBackCategories(ZOT_SearchReportDisplay* display, ZOT_SearchReport* report,
                                   std::vector<std::string>* selected);
    int ClsBuildFilterExt(ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules);
    int ClsBuildFilterType(ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules);
    int ClsBuildFilterSize(ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules);
    int ClsBuildFilterUser(ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules);
    int ClsBuildFilterTime(uint32_t mode, ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules);
    int ClsBuildFilterDate(uint32_t mode, ZOT_ConfigObj* selected, ZOT_SearchRuleList* rules);
    // Prunes finished tasks beyond five, then lists a new idle task of the type (0-2). 1 with *task, or 0.
    int AddWebTask(uint32_t type, ZOT_WebTask** task);
    // Runs fn(list) under the web task lock; the tasks must not be kept past fn.
    template <class F> auto WithWebTasks(F&& fn) {
        ZOT_MutexLock lock(m_webTaskLock);
        return fn(m_webTasks);
    }
    // Results rows per page of the results page by default, and the sizes a user may choose ("rows").
    static constexpr uint32_t RESULTS_PAGE_ROWS = 500;
    static constexpr uint32_t RESULTS_PAGE_SIZES[] = {100, 500, 1000, 2000, 5000, 10000};
    // The results pager links this many pages on either side of the current one.
    static constexpr uint32_t RESULTS_PAGER_RADIUS = 4;
    // Rows per page of the status page's command list and of the report list by default, and the sizes a
    // user may choose ("rows"): thousands of rows take the browser seconds to lay out.
    static constexpr uint32_t LIST_PAGE_ROWS = 100;
    static constexpr uint32_t LIST_PAGE_SIZES[] = {100, 250, 500, 1000};

    // ---- Settings pages: the menu, server options, ports, login, restart, backup and restore, e-mail and
    // database. Every form is checked whole, then applied under the configuration's owner lock at once.
    int Settings(tagZOT_HTTP_WEB_DATA* webData);
    int ServerOptions(tagZOT_HTTP_WEB_DATA* webData);
    int SetupPorts(tagZOT_HTTP_WEB_DATA* webData);
    int SetupLogin(tagZOT_HTTP_WEB_DATA* webData);
    int RestartServer(tagZOT_HTTP_WEB_DATA* webData);
    int BackupConfiguration(tagZOT_HTTP_WEB_DATA* webData);
    int RestoreConfiguration(tagZOT_HTTP_WEB_DATA* webData);
    // The question whether to restart now (a form that posts restart_server) and the page's footer.
    int AddRestartQuestion(tagZOT_HTTP_WEB_DATA* webData);
    int SetupSmtp(tagZOT_HTTP_WEB_DATA* webData);
    int TestSmtp(tagZOT_HTTP_WEB_DATA* webData);
    int SetupOdbc(tagZOT_HTTP_WEB_DATA* webData);
    int TestOdbc(tagZOT_HTTP_WEB_DATA* webData);
    // The largest restore upload, and how long a backup stays in the downloads folder.
    static constexpr uint32_t MAX_RESTORE_SIZE = 16u << 20;
    static constexpr uint32_t BACKUP_LIFETIME_SECONDS = 60 * 60;
    // The shortest password the server account takes.
    static constexpr uint32_t MIN_PASSWORD_LENGTH = 8;
    // The longest user name and password the configuration stores (bytes): the login forms take this
    // much, and a longer one is refused, never cut.
    static constexpr uint32_t MAX_LOGIN_TEXT = 259;
    // The time limit of the SMTP test.
    static constexpr uint32_t SMTP_TEST_TIMEOUT_MS = 10000;

    // The folder of the web interface's static files (trovix.css, trovix.js, favicon.ico): a configured
    // one other than the built-in default (builtIn) when it holds them; else the one installed beside the
    // program (<prefix>/share/trovix/httpd/resources), as the plug-ins are found, before another copy in
    // the default folder; else the configured default; else, for a program that runs from the build's own
    // program folder (buildProgramDir) and never once installed, the source tree's (sourceDir). Empty when
    // none holds them.
    static std::string FindResourcesDir(const std::string& configured, const std::string& builtIn,
                                        const std::string& exePrefix, const std::string& exeDir,
                                        const char* buildProgramDir, const char* sourceDir);

private:
    // The source tree's static files, served by a server run from the build tree, and the build's program
    // folder; written by the build into a generated source of its own, so no other object carries the
    // build's folders.
    static const char* const kResourcesSourceDir;
    static const char* const kBuildProgramDir;
    // When this program was built, for About (ZOT_SearchWebSrvBuildDate.cpp: the one object compiled
    // again on every build).
    static const char* const kBuildDate;

    // Where a message page's Back leads by default (handlers may set their own): for a POST the form
    // itself (route and query as asked), for a GET the page the user was on before this route (the rule
    // list, the rule form, the action list or the edit page of a command under edit); always in
    // session. editCopy: the command of "cid" has a copy under edit; isRule(id, list): the id names a rule
    // (with list, a rule list) of that copy, so that an id made by hand leads to a page that opens, not to
    // one more error page.
    static std::string BackLinkFor(const std::string& route, int post, const std::string& query,
                                   ZOT_ConfigObj* urlParams, const char* sessionId, bool editCopy,
                                   const std::function<bool(const std::string&, bool)>& isRule);
    // Step 10 of the router: "sid" of the URL and the session cookie. 1 in session; 0 with the error page
    // built (*result 1).
    int CheckSession(tagZOT_HTTP_WEB_DATA* webData);
    // 1 when user and password open the server account (*server 1), which works in every login mode,
    // or, with system accounts allowed, a system account (*server 0); otherwise 0 with *why the reason
    // for the log (PAM's words for a system account).
    int CheckCredentials(const char* user, const char* password, int* server, std::string* why);
    // For a system account's session whose check is due: 1 while system accounts are allowed and PAM
    // still lets the account be used; otherwise its sessions are ended, the reason logged, and 0.
    int CheckSessionAccount(tagZOT_HTTP_WEB_DATA* webData, const char* passwordStamp);
    // After a saved change of the server account: the first start's password file goes if it no longer
    // holds the password.
    void ForgetFirstStartPassword();
    // The settings dialogs carry the settings' edit count. SettingsRevisionShown: the count a form shows
    // (1 when nothing was counted yet). IsStaleSettingsForm (the caller holds the ZOT_ConfigChange that
    // will save the form): the form carries a count that is not the stored one; *opened gets it. A form
    // without the field (a page from before) is not checked.
    uint32_t SettingsRevisionShown();
    bool IsStaleSettingsForm(const ZOT_WebForm& form, uint32_t* opened);
    static const std::string& StaleSettingsText();
    // The dialogs of the settings forms; form says what they show (what is stored, or what was typed
    // on a form shown again after a refusal).
    int ShowServerOptions(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form);
    int ShowSetupPorts(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form);
    // The row under a port field that says the port in use, when it is not the one saved, and the start
    // option (-control_port, -web_access_port) that overrides the saved port, when one was given.
    void AddPortInUse(ZOT_HttpPage* page, const char* option, uint16_t saved, uint16_t inUse);
    int ShowSetupLogin(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form);
    int ShowSetupSmtp(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form);
    int ShowSetupOdbc(tagZOT_HTTP_WEB_DATA* webData, ZOT_WebForm* form);
    // Ends every session when the server account's name or password was changed other than on the web
    // (ZOT_SearchServices::NoteServerAccountChanged) since the last look.
    void SeeAccountChanges();
    std::string NowText() const;
    // The router; quick (on a network thread) answers only the status page and its poll from kept rows
    // and returns 0 for everything else.
    int Route(ZOT_HttpRequest* request, ZOT_HttpResponse* response, bool quick);
    // The status of the task taskId from the task list (held by the caller); false when it lists none.
    static bool ReadTaskStatus(const ZOT_List<ZOT_SearchTask*>& tasks, uint32_t taskId,
                               tagZOT_WEB_COMMAND_STATUS* status);
    // The counts of an idle command's last report (none: zero), the text "Idle" and the icon.
    void ReadIdleStatus(uint32_t reportId, tagZOT_WEB_COMMAND_STATUS* status);
    ZOT_WebStatusRows::Kept BuildStatusRows();

    ZOT_SearchServices* m_controller;
    QEL_Config* m_productConfig;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_SearchTaskManager* m_taskManager;
    ZOT_SearchReportManager* m_reportManager;
    ZOT_ConfigObj* m_params;
    uint32_t m_debugLevel = 0;
    std::vector<std::unique_ptr<tagZOT_SEARCH_WEB_CMD>> m_commands;
    // From the root: a page answered under a deeper address (its 404) still finds them.
    char m_styleSheet[260] = "/resources/trovix.css";
    char m_script[260] = "/resources/trovix.js";
    char m_hostName[260] = {};
    char m_accountName[260] = {};
    uint32_t m_runningAsSystem = 0;
    std::string m_resourcesDir;
    std::string m_downloadsDir;
    std::atomic<uint32_t> m_loginFailureDelayMs{1000};
    ZOT_WebSessions m_sessions;
    ZOT_WebDownloads m_downloads{
        [this](const std::string& id) { return m_sessions.IsOpen(id.c_str()) != 0; }};
    ZOT_WebStatusRows m_statusRows;
    ZOT_WebLoginThrottle* m_throttle; // the controller's, shared with the control port
    MemoryUsageProbe m_memoryUsage = nullptr;

    ZOT_WebEditCommands m_editCommands;

    // Export tasks (item id = task id), owned; guarded by m_webTaskLock.
    ZOT_Mutex m_webTaskLock;
    ZOT_List<ZOT_WebTask*> m_webTasks;

    ZOT_WebDownloadSweeper m_backupSweeper;

    ZOT_WebQuickSearches m_quickSearches{&m_editCommands};
    ZOT_WebReportFilters m_reportFilters;
    std::string m_mountInfoPath = "/proc/self/mountinfo";
};
