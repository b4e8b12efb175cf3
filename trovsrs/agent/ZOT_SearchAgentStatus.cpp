// ZOT_SearchAgent's status operations: the server, its counters, its commands' status lists, and the
// command status builder that two of them share.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/system/ZOT_SystemMonitor.h"
#include "libkor/system/ZOT_SystemMonitorReport.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_FileScanner.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigPartsRead.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchServer.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/agent/ZOT_SearchStatusSnapshot.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Stores the number as text with six decimals, so 12.5 goes in as 12.500000. A text too long for
// the buffer is cut by snprintf and does not overrun it.
int AddDouble(ZOT_ConfigObj* object, const char* name, double value) {
    char text[64];
    snprintf(text, sizeof(text), "%f", value);
    return object->AddField(name, text);
}

} // namespace

// Passing the gate is the only condition: whoever gets through is told 1.
int ZOT_SearchAgent::GetStatus(uint32_t* outStatus) {
    if (!Gate(ZOT_SEARCH_OP_GetStatus)) return 0;
    *outStatus = 1;
    return 1;
}

// The caller owns the object only when the result is 1. On an earlier return the unique_ptr frees
// it and *outStatusObj is not written.
int ZOT_SearchAgent::GetStatusObj(ZOT_ConfigObj** outStatusObj) {
    if (!Gate(ZOT_SEARCH_OP_GetStatusObj)) return 0;
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("ServerStatus"));
    if (!object || !object->IsValid()) return 0;
    // Starts empty, so the HostName field has a valid text even if the lookup writes nothing.
    char host[260] = "";
    ZOT_GetHostName(host, sizeof(host));
    if (!object->AddField("Status", "Ok") || !object->AddField("Version", ZOT_SearchServer::kVersion) ||
        !object->AddField("HostName", host))
        return 0;
    *outStatusObj = object.release();
    return 1;
}

// Hands over three trees or none. Each stays in its unique_ptr until all three have been created
// and filled, so a failure part way frees them and leaves the caller's pointers unwritten.
int ZOT_SearchAgent::GetStatusEx(ZOT_ConfigObj** outServerStatus, ZOT_ConfigObj** outCommandsStatus,
                                 ZOT_ConfigObj** outMonitorsStatus) {
    if (!Gate(ZOT_SEARCH_OP_GetStatusEx)) return 0;
    std::unique_ptr<ZOT_ConfigObj> server(new (std::nothrow) ZOT_ConfigObj("ServerStatus"));
    std::unique_ptr<ZOT_ConfigObj> commands(new (std::nothrow) ZOT_ConfigObj("CommandsStatus"));
    std::unique_ptr<ZOT_ConfigObj> monitors(new (std::nothrow) ZOT_ConfigObj("MonitorsStatus"));
    if (!server || !server->IsValid() || !commands || !commands->IsValid() || !monitors ||
        !monitors->IsValid())
        return 0;
    // One call fills all three trees from the controller's status snapshot; no command or task is
    // read here.
    if (!m_controller->GetStatusSnapshot()->BuildTrees(server.get(), commands.get(), monitors.get()))
        return 0;
    *outServerStatus = server.release();
    *outCommandsStatus = commands.release();
    *outMonitorsStatus = monitors.release();
    return 1;
}

// The encoded form of what GetStatusEx gives, behind the same gate operation, so whoever may call
// one may call the other. The caller gets a shared pointer to constant bytes, which keeps them
// alive for as long as it is held.
int ZOT_SearchAgent::GetStatusExEncoded(std::shared_ptr<const std::vector<uint8_t>>* out) {
    if (!Gate(ZOT_SEARCH_OP_GetStatusEx)) return 0;
    *out = m_controller->GetStatusSnapshot()->GetEncoded();
    // A null pointer means there is no encoded status to give, and fails the call.
    return *out ? 1 : 0;
}

// No buffer sizes are passed in, so both text buffers must hold at least ZOT_SEARCH_TEXT_CAPACITY
// bytes.
int ZOT_SearchAgent::GetServerInfo(uint32_t* outServerProductType, char* outServerVersion,
                                   char* outServerHostName) {
    if (!Gate(ZOT_SEARCH_OP_GetServerInfo)) return 0;
    *outServerProductType = m_config->GetProductType();
    snprintf(outServerVersion, ZOT_SEARCH_TEXT_CAPACITY, "%s", ZOT_SearchServer::kVersion);
    ZOT_GetHostName(outServerHostName, ZOT_SEARCH_TEXT_CAPACITY);
    return 1;
}

