// ZOT_DirScout: totals the inputs of a job (folders, files, bytes) before it runs, so that its
// progress can be shown. Links are counted, never followed; unreadable folders are passed over.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>
#include <sys/types.h>

class ZOT_FileOpFacts;

// Scan runs on the caller's thread; StartProcess runs it on the scout's own thread and sets the ready
// event at its end. The totals are atomics, readable while it runs.
class ZOT_DirScout : public ZOT_ThreadObj {
public:
    ZOT_DirScout() = default;
    ~ZOT_DirScout() override { StopThread(); }
    void Destroy() override { delete this; }

    // Inputs: item value 0 a folder, 1 a file; item name the path.
    [[nodiscard]] ZOT_List<uint32_t>* GetInputDirs() { return &m_inputDirs; }
    // Adds the totals of one input of the report's type (a folder counts itself and everything below
    // it), reached through ZOT_FileOpGate with what the search knew of it (facts, may be null): what
    // the gate refuses is not counted.
    void ScanPath(const char* path, uint32_t reportType, const ZOT_FileOpFacts* facts = nullptr);
    // Set: a folder below a path on another device than the path's own (a mount point) is neither
    // counted nor walked, as a move leaves it where it is.
    void SetOneFileSystem(bool on) { m_oneFileSystem = on; }
    // Scans every input. 1, or 0 when a stop was asked for.
    int Scan();
    int StartProcess();
    uint32_t ThreadFunc() override;

    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    [[nodiscard]] ZOT_Event* GetReadyEvent() { return &m_ready; }
    [[nodiscard]] uint32_t GetTotalDirs() const { return m_totalDirs.load(); }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles.load(); }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace.load(); }
    // Entries that are neither file, link nor folder (counted among the files too).
    [[nodiscard]] uint32_t GetTotalSpecial() const { return m_totalSpecial.load(); }

private:
    void ScanDir(int fd, dev_t dev);

    ZOT_List<uint32_t> m_inputDirs;
    bool m_oneFileSystem = false;
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    ZOT_Event m_ready{1, 0};
    std::atomic<uint32_t> m_totalDirs{0};
    std::atomic<uint32_t> m_totalFiles{0};
    std::atomic<uint64_t> m_totalSpace{0};
    std::atomic<uint32_t> m_totalSpecial{0};
};
