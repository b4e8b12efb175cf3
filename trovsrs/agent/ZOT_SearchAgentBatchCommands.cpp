// ZOT_SearchAgent's operations on batch commands (the controller's list, under its lock). A change is
// written to the user configuration's stored batch commands and saved before it is answered; one whose
// save fails is taken back from both.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_BatchCommandList.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/tasks/ZOT_SearchBatchState.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// Bounds a start or stop request as a whole, in milliseconds: RunTaskRequest spends it on queueing
// and on waiting for the answer together. A request that needs 20 s to get into the queue has
// about 40 s left for its answer.
constexpr uint32_t kBatchWaitMs = 60000;

// Applies an object to a listed batch command, keeping its id and its name (the list's key). The
// object is read aside first, so one that does not read leaves the command as it was.
int ApplyBatchObject(ZOT_BatchCommand* command, const ZOT_ConfigObj* object, const char* caller) {
    ZOT_BatchCommand fresh;
    if (!fresh.Deserialize(object)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::%s: cannot read batch command - %s", caller, command->GetCommandName());
        return 0;
    }
    // A batch searches network shares with the server's rights: a local folder, a name that climbs out
    // of its share or no host name at all is refused by name before anything is stored.
    const std::string refusal = fresh.Refusal();
    // An empty text means the definition is acceptable. Otherwise the reason is logged alone
    // first, and the message with the operation and the listed name follows it.
    if (!refusal.empty()) {
        ZOT_REPORT(5, "%s", refusal.c_str());
        ZOT_REPORT(5, "ZOT_SearchAgent::%s: cannot store batch command - %s", caller, command->GetCommandName());
        return 0;
    }
    // The assignment below replaces the whole record, so what must survive it is put into the
    // fresh object first. A name inside the sent object therefore has no effect: editing "Nightly"
    // with an object that says "Weekly" stores the settings under "Nightly".
    fresh.SetCommandId(command->GetCommandId());
    fresh.SetCommandName(command->GetCommandName());
    // The count is the stored command's: the caller counts a saved edit.
    fresh.SetRevision(command->GetRevision());
    *command = fresh;
    return 1;
}

// Where the batch command with the id stands in the list (0 at the head).
uint32_t PositionOf(const ZOT_BatchCommandList& list, uint32_t id) {
    // Counts the items passed before the id is met. With ids 7, 3, 9 in the list, id 3 gives 1 and
    // id 9 gives 2; an id that is not listed runs to the end and gives 3, the list's length. The
    // caller holds the batch command lock, so the links cannot shift during the walk.
    uint32_t position = 0;
    for (auto* item = list.GetHead(); item && item->GetId() != id; item = item->GetNext())
        ++position;
    return position;
}

} // namespace

// Turns the edited list into its stored form and saves it. Callers change the list and register
// their undo step first, because both failure paths here rely on that step to put the list back.
int ZOT_SearchAgent::StoreBatchCommands(ZOT_ConfigChange* change) {
    // The list is written to a local object first, so a serialization that fails has not touched
    // the stored definitions, and the user configuration's mutex is not held during that work.
    ZOT_ConfigObj definitions("BatchCommands");
    int done = m_batchCommands->SerializeDefinitions(&definitions);
    if (done) {
        // Nested inside the batch command lock the caller holds, and released at the end of this
        // block, before SaveChange runs.
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_ConfigObj* stored = m_userConfig->GetStoredBatchCommands();
        stored->Clear();
        // By now Clear has emptied the stored definitions, so a failure here has to go through the
        // Undo below just as a failed serialization does.
        done = stored->SetContent(&definitions);
    }
    if (!done) {
        // Needed here because SaveChange, which deals with a change whose save fails, is not
        // reached on this path.
        change->Undo();
        ZOT_REPORT(5, "ZOT_SearchAgent: the batch commands cannot be stored");
        return 0;
    }
    return SaveChange(change);
}

int ZOT_SearchAgent::GetBatchCommandsIndex(ZOT_ConfigObj** outBatchCommandsIndex) {
    if (!Gate(ZOT_SEARCH_OP_GetBatchCommandsIndex)) return 0;
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("BatchCommands"));
    // The nothrow new yields null when memory runs out, and IsValid is asked only of an object
    // that exists.
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetBatchCommandsIndex: cannot create batch commands index object");
        return 0;
    }
    {
        ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
        // On failure the unique_ptr frees the half-filled object and the caller's pointer is left
        // unwritten; ownership passes to the caller only by the release at the end.
        if (!m_batchCommands->GetCommandsInfo(object.get())) return 0;
    }
    *outBatchCommandsIndex = object.release();
    return 1;
}

