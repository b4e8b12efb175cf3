// ZOT_SummaryAmount: a count and a disk space as the tables of the summary and consolidated reports
// print them.
#pragma once

#include <cstdint>

// The count with separators, the space in size units.
class ZOT_SummaryAmount {
public:
    ZOT_SummaryAmount(uint64_t count, uint64_t bytes);

    [[nodiscard]] const char* GetCount() const { return m_count; }
    [[nodiscard]] const char* GetSpace() const { return m_space; }

private:
    char m_count[64];
    char m_space[64];
};
