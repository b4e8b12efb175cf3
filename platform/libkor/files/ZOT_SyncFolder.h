// ZOT_SyncFolder: makes what changed in a folder (a rename, a link, an unlink, a new file) last, so that
// a save called done survives a crash. A sync that fails is the caller's save failing: the change may be
// gone after a crash.
#pragma once

#include <cstdint>

// 0, or the errno of the step that failed (the folder does not open, or its fsync fails).
uint32_t ZOT_SyncFolder(const char* folder);
// The same for a folder the caller holds open (O_PATH descriptors included).
uint32_t ZOT_SyncFolderFd(int folderFd);

// Test fault: while error is non-zero, the folder syncs after the first passFirst ones fail with it (after
// the sync was tried), failCount of them, then syncs succeed again. 0 restores normal syncs. Process-wide.
void ZOT_SetSyncFolderFault(uint32_t error, uint32_t passFirst = 0, uint32_t failCount = UINT32_MAX);
// The syncs the fault failed since it was last set.
uint32_t ZOT_GetSyncFolderFaults();
