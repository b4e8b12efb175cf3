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
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchServer.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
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

// Status texts of the command status list.
const char* StatusText(uint32_t status) {
    switch (status) {
    case 0:
    case 24:
        return "Failed";
    case 1:
    case 22:
    case 23:
        return "Completed";
    case 10:
        return "Idle";
    case 11:
        return "Running";
    case 12:
        return "Paused";
    case 14:
        return "Pending";
    case 17:
        return "Canceled";
    default:
        return "INV";
    }
}

// The scheduling text of the first enabled periodic job that starts the command; 0 when none does.
// Under the user configuration's lock.
int ScheduledText(ZOT_PeriodicJobs* jobs, uint32_t commandId, char* text, uint32_t capacity) {
    for (auto* item = jobs->GetHead(); item; item = item->GetNext()) {
        const ZOT_PeriodicJob* job = item->GetData();
        if (!job || !job->IsEnabled() || !job->IsCommandScheduled(commandId)) continue;
        // Cut to the text's size: a long job name only shortens the caption.
        const int written = snprintf(text, capacity, "Scheduled (%.200s)", job->GetJobName());
        return written > 0 ? 1 : 0;
    }
    return 0;
}

int AddDouble(ZOT_ConfigObj* object, const char* name, double value) {
    char text[64];
    snprintf(text, sizeof(text), "%f", value);
    return object->AddField(name, text);
}

// A task's live figures, read as single values while its engine works.
struct TaskFigures {
    uint32_t status = ZOT_TASK_IDLE;
    uint32_t totalFiles = 0;
    uint64_t totalSpace = 0;
    uint32_t resultCount = 0;
    uint64_t resultSpace = 0;
    double filesPerSec = 0;
    uint32_t errorCount = 0;
    uint32_t perfMode = 0;
    uint32_t scanTasks = 0, errorTasks = 0, scanErrors = 0, excludedDirs = 0;
};

// Under the task list lock.
void ReadTask(ZOT_SearchTask* task, TaskFigures* out) {
    out->status = task->GetStatus();
    ZOT_SearchTaskEngine* engine = task->GetEngine();
    if (!engine) return;
    out->totalFiles = engine->GetTotalFiles();
    out->totalSpace = engine->GetTotalSpace();
    if (ZOT_ProcessLog* log = engine->GetProcessLog()) out->errorCount = log->GetErrorCount();
    if (ZOT_SearchCommand* copy = engine->GetCommand()) out->perfMode = copy->GetPerfMode();
    if (ZOT_SearchEngine* search = engine->GetSearchEngine()) {
        out->resultCount = search->GetResultCount();
        out->resultSpace = search->GetResultSpace();
        out->filesPerSec = search->GetFilesPerSec();
        ZOT_FileScanner* scanner = search->GetFileScanner();
        out->scanTasks = scanner->GetScanTasks();
        out->errorTasks = scanner->GetErrorTasks();
        out->scanErrors = scanner->GetScanErrors();
        out->excludedDirs = scanner->GetExcludedDirs();
    }
}

} // namespace

int ZOT_SearchAgent::GetStatus(uint32_t* outStatus) {
    if (!Gate(ZOT_SEARCH_OP_GetStatus)) return 0;
    *outStatus = 1;
    return 1;
}

int ZOT_SearchAgent::GetStatusObj(ZOT_ConfigObj** outStatusObj) {
    if (!Gate(ZOT_SEARCH_OP_GetStatusObj)) return 0;
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("ServerStatus"));
    if (!object || !object->IsValid()) return 0;
    char host[260] = "";
    ZOT_GetHostName(host, sizeof(host));
    if (!object->AddField("Status", "Ok") || !object->AddField("Version", ZOT_SearchServer::kVersion) ||
        !object->AddField("HostName", host))
        return 0;
    *outStatusObj = object.release();
    return 1;
}

