/*
 * Plays the whole search server in memory for client tests: it answers the calls that
 * StatefulSearchGate forwards, keeping commands, reports, jobs, batches, monitors and settings
 * between them. A forwarded call first passes Admit, which counts it and may hold it or make it
 * fail, then runs with the model's lock already held by the gate. No search is executed; a started
 * command walks through a list of statuses, one step per status poll, and its end updates the
 * counters and may store a report. Tests prepare and inspect the same state through methods that
 * take m_lock themselves, so the protocol methods must not call those.
 */
#include "common/StatefulSearchModel.h"

#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/files/ZOT_Directory.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libqel/admin/ZOT_BatchHost.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchStatus.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/protocol/ZOT_SearchLogin.h"
#include "libtrov/protocol/ZOT_SearchServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

using Owned = std::unique_ptr<ZOT_ConfigObj>;

// Cuts text that is too long instead of overrunning: at most ZOT_SEARCH_TEXT_CAPACITY - 1
// characters are copied, followed by the terminator. The caller's buffer must have the full
// capacity, as the size is not passed in.
void CopyText(char* out, const std::string& text) {
    snprintf(out, ZOT_SEARCH_TEXT_CAPACITY, "%s", text.c_str());
}

// Formats the current local time. The expanded text and its terminator must fit into 64 bytes,
// because the result of strftime is not checked; the two formats used in StartCommand give 10 and
// 8 characters.
std::string Now(const char* format) {
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    char text[64];
    strftime(text, sizeof(text), format, &local);
    return text;
}

// A key text of the login, wiped when it goes.
struct KeyText {
    // Zero-filled, so it reads as an empty string until a key is built into it. The destructor
    // does the wiping, which covers the early returns of LoginEx2 as well as its normal end.
    char text[ZOT_LOGIN_KEY_CAPACITY] = {};
    ~KeyText() { ZOT_WipeSecret(text, sizeof(text)); }
};

// Chooses the ends that leave a report behind. A failed or aborted run is an end too, but EndRun
// then stores no report for it.
bool IsEndWithReport(uint32_t status) {
    return status == ZOT_SEARCH_COMPLETED || status == ZOT_SEARCH_CANCELED ||
           status == ZOT_SEARCH_COMPLETED_ERRORS;
}

} // namespace

// The table behind both GetCommandStatusFull, which sends values keyed by bit, and
// GetTaskStatusLabelsEx, which sends the matching labels and icons. Keeping them in one place
// means a client can join the two replies by the bit number.
const std::vector<StatefulSearchModel::TaskStatusBit>& StatefulSearchModel::TaskStatusBits() {
    static const std::vector<TaskStatusBit> bits = {
        {2, "Total Directories", "folder_16px.png"}, {4, "Total Files", "file_16px.png"},
        {8, "Total Space", "drive_16px.png"},        {32, "Processed Files", "file_16px.png"},
        {64, "Processed Space", "drive_16px.png"},   {1024, "Process Time", "time_16px.png"},
        {0x20000, "Errors", "error_16px.png"},
    };
    return bits;
}

// Sets up a server that has never been used: empty report folder entries, default settings, and
// rule and share lists at revision 1. The settings are kept as ZOT_ConfigObj trees, the form in
// which they are sent, so the getters just copy them.
StatefulSearchModel::StatefulSearchModel(const std::string& dataDir)
    : m_dataDir(dataDir), m_reportsDir(dataDir + "/reports"), m_reportUser(nullptr, nullptr),
      m_log(nullptr, 1000) {
    // The parent of dataDir must exist, since mkdir creates one level. The results are ignored on
    // purpose of reuse: a folder that is already there makes mkdir fail without changing anything.
    mkdir(m_dataDir.c_str(), 0700);
    mkdir(m_reportsDir.c_str(), 0700);
    // The folder has to be set before the index is built on the next line, as the index is handed
    // this user object.
    m_reportUser.SetReportsDirectory(m_reportsDir.c_str());
    m_index = std::make_unique<ZOT_SearchReportIndex>(nullptr, &m_reportUser, nullptr);

    QEL_Config product;
    m_productConfig = std::make_unique<ZOT_ConfigObj>("Config");
    product.Serialize(m_productConfig.get());
    ZOT_SearchConfigUser user(nullptr, nullptr);
    m_userConfig = std::make_unique<ZOT_ConfigObj>("Config");
    user.Serialize(m_userConfig.get(), QEL_SECRETS_PLAIN);
    ZOT_SearchRuleSet rules;
    m_customRules = std::make_unique<ZOT_ConfigObj>("RuleSetObj");
    // Starting at 1 gives the first client a real revision to send back; StoreWhole treats an
    // absent one as 0, meaning a client that knows no revisions.
    rules.SetRevision(1);
    rules.Serialize(m_customRules.get());
    ZOT_NetShareList shares;
    m_netShares = std::make_unique<ZOT_ConfigObj>("NetShareListObj");
    shares.SetRevision(1);
    shares.Serialize(m_netShares.get(), QEL_SECRETS_PLAIN);
}

StatefulSearchModel::~StatefulSearchModel() = default;

// Returns a new object that the caller owns, or null when the content cannot be copied. A null
// source is no error and gives an empty object of that name. Handing out copies keeps clients from
// changing the model's stored trees.
ZOT_ConfigObj* StatefulSearchModel::CopyObject(const ZOT_ConfigObj* source, const char* name) {
    auto copy = std::make_unique<ZOT_ConfigObj>(name);
    if (source && !copy->SetContent(source)) return nullptr;
    return copy.release();
}

// ---- Calls and failures
// -------------------------------------------------------------------------------------

bool StatefulSearchModel::Admit(uint32_t op) {
    // Admit takes the lock itself, so the gate has to call it before it locks the model for the
    // operation; std::mutex cannot be locked twice by one thread.
    std::unique_lock<std::mutex> guard(m_lock);
    if (op == m_heldOp) {
        // Clearing the request here makes the hold catch a single call. A second call of the same
        // operation, arriving on another connection meanwhile, goes through.
        m_heldOp = kNoId;
        m_holding = true;
        // The wait gives up the lock while it sleeps, so other connections are still served and a
        // test can call IsHolding and ReleaseHeld. The predicate guards against spurious wake-ups.
        m_heldGone.wait(guard, [&] { return m_releaseHeld; });
        m_holding = m_releaseHeld = false;
    }
    // Counting comes after the hold and before the failure check. A held call therefore shows up
    // in Calls only once released, while a call that is made to fail, or that the gate then
    // refuses for lack of a login, is counted too.
    ++m_calls[op];
    m_callOrder.push_back(op);
    auto failing = m_failures.find(op);
    if (failing == m_failures.end()) return true;
    // A count of kNoId never runs down and fails the operation until ClearFailures. Other counts
    // drop by one per call: with 2, the first call leaves 1 and fails, the second reaches 0,
    // removes the entry and still fails, and the third is admitted.
    if (failing->second != kNoId && --failing->second == 0) m_failures.erase(failing);
    return false;
}

namespace {
// Linear search through the operation table. ZOT_SEARCH_OPERATION_COUNT, one past the last valid
// index, means not found and is also the answer for a null name, so callers must test for it
// before indexing the table.
uint32_t OperationByName(const char* name) {
    for (uint32_t op = 0; op < ZOT_SEARCH_OPERATION_COUNT; ++op)
        if (name && strcmp(g_zotSearchOperations[op].name, name) == 0) return op;
    return ZOT_SEARCH_OPERATION_COUNT;
}
} // namespace

// Makes the next times calls of the operation fail in Admit; kNoId as times means until
// ClearFailures. A second request for the same operation replaces the remaining count rather than
// adding to it. Returns 0 for an unknown name or for zero times.
int StatefulSearchModel::FailOperation(const char* name, uint32_t times) {
    const uint32_t op = OperationByName(name);
    if (op == ZOT_SEARCH_OPERATION_COUNT || times == 0) return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures[op] = times;
    return 1;
}

void StatefulSearchModel::ClearFailures() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures.clear();
}

// Arranges for the next call of the operation to block in Admit until ReleaseHeld. One operation
// can be waiting to be held at a time, so a later request replaces an earlier one that no call has
// reached yet.
int StatefulSearchModel::HoldOperation(const char* name) {
    const uint32_t op = OperationByName(name);
    if (op == ZOT_SEARCH_OPERATION_COUNT) return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    m_heldOp = op;
    return 1;
}

// Tells a test that the call has really arrived and is blocked, which HoldOperation alone does not
// show. Waiting for this before acting avoids a race with the client's thread.
bool StatefulSearchModel::IsHolding() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_holding;
}

void StatefulSearchModel::ReleaseHeld() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Also cancels a hold that no call has reached yet, so a late call is not blocked with nobody
    // left to release it.
    m_heldOp = kNoId;
    // Set only when a call is actually waiting. A release left standing without one would let the
    // next held call straight through.
    m_releaseHeld = m_holding;
    m_heldGone.notify_all();
}