// The return value says whether the question was answered, and outStatus holds the answer: an
// unknown name gives a return of 1 with a status of 0.
int ZOT_SearchAgent::IsBatchCommandExists(const char* inCommandName, uint32_t* outStatus) {
    if (!Gate(ZOT_SEARCH_OP_IsBatchCommandExists)) return 0;
    ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
    *outStatus = m_batchCommands->IsCommandExists(inCommandName) ? 1 : 0;
    return 1;
}

// Creates an empty entry under the given name and then fills it through ApplyBatchObject, so the
// name the list knows comes from the parameter and not from the object.
int ZOT_SearchAgent::AddBatchCommandObj(const char* inCommandName, ZOT_ConfigObj* inBatchCommand) {
    if (!Gate(ZOT_SEARCH_OP_AddBatchCommandObj)) return 0;
    // Made before the batch command lock is taken, as in the other changing operations here.
    // Locals are destroyed in reverse order, so the lock is released before the change object
    // ends.
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_BATCH | ZOT_CHANGE_NOTHING_ELSE);
    ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
    ZOT_BatchCommand* command = nullptr;
    if (!m_batchCommands->AddCommand(inCommandName, &command) || !command) {
        ZOT_REPORT(5, "ZOT_SearchAgent::AddBatchCommandObj: cannot add batch command - %s", inCommandName);
        return 0;
    }
    if (!ApplyBatchObject(command, inBatchCommand, "AddBatchCommandObj")) {
        // A failed add leaves nothing behind.
        m_batchCommands->DeleteCommand(inCommandName);
        return 0;
    }
    // An own copy, because the undo step deletes the command, and a pointer from GetCommandName
    // could refer to the very record being deleted.
    const std::string name = command->GetCommandName();
    // Undone with the batch command lock still held by this thread.
    change.AddUndo([this, name] { m_batchCommands->DeleteCommand(name.c_str()); });
    return StoreBatchCommands(&change);
}

// Though a read, this can alter the listed command: a revision of 0 becomes 1 before the copy is
// made. That happens in memory only; nothing is saved here.
int ZOT_SearchAgent::GetBatchCommandObj(const char* inCommandName, ZOT_ConfigObj** outBatchCommand) {
    if (!Gate(ZOT_SEARCH_OP_GetBatchCommandObj)) return 0;
    ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
    ZOT_BatchCommand* command = nullptr;
    if (!m_batchCommands->GetCommand(inCommandName, &command) || !command) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetBatchCommandObj: invalid batch command name - %s", inCommandName);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("BatchCommand"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetBatchCommandObj: cannot create batch command config object");
        return 0;
    }
    // A copy read before any saved edit still carries a count, so that its save is checked.
    if (!command->GetRevision()) command->SetRevision(1);
    if (!command->Serialize(object.get())) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetBatchCommandObj: cannot serialize batch command - %s",
                   inCommandName);
        return 0;
    }
    *outBatchCommand = object.release();
    return 1;
}

// Replaces the settings of an existing batch command. All checks, the edit and the save share one
// hold of the batch command lock, so another client's edit cannot slip in between the revision
// check and the assignment.
int ZOT_SearchAgent::SetBatchCommandObj(const char* inCommandName, ZOT_ConfigObj* inBatchCommand) {
    if (!Gate(ZOT_SEARCH_OP_SetBatchCommandObj)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_BATCH | ZOT_CHANGE_NOTHING_ELSE);
    ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
    ZOT_BatchCommand* command = nullptr;
    if (!m_batchCommands->GetCommand(inCommandName, &command) || !command) {
        ZOT_REPORT(5, "ZOT_SearchAgent::SetBatchCommandObj: invalid batch command name - %s", inCommandName);
        return 0;
    }
    // Refused before the sent object is even looked at, so a running batch keeps the definition it
    // has.
    if (ZOT_SearchBatchState::IsRunning(*command)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::SetBatchCommandObj: batch command is running - %s", inCommandName);
        return 0;
    }
    // The definition is sent whole: a copy read before another client's save would undo it.
    if (!ZOT_EditRevision::IsSentReadable(inBatchCommand, "The batch command")) return 0;
    // The result of GetField is not tested; starting from 0 gives the comparison below a defined
    // value. If two clients both read revision 4 and the first one saves, the second still sends 4
    // against a newer stored count and is refused.
    uint32_t sent = 0;
    inBatchCommand->GetField("Revision", &sent);
    if (ZOT_EditRevision::IsStale(sent, command->GetRevision())) {
        ZOT_REPORT(5,
                   "The batch command %s %s: these changes were not saved. Open it again to edit what is "
                   "stored now.",
                   ZOT_EscapeLogName(inCommandName).c_str(), ZOT_EditRevision::CHANGED_MEANWHILE);
        return 0;
    }
    // Taken before ApplyBatchObject overwrites the record. The undo step shares ownership, so the
    // old definition lives as long as the change may need it.
    auto before = std::make_shared<ZOT_BatchCommand>(*command);
    if (!ApplyBatchObject(command, inBatchCommand, "SetBatchCommandObj")) return 0;
    // Counts on from the stored revision, whatever number the client sent, so copies read before
    // this save become stale.
    command->SetRevision(ZOT_EditRevision::Next(before->GetRevision()));
    // Assigns in place, which brings back the old revision along with the old settings. The entry
    // keeps its position and its key in the list.
    change.AddUndo([command, before] { *command = *before; });
    return StoreBatchCommands(&change);
}

