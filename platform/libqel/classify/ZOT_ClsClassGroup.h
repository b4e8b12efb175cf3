// ZOT_ClsClassGroup: a group of classes of a classification module; groups form a tree.
#pragma once

#include "libqel/classify/ZOT_ClsClass.h"
#include "libqel/classify/ZOT_ClsGroupNode.h"

#include <cstdint>

// A group owns its child groups (deleted with it); its class list only refers to classes, which the
// module owns. Copies are deep for child groups and refer to the same classes.
class ZOT_ClsClassGroup : public ZOT_ClsGroupNode<ZOT_ClsClassGroup, ZOT_ClsClass> {
public:
    ZOT_ClsClassGroup() = default;
    ~ZOT_ClsClassGroup() override = default;
    ZOT_ClsClassGroup(const ZOT_ClsClassGroup& other) = default;
    ZOT_ClsClassGroup& operator=(const ZOT_ClsClassGroup& other) = default;

    void Destroy() override { delete this; }

    using ZOT_ClsGroupNode::GetGroupList;
    [[nodiscard]] ZOT_List<ZOT_ClsClassGroup*>* GetGroupList() { return MutableGroupList(); }

    // Direct child groups only.
    [[nodiscard]] int IsGroupExists(const char* name) const;

    // Names from the top-level group down to this one, joined by '/'. 0 when it does not fit (the
    // buffer then holds ""). flags are reserved (0).
    int BuildFullName(char* buffer, uint32_t capacity, uint32_t flags) const;
    // The top-level group of this group's tree.
    [[nodiscard]] const ZOT_ClsClassGroup* GetTopGroup() const;
};
