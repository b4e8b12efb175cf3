// ZOT_WriteAll: writes every byte of a buffer to a descriptor, across short writes and interruptions.
#pragma once

#include <cstddef>

// 1 once all length bytes are written; 0 with errno set (a write that makes no progress is EIO).
// Async-signal-safe (only write(2) and errno), so crash handlers may use it: keep it that way.
int ZOT_WriteAll(int fd, const void* data, size_t length);
