// ZOT_LogSink: where log messages go (console, syslog, a test capture).
#pragma once

#include <cstdint>

// Message levels: 2 debug, 3 information, 4 warning, 5 error.
enum : uint32_t { ZOT_LOG_DEBUG = 2, ZOT_LOG_INFO = 3, ZOT_LOG_WARNING = 4, ZOT_LOG_ERROR = 5 };

class ZOT_LogSink {
public:
    virtual ~ZOT_LogSink() = default;
    // Called with the message already formatted and its control characters replaced.
    // May be called from any thread; calls are serialised by the logger.
    virtual void Write(uint32_t level, const char* file, int line, const char* text) = 0;

    // Messages below this level are not passed to the sink.
    uint32_t GetMinLevel() const { return m_minLevel; }
    void SetMinLevel(uint32_t level) { m_minLevel = level; }

private:
    uint32_t m_minLevel = ZOT_LOG_DEBUG;
};
