/*
 * Exercises the file class through whole cycles of opening, moving, reading, writing and closing.
 * The central rule is the logical position: reads go through an internal buffer, yet GetPos, Seek
 * and Write must act as if each byte were taken straight from the file. Other tests cover line
 * endings, offsets past 32 bits, an object with no open file, and the errors of the open flags.
 * Content is compared by reading the file back separately after Close.
 */
#include "libkor/files/ZOT_File.h"
#include "common/FileBytes.h"
#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/system/ZOT_System.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The file already exists, empty, when the path is returned, so tests can open it without a create
// flag.
std::string NewPath(const char* suffix = ".txt") {
    char path[4096];
    uint32_t error = 0;
    EXPECT_EQ(ZOT_CreateTempFile("file-", suffix, path, sizeof(path), &error), 1) << error;
    return path;
}

using test_files::ReadAll;

} // namespace

TEST(ZOT_File, WriteStringEndsLinesWithCrLf) {
    std::string path = NewPath();
    ZOT_File file;
    uint32_t error = 0;
    ASSERT_EQ(file.Open(path.c_str(), ZOT_FILE_MODE_WRITE_NEW, &error), 1) << error;
    EXPECT_EQ(file.GetOpenMode(), 1556u);
    ASSERT_EQ(file.AddHeaderUtf8(&error), 1);
    EXPECT_EQ(file.WriteString("Name,Size"), 1);
    EXPECT_EQ(file.WriteString(""), 1);
    EXPECT_EQ(file.WriteStringEx("%s,%u", "caf\xC3\xA9", 42u), 1);
    std::string longLine(5000, 'x'); // longer than the formatting buffer
    EXPECT_EQ(file.WriteStringEx("%s!", longLine.c_str()), 1);
    EXPECT_EQ(file.GetPos(), 3u + 11 + 2 + 10 + 5003);
    ASSERT_EQ(file.Close(&error), 1);
    EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBFName,Size\r\n\r\ncaf\xC3\xA9,42\r\n" + longLine + "!\r\n");
}

TEST(ZOT_File, ReadStringTakesLfAndCrLfLinesAndLongLinesInPieces) {
    std::string path = NewPath();
    std::string longLine(70000, 'y'); // spans more than one internal buffer
    {
        // The inner scope closes the stream, which flushes the data before the file is opened for
        // reading. Binary mode keeps the mixed line endings as written.
        std::ofstream out(path, std::ios::binary);
        out << "one\r\ntwo\n\r\n" << longLine << "\r\nlast";
    }
    ZOT_File file;
    uint32_t error = 0;
    ASSERT_EQ(file.Open(path.c_str(), ZOT_FILE_MODE_READ, &error), 1);
    char line[100000];
    std::string lines[5];
    for (std::string& l : lines) {
        ASSERT_EQ(file.ReadString(line, sizeof(line), &error), 1);
        l = line;
    }
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], longLine);
    EXPECT_EQ(lines[4], "last");
    // A return of 0 with error 0 means the end of the file; only a nonzero error marks a failed
    // read. The last line was still delivered although no line ending follows it.
    EXPECT_EQ(file.ReadString(line, sizeof(line), &error), 0);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(file.IsEof(), 1);

    ASSERT_EQ(file.Seek(uint64_t{0}, &error), 1);
    char small[3];
    std::string pieces;
    while (file.ReadString(small, sizeof(small), &error)) {
        pieces += small;
        pieces += '|';
        // Without this stop the long line would add 35000 pieces of two characters.
        if (pieces.size() > 20) break;
    }
    // Three bytes hold two characters and the terminator. "one" arrives as "on" and "e", "two" as
    // "tw" and "o", the empty line as a single empty piece, and then the long line begins. The
    // rest of a cut line comes with the next call and is not lost.
    EXPECT_EQ(pieces.substr(0, 13), "on|e|tw|o||yy");
}

