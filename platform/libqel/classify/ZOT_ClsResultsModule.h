// ZOT_ClsResultsModule: the result of classifying with one module: totals, class results and groups.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/threads/ZOT_Event.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/classify/ZOT_ClsResultsClass.h"
#include "libqel/classify/ZOT_ClsResultsGroup.h"

#include <cstdint>

// Owns its class results and its top-level groups. A copy is deep: new class results, new groups,
// and the copied groups refer to the copy's class results.
class ZOT_ClsResultsModule : public ZOT_Object {
public:
    ZOT_ClsResultsModule() = default;
    ~ZOT_ClsResultsModule() override;
    ZOT_ClsResultsModule(const ZOT_ClsResultsModule& other);
    ZOT_ClsResultsModule& operator=(const ZOT_ClsResultsModule& other);

    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t count) { m_totalFiles = count; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t size) { m_totalSpace = size; }
    [[nodiscard]] uint32_t GetFilterFiles() const { return m_filterFiles; }
    void SetFilterFiles(uint32_t count) { m_filterFiles = count; }
    void AddFilterFiles(uint32_t count) { m_filterFiles += count; }
    [[nodiscard]] uint64_t GetFilterSpace() const { return m_filterSpace; }
    void SetFilterSpace(uint64_t size) { m_filterSpace = size; }
    void AddFilterSpace(uint64_t size) { m_filterSpace += size; }
    [[nodiscard]] uint32_t GetMaxFileNameLength() const { return m_maxFileNameLength; }
    // Keeps the longest file name length seen.
    void UpdateMaxFileNameLength(uint32_t length) {
        if (length > m_maxFileNameLength) m_maxFileNameLength = length;
    }
    [[nodiscard]] const char* GetModuleName() const { return m_moduleName; }
    void SetModuleName(const char* text);

    [[nodiscard]] ZOT_List<ZOT_ClsResultsGroup*>* GetGroupList() { return &m_groups; }
    [[nodiscard]] const ZOT_List<ZOT_ClsResultsGroup*>* GetGroupList() const { return &m_groups; }
    [[nodiscard]] ZOT_List<ZOT_ClsResultsClass*>* GetClassList() { return &m_classes; }
    [[nodiscard]] const ZOT_List<ZOT_ClsResultsClass*>* GetClassList() const { return &m_classes; }

    // Take a class result / top-level group over, named by its name, with the list's next id.
    int AddClass(ZOT_ClsResultsClass* resultsClass, uint32_t* outItemId = nullptr);
    int AddGroup(ZOT_ClsResultsGroup* group, uint32_t* outItemId = nullptr);

    // Lookups from the head, first match; 0 and the out pointer untouched for a null name or no match.
    int GetClass(const char* name, ZOT_ClsResultsClass** out) const;
    int GetClass(uint32_t itemId, ZOT_ClsResultsClass** out) const;
    int GetGroup(const char* name, ZOT_ClsResultsGroup** out) const;
    int GetGroup(uint32_t itemId, ZOT_ClsResultsGroup** out) const;

    // Adds one file of the given size to the totals (classification runs).
    void AddFile(uint64_t size) {
        ++m_totalFiles;
        m_totalSpace += size;
    }

    // Takes one file out of the totals: 0 when they hold none; the filtered totals drop too when
    // `filtered` is set and they are above 0; 1.
    int RemoveFile(int filtered, const tagQEL_FILE_EX* file);
    // The same with the file's size given directly.
    int RemoveFileSize(int filtered, uint64_t size);

    // Deletes every class result and group; the totals go back to 0.
    void ClearAll();

private:
    void CopyFrom(const ZOT_ClsResultsModule& other);

    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    uint32_t m_filterFiles = 0;
    uint64_t m_filterSpace = 0;
    uint32_t m_maxFileNameLength = 0;
    char m_moduleName[260] = {};
    uint64_t m_word1 = 0;
    ZOT_Event m_event;
    uint64_t m_word2 = 0;
    QEL_OwnedList<ZOT_ClsResultsGroup> m_groups;
    QEL_OwnedList<ZOT_ClsResultsClass> m_classes;
};
