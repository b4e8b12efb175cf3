#include "trovsrs/agent/ZOT_SearchStatusSnapshot.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_ConfigWriter.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_SystemMonitor.h"
#include "libkor/system/ZOT_SystemMonitorReport.h"
#include "libkor/threads/ZOT_MutexLock.h"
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
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace {

// Positions of the lock-free values in a version.
enum Value : size_t {
    kCommandsStatusId,
    kRunningTasks,
    kPendingTasks,
    kCompletedTasks,
    kFailedTasks,
    kTotalErrors,
    kTotalFiles,
    kTotalSpace,
    kLastMessageId,
    kErrorMessages,
    kMonitorsStatus,
    kReports,
    kReportsStatus,
    kSysProcessStatus,
    kSysStatusCode,
    kWebPort,
    kSysFigures, // the system monitor's twelve figures, as the bits of their doubles
};
constexpr size_t kSysFigureCount = 12;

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

// The first enabled periodic job that starts each command, by command id: one pass over the jobs, so that
// the rows of many commands and many jobs cost their sum. Under the user configuration's lock.
using ScheduledBy = std::unordered_map<uint32_t, const ZOT_PeriodicJob*>;
ScheduledBy ScheduledCommands(ZOT_PeriodicJobs* jobs) {
    ScheduledBy scheduled;
    for (auto* item = jobs->GetHead(); item; item = item->GetNext()) {
        const ZOT_PeriodicJob* job = item->GetData();
        if (!job || !job->IsEnabled()) continue;
        for (auto* command = job->GetScheduledCommands()->GetHead(); command; command = command->GetNext())
            if (job->IsCommandScheduled(command->GetId())) scheduled.emplace(command->GetId(), job);
    }
    return scheduled;
}

// The scheduling text of the command's job; empty when none starts it.
std::string ScheduledText(const ScheduledBy& scheduled, uint32_t commandId) {
    auto found = scheduled.find(commandId);
    if (found == scheduled.end()) return {};
    // Cut to the text's size: a long job name only shortens the caption.
    char text[260];
    const int written = snprintf(text, sizeof(text), "Scheduled (%.200s)", found->second->GetJobName());
    return written > 0 ? std::string(text) : std::string();
}

bool IsLive(uint32_t status) {
    return status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED || status == ZOT_TASK_PENDING;
}

struct Row {
    uint32_t id = 0;
    std::string name, date, time;
    int hasTask = 0;
    uint32_t status = ZOT_TASK_IDLE, totalFiles = 0, resultCount = 0, code = 0;
    uint64_t totalSpace = 0, resultSpace = 0;
    double filesPerSec = 0;
    std::string text;
};

// The row of one command, under the configuration's, the command list's and the task list's locks.
void ReadRow(const ZOT_SearchCommand* command, const ZOT_List<ZOT_SearchTask*>& tasks,
             const ScheduledBy& scheduledBy, Row* row) {
    row->id = command->GetId();
    row->name = command->GetName();
    row->date = command->GetLastSearchDate();
    row->time = command->GetLastSearchTime();
    ZOT_SearchTask* task = nullptr;
    row->hasTask =
        command->GetLastTaskId() != ZOT_TASK_NO_ID && tasks.GetItem(command->GetLastTaskId(), &task) && task;
    if (row->hasTask) {
        ZOT_SearchStatusSnapshot::TaskFigures figures;
        ZOT_SearchStatusSnapshot::ReadTask(task, &figures);
        row->status = figures.status;
        row->totalFiles = figures.totalFiles;
        row->totalSpace = figures.totalSpace;
        row->resultCount = figures.resultCount;
        row->resultSpace = figures.resultSpace;
        row->filesPerSec = figures.filesPerSec;
    } else {
        row->status = ZOT_TASK_IDLE;
        row->totalFiles = command->GetTotalFiles();
        row->totalSpace = command->GetTotalSpace();
        row->resultCount = command->GetResultCount();
        row->resultSpace = command->GetResultSpace();
    }
    const uint32_t status = row->status;
    if (row->hasTask &&
        (status == 0 || status == 10 || status == 11 || status == 12 || status == 14 || status == 24)) {
        row->code = status;
        row->text = StatusText(status);
    } else if (std::string scheduled = ScheduledText(scheduledBy, row->id); !scheduled.empty()) {
        row->code = 50;
        row->text = std::move(scheduled);
    } else if (!row->hasTask) {
        row->code = 10;
        row->text = "Idle";
    } else {
        row->code = status;
        row->text = StatusText(status);
    }
}

// Where an answer is written: straight into bytes, or into trees. Both take the same calls.
class FlatSink {
public:
    explicit FlatSink(ZOT_ConfigWriter* writer) : m_writer(writer) {}
    void Begin(const char* name) { m_writer->BeginObject(name); }
    void End() { m_writer->EndObject(); }
    template <class V> void Field(const char* name, V value) { m_writer->AddField(name, value); }

private:
    ZOT_ConfigWriter* m_writer;
};

class TreeSink {
public:
    explicit TreeSink(ZOT_ConfigObj* root) { m_open.push_back(root); }
    void Begin(const char* name) {
        ZOT_ConfigObj* child = m_ok ? m_open.back()->AddConfigObj(name) : nullptr;
        m_ok = child != nullptr;
        m_open.push_back(child ? child : m_open.back());
    }
    void End() { m_open.pop_back(); }
    template <class V> void Field(const char* name, V value) {
        m_ok = m_ok && m_open.back()->AddField(name, value);
    }
    [[nodiscard]] bool Ok() const { return m_ok; }

private:
    std::vector<ZOT_ConfigObj*> m_open;
    bool m_ok = true;
};

} // namespace

