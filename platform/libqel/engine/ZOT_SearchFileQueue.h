// ZOT_SearchFileQueue: files the directory scan threads hand to the file search threads (rules that read
// file content or digests).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

// One file to evaluate: its full path and where its name starts.
struct tagZOT_QUEUED_FILE {
    std::string path;
    uint32_t dirLength = 0;  // bytes of the directory part (no trailing '/', 1 for "/")
    uint32_t nameOffset = 0; // where the name starts in path
    uint8_t type = 0;        // DT_* of the entry
    uint8_t linkFollowed = 0;
};

// Bounded, so a fast walk cannot fill memory ahead of slow readers. Push and Pop wait in short steps
// and give up once stop is set, so neither side can hold a stop up for more than about 50 ms.
class ZOT_SearchFileQueue {
public:
    explicit ZOT_SearchFileQueue(size_t capacity = 4096) : m_capacity(capacity) {}
    ZOT_SearchFileQueue(const ZOT_SearchFileQueue&) = delete;
    ZOT_SearchFileQueue& operator=(const ZOT_SearchFileQueue&) = delete;

    // false when stop was set before there was room.
    bool Push(tagZOT_QUEUED_FILE&& file, const std::atomic<bool>& stop);
    // false once the queue is closed and empty, or stop is set.
    bool Pop(tagZOT_QUEUED_FILE* file, const std::atomic<bool>& stop);
    // No more files will come; Pop drains what is left.
    void Close();
    // Wakes every waiter (after stop was set).
    void WakeAll();
    void Reset();

private:
    std::mutex m_lock;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::deque<tagZOT_QUEUED_FILE> m_files;
    size_t m_capacity;
    bool m_closed = false;
};
