/*
 * Runs one file job on its own thread and lets other threads follow and steer it through atomics.
 * SetInputs copies the job's list, SetFacts may attach one record per input, and StartProcess
 * resets the flags before the thread takes over in ThreadFunc, which calls the derived class's
 * DoWork. EntryDone, TreeDone and EntryError feed the counters and the log, and KeepGoing is where
 * pause and cancel take effect. The status methods turn the same counters into text for whoever
 * polls.
 */
#include "libqel/fileops/ZOT_FileOpManager.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/fileops/ZOT_DirScout.h"
#include "libqel/fileops/ZOT_ProcStatusCatalogue.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace {

uint64_t FileOpNowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

ZOT_FileOpManager::ZOT_FileOpManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params,
                                     uint32_t supported)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_supported(supported),
      m_processLog(config, userConfig) {}

// The cancel flag goes up before StopThread, so a job waiting in KeepGoing or counting in the
// scout leaves its loop early.
ZOT_FileOpManager::~ZOT_FileOpManager() {
    m_canceled.store(1);
    StopThread();
}

// The copy is built aside and swapped in only when it holds something, so an empty list leaves the
// previous inputs in place. Old facts are dropped because they belong to inputs by index; SetFacts
// therefore has to come after this call.
int ZOT_FileOpManager::SetInputs(const ZOT_List<uint32_t>* inputs, uint32_t fileDelay) {
    if (!inputs || IsRunning()) return 0;
    std::vector<Input> copy;
    for (auto* item = inputs->GetHead(); item; item = item->GetNext())
        copy.push_back({item->GetName() ? item->GetName() : "", item->GetData(), 0, 0});
    if (copy.empty()) return 0;
    m_inputs.swap(copy);
    m_facts.clear();
    // Atomics can be neither copied nor moved, so the flags sit in a fixed array sized to the
    // inputs.
    m_done = std::make_unique<std::atomic<uint8_t>[]>(m_inputs.size());
    for (size_t i = 0; i < m_inputs.size(); ++i) m_done[i].store(0);
    m_fileDelay = fileDelay;
    return 1;
}

int ZOT_FileOpManager::SetFacts(std::vector<ZOT_FileOpFacts> facts) {
    if (IsRunning() || facts.size() != m_inputs.size()) return 0;
    m_facts = std::move(facts);
    return 1;
}

// Status and start time are stored before Lock, so a poll right after the start already sees a
// running job with a sensible elapsed time. When Lock fails, the status goes to 0.
int ZOT_FileOpManager::StartProcess() {
    if (m_inputs.empty() || IsRunning()) return 0;
    m_canceled.store(0);
    m_paused.store(0);
    m_processStatus.store(ZOT_THREAD_RUNNING);
    m_startMs.store(FileOpNowMs());
    if (!Lock()) {
        m_processStatus.store(0);
        return 0;
    }
    return 1;
}

int ZOT_FileOpManager::Pause() {
    if (m_processStatus.load() != ZOT_THREAD_RUNNING) return 0;
    m_paused.store(1);
    return 1;
}

int ZOT_FileOpManager::Continue() {
    m_paused.store(0);
    return 1;
}

// The pause is lifted whatever the flag, so a held job can move on. With flag 0 no cancel is
// raised here, but KeepGoing turns a stop request into one when it meets it.
int ZOT_FileOpManager::StopProcess(int flag) {
    if (flag) m_canceled.store(1);
    m_paused.store(0);
    StopThread("ZOT_FileOpManager::StopProcess");
    return 1;
}

// The order matters: RefreshSpeed runs while the status still says running, so it takes the
// elapsed time from the clock and not from m_processTimeMs, which is written only afterwards. The
// status is stored last, so a poller that sees the job ended also finds its final time and
// progress.
uint32_t ZOT_FileOpManager::ThreadFunc() {
    DoWork();
    RefreshSpeed();
    m_processTimeMs.store(FileOpNowMs() - m_startMs.load());
    m_progress.store(100);
    m_processStatus.store(m_canceled.load() ? STATUS_CANCELED : 1);
    return 0;
}

