/*
 * Answers update requests without looking anything up: a check, or a query with a record to fill,
 * logs a fixed message and leaves status 1, while stopping sets 10. The atomic status is all these
 * calls share.
 */
#include "libqel/admin/QEL_UpdateManager.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/QEL_Update.h"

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

int QEL_UpdateManager::GetUpdateEx(QEL_Update* update) {
    if (!update) return 0;
    update->SetOpCode(QEL_UPDATE_NONE);
    update->SetAbsVersion(0);
    update->SetVersion("");
    ZOT_REPORT(2, "QEL_UpdateManager::GetUpdateEx: product updates come with the system's packages.");
    m_processStatus.store(1);
    return 1;
}
