/*
 * Runs searches from one thread that takes commands out of a queue, while request threads send the
 * commands and read the answers from shared records. SendCommand queues a command and wakes the
 * thread, RunCommand carries it out, and Answer stores the result and sets the record's event. In
 * each pass the same thread also checks running tasks, starts waiting ones and frees released
 * records. Start restores saved ids and exports before the thread exists and opens the queue last.
 * Stop closes the queue first, ends the thread and answers leftover commands with 0.
 */
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_BatchCommandList.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/tasks/ZOT_SearchTaskLocalEngine.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <new>
#include <string>
#include <sys/stat.h>
#include <utility>

ZOT_SearchTaskManager::ZOT_SearchTaskManager(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                             ZOT_ConfigObj* params, ZOT_SearchServices* controller)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_controller(controller),
      m_actions(config, userConfig, params), m_engineFactory(&ZOT_SearchTaskLocalEngine::Create),
      m_memoryProbe(&ZOT_GetMemoryStatus) {
    if (controller) {
        m_reports = controller->GetReportManager();
        m_batchCommands = controller->GetBatchCommands();
        m_batchLock = controller->GetBatchCommandLock();
    }
    if (!m_queue.IsValid() || !m_sendLock.IsValid() || !m_taskListLock.IsValid() || !m_recordLock.IsValid())
        SetValid(0);
    // Set before Start lets the actions controller run anything, so the end of a resumed export
    // also reaches ActionEnded.
    m_actions.SetActionEndHook(
        [this](const ZOT_SearchActionResult& result, int ok) { ActionEnded(result, ok); });
    // Start sets both paths again: while the root folder is still empty, these two calls change
    // nothing.
    SetPendingExportsPath();
    SetBatchRunsPath();
    m_actions.SetPendingExports(&m_pendingExports);
}

void ZOT_SearchTaskManager::SetBatchRunsPath() {
    if (!m_config || !m_config->GetRootDir()[0]) return;
    ZOT_MutexLock lock(BatchLock());
    m_batchRuns.SetPath(std::string(m_config->GetRootDir()) + "/" + ZOT_BatchRunJournal::FILE_NAME);
}

void ZOT_SearchTaskManager::SetPendingExportsPath() {
    if (m_config && m_config->GetRootDir()[0])
        m_pendingExports.SetPath(std::string(m_config->GetRootDir()) + "/" + ZOT_PendingExports::FILE_NAME);
}

ZOT_SearchTaskManager::~ZOT_SearchTaskManager() {
    // The thread uses both lists, so it is ended before they are emptied. Records are deleted
    // below whatever their in-use flag says: no request thread may still hold one by now.
    Stop();
    StopThread("ZOT_SearchTaskManager");
    {
        ZOT_MutexLock lock(m_taskListLock);
        while (auto* item = m_tasks.GetHead()) {
            ZOT_SearchTask* task = item->GetData();
            m_tasks.DeleteListItem(item);
            delete task;
        }
    }
    ZOT_MutexLock lock(m_recordLock);
    while (auto* item = m_records.GetHead()) {
        ZOT_SearchTaskData* record = item->GetData();
        m_records.DeleteListItem(item);
        delete record;
    }
}

// ---- Start and stop
// ----------------------------------------------------------------------------------------

int ZOT_SearchTaskManager::Start() {
    if (m_status.load() == ZOT_THREAD_RUNNING) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::Start: already running");
        return 0;
    }
    // The start parameters are parsed after the controller was made: read here, at every start. Report
    // files of post-search actions stay below the state folder unless the operator names a root.
    if (!m_actions.ApplyParams() && m_config) {
        const std::string root = std::string(m_config->GetRootDir()) + "/exports";
        // A folder left from an earlier start (EEXIST) is accepted. Another failure is only
        // logged: the root is set all the same and the start goes on.
        if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
            ZOT_REPORT(4, "ZOT_SearchTaskManager::Start: cannot create the exports folder %s (errno %d)",
                       root.c_str(), errno);
        m_actions.SetOutputRoot(root.c_str());
    }
    // Command actions run programs of the operator's choosing: only when the server is told to allow them.
    std::string allow;
    // Set at each start, and off unless the parameter is exactly "1": a missing parameter or null
    // m_params turns it off too.
    m_actions.SetCommandActionsAllowed(m_params && m_params->GetField("actions_allow_commands", &allow) &&
                                       allow == "1");
    // The order counts here: the journal path is set before the recovery, the task ids move on
    // before the thread can start a task, and the resumed exports need both their path and a
    // started actions controller.
    SetBatchRunsPath();
    RecoverBatchCommands();
    ContinueTaskIds();
    SetPendingExportsPath();
    if (!m_actions.StartProcess()) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::Start: cannot start actions controller");
        return 0;
    }
    ResumePendingExports();
    // Stored before Lock starts the thread: ThreadFunc turns RUNNING into 1 when it ends, and a
    // store after Lock could overwrite that.
    m_status.store(ZOT_THREAD_RUNNING);
    uint32_t error = 0;
    if (!Lock(&error)) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::StartProcess: cannot start process thread (ERR:%" PRIu32 ")",
                   error);
        m_status.store(0);
        m_actions.StopAll();
        return 0;
    }
    // Opened last, so SendCommand refuses commands until there is a thread to take them.
    ZOT_MutexLock lock(m_sendLock);
    m_accepting = true;
    return 1;
}

