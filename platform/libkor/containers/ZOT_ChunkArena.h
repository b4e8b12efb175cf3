// ZOT_ChunkArena: bump allocation from a few large chunks that grow with use, for millions of small
// records and texts that live and die together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Chunks are mapped from the system, not the heap: the first is 32 KB and each next one as large as
// all before it, up to 8 MB, so a small pool stays small and a large one is held in few chunks. A chunk
// of 2 MB or more sits on huge-page boundaries and is advised so, and every chunk is populated when it
// is mapped: a million records then cost a few hundred page faults instead of tens of thousands.
// Buffers are never taken back one by one; ClearAll unmaps every chunk. One thread at a time; not copied.
class ZOT_ChunkArena final {
public:
    static constexpr size_t kFirstChunk = size_t{32} << 10;
    static constexpr size_t kMaxChunk = size_t{8} << 20;
    static constexpr size_t kMaxAlignment = 64;

    ZOT_ChunkArena() = default;
    ~ZOT_ChunkArena();
    ZOT_ChunkArena(const ZOT_ChunkArena&) = delete;
    ZOT_ChunkArena& operator=(const ZOT_ChunkArena&) = delete;

    // length bytes at a multiple of alignment (a power of two up to kMaxAlignment), right after the
    // previous buffer when they fit there. Null for a length above kMaxChunk, a bad alignment or when
    // the system gives no memory; the arena stays usable. A length of 0 gives a valid address.
    char* Alloc(size_t length, size_t alignment = 1) {
        const uintptr_t at = (m_next + (alignment - 1)) & ~static_cast<uintptr_t>(alignment - 1);
        if (alignment - 1 >= kMaxAlignment || (alignment & (alignment - 1)) || m_end == 0 || at < m_next ||
            at > m_end || length > m_end - at)
            return AllocSlow(length, alignment);
        m_next = at + length;
        m_used += length;
        return reinterpret_cast<char*>(at);
    }

    // Unmaps every chunk: every buffer handed out is gone.
    void ClearAll();

    // Bytes of the chunks held (mapped), and bytes handed out (alignment padding not counted).
    [[nodiscard]] uint64_t GetReservedBytes() const { return m_reserved; }
    [[nodiscard]] uint64_t GetUsedBytes() const { return m_used; }
    [[nodiscard]] size_t GetChunkCount() const { return m_chunks.size(); }

private:
    struct Chunk {
        void* base;
        size_t length;
    };
    char* AllocSlow(size_t length, size_t alignment);
    // Maps a chunk of at least length bytes and makes it current; false when the system gives none.
    bool AddChunk(size_t length);

    std::vector<Chunk> m_chunks;
    uintptr_t m_next = 0; // next free byte of the current chunk
    uintptr_t m_end = 0;  // end of the current chunk
    uint64_t m_reserved = 0;
    uint64_t m_used = 0;
};
