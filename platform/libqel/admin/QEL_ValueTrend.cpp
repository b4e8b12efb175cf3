/*
 * Records samples in a bounded list and derives a status code, a percentage and its text from the
 * two newest. The last-value pointer refers to a sample the list owns, so the two have to change
 * together. Loading and copying first build a separate object and then swap its samples in, which
 * leaves the target unchanged when a sample cannot be read or allocated. Both carry the stored
 * status over instead of working it out again.
 */
#include "libqel/admin/QEL_ValueTrend.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"

#include <cstdio>
#include <memory>
#include <new>

QEL_ValueTrend::~QEL_ValueTrend() {
    ClearAll();
}

void QEL_ValueTrend::ClearAll() {
    m_values.ClearAll();
    // The sample it pointed to went with the list.
    m_lastValue = nullptr;
    m_statusCode = QEL_TREND_NONE;
    m_statusTrend = 0.0;
    m_trendString[0] = 0;
}

int QEL_ValueTrend::SetTrendString(const char* text) {
    return QEL_CopyText(m_trendString, sizeof(m_trendString), text);
}

int QEL_ValueTrend::AddValue(uint64_t time, uint64_t value) {
    auto sample = std::unique_ptr<tagZOT_TREND_VALUE>(new (std::nothrow) tagZOT_TREND_VALUE{time, value});
    if (!sample || !m_values.AddItemToTail(sample.get())) return 0;
    // The list holds the sample from here on; on the failure path above, the unique_ptr still
    // frees it.
    m_lastValue = sample.release();
    // Trimming starts at the head, the oldest sample, so the one just added at the tail survives
    // and m_lastValue stays valid.
    while (m_values.Count() > MAX_VALUES)
        m_values.DeleteListRecord(m_values.GetHead());
    UpdateTrend();
    return 1;
}

void QEL_ValueTrend::UpdateTrend() {
    auto* last = m_values.GetTail();
    auto* previous = last ? last->GetPrev() : nullptr;
    if (!previous) {
        m_statusCode = QEL_TREND_NONE;
        m_statusTrend = 0.0;
        m_trendString[0] = 0;
        return;
    }
    uint64_t now = last->GetData()->value;
    uint64_t before = previous->GetData()->value;
    m_statusCode = now == before ? QEL_TREND_STABLE : (now > before ? QEL_TREND_UP : QEL_TREND_DOWN);
    // From 200 to 225 gives 12.5, from 200 to 150 gives -25. Both values become doubles before the
    // subtraction, because an unsigned difference would wrap on a fall. From 0 to 5 the code is
    // QEL_TREND_UP although the percentage stays 0.
    m_statusTrend = before == 0 ? 0.0
                                : (static_cast<double>(now) - static_cast<double>(before)) * 100.0 /
                                      static_cast<double>(before);
    snprintf(m_trendString, sizeof(m_trendString), "%+.1f%%", m_statusTrend);
    // The "+" flag would print a zero as "+0.0%", so an exact zero is written again without the
    // sign.
    if (m_statusTrend == 0.0) snprintf(m_trendString, sizeof(m_trendString), "0.0%%");
}

int QEL_ValueTrend::SetContent(const QEL_ValueTrend* source) {
    if (!source) return 0;
    if (source == this) return 1;
    QEL_ValueTrend copy;
    for (auto* item = source->m_values.GetHead(); item; item = item->GetNext()) {
        auto sample =
            std::unique_ptr<tagZOT_TREND_VALUE>(new (std::nothrow) tagZOT_TREND_VALUE(*item->GetData()));
        if (!sample || !copy.m_values.AddItemToTail(sample.get())) return 0;
        copy.m_lastValue = sample.release();
    }
    // The copy takes the old samples with it.
    m_values.Swap(copy.m_values);
    m_lastValue = copy.m_lastValue;
    // The sample now belongs to this trend's list; the copy is left with the old samples, which
    // its destructor deletes.
    copy.m_lastValue = nullptr;
    m_statusCode = source->m_statusCode;
    m_statusTrend = source->m_statusTrend;
    QEL_CopyText(m_trendString, sizeof(m_trendString), source->m_trendString);
    return 1;
}

int QEL_ValueTrend::Serialize(ZOT_ConfigObj* obj) const {
    if (!obj || !obj->AddField("StatusCode", m_statusCode) ||
        !QEL_WriteField(obj, "StatusTrend", m_statusTrend) || !obj->AddField("TrendString", m_trendString))
        return 0;
    for (auto* item = m_values.GetHead(); item; item = item->GetNext()) {
        ZOT_ConfigObj* sample = obj->AddConfigObj("Value");
        if (!sample || !sample->AddField("Time", item->GetData()->time) ||
            !sample->AddField("Value", item->GetData()->value))
            return 0;
    }
    return 1;
}

int QEL_ValueTrend::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    QEL_ValueTrend read;
    if (!QEL_ReadField(obj, "StatusCode", &read.m_statusCode) ||
        !QEL_ReadField(obj, "StatusTrend", &read.m_statusTrend) ||
        !QEL_ReadField(obj, "TrendString", read.m_trendString, sizeof(read.m_trendString)))
        return 0;
    for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj() || !field->IsNamed("Value")) continue;
        tagZOT_TREND_VALUE value{0, 0};
        auto* sampleObj = static_cast<const ZOT_ConfigObj*>(field);
        if (!QEL_ReadField(sampleObj, "Time", &value.time) ||
            !QEL_ReadField(sampleObj, "Value", &value.value))
            return 0;
        // Tested after the fields are read, so a malformed sample fails the load even when it
        // comes after the 32nd and would not be kept.
        if (read.m_values.Count() >= MAX_VALUES) continue;
        auto sample = std::unique_ptr<tagZOT_TREND_VALUE>(new (std::nothrow) tagZOT_TREND_VALUE(value));
        if (!sample || !read.m_values.AddItemToTail(sample.get())) return 0;
        read.m_lastValue = sample.release();
    }
    return SetContent(&read);
}
