/*
 * Turns configuration trees into compressed, checksummed files and back, refusing on both sides a
 * tree that holds too many nodes for the size of its file. Writing has two routes: Write encodes
 * the tree and WriteEncoded compresses it in one go, while WriteRuns joins pieces that DeflateRun
 * compressed beforehand; both end in WriteFile, which checks the node budget, adds the checksum
 * and replaces the target. Read and VisitObjects share ReadBody, which goes from the cheapest
 * check to the dearest and hands the inflated bytes to a callback, the one place where the two
 * differ. No state is kept between calls.
 */
#include "libkor/base/ZOT_ConfigFile.h"

#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Eight characters with no terminating NUL, so sizeof(kMagic) is the count to copy and compare,
// and the file type follows at offset 8.
constexpr char kMagic[8] = {'T', 'R', 'V', 'C', 'F', 'G', '0', '1'};

// Gives back 0 so that a caller can store the code and leave in one return statement; a null error
// just drops the code.
int Fail(uint32_t* error, uint32_t code) {
    if (error) *error = code;
    return 0;
}

// Most a zlib stream can grow: deflate's best ratio is about 1032:1, plus the stream's own bytes.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;
// The first piece of output; InflateBody doubles from here until it reaches the claimed length.
constexpr size_t kInflateStep = 64u << 10;

