// The report index journal: checked batches appended and synced, read back up to a torn tail.
#include "libtrov/reports/ZOT_ReportIndexJournal.h"

#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The magics are char arrays without a terminator, so sizeof is the exact number of bytes in the
// file.
constexpr char FILE_MAGIC[8] = {'T', 'R', 'V', 'I', 'D', 'X', 'J', '1'};
constexpr char BATCH_MAGIC[4] = {'T', 'R', 'V', 'J'};
// 4 bytes magic, 4 bytes payload length, 4 bytes CRC.
constexpr size_t BATCH_HEADER = 12;

// A journal holds whole index records: allow as much as an index file.
ZOT_CodecLimits BatchLimits() {
    // Append and Read use the same limits, so a batch that could be written can also be decoded.
    // The limit of 1 GiB also keeps the payload length within its u32 field.
    ZOT_CodecLimits limits;
    limits.maxNodes = 64ull << 20;
    limits.maxBytes = 1ull << 30;
    return limits;
}

} // namespace

int ZOT_ReportIndexJournal::Append(const char* path, const ZOT_ConfigObj& batch, uint64_t* size,
                                   int* undone) {
    // Preset to 1 because the returns before the file is written to leave its content as it was.
    if (undone) *undone = 1;
    // The header's room is reserved first and the payload is encoded behind it, so one write
    // carries the whole entry. A batch that exceeds the limits fails here, before the file is
    // opened.
    std::vector<uint8_t> bytes(BATCH_HEADER);
    if (!ZOT_ConfigCodec::Encode(batch, bytes, BatchLimits())) {
        errno = EOVERFLOW;
        return 0;
    }
    const uint32_t length = static_cast<uint32_t>(bytes.size() - BATCH_HEADER);
    memcpy(bytes.data(), BATCH_MAGIC, 4);
    ZOT_PutU32(bytes.data() + 4, length);
    // The CRC covers the payload alone; the magic and the length are checked by Read on their own.
    ZOT_PutU32(bytes.data() + 8, ZOT_Crc32(0, bytes.data() + BATCH_HEADER, length));

    // The FailureAt calls let a failure be injected at a named step; a nonzero result is used as
    // the errno.
    if (const int failure = ZOT_ReportStoreFault::FailureAt("journal.append")) {
        errno = failure;
        return 0;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return 0;
    struct stat st {};
    int ok = fstat(fd, &st) == 0;
    const off_t before = ok ? st.st_size : 0;
    // A journal too short to hold its magic is new (or was cut during its creation): start it over.
    const bool fresh = ok && before < static_cast<off_t>(sizeof(FILE_MAGIC));
    // The descriptor was just opened, so its offset is 0 and the magic lands at the start of the
    // file.
    if (fresh)
        ok = ftruncate(fd, 0) == 0 && ZOT_WriteAll(fd, FILE_MAGIC, sizeof(FILE_MAGIC));
    else if (ok)
        ok = lseek(fd, before, SEEK_SET) == before;
    ok = ok && ZOT_WriteAll(fd, bytes.data(), bytes.size());
    if (const int failure = ok ? ZOT_ReportStoreFault::FailureAt("journal.sync") : 0) {
        errno = failure;
        ok = 0;
    }
    // Append may report success only after this; until then a crash can lose the entry.
    ok = ok && fdatasync(fd) == 0;
    // A new journal's name lasts only once its folder is synced.
    if (ok && fresh) {
        char folder[4096];
        const uint32_t code = ZOT_GetDirName(path, folder, sizeof(folder)) ? ZOT_SyncFolder(folder) : ENAMETOOLONG;
        if (code) {
            errno = static_cast<int>(code);
            ok = 0;
        }
    }
    // The cut, its sync and close can all change errno, so the cause of the failure is kept first.
    const int saved = errno;
    off_t after = before;
    if (!ok) {
        // A cut that does not last leaves the entry for the next start to read.
        const int cut = !ZOT_ReportStoreFault::FailureAt("journal.take-back") && ftruncate(fd, before) == 0 &&
                        fdatasync(fd) == 0;
        if (undone) *undone = cut;
    } else {
        // The write position is the new end: a journal of 100 bytes and a payload of 50 give 100 +
        // 12 + 50 = 162.
        after = lseek(fd, 0, SEEK_CUR);
    }
    close(fd);
    if (!ok) {
        errno = saved;
        return 0;
    }
    if (size) *size = static_cast<uint64_t>(after);
    return 1;
}

int ZOT_ReportIndexJournal::Read(const char* path, const std::function<int(const ZOT_ConfigObj&)>& apply,
                                 uint64_t* size) {
    if (size) *size = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A missing journal means that nothing was appended yet; any other open error must not pass
    // for an empty one.
    if (fd < 0) return errno == ENOENT ? READ_OK : READ_DAMAGED;
    std::vector<uint8_t> data;
    struct stat st {};
    int ok = fstat(fd, &st) == 0;
    if (ok) {
        data.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < data.size()) {
            const ssize_t n = read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // An end of file before the size that fstat gave means the file shrank while it was
            // read, and counts as damage.
            if (n <= 0)
                ok = 0;
            else
                done += static_cast<size_t>(n);
        }
    }
    close(fd);
    if (!ok) return READ_DAMAGED;
    if (size) *size = data.size();
    if (data.size() < sizeof(FILE_MAGIC)) {
        if (size) *size = 0;
        // An empty file is fine; 1 to 7 bytes are a magic cut short, to be cut back to 0.
        return data.empty() ? READ_OK : READ_TORN;
    }
    if (memcmp(data.data(), FILE_MAGIC, sizeof(FILE_MAGIC)) != 0) return READ_DAMAGED;
    size_t pos = sizeof(FILE_MAGIC);
    // Reads pos by reference, so *size is the start of the entry at which reading stopped.
    auto torn = [&] {
        if (size) *size = pos; // the whole batches end here
        return READ_TORN;
    };
    while (pos < data.size()) {
        const size_t left = data.size() - pos;
        if (left < BATCH_HEADER) return torn();
        const uint8_t* entry = data.data() + pos;
        const uint32_t length = ZOT_GetU32(entry + 4);
        if (memcmp(entry, BATCH_MAGIC, 4) != 0) return READ_DAMAGED;
        // Compared by subtraction, so a huge length cannot overflow. With 50 bytes left and a
        // length of 40, only 38 can be payload, so the entry is torn.
        if (length > left - BATCH_HEADER) return torn();
        // A bad CRC in the last entry may come from an interrupted write; with more data behind
        // it, it is damage.
        const bool last = BATCH_HEADER + length == left;
        if (ZOT_Crc32(0, entry + BATCH_HEADER, length) != ZOT_GetU32(entry + 8)) {
            if (last) return torn();
            return READ_DAMAGED;
        }
        std::unique_ptr<ZOT_ConfigObj> batch;
        // Batches are applied as they are read, so those before a damaged one have already reached
        // apply when READ_DAMAGED is returned.
        if (!ZOT_ConfigCodec::Decode(entry + BATCH_HEADER, length, &batch, nullptr, BatchLimits()) ||
            !apply(*batch))
            return READ_DAMAGED;
        pos += BATCH_HEADER + length;
    }
    return READ_OK;
}
