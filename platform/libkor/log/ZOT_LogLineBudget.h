// ZOT_LogLineBudget: how many lines about what strangers do (connections before their login, failed
// logins) reach the log, so that a flood from many addresses cannot wash the message log out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// A line about a source may be written when the budget of all sources together holds one (it refills
// steadily, LINES_PER_SECOND, up to BURST) and, with a per-source interval, when the source's last line is
// that old. What is left out is counted per source: the source's next line tells its own, and one summary
// line, at most once per SUMMARY_SECONDS, tells the rest (how many, from how many sources, the busiest).
// At most MAX_SOURCES sources are remembered; past that a new source's lines are only counted.
//
// Thread-safe (one mutex; the summary is written after it is released).
class ZOT_LogLineBudget {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr double LINES_PER_SECOND = 0.5;
    static constexpr double BURST = 10;
    static constexpr uint32_t SUMMARY_SECONDS = 10;
    static constexpr size_t MAX_SOURCES = 4096;

    // who: the summary's "Class::Method"; what: what the lines are, as the summary names them ("lines
    // about failed logins"). intervalSeconds: one line per source this often at most (0: no such limit).
    ZOT_LogLineBudget(std::string who, std::string what, uint32_t intervalSeconds, Clock clock = {});
    ZOT_LogLineBudget(const ZOT_LogLineBudget&) = delete;
    ZOT_LogLineBudget& operator=(const ZOT_LogLineBudget&) = delete;

    // 1 when a line about source may be written now (and is counted as written); *suppressed gets the
    // source's lines left out since its last one. 0 when it is left out.
    int Allow(const std::string& source, uint32_t* suppressed);
    // What a line that Allow let through appends for the source's lines left out before it: " (n such
    // lines left out)", or nothing when none were.
    static std::string LeftOutNote(uint32_t suppressed);
    // Writes the summary of the lines left out since the last one (warning), when there are any and
    // SUMMARY_SECONDS have passed since the last look, or at once with force.
    void LogLeftOut(bool force);

private:
    struct Source {
        std::chrono::steady_clock::time_point last; // of its last line written
        uint32_t suppressed = 0;                    // left out since
    };

    std::chrono::steady_clock::time_point Now() const;

    const std::string m_who;
    const std::string m_what;
    const std::chrono::seconds m_interval;
    const Clock m_clock;
    std::mutex m_lock;
    std::map<std::string, Source> m_sources;
    double m_budget = BURST;                          // lines all sources may still write now
    std::chrono::steady_clock::time_point m_budgetAt; // when it was last refilled
    uint64_t m_leftOut = 0;                           // since the last summary
    std::chrono::steady_clock::time_point m_lastLook; // for a summary
};
