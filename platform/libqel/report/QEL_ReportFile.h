// QEL_ReportFile: the native report file (.qvr) and the binary result data of report field trees.
#pragma once

#include <cstdint>
#include <string>

class ZOT_ConfigObj;
class ZOT_ProgressObj;
class ZOT_SearchReport;

// A report file of another format version; beside the ZOT_CFGFILE_ERR_* codes that Load gives.
inline constexpr uint32_t QEL_REPORTFILE_ERR_VERSION = 10006;

// File layout, integers little-endian:
//   "TRVQVR01" | u32 format version (1) | u32 flags (bit 0: body is one zlib stream)
//   body
//   u32 CRC-32 of every byte before it
// The body (inflated when compressed) is a sequence of sections in fixed order:
//   "HEAD" u32 length, a codec tree (ZOT_ConfigCodec) of ZOT_SearchReport::SerializeHeader; in a
//          compressed file also the field "DataBytes": the bytes of the sections after it
//   "DIRS" u32 count, u32 next id, then per path: u32 id, u32 length, bytes (storing order)
//   "OWNR" u32 count, u32 next id, u32 report id, then per owner: u32 id, u32 files, u64 space,
//          u32 name length, name bytes
//   "RSLT" u32 record count, then blocks until that count: u32 n (1-4096), n records of 64 bytes,
//          u32 text length, the texts of the n records (each record's name, rule name, rule data,
//          unterminated, in record order; at most 1 MiB unless one record needs more)
//   "END." u32 record count again
// A record: u32 path id, owner id, type, attributes, state, filter mark, u64 size, creation,
// modification and access times, u32 name length, u16 rule name length + 1, u16 rule data length + 1
// (0: no text).
//
// Loading checks the CRC over the whole file (while it reads, and in full when the file does not
// parse, so damage is reported as a checksum error), and trusts nothing: every length is checked against
// its bound and the bytes left, texts may not hold NUL, a result's name is one entry of its folder (no '/',
// not "." or "..": the writer refuses such a report too), ids must be unique and every record's path id
// must exist (an owner id may name no owner: the list can be edited, and
// readers show such an owner as unknown). Every count is checked against the bytes that can still follow
// before its entries are read. The header's result figures (ResultCount, ResultFiles, ResultSpace) must
// be those of the results not deleted: a file whose header says otherwise is damaged, refused at the first
// result past the header's count. A compressed body is inflated to exactly what its head declares (more
// than deflate can give from the file's bytes is damage; more than the machine's memory is refused with
// ZOT_CFGFILE_ERR_TOO_LARGE before anything is built), or, when the head declares nothing (files of older
// writers), only up to GetMaxInflatedSize(): beyond it the file is refused with ZOT_CFGFILE_ERR_TOO_LARGE.
// So a small file never costs more memory than it really holds. Saving and loading stream: the file is
// written through a 1 MiB buffer and read in 128 KiB pieces (through an inflate window when compressed); no
// copy of the whole report is made.
class QEL_ReportFile {
public:
    static constexpr uint32_t FORMAT_VERSION = 1;
    static constexpr uint32_t FLAG_ZLIB = 0x1;
    // Bytes a compressed body that declares no size may inflate to: about 2.5 million results with their
    // names.
    static constexpr uint64_t DEFAULT_MAX_INFLATED_SIZE = 256ull << 20;

    QEL_ReportFile() = delete;

    static int Save(const ZOT_SearchReport& report, const char* path, int compress, ZOT_ProgressObj* progress,
                    uint32_t* error);
    // The report must be empty (ClearAll) before; on failure it holds part of the file and the caller
    // clears it. *error: errno, or ZOT_CFGFILE_ERR_FORMAT/CRC/DATA, QEL_REPORTFILE_ERR_VERSION for a
    // report file of another version, or TOO_LARGE for a body that inflates beyond the limit or the
    // machine's memory.
    static int Load(ZOT_SearchReport* report, const char* path, ZOT_ProgressObj* progress, uint32_t* error);
    // The reason of a Save or Load error in words for the user ("not a report file", "damaged content",
    // an errno's text), so that no refusal shows a bare code.
    [[nodiscard]] static std::string GetErrorText(uint32_t error);

    // The inflated-size limit of Load for compressed files that declare no size, process-wide.
    static void SetMaxInflatedSize(uint64_t bytes);
    [[nodiscard]] static uint64_t GetMaxInflatedSize();

    // The sections DIRS, OWNR, RSLT and END of a report, for the field "Data" of a report tree.
    // GetDataBytes: their size, counted without writing them (0 when they cannot be written).
    [[nodiscard]] static uint64_t GetDataBytes(const ZOT_SearchReport& report);
    static int EncodeData(const ZOT_SearchReport& report, std::string* out);
    static int DecodeData(ZOT_SearchReport* report, const char* data, size_t length);
};
