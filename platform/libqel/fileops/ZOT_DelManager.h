// ZOT_DelManager: deletes the inputs of a delete command (files, links, whole folders; optionally
// wiping file contents first) on its own thread.
#pragma once

#include "libqel/command/ZOT_DelCommand.h"
#include "libqel/fileops/ZOT_FileOpManager.h"

// Its totals are what was deleted so far. Inputs are deleted one after the other; a folder goes with
// everything in it, never across a mount point, and a link goes itself, never what it points to.
class ZOT_DelManager : public ZOT_FileOpManager {
public:
    ZOT_DelManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_DelManager() override { StopThread(); }

    // Takes a copy of the command (inputs, wipe, pacing). 0 without inputs or while running.
    int Init(ZOT_DelCommand* command, ZOT_ConfigObj* options);
    [[nodiscard]] ZOT_DelCommand* GetDelCommand() { return &m_command; }

    int IsProgressReported() override { return 0; }
    // "Total: <size>, Files: <n>, Perf: <x.xx> MB/sec". 1.
    int UpdateStatusString() override;
    // "Deleted: <n> File[s], <size>". 1.
    int BuildProgressString(char* buffer, uint32_t capacity) override;

    void SetProgress(uint32_t progress) { m_progress.store(progress); }
    void SetProcessStatus(uint32_t status) { m_processStatus.store(status); }
    void SetStatusString(const char* text) { SetStatusText(text); }
    [[nodiscard]] uint32_t GetScanMode() const { return m_scanMode; }
    void SetScanMode(uint32_t mode) { m_scanMode = mode; }
    [[nodiscard]] uint32_t GetCompletedTasks() const { return m_completedTasks.load(); }
    void AddCompletedTasks(uint32_t tasks) { m_completedTasks.fetch_add(tasks); }
    // One completed task of files and bytes, all three counters at once.
    void AddCounters(uint32_t files, uint64_t bytes);

protected:
    void DoWork() override;
    void FormatPerformance(char* buffer, uint32_t capacity) override;
    void EntryDone(uint64_t bytes, int dir) override;

private:
    ZOT_DelCommand m_command;
    uint32_t m_scanMode = 0;
    std::atomic<uint32_t> m_completedTasks{0};
};
