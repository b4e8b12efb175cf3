#include "libqel/network/ZOT_NetEnumWorker.h"

#include "libqel/network/ZOT_NetEnumManager.h"

uint32_t ZOT_NetEnumWorker::ThreadFunc() {
    // Poll in 100 ms steps so a stop request is seen in time; end once the manager has no work left.
    while (!IsStopRequested()) {
        ZOT_NetEnumTask* task = nullptr;
        if (!m_manager->PopTask(100, &task)) {
            if (m_manager->IsWorkDone()) break;
            continue;
        }
        m_manager->DoTask(task, GetStopEvent());
        delete task;
    }
    return 0;
}