// An unknown name resolves to an index that is never counted, so it gives 0 just like an operation
// that was not called.
uint32_t StatefulSearchModel::Calls(const char* name) {
    const uint32_t op = OperationByName(name);
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_calls.find(op);
    return found == m_calls.end() ? 0 : found->second;
}

uint32_t StatefulSearchModel::TotalCalls() {
    std::lock_guard<std::mutex> guard(m_lock);
    uint32_t total = 0;
    for (const auto& [op, count] : m_calls)
        total += count;
    return total;
}

// Forgets the counts and the order together, so that CallOrder and TotalCalls keep describing the
// same calls. Requested failures and holds are left in place.
void StatefulSearchModel::ResetCalls() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
    m_callOrder.clear();
}

// Names in the order in which Admit let the calls past the hold, including those it then failed.
// Repeated calls appear repeatedly.
std::vector<std::string> StatefulSearchModel::CallOrder() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> names;
    for (uint32_t op : m_callOrder)
        names.emplace_back(g_zotSearchOperations[op].name);
    return names;
}

// ---- Set-up and inspection --------------------------------------------------------------------------------

void StatefulSearchModel::SetAccount(const std::string& user, const std::string& password, uint32_t userId,
                                     uint32_t permissions) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_user = user;
    m_password = password;
    m_userId = userId;
    m_permissions = permissions;
}

// Reuses the protocol method AddCommand, which takes no lock, under the lock taken here. If the
// name is empty or taken, AddCommand leaves id alone and the result is kNoId.
uint32_t StatefulSearchModel::AddNamedCommand(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    uint32_t id = kNoId;
    AddCommand(name.c_str(), &id);
    return id;
}

// Sets the statuses that later runs of the command step through and the counts they end with. A
// run already going on keeps its own copy, made by StartCommand. An empty list is refused; without
// a script, a run uses the default of running, then completed.
int StatefulSearchModel::ScriptCommand(uint32_t commandId, std::vector<uint32_t> statuses,
                                       uint32_t resultCount, uint32_t errorCount) {
    std::lock_guard<std::mutex> guard(m_lock);
    Command* command = FindCommand(commandId);
    if (!command || statuses.empty()) return 0;
    command->script = std::move(statuses);
    command->scriptResults = resultCount;
    command->scriptErrors = errorCount;
    return 1;
}

void StatefulSearchModel::AddLogMessage(uint32_t level, const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.AddMessage(level, text.c_str());
}

void StatefulSearchModel::AddVolume(const ZOT_DiskVolume& volume) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto copy = std::make_unique<ZOT_DiskVolume>(volume);
    // The list takes the object over only when adding succeeds, and then the pointer must be
    // released. After a refusal it stays owned here and is freed.
    if (m_volumes.AddItemToTail(copy.get(), volume.GetPath())) copy.release();
}

// GetDirectory compares this text with paths resolved by realpath, so it must be given in that
// form: absolute, without symbolic links and without a slash at the end. An empty root, as before
// the first call, refuses every path.
void StatefulSearchModel::SetDirectoryRoot(const std::string& root) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_directoryRoot = root;
}

// Stands in for the monitor thread by writing the run-time values that SetSpaceMonitorObj later
// preserves. Returns 0 when there is no such monitor.
int StatefulSearchModel::SetMonitorRunTime(uint32_t monitorId, uint32_t status, uint32_t repStatus,
                                           const std::string& text, uint64_t total, uint64_t freeBytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    ZOT_SpaceMon* monitor = FindMonitor(monitorId);
    if (!monitor) return 0;
    monitor->SetStatus(status);
    monitor->SetRepStatus(repStatus);
    monitor->SetStatusString(text.c_str());
    monitor->SetTotalDiskSpace(total);
    monitor->SetFreeDiskSpace(freeBytes);
    // A total of 0 would divide by zero, so it gives 0.0 percent. For example, 50 free of 200
    // gives 25.0.
    monitor->SetFreeSpacePercent(total ? 100.0 * double(freeBytes) / double(total) : 0.0);
    MonitorsChanged();
    return 1;
}

void StatefulSearchModel::SetSystemMonitor(bool running) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_systemMonitor = running;
}

// Reads the status without PollStatus, so a test can look as often as it likes without moving the
// run forward. kNoId means there is no such command.
uint32_t StatefulSearchModel::CommandStatus(uint32_t commandId) {
    std::lock_guard<std::mutex> guard(m_lock);
    Command* command = FindCommand(commandId);
    return command ? command->status : kNoId;
}

// Reads one field of the object last stored by SetCommandObj. An unknown command, one whose object
// was never set and a missing field all give the empty string.
std::string StatefulSearchModel::CommandObjectTag(uint32_t commandId, const char* field) {
    std::lock_guard<std::mutex> guard(m_lock);
    Command* command = FindCommand(commandId);
    std::string value;
    if (command && command->object) command->object->GetField(field, &value);
    return value;
}

uint32_t StatefulSearchModel::LastPerfMode(uint32_t commandId) {
    std::lock_guard<std::mutex> guard(m_lock);
    Command* command = FindCommand(commandId);
    return command ? command->perfMode : kNoId;
}

uint32_t StatefulSearchModel::LastStartMode(uint32_t commandId) {
    std::lock_guard<std::mutex> guard(m_lock);
    Command* command = FindCommand(commandId);
    return command ? command->startMode : kNoId;
}

uint32_t StatefulSearchModel::LastUserConfigFlags() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_userConfigFlags;
}

std::vector<std::string> StatefulSearchModel::ConnectedDrives() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_drives;
}

std::vector<std::string> StatefulSearchModel::DriveLogins() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_driveLogins;
}

std::vector<std::string> StatefulSearchModel::DriveDisconnects() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_driveDisconnects;
}

bool StatefulSearchModel::WebServerRunning() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_webServer;
}

// ---- Login
// ------------------------------------------------------------------------------------------------------

int StatefulSearchModel::LoginEx2(ZOT_ConfigObj* inLoginData, ZOT_ConfigObj** outLoginResults) {
    // m_caller is the connection that the gate sets around each call; its transport supplies the
    // values from which the keys and the signature are built.
    if (!m_caller || !inLoginData) return 0;
    ZOT_NetTransport* transport = m_caller->GetTransport();
    // Decryption works on a copy, so the object the caller passed in stays as it arrived.
    Owned data(CopyObject(inLoginData, "LoginData"));
    KeyText requestKey;
    // Data that cannot be decrypted fails the whole call. This differs from a wrong password,
    // which gets a regular reply with LoginStatus 0.
    if (!data || !ZOT_BuildLoginRequestKey(transport, requestKey.text, sizeof(requestKey.text)) ||
        !data->Decrypt(requestKey.text, 0, 0))
        return 0;
    data->SetSecret();
    std::string user, secret;
    data->GetField("UserName", &user);
    bool accepted = false;
    // In signature mode the password is not sent. The expected signature is computed from the
    // account and from this connection's start and connect times, so one made with other times
    // does not match.
    if (m_loginMode == ZOT_LOGIN_MODE_SIGNATURE) {
        char expected[65] = "";
        accepted =
            data->GetField("AuthSig", &secret) &&
            ZOT_BuildLoginSignature(m_user.c_str(), m_password.c_str(), transport->GetServerStartTime(),
                                    transport->GetServerConnectTime(), expected, sizeof(expected)) &&
            user == m_user && secret == expected;
        ZOT_WipeSecret(expected, sizeof(expected));
    } else {
        accepted = data->GetField("Password", &secret) && user == m_user && secret == m_password;
    }
    // Wiped before the next return can happen, whichever branch filled it. It holds either the
    // password or the signature the client sent.
    ZOT_WipeSecret(secret.data(), uint32_t(secret.size()));
    Owned results(new ZOT_ConfigObj("LoginResults"));
    results->AddField("LoginStatus", uint32_t(accepted ? 1 : 0));
    // A refused login gets kNoId and no permissions, so the reply does not reveal the account's
    // real values.
    results->AddField("ClientUserId", accepted ? m_userId : kNoId);
    results->AddField("Permissions", accepted ? m_permissions : 0u);
    // The reply is encrypted with its own key, separate from the one used for the request.
    KeyText replyKey;
    if (!ZOT_BuildLoginReplyKey(transport, replyKey.text, sizeof(replyKey.text)) ||
        !results->Encrypt(replyKey.text, 0, 0))
        return 0;
    // Comes last, once the reply is ready: a login whose reply could not be built leaves the
    // connection unauthenticated, and the gate goes on refusing its other calls.
    if (accepted) m_caller->SetAuthenticated(1);
    *outLoginResults = results.release();
    return 1;
}

// ---- Server status, log and configuration
// ---------------------------------------------------------------------

