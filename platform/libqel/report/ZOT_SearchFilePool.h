// ZOT_SearchFilePool: the result records of a report and their texts, in a few large memory chunks.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_ChunkArena.h"
#include "libkor/containers/ZOT_MemPool1.h"
#include "libqel/report/ZOT_FileFindResult.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Records are fixed-size and live in blocks of RECORDS_PER_BLOCK (32 KB), cut from the record arena; a
// table of block addresses makes GetResult O(1). Names and rule texts are copied into the text
// pool (no terminator is assumed inside a name: any byte but NUL). Nothing is allocated per result
// beyond its share of a chunk: a record costs 80 bytes plus its name and terminator.
//
// Ownership: the pool owns its records and texts; pointers handed out (records, texts) stay valid and
// at their address until ClearAll, SetContent or destruction (Reorder moves records, not texts).
// Thread-safety: one writer; GetResultCount may be read by other threads while it writes (it is
// published after the record is complete), everything else needs the writer to be idle.
class ZOT_SearchFilePool : public ZOT_Object {
public:
    static constexpr uint32_t RECORDS_PER_BLOCK =
        static_cast<uint32_t>(ZOT_MEM_PAGE_SIZE / sizeof(tagZOT_FILE_FIND_RESULT));
    static constexpr uint32_t MAX_RESULTS = 0xFFFFFFFE;
    static constexpr uint32_t MAX_TEXT_LENGTH = ZOT_MEM_PAGE_SIZE - 1;

    ZOT_SearchFilePool();
    ~ZOT_SearchFilePool() override;
    ZOT_SearchFilePool(const ZOT_SearchFilePool&) = delete;
    ZOT_SearchFilePool& operator=(const ZOT_SearchFilePool&) = delete;

    // Number of records, deleted ones included.
    [[nodiscard]] uint32_t GetResultCount() const { return m_count.load(std::memory_order_acquire); }

    // The pool's own record at index (writable: state and filter mark are changed in place): 1 and
    // *result, or 0 when index >= GetResultCount().
    int GetResult(uint32_t index, tagZOT_FILE_FIND_RESULT** result) const;
    // The same, null when out of range.
    [[nodiscard]] tagZOT_FILE_FIND_RESULT* GetRecord(uint32_t index) const {
        return index < m_count.load(std::memory_order_acquire)
                   ? &m_blocks[index / RECORDS_PER_BLOCK][index % RECORDS_PER_BLOCK]
                   : nullptr;
    }

    // Appends a copy of source with its texts copied into the pool (source.fileName must not be null or
    // empty; rule texts may be). nameLength is the name's length (0xFFFFFFFF: up to its NUL). Returns the new
    // record (and *index, optional) or null: no name, a text above MAX_TEXT_LENGTH, the pool full, or
    // memory exhausted (logged); the pool is then unchanged apart from texts already copied.
    tagZOT_FILE_FIND_RESULT* AddResult(const tagZOT_FILE_FIND_RESULT& source,
                                       uint32_t nameLength = 0xFFFFFFFF, uint32_t* index = nullptr);

    // The same with the length of every text given (texts need no terminator; a null rule text ignores
    // its length). Used by loaders that read texts from a packed buffer.
    tagZOT_FILE_FIND_RESULT* AddResult(const tagZOT_FILE_FIND_RESULT& source, uint32_t nameLength,
                                       uint32_t ruleNameLength, uint32_t ruleDataLength, uint32_t* index);

    // Copies length bytes of text and a terminator into the text pool; null when too long or out of memory.
    const char* AddText(const char* text, uint32_t length);

    // Puts the records in a new order: order[i] is the current index of the record that goes to index i.
    // 0 (nothing changed) when order is not a permutation of 0 .. GetResultCount() - 1.
    int Reorder(const std::vector<uint32_t>& order);

    // Forgets every record and text and returns the pages.
    void ClearAll();
    // Makes this pool an independent copy of other (records in order, texts copied). 0 on memory failure
    // (the pool is then empty).
    int SetContent(const ZOT_SearchFilePool& other);

    // Bytes held: record and text chunks and the block table.
    [[nodiscard]] uint64_t GetAllocatedBytes() const;
    // Bytes of text handed out (names and rule texts with their terminators).
    [[nodiscard]] uint64_t GetTextBytes() const { return m_texts.GetUsedBytes(); }

private:
    tagZOT_FILE_FIND_RESULT* NewRecord();

    ZOT_ChunkArena m_records; // blocks of records
    ZOT_ChunkArena m_texts;   // names and rule texts, byte-packed
    std::vector<tagZOT_FILE_FIND_RESULT*> m_blocks;
    std::atomic<uint32_t> m_count{0};
};