// Inflates body into *raw, which must come out exactly rawLength bytes long. The length in the header is
// a claim: the output grows with what the stream really yields (never past the claim), so a small file
// that claims a large tree costs no more than what it holds.
bool InflateBody(const uint8_t* body, size_t bodyLength, uint32_t rawLength, std::vector<uint8_t>* raw) {
    // Refuses an impossible claim before any output is allocated: a body of 10 bytes may claim at
    // most 10 * 1032 + 64 = 10384. The ratio is 64-bit, so the product is too.
    if (rawLength > bodyLength * kMaxInflateRatio + kInflateSlack) return false;
    // Zeroed members make zlib use its own default allocator.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(body);
    stream.avail_in = static_cast<uInt>(bodyLength); // bodies are bounded far below 4 GiB
    int rc = Z_OK;
    size_t produced = 0;
    uint8_t extra = 0;
    try {
        while (rc == Z_OK) {
            // Grows only when the buffer is full and the claim is not yet met. A claim of 200000
            // goes through 65536, 131072 and 200000 bytes; a claim of 0 never allocates.
            if (produced == raw->size() && raw->size() < rawLength) {
                const size_t next = std::min<size_t>(rawLength, std::max(kInflateStep, raw->size() * 2));
                raw->reserve(next); // exactly: a doubling vector would take twice the claim
                raw->resize(next);
            }
            // Once the claim is filled, the stream may only end: one byte more is refused.
            const bool full = produced == rawLength;
            // Even with all the output produced, inflate must run on to read the end of the stream
            // and compare its Adler-32. The spare byte gives it somewhere to write, and a filled
            // spare byte shows that the stream is too long.
            stream.next_out = full ? &extra : raw->data() + produced;
            stream.avail_out = full ? 1u : static_cast<uInt>(raw->size() - produced);
            rc = inflate(&stream, Z_NO_FLUSH);
            if (full && stream.avail_out == 0) rc = Z_DATA_ERROR; // longer than claimed
            if (!full) produced = raw->size() - stream.avail_out;
            // A truncated body ends here: once the input is used up, the next call makes no
            // progress although there is room, and without this break the loop would spin.
            if (rc == Z_BUF_ERROR && stream.avail_out > 0) break; // input ended before the stream
            if (rc == Z_BUF_ERROR) rc = Z_OK;                     // output full: grow and go on
        }
    } catch (const std::bad_alloc&) {
        // Caught here rather than passed on, so that inflateEnd below still frees zlib's state.
        rc = Z_MEM_ERROR;
    }
    // Z_STREAM_END alone is not enough: the output could be shorter than claimed, or bytes could
    // follow the stream inside the body.
    const bool whole = rc == Z_STREAM_END && produced == rawLength && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

// The header of a zlib stream (RFC 1950) as deflate writes it at level: 32 KiB window, no dictionary.
void PutZlibHeader(uint8_t* out, int level) {
    // The two-bit level hint of the header. It tells how the data was compressed and does not
    // affect inflating.
    const uint32_t flags = level == Z_DEFAULT_COMPRESSION ? 2
                           : level < 2                    ? 0
                           : level < 6                    ? 1
                           : level == 6                   ? 2
                                                          : 3;
    uint32_t header = (0x78u << 8) | (flags << 6);
    // The two bytes read as a big-endian number must be a multiple of 31. For level 6, 0x7880 is
    // 30848, which leaves 3, so 28 is added and the header becomes 0x789C. The amount added fits
    // in the low five bits and leaves the flags above them alone.
    header += 31 - header % 31;
    out[0] = static_cast<uint8_t>(header >> 8);
    out[1] = static_cast<uint8_t>(header);
}

// An empty last block of fixed codes: what ends a stream of runs that each ended with a full flush.
constexpr uint8_t kLastBlock[] = {0x03, 0x00};

// Checks the file's node budget, adds the CRC-32 after its first bytes (header and body) and writes it.
int WriteFile(std::vector<uint8_t>& file, uint64_t nodes, const char* path, uint32_t* error,
              const ZOT_CodecLimits& limits) {
    // This check can come only after compression, since the budget depends on the finished size.
    // file.size() already includes header and trailer, so it is the same number ReadBody later
    // gets from fstat.
    if (nodes > ZOT_ConfigFile::GetNodeBudget(file.size(), limits)) {
        ZOT_REPORT(5,
                   "ZOT_ConfigFile::Write: Tree too large - %s (%" PRIu64 " nodes in %zu bytes, over %" PRIu64
                   ")",
                   path, nodes, file.size(), ZOT_ConfigFile::GetNodeBudget(file.size(), limits));
        return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
    }
    // The caller has sized file with the last four bytes left for the checksum, so nothing moves
    // here.
    const size_t checked = file.size() - ZOT_ConfigFile::TRAILER_SIZE;
    ZOT_PutU32(file.data() + checked, ZOT_Crc32(0, file.data(), checked));

    ZOT_ReplaceFile out;
    if (!out.Open(path)) {
        // Taken at once, as the logging call may change errno.
        const int code = errno;
        // A target that is no file to write (a folder, a socket) is refused here.
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Cannot write %s (%s)", path, strerror(code));
        return Fail(error, static_cast<uint32_t>(code));
    }
    // Commit runs only when every byte was written; it gives its own error code, 0 for success,
    // while a failed write leaves its reason in errno.
    const uint32_t code =
        ZOT_WriteAll(out.GetFd(), file.data(), file.size()) ? out.Commit() : static_cast<uint32_t>(errno);
    if (code != 0) {
        out.Discard();
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Cannot write %s (%s)", path, ZOT_GetErrorText(code).c_str());
        return Fail(error, code);
    }
    if (error) *error = 0;
    return 1;
}

// Counts obj itself and all below it: a root with two text fields and an object holding one more
// gives 1 + 1 + 1 + 2 = 5. It recurses once per level of nesting, and Write calls it only after
// Encode has accepted the tree's depth.
uint64_t CountNodes(const ZOT_ConfigObj& obj) {
    uint64_t nodes = 1;
    for (const ZOT_Field* field = obj.GetHead(); field; field = field->GetNext())
        nodes += field->IsConfigObj() ? CountNodes(*static_cast<const ZOT_ConfigObj*>(field)) : 1;
    return nodes;
}

} // namespace

// With the default limits a file of 1000 bytes may hold 65536 + 16000 = 81536 nodes, and from
// 245904 bytes on maxNodes is the tighter bound.
uint64_t ZOT_ConfigFile::GetNodeBudget(uint64_t fileBytes, const ZOT_CodecLimits& limits) {
    return std::min(limits.maxNodes, FREE_NODES + fileBytes * NODES_PER_FILE_BYTE);
}

