/*
 * Checks temporary files and the private directory they live in, through calls that return 1 for
 * success and 0 for failure. The directory belongs to the process: once made, later calls give the
 * same one, also to the eight threads that create files at once. Its removal at process end can be
 * seen only from a process that outlives it, so two tests fork; the child passes its directory's
 * name out and the parent looks for it after the child has ended.
 */
#include "libkor/files/ZOT_TempFile.h"
#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "common/UnprivilegedRun.h"
#include "common/WaitFor.h"
#include "libkor/files/ZOT_FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(ZOT_TempFile, PrivateDirectoryIsOursAndClosed) {
    char dir[4096];
    ASSERT_EQ(ZOT_GetTempDir(dir, sizeof(dir)), 1);
    struct stat st {};
    ASSERT_EQ(lstat(dir, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask takes in the setuid, setgid and sticky bits as well, so 01700 would fail here too.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // The dash after the number makes the match exact: for process 12, a name holding 123 does not
    // pass.
    EXPECT_NE(std::string(dir).find("/trovix-" + std::to_string(getpid()) + "-"), std::string::npos);
    char again[4096];
    ASSERT_EQ(ZOT_GetTempDir(again, sizeof(again), 0), 1);
    EXPECT_STREQ(dir, again); // one directory per process
    // "/trovix-" alone fills these eight bytes and leaves no room for the terminating null.
    char small[8];
    EXPECT_EQ(ZOT_GetTempDir(small, sizeof(small)), 0);
}

TEST(ZOT_TempFile, RefusesSeparatorsInPrefixAndSuffix) {
    char path[4096];
    uint32_t error = 0;
    EXPECT_EQ(ZOT_CreateTempFile("../x", ".txt", path, sizeof(path), &error), 0);
    EXPECT_EQ(ZOT_CreateTempFile("x", "/y", path, sizeof(path), &error), 0);
    // Prefix and suffix are fine here; the size of 10 is what fails, as "/trovix-", "x" and ".txt"
    // already come to 13 characters.
    EXPECT_EQ(ZOT_CreateTempFile("x", ".txt", path, 10, &error), 0);
}

TEST(ZOT_TempFileThreads, NamesAreUniqueAcrossThreadsAndFilesArePrivate) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    std::mutex lock;
    std::set<std::string> names;
    int failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < kPerThread; ++k) {
                char path[4096];
                uint32_t error = 0;
                // Called outside the lock, so that the threads really create files at the same
                // time; the lock covers only the shared set and the failure count.
                int ok = ZOT_CreateTempFile("report_", ".qvr", path, sizeof(path), &error);
                std::lock_guard<std::mutex> guard(lock);
                if (!ok)
                    ++failures;
                else
                    names.insert(path);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // A set drops duplicates, so 8 * 200 = 1600 entries mean that no name was given out twice.
    ASSERT_EQ(names.size(), static_cast<size_t>(kThreads * kPerThread));
    char dir[4096];
    ASSERT_EQ(ZOT_GetTempDir(dir, sizeof(dir)), 1);
    for (const std::string& name : names) {
        struct stat st {};
        ASSERT_EQ(lstat(name.c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(name.rfind(std::string(dir) + "/report_", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".qvr");
        ZOT_DeleteFile(name.c_str());
    }
}

TEST(ZOT_TempFile, ExitRemovesTheDirectoryOfItsOwnProcessOnly) {
    char ours[4096];
    // Made before the fork, so the child starts with its parent's directory on record and must not
    // take it for its own.
    ASSERT_EQ(ZOT_GetTempDir(ours, sizeof(ours)), 1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherits our state, makes its own directory and leaves a file in it.
        char dir[4096] = "";
        char file[4096] = "";
        uint32_t error = 0;
        int ok =
            ZOT_GetTempDir(dir, sizeof(dir)) && ZOT_CreateTempFile("left-", "", file, sizeof(file), &error);
        // The whole 4096-byte buffer is sent, a size Linux puts into a pipe in one piece, so the
        // parent's single read gets it complete.
        ssize_t n = write(fds[1], dir, sizeof(dir));
        // Ends with exit rather than _exit, which would skip the exit handlers and static
        // destructors.
        exit(ok && n == static_cast<ssize_t>(sizeof(dir)) ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies early gives the read an end of file
    // instead of a wait without end.
    close(fds[1]);
    char childDir[4096] = "";
    ASSERT_EQ(read(fds[0], childDir, sizeof(childDir)), static_cast<ssize_t>(sizeof(childDir)));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_STRNE(childDir, ours);
    EXPECT_EQ(ZOT_IsPathExists(childDir), 0) << "the child's directory outlived it";
    EXPECT_EQ(ZOT_IsPathExists(ours), 1) << "the child removed its parent's directory";
}

// A check run in a forked child (common/UnprivilegedRun.h, also behind the mount namespace runs) that
// made the private directory leaves none behind in $TMPDIR, although the child ends with _exit.
TEST(ZOT_TempFile, AForkedCheckLeavesNoDirectoryBehind) {
    TempDir record;
    const std::string named = record.File("child-dir");
    const unprivileged_test::Outcome outcome = unprivileged_test::detail::RunInChild(
        [](std::string*) { return true; },
        [&]() -> std::string {
            char file[4096];
            char dir[4096];
            uint32_t error = 0;
            if (!ZOT_CreateTempFile("left-", "", file, sizeof(file), &error) ||
                !ZOT_GetTempDir(dir, sizeof(dir), 0))
                return "no temporary file: " + std::to_string(error);
            // The unnamed stream is closed at the end of this statement, so the name is in the
            // file before the child ends; _exit would not flush a stream still open.
            std::ofstream(named) << dir;
            return {};
        },
        std::chrono::duration_cast<std::chrono::seconds>(test_wait::kPatience));
    ASSERT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.failure, "");
    const std::string childDir = test_files::ReadAll(named);
    // An empty name would make the check below pass without proving anything.
    ASSERT_FALSE(childDir.empty());
    EXPECT_EQ(ZOT_IsPathExists(childDir.c_str()), 0) << "the child's directory was left behind";
}
