// ZOT_SearchStats: the search statistics of many stored reports, as a tree of servers, the inputs
// searched on each and the reports of each input. An input counts only its newest report, so
// repeated searches of one disk are not added up; servers and the tree sum their inputs.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/summary/ZOT_SearchStatsHost.h"
#include "libtrov/summary/ZOT_SearchStatsLevel.h"

#include <cstdint>

// Host sort modes of SortHosts.
enum : uint32_t {
    ZOT_STATS_SORT_NAME_UP = 0, // host name, byte order
    ZOT_STATS_SORT_NAME_DOWN = 1,
    ZOT_STATS_SORT_SPACE_UP = 2, // total space
    ZOT_STATS_SORT_SPACE_DOWN = 3,
    ZOT_STATS_SORT_FILES_UP = 4, // total files
    ZOT_STATS_SORT_FILES_DOWN = 5,
};

// Use: construct, AddReportList, UpdateStats, SortHosts, then read the tree. Owns the hosts and their
// inputs; the reports are borrowed and must outlive the tree. Totals are valid after UpdateStats.
// Not thread-safe; not copied.
class ZOT_SearchStats : public ZOT_Object, public ZOT_SearchStatsLevel {
public:
    ZOT_SearchStats() = default;
    ~ZOT_SearchStats() override;
    ZOT_SearchStats(const ZOT_SearchStats&) = delete;
    ZOT_SearchStats& operator=(const ZOT_SearchStats&) = delete;

    void Destroy() override { delete this; }

    // AddReport for each report in list order; stops at the first failure (what was added stays).
    int AddReportList(const ZOT_List<ZOT_SearchReportInfo*>* reports);
    // Files the report under the host of its host name (compared exactly, letter case included), made
    // on first sight. 0 (logged) when the host cannot be made or added.
    int AddReport(ZOT_SearchReportInfo* report);
    // Recomputes every total bottom-up; the report counts stay. 0 when a host fails.
    int UpdateStats();
    // Orders the hosts by a ZOT_STATS_SORT_* mode (hosts with equal keys keep their order). Fewer
    // than two hosts: 1 whatever the mode. 0 (logged) for another mode or when memory runs out; the
    // list is then unchanged.
    int SortHosts(uint32_t mode);
    // Deletes every host. Returns 1.
    int ClearAll();

    [[nodiscard]] ZOT_List<ZOT_SearchStatsHost*>* GetHostList() { return &m_hosts; }
    [[nodiscard]] const ZOT_List<ZOT_SearchStatsHost*>* GetHostList() const { return &m_hosts; }
    [[nodiscard]] uint32_t GetHostCount() const { return m_hosts.Count(); }

    [[nodiscard]] uint32_t GetReportCount() const { return m_reportCount; }
    void SetReportCount(uint32_t value) { m_reportCount = value; }
    // GetTotalFiles, GetTotalSpace, GetResultsCount, GetResultsSpace: sums over the hosts.

private:
    ZOT_List<ZOT_SearchStatsHost*> m_hosts; // item name = host name
    uint32_t m_reportCount = 0;             // reports added
};
