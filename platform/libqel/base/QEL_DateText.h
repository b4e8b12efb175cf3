// QEL_DateText: the date and time texts of reports and exports, in the user's chosen date order.
#pragma once

#include "libkor/system/ZOT_Clock.h"

#include <cstdint>

// Date formats (the user option ReportsDateFormat).
enum : uint32_t {
    QEL_DATE_YMD = 0, // 2024-03-31
    QEL_DATE_MDY = 1, // 03-31-2024
    QEL_DATE_DMY = 2, // 31-03-2024
    QEL_DATE_ISO = 3, // 2024-03-31 with the given separator; the form databases accept
};

// The date with two-digit month and day and four-digit year, parts joined by separator (null: "-").
// An unknown format gives QEL_DATE_YMD. 0 for null arguments; the text is cut to the capacity.
int QEL_BuildDateString(const tagZOT_DATE* date, uint32_t format, const char* separator, char* out,
                        uint32_t capacity);
// The same without any name of the day (numbers only); kept as a separate entry for callers that
// must never get a day name.
int QEL_BuildDateStringND(const tagZOT_DATE* date, uint32_t format, const char* separator, char* out,
                          uint32_t capacity);
// "HH:MM:SS".
int QEL_BuildTimeString(const tagZOT_TIME* time, char* out, uint32_t capacity);
// "YYYY-MM-DD HH:MM:SS".
int QEL_BuildDateTimeString(const tagZOT_DATE* date, const tagZOT_TIME* time, char* out, uint32_t capacity);

// Reads a date "YYYY?MM?DD" (any one-character separators) and a time "HH:MM[:SS]"; 0 when they do
// not read. Either output may be null.
int QEL_ParseDateString(const char* text, tagZOT_DATE* date);
int QEL_ParseTimeString(const char* text, tagZOT_TIME* time);