// While running, the percentage goes by bytes: 30 of 120 gives 25, and anything at or beyond the
// total is held at 100. A total of 0 shows 0 until the job ends.
uint32_t ZOT_FileOpManager::GetProgress() {
    uint64_t total = m_totalSpace.load();
    uint64_t done = m_processedSpace.load();
    if (m_processStatus.load() != ZOT_THREAD_RUNNING) return m_progress.load();
    if (total == 0) return 0;
    return static_cast<uint32_t>(done >= total ? 100 : done * 100 / total);
}

uint64_t ZOT_FileOpManager::GetProcessTime() const {
    if (m_processStatus.load() == ZOT_THREAD_RUNNING) return FileOpNowMs() - m_startMs.load();
    return m_processTimeMs.load();
}

int ZOT_FileOpManager::IsInputDone(uint32_t index) const {
    return index < m_inputs.size() && m_done[index].load() ? 1 : 0;
}

const char* ZOT_FileOpManager::GetInputPath(uint32_t index) const {
    return index < m_inputs.size() ? m_inputs[index].path.c_str() : nullptr;
}

uint32_t ZOT_FileOpManager::GetDefaultStatusList(uint32_t* list, uint32_t capacity) {
    return ZOT_ProcStatusCatalogue::GetDefaultList(m_supported, list, capacity);
}

const char* ZOT_FileOpManager::GetStatusName(uint32_t id) { return ZOT_ProcStatusCatalogue::GetName(id, m_supported); }

const char* ZOT_FileOpManager::GetStatusIcon(uint32_t id) { return ZOT_ProcStatusCatalogue::GetIcon(id, m_supported); }

void ZOT_FileOpManager::FormatPerformance(char* buffer, uint32_t capacity) {
    snprintf(buffer, capacity, "%.2f MB/Sec", m_mbPerSec.load());
}

int ZOT_FileOpManager::GetStatusValue(uint32_t id, char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return 0;
    // Only a single supported bit passes, since id & (id - 1) clears the lowest set bit: 8 & 7 is
    // 0, while 12 & 11 leaves 8 and is answered with "NA".
    if ((id & m_supported) == 0 || (id & (id - 1)) != 0) {
        snprintf(buffer, capacity, "NA");
        return 0;
    }
    uint64_t processed = m_processedSpace.load();
    uint64_t compressed = m_compressedSpace.load();
    switch (id) {
    case ZOT_PROC_STATUS_TOTAL_DIRS:
        snprintf(buffer, capacity, "%" PRIu32, m_totalDirs.load());
        return 1;
    case ZOT_PROC_STATUS_TOTAL_FILES:
        snprintf(buffer, capacity, "%" PRIu32, m_totalFiles.load());
        return 1;
    case ZOT_PROC_STATUS_TOTAL_SPACE:
        ZOT_FormatSize(m_totalSpace.load(), buffer, capacity);
        return 1;
    case ZOT_PROC_STATUS_PROCESSED_FILES:
        snprintf(buffer, capacity, "%" PRIu32, m_processedFiles.load());
        return 1;
    case ZOT_PROC_STATUS_PROCESSED_SPACE:
        ZOT_FormatSize(processed, buffer, capacity);
        return 1;
    case ZOT_PROC_STATUS_COMPRESSED_SPACE:
        ZOT_FormatSize(compressed, buffer, capacity);
        return 1;
    case ZOT_PROC_STATUS_SAVED_SPACE:
        // Compressed data can outgrow its source, and the unsigned difference would then wrap to a
        // huge number; 10 processed and 12 compressed bytes show as 0 saved.
        ZOT_FormatSize(processed > compressed ? processed - compressed : 0, buffer, capacity);
        return 1;
    case ZOT_PROC_STATUS_PROCESS_TIME:
        ZOT_FormatTime(GetProcessTime(), buffer, capacity);
        return 1;
    case ZOT_PROC_STATUS_PERFORMANCE:
        RefreshSpeed();
        FormatPerformance(buffer, capacity);
        return 1;
    case ZOT_PROC_STATUS_ERRORS:
        snprintf(buffer, capacity, "%" PRIu32, m_processLog.GetErrorCount());
        return 1;
    default:
        snprintf(buffer, capacity, "NA");
        return 0;
    }
}

