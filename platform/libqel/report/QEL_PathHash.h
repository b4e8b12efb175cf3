// QEL_PathHash: a report's directory dictionary; every path stored once under a 32-bit id.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <memory>
#include <vector>

// Ids come in order from the next id (GetPathId) or are given by the caller (AddPath, when a
// stored report is read back); AddPath raises the next id past every id it stores, so the two
// never collide. Lookups by path and by id cost O(1) on average: a private open-addressing index
// over both keys replaces bucket walks. Path texts live in the dictionary's own arena and stay at
// their address until Clear or destruction. Comparison is exact (byte for byte, case-sensitive).
// Not thread-safe: the owner serialises access.
class QEL_PathHash : public ZOT_Object {
public:
    static constexpr uint32_t NO_ID = 0xFFFFFFFF;

    QEL_PathHash();
    ~QEL_PathHash() override;
    QEL_PathHash(const QEL_PathHash&) = delete;
    QEL_PathHash& operator=(const QEL_PathHash&) = delete;

    // The id of the path; a path not stored yet is added under the next id. A null path receives a
    // fresh id and stores nothing (GetPath of that id is null). 0xFFFFFFFF when no id is left or
    // memory runs out (logged).
    uint32_t GetPathId(const char* path);
    // The same for a path of known length (it may hold any byte but NUL).
    uint32_t GetPathId(const char* path, uint32_t length);

    // The id of a stored path, or 0xFFFFFFFF; never adds.
    [[nodiscard]] uint32_t FindPathId(const char* path) const;

    // Stores the path under the caller's id. Refused (0, logged, nothing stored): a null path, the id
    // 0xFFFFFFFF and an id already stored. The same path may be stored under two ids; GetPathId then
    // answers the first. On success the next id becomes at least id + 1.
    int AddPath(uint32_t id, const char* path);

    // The path stored under the id, or null.
    [[nodiscard]] const char* GetPath(uint32_t id) const;

    // Number of stored paths (each AddPath or new path counts once).
    [[nodiscard]] uint32_t GetPathCount() const { return m_entryCount; }

    // The id that the next new path receives.
    [[nodiscard]] uint32_t GetNextId() const { return m_nextId; }

    // Raises the next id to at least id (never lowers it, so handed-out ids are not repeated).
    void RaiseNextId(uint32_t id) {
        if (id > m_nextId) m_nextId = id;
    }

    // The stored path at a position in storing order and its id; null when pos >= GetPathCount().
    const char* GetPathByPos(uint32_t pos, uint32_t* id) const;

    // Forgets every path; the next id returns to 0.
    void Clear();

    // Makes this dictionary an independent copy of another (ids, paths, storing order, next id).
    int SetContent(const QEL_PathHash& other);

private:
    struct Entry {
        const char* path;
        uint32_t length;
        uint32_t id;
    };
    // Slot of the path index: the path's hash and entry index + 1 (0: empty slot).
    struct PathSlot {
        uint32_t hash;
        uint32_t entry;
    };
    // Slot of the id index: the id and entry index + 1 (0: empty slot).
    struct IdSlot {
        uint32_t id;
        uint32_t entry;
    };
    struct FreeBlock {
        void operator()(void* block) const;
    };
    template <class T> using Block = std::unique_ptr<T[], FreeBlock>;

    static constexpr uint32_t CHUNK_BITS = 12; // entries per chunk: 4096

    int Store(uint32_t id, const char* path, uint32_t length, uint32_t hash, bool indexPath);
    const char* CopyText(const char* text, uint32_t length);
    const Entry& EntryAt(uint32_t entry) const {
        return m_chunks[entry >> CHUNK_BITS][entry & ((1u << CHUNK_BITS) - 1)];
    }
    uint32_t FindEntry(const char* path, uint32_t length, uint32_t hash) const;
    uint32_t FindIdEntry(uint32_t id) const;
    void GrowPaths(size_t slots);
    void GrowIds(size_t slots);
    void InsertPathSlot(uint32_t hash, uint32_t entry);
    void InsertIdSlot(uint32_t id, uint32_t entry);

    // Entries in storing order, in fixed chunks so that growing never moves them.
    std::vector<Block<Entry>> m_chunks;
    uint32_t m_entryCount = 0;
    Block<PathSlot> m_pathSlots; // power-of-two size, linear probing
    size_t m_pathSlotCount = 0;
    size_t m_pathUsed = 0; // occupied path slots (a path stored twice counts once)
    Block<IdSlot> m_idSlots;
    size_t m_idSlotCount = 0;
    std::vector<Block<char>> m_blocks; // text arena, blocks growing to 2 MB
    char* m_blockPos = nullptr;
    size_t m_blockLeft = 0;
    size_t m_nextBlockSize = 4096;
    uint32_t m_nextId = 0;
};
