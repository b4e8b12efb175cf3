/*
 * Runs queued monitor actions one at a time through the controller until the stop event is set.
 */
#include "libqel/spacemon/ZOT_SpaceMonOutputWorker.h"

#include "libqel/spacemon/ZOT_SpaceMonCtrl.h"

#include <memory>

uint32_t ZOT_SpaceMonOutputWorker::ThreadFunc() {
    SetProcessStatus(ZOT_THREAD_RUNNING);
    while (GetStopEvent()->Wait(0) != ZOT_WAIT_OBTAINED) {
        ZOT_SpaceMonOutputTask* task = nullptr;
        if (!m_ctrl->GetOutputTaskQueue()->PopItem(100, &task) || !task) continue;
        // The popped task is this loop's to delete, once DoOutputTask returns or throws.
        std::unique_ptr<ZOT_SpaceMonOutputTask> owned(task);
        m_ctrl->DoOutputTask(owned.get());
    }
    SetProcessStatus(ZOT_THREAD_IDLE);
    return 1;
}
