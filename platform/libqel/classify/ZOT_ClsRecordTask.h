// ZOT_ClsRecordTask: a file task filled from a stored result record, so that rules can judge it again.
#pragma once

#include "libqel/command/ZOT_FileTask.h"

#include <cstdint>
#include <memory>

struct tagZOT_CLS_RECORD;

// One task is reused for every record of a run (a task is large: it is allocated once). Fields as the
// result filters build them: full name = directory + '/' + name (no second '/' after a directory that
// ends in one), file and directory names, scan root = directory, size, the three times, attributes,
// owner name, extension from the name; status and status code 1, hard links 1, direct scan, no
// action. Not thread-safe.
class ZOT_ClsRecordTask {
public:
    ZOT_ClsRecordTask();
    ZOT_ClsRecordTask(const ZOT_ClsRecordTask&) = delete;
    ZOT_ClsRecordTask& operator=(const ZOT_ClsRecordTask&) = delete;

    // directory and owner may be null (empty texts). Returns the filled task.
    ZOT_FileTask* Fill(const tagZOT_CLS_RECORD& record, const char* directory, const char* owner);
    [[nodiscard]] ZOT_FileTask* GetTask() { return m_task.get(); }

private:
    std::unique_ptr<ZOT_FileTask> m_task;
};
