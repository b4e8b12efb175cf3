/*
 * Turns a printf-style call into one finished message and hands it to the registered sinks.
 * ZOT_GetReportFunction stores file and line per thread and returns ReportMessage, which caps the
 * level, formats, replaces control characters and then walks the sinks under the registry lock.
 * That lock serialises the sinks and also guards adding and removing them, so a sink that logs,
 * adds or removes from inside Write would deadlock.
 */
#include "libkor/log/ZOT_Report.h"

#include "libkor/log/ZOT_ConsoleLogSink.h"
#include "libkor/log/ZOT_ReportLevelCap.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct ReportSite {
    const char* file = "";
    int line = 0;
};

// Thread-local, so two threads logging at once cannot mix up their file and line between the two
// calls.
thread_local ReportSite t_site;

struct Registry {
    std::mutex lock;
    std::vector<ZOT_LogSink*> sinks;
    ZOT_ConsoleLogSink console;

    Registry() {
        console.SetMinLevel(ZOT_LOG_INFO);
        sinks.push_back(&console);
    }
};

Registry& GetRegistry() {
    static Registry* registry = new Registry(); // never destroyed: threads may log during exit
    return *registry;
}

void ReportMessage(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void ReportMessage(uint32_t level, const char* format, ...) {
    const uint32_t asked = level;
    level = ZOT_ReportLevelCap::Apply(level);
    char raw[4096];
    va_list args;
    va_start(args, format);
    raw[0] = '\0';
    // Longer text is cut at 4095 bytes; a null format gives an empty message.
    if (format) vsnprintf(raw, sizeof(raw), format, args);
    va_end(args);
    char text[4096];
    // A line break the message is written with stays one; the console sink indents what follows it.
    ZOT_ReplaceControlChars(raw, text, sizeof(text), 1);
    // Told before the registry lock is taken, with the same escaped text that the sinks get.
    if (level < asked) ZOT_ReportLevelCap::NoteLowered(asked, text);

    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (ZOT_LogSink* sink : registry.sinks)
        if (level >= sink->GetMinLevel()) sink->Write(level, t_site.file, t_site.line, text);
}

} // namespace

ZOT_ReportFunc ZOT_GetReportFunction(const char* file, int line) {
    t_site.file = file ? file : "";
    t_site.line = line;
    return &ReportMessage;
}

void ZOT_AddLogSink(ZOT_LogSink* sink) {
    if (!sink) return;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    // A sink added twice is kept once, so a message reaches it once and one removal is enough.
    if (std::find(registry.sinks.begin(), registry.sinks.end(), sink) == registry.sinks.end())
        registry.sinks.push_back(sink);
}

void ZOT_RemoveLogSink(ZOT_LogSink* sink) {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::erase(registry.sinks, sink);
}

ZOT_LogSink* ZOT_GetConsoleLogSink() {
    return &GetRegistry().console;
}

const char* ZOT_GetLevelText(uint32_t level) {
    switch (level) {
    case ZOT_LOG_DEBUG:
        return " D ";
    case ZOT_LOG_INFO:
        return " I ";
    case ZOT_LOG_WARNING:
        return " W ";
    default:
        // Levels outside 2 to 5 fall to the nearer end: 1 gives " D ", 7 gives "ERR".
        return level >= ZOT_LOG_ERROR ? "ERR" : " D ";
    }
}

void ZOT_ReplaceControlChars(const char* text, char* out, uint32_t capacity, int keepLineBreaks) {
    if (!out || capacity == 0) return;
    const std::string escaped = ZOT_EscapeLogText(text ? text : "", keepLineBreaks != 0);
    ZOT_StrnCpy(out, escaped.c_str(), capacity);
}
