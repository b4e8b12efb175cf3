// ZOT_PZipDisplay: picks, on its own thread, the files of a compression preview that its results view
// shows, and hands them over in report order.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_PZipReport;
struct tagZOT_PZIP_FILE;

// Process status: 10 idle, 11 running, 1 every file examined, 0 stopped before the end or failed.
//
// A file is shown when, with the filter active, it matches the filter's rules (judged from the facts
// the preview recorded: name, size, times, attributes, owner); a file the rules cannot decide is not
// shown. With a user filter it is shown only when its owner's id is in it. At most the maximum display
// count of files are shown (0: all). The thread queues the shown files in chunks; the controlling
// thread takes them with TakeResults, which also adds them to the submitted counters.
//
// The report is borrowed and must not change while the thread runs; StopProcess joins the thread
// first. The filter, the user filter and the counters belong to one controlling thread (the GUI) and
// must not be changed while the thread runs.
class ZOT_PZipDisplay : public ZOT_ThreadObj {
public:
    static constexpr uint32_t CHUNK_SIZE = 1024;

    ZOT_PZipDisplay(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_PZipDisplay() override;
    ZOT_PZipDisplay(const ZOT_PZipDisplay&) = delete;
    ZOT_PZipDisplay& operator=(const ZOT_PZipDisplay&) = delete;
    void Destroy() override { delete this; }

    // Stops a running job, forgets what was queued and taken, and starts over report. 0 without a
    // report, with the filter active but unusable (no rules, a rule that cannot be prepared), or when
    // the thread cannot start.
    int StartProcess(ZOT_PZipReport* report);
    // Stops and joins the thread, then drops every queued file. flag 1 also resets the submitted
    // counters. 1.
    int StopProcess(int flag);
    // Moves at most max queued files, in report order, to the end of out; answers how many.
    uint32_t TakeResults(std::vector<const tagZOT_PZIP_FILE*>* out, uint32_t max);
    [[nodiscard]] uint32_t GetQueuedCount() const;
    uint32_t ThreadFunc() override;

    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    // Files examined by the current job (shown or not).
    [[nodiscard]] uint32_t GetReadyResultCount() const { return m_readyResults.load(); }
    [[nodiscard]] uint32_t GetMaxDisplayResult() const { return m_maxDisplay; }
    void SetMaxDisplayResult(uint32_t count) { m_maxDisplay = count; }

    // Totals of the files taken so far.
    [[nodiscard]] uint32_t GetSubmittedFiles() const { return m_submittedFiles; }
    [[nodiscard]] uint64_t GetSubmittedSpace() const { return m_submittedSpace; }
    [[nodiscard]] uint64_t GetCompressedSpace() const { return m_compressedSpace; }
    // Submitted minus compressed bytes; 0 when compressing would not save anything.
    [[nodiscard]] uint64_t GetSavedDiskSpace() const {
        return m_submittedSpace > m_compressedSpace ? m_submittedSpace - m_compressedSpace : 0;
    }

    [[nodiscard]] int IsFilterActive() const { return m_filterActive; }
    void SetFilterActive(int active) { m_filterActive = active; }
    [[nodiscard]] ZOT_SearchRuleList* GetFilter() { return &m_filter; }
    // Owner ids (uid) a shown file must have (empty: any owner).
    [[nodiscard]] std::vector<uint32_t>* GetUserFilter() { return &m_userFilter; }

private:
    void Publish(std::vector<const tagZOT_PZIP_FILE*>* batch);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_PZipReport* m_report = nullptr;
    uint32_t m_maxDisplay = 0;
    int m_filterActive = 0;
    ZOT_SearchRuleList m_filter;
    std::vector<uint32_t> m_userFilter;
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    std::atomic<uint32_t> m_readyResults{0};

    mutable std::mutex m_queueLock; // guards m_queue and m_queueHead
    std::vector<const tagZOT_PZIP_FILE*> m_queue;
    size_t m_queueHead = 0;

    // Controlling thread only.
    uint32_t m_submittedFiles = 0;
    uint64_t m_submittedSpace = 0;
    uint64_t m_compressedSpace = 0;
};
