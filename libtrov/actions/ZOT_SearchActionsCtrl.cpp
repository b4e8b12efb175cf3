/*
 * Turns the actions of a search into queued jobs and runs them on background threads.
 * ExecuteActions picks the actions that fire, one method per kind fills a result, and Submit puts
 * it in m_actionList, which owns it, and its bare pointer in m_mailQueue for mail or m_actionQueue
 * for the rest. ThreadFunc and the mail threads take results from there, and Process and Finish
 * run them and record the outcome. StartProcess has to come first, because NewResult refuses work
 * while the controller is not running. m_mailLock guards the mail queue and the list's own mutex
 * guards the list; Submit and ClearAll release one before they take the other.
 */
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/actions/ZOT_SearchActionStep.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

// The user's directory is the output root until ApplyParams finds another in params, so the order
// of the two steps matters.
ZOT_SearchActionsCtrl::ZOT_SearchActionsCtrl(QEL_Config* config, QEL_ConfigUser* userConfig,
                                             ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params) {
    char home[4096];
    if (ZOT_GetUserDir(home, sizeof(home)) && home[0]) m_outputRoot = home;
    ApplyParams();
}

// Returns 1 only when an output root was given; a time limit alone still gives 0. Without params
// both settings keep their present values.
int ZOT_SearchActionsCtrl::ApplyParams() {
    if (!m_params) return 0;
    int root = 0;
    std::string folder;
    if (m_params->GetField("actions_output_root", &folder) && !folder.empty()) {
        SetOutputRoot(folder.c_str());
        root = 1;
    }
    std::string text;
    if (m_params->GetField("actions_command_timeout", &text)) {
        uint32_t seconds = 0;
        // The upper bound keeps the product in milliseconds within 32 bits: 4294967 seconds give
        // 4294967000, while 4294968 would wrap to a very short limit.
        if (ZOT_ParseUInt32(text.c_str(), &seconds) && seconds > 0 && seconds <= 0xFFFFFFFFu / 1000)
            m_commandTimeLimitMs.store(seconds * 1000);
        else
            ZOT_REPORT(4,
                       "ZOT_SearchActionsCtrl: -actions_command_timeout %s is not a number of seconds "
                       "(1-%" PRIu32 "); custom commands keep a limit of %" PRIu32 " seconds",
                       text.c_str(), 0xFFFFFFFFu / 1000, m_commandTimeLimitMs.load() / 1000);
    }
    return root;
}

// The workers are joined before the list is emptied, so no thread still holds a pointer to a
// result that ClearAll destroys.
ZOT_SearchActionsCtrl::~ZOT_SearchActionsCtrl() {
    StopAll();
    ClearAll();
}

// Returns a copy made under the lock, because SetOutputRoot may replace the string from another
// thread.
std::string ZOT_SearchActionsCtrl::GetOutputRoot() const {
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_outputRoot;
}

void ZOT_SearchActionsCtrl::SetOutputRoot(const char* folder) {
    std::lock_guard<std::mutex> lock(m_settingsLock);
    m_outputRoot = folder ? folder : "";
}

// Counts every listed result, the finished ones that have not been trimmed or deleted included.
uint32_t ZOT_SearchActionsCtrl::GetActionCount() {
    ZOT_MutexLock lock(m_actionList.GetMutex());
    return m_actionList.Count();
}

// ---- Thread --------------------------------------------------------------------------------------------