int ZOT_ConfigFile::Write(const ZOT_ConfigObj& root, const char* path, uint32_t fileType, int level,
                          uint32_t* error, const ZOT_CodecLimits& limits) {
    // Levels run from -1 (zlib's default) to 9. Checked here as well as in WriteEncoded, so that a
    // bad argument does not cost a whole encoding.
    if (!path || !*path || level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
        return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);

    std::vector<uint8_t> raw;
    if (!ZOT_ConfigCodec::Encode(root, raw, limits)) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Tree too large - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
    }
    return WriteEncoded(raw, CountNodes(root), path, fileType, level, error, limits);
}

// nodes is the caller's own count and is not compared with raw; both node checks rest on it, so a
// count too low could produce a file that Read refuses.
int ZOT_ConfigFile::WriteEncoded(const std::vector<uint8_t>& raw, uint64_t nodes, const char* path,
                                 uint32_t fileType, int level, uint32_t* error, const ZOT_CodecLimits& limits) {
    if (!path || !*path || level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
        return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);
    // Tested before compressing, to spare the work; the bound that depends on the file's size
    // follows in WriteFile.
    if (raw.size() > limits.maxBytes || nodes > limits.maxNodes) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Tree too large - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
    }
    // Goes into compress2 as the room available, the worst case for this input, and comes back as
    // the length really used.
    uLongf bodyLength = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> file(HEADER_SIZE + bodyLength + TRAILER_SIZE);
    memcpy(file.data(), kMagic, sizeof(kMagic));
    ZOT_PutU32(file.data() + 8, fileType);
    // The flags word. ReadBody refuses a file where it is not zero.
    ZOT_PutU32(file.data() + 12, 0);
    ZOT_PutU32(file.data() + 16, static_cast<uint32_t>(raw.size()));
    if (compress2(file.data() + HEADER_SIZE, &bodyLength, raw.data(), static_cast<uLong>(raw.size()),
                  level) != Z_OK) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Cannot compress - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_DATA);
    }
    // Cuts off the unused room so that the trailer directly follows the body. WriteFile overwrites
    // whatever these last four bytes hold.
    file.resize(HEADER_SIZE + bodyLength + TRAILER_SIZE);
    return WriteFile(file, nodes, path, error, limits);
}

// *run is assigned only after everything has succeeded, so a failure leaves the earlier run
// intact.
int ZOT_ConfigFile::DeflateRun(const uint8_t* data, size_t length, int level, Run* run) {
    // Null data is accepted for an empty run. The length is capped because zlib's avail_in is a
    // 32-bit count.
    if (!run || (!data && length) || length > UINT32_MAX || level < Z_DEFAULT_COMPRESSION ||
        level > Z_BEST_COMPRESSION)
        return 0;
    z_stream stream{};
    // Negative window bits give raw deflate, without zlib header or checksum, as WriteRuns
    // supplies one of each for the whole stream. The window size must agree with the 32 KiB that
    // PutZlibHeader announces.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ZOT_REPORT(5, "ZOT_ConfigFile::DeflateRun: Cannot compress");
        return 0;
    }
    std::vector<uint8_t> out;
    int rc = Z_OK;
    try {
        // The bound is for a finished stream; the flush's empty stored block takes a few bytes more.
        out.resize(deflateBound(&stream, static_cast<uLong>(length)) + 16);
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(length);
        size_t produced = 0;
        for (;;) {
            stream.next_out = out.data() + produced;
            stream.avail_out = static_cast<uInt>(out.size() - produced);
            // The flush pads to a byte boundary and marks no block as the last, so that another
            // run or kLastBlock can follow. Z_FINISH would end the stream after this run.
            rc = deflate(&stream, Z_FULL_FLUSH);
            produced = out.size() - stream.avail_out;
            // A completely filled buffer may mean that output is still waiting, so the same flush
            // is repeated with more room until some is left over.
            if (rc != Z_OK || stream.avail_out > 0) break; // flushed whole once room is left over
            out.resize(out.size() * 2);
        }
        // Kept from save to save: the room the compression took (about the input's size) is given back.
        if (rc == Z_OK)
            out = std::vector<uint8_t>(out.begin(), out.begin() + static_cast<ptrdiff_t>(produced));
    } catch (const std::bad_alloc&) {
        rc = Z_MEM_ERROR;
    }
    const bool whole = rc == Z_OK && stream.avail_in == 0;
    // zlib may report an error for a stream that was flushed but never finished; that is the
    // normal case here, so the result is ignored.
    deflateEnd(&stream);
    if (!whole) {
        ZOT_REPORT(5, "ZOT_ConfigFile::DeflateRun: Cannot compress (%d)", rc);
        return 0;
    }
    run->deflated = std::move(out);
    // Raw deflate stores no checksum, so it is taken from the input. The inner call yields the
    // starting value 1.
    run->adler = static_cast<uint32_t>(adler32_z(adler32_z(0, nullptr, 0), data, length));
    run->length = length;
    return 1;
}

