// ZOT_BatchTaskList: the tasks of one batch run; owns its tasks.
#pragma once

#include "libqel/admin/ZOT_BatchTask.h"
#include "libqel/base/QEL_OwnedList.h"

#include <cstdint>

class ZOT_ConfigObj;

// Items: data = the task (owned), id = the batch task id, no name.
class ZOT_BatchTaskList : public QEL_OwnedList<ZOT_BatchTask> {
public:
    ZOT_BatchTaskList() = default;

    int GetTask(uint32_t id, ZOT_BatchTask** task) const { return GetItem(id, task); }
    // Appends the task (taken over on success) with the list's next id, which becomes its batch task id.
    int AddTask(ZOT_BatchTask* task);
    // Appends a new pending (14) task with the given ids and names under batchTaskId; the task, or null
    // when memory runs out or the id is taken.
    ZOT_BatchTask* AddTask(uint32_t batchTaskId, uint32_t batchCommandId, uint32_t searchCommandId,
                           const char* searchCommandName, uint32_t hostId, const char* hostName);
    // Appends a pointer to every task to the tail of another list (which does not own them). 0 when
    // memory runs out; the pointers added before stay.
    int AddTasksToTail(ZOT_List<ZOT_BatchTask*>* list) const;
    // Deep copy of another list's tasks (ids and next id included); 0 when memory runs out.
    int SetContent(const ZOT_BatchTaskList& source);

    // flags: none defined yet (0).
    int Serialize(ZOT_ConfigObj* obj, uint32_t flags = 0) const;
    // Replaces the tasks by those of obj; 0, list emptied, when one does not read.
    int Deserialize(const ZOT_ConfigObj* obj);
};
