// The batch steps of ZOT_SearchTaskManager: a batch command expands into batch tasks, which run a few at
// a time, each on a temporary copy of its search command that searches the task's shares. All run on
// the manager's thread under the batch command list's lock (first in the lock order).
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include "libkor/text/ZOT_Escape.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_BatchCommandList.h"
#include "libqel/admin/ZOT_BatchHost.h"
#include "libqel/admin/ZOT_BatchTask.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_FailureReason.h"
#include "trovsrs/tasks/ZOT_SearchBatchState.h"

#include <cinttypes>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

constexpr const char* kNoShareListed = "The network shares of the host could not be listed.";
constexpr const char* kServerStopped = "The server stopped before the task ended.";

// What the name of a copy of command parent on host starts with: its batch task's id and ")" follow.
std::string CopyPrefix(const char* parent, const char* host) {
    return std::string(parent) + " - " + host + " (";
}

// The name of a batch task's copy of its search command.
std::string CopyName(const char* parent, const char* host, uint32_t batchTaskId) {
    return CopyPrefix(parent, host) + std::to_string(batchTaskId) + ")";
}

// What a batch task searches for one entry of its share list (ZOT_BatchHost::ShareRefusal passed): a share
// name as given, a bare name as a share of the task's host.
std::string ShareInput(const char* host, const char* share) {
    const std::string path = QEL_IsSharePath(share)
                                 ? std::string(share)
                                 : std::string("//") + host + "/" + share;
    // Share names in their one form ("smb://" and "\\" names too); a name that has none stays as given
    // and fails in the search, which logs it.
    char normal[4096];
    if (QEL_IsSharePath(path.c_str()) && QEL_NormalizeSharePath(path.c_str(), normal, sizeof(normal)))
        return normal;
    return path;
}

// End statuses of a search that leave its batch task without a usable result.
// A search that ended with errors (a host lost mid-walk) is a failed task of the batch as well: its
// result misses part of the host.
bool IsErrorEnd(uint32_t status) {
    return status == ZOT_TASK_FAILED || status == ZOT_TASK_COMPLETED_ERRORS ||
           status == ZOT_TASK_COMPLETED_OTHER || status == ZOT_TASK_ABORTED;
}

// Why a search ended without a clean result: every error it logged, one "<path>: <reason>" a line, in the
// log's order (a host lost before what it left out); "" when it logged none. A list too long for the
// batch task's text ends with the number of errors left out.
std::string LoggedErrors(ZOT_SearchTask* task) {
    ZOT_SearchTaskEngine* engine = task->GetEngine();
    ZOT_ProcessLog* log = engine ? engine->GetProcessLog() : nullptr;
    if (!log) return {};
    ZOT_MutexLock guard(*log->GetLock());
    const uint32_t count = log->GetOperationList()->Count();
    // Room for the last line, "... and 4294967295 more errors".
    const size_t room = ZOT_BatchTask::ERROR_TEXT_SIZE - 64;
    std::string text;
    uint32_t said = 0;
    for (auto* item = log->GetOperationList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_ProcessOp* op = item->GetData();
        if (!op) continue;
        const std::string name = op->GetName();
        const std::string description = op->GetDescription();
        const std::string line = name.empty()          ? description
                                 : description.empty() ? name
                                                       : name + ": " + description;
        if (text.size() + line.size() + 1 > room) break;
        if (!text.empty()) text += '\n';
        text += line;
        ++said;
    }
    if (said < count)
        text += (text.empty() ? "" : "\n") + std::string("... and ") + std::to_string(count - said) +
                " more error" + (count - said == 1 ? "" : "s");
    return text;
}

// Drops every pointer of the list to a task of the batch command.
void RemoveTasksOf(ZOT_List<ZOT_BatchTask*>* list, uint32_t batchCommandId) {
    auto* item = list->GetHead();
    while (item) {
        auto* next = item->GetNext();
        if (item->GetData()->GetBatchCommandId() == batchCommandId) list->DeleteListItem(item);
        item = next;
    }
}

} // namespace

