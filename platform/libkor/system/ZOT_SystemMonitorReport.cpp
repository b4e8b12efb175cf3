/*
 * Builds one counter per code bit, owns them through a list and finds them by bit number through a
 * parallel array. The newest-value getters go through GetCounter to the counter's own lock, while
 * the status text has a separate one.
 */
#include "libkor/system/ZOT_SystemMonitorReport.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The scale of a counter before it has a maximum of its own: percentages run to 100.
double DefaultMax(uint32_t code) {
    switch (code) {
    case ZOT_SYSMON_DISK_TRANSFER:
    case ZOT_SYSMON_DISK_READ_RATE:
    case ZOT_SYSMON_DISK_WRITE_RATE:
        return 10.0; // MB/s
    default:
        return 100.0;
    }
}

} // namespace

ZOT_SystemMonitorReport::ZOT_SystemMonitorReport() {
    for (uint32_t bit = 0; bit < kCounterCount; ++bit) {
        const uint32_t code = 1u << bit;
        auto* counter = new (std::nothrow) ZOT_SystemMonitorCounter(code, DefaultMax(code));
        if (!counter || !m_counters.AddItemToTail(counter, ZOT_SystemMonitorCounter::GetName(code), code)) {
            // The list has not taken the counter, so the destructor would not find it. Deleting
            // null is harmless, and the remaining array slots stay null.
            delete counter;
            SetValid(0);
            return;
        }
        m_byBit[bit] = counter;
    }
}

// Frees through the list only; m_byBit holds the same pointers.
ZOT_SystemMonitorReport::~ZOT_SystemMonitorReport() {
    for (auto* item = m_counters.GetHead(); item; item = item->GetNext())
        delete item->GetData();
}

ZOT_SystemMonitorCounter* ZOT_SystemMonitorReport::GetCounter(uint32_t code) const {
    // Rejects 0 and combined codes such as 3; a lone bit 20 or above fails the range check below.
    if (!std::has_single_bit(code)) return nullptr;
    const int bit = std::countr_zero(code);
    return bit < static_cast<int>(kCounterCount) ? m_byBit[bit] : nullptr;
}

double ZOT_SystemMonitorReport::Last(uint32_t code) const {
    const ZOT_SystemMonitorCounter* counter = GetCounter(code);
    return counter ? counter->GetLastValue() : 0.0;
}

uint32_t ZOT_SystemMonitorReport::GetTotalValues() const {
    ZOT_SystemMonitorCounter* first = nullptr;
    return m_counters.GetHeadItem(&first) && first ? first->GetTotalValues() : 0;
}

std::string ZOT_SystemMonitorReport::GetText() const {
    std::lock_guard lock(m_textLock);
    return m_text;
}

void ZOT_SystemMonitorReport::SetText(const char* text) {
    std::lock_guard lock(m_textLock);
    // Longer text is cut to 63 characters plus the terminator. Passing it through "%s" keeps
    // percent signs in it literal.
    snprintf(m_text, sizeof(m_text), "%s", text ? text : "");
}
