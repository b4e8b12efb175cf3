// ZOT_ReportSource: where the report jobs get the stored reports they work on — the server's store in
// the server process, the server's report files over a connection on a client.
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
};
