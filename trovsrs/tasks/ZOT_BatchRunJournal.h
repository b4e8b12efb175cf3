// ZOT_BatchRunJournal: the batch runs that have not ended, kept in a file of the state folder, so that a
// server that was killed mid-batch knows at its next start which batches it left and what their tasks did;
// the run a start settled as failed stays in it until the batch runs again or is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZOT_BatchCommand;

// File: a configuration file (type 1011) whose root holds one object per running batch, the batch command
// as ZOT_BatchCommand::Serialize writes it (definition, counters and tasks), named by its id. Every change
// rewrites it atomically; with no run left the file is removed. A file that does not load is kept aside as
// "<name>.bad-<time>" and counts as empty. Without a path nothing is kept and every call succeeds.
//
// Not thread-safe: the task manager calls it under the batch command list's lock.
class ZOT_BatchRunJournal {
public:
    static constexpr const char* FILE_NAME = "batch_runs.cfg";

    ZOT_BatchRunJournal() = default;
    ZOT_BatchRunJournal(const ZOT_BatchRunJournal&) = delete;
    ZOT_BatchRunJournal& operator=(const ZOT_BatchRunJournal&) = delete;

    // The file; its runs are read at the first use after the path changed.
    void SetPath(std::string path);
    [[nodiscard]] const std::string& GetPath() const { return m_path; }

    // Writes the run of the batch as it stands (replacing its earlier state). 0 (logged) when the file
    // cannot be written.
    int Record(const ZOT_BatchCommand& batch);
    // Drops the run of the batch with the id. 0 (logged) when the file cannot be written.
    int Forget(uint32_t batchId);
    // Reads the runs the file holds (a run that does not read is logged and left out) and forgets them
    // all; the caller settles them. Runs of a file that cannot be removed are still returned (logged).
    std::vector<std::unique_ptr<ZOT_BatchCommand>> TakeAll();

private:
    // Reads the file once: the runs of an earlier process.
    void LoadOnce();
    int Save();

    std::string m_path;
    bool m_loaded = false;
    std::vector<std::unique_ptr<ZOT_BatchCommand>> m_runs;
};
