// ZOT_ClsReport: a classification report (type 203) — its header, the per-class results of a
// classification plug-in, owners, paths and the pool that holds its result records.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/containers/ZOT_MemPool2.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/classify/ZOT_ClsReportInfo.h"
#include "libqel/classify/ZOT_ClsResultsModule.h"
#include "libqel/report/QEL_PathHash.h"
#include "libqel/report/ZOT_UserList.h"

#include <cstdint>

class ZOT_ClsResultsGroup;

inline constexpr uint32_t ZOT_REPORT_TYPE_CLS = 203;

// Owns its module results, tables and pool (records come and go one by one: ZOT_MemPool2); the
// export group points into the results. Not copied.
class ZOT_ClsReport : public ZOT_ClsReportInfo {
public:
    ZOT_ClsReport() { m_memPool.Init(); }
    ZOT_ClsReport(const ZOT_ClsReport&) = delete;
    ZOT_ClsReport& operator=(const ZOT_ClsReport&) = delete;

    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetType() const { return ZOT_REPORT_TYPE_CLS; }
    [[nodiscard]] int IsPersistent() const { return m_saved || m_loaded; }

    // Take n files and s bytes off the totals and the processed counts, never below 0.
    void DelTotalFiles(uint32_t n) {
        SetTotalFiles(GetTotalFiles() > n ? GetTotalFiles() - n : 0);
        SetProcessedFiles(GetProcessedFiles() > n ? GetProcessedFiles() - n : 0);
    }
    void DelTotalSpace(uint64_t s) {
        SetTotalSpace(GetTotalSpace() > s ? GetTotalSpace() - s : 0);
        SetProcessedSpace(GetProcessedSpace() > s ? GetProcessedSpace() - s : 0);
    }
    void DelTotals(uint32_t n, uint64_t s) {
        DelTotalFiles(n);
        DelTotalSpace(s);
    }

    [[nodiscard]] ZOT_ConfigObj* GetResults() { return &m_results; }
    [[nodiscard]] ZOT_List<unsigned long>* GetInputs() { return &m_inputs; }
    [[nodiscard]] ZOT_UserList* GetUserList() { return &m_userList; }
    [[nodiscard]] int IsSaved() const { return m_saved; }
    void SetSaved(int value) { m_saved = value; }
    [[nodiscard]] int IsLoaded() const { return m_loaded; }
    void SetLoaded(int value) { m_loaded = value; }
    [[nodiscard]] int GetShowUsers() const { return m_showUsers; }
    void SetShowUsers(int value) { m_showUsers = value; }
    [[nodiscard]] const char* GetComment() const { return m_comment; }
    void SetComment(const char* text) { QEL_SetText(m_comment, text); }
    [[nodiscard]] const char* GetPluginName() const { return m_pluginName; }
    void SetPluginName(const char* text) { QEL_SetText(m_pluginName, text); }
    [[nodiscard]] uint32_t GetSortingMode() const { return m_sortingMode; }
    void SetSortingMode(uint32_t value) { m_sortingMode = value; }
    [[nodiscard]] uint32_t GetExportLevels() const { return m_exportLevels; }
    void SetExportLevels(uint32_t value) { m_exportLevels = value; }
    [[nodiscard]] uint32_t GetReportFilesPerClass() const { return m_filesPerClass; }
    void SetReportFilesPerClass(uint32_t value) { m_filesPerClass = value; }
    [[nodiscard]] ZOT_ClsResultsGroup* GetExportGroup() const { return m_exportGroup; }
    void SetExportGroup(ZOT_ClsResultsGroup* group) { m_exportGroup = group; }
    [[nodiscard]] ZOT_ClsResultsModule* GetResultsModule() { return &m_resultsModule; }
    [[nodiscard]] QEL_PathHash* GetPathHash() { return &m_pathHash; }
    [[nodiscard]] ZOT_MemPool* GetMemPool() { return &m_memPool; }

private:
    ZOT_ConfigObj m_results{"Results"};
    ZOT_List<unsigned long> m_inputs;
    ZOT_UserList m_userList;
    int m_saved = 0;
    int m_loaded = 0;
    int m_showUsers = 0;
    [[maybe_unused]] char m_reserved[64] = {};
    char m_comment[4096] = {};
    char m_pluginName[260] = {};
    uint32_t m_sortingMode = 0;
    uint32_t m_exportLevels = 0;
    uint32_t m_filesPerClass = 0;
    ZOT_ClsResultsGroup* m_exportGroup = nullptr;
    ZOT_ClsResultsModule m_resultsModule;
    QEL_PathHash m_pathHash;
    ZOT_MemPool2 m_memPool;
};
