#include "libkor/log/ZOT_ConsoleLogSink.h"

#include "libkor/log/ZOT_Report.h"

#include <ctime>

void ZOT_ConsoleLogSink::Write(uint32_t level, const char*, int, const char* text) {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char date[16], clock[16];
    strftime(date, sizeof(date), "%Y/%m/%d", &local);
    strftime(clock, sizeof(clock), "%H:%M:%S", &local);
    fprintf(m_stream, "%s %s %s %s\n", date, clock, ZOT_GetLevelText(level), text);
    fflush(m_stream);
}
