// ZOT_ClsResultsClass: the result of one class of a classification (files, bytes, filtered part, records).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"

#include <cstdint>

class ZOT_FilePoolEx;

// One file in a class's file pool: the facts of a result record that acting on a class needs.
struct tagQEL_FILE_EX {
    const char* fileName;  // name without directory
    uint32_t pathId;       // directory id in the report's path dictionary
    uint32_t ownerId;      // owner id in the report's owner list (0: none)
    uint32_t attributes;   // file attribute bits
    uint32_t state;        // 0xFFFFFFFF: removed
    uint64_t size;         // bytes
    uint64_t fileTimes[3]; // creation, modification, last access
};

// The file pool is not owned: whoever builds the results keeps it alive. Copies duplicate the name
// and share the (unowned) pool pointer, so no two objects ever free the same storage.
class ZOT_ClsResultsClass : public ZOT_Object {
public:
    ZOT_ClsResultsClass() = default;
    ~ZOT_ClsResultsClass() override;
    ZOT_ClsResultsClass(const ZOT_ClsResultsClass& other);
    ZOT_ClsResultsClass& operator=(const ZOT_ClsResultsClass& other);

    void Destroy() override { delete this; }

    // Null while unnamed.
    [[nodiscard]] const char* GetClassName() const { return m_className; }
    // Frees the old name; a null or empty text leaves the class unnamed (1). 0 when memory runs out
    // (logged; the class is then unnamed).
    int SetClassName(const char* text);
    [[nodiscard]] uint32_t GetClassId() const { return m_classId; }
    void SetClassId(uint32_t id) { m_classId = id; }
    [[nodiscard]] uint32_t GetFileCount() const { return m_fileCount; }
    void SetFileCount(uint32_t count) { m_fileCount = count; }
    [[nodiscard]] uint64_t GetTotalSize() const { return m_totalSize; }
    void SetTotalSize(uint64_t size) { m_totalSize = size; }
    [[nodiscard]] uint32_t GetFilterFiles() const { return m_filterFiles; }
    void SetFilterFiles(uint32_t count) { m_filterFiles = count; }
    void AddFilterFiles(uint32_t count) { m_filterFiles += count; }
    [[nodiscard]] uint64_t GetFilterSpace() const { return m_filterSpace; }
    void SetFilterSpace(uint64_t size) { m_filterSpace = size; }
    void AddFilterSpace(uint64_t size) { m_filterSpace += size; }
    [[nodiscard]] ZOT_FilePoolEx* GetFilePool() const { return m_filePool; }
    void SetFilePool(ZOT_FilePoolEx* pool) { m_filePool = pool; }

    // Adds one file of the given size (classification runs).
    void AddFile(uint64_t size) {
        ++m_fileCount;
        m_totalSize += size;
    }

    // Adds the other class's file count and total size; the filter counters stay.
    void MergeResults(const ZOT_ClsResultsClass* other);

    // Takes one file out of the class: 0 when the class holds none or the item carries no record
    // (nothing changes); otherwise the counts drop by the file and its size (never below 0; the
    // filtered counts too when `filtered` is set and they are above 0), the item goes back to the
    // file pool (when the class has one), and 1.
    int RemoveFile(int filtered, ZOT_ListItem<tagQEL_FILE_EX*>* item);

private:
    char* m_className = nullptr;
    uint32_t m_classId = 0;
    uint32_t m_fileCount = 0;
    uint64_t m_totalSize = 0;
    uint32_t m_filterFiles = 0;
    uint64_t m_filterSpace = 0;
    ZOT_FilePoolEx* m_filePool = nullptr;
};
