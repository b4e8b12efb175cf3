// ZOT_SearchAgent's operations on search commands, and the helpers that the operations on tasks,
// reports and batch commands share.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigPartsRead.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/agent/ZOT_SearchStatusSnapshot.h"
#include "trovsrs/core/ZOT_CommandUndo.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskData.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

// The limit for a start request in milliseconds. The time-out message divides it by 1000, so the
// client reads 60 s, and changing the constant changes the message with it.
constexpr uint32_t kStartWaitMs = 60000;
// The limit for pausing, resuming, stopping or deleting one task, queueing included.
constexpr uint32_t kTaskWaitMs = 10000;

// Writes at most 259 characters and a terminator; longer text is cut and null becomes an empty
// string. The size is fixed at 260, so out must point to a buffer at least that large.
void CopyText(char* out, const char* text) {
    snprintf(out, 260, "%s", text ? text : "");
}

} // namespace

// ---- Shared helpers ---------------------------------------------------------------------------------------

int ZOT_SearchAgent::GetCommandTask(uint32_t commandId, tagZOT_AGENT_COMMAND_TASK* out) {
    *out = tagZOT_AGENT_COMMAND_TASK{};
    // Zeroing the struct made both ids 0, which could pass for real ones, so "none" is set
    // explicitly. These are the values a command that has not run is answered with.
    out->lastTaskId = ZOT_TASK_NO_ID;
    out->lastReportId = 0xFFFFFFFF;
    out->taskStatus = ZOT_TASK_IDLE;
    out->shownStatus = ZOT_TASK_IDLE;
    ZOT_SearchStatusSnapshot* snapshot = m_controller->GetStatusSnapshot();
    snapshot->Listen();
    // While a change that may touch the commands is being saved, the command as saved (one the change
    // adds does not exist yet, one it deletes still does) with its run-time values live; without a copy
    // of what is saved, after the save. -1: nothing was copied, wait for the save and read again.
    auto read = [&](bool afterSave) {
        // The user configuration's mutex comes first and the command list's second. The other
        // operations that take both keep this order, and reversing it in one place could deadlock
        // two connections.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        bool wait = false;
        // The second pass asks for no saved copy, so the live list decides and wait stays false.
        const ZOT_SearchStatusSnapshot::SavedCommands saved =
            afterSave ? nullptr : snapshot->GetSavedCommands(&wait);
        // Returning ends the lambda's scope and releases both locks, which the wait for the save
        // requires.
        if (wait) return -1;
        ZOT_SearchCommand* command = nullptr;
        // A missing command is not a failure yet: one whose deletion is still being saved has left
        // the live list but is found in the saved copy below.
        if (!m_commands->GetCommand(commandId, &command)) command = nullptr;
        // No saved copy has to be consulted, so the live command supplies both its name and its
        // run-time values.
        if (!saved) {
            if (!command) return 0;
            CopyText(out->name, command->GetName());
            out->lastTaskId = command->GetLastTaskId();
            out->lastReportId = command->GetLastReportId();
            out->resultCount = command->GetResultCount();
            return 1;
        }
        const auto found = std::find_if(
            saved->begin(), saved->end(),
            [commandId](const ZOT_SearchStatusSnapshot::SavedCommand& c) { return c.id == commandId; });
        // The command may be in the live list at this point; being absent from the saved copy
        // means that its addition is not saved yet, so it is answered as unknown.
        if (found == saved->end()) return 0;
        CopyText(out->name, found->name.c_str());
        // Name and run-time values come from different places. While a rename from "A" to "B" is
        // being saved, the name stays "A", but the task id, report id and result count are the
        // live command's, or the saved ones if it has left the list.
        out->lastTaskId = command ? command->GetLastTaskId() : found->lastTaskId;
        out->lastReportId = command ? command->GetLastReportId() : found->lastReportId;
        out->resultCount = command ? command->GetResultCount() : found->resultCount;
        return 1;
    };
    int found = read(false);
    // The second read cannot give -1 again, so one repetition is enough and no loop is needed.
    if (found < 0) {
        // Taken holding no lock: the change lock ranks before the owner lock.
        const ZOT_ConfigSavedRead saved(m_userConfig);
        found = read(true);
    }
    if (found != 1) return 0;
    // A command without a last task is complete with the idle defaults, and the task list need not
    // be locked.
    if (out->lastTaskId == ZOT_TASK_NO_ID) return 1;
    // The configuration locks are released by now, so the result is a snapshot that can be out of
    // date when the caller acts on it. The lambda's answer is dropped on purpose: a task that has
    // left the list means hasTask stays 0, not that the command is unknown.
    m_controller->GetTaskManager()->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
        ZOT_SearchTask* task = nullptr;
        if (!tasks.GetItem(out->lastTaskId, &task) || !task) return 0;
        out->hasTask = 1;
        out->taskStatus = task->GetStatus();
        out->shownStatus = task->GetClientStatus();
        // A task without an engine, or an engine without a log, leaves the error count at 0.
        if (ZOT_ProcessLog* log = task->GetEngine() ? task->GetEngine()->GetProcessLog() : nullptr)
            out->errorCount = log->GetErrorCount();
        return 1;
    });
    return 1;
}

