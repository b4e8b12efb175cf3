// ZOT_SearchTaskEngine: what a search task needs of the engine that runs its search, so that tests can
// drive a task with a scripted engine and the server with the real one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_ProcessLog;
class ZOT_SearchCommand;
class ZOT_SearchEngine;
class ZOT_SearchReport;

// Init, StartProcess, Pause, Continue, SetPerfMode and StopProcess belong to the task manager's thread. The
// process status and the totals may be read from any thread; the command, report, results and process log
// only once the process status has left 11 (running) and 12 (paused).
class ZOT_SearchTaskEngine {
public:
    virtual ~ZOT_SearchTaskEngine() = default;

    // Written before Init.
    virtual void SetDebugLevel(uint32_t level) = 0;
    // Takes its own copy of the command. 0 when the command cannot be searched.
    virtual int Init(ZOT_SearchCommand* command) = 0;
    virtual int StartProcess() = 0;
    // Why the last Init or StartProcess failed, as a user reads it; empty when it is not known.
    [[nodiscard]] virtual std::string GetStartFailure() { return {}; }
    virtual int Pause() = 0;
    virtual int Continue() = 0;
    // A new performance mode for the search (0 full, 1 medium, 2 low), from the task manager's thread.
    virtual void SetPerfMode(uint32_t mode) = 0;
    // notify is called from the engine's own thread once the search has ended by itself (its process
    // status already left 11 and 12), so the task manager wakes at once. Set before StartProcess.
    virtual void SetEndNotify(std::function<void()> notify) = 0;
    // Stops a running search (forced: a stop request, not an end by itself) and waits for its thread.
    virtual int StopProcess(int forced) = 0;
    // 11 scanning, 12 paused, otherwise the end status.
    [[nodiscard]] virtual uint32_t GetProcessStatus() = 0;
    [[nodiscard]] virtual ZOT_ProcessLog* GetProcessLog() = 0;
    // The engine's copy of the command.
    [[nodiscard]] virtual ZOT_SearchCommand* GetCommand() = 0;
    [[nodiscard]] virtual ZOT_ConfigObj* GetResults() = 0;
    [[nodiscard]] virtual ZOT_SearchReport* GetReport() = 0;
    [[nodiscard]] virtual uint32_t GetTotalDirs() = 0;
    [[nodiscard]] virtual uint32_t GetTotalFiles() = 0;
    [[nodiscard]] virtual uint64_t GetTotalSpace() = 0;
    // The platform engine behind this one, for the live counters and status texts that clients ask
    // for; null for an engine that has none (those answers then read 0 and empty).
    [[nodiscard]] virtual ZOT_SearchEngine* GetSearchEngine() { return nullptr; }
};

// Makes the engine of one task from the task manager's product configuration, user configuration and
// start parameters (none of them owned by the engine). Null when no engine can be made.
using ZOT_SearchTaskEngineFactory = std::function<std::unique_ptr<ZOT_SearchTaskEngine>(
    QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)>;
