// ZOT_SearchWorker: one evaluation worker of a search — fetches the facts the rules need, evaluates
// them and keeps the files that match in its own result buffer.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libqel/engine/ZOT_SearchFileQueue.h"
#include "libqel/engine/ZOT_SearchResultBuffer.h"
#include "libqel/report/ZOT_SearchResult.h"

#include <cstdint>
#include <memory>

class ZOT_FileTask;
struct statx;
struct tagZOT_SEARCH_SETUP;

// A file handed to a worker. The texts belong to the caller and stay valid during the call.
struct tagZOT_SEARCH_FILE {
    int dirFd;            // open directory holding the entry, or -1 (the full path is used)
    const char* fullPath; // NUL-terminated
    uint32_t fullLength;
    uint32_t dirLength; // bytes of the directory part (no trailing '/'; 1 for "/")
    const char* name;   // NUL-terminated, the tail of fullPath
    uint32_t nameLength;
    uint8_t type;         // DT_* of the entry
    uint8_t linkFollowed; // a symbolic link whose target is examined
    // The facts the listing brought (files of SMB shares), or null: the file is stat'ed when needed.
    const struct statx* facts = nullptr;
};

// Each worker belongs to one thread (a directory scan thread or a file search thread) and is used by
// that thread only; the engine reads its result buffer after the thread has ended. Counts go to the
// shared counters when the worker flushes: a directory scan thread's every 1024 files and at the end
// of each directory, a file search thread's after each file (reading it costs far more). The hot
// path touches no shared line and pollers need no lock.
class ZOT_SearchWorker : public ZOT_Object {
public:
    ZOT_SearchWorker(uint32_t workerId, tagZOT_SEARCH_SETUP* setup);
    ~ZOT_SearchWorker() override;
    ZOT_SearchWorker(const ZOT_SearchWorker&) = delete;
    ZOT_SearchWorker& operator=(const ZOT_SearchWorker&) = delete;

    // A file met by the walk: counted, then evaluated at once or queued (in batches, see Flush) for the
    // file search threads.
    void DoFile(const tagZOT_SEARCH_FILE& file);
    // Evaluates the file and keeps it when it matches.
    void DoEvaluate(const tagZOT_SEARCH_FILE& file);
    // Body of a file search thread: evaluates queued files until the queue is closed and drained, or
    // the search stops.
    void DoQueuedFiles();
    // Queues the files gathered for the file search threads and adds the files, bytes and results
    // counted since the last call to the shared counters.
    void Flush();
    // Pauses for the performance mode; false when the search was stopped meanwhile.
    bool Delay(uint32_t ms);

    // Records an object that could not be examined (errno value or rule error code) in the process log;
    // a leading error (a share host lost) goes before the others (ZOT_ProcessLog::AddLeadingOperation).
    static void LogError(tagZOT_SEARCH_SETUP* setup, const char* path, uint32_t error);
    static void LogError(tagZOT_SEARCH_SETUP* setup, const char* path, const char* description,
                         bool leading = false);

    [[nodiscard]] uint32_t GetWorkerId() const { return m_workerId; }
    [[nodiscard]] ZOT_SearchResultBuffer* GetResults() { return &m_results; }
    [[nodiscard]] const ZOT_SearchResultBuffer* GetResults() const { return &m_results; }

private:
    int Stat(const tagZOT_SEARCH_FILE& file, uint32_t mask, struct statx* out) const;
    // A file of an SMB share without facts from its listing (queued for the file search threads).
    static int StatShare(const char* path, struct statx* out);
    void FillTask(const tagZOT_SEARCH_FILE& file);
    // LogError for a file this worker examined, but a share file whose host is gone loses the host.
    void LogFileError(const char* path, uint32_t error);
    // opened: the facts the content reader took of the entry (resultMask), or null.
    void Keep(const tagZOT_SEARCH_FILE& file, struct statx* facts, uint32_t known,
              const struct statx* opened);
    bool TakePlace();
    void ReturnPlace();
    // Hands the files gathered for the file search threads to the queue.
    void PushBatch();

    uint32_t m_workerId;
    tagZOT_SEARCH_SETUP* m_setup;
    std::unique_ptr<ZOT_FileTask> m_task;  // reused for every file
    uint32_t m_taskDirLength = 0xFFFFFFFF; // length of the directory now in the task
    tagZOT_SEARCH_RESULT m_match;
    ZOT_SearchResultBuffer m_results;
    uint32_t m_ownerUid = ZOT_NO_ID; // the owner whose name m_owner holds
    char m_owner[260] = "NA"; // the name of m_ownerUid (no id: a share file, no owner)
    uint64_t m_files = 0; // not yet flushed
    uint64_t m_space = 0;
    uint32_t m_kept = 0; // found files kept, not yet flushed
    uint64_t m_keptSpace = 0;
    tagZOT_QUEUED_BATCH m_batch; // files for the file search threads, not yet queued
    int m_batchSourceFd = -1;    // the walk's handle of the batch's directory (not owned)
};