// Starts from the command's latest run and replaces its values when this connection has an earlier
// run of its own. If it started task 12 and another client then started task 15, the values of
// task 12 are answered while that task is listed; otherwise those of task 15 stand.
int ZOT_SearchAgent::GetOwnRunTask(uint32_t commandId, tagZOT_AGENT_COMMAND_TASK* out) {
    if (!GetCommandTask(commandId, out)) return 0;
    const auto own = m_ownRuns.find(commandId);
    // Nothing to replace when this connection has not started the command, or when its run is
    // still the latest one.
    if (own == m_ownRuns.end() || own->second == out->lastTaskId) return 1;
    const uint32_t mine = own->second;
    m_controller->GetTaskManager()->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
        ZOT_SearchTask* task = nullptr;
        // The id alone is not enough: the task must also name this connection as its starter, so
        // another client's run is not taken for its own.
        if (!tasks.GetItem(mine, &task) || !task || task->GetStartedBy() != m_connectionId) return 0;
        out->lastTaskId = mine;
        out->lastReportId = task->GetReportId();
        out->resultCount = task->GetResultCount();
        out->hasTask = 1;
        out->taskStatus = task->GetStatus();
        out->shownStatus = task->GetClientStatus();
        ZOT_ProcessLog* log = task->GetEngine() ? task->GetEngine()->GetProcessLog() : nullptr;
        // Set to 0 explicitly when there is no log, because GetCommandTask may already have put
        // the latest run's count here.
        out->errorCount = log ? log->GetErrorCount() : 0;
        return 1;
    });
    return 1;
}

// Gives the task's own status, not the one shown to clients, and leaves *status unwritten when the
// id is not listed.
int ZOT_SearchAgent::GetTaskStatus(uint32_t taskId, uint32_t* status) {
    return m_controller->GetTaskManager()->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
        ZOT_SearchTask* task = nullptr;
        if (!tasks.GetItem(taskId, &task) || !task) return 0;
        *status = task->GetStatus();
        return 1;
    });
}

// The bridge between the connection's thread and the task manager's: it fills a record, queues the
// command, sleeps on the record's event and copies the answer back. The return value is coarse;
// request->result tells a full queue, a time-out and the task manager's own codes apart.
int ZOT_SearchAgent::RunTaskRequest(uint32_t type, uint32_t id, uint32_t timeoutMs,
                                    tagZOT_AGENT_REQUEST* request) {
    ZOT_SearchTaskManager* manager = m_controller->GetTaskManager();
    ZOT_SearchTaskData* record = nullptr;
    // Nothing has been sent and there is no record to release, so this is the one early return.
    if (!manager->GetTaskData(m_connectionId, &record) || !record) return -1;
    record->SetStartMode(request->startMode);
    record->SetDebugLevel(request->debugLevel);
    {
        // The task manager's thread uses these pointers too, so they are set under the same lock
        // that guards their removal on release.
        ZOT_MutexLock lock(*record->GetLock());
        record->SetOutputObject(request->output);
        record->SetBatchTasksObject(request->batchTasks);
    }
    // A full queue is waited out within the same time-out as the answer.
    const auto start = std::chrono::steady_clock::now();
    // SendCommand itself may wait for room in the queue. With a time-out of 10000 ms and 4000 ms
    // spent there, the event is waited for at most 6000 ms more, so the caller's limit holds for
    // both together.
    if (!manager->SendCommand(type, id, record, timeoutMs))
        request->result = ZOT_AGENT_REQUEST_NOT_QUEUED;
    else if (record->GetEvent()->Wait(ZOT_SearchTaskManager::RemainingMs(start, timeoutMs)) == 15)
        request->result = ZOT_AGENT_REQUEST_TIMED_OUT;
    else
        request->result = record->GetResult();
    // A result of 1 is the sole success. The remaining fields are still copied on failure, so that
    // callers can explain it.
    const int ok = request->result == 1;
    request->taskId = record->GetTaskId();
    {
        // After a time-out the task manager's thread may still be working with the record, so the
        // text is copied under its lock, and before the record is released.
        ZOT_MutexLock lock(*record->GetLock());
        request->reason = record->GetReason();
    }
    // Clears the outputs under the record's lock: an answer that comes after a time-out finds none.
    manager->ReleaseTaskData(record);
    return ok ? 1 : 0;
}

