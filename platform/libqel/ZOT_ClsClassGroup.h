// ZOT_ClsClassGroup: a group of classes of a classification module; groups form a tree.
#pragma once

#include "ZOT_ClsClass.h"
#include "ZOT_List.h"
#include "ZOT_Object.h"

#include <cstdint>

// A group owns its child groups (deleted with it); its class list only refers to classes, which the
// module owns. Copies are deep for child groups and refer to the same classes.
class ZOT_ClsClassGroup : public ZOT_Object {
public:
    ZOT_ClsClassGroup() = default;
    ~ZOT_ClsClassGroup() override;
    ZOT_ClsClassGroup(const ZOT_ClsClassGroup& other);
    ZOT_ClsClassGroup& operator=(const ZOT_ClsClassGroup& other);

    void Destroy() override { delete this; }

    [[nodiscard]] const char* GetGroupName() const { return m_groupName; }
    void SetGroupName(const char* text);
    [[nodiscard]] uint32_t GetGroupId() const { return m_groupId; }
    void SetGroupId(uint32_t id) { m_groupId = id; }
    [[nodiscard]] ZOT_ClsClassGroup* GetParentGroup() const { return m_parent; }
    [[nodiscard]] ZOT_List<ZOT_ClsClass*>* GetClassList() { return &m_classes; }
    [[nodiscard]] const ZOT_List<ZOT_ClsClass*>* GetClassList() const { return &m_classes; }
    [[nodiscard]] uint32_t GetClassCount() const { return m_classes.Count(); }
    [[nodiscard]] ZOT_List<ZOT_ClsClassGroup*>* GetGroupList() { return &m_groups; }
    [[nodiscard]] const ZOT_List<ZOT_ClsClassGroup*>* GetGroupList() const { return &m_groups; }
    [[nodiscard]] uint32_t GetGroupCount() const { return m_groups.Count(); }

    // Appends a class (not owned) under its name with the list's next id; 0 for null.
    int AddClass(ZOT_ClsClass* cls, uint32_t* outItemId = nullptr);
    // Takes a child group over (named by its group name, the list's next id, this group as parent).
    int AddGroup(ZOT_ClsClassGroup* group, uint32_t* outItemId = nullptr);

    // Lookups from the head, first match; 0 and the out pointer untouched for a null name or no match.
    int GetClass(const char* name, ZOT_ClsClass** out) const;
    int GetGroup(const char* name, ZOT_ClsClassGroup** out) const;
    // Direct child groups only.
    [[nodiscard]] int IsGroupExists(const char* name) const;

    // 1 when a class of this name is in the group or anywhere below it (child groups first).
    [[nodiscard]] int IsClassInGroup(const char* name) const;
    // The group's own classes plus those of every group below it.
    [[nodiscard]] uint32_t GetTotalClassCount() const;

    // Names from the top-level group down to this one, joined by '/'. 0 when it does not fit (the
    // buffer then holds ""). flags are reserved (0).
    int BuildFullName(char* buffer, uint32_t capacity, uint32_t flags) const;
    // The top-level group of this group's tree.
    [[nodiscard]] const ZOT_ClsClassGroup* GetTopGroup() const;

private:
    void DeleteGroups();
    void CopyFrom(const ZOT_ClsClassGroup& other);

    char m_groupName[260] = {};
    uint32_t m_groupId = 0;
    ZOT_ClsClassGroup* m_parent = nullptr;
    uint64_t m_word = 0;
    ZOT_List<ZOT_ClsClass*> m_classes;
    ZOT_List<ZOT_ClsClassGroup*> m_groups;
};
