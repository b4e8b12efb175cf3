#include "libqel/spacemon/ZOT_SpaceMonInputWorker.h"

#include "libqel/spacemon/ZOT_SpaceMonCtrl.h"

uint32_t ZOT_SpaceMonInputWorker::ThreadFunc() {
    SetProcessStatus(ZOT_THREAD_RUNNING);
    while (GetStopEvent()->Wait(0) != ZOT_WAIT_OBTAINED) {
        tagZOT_SPACE_MONITOR* record = nullptr;
        if (!m_ctrl->GetInputQueue()->PopItem(100, &record) || !record) continue;
        m_ctrl->DoInputTask(record);
        // Handed back to the monitor thread; dropped when the queue refuses it (the monitor is
        // sampled again on a later round).
        if (!m_ctrl->GetOutputQueue()->PushItem(record)) m_ctrl->DropRecord(record);
    }
    SetProcessStatus(ZOT_THREAD_IDLE);
    return 1;
}
