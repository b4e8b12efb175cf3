// ZOT_RuleFileEntry: where the walk found the file that this thread is evaluating, so the file
// reader can open it relative to its open directory instead of resolving the full path again.
#pragma once

#include <cstdint>
#include <cstring>

struct statx;

// The directory stays open and the texts valid for as long as the scope that published them lives.
// A reader that opens the entry through dirFd leaves the facts of what it opened in *facts (when
// given), as statx gives them for factsMask, and sets factsRead: the publisher needs no second look.
struct tagZOT_RULE_FILE_ENTRY {
    int dirFd;            // open directory holding the entry
    const char* name;     // entry name inside dirFd, NUL-terminated
    const char* fullPath; // the same entry by its full path, NUL-terminated
    uint32_t fullLength;  // bytes of fullPath
    uint8_t type;         // DT_* type from the listing
    struct statx* facts = nullptr;
    uint32_t factsMask = 0;
    bool factsRead = false;
};

// Publishes an entry for the calling thread while it lives (scopes nest). Readers use it only for the
// path it names, so a rule that opens some other file is not misled.
class ZOT_RuleFileEntry {
public:
    explicit ZOT_RuleFileEntry(tagZOT_RULE_FILE_ENTRY* entry) : m_previous(t_current) { t_current = entry; }
    ~ZOT_RuleFileEntry() { t_current = m_previous; }
    ZOT_RuleFileEntry(const ZOT_RuleFileEntry&) = delete;
    ZOT_RuleFileEntry& operator=(const ZOT_RuleFileEntry&) = delete;

    // The published entry whose full path is path, or null.
    static tagZOT_RULE_FILE_ENTRY* Find(const char* path) {
        tagZOT_RULE_FILE_ENTRY* entry = t_current;
        if (!entry || entry->dirFd < 0 || !path) return nullptr;
        if (path != entry->fullPath &&
            (strncmp(path, entry->fullPath, entry->fullLength) != 0 || path[entry->fullLength] != 0))
            return nullptr;
        return entry;
    }

private:
    static inline thread_local tagZOT_RULE_FILE_ENTRY* t_current = nullptr;
    tagZOT_RULE_FILE_ENTRY* m_previous;
};
