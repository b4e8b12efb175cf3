/*
 * Watches disk space and reacts when it crosses a limit. Each round copies the due monitors into
 * records, has them read inline or by the input workers, applies the returned figures to the
 * listed monitors and queues a task for each action that fires with mail or a command to run.
 * Output workers run those tasks on a copy of the monitor and write the outcome back by id. Locks
 * nest in one direction: m_startLock, then m_checkLock, then the list's mutex. m_runLock only
 * guards the notes of command starts.
 */
#include "libqel/spacemon/ZOT_SpaceMonCtrl.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/mail/ZOT_SmtpClient.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_PerfCounter.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_ConfigUser.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The two flags span all four condition types, so EvaluateCondition needs no switch: free picks
// the figure and less picks the direction. Both comparisons are strict, so a figure equal to the
// limit satisfies neither direction.
struct ConditionName {
    uint32_t type;
    const char* text;
    bool free; // compares the free space (else the used space)
    bool less; // holds below the value (else above it)
};

constexpr ConditionName kConditions[] = {
    {ZOT_SPACEMON_FREE_LESS, "Free space less than", true, true},
    {ZOT_SPACEMON_FREE_GREATER, "Free space greater than", true, false},
    {ZOT_SPACEMON_USED_GREATER, "Used space greater than", false, false},
    {ZOT_SPACEMON_USED_LESS, "Used space less than", false, true},
};

// A zero in bytes is a marker, not a factor: it sends EvaluateCondition into its percentage
// branch. An amount unit therefore needs a nonzero factor here.
struct UnitName {
    uint32_t units;
    const char* text;
    uint64_t bytes; // 0: a percentage of the total
};

constexpr UnitName kUnits[] = {
    {ZOT_SPACEMON_UNIT_PERCENT, "%", 0},      {ZOT_SPACEMON_UNIT_BYTES, "Bytes", 1},
    {ZOT_SPACEMON_UNIT_KB, "KB", 1ull << 10}, {ZOT_SPACEMON_UNIT_MB, "MB", 1ull << 20},
    {ZOT_SPACEMON_UNIT_GB, "GB", 1ull << 30}, {ZOT_SPACEMON_UNIT_TB, "TB", 1ull << 40},
};

// Indexed directly by the ZOT_SPACEMON_REPEAT_ value, so the order must follow that enum: index 2
// is hours, 3600 seconds. GetRepeatInterval takes its bound from the array's size.
constexpr uint64_t kRepeatSeconds[] = {1, 60, 3600, 86400, 604800};

// Linear search by the key member that field points to, so both tables share it and their row
// order does not matter. Null means the key is unknown, and callers must test for it.
template <class T, size_t N> const T* FindEntry(const T (&table)[N], uint32_t key, uint32_t T::*field) {
    for (const T& entry : table)
        if (entry.*field == key) return &entry;
    return nullptr;
}

std::string Size(uint64_t bytes) {
    char text[64];
    ZOT_FormatSize(bytes, text, sizeof(text));
    return text;
}

// An empty total gives 0.0 instead of a division by zero; 50 free of 200 gives 25.0.
double FreePercent(uint64_t total, uint64_t free) {
    return total ? static_cast<double>(free) * 100.0 / static_cast<double>(total) : 0.0;
}

} // namespace

// A missing list or a queue that failed to set up marks the object invalid, and StartProcess then
// refuses to run. A null user is accepted: only DoSendEmail needs it, and fails without it.
ZOT_SpaceMonCtrl::ZOT_SpaceMonCtrl(QEL_Config* /*config*/, QEL_ConfigUser* user, ZOT_SpaceMonList* monitors)
    : m_user(user), m_monitors(monitors) {
    if (!m_monitors || !m_inputQueue.IsValid() || !m_outputQueue.IsValid() || !m_outputTasks.IsValid())
        SetValid(0);
}

// Repeating the stop is fine when a subclass has already called StopAll: the worker lists and
// queues are then empty.
ZOT_SpaceMonCtrl::~ZOT_SpaceMonCtrl() {
    StopAll();
}

uint64_t ZOT_SpaceMonCtrl::Now() const {
    return m_clock ? m_clock() : ZOT_GetAbsTime();
}