// The runs must come in the tree's order and together form one whole encoding; their bytes are
// joined without being decoded or compressed again. level only chooses the hint in the zlib
// header.
int ZOT_ConfigFile::WriteRuns(const std::vector<const Run*>& runs, uint64_t nodes, const char* path,
                              uint32_t fileType, int level, uint32_t* error, const ZOT_CodecLimits& limits) {
    if (!path || !*path || level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
        return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);
    uint64_t raw = 0, deflated = 0;
    // The Adler-32 of no bytes, which is 1, from which the runs' values are combined.
    uLong adler = adler32_z(0, nullptr, 0);
    for (const Run* run : runs) {
        if (!run) return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);
        raw += run->length;
        deflated += run->deflated.size();
        // Gives the checksum of the joined bytes from those of the parts. It needs the second
        // part's uncompressed length and depends on the order of the runs.
        adler = adler32_combine64(adler, run->adler, static_cast<z_off64_t>(run->length));
    }
    // The header keeps the raw length in 32 bits, so that bound holds even when the caller raises
    // maxBytes beyond it.
    if (raw > limits.maxBytes || raw > UINT32_MAX || nodes > limits.maxNodes) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Tree too large - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
    }
    std::vector<uint8_t> file;
    try {
        // The exact size: 2 bytes of zlib header, the runs, the closing block and 4 bytes of
        // Adler-32 between the file's own header and trailer. No resize follows, unlike in
        // WriteEncoded.
        file.resize(HEADER_SIZE + 2 + deflated + sizeof(kLastBlock) + 4 + TRAILER_SIZE);
    } catch (const std::bad_alloc&) {
        return Fail(error, ENOMEM);
    }
    memcpy(file.data(), kMagic, sizeof(kMagic));
    ZOT_PutU32(file.data() + 8, fileType);
    ZOT_PutU32(file.data() + 12, 0);
    ZOT_PutU32(file.data() + 16, static_cast<uint32_t>(raw));
    uint8_t* at = file.data() + HEADER_SIZE;
    PutZlibHeader(at, level);
    at += 2;
    for (const Run* run : runs) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!run->deflated.empty()) memcpy(at, run->deflated.data(), run->deflated.size());
        at += run->deflated.size();
    }
    // No run contains a last block, so without this one inflate would never report the end of the
    // stream.
    memcpy(at, kLastBlock, sizeof(kLastBlock));
    at += sizeof(kLastBlock);
    // The stream's Adler-32 is big-endian.
    for (int shift = 24; shift >= 0; shift -= 8)
        *at++ = static_cast<uint8_t>(adler >> shift);
    return WriteFile(file, nodes, path, error, limits);
}

