// ZOT_SearchTask: one run of one search command on the server — its id, status, stored report and the
// engine that searches.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "trovsrs/tasks/ZOT_SearchTaskEngine.h"

#include <atomic>
#include <cstdint>
#include <memory>

class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchConfigUser;

// Task status codes. A finished task keeps the engine's end status.
enum : uint32_t {
    ZOT_TASK_FAILED = 0,
    ZOT_TASK_COMPLETED = 1,
    ZOT_TASK_IDLE = 10,
    ZOT_TASK_RUNNING = 11,
    ZOT_TASK_PAUSED = 12,
    ZOT_TASK_PENDING = 14,
    ZOT_TASK_CANCELED = 17,
    ZOT_TASK_COMPLETED_ERRORS = 22,
    ZOT_TASK_COMPLETED_OTHER = 23,
    ZOT_TASK_ABORTED = 24,
};

inline constexpr uint32_t ZOT_TASK_NO_ID = 0xFFFFFFFF;

// Only the task manager's thread changes a task; request threads read its id, status and report id
// (atomic words) under the task list lock.
class ZOT_SearchTask : public ZOT_Object {
public:
    // Not valid when the factory gives no engine.
    ZOT_SearchTask(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                   const ZOT_SearchTaskEngineFactory& factory);
    // Stops a search that still runs (forced).
    ~ZOT_SearchTask() override;
    ZOT_SearchTask(const ZOT_SearchTask&) = delete;
    ZOT_SearchTask& operator=(const ZOT_SearchTask&) = delete;
    void Destroy() override { delete this; }

    // "Failed", "Completed", "Idle", "Running", "Paused", "Pending", "Canceled"; "INV" for others.
    static const char* GetStatusName(uint32_t status);
    // Active tasks (idle, running, paused, pending) have not finished.
    static bool IsActiveStatus(uint32_t status);
    // End statuses that count as completed (the others count as failed).
    static bool IsCompletedStatus(uint32_t status);
    // End statuses whose results and report are served: the search went through its inputs, with or
    // without errors on some of them.
    static bool IsServedStatus(uint32_t status);

    [[nodiscard]] uint32_t GetTaskId() const { return m_taskId.load(); }
    void SetTaskId(uint32_t id) { m_taskId.store(id); }
    [[nodiscard]] uint32_t GetStatus() const { return m_status.load(); }
    void SetStatus(uint32_t status) { m_status.store(status); }
    [[nodiscard]] uint32_t GetReportId() const { return m_reportId.load(); }
    void SetReportId(uint32_t id) { m_reportId.store(id); }
    // The results its run found (set when it ends).
    [[nodiscard]] uint32_t GetResultCount() const { return m_resultCount.load(); }
    void SetResultCount(uint32_t count) { m_resultCount.store(count); }
    // The client connection that started it (ZOT_TASK_NO_ID: the server itself, a job or a batch): while
    // that connection lasts, the run stays listed when another client starts its command again, so
    // that the client that started it can still read its outcome.
    [[nodiscard]] uint32_t GetStartedBy() const { return m_startedBy.load(); }
    void SetStartedBy(uint32_t connectionId) { m_startedBy.store(connectionId); }
    [[nodiscard]] ZOT_SearchTaskEngine* GetEngine() { return m_engine.get(); }
    // The performance mode of its search. Any thread may set and read it (under the task list lock, so
    // the task stays alive); the manager's thread hands a change to the engine (ApplyPerfMode).
    [[nodiscard]] uint32_t GetPerfMode() const { return m_perfMode.load(); }
    void SetPerfMode(uint32_t mode) { m_perfMode.store(mode); }
    // The manager's thread: gives the engine the mode last set, when it changed. 1 when it did.
    int ApplyPerfMode();

    // Post-search actions of this run not yet ended. The actions worker lowers the count as each one
    // ends, which may be before the manager's thread adds what it queued: the count is exact from the
    // moment the run's end status is set.
    void AddPendingActions(int32_t count) { m_pendingActions.fetch_add(count); }
    [[nodiscard]] bool HasPendingActions() const { return m_pendingActions.load() > 0; }
    // A post-search action of this run failed: a completed run becomes completed with errors, now or
    // when its end status is set. Under the task list lock.
    void NoteActionFailed();
    [[nodiscard]] bool HasFailedAction() const { return m_actionFailed.load(); }
    // The status clients are told: a run is not over while its post-search actions still go on.
    [[nodiscard]] uint32_t GetClientStatus() const;

private:
    std::atomic<uint32_t> m_taskId{ZOT_TASK_NO_ID};
    std::atomic<uint32_t> m_status{ZOT_TASK_IDLE};
    std::atomic<uint32_t> m_reportId{ZOT_TASK_NO_ID};
    std::atomic<uint32_t> m_resultCount{0};
    std::atomic<uint32_t> m_startedBy{ZOT_TASK_NO_ID};
    std::atomic<uint32_t> m_perfMode{0};
    std::atomic<int32_t> m_pendingActions{0};
    std::atomic<bool> m_actionFailed{false};
    uint32_t m_appliedPerfMode = 0; // the manager's thread only
    std::unique_ptr<ZOT_SearchTaskEngine> m_engine;
};
