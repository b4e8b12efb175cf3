// ZOT_OwnerCache: user and group names of numeric ids (getpwuid_r/getgrgid_r), cached per process.
#pragma once

#include <cstdint>

// Copies the name of the user (group) into out, bounded. An id without a name gives its decimal
// text and the result 0; 1 when a name was found. Thread-safe; each id is looked up once.
int ZOT_GetOwnerName(uint32_t uid, char* out, uint32_t capacity);
int ZOT_GetGroupName(uint32_t gid, char* out, uint32_t capacity);

// Forgets every cached name (after accounts changed, and in tests).
void ZOT_ClearOwnerCache();
