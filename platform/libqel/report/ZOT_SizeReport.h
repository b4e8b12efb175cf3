// ZOT_SizeReport: a disk space report (type 202) — its header, the size tree, owners, results and
// what its actions did.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/containers/ZOT_MemPool1.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/report/ZOT_SizeActionResult.h"
#include "libqel/report/ZOT_SizeReportInfo.h"
#include "libqel/report/ZOT_SizeTree.h"
#include "libqel/report/ZOT_UserList.h"

#include <cstdint>

// Fixed type number that GetType returns for each report of this class.
inline constexpr uint32_t ZOT_REPORT_TYPE_SIZE = 202;

// Owns its tree, lists and pool; the export tree is a pointer into the size tree. Not copied.
class ZOT_SizeReport : public ZOT_SizeReportInfo {
public:
    // Has to be spelled out, because declaring the deleted copy constructor suppresses the
    // implicit default one.
    ZOT_SizeReport() = default;
    // A memberwise copy would leave m_exportTree pointing into the size tree of the other report.
    ZOT_SizeReport(const ZOT_SizeReport&) = delete;
    ZOT_SizeReport& operator=(const ZOT_SizeReport&) = delete;

    // Requires a report made with new; its tree, lists and pool go with it.
    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetType() const { return ZOT_REPORT_TYPE_SIZE; }
    // 1 when the report was saved or loaded.
    [[nodiscard]] int IsPersistent() const { return m_saved || m_loaded; }

    // Take n files and s bytes off the totals and the processed counts, never below 0.
    void DelTotalFiles(uint32_t n);
    void DelTotalSpace(uint64_t s);
    // The counters clamp one by one: with 10 total and 2 processed files, removing 3 leaves 7 and
    // 0.
    void DelTotals(uint32_t n, uint64_t s) {
        DelTotalFiles(n);
        DelTotalSpace(s);
    }

    // Forwarded to the given tree (or, for GetDirectory, to the report's own size tree).
    int BuildFullName(ZOT_SizeTree* tree, char* buffer, uint32_t capacity, uint32_t* length) {
        // A null tree gives 0 and leaves buffer and length unwritten, so check the result before
        // reading them. The other forwarders treat a null tree alike.
        return tree ? tree->BuildFullName(buffer, capacity, length) : 0;
    }
    int BuildFullId(ZOT_SizeTree* tree, char* buffer, uint32_t capacity, uint32_t* length) {
        return tree ? tree->BuildFullId(buffer, capacity, length) : 0;
    }
    int GetDirectoryById(ZOT_SizeTree* tree, uint32_t id, ZOT_SizeTree** found) {
        return tree ? tree->GetDirectoryById(id, found) : 0;
    }
    // Only forwards to the tree; taking the removed files and bytes off the header is the separate
    // job of DelTotals.
    int DeleteTreeItem(ZOT_SizeTree* tree, const char* name) { return tree ? tree->DeleteItem(name) : 0; }
    int GetDirectory(const char* path, ZOT_SizeTree** found) { return m_sizeTree.GetDirectory(path, found); }

    [[nodiscard]] ZOT_SizeTree* GetExportTree() const { return m_exportTree; }
    // Stores the pointer without taking ownership. It should point into this report's size tree,
    // and has to be set anew or cleared when that part of the tree is removed.
    void SetExportTree(ZOT_SizeTree* tree) { m_exportTree = tree; }
    [[nodiscard]] ZOT_MemPool1* GetMemPool() { return &m_memPool; }
    [[nodiscard]] ZOT_SizeTree* GetSizeTree() { return &m_sizeTree; }
    [[nodiscard]] ZOT_UserList* GetUserList() { return &m_userList; }
    [[nodiscard]] ZOT_ConfigObj* GetResults() { return &m_results; }
    [[nodiscard]] ZOT_List<unsigned long>* GetInputs() { return &m_inputs; }
    [[nodiscard]] int IsSaved() const { return m_saved; }
    // Saved and loaded are independent marks; either one makes IsPersistent return 1, and both
    // start at 0.
    void SetSaved(int value) { m_saved = value; }
    [[nodiscard]] int IsLoaded() const { return m_loaded; }
    void SetLoaded(int value) { m_loaded = value; }
    [[nodiscard]] int GetShowUsers() const { return m_showUsers; }
    void SetShowUsers(int value) { m_showUsers = value; }
    [[nodiscard]] const char* GetComment() const { return m_comment; }
    void SetComment(const char* text) { QEL_SetText(m_comment, text); }
    [[nodiscard]] uint32_t GetExportLevels() const { return m_exportLevels; }
    void SetExportLevels(uint32_t value) { m_exportLevels = value; }
    [[nodiscard]] uint32_t GetExportPerLevel() const { return m_exportPerLevel; }
    void SetExportPerLevel(uint32_t value) { m_exportPerLevel = value; }
    [[nodiscard]] uint32_t GetSortingMode() const { return m_sortingMode; }
    void SetSortingMode(uint32_t value) { m_sortingMode = value; }
    [[nodiscard]] QEL_OwnedList<ZOT_SizeActionResult>* GetActionsResultList() { return &m_actionsResults; }
    // Counts the recorded action results, so it is 0 until some have been added to the list.
    [[nodiscard]] uint32_t GetActionCount() const { return m_actionsResults.Count(); }

private:
    // Null until SetExportTree is called, so users of GetExportTree must allow for that.
    ZOT_SizeTree* m_exportTree = nullptr;
    // Declared before the tree and the lists: members are destroyed in reverse order, so the pool
    // outlives them.
    ZOT_MemPool1 m_memPool;
    ZOT_SizeTree m_sizeTree;
    ZOT_UserList m_userList;
    ZOT_ConfigObj m_results{"Results"};
    ZOT_List<unsigned long> m_inputs;
    int m_saved = 0;
    int m_loaded = 0;
    int m_showUsers = 0;
    char m_comment[4096] = {};
    uint32_t m_exportLevels = 0;
    uint32_t m_exportPerLevel = 0;
    uint32_t m_sortingMode = 0;
    QEL_OwnedList<ZOT_SizeActionResult> m_actionsResults;
};
