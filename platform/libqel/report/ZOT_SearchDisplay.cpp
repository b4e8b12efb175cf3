/*
 * Filters a report's records on a worker thread and passes the indexes of the accepted ones to the
 * controlling thread through a locked queue. StartProcess ends any earlier job, sets the
 * parameters and starts ThreadFunc, which walks the file pool, tests records with IsShown and
 * hands them over in chunks with Publish. TakeResults drains the queue and adds what it moved to
 * the totals that BuildStatusString words. Progress and status are atomics, so they can be read
 * without the lock.
 */
#include "libqel/report/ZOT_SearchDisplay.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

// The platform's process constructor; nothing here depends on the configurations.
ZOT_SearchDisplay::ZOT_SearchDisplay(QEL_Config* /*config*/, QEL_ConfigUser* /*userConfig*/, ZOT_ConfigObj* /*params*/) {}

// The thread uses this object's members, so it has to end before they are destroyed.
ZOT_SearchDisplay::~ZOT_SearchDisplay() {
    StopThread("ZOT_SearchDisplay");
}

int ZOT_SearchDisplay::StartProcess(ZOT_SearchReport* report, int filterActive, uint32_t mode,
                                    uint32_t maxDisplay) {
    StopProcess(1);
    if (!report) return 0;
    m_report = report;
    m_filterActive = filterActive;
    m_mode = mode;
    m_maxDisplay = maxDisplay;
    m_readyResults.store(0);
    // Set before the thread starts: set afterwards, it could overwrite the final status of a job
    // that ends at once.
    m_processStatus.store(ZOT_THREAD_RUNNING);
    uint32_t error = 0;
    if (!Lock(&error)) {
        m_processStatus.store(0);
        ZOT_REPORT(5,
                   "ZOT_SearchDisplay::StartProcess: cannot start the display thread: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        return 0;
    }
    return 1;
}

int ZOT_SearchDisplay::StopProcess(int flag) {
    StopThread("ZOT_SearchDisplay::StopProcess");
    // A finished job keeps its status 1; a status still at running after the join becomes 0,
    // stopped.
    if (m_processStatus.load() == ZOT_THREAD_RUNNING) m_processStatus.store(0);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.clear();
        m_queue.shrink_to_fit();
        m_queueHead = 0;
    }
    if (flag) {
        m_submittedDirs = 0;
        m_submittedFiles = 0;
        m_submittedSpace = 0;
    }
    return 1;
}

uint32_t ZOT_SearchDisplay::TakeResults(std::vector<uint32_t>* out, uint32_t max) {
    if (!out || max == 0) return 0;
    const size_t first = out->size();
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        const size_t n = std::min<size_t>(max, m_queue.size() - m_queueHead);
        out->insert(out->end(), m_queue.begin() + static_cast<ptrdiff_t>(m_queueHead),
                    m_queue.begin() + static_cast<ptrdiff_t>(m_queueHead + n));
        // Taken entries stay in front of the head until the queue is drained, so taking shifts
        // nothing. With 10 queued and max 4, three calls move 4, 4 and 2, and the last one resets
        // the head.
        m_queueHead += n;
        if (m_queueHead == m_queue.size()) {
            // A drained queue keeps no large buffer: a million rows would hold 4 MB for nothing.
            if (m_queue.capacity() > 4 * CHUNK_SIZE)
                std::vector<uint32_t>().swap(m_queue);
            else
                m_queue.clear();
            m_queueHead = 0;
        }
    }
    // The report is read here only for the totals; the thread never changes a record.
    for (size_t i = first; i < out->size(); ++i) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (!m_report || !m_report->GetResult((*out)[i], &record)) continue;
        if (record->type == ZOT_RESULT_TYPE_DIRECTORY)
            ++m_submittedDirs;
        else
            ++m_submittedFiles;
        m_submittedSpace += record->size;
    }
    return static_cast<uint32_t>(out->size() - first);
}

uint32_t ZOT_SearchDisplay::GetQueuedCount() const {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return static_cast<uint32_t>(m_queue.size() - m_queueHead);
}

void ZOT_SearchDisplay::ReleaseResult(uint32_t index) {
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    if (!m_report || !m_report->GetResult(index, &record)) return;
    uint32_t& count = record->type == ZOT_RESULT_TYPE_DIRECTORY ? m_submittedDirs : m_submittedFiles;
    // Stops at zero, so releasing a result after the counters were reset cannot wrap to
    // 4294967295.
    if (count) --count;
    m_submittedSpace -= std::min(m_submittedSpace, record->size);
}

bool ZOT_SearchDisplay::IsShown(const void* data) const {
    const auto* record = static_cast<const tagZOT_FILE_FIND_RESULT*>(data);
    if (!ZOT_IsResultVisible(record) || !record->fileName[0]) return false;
    if (m_filterActive && record->filterMark != 1) return false;
    if (!m_userFilter.empty() &&
        std::find(m_userFilter.begin(), m_userFilter.end(), record->ownerId) == m_userFilter.end())
        return false;
    return true;
}

void ZOT_SearchDisplay::Publish(std::vector<uint32_t>* batch) {
    if (batch->empty()) return;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.insert(m_queue.end(), batch->begin(), batch->end());
    batch->clear();
}

uint32_t ZOT_SearchDisplay::ThreadFunc() {
    const ZOT_SearchFilePool* pool = m_report->GetFilePool();
    const uint32_t count = pool ? pool->GetResultCount() : 0;
    const uint32_t limit = m_maxDisplay ? m_maxDisplay : 0xFFFFFFFF;
    std::vector<uint32_t> batch;
    batch.reserve(CHUNK_SIZE);
    uint32_t shown = 0;
    uint32_t i = 0;
    for (; i < count && shown < limit; ++i) {
        // A stop is looked at once per chunk: a chunk takes far less than the 100 ms a stop may wait.
        if ((i % CHUNK_SIZE) == 0 && i) {
            // With 10000 records and no limit reached, this runs at 4096 and 8192; the remaining
            // 1808 are covered by the call after the loop.
            Publish(&batch);
            m_readyResults.store(i);
            if (IsStopRequested()) break;
        }
        if (IsShown(pool->GetRecord(i))) {
            batch.push_back(i);
            ++shown;
        }
    }
    Publish(&batch);
    // Reaching the display limit also counts as complete, although the records after that point
    // were not looked at.
    const bool complete = i == count || shown >= limit;
    // The ready count reaches the record count once the job is done, so a progress reading shows 100.
    m_readyResults.store(complete ? count : i);
    // Stored last: whoever reads 1 here finds the final ready count and the whole queue in place.
    m_processStatus.store(complete ? 1 : 0);
    return complete ? 0 : 1;
}

int ZOT_SearchDisplay::BuildStatusString(const char* prefix, char* buffer, uint32_t capacity) const {
    if (!buffer || capacity == 0) return 0;
    const uint32_t results = GetSubmittedResults();
    int n;
    if (results == 0) {
        n = snprintf(buffer, capacity, "%sNo Results", prefix ? prefix : "");
    } else {
        char countText[64];
        char sizeText[64];
        ZOT_FormatCount(results, countText, sizeof(countText));
        ZOT_FormatSize(m_submittedSpace, sizeText, sizeof(sizeText));
        n = snprintf(buffer, capacity, "%s%s Result%s, %s", prefix ? prefix : "", countText,
                     results == 1 ? "" : "s", sizeText);
    }
    // snprintf answers the length the full text needs without its terminator, so n equal to
    // capacity already means that the last character was cut.
    return n >= 0 && static_cast<uint32_t>(n) < capacity ? 1 : 0;
}
