// CountedXmlHeap: routes the XML parser library's own allocations through the test heap counter.
#pragma once

#include "common/HeapCounter.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <malloc.h>

namespace counted_xml {

inline void* Allocate(size_t size) {
    void* p = malloc(size);
    if (p) heap_counter::Add(malloc_usable_size(p));
    return p;
}

inline void Deallocate(void* p) {
    if (!p) return;
    heap_counter::Sub(malloc_usable_size(p));
    free(p);
}

} // namespace counted_xml

// For one scope; no document of the library may outlive the scope or predate it.
class CountedXmlHeap {
public:
    CountedXmlHeap()
        : m_allocate(pugi::get_memory_allocation_function()),
          m_deallocate(pugi::get_memory_deallocation_function()) {
        pugi::set_memory_management_functions(counted_xml::Allocate, counted_xml::Deallocate);
    }
    ~CountedXmlHeap() { pugi::set_memory_management_functions(m_allocate, m_deallocate); }
    CountedXmlHeap(const CountedXmlHeap&) = delete;
    CountedXmlHeap& operator=(const CountedXmlHeap&) = delete;

private:
    pugi::allocation_function m_allocate;
    pugi::deallocation_function m_deallocate;
};
