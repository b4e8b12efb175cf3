// ZOT_ClsResultsGroup: the result of one class group; groups form a tree under a module result.
#pragma once

#include "ZOT_ClsResultsClass.h"
#include "ZOT_List.h"
#include "ZOT_Object.h"

#include <cstdint>

// A group owns its child groups (deleted with it); its class list only refers to class results,
// which the module result owns. Copies are deep for child groups and refer to the same classes.
class ZOT_ClsResultsGroup : public ZOT_Object {
public:
    ZOT_ClsResultsGroup() = default;
    ~ZOT_ClsResultsGroup() override;
    ZOT_ClsResultsGroup(const ZOT_ClsResultsGroup& other);
    ZOT_ClsResultsGroup& operator=(const ZOT_ClsResultsGroup& other);

    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetFileCount() const { return m_fileCount; }
    void SetFileCount(uint32_t count) { m_fileCount = count; }
    [[nodiscard]] uint64_t GetTotalSize() const { return m_totalSize; }
    void SetTotalSize(uint64_t size) { m_totalSize = size; }
    [[nodiscard]] uint32_t GetFilterFiles() const { return m_filterFiles; }
    void SetFilterFiles(uint32_t count) { m_filterFiles = count; }
    void AddFilterFiles(uint32_t count) { m_filterFiles += count; }
    [[nodiscard]] uint64_t GetFilterSpace() const { return m_filterSpace; }
    void SetFilterSpace(uint64_t size) { m_filterSpace = size; }
    void AddFilterSpace(uint64_t size) { m_filterSpace += size; }
    [[nodiscard]] const char* GetGroupName() const { return m_groupName; }
    void SetGroupName(const char* text);
    [[nodiscard]] uint32_t GetGroupId() const { return m_groupId; }
    void SetGroupId(uint32_t id) { m_groupId = id; }
    [[nodiscard]] ZOT_ClsResultsGroup* GetParentGroup() const { return m_parent; }

    [[nodiscard]] ZOT_List<ZOT_ClsResultsClass*>* GetClassList() { return &m_classes; }
    [[nodiscard]] const ZOT_List<ZOT_ClsResultsClass*>* GetClassList() const { return &m_classes; }
    [[nodiscard]] uint32_t GetClassCount() const { return m_classes.Count(); }
    [[nodiscard]] const ZOT_List<ZOT_ClsResultsGroup*>* GetGroupList() const { return &m_groups; }
    [[nodiscard]] uint32_t GetGroupCount() const { return m_groups.Count(); }

    // Appends a class result (not owned) under its name with the list's next id; 0 for null.
    int AddClass(ZOT_ClsResultsClass* resultsClass, uint32_t* outItemId = nullptr);
    // Takes a child group over: it is named in the list by its group name, gets the list's next id
    // and this group as parent. 0 for null (nothing taken).
    int AddGroup(ZOT_ClsResultsGroup* group, uint32_t* outItemId = nullptr);

    // Adds one file of the given size (classification runs).
    void AddFile(uint64_t size) {
        ++m_fileCount;
        m_totalSize += size;
    }

    // Lookups from the head, first match; 0 and the out pointer untouched for a null name or no match.
    int GetClass(const char* name, ZOT_ClsResultsClass** out) const;
    int GetGroup(const char* name, ZOT_ClsResultsGroup** out) const;
    int GetGroup(uint32_t itemId, ZOT_ClsResultsGroup** out) const;

    // 1 when a class of this name is in the group or anywhere below it (child groups first).
    [[nodiscard]] int IsClassInGroup(const char* name) const;
    // The group's own classes plus those of every group below it.
    [[nodiscard]] uint32_t GetTotalClassCount() const;

private:
    void DeleteGroups();
    void CopyFrom(const ZOT_ClsResultsGroup& other);

    uint32_t m_fileCount = 0;
    uint64_t m_totalSize = 0;
    uint32_t m_filterFiles = 0;
    uint64_t m_filterSpace = 0;
    char m_groupName[260] = {};
    uint32_t m_groupId = 0;
    ZOT_ClsResultsGroup* m_parent = nullptr;
    uint64_t m_word = 0;
    ZOT_List<ZOT_ClsResultsClass*> m_classes;
    ZOT_List<ZOT_ClsResultsGroup*> m_groups;
};
