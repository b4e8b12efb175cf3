/*
 * Answers the requests of the web interface with a page, a file or an XML reply. Route splits the
 * address into a route and its parameters and takes a registered route through the session,
 * permission, number and edit-stamp checks before its handler runs. The state of one request
 * travels in tagZOT_HTTP_WEB_DATA, while sessions, downloads, edit copies and web tasks are
 * members that requests share. AddWebCommand has to register a route before Route can find it. The
 * checks that refuse a request build the error page themselves, so Route then returns 1, as for a
 * response that is ready.
 */
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_SecretText.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_LogLineBudget.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_Digest.h"
#include "libkor/system/ZOT_Logon.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"
#include "libtrov/protocol/ZOT_SearchPermissions.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/core/ZOT_FirstStartPassword.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/core/ZOT_SystemAccountCheck.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskData.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/ZOT_WebNumbers.h"
#include "trovsrs/web/ZOT_WebTaskReport.h"

#include <openssl/crypto.h>
#include <security/pam_appl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Cuts at 259 bytes, as every 260-character text of the router.
std::string Cut(std::string_view text) {
    // substr clamps the length, so a shorter or empty text comes back whole. With its terminating
    // zero a cut text just fills a char[260], the size of the session id buffers here.
    return std::string(text.substr(0, 259));
}

// Takes its own copy, so the caller's name keeps its case. The cast to unsigned char is needed
// because toupper is undefined for the negative values a plain char can hold.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Text after the name's last '.', empty when none.
std::string Extension(const std::string& name) {
    // "a.tar.gz" gives "gz" and "report." gives an empty text, the same as a name without a dot.
    // The dot is left out, so callers compare with "TXT", not ".TXT".
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The first '/'-separated segment of rest, leading '/' skipped; empty when none.
std::string FirstSegment(const char* rest) {
    // A null rest is read as empty text. "/a/b" gives "a" and "///" gives "", which IsSafeFileName
    // then refuses.
    std::string_view text(rest ? rest : "");
    while (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    return Cut(text.substr(0, text.find('/')));
}

// A name that may be joined to a folder: no "..", no backslash, no control byte, no quote (it goes into
// a Content-Disposition), and not "." itself.
bool IsSafeFileName(const std::string& name) {
    // ".." is refused wherever it stands, so "a..b" fails too, not just a path step.
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    // Read as unsigned char, so bytes from 0x80 up are not mistaken for control bytes and UTF-8
    // names pass.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '"' || c == '/') return false;
    return true;
}

// lstat looks at the name itself, so a symbolic link gives false even when it leads to a regular
// file. A folder, a device or a missing path gives false as well.
bool IsRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A rule id of the address ("1.4.2"), or "" when absent or not made of ids and dots.
std::string RuleIdParam(ZOT_ConfigObj* urlParams, const char* name) {
    // Just the characters are checked here: whether the id names a rule of the command is left to
    // the isRule callback of BackLinkFor.
    std::string id;
    if (!urlParams->GetField(name, &id)) return {};
    for (char c : id)
        if ((c < '0' || c > '9') && c != '.') return {};
    return id;
}

// The comparison is exact and case sensitive. It works for routes because Route lowers their
// letters first.
bool IsOneOf(const std::string& route, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (route == name) return true;
    return false;
}

} // namespace

// Works out the address that leads back from a page, from the arguments alone. The cases are tried
// from the most specific to the most general: a posted form, the pages of a command with a usable
// cid, the report pages, then the status page. The order matters, since a search_result that
// carries a cid goes back to its command and does not reach the report case. isRule may be empty:
// it is tested before each call.
std::string ZOT_SearchWebSrv::BackLinkFor(const std::string& route, int post, const std::string& query,
                                          ZOT_ConfigObj* urlParams, const char* sessionId, bool editCopy,
                                          const std::function<bool(const std::string&, bool)>& isRule) {
    // A refused form goes back to the form: the same route and query, shown by its GET.
    if (post) return query.empty() ? route : route + "?" + query;
    // Opens the query of the links below, so the parts added after it start with '&'.
    const std::string sid = std::string("?sid=") + sessionId;
    std::string text;
    uint32_t commandId = 0, reportId = 0, mode = 0;
    // The command links need a cid that parses. Without one the whole block is skipped, so the 0
    // in commandId does not end up in a link.
    const bool command = urlParams->GetField("cid", &text) &&
                         ZOT_WebNumbers::Parse(text, 0, ZOT_WebNumbers::MAX_ID, &commandId);
    // Without an rm the mode stays 0, and the report links then carry "&rm=0".
    if (urlParams->GetField("rm", &text)) ZOT_WebNumbers::Parse(text, 0, 1, &mode);
    const std::string cid = "&cid=" + std::to_string(commandId);
    const std::string rm = "&rm=" + std::to_string(mode);
    if (command) {
        // The edit page goes on with the copy under edit, or starts a new one when there is none.
        const std::string editPage = "edit_command" + sid + cid + (editCopy ? "&mode=1" : "&mode=0");
        const std::string rid = RuleIdParam(urlParams, "rid");
        const std::string pid = RuleIdParam(urlParams, "pid");
        // The page of a rule list: a nested list of the copy has a page of its own; the command's list,
        // and a list id made by hand that names no list, lead to the edit page.
        const auto listPage = [&](const std::string& list) {
            // A dot marks a nested list: "1.4" gets a page of its own when the copy holds a rule
            // list under that id, while "1" leads to the edit page. isRule is asked last, after
            // the cheap tests, because it looks into the copy under edit.
            return editCopy && list.find('.') != std::string::npos && isRule && isRule(list, true)
                       ? "edit_command_rules" + sid + cid + "&rid=" + list
                       : editPage;
        };
        // "1.4.2" gives "1.4", and "3" gives an empty text, which listPage turns into the edit
        // page.
        const auto parentOf = [](const std::string& id) {
            const size_t dot = id.rfind('.');
            return dot == std::string::npos ? std::string() : id.substr(0, dot);
        };
        // An explicit pid wins over the parent worked out from rid. With rid=1.4.2 and no pid, the
        // way back is the page of list 1.4, provided the copy has that list.
        if (IsOneOf(route, {"add_command_rule", "edit_command_rule"}))
            return listPage(!pid.empty() ? pid : parentOf(rid));
        if (IsOneOf(route, {"delete_command_rule", "edit_command_rules"})) return listPage(parentOf(rid));
        // A picker goes back to the form of its rule, or to the rule's list when the id names no rule.
        if (IsOneOf(route, {"rule_select_category", "rule_select_attributes", "rule_select_exif_tag",
                            "plugin_get_categories"}))
            return editCopy && !rid.empty() && isRule && isRule(rid, false)
                       ? "edit_command_rule" + sid + cid + "&pid=" + parentOf(rid) + "&rid=" + rid
                   : rid.empty() ? editPage
                                 : listPage(parentOf(rid));
        if (IsOneOf(route, {"add_command_action", "edit_command_action", "delete_command_action"}))
            return editCopy ? "edit_command_actions" + sid + cid : editPage;
        if (IsOneOf(route, {"search_select_category", "search_select_attributes"}))
            return "search" + sid + cid;
        if (IsOneOf(route, {"edit_command_rules", "edit_command_actions", "edit_command_options"}))
            return editPage;
        // The command and search pages themselves fall through to the status link at the end.
        // Without the exception the command page would link back to itself.
        if (route != "command" && route != "search") return "command" + sid + cid;
    }
    // A result page goes back to the report it belongs to and keeps the report mode. Without a
    // usable rid it falls to the next case, the list of reports.
    if (route == "search_result" && urlParams->GetField("rid", &text) &&
        ZOT_WebNumbers::Parse(text, 0, ZOT_WebNumbers::MAX_ID, &reportId))
        return "view_report" + sid + "&rid=" + std::to_string(reportId) + rm;
    if (IsOneOf(route, {"view_report", "delete_report", "delete_reports", "report_details", "save_report",
                        "search_result", "wtask"}))
        return "view_reports" + sid + rm;
    return "status" + sid;
}

// Takes its collaborators from the controller and keeps plain pointers to them, so the
// controller's objects have to outlive this one. The initializers pass a null controller on as
// null pointers, which lets the body be the one place that deals with it.
ZOT_SearchWebSrv::ZOT_SearchWebSrv(ZOT_SearchServices* controller, ZOT_WebSessions::Clock clock)
    : m_controller(controller), m_productConfig(controller ? controller->GetProductConfig() : nullptr),
      m_userConfig(controller ? controller->GetUserConfig() : nullptr),
      m_taskManager(controller ? controller->GetTaskManager() : nullptr),
      m_reportManager(controller ? controller->GetReportManager() : nullptr),
      m_params(controller ? controller->GetParams() : nullptr), m_sessions(clock), m_statusRows(controller),
      m_throttle(controller ? controller->GetLoginThrottle() : nullptr) {
    // Has to come before the first use of m_controller or m_productConfig, both null in this case.
    // The object is then marked invalid, and no resources folder is looked for.
    if (!controller) {
        SetValid(0);
        return;
    }
    // Account changes made before this start end no session of its own.
    m_sessions.EndAllOnNewMark(controller->GetServerAccountChanges());
    // The configured folder is compared with the built-in default, so that FindResourcesDir can
    // tell a folder someone chose from one that was merely left as it was.
    const std::string configured = m_productConfig->GetWebResourcesDir();
    m_resourcesDir = FindResourcesDir(configured, std::string(QEL_Config::DEFAULT_HTTPD_DIR) + "/resources",
                                      ZOT_GetExePrefix(), ZOT_GetExeDir(), kBuildProgramDir, kResourcesSourceDir);
    if (m_resourcesDir.empty()) {
        // Pages would come without their style sheet and script: say where they were looked for.
        ZOT_REPORT(4, "ZOT_SearchWebSrv: the web interface's files (trovix.css) are neither in %s nor in %s",
                   configured.c_str(), (ZOT_GetExePrefix() + "/share/trovix/httpd/resources").c_str());
        // SendResourceFile joins this folder and a name with "/". Left empty, it would turn
        // "trovix.css" into "/trovix.css" at the root of the file system, so the configured folder
        // is kept even though the style sheet was not found there.
        m_resourcesDir = configured;
    }
    // The base's valid flag says whether the form token key was drawn; it is kept.
}

// Tries the folders in a fixed order and returns the first that holds trovix.css as a regular
// file: a folder that was chosen, the installed one, the default one, then the source tree. An
// empty result means that none had it. The file serves as the mark of a usable folder; the other
// resources are not looked at.
std::string ZOT_SearchWebSrv::FindResourcesDir(const std::string& configured, const std::string& builtIn,
                                               const std::string& exePrefix, const std::string& exeDir,
                                               const char* buildProgramDir, const char* sourceDir) {
    // Decides where the configured folder stands in the order: before the installed one when it
    // differs from the default, after it when it is the default. A chosen folder that lacks the
    // style sheet does not end the search.
    const bool chosen = configured != builtIn;
    if (chosen && !configured.empty() && IsRegularFile(configured + "/trovix.css")) return configured;
    // Another copy in the default folder (an older installation's) would serve pages that this program's
    // script and style sheets do not match.
    const std::string installed = exePrefix + "/share/trovix/httpd/resources";
    if (!exePrefix.empty() && IsRegularFile(installed + "/trovix.css")) return installed;
    if (!chosen && !configured.empty() && IsRegularFile(configured + "/trovix.css")) return configured;
    // The source tree only for the build's own programs: an installed server never serves files that
    // whoever may write the checkout could change.
    if (!buildProgramDir || !*buildProgramDir || !sourceDir || !*sourceDir) return {};
    // The running program's folder is read without links: so is the build's, to compare them.
    std::unique_ptr<char, decltype(&free)> build(realpath(buildProgramDir, nullptr), &free);
    // realpath returns null when the build folder does not exist, and the source tree is then not
    // used. Its result comes from malloc, which is why the pointer frees it with free.
    if (build && exeDir == build.get() && IsRegularFile(std::string(sourceDir) + "/trovix.css"))
        return sourceDir;
    return {};
}

// Tears down in a needed order: the requests stop first, then the web tasks, and the routes and
// sessions those could still use go last.
ZOT_SearchWebSrv::~ZOT_SearchWebSrv() {
    // No handler may run while the members go.
    StopAll();
    // Each task stops its export within one polling step.
    WithWebTasks([](ZOT_List<ZOT_WebTask*>& tasks) {
        // A first pass asks the tasks to stop, and a second one destroys them. In this way they
        // wind down side by side, instead of the second starting to stop when the first is gone.
        for (auto* item = tasks.GetHead(); item; item = item->GetNext())
            if (item->GetData()) item->GetData()->StopProcess();
        while (auto* item = tasks.GetHead()) {
            // The pointer is taken out before its list item is deleted, since the item cannot be
            // read afterwards. A null entry is removed like the others.
            ZOT_WebTask* task = item->GetData();
            tasks.DeleteListItem(item);
            if (task) task->Destroy();
        }
        return 0;
    });
    m_commands.clear();
    m_sessions.ClearSessions();
}

// ---- Routes
// ------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::AddWebCommand(const char* name, ZOT_SearchWebHandler handler, uint32_t sessionRequired,
                                    uint32_t permissions) {
    // A name of 260 bytes or more would not fit the record with its terminating zero, and a
    // shortened one would answer to another address. The name is stored as given: it must be lower
    // case, since Route lowers the address before it compares.
    if (!name || !name[0] || strlen(name) >= 260 || !handler) {
        ZOT_REPORT(5, "Cannot alloc command - %s", name ? name : "");
        return 0;
    }
    // Route takes the first record whose name matches, so the handler of a second record under the
    // same name could not be reached. The first registration stays as it is.
    for (const auto& command : m_commands)
        if (strcmp(command->name, name) == 0) {
            ZOT_REPORT(5, "Duplicate command name - %s", name);
            return 0;
        }
    auto record = std::make_unique<tagZOT_SEARCH_WEB_CMD>();
    snprintf(record->name, sizeof(record->name), "%s", name);
    record->handler = handler;
    // Any value other than 0 is stored as 1, as the record's field promises.
    record->sessionRequired = sessionRequired ? 1 : 0;
    record->permissions = permissions;
    m_commands.push_back(std::move(record));
    return 1;
}

