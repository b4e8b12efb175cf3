// ZOT_FifoOpen: opens a FIFO for writing without waiting in open() for its reader. Each try returns at
// once; as a progress job, every status poll is a try, so that a progress dialog waits for the reader
// with its window live and Cancel at hand, and a cancelled wait leaves nothing behind to deliver.
#pragma once

#include "libkor/threads/ZOT_ProgressObj.h"

#include <cstdint>
#include <string>

// GUI thread (or any one thread) only.
class ZOT_FifoOpen : public ZOT_ProgressObj {
public:
    explicit ZOT_FifoOpen(std::string path);
    // Closes a descriptor that was not taken: a reader that came meanwhile reads the end at once.
    ~ZOT_FifoOpen() override;

    // 1 when path (links followed) names a FIFO.
    static int IsFifo(const char* path);

    // One try: 1 open, 0 no reader yet, -1 failed (GetError() says why: ENOENT, EACCES, or EAGAIN for a
    // name that no longer is a FIFO).
    int TryOpen();
    // The open descriptor (blocking writes) for the caller to close; -1 when not open.
    int TakeFd();
    [[nodiscard]] uint32_t GetError() const { return m_error; }

    // Running while no reader is there (each poll tries again), 1 once open, 0 after a failure.
    uint32_t GetProcessStatus() override;
    uint32_t GetProgress() override { return 0; }
    void SetProgress(uint32_t) override {}
    const char* GetStatusString() override { return m_status.c_str(); }

private:
    std::string m_path;
    std::string m_status;
    int m_fd = -1;
    int m_state = 0; // the last try's answer
    uint32_t m_error = 0;
};
