// ZOT_FileOpSink: what the file-operation workers tell their manager: work done, errors, and whether
// to go on. Called on the worker's thread.
#pragma once

#include <cstdint>

class ZOT_FileOpSink {
public:
    virtual ~ZOT_FileOpSink() = default;
    // One entry was handled (bytes: its size; dir: 1 for a folder).
    virtual void EntryDone(uint64_t bytes, int dir) = 0;
    // A folder went whole (one rename) and took what lay below it along: that many files (links among
    // them), folders and bytes of files.
    virtual void TreeDone(uint32_t files, uint32_t dirs, uint64_t bytes) {
        for (uint32_t i = 0; i < files; ++i) EntryDone(i == 0 ? bytes : 0, 0);
        for (uint32_t i = 0; i < dirs; ++i) EntryDone(0, 1);
    }
    // Something was skipped or failed: the path, what was tried, the errno value (0 when none).
    virtual void EntryError(const char* path, const char* what, int error) = 0;
    // false once the job was cancelled; blocks while it is paused. Asked between entries.
    virtual bool KeepGoing() = 0;
};