// Save takes a failed change back, so callers just return 0 without a cleanup of their own. That
// works because they register their undo step before calling this.
int ZOT_SearchAgent::SaveChange(ZOT_ConfigChange* change, const char* failureMessage) {
    if (change->Save()) return 1;
    // Said without a "Class::Method: " prefix: this is the client's reason.
    ZOT_REPORT(5, "%s %s", failureMessage, change->GetFailure().c_str());
    return 0;
}

// ---- Operations -------------------------------------------------------------------------------------------

int ZOT_SearchAgent::GetCommandCount(uint32_t* outCommandCount) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandCount)) return 0;
    // Taken before the list's own mutex, matching the order in which GetCommandTask takes its two
    // locks.
    const ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_COMMANDS);
    ZOT_MutexLock list(*m_commands->GetMutex());
    *outCommandCount = m_commands->Count();
    return 1;
}

// Works in two holds: the position is turned into an id and a name first, and GetCommandTask then
// reads the state by id. The first block must end before that call, which takes its locks itself
// and may wait for a save.
int ZOT_SearchAgent::GetCommandInfo(uint32_t inIndex, uint32_t* outCommandId, char* outName,
                                    uint32_t* outStatus) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandInfo)) return 0;
    // Printed through a signed cast, so the client reads -1 instead of 4294967295.
    if (inIndex == 0xFFFFFFFF) {
        ZOT_REPORT(5, "Cannot get command by index - %" PRId32, static_cast<int32_t>(inIndex));
        return 0;
    }
    uint32_t commandId = 0;
    // Sized from the struct's field so that it fits what CopyText writes.
    char name[sizeof(tagZOT_AGENT_COMMAND_TASK::name)] = "";
    {
        // The name as saved, read in the same hold as the position.
        ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_COMMANDS);
        ZOT_MutexLock list(*m_commands->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        // Positions count from 0: with three commands 0 to 2 are valid, and 3 is refused before
        // the list is asked.
        if (inIndex >= m_commands->Count() || !m_commands->GetItemByPos(inIndex, &command) || !command) {
            ZOT_REPORT(5, "Invalid command index - %" PRIu32, inIndex);
            return 0;
        }
        commandId = command->GetId();
        CopyText(name, command->GetName());
    }
    tagZOT_AGENT_COMMAND_TASK state;
    // The command can disappear between the two holds, and then its position is reported as
    // invalid, as if it had been gone from the start.
    if (!GetCommandTask(commandId, &state)) {
        ZOT_REPORT(5, "Invalid command index - %" PRIu32, inIndex);
        return 0;
    }
    *outCommandId = commandId;
    // The name read together with the position is answered, not the one in state, so name and
    // index belong to the same moment. The caller's buffer must hold 260 bytes.
    CopyText(outName, name);
    *outStatus = state.shownStatus;
    return 1;
}

// The same two steps as GetCommandInfo, with the name as the key; all later work goes by id.
int ZOT_SearchAgent::GetCommandInfoByName(const char* inCommandName, uint32_t* outCommandId,
                                          uint32_t* outStatus) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandInfoByName)) return 0;
    uint32_t commandId = 0;
    {
        ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_COMMANDS);
        ZOT_MutexLock list(*m_commands->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (!m_commands->GetCommand(inCommandName, &command) || !command) {
            ZOT_REPORT(5, "Invalid command name - %s", inCommandName);
            return 0;
        }
        commandId = command->GetId();
    }
    tagZOT_AGENT_COMMAND_TASK state;
    // Fails when the command was deleted after its id was read.
    if (!GetCommandTask(commandId, &state)) {
        ZOT_REPORT(5, "Invalid command name - %s", inCommandName);
        return 0;
    }
    *outCommandId = commandId;
    *outStatus = state.shownStatus;
    return 1;
}

