// ZOT_DirScout: totals the inputs of a job (folders, files, bytes) before it runs, so that its
// progress can be shown. Links are counted, never followed; unreadable folders are passed over.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/fileops/ZOT_FileOpGate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>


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
    // the gate refuses is not counted. The gate's outcome (ZOT_FileOpGate::Outcome).
    int ScanPath(const char* path, uint32_t reportType, const ZOT_FileOpFacts* facts = nullptr);
    // What the search knew of each of GetInputDirs' inputs, by place (before Scan; none: nothing known).
    void SetFacts(std::vector<ZOT_FileOpFacts> facts);
    // Also stops the walk while *flag is non-zero (a job's cancel; null: only a stop request does).
    void SetStopFlag(const std::atomic<int>* flag) { m_stopFlag = flag; }
    // The inputs Scan has passed so far.
    [[nodiscard]] uint32_t GetInputsDone() const { return m_inputsDone.load(); }
    // After Scan: the places of the inputs the gate refused (changed since the search, behind a link, on
    // a share), in list order.
    [[nodiscard]] const std::vector<uint32_t>& GetRefused() const { return m_refused; }

    // Test seam: called by Scan before each input (a test may hold the count there). Empty restores
    // normal counts. Process-wide.
    static void SetInputHook(std::function<void(uint32_t index)> hook);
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
    [[nodiscard]] bool Stopping() { return IsStopRequested() || (m_stopFlag && m_stopFlag->load()); }

    ZOT_List<uint32_t> m_inputDirs;
    bool m_oneFileSystem = false;
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    ZOT_Event m_ready{1, 0};
    std::atomic<uint32_t> m_totalDirs{0};
    std::atomic<uint32_t> m_totalFiles{0};
    std::atomic<uint64_t> m_totalSpace{0};
    std::atomic<uint32_t> m_totalSpecial{0};
    std::atomic<uint32_t> m_inputsDone{0};
    const std::atomic<int>* m_stopFlag = nullptr;
    std::vector<ZOT_FileOpFacts> m_facts;
    std::vector<uint32_t> m_refused;
    ZOT_FileOpGate m_gate; // keeps the folder of consecutive inputs open
};
