// The file system provider: free space is what an unprivileged user may still use, as df shows it.
#include "libqel/spacemon/ZOT_SpaceMonProvider.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

TEST(ZOT_SpaceMonProvider, FreeSpaceLeavesOutTheReservedBlocks) {
    TempDir dir;
    ZOT_SpaceMonProvider provider;
    uint64_t total = 0, free = 0, fileSystem = 0;
    uint32_t error = 99;
    ASSERT_EQ(1, provider.GetDiskSpace(dir.Path().c_str(), &total, &free, &fileSystem, &error));
    EXPECT_EQ(0u, error);
    struct stat st;
    ASSERT_EQ(0, stat(dir.Path().c_str(), &st));
    EXPECT_EQ(static_cast<uint64_t>(st.st_dev), fileSystem);
    struct statvfs vfs;
    ASSERT_EQ(0, statvfs(dir.Path().c_str(), &vfs));
    EXPECT_EQ(static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize, total);
    // Other programs write meanwhile; the reserved blocks (when the file system has any) are far more.
    const double available = static_cast<double>(vfs.f_bavail) * vfs.f_frsize;
    EXPECT_NEAR(available, static_cast<double>(free), 256.0 * 1024 * 1024);

    EXPECT_EQ(0, provider.GetDiskSpace(dir.File("missing").c_str(), &total, &free, &fileSystem, &error));
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), error);
    EXPECT_EQ(0, provider.GetDiskSpace("", &total, &free, &fileSystem, &error));
    EXPECT_EQ(static_cast<uint32_t>(EINVAL), error);
}
