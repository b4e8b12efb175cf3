/*
 * Stores a copy of each message it is sent, behind a mutex, so a test can query while other
 * threads log.
 */
#include "libkor/log/ZOT_CaptureLogSink.h"

#include "libkor/log/ZOT_Report.h"

ZOT_CaptureLogSink::ZOT_CaptureLogSink() {
    ZOT_AddLogSink(this);
}

// Removal takes the logger's lock, so no Write is running when the members go.
ZOT_CaptureLogSink::~ZOT_CaptureLogSink() {
    ZOT_RemoveLogSink(this);
}

void ZOT_CaptureLogSink::Write(uint32_t level, const char*, int, const char* text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back({level, text});
}

// Returns a copy, which the caller can walk without the lock.
std::vector<ZOT_CaptureLogSink::Entry> ZOT_CaptureLogSink::GetEntries() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries;
}

bool ZOT_CaptureLogSink::Contains(const std::string& text, uint32_t level) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Entry& e : m_entries)
        if ((level == 0 || e.level == level) && e.text.find(text) != std::string::npos) return true;
    return false;
}

void ZOT_CaptureLogSink::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
}