int StatefulSearchModel::GetDebugLog(uint32_t inLastMessageId, uint32_t inCount, uint32_t* outLogSessionId,
                                     ZOT_ConfigObj** outDebugLogObj) {
    Owned log(new ZOT_ConfigObj("DebugLogObj"));
    // Output values are assigned after the step that can fail. The same order is kept in the other
    // getters that serialize, so a call that returns 0 leaves the object pointer untouched and
    // frees the half-built object.
    if (!m_log.Serialize(log.get(), inCount, inLastMessageId)) return 0;
    *outLogSessionId = m_log.GetSessionId();
    *outDebugLogObj = log.release();
    return 1;
}

int StatefulSearchModel::ClearDebugLog() {
    return m_log.Clear();
}

int StatefulSearchModel::GetStatus(uint32_t* outStatus) {
    *outStatus = 1;
    return 1;
}

// Adds one child per command, named by its decimal id and in list order. Statuses are read
// directly rather than through PollStatus, so asking for the overview does not move any run
// forward.
void StatefulSearchModel::FillCommandsStatus(ZOT_ConfigObj* object) {
    for (const Command& command : m_commands) {
        ZOT_ConfigObj* child = object->AddConfigObj(std::to_string(command.id).c_str());
        child->AddField("Id", command.id);
        child->AddField("Name", command.name);
        child->AddField("Status", command.status);
        child->AddField("LastStartDate", command.lastStartDate);
        child->AddField("LastStartTime", command.lastStartTime);
        child->AddField("ResultCount", command.resultCount);
        child->AddField("ResultSpace", command.resultSpace);
    }
}

// Builds the three overview objects in one call. The status ids it sends let a client notice that
// the commands or monitors changed since its last look.
int StatefulSearchModel::GetStatusEx(ZOT_ConfigObj** outServerStatus, ZOT_ConfigObj** outCommandsStatus,
                                     ZOT_ConfigObj** outMonitorsStatus) {
    Owned server(new ZOT_ConfigObj("ServerStatus"));
    uint32_t running = 0, pending = 0;
    for (const Command& command : m_commands) {
        // A paused command still occupies its task, so it counts among the running ones.
        if (command.status == ZOT_SEARCH_RUNNING || command.status == ZOT_SEARCH_PAUSED) ++running;
    }
    server->AddField("ServerStatus", 1u);
    server->AddField("CommandsStatusId", m_commandsStatusId);
    server->AddField("CommandCount", uint32_t(m_commands.size()));
    server->AddField("TaskCount", uint32_t(m_taskCommand.size()));
    server->AddField("RunningTasks", running);
    server->AddField("PendingTasks", pending);
    server->AddField("CompletedTasks", m_completedTasks);
    server->AddField("ErrorTasks", m_errorTasks);
    server->AddField("TotalErrors", m_totalErrors);
    server->AddField("LastDebugMessageId", m_log.GetLastMessageId());
    server->AddField("ErrorMessages", m_log.GetErrorCount());
    server->AddField("MonitorsStatusId", m_monitorsStatusId);
    server->AddField("Reports", m_index->Count());
    server->AddField("ReportsStatus", m_reportsStatus);
    server->AddField("Jobs", m_jobs.Count());
    // Without the system monitor these fields are left out altogether, including SysStatus,
    // instead of being sent as zeros. With it, each counter has the same fixed value, which makes
    // the display predictable for a test.
    if (m_systemMonitor) {
        server->AddField("SysStatus", 1u);
        for (const char* name : {"CpuUsage", "MemUsage", "MemFree", "DiskAct", "ReadAct", "WriteAct",
                                 "DiskRate", "ReadRate", "WriteRate", "DiskIops", "ReadIops", "WriteIops"})
            server->AddField(name, "12.500000");
    }
    Owned commands(new ZOT_ConfigObj("CommandsStatus"));
    FillCommandsStatus(commands.get());
    Owned monitors(new ZOT_ConfigObj("MonitorsStatus"));
    m_monitors.BuildStatusList(monitors.get(), 1);
    *outServerStatus = server.release();
    *outCommandsStatus = commands.release();
    *outMonitorsStatus = monitors.release();
    return 1;
}

int StatefulSearchModel::GetServerInfo(uint32_t* outServerProductType, char* outServerVersion,
                                       char* outServerHostName) {
    *outServerProductType = kProductType;
    CopyText(outServerVersion, ZOT_SearchServer::kVersion);
    CopyText(outServerHostName, "loopback-test-server");
    return 1;
}

int StatefulSearchModel::GetServiceInfo(char* outServiceHostName, char* outServiceUserName) {
    CopyText(outServiceHostName, "loopback-test-server");
    CopyText(outServiceUserName, "trovix");
    return 1;
}

int StatefulSearchModel::ResetTasksStatistics() {
    m_completedTasks = m_errorTasks = m_totalErrors = 0;
    return 1;
}

// The assignment is compared with null inside the return, so a failed copy gives 0 and a null
// output. The other getters of whole stored objects use the same form.
int StatefulSearchModel::GetProductConfig(ZOT_ConfigObj** outConfig) {
    return (*outConfig = CopyObject(m_productConfig.get(), "Config")) != nullptr;
}

int StatefulSearchModel::GetUserConfig(ZOT_ConfigObj** outConfig) {
    return (*outConfig = CopyObject(m_userConfig.get(), "Config")) != nullptr;
}

// Replaces the configuration as a whole, with no revision check, unlike StoreWhole. The copy is
// made first, so a failure keeps the old configuration and the old flags.
int StatefulSearchModel::SetUserConfig(ZOT_ConfigObj* inConfig, uint32_t inFlags) {
    Owned copy(CopyObject(inConfig, "Config"));
    if (!copy) return 0;
    m_userConfig = std::move(copy);
    // Kept only so that a test can read through LastUserConfigFlags what the client sent.
    m_userConfigFlags = inFlags;
    return 1;
}

int StatefulSearchModel::GetCustomRulesObj(ZOT_ConfigObj** outRuleSetObj) {
    return (*outRuleSetObj = CopyObject(m_customRules.get(), "RuleSetObj")) != nullptr;
}

int StatefulSearchModel::SetCustomRulesObj(ZOT_ConfigObj* inRuleSetObj) {
    return StoreWhole(&m_customRules, inRuleSetObj, "RuleSetObj", "The custom rules");
}

// Accepts the request and changes nothing, so connections and state carry on. A test sees that it
// arrived through Calls.
int StatefulSearchModel::RestartServer() {
    return 1;
}

int StatefulSearchModel::StartWebServer() {
    m_webServer = true;
    return 1;
}

int StatefulSearchModel::StopWebServer() {
    m_webServer = false;
    return 1;
}

// ---- Volumes, directories and drives
// ------------------------------------------------------------------------------

int StatefulSearchModel::GetDiskVolumeList(ZOT_ConfigObj** outDiskListObj) {
    Owned list(new ZOT_ConfigObj("DiskListObj"));
    if (!m_volumes.Serialize(list.get())) return 0;
    *outDiskListObj = list.release();
    return 1;
}

// Serves a real folder listing, limited to the root set by SetDirectoryRoot. The call itself
// returns 1 even when the folder is refused; the outcome is in outStatusCode, where 1 means
// listed, and the object is then handed out without a listing.
int StatefulSearchModel::GetDirectory(const char* inPath, const char* inFilter, uint32_t inFlags,
                                      uint32_t inLevel, uint32_t inUpdateAttributes, uint32_t* outStatusCode,
                                      ZOT_ConfigObj** outDirectoryObj) {
    Owned object(new ZOT_ConfigObj("DirectoryObj"));
    // Only real folders beneath the root are served: the resolved path must start with it.
    char resolved[4096];
    const std::string path = inPath;
    // realpath resolves links and dot-dot parts before the comparison. With the root /tmp/a, the
    // request /tmp/a/../b becomes /tmp/b and is refused. The added slash matters too: without it
    // /tmp/ab would count as lying beneath /tmp/a.
    const bool beneath = !m_directoryRoot.empty() && realpath(inPath, resolved) &&
                         (std::string(resolved) == m_directoryRoot ||
                          std::string(resolved).rfind(m_directoryRoot + "/", 0) == 0);
    if (!beneath) {
        *outStatusCode = 2; // not found
    } else {
        ZOT_Directory directory;
        uint32_t error = 0;
        if (directory.Parse(path.c_str(), inFilter, inFlags, inLevel, int(inUpdateAttributes), &error) &&
            directory.Serialize(object.get()))
            *outStatusCode = 1;
        else
            *outStatusCode = error ? error : 2;
    }
    *outDirectoryObj = object.release();
    return 1;
}

int StatefulSearchModel::ConnectNetworkDrive(const char* inLocalName, const char* inRemoteName,
                                             const char* inUserName, const char* inPassword,
                                             uint32_t* outStatus, uint32_t* outErrorCode) {
    // One entry per drive in the form local=remote. A drive connected without a local name starts
    // with the equals sign, which DisconnectNetworkDrive relies on.
    m_drives.push_back(std::string(inLocalName) + "=" + inRemoteName);
    // Recorded as user:password so a test can check which credentials the client passed on. It is
    // kept when the drive is disconnected later.
    m_driveLogins.push_back(std::string(inUserName) + ":" + inPassword);
    *outStatus = 1;
    *outErrorCode = 0;
    return 1;
}

