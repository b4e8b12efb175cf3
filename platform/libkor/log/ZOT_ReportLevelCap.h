// ZOT_ReportLevelCap: while it lives, the messages of its thread are sent at most at its level — for work
// on what a user handed in (an uploaded file that does not read), whose failures are the user's to mend
// and no fault of the program to count among its errors.
#pragma once

#include <cstdint>

class ZOT_ReportLevelCap {
public:
    explicit ZOT_ReportLevelCap(uint32_t highest);
    ~ZOT_ReportLevelCap();
    ZOT_ReportLevelCap(const ZOT_ReportLevelCap&) = delete;
    ZOT_ReportLevelCap& operator=(const ZOT_ReportLevelCap&) = delete;

    // The level a message of this thread is sent at.
    static uint32_t Apply(uint32_t level);

private:
    uint32_t m_previous;
};
