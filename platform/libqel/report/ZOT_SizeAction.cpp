/*
 * Translates the numeric codes of a size action into fixed names. Each static getter picks its
 * table and leaves the lookup to one shared template.
 */
#include "libqel/report/ZOT_SizeAction.h"

namespace {

// Names indexed by code; null where a code has no name.
const char* const kSizeCondModes[] = {"EID", "EDU", "DIR"};
const char* const kSizeCondTypes[] = {"GT", "LT", "EQ"};
const char* const kSizeUnits[] = {"FILES",  "MBYTES", "GBYTES", "TBYTES",
                                  "MSPACE", "GSPACE", "TSPACE", "PSPACE"};
// The null at 11 holds the place of an unnamed code; removing it would shift "REPORT-XLS" from 12
// to 11.
const char* const kSizeActionTypes[] = {
    "EMAIL-HTML", "EMAIL-TEXT", "REPORT-HTML", "REPORT-TEXT", "REPORT-CSV", "CUSTOM-CMD", "USER-CMD",
    "REPORT-XML", "REPORT-QVR", "REPORT-SQL",  "REPORT-PDF",  nullptr,      "REPORT-XLS", "SEND-HTML",
    "SEND-TEXT",  "SEND-CSV",   "SEND-XML",    "SEND-PDF",    "SEND-XLS",
};

// N comes from the array itself, and the range test precedes the read: condition type 3 gives
// "INV", as does action type 11.
template <size_t N> const char* SizeActionName(const char* const (&names)[N], uint32_t code) {
    return code < N && names[code] ? names[code] : "INV";
}

} // namespace

const char* ZOT_SizeAction::GetCondModeName(uint32_t mode) {
    return SizeActionName(kSizeCondModes, mode);
}

const char* ZOT_SizeAction::GetCondTypeName(uint32_t type) {
    return SizeActionName(kSizeCondTypes, type);
}

const char* ZOT_SizeAction::GetUnitsName(uint32_t units) {
    return SizeActionName(kSizeUnits, units);
}

const char* ZOT_SizeAction::GetActionTypeName(uint32_t type) {
    return SizeActionName(kSizeActionTypes, type);
}
