/*
 * Gathers counts and sizes per label into category records and keeps them for a report. The
 * table's records are allocated through Alloc from the report's pool, and the list points at the
 * same records, so ClearCategories has to empty all three together. The file and space totals are
 * kept apart and do not follow AddCategory.
 */
#include "libqel/classify/ZOT_CatReport.h"

#include "libqel/base/QEL_Text.h"
#include "libqel/classify/QEL_ClsModes.h"

#include <cstring>

ZOT_CatReport::ZOT_CatReport() {
    m_memPool.Init();
}

ZOT_CatReport::~ZOT_CatReport() {
    // The list and the table point into the pool: they go first.
    m_catList.Clear();
    m_catHash.Clear();
}

ZOT_CatReport::ZOT_CatReport(const ZOT_CatReport& other) : ZOT_Object(other) {
    m_memPool.Init();
    CopyFrom(other);
}

ZOT_CatReport& ZOT_CatReport::operator=(const ZOT_CatReport& other) {
    if (this != &other) {
        ZOT_Object::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void ZOT_CatReport::CopyFrom(const ZOT_CatReport& other) {
    memcpy(m_title, other.m_title, sizeof(m_title));
    m_viewMode = other.m_viewMode;
    m_sortMode = other.m_sortMode;
    m_clsMode = other.m_clsMode;
    m_fillCatList = other.m_fillCatList;
    ClearCategories();
    // The list keeps its own order, which may differ from the table's: copy both.
    for (const tagZOT_CLS_CATEGORY* c : other.m_catHash.GetCategories()) {
        tagZOT_CLS_CATEGORY* copy = m_catHash.Get(c->name, c->length, c->order);
        if (!copy) {
            SetValid(0);
            break;
        }
        copy->count = c->count;
        copy->size = c->size;
        copy->mark = c->mark;
    }
    for (auto* item = other.m_catList.GetHead(); item; item = item->GetNext()) {
        const tagZOT_CLS_CATEGORY* c = item->GetData();
        // The other report's pointers must not enter this list, so each entry is matched by label
        // to this report's own record; an entry whose record could not be copied is skipped.
        tagZOT_CLS_CATEGORY* mine = c ? m_catHash.Find(c->name, c->length) : nullptr;
        if (mine && !m_catList.AddItemToTail(mine, item->GetName())) SetValid(0);
    }
    m_catCount = other.m_catCount;
    m_totalFiles = other.m_totalFiles;
    m_totalSpace = other.m_totalSpace;
}

void* ZOT_CatReport::Alloc(void* context, uint32_t length) {
    // The table passes back the context given at its construction, which is the report itself.
    return static_cast<ZOT_CatReport*>(context)->m_memPool.AllocBuffer(length);
}

void ZOT_CatReport::SetTitle(const char* text) {
    QEL_SetText(m_title, text);
}

const char* ZOT_CatReport::GetClsModeDescription() const {
    return QEL_GetCatReportModeDescription(m_clsMode);
}

int ZOT_CatReport::AddCategory(const char* label, uint32_t count, uint64_t size, uint64_t order) {
    if (!label) return 0;
    uint32_t length = static_cast<uint32_t>(strlen(label));
    uint32_t before = m_catHash.GetCount();
    tagZOT_CLS_CATEGORY* category = m_catHash.Get(label, length, order);
    if (!category) return 0;
    // A larger count means Get has just made the record; only then is it listed and counted.
    // Adding "txt" with 2 and then 3 gives one entry whose count is 5.
    if (m_catHash.GetCount() != before) {
        if (m_fillCatList && !m_catList.AddItemToTail(category, category->name)) return 0;
        ++m_catCount;
    }
    category->count += count;
    category->size += size;
    return 1;
}

int ZOT_CatReport::AddCategories(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table) {
    const ZOT_ClsCatHash* source = ZOT_ClsCatHash::From(table);
    // From gives null both for no table and for a table of another kind: the first adds nothing
    // and succeeds, the second fails.
    if (!source) return table ? 0 : 1;
    for (const tagZOT_CLS_CATEGORY* c : source->GetCategories())
        if (!AddCategory(c->name, c->count, c->size, c->order)) return 0;
    return 1;
}

void ZOT_CatReport::ClearCategories() {
    m_catList.Clear();
    m_catHash.Clear();
    m_memPool.ClearAll();
    m_catCount = 0;
}
