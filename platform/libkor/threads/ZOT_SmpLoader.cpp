#include "libkor/threads/ZOT_SmpLoader.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libkor/threads/ZOT_ThreadObj.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <new>
#include <thread>

namespace {

// Longest single wait, so a stop is noticed by a waiting AddTask within 100 ms.
constexpr uint32_t kWaitStepMs = 100;
// A worker with a result and a full output queue looks again at least this often.
constexpr uint32_t kHandBackStepMs = 100;

void DropAll(ZOT_FastDataQueue<tagZOT_SMP_TASK*>* queue) {
    if (!queue) return;
    tagZOT_SMP_TASK* task = nullptr;
    while (queue->PopItem(0, &task))
        delete task;
}

uint32_t DefaultWorkerCount() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

} // namespace

ZOT_SmpLoader::ZOT_SmpLoader() : m_processStatus(ZOT_THREAD_IDLE), m_workerCount(DefaultWorkerCount()) {
    if (!m_mutex.IsValid() || !m_resultTaken.IsValid()) SetValid(0);
}

ZOT_SmpLoader::~ZOT_SmpLoader() {
    StopProcess();
}

int ZOT_SmpLoader::StartProcess(ZOT_SmpTaskCallback callback, void* context) {
    ZOT_MutexLock lock(m_mutex);
    if (!lock.IsLocked()) return 0;
    if (m_processStatus.load() == ZOT_THREAD_RUNNING) {
        ZOT_REPORT(5, "ZOT_SmpLoader::StartProcess: the pool is already running.");
        return 0;
    }
    if (!callback) {
        ZOT_REPORT(5, "ZOT_SmpLoader::StartProcess: no task callback.");
        return 0;
    }
    if (m_workerCount == 0 || m_workerCount > kMaxWorkers) {
        ZOT_REPORT(5, "ZOT_SmpLoader::StartProcess: unsupported worker count - %" PRIu32, m_workerCount);
        return 0;
    }
    if (m_taskQueueLength == 0 || m_taskQueueLength > kMaxQueueLength) {
        ZOT_REPORT(5, "ZOT_SmpLoader::StartProcess: unsupported task queue length - %" PRIu32,
                   m_taskQueueLength);
        return 0;
    }
    DropQueuedTasks();
    m_inputQueue.reset(new (std::nothrow) ZOT_FastDataQueue<tagZOT_SMP_TASK*>(m_taskQueueLength));
    m_outputQueue.reset(new (std::nothrow) ZOT_FastDataQueue<tagZOT_SMP_TASK*>(m_taskQueueLength));
    m_room.reset(new (std::nothrow) ZOT_Semaphore(m_taskQueueLength, m_taskQueueLength));
    if (!m_inputQueue || !m_inputQueue->IsValid() || !m_outputQueue || !m_outputQueue->IsValid() || !m_room ||
        !m_room->IsValid()) {
        ZOT_REPORT(5, "ZOT_SmpLoader::StartProcess: cannot create the task queue (%" PRIu32 " tasks).",
                   m_taskQueueLength);
        m_inputQueue.reset();
        m_outputQueue.reset();
        m_room.reset();
        return 0;
    }
    m_callback = callback;
    m_context = context;
    m_submittedTasks.store(0);
    m_completedTasks.store(0);
    for (uint32_t i = 0; i < m_workerCount; ++i) {
        std::unique_ptr<ZOT_SmpWorker> owned(new (std::nothrow) ZOT_SmpWorker(this, i));
        ZOT_SmpWorker* worker = owned.get();
        uint32_t error = 0;
        if (!worker || !worker->IsValid() || !AddWorker(std::move(owned))) {
            ZOT_REPORT(5, "ZOT_SmpLoader::StartProcess: cannot create worker %" PRIu32 ".", i);
            StopWorkers();
            return 0;
        }
        if (!worker->Lock(&error)) {
            ZOT_REPORT(5,
                       "ZOT_SmpLoader::StartProcess: cannot start worker %" PRIu32 ": %s (ERR:%" PRIu32 ").",
                       i, ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
            StopWorkers();
            return 0;
        }
    }
    m_processStatus.store(ZOT_THREAD_RUNNING);
    return 1;
}

int ZOT_SmpLoader::StopProcess() {
    ZOT_MutexLock lock(m_mutex);
    m_processStatus.store(ZOT_THREAD_IDLE);
    StopWorkers();
    DropQueuedTasks();
    return 1;
}

void ZOT_SmpLoader::StopWorkers() {
    // Signal every worker first, so they wind down together rather than one after another.
    for (const auto& worker : m_workers)
        worker->GetStopEvent()->Set();
    m_workers.clear(); // each worker stops and joins as it goes
}

int ZOT_SmpLoader::AddWorker(std::unique_ptr<ZOT_SmpWorker> worker) {
    try {
        m_workers.push_back(std::move(worker));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void ZOT_SmpLoader::DropQueuedTasks() {
    DropAll(m_inputQueue.get());
    DropAll(m_outputQueue.get());
}

int ZOT_SmpLoader::AddTask(void* data, uint32_t waitMs, uint32_t* outError) {
    uint32_t ignored = 0;
    uint32_t& error = outError ? *outError : ignored;
    error = 0;
    if (m_processStatus.load() != ZOT_THREAD_RUNNING) return 0;
    // Room in the queue: waited for in steps, so that a stop ends the wait early.
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        uint32_t step = kWaitStepMs;
        if (waitMs != ZOT_INFINITE) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
            uint64_t left = elapsed >= waitMs ? 0 : waitMs - static_cast<uint64_t>(elapsed);
            step = static_cast<uint32_t>(std::min<uint64_t>(left, kWaitStepMs));
        }
        uint32_t result = m_room->Wait(step);
        if (result == ZOT_WAIT_OBTAINED) break;
        if (result != ZOT_WAIT_TIMEOUT || m_processStatus.load() != ZOT_THREAD_RUNNING) return 0;
        if (step < kWaitStepMs && waitMs != ZOT_INFINITE) {
            error = ZOT_WAIT_TIMEOUT;
            return 0;
        }
    }
    auto* task = new (std::nothrow) tagZOT_SMP_TASK;
    if (!task) {
        m_room->Release();
        ZOT_REPORT(5, "ZOT_SmpLoader::AddTask: Cannot alloc %" PRIu32 " bytes of memory",
                   static_cast<uint32_t>(sizeof(tagZOT_SMP_TASK)));
        return 0;
    }
    task->data = data;
    task->result = 0;
    // Counted before it is queued, so completed tasks never run ahead of submitted ones.
    task->taskId = m_submittedTasks.fetch_add(1);
    if (!m_inputQueue->PushItem(task)) {
        m_submittedTasks.fetch_sub(1);
        m_room->Release();
        delete task;
        return 0;
    }
    return 1;
}

int ZOT_SmpLoader::TakeResult(uint32_t waitMs, tagZOT_SMP_TASK** task) {
    if (!task || !m_outputQueue || !m_outputQueue->PopItem(waitMs, task)) return 0;
    m_resultTaken.Set();
    return 1;
}

int ZOT_SmpLoader::DoTask(uint32_t waitMs, ZOT_Event* stop) {
    tagZOT_SMP_TASK* task = nullptr;
    if (!m_inputQueue->PopItem(waitMs, &task)) return 0;
    m_room->Release();
    try {
        task->result = m_callback(task, m_context);
    } catch (...) {
        // An exception must not end the worker thread (and the process): the task fails.
        ZOT_REPORT(5, "ZOT_SmpLoader::DoTask: task %" PRIu32 " failed with an exception.", task->taskId);
        task->result = 0;
    }
    // Counted before the hand-back, so whoever took a result also sees it counted; a caller that saw
    // completed reach submitted takes the last results with a wait.
    m_completedTasks.fetch_add(1);
    while (!m_outputQueue->PushItem(task)) {
        if (!stop || stop->Wait(0) == ZOT_WAIT_OBTAINED) {
            delete task; // the pool stops: nobody takes results any more
            break;
        }
        m_resultTaken.Wait(kHandBackStepMs);
    }
    return 1;
}
