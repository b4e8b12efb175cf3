/*
 * Keeps paths in an append-only list of entries and finds them through two open-addressing
 * indexes, one over the path text and one over the id. GetPathId, AddPath and SetContent all add
 * through Store, which reserves memory, copies the text into the arena, appends the entry and then
 * links it into the indexes. Both indexes refer to entries by position plus one, so a zeroed slot
 * is an empty one. Entries are never removed singly, which lets a probe stop at the first empty
 * slot. Only Clear empties the structure.
 */
#include "libqel/report/QEL_PathHash.h"

#include "libkor/log/ZOT_Report.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <sys/mman.h>

namespace {

constexpr uint32_t NO_ENTRY = 0xFFFFFFFF;
constexpr size_t HUGE_BLOCK = 2 * 1024 * 1024;
constexpr size_t FIRST_SLOTS = 64;

// Folds the upper half into the lower, so that the low bits picking the slot depend on all 64 bits
// of the hash.
uint32_t HashPath(const char* path, uint32_t length) {
    uint64_t h = std::hash<std::string_view>{}(std::string_view(path, length));
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The upper half of the product is kept because its bits mix in the low bits of the id, which
// spreads consecutive ids over the slots.
uint32_t HashId(uint32_t id) {
    uint64_t h = static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 32);
}

// Keeps an index at most half full so probe runs stay short.
bool NeedsGrow(size_t used, size_t slots) {
    // With 64 slots, used 31 gives 64 > 64 and stays, used 32 gives 66 > 64 and grows. Zero slots
    // always grow, which creates the first index.
    return (used + 1) * 2 > slots;
}

// Large blocks are 2 MB aligned and asked for huge pages: a million-directory dictionary then
// costs a few hundred page faults instead of tens of thousands. Throws std::bad_alloc.
void* AllocBlock(size_t bytes) {
    void* block;
    if (bytes >= HUGE_BLOCK) {
        // aligned_alloc wants a multiple of the alignment, so 2 MB plus one byte becomes 4 MB. The
        // madvise result is ignored because it is only a hint.
        size_t rounded = (bytes + HUGE_BLOCK - 1) & ~(HUGE_BLOCK - 1);
        block = aligned_alloc(HUGE_BLOCK, rounded);
        if (block) madvise(block, rounded, MADV_HUGEPAGE);
    } else {
        block = malloc(bytes);
    }
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

void QEL_PathHash::FreeBlock::operator()(void* block) const {
    // free takes blocks from both malloc and aligned_alloc, so one deleter serves both branches of
    // AllocBlock.
    free(block);
}

QEL_PathHash::QEL_PathHash() = default;
QEL_PathHash::~QEL_PathHash() = default;

void QEL_PathHash::Clear() {
    // swap with empties so that the memory is returned, not only the sizes reset
    std::vector<Block<Entry>>().swap(m_chunks);
    m_entryCount = 0;
    m_pathSlots.reset();
    m_pathSlotCount = 0;
    m_pathUsed = 0;
    m_idSlots.reset();
    m_idSlotCount = 0;
    std::vector<Block<char>>().swap(m_blocks);
    m_blockPos = nullptr;
    m_blockLeft = 0;
    m_nextBlockSize = 4096;
    m_nextId = 0;
}

uint32_t QEL_PathHash::GetPathId(const char* path) {
    if (!path) {
        if (m_nextId == NO_ID) {
            ZOT_REPORT(5, "QEL_PathHash::GetPathId: no path id left");
            return NO_ID;
        }
        // The id is used up without an entry, leaving a gap. The last id handed out is 0xFFFFFFFE;
        // the counter then equals NO_ID and stays there.
        return m_nextId++;
    }
    size_t length = strlen(path);
    if (length >= NO_ID) {
        ZOT_REPORT(5, "QEL_PathHash::GetPathId: cannot add path to the hash");
        return NO_ID;
    }
    return GetPathId(path, static_cast<uint32_t>(length));
}

uint32_t QEL_PathHash::GetPathId(const char* path, uint32_t length) {
    if (!path) return GetPathId(nullptr);
    uint32_t hash = HashPath(path, length);
    uint32_t entry = FindEntry(path, length, hash);
    if (entry != NO_ENTRY) return EntryAt(entry).id;
    if (m_nextId == NO_ID) {
        ZOT_REPORT(5, "QEL_PathHash::GetPathId: no path id left");
        return NO_ID;
    }
    // No duplicate check is needed for the id, since the next id lies above every stored one.
    if (!Store(m_nextId, path, length, hash, true)) {
        ZOT_REPORT(5, "QEL_PathHash::GetPathId: cannot add path to the hash");
        return NO_ID;
    }
    // Advanced only after Store succeeded, so a failed call does not use up an id.
    return m_nextId++;
}

uint32_t QEL_PathHash::FindPathId(const char* path) const {
    if (!path) return NO_ID;
    size_t length = strlen(path);
    if (length >= NO_ID) return NO_ID;
    uint32_t len = static_cast<uint32_t>(length);
    uint32_t entry = FindEntry(path, len, HashPath(path, len));
    return entry == NO_ENTRY ? NO_ID : EntryAt(entry).id;
}

int QEL_PathHash::AddPath(uint32_t id, const char* path) {
    if (!path) {
        ZOT_REPORT(5, "QEL_PathHash::AddPath: cannot add path to the hash");
        return 0;
    }
    // 0xFFFFFFFF is "no id": storing it would also wrap the next id to 0.
    if (id == NO_ID) {
        ZOT_REPORT(5, "QEL_PathHash::AddPath: cannot add path ID to the hash - invalid id %" PRIu32, id);
        return 0;
    }
    // A second path under a taken id could never be found by its id.
    if (FindIdEntry(id) != NO_ENTRY) {
        ZOT_REPORT(5, "QEL_PathHash::AddPath: cannot add path ID to the hash - duplicate id %" PRIu32, id);
        return 0;
    }
    size_t length = strlen(path);
    if (length >= NO_ID) {
        ZOT_REPORT(5, "QEL_PathHash::AddPath: cannot add path to the hash");
        return 0;
    }
    uint32_t len = static_cast<uint32_t>(length);
    uint32_t hash = HashPath(path, len);
    // Only the first entry of a path goes into the path index; a later one under another id is
    // reachable by id and position.
    bool first = FindEntry(path, len, hash) == NO_ENTRY;
    if (!Store(id, path, len, hash, first)) {
        ZOT_REPORT(5, "QEL_PathHash::AddPath: cannot add path to the hash");
        return 0;
    }
    // Id 10 with next id 5 raises it to 11; id 3 after that changes nothing. Id 0xFFFFFFFE raises
    // it to NO_ID, after which GetPathId has none left.
    if (id >= m_nextId) m_nextId = id + 1;
    return 1;
}

const char* QEL_PathHash::GetPath(uint32_t id) const {
    uint32_t entry = FindIdEntry(id);
    return entry == NO_ENTRY ? nullptr : EntryAt(entry).path;
}

const char* QEL_PathHash::GetPathByPos(uint32_t pos, uint32_t* id) const {
    if (pos >= m_entryCount) return nullptr;
    const Entry& e = EntryAt(pos);
    if (id) *id = e.id;
    return e.path;
}

int QEL_PathHash::SetContent(const QEL_PathHash& other) {
    if (&other == this) return 1;
    Clear();
    // Copying in storing order makes the same entry the first of a repeated path, so both
    // dictionaries answer GetPathId alike.
    for (uint32_t i = 0; i < other.m_entryCount; ++i) {
        const Entry& e = other.EntryAt(i);
        uint32_t hash = HashPath(e.path, e.length);
        bool first = FindEntry(e.path, e.length, hash) == NO_ENTRY;
        if (!Store(e.id, e.path, e.length, hash, first)) {
            ZOT_REPORT(5, "QEL_PathHash::SetContent: cannot copy the path dictionary");
            Clear();
            return 0;
        }
    }
    // Copied separately, because ids given to null paths or skipped by RaiseNextId have no entry
    // to derive it from.
    m_nextId = other.m_nextId;
    return 1;
}

// Every allocation happens before anything is linked, so a failure leaves the dictionary as it was.
int QEL_PathHash::Store(uint32_t id, const char* path, uint32_t length, uint32_t hash, bool indexPath) {
    // Keeps the position below NO_ENTRY and lets position plus one fit into 32 bits.
    if (m_entryCount >= NO_ENTRY - 1) return 0;
    const char* text = nullptr;
    try {
        if (m_entryCount == m_chunks.size() << CHUNK_BITS) {
            // Reserving first means emplace_back cannot throw while the new block is still held
            // only by a raw pointer.
            m_chunks.reserve(m_chunks.size() + 1);
            m_chunks.emplace_back(static_cast<Entry*>(AllocBlock(sizeof(Entry) << CHUNK_BITS)));
        }
        if (indexPath && NeedsGrow(m_pathUsed, m_pathSlotCount))
            GrowPaths(m_pathSlotCount ? m_pathSlotCount * 2 : FIRST_SLOTS);
        if (NeedsGrow(m_entryCount, m_idSlotCount)) GrowIds(m_idSlotCount ? m_idSlotCount * 2 : FIRST_SLOTS);
        text = CopyText(path, length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    uint32_t entry = m_entryCount++;
    m_chunks[entry >> CHUNK_BITS][entry & ((1u << CHUNK_BITS) - 1)] = Entry{text, length, id};
    if (indexPath) {
        InsertPathSlot(hash, entry);
        ++m_pathUsed;
    }
    InsertIdSlot(id, entry);
    return 1;
}

// Texts are packed into blocks that double up to 2 MB, so a small dictionary stays small.
const char* QEL_PathHash::CopyText(const char* text, uint32_t length) {
    size_t need = static_cast<size_t>(length) + 1;
    if (need > m_blockLeft) {
        // A text larger than the next block size gets a block of exactly its own size. The unused
        // tail of the previous block is given up.
        size_t size = need > m_nextBlockSize ? need : m_nextBlockSize;
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.emplace_back(static_cast<char*>(AllocBlock(size)));
        m_blockPos = m_blocks.back().get();
        m_blockLeft = size;
        if (m_nextBlockSize < HUGE_BLOCK) m_nextBlockSize *= 2;
    }
    char* out = m_blockPos;
    m_blockPos += need;
    m_blockLeft -= need;
    memcpy(out, text, length);
    out[length] = 0;
    return out;
}

uint32_t QEL_PathHash::FindEntry(const char* path, uint32_t length, uint32_t hash) const {
    if (!m_pathSlotCount) return NO_ENTRY;
    size_t mask = m_pathSlotCount - 1;
    // Ends because the index is never more than half full. The stored hash is compared first, so
    // texts are read only on a likely match.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const PathSlot& slot = m_pathSlots[i];
        if (slot.entry == 0) return NO_ENTRY;
        if (slot.hash == hash) {
            const Entry& e = EntryAt(slot.entry - 1);
            if (e.length == length && memcmp(e.path, path, length) == 0) return slot.entry - 1;
        }
    }
}

uint32_t QEL_PathHash::FindIdEntry(uint32_t id) const {
    if (!m_idSlotCount) return NO_ENTRY;
    size_t mask = m_idSlotCount - 1;
    for (size_t i = HashId(id) & mask;; i = (i + 1) & mask) {
        const IdSlot& slot = m_idSlots[i];
        if (slot.entry == 0) return NO_ENTRY;
        if (slot.id == id) return slot.entry - 1;
    }
}

void QEL_PathHash::GrowPaths(size_t slots) {
    // Allocated before the old index is touched, so an exception leaves it intact. The memory
    // arrives uninitialised and must be zeroed to count as empty.
    Block<PathSlot> fresh(static_cast<PathSlot*>(AllocBlock(slots * sizeof(PathSlot))));
    memset(fresh.get(), 0, slots * sizeof(PathSlot));
    Block<PathSlot> old = std::move(m_pathSlots);
    size_t oldCount = m_pathSlotCount;
    m_pathSlots = std::move(fresh);
    m_pathSlotCount = slots;
    // The new slots and count must be in place by now, as InsertPathSlot takes its mask from them.
    // The stored hashes spare reading the texts again.
    for (size_t i = 0; i < oldCount; ++i)
        if (old[i].entry) InsertPathSlot(old[i].hash, old[i].entry - 1);
}

void QEL_PathHash::GrowIds(size_t slots) {
    Block<IdSlot> fresh(static_cast<IdSlot*>(AllocBlock(slots * sizeof(IdSlot))));
    memset(fresh.get(), 0, slots * sizeof(IdSlot));
    Block<IdSlot> old = std::move(m_idSlots);
    size_t oldCount = m_idSlotCount;
    m_idSlots = std::move(fresh);
    m_idSlotCount = slots;
    for (size_t i = 0; i < oldCount; ++i)
        if (old[i].entry) InsertIdSlot(old[i].id, old[i].entry - 1);
}

void QEL_PathHash::InsertPathSlot(uint32_t hash, uint32_t entry) {
    size_t mask = m_pathSlotCount - 1;
    size_t i = hash & mask;
    while (m_pathSlots[i].entry)
        i = (i + 1) & mask;
    m_pathSlots[i] = PathSlot{hash, entry + 1};
}

// Does not look for an equal id; AddPath has already refused duplicates, and Store has made room
// for one more slot.
void QEL_PathHash::InsertIdSlot(uint32_t id, uint32_t entry) {
    size_t mask = m_idSlotCount - 1;
    size_t i = HashId(id) & mask;
    while (m_idSlots[i].entry)
        i = (i + 1) & mask;
    m_idSlots[i] = IdSlot{id, entry + 1};
}
