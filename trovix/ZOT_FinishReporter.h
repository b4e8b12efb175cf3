// ZOT_FinishReporter: waits for a report writer's job, bounded by the wait limit, and stops it.
#pragma once

#include "libkor/threads/ZOT_ProgressObj.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "trovix/ZOT_WaitWhile.h"

#include <cstdint>

// 1 when the job finished well; 0 when it failed (its status text says why); -1 when the wait ran out
// (the message is printed). The reporter is stopped in every case.
inline int ZOT_FinishReporter(ZOT_SearchReporter& reporter, uint32_t stepMs, uint64_t limitMs,
                              const char* what) {
    const int ended = ZOT_WaitWhile([&] { return reporter.GetProcessStatus() == ZOT_STATUS_RUNNING; }, stepMs,
                                    limitMs, what);
    reporter.StopAll();
    if (!ended) return -1;
    return reporter.GetProcessStatus() == ZOT_STATUS_FINISHED ? 1 : 0;
}
