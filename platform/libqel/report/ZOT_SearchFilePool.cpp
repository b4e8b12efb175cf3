/*
 * Keeps result records in fixed-size blocks and their texts in a separate arena, so a record is
 * found by index and texts stay put when records move. AddResult gets a slot from NewRecord,
 * copies the texts with AddText, fills the slot and raises the count last; until then the slot
 * does not count as used, and a failed call leaves it for the next one. SetContent rebuilds the
 * pool from another by adding its records in order.
 */
#include "libqel/report/ZOT_SearchFilePool.h"

#include "libkor/log/ZOT_Report.h"

#include <cinttypes>
#include <cstring>
#include <new>

// The size also sets the block layout: a 32 KB block takes 409 records of 80 bytes and leaves 48
// bytes unused.
static_assert(sizeof(tagZOT_FILE_FIND_RESULT) == 80, "result records are meant to stay 80 bytes");

namespace {

// Length of a terminated text, capped one past the longest text the pool takes (so it is refused).
uint32_t TextLength(const char* text) {
    return static_cast<uint32_t>(strnlen(text, static_cast<size_t>(ZOT_SearchFilePool::MAX_TEXT_LENGTH) + 1));
}

} // namespace

ZOT_SearchFilePool::ZOT_SearchFilePool() = default;

ZOT_SearchFilePool::~ZOT_SearchFilePool() = default;

int ZOT_SearchFilePool::GetResult(uint32_t index, tagZOT_FILE_FIND_RESULT** result) const {
    tagZOT_FILE_FIND_RESULT* record = GetRecord(index);
    if (!record) return 0;
    if (result) *result = record;
    return 1;
}

