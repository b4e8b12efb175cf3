#include "libqel/fileops/ZOT_CopyManager.h"

#include "libkor/text/ZOT_Format.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_ProcStatusCatalogue.h"
#include "libqel/fileops/ZOT_TreeCopier.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

ZOT_CopyManager::ZOT_CopyManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : ZOT_FileOpManager(config, userConfig, params, ZOT_ProcStatusCatalogue::DEL_COPY_STATUSES) {}

int ZOT_CopyManager::Init(ZOT_CopyCommand* command, ZOT_ConfigObj* /*options*/) {
    if (!command || IsRunning() || !command->GetDestDir()[0]) return 0;
    m_command = *command;
    return SetInputs(command->GetInputs(), command->GetFileDelay());
}

int ZOT_CopyManager::IsDiskRoot(const char* path) {
    char checked[PATH_MAX];
    if (!path || !ZOT_FileOpPath::CheckFolder(path, checked, sizeof checked)) return 0;
    if (strcmp(checked, "/") == 0) return 1;
    struct statx sx;
    if (statx(AT_FDCWD, checked, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return 0;
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) ? 1 : 0;
    // Older kernels: a mount point lies on another device than its parent.
    char parent[PATH_MAX];
    struct stat a, b;
    if (!ZOT_FileOpPath::Split(checked, parent, sizeof parent, nullptr) || lstat(checked, &a) != 0 ||
        lstat(parent, &b) != 0)
        return 0;
    return a.st_dev != b.st_dev ? 1 : 0;
}

int ZOT_CopyManager::CreateDestDir() {
    char dir[PATH_MAX];
    if (!ZOT_FileOpPath::CheckFolder(m_command.GetDestDir(), dir, sizeof dir)) {
        EntryError(m_command.GetDestDir(), "unusable destination", EINVAL);
        return 0;
    }
    std::string path;
    for (const char* p = dir + 1;; ++p) {
        if (*p == '/' || *p == '\0') {
            path.assign(dir, static_cast<size_t>(p - dir));
            if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
                EntryError(path.c_str(), "cannot create destination", errno);
                return 0;
            }
            if (!*p) break;
        }
    }
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        EntryError(dir, "destination is not a folder", ENOTDIR);
        return 0;
    }
    return 1;
}

void ZOT_CopyManager::DoWork() {
    // A folder that would be copied into itself is refused before the destination is made in it or the
    // inputs are walked.
    bool any = false;
    for (Input& in : m_inputs) {
        in.refused = ZOT_TreeCopier::DestinationInside(in.path.c_str(), m_command.GetDestDir()) ? 1 : 0;
        if (in.refused) EntryError(in.path.c_str(), "destination lies inside the source, skipped", 0);
        any = any || !in.refused;
    }
    if (!any) return;
    // The totals count what the job takes: a move leaves a mount point inside an input where it is.
    ScoutInputs(m_command.IsMove() != 0);
    if (!CreateDestDir()) return;
    ZOT_TreeCopier copier(this, m_command.GetOverwriteMode() == ZOT_COPY_OVERWRITE);
    for (const Input& in : m_inputs)
        copier.NoteInput(in.path.c_str());
    for (uint32_t i = 0; i < m_inputs.size(); ++i) {
        if (!KeepGoing()) break;
        if (m_inputs[i].refused) continue;
        const uint32_t files = m_processedFiles.load();
        const uint32_t dirs = m_processedDirs.load();
        const uint64_t space = m_processedSpace.load();
        if (!copier.Transfer(m_inputs[i].path.c_str(), m_inputs[i].type, m_command.GetDestDir(),
                             m_command.IsMove(), m_inputs[i].special != 0, GetFacts(i))) {
            // A move taken back moved nothing: the counters say what moved.
            if (copier.WasUndone()) {
                m_processedFiles.store(files);
                m_processedDirs.store(dirs);
                m_processedSpace.store(space);
            }
            continue;
        }
        MarkDone(i);
        // A folder moved by one rename reports only itself: the files in it went along.
        if (m_processedFiles.load() - files < m_inputs[i].files)
            m_processedFiles.store(files + m_inputs[i].files);
        if (m_processedSpace.load() - space < m_inputs[i].space)
            m_processedSpace.store(space + m_inputs[i].space);
    }
}

int ZOT_CopyManager::UpdateStatusString() {
    char size[64];
    char text[TEXT_SIZE];
    RefreshSpeed();
    ZOT_FormatSize(m_totalSpace.load(), size, sizeof size);
    snprintf(text, sizeof text, "Total: %s, Files: %ld, Perf: %.0f Files/Sec, %.2f MB/sec", size,
             static_cast<long>(m_totalFiles.load()), m_filesPerSec.load(), m_mbPerSec.load());
    SetStatusText(text);
    return 1;
}

int ZOT_CopyManager::BuildProgressString(char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return 0;
    char size[64];
    // What was done, not what was asked: refused files are the errors' count.
    uint32_t files = m_processedFiles.load();
    ZOT_FormatSize(m_processedSpace.load(), size, sizeof size);
    snprintf(buffer, capacity, "%s: %ld File%s, %s", m_command.IsMove() ? "Moved" : "Copied", static_cast<long>(files),
             files == 1 ? "" : "s", size);
    return 1;
}