namespace {

// Reads, checks and inflates the file at path and hands its codec bytes to decode (with the limits that
// bind them), as Read does for a whole tree.
using DecodeBody = std::function<int(const uint8_t*, size_t, const ZOT_CodecLimits&, ZOT_CodecRefusal*)>;
// decode is called at most once, after the checksum has matched and the body has inflated to
// exactly its claimed length. *fileType is written only on full success; the type is handed over,
// not compared with anything.
int ReadBody(const char* path, uint32_t* error, uint32_t* fileType, const ZOT_CodecLimits& limits,
             const DecodeBody& decode) {
    constexpr uint64_t HEADER_SIZE = ZOT_ConfigFile::HEADER_SIZE;
    constexpr uint64_t TRAILER_SIZE = ZOT_ConfigFile::TRAILER_SIZE;
    if (!path || !*path) return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, static_cast<uint32_t>(errno));
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // Saved before close, which may change errno.
        const int code = errno;
        close(fd);
        return Fail(error, static_cast<uint32_t>(code));
    }
    // Only a regular file has a size that can be relied on below; a device or a pipe is reported
    // as EISDIR just as a folder is.
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return Fail(error, EISDIR);
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // The most that compress2 could make of maxBytes, plus header and trailer. A larger file is
    // refused before a buffer of its size is allocated.
    const uint64_t maxSize = HEADER_SIZE + TRAILER_SIZE + compressBound(static_cast<uLong>(limits.maxBytes));
    if (size < HEADER_SIZE + TRAILER_SIZE || size > maxSize) {
        close(fd);
        ZOT_REPORT(5, "ZOT_ConfigFile::Read: Not a configuration file - %s", path);
        return Fail(error, size > maxSize ? ZOT_CFGFILE_ERR_TOO_LARGE : ZOT_CFGFILE_ERR_FORMAT);
    }
    std::vector<uint8_t> file(size);
    size_t got = 0;
    int readCode = 0; // the read error, taken when it happens (close and later calls may change errno)
    while (got < size) {
        const ssize_t n = read(fd, file.data() + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            readCode = errno;
            break;
        }
        if (n == 0) break; // shorter than it was a moment ago
        got += static_cast<size_t>(n);
    }
    close(fd);
    // readCode is still 0 when the file merely ended early, and that is reported as a format
    // error.
    if (got != size) return Fail(error, readCode ? static_cast<uint32_t>(readCode) : ZOT_CFGFILE_ERR_FORMAT);

    // Comes before the checksum so that a foreign file is called no configuration file rather than
    // a damaged one.
    if (memcmp(file.data(), kMagic, sizeof(kMagic)) != 0 || ZOT_GetU32(file.data() + 12) != 0) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Read: Not a configuration file - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_FORMAT);
    }
    const size_t bodyLength = size - HEADER_SIZE - TRAILER_SIZE;
    if (ZOT_Crc32(0, file.data(), HEADER_SIZE + bodyLength) !=
        ZOT_GetU32(file.data() + HEADER_SIZE + bodyLength)) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Read: Damaged file (checksum) - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_CRC);
    }
    const uint32_t rawLength = ZOT_GetU32(file.data() + 16);
    // Checked before inflating, since this number bounds how far the output buffer may grow.
    if (rawLength > limits.maxBytes) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Read: Tree too large - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
    }
    std::vector<uint8_t> raw;
    if (!InflateBody(file.data() + HEADER_SIZE, bodyLength, rawLength, &raw)) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Read: Damaged file (content) - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_DATA);
    }
    // The nodes are paid for by the file's own bytes as well as by the inflated ones.
    ZOT_CodecLimits fileLimits = limits;
    // Lowers maxNodes to what the file's size allows, so that the decoder itself enforces the rule
    // WriteFile applied when writing.
    fileLimits.maxNodes = ZOT_ConfigFile::GetNodeBudget(size, limits);
    ZOT_CodecRefusal refusal = ZOT_CODEC_OK;
    if (!decode(raw.data(), raw.size(), fileLimits, &refusal)) {
        // Trees beyond a limit are told apart from damage, so that the user is not told that an
        // intact file is broken. Refusals other than these two count as damaged content.
        if (refusal == ZOT_CODEC_TOO_MANY_NODES) {
            ZOT_REPORT(5,
                       "ZOT_ConfigFile::Read: Tree too large - %s (more than %" PRIu64
                       " nodes for a file of %" PRIu64 " bytes)",
                       path, ZOT_ConfigCodec::GetNodeBudget(raw.size(), fileLimits), size);
            return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
        }
        if (refusal == ZOT_CODEC_TOO_DEEP) {
            ZOT_REPORT(5, "ZOT_ConfigFile::Read: Tree too large - %s (nested deeper than %" PRIu32 ")", path,
                       limits.maxDepth);
            return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
        }
        ZOT_REPORT(5, "ZOT_ConfigFile::Read: Damaged file (content) - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_DATA);
    }
    if (fileType) *fileType = ZOT_GetU32(file.data() + 8);
    if (error) *error = 0;
    return 1;
}

} // namespace

