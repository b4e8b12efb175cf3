// ZOT_CopyManager: copies or moves the inputs of a copy command into its destination folder on its
// own thread.
#pragma once

#include "libqel/command/ZOT_CopyCommand.h"
#include "libqel/fileops/ZOT_FileOpManager.h"

// Overwrite modes of the copy command as this manager reads them.
inline constexpr uint32_t ZOT_COPY_OVERWRITE = 1; // replace existing files
inline constexpr uint32_t ZOT_COPY_KEEP = 2;      // keep existing entries, log the input as undone

// Its totals are those of the inputs (counted before the copy starts); the copy counters are what was
// copied so far.
class ZOT_CopyManager : public ZOT_FileOpManager {
public:
    ZOT_CopyManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_CopyManager() override { StopThread(); }

    // Takes a copy of the command. 0 without inputs, without a destination or while running.
    int Init(ZOT_CopyCommand* command, ZOT_ConfigObj* options);
    [[nodiscard]] ZOT_CopyCommand* GetCopyCommand() { return &m_command; }

    // The command's show-progress bit.
    int IsProgressReported() override { return m_command.GetShowProgress() ? 1 : 0; }
    // "Total: <size>, Files: <n>, Perf: <n> Files/Sec, <x.xx> MB/sec". 1.
    int UpdateStatusString() override;
    // "Copied: <n> File[s], <size>" ("Moved" for a move): the files copied so far and their bytes. 1.
    int BuildProgressString(char* buffer, uint32_t capacity) override;
    // Makes the destination folder (and missing folders above it). 1 when it exists as a folder.
    int CreateDestDir();

    [[nodiscard]] uint32_t GetCopyFiles() const { return m_processedFiles.load(); }
    [[nodiscard]] uint64_t GetCopySpace() const { return m_processedSpace.load(); }
    void AddCopySpace(uint64_t bytes) { m_processedSpace.fetch_add(bytes); }

    // 1 for "/" and for a mount point (the root of a mounted file system), else 0.
    [[nodiscard]] static int IsDiskRoot(const char* path);

protected:
    void DoWork() override;

private:
    ZOT_CopyCommand m_command;
};
