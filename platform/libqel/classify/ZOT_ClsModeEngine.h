// ZOT_ClsModeEngine: files result records into the categories of one built-in classification mode.
#pragma once

#include "libqel/classify/ZOT_ClsKeyBuilder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ZOT_ClsCatHash;
struct tagZOT_CLS_CATEGORY;

// The facts of one result that classification reads.
struct tagZOT_CLS_RECORD {
    const char* fileName; // name without directory; null for an empty record
    uint32_t pathId;      // directory id in the report's path dictionary
    uint32_t ownerId;     // owner id in the report's owner list (0: none)
    uint32_t attributes;  // file attribute bits
    uint64_t size;        // bytes
    uint64_t times[3];    // creation, modification, last access (file-time units; 0 not known)
};

// What the engine asks of the report the records come from.
class ZOT_ClsReportView {
public:
    virtual ~ZOT_ClsReportView() = default;
    // Directory text of a path id, or null when the id is unknown.
    virtual const char* GetDirectory(uint32_t pathId) = 0;
    // Owner name of an owner id, or null when the report has no owner for it.
    virtual const char* GetOwnerName(uint32_t ownerId) = 0;
    // Host the report was made on ("" when unknown).
    virtual const char* GetHostName() = 0;
    // The report's input directories (searched roots), for the top-directory mode.
    virtual uint32_t GetInputCount() = 0;
    virtual const char* GetInput(uint32_t index) = 0;
};

// Decides the label of a record for the modes that need rules or a plug-in (101, 113).
class ZOT_ClsLabeler {
public:
    virtual ~ZOT_ClsLabeler() = default;
    // Writes the label; 1 when the record has one, 0 to leave it out.
    virtual int GetLabel(const tagZOT_CLS_RECORD& record, const char* directory, char* out, uint32_t capacity,
                         uint64_t* order) = 0;
};

struct tagZOT_CLS_ENGINE_OPTIONS {
    uint32_t historyDays = 30; // span of the history modes 110-112
    int fetchUserNames = 1;    // without owners in the report, read them from the files
    int buildShortNames = 0;   // directory and share labels show the last name only
    uint32_t minYear = 0;      // year modes: earlier years are shown together (0: no limit)
    uint32_t maxYear = 0;      // year modes: later years are shown together (0: no limit)
    uint64_t now = 0;          // reference time of age labels (0: the clock)
};

// One engine serves one classification run over any number of reports; it caches what repeats
// (owners, directories, uids) so that each result costs a label and a table lookup. Not thread-safe.
class ZOT_ClsModeEngine {
public:
    ZOT_ClsModeEngine(uint32_t mode, ZOT_ClsCatHash* table, const tagZOT_CLS_ENGINE_OPTIONS& options);
    ~ZOT_ClsModeEngine();
    ZOT_ClsModeEngine(const ZOT_ClsModeEngine&) = delete;
    ZOT_ClsModeEngine& operator=(const ZOT_ClsModeEngine&) = delete;

    // Modes the engine classifies without help: 100, 102-112, 115-119, 121-126, 133, 134; and 101
    // and 113 with a labeler.
    static int IsModeSupported(uint32_t mode, bool withLabeler);

    // The labeler of 101/113 (not owned).
    void SetLabeler(ZOT_ClsLabeler* labeler) { m_labeler = labeler; }
    // The report the next records come from (not owned); per-report caches start again.
    void SetReportView(ZOT_ClsReportView* view);

    // Creates the mode's fixed categories with zero values (size bands, ages, hours, history days,
    // and the years from the minimum to the maximum year when both are set).
    int PreBuild();

    // Files one record. 1 when it went into a category (or several: attributes), 0 when the mode
    // leaves it out (history outside the span) or memory ran out (*failed set).
    int Add(const tagZOT_CLS_RECORD& record, bool* failed);

private:
    tagZOT_CLS_CATEGORY* Category(const char* label, uint32_t length, uint64_t order);
    bool AddTo(tagZOT_CLS_CATEGORY* category, uint64_t size);
    const char* Directory(uint32_t pathId);
    bool FullPath(const tagZOT_CLS_RECORD& record, std::string* out);
    tagZOT_CLS_CATEGORY* OwnerCategory(const tagZOT_CLS_RECORD& record, bool domain);
    tagZOT_CLS_CATEGORY* GroupCategory(const tagZOT_CLS_RECORD& record, bool domain);
    // The category of a user or group id, cached by id (an engine classifies one mode at a time).
    tagZOT_CLS_CATEGORY* AccountCategory(bool group, uint32_t id, bool domain);
    // The category named by place (the top directory or the share of a record's folder), cached by folder.
    tagZOT_CLS_CATEGORY* DirectoryCategory(const tagZOT_CLS_RECORD& record,
                                           void (ZOT_ClsModeEngine::*place)(const char*, std::string*));
    void TopDirectory(const char* dir, std::string* out);
    void ShareOf(const char* dir, std::string* out);
    void LoadMounts();
    uint32_t YearLabel(const tagZOT_CLS_RECORD& record, char* out, uint32_t capacity, uint64_t* order);

    uint32_t m_mode;
    ZOT_ClsCatHash* m_table;
    tagZOT_CLS_ENGINE_OPTIONS m_options;
    ZOT_ClsKeyBuilder m_keys;
    ZOT_ClsReportView* m_view = nullptr;
    ZOT_ClsLabeler* m_labeler = nullptr;

    // Per-report caches, indexed by path id or owner id (null: not yet decided).
    std::vector<tagZOT_CLS_CATEGORY*> m_byPath;
    std::vector<tagZOT_CLS_CATEGORY*> m_byOwner;
    // Per-run cache of the size band categories.
    tagZOT_CLS_CATEGORY* m_bySizeBand[ZOT_ClsKeyBuilder::kSizeBandCount] = {};
    // Per-run caches by numeric uid/gid of files read from disk.
    std::unordered_map<uint32_t, tagZOT_CLS_CATEGORY*> m_byId;

    struct Mount {
        std::string point;  // mount point
        std::string source; // //host/share for network file systems, else empty
    };
    std::vector<Mount> m_mounts;
    bool m_mountsLoaded = false;
    std::string m_path; // full path of the record read from disk; reused, so no allocation per record
};