// ---- The router
// --------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::CheckSession(tagZOT_HTTP_WEB_DATA* webData) {
    // Requires the session id in the address and the cookie of the browser together, then fills
    // webData with the session's account. A return of 0 means that the 401 page is already built,
    // so callers return 1 and add nothing to it.
    ZOT_HttpPage* page = webData->response->GetPage();
    char sid[260] = "";
    if (!webData->urlParams->GetField("sid", sid, sizeof(sid)) || !sid[0]) {
        webData->response->SetStatus(401);
        page->SetBackLink("login");
        AddErrorMessage(page, 200, 1, "Session ID is missing.");
        return 0;
    }
    // A missing cookie leaves the text empty. Its value is also read further down, where it may
    // hold a marker such as LOGGED_OUT in place of a session id.
    std::string cookie;
    webData->request->GetCookies()->GetField(SESSION_COOKIE, &cookie);
    if (cookie.empty()) {
        // The session is bound to the browser that logged in: without its cookie it cannot be checked.
        webData->response->SetStatus(401);
        page->SetBackLink("login");
        AddErrorMessage(page, 200, 1,
                        "Session ID is invalid.\nThe session cookie is missing: the browser did not send it. "
                        "Allow cookies for this address, use the browser that logged in, and log in again.");
        return 0;
    }
    ZOT_WebSessions::Account account;
    if (!CheckSessionId(sid, cookie.c_str(), &account)) {
        // Sessions end by time, by logout and when the server restarts: lead back to the login.
        webData->response->SetStatus(401);
        std::string why = "Session ID is invalid.\nThe session has ended: ";
        // The reasons run from the certain to the vague: a marker left in the cookie, then a
        // session known to have been pushed out, then the general text. Logout writes the
        // LOGGED_OUT marker, so another tab of the same browser learns why its session is gone.
        if (cookie == LOGGED_OUT)
            why += "it was logged out.";
        else if (cookie == RESTARTED)
            why += "the server was restarted from a page of this browser.";
        else if (m_sessions.WasPushedOut(sid))
            why += "too many sessions were open (at most " + std::to_string(ZOT_WebSessions::MAX_SESSIONS) +
                   ", " + std::to_string(ZOT_WebSessions::MAX_SESSIONS_PER_ACCOUNT) +
                   " of one account), and a new login ended this one, its account's used least recently.";
        else
            why += "it was idle too long, it was logged out, or the server has restarted.";
        ShowLoginMessage(webData, (why + " Log in again.").c_str());
        return 0;
    }
    // Filled after the id and the cookie have been accepted. HoldsPermission reads the account
    // name and the server flag from here, and the page header needs both the session flag and the
    // id to show its menu.
    snprintf(webData->sessionId, sizeof(webData->sessionId), "%s", sid);
    snprintf(webData->accountName, sizeof(webData->accountName), "%s", account.name);
    webData->serverAccount = account.server ? 1 : 0;
    webData->sessionFlag = 1;
    // The account's own state is looked at when the session table says that a check is due. On
    // failure the flag and the id are taken back before the page is built, so AddPageHeader shows
    // no menu for a session that has ended.
    if (m_sessions.IsAccountCheckDue(sid) && !CheckSessionAccount(webData, account.passwordStamp)) {
        webData->sessionFlag = 0;
        webData->sessionId[0] = '\0';
        webData->response->SetStatus(401);
        ShowLoginMessage(webData,
                         "Session ID is invalid.\nThe session has ended: its account can no longer be "
                         "used here. Log in again.");
        return 0;
    }
    return 1;
}

