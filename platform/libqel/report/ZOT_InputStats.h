// ZOT_InputStats: statistics of the inputs that searches have covered: per task, server and share.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/report/ZOT_InputStatsServer.h"
#include "libqel/report/ZOT_InputStatsShare.h"
#include "libqel/report/ZOT_InputStatsTask.h"

#include <cstdint>

class ZOT_ConfigObj;

// The server calls Update after every search. Inputs naming a network location ("//host/share/...",
// or with backslashes) count their server and share; every other input counts as a directory. Servers
// and shares are kept for good (named by "host" and "//host/share", exact match); the task list keeps
// the newest MAX_TASKS searches. The object owns the records of its three lists. Not thread-safe: the
// user configuration that holds it is guarded by its owner.
class ZOT_InputStats : public ZOT_Object {
public:
    static constexpr uint32_t MAX_TASKS = 1000;

    ZOT_InputStats();
    ~ZOT_InputStats() override;
    ZOT_InputStats(const ZOT_InputStats&) = delete;
    ZOT_InputStats& operator=(const ZOT_InputStats&) = delete;

    // Item ids are the records' ids; servers and shares are also named by their names.
    [[nodiscard]] ZOT_List<ZOT_InputStatsTask*>* GetTasks() { return &m_tasks; }
    [[nodiscard]] ZOT_List<ZOT_InputStatsServer*>* GetServers() { return &m_servers; }
    [[nodiscard]] ZOT_List<ZOT_InputStatsShare*>* GetShares() { return &m_shares; }
    [[nodiscard]] uint32_t GetTotalServers() const { return m_servers.Count(); }
    [[nodiscard]] uint32_t GetTotalShares() const { return m_shares.Count(); }

    [[nodiscard]] uint32_t GetTotalTasks() const { return m_totalTasks; }
    void SetTotalTasks(uint32_t count) { m_totalTasks = count; }
    [[nodiscard]] uint64_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint64_t files) { m_totalFiles = files; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t space) { m_totalSpace = space; }
    [[nodiscard]] uint64_t GetFirstTaskTime() const { return m_firstTaskTime; }
    void SetFirstTaskTime(uint64_t time) { m_firstTaskTime = time; }
    [[nodiscard]] uint64_t GetLastTaskTime() const { return m_lastTaskTime; }
    void SetLastTaskTime(uint64_t time) { m_lastTaskTime = time; }

    // Merges one finished search: its inputs (value the input kind, name the input text), the files and
    // bytes it scanned, at the current time. 0 when memory runs out (the totals are then unchanged).
    int Update(const ZOT_List<uint32_t>* inputs, uint64_t files, uint64_t space);
    // The same at a given absolute time.
    int Update(const ZOT_List<uint32_t>* inputs, uint64_t files, uint64_t space, uint64_t now);

    // Deletes every record and zeroes the totals.
    void Clear();
    // Replaces everything by a copy of another's statistics.
    int SetContent(const ZOT_InputStats& other);

    // The totals and id counters as fields, then the child objects "Tasks", "Servers" and "Shares",
    // each with one child per record ("0", "1", ...).
    int Serialize(ZOT_ConfigObj* object) const;
    // Replaces everything by the object's content. 0 on a malformed value (the object is then cleared).
    int Deserialize(const ZOT_ConfigObj* object);

    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        v.Field("TotalTasks", self.m_totalTasks);
        v.Field("TotalFiles", self.m_totalFiles);
        v.Field("TotalSpace", self.m_totalSpace);
        v.Field("FirstTaskTime", self.m_firstTaskTime);
        v.Field("LastTaskTime", self.m_lastTaskTime);
        v.Field("NextTaskId", self.m_nextTaskId);
        v.Field("NextServerId", self.m_nextServerId);
        v.Field("NextShareId", self.m_nextShareId);
    }

private:
    ZOT_InputStatsServer* FindServer(const char* name) const;
    ZOT_InputStatsShare* FindShare(const char* name) const;

    QEL_OwnedList<ZOT_InputStatsTask> m_tasks;
    QEL_OwnedList<ZOT_InputStatsServer> m_servers;
    QEL_OwnedList<ZOT_InputStatsShare> m_shares;
    // Ids handed to the next new task, server and share.
    uint32_t m_nextTaskId = 1;
    uint32_t m_nextServerId = 1;
    uint32_t m_nextShareId = 1;
    uint32_t m_totalTasks = 0;
    uint64_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    uint64_t m_firstTaskTime = 0;
    uint64_t m_lastTaskTime = 0;
};