int ZOT_SearchTaskManager::IsBatchRunning(uint32_t batchId) {
    if (!m_batchCommands) return 0;
    ZOT_MutexLock lock(BatchLock());
    ZOT_BatchCommand* batch = nullptr;
    return m_batchCommands->GetCommand(batchId, &batch) && batch && ZOT_SearchBatchState::IsRunning(*batch)
               ? 1
               : 0;
}

uint32_t ZOT_SearchTaskManager::GetPendingBatchTasks() {
    ZOT_MutexLock lock(BatchLock());
    return m_pendingBatchTasks.Count();
}

uint32_t ZOT_SearchTaskManager::GetActiveBatchTasks() {
    ZOT_MutexLock lock(BatchLock());
    return m_activeBatchTasks.Count();
}

int ZOT_SearchTaskManager::DoStartBatchCommand(uint32_t batchId, ZOT_SearchTaskData* record) {
    // The caller's object is filled at the end under the record's lock alone, from this copy.
    bool wanted = false;
    if (record) {
        ZOT_MutexLock lock(*record->GetLock());
        wanted = record->GetBatchTasksObject() != nullptr;
    }
    ZOT_ConfigObj tasks("BatchTasks");
    std::string batchName;
    std::string missing; // the batch's search commands that no longer exist
    {
        ZOT_MutexLock batchLock(BatchLock());
        ZOT_BatchCommand* batch = nullptr;
        if (!m_batchCommands || !m_batchCommands->GetCommand(batchId, &batch) || !batch) {
            ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStartBatchCommand: invalid batch command id - %" PRIu32,
                       batchId);
            return 0;
        }
        batchName = batch->GetCommandName();
        // Its tasks are still in the pending and active lists: clearing them would leave both pointing
        // to freed tasks.
        if (ZOT_SearchBatchState::IsRunning(*batch)) {
            ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStartBatchCommand: batch command is running - %s",
                       batchName.c_str());
            return 0;
        }
        batch->ClearTasks();
        ZOT_BatchTaskList* list = batch->GetTaskList();
        const uint32_t mode = batch->GetProcessMode();
        auto addTask = [&](ZOT_SearchCommand* command, ZOT_BatchHost* host) -> ZOT_BatchTask* {
            const uint32_t id = m_nextBatchTaskId++;
            ZOT_BatchTask* task = list->AddTask(id, batch->GetCommandId(), command->GetId(),
                                                command->GetName(), host->GetHostId(), host->GetHostName());
            if (!task) {
                ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStartBatchCommand: cannot add batch task object");
                return nullptr;
            }
            task->SetProcessStatus(ZOT_TASK_PENDING);
            // A host sent without shares carries why its client could not list them: its task says so.
            if (host->GetShareList()->Count() == 0 && host->GetListFailure()[0])
                task->SetErrorText((std::string(kNoShareListed, strlen(kNoShareListed) - 1) + ": " +
                                    host->GetListFailure() + ".")
                                       .c_str());
            return task;
        };
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
            for (auto* item = batch->GetCommandList()->GetHead(); item; item = item->GetNext()) {
                const char* name = item->GetName();
                ZOT_SearchCommand* command = nullptr;
                // Another batch's temporary copy is no command of the user's.
                if (!name || !*name || !commands->GetCommand(name, &command) || !command ||
                    commands->IsTemporary(command->GetId())) {
                    ZOT_REPORT(5, "%s - invalid search command name - %s", batchName.c_str(),
                               name ? name : "");
                    missing += (missing.empty() ? "" : ", ") + ZOT_EscapePlain(name ? name : "");
                    continue;
                }
                for (auto* hostItem = batch->GetHostList()->GetHead(); hostItem;
                     hostItem = hostItem->GetNext()) {
                    ZOT_BatchHost* host = hostItem->GetData();
                    if (mode == 0) {
                        ZOT_BatchTask* task = addTask(command, host);
                        if (!task) return 0;
                        for (auto* share = host->GetShareList()->GetHead(); share; share = share->GetNext())
                            if (!task->AddShare(share->GetName())) return 0;
                    } else if (mode == 1) {
                        // A host without shares still gets its task, which names it as failed.
                        if (host->GetShareList()->Count() == 0 && !addTask(command, host)) return 0;
                        for (auto* share = host->GetShareList()->GetHead(); share; share = share->GetNext()) {
                            ZOT_BatchTask* task = addTask(command, host);
                            if (!task || !task->AddShare(share->GetName())) return 0;
                        }
                    } else {
                        ZOT_REPORT(
                            5,
                            "ZOT_SearchTaskManager::DoStartBatchCommand: invalid batch command process "
                            "mode - %" PRIu32,
                            mode);
                        return 0;
                    }
                }
            }
        }
        // A start with nothing to search is no start: the client is told why, as for a command.
        if (list->Count() == 0 && !missing.empty()) {
            batch->ClearTasks();
            if (record) {
                ZOT_MutexLock lock(*record->GetLock());
                record->SetReason("none of its search commands exists any more (" + missing +
                                  "): nothing was started");
            }
            return 0;
        }
        if (wanted && !list->Serialize(&tasks, 0)) {
            ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStartBatchCommand: cannot serialize batch tasks for - %s",
                       batchName.c_str());
            return 0;
        }
        if (!list->AddTasksToTail(&m_pendingBatchTasks)) {
            // None stays submitted: the tasks belong to a batch that may now be changed or deleted.
            RemoveTasksOf(&m_pendingBatchTasks, batch->GetCommandId());
            ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStartBatchCommand: cannot submit batch tasks for - %s",
                       batchName.c_str());
            return 0;
        }
        batch->SetSubmittedTasks(list->Count());
        batch->UpdateSessionId();
        batch->UpdateTasksStatus();
        batch->SetProcessStatus(list->Count() ? ZOT_TASK_RUNNING : ZOT_TASK_IDLE);
        JournalBatchRun(batch);
    }
    if (wanted) {
        ZOT_MutexLock lock(*record->GetLock());
        ZOT_ConfigObj* output = record->GetBatchTasksObject();
        if (output && !output->SetContent(&tasks)) {
            ZOT_REPORT(5, "ZOT_SearchTaskManager::DoStartBatchCommand: cannot serialize batch tasks for - %s",
                       batchName.c_str());
            return 0;
        }
    }
    return 1;
}

