// The task operations of ZOT_SearchTaskManager: all run on the manager's thread.
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/actions/ZOT_SearchActionStep.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include <algorithm>
#include <cinttypes>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* kReportFileNotSaved = "The report file of an action was not saved";
constexpr const char* kReportNotExported = "The report was not exported to the database";
constexpr const char* kCustomCommandFailed = "The custom command of an action failed";
constexpr const char* kActionNotQueued = "A post-search action was not run";
constexpr const char* kSearchNotStarted = "The search did not start";
constexpr const char* kExportNotMarked = "The database export would not be done again after a stop";

// The keyword of an action type ("EMAIL-HTML"), as the action lists show it.
const char* ActionKeyword(uint32_t type) {
    return type < ZOT_ACTION_TYPE_COUNT ? ZOT_ACTION_TYPES[type].keyword : "ACTION";
}

// A task whose engine holds a command with another valid id. (An engine whose Init failed holds no
// command id: its task is taken for the command that named it.)
bool IsOtherCommandsTask(ZOT_SearchTask* task, uint32_t commandId) {
    ZOT_SearchTaskEngine* engine = task->GetEngine();
    ZOT_SearchCommand* command = engine ? engine->GetCommand() : nullptr;
    return command && ZOT_IsValidId(command->GetId()) && command->GetId() != commandId;
}

} // namespace

ZOT_SearchTask* ZOT_SearchTaskManager::FindTask(uint32_t taskId) {
    ZOT_SearchTask* task = nullptr;
    return m_tasks.GetItem(taskId, &task) ? task : nullptr;
}

void ZOT_SearchTaskManager::SetTaskStatus(ZOT_SearchTask* task, uint32_t status) {
    ZOT_MutexLock lock(m_taskListLock);
    task->SetStatus(status);
}

void ZOT_SearchTaskManager::DecrementRunning() {
    uint32_t value = m_runningTasks.load();
    while (value != 0 && !m_runningTasks.compare_exchange_weak(value, value - 1)) {
    }
}

void ZOT_SearchTaskManager::DecrementPending() {
    uint32_t value = m_pendingTasks.load();
    while (value != 0 && !m_pendingTasks.compare_exchange_weak(value, value - 1)) {
    }
}

uint32_t ZOT_SearchTaskManager::GetActiveRunStatus(uint32_t commandId) {
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    ZOT_SearchCommand* command = nullptr;
    if (!m_userConfig->GetCommandList()->GetCommand(commandId, &command) || !command) return 0;
    const uint32_t lastTaskId = command->GetLastTaskId();
    ZOT_SearchTask* last = lastTaskId != ZOT_TASK_NO_ID ? FindTask(lastTaskId) : nullptr;
    if (!last || IsOtherCommandsTask(last, commandId)) return 0;
    const uint32_t status = last->GetStatus();
    return status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED || status == ZOT_TASK_PENDING ? status : 0;
}