// Answers for the latest run, whoever started it. A last task that has left the task manager's
// list is given as no task, although the command still remembers its id.
int ZOT_SearchAgent::GetCommandStatus(uint32_t inCommandId, uint32_t* outStatus, uint32_t* outTaskId) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandStatus)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetCommandTask(inCommandId, &state)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandStatus: Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    *outStatus = state.shownStatus;
    *outTaskId = state.hasTask ? state.lastTaskId : ZOT_TASK_NO_ID;
    return 1;
}

// Unlike GetCommandStatus, this prefers the run this connection started. Once the task is no
// longer listed, the report id and result count kept with the command are still answered, with no
// task id and an error count of 0.
int ZOT_SearchAgent::GetCommandStatusEx(uint32_t inCommandId, uint32_t* outStatus, uint32_t* outLastTaskId,
                                        uint32_t* outLastReportId, uint32_t* outResultCount,
                                        uint32_t* outErrorCount) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandStatusEx)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetOwnRunTask(inCommandId, &state)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandStatusEx: Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    *outStatus = state.shownStatus;
    *outLastTaskId = state.hasTask ? state.lastTaskId : ZOT_TASK_NO_ID;
    *outLastReportId = state.lastReportId;
    *outResultCount = state.resultCount;
    *outErrorCount = state.errorCount;
    return 1;
}

// Adds the performance mode and the engine's own status values to the latest run's figures. It
// does not look for this connection's own run as GetCommandStatusEx does.
int ZOT_SearchAgent::GetCommandStatusFull(uint32_t inCommandId, uint32_t* outStatus, uint32_t* outLastTaskId,
                                          uint32_t* outLastReportId, uint32_t* outResultCount,
                                          uint32_t* outErrorCount, uint32_t* outPerfMode,
                                          ZOT_ConfigObj** outStatusList) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandStatusFull)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetCommandTask(inCommandId, &state)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandStatusFull: Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> list(new (std::nothrow) ZOT_ConfigObj("StatusList"));
    if (!list || !list->IsValid()) return 0;
    uint32_t perfMode = 0;
    // Starts as success, so a command without a listed task is answered with an empty status list
    // and a performance mode of 0.
    int filled = 1;
    if (state.hasTask) {
        filled = m_controller->GetTaskManager()->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
            ZOT_SearchTask* task = nullptr;
            // The task may have left the list since GetCommandTask looked, or may have no engine.
            // Both count as nothing to add rather than as a failure.
            if (!tasks.GetItem(state.lastTaskId, &task) || !task || !task->GetEngine()) return 1;
            if (ZOT_SearchCommand* copy = task->GetEngine()->GetCommand()) perfMode = copy->GetPerfMode();
            ZOT_SearchEngine* engine = task->GetEngine()->GetSearchEngine();
            if (!engine) return 1;
            const uint32_t supported = engine->GetSupportedStatuses();
            // Each supported bit becomes one field named by the bit's decimal value, not its
            // index: a mask of 5 gives the fields "1" and "4". The largest name, 2147483648, has
            // ten digits and fits the 16-byte buffer.
            for (uint32_t i = 0; i < 32; ++i) {
                const uint32_t bit = 1u << i;
                if (!(supported & bit)) continue;
                // Declared inside the loop so that value is empty again for each bit; a text left
                // from the previous status cannot be sent under the wrong name.
                char name[16], value[260] = "";
                snprintf(name, sizeof(name), "%" PRIu32, bit);
                engine->GetStatusValue(bit, value, sizeof(value));
                if (!list->AddField(name, value)) {
                    ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandStatusFull: Cannot add status value - %" PRIu32,
                               i);
                    return 0;
                }
            }
            return 1;
        });
    }
    // Reached when a field could not be added; the list is freed and no output is written, so the
    // client does not get a partial answer.
    if (!filled) return 0;
    *outStatus = state.shownStatus;
    *outLastTaskId = state.hasTask ? state.lastTaskId : ZOT_TASK_NO_ID;
    *outLastReportId = state.lastReportId;
    *outResultCount = state.resultCount;
    *outErrorCount = state.errorCount;
    *outPerfMode = perfMode;
    *outStatusList = list.release();
    return 1;
}

