/*
 * Serves buffers from two sources: first a released buffer of the same size class, then the free
 * end of the current page. An 8-byte header in front of each buffer keeps its first requested
 * length and its state; ReleaseBuffer reads them to choose the class and to refuse a second
 * release. Released buffers are filed by pointer in released pages, one list per class, while
 * their bytes stay in the data pages. The lists do not own the pages they hold, so FreeAll deletes
 * those itself.
 */
#include "libkor/containers/ZOT_MemPool2.h"

#include "libkor/log/ZOT_Report.h"

#include <cinttypes>
#include <cstring>
#include <new>

namespace {

// State words of a buffer header: a buffer handed out, and one filed for reuse.
constexpr uint32_t kMemPool2Live = 0x4C495645;
constexpr uint32_t kMemPool2Released = 0x52454C53;

struct MemPool2Header {
    uint32_t length; // requested length, never rewritten
    uint32_t state;  // kMemPool2Live or kMemPool2Released
};
static_assert(sizeof(MemPool2Header) == ZOT_MEM_POOL2_HEADER, "the header is 8 bytes");

// Steps back from the caller's pointer to the header. The pointer must be one that AllocBuffer
// returned, because the bytes in front of it are read as they are.
MemPool2Header* MemPool2HeaderOf(void* buffer) {
    return reinterpret_cast<MemPool2Header*>(static_cast<char*>(buffer) - ZOT_MEM_POOL2_HEADER);
}

// Rounds up to a multiple of 8, so the next header stays 8-aligned: 13 becomes 20 and then 16,
// while 16 stays 16.
uint32_t MemPool2Round(uint32_t length) {
    return (length + 7u) & ~7u;
}

} // namespace

ZOT_MemPool2::~ZOT_MemPool2() {
    FreeAll();
}

