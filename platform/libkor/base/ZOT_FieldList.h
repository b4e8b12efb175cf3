// ZOT_FieldList: the intrusive, ordered list of the children of a configuration object.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_Field;

// The list owns its fields: it deletes those left in it when it is destroyed or cleared. The links live
// in the fields (a field is in at most one list: adding a field that is already linked somewhere is
// refused). Add does not touch the field's parent. Remove hands the field back unlinked; the caller then
// owns it. Name lookups are exact and case-sensitive and return the first match from the head.
// Positions are 0-based; lookups and positions cost a walk from the head.
// Not thread-safe.
class ZOT_FieldList : public ZOT_Object {
public:
    ZOT_FieldList() = default;
    ~ZOT_FieldList() override;
    ZOT_FieldList(const ZOT_FieldList&) = delete;
    ZOT_FieldList& operator=(const ZOT_FieldList&) = delete;

    // 1 when linked; 0 for a null field or one already in a list.
    int AddItemToHead(ZOT_Field* field);
    int AddItemToTail(ZOT_Field* field);

    int GetHeadItem(ZOT_Field** field) const;
    // 0 for a null or absent name.
    int GetItem(const char* name, ZOT_Field** field) const;
    int GetItemByPos(uint32_t position, ZOT_Field** field) const;
    // The name at the position, or null when out of range.
    [[nodiscard]] const char* GetNameByPos(uint32_t position) const;
    // 1 when a field has exactly this name; 0 for a null or empty name.
    [[nodiscard]] int IsItemValid(const char* name) const;

    [[nodiscard]] uint32_t Count() const { return m_count; }
    [[nodiscard]] ZOT_Field* GetHead() const { return m_head; }
    [[nodiscard]] ZOT_Field* GetTail() const { return m_tail; }

    // Unlinks the first field with the name without deleting it; *removed (optional) receives it and the
    // caller owns it. 0 when no field has the name.
    int RemoveItem(const char* name, ZOT_Field** removed = nullptr);
    // Unlink and delete; 0 when nothing matched or the list is empty.
    int DeleteItem(const char* name);
    int DeleteItemByPos(uint32_t position);
    int DeleteHeadItem();
    int DeleteTailItem();
    // Deletes every field; returns 1.
    int Clear();

    // By name: 1 when moved or already in place, 0 when no field has the name. The count is unchanged.
    int MoveItemToHead(const char* name);
    int MoveItemToTail(const char* name);
    int MoveItemUp(const char* name);   // one place towards the head
    int MoveItemDown(const char* name); // one place towards the tail

    // Unlinks the field (which must be in this list); the caller owns it. 0 for null or a foreign field.
    int RemoveListItem(ZOT_Field* field);
    // Unlinks and deletes a field of this list.
    int DeleteListItem(ZOT_Field* field);
    // Link a free field next to a reference field of this list.
    int InsertItemBefore(ZOT_Field* field, ZOT_Field* reference);
    int InsertItemAfter(ZOT_Field* field, ZOT_Field* reference);
    [[nodiscard]] ZOT_Field* GetListItemByPos(uint32_t position) const;
    [[nodiscard]] ZOT_Field* GetListItem(const char* name) const;

    // Moves every field of other to the end of this list, in order (other ends empty). Parents are not
    // touched.
    void TakeAll(ZOT_FieldList& other);

private:
    ZOT_Field* m_head = nullptr;
    ZOT_Field* m_tail = nullptr;
    uint32_t m_count = 0;
};
