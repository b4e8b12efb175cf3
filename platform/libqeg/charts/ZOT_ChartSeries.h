// ZOT_ChartSeries: the data of one category chart — titles and the labelled values it draws.
#pragma once

#include "libkor/containers/ZOT_NameHashTable.h"
#include "libqel/classify/ZOT_ClsCategory.h"

#include <cstdint>
#include <string>
#include <vector>

// One bar or slice.
struct tagZOT_CHART_ITEM {
    std::string label;
    uint64_t value = 0; // what is drawn: a result count or bytes
    uint32_t count = 0; // results behind it
    uint64_t size = 0;  // their bytes
    int64_t color = -1; // colour index (ZOT_CategoryColors); -1: the item's rank
};

// A plain value: copies are independent.
class ZOT_ChartSeries {
public:
    std::string title;    // "Search Results Per File Extension"
    std::string subtitle; // report date, time and host
    std::string caption;  // the mode's caption ("File Extension")
    std::string name;     // what the values are ("Search Results", "Disk Space Usage")
    uint32_t mode = 0;    // classification mode
    int countValues = 1;  // 1: values are result counts; 0: bytes
    std::vector<tagZOT_CHART_ITEM> items;

    // Fills items from a category table: counts or sizes, in the mode's own order (naturalOrder)
    // or largest first. With limit above 0 and more categories, the rest are summed into one
    // "Others (N)" item. 0 for a null table or when memory runs out.
    int Fill(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table, int naturalOrder, uint32_t limit);

    // Sum of the values.
    [[nodiscard]] uint64_t GetTotal() const;
    // The text of a value: a count with thousands separators, or a size.
    [[nodiscard]] std::string FormatValue(uint64_t value) const;
    // "12.5%" of the total (one decimal); "0.0%" for an empty series.
    [[nodiscard]] std::string FormatPercent(uint64_t value) const;
};