int StatefulSearchModel::DisconnectNetworkDrive(const char* inResourceName, uint32_t inForce,
                                                uint32_t* outStatus, uint32_t* outErrorCode) {
    // Noted before the search, so attempts for drives that are not connected are recorded too.
    // Disconnecting X: with force 1 gives the entry "X: 1".
    m_driveDisconnects.push_back(std::string(inResourceName) + " " + std::to_string(inForce));
    // A drive is named by its local name or, when it has none, by its share.
    for (auto it = m_drives.begin(); it != m_drives.end(); ++it) {
        const std::string resource = inResourceName;
        // X:=//nas/data is found by X: but not by //nas/data, while =//nas/data is found by its
        // share. Calling front is fine on each entry because it holds at least the equals sign.
        if (it->rfind(resource + "=", 0) == 0 || (it->front() == '=' && it->substr(1) == resource)) {
            // The erase invalidates the iterator, so the method returns without going on with the
            // loop. One entry is removed per call.
            m_drives.erase(it);
            *outStatus = 1;
            *outErrorCode = 0;
            return 1;
        }
    }
    *outStatus = 0;
    *outErrorCode = 2; // not connected
    return 1;
}

int StatefulSearchModel::GetAvailableDiskLetters(ZOT_ConfigObj** outLetters) {
    *outLetters = new ZOT_ConfigObj("Letters");
    return 1;
}

int StatefulSearchModel::GetNetShareList(ZOT_ConfigObj** outNetShareListObj) {
    return (*outNetShareListObj = CopyObject(m_netShares.get(), "NetShareListObj")) != nullptr;
}

int StatefulSearchModel::SetNetShareList(ZOT_ConfigObj* inNetShareListObj) {
    return StoreWhole(&m_netShares, inNetShareListObj, "NetShareListObj", "The network share list");
}

// Replaces a stored list as a whole, guarded by its revision, for SetCustomRulesObj and
// SetNetShareList. The text in what begins the message the client sees on refusal. The stored
// object is exchanged only as the last step, so each failure leaves the previous list and revision
// in force.
int StatefulSearchModel::StoreWhole(std::unique_ptr<ZOT_ConfigObj>* stored, ZOT_ConfigObj* sent,
                                    const char* name, const char* what) {
    // As the server: a list read before the last store is refused in its words; one without a
    // revision (an older client's) is taken.
    uint32_t storedRevision = 1, sentRevision = 0;
    (*stored)->GetField("Revision", &storedRevision);
    sent->GetField("Revision", &sentRevision);
    if (ZOT_EditRevision::IsStale(sentRevision, storedRevision)) {
        ZOT_REPORT(5, "%s %s: these changes were not saved.", what, ZOT_EditRevision::CHANGED_MEANWHILE);
        return 0;
    }
    Owned copy(CopyObject(sent, name));
    if (!copy) return 0;
    // The revision the client sent is dropped and the new one is derived from the stored revision,
    // so a client cannot choose the number. RemoveField hands back the field it took out, hence
    // the delete.
    delete copy->RemoveField("Revision");
    if (!copy->AddField("Revision", ZOT_EditRevision::Next(storedRevision))) return 0;
    *stored = std::move(copy);
    return 1;
}

// ---- Commands
// ------------------------------------------------------------------------------------------------------

StatefulSearchModel::Command* StatefulSearchModel::FindCommand(uint32_t id) {
    // The result points into m_commands. Adding, deleting or moving commands may leave it dangling
    // or pointing at another command, so look it up again after such a change.
    for (Command& command : m_commands)
        if (command.id == id) return &command;
    return nullptr;
}

StatefulSearchModel::Command* StatefulSearchModel::FindCommand(const char* name) {
    for (Command& command : m_commands)
        if (name && command.name == name) return &command;
    return nullptr;
}

// The place where status changes go through, so that m_commandsStatusId rises with them. Setting
// the same status again does not count as a change, and clients are not told to reload for
// nothing.
void StatefulSearchModel::SetStatus(Command& command, uint32_t status) {
    if (command.status != status) ++m_commandsStatusId;
    command.status = status;
}

// Answers the present status and then moves the run one step on, so each scripted status is seen
// by a polling client. With the default script, StartCommand sets running, the first poll answers
// running and ends the run, and the second answers completed.
uint32_t StatefulSearchModel::PollStatus(Command& command) {
    const uint32_t answer = command.status;
    // A paused run keeps its remaining steps for ResumeCommand. When the steps are used up without
    // an end status, the command stays in its last one until it is stopped.
    if (command.status != ZOT_SEARCH_PAUSED && !command.run.empty()) {
        const uint32_t next = command.run.front();
        command.run.pop_front();
        if (ZOT_IsSearchEnded(next))
            EndRun(command, next);
        else
            SetStatus(command, next);
    }
    return answer;
}

// Ends a run, whether its script got there or it was stopped. The counts are set before
// WriteReport, which reads them from the command. A stopped run gets the same scripted counts as a
// finished one.
void StatefulSearchModel::EndRun(Command& command, uint32_t status) {
    // Drops statuses that follow the end, so later polls keep answering it.
    command.run.clear();
    command.resultCount = command.runResults;
    command.errorCount = command.runErrors;
    // Each result counts as 4096 bytes, so 3 results take 12288. The cast comes first, so the
    // product is computed in 64 bits and does not overflow for large counts.
    command.resultSpace = uint64_t(command.runResults) * 4096;
    SetStatus(command, status);
    // Failed and aborted runs count as error tasks; the other ends, canceled included, count as
    // completed. Errors found during a run are added separately to m_totalErrors.
    if (status == ZOT_SEARCH_FAILED || status == ZOT_SEARCH_ABORTED)
        ++m_errorTasks;
    else
        ++m_completedTasks;
    m_totalErrors += command.runErrors;
    // A report that cannot be written does not change the end status. The failure goes to the
    // server log, and lastReportId keeps the previous value.
    if (IsEndWithReport(status) && !WriteReport(command))
        m_log.AddMessage(5, ("test server: cannot write the report of " + command.name).c_str());
}

// Lets a test put a ready-made report into the index without running a command. It takes m_lock,
// so it cannot be used from a protocol method. Returns the new report id, or kNoId when saving or
// indexing fails.
uint32_t StatefulSearchModel::AddStoredReport(ZOT_SearchReport* report) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The stored_ prefix keeps these names apart from those of WriteReport, which start with a
    // command id.
    const std::string file = m_reportsDir + "/stored_" + std::to_string(m_index->GetNextReportId()) + ".qvr";
    uint32_t error = 0, reportId = kNoId;
    if (!report->Save(file.c_str(), nullptr, nullptr, &error)) return kNoId;
    if (!m_index->AddReport(nullptr, report, file.c_str(), &reportId)) return kNoId;
    return reportId;
}

// Fills a report with count made-up files named result-0, result-1 and so on, all in /model and of
// equal size. The path is registered once and shared by its id.
void StatefulSearchModel::AddResults(ZOT_SearchReport* report, uint32_t count, uint64_t size) {
    const uint32_t pathId = report->GetPathHash()->GetPathId("/model");
    std::string name;
    for (uint32_t k = 0; k < count; ++k) {
        name = "result-" + std::to_string(k);
        tagZOT_FILE_FIND_RESULT record{};
        // Points into name, whose buffer changes with the next round, so the record is built
        // afresh and added within each round.
        record.fileName = name.c_str();
        record.type = ZOT_RESULT_TYPE_FILE;
        record.pathId = pathId;
        record.size = size;
        report->AddResultRecord(record, nullptr, nullptr);
    }
}

// Saves the run just ended as a report file and enters it in the index. It needs the task id,
// start time and final counts already set on the command, and updates lastReportId only after both
// steps succeeded.
int StatefulSearchModel::WriteReport(Command& command) {
    ZOT_SearchReport report;
    report.SetCommandId(command.id);
    report.SetCommandName(command.name.c_str());
    report.SetLabel(command.name.c_str());
    report.SetHostName("loopback-test-server");
    report.SetDate(command.lastStartDate.c_str());
    report.SetTime(command.lastStartTime.c_str());
    // Depends on the command alone, so reports of repeated runs of one command share a signature
    // and those of different commands do not.
    report.SetInputSignature(("inputs-" + std::to_string(command.id)).c_str());
    // Divides the total back into the size of one result: 12288 for 3 results gives 4096. Without
    // results the division is skipped.
    AddResults(&report, command.resultCount,
               command.resultCount ? command.resultSpace / command.resultCount : 0);
    report.SetErrorCount(command.errorCount);
    // Task ids go up with each start, so every run writes a file of its own: command 3 with task 7
    // gives 3_7.qvr.
    const std::string file =
        m_reportsDir + "/" + std::to_string(command.id) + "_" + std::to_string(command.lastTaskId) + ".qvr";
    uint32_t error = 0, reportId = kNoId;
    if (!report.Save(file.c_str(), nullptr, nullptr, &error)) return 0;
    if (!m_index->AddReport(nullptr, &report, file.c_str(), &reportId)) return 0;
    command.lastReportId = reportId;
    return 1;
}

