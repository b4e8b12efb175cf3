// tagZOT_FILE_FIND_RESULT: one result record of a search report, read by index from its file pool.
#pragma once

#include "libkor/files/ZOT_FileInfo.h"

#include <cstdint>

// Result types.
enum : uint32_t {
    ZOT_RESULT_TYPE_FILE = 0,
    ZOT_RESULT_TYPE_DIRECTORY = 1,
};

// State of a deleted record: every reader skips it.
inline constexpr uint32_t ZOT_RESULT_DELETED = 0xFFFFFFFF;

// A plain record of fixed size (80 bytes). The texts point into the file pool that holds the record
// and stay valid until the pool is cleared; readers never free them. The full name of a result is the
// path of pathId in the report's path dictionary, '/', and the file name; its owner is the entry of
// the report's user list whose id is ownerId (0: none).
struct tagZOT_FILE_FIND_RESULT {
    const char* fileName;      // name without its directory (any byte but NUL); null in an empty record
    const char* ruleName;      // full id of the matching rule when the search recorded it, else null
    const char* ruleData;      // what that rule matched when the search recorded it, else null
    uint32_t type;             // ZOT_RESULT_TYPE_*
    uint32_t pathId;           // directory id in the report's path dictionary
    uint32_t ownerId;          // owner id in the report's user list; 0 when not resolved
    uint32_t attributes;       // ZOT_FILE_ATTRIBUTE_*
    uint32_t state;            // 0, or ZOT_RESULT_DELETED
    int32_t filterMark;        // 1 when the record passed the active result filter, else 0
    uint64_t size;             // bytes
    tagZOT_FILE_DATE fileDate; // creation, modification, last access (100-ns units since 1601)
};

// 1 when a reader should show the record (it has a name and is not deleted).
inline int ZOT_IsResultVisible(const tagZOT_FILE_FIND_RESULT* record) {
    return record && record->fileName && record->state != ZOT_RESULT_DELETED;
}
