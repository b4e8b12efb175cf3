// HeapCounter: bytes live on the heap and their peak, so that a test can bound what a decoder costs.
#pragma once

#include <cstddef>
#include <cstdint>

// Every test executable replaces the global operator new and delete (HeapCounter.cpp) to keep the count;
// allocators of other libraries can report theirs with Add/Sub. Counting is process-wide: measure
// single-threaded code.
namespace heap_counter {

void Add(size_t bytes);
void Sub(size_t bytes);
// Bytes live now.
int64_t Live();

// The highest number of live bytes above those live at construction, up to the call of PeakAbove.
class PeakScope {
public:
    PeakScope();
    PeakScope(const PeakScope&) = delete;
    PeakScope& operator=(const PeakScope&) = delete;
    [[nodiscard]] int64_t PeakAbove() const;

private:
    int64_t m_base;
};

// Counts the heap blocks that still hold marker when operator delete frees them, so that a test can
// show that a secret was wiped before its memory went back. One watch at a time; keep the marker itself
// out of the heap (a literal or a stack array).
class FreedWatch {
public:
    FreedWatch(const void* marker, size_t length);
    ~FreedWatch();
    FreedWatch(const FreedWatch&) = delete;
    FreedWatch& operator=(const FreedWatch&) = delete;
    [[nodiscard]] int64_t Hits() const;
};

} // namespace heap_counter
