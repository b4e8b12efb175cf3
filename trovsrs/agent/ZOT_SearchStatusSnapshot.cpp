/*
 * Builds the status answer of the search server: its counters, a row for each command and a row
 * for each monitor, as encoded bytes or configuration trees. Rows are copied under the
 * configuration's, the command list's and the task list's locks, taken in that order, and written
 * out after their release. The encoded form is kept with a version of status values and lock
 * release counts, so an unchanged server is answered without a new gather. A configuration
 * listener copies the saved state as a change begins, for polls during that change. m_lock guards
 * the kept copies; Gather takes it inside the configuration's lock, so its holders must not wait
 * for that lock.
 */
#include "trovsrs/agent/ZOT_SearchStatusSnapshot.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_ConfigWriter.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_SystemMonitor.h"
#include "libkor/system/ZOT_SystemMonitorReport.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_FileScanner.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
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
    // EmitServer does not write this value or the next. They are in the version because SameBody
    // compares them: when the tasks' totals move, the kept rows are gathered again.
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
// The figures take positions 16 to 27 of a version, so kSysFigures has to stay the last entry of
// the enum; the static_assert in ReadValues ties the sum of the two to the array's size.
constexpr size_t kSysFigureCount = 12;

// Status texts of the command status list.
const char* StatusText(uint32_t status) {
    // Several codes share a text, and an unlisted code gives "INV" rather than null, so Caption
    // can pass the result straight to a %s.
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

// Cannot clash with a real place in the job names, which are counted up from 0.
constexpr uint32_t kNoJob = 0xFFFFFFFF;
// The parts whose configured values the answer shows.
constexpr uint32_t kShownParts = ZOT_CHANGE_COMMANDS | ZOT_CHANGE_JOBS | ZOT_CHANGE_MONITORS;

// The first enabled periodic job that starts each command: command id -> the job's name in names. One
// pass over the jobs, so that the rows of many commands and many jobs cost their sum. Under the user
// configuration's lock.
using ScheduledBy = std::unordered_map<uint32_t, uint32_t>;
void ScheduledCommands(ZOT_PeriodicJobs* jobs, ScheduledBy* scheduled, std::vector<std::string>* names) {
    for (auto* item = jobs->GetHead(); item; item = item->GetNext()) {
        const ZOT_PeriodicJob* job = item->GetData();
        if (!job || !job->IsEnabled()) continue;
        // The name is stored at the job's first scheduled command, so a job that starts nothing
        // adds no name, and a job that starts several adds it once.
        uint32_t named = kNoJob;
        for (auto* command = job->GetScheduledCommands()->GetHead(); command; command = command->GetNext()) {
            if (!job->IsCommandScheduled(command->GetId())) continue;
            if (named == kNoJob) {
                named = static_cast<uint32_t>(names->size());
                names->emplace_back(job->GetJobName());
            }
            // emplace leaves an existing entry alone, which is what makes the first job win. With
            // job B starting commands 3 and 5 and a later job C starting 5 and 7, names is B, C
            // and the map is 3 to 0, 5 to 0, 7 to 1.
            scheduled->emplace(command->GetId(), named);
        }
    }
}

// The states in which a task's figures can still move; one such task in the list is enough for
// Gather to mark the status live, so that GetEncoded does not keep it.
bool IsLive(uint32_t status) {
    return status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED || status == ZOT_TASK_PENDING;
}

// Plain copies of what the answer shows, taken under the locks; the answer is built from them after.
struct Row {
    uint32_t id = 0;
    std::string name, date, time;
    int hasTask = 0;
    uint32_t status = ZOT_TASK_IDLE, totalFiles = 0, resultCount = 0;
    uint64_t totalSpace = 0, resultSpace = 0;
    double filesPerSec = 0;
    uint32_t job = kNoJob; // the job that starts the command: its name's place among the job names
    // SameRows relies on this comparison to reuse encoded bytes. A value that EmitCommands shows
    // must therefore be a field here, or a change in it would go out with the old bytes.
    bool operator==(const Row&) const = default;
};

struct MonitorRow {
    uint32_t id = 0;
    std::string path;
    int32_t enabled = 0;
    uint32_t status = 0, repStatus = 0;
    uint64_t total = 0, free = 0;
    bool operator==(const MonitorRow&) const = default;
};

// A command's run-time figures, under the configuration's, the command list's and the task list's locks.
void ReadRunTime(const ZOT_SearchCommand* command, const ZOT_List<ZOT_SearchTask*>& tasks, Row* row) {
    // The dates come from the command in both cases; the other figures come from its last task
    // while that is still in the list, and from the command's own totals once it is gone. The
    // name, id and job are left alone, so this can also refresh a row copied from the saved state.
    row->date = command->GetLastSearchDate();
    row->time = command->GetLastSearchTime();
    ZOT_SearchTask* task = nullptr;
    // A command may name a last task that has left the list, so the id alone is not enough: the
    // lookup must also succeed and give a task.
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
        row->filesPerSec = 0;
    }
}

