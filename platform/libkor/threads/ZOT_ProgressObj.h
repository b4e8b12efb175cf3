// ZOT_ProgressObj: the progress interface that long operations offer to progress views.
#pragma once

#include <cstdint>

// Job status codes the progress views know.
inline constexpr uint32_t ZOT_STATUS_FINISHED = 1;
inline constexpr uint32_t ZOT_STATUS_IDLE = 10;
inline constexpr uint32_t ZOT_STATUS_RUNNING = 11;

// Progress views call it from their own thread while the job updates it: implementations keep their
// numbers in single words (atomics) and guard their text.
class ZOT_ProgressObj {
public:
    ZOT_ProgressObj() = default;
    virtual ~ZOT_ProgressObj() = default;
    ZOT_ProgressObj(const ZOT_ProgressObj&) = delete;
    ZOT_ProgressObj& operator=(const ZOT_ProgressObj&) = delete;

    [[nodiscard]] virtual uint32_t GetProgress() = 0;
    virtual void SetProgress(uint32_t progress) = 0;
    [[nodiscard]] virtual uint32_t GetProcessStatus() = 0;
    virtual void SetProcessStatus(uint32_t /*status*/) {}
    // The owner's text; see the implementation for who may read it while it changes.
    [[nodiscard]] virtual const char* GetStatusString() = 0;
    virtual void SetStatusString(const char* /*text*/) {}
    // Formats a status line (up to 259 bytes, as long as any status buffer) and hands it to
    // SetStatusString, so the implementation's own storage and locking apply; answers 1.
    int SetStatusStringF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void Destroy() { delete this; }
    // 1 once the job was asked to stop: long steps it hands itself to (a download) end early.
    [[nodiscard]] virtual int IsCancelRequested() { return 0; }

    // Further figures a job may offer; by default it has none.
    [[nodiscard]] virtual uint32_t GetProgressTotal() { return 0; }
    [[nodiscard]] virtual uint32_t GetElapsedSeconds() { return 0; }
    [[nodiscard]] virtual uint32_t GetRemainingSeconds() { return 0; }
    [[nodiscard]] virtual const char* GetProgressDetail() { return ""; }
    [[nodiscard]] virtual uint32_t GetTotalFiles() { return 0; }
    [[nodiscard]] virtual uint64_t GetTotalSpace() { return 0; }
    virtual void AddProgressFiles() {}
    virtual void UpdateProgressFiles() {}

    // Both answer 1 when the job finished successfully (status 1).
    [[nodiscard]] virtual int IsProcessDone() { return GetProcessStatus() == ZOT_STATUS_FINISHED; }
    [[nodiscard]] virtual int IsProcessSucceeded() { return GetProcessStatus() == ZOT_STATUS_FINISHED; }

    // Status as a progress view shows it: 1 finished, 3 idle, 4 running (11, 17, 22), 5 anything else.
    [[nodiscard]] virtual uint32_t GetRepStatus() {
        switch (GetProcessStatus()) {
        case ZOT_STATUS_FINISHED:
            return 1;
        case ZOT_STATUS_IDLE:
            return 3;
        case ZOT_STATUS_RUNNING:
        case 17:
        case 22:
            return 4;
        default:
            return 5;
        }
    }
};
