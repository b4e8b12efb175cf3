// ZOT_Semaphore: creation and release of the platform semaphore.
#include "libkor/threads/ZOT_Semaphore.h"

#include "libkor/log/ZOT_Report.h"

ZOT_Semaphore::ZOT_Semaphore(uint32_t initialCount, uint32_t maxCount)
    : ZOT_Semaphore(ZOT_CreateSemaphore(initialCount, maxCount)) {}

// Both constructors end here, so a failed creation and a null argument get the same log and
// invalid mark.
ZOT_Semaphore::ZOT_Semaphore(ZOT_VirtualSemaphore* platform) : m_platform(platform) {
    if (!m_platform) {
        ZOT_REPORT(5, "Cannot create ZOT_VirtualSemaphore");
        SetValid(0);
    }
}

ZOT_Semaphore::~ZOT_Semaphore() {
    // Destroy lets the platform object choose how it is freed.
    if (m_platform) m_platform->Destroy();
}
