// tagZOT_ERROR_DESCR: one logged message as the message log keeps it (level, date, time, text).
#pragma once

#include <cstdint>

struct tagZOT_ERROR_DESCR {
    uint32_t level;     // 2 debug, 3 information, 4 warning, 5 error
    char date[64];      // local date "YYYY-MM-DD"
    char time[64];      // local time "HH:MM:SS"
    char message[4096]; // the text, control characters already replaced
};
