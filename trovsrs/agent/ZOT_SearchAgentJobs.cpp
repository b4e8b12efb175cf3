// ZOT_SearchAgent's periodic job list: IsPeriodicJobExists, GetPeriodicJobsObj, AddPeriodicJobObj,
// GetPeriodicJobObj, SetPeriodicJobObj, DeletePeriodicJob, DeleteAllPeriodicJobs. The jobs are guarded by
// the user configuration's owner lock; the task manager starts the jobs that are due. Every change is
// saved before it is answered; one whose save fails is taken back.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigPartsRead.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <cinttypes>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>

namespace {

// Applies obj to a copy of job and, only when it reads, takes the copy over: a job is never left half
// changed. The job keeps its id and its name (the list finds it by both). An edit (checkRevision) read
// before another client saved the job, or whose revision does not read, is refused and said so (-1); 0
// when obj does not read.
int ApplyJob(ZOT_SearchConfigUser* config, ZOT_PeriodicJob* job, const ZOT_ConfigObj* obj,
             bool checkRevision) {
    if (checkRevision && !ZOT_EditRevision::IsSentReadable(
                             obj, ("The periodic job " + std::string(job->GetJobName())).c_str()))
        return -1;
    ZOT_PeriodicJob applied(*job);
    applied.SetRevision(0); // an object without one is not checked
    if (!applied.Deserialize(obj)) return 0;
    if (checkRevision && ZOT_EditRevision::IsStale(applied.GetRevision(), job->GetRevision())) {
        ZOT_REPORT(5,
                   "The periodic job %s %s: these changes were not saved. Open it again to edit what is "
                   "stored now.",
                   job->GetJobName(), ZOT_EditRevision::CHANGED_MEANWHILE);
        return -1;
    }
    // What the web's job form refuses is refused here too: a time the scheduler cannot keep (every 0
    // minutes, 25:61), and a command id no command has yet (the job would take the next one made).
    if (!applied.IsScheduleValid()) {
        ZOT_REPORT(5,
                   "The periodic job %s has no time it can run at (every 1 or more minutes, hours, days or "
                   "weeks, within a year, at HH:MM from 00:00 to 23:59, on a day from 1 to 7): nothing was "
                   "saved.",
                   job->GetJobName());
        return -1;
    }
    // The command list's lock only for a job that names commands, as the web's form takes it: a job
    // without any is saved without waiting for the commands.
    if (applied.GetScheduledCommands()->GetHead()) {
        ZOT_SearchCommandList* commands = config->GetCommandList();
        ZOT_MutexLock list(*commands->GetMutex());
        for (auto* item = applied.GetScheduledCommands()->GetHead(); item; item = item->GetNext()) {
            ZOT_SearchCommand* command = nullptr;
            if (!commands->GetCommand(item->GetId(), &command) || !command) {
                ZOT_REPORT(5,
                           "The periodic job %s names the command id %" PRIu32
                           ", which no command has: nothing was saved.",
                           job->GetJobName(), item->GetId());
                return -1;
            }
        }
    }
    applied.SetJobId(job->GetJobId());
    applied.SetJobName(job->GetJobName());
    // The running flag is the server's: a client sends back the "Running" its list showed.
    applied.SetRunning(job->IsRunning());
    applied.SetRevision(checkRevision ? ZOT_EditRevision::Next(job->GetRevision()) : job->GetRevision());
    *job = applied;
    return 1;
}

} // namespace

int ZOT_SearchAgent::IsPeriodicJobExists(const char* inJobName, uint32_t* outStatus) {
    if (!Gate(ZOT_SEARCH_OP_IsPeriodicJobExists)) return 0;
    if (!outStatus) return 0;
    ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_JOBS);
    *outStatus = inJobName && m_userConfig->GetPeriodicJobs()->IsJobExists(inJobName) ? 1 : 0;
    return 1;
}

int ZOT_SearchAgent::GetPeriodicJobsObj(ZOT_ConfigObj** outPeriodicJobs) {
    if (!Gate(ZOT_SEARCH_OP_GetPeriodicJobsObj)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!outPeriodicJobs) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("PeriodicJobs"));
    if (!out || !out->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetPeriodicJobsObj: cannot create periodic jobs config object");
        return 0;
    }
    int done = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        done = m_userConfig->GetPeriodicJobs()->Serialize(out.get());
        // A job whose command runs is listed running; the stored job keeps its flag (see
        // GetJobsWithCommandRunning).
        const std::unordered_set<uint32_t> running =
            done ? m_controller->GetTaskManager()->GetJobsWithCommandRunning()
                 : std::unordered_set<uint32_t>{};
        for (ZOT_Field* field = out->GetHead(); field && !running.empty(); field = field->GetNext()) {
            uint32_t id = 0;
            ZOT_Field* flag = nullptr;
            if (field->IsConfigObj() && static_cast<ZOT_ConfigObj*>(field)->GetField("JobId", &id) &&
                running.count(id) && field->GetFieldByName("Running", &flag) && flag)
                flag->SetIntValue(1);
        }
    }
    if (!done) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetPeriodicJobsObj: cannot serialize periodic jobs");
        return 0;
    }
    *outPeriodicJobs = out.release();
    return 1;
}

