// tagZOT_SMP_TASK: one task of the worker pool and the callback that works on it.
#pragma once

#include <cstdint>

struct tagZOT_SMP_TASK {
    void* data;      // the caller's item, as given to AddTask
    uint32_t taskId; // submission order, from 0 for each start of the pool
    int result;      // the callback's answer; 0 when it threw
};

// Runs on a worker thread, several at once; nonzero for success. Every task counts as completed once
// its callback returned, whatever it answered; its record then goes to the pool's output queue.
typedef int (*ZOT_SmpTaskCallback)(tagZOT_SMP_TASK* task, void* context);
