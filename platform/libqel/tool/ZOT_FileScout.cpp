/*
 * Counts files and bytes below the input folders with a multithreaded walk and offers the totals
 * as a process with status, time and speed. Init sets the roots, then StartProcess starts the walk
 * and the scout's own thread. Walk threads count into their own slot in VisitEntry and add it to
 * the shared atomic totals in LeaveDir, while ThreadFunc watches for the end or a stop request and
 * sets the final status.
 */
#include "libqel/tool/ZOT_FileScout.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/command/ZOT_FileTask.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr uint32_t kScanning = 11;
constexpr uint32_t kEnded = 1;
constexpr uint32_t kStopped = 17;
// How often the scan's own thread looks at the walk and the stop request.
constexpr uint32_t kStepMs = 50;

struct StatusEntry {
    uint32_t bit;
    const char* name;
    const char* icon;
};

// The order here is the order GetDefaultStatusList returns; the bits add up to SUPPORTED_STATUSES:
// 4 + 8 + 1024 + 2048 = 3084.
const StatusEntry kStatuses[] = {
    {ZOT_SCOUT_STATUS_TOTAL_FILES, "Total Files", "file_attr_16px.png"},
    {ZOT_SCOUT_STATUS_TOTAL_SPACE, "Total Space", "hard_disk_16px.png"},
    {ZOT_SCOUT_STATUS_PROCESS_TIME, "Process Time", "time_16px.png"},
    {ZOT_SCOUT_STATUS_PERFORMANCE, "Performance", "performance_16px.png"},
};

const StatusEntry* FindStatus(uint32_t bit) {
    for (const StatusEntry& entry : kStatuses)
        if (entry.bit == bit) return &entry;
    return nullptr;
}

// The steady clock keeps durations right when the system time is changed during a scan.
uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

ZOT_FileScout::ZOT_FileScout(QEL_Config* config, QEL_ConfigUser* userConfig)
    : m_processLog(config, userConfig) {
    m_valid = 1;
}

ZOT_FileScout::~ZOT_FileScout() {
    // The scan's thread uses this object's members: it ends before they go.
    m_walk.Stop();
    StopThread("ZOT_FileScout::~ZOT_FileScout");
    m_walk.Wait(0xFFFFFFFF);
}

int ZOT_FileScout::Init(const ZOT_List<uint32_t>* inputs, const ZOT_ConfigObj* options) {
    // The roots are replaced below, which must not happen under a running walk.
    if (m_processStatus.load() == kScanning || !inputs) return 0;
    m_walk.ClearRoots();
    for (auto* item = inputs->GetHead(); item; item = item->GetNext())
        if (item->GetName() && item->GetName()[0] && !m_walk.AddRoot(item->GetName()))
            ZOT_REPORT(4, "ZOT_FileScout::Init: input ignored - %s", item->GetName());
    if (m_walk.GetRootCount() == 0) return 0;
    uint32_t threads = 0;
    if (options && options->IsFieldExists("scanners")) options->GetField("scanners", &threads);
    // Without the option 0 is passed on; StartProcess asks the walk for its thread count when it
    // sizes the slots.
    m_walk.SetThreads(threads);
    return 1;
}