// Looks up the id by name, then lets the task manager's thread start the batch and fill in the
// list of its tasks.
int ZOT_SearchAgent::StartBatchCommand(const char* inCommandName, ZOT_ConfigObj** outTaskListObj) {
    if (!Gate(ZOT_SEARCH_OP_StartBatchCommand)) return 0;
    uint32_t batchId = 0;
    {
        // Held just long enough to turn the name into an id. Keeping it during the request would
        // block the other batch operations for up to 60 s.
        ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
        ZOT_BatchCommand* command = nullptr;
        if (!m_batchCommands->GetCommand(inCommandName, &command) || !command) {
            ZOT_REPORT(5, "ZOT_SearchAgent::StartBatchCommand: Invalid batch command name - %s",
                       inCommandName);
            return 0;
        }
        batchId = command->GetCommandId();
    }
    // Created before the request is sent, so a batch is not started when there is no object to
    // receive its tasks.
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("TaskList"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::StartBatchCommand: cannot create task list object");
        return 0;
    }
    tagZOT_AGENT_REQUEST request;
    // The request borrows the object. RunTaskRequest detaches it from the record before returning,
    // so it may be freed here even after a time-out.
    request.batchTasks = object.get();
    if (RunTaskRequest(ZOT_TASK_CMD_START_BATCH, batchId, kBatchWaitMs, &request) != 1) {
        if (!request.reason.empty())
            ZOT_REPORT(5, "Cannot start batch search command - %s: %s", ZOT_EscapePlain(inCommandName).c_str(),
                       request.reason.c_str());
        else
            ZOT_REPORT(5, "ZOT_SearchAgent::StartBatchCommand: Cannot start batch command - %s", inCommandName);
        return 0;
    }
    *outTaskListObj = object.release();
    return 1;
}

// Works like StartBatchCommand, but expects no task list and tells the two kinds of failure apart
// in its messages.
int ZOT_SearchAgent::StopBatchCommand(const char* inCommandName) {
    if (!Gate(ZOT_SEARCH_OP_StopBatchCommand)) return 0;
    uint32_t batchId = 0;
    {
        ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
        ZOT_BatchCommand* command = nullptr;
        if (!m_batchCommands->GetCommand(inCommandName, &command) || !command) {
            ZOT_REPORT(5, "ZOT_SearchAgent::StopBatchCommand: Invalid batch command name - %s",
                       inCommandName);
            return 0;
        }
        batchId = command->GetCommandId();
    }
    tagZOT_AGENT_REQUEST request;
    const int result = RunTaskRequest(ZOT_TASK_CMD_STOP_BATCH, batchId, kBatchWaitMs, &request);
    // With -1 no record could be had, so nothing was sent to the task manager.
    if (result == -1) {
        ZOT_REPORT(5, "ZOT_SearchAgent::StopBatchCommand: Cannot get task data");
        return 0;
    }
    // Here the queue refused the request, the wait ran out or the task manager answered a failure.
    // After a time-out the command had been queued, so the batch may still be stopped later.
    if (result != 1) {
        ZOT_REPORT(5, "ZOT_SearchAgent::StopBatchCommand: Cannot stop batch command - %s", inCommandName);
        return 0;
    }
    return 1;
}

// Reads the batch's own task list directly, without a request to the task manager. The lock stays
// held through the serialization because that list belongs to the command.
int ZOT_SearchAgent::GetBatchCommandTasks(const char* inCommandName, ZOT_ConfigObj** outTaskListObj) {
    if (!Gate(ZOT_SEARCH_OP_GetBatchCommandTasks)) return 0;
    ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
    ZOT_BatchCommand* command = nullptr;
    if (!m_batchCommands->GetCommand(inCommandName, &command) || !command) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetBatchCommandTasks: Invalid batch command name - %s",
                   inCommandName);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("TaskList"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetBatchCommandTasks: cannot create task list object");
        return 0;
    }
    if (!command->GetTaskList()->Serialize(object.get(), 0)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetBatchCommandTasks: cannot serialize batch command tasks for - %s",
                   inCommandName);
        return 0;
    }
    *outTaskListObj = object.release();
    return 1;
}