int ZOT_SearchAgent::GetStatusEx(ZOT_ConfigObj** outServerStatus, ZOT_ConfigObj** outCommandsStatus,
                                 ZOT_ConfigObj** outMonitorsStatus) {
    if (!Gate(ZOT_SEARCH_OP_GetStatusEx)) return 0;
    std::unique_ptr<ZOT_ConfigObj> server(new (std::nothrow) ZOT_ConfigObj("ServerStatus"));
    std::unique_ptr<ZOT_ConfigObj> commands(new (std::nothrow) ZOT_ConfigObj("CommandsStatus"));
    std::unique_ptr<ZOT_ConfigObj> monitors(new (std::nothrow) ZOT_ConfigObj("MonitorsStatus"));
    if (!server || !server->IsValid() || !commands || !commands->IsValid() || !monitors ||
        !monitors->IsValid())
        return 0;

    ZOT_SearchTaskManager* tasks = m_controller->GetTaskManager();
    ZOT_SearchReportManager* reports = m_controller->GetReportManager();
    ZOT_DebugLog* log = m_controller->GetMessageLog();
    uint32_t totalErrors = 0, totalFiles = 0;
    uint64_t totalSpace = 0;
    tasks->GetTotals(&totalErrors, &totalFiles, &totalSpace);
    // Published by the store: never waits on its lock, which a results page may hold for long.
    const uint32_t reportCount = reports->GetReportCount();
    const uint32_t reportsStatus = reports->GetChangeCounter();
    uint32_t commandCount = 0, jobs = 0, monitorsStatus = 0;
    int ok = 1;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        {
            ZOT_MutexLock list(*m_commands->GetMutex());
            commandCount = m_commands->Count();
        }
        jobs = m_userConfig->GetPeriodicJobs()->Count();
        monitorsStatus = m_userConfig->GetSpaceMonitors()->GetMonitorsStatus();
        ok = m_userConfig->GetSpaceMonitors()->BuildStatusList(monitors.get(), 1);
    }
    const uint32_t counters[] = {m_commands->GetCommandsStatus(),
                                 commandCount,
                                 tasks->GetTaskCount(),
                                 tasks->GetRunningTasks(),
                                 tasks->GetPendingTasks(),
                                 tasks->GetCompletedTasks(),
                                 tasks->GetFailedTasks(),
                                 totalErrors,
                                 log->GetLastMessageId(),
                                 log->GetErrorCount(),
                                 monitorsStatus,
                                 reportCount,
                                 reportsStatus,
                                 jobs};
    static constexpr const char* kNames[] = {"CommandsStatusId",   "CommandCount",
                                             "TaskCount",          "RunningTasks",
                                             "PendingTasks",       "CompletedTasks",
                                             "ErrorTasks",         "TotalErrors",
                                             "LastDebugMessageId", "ErrorMessages",
                                             "MonitorsStatusId",   "Reports",
                                             "ReportsStatus",      "Jobs"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == sizeof(counters) / sizeof(counters[0]));
    ok = ok && server->AddField("ServerStatus", static_cast<int32_t>(1));
    for (size_t i = 0; ok && i < sizeof(counters) / sizeof(counters[0]); ++i)
        ok = server->AddField(kNames[i], counters[i]);

    ZOT_SystemMonitor* monitor = m_controller->GetSystemMonitor();
    if (ok && monitor->GetProcessStatus() == 11) {
        ZOT_SystemMonitorReport* sys = monitor->GetReport();
        const double values[] = {
            sys->GetCpuUsage(),     sys->GetMemoryUsage(),      sys->GetFreeMemory(),
            sys->GetDiskActivity(), sys->GetDiskReadActivity(), sys->GetDiskWriteActivity(),
            sys->GetDiskRate(),     sys->GetDiskReadRate(),     sys->GetDiskWriteRate(),
            sys->GetDiskIops(),     sys->GetDiskReadIops(),     sys->GetDiskWriteIops()};
        static constexpr const char* kSysNames[] = {"CpuUsage",  "MemUsage", "MemFree",  "DiskAct",
                                                    "ReadAct",   "WriteAct", "DiskRate", "ReadRate",
                                                    "WriteRate", "DiskIops", "ReadIops", "WriteIops"};
        ok = server->AddField("SysStatus", monitor->GetStatusCode());
        for (size_t i = 0; ok && i < 12; ++i)
            ok = AddDouble(server.get(), kSysNames[i], values[i]);
    }
    if (!ok || !BuildCommandStatus(commands.get())) return 0;
    *outServerStatus = server.release();
    *outCommandsStatus = commands.release();
    *outMonitorsStatus = monitors.release();
    return 1;
}

int ZOT_SearchAgent::GetServerInfo(uint32_t* outServerProductType, char* outServerVersion,
                                   char* outServerHostName) {
    if (!Gate(ZOT_SEARCH_OP_GetServerInfo)) return 0;
    *outServerProductType = m_config->GetProductType();
    snprintf(outServerVersion, ZOT_SEARCH_TEXT_CAPACITY, "%s", ZOT_SearchServer::kVersion);
    ZOT_GetHostName(outServerHostName, ZOT_SEARCH_TEXT_CAPACITY);
    return 1;
}

