// ZOT_ConfigFile: configuration trees in files — compressed, checked, replaced atomically.
#pragma once

#include "libkor/base/ZOT_ConfigCodec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

class ZOT_ConfigObj;

// Error codes beside the errno values that file operations report.
inline constexpr uint32_t ZOT_CFGFILE_ERR_ARGUMENT = 10001;  // null path, bad compression level
inline constexpr uint32_t ZOT_CFGFILE_ERR_FORMAT = 10002;    // not a configuration file, bad header
inline constexpr uint32_t ZOT_CFGFILE_ERR_CRC = 10003;       // checksum mismatch: damaged file
inline constexpr uint32_t ZOT_CFGFILE_ERR_DATA = 10004;      // body does not inflate or decode
inline constexpr uint32_t ZOT_CFGFILE_ERR_TOO_LARGE = 10005; // tree or file beyond the codec limits

// File layout (integers u32 little-endian):
//   "TRVCFG01" | file type | flags (0) | raw length | zlib stream of the codec bytes | CRC-32
// The CRC-32 covers every byte before it. Loading checks all of it before building anything.
class ZOT_ConfigFile {
public:
    static constexpr uint32_t HEADER_SIZE = 20;
    static constexpr uint32_t TRAILER_SIZE = 4;
    // A file is budgeted by its own size too, as zlib can make a few kilobytes into millions of nodes:
    // at most FREE_NODES plus NODES_PER_FILE_BYTE for each byte of the file (an index holds about 3
    // nodes per byte, thousands of commands that differ only by name about 7). Write refuses a tree that
    // Read would refuse.
    static constexpr uint64_t FREE_NODES = 65536;
    static constexpr uint32_t NODES_PER_FILE_BYTE = 16;
    // Nodes a file of fileBytes may hold under limits.
    [[nodiscard]] static uint64_t GetNodeBudget(uint64_t fileBytes, const ZOT_CodecLimits& limits = {});

    // Writes root to path: a temporary file in the same folder (mode 0600) is written, fsync'ed and renamed
    // over path, and the folder is fsync'ed. On failure the temporary file is removed, path is untouched,
    // the failure is logged at level 5 and *error (optional) receives the code.
    // limits bound the encoding as they bound Read, for trees larger than the codec's defaults.
    static int Write(const ZOT_ConfigObj& root, const char* path, uint32_t fileType, int level,
                     uint32_t* error, const ZOT_CodecLimits& limits = {});
    // The same for a tree encoded already (ZOT_ConfigCodec) of nodes nodes, the root included.
    static int WriteEncoded(const std::vector<uint8_t>& encoded, uint64_t nodes, const char* path,
                            uint32_t fileType, int level, uint32_t* error, const ZOT_CodecLimits& limits = {});

    // A run of a tree's codec bytes compressed on its own: raw deflate ended with a full flush, so that
    // runs compressed apart join on byte boundaries into one zlib stream, and a file is written from
    // them with only the runs that changed compressed anew.
    struct Run {
        std::vector<uint8_t> deflated;
        uint32_t adler = 1;  // Adler-32 of the run's codec bytes
        uint64_t length = 0; // codec bytes
    };
    // Compresses length bytes of data at level into *run. 0 (logged) when zlib fails.
    static int DeflateRun(const uint8_t* data, size_t length, int level, Run* run);
    // Writes as WriteEncoded does the tree whose codec bytes are those of runs in turn (nodes nodes),
    // each compressed at level: the body is one zlib stream whatever runs it was made of, so every reader
    // of the format reads it.
    static int WriteRuns(const std::vector<const Run*>& runs, uint64_t nodes, const char* path,
                         uint32_t fileType, int level, uint32_t* error, const ZOT_CodecLimits& limits = {});

    // Reads a tree from path into *out (a new root, owned by the caller). On failure *out is untouched; a
    // tree beyond a limit is ZOT_CFGFILE_ERR_TOO_LARGE, logged with the limit it passed.
    static int Read(const char* path, std::unique_ptr<ZOT_ConfigObj>* out, uint32_t* error,
                    uint32_t* fileType = nullptr, const ZOT_CodecLimits& limits = {});
    // Reads and checks path as Read does, building only the objects named name (ZOT_ConfigCodec::
    // VisitObjects): a look at a few parts of a large file without the cost of its whole tree.
    static int VisitObjects(const char* path, std::string_view name,
                            const std::function<bool(const ZOT_ConfigObj&)>& visit, uint32_t* error,
                            uint32_t* fileType = nullptr, const ZOT_CodecLimits& limits = {});

    // Renames a file that failed to load to "<path>.bad-<YYYYmmdd-HHMMSS>" (with "-<n>" added when that
    // name is taken), so that defaults can be written without losing it. *keptAs (optional) receives the
    // new name. 0 when the rename fails (logged at level 5).
    static int KeepBadFile(const char* path, std::string* keptAs = nullptr);

    // The reason of a Read or Write error in words for the user ("not a configuration file", "the file
    // is damaged", an errno's text).
    [[nodiscard]] static std::string GetErrorText(uint32_t error);
};
