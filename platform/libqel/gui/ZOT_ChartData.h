// ZOT_ChartData: the data of one chart view — its texts, all values and the values shown.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

// One value of a chart: a category and its figures.
struct tagZOT_CHART_VALUE {
    char name[260];
    uint64_t count; // files of the category
    uint64_t size;  // bytes of the category
    uint32_t color; // 0xRRGGBB
};

// The values list owns its records; the display list borrows records of the values list (a chart
// shows a part of them, e.g. the largest few), so it is cleared whenever the values change.
class ZOT_ChartData : public ZOT_Object {
public:
    ZOT_ChartData() = default;
    ZOT_ChartData(const ZOT_ChartData&) = delete;
    ZOT_ChartData& operator=(const ZOT_ChartData&) = delete;

    [[nodiscard]] uint32_t GetChartId() const { return m_chartId; }
    void SetChartId(uint32_t id) { m_chartId = id; }
    [[nodiscard]] const char* GetName() const { return m_name; }
    void SetName(const char* text) { QEL_SetText(m_name, text); }
    [[nodiscard]] const char* GetTitle() const { return m_title; }
    void SetTitle(const char* text) { QEL_SetText(m_title, text); }
    [[nodiscard]] const char* GetFooter() const { return m_footer; }
    void SetFooter(const char* text) { QEL_SetText(m_footer, text); }

    [[nodiscard]] QEL_OwnedList<tagZOT_CHART_VALUE>* GetValueList() { return &m_values; }
    [[nodiscard]] uint32_t GetValueCount() const { return m_values.Count(); }
    [[nodiscard]] ZOT_List<tagZOT_CHART_VALUE*>* GetDisplayList() { return &m_display; }
    // Drops every value and the display list that points into them.
    void ClearValues() {
        m_display.Clear();
        m_values.ClearAll();
    }

    [[nodiscard]] uint32_t GetClsMode() const { return m_clsMode; }
    void SetClsMode(uint32_t mode) { m_clsMode = mode; }
    [[nodiscard]] uint32_t GetChartMode() const { return m_chartMode; }
    void SetChartMode(uint32_t mode) { m_chartMode = mode; }

private:
    uint32_t m_chartId = 0;
    char m_name[260] = {};
    char m_title[260] = {};
    char m_footer[260] = {};
    ZOT_List<tagZOT_CHART_VALUE*> m_display;
    QEL_OwnedList<tagZOT_CHART_VALUE> m_values;
    uint32_t m_clsMode = 0;
    uint32_t m_chartMode = 0;
};
