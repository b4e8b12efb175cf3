#include "libkor/log/ZOT_ReportLevelCap.h"

#include <algorithm>

namespace {

thread_local uint32_t t_highest = UINT32_MAX;
thread_local ZOT_ReportLevelCap* t_innermost = nullptr;

} // namespace

ZOT_ReportLevelCap::ZOT_ReportLevelCap(uint32_t highest) : m_previous(t_highest), m_outer(t_innermost) {
    // A cap inside another never raises it.
    t_highest = std::min(t_highest, highest);
    t_innermost = this;
}

ZOT_ReportLevelCap::~ZOT_ReportLevelCap() {
    t_highest = m_previous;
    t_innermost = m_outer;
}

void ZOT_ReportLevelCap::NoteLowered(uint32_t level, const char* text) {
    // Errors only (level 5 and above), as the log's error sinks would have had them.
    if (level < 5 || !t_innermost || !text || t_innermost->m_lowered.size() >= kMaxLowered) return;
    t_innermost->m_lowered.emplace_back(text);
}

uint32_t ZOT_ReportLevelCap::Apply(uint32_t level) {
    return std::min(level, t_highest);
}