// Ends the web sessions after the server account was changed. The constructor has already handed
// in the mark found at the start, so a mark that counts as new here belongs to a later change.
// Downloads belong to sessions, so they are dropped along with them.
void ZOT_SearchWebSrv::SeeAccountChanges() {
    if (m_controller && m_sessions.EndAllOnNewMark(m_controller->GetServerAccountChanges())) {
        m_downloads.DropAll();
        ZOT_REPORT(3, "ZOT_SearchWebSrv: the server account was changed; the web sessions were ended");
    }
}

// Asks whether the system account may still be used, with the password stamp stored at login. If
// not, the other sessions of the same account name end too, not just the one that asked. The exact
// reason goes to the log, while the browser gets the general text of CheckSession.
int ZOT_SearchWebSrv::CheckSessionAccount(tagZOT_HTTP_WEB_DATA* webData, const char* passwordStamp) {
    std::string why;
    if (ZOT_SystemAccountCheck::IsStillAllowed(m_userConfig, webData->accountName, passwordStamp, &why))
        return 1;
    const uint32_t ended = m_sessions.EndSessionsOf(webData->accountName);
    m_downloads.DropEnded();
    ZOT_REPORT(4, "ZOT_SearchWebSrv: the web sessions of the system account \"%s\" were ended (%u): %s",
               ZOT_EscapeLogName(webData->accountName).c_str(), ended, why.c_str());
    return 0;
}

// Returns 1 when the account holds the full set of bits asked for. The server account passes
// without a look at the saved users, and so does a request for no bits. Relies on CheckSession
// having filled accountName and serverAccount.
int ZOT_SearchWebSrv::HoldsPermission(const tagZOT_HTTP_WEB_DATA* webData, uint32_t bits, uint32_t* missing) {
    if (missing) *missing = 0;
    if (bits == 0 || webData->serverAccount) return 1;
    uint32_t held = 0;
    // Rights as saved: a right given by a change still being saved is not held yet.
    if (webData->accountName[0]) {
        // Held while its user is read: a save may put another copy in place meanwhile.
        const std::shared_ptr<const ZOT_SavedLogins> logins = m_userConfig->GetSavedLogins();
        // A name that is not among the saved users leaves held at 0, so whatever bits were asked
        // for count as lacking.
        if (const ZOT_SavedLogins::User* user = logins->FindUser(webData->accountName))
            held = user->permissions;
    }
    // Keeps the bits that were asked for and are not held. With bits 0xC and held 0x4 the result
    // is 0x8, so holding one of two needed rights is not enough.
    const uint32_t lacking = bits & ~held;
    if (lacking == 0) return 1;
    // Picks the lowest lacking bit, because the refusal names a single permission. For lacking
    // 0xC, ~0xC + 1 is 0xFFFFFFF4, and the two together give 0x4.
    if (missing) *missing = lacking & (~lacking + 1);
    return 0;
}

// Expects one single bit, as HoldsPermission hands it out, because the bit is turned into one
// permission name. Returns 1, since the 403 page is the finished response, and callers can pass
// that straight on.
int ZOT_SearchWebSrv::RefusePermission(tagZOT_HTTP_WEB_DATA* webData, uint32_t bit) {
    ZOT_REPORT(4, "ZOT_SearchWebSrv: permission to '%s' has been denied to \"%s\"",
               QEL_GetUserPermissionName(bit), ZOT_EscapeLogName(webData->accountName).c_str());
    webData->response->SetStatus(403);
    AddErrorMessage(webData->response->GetPage(), 200, 1,
                    "Permission to '%s' has been denied.\nThe server user '%s' does not hold it.",
                    QEL_GetUserPermissionName(bit), webData->accountName);
    return 1;
}

// The full run, which may wait for locks, files and the check of a system account.
int ZOT_SearchWebSrv::HandleRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) {
    return Route(request, response, false);
}

// The run for a network thread. Besides its ordinary meaning, a 0 says here that the request is
// not one of the two polled pages, that no rows are kept, or that an account check is due, so the
// request has to go through HandleRequest.
int ZOT_SearchWebSrv::HandleQuickRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) {
    return Route(request, response, true);
}

