// ZOT_InputStatsShare: one network share that searches have covered, with its task count and times.
#pragma once

#include "libkor/text/ZOT_Text.h"
#include "libqel/report/ZOT_InputStatsTasks.h"

#include <cstdint>

class ZOT_InputStatsShare : public ZOT_InputStatsTasks {
public:
    static constexpr uint32_t NAME_SIZE = 260;

    [[nodiscard]] uint32_t GetShareId() const { return m_shareId; }
    void SetShareId(uint32_t id) { m_shareId = id; }
    // "//host/share".
    [[nodiscard]] const char* GetShareName() const { return m_shareName; }
    // Bounded copy (at most 259 bytes); null gives "".
    void SetShareName(const char* name) { ZOT_StrnCpy(m_shareName, name, NAME_SIZE); }

    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        v.Field("ShareId", self.m_shareId);
        v.Field("ShareName", self.m_shareName);
        VisitServerId(v, self);
        VisitTaskFields(v, self);
    }

private:
    uint32_t m_shareId = 0;
    char m_shareName[NAME_SIZE] = {};
};