TEST(ZOT_File, SeekAndSizePastFourGiBOnASparseFile) {
    std::string path = NewPath(".bin");
    struct statvfs fs {};
    ASSERT_EQ(statvfs(path.c_str(), &fs), 0);
    ZOT_File file;
    uint32_t error = 0;
    ASSERT_EQ(file.Open(path.c_str(), ZOT_FILE_READ | ZOT_FILE_WRITE, &error), 1);
    const uint64_t far = (4ULL << 30) + 5; // 4 GiB + 5: high half 1, low half 5
    // Setting the size is the first step that needs a large file, so a refusal here skips the test
    // and does not fail it.
    if (!file.SetFileSize(far + 1, &error))
        GTEST_SKIP() << "the temporary file system refuses sparse files past 4 GiB (ERR:" << error << ")";
    uint64_t size = 0;
    ASSERT_EQ(file.GetFileSize(&size, &error), 1);
    EXPECT_EQ(size, far + 1);
    ASSERT_EQ(file.Seek(far, &error), 1);
    EXPECT_EQ(file.GetPos(), far);
    EXPECT_EQ(file.GetPosHigh(), 1u);
    uint32_t high = 0, low = 0;
    ASSERT_EQ(file.GetCurrentPos(&high, &low), 1);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 5u);
    uint32_t done = 0;
    // The file ends at far + 1, so the first byte overwrites its last one and the second extends
    // it to far + 2.
    ASSERT_EQ(file.Write("Z!", 2, &done, &error), 1);
    ASSERT_EQ(file.GetFileSize(&size, &error), 1);
    EXPECT_EQ(size, far + 2);
    // Back to the real position 4 GiB - 1, which must not read as a failure.
    ASSERT_EQ(file.Seek(uint32_t{0}, 0xFFFFFFFFu, &error), 1);
    // The high half 0 and low half 0xFFFFFFFF make 4294967295. An all-ones low half is a valid
    // position, so the failure value has to differ from it in 64 bits.
    EXPECT_EQ(file.GetPos(), 0xFFFFFFFFull);
    EXPECT_NE(file.GetPos(), ZOT_FILE_INVALID_POS);
    EXPECT_EQ(file.GetPosHigh(), 0u);
    char bytes[8] = {};
    ASSERT_EQ(file.Read(bytes, 8, &done, &error), 1);
    EXPECT_EQ(done, 8u);
    // Reading 8 bytes from 4294967295 ends at 4294967303, which is far + 2. The first six lie in
    // the hole and read as zeros; "Z!" sits at far, six bytes in.
    EXPECT_EQ(std::string(bytes + 6, 2), "Z!");
    EXPECT_EQ(std::string(bytes, 6), std::string(6, '\0'));
    EXPECT_EQ(file.GetPos(), far + 2);
    EXPECT_EQ(file.IsEof(), 1);
    ASSERT_EQ(file.SetFileSize(10, &error), 1);
    ASSERT_EQ(file.GetFileSize(&size, &error), 1);
    EXPECT_EQ(size, 10u);
}

// Each call on an object without an open file has a defined answer: the position is the failure
// value, seeking and writing return 0, the end is reported as reached, and Close still succeeds.
TEST(ZOT_File, PositionOfAFileThatIsNotOpenIsAFailure) {
    ZOT_File file;
    EXPECT_EQ(file.GetPos(), ZOT_FILE_INVALID_POS);
    EXPECT_EQ(file.GetPosHigh(), 0xFFFFFFFFu);
    uint32_t error = 0;
    EXPECT_EQ(file.Seek(uint64_t{5}, &error), 0);
    EXPECT_EQ(file.WriteString("x"), 0);
    EXPECT_EQ(file.IsEof(), 1);
    EXPECT_EQ(file.Close(&error), 1);
}

