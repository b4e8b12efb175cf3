// ZOT_InputStatsTasks: what a covered server and a covered share both keep: the server id, the task count
// and the times of the first and last task.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_InputStatsTasks : public ZOT_Object {
public:
    [[nodiscard]] uint32_t GetServerId() const { return m_serverId; }
    void SetServerId(uint32_t id) { m_serverId = id; }
    [[nodiscard]] uint32_t GetTotalTasks() const { return m_totalTasks; }
    void SetTotalTasks(uint32_t count) { m_totalTasks = count; }
    void AddTask() { ++m_totalTasks; }
    [[nodiscard]] uint64_t GetFirstTaskTime() const { return m_firstTaskTime; }
    void SetFirstTaskTime(uint64_t time) { m_firstTaskTime = time; }
    [[nodiscard]] uint64_t GetLastTaskTime() const { return m_lastTaskTime; }
    void SetLastTaskTime(uint64_t time) { m_lastTaskTime = time; }

protected:
    // The two records order their fields differently, so the server id is visited on its own.
    template <class V, class Self> static void VisitServerId(V& v, Self& self) {
        v.Field("ServerId", self.m_serverId);
    }
    template <class V, class Self> static void VisitTaskFields(V& v, Self& self) {
        v.Field("TotalTasks", self.m_totalTasks);
        v.Field("FirstTaskTime", self.m_firstTaskTime);
        v.Field("LastTaskTime", self.m_lastTaskTime);
    }

private:
    uint32_t m_serverId = 0;
    uint32_t m_totalTasks = 0;
    uint64_t m_firstTaskTime = 0;
    uint64_t m_lastTaskTime = 0;
};
