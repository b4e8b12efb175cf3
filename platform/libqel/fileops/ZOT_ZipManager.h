// ZOT_ZipManager: compresses the inputs of an archive command into one ZIP file on its own thread,
// and with move set removes them once the archive is complete and checked.
#pragma once

#include "libqel/fileops/ZOT_FileOpManager.h"
#include "libqel/fileops/ZOT_ZipCommand.h"

// Progress of an archive job as its callback sees it.
struct tagZOT_ZIP_PROGRESS_INFO {
    uint32_t processedFiles; // entries archived so far
    uint64_t processedSpace; // their bytes
    uint32_t totalFiles;     // entries of the inputs
    uint64_t totalSpace;     // their bytes
};
// Called on the job's thread after each input; a result of 0 cancels the job.
typedef int (*ZOT_ZipProgressCallback)(tagZOT_ZIP_PROGRESS_INFO* info, void* data);

// Its totals are those of the inputs (counted first); the processed counters are what went into the
// archive. A move removes only entries that are still as they were archived; an input counts as
// done when all of it went into the checked archive (and, for a move, all of it was removed).
class ZOT_ZipManager : public ZOT_FileOpManager {
public:
    ZOT_ZipManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_ZipManager() override { StopThread(); }

    // Takes a copy of the command. 0 without inputs, destination folder or file name, or while running.
    int Init(ZOT_ZipCommand* command);
    [[nodiscard]] ZOT_ZipCommand* GetZipCommand() { return &m_command; }

    int IsProgressReported() override { return m_command.GetShowProgress() ? 1 : 0; }
    // "Compressed: <size>, Files: <n>, Perf: <n> Files/Sec, <x.xx> MB/sec"; once the job ended without
    // an archive (a failure, a full disk, a cancel) "No archive kept". 1.
    int UpdateStatusString() override;
    // "Compressed: <n> File[s], <size>"; once the job ended without an archive "No archive kept: <n>
    // File[s], <size> not compressed". 1.
    int BuildProgressString(char* buffer, uint32_t capacity) override;

    [[nodiscard]] uint32_t GetProcessedFiles() const { return m_processedFiles.load(); }
    [[nodiscard]] uint64_t GetProcessedSpace() const { return m_processedSpace.load(); }
    void AddProcessedSpace(uint64_t bytes) { m_processedSpace.fetch_add(bytes); }
    // The archive's full path once the job has ended with it complete, else "".
    [[nodiscard]] const char* GetArchivePath() const { return m_archivePath; }

    void SetProgressCallback(ZOT_ZipProgressCallback callback, void* data) {
        m_callback = callback;
        m_callbackData = data;
    }
    [[nodiscard]] ZOT_ZipProgressCallback GetProgressCallback() const { return m_callback; }
    [[nodiscard]] void* GetProgressUserData() const { return m_callbackData; }

protected:
    void DoWork() override;

private:
    void Compress();

    ZOT_ZipCommand m_command;
    ZOT_ZipProgressCallback m_callback = nullptr;
    void* m_callbackData = nullptr;
    char m_archivePath[4096] = {};
    std::atomic<int> m_noArchive{0}; // the job ended and kept no archive
};
