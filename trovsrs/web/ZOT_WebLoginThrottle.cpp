#include "trovsrs/web/ZOT_WebLoginThrottle.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/threads/ZOT_MutexLock.h"

#include <algorithm>

ZOT_WebLoginThrottle::ZOT_WebLoginThrottle(Clock clock) : m_clock(std::move(clock)) {}

uint64_t ZOT_WebLoginThrottle::Now() const {
    return m_clock ? m_clock() : ZOT_GetAbsTime();
}

int ZOT_WebLoginThrottle::IsLockedOut(const std::string& address) {
    ZOT_MutexLock lock(m_lock);
    auto it = m_entries.find(address);
    if (it == m_entries.end() || !it->second.lockedUntil) return 0;
    if (Now() < it->second.lockedUntil) return 1;
    // The minute is over: the next guesses count afresh.
    m_entries.erase(it);
    return 0;
}

int ZOT_WebLoginThrottle::AddFailure(const std::string& address) {
    ZOT_MutexLock lock(m_lock);
    const uint64_t now = Now();
    auto it = m_entries.find(address);
    if (it == m_entries.end()) {
        if (m_entries.size() >= MAX_ADDRESSES) {
            auto oldest =
                std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
                    return a.second.lastFailure < b.second.lastFailure;
                });
            m_entries.erase(oldest);
        }
        it = m_entries.emplace(address, Entry{}).first;
    }
    Entry& e = it->second;
    e.lastFailure = now;
    if (++e.failures >= FAILURE_LIMIT) {
        e.lockedUntil = now + LOCKOUT_SECONDS * ZOT_ABS_TIME_PER_SECOND;
        return 1;
    }
    return 0;
}

void ZOT_WebLoginThrottle::AddSuccess(const std::string& address) {
    ZOT_MutexLock lock(m_lock);
    m_entries.erase(address);
}
