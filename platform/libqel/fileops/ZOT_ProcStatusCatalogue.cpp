/*
 * Looks up names and icons for status ids in one constant table and lists the ids that a mask
 * contains. GetName and GetIcon share CatalogueFind and fall back to fixed text when it finds
 * nothing, while GetDefaultList walks the rows itself, so moving a row changes the order it
 * returns.
 */
#include "libqel/fileops/ZOT_ProcStatusCatalogue.h"

namespace {

struct CatalogueRow {
    uint32_t id;
    const char* name;
    const char* icon;
};

// In the order the ids are shown.
constexpr CatalogueRow kCatalogueRows[] = {
    {ZOT_PROC_STATUS_TOTAL_DIRS, "Total Dirs", "folder_16px.png"},
    {ZOT_PROC_STATUS_TOTAL_FILES, "Total Files", "file_attr_16px.png"},
    {ZOT_PROC_STATUS_TOTAL_SPACE, "Total Space", "hard_disk_16px.png"},
    {ZOT_PROC_STATUS_PROCESSED_FILES, "Processed Files", "file_attr_16px.png"},
    {ZOT_PROC_STATUS_PROCESSED_SPACE, "Processed Space", "hard_disk_16px.png"},
    {ZOT_PROC_STATUS_COMPRESSED_SPACE, "Compressed Space", "hard_disk_16px.png"},
    {ZOT_PROC_STATUS_SAVED_SPACE, "Saved Disk Space", "hard_disk_16px.png"},
    {ZOT_PROC_STATUS_PROCESS_TIME, "Process Time", "time_16px.png"},
    {ZOT_PROC_STATUS_PERFORMANCE, "Performance", "performance_16px.png"},
    {ZOT_PROC_STATUS_ERRORS, "Errors", "file_action_16px.png"},
};

const CatalogueRow* CatalogueFind(uint32_t id, uint32_t mask) {
    // An id must be one single bit within mask: 0 fails the first test, and 6 fails the second
    // because 6 & 5 is 4.
    if ((id & mask) == 0 || (id & (id - 1)) != 0) return nullptr;
    for (const CatalogueRow& row : kCatalogueRows)
        if (row.id == id) return &row;
    return nullptr;
}

} // namespace

const char* ZOT_ProcStatusCatalogue::GetName(uint32_t id, uint32_t mask) {
    const CatalogueRow* row = CatalogueFind(id, mask);
    return row ? row->name : "NA";
}

const char* ZOT_ProcStatusCatalogue::GetIcon(uint32_t id, uint32_t mask) {
    const CatalogueRow* row = CatalogueFind(id, mask);
    return row ? row->icon : "ask_16px.png";
}

uint32_t ZOT_ProcStatusCatalogue::GetDefaultList(uint32_t mask, uint32_t* list, uint32_t capacity) {
    uint32_t n = 0;
    for (const CatalogueRow& row : kCatalogueRows) {
        if (!(row.id & mask)) continue;
        // A null list yields 0, not the number needed. With DEL_COPY_STATUSES and room for 4, the
        // list is 2, 4, 8, 1024 and the other two ids are left out.
        if (!list || n >= capacity) break;
        list[n++] = row.id;
    }
    return n;
}
