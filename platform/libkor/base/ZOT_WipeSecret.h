// ZOT_WipeSecret: overwrites memory that held a secret (password, key, plaintext) before it is freed
// or reused, in a way the compiler cannot drop as a dead store.
#pragma once

#include <cstdint>

// Zeroes length bytes at data; nothing for null data or length 0.
void ZOT_WipeSecret(void* data, uint64_t length);
