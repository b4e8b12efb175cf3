// ZOT_SpaceMonCtrl: the disk space monitor engine — a monitor thread that samples every enabled
// monitor when its frequency has elapsed, checks the conditions of its actions and hands the actions
// that fire to output workers (e-mail, commands).
#pragma once

#include "libkor/containers/ZOT_DataQueue.h"
#include "libkor/containers/ZOT_FastDataQueue.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/spacemon/ZOT_SpaceMonInputWorker.h"
#include "libqel/spacemon/ZOT_SpaceMonOutputTask.h"
#include "libqel/spacemon/ZOT_SpaceMonOutputWorker.h"
#include "libqel/spacemon/ZOT_SpaceMonProvider.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class QEL_Config;
class QEL_ConfigUser;

// Condition types of a monitor action: what is compared with the condition value.
enum : uint32_t {
    ZOT_SPACEMON_FREE_LESS = 0,    // free space below the value
    ZOT_SPACEMON_FREE_GREATER = 1, // free space above the value
    ZOT_SPACEMON_USED_GREATER = 2, // used space above the value
    ZOT_SPACEMON_USED_LESS = 3,    // used space below the value
};

// Condition units: a share of the total, or an amount (1024-based multiples).
enum : uint32_t {
    ZOT_SPACEMON_UNIT_PERCENT = 0,
    ZOT_SPACEMON_UNIT_BYTES = 1,
    ZOT_SPACEMON_UNIT_KB = 2,
    ZOT_SPACEMON_UNIT_MB = 3,
    ZOT_SPACEMON_UNIT_GB = 4,
    ZOT_SPACEMON_UNIT_TB = 5,
};

// Units of an action's repeat time.
enum : uint32_t {
    ZOT_SPACEMON_REPEAT_SECONDS = 0,
    ZOT_SPACEMON_REPEAT_MINUTES = 1,
    ZOT_SPACEMON_REPEAT_HOURS = 2,
    ZOT_SPACEMON_REPEAT_DAYS = 3,
    ZOT_SPACEMON_REPEAT_WEEKS = 4,
};

// Command types of an action that runs a command.
enum : uint32_t {
    ZOT_SPACEMON_COMMAND_NAMED = 0,   // the search command the action names (ExecuteCommand)
    ZOT_SPACEMON_COMMAND_DEFAULT = 1, // the default command of the monitored path (ExecuteDefaultCommand)
};

// Status values of monitors and actions as the engine sets them.
enum : uint32_t {
    ZOT_SPACEMON_STATUS_OK = 1,       // monitor: holds disk data; action: last run succeeded
    ZOT_SPACEMON_STATUS_WARNING = 4,  // report status: a condition holds
    ZOT_SPACEMON_STATUS_ERROR = 5,    // report status: sampling failed; action: last run failed
    ZOT_SPACEMON_STATUS_IDLE = 10,    // nothing yet
    ZOT_SPACEMON_STATUS_RUNNING = 11, // action: queued or running
};

// One monitor on its way through the sampling queues: which monitor and path, and what was read.
struct tagZOT_SPACE_MONITOR {
    uint32_t monitorId;
    char path[260];
    int ok;         // 1 when the figures below were read
    uint32_t error; // errno-style, when not ok
    uint64_t totalDiskSpace;
    uint64_t freeDiskSpace;
    uint64_t fileSystem; // the id of the file system that holds path
    int wantMountPoint;  // the first read of this run: the mount point is looked up too
    char mountPoint[260]; // the mount point that holds path ("" when not looked up or not told)
};

// Threads: the monitor thread (ThreadFunc) samples once a second; input workers, when started, do
// the reading of the file systems; output workers run the actions. The monitor list is shared with
// the server's request threads, which hold its mutex around every use; the engine holds it only to
// read and update monitors, never while it reads a file system or runs an action. Provider and clock
// are set only while the engine is stopped. A monitor's frequency counts in seconds (0: every round).
// A subclass calls StopAll first thing in its destructor, since the workers call its operations.
class ZOT_SpaceMonCtrl : public ZOT_ThreadObj {
public:
    // Nothing is owned; all three outlive the engine. user gives the e-mail settings.
    ZOT_SpaceMonCtrl(QEL_Config* config, QEL_ConfigUser* user, ZOT_SpaceMonList* monitors);
    ~ZOT_SpaceMonCtrl() override;

