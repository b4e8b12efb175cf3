// ZOT_SearchFileQueue: files the directory scan threads hand to the file search threads (rules that read
// file content or digests), passed in batches.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// One file of a batch: where its path lies in the batch's text and where its name starts.
struct tagZOT_QUEUED_FILE {
    uint32_t pathOffset = 0; // into the batch's paths; the path is NUL-terminated there
    uint32_t pathLength = 0;
    uint32_t dirLength = 0;  // bytes of the directory part (no trailing '/', 1 for "/")
    uint32_t nameOffset = 0; // where the name starts in the path
    uint8_t type = 0;        // DT_* of the entry
    uint8_t linkFollowed = 0;
};

// Files of one scan thread from one directory: one lock round trip and one allocation per batch
// instead of per file. The batch may own a duplicate of the directory's handle, so the file search
// threads open and stat its entries relative to it after the scan thread has moved on.
struct tagZOT_QUEUED_BATCH {
    static constexpr size_t MAX_FILES = 64;
    static constexpr size_t MAX_BYTES = 64 * 1024;

    std::string paths; // the paths back to back, each with its NUL
    std::vector<tagZOT_QUEUED_FILE> files;
    int dirFd = -1; // owned: the files' directory, or -1 (their full paths are used)

    tagZOT_QUEUED_BATCH() = default;
    tagZOT_QUEUED_BATCH(tagZOT_QUEUED_BATCH&& other) noexcept;
    tagZOT_QUEUED_BATCH& operator=(tagZOT_QUEUED_BATCH&& other) noexcept;
    ~tagZOT_QUEUED_BATCH() { CloseDir(); }

    [[nodiscard]] bool IsFull() const { return files.size() >= MAX_FILES || paths.size() >= MAX_BYTES; }
    [[nodiscard]] const char* GetPath(const tagZOT_QUEUED_FILE& file) const {
        return paths.data() + file.pathOffset;
    }
    void Clear() {
        paths.clear();
        files.clear();
        CloseDir();
    }
    void CloseDir();
};

// Bounded, so a fast walk cannot fill memory ahead of slow readers. Push and Pop wait in short steps
// and give up once stop is set, so neither side can hold a stop up for more than about 50 ms.
class ZOT_SearchFileQueue {
public:
    // capacity: batches held at most.
    explicit ZOT_SearchFileQueue(size_t capacity = 64) : m_capacity(capacity) { m_spares.reserve(capacity); }
    ZOT_SearchFileQueue(const ZOT_SearchFileQueue&) = delete;
    ZOT_SearchFileQueue& operator=(const ZOT_SearchFileQueue&) = delete;

    // Batches circulate: the one a reader is done with is kept, emptied, and handed back to a producer
    // in exchange for the batch it pushes, so their memory is reused instead of freed on one thread
    // and taken again on another.
    //
    // false when stop was set before there was room. The batch is taken when pushed and replaced by
    // an empty one.
    // *unserved (when given): batches now wait beyond the readers idle in Pop, so another reader
    // would have work at once.
    bool Push(tagZOT_QUEUED_BATCH&& batch, const std::atomic<bool>& stop, bool* unserved = nullptr);
    // false once the queue is closed and empty, or stop is set. *batch is emptied, then replaced.
    bool Pop(tagZOT_QUEUED_BATCH* batch, const std::atomic<bool>& stop);
    // No more files will come; Pop drains what is left.
    void Close();
    // Wakes every waiter (after stop was set).
    void WakeAll();
    void Reset();

private:
    std::mutex m_lock;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::deque<tagZOT_QUEUED_BATCH> m_batches;
    std::vector<tagZOT_QUEUED_BATCH> m_spares; // emptied batches, at most the capacity
    size_t m_capacity;
    bool m_closed = false;
    size_t m_idle = 0; // readers waiting in Pop
};
