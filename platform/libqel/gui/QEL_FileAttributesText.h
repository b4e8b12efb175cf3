// QEL_BuildFileAttributesString: the attribute letters shown for a result: R read-only, H hidden,
// S system, D directory, A archive, L symbolic link (reparse point), in this order.
#pragma once

#include <cstdint>

// Writes the letters of attributes (ZOT_FILE_ATTRIBUTE_* bits) into buffer, NUL-terminated and cut to
// capacity; answers the number of letters written. Other bits have no letter.
uint32_t QEL_BuildFileAttributesString(uint32_t attributes, char* buffer, uint32_t capacity);
