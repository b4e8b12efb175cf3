// ZOT_InputStatsServer: one server that searches have covered, with its share and task counts.
#pragma once

#include "ZOT_Object.h"
#include "ZOT_Text.h"

#include <cstdint>

// A plain record: the setters store what they are given, and nothing here checks that counts and
// times agree with each other.
class ZOT_InputStatsServer : public ZOT_Object {
public:
    // Includes the terminating 0, which is why a name has at most 63 bytes.
    static constexpr uint32_t NAME_SIZE = 64;

    [[nodiscard]] uint32_t GetServerId() const { return m_serverId; }
    void SetServerId(uint32_t id) { m_serverId = id; }
    [[nodiscard]] const char* GetServerName() const { return m_serverName; }
    // Bounded copy (at most 63 bytes); null gives "".
    void SetServerName(const char* name) { ZOT_StrnCpy(m_serverName, name, NAME_SIZE); }
    [[nodiscard]] uint32_t GetTotalShares() const { return m_totalShares; }
    void SetTotalShares(uint32_t count) { m_totalShares = count; }
    // Counts each call, so the caller must make sure that a share is added only once.
    void AddShare() { ++m_totalShares; }
    [[nodiscard]] uint32_t GetTotalTasks() const { return m_totalTasks; }
    void SetTotalTasks(uint32_t count) { m_totalTasks = count; }
    // Raises the count only; the first and last task times have to be set separately.
    void AddTask() { ++m_totalTasks; }
    [[nodiscard]] uint64_t GetFirstTaskTime() const { return m_firstTaskTime; }
    void SetFirstTaskTime(uint64_t time) { m_firstTaskTime = time; }
    [[nodiscard]] uint64_t GetLastTaskTime() const { return m_lastTaskTime; }
    void SetLastTaskTime(uint64_t time) { m_lastTaskTime = time; }

    // Self is a template parameter so that one list of keys can serve a const object for writing
    // and a mutable one for reading.
    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        v.Field("ServerId", self.m_serverId);
        v.Field("ServerName", self.m_serverName);
        v.Field("TotalShares", self.m_totalShares);
        v.Field("TotalTasks", self.m_totalTasks);
        v.Field("FirstTaskTime", self.m_firstTaskTime);
        v.Field("LastTaskTime", self.m_lastTaskTime);
    }

private:
    uint32_t m_serverId = 0;
    char m_serverName[NAME_SIZE] = {};
    uint32_t m_totalShares = 0;
    uint32_t m_totalTasks = 0;
    // Both times stay 0 until they are set.
    uint64_t m_firstTaskTime = 0;
    uint64_t m_lastTaskTime = 0;
};
