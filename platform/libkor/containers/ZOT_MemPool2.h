// ZOT_MemPool2: paged pool of small variable-length buffers that takes single buffers back for reuse.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libkor/containers/ZOT_MemPool.h"

#include <cstdint>

inline constexpr uint32_t ZOT_MEM_POOL2_PAGE_SIZE = 16384;
// Bytes in front of every buffer: the requested length (u32) and the buffer's state word (u32).
inline constexpr uint32_t ZOT_MEM_POOL2_HEADER = 8;
// Largest buffer: one page less its header (lengths are rounded up to 8, so buffers stay 8-aligned).
inline constexpr uint32_t ZOT_MEM_POOL2_MAX_LENGTH = ZOT_MEM_POOL2_PAGE_SIZE - ZOT_MEM_POOL2_HEADER;
// Size classes of the released-buffer table.
inline constexpr uint32_t ZOT_MEM_POOL2_CLASSES = 256;
// Released buffers per released page.
inline constexpr uint32_t ZOT_MEM_POOL2_SLOTS = 256;

// One page that fresh buffers are carved from.
struct tagZOT_ZUNA_MEMPOOL2_PAGE {
    alignas(8) char data[ZOT_MEM_POOL2_PAGE_SIZE];
    uint32_t pageId;    // id of the page's item in the page list
    uint32_t used;      // offset of the first free data byte
    uint32_t remaining; // free data bytes
};

// Up to 256 released buffers of one size class.
struct tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE {
    char* buffers[ZOT_MEM_POOL2_SLOTS]; // null: empty slot
    uint32_t count;                     // slots in use
    uint32_t pageId;                    // id of its item in the class's list
};

// Every buffer starts 8 bytes after an 8-aligned header, so records with 64-bit members can live in
// it. A released buffer is filed under its size class ((rounded length / granularity) mod 256) and
// serves a later request of the same class whose length is not above the buffer's stored length;
// other classes are never searched. Page memory goes back to the system only when the pool is
// cleared or destroyed. Releasing a buffer twice, or a pointer whose header is not a live buffer's,
// is refused and logged. No lock: one thread at a time. Not copied.
class ZOT_MemPool2 final : public ZOT_MemPool {
public:
    ZOT_MemPool2() = default;
    ~ZOT_MemPool2() override;

    void Destroy() override { delete this; }

    // Drops everything held; granularity 8.
    int Init() override { return Init(8); }
    // Drops everything held and sets the width of one size class (0 is taken as 8).
    int Init(uint32_t granularity);
    // Frees every page and released-buffer list. 1.
    int ClearAll() override;
    // ClearAll and ready again. 1.
    int Reset() override;

    // A buffer of at least length bytes, 8-aligned, or null (logged) for a length above 16376.
    char* AllocBuffer(uint32_t length) override;
    // Files a buffer of this pool for reuse: 1, or 0 (logged) for a null pointer, a buffer that is
    // not live or when memory runs out.
    int ReleaseBuffer(void* buffer) override;
    // Sum of the stored lengths of the buffers handed out now (headers not counted).
    [[nodiscard]] uint64_t GetAllocatedLength() const override { return m_allocatedLength; }

    // A released buffer of the length's size class whose stored length is at least length: 1 and
    // *buffer, else 0.
    int GetReleasedBuffer(uint32_t length, char** buffer);
    // A fresh current page: 1, or 0 (logged) when memory runs out.
    int AddPage();
    // The first released page of list with a free slot, appending one when none has: 1 or 0.
    int GetReleasedPage(ZOT_List<tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE*>* list,
                        tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE** page);
    // Appends an empty released page to list: 1 or 0 (logged).
    int AddReleasedPage(ZOT_List<tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE*>* list,
                        tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE** page);
    // Size classes that hold released buffers, and released pages in all. 1.
    int GetReleasedCounts(uint32_t* classes, uint32_t* pages) const;

    [[nodiscard]] uint32_t GetPageCount() const { return m_pages.Count(); }
    [[nodiscard]] uint32_t GetAllocCount() const { return m_allocCount; }
    [[nodiscard]] uint32_t GetReuseCount() const { return m_reuseCount; }
    [[nodiscard]] uint32_t GetGranularity() const { return m_granularity; }
    // The size class of a length.
    [[nodiscard]] uint32_t GetSizeClass(uint32_t length) const;

private:
    void FreeAll();

    ZOT_List<tagZOT_ZUNA_MEMPOOL2_RELEASED_PAGE*>* m_released[ZOT_MEM_POOL2_CLASSES] = {};
    ZOT_List<tagZOT_ZUNA_MEMPOOL2_PAGE*> m_pages;
    tagZOT_ZUNA_MEMPOOL2_PAGE* m_current = nullptr;
    uint32_t m_granularity = 8;
    uint32_t m_allocCount = 0;
    uint32_t m_reuseCount = 0;
    uint64_t m_allocatedLength = 0;
};