// Gives what GetServerInfo gives plus the two logon settings. Both settings are read through one
// shared pointer, so they come from the same set of saved logins. The text buffers have the same
// size rule as there.
int ZOT_SearchAgent::GetServerInfoEx(uint32_t* outServerProductType, char* outServerVersion,
                                     char* outServerHostName, uint32_t* outEnableOsLogon,
                                     uint32_t* outServerLogonMode) {
    if (!Gate(ZOT_SEARCH_OP_GetServerInfoEx)) return 0;
    *outServerProductType = m_config->GetProductType();
    snprintf(outServerVersion, ZOT_SEARCH_TEXT_CAPACITY, "%s", ZOT_SearchServer::kVersion);
    ZOT_GetHostName(outServerHostName, ZOT_SEARCH_TEXT_CAPACITY);
    // The settings the logins go by: as saved.
    const std::shared_ptr<const ZOT_SavedLogins> logins = m_userConfig->GetSavedLogins();
    *outEnableOsLogon = static_cast<uint32_t>(logins->GetEnableOsLogon());
    *outServerLogonMode = static_cast<uint32_t>(logins->GetServerLogonMode());
    return 1;
}

int ZOT_SearchAgent::GetServerCounters(uint32_t* outTotalErrors, uint32_t* outTotalFiles,
                                       uint64_t* outTotalSpace) {
    if (!Gate(ZOT_SEARCH_OP_GetServerCounters)) return 0;
    // All three figures come from this one call to the task manager, and its result decides
    // whether the call succeeds.
    return m_controller->GetTaskManager()->GetTotals(outTotalErrors, outTotalFiles, outTotalSpace) ? 1 : 0;
}

int ZOT_SearchAgent::GetServiceInfo(char* outServiceHostName, char* outServiceUserName) {
    if (!Gate(ZOT_SEARCH_OP_GetServiceInfo)) return 0;
    // Emptied first, so both texts are terminated even if a lookup writes nothing. Each buffer
    // must hold ZOT_SEARCH_TEXT_CAPACITY bytes.
    outServiceHostName[0] = '\0';
    outServiceUserName[0] = '\0';
    ZOT_GetHostName(outServiceHostName, ZOT_SEARCH_TEXT_CAPACITY);
    ZOT_GetUserName(outServiceUserName, ZOT_SEARCH_TEXT_CAPACITY);
    return 1;
}

// Sets the stored file and space totals to 0 and saves them as an options change.
int ZOT_SearchAgent::ResetTasksStatistics() {
    if (!Gate(ZOT_SEARCH_OP_ResetTasksStatistics)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_OPTIONS | ZOT_CHANGE_NOTHING_ELSE);
    {
        // Both totals are set under one lock, so nobody who holds this mutex can see a file count
        // of 0 beside the old space.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        m_userConfig->SetTotalFiles(0);
        m_userConfig->SetTotalSpace(0);
    }
    // The mutex is released by now, and the result of the save is the result of the call.
    return SaveChange(&change);
}

// Builds one object from two sources: the command's own fields, then twelve figures of its last
// task. The same field names go out whether or not that task can be found, so a reader need not
// handle missing fields.
int ZOT_SearchAgent::GetCommandDebugStatus(uint32_t inCommandId, ZOT_ConfigObj** outStatusObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandDebugStatus)) return 0;
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("Status"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(
            5, "ZOT_SearchAgent::GetCommandDebugStatus: Cannot create status object for command - %" PRIu32,
            inCommandId);
        return 0;
    }
    // Taken in the same order as in GetCommandInfoList; keep it the same wherever both are needed.
    // They are held to the end of the method because command points to an entry of the list and is
    // read until the object is complete.
    ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_COMMANDS);
    ZOT_MutexLock list(*m_commands->GetMutex());
    ZOT_SearchCommand* command = nullptr;
    if (!m_commands->GetCommand(inCommandId, &command) || !command) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandDebugStatus: Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    // Filled inside the callback, so the task pointer is used only there and the code below works
    // on copied values.
    ZOT_SearchStatusSnapshot::TaskFigures figures;
    // A command without a last task skips the lookup altogether, because the && stops at the first
    // test.
    const int hasTask =
        command->GetLastTaskId() != ZOT_TASK_NO_ID &&
        m_controller->GetTaskManager()->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
            ZOT_SearchTask* task = nullptr;
            // The command can name a task that the list does not hold. Returning 0 then leads to
            // the default figures below, not to a failed call.
            if (!tasks.GetItem(command->GetLastTaskId(), &task) || !task) return 0;
            ZOT_SearchStatusSnapshot::ReadTask(task, &figures);
            return 1;
        });
    int ok = object->AddField("Id", command->GetId()) && object->AddField("Name", command->GetName()) &&
             object->AddField("InputDirs", command->GetInputs()->Count()) &&
             object->AddField("LastTaskId", command->GetLastTaskId()) &&
             object->AddField("LastReportId", command->GetLastReportId());
    // A figure added to this branch needs its name in kNames too, or the two forms of the answer
    // would differ.
    if (ok && hasTask) {
        ok = object->AddField("Status", figures.status) &&
             object->AddField("TotalFiles", figures.totalFiles) &&
             object->AddField("TotalSpace", figures.totalSpace) &&
             object->AddField("ResultCount", figures.resultCount) &&
             object->AddField("ResultSpace", figures.resultSpace) &&
             object->AddField("ErrorCount", figures.errorCount) &&
             object->AddField("PerfMode", figures.perfMode) &&
             AddDouble(object.get(), "FilesPerSec", figures.filesPerSec) &&
             object->AddField("ScanTasks", figures.scanTasks) &&
             object->AddField("ErrorTasks", figures.errorTasks) &&
             object->AddField("ScanErrors", figures.scanErrors) &&
             object->AddField("ExcludedDirs", figures.excludedDirs);
    } else if (ok) {
        static constexpr const char* kNames[] = {"Status",      "TotalFiles", "TotalSpace", "ResultCount",
                                                 "ResultSpace", "ErrorCount", "PerfMode",   "FilesPerSec",
                                                 "ScanTasks",   "ErrorTasks", "ScanErrors", "ExcludedDirs"};
        // Index 0 is Status, which gets 10, and the other eleven fields get 0. The limit 12 is the
        // length of kNames, so the two must change together.
        for (size_t i = 0; ok && i < 12; ++i)
            ok = object->AddField(kNames[i], static_cast<int32_t>(i == 0 ? 10 : 0));
    }
    // Reached from both branches. The object is freed on return and *outStatusObj is not written.
    if (!ok) {
        ZOT_REPORT(
            5, "ZOT_SearchAgent::GetCommandDebugStatus: Cannot create status object for command - %" PRIu32,
            inCommandId);
        return 0;
    }
    *outStatusObj = object.release();
    return 1;
}