struct ZOT_SearchStatusSnapshot::Status {
    Version version;
    uint32_t commandCount = 0, jobs = 0, taskCount = 0;
    bool live = false; // shows a search that runs: never kept
    std::vector<Row> rows;
    std::unique_ptr<ZOT_ConfigObj> monitors;
};

namespace {

using Status = ZOT_SearchStatusSnapshot::Status;

template <class Sink> void EmitServer(Sink& sink, const Status& status) {
    const auto& v = status.version.values;
    const uint32_t counters[] = {static_cast<uint32_t>(v[kCommandsStatusId]),
                                 status.commandCount,
                                 status.taskCount,
                                 static_cast<uint32_t>(v[kRunningTasks]),
                                 static_cast<uint32_t>(v[kPendingTasks]),
                                 static_cast<uint32_t>(v[kCompletedTasks]),
                                 static_cast<uint32_t>(v[kFailedTasks]),
                                 static_cast<uint32_t>(v[kTotalErrors]),
                                 static_cast<uint32_t>(v[kLastMessageId]),
                                 static_cast<uint32_t>(v[kErrorMessages]),
                                 static_cast<uint32_t>(v[kMonitorsStatus]),
                                 static_cast<uint32_t>(v[kReports]),
                                 static_cast<uint32_t>(v[kReportsStatus]),
                                 status.jobs};
    static constexpr const char* kNames[] = {"CommandsStatusId",   "CommandCount",
                                             "TaskCount",          "RunningTasks",
                                             "PendingTasks",       "CompletedTasks",
                                             "ErrorTasks",         "TotalErrors",
                                             "LastDebugMessageId", "ErrorMessages",
                                             "MonitorsStatusId",   "Reports",
                                             "ReportsStatus",      "Jobs"};
    static_assert(std::size(kNames) == std::size(counters));
    sink.Field("ServerStatus", static_cast<int32_t>(1));
    for (size_t i = 0; i < std::size(counters); ++i)
        sink.Field(kNames[i], counters[i]);
    // The running port, which may differ from the configured one (a start parameter, a free port picked
    // for 0); clients that do not know the field pass it by.
    sink.Field("WebPort", static_cast<uint32_t>(v[kWebPort]));
    if (v[kSysProcessStatus] != 11) return;
    static constexpr const char* kSysNames[] = {"CpuUsage",  "MemUsage", "MemFree",  "DiskAct",
                                                "ReadAct",   "WriteAct", "DiskRate", "ReadRate",
                                                "WriteRate", "DiskIops", "ReadIops", "WriteIops"};
    static_assert(std::size(kSysNames) == kSysFigureCount);
    sink.Field("SysStatus", static_cast<uint32_t>(v[kSysStatusCode]));
    for (size_t i = 0; i < kSysFigureCount; ++i) {
        char text[64];
        snprintf(text, sizeof(text), "%f", std::bit_cast<double>(v[kSysFigures + i]));
        sink.Field(kSysNames[i], static_cast<const char*>(text));
    }
}

template <class Sink> void EmitCommands(Sink& sink, const Status& status) {
    for (const Row& row : status.rows) {
        char name[16];
        snprintf(name, sizeof(name), "%" PRId32, static_cast<int32_t>(row.id));
        sink.Begin(name);
        char performance[64] = "NA";
        if (row.hasTask) snprintf(performance, sizeof(performance), "%.2f Files/Sec", row.filesPerSec);
        sink.Field("Id", row.id);
        sink.Field("Name", row.name.c_str());
        sink.Field("LastStartDate", row.date.c_str());
        sink.Field("LastStartTime", row.time.c_str());
        // Without a task "Status" is written as a signed number, as the other answers without a task are.
        if (row.hasTask)
            sink.Field("Status", row.status);
        else
            sink.Field("Status", static_cast<int32_t>(ZOT_TASK_IDLE));
        sink.Field("TotalFiles", row.totalFiles);
        sink.Field("TotalSpace", row.totalSpace);
        sink.Field("ResultCount", row.resultCount);
        sink.Field("ResultSpace", row.resultSpace);
        sink.Field("Performance", static_cast<const char*>(performance));
        sink.Field("StatusCode", row.code);
        sink.Field("StatusString", row.text.c_str());
        sink.End();
    }
}

} // namespace

