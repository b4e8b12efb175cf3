// ZOT_FileScanner: the directory scanner's settings, counters, work queues and worker list.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_DataQueue.h"
#include "libkor/containers/ZOT_FastDataQueue.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/command/ZOT_ExcludeDirs.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/engine/ZOT_FileScanTask.h"
#include "libqel/engine/ZOT_FileScannerW.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class QEL_Command;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_ProcessLog;
class ZOT_SearchRunSlot;

// Called for a scan task with a code (the scanner's own) and the context given with it; the result is
// the scanner's to interpret.
typedef int (*ZOT_FileScanCallback)(ZOT_FileScanTask* task, uint32_t code, void* context);

// Ownership: the task list owns every scan task (the task queue only points at tasks of the list) and
// the scanner list owns its workers; both are deleted with the scanner. The file-task queues, the
// command, the process log, the user options and the parameters are the caller's.
//
// Counters that status views poll are atomic words; the current directory text is copied under its
// own small lock (GetCurrentDir(buffer, capacity) from other threads). The scanning itself (the
// workers' threads) comes with the search engine.
class ZOT_FileScanner : public ZOT_Object {
public:
    static constexpr uint32_t PATH_SIZE = 4096;
    static constexpr uint32_t TEXT_SIZE = 260;

    explicit ZOT_FileScanner(QEL_ConfigUser* userConfig = nullptr, ZOT_ConfigObj* params = nullptr);
    ~ZOT_FileScanner() override;
    ZOT_FileScanner(const ZOT_FileScanner&) = delete;
    ZOT_FileScanner& operator=(const ZOT_FileScanner&) = delete;

    [[nodiscard]] QEL_OwnedList<ZOT_FileScanTask>* GetTaskList() { return &m_taskList; }
    [[nodiscard]] ZOT_DataQueue<ZOT_FileScanTask*>* GetTaskQueue() { return &m_taskQueue; }
    [[nodiscard]] QEL_OwnedList<ZOT_FileScannerW>* GetScannerList() { return &m_scannerList; }
    [[nodiscard]] ZOT_ExcludeDirs* GetExcludeDirs() { return &m_excludeDirs; }
    [[nodiscard]] ZOT_Mutex* GetLock() { return &m_lock; }

    // The command's pause per file (performance mode), 0 without a command.
    [[nodiscard]] uint32_t GetFileDelay() const;
    // Scan tasks held by the workers, summed over the scanner list.
    [[nodiscard]] uint32_t GetTaskCount() const;

    // The counters of the search run: read from the run's record (0 without one).
    void SetRunSlot(const ZOT_SearchRunSlot* slot) { m_runSlot = slot; }
    [[nodiscard]] uint32_t GetExcludedDirs() const;
    [[nodiscard]] uint32_t GetScanErrors() const;
    [[nodiscard]] uint32_t GetTotalDirs() const;
    [[nodiscard]] uint32_t GetTotalSubTasks() const { return m_totalSubTasks.load(); }
    void SetTotalSubTasks(uint32_t count) { m_totalSubTasks.store(count); }
    [[nodiscard]] uint32_t GetPendingSubTasks() const { return m_pendingSubTasks.load(); }
    void SetPendingSubTasks(uint32_t count) { m_pendingSubTasks.store(count); }
    [[nodiscard]] uint32_t GetMaxPendingSubTasks() const { return m_maxPendingSubTasks; }
    void SetMaxPendingSubTasks(uint32_t count) { m_maxPendingSubTasks = count; }

