// ZOT_SearchReportWorker: background jobs over the server's own report store — load, export, import,
// delete, add, and the shared summary, classify, search and owner jobs — with no file transfer.
#pragma once

#include "libtrov/reports/ZOT_ReportJobs.h"

class ZOT_SearchReportManager;

// Job modes: 0 load, 1 export, 2 import, 3 delete, 4 summary, 6 classify, 7 search, 8 owners, 9 add.
// The worker calls the store from its own thread; the store serialises itself.
class ZOT_SearchReportWorker : public ZOT_ReportJobs {
public:
    ZOT_SearchReportWorker(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                           ZOT_SearchReportManager* store);
    ~ZOT_SearchReportWorker() override;

    // The store reports its reading and writing through these two.
    void AddProgressFiles() override { m_filesDone.fetch_add(1); }
    void UpdateProgressFiles() override;

    int LoadReport(uint32_t reportId, ZOT_SearchReport* report);
    int AddReport(ZOT_SearchCommand* command, ZOT_SearchReport* report);

    // The id the last add job stored its report under (NO_ID before).
    [[nodiscard]] uint32_t GetAddedReportId() const { return m_addedId; }

protected:
    int RunJob(uint32_t mode) override;
    int FetchReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report, const char* method) override;
    void ReleaseReport() override {}
    int CanLookupOwners(const ZOT_SearchReport*) override { return 1; }
    // The native export is the stored report saved again; other formats convert it.
    int WriteExportedReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report, uint32_t format,
                            const char* output, const char* method) override;
    // Adds a report the store lacks.
    int StoreImportedReport(const char* file, ZOT_SearchReport* report) override;
    int RemoveStoredReport(uint32_t id) override;

    int DoLoadReport();
    int DoAddReport();

private:
    ZOT_SearchReportManager* m_store;
    std::atomic<uint32_t> m_filesDone{0};
    std::atomic<uint32_t> m_filesTotal{0};
    ZOT_SearchCommand* m_command = nullptr;
    ZOT_SearchReport* m_report = nullptr;
    uint32_t m_addedId = NO_ID;
};
