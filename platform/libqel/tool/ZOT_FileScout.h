// ZOT_FileScout: counts the files and bytes below a list of input folders, without rules — the
// reference totals a self-test compares a search's totals with.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/engine/QEL_ProcManager.h"
#include "libqel/engine/QEL_TreeWalk.h"
#include "libqel/report/ZOT_ProcessLog.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_FileTask;

// Called for every file counted, on one of the scan's threads (several at once): the task holds the
// file's folder, name and size. The result is ignored.
typedef int (*ZOT_FileScoutCallback)(ZOT_FileTask* task, void* data);

// Status bits the scout shows.
enum : uint32_t {
    ZOT_SCOUT_STATUS_TOTAL_FILES = 4,
    ZOT_SCOUT_STATUS_TOTAL_SPACE = 8,
    ZOT_SCOUT_STATUS_PROCESS_TIME = 1024,
    ZOT_SCOUT_STATUS_PERFORMANCE = 2048,
};

// A file is every entry that is not a directory; its bytes are the size statx gives. Symbolic links
// are counted as entries, not followed. Process status: 10 idle, 11 scanning, 1 ended by itself,
// 17 stopped. Counters and the status are read from any thread while the scan runs; the status text
// is copied under a lock. A scout is not copied: it owns a running walk and a process log.
class ZOT_FileScout : public QEL_ProcManager, public ZOT_ThreadObj, private QEL_WalkVisitor {
public:
    static constexpr uint32_t SUPPORTED_STATUSES = 3084;
    static constexpr uint32_t TEXT_SIZE = 260;

    ZOT_FileScout(QEL_Config* config, QEL_ConfigUser* userConfig);
    // Stops a scan that still runs.
    ~ZOT_FileScout() override;
    void Destroy() override { delete this; }

    // Takes the folders (item names) to scan; the options may set "scanners" (walk threads). 0 while a
    // scan runs or without a usable folder.
    int Init(const ZOT_List<uint32_t>* inputs, const ZOT_ConfigObj* options);

    // ---- process interface ---------------------------------------------------------------------------
    int StartProcess() override;
    // The scout does not pause.
    int Pause() override { return 0; }
    int Continue() override { return 0; }
    // flag 1: the scan is cut short (canceled); 0: it ended by itself. Waits for the scan's thread. 1.
    int StopProcess(int flag) override;
    int IsProgressReported() override { return 0; }
    uint32_t GetProgress() override { return 0; }
    uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    const char* GetStatusString() override { return m_statusText; }
    // "Total: <space>, Files: <count>". 1.
    int UpdateStatusString() override;
    ZOT_ProcessLog* GetProcessLog() override { return &m_processLog; }
    ZOT_SearchCommand* GetCommand() override { return nullptr; }
    ZOT_ConfigObj* GetResults() override { return nullptr; }
    uint32_t GetTotalFiles() override { return m_totalFiles.load(); }
    uint64_t GetTotalSpace() override { return m_totalSpace.load(); }
    uint32_t GetSupportedStatuses() override { return SUPPORTED_STATUSES; }
    // 4, 8, 1024, 2048 (as many as fit).
    uint32_t GetDefaultStatusList(uint32_t* list, uint32_t capacity) override;
    const char* GetStatusName(uint32_t bit) override;
    const char* GetStatusIcon(uint32_t bit) override;
    // The value of a status bit; "NA" and 0 for a bit the scout does not show.
    int GetStatusValue(uint32_t bit, char* buffer, uint32_t capacity) override;

    // ---- counters ------------------------------------------------------------------------------------
    void SetTotalFiles(uint32_t files) { m_totalFiles.store(files); }
    // Milliseconds the last scan took (or takes so far).
    [[nodiscard]] uint64_t GetProcessTime() const;
    [[nodiscard]] double GetFilesPerSec() const { return m_filesPerSec.load(); }
    void SetFilesPerSec(double speed) { m_filesPerSec.store(speed); }
    [[nodiscard]] int GetCanceled() const { return m_canceled.load(); }
    void SetCanceled(int canceled) { m_canceled.store(canceled); }
    void SetFileCallback(ZOT_FileScoutCallback callback, void* data) {
        m_fileCallback = callback;
        m_callbackData = data;
    }

    uint32_t ThreadFunc() override;

private:
    int VisitEntry(uint32_t thread, const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& entry) override;
    void LeaveDir(uint32_t thread, const tagQEL_WALK_DIR& dir) override;
    void WalkError(uint32_t thread, const char* path, uint32_t op, int error) override;
    void UpdateSpeed();

    // What one walk thread counted since it last added to the totals.
    struct alignas(64) ThreadCounts {
        uint32_t files = 0;
        uint64_t space = 0;
        std::unique_ptr<ZOT_FileTask> task; // for the file callback
    };

    std::atomic<uint32_t> m_totalFiles{0};
    std::atomic<uint64_t> m_totalSpace{0};
    std::atomic<uint64_t> m_startMs{0};
    std::atomic<uint64_t> m_processTimeMs{0};
    std::atomic<double> m_filesPerSec{0.0};
    std::atomic<uint32_t> m_processStatus{10};
    char m_statusText[TEXT_SIZE] = {};
    std::mutex m_textLock;
    std::atomic<int> m_canceled{0};
    QEL_TreeWalk m_walk;
    std::vector<ThreadCounts> m_counts;
    ZOT_ProcessLog m_processLog;
    std::mutex m_logLock;
    ZOT_FileScoutCallback m_fileCallback = nullptr;
    void* m_callbackData = nullptr;
};
