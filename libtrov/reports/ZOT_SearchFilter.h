// ZOT_SearchFilter: marks the results of a stored report that match a rule list, and counts them.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/classify/ZOT_ViewClassifier.h"

#include <atomic>
#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchReport;
class ZOT_SearchRuleList;
struct tagZOT_FILE_FIND_RESULT;

// Process status: 10 idle, 11 running, 1 done, 0 failed. Each record gets filter mark 1 when it is
// visible and the rules match it, else 0. The report and the rule list (prepared with Init by the
// caller) are borrowed and must stay alive and unchanged by others until the filter leaves 11 or is
// stopped. While the thread runs, callers read only the status, the progress and the counters.
class ZOT_SearchFilter : public ZOT_ThreadObj, public ZOT_ViewClassifier {
public:
    ZOT_SearchFilter(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SearchFilter() override;
    ZOT_SearchFilter(const ZOT_SearchFilter&) = delete;
    ZOT_SearchFilter& operator=(const ZOT_SearchFilter&) = delete;

    void Destroy() override { delete this; }

    // Marks on the filter's thread (a running one is stopped first). 1 when the thread started; 0
    // (logged, status 0) when it could not.
    int SetFilter(ZOT_SearchReport* report, ZOT_SearchRuleList* rules);
    // Marks on the caller's thread; 1 with progress 100, 0 when a record cannot be read. The process
    // status is left alone.
    int DoFilter(ZOT_SearchReport* report, ZOT_SearchRuleList* rules);
    // Stops a running thread and returns to idle. 1.
    int StopProcess();
    // Stops a running thread and zeroes progress and counters. 1.
    int ClearAll();
    int Init() { return ClearAll(); }

    uint32_t ThreadFunc() override;

    [[nodiscard]] uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    [[nodiscard]] uint32_t GetProgress() override { return m_progress.load(); }
    [[nodiscard]] uint32_t GetFilteredResults() const { return m_filteredResults.load(); }
    [[nodiscard]] uint64_t GetFilteredSpace() const { return m_filteredSpace.load(); }

protected:
    // The marking loop over the kept report; leaves after the record in hand when a stop is requested.
    int DoFilter();

private:
    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    ZOT_SearchReport* m_report = nullptr;
    ZOT_SearchRuleList* m_rules = nullptr;
    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint64_t> m_filteredSpace{0};
    std::atomic<uint32_t> m_filteredResults{0};
};
