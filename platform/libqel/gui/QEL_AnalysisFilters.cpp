/*
 * Maps a filter code to its description and its icon through one constant table. Both lookups
 * check the code against the first and last codes from the header, then read row code - 1, so a
 * filter's number is simply its place in the table. There is no state, and the answers point to
 * string literals that the caller must not free.
 */
#include "libqel/gui/QEL_AnalysisFilters.h"

namespace {

// Rows are filled by position, description first; both members are strings, so swapped values
// would still compile.
struct Filter {
    const char* description;
    const char* icon;
};

// Indexed by code - 1. Groups as the menus show them: all files; sizes; modification, last access and
// creation age; kinds of files; leftovers.
constexpr Filter kFilters[] = {
    {"All Files", ":/images/filter_all_16px.png"},                      // 1
    {"Files Larger Than 100 MB", ":/images/size_16px.png"},             // 2
    {"Files Larger Than 1 GB", ":/images/size_16px.png"},               // 3
    {"Files Larger Than 10 MB", ":/images/size_16px.png"},              // 4
    {"Files Larger Than 1 MB", ":/images/size_16px.png"},               // 5
    {"Files Larger Than 10 GB", ":/images/size_16px.png"},              // 6
    {"Files Not Modified For 90 Days", ":/images/date_16px.png"},       // 7
    {"Files Not Modified For 180 Days", ":/images/date_16px.png"},      // 8
    {"Files Not Modified For 1 Year", ":/images/date_16px.png"},        // 9
    {"Files Not Accessed For 90 Days", ":/images/time_16px.png"},       // 10
    {"Files Not Accessed For 180 Days", ":/images/time_16px.png"},      // 11
    {"Files Not Accessed For 1 Year", ":/images/time_16px.png"},        // 12
    {"Files Created More Than 90 Days Ago", ":/images/year_16px.png"},  // 13
    {"Files Created More Than 180 Days Ago", ":/images/year_16px.png"}, // 14
    {"Files Created More Than 1 Year Ago", ":/images/year_16px.png"},   // 15
    {"Files Not Modified For 30 Days", ":/images/date_16px.png"},       // 16
    {"Files Not Accessed For 30 Days", ":/images/time_16px.png"},       // 17
    {"Files Created More Than 30 Days Ago", ":/images/year_16px.png"},  // 18
    {"Temporary And Backup Files", ":/images/bin_16px.png"},            // 19
    {"Image Files", ":/images/image_16px.png"},                         // 20
    {"Document Files", ":/images/file_text_16px.png"},                  // 21
    {"Archive Files", ":/images/gzip_folder_16px.png"},                 // 22
};
// Ties the number of rows to the highest code, so the range checks below also keep the index
// inside the table. Only the count is checked: a row inserted in the middle would compile once the
// last code is raised, but would shift the meaning of later codes.
static_assert(sizeof(kFilters) / sizeof(kFilters[0]) == QEL_ANALYSIS_FILTER_LAST);

} // namespace

const char* QEL_GetFilterDescription(uint32_t code) {
    // The check must come before the subtraction: code 0 would wrap to 4294967295 as an index.
    // Code 3 reads row 2, "Files Larger Than 1 GB".
    if (code < QEL_ANALYSIS_FILTER_FIRST || code > QEL_ANALYSIS_FILTER_LAST) return nullptr;
    return kFilters[code - 1].description;
}

const char* QEL_GetFilterIconName(uint32_t code) {
    if (code < QEL_ANALYSIS_FILTER_FIRST || code > QEL_ANALYSIS_FILTER_LAST) return nullptr;
    return kFilters[code - 1].icon;
}
