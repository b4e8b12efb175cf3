/*
 * Cuts buffers from heap pages. The header's inline paths serve a request from the current page,
 * and the slow paths here check the request, append a page and cut from that. The current-page
 * pointer refers to a page owned by the page list, so list, pointer and byte count are dropped
 * together. Init and Reset also set the ready event, while ClearAll leaves the event as it is.
 */
#include "libkor/containers/ZOT_MemPool1.h"

#include "libkor/log/ZOT_Report.h"

#include <cinttypes>
#include <new>

// With data at offset 0, a fresh page's first byte has the alignment of the heap block itself, so
// AllocAlignedSlow can carve from it without padding.
static_assert(offsetof(tagZOT_ZUNA_MEM_PAGE, data) == 0, "page data must start the block");
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= ZOT_MemPool1::kMaxAlignment,
              "operator new must align pages for AllocAligned");

ZOT_MemPool1::~ZOT_MemPool1() {
    FreePages();
}

int ZOT_MemPool1::Init() {
    FreePages();
    m_ready.Set();
    return 1;
}

int ZOT_MemPool1::ClearAll() {
    FreePages();
    return 1;
}

int ZOT_MemPool1::Reset() {
    FreePages();
    m_ready.Set();
    return 1;
}

int ZOT_MemPool1::ReleaseBuffer(void*) {
    return 0;
}

int ZOT_MemPool1::AddPage() {
    std::unique_ptr<tagZOT_ZUNA_MEM_PAGE> page(new (std::nothrow) tagZOT_ZUNA_MEM_PAGE);
    if (!page) {
        ZOT_REPORT(5, "Cannot alloc %" PRIu32 " bytes of memory",
                   static_cast<uint32_t>(sizeof(tagZOT_ZUNA_MEM_PAGE)));
        return 0;
    }
    page->used = 0;
    page->remaining = ZOT_MEM_PAGE_SIZE;
    page->pageId = static_cast<uint32_t>(m_pages.size());
    // The raw pointer is taken before the move below empties the unique_ptr.
    tagZOT_ZUNA_MEM_PAGE* current = page.get();
    try {
        m_pages.push_back(std::move(page));
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "Cannot alloc %" PRIu32 " bytes of memory", static_cast<uint32_t>(sizeof(m_pages[0])));
        return 0;
    }
    // Set only after the list owns the page, so a failed append leaves the previous page current
    // and usable.
    m_current = current;
    return 1;
}

char* ZOT_MemPool1::AllocSlow(uint32_t length) {
    if (length > ZOT_MEM_PAGE_SIZE) {
        ZOT_REPORT(5, "ZOT_MemPool1: Unsupported buffer length - %" PRIu32, length);
        return nullptr;
    }
    if (!AddPage()) return nullptr;
    return Carve(m_current, length);
}

char* ZOT_MemPool1::AllocAlignedSlow(uint32_t length, uint32_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) || alignment > kMaxAlignment) {
        ZOT_REPORT(5, "ZOT_MemPool1::AllocAligned: Unsupported alignment - %" PRIu32, alignment);
        return nullptr;
    }
    if (length > ZOT_MEM_PAGE_SIZE) {
        ZOT_REPORT(5, "ZOT_MemPool1: Unsupported buffer length - %" PRIu32, length);
        return nullptr;
    }
    // A new page starts on an aligned address, so the whole length always fits there.
    if (!AddPage()) return nullptr;
    return Carve(m_current, length);
}

void ZOT_MemPool1::FreePages() {
    m_pages.clear();
    m_current = nullptr;
    m_allocatedLength = 0;
}
