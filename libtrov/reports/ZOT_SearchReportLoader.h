// ZOT_SearchReportLoader: background jobs of a client over the reports a server stores — download,
// export, import, delete, archive — and the shared summary, classify, search, owner and consolidated
// jobs, each report fetched through the connection's file transfer.
#pragma once

#include "libtrov/reports/ZOT_ReportJobs.h"

#include <string>

class ZOT_SearchInterface;

// Job modes: 0 download, 1 export, 2 import, 3 delete, 4 summary, 6 classify, 7 search, 8 owners,
// 9 archive, 10 consolidated. The connection must be logged in; it is used only by the job thread
// while a job runs (one call at a time).
//
// Files: a fetched report lands in a private temporary file (unique name, owner-only) that is deleted
// on every path; the export job converts from such a file too, so nothing but the requested output is
// written to the target folder.
class ZOT_SearchReportLoader : public ZOT_ReportJobs {
public:
    ZOT_SearchReportLoader(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                           ZOT_SearchInterface* connection);
    ~ZOT_SearchReportLoader() override;

    int DownloadReport(uint32_t reportId, ZOT_SearchReport* target);
    // What the last failed download told the user ("Cannot download report 3: ..."), for a box once the
    // job has ended; empty when it told nothing (a refusal: the server's reason is the connection's).
    [[nodiscard]] const std::string& GetDownloadFailure() const { return m_downloadFailure; }
    int ArchiveReports(ZOT_List<ZOT_SearchReportInfo*>* reports, const char* directory);
    int SaveConsReport(ZOT_List<ZOT_SearchReportInfo*>* reports, ZOT_List<unsigned long>* modes,
                       const char* file, uint32_t format, uint32_t maxCategories, const char* title);

protected:
    int RunJob(uint32_t mode) override;
    int FetchReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report, const char* method) override;
    void ReleaseReport() override;
    // Only a report made on this host names files this host can read.
    int CanLookupOwners(const ZOT_SearchReport* report) override;
    // The native export is the server's file as it is; other formats convert a fetched copy.
    int WriteExportedReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report, uint32_t format,
                            const char* output, const char* method) override;
    // Uploads the report's file; the server's import adds it unless it holds that very report.
    int StoreImportedReport(const char* file, ZOT_SearchReport* report) override;
    int RemoveStoredReport(uint32_t id) override;

    int DoDownloadReport();
    int DoArchiveReports();

private:
    // Downloads the server file of the report to local. 0 logged; a failed download leaves no local file.
    int DownloadTo(uint32_t reportId, const char* local, const char* method, ZOT_ProgressObj* progress);
    // Tells the user, in words, that the report could not be fetched (a line without a source prefix).
    void TellDownloadFailed(uint32_t reportId, uint32_t error);
    // 1 when a failed download (its status code) is the report's own fault, not the connection's or
    // this host's: the other reports may still be fetched.
    static int IsReportsOwnFault(uint32_t error);
    // Says to the user that file was not imported, with the server's reason or the connection's fault
    // (error). 0.
    int TellImportFailed(const char* file, uint32_t error);
    // A new private temporary file for a report (its name in m_tempFile). 0 logged.
    int NewTempFile(const char* method);
    // 1 when the downloaded copy of a report loads whole; otherwise 0, said with the reason.
    int IsWholeReport(uint32_t id, const char* copy);

    ZOT_SearchInterface* m_connection;
    std::string m_tempFile; // the fetched report's temporary file, "" when none
    std::string m_downloadFailure;
};