int StatefulSearchModel::GetCommandStatus(uint32_t inCommandId, uint32_t* outStatus, uint32_t* outTaskId) {
    Command* command = FindCommand(inCommandId);
    if (!command) return 0;
    *outTaskId = command->lastTaskId;
    *outStatus = PollStatus(*command);
    return 1;
}

// The counts and the report id are read after PollStatus has moved the run on. The poll that still
// answers running may thus already carry the final counts and report of a run that ended in that
// step.
int StatefulSearchModel::GetCommandStatusEx(uint32_t inCommandId, uint32_t* outStatus,
                                            uint32_t* outLastTaskId, uint32_t* outLastReportId,
                                            uint32_t* outResultCount, uint32_t* outErrorCount) {
    Command* command = FindCommand(inCommandId);
    if (!command) return 0;
    *outStatus = PollStatus(*command);
    *outLastTaskId = command->lastTaskId;
    *outLastReportId = command->lastReportId;
    *outResultCount = command->resultCount;
    *outErrorCount = command->errorCount;
    return 1;
}

int StatefulSearchModel::GetCommandStatusFull(uint32_t inCommandId, uint32_t* outStatus,
                                              uint32_t* outLastTaskId, uint32_t* outLastReportId,
                                              uint32_t* outResultCount, uint32_t* outErrorCount,
                                              uint32_t* outPerfMode, ZOT_ConfigObj** outStatusList) {
    Command* command = FindCommand(inCommandId);
    if (!command) return 0;
    Owned list(new ZOT_ConfigObj("StatusList"));
    // No task id means the command was never started. It is answered as idle with an empty status
    // list, and nothing is polled.
    if (command->lastTaskId == kNoId) {
        *outStatus = ZOT_SEARCH_IDLE;
        *outLastTaskId = kNoId;
        *outLastReportId = kNoId;
        *outResultCount = 0;
        *outErrorCount = 0;
        *outPerfMode = 0;
    } else {
        *outStatus = PollStatus(*command);
        *outLastTaskId = command->lastTaskId;
        *outLastReportId = command->lastReportId;
        *outResultCount = command->resultCount;
        *outErrorCount = command->errorCount;
        *outPerfMode = command->perfMode;
        // Keys are the bits in decimal, the same numbers that begin the labels of
        // GetTaskStatusLabelsEx. Only the error entry, 0x20000 or 131072, has a real value; the
        // rest are sent as 0.
        for (const TaskStatusBit& bit : TaskStatusBits())
            list->AddField(std::to_string(bit.bit).c_str(),
                           bit.bit == 0x20000 ? std::to_string(command->errorCount) : std::string("0"));
    }
    *outStatusList = list.release();
    return 1;
}

// A name that is not found is a valid answer, so the call returns 1 with outStatus 0 and kNoId.
// The client can thus tell it from a failed call.
int StatefulSearchModel::IsCommandExists(const char* inName, uint32_t* outStatus, uint32_t* outCommandId) {
    Command* command = FindCommand(inName);
    *outStatus = command ? 1 : 0;
    *outCommandId = command ? command->id : kNoId;
    return 1;
}

// Names must be unique and not empty. Ids come from a counter, so the id of a deleted command is
// not given out again.
int StatefulSearchModel::AddCommand(const char* inName, uint32_t* outNewCommandId) {
    if (!inName || !*inName || FindCommand(inName)) return 0;
    Command command;
    command.id = m_nextCommandId++;
    command.name = inName;
    m_commands.push_back(std::move(command));
    ++m_commandsStatusId;
    *outNewCommandId = m_commands.back().id;
    return 1;
}

int StatefulSearchModel::CopyCommand(uint32_t inCommandId, const char* inNewName, uint32_t* outNewCommandId) {
    Command* source = FindCommand(inCommandId);
    if (!source) return 0;
    // Object and script are copied out before AddCommand, because appending to m_commands may move
    // its elements and make source invalid. After that call only the new last element is used.
    Owned object(source->object ? CopyObject(source->object.get(), "CommandObj") : nullptr);
    std::vector<uint32_t> script = source->script;
    if (!AddCommand(inNewName, outNewCommandId)) return 0;
    m_commands.back().object = std::move(object);
    m_commands.back().script = std::move(script);
    return 1;
}

int StatefulSearchModel::RenameCommand(uint32_t inCommandId, const char* inNewName) {
    Command* command = FindCommand(inCommandId);
    if (!command || !inNewName || !*inNewName) return 0;
    Command* other = FindCommand(inNewName);
    // Finding the command itself is allowed, so renaming to the present name succeeds; a name used
    // by another command is refused.
    if (other && other != command) return 0;
    command->name = inNewName;
    ++m_commandsStatusId;
    return 1;
}

int StatefulSearchModel::GetCommandInfoList(ZOT_ConfigObj** outCommandListObj) {
    Owned list(new ZOT_ConfigObj("CommandListObj"));
    for (const Command& command : m_commands) {
        ZOT_ConfigObj* child = list->AddConfigObj(std::to_string(command.id).c_str());
        child->AddField("Id", command.id);
        child->AddField("Name", command.name);
    }
    *outCommandListObj = list.release();
    return 1;
}

int StatefulSearchModel::GetCommandStatusList(uint32_t* outCommandsStatusId,
                                              ZOT_ConfigObj** outStatusListObj) {
    Owned list(new ZOT_ConfigObj("StatusListObj"));
    FillCommandsStatus(list.get());
    *outCommandsStatusId = m_commandsStatusId;
    *outStatusListObj = list.release();
    return 1;
}

int StatefulSearchModel::DeleteCommand(uint32_t inCommandId) {
    for (auto it = m_commands.begin(); it != m_commands.end(); ++it) {
        if (it->id != inCommandId) continue;
        // A command with an active or paused run cannot be deleted and has to be stopped first.
        if (it->status == ZOT_SEARCH_RUNNING || it->status == ZOT_SEARCH_PAUSED) return 0;
        m_commands.erase(it);
        ++m_commandsStatusId;
        return 1;
    }
    return 0;
}

// Order in m_commands is the order clients see. The first command stays where it is, yet the call
// succeeds and the status id still rises; 0 is returned only for an unknown id. MoveCommandDown
// treats the last command the same way.
int StatefulSearchModel::MoveCommandUp(uint32_t inCommandId) {
    for (size_t k = 0; k < m_commands.size(); ++k) {
        if (m_commands[k].id != inCommandId) continue;
        if (k > 0) std::swap(m_commands[k], m_commands[k - 1]);
        ++m_commandsStatusId;
        return 1;
    }
    return 0;
}

int StatefulSearchModel::MoveCommandDown(uint32_t inCommandId) {
    for (size_t k = 0; k < m_commands.size(); ++k) {
        if (m_commands[k].id != inCommandId) continue;
        if (k + 1 < m_commands.size()) std::swap(m_commands[k], m_commands[k + 1]);
        ++m_commandsStatusId;
        return 1;
    }
    return 0;
}

int StatefulSearchModel::GetCommandObj(uint32_t inCommandId, ZOT_ConfigObj** outCommandObj) {
    Command* command = FindCommand(inCommandId);
    if (!command) return 0;
    // Once an object was set, a copy of it goes back as stored. A later rename changes the
    // command's own name and leaves this object alone.
    if (command->object) return (*outCommandObj = CopyObject(command->object.get(), "CommandObj")) != nullptr;
    // A command never set yet: an empty command with its name and id.
    ZOT_SearchCommand empty;
    empty.SetId(command->id);
    empty.SetName(command->name.c_str());
    Owned object(new ZOT_ConfigObj("CommandObj"));
    if (!empty.Serialize(object.get())) return 0;
    *outCommandObj = object.release();
    return 1;
}

// Checks the object by reading it into a scratch command, then keeps the copied tree, not the
// parsed result. Fields that the parser does not use therefore survive a round trip. On failure
// the previous object stays.
int StatefulSearchModel::SetCommandObj(uint32_t inCommandId, ZOT_ConfigObj* inCommandObj) {
    Command* command = FindCommand(inCommandId);
    if (!command) return 0;
    // The server reads what it stores: an object that is not a command is refused.
    ZOT_SearchCommand check;
    Owned copy(CopyObject(inCommandObj, "CommandObj"));
    if (!copy || !check.Deserialize(copy.get())) return 0;
    command->object = std::move(copy);
    return 1;
}

