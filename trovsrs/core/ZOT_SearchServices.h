// ZOT_SearchServices: what the server's parts (agents, web pages, the task manager, space monitors) reach
// of the running server — its configurations, start parameters, message log and long-lived parts — and
// the requests they may make of it. The controller provides it; the parts never see the controller.
#pragma once

#include <cstdint>

class QEL_Config;
class ZOT_BatchCommandList;
class ZOT_ConfigObj;
class ZOT_DebugLog;
class ZOT_Mutex;
class ZOT_SearchConfigUser;
class ZOT_SearchReportManager;
class ZOT_SearchStatusSnapshot;
class ZOT_SearchTaskManager;
class ZOT_SystemMonitor;
class ZOT_WebLoginThrottle;

// Every member lives as long as the server process; the getters never return null. The requests are
// acted on by the controller's run loop within about 100 ms. Thread-safe: the objects handed out have
// their own locks (ZOT_SearchLockOrder.h).
class ZOT_SearchServices {
public:
    virtual ~ZOT_SearchServices() = default;

    virtual QEL_Config* GetProductConfig() = 0;
    virtual ZOT_SearchConfigUser* GetUserConfig() = 0;
    virtual ZOT_ConfigObj* GetParams() = 0;
    virtual ZOT_DebugLog* GetMessageLog() = 0;
    virtual ZOT_SearchReportManager* GetReportManager() = 0;
    virtual ZOT_SearchTaskManager* GetTaskManager() = 0;
    virtual ZOT_BatchCommandList* GetBatchCommands() = 0;
    // Guards the batch command list (first in the lock order).
    virtual ZOT_Mutex* GetBatchCommandLock() = 0;
    virtual ZOT_SystemMonitor* GetSystemMonitor() = 0;
    // The status answer every client polls, kept encoded between changes.
    virtual ZOT_SearchStatusSnapshot* GetStatusSnapshot() = 0;
    // Failed logins of the web interface and the control port together.
    virtual ZOT_WebLoginThrottle* GetLoginThrottle() = 0;

    // The port the web interface listens on now; 0 while it is stopped.
    [[nodiscard]] virtual uint16_t GetWebPort() const = 0;
    // The port the control port listens on now; 0 while it is stopped.
    [[nodiscard]] virtual uint16_t GetControlPort() const = 0;

    // The server account's name or password was changed, and saved, other than on the web (an import
    // through the control port): the web's sessions, opened under the old account, end at their next
    // request. GetServerAccountChanges counts these calls.
    virtual void NoteServerAccountChanged() = 0;
    [[nodiscard]] virtual uint64_t GetServerAccountChanges() const = 0;

    virtual void RequestRestart() = 0;
    virtual void RequestWebStart() = 0;
    virtual void RequestWebStop() = 0;
    // A closed connection's request record is no longer in use.
    virtual int ReleaseAgentTaskData(uint32_t connectionId) = 0;
};