// All six values are read in one hold of the lock, so another thread that updates them under this
// lock cannot leave a mixed set. When the name is unknown no output is written.
int ZOT_SearchAgent::GetBatchCommandStatus(const char* inCommandName, uint32_t* outSessionId,
                                           uint32_t* outProcessStatus, uint32_t* outTasksStatus,
                                           uint32_t* outSubmittedTasks, uint32_t* outCompletedTasks,
                                           uint32_t* outErrorTasks) {
    if (!Gate(ZOT_SEARCH_OP_GetBatchCommandStatus)) return 0;
    ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
    ZOT_BatchCommand* command = nullptr;
    if (!m_batchCommands->GetCommand(inCommandName, &command) || !command) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetBatchCommandStatus: Invalid batch command name - %s",
                   inCommandName);
        return 0;
    }
    *outSessionId = command->GetSessionId();
    *outProcessStatus = command->GetProcessStatus();
    *outTasksStatus = command->GetTasksStatus();
    *outSubmittedTasks = command->GetSubmittedTasks();
    *outCompletedTasks = command->GetCompletedTasks();
    *outErrorTasks = command->GetErrorTasks();
    return 1;
}

int ZOT_SearchAgent::DeleteBatchCommand(const char* inCommandName) {
    if (!Gate(ZOT_SEARCH_OP_DeleteBatchCommand)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_BATCH | ZOT_CHANGE_NOTHING_ELSE);
    ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
    ZOT_BatchCommand* command = nullptr;
    // None of the name: nothing changes.
    if (!m_batchCommands->GetCommand(inCommandName, &command) || !command) return 1;
    if (ZOT_SearchBatchState::IsRunning(*command)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::DeleteBatchCommand: batch command is running - %s", inCommandName);
        return 0;
    }
    // The copy, the id and the position are all taken before the deletion, since the command
    // pointer must not be used afterwards.
    auto before = std::make_shared<ZOT_BatchCommand>(*command);
    const uint32_t id = command->GetCommandId();
    const uint32_t position = PositionOf(*m_batchCommands, id);
    m_batchCommands->DeleteCommand(inCommandName);
    // Puts a copy back under its old id and at its old place. If the third of five commands was
    // deleted, its position is 2 and four remain, so it returns to 2. If the last was deleted,
    // position and count are both 4 and it goes to the end.
    change.AddUndo([this, before, id, position] {
        auto back = std::make_unique<ZOT_BatchCommand>(*before);
        const uint32_t count = m_batchCommands->Count();
        if (m_batchCommands->AddItemByPos(back.get(), position < count ? position : count, id) &&
            m_batchCommands->SetItemName(id, back->GetCommandName()))
            back.release();
    });
    return StoreBatchCommands(&change);
}

int ZOT_SearchAgent::DeleteAllBatchCommands() {
    if (!Gate(ZOT_SEARCH_OP_DeleteAllBatchCommands)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_BATCH | ZOT_CHANGE_NOTHING_ELSE);
    ZOT_MutexLock lock(*m_controller->GetBatchCommandLock());
    // Checks the whole list before anything is removed, so the operation is all or nothing: if the
    // last of three batches is running, the first two stay as well.
    for (auto* item = m_batchCommands->GetHead(); item; item = item->GetNext()) {
        if (item->GetData() && ZOT_SearchBatchState::IsRunning(*item->GetData())) {
            ZOT_REPORT(5, "ZOT_SearchAgent::DeleteAllBatchCommands: batch command is running - %s",
                       item->GetData()->GetCommandName());
            return 0;
        }
    }
    // An empty list is a success that needs no save.
    if (!m_batchCommands->Count()) return 1;
    // Kept aside until the save: a failed one puts them back as they were.
    auto removed = std::make_shared<QEL_OwnedList<ZOT_BatchCommand>>();
    // A move that fails may already have taken some records over, so they are moved back before
    // the failure is answered.
    if (!m_batchCommands->MoveRecordsTo(*removed)) {
        removed->MoveRecordsTo(*m_batchCommands);
        return 0;
    }
    change.AddUndo([this, removed] { removed->MoveRecordsTo(*m_batchCommands); });
    return StoreBatchCommands(&change);
}