void ZOT_SearchTaskManager::ContinueTaskIds() {
    // Tasks live only as long as the process, but the commands keep their last task ids in the saved
    // configuration: new ids go on after them, so that a saved id never names a task of this run.
    uint32_t next = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        for (auto* item = m_userConfig->GetCommandList()->GetHead(); item; item = item->GetNext()) {
            const ZOT_SearchCommand* command = item->GetData();
            const uint32_t last = command ? command->GetLastTaskId() : ZOT_TASK_NO_ID;
            // With valid saved ids 4 and 9 and one command without an id, next ends at 10. The
            // successor is tested too, so an id at the end of the valid range cannot make next an
            // invalid one.
            if (ZOT_IsValidId(last) && ZOT_IsValidId(last + 1) && last + 1 > next) next = last + 1;
        }
    }
    ZOT_MutexLock lock(m_taskListLock);
    // Only raised: after a second start in the same process the list may already be further on,
    // and a lower number would give out used ids again. The configuration lock is released by now,
    // so the two locks are not nested.
    if (next > m_tasks.GetNextItemId()) m_tasks.SetNextItemId(next);
}

void ZOT_SearchTaskManager::ResumePendingExports() {
    // The marks that name nothing to export go in one write of the file, whatever their number.
    std::vector<uint64_t> done;
    for (const ZOT_PendingExports::Mark& mark : m_pendingExports.GetMarks()) {
        const char* name = mark.commandName.c_str();
        uint32_t reportId = ZOT_TASK_NO_ID;
        // The report is looked up by its header and reportId receives the id the index gives.
        // mark.reportId only decides which message is logged. Without a report manager the mark
        // counts as not stored.
        const bool stored = m_reports && m_reports->WithIndex([&](ZOT_SearchReportIndex& index) {
            return index.IsReportExists(ZOT_REPORTS_MODE_FILES, &mark.header, &reportId);
        });
        if (!stored) {
            if (mark.reportId != ZOT_PendingExports::NO_REPORT_ID)
                ZOT_REPORT(4,
                           "ZOT_SearchTaskManager: %s - report %" PRIu32
                           " of %s %s was deleted before its database export: not exported",
                           name, mark.reportId, mark.header.GetDate(), mark.header.GetTime());
            else
                // The process ended before the report was stored: there is nothing to export.
                ZOT_REPORT(4,
                           "ZOT_SearchTaskManager: %s - the report of %s %s was never stored: not exported",
                           name, mark.header.GetDate(), mark.header.GetTime());
            done.push_back(mark.key);
            continue;
        }
        ZOT_SearchReport report;
        // A temporary command carries the name and the result limit kept in the mark, so the
        // export does not depend on the command still being in the configuration.
        ZOT_SearchCommand command(nullptr);
        command.SetName(name);
        command.SetMaxSearchResult(mark.maxResult);
        ZOT_SearchAction action;
        action.SetActionType(ZOT_ACTION_REPORT_SQL);
        if (!m_reports->LoadReport(ZOT_REPORTS_MODE_FILES, reportId, &report, nullptr)) {
            ZOT_REPORT(5, "ZOT_SearchTaskManager: %s - %s: REPORT-SQL: report %" PRIu32 " does not load",
                       name, "The report was not exported to the database", reportId);
            // A report that does not load counts as an error and loses its mark, while a failed
            // queueing further down counts as an error but keeps it.
            m_totalErrors.fetch_add(1);
            done.push_back(mark.key);
            continue;
        }
        ZOT_REPORT(4,
                   "ZOT_SearchTaskManager: %s - the database export of report %" PRIu32
                   " (%s %s), cut short when the server last stopped, is done again",
                   name, reportId, mark.header.GetDate(), mark.header.GetTime());
        // Its end is logged by the action end hook; a mark that cannot be queued waits for the next start.
        if (!m_actions.ExportToDatabase(&report, &command, &action, ZOT_TASK_NO_ID)) {
            ZOT_REPORT(5,
                       "ZOT_SearchTaskManager: %s - the database export of report %" PRIu32
                       " cannot be queued: it is tried again at the next start",
                       name, reportId);
            m_totalErrors.fetch_add(1);
        }
    }
    std::string why;
    if (!done.empty() && !m_pendingExports.Remove(done, &why))
        ZOT_REPORT(5,
                   "ZOT_SearchTaskManager: %zu marks of database exports that are not done again stay in the "
                   "file until its next write (%s)",
                   done.size(), why.c_str());
}

