/*
 * Supplies an arena with memory in chunks mapped straight from the system. AllocSlow checks the
 * request, has AddChunk map a new chunk and make it the current range, then retries Alloc. Memory
 * goes back only in ClearAll, which ends the life of everything allocated.
 */
#include "libkor/containers/ZOT_ChunkArena.h"

#include "libkor/system/ZOT_System.h"

#include <sys/mman.h>

#include <new>

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t value, size_t unit) {
    // Works only for a unit that is a power of two: 4097 with unit 4096 gives 8192.
    return (value + unit - 1) & ~(unit - 1);
}

// An anonymous mapping of length bytes starting on a multiple of alignment (a power of two of at least
// a page); null when the system gives none.
void* MapAligned(size_t length, size_t alignment) {
    // The extra room guarantees an aligned start inside the span. For 2 MiB aligned to 2 MiB, 4
    // MiB are mapped; if they begin 1 MiB past a boundary, 1 MiB is unmapped at each end.
    const size_t span = length + (alignment > kPage ? alignment : 0);
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = RoundUp(start, alignment);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t tail = aligned + length;
    if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

ZOT_ChunkArena::~ZOT_ChunkArena() {
    ClearAll();
}

void ZOT_ChunkArena::ClearAll() {
    for (const Chunk& chunk : m_chunks)
        munmap(chunk.base, chunk.length);
    m_chunks.clear();
    m_next = m_end = 0;
    m_reserved = m_used = 0;
}

char* ZOT_ChunkArena::AllocSlow(size_t length, size_t alignment) {
    // Alignment 0 wraps to the largest size_t in the first test and is refused too.
    if (alignment - 1 >= kMaxAlignment || (alignment & (alignment - 1)) || length > kMaxChunk) return nullptr;
    // Chunks start on page boundaries, so any alignment served fits at a new chunk's start.
    if (!AddChunk(length)) return nullptr;
    return Alloc(length, alignment);
}

bool ZOT_ChunkArena::AddChunk(size_t length) {
    // Between the two bounds a chunk is as large as all memory reserved so far, so the total
    // doubles.
    size_t size = m_reserved < kFirstChunk ? kFirstChunk : (m_reserved < kMaxChunk ? m_reserved : kMaxChunk);
    if (size < length) size = length;
    const bool huge = size >= kHugePage;
    size = RoundUp(size, huge ? kHugePage : kPage);
    void* base = MapAligned(size, huge ? kHugePage : kPage);
    if (!base) return false;
    try {
        m_chunks.push_back({base, size});
    } catch (const std::bad_alloc&) {
        // An unrecorded chunk would never be unmapped by ClearAll.
        munmap(base, size);
        return false;
    }
#ifdef MADV_HUGEPAGE
    if (huge) madvise(base, size, MADV_HUGEPAGE);
#endif
    ZOT_PopulateForWrite(base, size);
    // Whatever was left of the previous chunk is no longer handed out.
    m_next = reinterpret_cast<uintptr_t>(base);
    m_end = m_next + size;
    m_reserved += size;
    return true;
}