int ZOT_SearchTaskManager::DoStartTask(uint32_t commandId, uint32_t startMode, uint32_t debugLevel,
                                       uint32_t* taskId, uint32_t startedBy, std::string* why) {
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    ZOT_SearchCommand* command = nullptr;
    if (!m_userConfig->GetCommandList()->GetCommand(commandId, &command) || !command) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStartTask: Invalid command ID - %" PRIu32, commandId);
        return 0;
    }
    const uint32_t lastTaskId = command->GetLastTaskId();
    // The saved id may come from an earlier run of the program or from a client's object: it counts only
    // when it names a task of this command, never another command's task (nor the one made below).
    ZOT_SearchTask* last = lastTaskId != ZOT_TASK_NO_ID ? FindTask(lastTaskId) : nullptr;
    if (last && IsOtherCommandsTask(last, commandId)) last = nullptr;
    if (last) {
        switch (last->GetStatus()) {
        case ZOT_TASK_PENDING:
        case ZOT_TASK_IDLE: {
            const int result = StartTask(last, why);
            if (taskId) *taskId = lastTaskId;
            return result;
        }
        case ZOT_TASK_RUNNING:
            if (taskId) *taskId = lastTaskId;
            return 1;
        case ZOT_TASK_PAUSED:
            ContinueTask(last);
            if (taskId) *taskId = lastTaskId;
            return 1;
        default:
            break;
        }
    }
    auto* task = new (std::nothrow) ZOT_SearchTask(m_config, m_userConfig, m_params, m_engineFactory);
    if (!task || !task->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStartTask: Cannot create task object");
        delete task;
        return 0;
    }
    uint32_t newId = ZOT_TASK_NO_ID;
    {
        ZOT_MutexLock lock(m_taskListLock);
        if (!m_tasks.AddItemToTail(task, &newId)) {
            ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStartTask: Cannot create task object");
            delete task;
            return 0;
        }
        task->SetTaskId(newId);
        task->SetStatus(ZOT_TASK_PENDING);
    }
    task->SetStartedBy(startedBy);
    // The run before stays listed for the client that started it (it may not have read its outcome yet);
    // a client starting the command again no longer needs its own earlier one.
    const uint32_t lastBy = last ? last->GetStartedBy() : ZOT_TASK_NO_ID;
    if (last && (lastBy == ZOT_TASK_NO_ID || lastBy == startedBy)) DoDeleteTask(lastTaskId);
    if (startedBy != ZOT_TASK_NO_ID) DropKeptRuns(startedBy, commandId);
    command->SetLastTaskId(newId);
    command->UpdateLastSearchDate();

    ZOT_SearchTaskEngine* engine = task->GetEngine();
    engine->SetDebugLevel(debugLevel);
    if (!engine->Init(command)) {
        const std::string reason = FailStart(task);
        if (why) *why = reason;
        return 0;
    }
    task->SetPerfMode(command->GetPerfMode());
    task->ApplyPerfMode();
    m_pendingTasks.fetch_add(1);
    if (m_runningTasks.load() == 0 || startMode == 1) {
        if (!StartTask(task, why)) return 0;
    }
    if (taskId) *taskId = newId;
    return 1;
}

std::string ZOT_SearchTaskManager::FailStart(ZOT_SearchTask* task) {
    ZOT_SearchTaskEngine* engine = task->GetEngine();
    const std::string reason = engine->GetStartFailure();
    if (!reason.empty()) engine->GetProcessLog()->AddOperation(kSearchNotStarted, reason.c_str());
    SetTaskStatus(task, ZOT_TASK_FAILED);
    m_failedTasks.fetch_add(1);
    return reason;
}

int ZOT_SearchTaskManager::StartTask(ZOT_SearchTask* task, std::string* why) {
    // The pending counter follows the Pending tasks exactly: a task leaves that state here, started or not.
    if (task->GetStatus() == ZOT_TASK_PENDING) DecrementPending();
    ZOT_SearchTaskEngine* engine = task->GetEngine();
    // The end of the search wakes the thread, which stores its report at once.
    engine->SetEndNotify([this] { Wake(); });
    if (!engine->StartProcess()) {
        const std::string reason = FailStart(task);
        if (why) *why = reason;
        return 0;
    }
    SetTaskStatus(task, ZOT_TASK_RUNNING);
    m_runningTasks.fetch_add(1);
    ZOT_REPORT(3, "%s - start command", engine->GetCommand()->GetName());
    return 1;
}

int ZOT_SearchTaskManager::ContinueTask(ZOT_SearchTask* task) {
    task->GetEngine()->Continue();
    SetTaskStatus(task, ZOT_TASK_RUNNING);
    ZOT_REPORT(3, "%s - resume command", task->GetEngine()->GetCommand()->GetName());
    return 1;
}

