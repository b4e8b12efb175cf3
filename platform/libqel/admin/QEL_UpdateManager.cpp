#include "libqel/admin/QEL_UpdateManager.h"

#include "libkor/log/ZOT_Report.h"

int QEL_UpdateManager::CheckUpdates(uint32_t* error) {
    ZOT_REPORT(2, "QEL_UpdateManager::CheckUpdates: product updates come with the system's packages.");
    if (error) *error = 0;
    m_processStatus.store(1);
    return 1;
}

int QEL_UpdateManager::StopAll() {
    m_processStatus.store(10);
    return 1;
}