const char* ZOT_SearchFilePool::AddText(const char* text, uint32_t length) {
    if (!text || length > MAX_TEXT_LENGTH) return nullptr;
    // The extra byte is the terminator; a text of MAX_TEXT_LENGTH therefore fills exactly one
    // page.
    char* copy = m_texts.Alloc(length + 1);
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

tagZOT_FILE_FIND_RESULT* ZOT_SearchFilePool::NewRecord() {
    const uint32_t count = m_count.load(std::memory_order_relaxed);
    if (count >= MAX_RESULTS) {
        ZOT_REPORT(5, "ZOT_SearchFilePool::AddResult: the pool is full - %" PRIu32, count);
        return nullptr;
    }
    const uint32_t slot = count % RECORDS_PER_BLOCK;
    // The block may exist already, when an earlier call at this count got it and then failed on
    // the texts. Adding another would put later records in the wrong block: at count 818 a new
    // block is due only if the table holds 2.
    if (slot == 0 && count / RECORDS_PER_BLOCK == m_blocks.size()) {
        auto* block = reinterpret_cast<tagZOT_FILE_FIND_RESULT*>(m_records.Alloc(
            RECORDS_PER_BLOCK * sizeof(tagZOT_FILE_FIND_RESULT), alignof(tagZOT_FILE_FIND_RESULT)));
        if (!block) {
            ZOT_REPORT(5, "ZOT_SearchFilePool::AddResult: out of memory for records - %" PRIu32, count);
            return nullptr;
        }
        try {
            m_blocks.push_back(block);
        } catch (const std::bad_alloc&) {
            ZOT_REPORT(5, "ZOT_SearchFilePool::AddResult: cannot grow the block table");
            return nullptr;
        }
    }
    return &m_blocks[count / RECORDS_PER_BLOCK][slot];
}

tagZOT_FILE_FIND_RESULT* ZOT_SearchFilePool::AddResult(const tagZOT_FILE_FIND_RESULT& source,
                                                       uint32_t nameLength, uint32_t* index) {
    if (!source.fileName) return nullptr;
    if (nameLength == 0xFFFFFFFF) nameLength = TextLength(source.fileName);
    return AddResult(source, nameLength, source.ruleName ? TextLength(source.ruleName) : 0,
                     source.ruleData ? TextLength(source.ruleData) : 0, index);
}

tagZOT_FILE_FIND_RESULT* ZOT_SearchFilePool::AddResult(const tagZOT_FILE_FIND_RESULT& source,
                                                       uint32_t nameLength, uint32_t ruleNameLength,
                                                       uint32_t ruleDataLength, uint32_t* index) {
    // Every result has a name: an empty one could not be told from a missing one.
    if (!source.fileName || nameLength == 0) return nullptr;
    tagZOT_FILE_FIND_RESULT* record = NewRecord();
    if (!record) return nullptr;
    const char* name = AddText(source.fileName, nameLength);
    const char* ruleName = source.ruleName ? AddText(source.ruleName, ruleNameLength) : nullptr;
    const char* ruleData = source.ruleData ? AddText(source.ruleData, ruleDataLength) : nullptr;
    // A null rule text is legal, so a null copy is a failure only where the source had a text.
    if (!name || (source.ruleName && !ruleName) || (source.ruleData && !ruleData)) {
        ZOT_REPORT(5, "ZOT_SearchFilePool::AddResult: cannot store the texts of a result");
        return nullptr;
    }
    *record = source;
    // The assignment brought the caller's text pointers along; they must be replaced before the
    // record is published.
    record->fileName = name;
    record->ruleName = ruleName;
    record->ruleData = ruleData;
    const uint32_t count = m_count.load(std::memory_order_relaxed);
    if (index) *index = count;
    m_count.store(count + 1, std::memory_order_release);
    return record;
}

int ZOT_SearchFilePool::Reorder(const std::vector<uint32_t>& order) {
    const uint32_t count = GetResultCount();
    if (order.size() != count) return 0;
    std::vector<bool> done;
    try {
        done.assign(count, false);
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "ZOT_SearchFilePool::Reorder: cannot order %" PRIu32 " records", count);
        return 0;
    }
    // The right size, no index out of range and no repeat together prove a permutation. This is
    // checked before a record moves, so a refusal changes nothing.
    for (uint32_t old : order) {
        if (old >= count || done[old]) return 0;
        done[old] = true;
    }
    // Follows each cycle of the permutation: every record moves once, through one spare record.
    done.assign(count, false);
    for (uint32_t start = 0; start < count; ++start) {
        if (done[start]) continue;
        // Order {2,0,1} over A, B, C: A is set aside, slot 0 takes C, slot 2 takes B and slot 1
        // takes the spare, giving C, A, B.
        const tagZOT_FILE_FIND_RESULT spare = *GetRecord(start);
        uint32_t to = start;
        for (;;) {
            done[to] = true;
            const uint32_t from = order[to];
            if (from == start) {
                *GetRecord(to) = spare;
                break;
            }
            *GetRecord(to) = *GetRecord(from);
            to = from;
        }
    }
    return 1;
}

void ZOT_SearchFilePool::ClearAll() {
    // The count drops first, so GetRecord answers null before the block table goes.
    m_count.store(0, std::memory_order_release);
    std::vector<tagZOT_FILE_FIND_RESULT*>().swap(m_blocks);
    m_records.ClearAll();
    m_texts.ClearAll();
}

int ZOT_SearchFilePool::SetContent(const ZOT_SearchFilePool& other) {
    // Without this test ClearAll would empty the source as well.
    if (&other == this) return 1;
    ClearAll();
    const uint32_t count = other.GetResultCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (!AddResult(*other.GetRecord(i))) {
            ZOT_REPORT(5, "ZOT_SearchFilePool::SetContent: cannot copy the results");
            ClearAll();
            return 0;
        }
    }
    return 1;
}

uint64_t ZOT_SearchFilePool::GetAllocatedBytes() const {
    return m_records.GetReservedBytes() + m_texts.GetReservedBytes() +
           m_blocks.capacity() * sizeof(tagZOT_FILE_FIND_RESULT*);
}