int ZOT_SearchTaskManager::StartNextPendingTask() {
    for (auto* item = m_tasks.GetHead(); item; item = item->GetNext()) {
        const uint32_t status = item->GetData()->GetStatus();
        if (status == ZOT_TASK_PENDING || status == ZOT_TASK_IDLE) return StartTask(item->GetData());
    }
    return 1;
}

int ZOT_SearchTaskManager::DoPauseTask(uint32_t taskId) {
    ZOT_SearchTask* task = FindTask(taskId);
    if (!task) {
        ZOT_REPORT(5, "Invalid task id - %" PRIu32, taskId);
        return 0;
    }
    if (task->GetStatus() != ZOT_TASK_RUNNING && task->GetStatus() != ZOT_TASK_PAUSED) {
        ZOT_REPORT(5, "%" PRIu32 " - Task is not active.", taskId);
        return 0;
    }
    task->GetEngine()->Pause();
    SetTaskStatus(task, ZOT_TASK_PAUSED);
    ZOT_REPORT(3, "%s - pause command", task->GetEngine()->GetCommand()->GetName());
    return 1;
}

int ZOT_SearchTaskManager::DoResumeTask(uint32_t taskId) {
    ZOT_SearchTask* task = FindTask(taskId);
    if (!task) {
        ZOT_REPORT(5, "Invalid task id - %" PRIu32, taskId);
        return 0;
    }
    if (task->GetStatus() != ZOT_TASK_RUNNING && task->GetStatus() != ZOT_TASK_PAUSED) {
        ZOT_REPORT(5, "%" PRIu32 " - Task is not active.", taskId);
        return 0;
    }
    return ContinueTask(task);
}

void ZOT_SearchTaskManager::CancelTask(ZOT_SearchTask* task) {
    if (task->GetStatus() == ZOT_TASK_PENDING) DecrementPending();
    SetTaskStatus(task, ZOT_TASK_CANCELED);
    m_completedTasks.fetch_add(1);
    ZOT_REPORT(3, "%s - cancel command", task->GetEngine()->GetCommand()->GetName());
}

void ZOT_SearchTaskManager::CancelPendingTasks() {
    for (auto* item = m_tasks.GetHead(); item; item = item->GetNext()) {
        const uint32_t status = item->GetData()->GetStatus();
        if (status == ZOT_TASK_PENDING || status == ZOT_TASK_IDLE) CancelTask(item->GetData());
    }
}

int ZOT_SearchTaskManager::DoStopTask(uint32_t taskId, int forced) {
    ZOT_SearchTask* task = FindTask(taskId);
    if (!task) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStopTask: Invalid task id - %" PRIu32, taskId);
        return 0;
    }
    const uint32_t status = task->GetStatus();
    if (status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED) return FinishTask(task, forced);
    // A stopped task that never started is canceled, not started later.
    if (status == ZOT_TASK_PENDING || status == ZOT_TASK_IDLE) CancelTask(task);
    return 1;
}

int ZOT_SearchTaskManager::DoStopAllTasks() {
    // A running batch would start its next searches on the next cycle.
    StopAllBatchCommands();
    for (auto* item = m_tasks.GetHead(); item; item = item->GetNext()) {
        const uint32_t status = item->GetData()->GetStatus();
        if (status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED) FinishTask(item->GetData(), 1);
    }
    // Otherwise the next cycle would start what was just stopped.
    CancelPendingTasks();
    return 1;
}

