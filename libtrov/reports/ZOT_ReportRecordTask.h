// ZOT_ReportRecordTask: a stored report's result records as file tasks, so that rules can judge them again.
#pragma once

#include "libqel/classify/ZOT_ClsRecordTask.h"
#include "libqel/classify/ZOT_ClsReportSource.h"

#include <cstdint>

class ZOT_SearchReport;
struct tagZOT_FILE_FIND_RESULT;

// One task is reused for every record; directory texts come from the report's path dictionary and
// owner names from its owner list ("Unknown" for an owner the list does not hold). The report must stay
// unchanged while the reader is used. Not thread-safe.
class ZOT_ReportRecordTask {
public:
    explicit ZOT_ReportRecordTask(ZOT_SearchReport* report) : m_source(report) {}

    // The task of a record of the report; the owner name is also handed out through owner when given.
    ZOT_FileTask* Fill(const tagZOT_FILE_FIND_RESULT& record, const char** owner = nullptr);

private:
    ZOT_ClsReportSource m_source;
    ZOT_ClsRecordTask m_task;
};