// Decodes into a local root and moves it to *out only at the end, which replaces any tree *out
// held before.
int ZOT_ConfigFile::Read(const char* path, std::unique_ptr<ZOT_ConfigObj>* out, uint32_t* error,
                         uint32_t* fileType, const ZOT_CodecLimits& limits) {
    if (!out) return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);
    std::unique_ptr<ZOT_ConfigObj> root;
    if (!ReadBody(
            path, error, fileType, limits,
            [&](const uint8_t* data, size_t length, const ZOT_CodecLimits& bound, ZOT_CodecRefusal* refusal) {
                // With consumed null, bytes left over after the tree make the decoder refuse the
                // file.
                return ZOT_ConfigCodec::Decode(data, length, &root, nullptr, bound, refusal);
            }))
        return 0;
    *out = std::move(root);
    return 1;
}

// visit runs inside ReadBody, before *fileType and *error are set, so a visitor must not read
// them. The lambda's references stay valid because ReadBody uses it only during this call.
int ZOT_ConfigFile::VisitObjects(const char* path, std::string_view name,
                                 const std::function<bool(const ZOT_ConfigObj&)>& visit, uint32_t* error,
                                 uint32_t* fileType, const ZOT_CodecLimits& limits) {
    return ReadBody(
        path, error, fileType, limits,
        [&](const uint8_t* data, size_t length, const ZOT_CodecLimits& bound, ZOT_CodecRefusal* refusal) {
            return ZOT_ConfigCodec::VisitObjects(data, length, name, visit, bound, refusal);
        });
}

// The file codes start at 10001, apart from the errno values, which take the default branch.
std::string ZOT_ConfigFile::GetErrorText(uint32_t error) {
    switch (error) {
    case ZOT_CFGFILE_ERR_ARGUMENT:
        return "no file name";
    case ZOT_CFGFILE_ERR_FORMAT:
        return "not a configuration file";
    case ZOT_CFGFILE_ERR_CRC:
    case ZOT_CFGFILE_ERR_DATA:
        return "the file is damaged";
    case ZOT_CFGFILE_ERR_TOO_LARGE:
        return "the file is too large";
    default:
        return ZOT_GetErrorText(error);
    }
}

int ZOT_ConfigFile::KeepBadFile(const char* path, std::string* keptAs) {
    if (!path || !*path) return 0;
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // The stamp takes 15 characters and a NUL, well within the buffer, and is in local time.
    strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    const std::string base = std::string(path) + ".bad-" + stamp;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The first try has no suffix, the later ones -1 to -999.
        const std::string name = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        // RENAME_NOREPLACE makes the test for a free name and the rename one step; testing first
        // could overwrite a file that appeared in between. The new name is in the same folder, so
        // no data is copied.
        if (renameat2(AT_FDCWD, path, AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            if (keptAs) *keptAs = name;
            ZOT_REPORT(4, "ZOT_ConfigFile::KeepBadFile: %s kept as %s", path, name.c_str());
            return 1;
        }
        // Only a taken name is worth another try; other errors end the search at once.
        if (errno == EEXIST) continue;
        ZOT_REPORT(5, "ZOT_ConfigFile::KeepBadFile: Cannot rename %s (%s)", path, strerror(errno));
        return 0;
    }
    ZOT_REPORT(5, "ZOT_ConfigFile::KeepBadFile: No free name for %s", path);
    return 0;
}
