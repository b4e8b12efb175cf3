// ZOT_ProcStatusCatalogue: the names and icons of the status ids that file-operation managers show,
// one table for all of them; a manager's supported-status mask says which ids it knows.
#pragma once

#include <cstdint>

enum : uint32_t {
    ZOT_PROC_STATUS_TOTAL_DIRS = 2,
    ZOT_PROC_STATUS_TOTAL_FILES = 4,
    ZOT_PROC_STATUS_TOTAL_SPACE = 8,
    ZOT_PROC_STATUS_PROCESSED_FILES = 32,
    ZOT_PROC_STATUS_PROCESSED_SPACE = 64,
    ZOT_PROC_STATUS_PROCESS_TIME = 1024,
    ZOT_PROC_STATUS_PERFORMANCE = 2048,
    ZOT_PROC_STATUS_COMPRESSED_SPACE = 0x8000,
    ZOT_PROC_STATUS_SAVED_SPACE = 0x10000,
    ZOT_PROC_STATUS_ERRORS = 0x20000,
};

class ZOT_ProcStatusCatalogue {
public:
    // Supported masks and default lists of the managers.
    static constexpr uint32_t DEL_COPY_STATUSES = 0x20C0E;
    static constexpr uint32_t ZIP_STATUSES = 0x20C6E;
    static constexpr uint32_t PZIP_STATUSES = 0x38C6E;

    // "NA" and "ask_16px.png" for an id outside mask or unknown.
    [[nodiscard]] static const char* GetName(uint32_t id, uint32_t mask);
    [[nodiscard]] static const char* GetIcon(uint32_t id, uint32_t mask);
    // The ids of mask in the order they are shown, at most capacity of them; their number.
    static uint32_t GetDefaultList(uint32_t mask, uint32_t* list, uint32_t capacity);
};