ZOT_SearchStatusSnapshot::ZOT_SearchStatusSnapshot(ZOT_SearchServices* services) : m_services(services) {}

void ZOT_SearchStatusSnapshot::ReadTask(ZOT_SearchTask* task, TaskFigures* out) {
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

void ZOT_SearchStatusSnapshot::ReadValues(Version* version, Status* status) {
    ZOT_SearchTaskManager* tasks = m_services->GetTaskManager();
    ZOT_SearchReportManager* reports = m_services->GetReportManager();
    ZOT_DebugLog* log = m_services->GetMessageLog();
    ZOT_SearchConfigUser* user = m_services->GetUserConfig();
    auto& v = version->values;
    static_assert(kSysFigures + kSysFigureCount == kValues);
    uint32_t totalErrors = 0, totalFiles = 0;
    uint64_t totalSpace = 0;
    tasks->GetTotals(&totalErrors, &totalFiles, &totalSpace);
    v[kCommandsStatusId] = user->GetCommandList()->GetCommandsStatus();
    v[kRunningTasks] = tasks->GetRunningTasks();
    v[kPendingTasks] = tasks->GetPendingTasks();
    v[kCompletedTasks] = tasks->GetCompletedTasks();
    v[kFailedTasks] = tasks->GetFailedTasks();
    v[kTotalErrors] = totalErrors;
    v[kTotalFiles] = totalFiles;
    v[kTotalSpace] = totalSpace;
    v[kLastMessageId] = log->GetLastMessageId();
    v[kErrorMessages] = log->GetErrorCount();
    v[kMonitorsStatus] = user->GetSpaceMonitors()->GetMonitorsStatus();
    // Published by the store: never waits on its lock, which a results page may hold for long.
    v[kReports] = reports->GetReportCount();
    v[kReportsStatus] = reports->GetChangeCounter();
    v[kWebPort] = m_services->GetWebPort();
    ZOT_SystemMonitor* monitor = m_services->GetSystemMonitor();
    v[kSysProcessStatus] = monitor->GetProcessStatus();
    if (v[kSysProcessStatus] == 11) {
        ZOT_SystemMonitorReport* sys = monitor->GetReport();
        const double figures[] = {
            sys->GetCpuUsage(),     sys->GetMemoryUsage(),      sys->GetFreeMemory(),
            sys->GetDiskActivity(), sys->GetDiskReadActivity(), sys->GetDiskWriteActivity(),
            sys->GetDiskRate(),     sys->GetDiskReadRate(),     sys->GetDiskWriteRate(),
            sys->GetDiskIops(),     sys->GetDiskReadIops(),     sys->GetDiskWriteIops()};
        static_assert(std::size(figures) == kSysFigureCount);
        v[kSysStatusCode] = monitor->GetStatusCode();
        for (size_t i = 0; i < kSysFigureCount; ++i)
            v[kSysFigures + i] = std::bit_cast<uint64_t>(figures[i]);
    }
    if (status) status->live = v[kRunningTasks] != 0 || v[kPendingTasks] != 0;
}

ZOT_SearchStatusSnapshot::Version ZOT_SearchStatusSnapshot::ReadVersion() {
    Version version;
    ReadValues(&version, nullptr);
    ZOT_SearchConfigUser* user = m_services->GetUserConfig();
    version.releases = {user->GetMutex()->GetReleaseCount(),
                        user->GetCommandList()->GetMutex()->GetReleaseCount(),
                        m_services->GetTaskManager()->GetTaskListReleases()};
    return version;
}

int ZOT_SearchStatusSnapshot::Gather(Status* status) {
    ReadValues(&status->version, status);
    ZOT_SearchConfigUser* user = m_services->GetUserConfig();
    ZOT_SearchCommandList* commands = user->GetCommandList();
    ZOT_SearchTaskManager* tasks = m_services->GetTaskManager();
    status->monitors = std::make_unique<ZOT_ConfigObj>("MonitorsStatus");
    auto& releases = status->version.releases;
    // Each release count is read last in its hold: the hold's own release then makes it one more.
    ZOT_MutexLock owner(*user->GetMutex());
    {
        ZOT_MutexLock list(*commands->GetMutex());
        status->commandCount = commands->Count();
        status->jobs = user->GetPeriodicJobs()->Count();
        if (!user->GetSpaceMonitors()->BuildStatusList(status->monitors.get(), 1)) return 0;
        status->rows.reserve(commands->Count());
        const ScheduledBy scheduledBy = ScheduledCommands(user->GetPeriodicJobs());
        tasks->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& taskList) {
            status->taskCount = taskList.Count();
            for (auto* item = taskList.GetHead(); item; item = item->GetNext())
                if (item->GetData() && IsLive(item->GetData()->GetStatus())) status->live = true;
            for (auto* item = commands->GetHead(); item; item = item->GetNext()) {
                if (!item->GetData()) continue;
                status->rows.emplace_back();
                ReadRow(item->GetData(), taskList, scheduledBy, &status->rows.back());
            }
            releases[2] = tasks->GetTaskListReleases() + 1;
            return 1;
        });
        releases[1] = commands->GetMutex()->GetReleaseCount() + 1;
    }
    releases[0] = user->GetMutex()->GetReleaseCount() + 1;
    return 1;
}

