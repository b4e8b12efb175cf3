// The server words' connection and login, and the named-command words: one skeleton that reads the
// name, finds the command, checks its status and runs one operation, driven by a table.
#include "trovix/ZOT_SearchTool.h"

#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/net/ZOT_NetPinStore.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/gui/QEL_GuiVocabulary.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// The product whose default control port a connection falls back to.
constexpr uint32_t kServerProductId = 129;
constexpr uint32_t kServerNoId = 0xFFFFFFFF;
// Command status codes the words test.
constexpr uint32_t kServerRunning = 11;
constexpr uint32_t kPaused = 12;
constexpr uint32_t kPending = 14;
constexpr uint32_t kCompletedWithErrors = 22;
constexpr uint32_t kServerPollMs = 100;

// Why a command's status could not be read: a connection that failed says so (the server stopped or
// the network went); a reason the server gave is on the console already.
void SayStatusFailure(ZOT_SearchInterface* connection) {
    const uint32_t code = connection->GetStatusCode();
    if (code == ZOT_NET_ERR_TIMEOUT)
        ZOT_CmdTool::PrintError("Cannot get command status: the server did not answer in time.\n");
    else if (code)
        ZOT_CmdTool::PrintError("Cannot get command status: the connection to the server was lost.\n");
    else if (!*connection->GetLastReason())
        ZOT_CmdTool::PrintError("Cannot get command status.\n");
}

} // namespace

// When a named-command word acts on the command's status and task.
enum : uint32_t {
    ZOT_NAMED_ACT_ALWAYS = 0,     // whatever the status
    ZOT_NAMED_ACT_NOT_ACTIVE = 1, // neither running, paused nor pending
    ZOT_NAMED_ACT_RUNNING = 2,    // running, with a task
    ZOT_NAMED_ACT_PAUSED = 3,     // paused, with a task
    ZOT_NAMED_ACT_ACTIVE = 4,     // running, paused or pending, with a task
    ZOT_NAMED_ACT_NO_STATUS = 5,  // the status is not asked
};

// The operation of a named-command word.
enum : uint32_t {
    ZOT_NAMED_OP_STATUS = 0, // prints the status word
    ZOT_NAMED_OP_START = 1,
    ZOT_NAMED_OP_PAUSE = 2,
    ZOT_NAMED_OP_RESUME = 3,
    ZOT_NAMED_OP_STOP = 4,
    ZOT_NAMED_OP_DELETE = 5,
    ZOT_NAMED_OP_EXECUTE = 6,
    ZOT_NAMED_OP_DEBUG_STATUS = 7,
    ZOT_NAMED_OP_ERRORS = 8, // prints the errors of the last search
};

// One named-command word: texts are printed after the name (success, refusal) or before it (failure).
struct tagZOT_NAMED_COMMAND_WORD {
    const char* word;
    uint32_t acts;
    uint32_t operation;
    const char* success; // "%s" + success
    const char* refusal; // "%s" + refusal; null when the word never refuses
    const char* failure; // failure + "%s\n"; null for no text
};

