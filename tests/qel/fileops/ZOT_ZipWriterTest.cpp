/*
 * Builds archives with ZOT_ZipWriter and lets independent readers judge them. The first test
 * writes one list of entries four times, deflated and stored, with default limits and with limits
 * of zero, then compares a listing by Python's zipfile and trees extracted by bsdtar with that
 * same list. The second gives the writer too few bytes, too many bytes and a read-only descriptor,
 * and checks which call reports the failure. Both keep the writer's order: BeginFile, zero or more
 * WriteData and EndFile for a file, AddDir and AddLink between files, Finish last.
 */
#include "libqel/fileops/ZOT_ZipWriter.h"

#include "common/RunTool.h"
#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace zip_writer_test {

using namespace fileop_tree;

// Lists an archive as Python's zipfile reads it after checking every CRC: one line per entry with the
// name's bytes in hex, the size, the Unix mode, whether it carries a ZIP64 field, and the content's
// SHA-256. "BAD <name>" when a CRC fails.
constexpr const char* kZipWriterLister = R"PY(
import hashlib, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
if bad is not None:
    print("BAD", bad)
for i in z.infolist():
    raw = i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
    zip64 = False
    extra = i.extra
    while len(extra) >= 4:
        tag, size = struct.unpack("<HH", extra[:4])
        zip64 = zip64 or tag == 1
        extra = extra[4 + size:]
    print(raw.hex(), i.file_size, oct(i.external_attr >> 16), int(zip64), hashlib.sha256(z.read(i)).hexdigest())
)PY";

// Gives the same form as raw.hex() in the lister: lower case, two digits a byte. The loop variable
// is unsigned because the shift is used as an index: 0xc3 gives 12 and 3, so "c3", while a
// negative char would index before the digits.
std::string Hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// sha256sum prints the 64 hex digits before the file name, so the first 64 characters are the
// digest. Each call overwrites the same input file in dir.
std::string Sha256Of(const std::string& data, const TempDir& dir) {
    WriteText(dir / "sha-input", data);
    int status = -1;
    std::string out = test_tool::RunTool({"sha256sum", dir / "sha-input"}, &status);
    return out.substr(0, 64);
}

// The standard fixes the sequence of std::mt19937 for a given seed, so the content is the same in
// every run. Bytes like these hardly deflate, so the entry stays about as large in the archive as
// its input.
std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// Serves both as the input to the writer and as the source of the line expected from the lister.
// The mode holds permission bits only; the file type comes from kind.
struct ZipItem {
    char kind; // 'f' file, 'd' folder, 'l' link
    std::string name;
    std::string data; // content, or the link's target
    uint32_t mode;
};