int ZOT_SearchAgent::AddPeriodicJobObj(const char* inJobName, ZOT_ConfigObj* inPeriodicJob) {
    if (!Gate(ZOT_SEARCH_OP_AddPeriodicJobObj)) return 0;
    if (!inJobName || !inPeriodicJob) return 0;
    if (const char* refusal = ZOT_PeriodicJob::NameRefusal(inJobName)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::AddPeriodicJobObj: %s - %s", refusal, ZOT_EscapePlain(inJobName).c_str());
        return 0;
    }
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_PeriodicJobs* jobs = m_userConfig->GetPeriodicJobs();
        ZOT_PeriodicJob* job = nullptr;
        if (!jobs->AddJobA(inJobName, &job)) {
            ZOT_REPORT(5, "ZOT_SearchAgent::AddPeriodicJobObj: cannot add periodic job - %s", inJobName);
            return 0;
        }
        // A job whose object does not read goes again rather than staying half made.
        if (ApplyJob(m_userConfig, job, inPeriodicJob, false) != 1) {
            const uint32_t id = job->GetJobId();
            jobs->DeleteJob(id);
            // Its id was never answered: free again (the list keeps the next id in the saved file).
            if (jobs->GetNextItemId() == id + 1) jobs->SetNextItemId(id);
            ZOT_REPORT(5, "ZOT_SearchAgent::AddPeriodicJobObj: cannot update periodic job - %s", inJobName);
            return 0;
        }
    }
    return SaveChange(&change);
}

int ZOT_SearchAgent::GetPeriodicJobObj(uint32_t inJobId, ZOT_ConfigObj** outPeriodicJob) {
    if (!Gate(ZOT_SEARCH_OP_GetPeriodicJobObj)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!outPeriodicJob) return 0;
    std::unique_ptr<ZOT_ConfigObj> out;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        if (!m_userConfig->GetPeriodicJobs()->GetJob(inJobId, &job)) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetPeriodicJobObj: invalid periodic job ID - %lu",
                       static_cast<unsigned long>(inJobId));
            return 0;
        }
        out.reset(new (std::nothrow) ZOT_ConfigObj("PeriodicJob"));
        if (!out || !out->IsValid()) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetPeriodicJobObj: cannot create periodic job config object");
            return 0;
        }
        if (!job->Serialize(out.get())) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetPeriodicJobObj: cannot serialize periodic job - %lu",
                       static_cast<unsigned long>(inJobId));
            return 0;
        }
    }
    *outPeriodicJob = out.release();
    return 1;
}

int ZOT_SearchAgent::SetPeriodicJobObj(uint32_t inJobId, ZOT_ConfigObj* inPeriodicJob) {
    if (!Gate(ZOT_SEARCH_OP_SetPeriodicJobObj)) return 0;
    if (!inPeriodicJob) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        if (!m_userConfig->GetPeriodicJobs()->GetJob(inJobId, &job)) {
            ZOT_REPORT(5, "ZOT_SearchAgent::SetPeriodicJobObj: invalid periodic job ID - %lu",
                       static_cast<unsigned long>(inJobId));
            return 0;
        }
        const int applied = ApplyJob(m_userConfig, job, inPeriodicJob, true);
        if (applied == 0)
            ZOT_REPORT(5, "ZOT_SearchAgent::SetPeriodicJobObj: cannot deserialize periodic job - %lu",
                       static_cast<unsigned long>(inJobId));
        if (applied != 1) return 0;
    }
    return SaveChange(&change);
}

int ZOT_SearchAgent::DeletePeriodicJob(uint32_t inJobId) {
    if (!Gate(ZOT_SEARCH_OP_DeletePeriodicJob)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // No such job: nothing changes.
        if (!m_userConfig->GetPeriodicJobs()->DeleteJob(inJobId)) return 1;
    }
    return SaveChange(&change);
}

int ZOT_SearchAgent::DeleteAllPeriodicJobs() {
    if (!Gate(ZOT_SEARCH_OP_DeleteAllPeriodicJobs)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        m_userConfig->GetPeriodicJobs()->ClearAll();
    }
    return SaveChange(&change);
}
