// ZOT_SearchResultBuffer: the files one search thread found, held until the engine merges them into
// its report.
#pragma once

#include "ZOT_FileInfo.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct tagZOT_SEARCH_RESULT;

// One found file; its texts live in the buffer's text arena.
struct tagZOT_FOUND_FILE {
    uint64_t size;
    tagZOT_FILE_DATE date;
    uint32_t dir;  // index in the buffer's directory table
    uint32_t name; // offset of the name in the arena
    uint32_t nameLength;
    uint32_t attributes; // ZOT_FILE_ATTRIBUTE_*
    uint32_t uid;
    uint32_t links;
    uint32_t ruleType; // the deciding rule's type, 0xFFFFFFFF when not recorded
    uint32_t match;    // offset of "<rule id>\0<match data>\0" in the arena, NONE when not recorded
};

// Written by one thread only, read by the engine after that thread has finished: no locks. A directory
// is stored once for a run of results in it (a walk thread hands out a directory's entries together),
// so the cost per result is the record (64 bytes) and the name.
class ZOT_SearchResultBuffer {
public:
    static constexpr uint32_t NONE = 0xFFFFFFFF;

    ZOT_SearchResultBuffer() = default;
    ZOT_SearchResultBuffer(const ZOT_SearchResultBuffer&) = delete;
    ZOT_SearchResultBuffer& operator=(const ZOT_SearchResultBuffer&) = delete;

    // Stores a found file (dir, name and, when match is given, its rule id and data); the record's dir,
    // name, nameLength and match fields are filled here. 0 when memory runs out or the arena is full.
    int Add(std::string_view dir, std::string_view name, tagZOT_FOUND_FILE facts,
            const tagZOT_SEARCH_RESULT* match);

    [[nodiscard]] uint32_t GetCount() const { return static_cast<uint32_t>(m_files.size()); }
    [[nodiscard]] const tagZOT_FOUND_FILE& GetFile(uint32_t index) const { return m_files[index]; }
    [[nodiscard]] std::string_view GetName(const tagZOT_FOUND_FILE& file) const {
        return {m_text.data() + file.name, file.nameLength};
    }
    [[nodiscard]] std::string_view GetDir(const tagZOT_FOUND_FILE& file) const {
        const Dir& dir = m_dirs[file.dir];
        return {m_text.data() + dir.offset, dir.length};
    }
    // Rule id and match data of a file stored with a match ("" otherwise).
    [[nodiscard]] const char* GetRuleId(const tagZOT_FOUND_FILE& file) const {
        return file.match == NONE ? "" : m_text.data() + file.match;
    }
    [[nodiscard]] const char* GetMatchData(const tagZOT_FOUND_FILE& file) const;
    // Bytes held (records, directories and texts), for memory accounting.
    [[nodiscard]] size_t GetMemoryUsed() const {
        return m_files.capacity() * sizeof(tagZOT_FOUND_FILE) + m_dirs.capacity() * sizeof(Dir) +
               m_text.capacity();
    }

    void Clear();

private:
    struct Dir {
        uint32_t offset;
        uint32_t length;
    };
    uint32_t Append(std::string_view text); // NONE when it does not fit

    std::vector<tagZOT_FOUND_FILE> m_files;
    std::vector<Dir> m_dirs;
    std::vector<char> m_text;
};
