// StatefulSearchModel: an in-memory search server behind the real protocol — commands whose status runs
// through a scripted sequence, real report files written by the report code when a run ends, a message
// log, periodic jobs, disk space monitors, batch commands, volumes, directories of a real folder and the
// configuration objects. Any operation can be made to fail on request, and every call is counted.
//
// Threads: the connections' gates (StatefulSearchGate) call the operations one at a time under Lock();
// the set-up and inspection members below take the lock themselves. Qt-free, so that every suite can
// start it.
#pragma once

#include "common/RefusingSearchVirtual.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/admin/ZOT_DiskVolume.h"
#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZOT_NetServerAgent;

class StatefulSearchModel : public RefusingSearchVirtual {
public:
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;
    static constexpr uint32_t kProductType = 1;
    // The statuses every task supports: bit value, name and the icon file GetTaskStatusLabelsEx gives.
    struct TaskStatusBit {
        uint32_t bit;
        const char* name;
        const char* icon;
    };
    static const std::vector<TaskStatusBit>& TaskStatusBits();

    // dataDir: a private folder; reports go to "<dataDir>/reports".
    explicit StatefulSearchModel(const std::string& dataDir);
    ~StatefulSearchModel() override;
    StatefulSearchModel(const StatefulSearchModel&) = delete;
    StatefulSearchModel& operator=(const StatefulSearchModel&) = delete;

    std::mutex& Lock() { return m_lock; }

    // ---- Calls and failures (any thread) ----------------------------------------------------------------
    // Counts a call of op; false when op is to fail now (its failure count then goes down by one).
    bool Admit(uint32_t op);
    // The next `times` calls of the named operation fail (the reply is "ERR"). 0 when no such operation.
    int FailOperation(const char* name, uint32_t times = kNoId);
    void ClearFailures();
    // The next call of the named operation waits, as a server that stalled on it, until ReleaseHeld; it is
    // then counted and answered as any other. 0 when no such operation.
    int HoldOperation(const char* name);
    // A held call is waiting.
    bool IsHolding();
    // Lets the held call go, or a hold that no call reached yet lapse.
    void ReleaseHeld();
    uint32_t Calls(const char* name);
    uint32_t TotalCalls();
    void ResetCalls();
    // Names of the operations called since the last ResetCalls, in call order.
    std::vector<std::string> CallOrder();

    // ---- Set-up (any thread) ----------------------------------------------------------------------------
    // The one account LoginEx2 accepts, its user id and permission bits.
    void SetAccount(const std::string& user, const std::string& password, uint32_t userId,
                    uint32_t permissions);
    uint32_t AddNamedCommand(const std::string& name);
    // The statuses the command's next runs answer, one status poll after the other (GetCommandStatus, -Ex
    // and -Full each answer one and move the run on; a paused run stays; the last status stays).
    // A run ending in 1, 17 or 22 writes a report with resultCount results; errorCount is its error count.
    // Without a script a run answers 11 once and then 1.
    int ScriptCommand(uint32_t commandId, std::vector<uint32_t> statuses, uint32_t resultCount = 0,
                      uint32_t errorCount = 0);
    // Stores a report as a finished search would (file in the reports folder, record in the index); its
    // report id, kNoId when it cannot be stored.
    uint32_t AddStoredReport(ZOT_SearchReport* report);
    // Adds count file results of size bytes each (result-0, result-1, ... in /model): a stored report's
    // figures are its results'.
    static void AddResults(ZOT_SearchReport* report, uint32_t count, uint64_t size);
    void AddLogMessage(uint32_t level, const std::string& text);
    void AddVolume(const ZOT_DiskVolume& volume);
    // GetDirectory serves the real folders beneath root only.
    void SetDirectoryRoot(const std::string& root);
    // Run-time data of a monitor as the server's monitor thread would set it. 0 when there is no such one.
    int SetMonitorRunTime(uint32_t monitorId, uint32_t status, uint32_t repStatus, const std::string& text,
                          uint64_t total, uint64_t freeBytes);
    // While on, "ServerStatus" carries the system monitor's fields.
    void SetSystemMonitor(bool running);

