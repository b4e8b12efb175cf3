/*
 * Maintains a doubly linked list whose links and owner pointer are stored in the fields
 * themselves. A set m_list marks a field as taken: the add and insert methods refuse such a field,
 * and RemoveListItem, through which single fields leave the list, resets it. Deleting and moving
 * are built on that removal, followed by Destroy or a new insertion. Head, tail and count must
 * change together, since the position lookup trusts the count.
 */
#include "libkor/base/ZOT_FieldList.h"

#include "libkor/base/ZOT_Field.h"

ZOT_FieldList::~ZOT_FieldList() {
    Clear();
}

int ZOT_FieldList::AddItemToHead(ZOT_Field* field) {
    // The m_list test also refuses a field that is already in this very list, which would
    // otherwise corrupt its links.
    if (!field || field->m_list) return 0;
    field->m_list = this;
    field->m_prev = nullptr;
    field->m_next = m_head;
    if (m_head)
        m_head->m_prev = field;
    else
        m_tail = field;
    m_head = field;
    ++m_count;
    return 1;
}

int ZOT_FieldList::AddItemToTail(ZOT_Field* field) {
    if (!field || field->m_list) return 0;
    field->m_list = this;
    field->m_next = nullptr;
    field->m_prev = m_tail;
    if (m_tail)
        m_tail->m_next = field;
    else
        m_head = field;
    m_tail = field;
    ++m_count;
    return 1;
}

int ZOT_FieldList::GetHeadItem(ZOT_Field** field) const {
    if (field) *field = m_head;
    return m_head ? 1 : 0;
}

ZOT_Field* ZOT_FieldList::GetListItem(const char* name) const {
    if (!name) return nullptr;
    const std::string_view wanted(name);
    for (ZOT_Field* field = m_head; field; field = field->m_next)
        if (field->IsNamed(wanted)) return field;
    return nullptr;
}

ZOT_Field* ZOT_FieldList::GetListItemByPos(uint32_t position) const {
    // This check alone keeps the walk below from running past the tail, so m_count must match the
    // number of linked fields.
    if (position >= m_count) return nullptr;
    ZOT_Field* field = m_head;
    while (position-- > 0)
        field = field->m_next;
    return field;
}

int ZOT_FieldList::GetItem(const char* name, ZOT_Field** field) const {
    ZOT_Field* found = GetListItem(name);
    if (field) *field = found;
    return found ? 1 : 0;
}

int ZOT_FieldList::GetItemByPos(uint32_t position, ZOT_Field** field) const {
    ZOT_Field* found = GetListItemByPos(position);
    if (field) *field = found;
    return found ? 1 : 0;
}

// The pointer refers to the field's own string, so it is good only until the field is renamed or
// destroyed. A nameless field gives "", not null.
const char* ZOT_FieldList::GetNameByPos(uint32_t position) const {
    ZOT_Field* found = GetListItemByPos(position);
    return found ? found->GetName() : nullptr;
}

int ZOT_FieldList::IsItemValid(const char* name) const {
    // An empty name is refused here even though GetItem can find a field that was named "".
    if (!name || !*name) return 0;
    return GetListItem(name) ? 1 : 0;
}

int ZOT_FieldList::RemoveListItem(ZOT_Field* field) {
    // Comparing with this keeps a field of another list from altering the head, tail and count
    // here.
    if (!field || field->m_list != this) return 0;
    if (field->m_prev)
        field->m_prev->m_next = field->m_next;
    else
        m_head = field->m_next;
    if (field->m_next)
        field->m_next->m_prev = field->m_prev;
    else
        m_tail = field->m_prev;
    // Clearing all three members lets the field be linked again. The field's destructor does not
    // unlink it, so a linked field has to pass through here before it is deleted.
    field->m_next = nullptr;
    field->m_prev = nullptr;
    field->m_list = nullptr;
    --m_count;
    return 1;
}

int ZOT_FieldList::DeleteListItem(ZOT_Field* field) {
    if (!RemoveListItem(field)) return 0;
    // Destroy deletes the object by default, so fields handed to a list must have been created
    // with new.
    field->Destroy();
    return 1;
}

