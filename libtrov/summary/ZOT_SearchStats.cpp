/*
 * Gathers stored reports into a tree of hosts and orders the hosts by name, space or file count.
 * AddReport only files a report under its host; the totals come from UpdateStats, which must
 * therefore run after the last report and before a sort by space or files. The list holds plain
 * pointers, and this class owns the hosts behind them, so clearing the list alone frees no host:
 * ClearAll deletes them first, while SortHosts relies on it to rebuild the list around the same
 * objects.
 */
#include "libtrov/summary/ZOT_SearchStats.h"

#include "libkor/log/ZOT_Report.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>
#include <vector>

ZOT_SearchStats::~ZOT_SearchStats() {
    ClearAll();
}

int ZOT_SearchStats::AddReportList(const ZOT_List<ZOT_SearchReportInfo*>* reports) {
    if (!reports) return 0;
    // A null entry makes AddReport return 0 and so ends the loop; the reports before it stay in
    // the tree.
    for (auto* item = reports->GetHead(); item; item = item->GetNext())
        if (!AddReport(item->GetData())) return 0;
    return 1;
}

int ZOT_SearchStats::AddReport(ZOT_SearchReportInfo* report) {
    if (!report) return 0;
    ZOT_SearchStatsHost* host =
        FindOrAddChild(&m_hosts, report->GetHostName(), &ZOT_SearchStatsHost::GetHostName,
                       "ZOT_SearchStats::AddReport: cannot create host object",
                       "ZOT_SearchStats::AddReport: cannot add host object", report->GetHostName());
    // The count goes up only when the host has taken the report. A host made just now stays in the
    // tree even if it refuses the report.
    if (!host || !host->AddReport(report)) return 0;
    ++m_reportCount;
    return 1;
}

int ZOT_SearchStats::UpdateStats() {
    return SumChildren(&m_hosts);
}

namespace {

using HostLess = bool (*)(const ZOT_SearchStatsHost*, const ZOT_SearchStatsHost*);

// strcmp orders by unsigned bytes: upper case before lower case.
bool NameUp(const ZOT_SearchStatsHost* a, const ZOT_SearchStatsHost* b) {
    return strcmp(a->GetHostName(), b->GetHostName()) < 0;
}
bool NameDown(const ZOT_SearchStatsHost* a, const ZOT_SearchStatsHost* b) {
    return strcmp(a->GetHostName(), b->GetHostName()) > 0;
}
bool SpaceUp(const ZOT_SearchStatsHost* a, const ZOT_SearchStatsHost* b) {
    return a->GetTotalSpace() < b->GetTotalSpace();
}
// The falling orders have comparisons of their own: reversing a rising result would also turn
// round hosts with equal keys. They use a strict ">" because std::stable_sort needs a comparison
// that is false for equal items.
bool SpaceDown(const ZOT_SearchStatsHost* a, const ZOT_SearchStatsHost* b) {
    return a->GetTotalSpace() > b->GetTotalSpace();
}
bool FilesUp(const ZOT_SearchStatsHost* a, const ZOT_SearchStatsHost* b) {
    return a->GetTotalFiles() < b->GetTotalFiles();
}
bool FilesDown(const ZOT_SearchStatsHost* a, const ZOT_SearchStatsHost* b) {
    return a->GetTotalFiles() > b->GetTotalFiles();
}

// Indexed by mode.
constexpr HostLess kOrders[] = {NameUp, NameDown, SpaceUp, SpaceDown, FilesUp, FilesDown};

} // namespace

int ZOT_SearchStats::SortHosts(uint32_t mode) {
    uint32_t count = m_hosts.Count();
    if (count < 2) return 1;
    // Keeps the index inside kOrders, whose order must follow the ZOT_STATS_SORT_* values.
    if (mode >= std::size(kOrders)) {
        ZOT_REPORT(5, "ZOT_SearchStats::SortHosts: invalid sorting mode - %" PRIu32, mode);
        return 0;
    }
    std::vector<ZOT_SearchStatsHost*> hosts;
    try {
        // All the room is reserved while m_hosts is still untouched, so the push_back calls below
        // need no further memory and a failure here loses nothing.
        hosts.reserve(count);
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "ZOT_SearchStats::SortHostss: Cannot alloc %zu bytes of memory",
                   static_cast<size_t>(count) * sizeof(ZOT_SearchStatsHost*));
        return 0;
    }
    for (auto* item = m_hosts.GetHead(); item; item = item->GetNext())
        hosts.push_back(item->GetData());
    std::stable_sort(hosts.begin(), hosts.end(), kOrders[mode]);
    // Relinking cannot leave hosts behind: the list is refilled from the array in full, and a host
    // whose item cannot be made is deleted rather than lost.
    m_hosts.Clear();
    int ok = 1;
    for (ZOT_SearchStatsHost* host : hosts) {
        if (!m_hosts.AddItemToTail(host, host->GetHostName())) {
            ZOT_REPORT(5, "ZOT_SearchStats::SortHosts: cannot add host object");
            // The host is in no list any more, so nothing else would free it; the loop goes on to
            // save the others.
            delete host;
            ok = 0;
        }
    }
    return ok;
}

int ZOT_SearchStats::ClearAll() {
    // The hosts must be deleted before the list is cleared, as its items hold the only pointers to
    // them.
    for (auto* item = m_hosts.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    m_hosts.Clear();
    return 1;
}
