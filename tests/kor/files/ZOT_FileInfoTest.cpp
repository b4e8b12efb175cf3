/*
 * Checks how file facts become attribute bits, times and names. Two tables feed invented modes,
 * paths and statx records straight to the mapping functions, so these cases need no file on disk.
 * The test after them builds a file, a link and a sparse file in a temporary folder and reads them
 * through ZOT_GetFileInfo, where the same attribute bits come back beside size, times, owner and
 * inode. The last test looks up account names by number, including a number without an account.
 */
#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/system/ZOT_Clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The expected value is the whole bit set, so an extra bit fails a row as surely as a missing one.
// Mode 0444 has no write bit and gives READONLY, while 0644 does not. The near misses matter as
// much as the hits: "/runner/x" starts with "/run" and "/home/run/x" contains it, yet neither is
// SYSTEM, and the name "." starts with a dot without being HIDDEN.
TEST(ZOT_FileInfo, AttributeMappingTable) {
    struct Case {
        const char* name;
        const char* path;
        uint32_t mode;
        bool link;
        uint32_t attributes;
    } cases[] = {
        {"a.txt", "/home/u/a.txt", S_IFREG | 0644, false, 0},
        {"a.txt", "/home/u/a.txt", S_IFREG | 0444, false, ZOT_FILE_ATTRIBUTE_READONLY},
        {".bashrc", "/home/u/.bashrc", S_IFREG | 0600, false, ZOT_FILE_ATTRIBUTE_HIDDEN},
        {"docs", "/home/u/docs", S_IFDIR | 0755, false, ZOT_FILE_ATTRIBUTE_DIRECTORY},
        {"ln", "/home/u/ln", S_IFLNK | 0777, true, ZOT_FILE_ATTRIBUTE_REPARSE_POINT},
        {"null", "/dev/null", S_IFCHR | 0666, false, ZOT_FILE_ATTRIBUTE_SYSTEM},
        {"run", "/run", S_IFDIR | 0755, false, ZOT_FILE_ATTRIBUTE_DIRECTORY | ZOT_FILE_ATTRIBUTE_SYSTEM},
        {"x", "/device/x", S_IFREG | 0644, false, 0}, // "/dev" only as a whole component
        {"stat", "/proc/1/stat", S_IFREG | 0444, false,
         ZOT_FILE_ATTRIBUTE_READONLY | ZOT_FILE_ATTRIBUTE_SYSTEM},
        {"sys", "/sys", S_IFDIR | 0755, false, ZOT_FILE_ATTRIBUTE_DIRECTORY | ZOT_FILE_ATTRIBUTE_SYSTEM},
        {"x", "/srv/x", S_IFREG | 0644, false, 0},
        {"pro", "/pro", S_IFREG | 0644, false, 0},
        {"x", "/runner/x", S_IFREG | 0644, false, 0},
        {"x", "/home/run/x", S_IFREG | 0644, false, 0},
        {".", "/home/u/.", S_IFDIR | 0755, false, ZOT_FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_MapFileAttributes(c.name, c.path, c.mode, c.link), c.attributes) << c.path;
}

// What only statx tells: holes (fewer 512-byte blocks than the size), and the file system's own
// compressed and encrypted marks where it says it keeps them.
TEST(ZOT_FileInfo, StatxAttributeTable) {
    // A block counts 512 bytes whatever the file system's own block size. 100 bytes in 8 blocks
    // (4096 bytes) are fully stored, while 1 MiB in 8 blocks must have holes. The directory row
    // has no blocks either and still must not be called sparse.
    struct Case {
        uint32_t mode;
        uint64_t size, blocks;
        bool blocksKnown;
        uint64_t attributes, attributesMask;
        uint32_t expected;
    } cases[] = {
        {S_IFREG | 0644, 4096, 8, true, 0, 0, 0},
        {S_IFREG | 0644, 100, 8, true, 0, 0, 0},
        {S_IFREG | 0644, 4ull << 30, 0, true, 0, 0, ZOT_FILE_ATTRIBUTE_SPARSE_FILE},
        {S_IFREG | 0644, 1 << 20, 8, true, 0, 0, ZOT_FILE_ATTRIBUTE_SPARSE_FILE},
        {S_IFREG | 0644, 4ull << 30, 0, false, 0, 0, 0}, // blocks not asked for
        {S_IFDIR | 0755, 1 << 20, 0, true, 0, 0, 0},
        {S_IFREG | 0644, 4096, 8, true, STATX_ATTR_COMPRESSED, STATX_ATTR_COMPRESSED,
         ZOT_FILE_ATTRIBUTE_COMPRESSED},
        {S_IFREG | 0644, 4096, 8, true, STATX_ATTR_COMPRESSED, 0, 0}, // not a mark the file system keeps
        {S_IFREG | 0644, 4096, 8, true, STATX_ATTR_ENCRYPTED | STATX_ATTR_APPEND,
         STATX_ATTR_ENCRYPTED | STATX_ATTR_COMPRESSED | STATX_ATTR_APPEND, ZOT_FILE_ATTRIBUTE_ENCRYPTED},
    };
    for (const Case& c : cases) {
        struct statx facts {};
        // stx_mask says which fields were filled in. Without STATX_BLOCKS a block count of 0 means
        // unknown, so the 4 GiB row with blocksKnown false must not come out sparse.
        facts.stx_mask = STATX_TYPE | STATX_MODE | STATX_SIZE | (c.blocksKnown ? STATX_BLOCKS : 0);
        facts.stx_mode = static_cast<uint16_t>(c.mode);
        facts.stx_size = c.size;
        facts.stx_blocks = c.blocks;
        facts.stx_attributes = c.attributes;
        // An attribute bit counts only if its mask bit is set too. COMPRESSED with mask 0
        // therefore maps to nothing.
        facts.stx_attributes_mask = c.attributesMask;
        EXPECT_EQ(ZOT_MapStatxAttributes(facts), c.expected)
            << c.size << " bytes in " << c.blocks << " blocks";
    }
}

TEST(ZOT_FileInfo, ReadsTimesSizeAndOwnerOfRealFiles) {
    char dir[4096];
    uint32_t error = 0;
    ASSERT_EQ(ZOT_CreateTempDir("info-", dir, sizeof(dir), &error), 1);
    std::string file = std::string(dir) + "/.data";
    // The mode 0444 governs later opens, not this descriptor, so the write below works although
    // the new file is read-only.
    int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0444);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);
    // Modification and access times of 2024-03-05 07:04:09.25 UTC.
    struct timespec times[2] = {{1709622249, 250000000}, {1709622249, 250000000}};
    // Has to follow the write and close, because writing would set the modification time to now
    // again.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::string link = std::string(dir) + "/link";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

    tagZOT_FILE_INFO info{};
    ASSERT_EQ(ZOT_GetFileInfo(AT_FDCWD, file.c_str(), nullptr, 0, &info, &error), 1);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attributes, ZOT_FILE_ATTRIBUTE_READONLY | ZOT_FILE_ATTRIBUTE_HIDDEN);
    // Counts 100 ns steps since 1601-01-01 UTC: (1709622249 + 11644473600) * 10000000 + 2500000,
    // where 11644473600 is the seconds from 1601 to 1970 and 2500000 is the quarter second.
    EXPECT_EQ(info.date.lastWriteTime, 133540958492500000ULL);
    EXPECT_EQ(info.date.lastAccessTime, 133540958492500000ULL);
    EXPECT_GT(info.date.creationTime, info.date.lastWriteTime); // birth or change time: now
    EXPECT_EQ(info.uid, geteuid());
    EXPECT_EQ(info.links, 1u);

    tagZOT_FILE_INFO own{}, target{};
    ASSERT_EQ(ZOT_GetFileInfo(AT_FDCWD, link.c_str(), nullptr, 0, &own, &error), 1);
    EXPECT_EQ(own.attributes & ZOT_FILE_ATTRIBUTE_REPARSE_POINT, ZOT_FILE_ATTRIBUTE_REPARSE_POINT);
    // The size of an unfollowed link is the length of the path stored in it, here the full path of
    // the file.
    EXPECT_EQ(own.size, file.size());
    ASSERT_EQ(ZOT_GetFileInfo(AT_FDCWD, link.c_str(), nullptr, ZOT_FILE_INFO_FOLLOW, &target, &error), 1);
    EXPECT_EQ(target.size, 5u);
    EXPECT_EQ(target.inode, info.inode);
    // Following takes size and inode from the target but keeps the link mark, so a caller can
    // still tell that the name is a link.
    EXPECT_NE(target.attributes & ZOT_FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    // A file of one hole.
    const std::string sparse = std::string(dir) + "/sparse";
    fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Growing the file with ftruncate writes no data, so it has a size of 1 GiB with no blocks
    // behind it.
    ASSERT_EQ(ftruncate(fd, 1 << 30), 0);
    close(fd);
    tagZOT_FILE_INFO holes{};
    ASSERT_EQ(ZOT_GetFileInfo(AT_FDCWD, sparse.c_str(), nullptr, 0, &holes, &error), 1);
    EXPECT_EQ(holes.attributes, ZOT_FILE_ATTRIBUTE_SPARSE_FILE);

    EXPECT_EQ(ZOT_GetFileInfo(AT_FDCWD, (std::string(dir) + "/none").c_str(), nullptr, 0, &info, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
}

TEST(ZOT_FileInfo, OwnerAndGroupNames) {
    char name[260];
    EXPECT_EQ(ZOT_GetOwnerName(0, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "root");
    EXPECT_EQ(ZOT_GetGroupName(0, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "root");
    // An unknown number returns 0 but still fills the buffer with its decimal digits, so there is
    // something to display either way.
    EXPECT_EQ(ZOT_GetOwnerName(4000000000u, name, sizeof(name)), 0);
    EXPECT_STREQ(name, "4000000000");
    EXPECT_EQ(ZOT_GetOwnerName(4000000000u, name, sizeof(name)), 0); // the cached answer is the same
    EXPECT_STREQ(name, "4000000000");
    char tiny[3];
    ZOT_GetOwnerName(0, tiny, sizeof(tiny));
    // Three bytes hold two characters and the terminator: a name that does not fit is cut, not
    // left out.
    EXPECT_STREQ(tiny, "ro");
}