int ZOT_SearchTaskManager::Stop() {
    {
        // The lock makes this a clean cut: a sender inside it finishes its push first, and a later
        // one sees m_accepting false. Nothing enters the queue after this block, so the loop at
        // the end of Stop can empty it.
        ZOT_MutexLock lock(m_sendLock);
        m_accepting = false;
    }
    // Senders waiting for room learn at once that none will come.
    {
        std::lock_guard<std::mutex> room(m_roomLock);
        // No command was taken, but the changed number ends the wait in SendCommand. The sender
        // then tries again, finds the queue closed and returns 0.
        ++m_taken;
    }
    m_roomCond.notify_all();
    // 1 is what ThreadFunc leaves when it has ended, and such a run still needs the cleanup below.
    // With any other status there is no run to end, so a repeated Stop returns here.
    if (m_status.load() != ZOT_THREAD_RUNNING && m_status.load() != 1) return 1;
    // The thread sees the stop request as soon as it wakes.
    GetStopEvent()->Set();
    // Comes after the stop event: in the other order the thread could use up the wake before the
    // request is visible and sleep on until its next tick.
    Wake();
    Unlock("ZOT_SearchTaskManager");
    m_actions.StopAll();
    // A mark dropped while its file could not be written: one more try before the process ends.
    m_pendingExports.Flush();
    m_status.store(ZOT_THREAD_IDLE);
    // A discarded command is answered at once, so that no caller waits out its time-out.
    tagZOT_SEARCH_TASK_CMD* command = nullptr;
    while (TakeCommand(&command)) {
        if (!command) continue;
        Answer(command->record, 0);
        delete command;
    }
    return 1;
}

// ---- Request records --------------------------------------------------------------------------------------

int ZOT_SearchTaskManager::GetTaskData(uint32_t ownerId, ZOT_SearchTaskData** record) {
    // The record is created in use and belongs to the manager's list. The caller gives it back
    // through ReleaseTaskData and never deletes it; SweepRecords does that later. On failure
    // *record stays null.
    if (!record) return 0;
    *record = nullptr;
    auto* created = new (std::nothrow) ZOT_SearchTaskData(ownerId);
    if (!created || !created->IsValid()) {
        delete created;
        ZOT_REPORT(5, "Cannot create task data object for agent - %" PRIu32, ownerId);
        return 0;
    }
    ZOT_MutexLock lock(m_recordLock);
    if (!m_records.AddItemToTail(created, ownerId)) {
        delete created;
        ZOT_REPORT(5, "Cannot create task data object for agent - %" PRIu32, ownerId);
        return 0;
    }
    *record = created;
    return 1;
}

void ZOT_SearchTaskManager::ReleaseTaskData(ZOT_SearchTaskData* record) {
    if (!record) return;
    // Under the list lock, as the sweep frees under it: the record outlives its own release.
    ZOT_MutexLock lock(m_recordLock);
    // Release takes the record's own lock inside the list lock. Code that holds a record's lock
    // must therefore not ask for m_recordLock, or the two threads could block each other.
    record->Release();
}

int ZOT_SearchTaskManager::ReleaseAgentTaskData(uint32_t ownerId) {
    {
        ZOT_MutexLock lock(m_recordLock);
        // An owner may have several records, so the whole list is walked. They are only released
        // here, because queued commands may still point to them.
        for (auto* item = m_records.GetHead(); item; item = item->GetNext()) {
            if (item->GetData()->GetOwnerId() == ownerId) item->GetData()->Release();
        }
        m_closedConnections.push_back(ownerId);
    }
    // Lets the thread sweep the released records now instead of at its next tick.
    Wake();
    return 1;
}

