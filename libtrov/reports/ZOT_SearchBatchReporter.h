// ZOT_SearchBatchReporter: splits one report into report files, one per rule list of a rule set, each
// holding only the results that list matches.
#pragma once

#include "libkor/threads/ZOT_ProgressObj.h"
#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchConfigUser;
class ZOT_SearchReport;
class ZOT_SearchRuleList;
class ZOT_SearchRuleSet;

// Process status: 10 idle, 11 running, 1 done, 0 failed, 17 stopped (the run was asked to stop before
// every file was written). A finished run must be returned to idle with StopAll before the next one.
// The report (its filter marks and title are overwritten), the rule set and the configuration are
// borrowed and must stay alive and unchanged by others until the reporter has left 11. Progress,
// status and text may be read from any thread.
class ZOT_SearchBatchReporter : public ZOT_ProgressObj, public ZOT_ThreadObj {
public:
    static constexpr uint32_t TEXT_SIZE = 260;
    static constexpr uint32_t PATH_SIZE = 4096;
    static constexpr uint32_t STATUS_STOPPED = 17;

    ZOT_SearchBatchReporter(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SearchBatchReporter() override;
    ZOT_SearchBatchReporter(const ZOT_SearchBatchReporter&) = delete;
    ZOT_SearchBatchReporter& operator=(const ZOT_SearchBatchReporter&) = delete;

    void Destroy() override { delete this; }

    // Result limit modes: 0 at most 100 results a file, 1 1000, 2 10000000, other the writer's default.
    // Starts the run on the reporter's thread; 1 when it started. A target directory that does not fit
    // its field is refused.
    int SaveReports(ZOT_SearchReport* report, uint32_t format, uint32_t limitMode, ZOT_SearchRuleSet* ruleSet,
                    const char* targetDir);
    // Stops a running thread, then idle. 1.
    int StopAll();

    uint32_t ThreadFunc() override;

    [[nodiscard]] uint32_t GetProgress() override { return m_progress.load(); }
    void SetProgress(uint32_t progress) override { m_progress = progress; }
    [[nodiscard]] uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) override { m_processStatus = status; }
    // A copy made under the text's lock, valid until the next call from the same thread.
    [[nodiscard]] const char* GetStatusString() override;
    void SetStatusString(const char* text) override;
    [[nodiscard]] uint32_t GetStatusCode() const { return m_statusCode.load(); }
    void SetStatusCode(uint32_t code) { m_statusCode = code; }
    // 1 done, 3 idle, 4 running, 5 anything else.
    [[nodiscard]] uint32_t GetRepStatus() override;

protected:
    int StartProcess();
    // 1 when every list was written or a stop came between two files (*stopped then set).
    int DoSaveReports(bool* stopped);
    // One filtered export; 0 when it failed or a stop came during it (*stopped then set).
    virtual int DoSaveReport(const char* file, ZOT_SearchRuleList* rules, bool* stopped);

private:
    // Waits while status() answers 11 (running), polling this reporter's stop request every 100 ms;
    // false when a stop was requested meanwhile.
    bool WaitWhileRunning(const std::function<uint32_t()>& status);

    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    std::atomic<uint32_t> m_statusCode{0};
    std::mutex m_textLock;
    char m_statusText[TEXT_SIZE] = "Operation In Progress, Please Wait ...";
    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_SearchReport* m_report = nullptr;
    uint32_t m_format = 0;
    uint32_t m_limitMode = 0;
    char m_targetDir[PATH_SIZE] = {};
    ZOT_SearchRuleSet* m_ruleSet = nullptr;
};
