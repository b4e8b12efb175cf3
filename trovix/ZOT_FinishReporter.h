// ZOT_FinishReporter: waits for a report writer's job, bounded by the wait limit, and stops it.
#pragma once

#include "libkor/threads/ZOT_ProgressObj.h"
#include "libkor/threads/ZOT_Sync.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "trovix/ZOT_RunExit.h"
#include "trovix/ZOT_WaitWhile.h"

#include <cstdint>

// How long a writer asked to stop may take before it counts as stuck: writers look at their stop request
// every 100 ms or so, and ten times that leaves room for a loaded machine.
inline constexpr uint32_t ZOT_STUCK_WRITER_MS = 1000;

// 1 when the job finished well; 0 when it failed (its status text says why); -1 when the wait ran out
// (the message is printed). The reporter is stopped in every case. A writer that does not stop either
// (stuck in a FIFO that has no reader, or one that reads nothing) ends the run (ZOT_EndStuckRun).
inline int ZOT_FinishReporter(ZOT_SearchReporter& reporter, uint32_t stepMs, uint64_t limitMs,
                              const char* what) {
    const int ended = ZOT_WaitWhile([&] { return reporter.GetProcessStatus() == ZOT_STATUS_RUNNING; }, stepMs,
                                    limitMs, what);
    if (!ended) {
        reporter.GetStopEvent()->Set();
        if (reporter.Wait(ZOT_STUCK_WRITER_MS) == ZOT_WAIT_TIMEOUT) ZOT_EndStuckRun();
    }
    reporter.StopAll();
    if (!ended) return -1;
    return reporter.GetProcessStatus() == ZOT_STATUS_FINISHED ? 1 : 0;
}
