// ZOT_BatchTaskList: the tasks of one batch run; owns its tasks.
#pragma once

#include "QEL_OwnedList.h"
#include "ZOT_BatchTask.h"

#include <cstdint>

class ZOT_ConfigObj;

// Items: data = the task (owned), id = the batch task id, no name.
class ZOT_BatchTaskList : public QEL_OwnedList<ZOT_BatchTask> {
public:
    ZOT_BatchTaskList() = default;

    int GetTask(uint32_t id, ZOT_BatchTask** task) const { return GetItem(id, task); }
    // Appends the task (taken over on success) with the list's next id, which becomes its batch task id.
    int AddTask(ZOT_BatchTask* task);
    // Deep copy of another list's tasks (ids and next id included); 0 when memory runs out.
    int SetContent(const ZOT_BatchTaskList& source);

    int Serialize(ZOT_ConfigObj* obj) const;
    // Replaces the tasks by those of obj; 0, list emptied, when one does not read.
    int Deserialize(const ZOT_ConfigObj* obj);
};