int ZOT_SearchAgent::GetServerInfoEx(uint32_t* outServerProductType, char* outServerVersion,
                                     char* outServerHostName, uint32_t* outEnableOsLogon,
                                     uint32_t* outServerLogonMode) {
    if (!Gate(ZOT_SEARCH_OP_GetServerInfoEx)) return 0;
    *outServerProductType = m_config->GetProductType();
    snprintf(outServerVersion, ZOT_SEARCH_TEXT_CAPACITY, "%s", ZOT_SearchServer::kVersion);
    ZOT_GetHostName(outServerHostName, ZOT_SEARCH_TEXT_CAPACITY);
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    *outEnableOsLogon = static_cast<uint32_t>(m_userConfig->GetEnableOsLogon());
    *outServerLogonMode = static_cast<uint32_t>(m_userConfig->GetServerLogonMode());
    return 1;
}

int ZOT_SearchAgent::GetServerCounters(uint32_t* outTotalErrors, uint32_t* outTotalFiles,
                                       uint64_t* outTotalSpace) {
    if (!Gate(ZOT_SEARCH_OP_GetServerCounters)) return 0;
    return m_controller->GetTaskManager()->GetTotals(outTotalErrors, outTotalFiles, outTotalSpace) ? 1 : 0;
}

int ZOT_SearchAgent::GetServiceInfo(char* outServiceHostName, char* outServiceUserName) {
    if (!Gate(ZOT_SEARCH_OP_GetServiceInfo)) return 0;
    outServiceHostName[0] = '\0';
    outServiceUserName[0] = '\0';
    ZOT_GetHostName(outServiceHostName, ZOT_SEARCH_TEXT_CAPACITY);
    ZOT_GetUserName(outServiceUserName, ZOT_SEARCH_TEXT_CAPACITY);
    return 1;
}

int ZOT_SearchAgent::ResetTasksStatistics() {
    if (!Gate(ZOT_SEARCH_OP_ResetTasksStatistics)) return 0;
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    m_userConfig->SetTotalFiles(0);
    m_userConfig->SetTotalSpace(0);
    return 1;
}

int ZOT_SearchAgent::GetCommandDebugStatus(uint32_t inCommandId, ZOT_ConfigObj** outStatusObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandDebugStatus)) return 0;
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("Status"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(
            5, "ZOT_SearchAgent::GetCommandDebugStatus: Cannot create status object for command - %" PRIu32,
            inCommandId);
        return 0;
    }
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    ZOT_MutexLock list(*m_commands->GetMutex());
    ZOT_SearchCommand* command = nullptr;
    if (!m_commands->GetCommand(inCommandId, &command) || !command) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandDebugStatus: Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    TaskFigures figures;
    const int hasTask =
        command->GetLastTaskId() != ZOT_TASK_NO_ID &&
        m_controller->GetTaskManager()->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
            ZOT_SearchTask* task = nullptr;
            if (!tasks.GetItem(command->GetLastTaskId(), &task) || !task) return 0;
            ReadTask(task, &figures);
            return 1;
        });
    int ok = object->AddField("Id", command->GetId()) && object->AddField("Name", command->GetName()) &&
             object->AddField("InputDirs", command->GetInputs()->Count()) &&
             object->AddField("LastTaskId", command->GetLastTaskId()) &&
             object->AddField("LastReportId", command->GetLastReportId());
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
        for (size_t i = 0; ok && i < 12; ++i)
            ok = object->AddField(kNames[i], static_cast<int32_t>(i == 0 ? 10 : 0));
    }
    if (!ok) {
        ZOT_REPORT(
            5, "ZOT_SearchAgent::GetCommandDebugStatus: Cannot create status object for command - %" PRIu32,
            inCommandId);
        return 0;
    }
    *outStatusObj = object.release();
    return 1;
}

int ZOT_SearchAgent::GetCommandInfoList(ZOT_ConfigObj** outCommandListObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandInfoList)) return 0;
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("CommandList"));
    if (!object || !object->IsValid()) return 0;
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    ZOT_MutexLock list(*m_commands->GetMutex());
    for (auto* item = m_commands->GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchCommand* command = item->GetData();
        if (!command) continue;
        char name[16];
        snprintf(name, sizeof(name), "%" PRId32, static_cast<int32_t>(command->GetId()));
        ZOT_ConfigObj* child = object->AddConfigObj(name);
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
    const uint32_t statusId = m_commands->GetCommandsStatus();
    if (!BuildCommandStatus(object.get())) return 0;
    *outCommandsStatusId = statusId;
    *outStatusListObj = object.release();
    return 1;
}

