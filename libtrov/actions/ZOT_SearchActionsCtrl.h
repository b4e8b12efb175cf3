// ZOT_SearchActionsCtrl: runs the post-search actions of finished searches on its own worker threads —
// report files, database export and custom commands on one, e-mail on a small pool of mail workers (a mail
// server that stalls on one command's mail holds no other action, nor another command's mail) — each fed
// through a 64-slot queue.
#pragma once

#include "libkor/containers/ZOT_FastDataQueue.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libtrov/actions/ZOT_SearchActionResults.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_PendingExports;
class ZOT_SearchAction;
class ZOT_SearchCommand;
class ZOT_SearchEngine;
class ZOT_SearchReport;
class ZOT_SearchReporter;
class ZOT_StringList;

// Process status of the controller: 10 idle, 11 running (set by StartProcess), 1 after the worker has
// ended, 0 when its thread could not start.
//
// Threads: the caller's thread (a task manager or a program's main thread) runs StartProcess,
// ExecuteActions and the four queueing operations, StopAll and ClearAll; the workers run ThreadFunc (the
// mail workers MailThreadFunc) and the Do steps, each in the order its actions were queued; the mail
// workers never run two mails of one command at once, so one command's mails go in their order. The
// action end hook is called from every worker. The caller never waits for an action: each queued action costs one report clone.
// The action list and its counters are shared under the list's mutex; the worker writes executed actions.
//
// Safety: a custom command runs from an argument vector (no shell) with a time limit; it is stopped
// and reaped when the limit passes or the controller stops, and a non-zero exit status fails it.
// Report files are written only below the output root, through a folder reached without links
// (ZOT_ActionOutputPath), into a temporary file renamed over the target.
//
// Settings from the start parameters (ApplyParams): "actions_output_root" (default: the user's home
// directory) and "actions_command_timeout" (seconds, default 3600). A report file action with an empty
// folder writes into the output root.
class ZOT_SearchActionsCtrl : public ZOT_ThreadObj {
public:
    static constexpr uint32_t QUEUE_CAPACITY = 64;
    static constexpr uint32_t DEFAULT_MAX_ACTION = 20;
    static constexpr uint32_t DEFAULT_COMMAND_TIME_LIMIT_MS = 3600 * 1000;
    // Mails of this many commands go at once.
    static constexpr uint32_t MAIL_WORKERS = 4;

