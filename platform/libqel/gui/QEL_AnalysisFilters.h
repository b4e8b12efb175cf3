// QEL_AnalysisFilters: the predefined analysis filters 1-22 of disk usage charts: description and icon.
#pragma once

#include <cstdint>

inline constexpr uint32_t QEL_ANALYSIS_FILTER_FIRST = 1;
inline constexpr uint32_t QEL_ANALYSIS_FILTER_LAST = 22;

// The filter's description ("Files Larger Than 1 GB"); null for a code outside 1-22.
const char* QEL_GetFilterDescription(uint32_t code);
// The filter's icon resource (":/images/..."); null for a code outside 1-22.
const char* QEL_GetFilterIconName(uint32_t code);
