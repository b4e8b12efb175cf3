/*
 * Keeps a tree of result groups in which each group owns its child groups and merely points to its
 * class results. AddGroup links a child to its parent, CopyFrom rebuilds the subtree with new
 * groups, and DeleteGroups takes it down without recursion. The class search and the class total
 * walk down the tree by calling themselves on each child.
 */
#include "ZOT_ClsResultsGroup.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

ZOT_ClsResultsGroup::~ZOT_ClsResultsGroup() { DeleteGroups(); }

ZOT_ClsResultsGroup::ZOT_ClsResultsGroup(const ZOT_ClsResultsGroup& other) : ZOT_Object(other) { CopyFrom(other); }

// The self check is needed because CopyFrom clears the class list before it reads the source's.
ZOT_ClsResultsGroup& ZOT_ClsResultsGroup::operator=(const ZOT_ClsResultsGroup& other) {
    if (this != &other) {
        ZOT_Object::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void ZOT_ClsResultsGroup::DeleteGroups() {
    // Iterative: a deep tree must not exhaust the stack.
    std::vector<ZOT_ClsResultsGroup*> pending;
    for (auto* item = m_groups.GetHead(); item; item = item->GetNext())
        pending.push_back(item->GetData());
    // The pointers are now held in pending, so the list is emptied before the groups it names are
    // deleted.
    m_groups.Clear();
    while (!pending.empty()) {
        ZOT_ClsResultsGroup* group = pending.back();
        pending.pop_back();
        if (!group)
            continue;
        for (auto* item = group->m_groups.GetHead(); item; item = item->GetNext())
            pending.push_back(item->GetData());
        // Emptied before the delete so that the group's destructor finds no children and does not
        // recurse. With A holding B and B holding C, A's call takes B, queues C, deletes B, then
        // deletes C.
        group->m_groups.Clear();
        delete group;
    }
}

void ZOT_ClsResultsGroup::CopyFrom(const ZOT_ClsResultsGroup& other) {
    m_fileCount = other.m_fileCount;
    m_totalSize = other.m_totalSize;
    m_filterFiles = other.m_filterFiles;
    m_filterSpace = other.m_filterSpace;
    memcpy(m_groupName, other.m_groupName, sizeof(m_groupName));
    m_groupId = other.m_groupId;
    // The copy keeps the parent of the source only when the caller links it; a detached copy has none.
    m_parent = nullptr;
    m_word = other.m_word;
    m_classes.Clear();
    for (auto* item = other.m_classes.GetHead(); item; item = item->GetNext())
        m_classes.AddItemToTail(item->GetData(), item->GetName(), item->GetId());
    // Items were added with explicit ids, so the counter is copied too. With source ids 1 and 3
    // and next id 4, the copy also continues at 4.
    m_classes.SetNextItemId(other.m_classes.GetNextItemId());
    DeleteGroups();
    for (auto* item = other.m_groups.GetHead(); item; item = item->GetNext()) {
        // The copy constructor recurses into the child's own groups. The unique_ptr owns the new
        // group until the list has accepted it, and deletes it otherwise; a null entry stays null.
        std::unique_ptr<ZOT_ClsResultsGroup> copy(item->GetData() ? new ZOT_ClsResultsGroup(*item->GetData())
                                                                  : nullptr);
        if (copy)
            copy->m_parent = this;
        if (m_groups.AddItemToTail(copy.get(), item->GetName(), item->GetId()))
            copy.release();
    }
    m_groups.SetNextItemId(other.m_groups.GetNextItemId());
}

void ZOT_ClsResultsGroup::SetGroupName(const char* text) {
    if (!text) {
        m_groupName[0] = 0;
        return;
    }
    // Cuts at 259 bytes to leave room for the terminator: a 300-byte name ends with the 0 at index
    // 259. memmove allows text to point into this group's own name.
    size_t len = strnlen(text, sizeof(m_groupName) - 1);
    memmove(m_groupName, text, len);
    m_groupName[len] = 0;
}

int ZOT_ClsResultsGroup::AddClass(ZOT_ClsResultsClass* resultsClass, uint32_t* outItemId) {
    if (!resultsClass)
        return 0;
    uint32_t id = 0;
    if (!m_classes.AddItemToTail(resultsClass, resultsClass->GetClassName(), &id))
        return 0;
    if (outItemId)
        *outItemId = id;
    return 1;
}

// On 0 the parent is unchanged and the caller still owns the group. A group must be in one
// parent's list only, since each parent deletes its children.
int ZOT_ClsResultsGroup::AddGroup(ZOT_ClsResultsGroup* group, uint32_t* outItemId) {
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

int ZOT_ClsResultsGroup::GetClass(const char* name, ZOT_ClsResultsClass** out) const {
    if (!name)
        return 0;
    return m_classes.GetItem(name, out);
}

int ZOT_ClsResultsGroup::GetGroup(const char* name, ZOT_ClsResultsGroup** out) const {
    if (!name)
        return 0;
    return m_groups.GetItem(name, out);
}

int ZOT_ClsResultsGroup::GetGroup(uint32_t itemId, ZOT_ClsResultsGroup** out) const { return m_groups.GetItem(itemId, out); }

int ZOT_ClsResultsGroup::IsClassInGroup(const char* name) const {
    if (!name)
        return 0;
    for (auto* item = m_groups.GetHead(); item; item = item->GetNext())
        if (item->GetData() && item->GetData()->IsClassInGroup(name))
            return 1;
    return m_classes.GetListItem(name) != nullptr;
}

// Counts list entries, so a class listed in two groups counts twice. A group with 2 classes and
// children totalling 3 and 5 gives 10.
uint32_t ZOT_ClsResultsGroup::GetTotalClassCount() const {
    uint32_t total = m_classes.Count();
    for (auto* item = m_groups.GetHead(); item; item = item->GetNext())
        if (item->GetData())
            total += item->GetData()->GetTotalClassCount();
    return total;
}
