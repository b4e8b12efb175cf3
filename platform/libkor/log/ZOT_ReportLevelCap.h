// ZOT_ReportLevelCap: while it lives, the messages of its thread are sent at most at its level — for work
// on what a user handed in (an uploaded file that does not read), whose failures are the user's to mend
// and no fault of the program to count among its errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ZOT_ReportLevelCap {
public:
    explicit ZOT_ReportLevelCap(uint32_t highest);
    ~ZOT_ReportLevelCap();
    ZOT_ReportLevelCap(const ZOT_ReportLevelCap&) = delete;
    ZOT_ReportLevelCap& operator=(const ZOT_ReportLevelCap&) = delete;

    // The level a message of this thread is sent at.
    static uint32_t Apply(uint32_t level);
    // Called by the log with a message of this thread that was asked at level and sent lower: the
    // innermost cap keeps the first few errors it lowered.
    static void NoteLowered(uint32_t level, const char* text);
    // The errors this cap lowered, in order (the first kMaxLowered): for a caller that tells its user
    // what was wrong with what they handed in.
    [[nodiscard]] const std::vector<std::string>& GetLoweredErrors() const { return m_lowered; }

    static constexpr size_t kMaxLowered = 8;

private:
    uint32_t m_previous;
    ZOT_ReportLevelCap* m_outer;
    std::vector<std::string> m_lowered;
};