    // Starts the monitor thread (when monitorThread is nonzero), inputWorkers sampling workers (0: the
    // monitor thread samples itself) and outputWorkers action workers. 0 when it already runs or a
    // thread cannot start (what started is stopped again).
    int StartProcess(int monitorThread, uint32_t inputWorkers, uint32_t outputWorkers);
    // Stops every thread (an action that is running finishes first) and discards what is still
    // queued. 1.
    int StopAll();

    // The commands an action runs; the server supplies them. The base runs nothing: 0, logged.
    virtual int ExecuteDefaultCommand(ZOT_SpaceMon* monitor, ZOT_SpaceMonAction* action);
    virtual int ExecuteCommand(ZOT_SpaceMonAction* action);
    // The name of the command the action runs, by which actions of several monitors that run the same
    // command are known; "" when it cannot be told (the base: a default command).
    virtual std::string GetCommandName(const ZOT_SpaceMon* monitor, const ZOT_SpaceMonAction* action);
    // 1 when the named command's search runs now or waits for a slot to run; the base knows of none.
    virtual int IsCommandRunning(const std::string& name);
    // Stores what the engine changed in the monitors (one it disabled after its errors, an action that
    // fired or re-armed), called without the list's lock; the base keeps nothing.
    virtual void SaveMonitorsState();

    // The monitor thread's round, also for tests that drive the engine without it: applies the samples
    // that came back, queues (or, without input workers, takes) the samples that are due, checks the
    // conditions and queues the actions that fire. 1.
    int DoCheckMonitors();
    // Reads the figures of one record through the provider.
    int DoInputTask(tagZOT_SPACE_MONITOR* record);
    // Runs one action: its e-mail, then its command; then records the outcome in the monitor list.
    int DoOutputTask(ZOT_SpaceMonOutputTask* task);
    // Sends the action's notice for the monitor with the user configuration's SMTP settings.
    int DoSendEmail(const ZOT_SpaceMon* monitor, const ZOT_SpaceMonAction* action);
    // Frees a record that could not be handed back, and lets its monitor be sampled again.
    void DropRecord(tagZOT_SPACE_MONITOR* record);

    uint32_t ThreadFunc() override;

    // Null restores the file system (statvfs). Not owned.
    void SetProvider(ZOT_SpaceMonProvider* provider) {
        m_provider = provider ? provider : &m_defaultProvider;
    }
    // The clock of frequencies and repeat times, in 100-ns units since 1601; empty restores
    // ZOT_GetAbsTime.
    void SetClock(std::function<uint64_t()> clock) { m_clock = std::move(clock); }

    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) { m_processStatus.store(status); }

    ZOT_FastDataQueue<tagZOT_SPACE_MONITOR*>* GetInputQueue() { return &m_inputQueue; }
    ZOT_FastDataQueue<tagZOT_SPACE_MONITOR*>* GetOutputQueue() { return &m_outputQueue; }
    ZOT_DataQueue<ZOT_SpaceMonOutputTask*>* GetOutputTaskQueue() { return &m_outputTasks; }
    ZOT_List<ZOT_SpaceMonInputWorker*>* GetInputWorkers() { return &m_inputWorkers; }
    ZOT_List<ZOT_SpaceMonOutputWorker*>* GetOutputWorkers() { return &m_outputWorkers; }
    ZOT_SpaceMonList* GetMonitorList() { return m_monitors; }

    // Whether the action's condition holds for the figures: 1 and *holds, or 0 for a condition type or
    // unit outside the tables (or a share of an empty disk).
    static int EvaluateCondition(const ZOT_SpaceMonAction* action, uint64_t total, uint64_t free, int* holds);
    // "Free space less than 10 %" and the like; "" for an unknown condition.
    static std::string DescribeCondition(const ZOT_SpaceMonAction* action);
    // The action's repeat time in 100-ns units; 0 when it does not repeat or the units are unknown.
    static uint64_t GetRepeatInterval(const ZOT_SpaceMonAction* action);

    // Records in flight at most (the capacity of the sampling queues).
    static constexpr uint32_t kQueueCapacity = 256;

