/*
 * Turns a category list into table rows in two passes: the first sums the total, and the second
 * needs that finished total to decide which values get a row of their own.
 */
#include "libtrov/summary/ZOT_SummaryPie.h"

#include <string>

ZOT_SummaryPie::ZOT_SummaryPie(const ZOT_List<uint64_t>* categories) {
    if (!categories) return;
    for (auto* item = categories->GetHead(); item; item = item->GetNext())
        m_total += item->GetData();
    uint64_t restValue = 0;
    double restPercent = 0.0;
    for (auto* item = categories->GetHead(); item; item = item->GetNext()) {
        uint64_t value = item->GetData();
        if (value == 0) continue;
        double percent = static_cast<double>(value) / static_cast<double>(m_total) * 100.0;
        // Exactly 1 % is not enough: the values 98, 1 and 1 give one row of 98 % and a row "Others
        // (2)" with value 2.
        if (percent > 1.0) {
            m_rows.push_back({item->GetName() ? item->GetName() : "", value, percent, false});
        } else {
            ++m_remainderCount;
            restValue += value;
            restPercent += percent;
        }
    }
    if (m_remainderCount) {
        m_remainderName = "Others (" + std::to_string(m_remainderCount) + ")";
        m_rows.push_back({m_remainderName.c_str(), restValue, restPercent, true});
    }
}
