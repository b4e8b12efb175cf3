/*
 * Replaces the global operator new and delete so that heap use can be measured. The new forms end
 * in Allocate and the delete forms in Release, which report a block's usable size to Add and Sub.
 * PeakScope and FreedWatch read and reset the same process-wide atomics, so two scopes or two
 * watches alive together would disturb each other.
 */
#include "common/HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
// The FreedWatch in force: its marker (null for none) and the blocks found holding it.
std::atomic<const void*> g_watchMarker{nullptr};
size_t g_watchLength = 0;
std::atomic<int64_t> g_watchHits{0};

// A zero size becomes 1 because operator new must not answer null for an empty request. The count
// takes malloc_usable_size rather than size, since Release can only ask for that figure and both
// sides must match.
void* Allocate(size_t size, size_t alignment) {
    if (size == 0) size = 1;
    // aligned_alloc gets a multiple of the alignment: 100 bytes at alignment 64 become (100 + 63)
    // & ~63 = 128. The plain forms pass alignment 0 and so take malloc.
    void* p = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__
                  ? aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1))
                  : malloc(size);
    if (p) heap_counter::Add(malloc_usable_size(p));
    return p;
}

void Release(void* p) {
    if (!p) return;
    const size_t size = malloc_usable_size(p);
    // The search must come before free, and covers the whole usable size. A block counts once,
    // however many copies it holds.
    if (const void* marker = g_watchMarker.load(std::memory_order_acquire);
        marker && memmem(p, size, marker, g_watchLength))
        g_watchHits.fetch_add(1, std::memory_order_relaxed);
    heap_counter::Sub(size);
    free(p);
}

void* AllocateOrThrow(size_t size, size_t alignment) {
    void* p = Allocate(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

namespace heap_counter {

void Add(size_t bytes) {
    const int64_t now = g_live.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed) +
                        static_cast<int64_t>(bytes);
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this thread stores its value or
    // another has stored a higher one.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Sub(size_t bytes) {
    g_live.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
}

int64_t Live() {
    return g_live.load(std::memory_order_relaxed);
}

// Restarts the shared peak at the present level: with 1000 bytes live now and a later peak of
// 1800, PeakAbove gives 800.
PeakScope::PeakScope() : m_base(Live()) {
    g_peak.store(m_base, std::memory_order_relaxed);
}

int64_t PeakScope::PeakAbove() const {
    return g_peak.load(std::memory_order_relaxed) - m_base;
}

// The length is written before the marker is released, so a Release that sees the marker also sees
// its length. Length 0 leaves the watch off, as an empty marker would match in every block. The
// marker is not copied and must outlive the watch.
FreedWatch::FreedWatch(const void* marker, size_t length) {
    g_watchLength = length;
    g_watchHits.store(0, std::memory_order_relaxed);
    g_watchMarker.store(length ? marker : nullptr, std::memory_order_release);
}

FreedWatch::~FreedWatch() {
    g_watchMarker.store(nullptr, std::memory_order_release);
}

int64_t FreedWatch::Hits() const {
    return g_watchHits.load(std::memory_order_relaxed);
}

} // namespace heap_counter

void* operator new(size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new[](size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<size_t>(alignment));
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}