// A monitor's run-time figures, under the configuration's lock.
void ReadRunTime(const ZOT_SpaceMon& monitor, MonitorRow* row) {
    // Only the figures that move without a configuration change are set here; path and enabled
    // stay as the caller filled them, which lets Gather refresh a saved row without showing an
    // unsaved edit.
    row->status = monitor.GetStatus();
    row->repStatus = monitor.GetRepStatus();
    row->total = monitor.GetTotalDiskSpace();
    row->free = monitor.GetFreeDiskSpace();
}

// The status code of a row and its text.
uint32_t Caption(const Row& row, const std::vector<std::string>& jobNames, char* text, size_t capacity) {
    const uint32_t status = row.status;
    uint32_t code = status;
    const char* said = nullptr;
    // The order decides what is said. A task in one of these states speaks for itself, so a
    // running command with a job gives 11 and "Running". A task with status 1 gives way to the
    // job, if there is one: 50 and "Scheduled (name)". With no job it gives 1 and "Completed", and
    // with neither task nor job the result is 10 and "Idle".
    if (row.hasTask &&
        (status == 0 || status == 10 || status == 11 || status == 12 || status == 14 || status == 24)) {
        said = StatusText(status);
    } else if (row.job != kNoJob) {
        // Cut to the text's size: a long job name only shortens the caption.
        snprintf(text, capacity, "Scheduled (%.200s)", jobNames[row.job].c_str());
        return 50;
    } else if (!row.hasTask) {
        code = 10;
        said = "Idle";
    } else {
        said = StatusText(status);
    }
    snprintf(text, capacity, "%s", said);
    return code;
}

// Where an answer is written: straight into bytes, or into trees. Both take the same calls.
class FlatSink {
public:
    // Holds no error state of its own: whoever owns the writer learns of a failure from its
    // Finish.
    explicit FlatSink(ZOT_ConfigWriter* writer) : m_writer(writer) {}
    void Begin(const char* name) { m_writer->BeginObject(name); }
    void End() { m_writer->EndObject(); }
    template <class V> void Field(const char* name, V value) { m_writer->AddField(name, value); }

private:
    ZOT_ConfigWriter* m_writer;
};

