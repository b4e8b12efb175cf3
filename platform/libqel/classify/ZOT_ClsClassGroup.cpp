/*
 * Follows parent links from a group up to its root, to find the top group or to build a
 * slash-joined path.
 */
#include "libqel/classify/ZOT_ClsClassGroup.h"

#include <cstring>
#include <vector>

int ZOT_ClsClassGroup::IsGroupExists(const char* name) const {
    return name && GetGroupList()->GetListItem(name) != nullptr;
}

const ZOT_ClsClassGroup* ZOT_ClsClassGroup::GetTopGroup() const {
    const ZOT_ClsClassGroup* group = this;
    while (group->GetParentGroup())
        group = group->GetParentGroup();
    return group;
}

int ZOT_ClsClassGroup::BuildFullName(char* buffer, uint32_t capacity, uint32_t flags) const {
    (void)flags;
    if (!buffer || !capacity) return 0;
    std::vector<const char*> names;
    size_t length = 0;
    for (const ZOT_ClsClassGroup* g = this; g; g = g->GetParentGroup()) {
        names.push_back(g->GetGroupName());
        // Each group below the root adds one slash: "Tax" under "Docs" gives 3 + 1 + 4 = 8, so the
        // buffer needs at least 9 bytes with the terminator.
        length += strlen(g->GetGroupName()) + (g->GetParentGroup() ? 1 : 0);
    }
    buffer[0] = 0;
    if (length >= capacity) return 0;
    char* out = buffer;
    for (size_t i = names.size(); i-- > 0;) {
        size_t n = strlen(names[i]);
        memcpy(out, names[i], n);
        out += n;
        if (i) *out++ = '/';
    }
    *out = 0;
    return 1;
}
