// ZOT_FilePoolEx: interface of a pool of file records (the file lists of classification results).
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

// A file item is an opaque handle of the implementing pool (for example a list item that carries the
// file's record). Whether operations lock is up to the implementation.
class ZOT_FilePoolEx : public ZOT_Object {
public:
    ZOT_FilePoolEx() = default;
    ~ZOT_FilePoolEx() override = default;
    ZOT_FilePoolEx(const ZOT_FilePoolEx&) = delete;
    ZOT_FilePoolEx& operator=(const ZOT_FilePoolEx&) = delete;

    // Prepares an empty pool; nonzero when ready.
    virtual int Init() = 0;
    // Drops every file item; nonzero.
    virtual int ClearAll() = 0;
    // Adds a copy of the file record; 1 and the new item through outItem (when not null), 0 on failure.
    virtual int AddFile(const void* fileRecord, void** outItem) = 0;
    // Number of file items held.
    [[nodiscard]] virtual uint32_t GetFileCount() const = 0;
    // First item, or null when the pool is empty.
    [[nodiscard]] virtual void* GetFirstFile() const = 0;
    // The item after the given one, or null at the end.
    [[nodiscard]] virtual void* GetNextFile(void* item) const = 0;
    // Takes the item out of the pool and frees it; 1, or 0 when it is not in the pool.
    virtual int RemoveFile(void* item) = 0;
    // The file record of an item.
    [[nodiscard]] virtual const void* GetFileRecord(void* item) const = 0;
    // Bytes the pool holds for its items.
    [[nodiscard]] virtual uint64_t GetAllocatedLength() const = 0;
};