int ZOT_SearchAgent::IsCommandExists(const char* inName, uint32_t* outStatus, uint32_t* outCommandId) {
    if (!Gate(ZOT_SEARCH_OP_IsCommandExists)) return 0;
    ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_COMMANDS);
    ZOT_MutexLock list(*m_commands->GetMutex());
    ZOT_SearchCommand* command = nullptr;
    // command may be used below only when this is true; an unknown name is a successful answer
    // with status 0 and the id 0xFFFFFFFF.
    const int found = m_commands->GetCommand(inName, &command) && command;
    *outStatus = found ? 1 : 0;
    *outCommandId = found ? command->GetId() : 0xFFFFFFFF;
    return 1;
}

// Shows the pattern of the operations that change the command list: create the change, edit the
// list under both locks, release them, register the undo step, save, and log once the save has
// succeeded.
int ZOT_SearchAgent::CopyCommand(uint32_t inCommandId, const char* inNewName, uint32_t* outNewCommandId) {
    if (!Gate(ZOT_SEARCH_OP_CopyCommand)) return 0;
    uint32_t newId = 0xFFFFFFFF;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    {
        // This block limits the locks to the edit itself, so other threads can read the list while
        // the file is being written.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        if (!m_commands->CopyCommand(inCommandId, inNewName, &newId)) return 0;
    }
    // Registered after the copy exists and before the save, so a failed save has a step that
    // removes it again.
    ZOT_CommandUndo::Added(&change, m_commands, newId);
    if (!SaveChange(&change)) return 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        ZOT_SearchCommand* copy = nullptr;
        // The id is looked up again by the new name, because the locks were released during the
        // save.
        if (!m_commands->GetCommand(inNewName, &copy) || !copy) {
            ZOT_REPORT(5, "Cannot access command copy - %s", inNewName);
            return 0;
        }
        newId = copy->GetId();
    }
    LogMessage("Copy command %" PRIu32 " to - %s", inCommandId, inNewName);
    *outNewCommandId = newId;
    return 1;
}

int ZOT_SearchAgent::RenameCommand(uint32_t inCommandId, const char* inNewName) {
    if (!Gate(ZOT_SEARCH_OP_RenameCommand)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    std::string oldName;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        // Read before the rename, since the undo step needs the old name and the command will no
        // longer have it. The string is a copy and does not depend on the command.
        if (m_commands->GetCommand(inCommandId, &command) && command) oldName = command->GetName();
        if (!m_commands->RenameCommand(inCommandId, inNewName)) return 0;
    }
    ZOT_CommandUndo::Renamed(&change, m_commands, inCommandId, oldName);
    if (!SaveChange(&change)) return 0;
    LogMessage("Rename command %" PRIu32 " to - %s", inCommandId, inNewName);
    return 1;
}

int ZOT_SearchAgent::GetCommandList(ZOT_ConfigObj** outCommandListObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandList)) return 0;
    // Kept for the whole method, so the list sent is one that has been saved. It has to come
    // before the two mutexes, because the change lock ranks ahead of them.
    const ZOT_ConfigSavedRead saved(m_userConfig);
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("CommandListObj"));
    if (!object || !object->IsValid()) return 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        if (!m_commands->Serialize(object.get())) return 0;
    }
    *outCommandListObj = object.release();
    return 1;
}

int ZOT_SearchAgent::AddCommand(const char* inName, uint32_t* outNewCommandId) {
    if (!Gate(ZOT_SEARCH_OP_AddCommand)) return 0;
    uint32_t newId = 0xFFFFFFFF;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        // The check and the addition share one hold of the locks; otherwise two clients could both
        // find the name free and both add it.
        if (m_commands->IsCommandExists(inName)) {
            ZOT_REPORT(5, "Duplicate command name - %s", inName);
            return 0;
        }
        if (!m_commands->AddCommand(inName, &newId)) return 0;
    }
    ZOT_CommandUndo::Added(&change, m_commands, newId);
    if (!SaveChange(&change)) return 0;
    LogMessage("%s - add command", inName);
    *outNewCommandId = newId;
    return 1;
}

