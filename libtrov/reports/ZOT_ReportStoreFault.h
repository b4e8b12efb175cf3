// ZOT_ReportStoreFault: the test seam of the report store — stops a step of the store at a named point
// as a crash there would, so that a suite can load what the files hold at that moment.
#pragma once

// Points, in the order a step reaches them:
//   add:     "add.staged" (report file written under its staged name), "add.indexed" (the journal
//            holds the entry), "add.renamed" (the file has its report name)
//   delete:  "delete.indexed" (the journal holds the deletion), "delete.unlinked" (the file is gone)
//   index:   "index.written" (a whole new index file is in place, the old journal not yet removed),
//            "index.journal-removed"
// Reaching the armed point throws Stop, which no store code catches: nothing after the point runs,
// and the store that threw must only be destroyed. Reaching any other point does nothing.
//
// Beside the stops, a write of the store can be made to fail as a full or failing disk would:
//   "journal.append" (an append to the index journal), "journal.sync" (the sync of an appended entry),
//   "journal.take-back" (the cut that takes a failed append back), "index.write" (a whole new index file),
//   "marks.write" (the file of the marks of database exports still to do, ZOT_PendingExports)
class ZOT_ReportStoreFault {
public:
    struct Stop {
        const char* point;
    };

    ZOT_ReportStoreFault() = delete;

    // Arms point (a null point disarms). Arming is process-wide: for single-threaded tests.
    static void SetStopPoint(const char* point);
    // Throws Stop when point is the armed one, disarming it.
    static void Reach(const char* point);

    // Makes every write at point fail with error (an errno value) until it is disarmed (error 0); several
    // points may fail at once, and a null point disarms them all. Process-wide, as SetStopPoint.
    static void SetFailPoint(const char* point, int error);
    // A disk that fails from a point on: once point (a stop point's name) is reached, every write above and
    // every folder sync (ZOT_SetSyncFolderFault) fail with error, until SetFailFrom(nullptr, 0).
    static void SetFailFrom(const char* point, int error);
    // The error the write at point fails with; 0 when it is not made to fail.
    static int FailureAt(const char* point);
};
