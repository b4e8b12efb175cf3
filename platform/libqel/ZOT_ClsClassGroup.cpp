/*
 * Implements a tree of named groups, each holding classes and subgroups. A group deletes its
 * subgroups, whereas class pointers are merely listed and shared between copies. AddGroup and
 * CopyFrom set the parent links, which GetTopGroup and BuildFullName follow upwards; the class
 * searches and counts go downwards by recursion.
 */
#include "ZOT_ClsClassGroup.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

ZOT_ClsClassGroup::~ZOT_ClsClassGroup() { DeleteGroups(); }

ZOT_ClsClassGroup::ZOT_ClsClassGroup(const ZOT_ClsClassGroup& other) : ZOT_Object(other) { CopyFrom(other); }

// The self check is needed because CopyFrom empties the class list before it reads the source.
ZOT_ClsClassGroup& ZOT_ClsClassGroup::operator=(const ZOT_ClsClassGroup& other) {
    if (this != &other) {
        ZOT_Object::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void ZOT_ClsClassGroup::DeleteGroups() {
    // Iterative: a deep tree must not exhaust the stack.
    std::vector<ZOT_ClsClassGroup*> pending;
    for (auto* item = m_groups.GetHead(); item; item = item->GetNext())
        pending.push_back(item->GetData());
    // The list gives up its pointers without deleting the groups; from here on pending alone keeps
    // track of them.
    m_groups.Clear();
    while (!pending.empty()) {
        ZOT_ClsClassGroup* group = pending.back();
        pending.pop_back();
        if (!group)
            continue;
        for (auto* item = group->m_groups.GetHead(); item; item = item->GetNext())
            pending.push_back(item->GetData());
        // The children have moved to pending, so the group's own destructor finds an empty list
        // and neither recurses nor deletes them a second time.
        group->m_groups.Clear();
        delete group;
    }
}

// Copies the subgroups deeply, each through the copy constructor and so back through this method,
// but takes over the class pointers as they are. Item ids are kept, so an id valid in the source
// finds the same entry in the copy.
void ZOT_ClsClassGroup::CopyFrom(const ZOT_ClsClassGroup& other) {
    memcpy(m_groupName, other.m_groupName, sizeof(m_groupName));
    m_groupId = other.m_groupId;
    // The copy keeps the parent of the source only when the caller links it; a detached copy has none.
    m_parent = nullptr;
    m_word = other.m_word;
    m_classes.Clear();
    for (auto* item = other.m_classes.GetHead(); item; item = item->GetNext())
        m_classes.AddItemToTail(item->GetData(), item->GetName(), item->GetId());
    // Set after the items are added, so that later additions are numbered as they would be in the
    // source.
    m_classes.SetNextItemId(other.m_classes.GetNextItemId());
    DeleteGroups();
    for (auto* item = other.m_groups.GetHead(); item; item = item->GetNext()) {
        std::unique_ptr<ZOT_ClsClassGroup> copy(item->GetData() ? new ZOT_ClsClassGroup(*item->GetData())
                                                                  : nullptr);
        if (copy)
            copy->m_parent = this;
        // The copy stays with the unique_ptr until the list has accepted it; if adding fails it is
        // deleted, and the new tree lacks that group without any report.
        if (m_groups.AddItemToTail(copy.get(), item->GetName(), item->GetId()))
            copy.release();
    }
    m_groups.SetNextItemId(other.m_groups.GetNextItemId());
}

void ZOT_ClsClassGroup::SetGroupName(const char* text) {
    if (!text) {
        m_groupName[0] = 0;
        return;
    }
    size_t len = strnlen(text, sizeof(m_groupName) - 1);
    // memmove allows text to point into m_groupName itself. Longer names are cut to leave room for
    // the terminator.
    memmove(m_groupName, text, len);
    m_groupName[len] = 0;
}

int ZOT_ClsClassGroup::AddClass(ZOT_ClsClass* cls, uint32_t* outItemId) {
    if (!cls)
        return 0;
    uint32_t id = 0;
    if (!m_classes.AddItemToTail(cls, cls->GetClassName(), &id))
        return 0;
    if (outItemId)
        *outItemId = id;
    return 1;
}

// On success the group belongs to this one and is deleted with it; on 0 the caller keeps it, with
// its parent link unchanged.
int ZOT_ClsClassGroup::AddGroup(ZOT_ClsClassGroup* group, uint32_t* outItemId) {
    if (!group)
        return 0;
    uint32_t id = 0;
    if (!m_groups.AddItemToTail(group, group->GetGroupName(), &id))
        return 0;
    group->m_parent = this;
    if (outItemId)
        *outItemId = id;
    return 1;
}

// Looks at this group's own classes only; IsClassInGroup also searches the subgroups.
int ZOT_ClsClassGroup::GetClass(const char* name, ZOT_ClsClass** out) const {
    if (!name)
        return 0;
    return m_classes.GetItem(name, out);
}

int ZOT_ClsClassGroup::GetGroup(const char* name, ZOT_ClsClassGroup** out) const {
    if (!name)
        return 0;
    return m_groups.GetItem(name, out);
}

int ZOT_ClsClassGroup::IsGroupExists(const char* name) const { return name && m_groups.GetListItem(name) != nullptr; }

int ZOT_ClsClassGroup::IsClassInGroup(const char* name) const {
    if (!name)
        return 0;
    for (auto* item = m_groups.GetHead(); item; item = item->GetNext())
        if (item->GetData() && item->GetData()->IsClassInGroup(name))
            return 1;
    return m_classes.GetListItem(name) != nullptr;
}

// Counts list entries, not distinct classes: 2 own classes and subgroups with 3 and 4 give 9, and
// a class listed in two groups counts twice.
uint32_t ZOT_ClsClassGroup::GetTotalClassCount() const {
    uint32_t total = m_classes.Count();
    for (auto* item = m_groups.GetHead(); item; item = item->GetNext())
        if (item->GetData())
            total += item->GetData()->GetTotalClassCount();
    return total;
}

const ZOT_ClsClassGroup* ZOT_ClsClassGroup::GetTopGroup() const {
    const ZOT_ClsClassGroup* group = this;
    while (group->m_parent)
        group = group->m_parent;
    return group;
}

// Writes the path from the top group down to this one, separated by slashes. The first loop climbs
// the parents, collecting names and the total length; the second writes them in reverse.
int ZOT_ClsClassGroup::BuildFullName(char* buffer, uint32_t capacity, uint32_t flags) const {
    (void)flags;
    if (!buffer || !capacity)
        return 0;
    std::vector<const char*> names;
    size_t length = 0;
    for (const ZOT_ClsClassGroup* g = this; g; g = g->m_parent) {
        names.push_back(g->m_groupName);
        // Each group below the top adds one for its slash: groups A, B and C make A/B/C with
        // length 5.
        length += strlen(g->m_groupName) + (g->m_parent ? 1 : 0);
    }
    buffer[0] = 0;
    // Equality fails too, because the terminator needs a byte: length 5 takes a capacity of 6. The
    // buffer then already holds an empty string, not a partial path.
    if (length >= capacity)
        return 0;
    char* out = buffer;
    for (size_t i = names.size(); i-- > 0;) {
        size_t n = strlen(names[i]);
        memcpy(out, names[i], n);
        out += n;
        // Index 0 is this group itself, the last name written, so no slash follows it.
        if (i)
            *out++ = '/';
    }
    *out = 0;
    return 1;
}
