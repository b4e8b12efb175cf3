// ZOT_ZipFile: one ZIP archive being written from checked inputs, re-read (through libarchive) and
// checked entry by entry before it gets its name, and the removal of exactly what it holds.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Event.h"
#include "libqel/fileops/ZOT_SourceLedger.h"

#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ZOT_FileOpFacts;
class ZOT_FileOpSink;
class ZOT_ZipWriter;

// Entry names are relative to the root (SetRoot; else the folder that holds an input): "<path below
// the root>/<sub>/<file>", '/' as separator, never absolute and never with "..". No two entries share
// a name, nor does a file share one with a folder: a name already taken gets " (2)", " (3)" ... before
// its extension, so extraction never puts one entry over another. Links are stored as links, folders as folders.
// The archive is written to a temporary file beside its final name and appears under that name only
// once Close has read every entry back and found its size and CRC-32 as written. Not thread-safe.
class ZOT_ZipFile : public ZOT_Object {
public:
    static constexpr uint32_t NAME_SIZE = 4096;

    ZOT_ZipFile() : ZOT_ZipFile(6, 49152, 0) {}
    // level: 0 (stored) to 9; bufferSize: bytes per write block; splitSize: kept for the command's
    // volume option (archives are never split).
    ZOT_ZipFile(uint32_t level, uint32_t bufferSize, uint64_t splitSize);
    ~ZOT_ZipFile() override;
    ZOT_ZipFile(const ZOT_ZipFile&) = delete;
    ZOT_ZipFile& operator=(const ZOT_ZipFile&) = delete;
    void Destroy() override { delete this; }

    // Starts destDir/fileName (a plain name that must not exist yet). 1, or 0 with *error (errno).
    int Create(const char* destDir, const char* fileName, uint32_t* error);
    // Inputs below folder are named by their path below it (ZOT_FileOpPath::CommonFolder of the
    // inputs keeps same-named files of different folders apart). Before the first AddInput.
    void SetRoot(const char* folder);
    // Set (for a move, before the first AddInput): a folder below an input on another device than the
    // input's own (a mount point) is neither archived nor walked, so it is never removed with the
    // input; it is named "mount point, not crossed" and the rest of the input goes in.
    void SetOneFileSystem(bool on) { m_oneFileSystem = on; }
    // Adds the input at path (checked; its type must match reportType) with everything below it,
    // reached through ZOT_FileOpGate with what the search knew of it (facts; null: no link on its path
    // is followed at all). 1 when every entry of it went in (a mount point left aside, see
    // SetOneFileSystem); errors go to the sink.
    int AddInput(const char* path, uint32_t reportType, ZOT_FileOpSink* sink, const ZOT_FileOpFacts* facts = nullptr);
    // Finishes the archive, syncs it, reads it back and checks every entry, then gives it its name
    // (never replacing a file). 1 when all of that worked; else the temporary file is removed. An
    // archive without entries is never made: 0, named to the sink.
    int Close(ZOT_FileOpSink* sink);
    // After a successful Close: removes the sources the archive holds for input number index (in
    // AddInput order), newest first, each only when it is still the entry that was archived. 1 when
    // all of them went.
    int RemoveArchived(uint32_t index, ZOT_FileOpSink* sink);

    [[nodiscard]] const char* GetZipFileName() const { return m_zipFileName; }
    [[nodiscard]] uint32_t GetCompressionLevel() const { return m_level; }
    void SetCompressionLevel(uint32_t level) { m_level = level > 9 ? 9 : level; }
    [[nodiscard]] uint32_t GetTotalItemsInZipFile() const { return static_cast<uint32_t>(m_entries.size()); }
    // Set once Close has ended (whatever its result).
    [[nodiscard]] ZOT_Event* GetReady() { return &m_ready; }
    [[nodiscard]] uint64_t GetArchivedBytes() const { return m_archivedBytes; }

private:
    struct Entry {
        std::string name;   // name in the archive
        std::string source; // absolute path of the source
        uint32_t input;     // AddInput number
        uint32_t kind;      // 0 file, 1 folder, 2 link
        uint64_t size;      // bytes written
        uint32_t crc;       // CRC-32 of the bytes written (files)
        std::string link;   // link target (links)
    };

    int AddEntry(int dirFd, const char* name, const std::string& source, const std::string& entryName,
                 uint32_t input, ZOT_FileOpSink* sink);
    int Verify(ZOT_FileOpSink* sink);
    // The name (folders without their final '/') that no entry so far has and no folder implies.
    std::string FreeName(const std::string& wanted, bool folder) const;
    [[nodiscard]] bool IsFree(const std::string& name, bool folder) const;
    void TakeName(const std::string& name, bool folder);
    void Discard();

    char m_zipFileName[NAME_SIZE] = {};
    uint32_t m_level;
    uint32_t m_bufferSize;
    uint64_t m_splitSize;
    std::string m_destDir;
    std::string m_tempName;
    std::string m_finalName;
    int m_fd = -1;
    std::unique_ptr<ZOT_ZipWriter> m_writer;
    bool m_closed = false;
    uint32_t m_inputs = 0;
    bool m_oneFileSystem = false;
    dev_t m_inputDev = 0; // of the input being added
    uint64_t m_archivedBytes = 0;
    std::vector<Entry> m_entries;
    ZOT_SourceLedger m_archived{"archived"}; // what a move may remove, as it was archived
    std::string m_root;
    std::unordered_map<std::string, bool> m_names;  // entry names taken (true: a folder)
    std::unordered_set<std::string> m_impliedFolders; // folders that the taken names lie in
    std::vector<char> m_buffer;
    ZOT_Event m_ready{1, 0};
};
