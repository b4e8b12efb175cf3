// QEL_UpdateManager: the product update check. Updates come with the system's packages, so the check
// only says so: it never opens a connection, downloads or runs anything.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <atomic>
#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class QEL_Update;
class ZOT_ConfigObj;

// Nothing is owned. Safe to call from any thread.
class QEL_UpdateManager : public ZOT_Object {
public:
    // The configurations of a check that asked a server; this one asks nothing and reads none of them.
    QEL_UpdateManager(QEL_Config* /*config*/, QEL_ConfigUser* /*user*/, ZOT_ConfigObj* /*params*/) {}
    QEL_UpdateManager(const QEL_UpdateManager&) = delete;
    QEL_UpdateManager& operator=(const QEL_UpdateManager&) = delete;

    // Logs (level 2) where updates come from; status 1 afterwards. 1, error 0.
    int CheckUpdates(uint32_t* error);
    // Fills the record with the answer "no update" (operation code 0) at once: status 1 before it returns,
    // nothing left running. 0 for a null record.
    int GetUpdateEx(QEL_Update* update);
    // Nothing runs in the background; status back to 10. 1.
    int StopAll();

    // 10 idle, 1 after a check.
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }

private:
    std::atomic<uint32_t> m_processStatus{10};
};
