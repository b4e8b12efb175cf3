// ZOT_ClsGroupNode: the tree part shared by class groups and their results: a name, an id, a parent,
// a class list and the child groups.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Appends data under name with the list's next id, given back in outItemId (when not null).
template <class T>
int ZOT_ClsAppendNamed(ZOT_List<T*>& list, T* data, const char* name, uint32_t* outItemId) {
    uint32_t id = 0;
    if (!list.AddItemToTail(data, name, &id)) return 0;
    if (outItemId) *outItemId = id;
    return 1;
}

// Group is the derived group type, Class the type its class list refers to. A group owns its child
// groups (deleted with it); its class list only refers to classes. Copies are deep for child groups
// (each linked to the copy) and refer to the same classes; the copy itself has no parent.
template <class Group, class Class> class ZOT_ClsGroupNode : public ZOT_Object {
public:
    [[nodiscard]] const char* GetGroupName() const { return m_groupName; }
    void SetGroupName(const char* text) { QEL_SetText(m_groupName, text); }
    [[nodiscard]] uint32_t GetGroupId() const { return m_groupId; }
    void SetGroupId(uint32_t id) { m_groupId = id; }
    [[nodiscard]] Group* GetParentGroup() const { return static_cast<Group*>(m_parent); }
    [[nodiscard]] ZOT_List<Class*>* GetClassList() { return &m_classes; }
    [[nodiscard]] const ZOT_List<Class*>* GetClassList() const { return &m_classes; }
    [[nodiscard]] uint32_t GetClassCount() const { return m_classes.Count(); }
    [[nodiscard]] const ZOT_List<Group*>* GetGroupList() const { return &m_groups; }
    [[nodiscard]] uint32_t GetGroupCount() const { return m_groups.Count(); }

    // Appends a class (not owned) under its name with the list's next id; 0 for null.
    int AddClass(Class* cls, uint32_t* outItemId = nullptr) {
        return cls && ZOT_ClsAppendNamed(m_classes, cls, cls->GetClassName(), outItemId);
    }

    // Takes a child group over: it is named in the list by its group name, gets the list's next id
    // and this group as parent. 0 for null (nothing taken).
    int AddGroup(Group* group, uint32_t* outItemId = nullptr) {
        if (!group || !ZOT_ClsAppendNamed(m_groups, group, group->GetGroupName(), outItemId)) return 0;
        static_cast<ZOT_ClsGroupNode*>(group)->m_parent = this;
        return 1;
    }

    // Lookups from the head, first match; 0 and the out pointer untouched for a null name or no match.
    int GetClass(const char* name, Class** out) const { return name ? m_classes.GetItem(name, out) : 0; }
    int GetGroup(const char* name, Group** out) const { return name ? m_groups.GetItem(name, out) : 0; }

    // 1 when a class of this name is in the group or anywhere below it (child groups first).
    [[nodiscard]] int IsClassInGroup(const char* name) const {
        if (!name) return 0;
        for (auto* item = m_groups.GetHead(); item; item = item->GetNext())
            if (item->GetData() && item->GetData()->IsClassInGroup(name)) return 1;
        return m_classes.GetListItem(name) != nullptr;
    }

    // The group's own classes plus those of every group below it.
    [[nodiscard]] uint32_t GetTotalClassCount() const {
        uint32_t total = m_classes.Count();
        for (auto* item = m_groups.GetHead(); item; item = item->GetNext())
            if (item->GetData()) total += item->GetData()->GetTotalClassCount();
        return total;
    }

protected:
    ZOT_ClsGroupNode() = default;
    ~ZOT_ClsGroupNode() override { DeleteGroups(); }
    ZOT_ClsGroupNode(const ZOT_ClsGroupNode& other) : ZOT_Object(other) { CopyTree(other); }
    ZOT_ClsGroupNode& operator=(const ZOT_ClsGroupNode& other) {
        if (this != &other) {
            ZOT_Object::operator=(other);
            CopyTree(other);
        }
        return *this;
    }

    [[nodiscard]] ZOT_List<Group*>* MutableGroupList() { return &m_groups; }

private:
    void DeleteGroups() {
        // Iterative: a deep tree must not exhaust the stack.
        std::vector<Group*> pending;
        for (auto* item = m_groups.GetHead(); item; item = item->GetNext())
            pending.push_back(item->GetData());
        m_groups.Clear();
        while (!pending.empty()) {
            Group* group = pending.back();
            pending.pop_back();
            if (!group) continue;
            ZOT_ClsGroupNode* node = group;
            for (auto* item = node->m_groups.GetHead(); item; item = item->GetNext())
                pending.push_back(item->GetData());
            node->m_groups.Clear();
            delete group;
        }
    }

    void CopyTree(const ZOT_ClsGroupNode& other) {
        memcpy(m_groupName, other.m_groupName, sizeof(m_groupName));
        m_groupId = other.m_groupId;
        // The copy keeps the parent of the source only when the caller links it; a detached copy has none.
        m_parent = nullptr;
        m_word = other.m_word;
        m_classes.Clear();
        for (auto* item = other.m_classes.GetHead(); item; item = item->GetNext())
            m_classes.AddItemToTail(item->GetData(), item->GetName(), item->GetId());
        m_classes.SetNextItemId(other.m_classes.GetNextItemId());
        DeleteGroups();
        for (auto* item = other.m_groups.GetHead(); item; item = item->GetNext()) {
            std::unique_ptr<Group> copy(item->GetData() ? new Group(*item->GetData()) : nullptr);
            if (copy) static_cast<ZOT_ClsGroupNode*>(copy.get())->m_parent = this;
            if (m_groups.AddItemToTail(copy.get(), item->GetName(), item->GetId())) copy.release();
        }
        m_groups.SetNextItemId(other.m_groups.GetNextItemId());
    }

    char m_groupName[260] = {};
    uint32_t m_groupId = 0;
    // Kept as the node type: a copy links its children while it is still being constructed, before
    // it is a Group; the cast to Group happens only when the parent is read.
    ZOT_ClsGroupNode* m_parent = nullptr;
    uint64_t m_word = 0;
    ZOT_List<Class*> m_classes;
    ZOT_List<Group*> m_groups;
};