// The values are copied under the locks and the object is built after them: many clients poll this,
// and the locks are the user configuration's and the task list's, which everything else needs too.
int ZOT_SearchAgent::BuildCommandStatus(ZOT_ConfigObj* object) {
    if (!object) return 0;
    struct Row {
        uint32_t id;
        char name[260], date[260], time[260];
        int hasTask;
        uint32_t status, totalFiles, resultCount, code;
        uint64_t totalSpace, resultSpace;
        double filesPerSec;
        char text[260];
    };
    std::vector<Row> rows;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        ZOT_PeriodicJobs* jobs = m_userConfig->GetPeriodicJobs();
        rows.resize(m_commands->Count());
        size_t count = 0;
        m_controller->GetTaskManager()->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
            for (auto* item = m_commands->GetHead(); item && count < rows.size(); item = item->GetNext()) {
                const ZOT_SearchCommand* command = item->GetData();
                if (!command) continue;
                Row& row = rows[count++];
                row.id = command->GetId();
                snprintf(row.name, sizeof(row.name), "%s", command->GetName());
                snprintf(row.date, sizeof(row.date), "%s", command->GetLastSearchDate());
                snprintf(row.time, sizeof(row.time), "%s", command->GetLastSearchTime());
                ZOT_SearchTask* task = nullptr;
                row.hasTask = command->GetLastTaskId() != ZOT_TASK_NO_ID &&
                              tasks.GetItem(command->GetLastTaskId(), &task) && task;
                TaskFigures figures;
                if (row.hasTask) {
                    ReadTask(task, &figures);
                    row.status = figures.status;
                    row.totalFiles = figures.totalFiles;
                    row.totalSpace = figures.totalSpace;
                    row.resultCount = figures.resultCount;
                    row.resultSpace = figures.resultSpace;
                    row.filesPerSec = figures.filesPerSec;
                } else {
                    row.status = ZOT_TASK_IDLE;
                    row.totalFiles = command->GetTotalFiles();
                    row.totalSpace = command->GetTotalSpace();
                    row.resultCount = command->GetResultCount();
                    row.resultSpace = command->GetResultSpace();
                    row.filesPerSec = 0;
                }
                row.text[0] = '\0';
                const uint32_t status = row.status;
                if (row.hasTask && (status == 0 || status == 10 || status == 11 || status == 12 ||
                                    status == 14 || status == 24)) {
                    row.code = status;
                    snprintf(row.text, sizeof(row.text), "%s", StatusText(status));
                } else if (ScheduledText(jobs, row.id, row.text, sizeof(row.text))) {
                    row.code = 50;
                } else if (!row.hasTask) {
                    row.code = 10;
                    snprintf(row.text, sizeof(row.text), "Idle");
                } else {
                    row.code = status;
                    snprintf(row.text, sizeof(row.text), "%s", StatusText(status));
                }
            }
            return 1;
        });
        rows.resize(count);
    }
    for (const Row& row : rows) {
        char name[16];
        snprintf(name, sizeof(name), "%" PRId32, static_cast<int32_t>(row.id));
        ZOT_ConfigObj* child = object->AddConfigObj(name);
        if (!child) {
            ZOT_REPORT(5, "Cannot create command status object");
            return 0;
        }
        char performance[64] = "NA";
        if (row.hasTask) snprintf(performance, sizeof(performance), "%.2f Files/Sec", row.filesPerSec);
        // Without a task "Status" is written as a signed number, as the other answers without a task are.
        const int ok =
            child->AddField("Id", row.id) && child->AddField("Name", row.name) &&
            child->AddField("LastStartDate", row.date) && child->AddField("LastStartTime", row.time) &&
            (row.hasTask ? child->AddField("Status", row.status)
                         : child->AddField("Status", static_cast<int32_t>(ZOT_TASK_IDLE))) &&
            child->AddField("TotalFiles", row.totalFiles) && child->AddField("TotalSpace", row.totalSpace) &&
            child->AddField("ResultCount", row.resultCount) &&
            child->AddField("ResultSpace", row.resultSpace) && child->AddField("Performance", performance) &&
            child->AddField("StatusCode", row.code) && child->AddField("StatusString", row.text);
        if (!ok) {
            ZOT_REPORT(5, "Cannot create command status object");
            return 0;
        }
    }
    return 1;
}