// Removes the command's last task first and the command second. The task's removal is not part of
// the change, so a failed save brings the command back but not its task.
int ZOT_SearchAgent::DeleteCommand(uint32_t inCommandId) {
    if (!Gate(ZOT_SEARCH_OP_DeleteCommand)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetCommandTask(inCommandId, &state)) {
        ZOT_REPORT(5, "Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    if (state.hasTask) {
        // A running or paused task is refused here. For other states the request below is sent and
        // the task manager's answer decides.
        if (state.taskStatus == ZOT_TASK_RUNNING || state.taskStatus == ZOT_TASK_PAUSED) {
            ZOT_REPORT(5, "Cannot delete active command - %s", state.name);
            return 0;
        }
        tagZOT_AGENT_REQUEST request;
        // Sent with the task's id, not the command's. If it fails, the command has not been
        // touched yet.
        if (RunTaskRequest(ZOT_TASK_CMD_DELETE, state.lastTaskId, kTaskWaitMs, &request) != 1) {
            ZOT_REPORT(5, "Cannot Delete Task - %" PRId32, static_cast<int32_t>(state.lastTaskId));
            return 0;
        }
    }
    // Made after the wait on the task manager: the change lock is never held across one.
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    std::shared_ptr<ZOT_SearchCommand> removed;
    uint32_t position = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        // Ownership moves from the list to the shared pointer, so the undo step can put the same
        // object back at the noted position. Null means the command is gone, for example because
        // another client deleted it during the wait above.
        removed.reset(m_commands->TakeCommand(inCommandId, &position));
        if (!removed) return 0;
    }
    ZOT_CommandUndo::Removed(&change, m_commands, removed, position);
    if (!SaveChange(&change)) return 0;
    LogMessage("%s - delete command", state.name);
    return 1;
}

int ZOT_SearchAgent::MoveCommandUp(uint32_t inCommandId) {
    if (!Gate(ZOT_SEARCH_OP_MoveCommandUp)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        // A successful move does not show whether anything moved, so the position is compared. The
        // command at position 0 is still at 0 afterwards, and the method answers success without a
        // save.
        const uint32_t before = m_commands->GetCommandPosition(inCommandId);
        if (!m_commands->MoveCommandUp(inCommandId)) return 0;
        if (m_commands->GetCommandPosition(inCommandId) == before) return 1; // at the end already
    }
    // One step up is taken back by one step down. The step locks the list itself because the locks
    // of the block above are released by the time it can run.
    change.AddUndo([this, inCommandId] {
        ZOT_MutexLock list(*m_commands->GetMutex());
        m_commands->MoveCommandDown(inCommandId);
    });
    return SaveChange(&change);
}

int ZOT_SearchAgent::MoveCommandDown(uint32_t inCommandId) {
    if (!Gate(ZOT_SEARCH_OP_MoveCommandDown)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        // The mirror image of MoveCommandUp: of four commands, the one at position 3 cannot go
        // further down, so nothing is saved.
        const uint32_t before = m_commands->GetCommandPosition(inCommandId);
        if (!m_commands->MoveCommandDown(inCommandId)) return 0;
        if (m_commands->GetCommandPosition(inCommandId) == before) return 1; // at the end already
    }
    // Captures the id and not a command pointer, so the command is looked up in the list at the
    // time of the undo.
    change.AddUndo([this, inCommandId] {
        ZOT_MutexLock list(*m_commands->GetMutex());
        m_commands->MoveCommandUp(inCommandId);
    });
    return SaveChange(&change);
}

int ZOT_SearchAgent::GetCommandObj(uint32_t inCommandId, ZOT_ConfigObj** outCommandObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandObj)) return 0;
    // Waits out a save in progress, so an editor is not given settings or a revision that a failed
    // save would take back.
    const ZOT_ConfigSavedRead saved(m_userConfig);
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("Command"));
    if (!object || !object->IsValid()) return 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (!m_commands->GetCommand(inCommandId, &command) || !command) {
            ZOT_REPORT(5, "Invalid command ID - %" PRIu32, inCommandId);
            return 0;
        }
        if (!command->Serialize(object.get())) return 0;
    }
    *outCommandObj = object.release();
    return 1;
}

