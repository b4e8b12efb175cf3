// ZOT_InputStatsShare: one network share that searches have covered, with its task count and times.
#pragma once

#include "ZOT_Object.h"
#include "ZOT_Text.h"

#include <cstdint>

// A plain record that holds its values by itself; copying it copies the name buffer too, so two
// records never share text.
class ZOT_InputStatsShare : public ZOT_Object {
public:
    // The size of the buffer with its terminating 0, so a longer name is cut to 259 bytes.
    static constexpr uint32_t NAME_SIZE = 260;

    [[nodiscard]] uint32_t GetShareId() const { return m_shareId; }
    void SetShareId(uint32_t id) { m_shareId = id; }
    // "//host/share".
    [[nodiscard]] const char* GetShareName() const { return m_shareName; }
    // Bounded copy (at most 259 bytes); null gives "".
    void SetShareName(const char* name) { ZOT_StrnCpy(m_shareName, name, NAME_SIZE); }
    // The server is referred to by number, not by pointer, so nothing here ensures that a server
    // with this id exists.
    [[nodiscard]] uint32_t GetServerId() const { return m_serverId; }
    void SetServerId(uint32_t id) { m_serverId = id; }
    [[nodiscard]] uint32_t GetTotalTasks() const { return m_totalTasks; }
    void SetTotalTasks(uint32_t count) { m_totalTasks = count; }
    // Leaves both task times as they are; the caller updates them.
    void AddTask() { ++m_totalTasks; }
    [[nodiscard]] uint64_t GetFirstTaskTime() const { return m_firstTaskTime; }
    void SetFirstTaskTime(uint64_t time) { m_firstTaskTime = time; }
    [[nodiscard]] uint64_t GetLastTaskTime() const { return m_lastTaskTime; }
    void SetLastTaskTime(uint64_t time) { m_lastTaskTime = time; }

    // Keys and members are paired once for any visitor, and being static it takes a const or a
    // mutable record.
    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        v.Field("ShareId", self.m_shareId);
        v.Field("ShareName", self.m_shareName);
        v.Field("ServerId", self.m_serverId);
        v.Field("TotalTasks", self.m_totalTasks);
        v.Field("FirstTaskTime", self.m_firstTaskTime);
        v.Field("LastTaskTime", self.m_lastTaskTime);
    }

private:
    uint32_t m_shareId = 0;
    char m_shareName[NAME_SIZE] = {};
    uint32_t m_serverId = 0;
    uint32_t m_totalTasks = 0;
    uint64_t m_firstTaskTime = 0;
    uint64_t m_lastTaskTime = 0;
};
