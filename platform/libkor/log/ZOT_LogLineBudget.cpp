#include "libkor/log/ZOT_LogLineBudget.h"

#include "libkor/log/ZOT_Report.h"

#include <algorithm>

ZOT_LogLineBudget::ZOT_LogLineBudget(std::string who, std::string what, uint32_t intervalSeconds, Clock clock)
    : m_who(std::move(who)), m_what(std::move(what)), m_interval(intervalSeconds), m_clock(std::move(clock)) {
    m_budgetAt = m_lastLook = Now();
}

std::chrono::steady_clock::time_point ZOT_LogLineBudget::Now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

int ZOT_LogLineBudget::Allow(const std::string& source, uint32_t* suppressed) {
    *suppressed = 0;
    std::lock_guard<std::mutex> guard(m_lock);
    const auto now = Now();
    // The budget of all sources together refills steadily up to its burst.
    const double refill = std::chrono::duration<double>(now - m_budgetAt).count() * LINES_PER_SECOND;
    m_budget = std::min(BURST, m_budget + std::max(0.0, refill));
    m_budgetAt = now;
    auto it = m_sources.find(source);
    if (it == m_sources.end()) {
        // Bounded: past the limit only sources whose lines were all told and are old enough make room; a
        // new source finds none while a flood of them goes on, and its lines count toward the summary.
        if (m_sources.size() >= MAX_SOURCES)
            std::erase_if(m_sources, [&](const auto& e) {
                return !e.second.suppressed && now - e.second.last >= m_interval;
            });
        if (m_sources.size() >= MAX_SOURCES || m_budget < 1) {
            ++m_leftOut;
            if (m_sources.size() < MAX_SOURCES) m_sources.emplace(source, Source{now, 1});
            return 0;
        }
        m_sources.emplace(source, Source{now, 0});
        m_budget -= 1;
        return 1;
    }
    if (now - it->second.last < m_interval || m_budget < 1) {
        ++it->second.suppressed;
        ++m_leftOut;
        return 0;
    }
    *suppressed = it->second.suppressed;
    m_leftOut -= std::min<uint64_t>(m_leftOut, it->second.suppressed);
    it->second = Source{now, 0};
    m_budget -= 1;
    return 1;
}

std::string ZOT_LogLineBudget::LeftOutNote(uint32_t suppressed) {
    return suppressed ? " (" + std::to_string(suppressed) + " such lines left out)" : std::string();
}

void ZOT_LogLineBudget::LogLeftOut(bool force) {
    uint64_t count = 0;
    size_t sources = 0;
    std::pair<std::string, uint32_t> most;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto now = Now();
        if (!force && now - m_lastLook < std::chrono::seconds(SUMMARY_SECONDS)) return;
        m_lastLook = now;
        count = m_leftOut;
        m_leftOut = 0;
        for (auto& [source, lines] : m_sources) {
            if (!lines.suppressed) continue;
            ++sources;
            if (lines.suppressed > most.second) most = {source, lines.suppressed};
            lines.suppressed = 0;
        }
    }
    if (!count) return;
    // One line for all sources, so that a flood from many addresses costs the log no more than one.
    if (most.second)
        ZOT_REPORT(4, "%s: %llu %s were left out, from %zu sources or more (the most, %u, from %s)",
                   m_who.c_str(), static_cast<unsigned long long>(count), m_what.c_str(), sources,
                   most.second, most.first.c_str());
    else
        ZOT_REPORT(4, "%s: %llu %s were left out", m_who.c_str(), static_cast<unsigned long long>(count),
                   m_what.c_str());
}
