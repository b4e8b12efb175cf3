// ZOT_CategoryColors: one colour per category for every chart and the categories view of a window.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class ZOT_ChartSeries;

// A category keeps the colour index it got when first asked for, whatever its rank in a later
// chart (counts and bytes sort differently) or view; within one classification mode no two
// categories share an index. Owned by the window; not thread-safe (the GUI thread uses it).
class ZOT_CategoryColors {
public:
    // The colour index of the category label of mode, assigned on first call.
    uint32_t GetIndex(uint32_t mode, const std::string& label);
    // Gives every item of series the colour index of its label in the series' mode.
    void Apply(ZOT_ChartSeries* series);

private:
    std::map<std::pair<uint32_t, std::string>, uint32_t> m_indexes;
    std::map<uint32_t, uint32_t> m_next; // next free index per mode
};