class TreeSink {
public:
    // The root must not be null, as the first Begin or Field goes through it. m_open is the path
    // of open objects, with the one being filled at the back.
    explicit TreeSink(ZOT_ConfigObj* root) { m_open.push_back(root); }
    void Begin(const char* name) {
        // After one failure nothing more is added, and m_ok stays false because child is then
        // null. The current object is pushed a second time instead, so that the matching End still
        // has an entry to pop and the emitters need no checks of their own.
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

struct ZOT_SearchStatusSnapshot::Gathered {
    // commandCount is the size of the command list, which can exceed the number of rows, since
    // entries without a command get no row.
    uint32_t commandCount = 0, jobs = 0;
    std::vector<Row> rows;
    // Row::job is a place in this list, so rows and names belong together: copying one without the
    // other would attach the wrong job to a command.
    std::vector<std::string> jobNames;
    std::vector<MonitorRow> monitors;
    // The web's, only in a copy made as a change began.
    std::shared_ptr<std::vector<ZOT_SearchStatusSnapshot::SavedCommand>> webCommands;
};

struct ZOT_SearchStatusSnapshot::Status {
    // Tags the answer for GetEncoded. Its values are read before the rows, so a value that moves
    // during the gather leaves an older tag, which the next poll does not match.
    Version version;
    uint32_t taskCount = 0;
    bool live = false; // shows a search that runs, or what was saved during a change: never kept
    Gathered gathered;
};

namespace {

using Status = ZOT_SearchStatusSnapshot::Status;
using Gathered = ZOT_SearchStatusSnapshot::Gathered;

template <class Sink> void EmitServer(Sink& sink, const Status& status) {
    const auto& v = status.version.values;
    // Paired with kNames by position. The static_assert checks only the lengths, so a new counter
    // must go to the same place in both lists; place 6, for example, sends kFailedTasks as
    // "ErrorTasks".
    const uint32_t counters[] = {static_cast<uint32_t>(v[kCommandsStatusId]),
                                 status.gathered.commandCount,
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
                                 status.gathered.jobs};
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
    // The system figures are read only in this state, so in any other the answer leaves their
    // fields out instead of sending values that were not read.
    if (v[kSysProcessStatus] != 11) return;
    static constexpr const char* kSysNames[] = {"CpuUsage",  "MemUsage", "MemFree",  "DiskAct",
                                                "ReadAct",   "WriteAct", "DiskRate", "ReadRate",
                                                "WriteRate", "DiskIops", "ReadIops", "WriteIops"};
    static_assert(std::size(kSysNames) == kSysFigureCount);
    sink.Field("SysStatus", static_cast<uint32_t>(v[kSysStatusCode]));
    for (size_t i = 0; i < kSysFigureCount; ++i) {
        char text[64];
        // The figures travel as integers in the version and are turned back into doubles here
        // without loss. They are sent as text with six decimals, so 12.5 becomes "12.500000".
        snprintf(text, sizeof(text), "%f", std::bit_cast<double>(v[kSysFigures + i]));
        sink.Field(kSysNames[i], static_cast<const char*>(text));
    }
}

template <class Sink> void EmitCommands(Sink& sink, const Status& status) {
    const Gathered& gathered = status.gathered;
    for (const Row& row : gathered.rows) {
        char name[16];
        // The object's name is the id written as a signed number, while the "Id" field is
        // unsigned: an id of 0xFFFFFFFF is named "-1" but has 4294967295 in its field.
        snprintf(name, sizeof(name), "%" PRId32, static_cast<int32_t>(row.id));
        sink.Begin(name);
        char performance[64] = "NA";
        if (row.hasTask) snprintf(performance, sizeof(performance), "%.2f Files/Sec", row.filesPerSec);
        char text[260];
        // The buffer holds the longest caption: "Scheduled (" with 200 characters of job name, the
        // closing bracket and the end mark take 213 of its 260 bytes.
        const uint32_t code = Caption(row, gathered.jobNames, text, sizeof(text));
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
        // The cast makes a local buffer go through the same const char* form of Field as the other
        // texts; without it the array would be passed as char*.
        sink.Field("Performance", static_cast<const char*>(performance));
        // "Status" is the task's own state, while "StatusCode" goes with the caption and can
        // differ from it: a completed task whose command has a job sends 1 and 50.
        sink.Field("StatusCode", code);
        sink.Field("StatusString", static_cast<const char*>(text));
        sink.End();
    }
}

// The monitors' status as the poll shows it (ZOT_SpaceMonList::BuildStatusList's, for a poll).
template <class Sink> void EmitMonitors(Sink& sink, const Status& status) {
    // Unlike a command's, a monitor's object is named by its id as an unsigned number.
    for (const MonitorRow& row : status.gathered.monitors) {
        char name[16];
        snprintf(name, sizeof(name), "%" PRIu32, row.id);
        sink.Begin(name);
        sink.Field("Id", row.id);
        sink.Field("Path", row.path.c_str());
        sink.Field("Enabled", row.enabled);
        sink.Field("Status", row.status);
        sink.Field("RepStatus", row.repStatus);
        sink.Field("Total", row.total);
        sink.Field("Free", row.free);
        sink.End();
    }
}

} // namespace

ZOT_SearchStatusSnapshot::ZOT_SearchStatusSnapshot(ZOT_SearchServices* services) : m_services(services) {}

void ZOT_SearchStatusSnapshot::ReadTask(ZOT_SearchTask* task, TaskFigures* out) {
    // Fills in what can be reached and leaves the rest of out as the caller set it, so callers
    // pass a fresh TaskFigures. A task without an engine gives its status alone; the log, the
    // command and the search engine are each looked for separately, and a missing one leaves out
    // just its own figures.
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

// Fills the value part of a version. ReadVersion passes no status, as it only wants something to
// compare; Gather and GetEncoded pass one to learn whether a search is under way.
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
    // Must test the same state as EmitServer, which shows the figures under this condition only.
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
    // Assigns the flag rather than adding to it, so it has to run before Gather raises the flag
    // for a live task or an unsaved change.
    if (status) status->live = v[kRunningTasks] != 0 || v[kPendingTasks] != 0;
}

ZOT_SearchStatusSnapshot::Version ZOT_SearchStatusSnapshot::ReadVersion() {
    Version version;
    ReadValues(&version, nullptr);
    ZOT_SearchConfigUser* user = m_services->GetUserConfig();
    // The order is configuration, command list, task list, and Gather must store its counts in the
    // same places. A count that has moved means that someone held that lock since, and so may have
    // changed what the rows show.
    version.releases = {user->GetMutex()->GetReleaseCount(),
                        user->GetCommandList()->GetMutex()->GetReleaseCount(),
                        m_services->GetTaskManager()->GetTaskListReleases()};
    return version;
}

// Fills the status from one consistent hold of the locks. With waited set, the caller vouches that
// no change is unsaved and everything is read from the configuration. Otherwise each part with an
// unsaved change comes from the saved copy, and the others are read directly. Returns 0 only when
// a saved copy is needed and there is none for the change under way, with nothing but the values
// filled in by then.
int ZOT_SearchStatusSnapshot::Gather(Status* status, bool waited) {
    ReadValues(&status->version, status);
    ZOT_SearchConfigUser* user = m_services->GetUserConfig();
    ZOT_SearchCommandList* commands = user->GetCommandList();
    ZOT_SearchTaskManager* tasks = m_services->GetTaskManager();
    Gathered& gathered = status->gathered;
    auto& releases = status->version.releases;
    // Each release count is read last in its hold: the hold's own release then makes it one more.
    ZOT_MutexLock owner(*user->GetMutex());
    // Read in the hold: a change publishes its parts before it takes this lock to change them.
    const uint32_t unsaved = waited ? 0 : user->GetUnsavedParts() & kShownParts;
    std::shared_ptr<const Gathered> saved;
    if (unsaved) {
        std::lock_guard<std::mutex> guard(m_lock);
        // The serial ties the copy to this very change: one kept for an earlier change may lack
        // what has been saved since.
        if (!m_saved || m_savedSerial != user->GetChangeSerial()) return 0;
        saved = m_saved;
        // The mixture of saved and current parts is right only while the change lasts, so it must
        // not be kept for later polls.
        status->live = true;
    }
    {
        ZOT_MutexLock list(*commands->GetMutex());
        ScheduledBy scheduledBy;
        if (unsaved & ZOT_CHANGE_JOBS) {
            gathered.jobs = saved->jobs;
            // The places in the saved rows refer to the saved names, so both are taken from the
            // same copy. The rows are turned into a map by command id because the command rows
            // themselves may be read fresh below.
            gathered.jobNames = saved->jobNames;
            for (const Row& row : saved->rows)
                if (row.job != kNoJob) scheduledBy.emplace(row.id, row.job);
        } else {
            gathered.jobs = user->GetPeriodicJobs()->Count();
            ScheduledCommands(user->GetPeriodicJobs(), &scheduledBy, &gathered.jobNames);
        }
        ZOT_SpaceMonList* monitors = user->GetSpaceMonitors();
        if (unsaved & ZOT_CHANGE_MONITORS) {
            gathered.monitors = saved->monitors;
            // A monitor that the unsaved change has removed is still shown, with its figures from
            // the time of the copy; one that the change has added does not appear until it is
            // saved.
            for (MonitorRow& row : gathered.monitors)
                if (const auto* item = monitors->GetListItem(row.id); item && item->GetData())
                    ReadRunTime(*item->GetData(), &row);
        } else {
            gathered.monitors.reserve(monitors->Count());
            for (const auto* item = monitors->GetHead(); item; item = item->GetNext()) {
                const ZOT_SpaceMon& monitor = *item->GetData();
                MonitorRow& row = gathered.monitors.emplace_back();
                row.id = monitor.GetMonitorId();
                row.path = monitor.GetPath();
                row.enabled = monitor.IsEnabled();
                ReadRunTime(monitor, &row);
            }
        }
        tasks->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& taskList) {
            status->taskCount = taskList.Count();
            // Checked again under the lock, since a task may have been started after the counts
            // were read by ReadValues.
            for (auto* item = taskList.GetHead(); item; item = item->GetNext())
                if (item->GetData() && IsLive(item->GetData()->GetStatus())) status->live = true;
            if (unsaved & ZOT_CHANGE_COMMANDS) {
                // The commands as saved; the figures of those still there live.
                gathered.commandCount = saved->commandCount;
                gathered.rows = saved->rows;
                for (Row& row : gathered.rows) {
                    ZOT_SearchCommand* command = nullptr;
                    // A command no longer in the list keeps the figures it had when the copy was
                    // made.
                    if (commands->GetCommand(row.id, &command) && command)
                        ReadRunTime(command, taskList, &row);
                }
            } else {
                gathered.commandCount = commands->Count();
                gathered.rows.reserve(commands->Count());
                for (auto* item = commands->GetHead(); item; item = item->GetNext()) {
                    const ZOT_SearchCommand* command = item->GetData();
                    // An entry without a command is passed over here but is still in commandCount.
                    if (!command) continue;
                    Row& row = gathered.rows.emplace_back();
                    row.id = command->GetId();
                    row.name = command->GetName();
                    ReadRunTime(command, taskList, &row);
                }
            }
            // If 41 is read here, 42 is stored. A later ReadVersion finds 42 when nobody else has
            // held the list since, and 43 or more otherwise, which makes GetEncoded gather again.
            releases[2] = tasks->GetTaskListReleases() + 1;
            return 1;
        });
        // Set for saved and fresh rows alike, because commands and jobs can come from different
        // sources: when just the commands are unsaved, the saved rows carry places in the old
        // names, which must be replaced by places in the names read now.
        for (Row& row : gathered.rows) {
            const auto found = scheduledBy.find(row.id);
            row.job = found == scheduledBy.end() ? kNoJob : found->second;
        }
        releases[1] = commands->GetMutex()->GetReleaseCount() + 1;
    }
    releases[0] = user->GetMutex()->GetReleaseCount() + 1;
    return 1;
}

