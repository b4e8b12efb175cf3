/*
 * Keeps the jobs in an owned list and moves that list to and from a configuration object. The base
 * class walks the records; the methods here supply how one job is created, written, read and
 * checked. A job's id and name are held both in the job and as its list item's key, and AddJobA
 * and ReadRecords set both.
 */
#include "libqel/admin/ZOT_PeriodicJobs.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <memory>
#include <new>

int ZOT_PeriodicJobs::GetJob(uint32_t id, ZOT_PeriodicJob** job) const {
    return GetItem(id, job);
}

int ZOT_PeriodicJobs::GetJob(const char* name, ZOT_PeriodicJob** job) const {
    return GetItem(name, job);
}

int ZOT_PeriodicJobs::IsJobExists(const char* name) const {
    return GetListItem(name) != nullptr;
}

int ZOT_PeriodicJobs::AddJobA(const char* name, ZOT_PeriodicJob** job) {
    if (!name || !*name) return 0;
    auto created = std::unique_ptr<ZOT_PeriodicJob>(new (std::nothrow) ZOT_PeriodicJob(name));
    uint32_t id = GetNextItemId();
    // The unique_ptr deletes the job if the add fails; after a successful add the list owns it,
    // and release below prevents a second delete.
    if (!created || !AddItemToTail(created.get(), name, &id)) return 0;
    created->SetJobId(id);
    // Edits are counted from here, so that an editor of the new job is checked from its first save.
    created->SetRevision(1);
    if (job) *job = created.get();
    created.release();
    return 1;
}

int ZOT_PeriodicJobs::Serialize(ZOT_ConfigObj* obj) const {
    if (!SerializeRecords(
            obj, [](const ZOT_PeriodicJob& job, ZOT_ConfigObj* child) { return job.Serialize(child); }))
        return 0;
    // Needed only when ids above the stored jobs' were handed out.
    return GetNextItemId() <= NextIdAfterRecords() || obj->AddField("NextId", GetNextItemId());
}

int ZOT_PeriodicJobs::Deserialize(const ZOT_ConfigObj* obj) {
    if (!ReadRecords(obj)) return 0;
    uint32_t stored = 0;
    // With jobs up to id 5 and a stored 8, the next id goes from 6 to 8. A lower or invalid value
    // is ignored.
    if (obj->GetField("NextId", &stored) && ZOT_IsValidId(stored) && stored > GetNextItemId())
        SetNextItemId(stored);
    return 1;
}

int ZOT_PeriodicJobs::ReadRecords(const ZOT_ConfigObj* obj) {
    return LoadRecords(
        obj,
        [&](const ZOT_ConfigObj* child, RecordKey& key) -> std::unique_ptr<ZOT_PeriodicJob> {
            auto job = std::unique_ptr<ZOT_PeriodicJob>(new (std::nothrow) ZOT_PeriodicJob());
            // A repeated id rejects the record, since lookups by id stop at the first match.
            if (!job || !job->Deserialize(child) || !ZOT_IsValidId(job->GetJobId()) ||
                GetListItem(job->GetJobId()))
                return nullptr;
            // Stored before jobs counted their edits.
            if (!job->GetRevision()) job->SetRevision(1);
            // The name points into the job itself, which stays at its address when the unique_ptr
            // is returned.
            key = {job->GetJobName()[0] ? job->GetJobName() : nullptr, job->GetJobId()};
            return job;
        },
        [](const ZOT_ConfigObj* child) {
            ZOT_REPORT(5, "ZOT_PeriodicJobs::Deserialize: invalid periodic job - %s", child->GetName());
        });
}
