// ZOT_PendingExports: the database exports that a stop or a crash may cut short — a mark for each report
// whose export is still to do, kept in a file of the state folder until that export has ended.
#pragma once

#include "libqel/report/ZOT_SearchReportInfo.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ZOT_SearchReport;

// A mark is written before its report is stored, so that no crash leaves a stored report whose export
// nobody remembers; the next start exports the report its mark names (a mark whose report is not in the
// store names nothing and is dropped). Marks are found again by the report's header (IsSameReport); once
// the report is stored its mark also records the id it got, so that a report deleted before its export
// is told apart from one that was never stored.
//
// File: a configuration file (type 1011, written uncompressed so that a damaged file still shows the
// marks before the damage) whose root holds one object per mark, named by its key: the fields
// "CommandName", "MaxResult" and "ReportId" (absent until the report is stored) and the object "Report"
// (the header). Every change rewrites it atomically. A file that does not load is kept aside as
// "<name>.bad-<time>" and counts as empty; the log names the reports of the marks that could still be
// read in it. Without a path (a program with no state folder) nothing is kept and every call succeeds.
//
// A mark dropped is gone from the list at once, also when the file cannot be written then: the file is
// written again, from the list, by every later change (and by Flush), so that a mark dropped is never
// done again by this process, and by the next start only while no later write has succeeded. (The list
// is read only at a start: a mark kept in it is done by the next start, never again by this process.)
//
// Thread-safety: every operation takes the object's own mutex.
class ZOT_PendingExports {
public:
    static constexpr const char* FILE_NAME = "pending_exports.cfg";
    static constexpr uint32_t NO_REPORT_ID = 0xFFFFFFFF;

    struct Mark {
        uint64_t key = 0;
        ZOT_SearchReportInfo header;
        std::string commandName;
        uint32_t maxResult = 0;
        uint32_t reportId = NO_REPORT_ID; // the id the report was stored under, once it was
    };

    ZOT_PendingExports() = default;
    ZOT_PendingExports(const ZOT_PendingExports&) = delete;
    ZOT_PendingExports& operator=(const ZOT_PendingExports&) = delete;

    // The file; its marks are read at the first use after this call.
    void SetPath(std::string path);
    [[nodiscard]] std::string GetPath() const;

    // Marks report (of the command named commandName, exported with at most maxResult results) and saves
    // the file; *key (optional) gets the mark's key. 0 (logged) when the file cannot be written: then
    // there is no mark, and *why (optional) says why ("<file>: <reason>").
    int Add(const ZOT_SearchReport& report, const char* commandName, uint32_t maxResult, uint64_t* key,
            std::string* why = nullptr);
    // Records in the mark of key the id its report was stored under, and saves the file. 0 (logged, *why
    // as for Add) when the file cannot be written; the id then goes with the next write.
    int SetReportId(uint64_t key, uint32_t reportId, std::string* why = nullptr);
    // Drops the mark of this very report, if there is one, and saves the file. 0 (logged, *why as for
    // Add) when the file cannot be written: the mark is gone from the list all the same, and the next
    // write of the file leaves it out — unless keepWhenUnsaved, for a caller that then tells its user
    // that the next start does the export again: the mark stays in the list and in every later write.
    int Remove(const ZOT_SearchReportInfo& header, std::string* why = nullptr, bool keepWhenUnsaved = false);
    // Drops the mark of key, the same way.
    int Remove(uint64_t key, std::string* why = nullptr);
    // Drops the marks of all the keys with one write of the file, the same way.
    int Remove(const std::vector<uint64_t>& keys, std::string* why = nullptr);
    // Writes the file when a change is not in it yet. 1 when the file holds the list.
    int Flush(std::string* why = nullptr);
    // Every mark, oldest first.
    [[nodiscard]] std::vector<Mark> GetMarks();

private:
    // Under m_lock: reads the file once after SetPath.
    void LoadOnce();
    // Under m_lock: names the marks still readable in a file that did not load.
    void NameSalvagedMarks(const std::string& keptAs) const;
    // Under m_lock: writes the marks; 1 when they are in the file. *why (optional) gets the reason.
    int Save(std::string* why);

    mutable std::mutex m_lock;
    std::string m_path;
    bool m_loaded = false;
    bool m_unsaved = false; // the list holds a change the file lacks
    uint64_t m_nextKey = 1;
    std::vector<Mark> m_marks;
};