// Listens before it gathers, so that changes from then on leave a saved copy. If the first try
// fails, the status is cleared of the values already read and gathered again inside the saved
// read. The second result needs no check, as Gather cannot return 0 when waited is set.
void ZOT_SearchStatusSnapshot::Collect(Status* status) {
    Listen();
    if (Gather(status, false)) return;
    // A change under way began before anything was copied of what it may change: wait for its save.
    *status = Status{};
    ZOT_ConfigSavedRead saved(m_services->GetUserConfig());
    Gather(status, true);
}

void ZOT_SearchStatusSnapshot::Listen() {
    // The listener holds a bare pointer to this object, which the destructor takes back. The
    // configuration's address is remembered for that, so the configuration has to outlive this
    // object once anything has been collected.
    std::call_once(m_listening, [this] {
        m_listened = m_services->GetUserConfig();
        m_listened->SetChangeListener([this](uint64_t serial, uint32_t parts) { KeepSaved(serial, parts); });
    });
}

void ZOT_SearchStatusSnapshot::KeepSaved(uint64_t serial, uint32_t parts) {
    // A change of other parts leaves the previous copy and its serial in place, as Gather and
    // GetSavedCommands do not ask for a copy on account of such parts.
    if (!(parts & kShownParts)) return;
    // No change is under way: what the configuration holds is what is saved.
    Status status;
    Gather(&status, true);
    auto web = std::make_shared<std::vector<SavedCommand>>();
    {
        ZOT_SearchConfigUser* user = m_services->GetUserConfig();
        ZOT_SearchCommandList* commands = user->GetCommandList();
        ZOT_MutexLock owner(*user->GetMutex());
        ZOT_MutexLock list(*commands->GetMutex());
        web->reserve(commands->Count());
        for (auto* item = commands->GetHead(); item; item = item->GetNext()) {
            const ZOT_SearchCommand* command = item->GetData();
            if (!command) continue;
            SavedCommand& saved = web->emplace_back();
            saved.id = item->GetId();
            saved.name = command->GetName();
            // Starts out empty so that the command gets an empty description if nothing is written
            // into the buffer.
            char text[260] = "";
            QEL_Command::BuildInputDescription(command->GetInputs(), 20, text, sizeof(text));
            saved.inputs = text;
            saved.lastTaskId = command->GetLastTaskId();
            saved.lastReportId = command->GetLastReportId();
            saved.resultCount = command->GetResultCount();
        }
    }
    status.gathered.webCommands = std::move(web);
    auto saved = std::make_shared<const Gathered>(std::move(status.gathered));
    // Everything is built before this lock is taken, so polls wait just for the exchange. Copy and
    // serial are set together, since a reader trusts the copy on the strength of the serial. A
    // reader still using the previous copy keeps it alive through its own pointer.
    std::lock_guard<std::mutex> guard(m_lock);
    m_saved = std::move(saved);
    m_savedSerial = serial;
}

