// The periodic jobs of ZOT_SearchTaskManager: found due on every cycle of the manager's thread, re-armed,
// and their commands started like any other search.
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <cinttypes>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Clears the enabled flag of the listed job; the caller holds the user configuration's lock.
void DisableListedJob(ZOT_SearchConfigUser* user, uint32_t jobId) {
    ZOT_PeriodicJob* listed = nullptr;
    if (user->GetPeriodicJobs()->GetJob(jobId, &listed) && listed) listed->SetEnabled(0);
}

} // namespace

int ZOT_SearchTaskManager::CheckPeriodicJobs() {
    // Copies of the jobs to start: a request thread may edit or delete a listed job as soon as the lock
    // is released, and the commands start without it.
    std::vector<std::unique_ptr<ZOT_PeriodicJob>> due;
    bool changed = false;
    // No client's change of the jobs comes between this one and its save, nor is taken back over it.
    ZOT_MutexLock change(*m_userConfig->GetChangeLock());
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // Read in the hold, so that every job a request thread armed (under this lock) was armed at this
        // time or earlier. Read before it, the clock could be a second behind a job armed meanwhile, whose
        // next run would then look a whole period ahead, as after a clock set back, and be pulled to now.
        const int64_t now = m_jobClock ? m_jobClock() : ZOT_PeriodicJob::Now();
        for (auto* item = m_userConfig->GetPeriodicJobs()->GetHead(); item; item = item->GetNext()) {
            ZOT_PeriodicJob* job = item->GetData();
            if (!job || !job->IsEnabled() || job->IsRunning()) continue;
            // A clock set back leaves the stored next run late by the jump; it is pulled back and saved.
            if (job->RearmIfAhead(now)) changed = true;
            bool isDue = job->GetStartNow() != 0;
            if (!isDue) {
                uint64_t left = 0;
                isDue = job->CalcTimeLeft(&left, now) && left == 0;
            }
            if (!isDue) continue;
            // Re-armed before anything starts, so that a failing start does not make it due again at once;
            // a job that missed runs while the server was down runs once and keeps its grid.
            job->SetStartNow(0);
            changed = true;
            if (!job->Reset(now)) {
                job->SetEnabled(0);
                continue;
            }
            auto copy = std::unique_ptr<ZOT_PeriodicJob>(new (std::nothrow) ZOT_PeriodicJob(*job));
            if (copy) due.push_back(std::move(copy));
        }
    }
    for (const auto& job : due)
        StartPeriodicJob(*job);
    if (changed) SaveJobState();
    return 1;
}

void ZOT_SearchTaskManager::SaveJobState() {
    // What the server changed in its jobs (a "run now" taken, the next run, a job disabled) is in the file
    // at once: a reload of the file (SIGHUP) neither runs a job again nor enables what was disabled.
    uint32_t error = 0;
    if (!m_userConfig->SaveServerState("PeriodicJobs", &error))
        ZOT_REPORT(4, "ZOT_SearchTaskManager: cannot save the periodic jobs' state (%s)",
                   ZOT_ConfigFile::GetErrorText(error).c_str());
}

std::unordered_set<uint32_t> ZOT_SearchTaskManager::GetJobsWithCommandRunning() {
    std::unordered_set<uint32_t> running;
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
    WithTaskList([&](const ZOT_List<ZOT_SearchTask*>& tasks) {
        for (auto* item = m_userConfig->GetPeriodicJobs()->GetHead(); item; item = item->GetNext()) {
            const ZOT_PeriodicJob* job = item->GetData();
            if (!job) continue;
            for (auto* scheduled = job->GetScheduledCommands()->GetHead(); scheduled;
                 scheduled = scheduled->GetNext()) {
                ZOT_SearchCommand* command = nullptr;
                ZOT_SearchTask* task = nullptr;
                if (!commands->GetCommand(scheduled->GetId(), &command) || !command ||
                    command->GetLastTaskId() == ZOT_TASK_NO_ID ||
                    !tasks.GetItem(command->GetLastTaskId(), &task) || !task)
                    continue;
                const uint32_t status = task->GetStatus();
                if (status == ZOT_TASK_RUNNING || status == ZOT_TASK_PENDING) {
                    running.insert(job->GetJobId());
                    break;
                }
            }
        }
        return 1;
    });
    return running;
}

int ZOT_SearchTaskManager::StartPeriodicJob(const ZOT_PeriodicJob& job) {
    const ZOT_List<uint32_t>* scheduled = job.GetScheduledCommands();
    std::vector<uint32_t> commands;
    for (auto* item = scheduled->GetHead(); item; item = item->GetNext())
        commands.push_back(item->GetId());
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        if (commands.empty()) {
            ZOT_REPORT(5, "No commands configured for periodic job - %s", job.GetJobName());
            DisableListedJob(m_userConfig, job.GetJobId());
            return 0;
        }
        // Every id is checked before any command starts: a job that names a deleted command starts none.
        for (uint32_t id : commands) {
            ZOT_SearchCommand* command = nullptr;
            if (!m_userConfig->GetCommandList()->GetCommand(id, &command) || !command) {
                ZOT_REPORT(5, "Periodic Job: %s - invalid command ID - %" PRIu32, job.GetJobName(), id);
                DisableListedJob(m_userConfig, job.GetJobId());
                return 0;
            }
        }
    }
    const uint32_t startMode = job.GetStartMode() != 0 ? 1 : 0;
    // A command whose search still runs is not started again: the run folds into it (a paused one is
    // continued, which is a start).
    std::string stillRunning;
    size_t folded = 0;
    for (uint32_t id : commands) {
        uint32_t lastTask = ZOT_TASK_NO_ID;
        std::string name;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_SearchCommand* command = nullptr;
            if (m_userConfig->GetCommandList()->GetCommand(id, &command) && command) {
                lastTask = command->GetLastTaskId();
                name = command->GetName();
            }
        }
        const uint32_t status = lastTask != ZOT_TASK_NO_ID ? GetTaskStatus(lastTask) : ZOT_TASK_NO_ID;
        if (status == ZOT_TASK_RUNNING) {
            ++folded;
            stillRunning += (stillRunning.empty() ? "" : ", ") + name;
        }
        uint32_t taskId = ZOT_TASK_NO_ID;
        if (DoStartTask(id, startMode, 0, &taskId)) continue;
        bool exists = false;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_SearchCommand* command = nullptr;
            exists = m_userConfig->GetCommandList()->GetCommand(id, &command) && command;
        }
        if (!exists)
            ZOT_REPORT(5, "ZOT_SearchTaskManager::StartPeriodicJob: Invalid command ID - %" PRIu32, id);
        else
            ZOT_REPORT(5, "ZOT_SearchTaskManager::StartPeriodicJob: cannot start command - %" PRIu32, id);
        return 0;
    }
    if (folded == commands.size()) {
        ZOT_REPORT(3, "%s - periodic job run skipped: its command is still running (%s)", job.GetJobName(),
                   stillRunning.c_str());
        return 1;
    }
    if (folded)
        ZOT_REPORT(3, "%s - periodic job started; still running, not started again: %s", job.GetJobName(),
                   stillRunning.c_str());
    else
        ZOT_REPORT(3, "%s - periodic job started", job.GetJobName());
    return 1;
}
