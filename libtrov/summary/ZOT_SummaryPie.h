// ZOT_SummaryPie: the rows of a category table — every category above 1 % on its own row, the rest
// summed into one "Others (n)" row.
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <cstdint>
#include <string>
#include <vector>

struct tagZOT_SUMMARY_PIE_ROW {
    const char* name; // the category's name, or the remainder's "Others (n)"
    uint64_t value;
    double percent;
    bool remainder; // the "Others" row
};

// Built from a category list (item data the value, item name the category). The names point into the
// list and into this object: both must outlive the rows. Not thread-safe.
class ZOT_SummaryPie {
public:
    explicit ZOT_SummaryPie(const ZOT_List<uint64_t>* categories);
    ZOT_SummaryPie(const ZOT_SummaryPie&) = delete; // rows point at the remainder name
    ZOT_SummaryPie& operator=(const ZOT_SummaryPie&) = delete;

    [[nodiscard]] const std::vector<tagZOT_SUMMARY_PIE_ROW>& GetRows() const { return m_rows; }
    [[nodiscard]] uint64_t GetTotal() const { return m_total; }
    // Categories summed into the remainder row (0: there is none).
    [[nodiscard]] uint32_t GetRemainderCount() const { return m_remainderCount; }

private:
    std::vector<tagZOT_SUMMARY_PIE_ROW> m_rows;
    std::string m_remainderName;
    uint64_t m_total = 0;
    uint32_t m_remainderCount = 0;
};