ZOT_SearchStatusSnapshot::SavedCommands ZOT_SearchStatusSnapshot::GetSavedCommands(bool* wait) {
    ZOT_SearchConfigUser* user = m_services->GetUserConfig();
    *wait = false;
    // The two null results differ in wait. False means that the commands have no unsaved change
    // and can be read from the configuration; true means that they have one but no copy fits it,
    // so the caller has to wait for the save.
    if (!(user->GetUnsavedParts() & ZOT_CHANGE_COMMANDS)) return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_saved && m_savedSerial == user->GetChangeSerial() && m_saved->webCommands)
        return m_saved->webCommands;
    *wait = true;
    return nullptr;
}

ZOT_SearchStatusSnapshot::~ZOT_SearchStatusSnapshot() {
    // Nothing was registered if no status was ever collected, and then there is nothing to take
    // back.
    if (m_listened) m_listened->SetChangeListener({});
}

struct ZOT_SearchStatusSnapshot::Body {
    Version version;
    // These counts belong to the server part. They are kept here so that an answer with a reused
    // body can be written without taking the locks to count again.
    uint32_t commandCount = 0, jobs = 0, taskCount = 0;
    // The nameless root holding "CommandsStatus" and "MonitorsStatus", and the rows it was encoded from:
    // a gather that finds the same rows (after a hold of a lock that changed nothing they show, such as a
    // change of the users and its save) gives these bytes again.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::shared_ptr<const Gathered> shown;
};