// Takes a request from its address to its handler. The order of the steps carries the rules: the
// session comes before permissions, because those are looked up by the session's account name, and
// the number check comes before the edit stamp and the handler, which read the numbers. Resources
// and reports leave early, since their functions make checks of their own.
int ZOT_SearchWebSrv::Route(ZOT_HttpRequest* request, ZOT_HttpResponse* response, bool quick) {
    if (!request || !response) return 0;
    const std::string url = request->GetUrl();
    // 260 bytes still pass. A longer address gives 0 before anything is set on the response.
    if (url.size() > 260) return 0;
    // On a network thread only what the open tabs poll, and only while its rows are kept: everything
    // else may wait on a lock or a file.
    ZOT_WebStatusRows::Kept rows;
    // Held until the function ends: the rows found here are the ones the page is built from, even
    // if newer ones are kept meanwhile.
    if (quick) {
        const std::string_view target(url);
        const std::string_view path = target.substr(0, target.find('?'));
        // Compared before the letters are lowered, so "/Status" or "/status/" takes the full run.
        if (path != "/status" && path != "/commands") return 0;
        rows = m_statusRows.GetKept();
        if (!rows) return 0;
    }

    ZOT_ConfigObj urlParams("UrlParams");
    tagZOT_HTTP_WEB_DATA webData;
    webData.request = request;
    webData.response = response;
    webData.urlParams = &urlParams;
    // The usual case. The functions that answer with a file or with data set another body kind
    // later.
    response->SetBodyKind(ZOT_HTTP_BODY_PAGE);
    ZOT_HttpPage* page = response->GetPage();
    page->SetWebData(&webData);
    // SetTitle cuts the text to the title's size.
    page->SetTitle((std::string(m_productConfig->GetProductName()) + " @ " + m_hostName).c_str());
    page->AddCssFile(m_styleSheet, "all");
    // Every page binds its buttons and polls through the one script: no inline script anywhere.
    page->AddScript(m_script, "text/javascript");

    // Just the bare address shows the prompt: "/?a=1" has the path "/", which yields an empty
    // route and ends in the 400 below.
    if (url == "/") return ShowLoginPrompt(&webData);

    const size_t question = url.find('?');
    const std::string path = url.substr(0, question);
    // Reached for an empty address or one that starts with '?'. The comma operator runs the calls
    // from left to right and makes the 1 after them the return value.
    if (path.empty())
        return response->SetStatus(400), AddErrorMessage(page, 200, 1, "Invalid HTTP Request"), 1;
    if (question != std::string::npos) {
        std::string_view query(url);
        query.remove_prefix(question + 1);
        while (!query.empty()) {
            const size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            // The query moves past the pair before the pair is looked at, so the continue
            // statements below cannot repeat the same pair for ever.
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
            const size_t eq = pair.find('=');
            if (eq == std::string_view::npos) continue;
            std::string name = Cut(pair.substr(0, eq));
            std::string_view valueText = pair.substr(eq + 1);
            // The value ends at a second '=': "a=b=c" gives "b". An '=' that belongs to the value
            // has to arrive encoded, as "%3D", because decoding comes after this split.
            std::string value = Cut(valueText.substr(0, valueText.find('=')));
            // A value as the browser encoded it ("%2B1") is read as what was typed ("+1"); one that does
            // not decode stays as it came.
            std::string decoded;
            // The value was cut before decoding, so an escape split at the limit may fail to
            // decode and then stays as text. A decoded zero byte is turned down because AddField
            // takes a C string, which would end at that byte.
            if (ZOT_DecodeUrlComponent(value, false, &decoded) && decoded.find('\0') == std::string::npos)
                value = std::move(decoded);
            // Drops "sid=" and the like, so a parameter without a value looks the same to the
            // pages as one that is absent.
            if (name.empty() || value.empty()) continue;
            urlParams.AddField(name.c_str(), value.c_str(), 0);
        }
    }

    std::string_view rest(path);
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    // Splits "/resources/trovix.css" into the route "resources" and the rest "/trovix.css".
    // Without a second slash the rest is empty, which the command lookup below insists on.
    const size_t slash = rest.find('/');
    std::string route = Cut(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (route.empty())
        return response->SetStatus(400), AddErrorMessage(page, 200, 1, "Invalid HTTP Request"), 1;
    for (char& c : route)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // A copy of its own, because the file functions take a C string and the view need not end in a
    // zero.
    const std::string restText(rest);

    // Served before any session check, since the login page needs its style sheet and script
    // before there is a session. SendResourceFile asks for a session itself when the name is a
    // download.
    if (route == "resources") return SendResourceFile(&webData, restText.c_str());
    if (route == "favicon.ico") return SendResourceFile(&webData, "favicon.ico");
    if (route == "reports") {
        if (!CheckSession(&webData)) return 1;
        uint32_t missing = 0;
        // The gate table has to keep an entry for "reports": its permission is read straight from
        // the result of the lookup.
        if (!HoldsPermission(&webData, ZOT_FindWebGate(route)->permission, &missing))
            return RefusePermission(&webData, missing);
        return SendReportFile(&webData, restText.c_str());
    }

    const tagZOT_SEARCH_WEB_CMD* command = nullptr;
    for (const auto& c : m_commands)
        if (strcmp(c->name, route.c_str()) == 0) {
            command = c.get();
            break;
        }
    // A known page under a deeper path would resolve its relative links under that path: only the
    // address the page is known by shows it.
    if (!command || !restText.empty())
        return ShowNotFound(&webData, Cut(path.substr(path.find_first_not_of('/'))));
    // A system account's check asks PAM: not on a network thread.
    if (quick) {
        // CheckSession would run the account check that is due, so a network thread gives the
        // request back before it gets there.
        char sid[260] = "";
        if (urlParams.GetField("sid", sid, sizeof(sid)) && m_sessions.IsAccountCheckDue(sid, false)) return 0;
    }
    if (command->sessionRequired && !CheckSession(&webData)) return 1;
    // Permissions are looked at for routes that require a session. The bits registered with a
    // route that needs none have no effect, because there is no account to hold them.
    uint32_t missing = 0;
    if (command->sessionRequired && !HoldsPermission(&webData, command->permissions, &missing))
        return RefusePermission(&webData, missing);
    const bool post = request->GetMethod() == ZOT_HTTP_METHOD_POST;
    // A form value that makes the route do more needs what that does, before the page reads anything.
    for (const tagZOT_WEB_GATE& gate : g_zotWebGates) {
        // A gate without a field guards no form value and is passed over here, as is a gate of
        // another route.
        if (!gate.field || route != gate.route) continue;
        std::string value;
        // Either place counts. A value sent in the address is treated like one posted in the form,
        // so it needs the same right wherever the handler reads it.
        const bool asked =
            (post && request->GetPostData()->GetField(gate.field, &value) && value == gate.value) ||
            (urlParams.GetField(gate.field, &value) && value == gate.value);
        if (asked && !HoldsPermission(&webData, gate.permission, &missing))
            return RefusePermission(&webData, missing);
    }
    if (webData.sessionFlag) {
        // Filled by the Parse call inside the editCopy expression and then used by isRule through
        // its capture. BackLinkFor calls isRule after it has found editCopy true, so the id is set
        // by then.
        uint32_t editId = 0;
        std::string text;
        // A network thread (quick) waits on no lock: its two pages lead home anyway.
        const bool editCopy =
            !quick && urlParams.GetField("cid", &text) &&
            ZOT_WebNumbers::Parse(text, 0, ZOT_WebNumbers::MAX_ID, &editId) &&
            m_editCommands.With(webData.sessionId, editId, [](ZOT_SearchCommand*) { return 1; });
        // Looks the rule up in the copy under edit, inside With, so the rule pointer is used while
        // With has the copy and is not kept. With list set, the rule must be a rule list as well.
        const auto isRule = [&](const std::string& id, bool list) {
            return m_editCommands.With(webData.sessionId, editId, [&](ZOT_SearchCommand* copy) {
                ZOT_SearchRule* rule = nullptr;
                return copy->GetSearchRules()->GetRuleById(id.c_str(), 0, &rule) && rule &&
                               (!list || rule->GetRuleType() == ZOT_RULE_LIST)
                           ? 1
                           : 0;
            }) == 1;
        };
        // Set before the number check, so that the page refusing a bad number already has its way
        // back.
        page->SetBackLink(
            BackLinkFor(route, post, question == std::string::npos ? std::string() : url.substr(question + 1),
                        &urlParams, webData.sessionId, editCopy, isRule)
                .c_str());
    }
    // Every id and page number is checked once here, so that no page reads "abc" or "-1" as a number.
    std::string refusal;
    // The refusal text goes through "%s", since a percent sign in it would otherwise be read as a
    // format.
    if (!ZOT_WebNumbers::CheckRequest(route, &urlParams, post ? request->GetPostData() : nullptr, &refusal))
        return response->SetStatus(400), AddErrorMessage(page, 200, 1, "%s", refusal.c_str()), 1;
    // A database report asked for while no database is set up is the user's to mend, not a failure of the
    // server to log (the header counts those).
    uint32_t reportsMode = 0;
    if (urlParams.GetField("rm", &reportsMode) && reportsMode == 1 &&
        IsOneOf(route, {"view_report", "search_result", "report_details", "save_report", "delete_report"})) {
        int enabled = 0;
        {
            // The inner block keeps the lock to the reading of this one setting. It is released
            // before the warning page is built.
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            enabled = m_userConfig->GetEnableOdbc();
        }
        if (!enabled) return AddWarningMessage(page, 200, 1, "The SQL Database is not configured."), 1;
    }
    // Comes after the number check, so the cid it reads has been examined. A quick run leaves it
    // out because the stamp belongs to the edit copies, and neither of its two pages is an edit
    // page.
    if (post && webData.sessionFlag && !quick && IsEditCopyRoute(route) && !CheckEditStamp(&webData))
        return 1;
    // Rows are present just in a quick run, whose path is either "/status" or "/commands", so what
    // is not the status page must be the commands reply. The kept rows are used in place of the
    // registered handler.
    if (rows) return route == "status" ? ShowStatusPage(&webData, *rows) : CommandsXmlReply(&webData, *rows);
    return (this->*(command->handler))(&webData);
}

// Sets how large a body may be from the head of the request alone. There are three steps: the
// login limit without a valid session, the session limit with one, and the largest for
// restore_configuration when its token is valid too. That token has to stand in the address,
// because the form's fields are part of the body still to come.
uint64_t ZOT_SearchWebSrv::GetBodyLimit(const ZOT_HttpRequest* head) {
    const std::string_view url(head->GetUrl());
    const size_t question = url.find('?');
    std::string_view path = url.substr(0, question);
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    // Built like the route in Route, with leading slashes skipped, cut and lowered, so the limit
    // is chosen for the same route that will answer.
    std::string route = Cut(path.substr(0, path.find('/')));
    for (char& c : route)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    tagZOT_HTTP_WEB_DATA session;
    std::string token;
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : url.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::string_view name = pair.substr(0, pair.find('='));
        // A name without '=' gives an empty value. Values are used as they came, without decoding,
        // which is enough for an id and a token sent unencoded.
        const std::string value =
            pair.size() > name.size() ? Cut(pair.substr(name.size() + 1)) : std::string();
        // The first sid with a value counts, and later ones are ignored; the token below follows
        // the same rule.
        if (name == "sid" && !session.sessionId[0])
            snprintf(session.sessionId, sizeof(session.sessionId), "%s", value.c_str());
        if (name == "token" && token.empty()) token = value;
    }
    std::string cookie;
    head->GetCookies()->GetField(SESSION_COOKIE, &cookie);
    if (!session.sessionId[0] || !CheckSessionId(session.sessionId, cookie.c_str())) return LOGIN_BODY_LIMIT;
    if (route == "restore_configuration" && CheckPostToken(&session, token.c_str())) return MAX_BODY_SIZE;
    return SESSION_BODY_LIMIT;
}

