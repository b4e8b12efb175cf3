// ZOT_NetHashPipe: SHA-256 of a transfer computed on a helper thread, so that hashing a chunk overlaps
// reading, enciphering and writing the next ones. Chunks live in a small ring of reusable buffers.
#pragma once

#include "libkor/net/ZOT_NetSha256.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Use from one producer thread: take a buffer with NextBuffer, fill it, Submit the bytes to hash, and
// keep the buffer unchanged until it comes round again (NextBuffer waits for the hash to release it).
// The helper thread starts with the second chunk, so a small transfer hashes inline.
class ZOT_NetHashPipe {
public:
    explicit ZOT_NetHashPipe(size_t ringSize = 4);
    ~ZOT_NetHashPipe();
    ZOT_NetHashPipe(const ZOT_NetHashPipe&) = delete;
    ZOT_NetHashPipe& operator=(const ZOT_NetHashPipe&) = delete;

    // The next buffer of the ring, free to overwrite.
    std::vector<uint8_t>* NextBuffer();
    // Queues length bytes at data (inside the buffer last returned by NextBuffer) for hashing.
    void Submit(const uint8_t* data, size_t length);
    // Waits for every queued chunk and returns the digest as 64 hex digits; the pipe is then spent.
    std::string FinalHex();

private:
    void Run();

    struct Chunk {
        const uint8_t* data;
        size_t length;
    };
    std::vector<std::vector<uint8_t>> m_ring;
    std::vector<Chunk> m_chunks; // one slot per ring buffer
    uint64_t m_taken = 0;        // buffers handed out by NextBuffer
    uint64_t m_submitted = 0;    // chunks queued (guarded by m_lock)
    uint64_t m_hashed = 0;       // chunks hashed (guarded by m_lock)
    bool m_closing = false;      // guarded by m_lock
    std::mutex m_lock;
    std::condition_variable m_changed;
    ZOT_NetSha256 m_digest; // used by the helper thread once it runs, inline before
    std::thread m_thread;
};