// The return value says whether the condition could be decided, and *holds says how. ApplySample
// relies on the difference: an undecidable condition leaves the action's triggered state alone,
// while one that does not hold re-arms it.
int ZOT_SpaceMonCtrl::EvaluateCondition(const ZOT_SpaceMonAction* action, uint64_t total, uint64_t free,
                                        int* holds) {
    const ConditionName* cond = FindEntry(kConditions, action->GetCondType(), &ConditionName::type);
    const UnitName* unit = FindEntry(kUnits, action->GetCondUnits(), &UnitName::units);
    if (!cond || !unit) return 0;
    // Keeps total - free from wrapping round to a huge unsigned number when the free figure
    // exceeds the total.
    if (free > total) free = total;
    const uint64_t measured = cond->free ? free : total - free;
    bool result;
    if (unit->bytes == 0) {
        if (total == 0) return 0;
        // With total 1000 and a limit of 10 %, free 95 gives 9.5 and "less than" holds; free 100
        // gives exactly 10.0 and it does not.
        const double percent = static_cast<double>(measured) * 100.0 / static_cast<double>(total);
        const double limit = action->GetCondValue();
        result = cond->less ? percent < limit : percent > limit;
    } else {
        // Wide enough for any 32-bit value in any unit.
        const unsigned __int128 limit = static_cast<unsigned __int128>(action->GetCondValue()) * unit->bytes;
        // Compared as whole bytes, without rounding: a value of 5 in GB is a limit of 5368709120
        // bytes, and free space of 5368709119 is the first below it.
        result = cond->less ? measured < limit : measured > limit;
    }
    if (holds) *holds = result ? 1 : 0;
    return 1;
}

// The text comes from the same tables that EvaluateCondition uses, so the log and the e-mail name
// the condition that was really tested. The longest text with a ten-digit value fits easily in the
// buffer.
std::string ZOT_SpaceMonCtrl::DescribeCondition(const ZOT_SpaceMonAction* action) {
    const ConditionName* cond = FindEntry(kConditions, action->GetCondType(), &ConditionName::type);
    const UnitName* unit = FindEntry(kUnits, action->GetCondUnits(), &UnitName::units);
    if (!cond || !unit) return "";
    char text[128];
    snprintf(text, sizeof(text), "%s %" PRIu32 " %s", cond->text, action->GetCondValue(), unit->text);
    return text;
}

// A repeat value of 2 in hours gives 2 * 3600 seconds, scaled to clock units. A value of 0 also
// yields 0, which ApplySample treats as no repeat. The value is widened first so that the product
// is computed in 64 bits.
uint64_t ZOT_SpaceMonCtrl::GetRepeatInterval(const ZOT_SpaceMonAction* action) {
    if (!action->GetRepeatAction() || action->GetRepeatTimeUnits() >= std::size(kRepeatSeconds)) return 0;
    return static_cast<uint64_t>(action->GetRepeatTimeValue()) *
           kRepeatSeconds[action->GetRepeatTimeUnits()] * ZOT_ABS_TIME_PER_SECOND;
}

