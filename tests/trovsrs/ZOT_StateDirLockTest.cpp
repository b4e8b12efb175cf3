#include "trovsrs/program/ZOT_StateDirLock.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Two holders of one folder in one process behave as two servers do: flock locks belong to the open
// file, not to the process.
TEST(ZOT_StateDirLock, OneHolderPerFolderNamedByItsProcess) {
    TempDir dir;
    const std::string folder = dir / "state";
    ZOT_StateDirLock first;
    pid_t holder = -1;
    int error = -1;
    // A missing folder is made, private.
    ASSERT_EQ(first.Take(folder.c_str(), &holder, &error), ZOT_StateDirLock::TAKEN) << error;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream written(folder + "/" + ZOT_StateDirLock::kFileName);
    long pid = 0;
    written >> pid;
    EXPECT_EQ(pid, static_cast<long>(getpid()));

    ZOT_StateDirLock second;
    EXPECT_EQ(second.Take(folder.c_str(), &holder, &error), ZOT_StateDirLock::IN_USE);
    EXPECT_EQ(holder, getpid());
    EXPECT_FALSE(second.IsHeld());
    // The holder may ask again for its own folder, not for another one.
    EXPECT_EQ(first.Take(folder.c_str(), &holder, &error), ZOT_StateDirLock::TAKEN);
    EXPECT_EQ(first.Take((dir / "other").c_str(), &holder, &error), ZOT_StateDirLock::FAILED);
    EXPECT_EQ(error, EBUSY);

    first.Release();
    EXPECT_EQ(second.Take(folder.c_str(), &holder, &error), ZOT_StateDirLock::TAKEN) << error;
}

TEST(ZOT_StateDirLock, AFolderThatCannotBeMadeFails) {
    TempDir dir;
    const std::string file = dir / "plain";
    std::ofstream(file) << "x";
    ZOT_StateDirLock lock;
    pid_t holder = -1;
    int error = 0;
    EXPECT_EQ(lock.Take((file + "/state").c_str(), &holder, &error), ZOT_StateDirLock::FAILED);
    EXPECT_NE(error, 0);
    EXPECT_EQ(lock.Take("", &holder, &error), ZOT_StateDirLock::FAILED);
    EXPECT_EQ(error, EINVAL);
}
