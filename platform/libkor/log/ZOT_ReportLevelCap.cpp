#include "libkor/log/ZOT_ReportLevelCap.h"

#include <algorithm>

namespace {

thread_local uint32_t t_highest = UINT32_MAX;

} // namespace

ZOT_ReportLevelCap::ZOT_ReportLevelCap(uint32_t highest) : m_previous(t_highest) {
    // A cap inside another never raises it.
    t_highest = std::min(t_highest, highest);
}

ZOT_ReportLevelCap::~ZOT_ReportLevelCap() {
    t_highest = m_previous;
}

uint32_t ZOT_ReportLevelCap::Apply(uint32_t level) {
    return std::min(level, t_highest);
}
