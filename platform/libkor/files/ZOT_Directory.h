// ZOT_Directory: a snapshot of one directory (its subdirectories and files with their facts), taken by
// Parse on the machine that has the directory and carried to another by Serialize/Deserialize.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_MemPool1.h"
#include "libkor/files/ZOT_FileInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZOT_ConfigObj;
class ZOT_Directory;

// One entry of a snapshot. The name, the owner text and the record itself live in the snapshot's pool.
struct tagZOT_DIR_ITEM {
    char* name;                  // NUL-terminated; any byte but '/' and NUL
    tagZOT_DIR_ITEM* next;       // next entry of the same list, null at the end
    uint64_t size;               // bytes; 0 for a directory
    tagZOT_FILE_DATE date;       // creation (birth, else change), modification, last access
    uint32_t attributes;         // ZOT_FILE_ATTRIBUTE_*
    uint32_t nameLength;         // bytes before the NUL
    const char* owner;           // user name of the owner; "" when not read
    ZOT_Directory* subDirectory; // snapshot of this subdirectory when Parse went deeper, else null
};

// A chain of entries in name order (bytewise).
struct tagZOT_DIR_LIST {
    tagZOT_DIR_ITEM* head;
    tagZOT_DIR_ITEM* tail;
    uint32_t count;
};

// Parse flags.
enum : uint32_t {
    ZOT_DIR_PARSE_NO_DIRS = 0x01,     // leave subdirectories out
    ZOT_DIR_PARSE_NO_FILES = 0x02,    // leave files out
    ZOT_DIR_PARSE_OWNERS = 0x04,      // read the owner name of every entry (the snapshot's own always)
    ZOT_DIR_PARSE_NO_HIDDEN = 0x08,   // leave out names starting with '.'
    ZOT_DIR_PARSE_FILTER_DIRS = 0x10, // the filter applies to subdirectories too, not only to files
};

// Called for every file that passed the filter, with its name, the directory's full path and its
// attributes; a zero result leaves the file out of the snapshot.
typedef int (*ZOT_FileMatchCallback)(const char* name, const char* path, uint32_t attributes, void* userData);

// Ownership: the snapshot owns its entries and their subdirectory snapshots until it is cleared, parsed
// again, deserialised into or destroyed. Not thread-safe; not copied.
class ZOT_Directory : public ZOT_Object {
public:
    ZOT_Directory();
    ~ZOT_Directory() override;
    ZOT_Directory(const ZOT_Directory&) = delete;
    ZOT_Directory& operator=(const ZOT_Directory&) = delete;

    // Takes the snapshot of path (links in the path itself are followed): its own facts, then its entries
    // that match filter (ZOT_Wildcard.h; by default files only, see ZOT_DIR_PARSE_FILTER_DIRS) and flags.
    // level: how many levels of subdirectories below are also taken into the entries' subDirectory
    // (0: this directory only). Symbolic links are listed, never followed: a link to a directory is
    // listed among the directories with the reparse attribute and is not descended into; the facts are
    // the link's own. updateAttributes 0 skips reading the entries' facts (times, size, owner stay 0/"").
    // A subdirectory that cannot be read below the top keeps its entry without snapshot.
    // Returns 1, or 0 with the errno of the failure (the snapshot is then empty).
    int Parse(const char* path, const char* filter, uint32_t flags, uint32_t level, int updateAttributes,
              uint32_t* error);

    // Nested snapshots a peer may send in one snapshot unless the caller allows more.
    static constexpr uint32_t DEFAULT_MAX_SNAPSHOTS = 4096;

    // Writes the whole snapshot into obj (adds fields and child objects); 1 on success.
    int Serialize(ZOT_ConfigObj* obj) const;
    // Replaces the snapshot by the one written in obj; names are checked (not empty, no '/') as they come
    // from the peer. 0 (snapshot empty) on anything malformed, and when obj holds more than maxSnapshots
    // nested snapshots (each costs some kilobytes before it holds an entry).
    int Deserialize(const ZOT_ConfigObj* obj, uint32_t maxSnapshots = DEFAULT_MAX_SNAPSHOTS);

    // Drops every entry and resets the members.
    void Clear();

    // Exact, case-sensitive lookups of one entry by name.
    [[nodiscard]] int IsDirExists(const char* name) const;
    [[nodiscard]] int IsFileExists(const char* name) const;
    int GetDir(const char* name, tagZOT_DIR_ITEM** item) const;
    int GetFile(const char* name, tagZOT_DIR_ITEM** item) const;

