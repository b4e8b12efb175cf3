/*
 * Hands out task numbers from one atomic counter shared by the workers and the thread that calls
 * Run. Run stores the task and its count before it starts a worker, takes tasks itself alongside
 * them, and joins them before it sums up their statuses.
 */
#include "libqel/fileops/ZOT_FileProcessor.h"

#include "libkor/log/ZOT_Report.h"

int ZOT_FileProcessor::Run(uint32_t workerCount, uint32_t taskCount, Task task) {
    Wait();
    m_workers.clear();
    m_task = std::move(task);
    m_taskCount = taskCount;
    m_next.store(0);
    if (workerCount == 0) workerCount = 1;
    if (workerCount > taskCount) workerCount = taskCount ? taskCount : 1;
    for (uint32_t i = 0; i < workerCount; ++i) {
        auto worker = std::make_unique<ZOT_FileProcWorker>(this);
        worker->SetProcessStatus(ZOT_THREAD_RUNNING);
        if (!worker->Lock()) {
            // Whatever the started workers do not take, this thread does.
            worker->SetProcessStatus(ZOT_THREAD_IDLE);
            break;
        }
        m_workers.push_back(std::move(worker));
    }
    int ok = 1;
    uint32_t t = 0;
    while (NextTask(&t))
        if (!RunTask(t)) ok = 0;
    // A worker stores its final status as it ends, so the join must come before the statuses are
    // read.
    Wait();
    return ok && GetWorkersStatus() == 1 ? 1 : 0;
}

void ZOT_FileProcessor::Wait() {
    for (auto& worker : m_workers)
        while (worker->Wait(100) == 15) {
        }
}

bool ZOT_FileProcessor::NextTask(uint32_t* task) {
    // With 3 tasks the callers draw 0, 1 and 2; later draws get 3 or more and are refused.
    uint32_t n = m_next.fetch_add(1);
    if (n >= m_taskCount) return false;
    *task = n;
    return true;
}

uint32_t ZOT_FileProcessor::GetWorkersStatus() const {
    uint32_t failed = 0, completed = 0, idle = 0, running = 0;
    for (const auto& worker : m_workers) {
        uint32_t status = worker->GetProcessStatus();
        switch (status) {
        case 0: ++failed; break;
        case 1: ++completed; break;
        case ZOT_THREAD_IDLE: ++idle; break;
        case ZOT_THREAD_RUNNING: ++running; break;
        default:
            ZOT_REPORT(5, "Invalid ZOT_FileProcessor process status - %ld", static_cast<long>(status));
            return 0xFFFFFFFF;
        }
    }
    size_t n = m_workers.size();
    if (failed) return 0;
    // With no workers this is 0 == 0, so Run can succeed on its own tasks alone.
    if (completed == n) return 1;
    if (idle == n) return 10;
    if (running == n) return 11;
    return 0xFFFFFFFF;
}