// ---- Files
// ---------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::SendResourceFile(tagZOT_HTTP_WEB_DATA* webData, const char* rest) {
    ZOT_HttpPage* page = webData->response->GetPage();
    // Just the first segment is used: "/sub/a.css" asks for the name "sub", so files in subfolders
    // cannot be reached.
    const std::string name = FirstSegment(rest);
    if (!IsSafeFileName(name))
        return webData->response->SetStatus(404), AddErrorMessage(page, 200, 1, "Invalid HTTP Resource Name"),
               1;
    const std::string extension = Upper(Extension(name));
    // Generated downloads come from the private folder, each only to the session that made it and while
    // that session holds the right of the route that made it; to any other the name names nothing.
    const bool download = extension == "TXT" || extension == "QVK";
    if (download && !CheckSession(webData)) return 1;
    ZOT_WebDownloads::Entry made;
    std::string path = m_resourcesDir + "/" + name;
    // For a download, Find replaces the path with the one in the private folder. When it finds
    // nothing the path is emptied, since it would otherwise still point to a file of that name in
    // the public folder.
    if (download && !m_downloads.Find(webData->sessionId, name, &made, &path)) path.clear();
    if (path.empty() || !IsRegularFile(path))
        return webData->response->SetStatus(404), AddErrorMessage(page, 200, 1, "Resource does not exist"), 1;
    // The bits were stored with the download by AddDownload and are compared with the rights held
    // now, so a right taken away after the file was made also closes the file.
    uint32_t missing = 0;
    if (download && !HoldsPermission(webData, made.permissions, &missing))
        return RefusePermission(webData, missing);
    // Gets here for an existing file without an extension, since a missing one has already ended
    // in the 404.
    if (extension.empty()) {
        ZOT_REPORT(5, "Unknown HTTP resource file - %s", ZOT_EscapeJson(name).c_str());
        return 0;
    }
    ZOT_HttpResponse* response = webData->response;
    if (extension == "GZ" || extension == "ZIP") {
        // Archives are handed over by their path and are not loaded into the response's data.
        response->SetBodyKind(ZOT_HTTP_BODY_FILE);
        response->SetFilePath(path.c_str());
        return 1;
    }
    ZOT_HttpData* data = response->GetData();
    if (!(download ? data->LoadFile(path.c_str()) : data->LoadStaticFile(path.c_str()))) {
        ZOT_REPORT(5, "Cannot load HTTP server resource file - %s", ZOT_EscapeJson(path).c_str());
        return 0;
    }
    response->SetBodyKind(ZOT_HTTP_BODY_DATA);
    if (extension == "CSS") {
        data->SetContentType("text/css");
    } else if (download) {
        // The browser is told to save the file under its shown name, which may differ from the
        // name in the address. The shown name goes between quotes as it is, so it must not contain
        // one.
        char disposition[400];
        snprintf(disposition, sizeof(disposition), "attachment; filename=\"%s\"", made.shownName.c_str());
        data->SetContentDisposition(disposition);
        data->SetContentType("application/octet-stream");
    }
    return 1;
}

int ZOT_SearchWebSrv::AddDownload(tagZOT_HTTP_WEB_DATA* webData, const char* route,
                                  const std::string& shownName, const ZOT_WebDownloads::Writer& write,
                                  std::string* servedName) {
    // The bits are copied from the route that made the file, for SendResourceFile to ask for
    // later. A route name that is not registered leaves 0, which demands no right beyond the
    // session itself.
    uint32_t permissions = 0;
    for (const auto& command : m_commands)
        if (strcmp(command->name, route) == 0) permissions = command->permissions;
    return m_downloads.Add(webData->sessionId, permissions, shownName, write, servedName);
}

// Sends an exported or stored report as a file to save. The name must first pass the list of
// extensions and IsSafeFileName, then one of two sources has to know it: a web task of this
// session, or the index of the report store. Route has checked the session and the permission
// before the call.
int ZOT_SearchWebSrv::SendReportFile(tagZOT_HTTP_WEB_DATA* webData, const char* rest) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string name = FirstSegment(rest);
    // Only the names of reports and their exports: a reports directory set to a system folder shows
    // nothing else.
    static const char* const kServed[] = {"QVR", "TXT", "CSV",  "HTM", "HTML",
                                          "XML", "PDF", "XLSX", "ZIP", "JSON"};
    const std::string extension = Upper(Extension(name));
    const bool served =
        std::any_of(std::begin(kServed), std::end(kServed), [&](const char* e) { return extension == e; });
    if (!IsSafeFileName(name) || !served)
        return webData->response->SetStatus(404), AddErrorMessage(page, 200, 1, "Invalid HTTP Resource Name"),
               1;
    // Only what the server made there: the export a task of this session saved, or a report the store's
    // index names. Whatever else the folder holds is not handed out (it may be a folder of other files).
    std::string path = WithWebTasks([&](ZOT_List<ZOT_WebTask*>& tasks) {
        // Looks for an export of this very session: the task has to be a report task, owned by the
        // session, that placed a file under the name asked for. The first match wins, and the path
        // leaves the callback as a copy.
        for (auto* item = tasks.GetHead(); item; item = item->GetNext())
            if (auto* report = dynamic_cast<ZOT_WebTaskReport*>(item->GetData());
                report && report->IsOwnedBy(webData->sessionId))
                if (std::string placed = report->GetPlacedFile(name); !placed.empty()) return placed;
        return std::string();
    });
    // The report folder is learned from a sample: the file name built for id 0 is cut down to its
    // folder, and nothing else of it is used. The index is asked for the full path, and just a
    // name it knows becomes the path to send.
    char sample[4096] = "", folder[4096] = "";
    if (path.empty() && m_reportManager &&
        m_reportManager->BuildReportFileName(0, sample, sizeof(sample)) &&
        ZOT_GetDirName(sample, folder, sizeof(folder)) &&
        m_reportManager->IsIndexedReportFile((std::string(folder) + "/" + name).c_str()))
        path = std::string(folder) + "/" + name;
    if (path.empty() || !IsRegularFile(path))
        return webData->response->SetStatus(404), AddErrorMessage(page, 200, 1, "Report file does not exist"),
               1;
    ZOT_HttpResponse* response = webData->response;
    response->SetBodyKind(ZOT_HTTP_BODY_FILE);
    response->SetFilePath(path.c_str());
    ZOT_HttpData* data = response->GetData();
    data->SetContentType("application/octet-stream");
    // Long enough for the longest name: 22 bytes before it, at most 259 of the name, a quote and
    // the terminating zero make 283. IsSafeFileName has refused quotes, so the name cannot end the
    // field early.
    char disposition[400];
    snprintf(disposition, sizeof(disposition), "attachment; filename=\"%s\"", name.c_str());
    data->SetContentDisposition(disposition);
    // An exported page opened anyway runs nothing and reaches nothing.
    response->AddHeader("Content-Security-Policy", "sandbox");
    return 1;
}

// ---- The frame
// -------------------------------------------------------------------------------------------------

std::string ZOT_SearchWebSrv::NowText() const {
    char text[260] = "";
    ZOT_GetDateTimeStringEx(text, sizeof(text), "-", ":");
    return text;
}

// Writes the bar at the top and opens the content div that AddPageFooter closes, so a page calls
// both, with its own content in between and after OpenPage.
int ZOT_SearchWebSrv::AddPageHeader(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string now = NowText();
    // AddString reads its text as a format: the '%' passed for "%c" puts a plain percent sign into
    // the page, giving "100%".
    if (!page->AddString(
            "<div id='header'><table border=0 padding=0 cellpadding=0 cellspacing=0 width='100%c'><tr>", '%'))
        return 0;
    if (!page->AddString("<td width=%lu align=left class='product'>%s v%s</td>", 220ul,
                         ZOT_EscapeHtml(m_productConfig->GetProductName()).c_str(), QEL_PRODUCT_VERSION))
        return 0;
    // The menu links carry the session id, so they appear when CheckSession or ShowNotFound has
    // accepted one. Otherwise an empty cell keeps the table at three columns.
    if (webData->sessionFlag && webData->sessionId[0]) {
        const std::string sid = ZOT_EscapeHtml(webData->sessionId);
        const char* s = sid.c_str();
        page->AddString("<td align=center><div class='header_menu'>");
        page->AddString("<a href='/status?sid=%s'>Home</a> -", s);
        page->AddString("<a href='/settings?sid=%s'>Settings</a> -", s);
        // The link to the message console appears when there are errors to show, as "1 Error" or
        // "3 Errors".
        const uint32_t errors = m_controller->GetMessageLog()->GetErrorCount();
        if (errors)
            page->AddString("<a class='menu_errors' href='/message_console?sid=%s'>%lu Error%s</a> -", s,
                            static_cast<unsigned long>(errors), errors == 1 ? "" : "s");
        page->AddString("<a href='/help?sid=%s'>Help</a> -", s);
        page->AddString("<a href='/about?sid=%s'>About</a> -", s);
        // Logout ends the session: a small form that posts the form token.
        char token[260] = "";
        BuildPostToken(webData, token, sizeof(token), nullptr);
        page->AddString(
            "<form class='logout' method='POST' action='/logout?sid=%s'>"
            "<input type=hidden name='token' value='%s'><button type=submit>Logout</button></form>",
            s, token);
        // The page has its own text by now, so the copy of the token on the stack is wiped as soon
        // as it has been written.
        OPENSSL_cleanse(token, sizeof(token));
        page->AddString("</div></td>");
    } else {
        page->AddString("<td></td>");
    }
    if (!page->AddString("<td width=%lu align=right id='stime'>%s</td>", 220ul, ZOT_EscapeHtml(now).c_str()))
        return 0;
    if (!page->AddString("</tr></table></div>")) return 0;
    if (!page->AddString("<div id='content'>")) return 0;
    return 1;
}

