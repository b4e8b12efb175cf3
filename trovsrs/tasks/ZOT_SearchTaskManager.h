// ZOT_SearchTaskManager: owns every search task of the server; one thread, fed by a 32-slot command
// queue, starts, pauses, resumes, stops, finishes and deletes them, stores their reports, runs their
// post-search actions and drives batch commands.
#pragma once

#include "libkor/containers/ZOT_FastDataQueue.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libtrov/actions/ZOT_PendingExports.h"
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"
#include "trovsrs/tasks/ZOT_BatchRunJournal.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskData.h"
#include "trovsrs/tasks/ZOT_SearchTaskEngine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

class QEL_Config;
class ZOT_BatchCommand;
class ZOT_BatchCommandList;
class ZOT_BatchTask;
class ZOT_ConfigObj;
class ZOT_SearchConfigUser;
class ZOT_SearchServices;
class ZOT_PeriodicJob;
class ZOT_SearchReportManager;

// Command types of the queue.
enum : uint32_t {
    ZOT_TASK_CMD_STOP = 0,
    ZOT_TASK_CMD_START = 1,
    ZOT_TASK_CMD_PAUSE = 2,
    ZOT_TASK_CMD_RESUME = 3,
    ZOT_TASK_CMD_RESULTS = 4,
    ZOT_TASK_CMD_REPORT = 5,
    ZOT_TASK_CMD_DELETE = 6,
    ZOT_TASK_CMD_STOP_ALL = 7,
    ZOT_TASK_CMD_PROCESS_LOG = 8,
    ZOT_TASK_CMD_START_BATCH = 9,
    ZOT_TASK_CMD_STOP_BATCH = 10,
};

// One queued command.
struct tagZOT_SEARCH_TASK_CMD {
    uint32_t type;              // ZOT_TASK_CMD_...
    uint32_t id;                // task, search command or batch command id; 0xFFFFFFFF for stop all
    ZOT_SearchTaskData* record; // the caller's request record; null when nobody waits for the answer
};

// Threads: request threads call GetTaskData, the wrappers, ReleaseTaskData and the read accessors; the
// controller calls Start, Stop and ReleaseAgentTaskData; everything else runs on the manager's thread,
// which alone changes tasks and counters. Locks (ZOT_SearchLockOrder.h): the user configuration's, the
// task list's, the request records', the queue's; a request record's own lock nests inside the
// request-record lock and is held with no other.
class ZOT_SearchTaskManager : public ZOT_ThreadObj {
public:
    static constexpr uint32_t QUEUE_CAPACITY = 32;
    // Probe of the system's memory (ZOT_GetMemoryStatus's form): total, available, load percent.
    using MemoryProbe = std::function<int(uint64_t* total, uint64_t* available, uint32_t* loadPercent)>;

    // controller gives the report store and the batch command list; it may be null when the caller
    // sets them (SetReportManager, SetBatchCommands).
    ZOT_SearchTaskManager(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                          ZOT_SearchServices* controller);
    ~ZOT_SearchTaskManager() override;
    void Destroy() override { delete this; }

    // Starts the actions controller and the thread. 0 when already running or either cannot start.
    int Start();
    // Stops the thread and the actions controller; every command still queued is answered with 0. 1.
    int Stop();
    uint32_t ThreadFunc() override;

    // ---- Request records ----------------------------------------------------------------------------
    int GetTaskData(uint32_t ownerId, ZOT_SearchTaskData** record);
    void ReleaseTaskData(ZOT_SearchTaskData* record);
    // Releases every record of the owner (a closed connection). 1.
    int ReleaseAgentTaskData(uint32_t ownerId);

