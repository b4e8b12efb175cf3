// QEL_ProcManager: the interface of the product platform's long-running processes (search engine,
// file scout, ...): start, pause, stop, progress, results and status labels.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

class ZOT_ProcessLog;
class ZOT_SearchCommand;
class ZOT_ConfigObj;

class QEL_ProcManager {
public:
    virtual ~QEL_ProcManager() = default;

    virtual int StartProcess() = 0;
    virtual int Pause() = 0;
    virtual int Continue() = 0;
    // flag: 0 the process ended by itself, 1 a stop of all tasks.
    virtual int StopProcess(int flag) = 0;
    [[nodiscard]] virtual int IsProgressReported() = 0;
    [[nodiscard]] virtual uint32_t GetProgress() = 0;
    [[nodiscard]] virtual uint32_t GetProcessStatus() = 0;
    [[nodiscard]] virtual const char* GetStatusString() = 0;
    virtual int UpdateStatusString() = 0;
    // The objects below stay the process's; callers do not delete them.
    [[nodiscard]] virtual ZOT_ProcessLog* GetProcessLog() = 0;
    [[nodiscard]] virtual ZOT_SearchCommand* GetCommand() = 0;
    [[nodiscard]] virtual ZOT_ConfigObj* GetResults() = 0;
    [[nodiscard]] virtual uint32_t GetTotalFiles() = 0;
    [[nodiscard]] virtual uint64_t GetTotalSpace() = 0;
    // Set of the status bits this process can report.
    [[nodiscard]] virtual uint32_t GetSupportedStatuses() = 0;
    // Fills list (capacity entries) with the status bits shown by default; the number written.
    virtual uint32_t GetDefaultStatusList(uint32_t* list, uint32_t capacity) = 0;
    [[nodiscard]] virtual const char* GetStatusName(uint32_t statusBit) = 0;
    [[nodiscard]] virtual const char* GetStatusIcon(uint32_t statusBit) = 0;
    // The current value of a status as text in buffer (capacity bytes, NUL-terminated).
    virtual int GetStatusValue(uint32_t statusBit, char* buffer, uint32_t capacity) = 0;
    // Waits up to ms for the process to end, returning as soon as it has (a process with no way to
    // say so waits the whole time): a caller's poll of the status wakes at the end, not a step later.
    virtual void WaitForEnd(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    virtual void Destroy() { delete this; }
};