void ZOT_SearchTaskManager::DropKeptRuns(uint32_t connectionId, uint32_t commandId) {
    std::vector<uint32_t> closed;
    if (connectionId == ZOT_TASK_NO_ID) {
        ZOT_MutexLock lock(m_recordLock);
        closed.swap(m_closedConnections);
        if (closed.empty()) return;
    } else {
        closed.push_back(connectionId);
    }
    std::vector<uint32_t> drop;
    for (auto* item = m_tasks.GetHead(); item; item = item->GetNext()) {
        ZOT_SearchTask* task = item->GetData();
        const uint32_t by = task->GetStartedBy();
        if (by == ZOT_TASK_NO_ID || std::find(closed.begin(), closed.end(), by) == closed.end()) continue;
        ZOT_SearchCommand* copy = task->GetEngine() ? task->GetEngine()->GetCommand() : nullptr;
        const uint32_t ofCommand = copy ? copy->GetId() : ZOT_TASK_NO_ID;
        if (commandId != ZOT_TASK_NO_ID && ofCommand != commandId) continue;
        uint32_t last = ZOT_TASK_NO_ID;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_SearchCommand* command = nullptr;
            if (m_userConfig->GetCommandList()->GetCommand(ofCommand, &command) && command)
                last = command->GetLastTaskId();
        }
        if (task->GetTaskId() == last) {
            // Its command's current run: once its client is gone a restart deletes it as any other.
            if (connectionId == ZOT_TASK_NO_ID) task->SetStartedBy(ZOT_TASK_NO_ID);
        } else if (!ZOT_SearchTask::IsActiveStatus(task->GetStatus())) {
            drop.push_back(task->GetTaskId());
        }
    }
    for (uint32_t id : drop)
        DoDeleteTask(id);
}

int ZOT_SearchTaskManager::DoDeleteTask(uint32_t taskId) {
    ZOT_SearchTask* task = FindTask(taskId);
    if (!task) return 0;
    const uint32_t status = task->GetStatus();
    // Deleting an active search would lose its running slot: it is stopped first.
    if (status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::DoDeleteTask: task %" PRIu32 " is active", taskId);
        return 0;
    }
    if (status == ZOT_TASK_PENDING) DecrementPending();
    ZOT_MutexLock lock(m_taskListLock);
    task->SetStatus(ZOT_TASK_CANCELED);
    m_tasks.DeleteItem(taskId);
    delete task;
    return 1;
}

int ZOT_SearchTaskManager::CheckActiveTasks() {
    for (auto* item = m_tasks.GetHead(); item; item = item->GetNext()) {
        ZOT_SearchTask* task = item->GetData();
        const uint32_t status = task->GetStatus();
        if (status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED) task->ApplyPerfMode();
        if (status != ZOT_TASK_RUNNING) continue;
        const uint32_t engineStatus = task->GetEngine()->GetProcessStatus();
        if (engineStatus != ZOT_TASK_RUNNING && engineStatus != ZOT_TASK_PAUSED) FinishTask(task, 0);
    }
    return 1;
}