    [[nodiscard]] ZOT_FastDataQueue<ZOT_FileTask*>* GetInputQueue() const { return m_inputQueue; }
    void SetInputQueue(ZOT_FastDataQueue<ZOT_FileTask*>* queue) { m_inputQueue = queue; }
    [[nodiscard]] ZOT_FastDataQueue<ZOT_FileTask*>* GetOutputQueue() const { return m_outputQueue; }
    void SetOutputQueue(ZOT_FastDataQueue<ZOT_FileTask*>* queue) { m_outputQueue = queue; }
    [[nodiscard]] QEL_ConfigUser* GetUserConfig() const { return m_userConfig; }
    [[nodiscard]] ZOT_ConfigObj* GetParams() const { return m_params; }
    void SetParams(ZOT_ConfigObj* params) { m_params = params; }
    [[nodiscard]] QEL_Command* GetCommand() const { return m_command; }
    void SetCommand(QEL_Command* command) { m_command = command; }
    [[nodiscard]] ZOT_ProcessLog* GetProcessLog() const { return m_processLog; }
    void SetProcessLog(ZOT_ProcessLog* log) { m_processLog = log; }

    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) { m_processStatus.store(status); }
    [[nodiscard]] uint32_t GetDirScanThreads() const { return m_dirScanThreads; }
    void SetDirScanThreads(uint32_t threads) { m_dirScanThreads = threads; }
    [[nodiscard]] uint32_t GetDirScanMode() const { return m_dirScanMode; }
    void SetDirScanMode(uint32_t mode) { m_dirScanMode = mode; }
    [[nodiscard]] uint32_t GetParseDirFlags() const { return m_parseDirFlags; }
    void SetParseDirFlags(uint32_t flags) { m_parseDirFlags = flags; }
    [[nodiscard]] uint32_t GetProgress() const { return m_progress.load(); }
    [[nodiscard]] uint32_t GetScanTasks() const { return m_scanTasks.load(); }
    [[nodiscard]] uint32_t GetErrorTasks() const { return m_errorTasks.load(); }
    [[nodiscard]] int IsAborted() const { return m_aborted.load(); }
    [[nodiscard]] uint32_t GetAbortStatusCode() const { return m_abortStatusCode.load(); }
    [[nodiscard]] int GetSubmitDirs() const { return m_submitDirs; }
    void SetSubmitDirs(int submit) { m_submitDirs = submit; }
    [[nodiscard]] int GetSubmitDirsComp() const { return m_submitDirsComp; }
    void SetSubmitDirsComp(int submit) { m_submitDirsComp = submit; }
    [[nodiscard]] int GetUpdateSizeOnDisk() const { return m_updateSizeOnDisk; }
    void SetUpdateSizeOnDisk(int update) { m_updateSizeOnDisk = update; }
    [[nodiscard]] int GetUpdateUserNames() const { return m_updateUserNames; }
    void SetUpdateUserNames(int update) { m_updateUserNames = update; }
    [[nodiscard]] int GetUpdateDirUserNames() const { return m_updateDirUserNames; }
    void SetUpdateDirUserNames(int update) { m_updateDirUserNames = update; }

    // The scanning thread's own view of the text (stable only on that thread).
    [[nodiscard]] const char* GetCurrentDir() const { return m_currentDir; }
    // Copies the current directory, cut to capacity; safe from any thread.
    void GetCurrentDir(char* buffer, uint32_t capacity) const;
    // Bounded copy (at most 4095 bytes); 0 when cut.
    int SetCurrentDir(const char* dir);
    [[nodiscard]] const char* GetScanDescription() const { return m_scanDescription; }
    int SetScanDescription(const char* text);

    void SetTaskCallback(ZOT_FileScanCallback callback, void* context) {
        m_taskCallback = callback;
        m_callbackContext = context;
    }
    [[nodiscard]] ZOT_FileScanCallback GetTaskCallback() const { return m_taskCallback; }
    [[nodiscard]] void* GetCallbackContext() const { return m_callbackContext; }

private:
    QEL_OwnedList<ZOT_FileScanTask> m_taskList;
    ZOT_DataQueue<ZOT_FileScanTask*> m_taskQueue;
    QEL_OwnedList<ZOT_FileScannerW> m_scannerList;
    ZOT_ExcludeDirs m_excludeDirs;
    const ZOT_SearchRunSlot* m_runSlot = nullptr;
    uint32_t m_scannerWords[2] = {};
    std::atomic<uint32_t> m_totalSubTasks{0};
    std::atomic<uint32_t> m_pendingSubTasks{0};
    uint32_t m_maxPendingSubTasks = 0;
    ZOT_FastDataQueue<ZOT_FileTask*>* m_inputQueue = nullptr;
    ZOT_FastDataQueue<ZOT_FileTask*>* m_outputQueue = nullptr;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    QEL_Command* m_command = nullptr;
    ZOT_ProcessLog* m_processLog = nullptr;
    ZOT_Mutex m_lock;
    std::atomic<uint32_t> m_processStatus{10};
    uint32_t m_scannerWord = 0;
    uint32_t m_dirScanThreads = 1;
    uint32_t m_dirScanMode = 0;
    uint32_t m_parseDirFlags = 0;
    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_scanTasks{0};
    std::atomic<uint32_t> m_errorTasks{0};
    std::atomic<int> m_aborted{0};
    std::atomic<uint32_t> m_abortStatusCode{0};
    int m_submitDirs = 0;
    int m_submitDirsComp = 0;
    int m_updateSizeOnDisk = 0;
    int m_updateUserNames = 0;
    int m_updateDirUserNames = 0;
    mutable std::mutex m_textLock; // guards the two texts below
    char m_currentDir[PATH_SIZE] = {};
    char m_scanDescription[TEXT_SIZE] = {};
    ZOT_FileScanCallback m_taskCallback = nullptr;
    void* m_callbackContext = nullptr;
};