uint32_t ZOT_SearchTaskManager::GetRequestRecordCount() {
    ZOT_MutexLock lock(m_recordLock);
    return m_records.Count();
}

void ZOT_SearchTaskManager::SweepRecords() {
    ZOT_MutexLock lock(m_recordLock);
    auto* item = m_records.GetHead();
    while (item) {
        auto* next = item->GetNext();
        ZOT_SearchTaskData* record = item->GetData();
        // Both tests are needed: a caller that timed out releases its record while its command is
        // still queued, and freeing it then would leave that command with a dangling pointer.
        if (!record->IsInUse() && record->GetQueuedCommands() == 0) {
            m_records.DeleteListItem(item);
            delete record;
        }
        item = next;
    }
}

void ZOT_SearchTaskManager::Answer(ZOT_SearchTaskData* record, int result) {
    if (!record) return;
    // The result is stored before the event, so a woken caller does not read -1. The queue count
    // drops last, because a released record with a count of 0 may be freed and must not be touched
    // afterwards.
    record->SetResult(result);
    record->GetEvent()->Set();
    record->RemoveQueuedCommand();
}

// ---- The queue
// ------------------------------------------------------------------------------------------------

int ZOT_SearchTaskManager::SendCommand(uint32_t type, uint32_t id, ZOT_SearchTaskData* record, uint32_t waitMs) {
    // Fixed once, so repeated tries share one limit of waitMs instead of starting it anew each
    // time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto* command = new (std::nothrow) tagZOT_SEARCH_TASK_CMD{type, id, record};
    if (!command) {
        ZOT_REPORT(5, "ZOT_SearchTaskManager::SendCommand: Cannot alloc command object");
        return 0;
    }
    for (;;) {
        uint64_t taken = 0;
        {
            // Noted before the push is tried, so that no wake-up is lost. If m_taken is 7 here,
            // the push fails and the thread then takes a command, m_taken is 8 and the wait below
            // returns at once.
            std::lock_guard<std::mutex> room(m_roomLock);
            taken = m_taken;
        }
        {
            ZOT_MutexLock lock(m_sendLock);
            if (!m_accepting || !IsRunning()) {
                ZOT_REPORT(5, "ZOT_SearchTaskManager::SendCommand: Task manager is not running.");
                delete command;
                return 0;
            }
            // Counted before the push, because the thread can answer a queued command immediately
            // and its decrement would take the unsigned count below 0. A failed push takes the
            // count back.
            if (record) record->AddQueuedCommand();
            // From here the command belongs to the queue, and whoever takes it deletes it. After a
            // failed push it is still this sender's, and m_sendLock is released before the wait so
            // that Stop and other senders can get in.
            if (m_queue.PushItem(command)) break;
            if (record) record->RemoveQueuedCommand();
        }
        // Full: wait until the thread takes a command (or the queue closes) and try again.
        std::unique_lock<std::mutex> room(m_roomLock);
        // False only when the deadline has passed with m_taken unchanged. A change is no promise
        // of room, since another sender may be faster, hence the loop.
        if (!m_roomCond.wait_until(room, deadline, [&] { return m_taken != taken; })) {
            delete command;
            ZOT_REPORT(5, "ZOT_SearchTaskManager::SendCommand: command queue overflow");
            return 0;
        }
    }
    Wake();
    return 1;
}

int ZOT_SearchTaskManager::TakeCommand(tagZOT_SEARCH_TASK_CMD** command) {
    if (!m_queue.PopItem(0, command)) return 0;
    {
        std::lock_guard<std::mutex> room(m_roomLock);
        ++m_taken;
    }
    // Several senders may be waiting, each comparing with the number it noted, so all of them are
    // woken.
    m_roomCond.notify_all();
    return 1;
}

int ZOT_SearchTaskManager::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        // The flag keeps a wake that arrives before the thread sleeps. Several wakes fold into
        // one, so the thread has to look at all its work after a wake and not count on one wake
        // per command.
        m_woken = true;
    }
    m_wakeCond.notify_one();
    return 1;
}

void ZOT_SearchTaskManager::WaitForWake(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_wakeCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_woken; });
    // Cleared after a wake and after a time-out alike, still under the lock, so a later Wake is
    // not wiped out.
    m_woken = false;
}