int ZOT_FieldList::InsertItemBefore(ZOT_Field* field, ZOT_Field* reference) {
    if (!field || field->m_list || !reference || reference->m_list != this) return 0;
    field->m_list = this;
    field->m_next = reference;
    field->m_prev = reference->m_prev;
    if (reference->m_prev)
        reference->m_prev->m_next = field;
    else
        m_head = field;
    reference->m_prev = field;
    ++m_count;
    return 1;
}

int ZOT_FieldList::InsertItemAfter(ZOT_Field* field, ZOT_Field* reference) {
    if (!field || field->m_list || !reference || reference->m_list != this) return 0;
    field->m_list = this;
    field->m_prev = reference;
    field->m_next = reference->m_next;
    if (reference->m_next)
        reference->m_next->m_prev = field;
    else
        m_tail = field;
    reference->m_next = field;
    ++m_count;
    return 1;
}

// On failure *removed keeps its old content, whereas GetItem stores null.
int ZOT_FieldList::RemoveItem(const char* name, ZOT_Field** removed) {
    ZOT_Field* field = GetListItem(name);
    if (!field || !RemoveListItem(field)) return 0;
    if (removed) *removed = field;
    return 1;
}

int ZOT_FieldList::DeleteItem(const char* name) {
    // A failed lookup passes null on, which RemoveListItem refuses, so the result is 0. The three
    // methods below rely on the same check.
    return DeleteListItem(GetListItem(name));
}
int ZOT_FieldList::DeleteItemByPos(uint32_t position) {
    return DeleteListItem(GetListItemByPos(position));
}
int ZOT_FieldList::DeleteHeadItem() {
    return DeleteListItem(m_head);
}
int ZOT_FieldList::DeleteTailItem() {
    return DeleteListItem(m_tail);
}

int ZOT_FieldList::Clear() {
    // Unlink first, so a field's destructor never sees a half-cleared list.
    while (m_head) {
        ZOT_Field* field = m_head;
        RemoveListItem(field);
        field->Destroy();
    }
    return 1;
}

int ZOT_FieldList::MoveItemToHead(const char* name) {
    ZOT_Field* field = GetListItem(name);
    if (!field) return 0;
    if (field != m_head) {
        RemoveListItem(field);
        AddItemToHead(field);
    }
    return 1;
}

int ZOT_FieldList::MoveItemToTail(const char* name) {
    ZOT_Field* field = GetListItem(name);
    if (!field) return 0;
    if (field != m_tail) {
        RemoveListItem(field);
        AddItemToTail(field);
    }
    return 1;
}

int ZOT_FieldList::MoveItemUp(const char* name) {
    ZOT_Field* field = GetListItem(name);
    if (!field) return 0;
    // The neighbour is read before the removal, which clears the field's links. In A, B, C, moving
    // C up removes it, leaving A, B, and inserts it before B: A, C, B. At the head there is no
    // neighbour and nothing changes.
    if (ZOT_Field* before = field->m_prev) {
        RemoveListItem(field);
        InsertItemBefore(field, before);
    }
    return 1;
}

int ZOT_FieldList::MoveItemDown(const char* name) {
    ZOT_Field* field = GetListItem(name);
    if (!field) return 0;
    if (ZOT_Field* after = field->m_next) {
        RemoveListItem(field);
        InsertItemAfter(field, after);
    }
    return 1;
}

void ZOT_FieldList::TakeAll(ZOT_FieldList& other) {
    // The test for an empty source also protects the splice below, which dereferences
    // other.m_head.
    if (&other == this || !other.m_head) return;
    // Only the owner pointers need a walk; the links between the moved fields stay as they are.
    // Without this step, RemoveListItem on this list would refuse them.
    for (ZOT_Field* field = other.m_head; field; field = field->m_next)
        field->m_list = this;
    if (m_tail) {
        m_tail->m_next = other.m_head;
        other.m_head->m_prev = m_tail;
    } else {
        m_head = other.m_head;
    }
    m_tail = other.m_tail;
    m_count += other.m_count;
    other.m_head = other.m_tail = nullptr;
    other.m_count = 0;
}
