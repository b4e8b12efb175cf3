/*
 * Runs a rule list over the records of a stored report and writes the outcome into each record's
 * filter mark, adding up the matches and their sizes. SetFilter does this on the object's own
 * thread through ThreadFunc, while the public DoFilter does it on the caller's; both clear the old
 * state first and share the same marking loop. StopProcess ends a running thread before the status
 * returns to idle.
 */
#include "libtrov/reports/ZOT_SearchFilter.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/reports/ZOT_ReportRecordTask.h"

#include <cinttypes>

ZOT_SearchFilter::ZOT_SearchFilter(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params) {}

ZOT_SearchFilter::~ZOT_SearchFilter() {
    ClearAll();
}

int ZOT_SearchFilter::SetFilter(ZOT_SearchReport* report, ZOT_SearchRuleList* rules) {
    ClearAll();
    m_report = report;
    m_rules = rules;
    // Set before the thread starts: set afterwards, it could overwrite the 1 or 0 of a thread that
    // had already finished.
    m_processStatus = ZOT_THREAD_RUNNING;
    uint32_t error = 0;
    if (!Lock(&error)) {
        ZOT_REPORT(5, "ZOT_SearchFilter::SetFilter: cannot start process thread: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        m_processStatus = 0;
        return 0;
    }
    return 1;
}

int ZOT_SearchFilter::DoFilter(ZOT_SearchReport* report, ZOT_SearchRuleList* rules) {
    ClearAll();
    m_report = report;
    m_rules = rules;
    if (!DoFilter()) return 0;
    m_progress = 100;
    return 1;
}

int ZOT_SearchFilter::DoFilter() {
    if (!m_report || !m_rules) return 0;
    ZOT_ReportRecordTask reader(m_report);
    uint32_t count = m_report->GetFilePool()->GetResultCount();
    uint32_t results = 0;
    uint64_t space = 0;
    for (uint32_t index = 0; index < count; ++index) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (!m_report->GetResult(index, &record)) return 0;
        int match = 0;
        if (ZOT_IsResultVisible(record)) {
            uint32_t error = 0;
            match = m_rules->Evaluate(reader.Fill(*record), GetStopEvent(), 0, &error) ? 1 : 0;
        }
        record->filterMark = match;
        if (match) {
            m_filteredResults = ++results;
            m_filteredSpace = space += record->size;
        }
        // The product is taken in 64 bits because index * 100 passes 32 bits from about 43 million
        // records on. Record 199 of 200 gives 99; the callers set 100 at the end.
        m_progress = static_cast<uint32_t>(uint64_t(index) * 100 / count);
        if (IsStopRequested()) break;
    }
    return 1;
}

uint32_t ZOT_SearchFilter::ThreadFunc() {
    if (DoFilter()) {
        m_progress = 100;
        m_processStatus = 1;
    } else {
        m_progress = 0;
        m_processStatus = 0;
    }
    return 0;
}

int ZOT_SearchFilter::StopProcess() {
    if (m_processStatus != ZOT_THREAD_IDLE) {
        StopThread("ZOT_SearchFilter::StopProcess");
        m_processStatus = ZOT_THREAD_IDLE;
    }
    return 1;
}

int ZOT_SearchFilter::ClearAll() {
    StopProcess();
    m_progress = 0;
    m_filteredResults = 0;
    m_filteredSpace = 0;
    return 1;
}