ZOT_SearchStatusSnapshot::Bytes ZOT_SearchStatusSnapshot::GetEncoded() {
    const Version now = ReadVersion();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_kept && m_keptVersion == now) return m_kept;
    }
    Status status;
    if (!Gather(&status)) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bytes->reserve(256 + status.rows.size() * 256);
    ZOT_ConfigWriter writer(bytes.get(), "");
    FlatSink sink(&writer);
    writer.BeginObject("ServerStatus");
    EmitServer(sink, status);
    writer.EndObject();
    writer.BeginObject("CommandsStatus");
    EmitCommands(sink, status);
    writer.EndObject();
    writer.AddTree(*status.monitors);
    if (!writer.Finish()) {
        ZOT_REPORT(5, "ZOT_SearchStatusSnapshot::GetEncoded: the status is over the codec's limits");
        return nullptr;
    }
    if (!status.live) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_kept = bytes;
        m_keptVersion = status.version;
    }
    return bytes;
}

int ZOT_SearchStatusSnapshot::BuildTrees(ZOT_ConfigObj* server, ZOT_ConfigObj* commands,
                                         ZOT_ConfigObj* monitors) {
    Status status;
    if (!Gather(&status)) return 0;
    TreeSink serverSink(server);
    EmitServer(serverSink, status);
    TreeSink commandsSink(commands);
    EmitCommands(commandsSink, status);
    monitors->TakeContent(status.monitors.get());
    return serverSink.Ok() && commandsSink.Ok() ? 1 : 0;
}

int ZOT_SearchStatusSnapshot::BuildCommandStatus(ZOT_ConfigObj* object) {
    Status status;
    if (!object || !Gather(&status)) return 0;
    TreeSink sink(object);
    EmitCommands(sink, status);
    if (!sink.Ok()) ZOT_REPORT(5, "Cannot create command status object");
    return sink.Ok() ? 1 : 0;
}