    // ---- Commands: 1 when queued; the answer comes through the record --------------------------------
    // A full queue makes the caller wait up to waitMs for room (a caller's own time-out: a request that
    // can wait is never refused only because others came at the same moment); 0 when none came.
    int SendCommand(uint32_t type, uint32_t id, ZOT_SearchTaskData* record, uint32_t waitMs = 0);
    // What is left of a time-out of timeoutMs that began at since (0 once it ran out).
    static uint32_t RemainingMs(std::chrono::steady_clock::time_point since, uint32_t timeoutMs) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - since)
                               .count();
        return spent >= timeoutMs ? 0 : timeoutMs - static_cast<uint32_t>(spent);
    }
    int StopTask(uint32_t taskId, ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_STOP, taskId, record);
    }
    int StartCommand(uint32_t commandId, ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_START, commandId, record);
    }
    int PauseTask(uint32_t taskId, ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_PAUSE, taskId, record);
    }
    int ResumeTask(uint32_t taskId, ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_RESUME, taskId, record);
    }
    int GetTaskResults(uint32_t taskId, ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_RESULTS, taskId, record);
    }
    int DeleteTask(uint32_t taskId, ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_DELETE, taskId, record);
    }
    int StopAllTasks(ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_STOP_ALL, 0xFFFFFFFF, record);
    }
    int GetTaskProcessLog(uint32_t taskId, ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_PROCESS_LOG, taskId, record);
    }
    int StartBatchCommand(uint32_t batchId, ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_START_BATCH, batchId, record);
    }
    int StopBatchCommand(uint32_t batchId, ZOT_SearchTaskData* record) {
        return SendCommand(ZOT_TASK_CMD_STOP_BATCH, batchId, record);
    }

    // Wakes the thread at once: a queued command, a search that ended, a freed slot. Any thread. 1.
    int Wake();
    // The period of the thread's clock, which drives only the periodic jobs, the memory guard and the
    // performance modes set by request threads (default 100 ms); set before Start.
    void SetClockPeriod(uint32_t ms) { m_clockPeriodMs = ms ? ms : 1; }

    // ---- Read access ----------------------------------------------------------------------------------
    int GetTotals(uint32_t* errors, uint32_t* files, uint64_t* space);
    // Runs fn(tasks) under the task list lock; the tasks must not be kept past fn.
    template <class F> auto WithTaskList(F&& fn) {
        ZOT_MutexLock lock(m_taskListLock);
        return fn(static_cast<const ZOT_List<ZOT_SearchTask*>&>(m_tasks));
    }
    // Releases of the task list lock so far (ZOT_Mutex::GetReleaseCount): what a reader copied in one
    // WithTaskList is current while this stays at the count read there plus one.
    [[nodiscard]] uint64_t GetTaskListReleases() const { return m_taskListLock.GetReleaseCount(); }
    // The task's status (ZOT_TASK_NO_ID when no task has the id).
    [[nodiscard]] uint32_t GetTaskStatus(uint32_t taskId);
    // The ids of the periodic jobs one of whose commands is searching or waiting for a search slot now:
    // the job lists show them "Running". A job's own running flag is not set for that, as it keeps the
    // job from being checked for being due. Takes the user configuration's lock, then the task list's.
    [[nodiscard]] std::unordered_set<uint32_t> GetJobsWithCommandRunning();
    [[nodiscard]] uint32_t GetStatus() const { return m_status.load(); }
    void SetStatus(uint32_t status) { m_status.store(status); }
    [[nodiscard]] uint32_t GetCommandsProcessed() const { return m_commandsProcessed.load(); }
    [[nodiscard]] uint32_t GetPendingTasks() const { return m_pendingTasks.load(); }
    [[nodiscard]] uint32_t GetRunningTasks() const { return m_runningTasks.load(); }
    [[nodiscard]] uint32_t GetCompletedTasks() const { return m_completedTasks.load(); }
    [[nodiscard]] uint32_t GetFailedTasks() const { return m_failedTasks.load(); }
    [[nodiscard]] uint32_t GetTaskCount();
    [[nodiscard]] uint32_t GetRequestRecordCount();
    [[nodiscard]] uint32_t GetQueuedCommands() { return m_queue.Count(); }
    [[nodiscard]] ZOT_SearchActionsCtrl* GetActionsCtrl() { return &m_actions; }
    // 1 when the batch command with the id runs (process status 11). Takes the batch list's lock: an
    // agent that refuses to start, change or delete a running batch holds that lock from this check to
    // its change, so the thread never keeps a batch task that was freed.
    [[nodiscard]] int IsBatchRunning(uint32_t batchId);
    // Batch tasks submitted and not started / started and not retired (under the batch list's lock).
    [[nodiscard]] uint32_t GetPendingBatchTasks();
    [[nodiscard]] uint32_t GetActiveBatchTasks();

    // ---- Set before Start ------------------------------------------------------------------------------
    void SetEngineFactory(ZOT_SearchTaskEngineFactory factory) { m_engineFactory = std::move(factory); }
    void SetMemoryProbe(MemoryProbe probe) { m_memoryProbe = std::move(probe); }
    void SetReportManager(ZOT_SearchReportManager* reports) { m_reports = reports; }
    void SetBatchCommands(ZOT_BatchCommandList* list, ZOT_Mutex* lock) {
        m_batchCommands = list;
        m_batchLock = lock;
    }

    // ---- The thread's operations (public for the thread's helpers; not for request threads) ----------
    // startedBy: the client connection that asks (ZOT_TASK_NO_ID: none, a job or a batch). A previous
    // run that another connection started and that connection still lasts is kept listed (no longer its
    // command's last task) instead of deleted; a connection keeps at most one such run per command.
    // why (optional) gets the reason of a start that failed, as the task's errors list it.
    int DoStartTask(uint32_t commandId, uint32_t startMode, uint32_t debugLevel, uint32_t* taskId,
                    uint32_t startedBy = ZOT_TASK_NO_ID, std::string* why = nullptr);
    // The status of the command's run when it goes on (running, paused or pending); 0 when it has none.
    uint32_t GetActiveRunStatus(uint32_t commandId);
    int StartTask(ZOT_SearchTask* task, std::string* why = nullptr);
    // A task whose search did not start: failed, with the engine's reason (when it gives one) among its
    // errors, where clients and web pages read them; the reason.
    std::string FailStart(ZOT_SearchTask* task);
    int ContinueTask(ZOT_SearchTask* task);
    int StartNextPendingTask();
    int DoPauseTask(uint32_t taskId);
    int DoResumeTask(uint32_t taskId);
    int DoStopTask(uint32_t taskId, int forced);
    int DoStopAllTasks();
    int DoDeleteTask(uint32_t taskId);
    int CheckActiveTasks();
    int FinishTask(ZOT_SearchTask* task, int forced);
    // Logs a report that could not be stored and lists it among the task's errors; the task's end
    // status (failed).
    uint32_t ReportNotStored(ZOT_SearchTaskEngine* engine, uint32_t error);
    // A mail that failed (an e-mail action, or the command's "send report" mail), named by which it was
    // (an action's keyword) and its address: logged, listed among the task's errors (engine may be null
    // when the task is gone) and counted in the total errors.
    void ReportMailFailed(ZOT_SearchTaskEngine* engine, const char* commandName, const char* which,
                          const char* address, const char* why);
    // A failed action of another kind, with what it was (its keyword, then why): the same.
    void ReportActionFailed(ZOT_SearchTaskEngine* engine, const char* commandName, const char* what,
                            uint32_t actionType, const std::string& why);
    // The actions controller's end hook: an action of a task's run has ended; a failed one is that
    // task's error. Any thread.
    void ActionEnded(const ZOT_SearchActionResult& result, int ok);
    // A failed post-search action of task (null when the task is gone): logged with its reason, listed
    // among the task's errors and counted in the total errors. Under the task list lock.
    void ActionFailed(ZOT_SearchTask* task, const ZOT_SearchActionResult& result);
    int DoGetResults(uint32_t taskId, ZOT_SearchTaskData* record);
    int DoGetReport(uint32_t taskId, ZOT_SearchTaskData* record);
    int DoGetProcessLog(uint32_t taskId, ZOT_SearchTaskData* record);
    // The task's object written by `write` into the record's output, with the messages of `caller`.
    // needsCompleted: the task must have completed; otherwise it must only have ended.
    int WriteTaskOutput(uint32_t taskId, ZOT_SearchTaskData* record, const char* caller, int needsCompleted,
                        const char* objectName,
                        const std::function<int(ZOT_SearchTask*, ZOT_ConfigObj*)>& write);
    // One memory check: stops (and cancels) every task when available memory is below the minimum.
    int CheckMemory();
    // Batch commands (ZOT_SearchTaskManagerBatch.cpp); each takes the batch list's lock.
    int DoStartBatchCommand(uint32_t batchId, ZOT_SearchTaskData* record);
    int DoStopBatchCommand(uint32_t batchId, ZOT_SearchTaskData* record);
    int ManageActiveTasks();
    int ManagePendingTasks();
    // Stops every running batch command (stop all, the memory guard). 1.
    int StopAllBatchCommands();
    // What an earlier process left of its batch runs: the temporary copies in the command list are
    // removed, a batch still marked running without a task here is marked canceled, and a batch whose run
    // a killed process left (its run journal) gets that run back, marked failed: the tasks that ended keep
    // their status and report, the others are failed tasks that say why; that failed run stays in the
    // journal, so that later starts show it too, until the batch runs again. Start calls it.
    int RecoverBatchCommands();

    // ---- Periodic jobs (ZOT_SearchTaskManagerJobs.cpp) ------------------------------------------------
    // Starts the jobs that are due; the job list is read under the user configuration's lock, the
    // commands start without it. 1.
    int CheckPeriodicJobs();
    // Saves the user configuration after the server changed a job's run-time state (logged when it fails).
    void SaveJobState();
    // Starts the commands of a job taken from the list (a copy: the listed job may change meanwhile). 1
    // when every command was started or queued.
    int StartPeriodicJob(const ZOT_PeriodicJob& job);
    // The clock of the job schedules, in seconds since 1970 UTC; set before Start. Empty: the real one.
    void SetJobClock(std::function<int64_t()> clock) { m_jobClock = std::move(clock); }

