// ZOT_ToolLogSink: the log as a console tool shows it to its user. Without debugging only the messages
// meant for the user reach standard error, as plain lines: warnings and errors that do not start with an
// internal "Class::Method: " name. With debugging the platform's console sink prints every message from
// the chosen level, dated, as it does in the server.
#pragma once

#include "libkor/log/ZOT_LogSink.h"

#include <cstdint>

class ZOT_ToolLogSink : public ZOT_LogSink {
public:
    // Takes the console sink's place until destroyed. debugLevel 0: user messages only; 1: the console
    // sink from information up; 2 and more: the console sink from debug up.
    explicit ZOT_ToolLogSink(uint32_t debugLevel);
    ~ZOT_ToolLogSink() override;
    ZOT_ToolLogSink(const ZOT_ToolLogSink&) = delete;
    ZOT_ToolLogSink& operator=(const ZOT_ToolLogSink&) = delete;

    void Write(uint32_t level, const char* file, int line, const char* text) override;

    // 1 when the message names its source as "Identifier::Identifier:" (a log line for developers).
    static int IsInternal(const char* text);

private:
    int m_installed = 0;         // the console sink was swapped for this one
    uint32_t m_consoleLevel = 0; // the console sink's level before, restored at the end
};
