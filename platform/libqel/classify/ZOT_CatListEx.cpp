/*
 * Copies a category table's record pointers into an array of its own, orders that array, and turns
 * it into display values for output. Init comes first, then Sort if an order other than creation
 * order is wanted, then BuildValueList, which walks the array as it stands. The values hold their
 * own copies of label, count and size.
 */
#include "libqel/classify/ZOT_CatListEx.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/classify/ZOT_ClsCatHash.h"
#include "libqel/classify/ZOT_SortCategories.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

ZOT_CatListEx::~ZOT_CatListEx() {
    ClearValues();
    delete[] m_categories;
}

void ZOT_CatListEx::ClearValues() {
    m_values.ClearAll();
}

int ZOT_CatListEx::Init(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table) {
    delete[] m_categories;
    m_categories = nullptr;
    m_count = 0;
    const ZOT_ClsCatHash* ours = ZOT_ClsCatHash::From(table);
    if (!ours) {
        ZOT_REPORT(5, "ZOT_CatListEx::Init: not a category table");
        return 0;
    }
    const auto& all = ours->GetCategories();
    if (all.empty()) return 1;
    m_categories = new (std::nothrow) tagZOT_CLS_CATEGORY*[all.size()];
    if (!m_categories) {
        ZOT_REPORT(5, "ZOT_CatListEx::Init: Cannot alloc category list");
        return 0;
    }
    memcpy(m_categories, all.data(), all.size() * sizeof(all[0]));
    m_count = static_cast<uint32_t>(all.size());
    return 1;
}

int ZOT_CatListEx::Sort(uint32_t sortMode) {
    return ZOT_SortCategories(m_categories, m_count, sortMode);
}

namespace {

std::unique_ptr<tagZOT_CAT_VALUE> NewValue(const char* label, uint32_t count, uint64_t size) {
    std::unique_ptr<tagZOT_CAT_VALUE> value(new (std::nothrow) tagZOT_CAT_VALUE);
    if (!value) return value;
    value->count = count;
    value->size = size;
    // Labels longer than 4095 bytes are cut so that the terminator fits.
    size_t len = strnlen(label ? label : "", ZOT_CAT_VALUE_LABEL_SIZE - 1);
    memcpy(value->label, label ? label : "", len);
    value->label[len] = 0;
    return value;
}

} // namespace

int ZOT_CatListEx::BuildValueList(uint32_t limit) {
    ClearValues();
    uint32_t own = m_count;
    // One place is kept for the remainder: 25 categories with limit 10 give 9 values of their own
    // and "Others (16)". With exactly 10 categories no remainder is needed, and limit 1 puts
    // everything into it.
    if (limit && m_count > limit) own = limit - 1;
    auto fail = [this]() {
        ZOT_REPORT(5, "ZOT_CatListEx::BuildValueList: Cannot alloc category value");
        ClearValues();
        return 0;
    };
    for (uint32_t i = 0; i < own; ++i) {
        const tagZOT_CLS_CATEGORY* c = m_categories[i];
        auto value = NewValue(c->name, c->count, c->size);
        // The list takes ownership only once the add has succeeded; until release the unique_ptr
        // still frees the value, so a failed add does not leak it.
        if (!value || !m_values.AddItemToTail(value.get())) return fail();
        value.release();
    }
    if (own < m_count) {
        uint32_t count = 0;
        uint64_t size = 0;
        for (uint32_t i = own; i < m_count; ++i) {
            count += m_categories[i]->count;
            size += m_categories[i]->size;
        }
        char label[64];
        snprintf(label, sizeof(label), "Others (%" PRIu32 ")", m_count - own);
        auto value = NewValue(label, count, size);
        if (!value || !m_values.AddItemToTail(value.get())) return fail();
        value.release();
    }
    return 1;
}
