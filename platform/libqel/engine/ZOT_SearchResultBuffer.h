// ZOT_SearchResultBuffer: the files one search thread found, held until the engine merges them into
// its report.
#pragma once

#include "libkor/files/ZOT_FileInfo.h"

#include <cstdint>
#include <memory>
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
// so the cost per result is the record (64 bytes) and the name. Records and texts live in fixed blocks
// that are never moved: growing costs no copy and no slack beyond the last block.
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

    [[nodiscard]] uint32_t GetCount() const { return m_count; }
    [[nodiscard]] const tagZOT_FOUND_FILE& GetFile(uint32_t index) const {
        return m_records[index / RECORDS_PER_BLOCK][index % RECORDS_PER_BLOCK];
    }
    [[nodiscard]] std::string_view GetName(const tagZOT_FOUND_FILE& file) const {
        return {TextAt(file.name), file.nameLength};
    }
    [[nodiscard]] std::string_view GetDir(const tagZOT_FOUND_FILE& file) const {
        const Dir& dir = m_dirs[file.dir];
        return {TextAt(dir.offset), dir.length};
    }
    // Rule id and match data of a file stored with a match ("" otherwise).
    [[nodiscard]] const char* GetRuleId(const tagZOT_FOUND_FILE& file) const {
        return file.match == NONE ? "" : TextAt(file.match);
    }
    [[nodiscard]] const char* GetMatchData(const tagZOT_FOUND_FILE& file) const;
    // Bytes held (record and text blocks, directory table), for memory accounting.
    [[nodiscard]] size_t GetMemoryUsed() const {
        return m_records.size() * RECORDS_PER_BLOCK * sizeof(tagZOT_FOUND_FILE) +
               m_texts.size() * TEXT_BLOCK + m_dirs.capacity() * sizeof(Dir);
    }

    void Clear();

private:
    static constexpr uint32_t RECORDS_PER_BLOCK = 4096;
    static constexpr uint32_t TEXT_SHIFT = 20;
    static constexpr uint32_t TEXT_BLOCK = 1u << TEXT_SHIFT; // a text (at most a path) always fits one block
    static constexpr size_t POPULATE_STEP = 64 * 1024;

    struct Dir {
        uint32_t offset;
        uint32_t length;
    };
    // A text offset is (block << TEXT_SHIFT) + position: 32 bits address 4 GiB of text.
    [[nodiscard]] const char* TextAt(uint32_t offset) const {
        return m_texts[offset >> TEXT_SHIFT].get() + (offset & (TEXT_BLOCK - 1));
    }
    // Copies text and a NUL; NONE when the arena is full. May throw std::bad_alloc.
    uint32_t Append(std::string_view text);
    // Starts a new text block when fewer than bytes are left in the current one.
    bool Reserve(size_t bytes);
    // Makes the pages up to end present in steps of POPULATE_STEP (never past limit); returns the new
    // end of the present part. Fresh pages faulted in one by one cost far more.
    static char* MakePresent(char* ready, const char* end, char* limit);

    std::vector<std::unique_ptr<tagZOT_FOUND_FILE[]>> m_records;
    uint32_t m_count = 0;
    std::vector<Dir> m_dirs;
    std::vector<std::unique_ptr<char[]>> m_texts;
    uint32_t m_textUsed = TEXT_BLOCK; // bytes used in the last text block (full: none yet)
    char* m_textReady = nullptr;      // pages of the last text block are present up to here
    char* m_recordsReady = nullptr;   // and those of the last record block
};