int ZOT_SearchTaskManager::ManagePendingTasks() {
    ZOT_MutexLock batchLock(BatchLock());
    if (m_pendingBatchTasks.Count() == 0) return 1;
    uint32_t maxBatchTasks = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        maxBatchTasks = m_userConfig->GetMaxBatchTasks();
    }
    // Every free slot is filled at once; a task whose start failed stays active until the next
    // retirement, so a batch of failing tasks cannot spin here.
    int result = 1;
    while (m_pendingBatchTasks.Count() != 0 && m_activeBatchTasks.Count() < maxBatchTasks) {
        auto* head = m_pendingBatchTasks.GetHead();
        ZOT_BatchTask* batchTask = head ? head->GetData() : nullptr;
        if (!batchTask) {
            ZOT_REPORT(5, "ZOT_SearchBatchManager::ManagePendingTasks: cannot get next pending task");
            return 0;
        }
        // Listed as active before it leaves the pending list, so that it is never in neither.
        if (!m_activeBatchTasks.AddItemToHead(batchTask, batchTask->GetBatchTaskId())) return 0;
        m_pendingBatchTasks.DeleteListItem(head);
        if (!StartPendingBatchTask(batchTask)) result = 0;
    }
    return result;
}

int ZOT_SearchTaskManager::StartPendingBatchTask(ZOT_BatchTask* batchTask) {
    // A host whose shares its client could not list (down from the start) comes without any: the batch's
    // list names it as failed instead of leaving it out.
    if (batchTask->GetShareCount() == 0) {
        batchTask->SetProcessStatus(ZOT_TASK_FAILED);
        // With the client's reason when it gave one (set when the task was made).
        if (!batchTask->GetErrorText()[0]) batchTask->SetErrorText(kNoShareListed);
        return 0;
    }
    // What the stored file holds was never checked by a client's save (a hand edit): a local folder or a
    // bad name fails its task with the reason, and nothing is searched.
    std::string refusal = ZOT_BatchHost::HostRefusal(batchTask->GetHostName());
    for (auto* share = batchTask->GetShareList()->GetHead(); refusal.empty() && share; share = share->GetNext())
        refusal = ZOT_BatchHost::ShareRefusal(share->GetName());
    if (!refusal.empty()) {
        ZOT_REPORT(5, "ZOT_SearchBatchManager::ManagePendingTasks: %s", refusal.c_str());
        batchTask->SetProcessStatus(ZOT_TASK_FAILED);
        batchTask->SetErrorText(refusal.c_str());
        return 0;
    }
    ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
    std::string copyName;
    uint32_t copyId = ZOT_TASK_NO_ID;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchCommand* parent = nullptr;
        if (!commands->GetCommand(batchTask->GetParentCommandId(), &parent) || !parent) {
            ZOT_REPORT(5, "ZOT_SearchBatchManager::ManagePendingTasks: invalid search command id - %" PRIu32,
                       batchTask->GetParentCommandId());
            batchTask->SetProcessStatus(ZOT_TASK_FAILED);
            batchTask->SetErrorText("The search command no longer exists.");
            return 0;
        }
        copyName = CopyName(parent->GetName(), batchTask->GetHostName(), batchTask->GetBatchTaskId());
        uint32_t newId = ZOT_TASK_NO_ID;
        if (!commands->CopyCommand(parent->GetId(), copyName.c_str(), &newId)) {
            ZOT_REPORT(5, "ZOT_SearchBatchManager::ManagePendingTasks: cannot copy search command - %s",
                       parent->GetName());
            batchTask->SetProcessStatus(ZOT_TASK_FAILED);
            return 0;
        }
        // Never saved: the copy lives only while its batch task runs.
        commands->SetTemporary(newId);
        ZOT_SearchCommand* copy = nullptr;
        if (!commands->GetCommand(copyName.c_str(), &copy) || !copy) {
            ZOT_REPORT(5, "ZOT_SearchBatchManager::ManagePendingTasks: cannot get process command - %s",
                       copyName.c_str());
            commands->DeleteCommand(newId);
            batchTask->SetProcessStatus(ZOT_TASK_FAILED);
            return 0;
        }
        copyId = copy->GetId();
        batchTask->SetProcessCommandId(copyId);
        // A task of its own: the start must neither reuse nor delete the parent's last task.
        copy->SetLastTaskId(ZOT_TASK_NO_ID);
        copy->SetLastReportId(ZOT_TASK_NO_ID);
        ZOT_List<uint32_t> inputs;
        bool listed = true;
        for (auto* share = batchTask->GetShareList()->GetHead(); share && listed; share = share->GetNext()) {
            if (share->GetName())
                listed = inputs.AddItemToTail(uint32_t(0),
                                              ShareInput(batchTask->GetHostName(), share->GetName()).c_str());
        }
        if (!listed || !copy->SetInputDirs(&inputs)) {
            ZOT_REPORT(
                5,
                "ZOT_SearchBatchManager::ManagePendingTasks: cannot set input directories for command - %s",
                copyName.c_str());
            batchTask->SetProcessStatus(ZOT_TASK_FAILED);
            return 0;
        }
    }
    uint32_t taskId = ZOT_TASK_NO_ID;
    ZOT_FailureReason reason; // what the start tells the user, kept for the batch's list
    if (!DoStartTask(copyId, 1, 0, &taskId)) {
        ZOT_REPORT(5, "ZOT_SearchBatchManager::ManagePendingTasks: Cannot Start Command: %s",
                   copyName.c_str());
        // The copy's failed search task goes with it: nothing else would ever delete it.
        uint32_t failed = ZOT_TASK_NO_ID;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_SearchCommand* copy = nullptr;
            if (commands->GetCommand(copyId, &copy) && copy) failed = copy->GetLastTaskId();
        }
        // Why, in the order a user is best told: what the search logged, what the start said, or that alone.
        std::string why;
        if (ZOT_SearchTask* task = failed != ZOT_TASK_NO_ID ? FindTask(failed) : nullptr)
            why = LoggedErrors(task);
        if (why.empty()) why = reason.GetText().empty() ? "The search could not start." : reason.GetText();
        if (failed != ZOT_TASK_NO_ID) DoDeleteTask(failed);
        batchTask->SetProcessStatus(ZOT_TASK_FAILED);
        batchTask->SetErrorText(why.c_str());
        return 0;
    }
    batchTask->SetProcessTaskId(taskId);
    batchTask->SetProcessStatus(ZOT_TASK_RUNNING);
    ZOT_BatchCommand* batch = nullptr;
    if (m_batchCommands && m_batchCommands->GetCommand(batchTask->GetBatchCommandId(), &batch) && batch)
        batch->UpdateTasksStatus();
    return 1;
}

