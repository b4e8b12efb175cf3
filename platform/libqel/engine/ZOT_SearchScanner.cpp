/*
 * Turns the callbacks of the parallel directory walk into search work. EnterDir decides on a
 * directory that was reached, VisitEntry decides on subdirectories from the listing and passes
 * other entries to the thread's worker, and LeaveDir publishes what that worker gathered. Workers
 * and scanner records are picked by thread number, while the run's counters are shared by the
 * threads and therefore atomic.
 */
#include "libqel/engine/ZOT_SearchScanner.h"

#include "libqel/engine/ZOT_FileScanner.h"
#include "libqel/engine/ZOT_FileScannerW.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/engine/ZOT_SearchSetup.h"
#include "libqel/engine/ZOT_SearchWorker.h"
#include "libqel/rules/ZOT_RuleError.h"

#include <cerrno>
#include <dirent.h>
#include <string>

ZOT_SearchScanner::ZOT_SearchScanner(tagZOT_SEARCH_SETUP* setup, std::vector<ZOT_SearchWorker*> workers,
                                     std::vector<ZOT_FileScannerW*> scanners)
    : m_setup(setup), m_workers(std::move(workers)), m_scanners(std::move(scanners)) {
    ZOT_ExcludeDirs* excludes = setup->scanner ? setup->scanner->GetExcludeDirs() : nullptr;
    // Decided once, so VisitEntry can skip the lookup when there is nothing to exclude; entries
    // added to an empty list later have no effect here. True also implies that setup->scanner is
    // not null, which VisitEntry relies on.
    m_hasExcludes = excludes && (excludes->GetDirCount() > 0 || excludes->GetPatternCount() > 0);
}

namespace {

// Both numbers must match, because an inode number is unique only within its device. Callers check
// first that setup.sealed is not null.
bool IsSealed(const tagZOT_SEARCH_SETUP& setup, uint64_t dev, uint64_t ino) {
    for (const auto& key : *setup.sealed)
        if (key.first == dev && key.second == ino) return true;
    return false;
}

} // namespace

int ZOT_SearchScanner::EnterDir(uint32_t thread, const tagQEL_WALK_DIR& dir) {
    if (thread < m_scanners.size()) m_scanners[thread]->AddTask();
    // Reached in a way the listing did not show (an input, a followed link, a mount point).
    if (m_setup->sealed && dir.fd >= 0 && IsSealed(*m_setup, dir.dev, dir.ino)) {
        m_setup->run->excludedDirs.fetch_add(1, std::memory_order_relaxed);
        ZOT_SearchWorker::LogError(m_setup, dir.path, ZOT_SearchEngine::SEALED_TEXT);
        return 0;
    }
    // Comes after the sealed test, so a sealed directory adds to excludedDirs and errors but not
    // to totalDirs.
    m_setup->run->totalDirs.fetch_add(1, std::memory_order_relaxed);
    // Low performance modes pause once per directory listed.
    const uint32_t blockDelay = m_setup->blockDelay.load(std::memory_order_relaxed);
    // Delay returns false when a stop was asked for, and the directory is then refused. Without a
    // pause the stop flag is not looked at here.
    if (blockDelay && !m_workers[thread]->Delay(blockDelay)) return 0;
    return 1;
}

// Returns 0 for a directory to leave out and 1 for everything else. The sealed test pairs the
// entry's inode with the parent's device, which does not fit a followed link or a mount point;
// EnterDir tests those by the directory's own numbers.
int ZOT_SearchScanner::VisitEntry(uint32_t thread, const tagQEL_WALK_DIR& dir,
                                  const tagQEL_WALK_ENTRY& entry) {
    if (entry.type == DT_DIR) {
        // Not even opened: a folder of the server's own, seen from its listing.
        if (m_setup->sealed && dir.fd >= 0 && !entry.linkFollowed && IsSealed(*m_setup, dir.dev, entry.ino)) {
            m_setup->run->excludedDirs.fetch_add(1, std::memory_order_relaxed);
            ZOT_SearchWorker::LogError(m_setup, entry.fullPath, ZOT_SearchEngine::SEALED_TEXT);
            return 0;
        }
        if (m_hasExcludes &&
            m_setup->scanner->GetExcludeDirs()->IsExcluded(entry.fullPath, entry.fullPathLength)) {
            m_setup->run->excludedDirs.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        return 1;
    }
    tagZOT_SEARCH_FILE file{dir.fd,     entry.fullPath,   entry.fullPathLength, dir.pathLength,
                            entry.name, entry.nameLength, entry.type,           entry.linkFollowed,
                            entry.facts};
    m_workers[thread]->DoFile(file);
    return 1;
}

void ZOT_SearchScanner::LeaveDir(uint32_t thread, const tagQEL_WALK_DIR& dir) {
    // Pushes a part-filled batch to the file search threads and adds the worker's private counts
    // to the run. Without it up to 1023 scanned files could stay uncounted after the directory.
    m_workers[thread]->Flush();
    if (thread < m_scanners.size()) m_scanners[thread]->TaskDone();
}

std::string ZOT_SearchScanner::HostLossReason(int error) {
    switch (error) {
    case ECONNRESET:
    case ENETRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
        return "the host dropped the connection";
    case ETIMEDOUT:
        return "the host stopped answering";
    case ECONNREFUSED:
        return "the host refused the connection";
    default:
        return ZOT_GetRuleErrorText(static_cast<uint32_t>(error));
    }
}

// Each case goes through LogError, which adds one to the run's errors and marks the run failed
// when the log cannot take the entry.
void ZOT_SearchScanner::WalkError(uint32_t thread, const char* path, uint32_t op, int error) {
    switch (op) {
    case QEL_WALK_OP_LOOP:
        ZOT_SearchWorker::LogError(m_setup, path, "Directory loop: already scanned");
        break;
    case QEL_WALK_OP_NAME:
        ZOT_SearchWorker::LogError(m_setup, path, "Path too long: not scanned");
        break;
    case QEL_WALK_OP_HOST: {
        const std::string text = std::string("Connection to the host lost (") + HostLossReason(error) +
                                 "): its folders not yet searched are left out";
        // The last argument selects AddLeadingOperation instead of AddOperation. For ETIMEDOUT the
        // text begins "Connection to the host lost (the host stopped answering)".
        ZOT_SearchWorker::LogError(m_setup, path, text.c_str(), true);
        break;
    }
    case QEL_WALK_OP_BAD_NAME:
        ZOT_SearchWorker::LogError(m_setup, path,
                                   "Not listed: the host sent a name in this folder that cannot be read here "
                                   "(one holding '\\' or '/'), so none of the folder was searched");
        break;
    case QEL_WALK_OP_SKIPPED:
        ZOT_SearchWorker::LogError(m_setup, path, "Not searched: the connection to its host was lost");
        break;
    default:
        ZOT_SearchWorker::LogError(m_setup, path, static_cast<uint32_t>(error));
        break;
    }
}
