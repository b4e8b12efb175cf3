// ZOT_SearchDisplay: picks, on its own thread, the results of a report that the results window shows,
// and hands their indexes over in report order.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchReport;

// Process status: 10 idle, 11 running, 1 every record examined, 0 stopped before the end.
//
// A record is shown when it has a name and is not deleted; with the filter active only when its filter
// mark is 1; with a user filter only when its owner id is in it. At most the maximum display count of
// records are shown (0: all). The thread examines the records and appends the shown indexes to a queue
// in chunks; the GUI thread takes them with TakeResults. Only indexes travel: the rows' texts are made
// by whoever paints them.
//
// The report is borrowed: it must not change (sort, delete, load) while the thread runs; StopProcess
// joins the thread first. Every member but the counters is for one controlling thread (the GUI).
class ZOT_SearchDisplay : public ZOT_ThreadObj {
public:
    static constexpr uint32_t CHUNK_SIZE = 4096;

    ZOT_SearchDisplay(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SearchDisplay() override;
    ZOT_SearchDisplay(const ZOT_SearchDisplay&) = delete;
    ZOT_SearchDisplay& operator=(const ZOT_SearchDisplay&) = delete;
    void Destroy() override { delete this; }

    // Stops a running job, forgets what was queued and taken, and starts over report. mode is kept for
    // the caller (the classification mode of the filter). 1 when the thread started.
    int StartProcess(ZOT_SearchReport* report, int filterActive, uint32_t mode, uint32_t maxDisplay);
    // Stops and joins the thread, then drops every queued index, so nothing of the old job is taken
    // afterwards. flag 1 also resets the counters of taken results. 1.
    int StopProcess(int flag);
    // Moves at most max queued indexes, in report order, to the end of out; answers how many.
    uint32_t TakeResults(std::vector<uint32_t>* out, uint32_t max);
    // Indexes queued and not yet taken.
    [[nodiscard]] uint32_t GetQueuedCount() const;
    // Counts a taken result that turned out not to be shown after all (deleted since it was queued).
    void ReleaseResult(uint32_t index);

    uint32_t ThreadFunc() override;

    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) { m_processStatus.store(status); }
    // Records examined by the current job (shown or not).
    [[nodiscard]] uint32_t GetReadyResultCount() const { return m_readyResults.load(); }
    [[nodiscard]] uint32_t GetMaxDisplayResult() const { return m_maxDisplay; }
    void SetMaxDisplayResult(uint32_t count) { m_maxDisplay = count; }
    [[nodiscard]] uint32_t GetClsMode() const { return m_mode; }
    // Totals of the results taken so far.
    [[nodiscard]] uint32_t GetSubmittedDirs() const { return m_submittedDirs; }
    [[nodiscard]] uint32_t GetSubmittedFiles() const { return m_submittedFiles; }
    [[nodiscard]] uint32_t GetSubmittedResults() const { return m_submittedDirs + m_submittedFiles; }
    [[nodiscard]] uint64_t GetSubmittedDiskSpace() const { return m_submittedSpace; }
    // Owner ids a shown record must have (empty: any owner). Set before StartProcess.
    [[nodiscard]] std::vector<uint32_t>* GetClsUserFilter() { return &m_userFilter; }

    // "<prefix>1,234 Results, 5.6 MB" over the taken results ("<prefix>No Results" when none). 1 when it
    // fitted.
    int BuildStatusString(const char* prefix, char* buffer, uint32_t capacity) const;

private:
    [[nodiscard]] bool IsShown(const void* record) const;
    void Publish(std::vector<uint32_t>* batch);

    ZOT_SearchReport* m_report = nullptr;
    int m_filterActive = 0;
    uint32_t m_mode = 0;
    uint32_t m_maxDisplay = 0;
    std::vector<uint32_t> m_userFilter;
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    std::atomic<uint32_t> m_readyResults{0};

    mutable std::mutex m_queueLock; // guards m_queue and m_queueHead
    std::vector<uint32_t> m_queue;
    size_t m_queueHead = 0;

    // GUI thread only.
    uint32_t m_submittedDirs = 0;
    uint32_t m_submittedFiles = 0;
    uint64_t m_submittedSpace = 0;
};
