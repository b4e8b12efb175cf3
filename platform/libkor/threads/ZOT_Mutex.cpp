// ZOT_Mutex: creation and release of the platform mutex.
#include "libkor/threads/ZOT_Mutex.h"

#include "libkor/log/ZOT_Report.h"

ZOT_Mutex::ZOT_Mutex() : ZOT_Mutex(ZOT_CreateMutex()) {}

ZOT_Mutex::ZOT_Mutex(ZOT_VirtualMutex* platform) : m_platform(platform) {
    if (!m_platform) {
        ZOT_REPORT(5, "Cannot create ZOT_VirtualMutex");
        SetValid(0);
    }
}

ZOT_Mutex::~ZOT_Mutex() {
    if (m_platform) m_platform->Destroy();
}