void ZOT_SearchTaskManager::DeleteBatchCopy(ZOT_BatchTask* batchTask) {
    const uint32_t copyId = batchTask->GetProcessCommandId();
    if (copyId == ZOT_TASK_NO_ID) return;
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    m_userConfig->GetCommandList()->DeleteCommand(copyId);
}

void ZOT_SearchTaskManager::RetireBatchTask(ZOT_BatchTask* batchTask, bool error) {
    ZOT_BatchCommand* batch = nullptr;
    if (!m_batchCommands || !m_batchCommands->GetCommand(batchTask->GetBatchCommandId(), &batch) || !batch)
        return;
    batch->UpdateTasksStatus();
    batch->AddCompletedTask();
    if (error) batch->AddErrorTask();
    batch->UpdateProcessStatus();
    JournalBatchRun(batch);
}

void ZOT_SearchTaskManager::JournalBatchRun(ZOT_BatchCommand* batch) {
    // A task that ended is in the file before anyone is told, so a crash after it keeps what it did.
    if (ZOT_SearchBatchState::IsRunning(*batch))
        m_batchRuns.Record(*batch);
    else
        m_batchRuns.Forget(batch->GetCommandId());
}

int ZOT_SearchTaskManager::ManageActiveTasks() {
    ZOT_MutexLock batchLock(BatchLock());
    auto* item = m_activeBatchTasks.GetHead();
    while (item) {
        auto* next = item->GetNext();
        ZOT_BatchTask* batchTask = item->GetData();
        const uint32_t taskId = batchTask->GetProcessTaskId();
        ZOT_SearchTask* task = taskId != ZOT_TASK_NO_ID ? FindTask(taskId) : nullptr;
        if (task && ZOT_SearchTask::IsActiveStatus(task->GetStatus())) {
            item = next;
            continue;
        }
        m_activeBatchTasks.DeleteListItem(item);
        // The copy and the search task go before the batch counts the task, so a batch seen finished has
        // none left.
        DeleteBatchCopy(batchTask);
        if (task) {
            const uint32_t status = task->GetStatus();
            batchTask->SetProcessStatus(status);
            batchTask->SetReportId(task->GetReportId());
            if (status != ZOT_TASK_COMPLETED && status != ZOT_TASK_CANCELED)
                batchTask->SetErrorText(LoggedErrors(task).c_str());
            DoDeleteTask(taskId);
            RetireBatchTask(batchTask, IsErrorEnd(status));
        } else {
            batchTask->SetProcessStatus(ZOT_TASK_FAILED);
            // A start that failed (no search task) has said why already.
            if (taskId != ZOT_TASK_NO_ID) {
                ZOT_REPORT(5, "ZOT_SearchBatchManager::ManageActiveTasks: invalid search task id - %" PRIu32,
                           taskId);
                batchTask->SetErrorText("The search was deleted before it ended.");
            }
            RetireBatchTask(batchTask, true);
        }
        item = next;
    }
    return 1;
}

