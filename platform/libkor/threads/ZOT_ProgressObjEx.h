// ZOT_ProgressObjEx: a ready-made progress object (status, progress, a 260-byte status text).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_ProgressObj.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Numbers are atomics; the text is written and copied under a small lock. GetStatusString() hands out
// the object's own buffer, which is stable only while nobody calls SetStatusString: threads other
// than the writer read the text with the copying accessors.
class ZOT_ProgressObjEx : public ZOT_ProgressObj, public ZOT_Object {
public:
    static constexpr uint32_t kTextSize = 260;

    ZOT_ProgressObjEx() = default;
    ~ZOT_ProgressObjEx() override = default;

    void Destroy() override { delete this; }

    uint32_t GetProgress() override { return m_progress.load(); }
    void SetProgress(uint32_t progress) override { m_progress.store(progress); }
    uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) override { m_processStatus.store(status); }

    const char* GetStatusString() override { return m_statusText; }
    // Copies the text, cut to 259 bytes; null clears it.
    void SetStatusString(const char* text) override;

    // Copies the current text into buffer (NUL-terminated, cut to capacity - 1); safe from any thread.
    void GetStatusString(char* buffer, uint32_t capacity) const;
    [[nodiscard]] std::string GetStatusText() const;

private:
    std::atomic<uint32_t> m_processStatus{0};
    std::atomic<uint32_t> m_progress{0};
    mutable std::mutex m_textLock;
    char m_statusText[kTextSize] = {};
};
