/*
 * Runs one archive job: Init copies the command and passes on its inputs, DoWork calls Compress,
 * and Compress feeds one ZOT_ZipFile input by input, closes it and, for a move, removes the
 * sources. The outcome is held in m_archivePath, empty unless Close succeeded, and in m_noArchive,
 * which DoWork derives from it. The two text methods read atomic counters and that flag, so they
 * can describe a job still running.
 */
#include "libqel/fileops/ZOT_ZipManager.h"

#include "libkor/text/ZOT_Format.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_ProcStatusCatalogue.h"
#include "libqel/fileops/ZOT_ZipFile.h"

#include <cstdio>
#include <vector>

ZOT_ZipManager::ZOT_ZipManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : ZOT_FileOpManager(config, userConfig, params, ZOT_ProcStatusCatalogue::ZIP_STATUSES) {}

int ZOT_ZipManager::Init(ZOT_ZipCommand* command) {
    if (!command || IsRunning() || !command->GetDestDir()[0] || !command->GetDestFile()[0]) return 0;
    m_command = *command;
    return SetInputs(command->GetInputs(), command->GetFileDelay());
}

void ZOT_ZipManager::DoWork() {
    // Cleared before the work so that a repeated run does not show the former outcome; while
    // Compress runs, the texts therefore report the counters.
    m_noArchive.store(0);
    Compress();
    // The counters say what went into the archive: none of it was kept.
    m_noArchive.store(m_archivePath[0] ? 0 : 1);
}

void ZOT_ZipManager::Compress() {
    m_archivePath[0] = '\0';
    // A move leaves a mount point inside an input where it is: neither archived nor counted.
    const bool move = m_command.IsMove() != 0;
    ScoutInputs(move);
    ZOT_ZipFile zip(m_command.GetZipLevel(), m_command.GetZipBuffer(), m_command.GetZipDiskSize());
    zip.SetOneFileSystem(move);
    uint32_t error = 0;
    if (!zip.Create(m_command.GetDestDir(), m_command.GetDestFile(), &error)) {
        EntryError(m_command.GetDestFile(), "cannot create the archive", static_cast<int>(error));
        return;
    }
    std::vector<std::string> paths;
    for (const auto& in : m_inputs) paths.push_back(in.path);
    zip.SetRoot(ZOT_FileOpPath::CommonFolder(paths).c_str());
    std::vector<uint8_t> archived(m_inputs.size(), 0);
    for (uint32_t i = 0; i < m_inputs.size(); ++i) {
        // Leaving the loop, rather than skipping an input, keeps i equal to the AddInput number
        // that RemoveArchived(i) relies on below.
        if (!KeepGoing()) break;
        // An input that went in only partly gets 0: the job goes on, but that input is neither
        // removed nor marked done.
        archived[i] = zip.AddInput(m_inputs[i].path.c_str(), m_inputs[i].type, this, GetFacts(i)) ? 1 : 0;
        if (m_callback) {
            tagZOT_ZIP_PROGRESS_INFO info{m_processedFiles.load(), m_processedSpace.load(), m_totalFiles.load(),
                                          m_totalSpace.load()};
            if (!m_callback(&info, m_callbackData)) m_canceled.store(1);
        }
    }
    // A cancelled job leaves no archive behind and nothing removed.
    if (m_canceled.load() || !zip.Close(this)) return;
    snprintf(m_archivePath, sizeof m_archivePath, "%s", zip.GetZipFileName());
    for (uint32_t i = 0; i < m_inputs.size(); ++i) {
        if (!archived[i]) continue;
        if (!move || zip.RemoveArchived(i, this)) MarkDone(i);
    }
}

int ZOT_ZipManager::UpdateStatusString() {
    char size[64];
    char text[TEXT_SIZE];
    RefreshSpeed();
    if (m_noArchive.load()) {
        SetStatusText("No archive kept");
        return 1;
    }
    ZOT_FormatSize(m_processedSpace.load(), size, sizeof size);
    snprintf(text, sizeof text, "Compressed: %s, Files: %lu, Perf: %.0f Files/Sec, %.2f MB/sec", size,
             static_cast<unsigned long>(m_processedFiles.load()), m_filesPerSec.load(), m_mbPerSec.load());
    SetStatusText(text);
    return 1;
}

// Both formats take the same arguments in the same order and must change together. A count of 1
// gives "1 File", 0 gives "0 Files"; snprintf cuts text that exceeds capacity.
int ZOT_ZipManager::BuildProgressString(char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return 0;
    char size[64];
    uint32_t files = m_processedFiles.load();
    ZOT_FormatSize(m_processedSpace.load(), size, sizeof size);
    snprintf(buffer, capacity,
             m_noArchive.load() ? "No archive kept: %lu File%s, %s not compressed"
                                : "Compressed: %lu File%s, %s",
             static_cast<unsigned long>(files), files == 1 ? "" : "s", size);
    return 1;
}
