// ZOT_ConfigUploadParts: the parts of an uploaded user configuration that stand for operations of their
// own, and the permission bits each needs. The server applies a part only for a caller holding its bits
// and keeps its own otherwise; a client names the parts it will keep before it tells its user "imported".
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

class ZOT_ConfigObj;

struct ZOT_ConfigUploadPart {
    const char* child; // its child in the tree
    uint32_t flag;     // QEL_CONFIG_PART_*, or 0: none
    uint32_t permissions;
    const char* what; // for messages: "commands", "periodic jobs", ...
};

// A part is applied when the flags select it (a part without a flag of its own only by an upload of the
// whole configuration, which sets every bit of this mask) and the caller holds its permissions.
constexpr uint32_t ZOT_CONFIG_WHOLE_UPLOAD = 0xFFFFC000u;

std::span<const ZOT_ConfigUploadPart> ZOT_GetConfigUploadParts();

// The bits the part of tree needs: its own, and what the objects it holds need on their own roads (the
// actions of the space monitors it holds: ZOT_SpaceMonRights).
uint32_t ZOT_GetUploadPartPermissions(const ZOT_ConfigUploadPart& part, const ZOT_ConfigObj& tree);

// What an upload of tree with flags leaves as the server had it, for a caller whose bits holds tells
// (true when all of the given bits are held): "commands, periodic jobs", or empty. Without the users bit
// the user list, the server account and the logon settings stay too.
std::string ZOT_GetKeptUploadParts(const ZOT_ConfigObj& tree, uint32_t flags,
                                   const std::function<bool(uint32_t bits)>& holds);
