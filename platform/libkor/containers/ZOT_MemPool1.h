// ZOT_MemPool1: bump-pointer pool of 32 KB pages for many small buffers that live and die together.
#pragma once

#include "libkor/containers/ZOT_MemPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint32_t ZOT_MEM_PAGE_SIZE = 0x8000;

// One heap block per page; buffers are cut from data front to back.
struct tagZOT_ZUNA_MEM_PAGE {
    char data[ZOT_MEM_PAGE_SIZE];
    uint32_t pageId;    // place of the page in the pool's page list
    uint32_t used;      // bytes handed out from the start of data
    uint32_t remaining; // bytes still free after used
};

// Allocation costs a comparison and a few additions; a heap block is taken only once per page, and
// every page is freed in one sweep. No lock: one thread at a time. Not copied.
class ZOT_MemPool1 final : public ZOT_MemPool {
public:
    ZOT_MemPool1() = default;
    ~ZOT_MemPool1() override;

    int Init() override;
    int ClearAll() override;
    int Reset() override;

    // Length bytes starting right after the previous buffer (byte-packed: for texts and byte data).
    // Null, with a level-5 message, when the length is above 32768 or memory runs out; the pool stays
    // usable. A buffer that does not fit in the current page starts a new one; the rest of the old
    // page stays unused. A length of 0 gives the current position and changes nothing.
    char* AllocBuffer(uint32_t length) override {
        tagZOT_ZUNA_MEM_PAGE* page = m_current;
        if (length > ZOT_MEM_PAGE_SIZE || !page || page->remaining < length) return AllocSlow(length);
        return Carve(page, length);
    }

    // Length bytes at an address that is a multiple of alignment (a power of two up to 16), for
    // records with 64-bit or pointer members. The padding is skipped, not counted as allocated. Null
    // for a length above 32768, a bad alignment or when memory runs out.
    char* AllocAligned(uint32_t length, uint32_t alignment = 8) {
        tagZOT_ZUNA_MEM_PAGE* page = m_current;
        if (page && length <= ZOT_MEM_PAGE_SIZE && alignment - 1 < kMaxAlignment &&
            !(alignment & (alignment - 1))) {
            uint32_t pad = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(page->data + page->used)) &
                           (alignment - 1);
            if (page->remaining >= length && page->remaining - length >= pad) {
                page->used += pad;
                page->remaining -= pad;
                return Carve(page, length);
            }
        }
        return AllocAlignedSlow(length, alignment);
    }

    // A record of type T (uninitialised storage of its size and alignment), or null.
    template <class T> T* AllocRecord() {
        static_assert(alignof(T) <= kMaxAlignment, "record alignment beyond the pool's pages");
        return reinterpret_cast<T*>(AllocAligned(sizeof(T), alignof(T)));
    }

    // Buffers are never taken back one by one: always 0, nothing changes.
    int ReleaseBuffer(void* buffer) override;
    [[nodiscard]] uint64_t GetAllocatedLength() const override { return m_allocatedLength; }

    // Appends a fresh page and makes it current: 1, or 0 (level-5 message) when memory runs out.
    int AddPage();

    [[nodiscard]] uint32_t GetPageCount() const { return static_cast<uint32_t>(m_pages.size()); }

    // Largest alignment AllocAligned serves: what operator new guarantees for a page.
    static constexpr uint32_t kMaxAlignment = 16;

private:
    char* Carve(tagZOT_ZUNA_MEM_PAGE* page, uint32_t length) {
        char* buffer = page->data + page->used;
        page->used += length;
        page->remaining -= length;
        m_allocatedLength += length;
        return buffer;
    }
    char* AllocSlow(uint32_t length);
    char* AllocAlignedSlow(uint32_t length, uint32_t alignment);
    void FreePages();

    std::vector<std::unique_ptr<tagZOT_ZUNA_MEM_PAGE>> m_pages; // every page, oldest first
    tagZOT_ZUNA_MEM_PAGE* m_current = nullptr;
    uint64_t m_allocatedLength = 0;
};