int ZOT_SearchTaskManager::RunCommand(const tagZOT_SEARCH_TASK_CMD& command) {
    switch (command.type) {
    case ZOT_TASK_CMD_STOP:
        return DoStopTask(command.id, 1);
    case ZOT_TASK_CMD_START: {
        // A start without a record runs with mode 0 and debug level 0. It also has no owner, so
        // the check for an active run below is skipped.
        const uint32_t mode = command.record ? command.record->GetStartMode() : 0;
        const uint32_t level = command.record ? command.record->GetDebugLevel() : 0;
        uint32_t taskId = ZOT_TASK_NO_ID;
        // Owner 0 is the server's own requests (web pages, space monitors): no client that reads a run later.
        const uint32_t owner = command.record && command.record->GetOwnerId() != 0
                                   ? command.record->GetOwnerId()
                                   : ZOT_TASK_NO_ID;
        // A client's start answers for a run of its own: a run that goes on (another client's, or one
        // waiting for a slot) is refused by name, never handed out as started.
        if (const uint32_t active = owner != ZOT_TASK_NO_ID ? GetActiveRunStatus(command.id) : 0)
            return active == ZOT_TASK_PENDING ? ZOT_TASK_RESULT_PENDING : ZOT_TASK_RESULT_ACTIVE;
        std::string why;
        const int result = DoStartTask(command.id, mode, level, &taskId, owner, &why);
        if (command.record) {
            // Written before ThreadFunc calls Answer, so a caller woken by the event finds the
            // task id, or the reason, in place.
            ZOT_MutexLock lock(*command.record->GetLock());
            if (result)
                command.record->SetTaskId(taskId);
            else
                command.record->SetReason(std::move(why));
        }
        return result;
    }
    case ZOT_TASK_CMD_PAUSE:
        return DoPauseTask(command.id);
    case ZOT_TASK_CMD_RESUME:
        return DoResumeTask(command.id);
    case ZOT_TASK_CMD_RESULTS:
        return DoGetResults(command.id, command.record);
    case ZOT_TASK_CMD_REPORT:
        return DoGetReport(command.id, command.record);
    case ZOT_TASK_CMD_DELETE:
        return DoDeleteTask(command.id);
    case ZOT_TASK_CMD_STOP_ALL:
        return DoStopAllTasks();
    case ZOT_TASK_CMD_PROCESS_LOG:
        return DoGetProcessLog(command.id, command.record);
    case ZOT_TASK_CMD_START_BATCH:
        return DoStartBatchCommand(command.id, command.record);
    case ZOT_TASK_CMD_STOP_BATCH:
        return DoStopBatchCommand(command.id, command.record);
    default:
        // The 0 still goes through Answer, so the sender of an unknown command gets a failure
        // instead of waiting for its time-out.
        ZOT_REPORT(5, "ZOT_SearchTaskManager::ThreadFunc: Unsupported command code - %" PRIu32, command.type);
        return 0;
    }
}

uint32_t ZOT_SearchTaskManager::ThreadFunc() {
    using Clock = std::chrono::steady_clock;
    m_cycle = 0;
    const auto period = std::chrono::milliseconds(m_clockPeriodMs);
    auto nextTick = Clock::now() + period;
    while (!IsStopRequested()) {
        // Sleeps only when nothing is queued: a command, an ended search or a freed slot wakes it, the
        // clock only for its own work below.
        tagZOT_SEARCH_TASK_CMD* command = nullptr;
        if (!TakeCommand(&command)) {
            const auto now = Clock::now();
            // The rest is rounded up: with 0.4 ms to go the thread sleeps 1 ms, where rounding
            // down would give 0 and make the loop spin until the tick is due.
            if (now < nextTick)
                WaitForWake(static_cast<uint32_t>(
                    std::chrono::ceil<std::chrono::milliseconds>(nextTick - now).count()));
            // Commands still queued at this point are left for Stop, which answers them with 0.
            if (IsStopRequested()) break;
            // A second look, so that the command that caused the wake is run in this pass.
            if (!TakeCommand(&command)) command = nullptr;
        }
        if (command) {
            const int result = RunCommand(*command);
            // Counted before the answer, so that whoever waited for it sees the count include it.
            m_commandsProcessed.fetch_add(1);
            Answer(command->record, result);
            delete command;
        }
        const auto now = Clock::now();
        const bool tick = now >= nextTick;
        // Counted from now and not from the missed time: with a period of 1000 ms, a tick due at
        // 1000 but seen at 3500 is followed by one at 4500, not by a burst of late ones.
        if (tick) nextTick = now + period;
        if (m_runningTasks.load() != 0) {
            CheckActiveTasks();
            int check = 0;
            // True on every tenth tick, beginning with the first. The configuration lock is
            // released before CheckMemory, which takes it itself.
            if (tick && m_cycle % 10 == 0) {
                ZOT_MutexLock lock(*m_userConfig->GetMutex());
                check = m_userConfig->GetCheckFreeMemory();
            }
            if (check) CheckMemory();
        }
        // Follows the check of the running tasks, so a slot freed in this pass is filled in the
        // same pass.
        StartPendingTasks();
        if (tick) CheckPeriodicJobs();
        SweepRecords();
        DropKeptRuns();
        // Batch tasks are retired as their searches end and the next start as soon as slots free.
        if (ManageActiveTasks()) ManagePendingTasks();
        if (tick) ++m_cycle;
    }
    uint32_t running = ZOT_THREAD_RUNNING;
    // Changes the status only if it is still RUNNING, so a value stored by Start or Stop survives.
    // The 1 tells Stop that the thread has ended but its cleanup is still due.
    m_status.compare_exchange_strong(running, 1);
    return 0;
}

