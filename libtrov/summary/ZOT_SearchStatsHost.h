// ZOT_SearchStatsHost: one server in the search statistics, with the inputs searched on it and the
// sums of their newest reports.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/summary/ZOT_SearchStatsInput.h"
#include "libtrov/summary/ZOT_SearchStatsLevel.h"

#include <cstdint>

// Owns its inputs; the reports are borrowed. The sums are valid after UpdateStats. Not thread-safe;
// not copied.
class ZOT_SearchStatsHost : public ZOT_Object, public ZOT_SearchStatsLevel {
public:
    static constexpr uint32_t TEXT_SIZE = 260;

    explicit ZOT_SearchStatsHost(const char* hostName);
    ~ZOT_SearchStatsHost() override;
    ZOT_SearchStatsHost(const ZOT_SearchStatsHost&) = delete;
    ZOT_SearchStatsHost& operator=(const ZOT_SearchStatsHost&) = delete;

    void Destroy() override { delete this; }

    // Files the report under the input of its signature (compared exactly), made on first sight with
    // the report's signature and description. 0 (logged) when the input cannot be made or added.
    int AddReport(ZOT_SearchReportInfo* report);
    // Updates every input and sums their totals; the report count stays. 0 when an input fails.
    int UpdateStats();
    // The newest of the inputs' latest reports (of equal times the last input's); 0 and null when no
    // input has one. Reads what UpdateStats found.
    int GetLastReport(ZOT_SearchReportInfo** report);
    // Deletes every input. Returns 1.
    int ClearAll();

    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    [[nodiscard]] ZOT_List<ZOT_SearchStatsInput*>* GetInputList() { return &m_inputs; }
    [[nodiscard]] uint32_t GetInputCount() const { return m_inputs.Count(); }

    // Reports added to this server (every one, not only the newest per input).
    [[nodiscard]] uint32_t GetReportCount() const { return m_reportCount; }
    void SetReportCount(uint32_t value) { m_reportCount = value; }

private:
    char m_hostName[TEXT_SIZE] = {}; // the key within the statistics
    uint32_t m_reportCount = 0;
    ZOT_List<ZOT_SearchStatsInput*> m_inputs; // item name = input signature
};