    // Reads the decimal digits of text from position to the end (saturating at 0xFFFF), then cuts the text
    // there (NUL at position), so that calls with falling positions take the fields of a date-time text
    // from right to left. A position past the end gives 0 and changes nothing.
    static uint16_t GetDateTimeValue(char* text, uint32_t position);

    [[nodiscard]] const tagZOT_DIR_LIST* GetDirList() const { return &m_dirs; }
    [[nodiscard]] const tagZOT_DIR_LIST* GetFileList() const { return &m_files; }
    [[nodiscard]] uint32_t GetDirCount() const { return m_dirs.count; }
    [[nodiscard]] uint32_t GetFileCount() const { return m_files.count; }
    // Sum of the sizes of the files listed.
    [[nodiscard]] uint64_t GetTotalSize() const { return m_totalSize; }

    [[nodiscard]] const tagZOT_FILE_DATE* GetDate() const { return &m_date; }
    void SetDate(const tagZOT_FILE_DATE* date) {
        if (date) m_date = *date;
    }
    [[nodiscard]] uint32_t GetAttributes() const { return m_attributes; }
    void SetAttributes(uint32_t attributes) { m_attributes = attributes; }
    [[nodiscard]] const char* GetUserNameA() const { return m_userName; }
    void SetUserName(const char* name);
    [[nodiscard]] const char* GetFullPath() const { return m_fullPath; }
    void SetFullPath(const char* path);
    [[nodiscard]] const char* GetFileFilter() const { return m_fileFilter; }
    void SetFileFilter(const char* filter);
    [[nodiscard]] uint32_t GetParseFlags() const { return m_parseFlags; }
    void SetParseFlags(uint32_t flags) { m_parseFlags = flags; }
    // SHA-256 over the listing (kind, name, size, attributes, modification time of every entry, in order);
    // two snapshots with the same signature list the same entries.
    [[nodiscard]] const uint8_t* GetSignature() const { return m_signature; }

    void SetFileMatchCallback(ZOT_FileMatchCallback callback, void* userData) {
        m_matchCallback = callback;
        m_matchUserData = userData;
    }
    [[nodiscard]] ZOT_FileMatchCallback GetFileMatchCallback() const { return m_matchCallback; }
    [[nodiscard]] void* GetFileMatchUserData() const { return m_matchUserData; }

private:
    struct ParseContext;

    int ParseAt(int dirFd, const char* path, const char* filter, uint32_t flags, uint32_t level,
                int updateAttributes, ParseContext* context, uint32_t* error);
    int ReadEntries(int dirFd, const char* filter, uint32_t flags, uint32_t level, int updateAttributes,
                    ParseContext* context);
    // Null (errno ENOMEM) when the pool has no memory left.
    tagZOT_DIR_ITEM* NewItem(const char* name, size_t length);
    const char* CopyText(const char* text);
    static void Append(tagZOT_DIR_LIST* list, tagZOT_DIR_ITEM* item);
    static int FindItem(const tagZOT_DIR_LIST* list, const char* name, tagZOT_DIR_ITEM** item);
    void Finish();
    static void FreeSubDirectories(tagZOT_DIR_LIST* list);
    int SerializeList(const tagZOT_DIR_LIST* list, ZOT_ConfigObj* obj) const;
    struct SnapshotBudget {
        uint32_t left; // nested snapshots still allowed
        bool exceeded; // one more was met
    };
    int DeserializeTree(const ZOT_ConfigObj* obj, SnapshotBudget* budget);
    int DeserializeList(const ZOT_ConfigObj* obj, tagZOT_DIR_LIST* list, uint32_t directoryBit,
                        SnapshotBudget* budget);
    // A new snapshot for a subdirectory: its entries go to this snapshot's store.
    std::unique_ptr<ZOT_Directory> NewSubDirectory();

    tagZOT_FILE_DATE m_date{};
    uint32_t m_attributes = 0;
    char m_userName[260] = {};
    char m_fullPath[4096] = {};
    char m_fileFilter[260] = {};
    uint32_t m_parseFlags = 0;
    uint8_t m_signature[32] = {};
    uint64_t m_totalSize = 0;
    tagZOT_DIR_LIST m_dirs{};
    tagZOT_DIR_LIST m_files{};
    ZOT_MemPool1 m_pool;             // entries, names and owner texts of a top snapshot
    ZOT_MemPool1* m_store = &m_pool; // where entries go: the top snapshot's pool for the nested ones
    ZOT_FileMatchCallback m_matchCallback = nullptr;
    void* m_matchUserData = nullptr;
};