    // ---- Inspection (any thread) ------------------------------------------------------------------------
    std::string ReportsDir() const { return m_reportsDir; }
    uint32_t CommandStatus(uint32_t commandId);
    std::string CommandObjectTag(uint32_t commandId, const char* field);
    uint32_t LastPerfMode(uint32_t commandId);
    // The start mode of the command's last StartCommand; kNoId when it was never started.
    uint32_t LastStartMode(uint32_t commandId);
    uint32_t LastUserConfigFlags();
    std::vector<std::string> ConnectedDrives();
    // "user:password" of every ConnectNetworkDrive and "resource force" of every DisconnectNetworkDrive.
    std::vector<std::string> DriveLogins();
    std::vector<std::string> DriveDisconnects();
    bool WebServerRunning();

    // The connection of the call that runs now (set by the gate under the lock), for the login.
    void SetCaller(ZOT_NetServerAgent* caller) { m_caller = caller; }
    uint32_t LoginMode() const { return m_loginMode; }
    void SetLoginMode(uint32_t mode) { m_loginMode = mode; }

    // ---- The operations served
    // -----------------------------------------------------------------------------
    int LoginEx2(ZOT_ConfigObj* inLoginData, ZOT_ConfigObj** outLoginResults) override;
    int GetDebugLog(uint32_t inLastMessageId, uint32_t inCount, uint32_t* outLogSessionId,
                    ZOT_ConfigObj** outDebugLogObj) override;
    int ClearDebugLog() override;
    int GetStatus(uint32_t* outStatus) override;
    int GetStatusEx(ZOT_ConfigObj** outServerStatus, ZOT_ConfigObj** outCommandsStatus,
                    ZOT_ConfigObj** outMonitorsStatus) override;
    int GetServerInfo(uint32_t* outServerProductType, char* outServerVersion,
                      char* outServerHostName) override;
    int GetServiceInfo(char* outServiceHostName, char* outServiceUserName) override;
    int ResetTasksStatistics() override;
    int GetProductConfig(ZOT_ConfigObj** outConfig) override;
    int GetUserConfig(ZOT_ConfigObj** outConfig) override;
    int SetUserConfig(ZOT_ConfigObj* inConfig, uint32_t inFlags) override;
    int GetCustomRulesObj(ZOT_ConfigObj** outRuleSetObj) override;
    int SetCustomRulesObj(ZOT_ConfigObj* inRuleSetObj) override;
    int RestartServer() override;
    int StartWebServer() override;
    int StopWebServer() override;
    int GetDiskVolumeList(ZOT_ConfigObj** outDiskListObj) override;
    int GetDirectory(const char* inPath, const char* inFilter, uint32_t inFlags, uint32_t inLevel,
                     uint32_t inUpdateAttributes, uint32_t* outStatusCode,
                     ZOT_ConfigObj** outDirectoryObj) override;
    int GetCommandStatus(uint32_t inCommandId, uint32_t* outStatus, uint32_t* outTaskId) override;
    int GetCommandStatusEx(uint32_t inCommandId, uint32_t* outStatus, uint32_t* outLastTaskId,
                           uint32_t* outLastReportId, uint32_t* outResultCount,
                           uint32_t* outErrorCount) override;
    int GetCommandStatusFull(uint32_t inCommandId, uint32_t* outStatus, uint32_t* outLastTaskId,
                             uint32_t* outLastReportId, uint32_t* outResultCount, uint32_t* outErrorCount,
                             uint32_t* outPerfMode, ZOT_ConfigObj** outStatusList) override;
    int IsCommandExists(const char* inName, uint32_t* outStatus, uint32_t* outCommandId) override;
    int CopyCommand(uint32_t inCommandId, const char* inNewName, uint32_t* outNewCommandId) override;
    int RenameCommand(uint32_t inCommandId, const char* inNewName) override;
    int GetCommandInfoList(ZOT_ConfigObj** outCommandListObj) override;
    int GetCommandStatusList(uint32_t* outCommandsStatusId, ZOT_ConfigObj** outStatusListObj) override;
    int AddCommand(const char* inName, uint32_t* outNewCommandId) override;
    int DeleteCommand(uint32_t inCommandId) override;
    int MoveCommandUp(uint32_t inCommandId) override;
    int MoveCommandDown(uint32_t inCommandId) override;
    int GetCommandObj(uint32_t inCommandId, ZOT_ConfigObj** outCommandObj) override;
    int SetCommandObj(uint32_t inCommandId, ZOT_ConfigObj* inCommandObj) override;
    int StartCommand(uint32_t inCommandId, uint32_t inStartMode, uint32_t inDebugLevel,
                     uint32_t* outTaskId) override;
    int PauseCommand(uint32_t inCommandId) override;
    int ResumeCommand(uint32_t inCommandId) override;
    int StopCommand(uint32_t inCommandId) override;
    int SetCommandPerfMode(uint32_t inCommandId, uint32_t inPerfMode) override;
    int GetTaskStatusLabelsEx(uint32_t inTaskId, uint32_t inStatusMask,
                              ZOT_ConfigObj** outStatusLabels) override;
    int StopAllTasks() override;
    int GetCommandErrorsObj(uint32_t inCommandId, ZOT_ConfigObj** outErrorsObj) override;
    int GetReportIndexObj(uint32_t inReportsMode, uint32_t* outReportsStatus,
                          ZOT_ConfigObj** outReportIndexObj) override;
    int GetReportInfoObj(uint32_t inReportId, ZOT_ConfigObj** outReportInfoObj) override;
    int GetReportFileName(uint32_t inReportId, char* outReportFileName) override;
    int GetReportInfo(uint32_t inReportsMode, uint32_t inReportId, uint32_t* outStatus, char* outDate,
                      char* outTime, uint32_t* outResultCount) override;
    int DeleteReport(uint32_t inReportsMode, uint32_t inReportId) override;
    int ConnectNetworkDrive(const char* inLocalName, const char* inRemoteName, const char* inUserName,
                            const char* inPassword, uint32_t* outStatus, uint32_t* outErrorCode) override;
    int DisconnectNetworkDrive(const char* inResourceName, uint32_t inForce, uint32_t* outStatus,
                               uint32_t* outErrorCode) override;
    int GetAvailableDiskLetters(ZOT_ConfigObj** outLetters) override;
    int GetNetShareList(ZOT_ConfigObj** outNetShareListObj) override;
    int SetNetShareList(ZOT_ConfigObj* inNetShareListObj) override;
    int IsPeriodicJobExists(const char* inJobName, uint32_t* outStatus) override;
    int GetPeriodicJobsObj(ZOT_ConfigObj** outPeriodicJobs) override;
    int AddPeriodicJobObj(const char* inJobName, ZOT_ConfigObj* inPeriodicJob) override;
    int GetPeriodicJobObj(uint32_t inJobId, ZOT_ConfigObj** outPeriodicJob) override;
    int SetPeriodicJobObj(uint32_t inJobId, ZOT_ConfigObj* inPeriodicJob) override;
    int DeletePeriodicJob(uint32_t inJobId) override;
    int DeleteAllPeriodicJobs() override;
    int GetBatchCommandsIndex(ZOT_ConfigObj** outBatchCommandsIndex) override;
    int IsBatchCommandExists(const char* inCommandName, uint32_t* outStatus) override;
    int AddBatchCommandObj(const char* inCommandName, ZOT_ConfigObj* inBatchCommand) override;
    int GetBatchCommandObj(const char* inCommandName, ZOT_ConfigObj** outBatchCommand) override;
    int SetBatchCommandObj(const char* inCommandName, ZOT_ConfigObj* inBatchCommand) override;
    int StartBatchCommand(const char* inCommandName, ZOT_ConfigObj** outTaskListObj) override;
    int StopBatchCommand(const char* inCommandName) override;
    int GetBatchCommandTasks(const char* inCommandName, ZOT_ConfigObj** outTaskListObj) override;
    int GetBatchCommandStatus(const char* inCommandName, uint32_t* outSessionId, uint32_t* outProcessStatus,
                              uint32_t* outTasksStatus, uint32_t* outSubmittedTasks,
                              uint32_t* outCompletedTasks, uint32_t* outErrorTasks) override;
    int DeleteBatchCommand(const char* inCommandName) override;
    int DeleteAllBatchCommands() override;
    int GetSpaceMonitorListObj(ZOT_ConfigObj** outSpaceMonListObj, uint32_t inAddRunTimeData) override;
    int GetSpaceMonitorsStatusObj(ZOT_ConfigObj** outMonitorsStatus) override;
    int AddSpaceMonitorObj(ZOT_ConfigObj* inSpaceMonObj) override;
    int SetSpaceMonitorObj(uint32_t inMonitorId, ZOT_ConfigObj* inSpaceMonObj) override;
    int GetSpaceMonitorObj(uint32_t inMonitorId, uint32_t inAddRunTimeData,
                           ZOT_ConfigObj** outSpaceMonObj) override;
    int EnableSpaceMonitor(uint32_t inMonitorId, uint32_t inStatus) override;
    int EnableAllSpaceMonitors(uint32_t inStatus, uint32_t* outMonitorCount) override;
    int MoveSpaceMonitorUp(uint32_t inMonitorId) override;
    int MoveSpaceMonitorDown(uint32_t inMonitorId) override;
    int DeleteSpaceMonitor(uint32_t inMonitorId) override;
    int DeleteAllSpaceMonitors() override;

private:
    struct Command {
        uint32_t id = kNoId;
        std::string name;
        std::unique_ptr<ZOT_ConfigObj> object; // as the client last set it; null until then
        uint32_t status = 10;
        uint32_t lastTaskId = kNoId;
        uint32_t lastReportId = kNoId;
        uint32_t resultCount = 0;
        uint32_t errorCount = 0;
        uint32_t perfMode = 0;
        uint32_t startMode = kNoId;
        uint64_t resultSpace = 0;
        std::string lastStartDate, lastStartTime;
        // The scripted run: statuses still to answer, and what its report holds.
        std::vector<uint32_t> script;
        uint32_t scriptResults = 0, scriptErrors = 0;
        std::deque<uint32_t> run;
        uint32_t runResults = 0, runErrors = 0;
        uint32_t pausedFrom = 0;
    };
    struct Batch {
        std::unique_ptr<ZOT_BatchCommand> command;
    };

