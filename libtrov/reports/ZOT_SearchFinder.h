// ZOT_SearchFinder: searches the results of a stored report with a command's rules, adding every match
// to a second report.
#pragma once

#include "libkor/threads/ZOT_ProgressObj.h"
#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchCommand;
class ZOT_SearchReport;
struct tagZOT_FILE_FIND_RESULT;

// Process status: 10 idle, 11 running, 1 done, 0 failed, with a status text. The command and both
// reports are borrowed and must stay alive and unchanged by others until the finder leaves 11 or is
// stopped. Progress, counters, timing and the status text may be read from any thread.
class ZOT_SearchFinder : public ZOT_ProgressObj, public ZOT_ThreadObj {
public:
    static constexpr uint32_t STATUS_SIZE = 260;

    ZOT_SearchFinder(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SearchFinder() override;
    ZOT_SearchFinder(const ZOT_SearchFinder&) = delete;
    ZOT_SearchFinder& operator=(const ZOT_SearchFinder&) = delete;

    void Destroy() override { delete this; }

    // Starts the search on the finder's thread (a running one is stopped first). 0 when the command
    // cannot be prepared or the target's "Unknown" owner cannot be added (status stays 10), or when the
    // thread cannot start (logged, status 0, GetStatusCode the error).
    int StartSearch(ZOT_SearchCommand* command, ZOT_SearchReport* source, ZOT_SearchReport* target);
    // Stops a running search and returns to idle. 1.
    int StopAll();
    // Stops a running search; idle, counters, progress and timing 0. 1.
    int ClearAll();
    int Init() { return ClearAll(); }

    uint32_t ThreadFunc() override;

    [[nodiscard]] uint32_t GetProgress() override { return m_progress.load(); }
    void SetProgress(uint32_t progress) override { m_progress = progress; }
    [[nodiscard]] uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    // A copy made under the text's lock, valid until the next call from the same thread.
    [[nodiscard]] const char* GetStatusString() override;
    [[nodiscard]] uint32_t GetTotalFiles() override { return m_totalFiles.load(); }
    [[nodiscard]] uint64_t GetTotalSpace() override { return m_totalSpace.load(); }
    [[nodiscard]] uint32_t GetStatusCode() const { return m_statusCode.load(); }
    [[nodiscard]] uint32_t GetProcessed() const { return m_processed.load(); }
    // Milliseconds of the last search.
    [[nodiscard]] uint64_t GetProcessTime() const { return m_processTime.load(); }
    [[nodiscard]] double GetFilesPerSec() const { return m_filesPerSec.load(); }

protected:
    int DoSearch(uint32_t* error);
    int SearchFile(tagZOT_FILE_FIND_RESULT* record, uint32_t* error);

private:
    void SetStatusText(const char* text);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    std::mutex m_textLock;
    char m_statusText[STATUS_SIZE] = "Idle";
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    std::atomic<uint32_t> m_statusCode{0};
    ZOT_SearchReport* m_source = nullptr;
    ZOT_SearchReport* m_target = nullptr;
    ZOT_SearchCommand* m_command = nullptr;
    class ZOT_ReportRecordTask* m_reader = nullptr; // the running search's, on its stack
    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_processed{0};
    std::atomic<uint32_t> m_totalFiles{0};
    std::atomic<uint64_t> m_totalSpace{0};
    std::atomic<uint64_t> m_processTime{0};
    std::atomic<double> m_filesPerSec{0};
};