namespace {

const tagZOT_NAMED_COMMAND_WORD kNamedWords[] = {
    {"server_start_command", ZOT_NAMED_ACT_NOT_ACTIVE, ZOT_NAMED_OP_START, " - command started.\n\n",
     " - command is already running.\n", "Cannot start command - "},
    {"server_command_status", ZOT_NAMED_ACT_ALWAYS, ZOT_NAMED_OP_STATUS, " - command is - ", nullptr,
     nullptr},
    {"server_pause_command", ZOT_NAMED_ACT_RUNNING, ZOT_NAMED_OP_PAUSE, " - command paused.\n\n",
     " - command is not active.\n", "Unable to pause command - "},
    {"server_resume_command", ZOT_NAMED_ACT_PAUSED, ZOT_NAMED_OP_RESUME, " - command resumed.\n\n",
     " - command is not active.\n", "Cannot resume command - "},
    {"server_stop_command", ZOT_NAMED_ACT_ACTIVE, ZOT_NAMED_OP_STOP, " - command stopped.\n\n",
     " - command is not active.\n", "Unable to stop command: "},
    {"server_delete_command", ZOT_NAMED_ACT_NOT_ACTIVE, ZOT_NAMED_OP_DELETE, " - command deleted.\n\n",
     " - command is active.\n", "Cannot delete command - "},
    {"server_execute_command", ZOT_NAMED_ACT_NOT_ACTIVE, ZOT_NAMED_OP_EXECUTE, " - command started.\n\n",
     " - command is already running.\n", "Cannot start command - "},
    {"server_command_debug_status", ZOT_NAMED_ACT_NO_STATUS, ZOT_NAMED_OP_DEBUG_STATUS, nullptr, nullptr,
     nullptr},
    {"server_command_errors", ZOT_NAMED_ACT_NO_STATUS, ZOT_NAMED_OP_ERRORS, nullptr, nullptr,
     "Cannot get the errors of command - "},
};

const tagZOT_NAMED_COMMAND_WORD* NamedWord(const char* name) {
    for (const tagZOT_NAMED_COMMAND_WORD& word : kNamedWords)
        if (name && strcmp(word.word, name) == 0) return &word;
    return nullptr;
}

int IsActive(uint32_t status) {
    return status == kServerRunning || status == kPaused;
}

int Acts(uint32_t acts, uint32_t status, uint32_t taskId) {
    switch (acts) {
    case ZOT_NAMED_ACT_NOT_ACTIVE:
        // A command waiting for a free search slot starts by itself: it is not started twice.
        return !IsActive(status) && status != kPending;
    case ZOT_NAMED_ACT_RUNNING:
        return status == kServerRunning && taskId != kServerNoId;
    case ZOT_NAMED_ACT_PAUSED:
        return status == kPaused && taskId != kServerNoId;
    case ZOT_NAMED_ACT_ACTIVE:
        // Stopping a waiting command cancels it.
        return (IsActive(status) || status == kPending) && taskId != kServerNoId;
    default:
        return 1;
    }
}

// Trust on first use: the user is told once, so that the fingerprint can be compared with the
// server's own and a wrong server is not trusted unnoticed.
void PrintFirstPin(const char* host, uint16_t port, const ZOT_NetTransport& transport) {
    const std::string& pinFile = transport.GetPinFile();
    const std::string file = pinFile.empty() ? ZOT_NetPinStore::GetDefaultPath() : pinFile;
    const std::string& fingerprint = transport.GetPeerFingerprint();
    const std::string sha = fingerprint.empty() ? std::string() : " (SHA-256 " + fingerprint + ")";
    ZOT_CmdTool::PrintError(
        "The certificate of Trovix Server @ %s:%ld was not known before; it is now trusted%s "
        "and recorded in %s.\n",
        host, static_cast<long>(port), sha.c_str(), file.c_str());
}

} // namespace

int ZOT_SearchTool::ConnectServer(ZOT_SearchInterface** connection) {
    if (!connection) return 0;
    *connection = nullptr;
    char host[260] = {};
    m_options.GetField("host", host, sizeof(host));
    if (!host[0]) snprintf(host, sizeof(host), "localhost");
    uint32_t portValue = 0;
    if (IsOptionPresent("port")) m_options.GetField("port", &portValue);
    uint16_t port = static_cast<uint16_t>(portValue);
    if (port == 0) port = m_userConfig.GetConnectControlPort();
    if (port == 0) port = QEL_GetControlPort(kServerProductId);
    char user[260] = {};
    m_options.GetField("user", user, sizeof(user));
    if (!user[0]) snprintf(user, sizeof(user), "%s", m_userConfig.GetConnectUserName());
    std::string password;
    int given = 0;
    if (!ReadSecret(SECRET_PASSWORD, &password, &given)) return 0;
    if (!given) {
        // The built-in password is known to every copy: it is never sent.
        PrintError(
            "\nNo password to log in to Trovix Server with. Give it with -password_file <File> (a file "
            "only you can read), the variable TROVIX_PASSWORD, or -password alone to be asked for it.\n");
        return 0;
    }
    auto remote = std::make_unique<ZOT_SearchInterface>();
    // What the server says about a refusal reaches the user with the word's own message.
    remote->SetLogReasons(1);
    uint32_t error = 0;
    // The transport's own connect time-out (0): a server slow to accept, whose first SYN is dropped and
    // sent again a second later, is still reached.
    if (!remote->Connect(host, port, 0, &error)) {
        ZOT_WipeSecret(password.data(), password.size());
        PrintError(
            "\nCannot connect to Trovix Server @ %s:%ld: %s.\n", host, static_cast<long>(port),
            ZOT_NetTransport::DescribeConnectError(error, host, port, remote->GetNetTransport()->GetPinFile())
                .c_str());
        return 0;
    }
    if (remote->GetNetTransport()->WasPinnedNow()) PrintFirstPin(host, port, *remote->GetNetTransport());
    uint32_t loginStatus = 0;
    uint32_t clientUserId = 0;
    uint32_t permissions = 0;
    const int loggedIn = remote->Login(user, password.c_str(), &loginStatus, &clientUserId, &permissions);
    ZOT_WipeSecret(password.data(), password.size());
    if (!loggedIn) {
        PrintError("\nCannot login to Trovix Server - %s@%s\n", user, host);
        return 0;
    }
    if (loginStatus != 1) {
        ZOT_REPORT(5, "Trovix Server authentication failed.");
        ZOT_REPORT(5, "Please, login with a valid user name and password.");
        return 0;
    }
    m_permissions = permissions;
    uint32_t productType = 0;
    char version[260] = {};
    char serverHost[260] = {};
    if (!remote->GetServerInfo(&productType, version, serverHost)) {
        ZOT_REPORT(5, "Cannot get Trovix Server info");
        return 0;
    }
    m_serverProductId = productType;
    printf("Connected To: Trovix Server v%s\n\n", version);
    *connection = remote.release();
    return 1;
}

