// ZOT_FileOpManager: what the copy, delete and archive managers share: the job's thread, pause and
// cancel, the counters the process dialog polls, the status catalogue, the process log and the record
// of which inputs were done completely.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/engine/QEL_ProcManager.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/fileops/ZOT_FileOpSink.h"
#include "libqel/report/ZOT_ProcessLog.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;

// Process status: 10 idle, 11 running, 1 ended by itself, 17 cancelled. Counters are atomics: any
// thread reads them while the job runs (a value may be one update old); the job's thread alone writes
// them, apart from the Add... members, which any thread may call. The status string is written by
// UpdateStatusString on the polling thread. A manager is not copied.
class ZOT_FileOpManager : public QEL_ProcManager, public ZOT_ThreadObj, protected ZOT_FileOpSink {
public:
    static constexpr uint32_t TEXT_SIZE = 260;
    static constexpr uint32_t STATUS_CANCELED = 17;

    ~ZOT_FileOpManager() override;
    void Destroy() override { delete this; }

    // ---- process interface ---------------------------------------------------------------------------
    // 0 without inputs or while a job runs.
    int StartProcess() override;
    int Pause() override;
    int Continue() override;
    // flag 1 cancels: the job stops before its next entry. Waits for the job's thread. 1.
    int StopProcess(int flag) override;
    uint32_t GetProgress() override;
    uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    const char* GetStatusString() override { return m_statusText; }
    ZOT_ProcessLog* GetProcessLog() override { return &m_processLog; }
    ZOT_SearchCommand* GetCommand() override { return nullptr; }
    ZOT_ConfigObj* GetResults() override { return &m_results; }
    uint32_t GetTotalFiles() override { return m_totalFiles.load(); }
    uint64_t GetTotalSpace() override { return m_totalSpace.load(); }
    uint32_t GetSupportedStatuses() override { return m_supported; }
    uint32_t GetDefaultStatusList(uint32_t* list, uint32_t capacity) override;
    const char* GetStatusName(uint32_t id) override;
    const char* GetStatusIcon(uint32_t id) override;
    // The value text of a supported id and 1; "NA" and 0 for any other.
    int GetStatusValue(uint32_t id, char* buffer, uint32_t capacity) override;
    // The one-line progress text (bounded by capacity). 1.
    virtual int BuildProgressString(char* buffer, uint32_t capacity) = 0;

    // ---- counters ------------------------------------------------------------------------------------
    [[nodiscard]] uint32_t GetTotalDirs() const { return m_totalDirs.load(); }
    void SetTotalDirs(uint32_t dirs) { m_totalDirs.store(dirs); }
    void AddTotalSpace(uint64_t bytes) { m_totalSpace.fetch_add(bytes); }
    void AddTotalFiles(uint32_t files) { m_totalFiles.fetch_add(files); }
    [[nodiscard]] uint32_t GetErrorFiles() const { return m_errorFiles.load(); }
    void AddErrorFiles(uint32_t files) { m_errorFiles.fetch_add(files); }
    [[nodiscard]] double GetMBPerSec() const { return m_mbPerSec.load(); }
    [[nodiscard]] double GetFilesPerSec() const { return m_filesPerSec.load(); }
    // Milliseconds the job took (so far).
    [[nodiscard]] uint64_t GetProcessTime() const;
    [[nodiscard]] int IsCanceled() const { return m_canceled.load(); }
    void SetCanceled(int canceled) { m_canceled.store(canceled); }

    // ---- inputs ----------------------------------------------------------------------------------------
    // The inputs of the job in the order of the command's list, and whether each was done completely
    // (read it once the job has ended; a cancelled or failed input stays undone).
    [[nodiscard]] uint32_t GetInputCount() const { return static_cast<uint32_t>(m_inputs.size()); }
    [[nodiscard]] int IsInputDone(uint32_t index) const;
    [[nodiscard]] const char* GetInputPath(uint32_t index) const;
    // What the report knows of each input, by its place in the command's list (after Init, before the
    // start): an input whose entry changed since the search is skipped and named, and no link below its
    // searched folder is followed. Without facts no link on an input's path is followed at all. 0 when
    // the count differs from the inputs' or while running.
    int SetFacts(std::vector<ZOT_FileOpFacts> facts);

    uint32_t ThreadFunc() override;

protected:
    struct Input {
        std::string path;
        uint32_t type;      // 0 a folder, 1 a file
        uint32_t files = 0; // files and bytes below it, as ScoutInputs found them
        uint64_t space = 0;
        uint32_t special = 0; // entries below it that are neither file, link nor folder
        uint32_t refused = 0; // refused before the job began: neither counted nor done
    };

    ZOT_FileOpManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params, uint32_t supported);

    // Takes a copy of the inputs (0 for an empty list) and the pacing delays in milliseconds.
    int SetInputs(const ZOT_List<uint32_t>* inputs, uint32_t fileDelay);
    // The job itself, on the job's thread; calls MarkDone for every input done completely.
    virtual void DoWork() = 0;
    // Text of the performance status value.
    virtual void FormatPerformance(char* buffer, uint32_t capacity);
    void MarkDone(uint32_t index) { m_done[index].store(1); }
    // The facts of an input, null when none were given.
    [[nodiscard]] const ZOT_FileOpFacts* GetFacts(uint32_t index) const {
        return index < m_facts.size() ? &m_facts[index] : nullptr;
    }
    // Counts folders, files, bytes and special files below the inputs into the totals and each
    // input's own counts (links are not followed). oneFileSystem: what lies behind a mount point inside
    // an input is not counted (a move leaves it).
    void ScoutInputs(bool oneFileSystem = false);
    void RefreshSpeed();
    // Writes text into m_statusText under its lock.
    void SetStatusText(const char* text);
    void Log(const char* path, const char* what, int error);

    // ZOT_FileOpSink
    void EntryDone(uint64_t bytes, int dir) override;
    void TreeDone(uint32_t files, uint32_t dirs, uint64_t bytes) override;
    void EntryError(const char* path, const char* what, int error) override;
    bool KeepGoing() override;

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_ConfigObj m_results{"Results"};
    uint32_t m_supported;
    std::vector<Input> m_inputs;
    std::vector<ZOT_FileOpFacts> m_facts;
    std::unique_ptr<std::atomic<uint8_t>[]> m_done;
    uint32_t m_fileDelay = 0;

    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    std::atomic<uint32_t> m_totalDirs{0};
    std::atomic<uint32_t> m_totalFiles{0};
    std::atomic<uint64_t> m_totalSpace{0};
    // Work done: entries handled and their bytes (copy, archive); the compressed bytes (preview).
    std::atomic<uint32_t> m_processedFiles{0};
    std::atomic<uint32_t> m_processedDirs{0};
    std::atomic<uint64_t> m_processedSpace{0};
    std::atomic<uint64_t> m_compressedSpace{0};
    std::atomic<uint32_t> m_errorFiles{0};
    std::atomic<double> m_mbPerSec{0.0};
    std::atomic<double> m_filesPerSec{0.0};
    std::atomic<uint64_t> m_startMs{0};
    std::atomic<uint64_t> m_processTimeMs{0};
    std::atomic<int> m_canceled{0};
    std::atomic<int> m_paused{0};
    char m_statusText[TEXT_SIZE] = {};
    std::mutex m_textLock;
    ZOT_ProcessLog m_processLog;
};