// Reading two bytes at 2 moves the logical position to 4, though the buffer may have taken in the
// whole file. The write must go to 4 and leave 6, and the next read must give "67", not stale
// buffered bytes.
TEST(ZOT_File, MixedReadAndWriteKeepTheLogicalPosition) {
    std::string path = NewPath();
    ZOT_File file;
    uint32_t error = 0, done = 0;
    ASSERT_EQ(file.Open(path.c_str(), ZOT_FILE_READ | ZOT_FILE_WRITE, &error), 1);
    ASSERT_EQ(file.Write("0123456789", 10, &done, &error), 1);
    ASSERT_EQ(file.Seek(uint64_t{2}, &error), 1);
    char two[2];
    ASSERT_EQ(file.Read(two, 2, &done, &error), 1);
    EXPECT_EQ(std::string(two, 2), "23");
    ASSERT_EQ(file.Write("ab", 2, &done, &error), 1); // lands at 4, not after the read-ahead
    EXPECT_EQ(file.GetPos(), 6u);
    ASSERT_EQ(file.Read(two, 2, &done, &error), 1);
    EXPECT_EQ(std::string(two, 2), "67");
    ASSERT_EQ(file.Close(&error), 1);
    EXPECT_EQ(ReadAll(path), "0123ab6789");
}

TEST(ZOT_File, OpenModesAndErrors) {
    std::string dir;
    {
        char d[4096];
        uint32_t error = 0;
        ASSERT_EQ(ZOT_CreateTempDir("modes-", d, sizeof(d), &error), 1);
        dir = d;
    }
    ZOT_File file;
    uint32_t error = 0;
    EXPECT_EQ(file.Open((dir + "/missing").c_str(), ZOT_FILE_MODE_READ, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
    // The system's own open accepts a directory for reading, so EISDIR has to be reported by the
    // class.
    EXPECT_EQ(file.Open(dir.c_str(), ZOT_FILE_MODE_READ, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EISDIR));
    // Without a read or write flag there is nothing to open the file for, hence EINVAL.
    EXPECT_EQ(file.Open((dir + "/x").c_str(), 0, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EINVAL));

    std::string path = dir + "/new.txt";
    ASSERT_EQ(file.Open(path.c_str(), ZOT_FILE_MODE_WRITE_NEW | ZOT_FILE_PRIVATE, &error), 1);
    file.WriteString("a");
    file.Close();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // PRIVATE limits access to the owner; the mask drops the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(file.Open(path.c_str(), ZOT_FILE_WRITE | ZOT_FILE_CREATE | ZOT_FILE_EXCLUSIVE, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EEXIST));

    ASSERT_EQ(file.Open(path.c_str(), ZOT_FILE_WRITE | ZOT_FILE_APPEND, &error), 1);
    // Append mode starts at the end, and the position shows it at once: "a" with CR LF is 3 bytes.
    EXPECT_EQ(file.GetPos(), 3u);
    file.WriteString("b");
    file.Close();
    EXPECT_EQ(ReadAll(path), "a\r\nb\r\n");

    std::string link = dir + "/link.txt";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    // With NOFOLLOW a link as the last component is refused with ELOOP, so the create-new mode
    // cannot act on its target.
    EXPECT_EQ(file.Open(link.c_str(), ZOT_FILE_MODE_WRITE_NEW | ZOT_FILE_NOFOLLOW, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ELOOP));

    ASSERT_EQ(file.Open(path.c_str(), ZOT_FILE_MODE_READ, &error), 1);
    uint32_t attributes = 0, owner = 0;
    uint64_t modified = 0;
    ASSERT_EQ(file.GetProperties(&attributes, &owner, &modified), 1);
    EXPECT_EQ(owner, geteuid());
    EXPECT_EQ(attributes & ZOT_FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_GT(modified, 0u);
    EXPECT_EQ(file.GetHardLinks(), 1u);
    uint32_t written = 0;
    EXPECT_EQ(file.Write("x", 1, &written, &error), 0); // opened for reading only
}