int ZOT_SearchTaskManager::FinishTask(ZOT_SearchTask* task, int forced) {
    ZOT_SearchTaskEngine* engine = task->GetEngine();
    engine->StopProcess(forced);
    const uint32_t files = engine->GetTotalFiles();
    const uint64_t space = engine->GetTotalSpace();
    m_totalFiles.fetch_add(files);
    m_totalSpace.fetch_add(space);
    m_totalErrors.fetch_add(engine->GetProcessLog()->GetErrorCount());
    uint32_t endStatus = engine->GetProcessStatus();
    ZOT_SearchCommand* copy = engine->GetCommand();
    ZOT_SearchReport* report = engine->GetReport();
    const uint32_t commandId = copy->GetId();
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (m_userConfig->GetCommandList()->GetCommand(commandId, &command) && command) {
            command->SetTotalDirs(engine->GetTotalDirs());
            command->SetTotalFiles(files);
            command->SetTotalSpace(space);
            command->SetResultDirs(report->GetResultDirs());
            command->SetResultFiles(report->GetResultFiles());
            command->SetResultCount(report->GetResultCount());
            command->SetResultSpace(report->GetResultSpace());
        }
    }
    const bool store = report->GetResultCount() > 0 && ZOT_SearchTask::IsCompletedStatus(endStatus);
    uint32_t reportId = ZOT_TASK_NO_ID;
    uint32_t storeError = 0;
    // A report to export is marked before it is stored, so that a crash at any point after the store
    // leaves the export for the next start to do.
    uint64_t exportMark = 0;
    const bool exportTriggered =
        store && m_reports && !forced && ZOT_SearchActionsCtrl::IsDatabaseExportTriggered(copy, report);
    std::string markError;
    if (exportTriggered && !m_pendingExports.Add(*report, copy->GetName(), copy->GetMaxSearchResult(),
                                                 &exportMark, &markError)) {
        // The export still runs, but a stop during it would lose it without a word: the run says so.
        ReportActionFailed(engine, copy->GetName(), kExportNotMarked, ZOT_ACTION_REPORT_SQL,
                           "its mark cannot be written - " + markError);
        task->NoteActionFailed();
    }
    // The store writes the report file outside the configuration's lock.
    const bool stored =
        store && m_reports && m_reports->AddReport(copy, report, &reportId, nullptr, &storeError);
    // The id tells the next start a report deleted since from one never stored; without it (a write
    // that failed, logged) the next start can only say the report is not in the store.
    if (exportMark && stored) m_pendingExports.SetReportId(exportMark, reportId);
    if (exportMark && !stored) m_pendingExports.Remove(exportMark);
    // A search whose report is lost has failed, whatever it found.
    if (store && m_reports && !stored) endStatus = ReportNotStored(engine, storeError);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        const bool found = m_userConfig->GetCommandList()->GetCommand(commandId, &command) && command;
        if (stored) {
            task->SetReportId(reportId);
            if (found) command->SetLastReportId(reportId);
        } else if (found) {
            // Not the previous run's report either: that one is not this run's.
            command->SetLastReportId(ZOT_TASK_NO_ID);
        }
    }
    uint32_t queued = 0;
    std::vector<std::string> skipped;
    // A report that was not stored is not exported either: the database would hold what the run says
    // it lost.
    const int exportAllowed = store && m_reports && !stored ? 0 : 1;
    if (exportTriggered && !exportAllowed) {
        ReportActionFailed(engine, copy->GetName(), kReportNotExported, ZOT_ACTION_REPORT_SQL,
                           "the report was not stored");
        task->NoteActionFailed();
    }
    if (!forced && copy->GetTriggeredActions(report) &&
        !m_actions.ExecuteActions(copy, report, task->GetTaskId(), &queued, &skipped, exportAllowed)) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager: %s - %s: it cannot be queued", copy->GetName(),
                   kActionNotQueued);
        engine->GetProcessLog()->AddOperation(kActionNotQueued, "it cannot be queued");
        m_totalErrors.fetch_add(1);
        task->NoteActionFailed();
    }
    // A command action this server does not run is one the run missed: its failure, not "Ok".
    for (const std::string& custom : skipped) {
        ReportActionFailed(engine, copy->GetName(), kCustomCommandFailed, ZOT_ACTION_COMMAND,
                           "command actions are turned off on this server - " + custom);
        task->NoteActionFailed();
    }
    if (!forced && stored && copy->GetSendReport()) {
        if (m_actions.SendReport(report, copy, task->GetTaskId())) {
            ++queued;
        } else {
            ReportMailFailed(engine, copy->GetName(), "the command's report e-mail",
                             copy->GetSendReportAddress(), "the e-mail cannot be queued");
            task->NoteActionFailed();
        }
    }
    // Before the end status: a client that sees the run ended sees its actions ended too.
    task->AddPendingActions(static_cast<int32_t>(queued));
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        m_userConfig->AddTotalTasks();
        m_userConfig->AddTotalFiles(files);
        m_userConfig->AddTotalSpace(space);
        m_userConfig->GetInputStats()->Update(copy->GetInputs(), files, space);
    }
    task->SetResultCount(report->GetResultCount());
    report->ClearData();
    {
        // Under the lock the actions worker notes a failure with: none is lost between the two.
        ZOT_MutexLock lock(m_taskListLock);
        if (endStatus == ZOT_TASK_COMPLETED && task->HasFailedAction()) endStatus = ZOT_TASK_COMPLETED_ERRORS;
        // Counted before the task's status and then the running count say it ended: whoever sees either
        // finds it counted.
        if (ZOT_SearchTask::IsCompletedStatus(endStatus))
            m_completedTasks.fetch_add(1);
        else
            m_failedTasks.fetch_add(1);
        task->SetStatus(endStatus);
    }
    DecrementRunning();
    ZOT_REPORT(3, "%s - stop command", copy->GetName());
    return 1;
}

