/*
 * Fills, copies and transfers the list of tasks of a batch run, keeping each task's own id equal
 * to its item id when it is added here. A new task is held by a unique_ptr until the list has
 * accepted it, so a failed append frees it. Records are read and written through the shared list
 * helpers, with the task's Serialize and Deserialize doing the work per record.
 */
#include "libqel/admin/ZOT_BatchTaskList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <memory>
#include <new>

int ZOT_BatchTaskList::AddTask(ZOT_BatchTask* task) {
    uint32_t id = 0;
    // On 0 the task still belongs to the caller.
    if (!task || !AddItemToTail(task, &id)) return 0;
    task->SetBatchTaskId(id);
    return 1;
}

ZOT_BatchTask* ZOT_BatchTaskList::AddTask(uint32_t batchTaskId, uint32_t batchCommandId,
                                          uint32_t searchCommandId, const char* searchCommandName,
                                          uint32_t hostId, const char* hostName) {
    if (GetListItem(batchTaskId)) return nullptr;
    auto task = std::unique_ptr<ZOT_BatchTask>(new (std::nothrow) ZOT_BatchTask());
    if (!task) return nullptr;
    task->SetBatchTaskId(batchTaskId);
    task->SetBatchCommandId(batchCommandId);
    task->SetParentCommandId(searchCommandId);
    task->SetParentCommandName(searchCommandName);
    task->SetHostId(hostId);
    task->SetHostName(hostName);
    task->SetProcessStatus(14);
    if (!AddItemToTail(task.get(), batchTaskId)) return nullptr;
    // Keeps later automatic ids clear of this one: with next id 5, adding 7 makes it 8, while
    // adding 3 leaves it at 5.
    if (batchTaskId >= GetNextItemId() && ZOT_IsValidId(batchTaskId)) SetNextItemId(batchTaskId + 1);
    return task.release();
}

int ZOT_BatchTaskList::AddTasksToTail(ZOT_List<ZOT_BatchTask*>* list) const {
    if (!list) return 0;
    for (Item* item = GetHead(); item; item = item->GetNext())
        if (!list->AddItemToTail(item->GetData(), item->GetId())) return 0;
    return 1;
}

int ZOT_BatchTaskList::SetContent(const ZOT_BatchTaskList& source) {
    // Needed because ClearAll below would otherwise destroy the source.
    if (&source == this) return 1;
    ClearAll();
    for (Item* item = source.GetHead(); item; item = item->GetNext()) {
        auto copy = std::unique_ptr<ZOT_BatchTask>(new (std::nothrow) ZOT_BatchTask(*item->GetData()));
        // IsValid catches a copy whose share list could not be copied. On failure the tasks copied
        // so far stay.
        if (!copy || !copy->IsValid() || !AddItemToTail(copy.get(), item->GetName(), item->GetId())) return 0;
        copy.release();
    }
    // Set after the loop, so the source's value is the final one even if appending moved it.
    SetNextItemId(source.GetNextItemId());
    return 1;
}

int ZOT_BatchTaskList::Serialize(ZOT_ConfigObj* obj, uint32_t) const {
    return SerializeRecords(
        obj, [](const ZOT_BatchTask& task, ZOT_ConfigObj* child) { return task.Serialize(child); });
}

int ZOT_BatchTaskList::Deserialize(const ZOT_ConfigObj* obj) {
    return LoadRecords(
        obj,
        [](const ZOT_ConfigObj* child, RecordKey& key) -> std::unique_ptr<ZOT_BatchTask> {
            auto task = std::unique_ptr<ZOT_BatchTask>(new (std::nothrow) ZOT_BatchTask());
            if (!task || !task->Deserialize(child)) return nullptr;
            // The item id comes from the record's own field, not from the child's name.
            key.id = task->GetBatchTaskId();
            return task;
        },
        [](const ZOT_ConfigObj* child) {
            ZOT_REPORT(5, "ZOT_BatchTaskList::Deserialize: invalid batch task - %s", child->GetName());
        });
}
