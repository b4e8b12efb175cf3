// ZOT_ReportSource: where the report jobs get the stored reports they work on — the server's store in
// the server process, the server's report files over a connection on a client — and the per-report
// steps of the list jobs that act on that store.
#pragma once

#include <cstdint>

class ZOT_SearchReport;
class ZOT_SearchReportInfo;

class ZOT_ReportSource {
public:
    virtual ~ZOT_ReportSource() = default;

    // Loads the stored report of info into report (cleared first). method names the job in the
    // messages. 0 (logged) fails the job; whatever the fetch left behind is released either way.
    virtual int FetchReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report,
                            const char* method) = 0;
    // Drops what the last fetch keeps (a temporary copy of the report file). Safe to call twice.
    virtual void ReleaseReport() = 0;
    // 1 when the files the report names can be read here, so their owners can be looked up.
    virtual int CanLookupOwners(const ZOT_SearchReport* report) = 0;

    // The list jobs' per-report steps. Each returns 0 (logged) to fail the job, 1 to go on.
    // Removes the stored report id; the caller logs a failure.
    virtual int RemoveStoredReport(uint32_t id) = 0;
    // Stores report, just loaded from file, unless the store holds it already.
    virtual int StoreImportedReport(const char* file, ZOT_SearchReport* report) = 0;
    // Writes the stored report of info to output in format (report is scratch space for the fetch).
    virtual int WriteExportedReport(const ZOT_SearchReportInfo* info, ZOT_SearchReport* report,
                                    uint32_t format, const char* output, const char* method) = 0;
};
