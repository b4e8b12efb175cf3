// ZOT_NetEnumRun: what one enumeration run's workers share with its manager — the task queue, the stop
// event, the backend and the manager itself while it still takes their results. A worker that does not
// end when stopped (a host that stopped answering) is left to end on its own: it keeps the run alive,
// finds the manager gone and drops what it found.
#pragma once

#include "libkor/containers/ZOT_DataQueue.h"
#include "libkor/threads/ZOT_Event.h"
#include "libqel/network/ZOT_NetEnumTask.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class ZOT_NetEnumBackend;
class ZOT_NetEnumManager;

class ZOT_NetEnumRun {
public:
    // backend: borrowed; it must outlive every worker, also those left running after a stop.
    ZOT_NetEnumRun(ZOT_NetEnumManager* manager, ZOT_NetEnumBackend* backend)
        : m_backend(backend), m_manager(manager) {}
    ~ZOT_NetEnumRun() { DrainTasks(); }
    ZOT_NetEnumRun(const ZOT_NetEnumRun&) = delete;
    ZOT_NetEnumRun& operator=(const ZOT_NetEnumRun&) = delete;

    [[nodiscard]] ZOT_NetEnumBackend* GetBackend() const { return m_backend; }
    [[nodiscard]] ZOT_Event* GetStopEvent() { return &m_stop; }
    [[nodiscard]] bool IsStopped() { return m_stop.Wait(0) == ZOT_WAIT_OBTAINED; }

    // Queued tasks are owned by the queue until popped; a task counts as pending from its push until
    // its worker is done with it.
    // A null task only wakes a worker: it is not pending.
    void PushTask(ZOT_NetEnumTask* task) {
        if (!task) {
            m_tasks.PushItem(nullptr);
            return;
        }
        ++m_pending;
        if (!m_tasks.PushItem(task)) {
            --m_pending;
            delete task;
        }
    }
    int PopTask(uint32_t timeoutMs, ZOT_NetEnumTask** task) { return m_tasks.PopItem(timeoutMs, task); }
    // 1 when this was the last pending task.
    int TaskEnded() { return --m_pending == 0 ? 1 : 0; }
    [[nodiscard]] bool IsWorkDone() const { return m_pending.load() == 0; }
    void DrainTasks() {
        ZOT_NetEnumTask* task = nullptr;
        while (m_tasks.PopItem(0, &task))
            delete task;
    }

    // Runs fn(manager) under the run's lock while the manager still takes results; false (fn not run)
    // once it dropped the run. fn must not block: Drop waits for it.
    template <class F> bool WithManager(F&& fn) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_manager) return false;
        fn(*m_manager);
        return true;
    }
    // The manager takes nothing more from this run's workers (after it returns, none touches it).
    void Drop() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_manager = nullptr;
    }

private:
    ZOT_NetEnumBackend* m_backend;
    ZOT_Event m_stop{1, 0};
    ZOT_DataQueue<ZOT_NetEnumTask*> m_tasks;
    std::atomic<uint32_t> m_pending{0};
    std::mutex m_lock; // guards m_manager, held while a worker hands results to it
    ZOT_NetEnumManager* m_manager;
};
