#include "libqel/fileops/ZOT_DelManager.h"

#include "libkor/text/ZOT_Format.h"
#include "libqel/fileops/ZOT_FileProcessor.h"
#include "libqel/fileops/ZOT_ProcStatusCatalogue.h"
#include "libqel/fileops/ZOT_TreeRemover.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

ZOT_DelManager::ZOT_DelManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : ZOT_FileOpManager(config, userConfig, params, ZOT_ProcStatusCatalogue::DEL_COPY_STATUSES) {}

int ZOT_DelManager::Init(ZOT_DelCommand* command, ZOT_ConfigObj* /*options*/) {
    if (!command || IsRunning()) return 0;
    m_command = *command;
    m_scanMode = command->GetDirScanMode();
    return SetInputs(command->GetInputs(), command->GetFileDelay());
}

void ZOT_DelManager::AddCounters(uint32_t files, uint64_t bytes) {
    m_totalFiles.fetch_add(files);
    m_totalSpace.fetch_add(bytes);
    m_completedTasks.fetch_add(1);
}

void ZOT_DelManager::EntryDone(uint64_t bytes, int dir) {
    ZOT_FileOpManager::EntryDone(bytes, dir);
    if (dir)
        m_totalDirs.fetch_add(1);
    else
        AddCounters(1, bytes);
}

void ZOT_DelManager::DoWork() {
    // Inputs are independent: a few threads take them in turn (a folder and a file inside it may
    // both be selected; whichever goes second finds its entry gone, which counts as done).
    uint32_t threads = m_command.GetMaxScanThreads();
    if (threads > 8) threads = 8;
    // An entry missing before anything is deleted was not there to delete: said so (in the log) and not
    // counted as deleted. One that goes while the job runs (a folder selected beside a file in it) counts
    // as deleted.
    std::vector<char> absent(m_inputs.size(), 0);
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        struct stat st;
        if (lstat(m_inputs[i].path.c_str(), &st) != 0 && errno == ENOENT) {
            absent[i] = 1;
            Log(m_inputs[i].path.c_str(), "was not there, nothing deleted", 0);
        }
    }
    ZOT_FileProcessor processor;
    processor.Run(threads, static_cast<uint32_t>(m_inputs.size()), [this, &absent](uint32_t i) {
        if (absent[i] || !KeepGoing()) return 1;
        ZOT_TreeRemover remover(this, m_command.GetWipe());
        if (remover.Remove(m_inputs[i].path.c_str(), m_inputs[i].type, GetFacts(i))) MarkDone(i);
        return 1;
    });
}

void ZOT_DelManager::FormatPerformance(char* buffer, uint32_t capacity) {
    snprintf(buffer, capacity, "%.0f Files/Sec", m_filesPerSec.load());
}

int ZOT_DelManager::UpdateStatusString() {
    char size[64];
    char text[TEXT_SIZE];
    RefreshSpeed();
    ZOT_FormatSize(m_totalSpace.load(), size, sizeof size);
    snprintf(text, sizeof text, "Total: %s, Files: %ld, Perf: %.2f MB/sec", size,
             static_cast<long>(m_totalFiles.load()), m_mbPerSec.load());
    SetStatusText(text);
    return 1;
}

int ZOT_DelManager::BuildProgressString(char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return 0;
    char size[64];
    uint32_t files = m_totalFiles.load();
    ZOT_FormatSize(m_totalSpace.load(), size, sizeof size);
    snprintf(buffer, capacity, "Deleted: %ld File%s, %s", static_cast<long>(files), files == 1 ? "" : "s", size);
    return 1;
}