void ZOT_FileOpManager::ScoutInputs(bool oneFileSystem) {
    ZOT_DirScout scout;
    scout.SetOneFileSystem(oneFileSystem);
    // A cancel ends the count inside a large folder too.
    scout.SetStopFlag(&m_canceled);
    for (uint32_t i = 0; i < m_inputs.size(); ++i) {
        Input& in = m_inputs[i];
        if (m_canceled.load()) break;
        if (in.refused) continue;
        // The scout adds up over all inputs, so an input's own share is the difference across its
        // scan: 40 files before and 55 after make 15.
        const uint32_t files = scout.GetTotalFiles();
        const uint64_t space = scout.GetTotalSpace();
        const uint32_t special = scout.GetTotalSpecial();
        scout.ScanPath(in.path.c_str(), in.type, GetFacts(i));
        in.files = scout.GetTotalFiles() - files;
        in.space = scout.GetTotalSpace() - space;
        in.special = scout.GetTotalSpecial() - special;
    }
    m_totalDirs.store(scout.GetTotalDirs());
    m_totalFiles.store(scout.GetTotalFiles());
    m_totalSpace.store(scout.GetTotalSpace());
}

void ZOT_FileOpManager::RefreshSpeed() {
    uint64_t ms = GetProcessTime();
    // With no time elapsed the old figures stay, which avoids a division by zero.
    if (ms == 0) return;
    double sec = static_cast<double>(ms) / 1000.0;
    // Here 1 MB is 1024 * 1024 bytes: 52428800 bytes in 2000 ms are 50 MB in 2 s, so 25.
    m_mbPerSec.store(static_cast<double>(m_processedSpace.load()) / (1024.0 * 1024.0) / sec);
    m_filesPerSec.store(static_cast<double>(m_processedFiles.load()) / sec);
}

void ZOT_FileOpManager::SetStatusText(const char* text) {
    std::lock_guard<std::mutex> lock(m_textLock);
    // Passing the text through "%s" keeps percent signs in it literal; longer text is cut to 259
    // characters.
    snprintf(m_statusText, sizeof m_statusText, "%s", text);
}

void ZOT_FileOpManager::Log(const char* path, const char* what, int error) {
    char line[ZOT_FileOpManager::TEXT_SIZE * 2];
    if (error)
        snprintf(line, sizeof line, "%s: %s", what, strerror(error));
    else
        snprintf(line, sizeof line, "%s", what);
    m_processLog.AddOperation(path, line);
}

void ZOT_FileOpManager::EntryDone(uint64_t bytes, int dir) {
    if (dir)
        m_processedDirs.fetch_add(1);
    else
        m_processedFiles.fetch_add(1);
    m_processedSpace.fetch_add(bytes);
}

void ZOT_FileOpManager::TreeDone(uint32_t files, uint32_t dirs, uint64_t bytes) {
    m_processedFiles.fetch_add(files);
    m_processedDirs.fetch_add(dirs);
    m_processedSpace.fetch_add(bytes);
}

// Counts and logs without touching the cancel flag, so an error on one entry does not by itself
// end the job.
void ZOT_FileOpManager::EntryError(const char* path, const char* what, int error) {
    m_errorFiles.fetch_add(1);
    Log(path, what, error);
}

bool ZOT_FileOpManager::KeepGoing() {
    // A pause holds the job between entries; a stop request or cancel ends it, checked every 100 ms.
    while (m_paused.load() && !m_canceled.load() && !IsStopRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (m_canceled.load() || IsStopRequested()) {
        // Recording a stop request as a cancel makes ThreadFunc end with STATUS_CANCELED and also
        // stops a scout that watches this flag.
        m_canceled.store(1);
        return false;
    }
    // The pacing delay comes after the check, so a cancel raised during it is noticed at the next
    // call.
    if (m_fileDelay) std::this_thread::sleep_for(std::chrono::milliseconds(m_fileDelay));
    return true;
}
