// ZOT_FileComparator: compares two files byte by byte and lists where they differ.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One change: a run of differing bytes (or the tail one file has beyond the other).
struct tagZOT_FILE_CHANGES {
    uint64_t offset; // first differing byte
    uint64_t length; // bytes in the run
};

// Compare runs on the caller's thread; StartProcess runs it on the comparator's thread and sets the
// ready event at its end. Process status: 10 idle, 11 running, 1 done, 0 failed (status code: errno).
class ZOT_FileComparator : public ZOT_ThreadObj {
public:
    static constexpr uint32_t NAME_SIZE = 4096;
    // Changes beyond this many are counted but not listed.
    static constexpr uint32_t MAX_LISTED = 10000;

    ZOT_FileComparator() = default;
    ~ZOT_FileComparator() override { StopThread(); }
    void Destroy() override { delete this; }

    // Names the files (not followed when they are links). 0 when a name does not fit.
    int Init(const char* file1, const char* file2);
    int Compare();
    int StartProcess();
    uint32_t ThreadFunc() override;

    [[nodiscard]] const char* GetFileName1() const { return m_name1; }
    [[nodiscard]] const char* GetFileName2() const { return m_name2; }
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_status.load(); }
    [[nodiscard]] uint32_t GetStatusCode() const { return m_code.load(); }
    [[nodiscard]] uint64_t GetTotalChanges() const { return m_changes.load(); }
    // Share of equal bytes in the longer file, 0 to 1 (1 for two empty files).
    [[nodiscard]] double GetSimilarity() const { return m_similarity.load(); }
    [[nodiscard]] uint32_t GetProgress() const { return m_progress.load(); }
    [[nodiscard]] ZOT_Event* GetReady() { return &m_ready; }
    // Valid once the comparison has ended.
    [[nodiscard]] const std::vector<tagZOT_FILE_CHANGES>& GetChangeList() const { return m_list; }

private:
    char m_name1[NAME_SIZE] = {};
    char m_name2[NAME_SIZE] = {};
    std::atomic<uint32_t> m_status{ZOT_THREAD_IDLE};
    std::atomic<uint32_t> m_code{0};
    std::atomic<uint64_t> m_changes{0};
    std::atomic<double> m_similarity{0.0};
    std::atomic<uint32_t> m_progress{0};
    ZOT_Event m_ready{1, 0};
    std::vector<tagZOT_FILE_CHANGES> m_list;
};
