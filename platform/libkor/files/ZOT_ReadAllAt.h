// ZOT_ReadAllAt: reads every byte of a range of a descriptor, across short reads and interruptions.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 once length bytes from offset are in data; 0 with errno set (the end of the file before the range's
// end is EIO). The descriptor's own position is left alone (pread).
int ZOT_ReadAllAt(int fd, void* data, size_t length, uint64_t offset);