private:
    uint64_t Now() const;
    // Applies one sample to its monitor (list mutex held); fired actions go to tasks.
    void ApplySample(const tagZOT_SPACE_MONITOR& record, uint64_t now,
                     std::vector<ZOT_SpaceMonOutputTask*>* tasks);
    // The first good read of a monitor's path in this run: keeps its file system, and its mount point
    // with the monitor when that is new. false when the mount point differs from the one the monitor
    // kept (its disk is not mounted there now).
    bool KeepFileSystem(ZOT_SpaceMon* monitor, const tagZOT_SPACE_MONITOR& record);
    void DeleteWorkers();
    void DrainQueues();
    // 1 when the task's command is not started for it (logged): it was started for another monitor's
    // crossing since the task's monitor last read its disk without this crossing (so the two crossings
    // came at once, as far as that monitor can tell), or it runs now. Otherwise notes the start, with
    // the note it replaces in *before for RunFailed, and returns 0.
    int FoldsIntoARun(const ZOT_SpaceMonOutputTask& task, const std::string& name,
                      std::optional<uint64_t>* before);
    // A start that FoldsIntoARun noted failed: the note before it is put back.
    void RunFailed(const std::string& name, const std::optional<uint64_t>& before);

    QEL_ConfigUser* m_user;
    ZOT_SpaceMonList* m_monitors;
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    ZOT_FastDataQueue<tagZOT_SPACE_MONITOR*> m_inputQueue{kQueueCapacity};
    ZOT_FastDataQueue<tagZOT_SPACE_MONITOR*> m_outputQueue{kQueueCapacity};
    ZOT_List<ZOT_SpaceMonInputWorker*> m_inputWorkers;
    ZOT_List<ZOT_SpaceMonOutputWorker*> m_outputWorkers;
    ZOT_DataQueue<ZOT_SpaceMonOutputTask*> m_outputTasks;
    ZOT_SpaceMonProvider m_defaultProvider;
    ZOT_SpaceMonProvider* m_provider = &m_defaultProvider;
    std::function<uint64_t()> m_clock;
    std::mutex m_startLock;             // one StartProcess or StopAll at a time
    std::mutex m_checkLock;             // one round at a time; guards m_inFlight and m_nextTaskId
    std::set<uint32_t> m_inFlight;      // monitors whose sample is in the queues
    bool m_stateChangedInRound = false; // a monitor was disabled, an action fired or re-armed in this
                                        // round (guarded by m_checkLock)
    // The file system each enabled monitor's path was first read on in this run, by monitor id (guarded
    // by m_checkLock): another one there later is a disk unmounted under its mount point, whose figures
    // are those of the disk below. Across restarts the monitor's stored mount point says the same. It
    // holds while the monitor is as it was when it was kept: an edit (another revision) or a stored
    // mount point taken away or changed (an import, a hand edit read again) has it learnt again.
    struct KeptFileSystem {
        std::string path;
        std::string mountPoint;
        std::string mountPointPath;
        uint32_t revision;
        uint64_t id;
    };
    std::map<uint32_t, KeptFileSystem> m_fileSystems;
    // The kept file system of the monitor, or null when there is none that still holds for it.
    const KeptFileSystem* KeptFor(const ZOT_SpaceMon& monitor) const;
    std::atomic<uint32_t> m_sampleWorkers{0};
    uint32_t m_nextTaskId = 0;
    // The time (Now) of the last start of each command the actions ran, by command name (guarded by
    // m_runLock, held from the decision to its note, so two output workers never both start one for the
    // same crossing).
    std::mutex m_runLock;
    std::map<std::string, uint64_t> m_commandStarts;
};
