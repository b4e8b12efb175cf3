// ZOT_ClsResultsGroup: the result of one class group; groups form a tree under a module result.
#pragma once

#include "libqel/classify/ZOT_ClsGroupNode.h"
#include "libqel/classify/ZOT_ClsResultsClass.h"

#include <cstdint>

// A group owns its child groups (deleted with it); its class list only refers to class results,
// which the module result owns. Copies are deep for child groups and refer to the same classes.
class ZOT_ClsResultsGroup : public ZOT_ClsGroupNode<ZOT_ClsResultsGroup, ZOT_ClsResultsClass> {
public:
    ZOT_ClsResultsGroup() = default;
    ~ZOT_ClsResultsGroup() override = default;
    ZOT_ClsResultsGroup(const ZOT_ClsResultsGroup& other) = default;
    ZOT_ClsResultsGroup& operator=(const ZOT_ClsResultsGroup& other) = default;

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

    // Adds one file of the given size (classification runs).
    void AddFile(uint64_t size) {
        ++m_fileCount;
        m_totalSize += size;
    }

    using ZOT_ClsGroupNode::GetGroup;
    // Lookup by item id; 0 and the out pointer untouched when no child group has it.
    int GetGroup(uint32_t itemId, ZOT_ClsResultsGroup** out) const {
        return GetGroupList()->GetItem(itemId, out);
    }

private:
    uint32_t m_fileCount = 0;
    uint64_t m_totalSize = 0;
    uint32_t m_filterFiles = 0;
    uint64_t m_filterSpace = 0;
};