void ZOT_MemPool2::FreeAll() {
    for (auto*& list : m_released) {
        if (!list) continue;
        // The list frees its items but not the values, so each released page is deleted before its
        // list. The buffers it points to are part of the data pages and are not freed here.
        for (auto* item = list->GetHead(); item; item = item->GetNext())
            delete item->GetData();
        delete list;
        list = nullptr;
    }
    for (auto* item = m_pages.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    m_pages.Clear();
    m_current = nullptr;
    m_allocCount = 0;
    m_reuseCount = 0;
    m_allocatedLength = 0;
}

int ZOT_MemPool2::Init(uint32_t granularity) {
    FreeAll();
    // A zero would make GetSizeClass divide by zero.
    m_granularity = granularity ? granularity : 8;
    m_ready.Set();
    return 1;
}

int ZOT_MemPool2::ClearAll() {
    FreeAll();
    return 1;
}

int ZOT_MemPool2::Reset() {
    FreeAll();
    m_ready.Set();
    return 1;
}

uint32_t ZOT_MemPool2::GetSizeClass(uint32_t length) const {
    // Classes by the rounded length: every buffer of a class has the same capacity when the
    // granularity is a multiple of 8.
    uint64_t rounded = (static_cast<uint64_t>(length) + 7u) & ~uint64_t{7};
    // With granularity 8, length 20 rounds to 24 and gives class 3. The classes wrap: length 2048
    // gives 256 mod 256, which is class 0, the same as length 0. Lookups therefore compare lengths
    // as well.
    return static_cast<uint32_t>((rounded / m_granularity) % ZOT_MEM_POOL2_CLASSES);
}

char* ZOT_MemPool2::AllocBuffer(uint32_t length) {
    if (length > ZOT_MEM_POOL2_MAX_LENGTH) {
        ZOT_REPORT(5, "ZOT_MemPool2: Unsupported buffer length - %" PRIu32, length);
        return nullptr;
    }
    char* buffer = nullptr;
    if (GetReleasedBuffer(length, &buffer)) {
        MemPool2Header* header = MemPool2HeaderOf(buffer);
        header->state = kMemPool2Live;
        ++m_reuseCount;
        // Counts the stored length, not the requested one: a 24-byte buffer reused for 20 bytes
        // adds 24. Its later release subtracts the same 24, so the sum stays balanced.
        m_allocatedLength += header->length;
        return buffer;
    }
    // Cannot exceed a page: the largest length, 16376, is already a multiple of 8, and with the
    // header it makes exactly 16384.
    const uint32_t total = ZOT_MEM_POOL2_HEADER + MemPool2Round(length);
    // When the current page is too short, its free end is left unused, since only the newest page
    // is carved from.
    if ((!m_current || m_current->remaining < total) && !AddPage()) return nullptr;
    auto* header = reinterpret_cast<MemPool2Header*>(m_current->data + m_current->used);
    header->length = length;
    header->state = kMemPool2Live;
    buffer = m_current->data + m_current->used + ZOT_MEM_POOL2_HEADER;
    m_allocatedLength += length;
    m_current->used += total;
    m_current->remaining -= total;
    ++m_allocCount;
    return buffer;
}

int ZOT_MemPool2::AddPage() {
    auto* page = new (std::nothrow) tagZOT_ZUNA_MEMPOOL2_PAGE;
    if (!page) {
        ZOT_REPORT(5, "Cannot alloc %" PRIu32 " bytes of memory",
                   static_cast<uint32_t>(sizeof(tagZOT_ZUNA_MEMPOOL2_PAGE)));
        return 0;
    }
    page->used = 0;
    page->remaining = ZOT_MEM_POOL2_PAGE_SIZE;
    // The list fills in the id of the new item, which then becomes the page's id.
    uint32_t id = ZOT_NO_ID;
    if (!m_pages.AddItemToTail(page, &id)) {
        delete page;
        ZOT_REPORT(5, "Cannot alloc %" PRIu32 " bytes of memory", static_cast<uint32_t>(sizeof(void*) * 4));
        return 0;
    }
    page->pageId = id;
    m_current = page;
    return 1;
}

// Takes the first buffer that is long enough, not the best fit. The state word is left at
// released; AllocBuffer sets it to live again.
int ZOT_MemPool2::GetReleasedBuffer(uint32_t length, char** buffer) {
    const uint32_t c = GetSizeClass(length);
    auto* list = m_released[c];
    if (!list) return 0;
    for (auto* item = list->GetHead(); item; item = item->GetNext()) {
        tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE* page = item->GetData();
        for (uint32_t slot = 0; slot < ZOT_MEM_POOL2_SLOTS; ++slot) {
            char* candidate = page->buffers[slot];
            if (!candidate || MemPool2HeaderOf(candidate)->length < length) continue;
            page->buffers[slot] = nullptr;
            --page->count;
            // The page's id is read for DeleteItem before the page is deleted, and the list goes
            // when its last page does. The item is not used after that, because the function
            // returns.
            if (page->count == 0) {
                // An empty released page is freed at once, so scans never visit one.
                list->DeleteItem(page->pageId);
                delete page;
                if (list->Count() == 0) {
                    delete list;
                    m_released[c] = nullptr;
                }
            }
            if (buffer) *buffer = candidate;
            return 1;
        }
    }
    return 0;
}

int ZOT_MemPool2::AddReleasedPage(ZOT_List<tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE*>* list,
                                  tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE** page) {
    if (!list) return 0;
    auto* fresh = new (std::nothrow) tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE();
    if (!fresh) {
        ZOT_REPORT(5, "Cannot alloc released buffer page (%" PRIu32 ")",
                   static_cast<uint32_t>(sizeof(tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE)));
        return 0;
    }
    uint32_t id = ZOT_NO_ID;
    if (!list->AddItemToTail(fresh, &id)) {
        delete fresh;
        ZOT_REPORT(5, "Cannot alloc released buffer page (%" PRIu32 ")",
                   static_cast<uint32_t>(sizeof(tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE)));
        return 0;
    }
    // GetReleasedBuffer removes the page from the list by this id, so it must match the list item.
    fresh->pageId = id;
    if (page) *page = fresh;
    return 1;
}

int ZOT_MemPool2::GetReleasedPage(ZOT_List<tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE*>* list,
                                  tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE** page) {
    if (!list) return 0;
    for (auto* item = list->GetHead(); item; item = item->GetNext()) {
        // Pages with a gap are filled before a new one is added, so the lists grow only when all
        // their slots are taken.
        if (item->GetData()->count < ZOT_MEM_POOL2_SLOTS) {
            if (page) *page = item->GetData();
            return 1;
        }
    }
    return AddReleasedPage(list, page);
}

int ZOT_MemPool2::ReleaseBuffer(void* buffer) {
    if (!buffer) return 0;
    MemPool2Header* header = MemPool2HeaderOf(buffer);
    if (header->state != kMemPool2Live) {
        ZOT_REPORT(5, "ZOT_MemPool2::ReleaseBuffer: buffer is not in use.");
        return 0;
    }
    // The class comes from the stored length, which reuse never changes, so a buffer returns to
    // the same class each time.
    const uint32_t c = GetSizeClass(header->length);
    if (!m_released[c]) {
        m_released[c] = new (std::nothrow) ZOT_List<tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE*>();
        if (!m_released[c]) {
            ZOT_REPORT(5, "Cannot alloc released buffer list (%" PRIu32 ")", c);
            return 0;
        }
    }
    tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE* page = nullptr;
    if (!GetReleasedPage(m_released[c], &page)) {
        // A list created just above that got no page is removed again, so that each list in the
        // table holds at least one page.
        if (m_released[c]->Count() == 0) {
            delete m_released[c];
            m_released[c] = nullptr;
        }
        return 0;
    }
    for (uint32_t slot = 0; slot < ZOT_MEM_POOL2_SLOTS; ++slot) {
        if (page->buffers[slot]) continue;
        page->buffers[slot] = static_cast<char*>(buffer);
        ++page->count;
        // The state changes only once the buffer is filed, so a release that fails for lack of
        // memory leaves it live and the call can be repeated.
        header->state = kMemPool2Released;
        m_allocatedLength -= header->length;
        return 1;
    }
    // Reached only if a page's count is below 256 although all its slots are filled.
    ZOT_REPORT(5, "ZOT_MemPool2::ReleaseBuffer: internal error.");
    return 0;
}

int ZOT_MemPool2::GetReleasedCounts(uint32_t* classes, uint32_t* pages) const {
    uint32_t classCount = 0, pageCount = 0;
    for (const auto* list : m_released) {
        if (!list) continue;
        ++classCount;
        pageCount += list->Count();
    }
    if (classes) *classes = classCount;
    if (pages) *pages = pageCount;
    return 1;
}
