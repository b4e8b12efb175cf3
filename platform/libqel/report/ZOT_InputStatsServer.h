// ZOT_InputStatsServer: one server that searches have covered, with its share and task counts.
#pragma once

#include "libkor/text/ZOT_Text.h"
#include "libqel/report/ZOT_InputStatsTasks.h"

#include <cstdint>

class ZOT_InputStatsServer : public ZOT_InputStatsTasks {
public:
    static constexpr uint32_t NAME_SIZE = 64;

    [[nodiscard]] const char* GetServerName() const { return m_serverName; }
    // Bounded copy (at most 63 bytes); null gives "".
    void SetServerName(const char* name) { ZOT_StrnCpy(m_serverName, name, NAME_SIZE); }
    [[nodiscard]] uint32_t GetTotalShares() const { return m_totalShares; }
    void SetTotalShares(uint32_t count) { m_totalShares = count; }
    void AddShare() { ++m_totalShares; }

    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        VisitServerId(v, self);
        v.Field("ServerName", self.m_serverName);
        v.Field("TotalShares", self.m_totalShares);
        VisitTaskFields(v, self);
    }

private:
    char m_serverName[NAME_SIZE] = {};
    uint32_t m_totalShares = 0;
};