namespace {

// Whether two versions agree on everything the commands' and monitors' part shows or depends on: all but
// the values that only the server part shows.
template <size_t N> bool SameBody(const std::array<uint64_t, N>& a, const std::array<uint64_t, N>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        // What is left to compare is positions 0 to 7 and 10: the command status, the task counts
        // and totals, and the monitors' status. A new log message or report thus renews the server
        // part alone.
        const bool serverOnly = i == kLastMessageId || i == kErrorMessages || i == kReports ||
                                i == kReportsStatus || i == kWebPort || i == kSysProcessStatus ||
                                i == kSysStatusCode || i >= kSysFigures;
        if (!serverOnly && a[i] != b[i]) return false;
    }
    return true;
}

// Whether two gathers give the same commands' and monitors' part, byte for byte.
bool SameRows(const Gathered& a, const Gathered& b) {
    // The counts of commands and jobs are left out on purpose: the server part shows them and is
    // encoded anew each time this is asked.
    return a.rows == b.rows && a.jobNames == b.jobNames && a.monitors == b.monitors;
}

} // namespace

// Tries the cheapest way first: the whole kept answer if the version is equal, then the kept body
// with a new server part, then a full gather. Even after a gather the old body bytes are used
// again if the rows came out the same. Returns null when the status cannot be encoded, and nothing
// is kept then.
ZOT_SearchStatusSnapshot::Bytes ZOT_SearchStatusSnapshot::GetEncoded() {
    const Version now = ReadVersion();
    std::shared_ptr<const Body> body, last;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_kept && m_keptVersion == now) return m_kept;
        if (m_body && m_body->version.releases == now.releases &&
            SameBody(m_body->version.values, now.values))
            body = m_body;
        // Held by its own pointer, so the last body can be compared after m_lock is released, even
        // if another poll replaces it meanwhile.
        last = m_body;
    }
    Status status;
    if (body) {
        // Read after the version: when what the body shows moved meanwhile, it is gathered anew.
        ReadValues(&status.version, &status);
        // The body's counts are used, not newly read ones. If a lock was released after the
        // version was read, the answer then carries the older count, and the next poll sees the
        // difference.
        status.version.releases = body->version.releases;
        if (status.live || !SameBody(body->version.values, status.version.values)) body.reset();
    }
    if (body) {
        status.gathered.commandCount = body->commandCount;
        status.gathered.jobs = body->jobs;
        status.taskCount = body->taskCount;
    } else {
        // Clears the values read for the reuse that was given up, so that Collect starts from an
        // empty status.
        status = Status{};
        Collect(&status);
        auto fresh = std::make_shared<Body>();
        fresh->version = status.version;
        fresh->commandCount = status.gathered.commandCount;
        fresh->jobs = status.gathered.jobs;
        fresh->taskCount = status.taskCount;
        if (last && SameRows(*last->shown, status.gathered)) {
            fresh->bytes = last->bytes;
            fresh->shown = last->shown;
        } else {
            auto bytes = std::make_shared<std::vector<uint8_t>>();
            // A rough size to spare the vector from growing step by step: 10 commands and 2
            // monitors reserve 256 + 2560 + 256 = 3072 bytes. A larger body still fits, as the
            // vector can grow.
            bytes->reserve(256 + status.gathered.rows.size() * 256 + status.gathered.monitors.size() * 128);
            ZOT_ConfigWriter writer(bytes.get(), "");
            FlatSink sink(&writer);
            writer.BeginObject("CommandsStatus");
            EmitCommands(sink, status);
            writer.EndObject();
            writer.BeginObject("MonitorsStatus");
            EmitMonitors(sink, status);
            writer.EndObject();
            if (!writer.Finish()) {
                ZOT_REPORT(5, "ZOT_SearchStatusSnapshot::GetEncoded: the status is over the codec's limits");
                return nullptr;
            }
            // Counts only bodies that were really encoded, not those that took over the last
            // bytes. Relaxed order is enough because no other data is published through the
            // counter.
            m_bodyBuilds.fetch_add(1, std::memory_order_relaxed);
            fresh->bytes = std::move(bytes);
            auto shown = std::make_shared<Gathered>();
            // The rows can be moved out because only EmitServer still reads the status, and it
            // uses the counts, which stay behind.
            shown->rows = std::move(status.gathered.rows);
            shown->jobNames = std::move(status.gathered.jobNames);
            shown->monitors = std::move(status.gathered.monitors);
            fresh->shown = std::move(shown);
        }
        body = std::move(fresh);
    }
    std::vector<uint8_t> server;
    ZOT_ConfigWriter writer(&server, "");
    FlatSink sink(&writer);
    writer.BeginObject("ServerStatus");
    EmitServer(sink, status);
    writer.EndObject();
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    // Server part and body are encoded as separate roots and joined into one, which is what allows
    // the body's bytes to be reused unchanged under new counters.
    if (!writer.Finish() || !ZOT_ConfigCodec::JoinObjects({&server, body->bytes.get()}, *bytes)) {
        ZOT_REPORT(5, "ZOT_SearchStatusSnapshot::GetEncoded: the status cannot be encoded");
        return nullptr;
    }
    // A live answer goes to its caller alone, as its figures can move without any value of the
    // version changing. Answer, version and body are replaced in one hold, so a poll cannot pair
    // bytes with the version of another answer.
    if (!status.live) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_kept = bytes;
        m_keptVersion = status.version;
        m_body = body;
    }
    return bytes;
}

int ZOT_SearchStatusSnapshot::BuildTrees(ZOT_ConfigObj* server, ZOT_ConfigObj* commands,
                                         ZOT_ConfigObj* monitors) {
    Status status;
    // One gather serves all three trees, so they agree with each other. Nothing is taken from or
    // put into the kept answer. The three objects must not be null, and on a result of 0 they may
    // be partly filled.
    Collect(&status);
    TreeSink serverSink(server);
    EmitServer(serverSink, status);
    TreeSink commandsSink(commands);
    EmitCommands(commandsSink, status);
    TreeSink monitorsSink(monitors);
    EmitMonitors(monitorsSink, status);
    return serverSink.Ok() && commandsSink.Ok() && monitorsSink.Ok() ? 1 : 0;
}

int ZOT_SearchStatusSnapshot::BuildCommandStatus(ZOT_ConfigObj* object) {
    if (!object) return 0;
    Status status;
    // Gathers the full status, monitors included, but writes only the commands. If adding fails
    // midway, the rows added before stay in the object and the result is 0.
    Collect(&status);
    TreeSink sink(object);
    EmitCommands(sink, status);
    if (!sink.Ok()) ZOT_REPORT(5, "Cannot create command status object");
    return sink.Ok() ? 1 : 0;
}
