#include "libkor/base/ZOT_ConfigFile.h"

#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr char kMagic[8] = {'T', 'R', 'V', 'C', 'F', 'G', '0', '1'};

int Fail(uint32_t* error, uint32_t code) {
    if (error) *error = code;
    return 0;
}

} // namespace

int ZOT_ConfigFile::Write(const ZOT_ConfigObj& root, const char* path, uint32_t fileType, int level,
                          uint32_t* error) {
    if (!path || !*path || level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
        return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);

    std::vector<uint8_t> raw;
    if (!ZOT_ConfigCodec::Encode(root, raw)) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Tree too large - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
    }
    uLongf bodyLength = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> file(HEADER_SIZE + bodyLength + TRAILER_SIZE);
    memcpy(file.data(), kMagic, sizeof(kMagic));
    ZOT_PutU32(file.data() + 8, fileType);
    ZOT_PutU32(file.data() + 12, 0);
    ZOT_PutU32(file.data() + 16, static_cast<uint32_t>(raw.size()));
    if (compress2(file.data() + HEADER_SIZE, &bodyLength, raw.data(), static_cast<uLong>(raw.size()),
                  level) != Z_OK) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Cannot compress - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_DATA);
    }
    file.resize(HEADER_SIZE + bodyLength + TRAILER_SIZE);
    ZOT_PutU32(file.data() + HEADER_SIZE + bodyLength, ZOT_Crc32(0, file.data(), HEADER_SIZE + bodyLength));

    ZOT_ReplaceFile out;
    if (!out.Open(path)) {
        const int code = errno;
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Cannot create a temporary file for %s (%s)", path,
                   strerror(code));
        return Fail(error, static_cast<uint32_t>(code));
    }
    const uint32_t code =
        ZOT_WriteAll(out.GetFd(), file.data(), file.size()) ? out.Commit() : static_cast<uint32_t>(errno);
    if (code != 0) {
        out.Discard();
        ZOT_REPORT(5, "ZOT_ConfigFile::Write: Cannot write %s (%s)", path, strerror(static_cast<int>(code)));
        return Fail(error, code);
    }
    if (error) *error = 0;
    return 1;
}

int ZOT_ConfigFile::Read(const char* path, std::unique_ptr<ZOT_ConfigObj>* out, uint32_t* error,
                         uint32_t* fileType, const ZOT_CodecLimits& limits) {
    if (!path || !*path || !out) return Fail(error, ZOT_CFGFILE_ERR_ARGUMENT);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, static_cast<uint32_t>(errno));
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int code = errno;
        close(fd);
        return Fail(error, static_cast<uint32_t>(code));
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return Fail(error, EISDIR);
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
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
    if (got != size) return Fail(error, readCode ? static_cast<uint32_t>(readCode) : ZOT_CFGFILE_ERR_FORMAT);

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
    if (rawLength > limits.maxBytes) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Read: Tree too large - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_TOO_LARGE);
    }
    std::vector<uint8_t> raw(rawLength);
    uLongf inflated = rawLength;
    std::unique_ptr<ZOT_ConfigObj> root;
    if (uncompress(raw.data(), &inflated, file.data() + HEADER_SIZE, static_cast<uLong>(bodyLength)) !=
            Z_OK ||
        inflated != rawLength || !ZOT_ConfigCodec::Decode(raw.data(), raw.size(), &root, nullptr, limits)) {
        ZOT_REPORT(5, "ZOT_ConfigFile::Read: Damaged file (content) - %s", path);
        return Fail(error, ZOT_CFGFILE_ERR_DATA);
    }
    if (fileType) *fileType = ZOT_GetU32(file.data() + 8);
    *out = std::move(root);
    if (error) *error = 0;
    return 1;
}

int ZOT_ConfigFile::KeepBadFile(const char* path, std::string* keptAs) {
    if (!path || !*path) return 0;
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    const std::string base = std::string(path) + ".bad-" + stamp;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameat2(AT_FDCWD, path, AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            if (keptAs) *keptAs = name;
            ZOT_REPORT(4, "ZOT_ConfigFile::KeepBadFile: %s kept as %s", path, name.c_str());
            return 1;
        }
        if (errno == EEXIST) continue;
        ZOT_REPORT(5, "ZOT_ConfigFile::KeepBadFile: Cannot rename %s (%s)", path, strerror(errno));
        return 0;
    }
    ZOT_REPORT(5, "ZOT_ConfigFile::KeepBadFile: No free name for %s", path);
    return 0;
}