TEST(ZOT_ZipWriter, ArchivesReadBackByPythonWithAndWithoutZip64Records) {
    TempDir dir;
    // The extraction checks below pick items[3] and items[4] by position, so a new entry belongs
    // at the end. The last two names are valid UTF-8 and bytes that are not UTF-8; both must come
    // back byte for byte.
    const std::vector<ZipItem> items = {
        {'d', "top/", "", 0755},
        {'f', "top/empty.txt", "", 0644},
        {'f', "top/one.txt", "x", 0600},
        {'f', "top/text.txt", std::string(200000, 'a') + "tail", 0644},
        // Larger than the output buffer: its header is written back into the file, not the buffer.
        {'f', "top/random.bin", RandomBytes(3 * 1024 * 1024 + 17, 5), 0644},
        {'l', "top/link", "../elsewhere/target.txt", 0777},
        {'f', "top/\xc3\xa9t\xc3\xa9.txt", "accented name", 0644},
        {'f', "top/bad\xff\xfe.txt", "raw name", 0644},
    };
    // With every threshold at zero even an empty entry must carry a ZIP64 field, so those records
    // are tested without gigabytes of data.
    ZOT_ZipWriter::Limits forced;
    forced.entrySize = 0;
    forced.offset = 0;
    forced.entryCount = 0;
    struct Case {
        const char* label;
        uint32_t level;
        ZOT_ZipWriter::Limits limits;
        // The flag the lister must print for each entry of the archive, folders and links
        // included.
        int zip64;
    } cases[] = {
        {"deflated", 6, ZOT_ZipWriter::Limits{}, 0},
        {"stored", 0, ZOT_ZipWriter::Limits{}, 0},
        {"deflated, every ZIP64 record", 6, forced, 1},
        {"stored, every ZIP64 record", 0, forced, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string zip = dir / ("out" + std::to_string(n++) + ".zip");
        int fd = open(zip.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        {
            // The inner scope ends the writer's life before the descriptor is closed.
            ZOT_ZipWriter writer(fd, c.level, 49152, c.limits);
            for (const ZipItem& item : items) {
                if (item.kind == 'd') {
                    ASSERT_EQ(writer.AddDir(item.name, item.mode, 1700000000), 1) << c.label;
                } else if (item.kind == 'l') {
                    ASSERT_EQ(writer.AddLink(item.name, item.data, item.mode, 1700000000), 1) << c.label;
                } else {
                    // The full size is stated before any data. An empty file then skips the loop
                    // below and goes straight to EndFile.
                    ASSERT_EQ(writer.BeginFile(item.name, item.mode, 1700000000, item.data.size()), 1) << c.label;
                    // Fed in uneven pieces, as reads deliver them.
                    for (size_t at = 0; at < item.data.size();) {
                        // The offset varies the length: the 200004 bytes of top/text.txt go in as
                        // 65536, 65538, 65542 and 3388.
                        size_t piece = std::min<size_t>(item.data.size() - at, 65536 + at % 7);
                        ASSERT_EQ(writer.WriteData(item.data.data() + at, piece), 1);
                        at += piece;
                    }
                    uint32_t crc = 0;
                    ASSERT_EQ(writer.EndFile(&crc), 1) << c.label;
                }
            }
            ASSERT_EQ(writer.Finish(), 1) << c.label;
            EXPECT_EQ(writer.GetEntryCount(), items.size());
            EXPECT_EQ(writer.GetError(), 0);
        }
        close(fd);
        std::string expected;
        for (const ZipItem& item : items) {
            // These are the type bits of a Unix st_mode. For "top/" 040000 | 0755 prints as
            // 0o40755, the form Python's oct() gives.
            const uint32_t type = item.kind == 'd' ? 040000 : item.kind == 'l' ? 0120000 : 0100000;
            char mode[32];
            snprintf(mode, sizeof mode, "0o%o", type | item.mode);
            const int zip64 = c.zip64;
            // For a link, size and digest are those of its target text, which the archive stores
            // as the entry's content.
            expected += Hex(item.name) + " " + std::to_string(item.data.size()) + " " + mode + " " +
                        std::to_string(zip64) + " " + Sha256Of(item.data, dir) + "\n";
        }
        int status = -1;
        std::string listed = test_tool::RunTool({"/usr/bin/python3", "-c", kZipWriterLister, zip}, &status, true);
        EXPECT_EQ(status, 0) << c.label;
        EXPECT_EQ(listed, expected) << c.label;
        // libarchive reads it too, with the link as a link.
        std::string out = test_tool::RunTool({"bsdtar", "-tvf", zip}, &status);
        ASSERT_EQ(status, 0) << c.label << "\n" << out;
        EXPECT_NE(out.find("lrwxrwxrwx"), std::string::npos) << out;
        TempDir x;
        test_tool::RunTool({"bsdtar", "-xf", zip, "-C", x.Path()}, &status);
        ASSERT_EQ(status, 0) << c.label;
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
        EXPECT_TRUE(ReadText(x / "top/random.bin") == items[4].data) << c.label;
        EXPECT_EQ(ReadText(x / "top/bad\xff\xfe.txt"), "raw name") << c.label;
        // Read as a stream (through a pipe: no seeking), only the local headers tell the sizes.
        TempDir y;
        // The words after the script become $0, $1 and $2, so "sh" only fills $0. The status is
        // that of bsdtar, the last command of the pipe.
        test_tool::RunTool({"sh", "-c", "cat \"$2\" | bsdtar -xf - -C \"$1\"", "sh", y.Path(), zip}, &status);
        ASSERT_EQ(status, 0) << c.label;
        EXPECT_TRUE(ReadText(y / "top/random.bin") == items[4].data) << c.label;
        EXPECT_TRUE(ReadText(y / "top/text.txt") == items[3].data) << c.label;
    }
}

TEST(ZOT_ZipWriter, MisfedEntriesAndWriteFailuresAreRefused) {
    TempDir dir;
    int fd = open((dir / "a.zip").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        ZOT_ZipWriter writer(fd, 6, 0);
        ASSERT_EQ(writer.BeginFile("short.txt", 0644, 0, 10), 1);
        EXPECT_EQ(writer.WriteData("12345", 5), 1);
        EXPECT_EQ(writer.EndFile(nullptr), 0); // five bytes missing
        EXPECT_NE(writer.GetError(), 0);
        EXPECT_EQ(writer.Finish(), 0); // nothing more after a failure
    }
    {
        // Only return values matter here, so this writer can go on with the descriptor the failed
        // one used.
        ZOT_ZipWriter writer(fd, 6, 0);
        // Too much data is refused by WriteData at once, whereas the shortfall above can only be
        // known at EndFile.
        ASSERT_EQ(writer.BeginFile("long.txt", 0644, 0, 2), 1);
        EXPECT_EQ(writer.WriteData("123", 3), 0);
    }
    close(fd);
    // A descriptor that cannot be written: the first flush fails and says why.
    int readOnly = open((dir / "a.zip").c_str(), O_RDONLY | O_CLOEXEC);
    {
        ZOT_ZipWriter writer(readOnly, 6, 0);
        EXPECT_EQ(writer.AddDir("d/", 0755, 0), 1); // still buffered
        EXPECT_EQ(writer.Finish(), 0);
        // GetError keeps the errno of the failed write, so a success from AddDir alone does not
        // mean that anything reached the file.
        EXPECT_EQ(writer.GetError(), EBADF);
    }
    close(readOnly);
}

} // namespace zip_writer_test