    // None of the three is owned; the user configuration supplies the e-mail and ODBC settings.
    ZOT_SearchActionsCtrl(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    // Reads "actions_output_root" and "actions_command_timeout" from the start parameters, each only when
    // given (a value that is no number of seconds is logged and the limit kept). A program that parses its
    // command line after making the controller calls it again before StartProcess. 1 when the parameters
    // name an output root.
    int ApplyParams();
    // Stops the worker, then drains the queue and destroys the action results.
    ~ZOT_SearchActionsCtrl() override;

    void Destroy() override { delete this; }

    // Starts the worker threads. 0 (logged) when they already run or a thread cannot start.
    int StartProcess();
    // Asks the running workers to stop and waits for them (also when stopping by themselves). 1.
    int StopAll();

    // Checks every enabled action of the engine's command against its finished search (trigger mode:
    // 0 result count, 1-4 result space in bytes, KB, MB, GB; operator: 0 greater, 1 less, 2 equal) and
    // queues the triggered ones in list order. Takes what it needs before it returns. 1, or 0 at the
    // first failure (invalid operator or type, controller not running, queue full): actions after it
    // are not looked at, those queued before it stay queued.
    int ExecuteActions(ZOT_SearchEngine* engine);
    // The same for a command and the report of its run; taskId (that run's task) goes with every queued
    // action, so that an action that fails is that task's error. queued (optional) counts the actions
    // queued, also when a later one fails; skipped (optional) gets the custom command of each triggered
    // command action that this server does not run (command actions turned off), a failure of the run.
    // Without databaseExport a triggered database export is passed over (its report was not stored).
    int ExecuteActions(ZOT_SearchCommand* command, ZOT_SearchReport* report, uint32_t taskId = 0xFFFFFFFF,
                       uint32_t* queued = nullptr, std::vector<std::string>* skipped = nullptr,
                       int databaseExport = 1);

    // The queueing operations: 1 when the action was listed and queued.
    int SaveReportFile(ZOT_SearchReport* report, ZOT_SearchCommand* command, ZOT_SearchAction* action,
                       uint32_t taskId = 0xFFFFFFFF);
    int SendNotification(ZOT_SearchReport* report, ZOT_SearchCommand* command, ZOT_SearchAction* action,
                         uint32_t taskId = 0xFFFFFFFF);
    int ExportToDatabase(ZOT_SearchReport* report, ZOT_SearchCommand* command, ZOT_SearchAction* action,
                         uint32_t taskId = 0xFFFFFFFF);
    int ExecuteCommand(ZOT_SearchCommand* command, ZOT_SearchAction* action, uint32_t taskId = 0xFFFFFFFF);
    // Queues the command's "send report" mail of its finished run (address and format of the command):
    // HTML and text reports as the message body, PDF, Excel and JSON reports attached, at most 1000
    // results as for a notification. A mailed report cut to its first 1000 results says so in its facts
    // ("Results Listed": "the first 1000 of 5000 results"), and the body beside an attachment too. taskId marks the result for the action end hook. 1 when queued; 0
    // (logged) when the command has no address, the format has no mail form or the queue refuses.
    int SendReport(ZOT_SearchReport* report, ZOT_SearchCommand* command, uint32_t taskId);

    // The marks of the database exports still to do (borrowed; set before StartProcess). A database
    // export that ended drops its report's mark; one a stop cut short keeps it.
    void SetPendingExports(ZOT_PendingExports* pending) { m_pendingExports = pending; }
    // 1 when one of the command's enabled actions exports the report of this run to the database.
    static int IsDatabaseExportTriggered(ZOT_SearchCommand* command, const ZOT_SearchReport* report);

    // Called on the worker after each action ended and before it counts as completed, outside the
    // controller's locks, with the result and whether it succeeded. Set before StartProcess.
    using ActionEndHook = std::function<void(const ZOT_SearchActionResult& result, int ok)>;
    void SetActionEndHook(ActionEndHook hook) { m_actionEndHook = std::move(hook); }

    // Drops the queued actions without running them and destroys the results that are finished or
    // were queued; a result the worker holds at that moment stays listed (and counted) until it ends.
    // Counters: submitted = active = the results kept, completed = error = 0. 1.
    int ClearAll();
    // Executed actions = 0. 1.
    int ResetCounters();

    uint32_t ThreadFunc() override;

    // ---- Accessors -----------------------------------------------------------------------------------
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) { m_processStatus.store(status); }
    [[nodiscard]] uint32_t GetExecutedActions() const { return m_executedActions.load(); }
    void SetExecutedActions(uint32_t count) { m_executedActions.store(count); }
    [[nodiscard]] uint32_t GetMaxAction() const { return m_maxAction.load(); }
    void SetMaxAction(uint32_t count) { m_maxAction.store(count); }
    [[nodiscard]] int GetEnableDebugReports() const { return m_enableDebugReports; }
    void SetEnableDebugReports(int enable) { m_enableDebugReports = enable; }
    [[nodiscard]] int GetAutoTestMode() const { return m_autoTestMode.load(); }
    void SetAutoTestMode(int mode) { m_autoTestMode.store(mode); }
    [[nodiscard]] QEL_Config* GetConfig() const { return m_config; }
    [[nodiscard]] QEL_ConfigUser* GetUserConfig() const { return m_userConfig; }
    [[nodiscard]] ZOT_ConfigObj* GetParams() const { return m_params; }
    // Walking the list while the worker runs needs GetActionList()->GetMutex().
    [[nodiscard]] ZOT_SearchActionResults* GetActionList() { return &m_actionList; }
    [[nodiscard]] uint32_t GetActionCount();
    [[nodiscard]] uint32_t GetSubmittedActions() const { return m_actionList.GetSubmittedActions(); }
    [[nodiscard]] uint32_t GetCompletedActions() const { return m_actionList.GetCompletedActions(); }
    [[nodiscard]] ZOT_FastDataQueue<ZOT_SearchActionResult*>* GetActionQueue() { return &m_actionQueue; }