int ZOT_SearchWebSrv::AddPageFooter(tagZOT_HTTP_WEB_DATA* webData) {
    webData->response->GetPage()->AddString("</div>");
    return 1;
}

// Maps a task status to its picture, and a status without a case gets the question mark. The paths
// have no leading slash, so they resolve against the address of the page; that works because Route
// shows registered pages without a deeper path.
const char* ZOT_SearchWebSrv::GetStatusIcon(uint32_t status) {
    switch (status) {
    case 0:
    case 24:
        return "resources/error_16px.png";
    case 1:
        return "resources/ready_16px.png";
    case 10:
        return "resources/idle_16px.png";
    case 11:
        return "resources/active_16px.gif";
    case 14:
        return "resources/pending_16px.png";
    case 17:
    case 22:
        return "resources/warning_16px.png";
    default:
        return "resources/ask_16px.png";
    }
}

// Fills the record from the task with the given id and returns false when the list has none, so
// that the caller can fall back to the last report. The list belongs to WithTaskList, so no
// pointer to a task or its engine is kept beyond the call.
bool ZOT_SearchWebSrv::ReadTaskStatus(const ZOT_List<ZOT_SearchTask*>& tasks, uint32_t taskId,
                                      tagZOT_WEB_COMMAND_STATUS* status) {
    // Without this test a task that has no id yet could match a command that was never started.
    if (taskId == ZOT_TASK_NO_ID) return false;
    for (auto* item = tasks.GetHead(); item; item = item->GetNext()) {
        ZOT_SearchTask* task = item->GetData();
        if (!task || task->GetTaskId() != taskId) continue;
        status->taskId = taskId;
        status->status = task->GetStatus();
        status->active = ZOT_SearchTask::IsActiveStatus(status->status) ? 1 : 0;
        // A task may have no engine, and its counts then stay as the caller set them. The status,
        // its text and its icon are filled in either way.
        if (ZOT_SearchTaskEngine* engine = task->GetEngine()) {
            status->totalFiles = engine->GetTotalFiles();
            status->totalSpace = engine->GetTotalSpace();
            // The report takes the results when the search ends; until then the engine counts them.
            const uint32_t process = engine->GetProcessStatus();
            if (process == 11 || process == 12) {
                if (ZOT_SearchEngine* live = engine->GetSearchEngine()) {
                    status->results = live->GetResultCount();
                    status->resultsSize = live->GetResultSpace();
                }
            } else if (ZOT_SearchReport* report = engine->GetReport()) {
                status->results = report->GetResultCount();
                status->resultsSize = report->GetResultSpace();
            }
            if (ZOT_ProcessLog* log = engine->GetProcessLog()) status->errors = log->GetErrorCount();
        }
        snprintf(status->statusText, sizeof(status->statusText), "%s",
                 ZOT_SearchTask::GetStatusName(status->status));
        snprintf(status->icon, sizeof(status->icon), "%s", GetStatusIcon(status->status));
        return true;
    }
    return false;
}

// Describes a command that has no task in the list by the totals of its last report. The id
// 0xFFFFFFFF is not looked up, and a report that cannot be found leaves the counts untouched. The
// icon follows status->status, so the caller has to set that first.
void ZOT_SearchWebSrv::ReadIdleStatus(uint32_t reportId, tagZOT_WEB_COMMAND_STATUS* status) {
    snprintf(status->statusText, sizeof(status->statusText), "Idle");
    ZOT_SearchReportInfo info;
    if (reportId != 0xFFFFFFFF && m_reportManager->GetReportInfo(0, reportId, &info)) {
        status->totalFiles = info.GetTotalFiles();
        status->totalSpace = info.GetTotalSpace();
        status->results = info.GetResultCount();
        status->resultsSize = info.GetResultSpace();
    }
    snprintf(status->icon, sizeof(status->icon), "%s", GetStatusIcon(status->status));
}

// Puts together what the pages show about one command. The record is reset first, because the two
// readers below fill in just what they find. The running or last task goes first; once it has left
// the list, the stored report speaks for the command.
int ZOT_SearchWebSrv::GetCommandStatus(const ZOT_SearchCommand* command, tagZOT_WEB_COMMAND_STATUS* status) {
    if (!command || !status) return 0;
    *status = tagZOT_WEB_COMMAND_STATUS{};
    const uint32_t taskId = command->GetLastTaskId();
    const bool found =
        taskId != ZOT_TASK_NO_ID && m_taskManager->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
            return ReadTaskStatus(tasks, taskId, status);
        });
    if (!found) ReadIdleStatus(command->GetLastReportId(), status);
    return 1;
}

// Wraps the given text in one root element that also carries the server's time. With root
// "commands" the reply is <commands stime="...">, the inner text and </commands>. The inner text
// and the attributes go in as they are: callers escape them, and the attributes bring their own
// leading space.
int ZOT_SearchWebSrv::SetXmlReply(tagZOT_HTTP_WEB_DATA* webData, const char* root, std::string_view inner,
                                  const std::string& attributes) {
    if (!webData || !root || !root[0]) return 0;
    ZOT_HttpResponse* response = webData->response;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    text += root;
    text += " stime=\"" + ZOT_EscapeXml(NowText()) + "\"";
    text += attributes;
    text += ">";
    text += inner;
    text += "</";
    text += root;
    text += ">\n";
    response->SetBodyKind(ZOT_HTTP_BODY_DATA);
    response->GetData()->SetContentType("text/xml");
    response->SetXmlReply(1);
    return response->GetData()->SetData(text.data(), static_cast<uint32_t>(text.size()));
}

// Sends one request to the task manager and waits for its answer. Returns 1 when the answer came
// in time and its result was 1. timedOut tells an unanswered request from a refused one, and
// taskId is written on success alone.
int ZOT_SearchWebSrv::RunTaskRequest(uint32_t type, uint32_t id, uint32_t startMode, uint32_t timeoutMs,
                                     uint32_t* taskId, int* timedOut) {
    if (timedOut) *timedOut = 0;
    ZOT_SearchTaskData* record = nullptr;
    // No record means that nothing was sent, so there is nothing to release and timedOut stays 0.
    if (!m_taskManager->GetTaskData(0, &record) || !record) return 0;
    record->SetStartMode(startMode);
    record->SetDebugLevel(m_debugLevel);
    int done = 0;
    // A full queue is waited out within the same time-out as the answer.
    const auto start = std::chrono::steady_clock::now();
    if (m_taskManager->SendCommand(type, id, record, timeoutMs)) {
        // Waits for what is left of the time-out: if sending took 1200 ms of 5000, at most 3800 ms
        // remain for the answer.
        const bool answered = record->GetEvent()->Wait(
                                  ZOT_SearchTaskManager::RemainingMs(start, timeoutMs)) == ZOT_WAIT_OBTAINED;
        done = answered && record->GetResult() == 1;
        if (!answered && timedOut) *timedOut = 1;
    }
    // The id is read while the record is still held, since after the release below it must not be
    // touched.
    if (done && taskId) *taskId = record->GetTaskId();
    // Whatever came of it: a late answer finds the record released, never a page that went.
    m_taskManager->ReleaseTaskData(record);
    return done;
}

// ---- Pages of this class
// -------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::ShowLoginPrompt(tagZOT_HTTP_WEB_DATA* webData) {
    // The page of the bare address: no session is needed, and its button leads to the login form.
    ZOT_HttpPage* page = webData->response->GetPage();
    if (!page->OpenPage(nullptr)) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<div class='info_message login_prompt'><p>Log in to administer the %s.</p>"
                    "<p class='message_buttons'><a class='button' href='login'>Login</a></p></div>",
                    ZOT_EscapeHtml(m_productConfig->GetProductName()).c_str());
    return AddPageFooter(webData);
}