int ZOT_FileScout::StartProcess() {
    if (m_processStatus.load() == kScanning || m_walk.GetRootCount() == 0) return 0;
    // A thread of an earlier scan that ended by itself is joined before the next starts.
    StopThread("ZOT_FileScout::StartProcess");
    m_totalFiles.store(0);
    m_totalSpace.store(0);
    m_processTimeMs.store(0);
    m_filesPerSec.store(0.0);
    m_canceled.store(0);
    // Clearing first matters: resize alone would keep leftover counts of an earlier scan. The
    // slots must exist before the walk starts, because VisitEntry indexes them by thread number
    // without a check.
    m_counts.clear();
    m_counts.resize(m_walk.GetThreads());
    // Each walk thread gets its own task, since callbacks run at the same time. A callback set
    // after this point finds no task and is not called in this scan.
    if (m_fileCallback)
        for (ThreadCounts& counts : m_counts)
            counts.task = std::make_unique<ZOT_FileTask>();
    m_startMs.store(NowMs());
    // Set before anything runs, so that it cannot overwrite the final status ThreadFunc stores
    // after a very short scan.
    m_processStatus.store(kScanning);
    if (!m_walk.Start(this)) {
        m_processStatus.store(10);
        return 0;
    }
    uint32_t error = 0;
    if (!Lock(&error)) {
        // The walk is already running here and calls into this object, so it is stopped and waited
        // for before the status returns to idle.
        m_walk.Stop();
        m_walk.Wait(0xFFFFFFFF);
        m_processStatus.store(10);
        ZOT_REPORT(5, "ZOT_FileScout::StartProcess: cannot start the scan: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        return 0;
    }
    return 1;
}

// Wakes every 50 ms to pass a stop request on to the walk and refresh the speed. It keeps waiting
// after a stop until the walk has really ended, so the time stored below covers the whole scan.
uint32_t ZOT_FileScout::ThreadFunc() {
    while (m_walk.Wait(kStepMs) != 1) {
        if (IsStopRequested()) m_walk.Stop();
        UpdateSpeed();
    }
    // Stored before the status changes: once the status is no longer scanning, GetProcessTime
    // returns this value and would otherwise give 0.
    m_processTimeMs.store(NowMs() - m_startMs.load());
    UpdateSpeed();
    m_processStatus.store(m_canceled.load() || m_walk.IsStopRequested() ? kStopped : kEnded);
    return 0;
}

int ZOT_FileScout::StopProcess(int flag) {
    // The walk first: a callback that waits for the cancel flag must find the walk stopped on return.
    m_walk.Stop();
    if (flag) SetCanceled(1);
    StopThread("ZOT_FileScout::StopProcess");
    m_walk.Wait(0xFFFFFFFF);
    // A final status already set by ThreadFunc is left as it is.
    if (m_processStatus.load() == kScanning) m_processStatus.store(flag ? kStopped : kEnded);
    UpdateStatusString();
    return 1;
}

// Runs on the walk's threads without a lock, since each touches only its own slot. A file whose
// size cannot be read still counts as a file, with 0 bytes.
int ZOT_FileScout::VisitEntry(uint32_t thread, const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& entry) {
    if (entry.type == DT_DIR) return 1;
    ThreadCounts& counts = m_counts[thread];
    struct statx sx {};
    uint64_t size = 0;
    // Share entries bring their size from the listing; local ones are stat'ed in their directory.
    if (QEL_TreeWalk::StatEntry(dir, entry, STATX_SIZE, &sx) == 0 &&
        (sx.stx_mask & STATX_SIZE))
        size = sx.stx_size;
    ++counts.files;
    counts.space += size;
    if (m_fileCallback && counts.task) {
        // The task is reused for the thread's next file, so a callback must copy what it wants to
        // keep.
        counts.task->SetDirName(dir.path);
        counts.task->SetFileName(entry.name);
        counts.task->SetSize(size);
        m_fileCallback(counts.task.get(), m_callbackData);
    }
    return 1;
}

// Adding once per folder keeps the threads from contending for the totals: 200 files of 1024 bytes
// cost two additions, 200 and 204800, instead of 400. The totals therefore lag behind by the
// folders still being read.
void ZOT_FileScout::LeaveDir(uint32_t thread, const tagQEL_WALK_DIR& dir) {
    ThreadCounts& counts = m_counts[thread];
    if (counts.files) m_totalFiles.fetch_add(counts.files, std::memory_order_relaxed);
    if (counts.space) m_totalSpace.fetch_add(counts.space, std::memory_order_relaxed);
    counts.files = 0;
    counts.space = 0;
}

void ZOT_FileScout::WalkError(uint32_t thread, const char* path, uint32_t op, int error) {
    // Several walk threads can fail at once, and they share one log.
    std::lock_guard<std::mutex> guard(m_logLock);
    m_processLog.AddOperation(path, strerror(error));
}

uint64_t ZOT_FileScout::GetProcessTime() const {
    return m_processStatus.load() == kScanning ? NowMs() - m_startMs.load() : m_processTimeMs.load();
}

void ZOT_FileScout::UpdateSpeed() {
    const uint64_t ms = GetProcessTime();
    // With 0 ms elapsed the old speed stays, which avoids a division by zero. Example: 1500 files
    // in 500 ms give 1500 * 1000 / 500 = 3000 files per second.
    if (ms > 0)
        m_filesPerSec.store(static_cast<double>(m_totalFiles.load()) * 1000.0 / static_cast<double>(ms));
}

int ZOT_FileScout::UpdateStatusString() {
    char space[64] = {};  // a formatted size is short; keeps the status line from being cut
    ZOT_FormatSize(m_totalSpace.load(), space, sizeof(space));
    std::lock_guard<std::mutex> guard(m_textLock);
    snprintf(m_statusText, sizeof(m_statusText), "Total: %s, Files: %ld", space,
             static_cast<long>(m_totalFiles.load()));
    return 1;
}

// Returns the number of bits written, not the number available: a capacity of 2 gives 4 and 8 and
// returns 2, a null list returns 0.
uint32_t ZOT_FileScout::GetDefaultStatusList(uint32_t* list, uint32_t capacity) {
    uint32_t count = 0;
    for (const StatusEntry& entry : kStatuses)
        if (list && count < capacity) list[count++] = entry.bit;
    return count;
}

const char* ZOT_FileScout::GetStatusName(uint32_t bit) {
    const StatusEntry* entry = FindStatus(bit);
    return entry ? entry->name : "NA";
}

const char* ZOT_FileScout::GetStatusIcon(uint32_t bit) {
    const StatusEntry* entry = FindStatus(bit);
    return entry ? entry->icon : "ask_16px.png";
}

int ZOT_FileScout::GetStatusValue(uint32_t bit, char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return 0;
    switch (bit) {
    case ZOT_SCOUT_STATUS_TOTAL_FILES:
        snprintf(buffer, capacity, "%lu", static_cast<unsigned long>(m_totalFiles.load()));
        return 1;
    case ZOT_SCOUT_STATUS_TOTAL_SPACE:
        return ZOT_FormatSize(m_totalSpace.load(), buffer, capacity) ? 1 : 0;
    case ZOT_SCOUT_STATUS_PROCESS_TIME:
        // During a scan this is the time so far, afterwards the stored duration.
        return ZOT_FormatTime(GetProcessTime(), buffer, capacity) ? 1 : 0;
    case ZOT_SCOUT_STATUS_PERFORMANCE:
        snprintf(buffer, capacity, "%.0f Files/Sec", m_filesPerSec.load());
        return 1;
    default:
        snprintf(buffer, capacity, "NA");
        return 0;
    }
}
