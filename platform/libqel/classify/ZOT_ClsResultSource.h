// ZOT_ClsResultSource: the result records of one report as the classifier reads them, by index.
#pragma once

#include "libqel/classify/ZOT_ClsModeEngine.h"

#include <cstdint>

// One record as read: the facts classification uses and the two words every reader checks.
struct tagZOT_CLS_SOURCE_RECORD {
    tagZOT_CLS_RECORD facts;
    uint32_t state;     // 0xFFFFFFFF marks a deleted record
    int32_t filterMark; // 1 when the record passed the report's active filter
};

inline constexpr uint32_t ZOT_CLS_RECORD_DELETED = 0xFFFFFFFF;

// A report seen by the classifier: its records plus what the mode engine asks of it (directories,
// owners, host, inputs). Implementations are read by one classification at a time; the records
// must not change while it runs.
class ZOT_ClsResultSource : public ZOT_ClsReportView {
public:
    [[nodiscard]] virtual uint32_t GetResultCount() = 0;
    // 1 and *out for a readable record; 0 when the index cannot be read.
    virtual int GetRecord(uint32_t index, tagZOT_CLS_SOURCE_RECORD* out) = 0;
};