int ZOT_SearchTaskManager::DoStopBatchCommand(uint32_t batchId, ZOT_SearchTaskData*) {
    ZOT_MutexLock batchLock(BatchLock());
    ZOT_BatchCommand* batch = nullptr;
    if (!m_batchCommands || !m_batchCommands->GetCommand(batchId, &batch) || !batch) {
        ZOT_REPORT(5, "ZOT_SearchBatchManager::DoStopBatchCommand: invalid batch command id - %" PRIu32,
                   batchId);
        return 0;
    }
    if (batch->GetProcessStatus() != ZOT_TASK_RUNNING) return 1;
    const uint32_t batchCommandId = batch->GetCommandId();
    auto* item = m_pendingBatchTasks.GetHead();
    while (item) {
        auto* next = item->GetNext();
        ZOT_BatchTask* batchTask = item->GetData();
        if (batchTask->GetBatchCommandId() == batchCommandId) {
            m_pendingBatchTasks.DeleteListItem(item);
            batchTask->SetProcessStatus(ZOT_TASK_CANCELED);
            batch->AddCompletedTask();
        }
        item = next;
    }
    item = m_activeBatchTasks.GetHead();
    while (item) {
        auto* next = item->GetNext();
        ZOT_BatchTask* batchTask = item->GetData();
        if (batchTask->GetBatchCommandId() == batchCommandId) {
            m_activeBatchTasks.DeleteListItem(item);
            // A task whose start failed has no search to stop.
            const uint32_t taskId = batchTask->GetProcessTaskId();
            if (taskId != ZOT_TASK_NO_ID && FindTask(taskId)) {
                DoStopTask(taskId, 1);
                // The stopped search's report stays in the store and the batch task names it.
                if (ZOT_SearchTask* task = FindTask(taskId)) batchTask->SetReportId(task->GetReportId());
                DoDeleteTask(taskId);
            }
            DeleteBatchCopy(batchTask);
            batchTask->SetProcessStatus(ZOT_TASK_CANCELED);
            batch->AddCompletedTask();
        }
        item = next;
    }
    batch->UpdateTasksStatus();
    batch->SetProcessStatus(ZOT_TASK_CANCELED);
    JournalBatchRun(batch);
    return 1;
}