std::unique_ptr<ZOT_SearchInterface> ZOT_SearchTool::OpenServer() {
    ZOT_SearchInterface* raw = nullptr;
    return std::unique_ptr<ZOT_SearchInterface>(ConnectServer(&raw) ? raw : nullptr);
}

int ZOT_SearchTool::RunNamedCommandWord() {
    const tagZOT_NAMED_COMMAND_WORD* named = NamedWord(m_command ? m_command->command : nullptr);
    if (!named) return 0;
    const tagZOT_NAMED_COMMAND_WORD& word = *named;
    char name[260] = {};
    m_options.GetField(word.word, name, sizeof(name));
    if (!name[0]) {
        PrintError("\nCommand name is missing.\n");
        return 0;
    }
    const uint32_t startMode = IsOptionPresent("active") ? 1 : 0;
    auto connection = OpenServer();
    if (!connection) return 0;
    uint32_t id = 0;
    uint32_t status = 0;
    // A refusal the server gave a reason for is on the console already: it is not said twice.
    if (!connection->GetCommandInfoByName(name, &id, &status)) {
        if (!*connection->GetLastReason()) PrintError("Invalid command name - %s\n", name);
        return 0;
    }
    uint32_t taskId = kServerNoId;
    if (word.acts != ZOT_NAMED_ACT_NO_STATUS && !connection->GetCommandStatus(id, &status, &taskId)) {
        SayStatusFailure(connection.get());
        return 0;
    }
    if (!Acts(word.acts, status, taskId)) {
        if (status == kPending)
            PrintError("%s - command is pending (waiting for a free search slot).\n", name);
        else
            PrintError("%s%s", name, word.refusal);
        return 0;
    }
    int done = 0;
    uint32_t newTaskId = kServerNoId;
    switch (word.operation) {
    case ZOT_NAMED_OP_STATUS:
        printf("%s%s%s\n\n", name, word.success, GetStatusDescription(status));
        return 1;
    case ZOT_NAMED_OP_START:
        done = connection->StartCommand(id, startMode, m_debugLevel, &newTaskId);
        break;
    case ZOT_NAMED_OP_EXECUTE:
        done = connection->StartCommand(id, 1, m_debugLevel, &newTaskId);
        break;
    case ZOT_NAMED_OP_PAUSE:
        done = connection->PauseTask(taskId);
        break;
    case ZOT_NAMED_OP_RESUME:
        done = connection->ResumeTask(taskId);
        break;
    case ZOT_NAMED_OP_STOP:
        done = connection->StopTask(taskId);
        break;
    case ZOT_NAMED_OP_DELETE:
        done = connection->DeleteCommand(id);
        break;
    case ZOT_NAMED_OP_DEBUG_STATUS: {
        ZOT_ConfigObj* received = nullptr;
        if (!connection->GetCommandDebugStatus(id, &received)) return 0;
        std::unique_ptr<ZOT_ConfigObj> object(received);
        for (ZOT_Field* field = object->GetHead(); field; field = field->GetNext())
            printf("%-20s: %s\n", ZOT_EscapePlain(field->GetName()).c_str(),
                   ZOT_EscapePlain(field->GetValue() ? field->GetValue() : "").c_str());
        return 1;
    }
    case ZOT_NAMED_OP_ERRORS: {
        ZOT_ProcessLog log(&m_config, &m_userConfig);
        if (!connection->GetCommandErrors(id, &log)) break;
        if (log.GetErrorCount() == 0)
            printf("%s - no file search errors.\n", ZOT_EscapePlain(name).c_str());
        else
            ShowProcessErrors(&log);
        return 1;
    }
    default:
        return 0;
    }
    if (!done) {
        // The server's reason (a run that another client started meanwhile) is on the console already.
        if (!*connection->GetLastReason()) PrintError("%s%s\n", word.failure, name);
        return 0;
    }
    printf("%s%s", name, word.success);
    if (word.operation == ZOT_NAMED_OP_EXECUTE)
        return FinishExecuteCommand(connection.get(), name, id, newTaskId);
    return 1;
}

