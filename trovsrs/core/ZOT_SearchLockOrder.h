// ZOT_SearchLockOrder: the order in which the server's threads take the locks of its shared objects.
#pragma once

#include <cstdint>

// A thread that holds a lock takes only locks of a higher rank; it never waits for a lower one. Agents,
// web pages, the task manager's thread and the controller all follow it, so no two of them can wait
// for each other.
//
// Locks ranked below ZOT_LOCK_REQUEST_RECORDS are never held across a wait on the task manager (a
// request record's event): the task manager's thread takes them while it works a request, and would
// otherwise wait for the very thread that waits for it.
enum ZOT_SearchLockRank : uint32_t {
    // The user configuration's change lock (ZOT_SearchConfigUser::GetChangeLock, ZOT_ConfigChange): one
    // change of stored state with its save, or its undoing, at a time. Also held (ZOT_ConfigSavedRead) by the
    // reads whose copy a client edits and stores back, so that they wait for a change's save, and
    // (ZOT_ConfigPartsRead) by the reads of what exists while a change of it is under way. A change that
    // starts calls the status snapshot's copy of what is saved (ZOT_SearchConfigUser::BeginChange) with
    // this lock held and no other; that copy takes the locks below as a status does.
    ZOT_LOCK_CONFIG_CHANGE = 0,
    // The controller's batch command list (ZOT_SearchCtrl::GetBatchCommandLock).
    ZOT_LOCK_BATCH_COMMANDS = 1,
    // The user configuration's owner lock (ZOT_SearchConfigUser::GetMutex): one recursive lock for the
    // commands, periodic jobs, users, shares, rules, e-mail settings and totals. The command list's own
    // lock nests inside it.
    ZOT_LOCK_USER_CONFIG = 2,
    // The user configuration's save lock: one save writes the file at a time.
    ZOT_LOCK_CONFIG_SAVE = 3,
    // The task manager's task list.
    ZOT_LOCK_TASK_LIST = 4,
    // The report store (ZOT_SearchReportManager), or one of its per-report locks (WithReport): a thread
    // holds at most one of them.
    ZOT_LOCK_REPORT_STORE = 5,
    // The task manager's request records.
    ZOT_LOCK_REQUEST_RECORDS = 6,
    // The task manager's command queue.
    ZOT_LOCK_TASK_QUEUE = 7,
    // Last: the message log and the console printer, which every thread reaches by logging while it
    // holds any of the above.
    ZOT_LOCK_MESSAGE_LOG = 8,
};
