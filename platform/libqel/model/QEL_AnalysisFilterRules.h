// QEL_AnalysisFilterRules: the rule lists of the predefined analysis filters 1-22 (their descriptions and
// icons are in libqel/gui/QEL_AnalysisFilters).
#pragma once

#include <cstdint>

class ZOT_SearchRuleList;

// Replaces the content of list by the rules of the analysis filter code and names the list after the
// filter. 0 (list left empty) for a code outside 1-22 or when a rule cannot be made.
int QEL_FillAnalysisFilterRules(uint32_t code, ZOT_SearchRuleList* list);