uint32_t ZOT_SearchTaskManager::ReportNotStored(ZOT_SearchTaskEngine* engine, uint32_t error) {
    const std::string why = ZOT_GetErrorText(error);
    const char* what = error == ZOT_ERROR_OUTCOME_UNKNOWN ? ZOT_REPORT_STORE_UNKNOWN : ZOT_REPORT_NOT_STORED;
    ZOT_REPORT(5, "ZOT_SearchTaskManager::FinishTask: %s - %s: %s (ERR:%" PRIu32 ")",
               engine->GetCommand()->GetName(), what, why.c_str(), error);
    // In the task's errors, where the client and the web pages show them.
    engine->GetProcessLog()->AddOperation(what, why.c_str());
    m_totalErrors.fetch_add(1);
    return ZOT_TASK_FAILED;
}

void ZOT_SearchTaskManager::ReportMailFailed(ZOT_SearchTaskEngine* engine, const char* commandName,
                                             const char* which, const char* address, const char* why) {
    ZOT_REPORT(5, "ZOT_SearchTaskManager: %s - %s to %s: %s", commandName, ZOT_REPORT_NOT_SENT, address, why);
    // Two mails of one run that failed alike are told apart by what and where they were.
    const std::string detail = std::string(which) + " to " + address + ": " + why;
    if (engine) engine->GetProcessLog()->AddOperation(ZOT_REPORT_NOT_SENT, detail.c_str());
    m_totalErrors.fetch_add(1);
}

void ZOT_SearchTaskManager::ReportActionFailed(ZOT_SearchTaskEngine* engine, const char* commandName,
                                               const char* what, uint32_t actionType,
                                               const std::string& why) {
    const std::string detail = std::string(ActionKeyword(actionType)) + ": " + why;
    ZOT_REPORT(5, "ZOT_SearchTaskManager: %s - %s: %s", commandName, what, detail.c_str());
    if (engine) engine->GetProcessLog()->AddOperation(what, detail.c_str());
    m_totalErrors.fetch_add(1);
}

void ZOT_SearchTaskManager::ActionEnded(const ZOT_SearchActionResult& result, int ok) {
    if (result.GetTaskId() == ZOT_TASK_NO_ID) {
        // An export done again at the start belongs to no task: the log and the totals say how it went.
        if (!ok) {
            ZOT_MutexLock lock(m_taskListLock);
            ActionFailed(nullptr, result);
        } else if (ZOT_GetActionStep(static_cast<uint32_t>(result.GetActionType())).step ==
                   ZOT_ACTION_STEP_DATABASE) {
            const char* title = result.GetReportTitle();
            ZOT_REPORT(3,
                       "ZOT_SearchTaskManager: %s - the report stored before the server last stopped is "
                       "exported to the database%s%s",
                       result.GetCommandName(), title[0] ? ": " : "", title);
        }
        return;
    }
    // The task may have gone meanwhile (its command started again): then only the log and the totals.
    ZOT_MutexLock lock(m_taskListLock);
    ZOT_SearchTask* task = nullptr;
    const bool found = m_tasks.GetItem(result.GetTaskId(), &task) && task;
    if (!ok) ActionFailed(found ? task : nullptr, result);
    // After the failure is noted: once the count is down, clients read the run's outcome.
    if (found) task->AddPendingActions(-1);
}

