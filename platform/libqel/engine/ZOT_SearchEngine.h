// ZOT_SearchEngine: the local file search process — scans a command's inputs with parallel directory
// scan threads, evaluates its rules (on file search threads when they read file content), and fills
// its counters, process log and results.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/QEL_ProcManager.h"
#include "libqel/engine/QEL_TreeWalk.h"
#include "libqel/engine/ZOT_FileScanner.h"
#include "libqel/engine/ZOT_SearchFileQueue.h"
#include "libqel/engine/ZOT_SearchRunSlot.h"
#include "libqel/engine/ZOT_SearchSetup.h"
#include "libqel/engine/ZOT_SearchStatus.h"
#include "libqel/engine/ZOT_SearchStatusCatalogue.h"
#include "libqel/engine/ZOT_SearchWorker.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;

// Usage: construct, Init with a command (the engine keeps its own copy), StartProcess, poll, and
// StopProcess (which also joins a search that ended by itself). Init, StartProcess, Pause, Continue and
// StopProcess belong to one controlling thread. Counters, statuses and status values may be read from any
// thread at any time without a lock (atomic words); the results, the process log's entries and the
// command are read once the process status has left 11 and 12.
//
// Inside: the engine thread (ThreadFunc) runs a QEL_TreeWalk with the command's directory scan threads;
// each walk thread has a ZOT_SearchWorker that evaluates cheap rules at once. When rules read the
// file (content, digests, EXIF), the walk threads queue the files to the command's file search threads
// instead. statx is called only with the mask the rules need, and for found files with the mask of the
// result record. Found files collect in the workers' own buffers and are merged into the report after
// the scan, from the engine thread (one writer), directory by directory.
class ZOT_SearchEngine : public QEL_ProcManager, public ZOT_ThreadObj {
public:
    ZOT_SearchEngine(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SearchEngine() override;
    // Returns when the search thread ends (or after ms).
    void WaitForEnd(uint32_t ms) override;
    ZOT_SearchEngine(const ZOT_SearchEngine&) = delete;
    ZOT_SearchEngine& operator=(const ZOT_SearchEngine&) = delete;

    // Takes a copy of the command and prepares its rules. 0 (logged) while a search runs, for a command
    // without rules or inputs, or with a rule that cannot be used.
    int Init(ZOT_SearchCommand* command);

    // ---- process interface --------------------------------------------------------------------------
    // Starts the engine thread: 1, or 0 when not initialised, still running, or the thread failed.
    int StartProcess() override;
    // Holds every search thread at its next file (status 12); 0 when not running.
    int Pause() override;
    int Continue() override;
    // 1 once a pause holds: no directory scan thread works any more (file search threads stop at their
    // next file).
    [[nodiscard]] int IsPauseEffective() {
        return m_processStatus.load() == ZOT_SEARCH_PAUSED && m_walk.IsPauseEffective();
    }
    // Called on the engine thread once a search has ended and its process status holds the end status,
    // so that a controller waits on its own wake-up instead of polling. Set before StartProcess.
    void SetEndNotify(std::function<void()> notify) { m_endNotify = std::move(notify); }
    // Folders no search of this engine enters, nor any folder below them (a server's state and
    // configuration folders): each one met, as an input or on the way, is named in the process log with
    // SEALED_TEXT. Taken at the next StartProcess.
    void SetSealedDirs(std::vector<std::string> dirs) { m_sealedDirs = std::move(dirs); }
    static constexpr const char* SEALED_TEXT = "not searched: it holds the search server's own files";
    // Stops a running search (status 17, within about 100 ms) and joins the engine thread; for a search
    // that already ended it only joins. 1.
    int StopProcess(int flag) override;
    int IsProgressReported() override { return 0; }
    uint32_t GetProgress() override { return 0; }
    uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    // The text UpdateStatusString last built (the caller's thread builds it).
    const char* GetStatusString() override { return m_statusString; }
    int UpdateStatusString() override;
    ZOT_ProcessLog* GetProcessLog() override { return &m_processLog; }
    // Why the last Init or StartProcess failed, as a user reads it; empty after one that worked.
    [[nodiscard]] const std::string& GetStartFailure() const { return m_startFailure; }
    ZOT_SearchCommand* GetCommand() override { return &m_command; }
    ZOT_SearchCommand* GetSearchCommand() { return &m_command; }
    // A new performance mode, also for a search that runs: its threads take the new pauses at their
    // next file or directory. The caller is the one thread that drives the engine.
    void SetPerfMode(uint32_t mode);
    // The report's totals object (filled when the search ends).
    ZOT_ConfigObj* GetResults() override { return m_report.GetResults(); }
    // The report the search fills: its header totals and result records are complete once the process
    // status has left 11 and 12.
    [[nodiscard]] ZOT_SearchReport* GetSearchReport() { return &m_report; }
    // Threads of the search last started: directory scan threads, and file search threads (0 when no
    // rule reads file content).
    [[nodiscard]] uint32_t GetDirScanThreadCount() const { return m_walkThreads; }
    [[nodiscard]] uint32_t GetFileThreadCount() const { return m_fileThreadCount; }
    // Threads the run really started (they start as work appears): at most the counts above.
    [[nodiscard]] uint32_t GetDirScanThreadsStarted() const { return m_walk.GetStartedThreads(); }
    [[nodiscard]] uint32_t GetFileThreadsStarted() const { return m_fileThreadsStarted.load(); }
    uint32_t GetTotalFiles() override { return static_cast<uint32_t>(Run()->totalFiles.load()); }
    uint64_t GetTotalSpace() override { return Run()->totalSpace.load(); }
    uint32_t GetSupportedStatuses() override { return ZOT_SearchStatusCatalogue::GetSupportedStatuses(); }
    uint32_t GetDefaultStatusList(uint32_t* list, uint32_t capacity) override {
        return ZOT_SearchStatusCatalogue::GetDefaultStatusList(list, capacity);
    }
    const char* GetStatusName(uint32_t bit) override { return ZOT_SearchStatusCatalogue::GetStatusName(bit); }
    const char* GetStatusIcon(uint32_t bit) override { return ZOT_SearchStatusCatalogue::GetStatusIcon(bit); }
    int GetStatusValue(uint32_t bit, char* buffer, uint32_t capacity) override;
    void Destroy() override { delete this; }

    uint32_t ThreadFunc() override;

    // "Found: N Results, <size>". 1.
    int BuildProgressString(char* buffer, uint32_t capacity);
    // A snapshot of the live counters as the status catalogue takes them (currentDir points into dir,
    // which needs QEL_TreeWalk::PATH_SIZE bytes).
    void GetStatusValues(tagZOT_SEARCH_STATUS_VALUES* values, char* dir);

    // ---- counters ---------------------------------------------------------------------------------------
    [[nodiscard]] uint32_t GetTotalDirs() const { return Run()->totalDirs.load(); }
    [[nodiscard]] uint32_t GetExcludedDirs() const { return Run()->excludedDirs.load(); }
    [[nodiscard]] uint32_t GetResultCount() const { return Run()->resultCount.load(); }
    [[nodiscard]] uint32_t GetOutputFiles() const { return GetResultCount(); }
    [[nodiscard]] uint32_t GetResultFiles() const { return GetResultCount(); }
    [[nodiscard]] uint64_t GetResultSpace() const { return Run()->resultSpace.load(); }
    [[nodiscard]] uint64_t GetOutputSpace() const { return GetResultSpace(); }
    // Directories holding results (known once the search ended).
    [[nodiscard]] uint32_t GetResultDirs() const { return Run()->resultDirs.load(); }
    [[nodiscard]] int32_t GetFileLimitHit() const { return Run()->fileLimitHit.load(); }
    void SetFileLimitHit(int32_t value) { Run()->fileLimitHit.store(value); }
    // No command field limits the results' space: this counter only holds what is set.
    [[nodiscard]] int32_t GetSpaceLimitHit() const { return Run()->spaceLimitHit.load(); }
    void SetSpaceLimitHit(int32_t value) { Run()->spaceLimitHit.store(value); }
    [[nodiscard]] uint64_t GetStartTime() const { return Run()->startTime.load(); }
    void SetStartTime(uint64_t time) { Run()->startTime.store(time); }
    [[nodiscard]] uint64_t GetStopTime() const { return Run()->stopTime.load(); }
    void SetStopTime(uint64_t time) { Run()->stopTime.store(time); }
    // Milliseconds the search ran (so far, while it runs).
    [[nodiscard]] uint64_t GetProcessTime() const;
    [[nodiscard]] double GetFilesPerSec() const;
    [[nodiscard]] int GetCanceled() const { return Run()->canceled.load(); }
    void SetCanceled(int canceled) { Run()->canceled.store(canceled); }
    [[nodiscard]] uint32_t GetDebugLevel() const { return m_debugLevel; }
    void SetDebugLevel(uint32_t level) { m_debugLevel = level; }
    // Total space counts the files the rules passed over too: one more statx for each of them on a
    // search that decides by name. A caller that shows no total (the finder of the benchmarks) turns it
    // off before Init.
    void SetCountAllSpace(bool on) { m_countAllSpace = on; }
    [[nodiscard]] uint32_t GetAbortStatusCode() const { return Run()->abortStatusCode.load(); }
    void SetAbortStatusCode(uint32_t code) { Run()->abortStatusCode.store(code); }
    [[nodiscard]] uint32_t GetErrorFiles() const { return 0; }
    void DelResultCounters(uint32_t, uint64_t) {}

    [[nodiscard]] ZOT_FileScanner* GetFileScanner() { return &m_scanner; }
    // The evaluation workers of the last run (the directory scan threads' first, then the file search
    // threads'); their result buffers are emptied into the report when the search ends.
    [[nodiscard]] const std::vector<std::unique_ptr<ZOT_SearchWorker>>& GetWorkers() const {
        return m_workers;
    }

private:
    int PrepareSetup();
    // Whether an input folder lies in a sealed folder (links resolved); the device and inode of each
    // sealed folder that exists go to m_sealedKeys.
    bool IsInSealedDir(const char* path) const;
    void TakeSealedKeys();
    // Found files the result limit turned away: the report's totals say how many were kept and left.
    void NoteResultLimit();
    // A share host lost by the walk: the report's totals say the search is incomplete and why.
    void NoteLostHosts();
    void FinishRun(bool walked, bool stopped);
    // Moves the workers' found files into the report; 0 when memory runs out.
    int MergeResults();
    // A fresh record for the next run's state and counters; 0 when memory runs out.
    int ResetRun();
    // The current run's record, kept alive for the caller.
    [[nodiscard]] std::shared_ptr<tagZOT_SEARCH_RUN> Run() const { return m_runSlot.Get(); }
    static uint64_t ProcessTime(const tagZOT_SEARCH_RUN& run);
    // File search threads start as the walk queues files no reader is free to take.
    static void AddReader(void* engine);
    void AddFileThread();

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    uint32_t m_debugLevel = 0;
    bool m_countAllSpace = true;
    std::vector<std::string> m_sealedDirs;                    // as given
    std::vector<std::string> m_sealedPaths;                   // resolved, for the inputs
    std::vector<std::pair<uint64_t, uint64_t>> m_sealedKeys; // device and inode, for the walk
    std::atomic<uint32_t> m_processStatus{ZOT_SEARCH_IDLE};
    std::function<void()> m_endNotify;
    char m_statusString[260] = {};
    std::mutex m_statusLock; // writers of m_statusString
    bool m_initialised = false;
    std::string m_startFailure;

    ZOT_FileScanner m_scanner;
    ZOT_ProcessLog m_processLog;
    ZOT_SearchCommand m_command;
    ZOT_SearchReport m_report;

    ZOT_SearchRunSlot m_runSlot;
    // The search threads' view of the run: m_setup.run is the record in m_runSlot, set by the
    // controlling thread before the engine thread starts.
    tagZOT_SEARCH_SETUP m_setup;
    QEL_TreeWalk m_walk;
    ZOT_SearchFileQueue m_queue;
    std::vector<std::unique_ptr<ZOT_SearchWorker>> m_workers;
    std::mutex m_fileThreadLock; // m_fileThreads while the walk may add to it
    std::vector<std::thread> m_fileThreads;
    std::atomic<uint32_t> m_fileThreadsStarted{0};
    uint32_t m_walkThreads = 1;
    uint32_t m_fileThreadCount = 0;
};
