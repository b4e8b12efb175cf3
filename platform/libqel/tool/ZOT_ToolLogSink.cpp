/*
 * Puts a plain standard error printer in the console sink's place, or keeps the console sink and
 * only changes its level. The constructor saves that level before either path, so the destructor
 * can restore it on both; m_installed tells it whether sinks were swapped too. Once installed,
 * Write filters each message through IsInternal.
 */
#include "libqel/tool/ZOT_ToolLogSink.h"

#include "libkor/log/ZOT_Report.h"

#include <cctype>
#include <cstdio>

namespace {

int IsWordStart(char c) {
    return isalpha(static_cast<unsigned char>(c)) || c == '_';
}

int IsWordChar(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

ZOT_ToolLogSink::ZOT_ToolLogSink(uint32_t debugLevel) {
    ZOT_LogSink* console = ZOT_GetConsoleLogSink();
    m_consoleLevel = console->GetMinLevel();
    if (debugLevel > 0) {
        console->SetMinLevel(debugLevel >= 2 ? ZOT_LOG_DEBUG : ZOT_LOG_INFO);
        return;
    }
    SetMinLevel(ZOT_LOG_WARNING);
    ZOT_RemoveLogSink(console);
    ZOT_AddLogSink(this);
    m_installed = 1;
}

ZOT_ToolLogSink::~ZOT_ToolLogSink() {
    ZOT_LogSink* console = ZOT_GetConsoleLogSink();
    console->SetMinLevel(m_consoleLevel);
    if (!m_installed) return;
    ZOT_RemoveLogSink(this);
    ZOT_AddLogSink(console);
}

int ZOT_ToolLogSink::IsInternal(const char* text) {
    if (!text || !IsWordStart(*text)) return 0;
    const char* p = text;
    while (IsWordChar(*p))
        ++p;
    // In "Foo::Bar: x" p stands at the first colon; the tests run left to right and stop at the
    // terminator.
    if (p[0] != ':' || p[1] != ':' || !(IsWordStart(p[2]) || p[2] == '~')) return 0;
    p += 3;
    while (IsWordChar(*p))
        ++p;
    return *p == ':';
}

void ZOT_ToolLogSink::Write(uint32_t level, const char*, int, const char* text) {
    if (level < ZOT_LOG_WARNING || !text || IsInternal(text)) return;
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}
