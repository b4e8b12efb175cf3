// ZOT_OpenBeneath: opening a file named by a client so that it can never lie outside a served folder,
// whatever links or ".." components its name holds.
//
// The name is resolved by the kernel beneath root (openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS):
// a ".." that climbs above root, an absolute link, or a link whose target leaves root all fail with
// EXDEV. Where openat2 is missing (ENOSYS) the name is walked one component at a time with O_NOFOLLOW
// instead, which refuses every link on the way (ELOOP or ENOTDIR). Root itself is trusted as given.
//
// path is relative to root, or absolute and starting with root's normalised text and a '/'. Error codes
// are errno values.
#pragma once

#include <cstdint>

// Opens path beneath root with the open(2) flags and mode; the last component is never followed when
// flags hold O_NOFOLLOW. The descriptor (close it), or -1 with *error set.
int ZOT_OpenBeneath(const char* root, const char* path, int flags, uint32_t mode, uint32_t* error);

// Where path really lies once resolved beneath root: the absolute path without links or "..", copied
// into out. The last component must exist unless mayBeNew is set; a new name is then resolved through
// its folder and must be a plain name. A link as last component is not followed: out names the link.
// 1, or 0 with *error set (ENAMETOOLONG when out is too small).
int ZOT_ResolveBeneath(const char* root, const char* path, int mayBeNew, char* out, uint32_t capacity,
                       uint32_t* error);

// Test switch: nonzero makes both functions walk the name as they do without openat2.
void ZOT_SetOpenBeneathWalk(int walk);