int StatefulSearchModel::StartCommand(uint32_t inCommandId, uint32_t inStartMode, uint32_t inDebugLevel,
                                      uint32_t* outTaskId) {
    Command* command = FindCommand(inCommandId);
    // One run at a time per command: a running or paused one must end or be stopped before the
    // next start.
    if (!command || command->status == ZOT_SEARCH_RUNNING || command->status == ZOT_SEARCH_PAUSED) return 0;
    const std::vector<uint32_t> script = command->script.empty()
                                             ? std::vector<uint32_t>{ZOT_SEARCH_RUNNING, ZOT_SEARCH_COMPLETED}
                                             : command->script;
    // The run works on its own copy, so PollStatus can consume it while the script stays whole for
    // the next start.
    command->run.assign(script.begin(), script.end());
    command->runResults = command->script.empty() ? 0 : command->scriptResults;
    command->runErrors = command->script.empty() ? 0 : command->scriptErrors;
    command->startMode = inStartMode;
    // The task id and the start time are set before the first status is applied, as a script that
    // begins with an end status writes its report inside this very call and needs them.
    command->lastTaskId = m_nextTaskId++;
    command->lastStartDate = Now("%Y-%m-%d");
    command->lastStartTime = Now("%H:%M:%S");
    // Entries stay after the run ends, so labels can still be asked for by an old task id, and
    // TaskCount in GetStatusEx counts the tasks started so far.
    m_taskCommand[command->lastTaskId] = command->id;
    // The first status takes effect at once, without a poll. With a script of just completed, the
    // command is already finished and its report written when the client receives the task id.
    const uint32_t first = command->run.front();
    command->run.pop_front();
    if (ZOT_IsSearchEnded(first))
        EndRun(*command, first);
    else
        SetStatus(*command, first);
    *outTaskId = command->lastTaskId;
    return 1;
}

int StatefulSearchModel::PauseCommand(uint32_t inCommandId) {
    Command* command = FindCommand(inCommandId);
    // Only a running command can be paused. The remaining steps stay queued, and PollStatus leaves
    // them alone until ResumeCommand.
    if (!command || command->status != ZOT_SEARCH_RUNNING) return 0;
    SetStatus(*command, ZOT_SEARCH_PAUSED);
    return 1;
}

int StatefulSearchModel::ResumeCommand(uint32_t inCommandId) {
    Command* command = FindCommand(inCommandId);
    if (!command || command->status != ZOT_SEARCH_PAUSED) return 0;
    // Sets running without taking a step from the run; the next poll answers running and then goes
    // on where the pause began.
    SetStatus(*command, ZOT_SEARCH_RUNNING);
    return 1;
}

// Stopping a command that is not active succeeds and changes nothing, so a client that stops just
// after the natural end sees no error.
int StatefulSearchModel::StopCommand(uint32_t inCommandId) {
    Command* command = FindCommand(inCommandId);
    if (!command) return 0;
    if (command->status == ZOT_SEARCH_RUNNING || command->status == ZOT_SEARCH_PAUSED)
        EndRun(*command, ZOT_SEARCH_CANCELED);
    return 1;
}

int StatefulSearchModel::SetCommandPerfMode(uint32_t inCommandId, uint32_t inPerfMode) {
    Command* command = FindCommand(inCommandId);
    // Modes 0 to 2 are valid. The mode belongs to the command and outlives its runs.
    if (!command || inPerfMode > 2) return 0;
    command->perfMode = inPerfMode;
    return 1;
}

int StatefulSearchModel::GetTaskStatusLabelsEx(uint32_t inTaskId, uint32_t inStatusMask,
                                               ZOT_ConfigObj** outStatusLabels) {
    if (!m_taskCommand.count(inTaskId)) return 0;
    Owned labels(new ZOT_ConfigObj("StatusLabels"));
    for (const TaskStatusBit& bit : TaskStatusBits()) {
        // Sends only what the mask asks for. A mask of 6 selects bits 2 and 4 and gives the keys
        // "2 Total Directories" and "4 Total Files", each with its icon name as the value.
        if (!(inStatusMask & bit.bit)) continue;
        labels->AddField((std::to_string(bit.bit) + " " + bit.name).c_str(), bit.icon);
    }
    *outStatusLabels = labels.release();
    return 1;
}

int StatefulSearchModel::StopAllTasks() {
    for (Command& command : m_commands)
        if (command.status == ZOT_SEARCH_RUNNING || command.status == ZOT_SEARCH_PAUSED)
            EndRun(command, ZOT_SEARCH_CANCELED);
    return 1;
}

// Gives an empty log for a known command, even when its run was scripted with errors; those show
// up as counts in the status calls.
int StatefulSearchModel::GetCommandErrorsObj(uint32_t inCommandId, ZOT_ConfigObj** outErrorsObj) {
    if (!FindCommand(inCommandId)) return 0;
    ZOT_ProcessLog log;
    Owned object(new ZOT_ConfigObj("ErrorsObj"));
    if (!log.Serialize(object.get())) return 0;
    *outErrorsObj = object.release();
    return 1;
}

// ---- Reports
// ------------------------------------------------------------------------------------------------------

int StatefulSearchModel::GetReportIndexObj(uint32_t inReportsMode, uint32_t* outReportsStatus,
                                           ZOT_ConfigObj** outReportIndexObj) {
    if (inReportsMode != 0) return 0; // no database here
    Owned index(new ZOT_ConfigObj("ReportIndexObj"));
    if (!m_index->Serialize(inReportsMode, index.get())) return 0;
    *outReportsStatus = m_reportsStatus;
    *outReportIndexObj = index.release();
    return 1;
}

int StatefulSearchModel::GetReportInfoObj(uint32_t inReportId, ZOT_ConfigObj** outReportInfoObj) {
    ZOT_SearchReportInfo* record = nullptr;
    if (!m_index->GetReportInfo(0, inReportId, &record) || !record) return 0;
    Owned object(new ZOT_ConfigObj("ReportInfoObj"));
    if (!record->Serialize(object.get())) return 0;
    *outReportInfoObj = object.release();
    return 1;
}

// Hands out the path of the report file on the server's disk, cut by CopyText if it is too long. A
// record without a file name is treated like a missing report.
int StatefulSearchModel::GetReportFileName(uint32_t inReportId, char* outReportFileName) {
    ZOT_SearchReportInfo* record = nullptr;
    if (!m_index->GetReportInfo(0, inReportId, &record) || !record || !record->GetFileName()[0]) {
        // As the server says it.
        ZOT_REPORT(5, "File search report %" PRIu32 " does not exist.", inReportId);
        return 0;
    }
    CopyText(outReportFileName, record->GetFileName());
    return 1;
}

int StatefulSearchModel::GetReportInfo(uint32_t inReportsMode, uint32_t inReportId, uint32_t* outStatus,
                                       char* outDate, char* outTime, uint32_t* outResultCount) {
    ZOT_SearchReportInfo* record = nullptr;
    // An unknown report or another mode is answered with status 0 while the call succeeds. Date,
    // time and count are not written then, so the client must look at the status first.
    if (inReportsMode != 0 || !m_index->GetReportInfo(0, inReportId, &record) || !record) {
        *outStatus = 0;
        return 1;
    }
    *outStatus = 1;
    CopyText(outDate, record->GetDate());
    CopyText(outTime, record->GetTime());
    *outResultCount = record->GetResultCount();
    return 1;
}

int StatefulSearchModel::DeleteReport(uint32_t inReportsMode, uint32_t inReportId) {
    ZOT_SearchReportInfo* record = nullptr;
    if (inReportsMode != 0 || !m_index->GetReportInfo(0, inReportId, &record) || !record) return 0;
    // The name is copied before the index entry is deleted, since record may not outlive that
    // entry. The file goes last, once the index no longer lists it.
    const std::string file = record->GetFileName();
    if (!m_index->DeleteReport(inReportId)) return 0;
    unlink(file.c_str());
    // Commands that named this report as their latest forget it, so that status calls do not send
    // clients to a report that is gone.
    for (Command& command : m_commands)
        if (command.lastReportId == inReportId) command.lastReportId = kNoId;
    return 1;
}

// ---- Periodic jobs
// ---------------------------------------------------------------------------------------------------

int StatefulSearchModel::IsPeriodicJobExists(const char* inJobName, uint32_t* outStatus) {
    *outStatus = m_jobs.IsJobExists(inJobName) ? 1 : 0;
    return 1;
}

int StatefulSearchModel::GetPeriodicJobsObj(ZOT_ConfigObj** outPeriodicJobs) {
    Owned jobs(new ZOT_ConfigObj("PeriodicJobs"));
    if (!m_jobs.Serialize(jobs.get())) return 0;
    *outPeriodicJobs = jobs.release();
    return 1;
}

int StatefulSearchModel::AddPeriodicJobObj(const char* inJobName, ZOT_ConfigObj* inPeriodicJob) {
    ZOT_PeriodicJob read;
    // The object is read before a job is created, so unreadable data leaves no half-filled job in
    // the list.
    if (!inJobName || !*inJobName || m_jobs.IsJobExists(inJobName) || !read.Deserialize(inPeriodicJob))
        return 0;
    ZOT_PeriodicJob* job = nullptr;
    if (!m_jobs.AddJobA(inJobName, &job)) return 0;
    // The id given by AddJobA is saved and put back after SetContent, and the name is set from the
    // argument. The id and name inside the client's object therefore have no effect.
    const uint32_t id = job->GetJobId();
    job->SetContent(&read);
    job->SetJobId(id);
    job->SetJobName(inJobName);
    return 1;
}

