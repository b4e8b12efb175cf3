/*
 * Filters the files of a preview report on a separate thread and queues pointers to those to be
 * shown. StartProcess joins the old job, prepares the filter and starts the thread; the thread
 * collects matches in a private batch and publishes it chunk by chunk under the queue lock, and
 * TakeResults moves them out on the controlling thread. The queue holds pointers obtained from the
 * report, not copies, so the report must stay unchanged while they are in use.
 */
#include "libqel/fileops/ZOT_PZipDisplay.h"

#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/classify/ZOT_ClsModeEngine.h"
#include "libqel/classify/ZOT_ClsRecordTask.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/fileops/ZOT_PZipReport.h"

#include <algorithm>
#include <cinttypes>
#include <string>

ZOT_PZipDisplay::ZOT_PZipDisplay(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_filter(userConfig) {}

ZOT_PZipDisplay::~ZOT_PZipDisplay() { StopThread("ZOT_PZipDisplay"); }

int ZOT_PZipDisplay::StartProcess(ZOT_PZipReport* report) {
    // Comes first because the thread reads the filter prepared below, and because queued pointers
    // belong to the previous report.
    StopProcess(1);
    if (!report) return 0;
    if (m_filterActive) {
        char why[260] = {};
        if (!m_filter.InitEx(m_config, m_userConfig, m_params, 0, why, sizeof why)) {
            ZOT_REPORT(4, "ZOT_PZipDisplay::StartProcess: the filter cannot be used - %s", why);
            return 0;
        }
    }
    m_report = report;
    m_readyResults.store(0);
    // Set before the start, so that the status the thread stores at its end is not overwritten.
    m_processStatus.store(ZOT_THREAD_RUNNING);
    uint32_t error = 0;
    if (!Lock(&error)) {
        m_processStatus.store(0);
        ZOT_REPORT(5, "ZOT_PZipDisplay::StartProcess: cannot start the display thread: %s (ERR:%" PRIu32 ")",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error);
        return 0;
    }
    return 1;
}

int ZOT_PZipDisplay::StopProcess(int flag) {
    StopThread("ZOT_PZipDisplay::StopProcess");
    if (m_processStatus.load() == ZOT_THREAD_RUNNING) m_processStatus.store(0);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.clear();
        m_queueHead = 0;
    }
    if (flag) {
        m_submittedFiles = 0;
        m_submittedSpace = 0;
        m_compressedSpace = 0;
    }
    return 1;
}

uint32_t ZOT_PZipDisplay::TakeResults(std::vector<const tagZOT_PZIP_FILE*>* out, uint32_t max) {
    if (!out || max == 0) return 0;
    // out may already hold files; only those appended from here on are counted below.
    const size_t first = out->size();
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        const size_t n = std::min<size_t>(max, m_queue.size() - m_queueHead);
        out->insert(out->end(), m_queue.begin() + static_cast<ptrdiff_t>(m_queueHead),
                    m_queue.begin() + static_cast<ptrdiff_t>(m_queueHead + n));
        // Moving a head index avoids shifting the rest on every call. With 1500 queued and max
        // 1000, the first call takes 1000 and sets the head to 1000; the second takes 500 and
        // empties the queue.
        m_queueHead += n;
        if (m_queueHead == m_queue.size()) {
            m_queue.clear();
            m_queueHead = 0;
        }
    }
    for (size_t i = first; i < out->size(); ++i) {
        ++m_submittedFiles;
        m_submittedSpace += (*out)[i]->size;
        m_compressedSpace += (*out)[i]->compressedSize;
    }
    return static_cast<uint32_t>(out->size() - first);
}

uint32_t ZOT_PZipDisplay::GetQueuedCount() const {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return static_cast<uint32_t>(m_queue.size() - m_queueHead);
}

void ZOT_PZipDisplay::Publish(std::vector<const tagZOT_PZIP_FILE*>* batch) {
    if (batch->empty()) return;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.insert(m_queue.end(), batch->begin(), batch->end());
    batch->clear();
}

uint32_t ZOT_PZipDisplay::ThreadFunc() {
    const uint32_t count = m_report->GetFileCount();
    const uint32_t limit = m_maxDisplay ? m_maxDisplay : 0xFFFFFFFF;
    std::unique_ptr<ZOT_ClsRecordTask> task;
    if (m_filterActive) task = std::make_unique<ZOT_ClsRecordTask>();
    std::string directory;
    char owner[260];
    std::vector<const tagZOT_PZIP_FILE*> batch;
    batch.reserve(CHUNK_SIZE);
    uint32_t shown = 0;
    uint32_t i = 0;
    for (; i < count && shown < limit; ++i) {
        // A stop is looked at once per chunk; with the filter active (rules may read files) every file.
        if ((m_filterActive || (i % CHUNK_SIZE) == 0) && i) {
            if ((i % CHUNK_SIZE) == 0) {
                Publish(&batch);
                // Stored after the publish, so a reader who sees i files examined can already find
                // their matches in the queue.
                m_readyResults.store(i);
            }
            if (IsStopRequested()) break;
        }
        const tagZOT_PZIP_FILE* file = m_report->GetFile(i);
        if (!m_userFilter.empty() &&
            std::find(m_userFilter.begin(), m_userFilter.end(), file->uid) == m_userFilter.end())
            continue;
        if (m_filterActive) {
            const size_t slash = file->path.rfind('/');
            // "/a/b.txt" gives "/a"; an entry directly below the root gives an empty directory.
            directory.assign(file->path, 0, slash == std::string::npos ? 0 : slash);
            tagZOT_CLS_RECORD record{};
            record.fileName = slash == std::string::npos ? file->path.c_str() : file->path.c_str() + slash + 1;
            record.attributes = file->attributes;
            record.size = file->size;
            record.times[0] = file->created;
            record.times[1] = file->modified;
            record.times[2] = file->accessed;
            ZOT_GetOwnerName(file->uid, owner, sizeof owner);
            uint32_t error = 0;
            // A result of 0 skips the file, whether it did not match or could not be judged; error
            // is not looked at.
            if (!m_filter.Evaluate(task->Fill(record, directory.c_str(), owner), GetStopEvent(), 0, &error)) continue;
        }
        batch.push_back(file);
        ++shown;
    }
    // The last, partly filled batch must be queued before the final status is stored, or a reader
    // could see the job finished and miss these files.
    Publish(&batch);
    // Reaching the display limit counts as complete: with a limit of 100 met after 300 of 5000
    // files, the ready count still becomes 5000. A stop leaves the loop with both conditions
    // false.
    const bool complete = i == count || shown >= limit;
    m_readyResults.store(complete ? count : i);
    m_processStatus.store(complete ? 1 : 0);
    return complete ? 0 : 1;
}
