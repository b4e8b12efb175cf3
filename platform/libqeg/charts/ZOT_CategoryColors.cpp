/*
 * Hands out colour indexes per mode in order of first request.
 */
#include "libqeg/charts/ZOT_CategoryColors.h"

#include "libqeg/charts/ZOT_ChartSeries.h"

uint32_t ZOT_CategoryColors::GetIndex(uint32_t mode, const std::string& label) {
    auto [it, added] = m_indexes.try_emplace({mode, label}, 0u);
    // operator[] creates a missing counter as 0, so each mode starts there.
    if (added) it->second = m_next[mode]++;
    return it->second;
}

void ZOT_CategoryColors::Apply(ZOT_ChartSeries* series) {
    if (!series) return;
    for (tagZOT_CHART_ITEM& item : series->items)
        item.color = static_cast<int64_t>(GetIndex(series->mode, item.label));
}