// Shows why a session is refused, with a way to the login. The first line of the text also goes
// into the title, so a text without a line break is used there whole. Callers set the 401 status
// themselves.
int ZOT_SearchWebSrv::ShowLoginMessage(tagZOT_HTTP_WEB_DATA* webData, const std::string& text) {
    ZOT_HttpPage* page = webData->response->GetPage();
    page->SetTitle(("Error: " + text.substr(0, text.find('\n')) + " - " + page->GetTitle()).c_str());
    if (!page->OpenPage(nullptr)) return 0;
    if (!AddPageHeader(webData)) return 0;
    // The link starts with a slash because the message can also answer an address such as
    // /reports/name, where a plain "login" would resolve to /reports/login.
    page->AddString("<div class='error_message' style='margin-top:200px'><p>%s</p>"
                    "<p class='message_buttons'><a class='button' href='/login'>Login</a></p></div>\n",
                    ZOT_EscapeHtml(text).c_str());
    return AddPageFooter(webData);
}

// Checks the session with CheckSessionId directly, since CheckSession would answer a missing or
// ended session with its 401 page in place of the 404. The account name is not filled in, so no
// permission can be tested with this webData.
int ZOT_SearchWebSrv::ShowNotFound(tagZOT_HTTP_WEB_DATA* webData, const std::string& path) {
    ZOT_HttpPage* page = webData->response->GetPage();
    webData->response->SetStatus(404);
    // In session the page keeps the menu and leads home; otherwise it leads to the login.
    char sid[260] = "";
    std::string cookie;
    webData->request->GetCookies()->GetField(SESSION_COOKIE, &cookie);
    if (webData->urlParams->GetField("sid", sid, sizeof(sid)) && sid[0] &&
        CheckSessionId(sid, cookie.c_str())) {
        snprintf(webData->sessionId, sizeof(webData->sessionId), "%s", sid);
        webData->sessionFlag = 1;
        page->SetBackLink(("/status?sid=" + std::string(sid)).c_str());
    } else {
        page->SetBackLink("/");
    }
    return AddErrorMessage(page, 200, 1, "Page not found - %s\nThe address names no page of this server.",
                           path.c_str()),
           1;
}

// A complete page with header and footer for a route that has nothing to show yet. The status of
// the response is left alone.
int ZOT_SearchWebSrv::NotAvailable(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    if (!page->OpenPage(nullptr)) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<div class='info_message not_available'><p>This page is not available yet.</p></div>");
    return AddPageFooter(webData);
}

// Decides whether a name and password may log in. The server account is tried first, and system
// accounts are asked about when system logon is enabled. On success *server says which kind it
// was; on refusal *why holds the reason for the log, which Login does not show to the browser.
int ZOT_SearchWebSrv::CheckCredentials(const char* user, const char* password, int* server,
                                       std::string* why) {
    *server = 0;
    // Who may log in as the file holds it: a change still being saved lets no one in.
    const std::shared_ptr<const ZOT_SavedLogins> logins = m_userConfig->GetSavedLogins();
    const std::string& serverUser = logins->GetServerUserName();
    const char* serverPassword = logins->GetServerPassword();
    // The server account works in every login mode: allowing system accounts never locks it out.
    const int sameUser = !serverUser.empty() && strcmp(serverUser.c_str(), user) == 0;
    // The password is compared whether or not the name matched, and in constant time, so the time
    // taken does not show how much of a guess was right. An empty server user name matches no one.
    const int samePassword = ZOT_ConstantTimeEquals(serverPassword, password);
    if (sameUser && samePassword && ZOT_FirstStartPassword::IsUsable(serverPassword)) {
        *server = 1;
        return 1;
    }
    // A login of the server account's name is the account's: never a system account's of that name.
    if (sameUser) {
        *why = "not the server account's password";
        return 0;
    }
    if (!logins->GetEnableOsLogon()) {
        *why = "not the server account";
        return 0;
    }
    uint32_t error = 0;
    // A system account leaves *server at 0, which tells Login to store the password stamp for the
    // later account checks.
    if (ZOT_LogonUser(user, password, 0, &error)) return 1;
    char text[260] = "";
    ZOT_GetErrorDescr(error, text, sizeof(text));
    *why = text;
    // PAM codes are reported shifted by ZOT_ERROR_PAM_BASE, so the expired password is recognised
    // by the sum. Login searches for this very wording in why to pick its message, so the two
    // texts have to change together.
    if (error == ZOT_ERROR_PAM_BASE + PAM_NEW_AUTHTOK_REQD) *why += " (the password has expired)";
    return 0;
}

int ZOT_SearchWebSrv::Login(tagZOT_HTTP_WEB_DATA* webData) {
    // A GET shows the form. A POST goes through the throttle, then the credentials, and then opens
    // a session whose id goes into both the cookie and the address.
    ZOT_HttpRequest* request = webData->request;
    ZOT_HttpPage* page = webData->response->GetPage();
    const std::string product = ZOT_EscapeHtml(m_productConfig->GetProductName());
    if (request->GetMethod() == ZOT_HTTP_METHOD_GET) {
        if (!page->OpenPage("Login")) return 0;
        if (!AddPageHeader(webData)) return 0;
        page->AddString("<form method='POST' action='login'>");
        page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='login'>");
        page->AddString("<tr><th>%s Login</th></tr>", product.c_str());
        page->AddString("<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0 width=100%c "
                        "class='login_data'>",
                        '%');
        page->AddString(
            "<tr><td>User Name:</td><td><input type='text' name='username' maxlength=%lu></td></tr>",
            static_cast<unsigned long>(MAX_LOGIN_TEXT));
        page->AddString(
            "<tr><td>Password:</td><td><input type='password' name='password' maxlength=%lu></td></tr>",
            static_cast<unsigned long>(MAX_LOGIN_TEXT));
        page->AddString("</table></td></tr>");
        page->AddString("</table>");
        page->AddString("<input type=submit value='Login'>");
        page->AddString("<input type='button' value='Cancel' data-href='/'>");
        page->AddString("</form>");
        return AddPageFooter(webData);
    }
    if (request->GetMethod() != ZOT_HTTP_METHOD_POST) return 1;

    // A peer on this machine counts as the local user holding its socket, whichever loopback address.
    uint32_t uid = 0;
    const std::string address = request->GetLocalPeerUid(&uid) ? ZOT_WebLoginThrottle::LocalUserAddress(uid)
                                                               : std::string(request->GetPeerAddress());
    char user[260] = "";
    ZOT_SecretText<> password;
    ZOT_ConfigObj* fields = request->GetPostData();
    // A missing name or password is turned away before BeginAttempt, so an incomplete form does
    // not count as a failed login.
    if (!fields->GetField("username", user, sizeof(user)) || !user[0])
        return AddErrorMessage(page, 200, 1, "User name is missing."), 1;
    if (!fields->GetField("password", password.text, sizeof(password.text)) || !password.text[0])
        return AddErrorMessage(page, 200, 1, "Password is missing."), 1;
    // The attempt counts before its check, so attempts side by side cannot pass the limit.
    int firstRefusal = 0;
    uint64_t secondsLeft = 0;
    uint32_t suppressed = 0;
    // Both the address and the user name are handed over, because a lock may lie on either. The
    // result says which one refused, and the log line below names it.
    const uint32_t refusal = m_throttle->BeginAttempt(address, user, &firstRefusal, nullptr, &secondsLeft);
    if (refusal != ZOT_WebLoginThrottle::ALLOWED) {
        // The line names the lock that refused, and what it leaves its owner.
        const std::string locked = refusal == ZOT_WebLoginThrottle::SOURCE_LOCKED
                                       ? "from " + ZOT_EscapeLogName(ZOT_WebLoginThrottle::SourceOf(address))
                                       : "of \"" + ZOT_EscapeLogName(user) + "\"";
        // Two brakes keep a flood of attempts out of the log: just the first refusal of a lock is
        // written, and AllowLine limits the lines of an address. The number of lines left out is
        // added to the next one that is written.
        if (firstRefusal && m_throttle->AllowLine(address, &suppressed))
            ZOT_REPORT(4, "ZOT_SearchWebSrv::Login: too many failed logins %s; refused for a while (%s)%s",
                       locked.c_str(), ZOT_WebLoginThrottle::RecoveryHint(refusal, secondsLeft).c_str(),
                       ZOT_LogLineBudget::LeftOutNote(suppressed).c_str());
        webData->response->SetStatus(429);
        AddErrorMessage(page, 200, 1, "Too many failed logins. Try again in a minute.");
        return 1;
    }

    int server = 0;
    std::string why;
    // Read before the password is checked: a change made meanwhile ends the session at its first check.
    const std::string stamp = ZOT_SystemAccountCheck::PasswordStamp(user);
    if (!CheckCredentials(user, password.text, &server, &why)) {
        if (m_throttle->AllowLine(address, &suppressed))
            ZOT_REPORT(4, "ZOT_SearchWebSrv::Login: failed web login of user \"%s\" from %s: %s%s",
                       ZOT_EscapeLogName(user).c_str(), ZOT_EscapeLogName(request->GetPeerAddress()).c_str(),
                       why.c_str(), ZOT_LogLineBudget::LeftOutNote(suppressed).c_str());
        // Guessing costs time as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_loginFailureDelayMs.load()));
        // The web interface admits the server account alone (or system accounts with system logon):
        // users added for trovix and the GUI client read why their password is refused here. The same
        // text for every refusal, so it tells nothing about which names exist.
        const int osLogon = m_userConfig->GetSavedLogins()->GetEnableOsLogon();
        // Only the right password reaches PAM's word that it has expired: saying so tells a guesser nothing.
        if (why.find("(the password has expired)") != std::string::npos)
            return AddErrorMessage(page, 200, 1,
                                   "The password of this account has expired. Change it on the system, then "
                                   "log in again."),
                   1;
        return AddErrorMessage(page, 200, 1,
                               osLogon ? "The specified user name and/or password is incorrect."
                                       : "The specified user name and/or password is incorrect. Only the "
                                         "server account can log in here; users added to the server log in "
                                         "with trovix or the GUI client."),
               1;
    }
    // BeginAttempt has already counted this login as an attempt, so the throttle has to be told
    // that it succeeded.
    m_throttle->AddSuccess(address, user);
    ZOT_WebSessions::Account account;
    snprintf(account.name, sizeof(account.name), "%s", user);
    account.server = server;
    // System accounts carry the stamp for CheckSessionAccount to compare. The server account needs
    // none, as SeeAccountChanges ends its sessions after a change.
    if (!server) snprintf(account.passwordStamp, sizeof(account.passwordStamp), "%s", stamp.c_str());
    if (!BuildSessionId(webData->sessionId, sizeof(webData->sessionId), account)) return 0;
    webData->sessionFlag = 1;
    // CheckSession demands the id in the address and this cookie together, so the session does not
    // work from an address copied into another browser.
    webData->response->SetCookie(SESSION_COOKIE, webData->sessionId);
    return page->RedirectTo("status?sid=%s", webData->sessionId);
}

