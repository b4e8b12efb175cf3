// ZOT_ReportIndexJournal: the change log beside the report index file — each index save appends one
// checked batch of additions and deletions instead of rewriting the whole index.
#pragma once

#include <cstdint>
#include <functional>

class ZOT_ConfigObj;

// File layout: "TRVIDXJ1", then batches: "TRVJ" | u32 length | u32 CRC-32 of the payload | payload (a codec
// tree, ZOT_ConfigCodec). A batch is synced before Append returns, so it is either whole in the file or,
// after a crash during the write, an incomplete last batch that Read drops.
class ZOT_ReportIndexJournal {
public:
    enum : int {
        READ_DAMAGED = 0, // a batch before the last one is broken: the file cannot be trusted
        READ_OK = 1,      // every batch read
        READ_TORN = 2,    // the last batch was incomplete (an interrupted append) and was dropped
    };

    ZOT_ReportIndexJournal() = delete;

    // Appends batch as one entry and syncs it. 0 with errno set; the file is then cut back to the length
    // it had, so a failed append leaves no partial entry behind. *size (optional) gets the new length.
    // *undone (optional) tells a failed append's end: 1 when the file is known to be as it was, 0 when the
    // entry may still be read from it (the cut or its sync failed too).
    static int Append(const char* path, const ZOT_ConfigObj& batch, uint64_t* size, int* undone = nullptr);
    // Calls apply for each whole batch in file order (a missing file has none: READ_OK). apply returning
    // 0 stops the read as READ_DAMAGED. *size (optional) gets the file's length, or for READ_TORN the
    // length of the whole batches (0 when even the magic is incomplete), where the file can be cut.
    static int Read(const char* path, const std::function<int(const ZOT_ConfigObj&)>& apply, uint64_t* size);
};
