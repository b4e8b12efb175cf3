// ZOT_CatReport: a titled category report of one classification mode, owning its categories.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/containers/ZOT_MemPool1.h"
#include "libqel/classify/ZOT_ClsCatHash.h"
#include "libqel/classify/ZOT_ClsCategory.h"

#include <cstdint>

// The category records live in the report's own memory pool and are listed by its category table
// and, when the fill flag is set, by its category list in the order they were added. Copies are
// deep: the copy gets its own pool, table and list with equal categories, so neither report frees
// or changes the other's. Not thread-safe.
class ZOT_CatReport : public ZOT_Object {
public:
    static constexpr uint32_t TITLE_SIZE = 260;

    ZOT_CatReport();
    ~ZOT_CatReport() override;
    ZOT_CatReport(const ZOT_CatReport& other);
    ZOT_CatReport& operator=(const ZOT_CatReport& other);

    void Destroy() override { delete this; }

    [[nodiscard]] const char* GetTitle() const { return m_title; }
    void SetTitle(const char* text);
    [[nodiscard]] uint32_t GetViewMode() const { return m_viewMode; }
    void SetViewMode(uint32_t mode) { m_viewMode = mode; }
    [[nodiscard]] uint32_t GetSortMode() const { return m_sortMode; }
    void SetSortMode(uint32_t mode) { m_sortMode = mode; }
    [[nodiscard]] uint32_t GetClsMode() const { return m_clsMode; }
    void SetClsMode(uint32_t mode) { m_clsMode = mode; }
    // The category report's caption of its mode (it names 101, 114 and 122 unlike the classifier).
    [[nodiscard]] const char* GetClsModeDescription() const;
    [[nodiscard]] uint32_t GetCatCount() const { return m_catCount; }
    void SetCatCount(uint32_t count) { m_catCount = count; }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t count) { m_totalFiles = count; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t space) { m_totalSpace = space; }
    // One more file of this size (also for a size of 0).
    void AddTotals(uint64_t size) {
        ++m_totalFiles;
        m_totalSpace += size;
    }
    [[nodiscard]] ZOT_ClsCatHash* GetCatHash() { return &m_catHash; }
    [[nodiscard]] ZOT_MemPool1* GetMemPool() { return &m_memPool; }
    [[nodiscard]] ZOT_List<tagZOT_CLS_CATEGORY*>* GetCatList() { return &m_catList; }
    [[nodiscard]] int GetFillCatList() const { return m_fillCatList; }
    void SetFillCatList(int fill) { m_fillCatList = fill; }

    // Adds count results of size bytes to the category of the label, created when missing (and then
    // listed when the fill flag is set; the category count follows). 0 when memory runs out.
    int AddCategory(const char* label, uint32_t count, uint64_t size, uint64_t order = 0);
    // Adds every category of a table (a classifier's) in its order. 0 when memory runs out.
    int AddCategories(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table);
    // Forgets every category (the totals stay).
    void ClearCategories();

private:
    static void* Alloc(void* context, uint32_t length);
    void CopyFrom(const ZOT_CatReport& other);

    char m_title[TITLE_SIZE] = {};
    uint32_t m_viewMode = 0;
    uint32_t m_sortMode = 0;
    uint32_t m_clsMode = 100;
    uint32_t m_catCount = 0;
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    ZOT_MemPool1 m_memPool;
    ZOT_ClsCatHash m_catHash{&ZOT_CatReport::Alloc, this};
    ZOT_List<tagZOT_CLS_CATEGORY*> m_catList;
    int m_fillCatList = 1;
};