// Ends the session on a POST with a valid form token. Any other method shows the question first,
// with a form that carries the token.
int ZOT_SearchWebSrv::Logout(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpRequest* request = webData->request;
    ZOT_HttpPage* page = webData->response->GetPage();
    if (request->GetMethod() != ZOT_HTTP_METHOD_POST) {
        // A GET changes nothing: it offers the form that posts the token.
        if (!page->OpenPage("Logout")) return 0;
        if (!AddPageHeader(webData)) return 0;
        const std::string sid = ZOT_EscapeHtml(webData->sessionId);
        page->AddString("<div class='info_message'><p>End this session?</p>"
                        "<form class='logout_confirm' method='POST' action='logout?sid=%s'>%s"
                        "<p class='message_buttons'><button type=submit>Logout</button> "
                        "<a class='button' href='status?sid=%s'>Cancel</a></p></form></div>",
                        sid.c_str(), FormTokenField(webData).c_str(), sid.c_str());
        return AddPageFooter(webData);
    }
    // Has to come before the session ends, because the token is checked against the session id in
    // webData.
    if (!CheckFormToken(webData)) return 1;
    m_sessions.EndSession(webData->sessionId);
    // The downloads are found by the session id, so they go before the id is cleared from webData.
    m_downloads.EndSession(webData->sessionId);
    webData->sessionFlag = 0;
    webData->sessionId[0] = '\0';
    // Replaces the session id in the cookie with a marker. CheckSession recognises it when another
    // tab goes on with the old address and can then say that the session was logged out.
    webData->response->SetCookie(SESSION_COOKIE, LOGGED_OUT);
    return page->RedirectTo("/");
}

int ZOT_SearchWebSrv::AddWarningMessage(ZOT_HttpPage* page, uint32_t topMargin, uint32_t backButton,
                                        const char* format, ...) {
    // The message is formatted here, and vsnprintf cuts it at 2047 bytes. It is handed on through
    // "%s", so a percent sign that came in with an argument is not read as a format a second time.
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return AddMessage(page, topMargin, "warning_message", backButton && page ? page->GetBackLink() : nullptr,
                      "%s", text);
}

// Guards the forms that change something. A return of 0 means that the 403 page is built and the
// handler should return 1 without acting; 1 lets it go on.
int ZOT_SearchWebSrv::CheckFormToken(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    std::string token;
    if (!webData->request->GetPostData()->GetField("token", &token))
        return webData->response->SetStatus(403),
               AddErrorMessage(page, 200, 1, "Cannot access the security token."), 0;
    // Tokens are built in buffers of 260 bytes, so a text of that length or more cannot be one and
    // is refused without a check.
    const int valid = token.size() < 260 && CheckPostToken(webData, token.c_str());
    OPENSSL_cleanse(token.data(), token.size());
    if (!valid)
        return webData->response->SetStatus(403),
               AddErrorMessage(page, 200, 1, "The security token is invalid."), 0;
    return 1;
}

// Returns the token of the session in webData, or an empty text if BuildPostToken wrote none. The
// stack buffer is wiped once the text has been copied.
std::string ZOT_SearchWebSrv::BuildFormToken(tagZOT_HTTP_WEB_DATA* webData) {
    char token[260] = "";
    BuildPostToken(webData, token, sizeof(token), nullptr);
    std::string text = token;
    OPENSSL_cleanse(token, sizeof(token));
    return text;
}

// The field name "token" is the one CheckFormToken reads, so a form that posts to a route with
// that check has to include this field.
std::string ZOT_SearchWebSrv::FormTokenField(tagZOT_HTTP_WEB_DATA* webData) {
    return "<input type=hidden name='token' value='" + ZOT_EscapeHtml(BuildFormToken(webData).c_str()) + "'>";
}

// Names the routes that work on the copy of a command under edit. Route compares the edit stamp of
// a POST just for these, so a new editing route has to be added here to get that check.
bool ZOT_SearchWebSrv::IsEditCopyRoute(const std::string& route) {
    return IsOneOf(route, {"edit_command", "edit_command_options", "edit_command_rules", "add_command_rule",
                           "edit_command_rule", "delete_command_rule", "rule_select_category",
                           "rule_select_attributes", "rule_select_exif_tag", "edit_command_actions",
                           "add_command_action", "edit_command_action", "delete_command_action"});
}

// Puts the current stamp of the copy into a form under the name "edit", which CheckEditStamp
// compares when the form comes back.
std::string ZOT_SearchWebSrv::EditStampField(tagZOT_HTTP_WEB_DATA* webData, uint32_t commandId) {
    return "<input type=hidden name='edit' value='" +
           ZOT_EscapeHtml(m_editCommands.Stamp(webData->sessionId, commandId)) + "'>";
}

int ZOT_SearchWebSrv::CheckEditStamp(tagZOT_HTTP_WEB_DATA* webData) {
    // Keeps a form shown for an older copy from changing a newer one. If a page was shown with
    // stamp A and the command was then opened again under stamp B, the posted A does not match and
    // the form is refused. A form without the field is refused too.
    uint32_t cid = 0;
    // Without a cid there is no copy to compare with, so the request goes on and the page deals
    // with it.
    if (!webData->urlParams->GetField("cid", &cid)) return 1;
    const std::string stamp = m_editCommands.Stamp(webData->sessionId, cid);
    // No copy under edit: the page itself says so.
    if (stamp.empty()) return 1;
    std::string posted;
    if (webData->request->GetPostData()->GetField("edit", &posted) && posted == stamp) return 1;
    // Read for the message alone. If the copy is gone by now, With does not run the callback and
    // the name stays empty.
    std::string name;
    m_editCommands.With(webData->sessionId, cid, [&](ZOT_SearchCommand* command) {
        name = command->GetName();
        return 1;
    });
    // 409 says that the request conflicts with the present state. The 0 returned below makes Route
    // stop before the handler, so nothing of the form is applied.
    webData->response->SetStatus(409);
    AddWarningMessage(webData->response->GetPage(), 200, 1,
                      "The command %s was opened again or saved in another tab or window since this page "
                      "was shown: what this page sent was not kept. Open the command again to edit what "
                      "is stored now.",
                      ZOT_ShownName(name).c_str());
    return 0;
}
