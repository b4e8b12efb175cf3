/*
 * Runs a command's search rules over the visible records of one report and adds the matches to
 * another. StartSearch prepares the command and the target, then starts the thread; ThreadFunc
 * calls DoSearch, which hands the records one by one to SearchFile. Progress and figures are
 * atomics and the status text has a lock, so a window can follow the run. StopAll ends the thread
 * before the status turns idle.
 */
#include "libtrov/reports/ZOT_SearchFinder.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_PerfCounter.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchResult.h"
#include "libtrov/reports/ZOT_ReportRecordTask.h"

#include <cinttypes>

namespace {
// One copy for each calling thread, so the returned pointer stays readable after the lock is
// released, even when the search changes the text.
thread_local char t_statusCopy[ZOT_SearchFinder::STATUS_SIZE];
}

ZOT_SearchFinder::ZOT_SearchFinder(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params) {}

// The thread must end here, while the members and ThreadFunc of this class still exist.
ZOT_SearchFinder::~ZOT_SearchFinder() {
    ClearAll();
}

const char* ZOT_SearchFinder::GetStatusString() {
    std::lock_guard<std::mutex> guard(m_textLock);
    QEL_SetText(t_statusCopy, m_statusText);
    return t_statusCopy;
}

void ZOT_SearchFinder::SetStatusText(const char* text) {
    std::lock_guard<std::mutex> guard(m_textLock);
    QEL_SetText(m_statusText, text);
}

int ZOT_SearchFinder::StartSearch(ZOT_SearchCommand* command, ZOT_SearchReport* source,
                                  ZOT_SearchReport* target) {
    ClearAll();
    if (!command || !source || !target) return 0;
    m_command = command;
    m_source = source;
    m_target = target;
    ZOT_UserInfo* unknown = nullptr;
    if (!target->GetUserList()->AddUser("Unknown", &unknown)) return 0;
    if (!command->Init(m_config, m_userConfig, m_params)) return 0;
    m_totalFiles = source->GetResultCount();
    m_totalSpace = source->GetResultSpace();
    SetStatusText("Search in Progress, Please Wait ...");
    // The status precedes the thread start; the other order could put 11 over the final status of
    // a short search.
    m_processStatus = ZOT_THREAD_RUNNING;
    uint32_t error = 0;
    if (!Lock(&error)) {
        m_statusCode = error;
        ZOT_REPORT(5, "ZOT_SearchFinder::StartSearch: cannot start process thread: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        SetStatusText("Cannot Start Search Operation");
        m_processStatus = 0;
        return 0;
    }
    return 1;
}

int ZOT_SearchFinder::DoSearch(uint32_t* error) {
    ZOT_ReportRecordTask reader(m_source);
    // The reader lives on this stack frame, so m_reader is valid only inside the loop and is set
    // back to null before returning.
    m_reader = &reader;
    uint32_t count = m_source->GetFilePool()->GetResultCount();
    int ok = 1;
    for (uint32_t index = 0; index < count; ++index) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (!m_source->GetResult(index, &record)) {
            ok = 0;
            break;
        }
        // A record that cannot be added is skipped; the search goes on.
        if (ZOT_IsResultVisible(record)) SearchFile(record, error);
        if (IsStopRequested()) break;
    }
    m_reader = nullptr;
    return ok;
}

int ZOT_SearchFinder::SearchFile(tagZOT_FILE_FIND_RESULT* record, uint32_t* error) {
    const char* owner = nullptr;
    ZOT_FileTask* task = m_reader->Fill(*record, &owner);
    tagZOT_SEARCH_RESULT result;
    uint32_t evalError = 0;
    int decided = m_command->GetSearchRules()->DoProcess(task, GetStopEvent(), 0, &result, &evalError);
    // A match needs both a decision from the rules and the word ZOT_MATCH_YES; other outcomes just
    // count as processed.
    if (decided && result.matchWord == ZOT_MATCH_YES) {
        uint32_t addError = 0;
        if (!m_target->AddResult(m_command, task, owner, &result, &addError)) {
            if (error) *error = addError;
            return 0;
        }
    }
    uint32_t processed = ++m_processed;
    uint32_t total = m_totalFiles.load();
    // An empty source total would divide by zero. With 50 of 200 files processed this gives 25.
    if (total) m_progress = static_cast<uint32_t>(uint64_t(processed) * 100 / total);
    return 1;
}

uint32_t ZOT_SearchFinder::ThreadFunc() {
    ZOT_PerfCounter counter;
    uint32_t error = 0;
    int ok = DoSearch(&error);
    uint64_t ms = counter.GetTimeMs();
    m_processTime = ms;
    // No time measured means no rate, not an infinite one.
    m_filesPerSec = ms ? double(m_totalFiles.load()) / (double(ms) / 1000.0) : 0.0;
    // The text and the figures first: a window that sees the status end reads those of the end.
    if (ok) {
        m_progress = 100;
        SetStatusText("Search Operation Completed");
        m_processStatus = 1;
    } else {
        m_progress = 0;
        SetStatusText("Search Operation Failed");
        m_processStatus = 0;
    }
    return 1;
}

int ZOT_SearchFinder::StopAll() {
    if (m_processStatus != ZOT_THREAD_IDLE) {
        StopThread("ZOT_SearchFinder::StopAll");
        m_processStatus = ZOT_THREAD_IDLE;
    }
    return 1;
}

// The totals and the status text keep their last values; StartSearch sets them anew.
int ZOT_SearchFinder::ClearAll() {
    StopAll();
    m_processed = 0;
    m_progress = 0;
    m_processTime = 0;
    m_filesPerSec = 0.0;
    return 1;
}