    // Whether triggered command actions run; a skipped one is logged (a server turns them off unless its
    // operator allows them).
    [[nodiscard]] int GetCommandActionsAllowed() const { return m_commandActionsAllowed.load(); }
    void SetCommandActionsAllowed(int allowed) { m_commandActionsAllowed.store(allowed); }
    // Report files go only below this folder (set before the worker starts).
    [[nodiscard]] std::string GetOutputRoot() const;
    void SetOutputRoot(const char* folder);
    // Longest run of a custom command in milliseconds (0 takes the default).
    [[nodiscard]] uint32_t GetCommandTimeLimit() const { return m_commandTimeLimitMs.load(); }
    void SetCommandTimeLimit(uint32_t milliseconds) {
        m_commandTimeLimitMs.store(milliseconds ? milliseconds : DEFAULT_COMMAND_TIME_LIMIT_MS);
    }

protected:
    // The worker steps: 1 on success.
    int DoSaveReport(ZOT_SearchActionResult* result);
    int DoSendNotification(ZOT_SearchActionResult* result);
    int DoSendNotificationFile(ZOT_SearchActionResult* result);
    int DoExportToDatabase(ZOT_SearchActionResult* result);
    // The export itself; *cut is set when a stop request ended it before the report was stored.
    int DoStoreInDatabase(ZOT_SearchActionResult* result, bool* cut);
    // Runs the command line; the outcome (exit status, time limit, stop) goes into the result's status
    // description.
    int DoExecuteCommand(const char* commandLine, ZOT_SearchActionResult* result);

private:
    // Common part of the queueing operations: checks the state, lists and queues the result.
    std::unique_ptr<ZOT_SearchActionResult> NewResult(const char* caller, const char* failure);
    int Submit(std::unique_ptr<ZOT_SearchActionResult> result, const char* caller);
    // The e-mail steps every mailed report shares (subject, format, result cap, the report's copy), then
    // Submit.
    int SubmitEmail(std::unique_ptr<ZOT_SearchActionResult> result, const ZOT_SearchAction& action,
                    ZOT_SearchCommand* command, ZOT_SearchReport* report, uint32_t type, const char* caller);
    int RunAction(ZOT_SearchActionResult* result);
    // Runs one queued result and counts it as executed and completed (either worker).
    void Process(ZOT_SearchActionResult* result);
    // Counts a result as executed and completed, ok or not, after the end hook saw it.
    void Finish(ZOT_SearchActionResult* result, int ok);
    // A mail worker's loop; ends when m_mailStop is set.
    void MailThreadFunc();
    // The oldest queued mail of a command that has no mail running, marked running; nullptr after a
    // wait with none.
    ZOT_SearchActionResult* TakeMail();
    // Stops and joins the mail workers: a running mail is cut at once, and it and the mails still queued
    // end as not sent.
    void StopMailWorkers();
    // Drops the oldest finished result while more than the max action value are listed (one per call).
    void TrimActionList();
    // Waits for a reporter job while it runs; false when the stop request cut it short.
    bool WaitForReporter(ZOT_SearchReporter* reporter, uint32_t pollMs, bool honourStop);
    // Connects an SMTP client with the user's e-mail settings and sends either the body lines or the file.
    // note (optional) goes into the body beside an attached file.
    int SendMail(ZOT_SearchActionResult* result, const ZOT_StringList* lines, const char* fileName,
                 const char* note = nullptr);

    std::atomic<uint32_t> m_processStatus{10};
    std::atomic<uint32_t> m_executedActions{0};
    std::atomic<uint32_t> m_maxAction{DEFAULT_MAX_ACTION};
    int m_enableDebugReports = 1;
    std::atomic<int> m_autoTestMode{0};
    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_SearchActionResults m_actionList;
    ZOT_FastDataQueue<ZOT_SearchActionResult*> m_actionQueue{QUEUE_CAPACITY};
    // The mail steps: queued mails and the commands whose mail runs, under m_mailLock.
    std::mutex m_mailLock;
    std::condition_variable m_mailReady;
    std::deque<ZOT_SearchActionResult*> m_mailQueue;
    std::set<std::string> m_mailingCommands;
    std::vector<std::thread> m_mailThreads;
    std::atomic<bool> m_mailStop{false};
    mutable std::mutex m_settingsLock; // guards the output root
    std::string m_outputRoot;
    std::atomic<uint32_t> m_commandTimeLimitMs{DEFAULT_COMMAND_TIME_LIMIT_MS};
    std::atomic<int> m_commandActionsAllowed{1};
    ActionEndHook m_actionEndHook;
    ZOT_PendingExports* m_pendingExports = nullptr;
};