int ZOT_SearchTaskManager::StopAllBatchCommands() {
    if (!m_batchCommands) return 1;
    ZOT_MutexLock batchLock(BatchLock());
    for (auto* b = m_batchCommands->GetHead(); b; b = b->GetNext())
        if (b->GetData()->GetProcessStatus() == ZOT_TASK_RUNNING) DoStopBatchCommand(b->GetId(), nullptr);
    return 1;
}

int ZOT_SearchTaskManager::RecoverBatchCommands() {
    if (!m_batchCommands) return 1;
    ZOT_MutexLock batchLock(BatchLock());
    // Runs a killed process left: each batch gets its run back, settled as failed, so that it names what
    // ended and what did not, and can be started again or deleted like any other.
    for (const std::unique_ptr<ZOT_BatchCommand>& run : m_batchRuns.TakeAll()) {
        ZOT_BatchCommand* batch = nullptr;
        if (!m_batchCommands->GetCommand(run->GetCommandId(), &batch) || !batch ||
            strcmp(batch->GetCommandName(), run->GetCommandName()) != 0 ||
            ZOT_SearchBatchState::IsRunning(*batch))
            continue;
        // A run an earlier start settled already comes back as it was kept.
        const bool settled = !ZOT_SearchBatchState::IsRunning(*run);
        uint32_t unfinished = 0;
        for (auto* item = run->GetTaskList()->GetHead(); item; item = item->GetNext()) {
            ZOT_BatchTask* task = item->GetData();
            if (task->GetBatchTaskId() >= m_nextBatchTaskId) m_nextBatchTaskId = task->GetBatchTaskId() + 1;
            if (settled || task->IsCompleted()) continue;
            ++unfinished;
            task->SetProcessStatus(ZOT_TASK_FAILED);
            task->SetProcessTaskId(ZOT_TASK_NO_ID);
            task->SetProcessCommandId(ZOT_TASK_NO_ID);
            task->SetErrorText(kServerStopped);
        }
        if (!batch->GetTaskList()->SetContent(*run->GetTaskList())) {
            ZOT_REPORT(5, "ZOT_SearchTaskManager::Start: cannot restore the run of batch command - %s",
                       batch->GetCommandName());
            continue;
        }
        batch->SetSessionId(run->GetSessionId() + (settled ? 0 : 1));
        batch->SetSubmittedTasks(run->GetSubmittedTasks());
        batch->SetCompletedTasks(settled ? run->GetCompletedTasks() : run->GetSubmittedTasks());
        batch->SetErrorTasks(run->GetErrorTasks() + unfinished);
        batch->SetTasksStatus(run->GetTasksStatus() + (settled ? 0 : 1));
        batch->SetProcessStatus(settled ? run->GetProcessStatus() : ZOT_TASK_FAILED);
        if (!settled)
            ZOT_REPORT(
                4,
                "ZOT_SearchTaskManager::Start: the batch command %s was cut short by the end of an earlier "
                "server: %" PRIu32 " of its %" PRIu32 " tasks had not ended; it is marked failed",
                batch->GetCommandName(), unfinished, run->GetSubmittedTasks());
        // Kept until the batch runs again or is gone, so that every later start shows the same failed run.
        m_batchRuns.Record(*batch);
    }
    // A batch marked running without a task in this process's lists was running when an earlier
    // process ended: it would refuse every start, change and deletion for ever.
    std::unordered_set<uint32_t> listed;
    for (auto* list : {&m_pendingBatchTasks, &m_activeBatchTasks})
        for (auto* item = list->GetHead(); item; item = item->GetNext())
            listed.insert(item->GetData()->GetBatchCommandId());
    for (auto* b = m_batchCommands->GetHead(); b; b = b->GetNext()) {
        ZOT_BatchCommand* batch = b->GetData();
        if (batch->GetProcessStatus() != ZOT_TASK_RUNNING || listed.count(batch->GetCommandId())) continue;
        ZOT_REPORT(4, "ZOT_SearchTaskManager::Start: batch command was left running - %s",
                   batch->GetCommandName());
        batch->SetProcessStatus(ZOT_TASK_CANCELED);
        batch->UpdateTasksStatus();
    }
    // "<command> - <host> (" of every copy a batch may make: a command name is a left copy when it is one
    // of these followed by digits and ")", looked up once per command.
    std::unordered_set<std::string> copyPrefixes;
    for (auto* b = m_batchCommands->GetHead(); b; b = b->GetNext()) {
        ZOT_BatchCommand* batch = b->GetData();
        for (auto* c = batch->GetCommandList()->GetHead(); c; c = c->GetNext()) {
            if (!c->GetName()) continue;
            for (auto* h = batch->GetHostList()->GetHead(); h; h = h->GetNext())
                copyPrefixes.insert(CopyPrefix(c->GetName(), h->GetData()->GetHostName()));
        }
    }
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
    auto isLeftCopy = [&](const char* name) {
        const size_t length = strlen(name);
        if (length < 4 || name[length - 1] != ')') return false;
        size_t digits = length - 1;
        while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
            --digits;
        // The prefix ends in " (", never in a digit: the digits before ")" are all the copy's number.
        return digits < length - 1 && copyPrefixes.count(std::string(name, digits)) != 0;
    };
    auto* item = commands->GetHead();
    while (item) {
        auto* next = item->GetNext();
        const uint32_t id = item->GetId();
        const char* name = item->GetName();
        // Copies of this process are marked; an unmarked one was left by a process that ended mid-batch.
        if (name && !commands->IsTemporary(id) && isLeftCopy(name)) {
            ZOT_REPORT(4, "ZOT_SearchTaskManager::Start: removing the batch copy left by an earlier run - %s",
                       name);
            commands->DeleteCommand(id);
        }
        item = next;
    }
    return 1;
}
