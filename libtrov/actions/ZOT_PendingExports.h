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
// nobody remembers; the next start exports the report its mark names (a mark whose report never got
// stored names nothing and is dropped). Marks are found again by the report's header (IsSameReport).
//
// File: a configuration file (type 1011) whose root holds one object per mark, named by its key: the
// fields "CommandName" and "MaxResult" and the object "Report" (the header). Every change rewrites it
// atomically. A file that does not load is kept aside as "<name>.bad-<time>" (logged) and counts as
// empty. Without a path (a program with no state folder) nothing is kept and every call succeeds.
//
// Thread-safety: every operation takes the object's own mutex.
class ZOT_PendingExports {
public:
    static constexpr const char* FILE_NAME = "pending_exports.cfg";

    struct Mark {
        uint64_t key = 0;
        ZOT_SearchReportInfo header;
        std::string commandName;
        uint32_t maxResult = 0;
    };

    ZOT_PendingExports() = default;
    ZOT_PendingExports(const ZOT_PendingExports&) = delete;
    ZOT_PendingExports& operator=(const ZOT_PendingExports&) = delete;

    // The file; its marks are read at the first use after this call.
    void SetPath(std::string path);
    [[nodiscard]] std::string GetPath() const;

    // Marks report (of the command named commandName, exported with at most maxResult results) and saves
    // the file; *key (optional) gets the mark's key. 0 (logged) when the file cannot be written: then
    // there is no mark.
    int Add(const ZOT_SearchReport& report, const char* commandName, uint32_t maxResult, uint64_t* key);
    // Drops the mark of this very report, if there is one, and saves the file. 0 (logged) when the file
    // cannot be written: the mark then stays in it.
    int Remove(const ZOT_SearchReportInfo& header);
    // Drops the mark of key, the same way.
    int Remove(uint64_t key);
    // Every mark, oldest first.
    [[nodiscard]] std::vector<Mark> GetMarks();

private:
    // Under m_lock: reads the file once after SetPath.
    void LoadOnce();
    // Under m_lock: writes the marks; 1 when they are in the file.
    int Save();
    int RemoveAt(size_t index);

    mutable std::mutex m_lock;
    std::string m_path;
    bool m_loaded = false;
    uint64_t m_nextKey = 1;
    std::vector<Mark> m_marks;
};
