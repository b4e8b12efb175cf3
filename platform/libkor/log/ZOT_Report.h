// Logging entry: ZOT_GetReportFunction(file, line) returns the printf-style function that
// takes a level (2-5) and a message, and sends it to every registered sink.
#pragma once

#include "libkor/log/ZOT_LogSink.h"

#include <cstdint>

typedef void (*ZOT_ReportFunc)(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The returned function remembers file and line for the calling thread's next message.
ZOT_ReportFunc ZOT_GetReportFunction(const char* file, int line);

#define ZOT_REPORT ZOT_GetReportFunction(__FILE__, __LINE__)

// Sinks are not owned; a sink must stay alive until it is removed.
void ZOT_AddLogSink(ZOT_LogSink* sink);
void ZOT_RemoveLogSink(ZOT_LogSink* sink);

// The console sink is registered by default (information and above, to stderr).
ZOT_LogSink* ZOT_GetConsoleLogSink();

// Text of a level as the console prints it: " D ", " I ", " W ", "ERR".
const char* ZOT_GetLevelText(uint32_t level);

// Copies text into out (capacity bytes, NUL-terminated, never cut inside a character) in the log line's
// escape (ZOT_EscapeLogText): control, C1 and bidirectional characters and bytes of invalid UTF-8 are
// spelled as the plain-text escape spells them; with keepLineBreaks a line break ('\n') stays one (log
// messages: each sink shows it its own way).
void ZOT_ReplaceControlChars(const char* text, char* out, uint32_t capacity, int keepLineBreaks = 0);
