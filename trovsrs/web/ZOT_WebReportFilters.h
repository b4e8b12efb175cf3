// ZOT_WebReportFilters: the category filter that each session set on each report's results page.
#pragma once

#include "libkor/threads/ZOT_Mutex.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A filter is the view of one browser: another session, or the same report opened later by someone
// else, starts unfiltered. Thread-safe: every member takes the object's own mutex and no other lock.
class ZOT_WebReportFilters {
public:
    static constexpr uint32_t DEFAULT_MODE = 100;
    // Reports remembered per session; the least recently set goes first.
    static constexpr uint32_t MAX_PER_SESSION = 32;
    using SessionCheck = std::function<bool(const std::string& sessionId)>;

    struct Filter {
        uint32_t mode = DEFAULT_MODE;
        int active = 0;
        std::vector<std::string> selected; // the ticked category names, in the posted order
    };

    // reportKey: the reports mode in the high 32 bits, the report id in the low ones.
    static uint64_t Key(uint32_t mode, uint32_t reportId) { return (uint64_t{mode} << 32) | reportId; }
    // The session's filter of the report; the default (mode 100, off) when it set none.
    Filter Get(const std::string& sessionId, uint64_t reportKey);
    // Keeps filter for the session. First forgets the sessions that isOpen says have ended.
    void Set(const std::string& sessionId, uint64_t reportKey, const Filter& filter,
             const SessionCheck& isOpen);
    // Forgets every session's filter of the report (a deleted report's id may come back).
    void ForgetReport(uint64_t reportKey);

private:
    ZOT_Mutex m_lock;
    std::map<std::string, std::deque<std::pair<uint64_t, Filter>>> m_filters;
};
