// ZOT_SmpLoader: worker pool that runs a caller's callback on many tasks in parallel threads.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_FastDataQueue.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_Semaphore.h"
#include "libkor/threads/ZOT_SmpTask.h"
#include "libkor/threads/ZOT_SmpWorker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Use: set the worker count (and the queue length), StartProcess, feed with AddTask, take one result
// per submitted task from the output queue, destroy. AddTask may be called from any thread; the
// counters are atomic and may be read from any thread. StartProcess, StopProcess and destruction
// belong to the owning thread. Not copied.
//
// Results: every task whose callback returned is handed back through the output queue, with the
// callback's answer in its result, in the order the callbacks ended (with one worker, the order of
// submission). The output queue holds as many records as the input queue; while it is full the
// workers wait, so a feeder takes the results that are there before each AddTask (or another thread
// takes them). Results are taken with TakeResult, which wakes a waiting worker at once (one popped
// from GetOutputQueue directly is noticed within 100 ms); a record taken belongs to the taker, who
// deletes it.
class ZOT_SmpLoader : public ZOT_Object {
public:
    ZOT_SmpLoader();
    // Stops and joins the workers; tasks still queued are dropped without running.
    ~ZOT_SmpLoader() override;
    ZOT_SmpLoader(const ZOT_SmpLoader&) = delete;
    ZOT_SmpLoader& operator=(const ZOT_SmpLoader&) = delete;

    // Starts the worker threads on a fresh input queue; the counters start from 0. 0 (logged) when
    // the pool already runs, without a callback, with a worker count of 0 or above kMaxWorkers, or
    // when a queue or a thread cannot be made.
    int StartProcess(ZOT_SmpTaskCallback callback, void* context);
    // Stops and joins the workers. Tasks not yet taken by a worker are dropped and never complete;
    // results not yet taken are dropped too. 1.
    int StopProcess();

    // Queues a task for the workers, waiting up to waitMs (ZOT_INFINITE: no limit) for room in the
    // input queue. 1 when queued; 0 with error 15 when the queue stayed full for the wait; 0 with
    // error 0 when the task cannot be queued (the pool does not run, or memory ran out).
    int AddTask(void* data, uint32_t waitMs, uint32_t* outError);

    // Worker step: takes one task (waiting up to waitMs), runs the callback on it and hands the record
    // to the output queue, waiting for room there until stop is set (then the record is dropped). 1
    // when a task ran, 0 when none came.
    int DoTask(uint32_t waitMs, ZOT_Event* stop);

    // Null until the first start.
    [[nodiscard]] ZOT_FastDataQueue<tagZOT_SMP_TASK*>* GetInputQueue() const { return m_inputQueue.get(); }
    // Takes the oldest finished task, waiting up to waitMs for one: 1 and the record (the caller's to
    // delete), 0 when none came or the pool never started.
    int TakeResult(uint32_t waitMs, tagZOT_SMP_TASK** task);
    // Finished tasks, oldest first (see above); null until the first start.
    [[nodiscard]] ZOT_FastDataQueue<tagZOT_SMP_TASK*>* GetOutputQueue() const { return m_outputQueue.get(); }

    // 11 while the pool runs, 10 otherwise.
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) { m_processStatus.store(status); }
    // Threads started by the next StartProcess (default: the processor count, at most 8).
    [[nodiscard]] uint32_t GetWorkerCount() const { return m_workerCount; }
    void SetWorkerCount(uint32_t count) { m_workerCount = count; }
    [[nodiscard]] uint32_t GetSubmittedTasks() const { return m_submittedTasks.load(); }
    void SetSubmittedTasks(uint32_t count) { m_submittedTasks.store(count); }
    // Tasks whose callback returned, successful or not.
    [[nodiscard]] uint32_t GetCompletedTasks() const { return m_completedTasks.load(); }
    void SetCompletedTasks(uint32_t count) { m_completedTasks.store(count); }
    // Capacity of the input and output queues made by the next StartProcess (default 1024).
    [[nodiscard]] uint32_t GetTaskQueueLength() const { return m_taskQueueLength; }
    void SetTaskQueueLength(uint32_t length) { m_taskQueueLength = length; }

    static constexpr uint32_t kMaxWorkers = 256;
    static constexpr uint32_t kMaxQueueLength = 1u << 20;

private:
    void StopWorkers();
    // 1 when the worker joined the owned list; 0 (the worker is destroyed) when memory ran out.
    int AddWorker(std::unique_ptr<ZOT_SmpWorker> worker);
    void DropQueuedTasks();

    std::vector<std::unique_ptr<ZOT_SmpWorker>> m_workers;
    std::unique_ptr<ZOT_FastDataQueue<tagZOT_SMP_TASK*>> m_inputQueue;
    std::unique_ptr<ZOT_FastDataQueue<tagZOT_SMP_TASK*>> m_outputQueue;
    std::unique_ptr<ZOT_Semaphore> m_room; // free places in the input queue
    ZOT_Event m_resultTaken{0, 0};         // auto-reset: a place in the output queue came free
    ZOT_Mutex m_mutex;                     // guards start and stop
    std::atomic<uint32_t> m_processStatus;
    uint32_t m_workerCount;
    std::atomic<uint32_t> m_submittedTasks{0};
    std::atomic<uint32_t> m_completedTasks{0};
    uint32_t m_taskQueueLength = 1024;
    ZOT_SmpTaskCallback m_callback = nullptr;
    void* m_context = nullptr;
};
