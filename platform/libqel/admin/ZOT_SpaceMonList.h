// ZOT_SpaceMonList: the disk space monitors of a user configuration, with a change counter and lock.
#pragma once

#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/base/QEL_OwnedList.h"

#include <atomic>
#include <cstdint>

class ZOT_ConfigObj;

// Items: data = the monitor (owned), id = the monitor id, name = the monitored path.
// The list does not lock itself: threads that share it hold GetMutex() around every use. The monitors
// status is a change counter that pollers read without the lock.
class ZOT_SpaceMonList : public QEL_OwnedList<ZOT_SpaceMon> {
public:
    // Looked up by id and name for each record a load reads and by each change: hashed.
    ZOT_SpaceMonList() { IndexItems(); }

    int GetMonitor(uint32_t id, ZOT_SpaceMon** monitor) const { return GetItem(id, monitor); }
    int GetMonitor(const char* name, ZOT_SpaceMon** monitor) const { return GetItem(name, monitor); }
    [[nodiscard]] int IsMonitorExists(const char* name) const { return GetListItem(name) != nullptr; }

    // Appends the monitor (taken over on success) under its path with the list's next id, which also
    // becomes its monitor id. 0 for null or an empty path.
    int AddMonitor(ZOT_SpaceMon* monitor);

    [[nodiscard]] uint32_t GetMonitorsStatus() const { return m_monitorsStatus.load(); }
    void SetMonitorsStatus(uint32_t value) { m_monitorsStatus.store(value); }
    void UpdateMonitorsStatus() { m_monitorsStatus.fetch_add(1); }

    ZOT_Event* GetReady() { return &m_ready; }
    ZOT_Mutex* GetMutex() { return &m_mutex; }

    // withRunTimeData: 0 for the configuration file, the client's choice on the wire.
    int Serialize(ZOT_ConfigObj* obj, int withRunTimeData) const;
    // Replaces the monitors by those of obj; 0, list emptied, when one does not read.
    int Deserialize(const ZOT_ConfigObj* obj, int withRunTimeData);

    // The status clients poll: one child per monitor, in list order, named by its id in decimal, with
    // "Enabled", "Status", "RepStatus", "Total" and "Free"; the status poll's form (forPoll 1) adds "Id"
    // and "Path", the monitors dialog's form (0) "RepString" and "Percent".
    int BuildStatusList(ZOT_ConfigObj* obj, int forPoll) const;

private:
    std::atomic<uint32_t> m_monitorsStatus{0};
    ZOT_Event m_ready;
    ZOT_Mutex m_mutex;
};
