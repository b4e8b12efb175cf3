// ZOT_SearchScanner: what a search does with the parallel walk's directories and entries — skips
// excluded directories, hands files to the walk thread's worker and logs what cannot be read.
#pragma once

#include "libqel/engine/QEL_WalkVisitor.h"

#include <cstdint>
#include <string>
#include <vector>

class ZOT_FileScannerW;
class ZOT_SearchWorker;
struct tagZOT_SEARCH_SETUP;

// Runs on the walk's threads: thread i uses workers[i] and scanners[i] only, so nothing is locked per
// entry. Directory entries are never results; every other entry (files, links, devices) is a file.
class ZOT_SearchScanner : public QEL_WalkVisitor {
public:
    // One worker and one scanner record per walk thread; all stay the caller's.
    ZOT_SearchScanner(tagZOT_SEARCH_SETUP* setup, std::vector<ZOT_SearchWorker*> workers,
                      std::vector<ZOT_FileScannerW*> scanners);

    int EnterDir(uint32_t thread, const tagQEL_WALK_DIR& dir) override;
    int VisitEntry(uint32_t thread, const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& entry) override;
    void LeaveDir(uint32_t thread, const tagQEL_WALK_DIR& dir) override;
    void WalkError(uint32_t thread, const char* path, uint32_t op, int error) override;
    // Why a share host was lost, in the user's words: dropped, not answering, refused, or the error's text.
    static std::string HostLossReason(int error);

private:
    tagZOT_SEARCH_SETUP* m_setup;
    std::vector<ZOT_SearchWorker*> m_workers;
    std::vector<ZOT_FileScannerW*> m_scanners;
    bool m_hasExcludes;
};
