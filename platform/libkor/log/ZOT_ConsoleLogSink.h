// ZOT_ConsoleLogSink: prints "<date> <time> <level> <message>" lines to a stdio stream.
#pragma once

#include "libkor/log/ZOT_LogSink.h"

#include <cstdio>

class ZOT_ConsoleLogSink : public ZOT_LogSink {
public:
    explicit ZOT_ConsoleLogSink(FILE* stream = stderr) : m_stream(stream) {}
    void Write(uint32_t level, const char* file, int line, const char* text) override;

private:
    FILE* m_stream;
};