int ZOT_SearchActionsCtrl::StartProcess() {
    // Starts one worker for m_actionQueue and MAIL_WORKERS threads for m_mailQueue, or none at
    // all: a failure at either stage stops what was started and sets the status to 0, so that
    // NewResult refuses new actions.
    if (m_processStatus.load() == ZOT_ACTION_STATUS_RUNNING) {
        ZOT_REPORT(5, "ZOT_SearchActionsCtrl::StartProcess: already running");
        return 0;
    }
    // A worker that ended by itself is joined before the next one starts.
    StopThread("ZOT_SearchActionsCtrl::StartProcess");
    // ThreadFunc can end without StopAll and leave the mail threads running. They are joined here,
    // and the mails they had not taken end as failed.
    StopMailWorkers();
    // Set before the thread starts, because ThreadFunc stores 1 when it ends; a later store here
    // could overwrite that and show a worker that is gone as running.
    m_processStatus.store(ZOT_ACTION_STATUS_RUNNING);
    uint32_t error = 0;
    if (!Lock(&error)) {
        ZOT_REPORT(5,
                   "ZOT_SearchActionsCtrl::StartProcess: cannot start process thread: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        m_processStatus.store(0);
        return 0;
    }
    // StopMailWorkers above left the flag set. It must be cleared before the threads exist, or
    // their loops would end at once.
    m_mailStop.store(false);
    try {
        for (uint32_t i = 0; i < MAIL_WORKERS; ++i)
            m_mailThreads.emplace_back([this] { MailThreadFunc(); });
    } catch (const std::system_error& e) {
        // Some mail threads, and the worker for the other actions, may already run when one fails
        // to start, so both kinds are stopped and joined.
        ZOT_REPORT(5, "ZOT_SearchActionsCtrl::StartProcess: cannot start the mail threads: %s", e.what());
        StopThread("ZOT_SearchActionsCtrl::StartProcess");
        StopMailWorkers();
        m_processStatus.store(0);
        return 0;
    }
    return 1;
}

// Joins the mail threads first and only then empties the queue, so no thread can take a mail that
// is being marked as failed here. With no threads and an empty queue it changes nothing but the
// stop flag.
void ZOT_SearchActionsCtrl::StopMailWorkers() {
    {
        // The flag changes under the lock so that a thread which has just tested it in TakeMail,
        // but does not wait yet, cannot miss the wake-up that follows.
        std::lock_guard<std::mutex> lock(m_mailLock);
        m_mailStop.store(true);
    }
    m_mailReady.notify_all();
    for (std::thread& thread : m_mailThreads)
        if (thread.joinable()) thread.join();
    m_mailThreads.clear();
    // The mails still waiting for their turn are not sent: each says so, as one cut short does.
    std::deque<ZOT_SearchActionResult*> left;
    {
        std::lock_guard<std::mutex> lock(m_mailLock);
        // The queue is moved out so that Finish, which runs the end hook and takes the list's
        // mutex, is called without m_mailLock held.
        left.swap(m_mailQueue);
    }
    for (ZOT_SearchActionResult* result : left) {
        result->SetReportStatusDescription((std::string("Unable to send e-mail notification to - ") +
                                            result->GetEmailAddress() + ": the server stopped before its turn")
                                               .c_str());
        ZOT_REPORT(5, "Unable to send e-mail notification to - %s: the server stopped before its turn",
                   result->GetEmailAddress());
        Finish(result, 0);
    }
}

// Hands out the oldest waiting mail whose command has no mail under way, so the mails of one
// command go out one at a time and in order. With A1, A2, B1 waiting while another mail of A is
// being sent, B1 is taken. Null means that a stop was asked for or that nothing became free within
// the wait.
ZOT_SearchActionResult* ZOT_SearchActionsCtrl::TakeMail() {
    std::unique_lock<std::mutex> lock(m_mailLock);
    const auto free = [this] {
        return std::find_if(m_mailQueue.begin(), m_mailQueue.end(), [this](ZOT_SearchActionResult* r) {
            return !m_mailingCommands.count(r->GetCommandName());
        });
    };
    // Woken every 100 ms at most, so that the list is trimmed as on the other worker.
    m_mailReady.wait_for(lock, std::chrono::milliseconds(100),
                         [&] { return m_mailStop.load() || free() != m_mailQueue.end(); });
    if (m_mailStop.load()) return nullptr;
    // Searched again under the same lock, because the wait also ends on a timeout, when there may
    // be nothing to take.
    const auto found = free();
    if (found == m_mailQueue.end()) return nullptr;
    ZOT_SearchActionResult* result = *found;
    m_mailQueue.erase(found);
    // Marked before the lock is released, so that no other mail thread picks a second mail of this
    // command. MailThreadFunc removes the mark.
    m_mailingCommands.insert(result->GetCommandName());
    return result;
}

void ZOT_SearchActionsCtrl::MailThreadFunc() {
    while (!m_mailStop.load()) {
        if (ZOT_SearchActionResult* result = TakeMail()) {
            // Copied beforehand: once Process has finished the result, a trim or a delete on
            // another thread may destroy it.
            const std::string command = result->GetCommandName();
            Process(result);
            {
                std::lock_guard<std::mutex> lock(m_mailLock);
                m_mailingCommands.erase(command);
            }
            // The command's next mail may wait for this one.
            m_mailReady.notify_all();
        }
        TrimActionList();
    }
}

int ZOT_SearchActionsCtrl::StopAll() {
    // Always joins, so nothing of this object is in use once it returns. The stop request reaches the
    // steps of both workers (a report export for a mail honours it); a mail under way is cut at once,
    // never waited out to its limit.
    {
        std::lock_guard<std::mutex> lock(m_mailLock);
        m_mailStop.store(true);
    }
    m_mailReady.notify_all();
    StopThread("ZOT_SearchActionsCtrl::StopAll");
    StopMailWorkers();
    // ThreadFunc stores this value itself when it ends; a 0 left by a failed start stays 0.
    // Actions still waiting in m_actionQueue are not marked as failed here, unlike waiting mails.
    if (m_processStatus.load() == ZOT_ACTION_STATUS_RUNNING) m_processStatus.store(1);
    return 1;
}

uint32_t ZOT_SearchActionsCtrl::ThreadFunc() {
    while (!IsStopRequested()) {
        ZOT_SearchActionResult* result = nullptr;
        // The wait is bounded so that an idle worker still sees a stop request and still trims the
        // list.
        if (m_actionQueue.PopItem(100, &result) && result) Process(result);
        TrimActionList();
    }
    m_processStatus.store(1);
    return 1;
}

void ZOT_SearchActionsCtrl::Process(ZOT_SearchActionResult* result) {
    result->SetProcessStatus(ZOT_ACTION_STATUS_RUNNING);
    Finish(result, RunAction(result));
}

// Ends a result with ok as its outcome, for one that has run as well as for a mail that never got
// its turn. The result must not be used after this returns, because from then on any thread may
// delete it.
void ZOT_SearchActionsCtrl::Finish(ZOT_SearchActionResult* result, int ok) {
    result->SetProcessStatus(ZOT_ACTION_STATUS_RUNNING);
    // The clone goes while the result is still running, so nobody deletes it under us.
    result->ClearAll();
    // While it still runs, so neither a trim nor ClearAll takes it away meanwhile; and before it counts as
    // completed, so whoever waits for the count sees what the hook did.
    if (m_actionEndHook) m_actionEndHook(*result, ok);
    // Counted as executed before it counts as completed, for the same reader.
    m_executedActions.fetch_add(1);
    // Status and counters change under one lock, so a removal never sees a finished result that is
    // not yet counted. ActionCompleted locks the same mutex again, so the mutex must allow its
    // owner to lock it twice.
    ZOT_MutexLock lock(m_actionList.GetMutex());
    result->SetProcessStatus(ok ? ZOT_ACTION_STATUS_COMPLETED : ZOT_ACTION_STATUS_ERROR);
    m_actionList.ActionCompleted(ok);
}

// Removes at most one finished result per call, the one nearest the head and so the oldest. With a
// limit of 100 and 103 results listed, three calls are needed. Pending and running results are
// passed over, so the list can stay above the limit for a while.
void ZOT_SearchActionsCtrl::TrimActionList() {
    ZOT_MutexLock lock(m_actionList.GetMutex());
    if (m_actionList.Count() <= m_maxAction.load()) return;
    // The loop returns right after a removal, so the destroyed item is never asked for its next
    // one.
    for (auto* item = m_actionList.GetHead(); item; item = item->GetNext())
        if (m_actionList.RemoveFinished(item)) return;
}

int ZOT_SearchActionsCtrl::RunAction(ZOT_SearchActionResult* result) {
    // A result whose type was never set holds -1, which becomes 4294967295 here, lies above the
    // last type and ends in the default branch.
    const uint32_t type = static_cast<uint32_t>(result->GetActionType());
    switch (ZOT_GetActionStep(type).step) {
    case ZOT_ACTION_STEP_MAIL:
        return DoSendNotification(result);
    case ZOT_ACTION_STEP_MAIL_FILE:
        return DoSendNotificationFile(result);
    case ZOT_ACTION_STEP_SAVE:
        return DoSaveReport(result);
    case ZOT_ACTION_STEP_DATABASE:
        return DoExportToDatabase(result);
    case ZOT_ACTION_STEP_COMMAND:
        return DoExecuteCommand(result->GetCustomCommand(), result);
    default:
        ZOT_REPORT(5, "ZOT_SearchActionsCtrl::ThreadFunc: unsupported action type - %" PRId32,
                   result->GetActionType());
        return 0;
    }
}

// Empties the queues before the list, so that no worker can take a pointer to a result deleted
// below. Results that a worker already holds stay listed until they finish. With two completed,
// one queued and one running, three are deleted and one is kept.
int ZOT_SearchActionsCtrl::ClearAll() {
    // These pointers do not own anything; they only tell which pending results were still waiting
    // and can therefore be deleted.
    std::vector<ZOT_SearchActionResult*> drained;
    ZOT_SearchActionResult* queued = nullptr;
    while (m_actionQueue.PopItem(0, &queued))
        if (queued) drained.push_back(queued);
    {
        std::lock_guard<std::mutex> lock(m_mailLock);
        drained.insert(drained.end(), m_mailQueue.begin(), m_mailQueue.end());
        m_mailQueue.clear();
    }

    ZOT_MutexLock lock(m_actionList.GetMutex());
    uint32_t kept = 0;
    for (auto* item = m_actionList.GetHead(); item;) {
        auto* next = item->GetNext();
        ZOT_SearchActionResult* result = item->GetData();
        // A record without a result counts as finished, so it is deleted too.
        const uint32_t status = result ? result->GetProcessStatus() : ZOT_ACTION_STATUS_ERROR;
        const bool wasQueued = result && std::find(drained.begin(), drained.end(), result) != drained.end();
        // A pending result that was not in the queue has just been taken by the worker.
        if (!result || wasQueued || status == ZOT_ACTION_STATUS_COMPLETED ||
            status == ZOT_ACTION_STATUS_ERROR)
            m_actionList.DeleteListRecord(item);
        else
            ++kept;
        item = next;
    }
    if (kept == 0) {
        m_actionList.ClearAll();
    } else {
        // The counters restart as if only the kept results had been submitted. When such a result
        // finishes, ActionCompleted lowers active and raises completed as usual.
        m_actionList.SetSubmittedActions(kept);
        m_actionList.SetActiveActions(kept);
        m_actionList.SetCompletedActions(0);
        m_actionList.SetErrorActions(0);
    }
    return 1;
}

int ZOT_SearchActionsCtrl::ResetCounters() {
    m_executedActions.store(0);
    return 1;
}

// ---- Triggers --------------------------------------------------------------------------------------------

int ZOT_SearchActionsCtrl::ExecuteActions(ZOT_SearchEngine* engine) {
    if (!engine) return 0;
    return ExecuteActions(engine->GetSearchCommand(), engine->GetSearchReport());
}

// Queues each enabled action whose condition the report meets, in list order. The first invalid
// operator, unknown type or failed queueing ends the walk with 0, but actions queued before it
// remain queued and are included in queuedCount. Actions that are disabled, do not fire or are
// skipped do not make the call fail.
int ZOT_SearchActionsCtrl::ExecuteActions(ZOT_SearchCommand* command, ZOT_SearchReport* report,
                                          uint32_t taskId, uint32_t* queuedCount,
                                          std::vector<std::string>* skipped, int databaseExport) {
    if (queuedCount) *queuedCount = 0;
    if (!command || !report) return 0;
    for (auto* item = command->GetActionList()->GetHead(); item; item = item->GetNext()) {
        ZOT_SearchAction* action = item->GetData();
        if (!action || !action->GetEnable()) continue;
        int validOperator = 1;
        const int fires =
            action->IsTriggered(report->GetResultCount(), report->GetResultSpace(), &validOperator);
        if (!validOperator) {
            ZOT_REPORT(5, "ZOT_SearchActionsCtrl::ExecuteActions: invalid action operator - %" PRIu32,
                       action->GetActionOperator());
            return 0;
        }
        if (!fires) continue;
        const uint32_t type = action->GetActionType();
        int queued = 0;
        switch (ZOT_GetActionStep(type).step) {
        case ZOT_ACTION_STEP_MAIL:
        case ZOT_ACTION_STEP_MAIL_FILE:
            queued = SendNotification(report, command, action, taskId);
            break;
        case ZOT_ACTION_STEP_DATABASE:
            // A database export left out by the caller's choice is not a failure, so the walk goes
            // on and the action is not counted.
            if (!databaseExport) continue;
            queued = ExportToDatabase(report, command, action, taskId);
            break;
        case ZOT_ACTION_STEP_COMMAND:
            if (!m_commandActionsAllowed.load()) {
                ZOT_REPORT(4,
                           "ZOT_SearchActionsCtrl::ExecuteActions: %s - command action skipped, command "
                           "actions are turned off on this server",
                           command->GetName());
                // The caller gets the command text of each action that was left out, so it can
                // report them.
                if (skipped) skipped->emplace_back(action->GetActionValue());
                continue;
            }
            queued = ExecuteCommand(command, action, taskId);
            break;
        case ZOT_ACTION_STEP_SAVE:
            queued = SaveReportFile(report, command, action, taskId);
            break;
        default:
            ZOT_REPORT(5, "ZOT_SearchActionsCtrl::ExecuteActions: invalid action type - %" PRIu32, type);
            return 0;
        }
        if (!queued) return 0;
        if (queuedCount) ++*queuedCount;
    }
    return 1;
}

// Tells whether ExecuteActions would come to a database export for this report, without queueing
// anything. An invalid operator is not reported here; only the answer of IsTriggered counts.
int ZOT_SearchActionsCtrl::IsDatabaseExportTriggered(ZOT_SearchCommand* command,
                                                     const ZOT_SearchReport* report) {
    if (!command || !report) return 0;
    for (auto* item = command->GetActionList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchAction* action = item->GetData();
        if (!action || !action->GetEnable() ||
            ZOT_GetActionStep(action->GetActionType()).step != ZOT_ACTION_STEP_DATABASE)
            continue;
        int validOperator = 1;
        if (action->IsTriggered(report->GetResultCount(), report->GetResultSpace(), &validOperator)) return 1;
    }
    return 0;
}

// ---- Queueing --------------------------------------------------------------------------------------------

std::unique_ptr<ZOT_SearchActionResult> ZOT_SearchActionsCtrl::NewResult(const char* caller,
                                                                         const char* failure) {
    // With no worker running, a queued result would stay pending, so it is refused before anything
    // is made.
    if (m_processStatus.load() != ZOT_ACTION_STATUS_RUNNING) {
        ZOT_REPORT(5, "Trovix actions controller is not active.");
        return nullptr;
    }
    std::unique_ptr<ZOT_SearchActionResult> result(new (std::nothrow) ZOT_SearchActionResult());
    if (!result || !result->IsValid()) {
        ZOT_REPORT(5, "%s: %s", caller, failure);
        return nullptr;
    }
    return result;
}

// Lists the result first and queues it second, because a worker may finish it as soon as it is
// queued, and Finish expects it to be listed and counted as active by then. On failure the result
// is destroyed and 0 returned.
int ZOT_SearchActionsCtrl::Submit(std::unique_ptr<ZOT_SearchActionResult> result, const char* caller) {
    uint32_t id = 0;
    {
        ZOT_MutexLock lock(m_actionList.GetMutex());
        // If the list refuses the result, the unique_ptr still owns it and frees it on return.
        if (!m_actionList.AddItemToTail(result.get(), &id)) {
            ZOT_REPORT(5, "%s: Cannot create search action object", caller);
            return 0;
        }
        result->SetActionId(id);
        m_actionList.AddAction();
    }
    // Read while the result is sure to exist; once it is queued, a worker may finish it and a trim
    // may delete it.
    const uint32_t step = ZOT_GetActionStep(static_cast<uint32_t>(result->GetActionType())).step;
    ZOT_SearchActionResult* queued = result.release(); // owned by the list from here
    if (step == ZOT_ACTION_STEP_MAIL || step == ZOT_ACTION_STEP_MAIL_FILE) {
        bool pushed = false;
        {
            std::lock_guard<std::mutex> lock(m_mailLock);
            // The mail queue is a plain deque with no limit of its own, so the bound is tested
            // here, under the same lock as the insertion.
            if (m_mailQueue.size() < QUEUE_CAPACITY) {
                m_mailQueue.push_back(queued);
                pushed = true;
            }
        }
        if (pushed) {
            m_mailReady.notify_all();
            return 1;
        }
    } else if (m_actionQueue.PushItem(queued)) {
        return 1;
    }

    ZOT_REPORT(5, "%s: Action queue overflow", caller);
    ZOT_MutexLock lock(m_actionList.GetMutex());
    // Takes back what AddItemToTail and AddAction did. The action never ran, so completed and
    // error are left alone and it does not count as submitted.
    m_actionList.DeleteRecord(id);
    m_actionList.SetSubmittedActions(m_actionList.GetSubmittedActions() - 1);
    if (m_actionList.GetActiveActions() > 0)
        m_actionList.SetActiveActions(m_actionList.GetActiveActions() - 1);
    return 0;
}

// Picks the report's file name now, at queueing time, and the file is written later from the
// clone. An empty action value means the output root, an existing path is used as the folder, and
// any other value is taken as the file name itself.
int ZOT_SearchActionsCtrl::SaveReportFile(ZOT_SearchReport* report, ZOT_SearchCommand* command,
                                          ZOT_SearchAction* action, uint32_t taskId) {
    static const char* const kCaller = "ZOT_SearchActionsCtrl::SaveReportFile";
    if (!report || !command || !action) return 0;
    auto result = NewResult(kCaller, "Cannot create search action object");
    if (!result) return 0;
    const uint32_t type = action->GetActionType();
    const tagZOT_ACTION_STEP& step = ZOT_GetActionStep(type);
    result->SetActionType(static_cast<int32_t>(type));
    result->SetTaskId(taskId);
    result->SetCommandName(command->GetName());
    result->SetReportTitle(report->GetReportTitle());
    result->SetReportFormat(step.format);
    result->SetMaxResult(command->GetMaxSearchResult());

    char directory[4096] = {};
    const char* value = action->GetActionValue();
    if (!value[0]) {
        // "The default place" is the output root, the one folder report files may go below.
        QEL_SetText(directory, GetOutputRoot().c_str());
    } else if (ZOT_IsPathExists(value)) {
        QEL_SetText(directory, value);
    }
    // As large as the result's ReportFile field, so SetReportFile never has to cut the name.
    char fileName[4096];
    if (directory[0]) {
        char stamp[260];
        ZOT_GetDateTimeStringEx(stamp, sizeof(stamp), "-", "");
        // "/" joined as "//..." would read as a network share name.
        size_t length = strlen(directory);
        while (length > 0 && directory[length - 1] == '/')
            directory[--length] = 0;
        char path[8192];
        // With the folder /srv/out/ and a PDF action this gives "/srv/out/File Search Report
        // <stamp>.pdf". A folder of 4095 bytes and a stamp of 259 still fit in path.
        snprintf(path, sizeof(path), "%s/File Search Report %s.%s", directory, stamp,
                 step.extension ? step.extension : "");
        if (!ZOT_NormalizePath(path, fileName, sizeof(fileName), 0)) fileName[0] = 0;
    } else if (!ZOT_NormalizePath(value, fileName, sizeof(fileName), 0)) {
        // A name that cannot be normalised becomes empty, and the action is queued all the same.
        fileName[0] = 0;
    }
    result->SetReportFile(fileName);
    result->SetReportFileNew(directory[0] ? 1 : 0);
    result->UpdateDateTime();
    // The worker runs later, when the caller may have changed or released its report, so the
    // result needs a clone of its own.
    if (!result->SetReport(report)) {
        ZOT_REPORT(5, "%s: Cannot clone search report", kCaller);
        return 0;
    }
    return Submit(std::move(result), kCaller);
}

int ZOT_SearchActionsCtrl::SendNotification(ZOT_SearchReport* report, ZOT_SearchCommand* command,
                                            ZOT_SearchAction* action, uint32_t taskId) {
    static const char* const kCaller = "ZOT_SearchActionsCtrl::SendNotification";
    if (!report || !command || !action) return 0;
    auto result = NewResult(kCaller, "Cannot create search action result object");
    if (!result) return 0;
    const uint32_t type = action->GetActionType();
    result->SetActionType(static_cast<int32_t>(type));
    result->SetTaskId(taskId);
    result->SetCommandName(command->GetName());
    // A cut address would send the report to someone else: refuse it instead.
    if (!result->SetEmailAddress(action->GetActionValue())) {
        // The field holds 259 bytes and a terminator, so an address of 260 bytes or more ends
        // here. Only its first 64 bytes are logged.
        ZOT_REPORT(5, "%s: e-mail address too long - %.64s...", kCaller, action->GetActionValue());
        return 0;
    }
    return SubmitEmail(std::move(result), *action, command, report, type, kCaller);
}

// The part shared by mail actions and SendReport. The caller has already set type, task, command
// name and address; action supplies nothing but the subject.
int ZOT_SearchActionsCtrl::SubmitEmail(std::unique_ptr<ZOT_SearchActionResult> result,
                                       const ZOT_SearchAction& action, ZOT_SearchCommand* command,
                                       ZOT_SearchReport* report, uint32_t type, const char* caller) {
    char subject[260];
    action.BuildEmailSubject(command->GetName(), subject, sizeof(subject));
    result->SetEmailSubject(subject);
    result->SetReportFormat(ZOT_GetActionStep(type).format);
    const uint32_t maxResult = command->GetMaxSearchResult();
    // Mailed reports are limited to 1000 results: 5000 becomes 1000, while 200 stays 200.
    result->SetMaxResult(maxResult > 1000 ? 1000 : maxResult);
    result->SetReportTitle(report->GetReportTitle());
    result->UpdateDateTime();
    if (!result->SetReport(report)) {
        ZOT_REPORT(5, "%s: Cannot clone search report", caller);
        return 0;
    }
    return Submit(std::move(result), caller);
}

int ZOT_SearchActionsCtrl::ExportToDatabase(ZOT_SearchReport* report, ZOT_SearchCommand* command,
                                            ZOT_SearchAction* action, uint32_t taskId) {
    static const char* const kCaller = "ZOT_SearchActionsCtrl::ExportToDatabase";
    if (!report || !command || !action) return 0;
    auto result = NewResult(kCaller, "Cannot create search action object");
    if (!result) return 0;
    // The type is fixed, and no report format is set, because the database step writes no report
    // file.
    result->SetActionType(ZOT_ACTION_REPORT_SQL);
    result->SetTaskId(taskId);
    result->SetReportTitle(report->GetReportTitle());
    result->SetCommandName(command->GetName());
    result->SetMaxResult(command->GetMaxSearchResult());
    result->UpdateDateTime();
    if (!result->SetReport(report)) {
        ZOT_REPORT(5, "%s: Cannot clone search report", kCaller);
        return 0;
    }
    return Submit(std::move(result), kCaller);
}

// Needs no report, so the result carries no clone, unlike those of the other kinds.
int ZOT_SearchActionsCtrl::ExecuteCommand(ZOT_SearchCommand* command, ZOT_SearchAction* action,
                                          uint32_t taskId) {
    static const char* const kCaller = "ZOT_SearchActionsCtrl::ExecuteCommand";
    if (!command || !action) return 0;
    auto result = NewResult(kCaller, "Cannot create search action object");
    if (!result) return 0;
    result->SetActionType(ZOT_ACTION_COMMAND);
    result->SetTaskId(taskId);
    result->SetCommandName(command->GetName());
    result->SetCustomCommand(action->GetActionValue());
    result->UpdateDateTime();
    return Submit(std::move(result), kCaller);
}

// Mails the report as the command's own send settings ask, independent of its action list and of
// any trigger. Format and address are tested before a result is made, so a refusal leaves nothing
// to undo.
int ZOT_SearchActionsCtrl::SendReport(ZOT_SearchReport* report, ZOT_SearchCommand* command, uint32_t taskId) {
    static const char* const kCaller = "ZOT_SearchActionsCtrl::SendReport";
    if (!report || !command) return 0;
    // The e-mail action type of each format that has a mail form.
    int32_t type = -1;
    switch (command->GetSendReportFormat()) {
    case QEL_FORMAT_HTML:
        type = ZOT_ACTION_EMAIL_HTML;
        break;
    case QEL_FORMAT_TEXT:
        type = ZOT_ACTION_EMAIL_TEXT;
        break;
    case QEL_FORMAT_PDF:
        type = ZOT_ACTION_EMAIL_PDF;
        break;
    case QEL_FORMAT_EXCEL:
        type = ZOT_ACTION_EMAIL_XLS;
        break;
    case QEL_FORMAT_JSON:
        type = ZOT_ACTION_EMAIL_JSON;
        break;
    // CSV, XML and the native format end here, since they have a save action but no mail action.
    default:
        ZOT_REPORT(5, "%s: %s - no e-mail form for the report format %" PRIu32, kCaller, command->GetName(),
                   command->GetSendReportFormat());
        return 0;
    }
    if (!command->GetSendReportAddress()[0]) {
        ZOT_REPORT(5, "%s: %s - no e-mail address to send the report to", kCaller, command->GetName());
        return 0;
    }
    auto result = NewResult(kCaller, "Cannot create search action result object");
    if (!result) return 0;
    result->SetActionType(type);
    result->SetTaskId(taskId);
    result->SetCommandName(command->GetName());
    result->SetEmailAddress(command->GetSendReportAddress());
    // There is no action behind this mail, so a default one builds the subject. The temporary
    // lives until the call returns, which is long enough because SubmitEmail uses it only to fill
    // the subject.
    return SubmitEmail(std::move(result), ZOT_SearchAction(), command, report, static_cast<uint32_t>(type),
                       kCaller);
}