void ZOT_SearchTaskManager::ActionFailed(ZOT_SearchTask* task, const ZOT_SearchActionResult& result) {
    const char* why = result.GetReportStatusDescription()[0] ? result.GetReportStatusDescription() : "failed";
    ZOT_SearchTaskEngine* engine = task ? task->GetEngine() : nullptr;
    if (task) task->NoteActionFailed();
    const uint32_t type = static_cast<uint32_t>(result.GetActionType());
    const char* what = nullptr;
    std::string detail = why;
    switch (ZOT_GetActionStep(type).step) {
    case ZOT_ACTION_STEP_MAIL:
    case ZOT_ACTION_STEP_MAIL_FILE:
        ReportMailFailed(engine, result.GetCommandName(), ActionKeyword(type), result.GetEmailAddress(), why);
        return;
    case ZOT_ACTION_STEP_SAVE:
        what = kReportFileNotSaved;
        break;
    case ZOT_ACTION_STEP_DATABASE:
        what = kReportNotExported;
        break;
    case ZOT_ACTION_STEP_COMMAND:
        // Which of the command's custom commands it was.
        what = kCustomCommandFailed;
        detail += std::string(" - ") + result.GetCustomCommand();
        break;
    default:
        what = kActionNotQueued;
        break;
    }
    ReportActionFailed(engine, result.GetCommandName(), what, type, detail);
}

int ZOT_SearchTaskManager::WriteTaskOutput(uint32_t taskId, ZOT_SearchTaskData* record, const char* caller,
                                           int needsCompleted, const char* objectName,
                                           const std::function<int(ZOT_SearchTask*, ZOT_ConfigObj*)>& write) {
    ZOT_SearchTask* task = FindTask(taskId);
    if (!task) {
        ZOT_REPORT(5, "Invalid task id - %" PRIu32, taskId);
        return 0;
    }
    const uint32_t status = task->GetStatus();
    if (needsCompleted ? !ZOT_SearchTask::IsServedStatus(status) : ZOT_SearchTask::IsActiveStatus(status)) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::%s: task %" PRIu32 " is not ready", caller, taskId);
        return 0;
    }
    if (!record) return 0;
    // The caller may have timed out and released the record: its output is read under its lock.
    ZOT_MutexLock lock(*record->GetLock());
    ZOT_ConfigObj* output = record->GetOutputObject();
    if (!output) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::%s: Invalid task output config object - %" PRIu32, caller,
                   taskId);
        return 0;
    }
    if (!write(task, output)) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::%s: Cannot serialize %s - %" PRIu32, caller, objectName,
                   taskId);
        return 0;
    }
    return 1;
}

int ZOT_SearchTaskManager::DoGetResults(uint32_t taskId, ZOT_SearchTaskData* record) {
    return WriteTaskOutput(taskId, record, "DoGetResults", 1, "task results object",
                           [](ZOT_SearchTask* task, ZOT_ConfigObj* output) {
                               ZOT_ConfigObj* results = task->GetEngine()->GetResults();
                               return results && output->SetContent(results) ? 1 : 0;
                           });
}

int ZOT_SearchTaskManager::DoGetReport(uint32_t taskId, ZOT_SearchTaskData* record) {
    return WriteTaskOutput(taskId, record, "DoGetReport", 1, "task report object",
                           [](ZOT_SearchTask* task, ZOT_ConfigObj* output) {
                               return task->GetEngine()->GetReport()->Save(output, nullptr) ? 1 : 0;
                           });
}

int ZOT_SearchTaskManager::DoGetProcessLog(uint32_t taskId, ZOT_SearchTaskData* record) {
    return WriteTaskOutput(taskId, record, "DoGetProcessLog", 0, "process log object",
                           [](ZOT_SearchTask* task, ZOT_ConfigObj* output) {
                               return task->GetEngine()->GetProcessLog()->Serialize(output) ? 1 : 0;
                           });
}
