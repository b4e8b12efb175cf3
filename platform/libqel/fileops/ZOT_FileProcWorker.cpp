/*
 * Runs the owner's tasks until none is left or a stop is requested, remembering any failure.
 */
#include "libqel/fileops/ZOT_FileProcWorker.h"

#include "libqel/fileops/ZOT_FileProcessor.h"

uint32_t ZOT_FileProcWorker::ThreadFunc() {
    int ok = 1;
    uint32_t task = 0;
    while (!IsStopRequested() && m_owner->NextTask(&task))
        if (!m_owner->RunTask(task)) ok = 0;
    m_status.store(ok ? 1 : 0);
    return ok ? 0 : 1;
}
