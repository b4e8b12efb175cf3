// ZOT_Format: the texts of dates, times, sizes, counts and time spans that every output shares.
//
// One layout everywhere (all functions write into a caller's buffer, NUL-terminated, and return 1
// when the text fitted, 0 when it was cut or an argument was missing):
//   date, format code 0 and 3 : YYYY<sep>MM<sep>DD      "2024-03-05" (3 is the fixed machine form that
//                                                       never follows a user's preference)
//   date, format code 1       : DD<sep>MM<sep>YYYY      "05-03-2024"
//   date, format code 2       : MM<sep>DD<sep>YYYY      "03-05-2024"   (other codes: as 0)
//   time                      : HH:MM:SS                "07:04:09" (24-hour clock)
//   date and time             : <date> <time>           "2024-03-05 07:04:09"
//   ZOT_GetDateTimeStringEx   : YYYY<dsep>MM<dsep>DD HH<tsep>MM<tsep>SS  ("2024-03-05 070409" with "")
//   size                      : below 1024 bytes "0 Bytes", "1 Byte", "1023 Bytes"; above, two
//                               decimals in 1024-based units "1.00 KB", "1.50 MB", "2.25 GB", up to EB
//   count                     : thousands separated by commas "1,234,567", then " <unit>" if given
//   time span (milliseconds)  : H:MM:SS.mmm with at least two hour digits "00:01:05.250", "26:00:00.000"
// A null separator counts as "".
#pragma once

#include "libkor/system/ZOT_Clock.h"

#include <cstdarg>
#include <cstdint>
#include <string>

// Appends a printf-style text of any length to out; false (out unchanged) when the format fails.
bool ZOT_AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool ZOT_AppendFormatV(std::string& out, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

int ZOT_FormatDateString(const tagZOT_DATE* date, uint32_t format, const char* separator, char* out,
                         uint32_t capacity);
int ZOT_FormatTimeString(const tagZOT_TIME* time, char* out, uint32_t capacity);
// Date in format 0 with "-", a blank, and the time.
int ZOT_FormatDateTimeString(const tagZOT_DATE* date, const tagZOT_TIME* time, char* out, uint32_t capacity);
// An absolute time as local date (format, separator) and time joined by a blank.
int ZOT_FormatAbsTimeEx(uint64_t absTime, uint32_t format, const char* separator, char* out,
                        uint32_t capacity);

// The current local date and time (ZOT_Clock, so the test override applies).
int ZOT_GetDateString(char* out, uint32_t capacity);                          // format 0, "-"
int ZOT_GetDateStringEx(char* out, uint32_t capacity, const char* separator); // format 0
int ZOT_GetTimeString(char* out, uint32_t capacity);
int ZOT_GetDateTimeStringEx(char* out, uint32_t capacity, const char* dateSeparator,
                            const char* timeSeparator);

int ZOT_FormatSize(uint64_t bytes, char* out, uint32_t capacity);
int ZOT_FormatCount(uint64_t count, char* out, uint32_t capacity, const char* unit = nullptr);
int ZOT_FormatTime(uint64_t milliseconds, char* out, uint32_t capacity);