// Checks the sent object completely before the listed command is touched: readable, not stale, and
// acceptable in its rules and its custom commands. The checks and the edit share one hold of both
// locks, so the revision compared is the one being replaced.
int ZOT_SearchAgent::SetCommandObj(uint32_t inCommandId, ZOT_ConfigObj* inCommandObj) {
    if (!Gate(ZOT_SEARCH_OP_SetCommandObj)) return 0;
    // Kept for the log message at the end, when the locks are released and the command may no
    // longer be read.
    char name[260] = "";
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_MutexLock list(*m_commands->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (!m_commands->GetCommand(inCommandId, &command) || !command) {
            ZOT_REPORT(5, "Invalid command ID - %" PRIu32, inCommandId);
            return 0;
        }
        if (!ZOT_EditRevision::IsSentReadable(inCommandObj,
                                              ("The command " + std::string(command->GetName())).c_str()))
            return 0;
        // Cloned before the edit, because the undo step needs the command as it was.
        std::shared_ptr<const ZOT_SearchCommand> before(command->Clone());
        if (!before) return 0;
        // Read aside first: an object that does not read leaves the listed command as it was.
        auto fresh = std::make_unique<ZOT_SearchCommand>(m_userConfig);
        if (!fresh->Deserialize(inCommandObj)) return 0;
        // If two editors both opened revision 7 and one has saved since, the other still sends 7
        // against a newer stored count and is refused, so it does not overwrite the first one's
        // work.
        if (ZOT_EditRevision::IsStale(fresh->GetRevision(), command->GetRevision())) {
            ZOT_REPORT(
                5,
                "The command %s %s: these changes were not saved. Open it again to edit what is stored now.",
                command->GetName(), ZOT_EditRevision::CHANGED_MEANWHILE);
            return 0;
        }
        // Rules no file can answer are refused now, as every editor refuses them.
        const std::string refused = fresh->GetSearchRules()->FindStoreRefusal();
        if (!refused.empty()) {
            ZOT_REPORT(5, "Cannot save command %s: %s", command->GetName(), refused.c_str());
            return 0;
        }
        // A custom command that would not run as written is refused now, not at every run.
        const std::string unrunnable = fresh->GetActionList()->FindUnrunnableCommand();
        if (!unrunnable.empty()) {
            // Said without a "Class::Method: " prefix: this is the client's reason.
            ZOT_REPORT(5, "Cannot save command %s: %s", command->GetName(), unrunnable.c_str());
            return 0;
        }
        // The object sets the settings only: the id, the name (the list's key, changed by RenameCommand)
        // and the link to the last task and report stay the server's.
        fresh->SetId(inCommandId);
        // SetContent takes its values from the fresh object, so the server's own values are moved
        // into it beforehand. A client that sends an old task or report id cannot relink the
        // command that way.
        fresh->SetName(command->GetName());
        fresh->SetLastTaskId(command->GetLastTaskId());
        fresh->SetLastReportId(command->GetLastReportId());
        // Based on the stored count, which makes copies read earlier stale from now on.
        fresh->SetRevision(ZOT_EditRevision::Next(command->GetRevision()));
        // Copies into the listed object instead of exchanging it, so the list's entry for this
        // command stays the same object.
        if (!command->SetContent(fresh.get())) return 0;
        // Set again on the listed object itself, so its id is right whatever SetContent does with
        // ids.
        command->SetId(inCommandId);
        CopyText(name, command->GetName());
        ZOT_CommandUndo::Edited(&change, m_commands, before);
    }
    if (!SaveChange(&change)) return 0;
    LogMessage("%s - save command", name);
    return 1;
}

// "Active" means only that the task manager still lists the last task, which may have ended
// already. Callers therefore test taskStatus themselves before they send a request.
int ZOT_SearchAgent::GetActiveCommandTask(const char* operation, uint32_t commandId,
                                          tagZOT_AGENT_COMMAND_TASK* out) {
    if (!GetCommandTask(commandId, out)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::%s: Invalid command ID - %" PRIu32, operation, commandId);
        return 0;
    }
    if (!out->hasTask) {
        ZOT_REPORT(5, "ZOT_SearchAgent::%s: Command is not active - %s", operation, out->name);
        return 0;
    }
    return 1;
}