// Builds from the back to the front: workers first, then the count that rounds read, then the
// monitor thread that produces work. A failure at any step skips the later ones and ends in the
// common rollback.
int ZOT_SpaceMonCtrl::StartProcess(int monitorThread, uint32_t inputWorkers, uint32_t outputWorkers) {
    std::lock_guard lock(m_startLock);
    if (m_processStatus.load() == ZOT_THREAD_RUNNING) {
        ZOT_REPORT(5, "ZOT_SpaceMonCtrl::StartProcess: already running");
        return 0;
    }
    if (!IsValid()) return 0;
    bool ok = true;
    for (uint32_t i = 0; ok && i < inputWorkers; ++i) {
        auto worker =
            std::unique_ptr<ZOT_SpaceMonInputWorker>(new (std::nothrow) ZOT_SpaceMonInputWorker(this, i));
        // The unique_ptr owns the worker until the list has taken the pointer. From then on the
        // list is the only record of it, and DeleteWorkers frees it, also when its thread does not
        // start.
        ok = worker && m_inputWorkers.AddItemToTail(worker.get(), i);
        if (ok) ok = worker.release()->Lock(nullptr);
    }
    for (uint32_t i = 0; ok && i < outputWorkers; ++i) {
        auto worker =
            std::unique_ptr<ZOT_SpaceMonOutputWorker>(new (std::nothrow) ZOT_SpaceMonOutputWorker(this, i));
        ok = worker && m_outputWorkers.AddItemToTail(worker.get(), i);
        if (ok) ok = worker.release()->Lock(nullptr);
    }
    // Must be set before the monitor thread starts: its first round reads the count to choose
    // between queueing samples and reading the disks itself.
    m_sampleWorkers.store(ok ? inputWorkers : 0);
    uint32_t error = 0;
    // Without a monitor thread the engine still counts as running, and the caller drives the
    // rounds through DoCheckMonitors.
    if (ok && monitorThread && !Lock(&error)) {
        ZOT_REPORT(5, "ZOT_SpaceMonCtrl::StartProcess: cannot start the monitor thread: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        ok = false;
    }
    if (!ok) {
        // Undoes a partial start in the order of a stop: the producer of work, then the workers,
        // then what they left in the queues. The status was not yet set to running, so a later
        // StartProcess can try again.
        StopThread("ZOT_SpaceMonCtrl::StartProcess");
        DeleteWorkers();
        DrainQueues();
        m_sampleWorkers.store(0);
        return 0;
    }
    m_processStatus.store(ZOT_THREAD_RUNNING);
    return 1;
}

// Also works on an engine that is idle or was never started. m_startLock is held until the last
// thread has ended, so a concurrent StartProcess waits and then begins with empty lists and
// queues.
int ZOT_SpaceMonCtrl::StopAll() {
    std::lock_guard lock(m_startLock);
    // Every worker is told first: one told only after the others have ended would meanwhile take the
    // queued work that the stop discards.
    for (auto* item = m_inputWorkers.GetHead(); item; item = item->GetNext())
        item->GetData()->GetStopEvent()->Set();
    for (auto* item = m_outputWorkers.GetHead(); item; item = item->GetNext())
        item->GetData()->GetStopEvent()->Set();
    // The monitor thread first, so that nothing new is queued while the workers stop.
    StopThread("ZOT_SpaceMonCtrl::StopAll");
    DeleteWorkers();
    m_sampleWorkers.store(0);
    // Only after all threads have ended, since a worker still running could put a record back
    // after the drain.
    DrainQueues();
    m_processStatus.store(ZOT_THREAD_IDLE);
    return 1;
}

// Stops all workers before deleting the first, so that none is freed while another still runs. The
// lists are cleared last because they hold the only pointers to the workers. Callers hold
// m_startLock.
void ZOT_SpaceMonCtrl::DeleteWorkers() {
    for (auto* item = m_inputWorkers.GetHead(); item; item = item->GetNext())
        item->GetData()->StopThread("ZOT_SpaceMonCtrl::StopAll");
    for (auto* item = m_outputWorkers.GetHead(); item; item = item->GetNext())
        item->GetData()->StopThread("ZOT_SpaceMonCtrl::StopAll");
    for (auto* item = m_inputWorkers.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    for (auto* item = m_outputWorkers.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    m_inputWorkers.Clear();
    m_outputWorkers.Clear();
}

// Frees what the queues still own. Lost samples are not reported, because their monitors' update
// times did not move and they are simply due again; lost actions are counted and logged.
void ZOT_SpaceMonCtrl::DrainQueues() {
    uint32_t dropped = 0;
    tagZOT_SPACE_MONITOR* record = nullptr;
    while (m_inputQueue.PopItem(0, &record))
        delete record;
    while (m_outputQueue.PopItem(0, &record))
        delete record;
    ZOT_SpaceMonOutputTask* task = nullptr;
    while (m_outputTasks.PopItem(0, &task)) {
        delete task;
        ++dropped;
    }
    {
        // The records are gone, so their ids must go too: a monitor left in m_inFlight would be
        // skipped in every round after the next start.
        std::lock_guard lock(m_checkLock);
        m_inFlight.clear();
    }
    if (dropped)
        ZOT_REPORT(3, "ZOT_SpaceMonCtrl::StopAll: %" PRIu32 " queued monitor actions discarded", dropped);
}

// Takes m_checkLock, which is not recursive, so it must not be called from within a round. The id
// is erased before the delete because it is read from the record.
void ZOT_SpaceMonCtrl::DropRecord(tagZOT_SPACE_MONITOR* record) {
    if (!record) return;
    {
        std::lock_guard lock(m_checkLock);
        m_inFlight.erase(record->monitorId);
    }
    delete record;
}

// The first round runs at once, later ones a second apart. The wait is cut into slices of at most
// 100 ms, with the last one shorter: 300 ms into the second it waits 100, at 950 ms it waits 50.
// The check in the loop's head sees a stop even when every round takes longer than a second.
uint32_t ZOT_SpaceMonCtrl::ThreadFunc() {
    ZOT_PerfCounter clock;
    DoCheckMonitors();
    while (GetStopEvent()->Wait(0) != ZOT_WAIT_OBTAINED) {
        const uint64_t elapsed = clock.GetTimeMs();
        if (elapsed >= 1000) {
            // Restarted before the round, so the round's own time counts towards the next second:
            // a round of 400 ms is followed by about 600 ms of waiting.
            clock.Start();
            DoCheckMonitors();
            continue;
        }
        const uint64_t left = 1000 - elapsed;
        if (GetStopEvent()->Wait(static_cast<uint32_t>(left < 100 ? left : 100)) == ZOT_WAIT_OBTAINED) break;
    }
    return 1;
}

// Runs on an input worker or, without any, inside the round itself. It touches only the record and
// the provider, never the listed monitor, so it needs no list mutex while a slow file system
// answers.
int ZOT_SpaceMonCtrl::DoInputTask(tagZOT_SPACE_MONITOR* record) {
    record->totalDiskSpace = record->freeDiskSpace = record->fileSystem = 0;
    record->error = 0;
    record->ok = m_provider->GetDiskSpace(record->path, &record->totalDiskSpace, &record->freeDiskSpace,
                                          &record->fileSystem, &record->error);
    // Stays empty unless the lookup succeeds and the whole name fits. A shortened name would
    // differ from the stored one in KeepFileSystem and look like another disk.
    record->mountPoint[0] = 0;
    std::string mountPoint;
    if (record->ok && record->wantMountPoint && m_provider->GetMountPoint(record->path, &mountPoint) &&
        mountPoint.size() < sizeof(record->mountPoint))
        memcpy(record->mountPoint, mountPoint.c_str(), mountPoint.size() + 1);
    return record->ok;
}

// Holds m_checkLock for the whole round and the list's mutex only in two short stretches: to pick
// what is due and to apply what was read. With input workers a sample is usually applied in a
// later round than the one that queued it.
int ZOT_SpaceMonCtrl::DoCheckMonitors() {
    std::lock_guard check(m_checkLock);
    // One time for the whole round, so that all samples applied in it carry the same update and
    // trigger time.
    const uint64_t now = Now();
    const bool workers = m_sampleWorkers.load() > 0;

    // Which monitors are due, read under the list's lock; their file systems are read without it.
    std::vector<std::unique_ptr<tagZOT_SPACE_MONITOR>> due;
    std::set<uint32_t> enabled;
    {
        ZOT_MutexLock lock(*m_monitors->GetMutex());
        for (auto* item = m_monitors->GetHead(); item; item = item->GetNext()) {
            const ZOT_SpaceMon* monitor = item->GetData();
            if (monitor->IsEnabled()) enabled.insert(monitor->GetMonitorId());
            if (!monitor->IsEnabled() || m_inFlight.count(monitor->GetMonitorId())) continue;
            const uint64_t last = monitor->GetUpdateTime();
            // With a frequency of 60, a monitor read 30 seconds ago is passed over and one read 60
            // seconds ago is due. Frequency 0 gives a period of 0 and so is due each round. An
            // update time of 0 means never read, which is due as well.
            const uint64_t period = static_cast<uint64_t>(monitor->GetFrequency()) * ZOT_ABS_TIME_PER_SECOND;
            // A clock that went back counts as due, so that a monitor never stalls.
            if (last != 0 && now >= last && now - last < period) continue;
            if (workers && m_inFlight.size() + due.size() >= kQueueCapacity) break;
            auto record = std::unique_ptr<tagZOT_SPACE_MONITOR>(new (std::nothrow) tagZOT_SPACE_MONITOR{});
            if (!record) break;
            // The record takes copies of what the read needs, because the monitor may be edited or
            // deleted once the list's mutex is released.
            record->monitorId = monitor->GetMonitorId();
            snprintf(record->path, sizeof(record->path), "%s", monitor->GetPath());
            record->wantMountPoint = KeptFor(*monitor) == nullptr;
            due.push_back(std::move(record));
        }
    }
    // A monitor disabled or deleted learns its file system anew once it runs again.
    std::erase_if(m_fileSystems, [&](const auto& kept) { return !enabled.count(kept.first); });

    std::vector<std::unique_ptr<tagZOT_SPACE_MONITOR>> results;
    // A record the queue refuses stays owned by due and is freed at the end of the round. Its id
    // never enters m_inFlight, so its monitor is tried again in the next round.
    for (auto& record : due) {
        if (!workers) {
            DoInputTask(record.get());
            results.push_back(std::move(record));
        } else if (m_inputQueue.PushItem(record.get())) {
            // The worker may already have finished this record, but its id cannot be removed too
            // early: both the loop below and DropRecord need m_checkLock, which this round holds.
            // For the same reason the record is still there to read.
            m_inFlight.insert(record->monitorId);
            record.release();
        }
    }
    tagZOT_SPACE_MONITOR* back = nullptr;
    // Takes whatever has come back so far without waiting, from this round or earlier ones; slower
    // reads stay in flight.
    while (m_outputQueue.PopItem(0, &back)) {
        m_inFlight.erase(back->monitorId);
        results.emplace_back(back);
    }

    std::vector<ZOT_SpaceMonOutputTask*> tasks;
    m_stateChangedInRound = false;
    if (!results.empty()) {
        ZOT_MutexLock lock(*m_monitors->GetMutex());
        for (const auto& record : results)
            ApplySample(*record, now, &tasks);
    }
    // Outside the list's lock: a save takes the owner's locks.
    if (m_stateChangedInRound) SaveMonitorsState();
    // Queued after the list's lock is released: the actions run on the output workers.
    for (ZOT_SpaceMonOutputTask* task : tasks) {
        if (!m_outputTasks.PushItem(task)) {
            ZOT_REPORT(5, "ZOT_SpaceMonCtrl::DoCheckMonitors: cannot queue an action of - %s",
                       task->GetMonitor()->GetPath());
            delete task;
        }
    }
    return 1;
}

// Compares everything the entry was learnt with, not just the id. On a mismatch the old entry
// stays in the map but counts as absent, until KeepFileSystem overwrites it after the next good
// read. Needs m_checkLock and the list's mutex.
const ZOT_SpaceMonCtrl::KeptFileSystem* ZOT_SpaceMonCtrl::KeptFor(const ZOT_SpaceMon& monitor) const {
    const auto kept = m_fileSystems.find(monitor.GetMonitorId());
    if (kept == m_fileSystems.end()) return nullptr;
    const KeptFileSystem& k = kept->second;
    const bool holds = k.revision == monitor.GetRevision() && k.path == monitor.GetPath() &&
                       k.mountPoint == monitor.GetMountPoint() &&
                       k.mountPointPath == monitor.GetMountPointPath();
    return holds ? &k : nullptr;
}

// Known means that both sides name a mount point and the stored one was learnt for this same path.
// If /mnt/a is stored for /mnt/a/data and the read now reports /, the answer is false. When the
// read reports no mount point, only the file system's id is kept.
bool ZOT_SpaceMonCtrl::KeepFileSystem(ZOT_SpaceMon* monitor, const tagZOT_SPACE_MONITOR& record) {
    const bool known = record.mountPoint[0] && monitor->GetMountPoint()[0] &&
                       strcmp(monitor->GetMountPointPath(), record.path) == 0;
    // Another mount point than at the monitor's first read, before this start: its disk is not there.
    // Nothing is kept, so that each read asks again until that disk is back.
    if (known && strcmp(monitor->GetMountPoint(), record.mountPoint) != 0) return false;
    if (record.mountPoint[0] && !known) {
        monitor->SetMountPoint(record.path, record.mountPoint);
        m_stateChangedInRound = true; // kept for the next start
    }
    // Mount point and revision are read back from the monitor after SetMountPoint, since KeptFor
    // compares the entry with the monitor as it stands afterwards.
    m_fileSystems[record.monitorId] = {record.path, monitor->GetMountPoint(), monitor->GetMountPointPath(),
                                       monitor->GetRevision(), record.fileSystem};
    return true;
}

// Works in three stages: drop samples that no longer fit the monitor, handle a failed or foreign
// read and return, otherwise store the figures and test the actions against them.
void ZOT_SpaceMonCtrl::ApplySample(const tagZOT_SPACE_MONITOR& record, uint64_t now,
                                   std::vector<ZOT_SpaceMonOutputTask*>* tasks) {
    ZOT_SpaceMon* monitor = nullptr;
    // A monitor deleted, disabled or moved to another path meanwhile keeps what it has.
    if (!m_monitors->GetMonitor(record.monitorId, &monitor) || !monitor->IsEnabled() ||
        strcmp(monitor->GetPath(), record.path) != 0)
        return;
    // Read against a file system the monitor no longer holds to (edited meanwhile), without its mount
    // point: it cannot tell that file system; the next round reads it again.
    const KeptFileSystem* kept = record.ok ? KeptFor(*monitor) : nullptr;
    if (record.ok && !kept && !record.wantMountPoint) return;
    // A crossing in this sample came after the read before it (none, or a clock set back: this one).
    const uint64_t lastRead = monitor->GetUpdateTime();
    // Must be taken before the update time is overwritten below. Read at 10:00 and now at 10:05, a
    // crossing seen now lies after 10:00; FoldsIntoARun compares command starts with that time.
    const uint64_t crossedAfter = lastRead != 0 && lastRead <= now ? lastRead : now;
    // Set for failed reads too, so a path that cannot be read waits its full period before the
    // next attempt.
    monitor->SetUpdateTime(now);
    char text[260];
    bool otherFileSystem = false;
    // With a kept entry the ids decide; without one this is the first read to learn from, and
    // KeepFileSystem refuses it only for a different mount point.
    if (record.ok) otherFileSystem = kept ? kept->id != record.fileSystem : !KeepFileSystem(monitor, record);
    // On an error the old figures stay and no condition is tested, so actions neither fire nor
    // re-arm because of a disk that is missing.
    if (!record.ok || otherFileSystem) {
        monitor->AddError();
        monitor->SetStatus(0);
        monitor->SetRepStatus(ZOT_SPACEMON_STATUS_ERROR);
        if (otherFileSystem) {
            snprintf(text, sizeof(text), "Another file system is mounted at the path (unmounted?)");
        } else {
            char reason[200];
            ZOT_GetErrorDescr(record.error, reason, sizeof(reason));
            snprintf(text, sizeof(text), "Cannot read disk space (ERR:%" PRIu32 ") - %s", record.error,
                     reason);
        }
        monitor->SetStatusString(text);
        // Once per run of errors: a path that stays unreadable does not fill the log.
        if (monitor->GetErrorCount() == 1 && otherFileSystem)
            ZOT_REPORT(
                4,
                "ZOT_SpaceMonCtrl: %s is no longer on the file system it was monitored on (unmounted?); "
                "its figures are not used",
                record.path);
        else if (monitor->GetErrorCount() == 1)
            ZOT_REPORT(4, "ZOT_SpaceMonCtrl: cannot read disk space of %s: %s (ERR:%" PRIu32 ")", record.path,
                       ZOT_GetErrorText(static_cast<uint32_t>(record.error)).c_str(), record.error);
        // The maximum is the number of errors that disables it, as the editor says.
        if (monitor->GetAutoDisable() && monitor->GetErrorCount() >= monitor->GetMaxErrorCount()) {
            // A good sample resets the count, so only errors in a row add up: with a maximum of 3
            // the third one disables the monitor.
            monitor->SetEnabled(0);
            snprintf(text, sizeof(text), "Disabled after %" PRIu32 " errors", monitor->GetErrorCount());
            monitor->SetStatusString(text);
            ZOT_REPORT(4, "ZOT_SpaceMonCtrl: disk space monitor disabled after %" PRIu32 " errors - %s",
                       monitor->GetErrorCount(), record.path);
            m_stateChangedInRound = true;
        }
        m_monitors->UpdateMonitorsStatus();
        return;
    }

    const uint64_t total = record.totalDiskSpace;
    const uint64_t free = record.freeDiskSpace < total ? record.freeDiskSpace : total;
    // Has to be worked out before the setters below, as it compares the new figures with the
    // monitor's previous ones.
    const bool changed = monitor->GetStatus() != ZOT_SPACEMON_STATUS_OK ||
                         monitor->GetTotalDiskSpace() != total || monitor->GetFreeDiskSpace() != free ||
                         monitor->GetErrorCount() != 0;
    monitor->SetErrorCount(0);
    monitor->SetStatus(ZOT_SPACEMON_STATUS_OK);
    monitor->SetTotalDiskSpace(total);
    monitor->SetFreeDiskSpace(free);
    monitor->SetFreeSpacePercent(FreePercent(total, free));

    bool anyHolds = false, anyFired = false;
    std::vector<uint32_t> fired;
    for (auto* item = monitor->GetActionList()->GetHead(); item; item = item->GetNext()) {
        ZOT_SpaceMonAction* action = item->GetData();
        int holds = 0;
        if (!EvaluateCondition(action, total, free, &holds)) continue;
        if (!holds) {
            // Re-armed: the stored form must say so too, or a restart would miss the next crossing.
            if (action->IsTriggered()) m_stateChangedInRound = true;
            action->SetTriggered(0);
            continue;
        }
        anyHolds = true;
        // With a repeat of one hour and a trigger at 10:00, a sample at 10:30 stays quiet and one
        // at 11:04 fires. A clock set back before the trigger time fires at once instead of
        // waiting for the old time to come round.
        const uint64_t repeat = GetRepeatInterval(action);
        // Fires on the edge into the condition, and again each repeat time while it lasts.
        const bool fire =
            !action->IsTriggered() ||
            (repeat && (now < action->GetTriggerTime() || now - action->GetTriggerTime() >= repeat));
        if (!fire) continue;
        action->SetTriggered(1);
        // Repeats count from the sample that fired, not from a fixed grid: after firing at 11:04
        // the next is due from 12:04.
        action->SetTriggerTime(now);
        action->AddTrigger();
        anyFired = true;
        m_stateChangedInRound = true;
        // Every crossing is in the log with its figures, whether or not the action has work to do.
        ZOT_REPORT(3, "Disk space monitor %s: %s (total %s, free %s, %.1f %%)", record.path,
                   DescribeCondition(action).c_str(), Size(total).c_str(), Size(free).c_str(),
                   FreePercent(total, free));
        // An action with neither is finished here: it is counted and logged, but no task is made
        // for it.
        if (action->GetSendEmail() || action->GetExecuteCommand()) {
            action->SetRepStatus(ZOT_SPACEMON_STATUS_RUNNING);
            action->SetRepStatusString("Action queued");
            fired.push_back(item->GetId());
        }
    }
    // Depends on conditions that hold, not on actions that fired, so the warning lasts between
    // repeats.
    const uint32_t repStatus = anyHolds ? ZOT_SPACEMON_STATUS_WARNING : ZOT_SPACEMON_STATUS_OK;
    const bool statusChanged = monitor->GetRepStatus() != repStatus;
    monitor->SetRepStatus(repStatus);
    snprintf(text, sizeof(text), "Total: %s, Free: %s (%.1f %%)", Size(total).c_str(), Size(free).c_str(),
             FreePercent(total, free));
    monitor->SetStatusString(text);
    // The copies carry the monitor as it is after this sample.
    for (uint32_t actionId : fired) {
        auto* task = new (std::nothrow) ZOT_SpaceMonOutputTask(m_nextTaskId++, actionId, *monitor);
        if (!task) continue;
        task->SetCrossedAfter(crossedAfter);
        tasks->push_back(task);
    }
    if (changed || statusChanged || anyFired) m_monitors->UpdateMonitorsStatus();
}

// Works on the task's own copy of the monitor, so mail and commands run without the list's mutex.
// The command is tried even when the mail failed, and the result is 1 only if neither failed.
int ZOT_SpaceMonCtrl::DoOutputTask(ZOT_SpaceMonOutputTask* task) {
    ZOT_SpaceMon* monitor = task->GetMonitor();
    ZOT_SpaceMonAction* action = nullptr;
    if (!monitor->GetAction(task->GetActionId(), &action)) return 0;
    int ok = 1;
    if (action->GetSendEmail()) ok = DoSendEmail(monitor, action) && ok;
    if (action->GetExecuteCommand()) {
        // Monitors that cross at once and run the same command run it once.
        const std::string name = GetCommandName(monitor, action);
        std::optional<uint64_t> before;
        // A folded command leaves ok as it was: the run already started stands for this one, and
        // the action is reported as completed.
        if (!FoldsIntoARun(*task, name, &before)) {
            const int done = action->GetCommandType() == ZOT_SPACEMON_COMMAND_DEFAULT
                                 ? ExecuteDefaultCommand(monitor, action)
                                 : ExecuteCommand(action);
            // Without this the failed start would stay noted, and other monitors seeing the same
            // crossing would fold into a run that never happened.
            if (!done) RunFailed(name, before);
            ok = done && ok;
        }
    }
    // The outcome goes to the listed monitor, if it still has the action.
    ZOT_MutexLock lock(*m_monitors->GetMutex());
    ZOT_SpaceMon* listed = nullptr;
    ZOT_SpaceMonAction* listedAction = nullptr;
    // Looked up again by id, because the monitor or its action may have been removed while the
    // action ran.
    if (m_monitors->GetMonitor(monitor->GetMonitorId(), &listed) &&
        listed->GetAction(task->GetActionId(), &listedAction)) {
        listedAction->SetRepStatus(ok ? ZOT_SPACEMON_STATUS_OK : ZOT_SPACEMON_STATUS_ERROR);
        listedAction->SetRepStatusString(ok ? "Action completed" : "Action failed");
        m_monitors->UpdateMonitorsStatus();
    }
    return ok;
}

int ZOT_SpaceMonCtrl::FoldsIntoARun(const ZOT_SpaceMonOutputTask& task, const std::string& name,
                                    std::optional<uint64_t>* before) {
    // Without a name there is nothing to match runs by, so such a command is started each time and
    // no start is noted.
    if (name.empty()) return 0;
    const char* path = task.GetMonitor()->GetPath();
    std::lock_guard lock(m_runLock);
    const uint64_t now = Now();
    // Monitors see one crossing of a disk in different rounds (each reads it on its own period, and a
    // sample may come back a round late): a run started since this monitor last read the disk without
    // the crossing is the run of this crossing too.
    const auto started = m_commandStarts.find(name);
    // A command started at 10:05 for one monitor: another that last read the disk at 10:04 and
    // sees the crossing at 10:06 folds into that run. Had it read the disk at 10:05:30 without the
    // crossing, this would be a new crossing and the start would not count.
    if (started != m_commandStarts.end() && started->second >= task.GetCrossedAfter()) {
        ZOT_REPORT(3,
                   "Disk space monitor %s: %s was started for a crossing that came at the same time; not "
                   "started again",
                   path, name.c_str());
        return 1;
    }
    // Called with m_runLock held, so an override must not lead back into FoldsIntoARun or
    // RunFailed.
    if (IsCommandRunning(name)) {
        ZOT_REPORT(3, "Disk space monitor %s: %s is still running; not started again", path, name.c_str());
        return 1;
    }
    // Saved before the next line, which overwrites the very entry that started points to.
    if (started != m_commandStarts.end()) *before = started->second;
    m_commandStarts[name] = now;
    return 0;
}

// Erases the note when there was none before, so that the command counts as never started;
// otherwise the earlier start counts again.
void ZOT_SpaceMonCtrl::RunFailed(const std::string& name, const std::optional<uint64_t>& before) {
    if (name.empty()) return;
    std::lock_guard lock(m_runLock);
    if (before)
        m_commandStarts[name] = *before;
    else
        m_commandStarts.erase(name);
}

// Checks the address and builds the whole message before it connects, so a notice that cannot be
// sent for lack of an address or settings costs no connection.
int ZOT_SpaceMonCtrl::DoSendEmail(const ZOT_SpaceMon* monitor, const ZOT_SpaceMonAction* action) {
    const char* to = action->GetEmailAddress();
    // Checked before any connection: a line break in a header field would let the text add headers.
    if (!ZOT_SmtpClient::IsHeaderSafe(to) || !*to) {
        ZOT_REPORT(5, "ZOT_SpaceMonCtrl::DoSendEmail: invalid e-mail address for disk space monitor - %s",
                   monitor->GetPath());
        return 0;
    }
    if (!m_user) {
        ZOT_REPORT(5, "Unable to connect to the specified SMTP server.");
        return 0;
    }
    char path[260];
    // The path becomes part of the subject, a header field, where a line break would end the
    // field; the body rows keep the path as it is.
    ZOT_ReplaceControlChars(monitor->GetPath(), path, sizeof(path));
    const std::string subject = std::string("Disk Space Monitor - ") + path;

    char host[260] = {};
    ZOT_GetHostName(host, sizeof(host));
    char when[64] = {};
    // The time of the sample that fired the action, carried in the task's copy, not the time of
    // sending, which may be later if the task waited in the queue.
    ZOT_FormatAbsTimeEx(monitor->GetUpdateTime(), 0, "-", when, sizeof(when));
    char percent[32];
    snprintf(percent, sizeof(percent), "%.1f %%", monitor->GetFreeSpacePercent());
    const std::pair<const char*, std::string> rows[] = {
        {"Disk Space Monitor", monitor->GetPath()},
        {"Condition", DescribeCondition(action)},
        {"Total Space", Size(monitor->GetTotalDiskSpace())},
        {"Free Space", Size(monitor->GetFreeDiskSpace()) + " (" + percent + ")"},
        {"Host", host},
        {"Time", when},
    };
    std::string body;
    const bool html = action->GetEmailFormat() == 0;
    if (html) body = "<html><body><table>\r\n";
    for (const auto& [name, value] : rows) {
        if (html) {
            body += "<tr><td>";
            body += name;
            body += ":</td><td>";
            // A path may hold characters such as & or <, so values are escaped; the row names are
            // literals from the table above and are added directly.
            ZOT_AppendHtml(body, value);
            body += "</td></tr>\r\n";
        } else {
            body += name;
            body += ": ";
            body += value;
            body += "\r\n";
        }
    }
    if (html) body += "</table></body></html>\r\n";

    ZOT_SmtpClient client;
    if (!client.Connect(m_user->GetEmailServer(), m_user->GetEmailServerPort(), m_user->GetEmailAccount(),
                        m_user->GetEmailPassword(), m_user->GetEmailLogin(), m_user->GetEmailSecureConnect(),
                        m_user->GetEmailConnectMode())) {
        ZOT_REPORT(5, "Unable to connect to the specified SMTP server.");
        return 0;
    }
    if (!client.SendMessageA(m_user->GetEmailAddress(), to, subject.c_str(), body.c_str(), html ? 0 : 1,
                             nullptr)) {
        ZOT_REPORT(5, "Unable to send e-mail notification to - %s", to);
        return 0;
    }
    return 1;
}

// An override runs with m_checkLock held, so it must not call DoCheckMonitors, DropRecord or
// StopAll, which take that lock themselves.
void ZOT_SpaceMonCtrl::SaveMonitorsState() {}

// The 0 makes DoOutputTask record the action as failed, even if its e-mail went out.
int ZOT_SpaceMonCtrl::ExecuteDefaultCommand(ZOT_SpaceMon* monitor, ZOT_SpaceMonAction*) {
    ZOT_REPORT(4, "ZOT_SpaceMonCtrl::ExecuteDefaultCommand: no command runner for - %s",
               monitor ? monitor->GetPath() : "");
    return 0;
}

// The empty name for a default command keeps FoldsIntoARun from merging default commands, which
// depend on the monitored path.
std::string ZOT_SpaceMonCtrl::GetCommandName(const ZOT_SpaceMon*, const ZOT_SpaceMonAction* action) {
    return action->GetCommandType() == ZOT_SPACEMON_COMMAND_DEFAULT ? std::string()
                                                                    : action->GetCommandName();
}

// With this answer only the noted start times can fold a command into an earlier run.
int ZOT_SpaceMonCtrl::IsCommandRunning(const std::string&) {
    return 0;
}

// Returning 0 also makes DoOutputTask call RunFailed, so the start noted for this name is taken
// back.
int ZOT_SpaceMonCtrl::ExecuteCommand(ZOT_SpaceMonAction* action) {
    ZOT_REPORT(4, "ZOT_SpaceMonCtrl::ExecuteCommand: no command runner for - %s",
               action ? action->GetCommandName() : "");
    return 0;
}