int StatefulSearchModel::GetPeriodicJobObj(uint32_t inJobId, ZOT_ConfigObj** outPeriodicJob) {
    ZOT_PeriodicJob* job = nullptr;
    if (!m_jobs.GetJob(inJobId, &job) || !job) return 0;
    Owned object(new ZOT_ConfigObj("PeriodicJob"));
    if (!job->Serialize(object.get())) return 0;
    *outPeriodicJob = object.release();
    return 1;
}

int StatefulSearchModel::SetPeriodicJobObj(uint32_t inJobId, ZOT_ConfigObj* inPeriodicJob) {
    ZOT_PeriodicJob* job = nullptr;
    ZOT_PeriodicJob read;
    if (!m_jobs.GetJob(inJobId, &job) || !job || !read.Deserialize(inPeriodicJob)) return 0;
    job->SetContent(&read);
    // Set again after the content, so the job stays reachable under the id it was requested by,
    // whatever id the object carried.
    job->SetJobId(inJobId);
    return 1;
}

int StatefulSearchModel::DeletePeriodicJob(uint32_t inJobId) {
    return m_jobs.DeleteJob(inJobId);
}

int StatefulSearchModel::DeleteAllPeriodicJobs() {
    return m_jobs.ClearAll();
}

// ---- Batch commands
// ------------------------------------------------------------------------------------------------

StatefulSearchModel::Batch* StatefulSearchModel::FindBatch(const char* name) {
    for (Batch& batch : m_batches)
        if (name && strcmp(batch.command->GetCommandName(), name) == 0) return &batch;
    return nullptr;
}

int StatefulSearchModel::GetBatchCommandsIndex(ZOT_ConfigObj** outBatchCommandsIndex) {
    Owned index(new ZOT_ConfigObj("BatchCommandsIndex"));
    for (const Batch& batch : m_batches) {
        const ZOT_BatchCommand& command = *batch.command;
        // Shares are summed over the hosts of the batch: hosts with 2, 0 and 3 shares give 5.
        uint32_t shares = 0;
        for (auto* host = command.GetHostList()->GetHead(); host; host = host->GetNext())
            shares += host->GetData()->GetShareList()->Count();
        ZOT_ConfigObj* child = index->AddConfigObj(std::to_string(command.GetCommandId()).c_str());
        child->AddField("CommandName", command.GetCommandName());
        child->AddField("HostCount", command.GetHostList()->Count());
        child->AddField("ShareCount", shares);
        child->AddField("CommandCount", command.GetCommandList()->Count());
        child->AddField("ProcessStatus", command.GetProcessStatus());
        child->AddField("CommandId", command.GetCommandId());
    }
    *outBatchCommandsIndex = index.release();
    return 1;
}

int StatefulSearchModel::IsBatchCommandExists(const char* inCommandName, uint32_t* outStatus) {
    *outStatus = FindBatch(inCommandName) ? 1 : 0;
    return 1;
}

int StatefulSearchModel::AddBatchCommandObj(const char* inCommandName, ZOT_ConfigObj* inBatchCommand) {
    if (!inCommandName || !*inCommandName || FindBatch(inCommandName)) return 0;
    auto command = std::make_unique<ZOT_BatchCommand>();
    if (!command->Deserialize(inBatchCommand)) return 0;
    // Name, revision, id and status are set here after reading, so a definition exported from
    // elsewhere cannot bring in a foreign id or appear as running.
    command->SetCommandName(inCommandName);
    command->SetRevision(1);
    command->SetCommandId(m_nextBatchId++);
    command->SetProcessStatus(ZOT_SEARCH_IDLE);
    m_batches.push_back(Batch{std::move(command)});
    return 1;
}

int StatefulSearchModel::GetBatchCommandObj(const char* inCommandName, ZOT_ConfigObj** outBatchCommand) {
    Batch* batch = FindBatch(inCommandName);
    if (!batch) return 0;
    Owned object(new ZOT_ConfigObj("BatchCommand"));
    if (!batch->command->Serialize(object.get())) return 0;
    *outBatchCommand = object.release();
    return 1;
}

int StatefulSearchModel::SetBatchCommandObj(const char* inCommandName, ZOT_ConfigObj* inBatchCommand) {
    Batch* batch = FindBatch(inCommandName);
    if (!batch) return 0;
    auto command = std::make_unique<ZOT_BatchCommand>();
    if (!command->Deserialize(inBatchCommand)) return 0;
    // As the server: a definition read before the last store is refused in its words.
    const uint32_t stored = batch->command->GetRevision() ? batch->command->GetRevision() : 1;
    if (ZOT_EditRevision::IsStale(command->GetRevision(), stored)) {
        ZOT_REPORT(5, "The batch command %s %s: these changes were not saved.", inCommandName,
                   ZOT_EditRevision::CHANGED_MEANWHILE);
        return 0;
    }
    // The new definition replaces the old object, so what must outlast an edit is carried over
    // first: the id, the process status and the next revision. The name comes from the argument,
    // which makes this call unable to rename a batch.
    command->SetRevision(ZOT_EditRevision::Next(stored));
    command->SetCommandName(inCommandName);
    command->SetCommandId(batch->command->GetCommandId());
    command->SetProcessStatus(batch->command->GetProcessStatus());
    batch->command = std::move(command);
    return 1;
}

// Creates the tasks of the batch and marks them running, without starting the search commands
// themselves. GetBatchCommandStatus then finishes them one per poll. Refused for a process mode
// above 1 or while the batch is running.
int StatefulSearchModel::StartBatchCommand(const char* inCommandName, ZOT_ConfigObj** outTaskListObj) {
    Batch* batch = FindBatch(inCommandName);
    if (!batch) return 0;
    ZOT_BatchCommand& command = *batch->command;
    if (command.GetProcessMode() > 1 || command.GetProcessStatus() == ZOT_SEARCH_RUNNING) return 0;
    // Tasks and counters of the previous run are cleared and the session id is renewed, so results
    // of two runs do not mix.
    command.ClearTasks();
    command.UpdateSessionId();
    command.SetSubmittedTasks(0);
    command.SetCompletedTasks(0);
    command.SetErrorTasks(0);
    // One task per search command and host (process mode 0) or per share (1).
    for (auto* entry = command.GetCommandList()->GetHead(); entry; entry = entry->GetNext()) {
        Command* search = FindCommand(entry->GetData());
        const std::string searchName = search ? search->name : std::string();
        for (auto* item = command.GetHostList()->GetHead(); item; item = item->GetNext()) {
            const ZOT_BatchHost* host = item->GetData();
            const uint32_t shares = host->GetShareList()->Count();
            // A host without shares still gets one task in mode 1. With 2 commands and hosts of 3
            // and 0 shares, mode 1 gives 2 * (3 + 1) = 8 tasks and mode 0 gives 2 * 2 = 4.
            const uint32_t runs = command.GetProcessMode() == 1 ? (shares ? shares : 1) : 1;
            for (uint32_t k = 0; k < runs; ++k) {
                ZOT_BatchTask* task = command.GetTaskList()->AddTask(
                    m_nextBatchTaskId++, command.GetCommandId(), entry->GetData(), searchName.c_str(),
                    item->GetId(), host->GetHostName());
                if (!task) return 0;
                task->SetProcessStatus(ZOT_SEARCH_RUNNING);
                task->SetShareCount(command.GetProcessMode() == 1 ? 1 : shares);
                command.AddSubmittedTask();
            }
        }
    }
    // A batch without commands or hosts has nothing to wait for and is completed at once; left
    // running, it could not be started again or deleted until a poll ended it.
    command.SetProcessStatus(command.GetSubmittedTasks() ? ZOT_SEARCH_RUNNING : ZOT_SEARCH_COMPLETED);
    Owned tasks(new ZOT_ConfigObj("TaskListObj"));
    if (!command.GetTaskList()->Serialize(tasks.get())) return 0;
    *outTaskListObj = tasks.release();
    return 1;
}

int StatefulSearchModel::StopBatchCommand(const char* inCommandName) {
    Batch* batch = FindBatch(inCommandName);
    if (!batch) return 0;
    ZOT_BatchCommand& command = *batch->command;
    for (auto* item = command.GetTaskList()->GetHead(); item; item = item->GetNext())
        if (!item->GetData()->IsCompleted()) {
            // Canceled tasks are added to the completed ones, so completed and error tasks
            // together still reach the number submitted. Tasks that had already finished keep
            // their status.
            item->GetData()->SetProcessStatus(ZOT_SEARCH_CANCELED);
            command.AddCompletedTask();
            command.UpdateTasksStatus();
        }
    if (command.GetProcessStatus() == ZOT_SEARCH_RUNNING) command.SetProcessStatus(ZOT_SEARCH_CANCELED);
    return 1;
}

