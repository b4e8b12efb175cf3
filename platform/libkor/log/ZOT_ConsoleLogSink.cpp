#include "libkor/log/ZOT_ConsoleLogSink.h"

#include "libkor/log/ZOT_Report.h"

#include <cstring>
#include <ctime>

void ZOT_ConsoleLogSink::Write(uint32_t level, const char*, int, const char* text) {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char date[16], clock[16];
    strftime(date, sizeof(date), "%Y/%m/%d", &local);
    strftime(clock, sizeof(clock), "%H:%M:%S", &local);
    // The lines after a line break are indented under the message, so that no text a message carries
    // can pass for a line of its own.
    const char* line = text ? text : "";
    fprintf(m_stream, "%s %s %s ", date, clock, ZOT_GetLevelText(level));
    for (const char* end = strchr(line, '\n'); end; line = end + 1, end = strchr(line, '\n'))
        fprintf(m_stream, "%.*s\n%24s", static_cast<int>(end - line), line, "");
    fprintf(m_stream, "%s\n", line);
    fflush(m_stream);
}