int ZOT_SearchTaskManager::StartPendingTasks() {
    uint32_t maxActive = 0;
    {
        ZOT_MutexLock lock(*m_userConfig->GetMutex());
        // Read anew in each pass, so a changed limit takes effect without a restart. It holds back
        // new starts only and stops no running task.
        maxActive = m_userConfig->GetMaxActiveTasks();
    }
    // Each start takes one task out of the pending state, started or failed: the loop ends.
    for (uint32_t pending = m_pendingTasks.load(); pending != 0 && m_runningTasks.load() < maxActive;
         --pending) {
        // With 5 pending, 2 running and a limit of 4, two starts that each add a running task end
        // the loop. If the pending count does not drop, the break leaves the rest to a later pass
        // instead of trying in vain.
        const uint32_t before = m_pendingTasks.load();
        StartNextPendingTask();
        if (m_pendingTasks.load() >= before) break;
    }
    return 1;
}

int ZOT_SearchTaskManager::CheckMemory() {
    uint64_t total = 0, available = 0;
    uint32_t load = 0;
    // Without a probe, or when its reading fails, memory counts as sufficient: searches are
    // cancelled only on a measured shortage.
    if (!m_memoryProbe || !m_memoryProbe(&total, &available, &load)) return 1;
    uint32_t minMb = 0;
    {
        ZOT_MutexLock lock(*m_userConfig->GetMutex());
        minMb = m_userConfig->GetMinFreeMemory();
    }
    // Widened before multiplying: 4096 MB is 4294967296 bytes, one more than 32 bits can hold. A
    // minimum of 0 MB never cancels anything.
    if (available >= static_cast<uint64_t>(minMb) * 1048576u) return 1;
    ZOT_REPORT(5, "Not enough system memory (less than %" PRIu32 " MB)", minMb);
    ZOT_REPORT(5, "Canceling all running tasks ...");
    // Called directly and not sent as a command, since this already runs on the manager's thread.
    DoStopAllTasks();
    return 0;
}

// ---- Read access -----------------------------------------------------------------------------------------

int ZOT_SearchTaskManager::GetTotals(uint32_t* errors, uint32_t* files, uint64_t* space) {
    // Each total is loaded by itself, without a common lock, so the three may belong to slightly
    // different moments. Null pointers are skipped.
    if (errors) *errors = m_totalErrors.load();
    if (files) *files = m_totalFiles.load();
    if (space) *space = m_totalSpace.load();
    return 1;
}

uint32_t ZOT_SearchTaskManager::GetTaskStatus(uint32_t taskId) {
    ZOT_MutexLock lock(m_taskListLock);
    ZOT_SearchTask* task = nullptr;
    // The status is read while the list lock is held, since tasks are deleted under it. An id that
    // is not in the list gives ZOT_TASK_NO_ID, which callers must tell apart from a real status.
    return m_tasks.GetItem(taskId, &task) && task ? task->GetStatus() : ZOT_TASK_NO_ID;
}

uint32_t ZOT_SearchTaskManager::GetTaskCount() {
    ZOT_MutexLock lock(m_taskListLock);
    return m_tasks.Count();
}
