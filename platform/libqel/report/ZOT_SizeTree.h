// ZOT_SizeTree: one directory of a disk space report's size tree — its entries, counters and parent.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_SizeTree;

// One entry of a directory: a file or a subdirectory (with its own tree).
struct tagZOT_SIZE_LIST_ITEM {
    tagZOT_SIZE_LIST_ITEM* next;
    ZOT_SizeTree* subtree; // null for an entry without one
    char* name;            // owned by the tree
};

// The entries of a directory in the order they were added.
struct tagZOT_SIZE_LIST {
    tagZOT_SIZE_LIST_ITEM* first;
    tagZOT_SIZE_LIST_ITEM* last;
    uint32_t count;
};

// A tree owns its entries, their names and their subtrees; its own name is a pointer it does not own
// (the caller keeps the text alive). The Add counters take no lock: one thread builds a tree. Not
// copied.
class ZOT_SizeTree : public ZOT_Object {
public:
    ZOT_SizeTree() = default;
    ~ZOT_SizeTree() override;
    ZOT_SizeTree(const ZOT_SizeTree&) = delete;
    ZOT_SizeTree& operator=(const ZOT_SizeTree&) = delete;

    void Destroy() override { delete this; }

    // Appends an entry named name (copied) with an optional subtree (taken over; its parent becomes
    // this tree). The new entry, or null for a null name or when memory runs out (subtree then
    // deleted).
    tagZOT_SIZE_LIST_ITEM* AddItem(const char* name, ZOT_SizeTree* subtree);
    // 1 and the first entry, in list order, whose name equals name byte for byte; else 0.
    int GetItem(const char* name, tagZOT_SIZE_LIST_ITEM** item) const;
    // Removes the first entry named name with its subtree; 0 when none.
    int DeleteItem(const char* name);
    // Adds one to the action count of this tree and every ancestor up to the root.
    void AddActionCount();
    // Entries of the whole tree: this tree's count plus every subtree's.
    [[nodiscard]] uint32_t CalcTotalItems() const;
    // The path of this tree: the names from the root down joined by '/' (a root name ending in '/'
    // adds none). 1, or 0 when it does not fit capacity (cut, terminated); *length the full length.
    int BuildFullName(char* buffer, uint32_t capacity, uint32_t* length) const;
    // The tree ids from the root down joined by '.' ("0.3.7"); as BuildFullName.
    int BuildFullId(char* buffer, uint32_t capacity, uint32_t* length) const;
    // The tree of a path below this one ("a/b/c"; an empty path is this tree): 1 and *tree, else 0.
    int GetDirectory(const char* path, ZOT_SizeTree** tree);
    // The tree with the id in this tree or below (depth first): 1 and *tree, else 0.
    int GetDirectoryById(uint32_t id, ZOT_SizeTree** tree);

    [[nodiscard]] tagZOT_SIZE_LIST* GetItemList() { return &m_items; }
    [[nodiscard]] uint32_t GetActionCount() const { return m_actionCount; }
    void SetActionCount(uint32_t count) { m_actionCount = count; }
    [[nodiscard]] uint32_t GetFileCount() const { return m_fileCount; }
    void SetFileCount(uint32_t count) { m_fileCount = count; }
    [[nodiscard]] uint32_t GetTotalDirs() const { return m_totalDirs; }
    void SetTotalDirs(uint32_t count) { m_totalDirs = count; }
    void AddTotalDirs() { ++m_totalDirs; }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t count) { m_totalFiles = count; }
    void AddTotalFiles() { ++m_totalFiles; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t bytes) { m_totalSpace = bytes; }
    void AddTotalSpace(uint64_t bytes) { m_totalSpace += bytes; }
    [[nodiscard]] uint32_t GetFilterItems() const { return m_filterItems; }
    void SetFilterItems(uint32_t count) { m_filterItems = count; }
    void AddFilterItems(uint32_t count) { m_filterItems += count; }
    [[nodiscard]] uint32_t GetFilterFiles() const { return m_filterFiles; }
    void SetFilterFiles(uint32_t count) { m_filterFiles = count; }
    void AddFilterFiles(uint32_t count) { m_filterFiles += count; }
    [[nodiscard]] uint64_t GetFilterSpace() const { return m_filterSpace; }
    void SetFilterSpace(uint64_t bytes) { m_filterSpace = bytes; }
    void AddFilterSpace(uint64_t bytes) { m_filterSpace += bytes; }
    [[nodiscard]] const char* GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    [[nodiscard]] uint32_t GetTreeId() const { return m_treeId; }
    void SetTreeId(uint32_t id) { m_treeId = id; }
    [[nodiscard]] ZOT_SizeTree* GetParentTree() const { return m_parent; }
    void SetParentTree(ZOT_SizeTree* parent) { m_parent = parent; }
    [[nodiscard]] int IsRootTree() const { return m_parent == nullptr; }
    [[nodiscard]] uint32_t GetScanUpdateId() const { return m_scanUpdateId; }
    void SetScanUpdateId(uint32_t id) { m_scanUpdateId = id; }

private:
    static void FreeItem(tagZOT_SIZE_LIST_ITEM* item);

    tagZOT_SIZE_LIST m_items{nullptr, nullptr, 0};
    uint32_t m_actionCount = 0;
    uint32_t m_fileCount = 0;
    uint32_t m_totalDirs = 0;
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    uint32_t m_filterItems = 0;
    uint32_t m_filterFiles = 0;
    uint64_t m_filterSpace = 0;
    const char* m_name = nullptr;
    uint32_t m_treeId = 0;
    ZOT_SizeTree* m_parent = nullptr;
    uint32_t m_scanUpdateId = 0;
};
