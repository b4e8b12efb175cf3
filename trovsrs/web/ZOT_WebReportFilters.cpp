/*
 * Keeps, under one mutex, a queue of report filters per session id, the most recently set at the
 * back. Set moves a report's entry to the back and trims the front, while Get hands out a copy and
 * leaves the order alone, so viewing a report does not save its filter from being trimmed.
 */
#include "trovsrs/web/ZOT_WebReportFilters.h"

#include "libkor/threads/ZOT_MutexLock.h"

#include <algorithm>

ZOT_WebReportFilters::Filter ZOT_WebReportFilters::Get(const std::string& sessionId, uint64_t reportKey) {
    ZOT_MutexLock lock(m_lock);
    auto found = m_filters.find(sessionId);
    if (found == m_filters.end()) return {};
    for (const auto& [id, filter] : found->second)
        if (id == reportKey) return filter;
    return {};
}

void ZOT_WebReportFilters::Set(const std::string& sessionId, uint64_t reportKey, const Filter& filter,
                               const SessionCheck& isOpen) {
    ZOT_MutexLock lock(m_lock);
    for (auto it = m_filters.begin(); it != m_filters.end();) {
        if (it->first != sessionId && isOpen && !isOpen(it->first))
            it = m_filters.erase(it);
        else
            ++it;
    }
    std::deque<std::pair<uint64_t, Filter>>& kept = m_filters[sessionId];
    // Dropping the old entry first keeps one per report, so the first match in Get is the only
    // one.
    kept.erase(
        std::remove_if(kept.begin(), kept.end(), [&](const auto& item) { return item.first == reportKey; }),
        kept.end());
    kept.emplace_back(reportKey, filter);
    while (kept.size() > MAX_PER_SESSION)
        kept.pop_front();
}

// A queue emptied here stays in the map; Get then finds no entry and returns the default.
void ZOT_WebReportFilters::ForgetReport(uint64_t reportKey) {
    ZOT_MutexLock lock(m_lock);
    for (auto& [session, kept] : m_filters)
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const auto& item) { return item.first == reportKey; }),
                   kept.end());
}
