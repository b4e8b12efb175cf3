/*
 * Maps the named children of an uploaded configuration tree to the flag that selects them and the
 * permission bits they need, and words the list of parts a caller lacks the rights for. The list
 * is built by walking one constant table, asking for each selected part's bits and passing them to
 * the caller's own check. Nothing here changes the tree.
 */
#include "libtrov/config/ZOT_ConfigUploadParts.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libtrov/config/ZOT_SpaceMonRights.h"
#include "libtrov/protocol/ZOT_SearchPermissions.h"

#include <cstring>

namespace {

constexpr ZOT_ConfigUploadPart kUploadParts[] = {
    {"CommandList", QEL_CONFIG_PART_COMMANDS,
     ZOT_PERM_ADD_COMMANDS | ZOT_PERM_CHANGE_COMMANDS | ZOT_PERM_DELETE_COMMANDS, "commands"},
    // A periodic job runs its commands as the server.
    {"PeriodicJobs", 0, ZOT_PERM_ADD_JOBS | ZOT_PERM_CHANGE_JOBS | ZOT_PERM_DELETE_JOBS | ZOT_PERM_RUN,
     "periodic jobs"},
    {"NetShares", 0, ZOT_PERM_SERVER_SETUP, "network shares"},
    {"NetDisks", QEL_CONFIG_PART_NET_DISKS, ZOT_PERM_SERVER_SETUP, "network disks"},
    {"CustomRules", 0, ZOT_PERM_SERVER_SETUP, "custom rules"},
    {"SpaceMonitors", QEL_CONFIG_PART_MONITORS, ZOT_PERM_SERVER_SETUP, "space monitors"},
    {"SoundList", 0, 0, "sounds"},
};

} // namespace

std::span<const ZOT_ConfigUploadPart> ZOT_GetConfigUploadParts() {
    return kUploadParts;
}

// The table's bits are a minimum: a monitor list adds what its own contents call for, so the
// answer depends on the tree.
uint32_t ZOT_GetUploadPartPermissions(const ZOT_ConfigUploadPart& part, const ZOT_ConfigObj& tree) {
    uint32_t bits = part.permissions;
    ZOT_Field* child = nullptr;
    if (strcmp(part.child, "SpaceMonitors") == 0 && tree.GetFieldByName(part.child, &child) && child &&
        child->IsConfigObj())
        bits |= ZOT_SpaceMonRights::OfList(*static_cast<const ZOT_ConfigObj*>(child));
    return bits;
}

std::string ZOT_GetKeptUploadParts(const ZOT_ConfigObj& tree, uint32_t flags,
                                   const std::function<bool(uint32_t bits)>& holds) {
    std::string kept;
    const auto add = [&kept](const char* what) { kept += kept.empty() ? what : std::string(", ") + what; };
    // Users have no table row, so the flag alone decides, even when the tree carries no user list.
    if ((flags & QEL_CONFIG_PART_USERS) && !holds(ZOT_PERM_USERS))
        add("user list, server account and logon settings");
    const bool whole = (flags & ZOT_CONFIG_WHOLE_UPLOAD) == ZOT_CONFIG_WHOLE_UPLOAD;
    for (const ZOT_ConfigUploadPart& part : kUploadParts) {
        // With only QEL_CONFIG_PART_COMMANDS set, CommandList is selected but NetShares, whose
        // flag is 0, waits for every bit of ZOT_CONFIG_WHOLE_UPLOAD.
        const bool selected = part.flag ? (flags & part.flag) != 0 : whole;
        ZOT_Field* present = nullptr;
        if (selected && tree.GetFieldByName(part.child, &present) &&
            !holds(ZOT_GetUploadPartPermissions(part, tree)))
            add(part.what);
    }
    return kept;
}