    Command* FindCommand(uint32_t id);
    Command* FindCommand(const char* name);
    // One status poll: answers the current status, then moves the run on.
    uint32_t PollStatus(Command& command);
    void SetStatus(Command& command, uint32_t status);
    void EndRun(Command& command, uint32_t status);
    int WriteReport(Command& command);
    Batch* FindBatch(const char* name);
    ZOT_SpaceMon* FindMonitor(uint32_t id);
    // Stores a list a client sends whole (the share list, the custom rules) with its revision checked.
    int StoreWhole(std::unique_ptr<ZOT_ConfigObj>* stored, ZOT_ConfigObj* sent, const char* name,
                   const char* what);
    void MonitorsChanged() { ++m_monitorsStatusId; }
    void FillCommandsStatus(ZOT_ConfigObj* object);
    static ZOT_ConfigObj* CopyObject(const ZOT_ConfigObj* source, const char* name);

    std::mutex m_lock;
    std::string m_dataDir, m_reportsDir, m_directoryRoot;
    ZOT_NetServerAgent* m_caller = nullptr;
    uint32_t m_loginMode = 2;
    std::string m_user = "admin", m_password;
    uint32_t m_userId = 1, m_permissions = 0xFFFFFFFFu;

    std::map<uint32_t, uint32_t> m_calls;
    std::vector<uint32_t> m_callOrder;
    std::map<uint32_t, uint32_t> m_failures;
    uint32_t m_heldOp = kNoId;
    bool m_holding = false, m_releaseHeld = false;
    std::condition_variable m_heldGone;