// Lists the commands with the figures each one keeps about its last search. No task is looked up,
// so unlike GetCommandDebugStatus this needs no task list.
int ZOT_SearchAgent::GetCommandInfoList(ZOT_ConfigObj** outCommandListObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandInfoList)) return 0;
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("CommandList"));
    if (!object || !object->IsValid()) return 0;
    ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_COMMANDS);
    ZOT_MutexLock list(*m_commands->GetMutex());
    for (auto* item = m_commands->GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchCommand* command = item->GetData();
        // An entry without a command is left out, so the answer can have fewer children than the
        // list has entries.
        if (!command) continue;
        char name[16];
        // The longest result, -2147483648, takes 11 characters and a terminator, which fits the 16
        // bytes. The cast makes the name signed: an id of 4294967295 is named -1.
        snprintf(name, sizeof(name), "%" PRId32, static_cast<int32_t>(command->GetId()));
        ZOT_ConfigObj* child = object->AddConfigObj(name);
        // One child or field that cannot be added fails the whole call, so the caller does not get
        // a list that breaks off part way.
        if (!child || !child->AddField("Id", command->GetId()) ||
            !child->AddField("Name", command->GetName()) ||
            !child->AddField("LastTaskId", command->GetLastTaskId()) ||
            !child->AddField("LastStartDate", command->GetLastSearchDate()) ||
            !child->AddField("LastStartTime", command->GetLastSearchTime()) ||
            !child->AddField("TotalFiles", command->GetTotalFiles()) ||
            !child->AddField("TotalSpace", command->GetTotalSpace()) ||
            !child->AddField("ResultCount", command->GetResultCount()) ||
            !child->AddField("ResultSpace", command->GetResultSpace())) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandInfoList: Cannot create command status object");
            return 0;
        }
    }
    *outCommandListObj = object.release();
    return 1;
}

int ZOT_SearchAgent::GetCommandStatusList(uint32_t* outCommandsStatusId, ZOT_ConfigObj** outStatusListObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandStatusList)) return 0;
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("StatusList"));
    if (!object || !object->IsValid()) return 0;
    // Read before the list is built. If the id moves on during the build, the caller holds an
    // older id with a newer list and will see a different id next time. Read afterwards, a new id
    // could go out with an old list, and the change would go unnoticed.
    const uint32_t statusId = m_commands->GetCommandsStatus();
    // Both outputs are written only after this succeeds, so the id is not given without its list.
    if (!BuildCommandStatus(object.get())) return 0;
    *outCommandsStatusId = statusId;
    *outStatusListObj = object.release();
    return 1;
}

// Has no gate of its own, so a caller must have passed one first, as GetCommandStatusList does.
// The object stays the caller's, to free if the result is 0.
int ZOT_SearchAgent::BuildCommandStatus(ZOT_ConfigObj* object) {
    return m_controller->GetStatusSnapshot()->BuildCommandStatus(object);
}
