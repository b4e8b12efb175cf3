/*
 * Decides whether status rows built earlier can be served again. A builder calls Read before the
 * data, adds the release counts while reading, and hands rows and stamp to Keep; GetKept returns
 * them only while a fresh stamp equals theirs.
 */
#include "trovsrs/web/ZOT_WebStatusRows.h"

#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

ZOT_WebStatusRows::Stamp ZOT_WebStatusRows::Read() const {
    Stamp stamp;
    if (!m_services) return stamp;
    ZOT_SearchTaskManager* tasks = m_services->GetTaskManager();
    auto& v = stamp.m_values;
    v[Stamp::kRunning] = tasks->GetRunningTasks();
    v[Stamp::kPending] = tasks->GetPendingTasks();
    v[Stamp::kDone] = tasks->GetCompletedTasks();
    v[Stamp::kFailed] = tasks->GetFailedTasks();
    v[Stamp::kCommands] = m_services->GetUserConfig()->GetCommandList()->GetCommandsStatus();
    // Count and change counter in one value: either one moving is a change.
    const ZOT_SearchReportManager* reports = m_services->GetReportManager();
    // For 3 reports and counter 7 the value is 0x0000000300000007.
    v[Stamp::kReports] =
        (static_cast<uint64_t>(reports->GetReportCount()) << 32) | reports->GetChangeCounter();
    return stamp;
}

// A builder that reads count 41 inside its hold stamps 42, which is what stands after its own
// release; one more hold makes 43 and the stamps differ. GetKept checks m_services for null before
// calling this.
ZOT_WebStatusRows::Stamp ZOT_WebStatusRows::ReadNow() const {
    Stamp stamp = Read();
    ZOT_SearchConfigUser* user = m_services->GetUserConfig();
    // Release counts as they stand: equal to a kept stamp's only when no hold happened since.
    stamp.m_values[Stamp::kConfig] = user->GetMutex()->GetReleaseCount();
    stamp.m_values[Stamp::kList] = user->GetCommandList()->GetMutex()->GetReleaseCount();
    stamp.m_values[Stamp::kTasks] = m_services->GetTaskManager()->GetTaskListReleases();
    return stamp;
}

ZOT_WebStatusRows::Kept ZOT_WebStatusRows::GetKept() const {
    if (!m_services) return nullptr;
    const Stamp now = ReadNow();
    std::lock_guard<std::mutex> guard(m_lock);
    return m_kept && m_keptStamp == now ? m_kept : nullptr;
}

void ZOT_WebStatusRows::Keep(const Kept& rows, const Stamp& stamp, bool live) {
    if (!m_services || !rows || live || stamp.ShowsLiveTask()) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_kept = rows;
    // The stamp predates the data, so a change during the build makes the next comparison fail.
    m_keptStamp = stamp;
}
