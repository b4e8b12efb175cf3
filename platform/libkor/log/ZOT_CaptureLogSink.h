// ZOT_CaptureLogSink: keeps every message it receives, so tests can check what was logged.
// Registers itself on construction and removes itself on destruction.
#pragma once

#include "libkor/log/ZOT_LogSink.h"

#include <mutex>
#include <string>
#include <vector>

class ZOT_CaptureLogSink : public ZOT_LogSink {
public:
    struct Entry {
        uint32_t level;
        std::string text;
    };

    ZOT_CaptureLogSink();
    ~ZOT_CaptureLogSink() override;
    ZOT_CaptureLogSink(const ZOT_CaptureLogSink&) = delete;
    ZOT_CaptureLogSink& operator=(const ZOT_CaptureLogSink&) = delete;

    void Write(uint32_t level, const char* file, int line, const char* text) override;

    std::vector<Entry> GetEntries() const;
    // 1 when some message at the level (0: any level) contains the text.
    bool Contains(const std::string& text, uint32_t level = 0) const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};
