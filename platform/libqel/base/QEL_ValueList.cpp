/*
 * Copies lists of numbers and moves them through configuration objects, keeping each item's value,
 * id and optional name. The list's next id travels too, so ids given out later continue where the
 * source stood. Copying and loading empty the target first, so a failure part way leaves it with
 * only the items added so far.
 */
#include "libqel/base/QEL_ValueList.h"

#include "libqel/base/QEL_Fields.h"

#include <cinttypes>
#include <cstdio>
#include <string>

int QEL_CopyValueList(ZOT_List<uint32_t>* target, const ZOT_List<uint32_t>& source) {
    if (!target) return 0;
    // Without this test, copying a list onto itself would clear the source before it is read.
    if (target == &source) return 1;
    target->Clear();
    for (auto* item = source.GetHead(); item; item = item->GetNext())
        if (!target->AddItemToTail(item->GetData(), item->GetName(), item->GetId())) return 0;
    target->SetNextItemId(source.GetNextItemId());
    return 1;
}

int QEL_SerializeValueList(ZOT_ConfigObj* obj, const char* listName, const ZOT_List<uint32_t>& list) {
    ZOT_ConfigObj* child = obj ? obj->AddConfigObj(listName) : nullptr;
    if (!child) return 0;
    uint32_t pos = 0;
    for (auto* item = list.GetHead(); item; item = item->GetNext(), ++pos) {
        char name[16];
        // Entries are named by position, which stays unique even when items share an id or have
        // none.
        snprintf(name, sizeof(name), "%" PRIu32, pos);
        ZOT_ConfigObj* entry = child->AddConfigObj(name);
        if (!entry || !entry->AddField("Value", item->GetData()) || !entry->AddField("Id", item->GetId()))
            return 0;
        if (item->GetName() && !entry->AddField("Name", item->GetName())) return 0;
    }
    return child->AddField("NextId", list.GetNextItemId());
}

int QEL_DeserializeValueList(const ZOT_ConfigObj* obj, const char* listName, ZOT_List<uint32_t>* list) {
    ZOT_ConfigObj* child = nullptr;
    if (!obj || !list) return 0;
    // This comes before Clear, so an absent child leaves the existing items in place.
    if (!obj->GetField(listName, &child)) return 1;
    list->Clear();
    std::string name;
    for (ZOT_Field* field = child->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        auto* entry = static_cast<ZOT_ConfigObj*>(field);
        uint32_t value = 0;
        uint32_t id = ZOT_NO_ID;
        if (!QEL_ReadField(entry, "Value", &value) || !QEL_ReadField(entry, "Id", &id)) return 0;
        bool named = entry->GetField("Name", &name);
        if (!list->AddItemToTail(value, named ? name.c_str() : nullptr, id)) return 0;
    }
    // Without a "NextId" field, the counter stays as the adds above left it.
    uint32_t nextId = list->GetNextItemId();
    if (!QEL_ReadField(child, "NextId", &nextId)) return 0;
    list->SetNextItemId(nextId);
    return 1;
}
