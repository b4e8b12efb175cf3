// QEL_ValueTrend: a short history of one measured value (a command's result space) and its trend.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/base/QEL_OwnedList.h"

#include <cstdint>

class ZOT_ConfigObj;

// One sample: when it was taken (absolute time, 100-ns units since 1601) and the value.
struct tagZOT_TREND_VALUE {
    uint64_t time;
    uint64_t value;
};

// Status codes of a trend.
enum : uint32_t {
    QEL_TREND_NONE = 0,   // fewer than two samples
    QEL_TREND_STABLE = 1, // the last sample equals the one before
    QEL_TREND_UP = 2,
    QEL_TREND_DOWN = 3,
};

// Keeps the newest MAX_VALUES samples, oldest first; the trend compares the last sample with the one
// before it: the status trend is the change in percent (0 when the earlier value is 0) and the trend
// string shows it ("+12.5%", "-3.0%", "0.0%", "" without a trend). The trend owns its samples; copies are
// deep (SetContent), copy construction and assignment are deleted.
class QEL_ValueTrend : public ZOT_Object {
public:
    static constexpr uint32_t MAX_VALUES = 32;

    QEL_ValueTrend() = default;
    ~QEL_ValueTrend() override;
    QEL_ValueTrend(const QEL_ValueTrend&) = delete;
    QEL_ValueTrend& operator=(const QEL_ValueTrend&) = delete;

    // Appends a sample (dropping the oldest beyond MAX_VALUES) and updates the trend; 0 when memory runs out.
    int AddValue(uint64_t time, uint64_t value);
    void ClearAll();

    [[nodiscard]] uint32_t GetStatusCode() const { return m_statusCode; }
    void SetStatusCode(uint32_t code) { m_statusCode = code; }
    [[nodiscard]] double GetStatusTrend() const { return m_statusTrend; }
    void SetStatusTrend(double trend) { m_statusTrend = trend; }
    [[nodiscard]] const char* GetTrendString() const { return m_trendString; }
    int SetTrendString(const char* text);
    // The newest sample, or null.
    [[nodiscard]] const tagZOT_TREND_VALUE* GetLastValue() const { return m_lastValue; }
    [[nodiscard]] const ZOT_List<tagZOT_TREND_VALUE*>* GetValues() const { return &m_values; }

    int SetContent(const QEL_ValueTrend* source);
    int Serialize(ZOT_ConfigObj* obj) const;
    // Replaces the samples and status by those of obj; on failure the trend is left as it was.
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    void UpdateTrend();

    uint32_t m_statusCode = QEL_TREND_NONE;
    double m_statusTrend = 0.0;
    char m_trendString[260] = {};
    tagZOT_TREND_VALUE* m_lastValue = nullptr;
    QEL_OwnedList<tagZOT_TREND_VALUE> m_values;
};
