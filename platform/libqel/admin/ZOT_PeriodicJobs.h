// ZOT_PeriodicJobs: the periodic jobs of a user configuration; owns its jobs.
#pragma once

#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/base/QEL_OwnedList.h"

#include <cstdint>

class ZOT_ConfigObj;

// Items: data = the job (owned), id = the job id, name = the job name. Lookups walk from the head,
// first match; names compare exactly and case-sensitively, items without name never match.
// Not thread-safe: the server guards the list with its own lock.
class ZOT_PeriodicJobs : public QEL_OwnedList<ZOT_PeriodicJob> {
public:
    // Looked up by id and name for each record a load reads and by each change: hashed.
    ZOT_PeriodicJobs() { IndexItems(); }
    ZOT_PeriodicJobs(const ZOT_PeriodicJobs&) = delete;
    ZOT_PeriodicJobs& operator=(const ZOT_PeriodicJobs&) = delete;

    int GetJob(uint32_t id, ZOT_PeriodicJob** job) const;
    int GetJob(const char* name, ZOT_PeriodicJob** job) const;
    [[nodiscard]] int IsJobExists(const char* name) const;

    // Creates a job with the name and the list's next id (also its job id), appended at the tail; the
    // job is handed back through *job (still owned by the list). 0 for a null or empty name or when
    // memory runs out.
    int AddJobA(const char* name, ZOT_PeriodicJob** job);
    // Unlinks and deletes the job with the id; 0 when there is none.
    int DeleteJob(uint32_t id) { return DeleteRecord(id); }

    // One child object per job, named by the job id, in list order, and, when ids above theirs were
    // handed out, the field "NextId": the next id, kept so that an id once handed out is not given again
    // after a load.
    int Serialize(ZOT_ConfigObj* obj) const;
    // Replaces the jobs by those of obj (ids and names from the jobs); 0, list emptied, when a job does
    // not read. The next id is one above the highest id read, and not below a stored "NextId".
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    int ReadRecords(const ZOT_ConfigObj* obj);
};
