/*
 * Maps labels to category records, creating a record the first time its label is asked for. Each
 * category is held in three places that must agree: the base table for readers, a vector in
 * creation order, and the slot index that Find probes. Get fills them in that order and grows the
 * index beforehand, so a failure part-way leaves no slot pointing at a category the others lack.
 */
#include "libqel/classify/ZOT_ClsCatHash.h"

#include "libkor/log/ZOT_Report.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kBlockSize = 32768;

uint64_t HashLabel(const char* label, uint32_t length) {
    // FNV-1a, 64-bit.
    uint64_t h = 1469598103934665603ULL;
    for (uint32_t i = 0; i < length; ++i) {
        // The cast makes the hash the same whether char is signed or not.
        h ^= static_cast<unsigned char>(label[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

bool SameLabel(const tagZOT_CLS_CATEGORY* c, const char* label, uint32_t length) {
    return c->length == length && memcmp(c->name, label, length) == 0;
}

} // namespace

ZOT_ClsCatHash::ZOT_ClsCatHash(Allocator allocator, void* context)
    : m_allocator(allocator), m_context(context) {}

ZOT_ClsCatHash::~ZOT_ClsCatHash() = default;

const ZOT_ClsCatHash* ZOT_ClsCatHash::From(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table) {
    return dynamic_cast<const ZOT_ClsCatHash*>(table);
}

uint32_t ZOT_ClsCatHash::CollectCategories(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table,
                                           tagZOT_CLS_CATEGORY** array, uint32_t count) {
    const ZOT_ClsCatHash* ours = From(table);
    if (!ours || !array) return 0;
    uint32_t n = 0;
    for (tagZOT_CLS_CATEGORY* c : ours->m_categories) {
        if (n == count) break;
        array[n++] = c;
    }
    return n;
}

void ZOT_ClsCatHash::Clear() {
    ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>::Clear();
    m_categories.clear();
    m_slots.clear();
    m_blocks.clear();
    m_blockUsed = 0;
}

void* ZOT_ClsCatHash::Allocate(uint32_t length) {
    if (m_allocator) return m_allocator(m_context, length);
    if (length > kBlockSize) return nullptr;
    // With 32700 bytes used, a request for 100 does not fit in the 68 left, so a new block starts
    // and those 68 stay unused. Earlier blocks are kept, since records in them are still pointed
    // to.
    if (m_blocks.empty() || kBlockSize - m_blockUsed < length) {
        std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
        if (!block) return nullptr;
        m_blocks.push_back(std::move(block));
        m_blockUsed = 0;
    }
    void* out = m_blocks.back().get() + m_blockUsed;
    m_blockUsed += length;
    return out;
}

tagZOT_CLS_CATEGORY* ZOT_ClsCatHash::Find(const char* label, uint32_t length) const {
    if (m_slots.empty() || !label) return nullptr;
    uint64_t hash = HashLabel(label, length);
    size_t mask = m_slots.size() - 1;
    // The mask works as a modulo because the size is a power of two. The walk ends at an empty
    // slot at the latest, and there is one because Get keeps at least half of them free.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.category) return nullptr;
        if (slot.hash == hash && SameLabel(slot.category, label, length)) return slot.category;
    }
}

bool ZOT_ClsCatHash::Grow() {
    size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
    std::vector<Slot> slots;
    try {
        slots.assign(size, Slot{0, nullptr});
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t mask = size - 1;
    for (const Slot& old : m_slots) {
        if (!old.category) continue;
        // Positions depend on the mask, so each entry is placed anew from its stored hash, without
        // reading the label again.
        size_t i = old.hash & mask;
        while (slots[i].category)
            i = (i + 1) & mask;
        slots[i] = old;
    }
    m_slots.swap(slots);
    return true;
}

tagZOT_CLS_CATEGORY* ZOT_ClsCatHash::Get(const char* label, uint32_t length, uint64_t order) {
    if (!label) return nullptr;
    if (tagZOT_CLS_CATEGORY* found = Find(label, length)) return found;
    // The 32nd category still fits 64 slots (32 * 2 = 64); the 33rd needs 66, so the index doubles
    // to 128 first.
    if ((m_categories.size() + 1) * 2 > m_slots.size() && !Grow()) return nullptr;
    // Record and label in one buffer; the record is aligned by hand because pool buffers are not.
    constexpr uint32_t align = alignof(tagZOT_CLS_CATEGORY);
    // Leaves room for the largest alignment shift and the terminator; summed in 64 bits so that a
    // huge length cannot wrap past the check below.
    uint64_t need = sizeof(tagZOT_CLS_CATEGORY) + align - 1 + static_cast<uint64_t>(length) + 1;
    if (need > kBlockSize) {
        ZOT_REPORT(5, "ZOT_ClsCatHash::Get: category label too long - %u bytes", length);
        return nullptr;
    }
    auto* raw = static_cast<char*>(Allocate(static_cast<uint32_t>(need)));
    if (!raw) {
        ZOT_REPORT(5, "ZOT_ClsCatHash::Get: Cannot alloc %u bytes of memory", static_cast<uint32_t>(need));
        return nullptr;
    }
    auto addr = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to a multiple of align: with align 8, an address ending in 5 becomes (5 + 7) & ~7
    // = 8.
    auto* category = new (reinterpret_cast<void*>((addr + align - 1) & ~static_cast<uintptr_t>(align - 1)))
        tagZOT_CLS_CATEGORY{};
    char* name = reinterpret_cast<char*>(category + 1);
    memcpy(name, label, length);
    name[length] = 0;
    category->name = name;
    category->length = length;
    category->order = order;
    try {
        m_categories.push_back(category);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!AddItem(category, name)) {
        m_categories.pop_back();
        return nullptr;
    }
    uint64_t hash = HashLabel(label, length);
    size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].category)
        i = (i + 1) & mask;
    m_slots[i] = Slot{hash, category};
    return category;
}