// Lists the tasks as they stand and finishes none, so it can be called between status polls
// without changing their outcome.
int StatefulSearchModel::GetBatchCommandTasks(const char* inCommandName, ZOT_ConfigObj** outTaskListObj) {
    Batch* batch = FindBatch(inCommandName);
    if (!batch) return 0;
    Owned tasks(new ZOT_ConfigObj("TaskListObj"));
    if (!batch->command->GetTaskList()->Serialize(tasks.get())) return 0;
    *outTaskListObj = tasks.release();
    return 1;
}

int StatefulSearchModel::GetBatchCommandStatus(const char* inCommandName, uint32_t* outSessionId,
                                               uint32_t* outProcessStatus, uint32_t* outTasksStatus,
                                               uint32_t* outSubmittedTasks, uint32_t* outCompletedTasks,
                                               uint32_t* outErrorTasks) {
    Batch* batch = FindBatch(inCommandName);
    if (!batch) return 0;
    // The answer is taken before the step below. With 2 tasks, the first poll reports 0 completed,
    // the second 1, both running, and the third 2 and completed.
    ZOT_BatchCommand& command = *batch->command;
    *outSessionId = command.GetSessionId();
    *outProcessStatus = command.GetProcessStatus();
    *outTasksStatus = command.GetTasksStatus();
    *outSubmittedTasks = command.GetSubmittedTasks();
    *outCompletedTasks = command.GetCompletedTasks();
    *outErrorTasks = command.GetErrorTasks();
    // Each poll lets one running task finish, as the task manager would between two polls.
    for (auto* item = command.GetTaskList()->GetHead(); item; item = item->GetNext()) {
        if (item->GetData()->IsCompleted()) continue;
        item->GetData()->SetProcessStatus(ZOT_SEARCH_COMPLETED);
        command.AddCompletedTask();
        command.UpdateTasksStatus();
        break;
    }
    // Checked after the step, so the batch ends in the same poll that finishes its last task, and
    // the next poll reports it. A canceled batch is not turned into a completed one.
    if (command.GetProcessStatus() == ZOT_SEARCH_RUNNING &&
        command.GetCompletedTasks() + command.GetErrorTasks() >= command.GetSubmittedTasks())
        command.SetProcessStatus(ZOT_SEARCH_COMPLETED);
    return 1;
}

int StatefulSearchModel::DeleteBatchCommand(const char* inCommandName) {
    for (auto it = m_batches.begin(); it != m_batches.end(); ++it) {
        if (strcmp(it->command->GetCommandName(), inCommandName) != 0) continue;
        // A running batch cannot be deleted; it has to be stopped or polled to its end first.
        if (it->command->GetProcessStatus() == ZOT_SEARCH_RUNNING) return 0;
        m_batches.erase(it);
        return 1;
    }
    return 0;
}

int StatefulSearchModel::DeleteAllBatchCommands() {
    // All or nothing: one running batch refuses the call before any is deleted.
    for (const Batch& batch : m_batches)
        if (batch.command->GetProcessStatus() == ZOT_SEARCH_RUNNING) return 0;
    m_batches.clear();
    return 1;
}

// ---- Disk space monitors
// ---------------------------------------------------------------------------------------------

ZOT_SpaceMon* StatefulSearchModel::FindMonitor(uint32_t id) {
    // Gives a pointer to the monitor in the list, not a copy, so changes through it take effect
    // directly. It must not be used after the monitor is deleted.
    ZOT_SpaceMon* monitor = nullptr;
    return m_monitors.GetMonitor(id, &monitor) ? monitor : nullptr;
}

int StatefulSearchModel::GetSpaceMonitorListObj(ZOT_ConfigObj** outSpaceMonListObj,
                                                uint32_t inAddRunTimeData) {
    Owned list(new ZOT_ConfigObj("SpaceMonListObj"));
    if (!m_monitors.Serialize(list.get(), inAddRunTimeData ? 1 : 0)) return 0;
    *outSpaceMonListObj = list.release();
    return 1;
}

int StatefulSearchModel::GetSpaceMonitorsStatusObj(ZOT_ConfigObj** outMonitorsStatus) {
    Owned status(new ZOT_ConfigObj("MonitorsStatus"));
    m_monitors.BuildStatusList(status.get(), 0);
    *outMonitorsStatus = status.release();
    return 1;
}

int StatefulSearchModel::AddSpaceMonitorObj(ZOT_ConfigObj* inSpaceMonObj) {
    auto monitor = std::make_unique<ZOT_SpaceMon>();
    // When the data cannot be read or the list refuses the monitor, the unique_ptr frees it. After
    // AddMonitor succeeds the list owns it, and the pointer is released below without freeing.
    if (!monitor->Deserialize(inSpaceMonObj, 0) || !m_monitors.AddMonitor(monitor.get())) return 0;
    monitor->SetRevision(1);
    monitor.release();
    MonitorsChanged();
    return 1;
}

int StatefulSearchModel::SetSpaceMonitorObj(uint32_t inMonitorId, ZOT_ConfigObj* inSpaceMonObj) {
    ZOT_SpaceMon* monitor = FindMonitor(inMonitorId);
    ZOT_SpaceMon read;
    if (!monitor || !read.Deserialize(inSpaceMonObj, 0)) return 0;
    // As the server: a copy read before the last save is refused in its words.
    if (ZOT_EditRevision::IsStale(read.GetRevision(), monitor->GetRevision())) {
        ZOT_REPORT(5, "The space monitor %s %s: these changes were not saved.", monitor->GetPath(),
                   ZOT_EditRevision::CHANGED_MEANWHILE);
        return 0;
    }
    // The settings change; the run-time data stays the monitor thread's.
    ZOT_SpaceMon updated(read);
    // Id and revision are taken from the model and not from the object sent, so an edit cannot
    // move the settings to another monitor or pick its own revision.
    updated.SetMonitorId(inMonitorId);
    updated.SetRevision(ZOT_EditRevision::Next(monitor->GetRevision()));
    updated.SetStatus(monitor->GetStatus());
    updated.SetRepStatus(monitor->GetRepStatus());
    updated.SetStatusString(monitor->GetStatusString());
    updated.SetTotalDiskSpace(monitor->GetTotalDiskSpace());
    updated.SetFreeDiskSpace(monitor->GetFreeDiskSpace());
    updated.SetFreeSpacePercent(monitor->GetFreeSpacePercent());
    *monitor = updated;
    MonitorsChanged();
    return 1;
}

int StatefulSearchModel::GetSpaceMonitorObj(uint32_t inMonitorId, uint32_t inAddRunTimeData,
                                            ZOT_ConfigObj** outSpaceMonObj) {
    ZOT_SpaceMon* monitor = FindMonitor(inMonitorId);
    if (!monitor) return 0;
    Owned object(new ZOT_ConfigObj("SpaceMonObj"));
    if (!monitor->Serialize(object.get(), inAddRunTimeData ? 1 : 0)) return 0;
    *outSpaceMonObj = object.release();
    return 1;
}

int StatefulSearchModel::EnableSpaceMonitor(uint32_t inMonitorId, uint32_t inStatus) {
    ZOT_SpaceMon* monitor = FindMonitor(inMonitorId);
    if (!monitor) return 0;
    // Any nonzero status is stored as 1, the form that EnableAllSpaceMonitors compares with.
    monitor->SetEnabled(inStatus ? 1 : 0);
    MonitorsChanged();
    return 1;
}

int StatefulSearchModel::EnableAllSpaceMonitors(uint32_t inStatus, uint32_t* outMonitorCount) {
    uint32_t changed = 0;
    for (auto* item = m_monitors.GetHead(); item; item = item->GetNext()) {
        // Monitors already in the wanted state are skipped and not counted: enabling 3 of which 1
        // is enabled reports 2.
        if (item->GetData()->IsEnabled() == (inStatus ? 1 : 0)) continue;
        item->GetData()->SetEnabled(inStatus ? 1 : 0);
        ++changed;
    }
    MonitorsChanged();
    *outMonitorCount = changed;
    return 1;
}

// The list finds the monitor and decides whether it can move. MonitorsChanged is called only after
// a successful change, here as in the other monitor methods that can be refused.
int StatefulSearchModel::MoveSpaceMonitorUp(uint32_t inMonitorId) {
    if (!m_monitors.MoveItemUp(inMonitorId)) return 0;
    MonitorsChanged();
    return 1;
}

int StatefulSearchModel::MoveSpaceMonitorDown(uint32_t inMonitorId) {
    if (!m_monitors.MoveItemDown(inMonitorId)) return 0;
    MonitorsChanged();
    return 1;
}

int StatefulSearchModel::DeleteSpaceMonitor(uint32_t inMonitorId) {
    if (!m_monitors.DeleteRecord(inMonitorId)) return 0;
    MonitorsChanged();
    return 1;
}

int StatefulSearchModel::DeleteAllSpaceMonitors() {
    // Empties the list and reports success even when there was nothing in it.
    m_monitors.ClearAll();
    MonitorsChanged();
    return 1;
}
