// ZOT_SearchBatchState: whether a batch command is in a run, as the agent and the task manager ask before
// they change, delete or start one.
#pragma once

#include "libqel/admin/ZOT_BatchCommand.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"

// A batch command whose run has not ended belongs to the task manager's thread, which reads its
// definition and writes its tasks: replacing or deleting it then would pull the ground from under
// that thread. Read under the batch command list's lock; the status word itself is atomic.
class ZOT_SearchBatchState {
public:
    [[nodiscard]] static bool IsRunning(const ZOT_BatchCommand& command) {
        const uint32_t status = command.GetProcessStatus();
        return status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED || status == ZOT_TASK_PENDING;
    }
};