int ZOT_SearchAgent::StartCommand(uint32_t inCommandId, uint32_t inStartMode, uint32_t inDebugLevel,
                                  uint32_t* outTaskId) {
    if (!Gate(ZOT_SEARCH_OP_StartCommand)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    // Read for its name as much as for the check: the failure messages below need it. Whether the
    // command may start is left to the task manager, since the state could change before the
    // request is handled.
    if (!GetCommandTask(inCommandId, &state)) {
        ZOT_REPORT(5, "Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    tagZOT_AGENT_REQUEST request;
    request.startMode = inStartMode;
    request.debugLevel = inDebugLevel;
    if (RunTaskRequest(ZOT_TASK_CMD_START, inCommandId, kStartWaitMs, &request) != 1) {
        // The words a client says when it sees the run itself, so that a start that lost a race reads the
        // same.
        if (request.result == ZOT_TASK_RESULT_ACTIVE)
            ZOT_REPORT(5, "%s - command is already running.", state.name);
        else if (request.result == ZOT_TASK_RESULT_PENDING)
            ZOT_REPORT(5, "%s - command is pending (waiting for a free search slot).", state.name);
        else if (request.result == ZOT_AGENT_REQUEST_NOT_QUEUED)
            ZOT_REPORT(5, "Cannot Start Command - %s: the server's task queue is full", state.name);
        else if (request.result == ZOT_AGENT_REQUEST_TIMED_OUT)
            ZOT_REPORT(5, "Cannot Start Command - %s: the server did not start it within %u s", state.name,
                       kStartWaitMs / 1000);
        else if (!request.reason.empty())
            ZOT_REPORT(5, "Cannot Start Command - %s: %s", state.name, request.reason.c_str());
        else
            ZOT_REPORT(5, "Cannot Start Command - %s", state.name);
        return 0;
    }
    *outTaskId = request.taskId;
    // Remembered only after a successful start, one run per command: a second start by this
    // connection replaces the first. GetOwnRunTask uses the entry to find this run after another
    // client has started the command again.
    m_ownRuns[inCommandId] = request.taskId;
    return 1;
}

int ZOT_SearchAgent::PauseCommand(uint32_t inCommandId) {
    if (!Gate(ZOT_SEARCH_OP_PauseCommand)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetActiveCommandTask("PauseCommand", inCommandId, &state)) return 0;
    // Nothing to pause, which is answered as success, so pausing a task twice does no harm.
    if (state.taskStatus != ZOT_TASK_RUNNING) return 1;
    tagZOT_AGENT_REQUEST request;
    // Addresses the task that was looked up, not the command, so a run started in the meantime is
    // not paused by mistake.
    if (RunTaskRequest(ZOT_TASK_CMD_PAUSE, state.lastTaskId, kTaskWaitMs, &request) != 1) {
        ZOT_REPORT(5, "Cannot Pause Task - %" PRIu32, state.lastTaskId);
        return 0;
    }
    return 1;
}

int ZOT_SearchAgent::ResumeCommand(uint32_t inCommandId) {
    if (!Gate(ZOT_SEARCH_OP_ResumeCommand)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetActiveCommandTask("ResumeCommand", inCommandId, &state)) return 0;
    // The counterpart of PauseCommand: a task that is not paused needs no request and the call
    // succeeds.
    if (state.taskStatus != ZOT_TASK_PAUSED) return 1;
    tagZOT_AGENT_REQUEST request;
    if (RunTaskRequest(ZOT_TASK_CMD_RESUME, state.lastTaskId, kTaskWaitMs, &request) != 1) {
        ZOT_REPORT(5, "Cannot Resume Task - %" PRIu32, state.lastTaskId);
        return 0;
    }
    return 1;
}

int ZOT_SearchAgent::StopCommand(uint32_t inCommandId) {
    if (!Gate(ZOT_SEARCH_OP_StopCommand)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetActiveCommandTask("StopCommand", inCommandId, &state)) return 0;
    // Asks IsActiveStatus instead of comparing with one state as pausing and resuming do. A task
    // that is no longer active counts as stopped already.
    if (!ZOT_SearchTask::IsActiveStatus(state.taskStatus)) return 1;
    tagZOT_AGENT_REQUEST request;
    if (RunTaskRequest(ZOT_TASK_CMD_STOP, state.lastTaskId, kTaskWaitMs, &request) != 1) {
        ZOT_REPORT(5, "Cannot stop task - %" PRIu32, state.lastTaskId);
        return 0;
    }
    return 1;
}

int ZOT_SearchAgent::SetCommandPerfMode(uint32_t inCommandId, uint32_t inPerfMode) {
    if (!Gate(ZOT_SEARCH_OP_SetCommandPerfMode)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetActiveCommandTask("SetCommandPerfMode", inCommandId, &state)) return 0;
    // The lambda's answer is not used: if the task left the list or ended after the check above,
    // there is nothing to set and the operation still answers 1.
    m_controller->GetTaskManager()->WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
        ZOT_SearchTask* task = nullptr;
        if (!tasks.GetItem(state.lastTaskId, &task) || !task || !task->GetEngine()) return 0;
        // Tested again under the task list's lock, because the status in state was read in an
        // earlier hold.
        if (!ZOT_SearchTask::IsActiveStatus(task->GetStatus())) return 1;
        // The task manager's thread hands the mode to the engine; writing the engine's copy from here
        // would race with the search.
        task->SetPerfMode(inPerfMode);
        return 1;
    });
    return 1;
}
