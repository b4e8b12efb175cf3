// tagZOT_WEB_COMMAND_STATUS: what a page shows of one search command — its task's state and counts, or
// those of its last report when it has no task, with the icon of the state.
#pragma once

#include <cstdint>

struct tagZOT_WEB_COMMAND_STATUS {
    uint32_t active = 0;          // 1 while the task is idle, running, paused or pending
    uint32_t taskId = 0xFFFFFFFF; // the command's current task; 0xFFFFFFFF for none
    uint32_t status = 10;         // the task's status code; 10 (Idle) without a task
    uint32_t errors = 0;          // errors of the task's process log
    uint32_t totalFiles = 0;      // files scanned
    uint64_t totalSpace = 0;      // bytes scanned
    uint32_t results = 0;         // result files
    uint64_t resultsSize = 0;     // bytes of the result files
    char icon[260] = {};          // the status icon ("resources/..._16px.png")
    char statusText[260] = {};    // the status name
};