private:
    int RunCommand(const tagZOT_SEARCH_TASK_CMD& command);
    // Deletes the kept runs (see DoStartTask) of the connections that closed, and of a connection's own
    // earlier run of commandId when it starts that command again (connection not NO_ID). Manager thread.
    void DropKeptRuns(uint32_t connectionId = ZOT_TASK_NO_ID, uint32_t commandId = ZOT_TASK_NO_ID);
    // Waits up to timeoutMs for a wake-up and consumes it.
    // Takes the oldest queued command (0 when none) and tells the senders waiting for room.
    int TakeCommand(tagZOT_SEARCH_TASK_CMD** command);
    void WaitForWake(uint32_t timeoutMs);
    // Starts pending tasks while running slots are free. 1.
    int StartPendingTasks();
    // Frees the released records that no queued command refers to.
    void SweepRecords();
    // Answers a command (result, then event) and drops its queue reference.
    static void Answer(ZOT_SearchTaskData* record, int result);
    ZOT_SearchTask* FindTask(uint32_t taskId);
    // Raises the next task id above every last task id the commands hold (Start).
    void ContinueTaskIds();
    // Queues again the database exports that a stop or a crash cut short (Start): each report its mark
    // names is exported unless the database holds it already; a mark whose report was never stored is
    // dropped. What cannot be done is logged and counted among the errors.
    void ResumePendingExports();
    // The pending exports' file in the state folder (none without one).
    void SetPendingExportsPath();
    // Pending or idle task that will not start: canceled, counted as completed.
    void CancelTask(ZOT_SearchTask* task);
    void CancelPendingTasks();
    void SetTaskStatus(ZOT_SearchTask* task, uint32_t status);
    void DecrementRunning();
    void DecrementPending();
    ZOT_Mutex& BatchLock() { return m_batchLock ? *m_batchLock : m_ownBatchLock; }
    int StartPendingBatchTask(ZOT_BatchTask* batchTask);
    void RetireBatchTask(ZOT_BatchTask* batchTask, bool error);
    // Keeps the run journal in step with the batch: its run while it runs, nothing once it has ended.
    void JournalBatchRun(ZOT_BatchCommand* batch);
    // The run journal's file in the state folder (none without one).
    void SetBatchRunsPath();
    void DeleteBatchCopy(ZOT_BatchTask* batchTask);

    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_SearchServices* m_controller;
    ZOT_SearchReportManager* m_reports = nullptr;
    ZOT_BatchCommandList* m_batchCommands = nullptr;
    ZOT_Mutex* m_batchLock = nullptr;
    ZOT_Mutex m_ownBatchLock; // when no batch list lock is given
    // Pointers into the batch commands' task lists (not owned), under the batch list's lock.
    ZOT_List<ZOT_BatchTask*> m_pendingBatchTasks;
    ZOT_List<ZOT_BatchTask*> m_activeBatchTasks;
    uint32_t m_nextBatchTaskId = 0;
    ZOT_BatchRunJournal m_batchRuns; // under the batch list's lock
    std::atomic<uint32_t> m_status{10};
    std::atomic<uint32_t> m_commandsProcessed{0};
    std::atomic<uint32_t> m_pendingTasks{0};
    std::atomic<uint32_t> m_runningTasks{0};
    std::atomic<uint32_t> m_completedTasks{0};
    std::atomic<uint32_t> m_failedTasks{0};
    std::atomic<uint32_t> m_totalErrors{0};
    std::atomic<uint32_t> m_totalFiles{0};
    std::atomic<uint64_t> m_totalSpace{0};
    ZOT_FastDataQueue<tagZOT_SEARCH_TASK_CMD*> m_queue{QUEUE_CAPACITY};
    // Held while a command is queued and while Stop closes the queue, so that no command lands in a
    // queue nobody drains.
    ZOT_Mutex m_sendLock;
    bool m_accepting = false; // under m_sendLock
    // Senders waiting for room: every command taken off the queue counts and wakes them.
    std::mutex m_roomLock;
    std::condition_variable m_roomCond;
    uint64_t m_taken = 0; // under m_roomLock
    ZOT_Mutex m_taskListLock;
    ZOT_List<ZOT_SearchTask*> m_tasks;
    ZOT_Mutex m_recordLock;
    ZOT_List<ZOT_SearchTaskData*> m_records;
    std::vector<uint32_t> m_closedConnections; // under m_recordLock; their kept runs go (DropKeptRuns)
    // Before the actions controller, whose worker uses it until the controller is gone.
    ZOT_PendingExports m_pendingExports;
    ZOT_SearchActionsCtrl m_actions;
    ZOT_SearchTaskEngineFactory m_engineFactory;
    MemoryProbe m_memoryProbe;
    uint32_t m_cycle = 0; // clock ticks
    uint32_t m_clockPeriodMs = 100;
    std::mutex m_wakeLock;
    std::condition_variable m_wakeCond;
    bool m_woken = false; // under m_wakeLock
    std::function<int64_t()> m_jobClock;
};
