/*
 * Turns a category table into the items of one chart and formats their figures as text. Fill
 * copies labels and numbers out of a temporary sorted list, so the items stand on their own
 * afterwards. The flag countValues picks the drawn value and is read again by FormatValue, so
 * changing it after Fill would put the texts in the wrong unit.
 */
#include "libqeg/charts/ZOT_ChartSeries.h"

#include "libkor/text/ZOT_Format.h"
#include "libqel/classify/ZOT_CatListEx.h"
#include "libqel/classify/ZOT_SortCategories.h"

#include <cstdio>

int ZOT_ChartSeries::Fill(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table, int naturalOrder,
                          uint32_t limit) {
    // Cleared before the first step that can fail, so a return of 0 leaves no old items behind.
    items.clear();
    ZOT_CatListEx list;
    if (!list.Init(table)) return 0;
    if (!list.Sort(naturalOrder ? ZOT_CAT_SORT_NATURAL
                                : (countValues ? ZOT_CAT_SORT_COUNT : ZOT_CAT_SORT_SIZE)))
        return 0;
    if (!list.BuildValueList(limit)) return 0;
    for (auto* item = list.GetValueList()->GetHead(); item; item = item->GetNext()) {
        const tagZOT_CAT_VALUE* value = item->GetData();
        tagZOT_CHART_ITEM chartItem;
        chartItem.label = value->label;
        chartItem.count = value->count;
        chartItem.size = value->size;
        chartItem.value = countValues ? value->count : value->size;
        items.push_back(std::move(chartItem));
    }
    return 1;
}

uint64_t ZOT_ChartSeries::GetTotal() const {
    uint64_t total = 0;
    for (const tagZOT_CHART_ITEM& item : items)
        total += item.value;
    return total;
}

std::string ZOT_ChartSeries::FormatValue(uint64_t value) const {
    char text[64];
    if (countValues)
        ZOT_FormatCount(value, text, sizeof(text));
    else
        ZOT_FormatSize(value, text, sizeof(text));
    return text;
}

std::string ZOT_ChartSeries::FormatPercent(uint64_t value) const {
    const uint64_t total = GetTotal();
    char text[32];
    // A value of 1 in a total of 8 gives "12.5%"; a total of 0 skips the division.
    snprintf(text, sizeof(text), "%.1f%%",
             total ? static_cast<double>(value) * 100.0 / static_cast<double>(total) : 0.0);
    return text;
}