    std::vector<Command> m_commands;
    uint32_t m_nextCommandId = 0;
    uint32_t m_nextTaskId = 1;
    std::map<uint32_t, uint32_t> m_taskCommand; // task id -> command id
    uint32_t m_commandsStatusId = 1;
    uint32_t m_completedTasks = 0, m_errorTasks = 0, m_totalErrors = 0;

    ZOT_SearchConfigUser m_reportUser;
    std::unique_ptr<ZOT_SearchReportIndex> m_index;
    uint32_t m_reportsStatus = 1;

    ZOT_DebugLog m_log;
    ZOT_DiskVolumeList m_volumes;
    ZOT_PeriodicJobs m_jobs;
    ZOT_SpaceMonList m_monitors;
    uint32_t m_monitorsStatusId = 1;
    std::vector<Batch> m_batches;
    uint32_t m_nextBatchId = 0;
    uint32_t m_nextBatchTaskId = 0;

    std::unique_ptr<ZOT_ConfigObj> m_productConfig, m_userConfig, m_customRules, m_netShares;
    uint32_t m_userConfigFlags = 0;
    std::vector<std::string> m_drives;
    std::vector<std::string> m_driveLogins;
    std::vector<std::string> m_driveDisconnects;
    bool m_webServer = false;
    bool m_systemMonitor = false;
};