int ZOT_SearchTool::FinishExecuteCommand(ZOT_SearchInterface* connection, const char* name, uint32_t id,
                                         uint32_t mine) {
    printf("Please Wait, Operation in Progress ... ");
    fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(kServerPollMs));
    uint32_t status = 0;
    uint32_t taskId = kServerNoId;
    int failed = 0;
    bool startedAgain = false;
    // A command waiting for its turn or paused has not ended yet: the wait goes on, within -timeout.
    const int ended = WaitWhile(
        [&] {
            if (!connection->GetCommandStatus(id, &status, &taskId)) {
                failed = 1;
                return false;
            }
            // Another run (another client started the command again) means this one has ended.
            startedAgain = mine != kServerNoId && taskId != kServerNoId && taskId != mine;
            if (startedAgain) return false;
            return status == kServerRunning || status == kPaused || status == kPending;
        },
        kServerPollMs, "the command");
    // This run's own status then: the server answers for the run this connection started.
    uint32_t ownTask = 0, ownReport = kServerNoId, ownFound = 0, ownErrors = 0;
    if (startedAgain &&
        !connection->GetCommandStatusEx(id, &status, &ownTask, &ownReport, &ownFound, &ownErrors))
        failed = 1;
    if (failed) {
        // The progress line ends on standard output; the failure goes to standard error.
        printf("\n");
        SayStatusFailure(connection);
        return 0;
    }
    if (!ended) return 0;
    const int withErrors = status == kCompletedWithErrors;
    printf("%s.\n\n", status == 1 ? "Ok" : withErrors ? "Completed with errors" : "Error");
    // The errors come first: they say why a search failed, and what a search with errors missed.
    ZOT_ProcessLog log(&m_config, &m_userConfig);
    const int haveErrors = status != 1 && connection->GetCommandErrors(id, &log);
    if (haveErrors) {
        if (status == 0) {
            // The server lists a report it could not store among the task's errors, with the cause.
            ZOT_MutexLock lock(*log.GetLock());
            for (auto* item = log.GetOperationList()->GetHead(); item; item = item->GetNext()) {
                const char* what = item->GetData()->GetName();
                if (strcmp(what, ZOT_REPORT_NOT_STORED) != 0 && strcmp(what, ZOT_REPORT_STORE_UNKNOWN) != 0)
                    continue;
                PrintError("%s - %s: %s\n", ZOT_EscapePlain(name).c_str(), what,
                           ZOT_EscapePlain(item->GetData()->GetDescription()).c_str());
                return 0;
            }
        }
        // What the search could not read: failure texts, on standard error, as a local search shows them.
        if (log.GetErrorCount() > 0) ShowProcessErrors(&log, 1);
    }
    // A search that ended without a word of its own (canceled, aborted) is named by how it ended.
    if (status != 1 && !withErrors && (!haveErrors || log.GetErrorCount() == 0))
        PrintError("%s - the search ended: %s\n", name, QEL_GetCommandStatusText(status));
    // Only a search that went through its inputs has results; one with errors is no success.
    if (status != 1 && !withErrors) return 0;
    ZOT_ConfigObj results("Results");
    if (!connection->GetCommandResults(id, &results)) {
        PrintError("Cannot get command results.\n");
        return 0;
    }
    ShowResults(&results);
    uint32_t lastTask = 0;
    uint32_t lastReport = kServerNoId;
    uint32_t found = 0;
    uint32_t errors = 0;
    if (!connection->GetCommandStatusEx(id, &status, &lastTask, &lastReport, &found, &errors)) {
        SayStatusFailure(connection);
        return 0;
    }
    // A search that found nothing stores no report: nothing found is an answer, not a failure.
    if (found == 0) {
        printf("\nNo results.\n");
        return withErrors ? 0 : 1;
    }
    ZOT_SearchReport report(&m_config, &m_userConfig, &m_options);
    std::string why;
    if (lastReport == kServerNoId) {
        PrintError("Cannot get command report: the server stored no report of this search.\n");
        return 0;
    }
    if (!connection->GetLocalReport(lastReport, &report, &why)) {
        // The server's own reason is on the console already.
        if (!why.empty()) PrintError("%s\n", ZOT_EscapePlain(why).c_str());
        return 0;
    }
    ShowSearchResults(&report);
    return withErrors ? 0 : 1;
}
