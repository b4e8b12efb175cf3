// A file written beside its target: the target changes only on commit, and no temporary file is left.
#include "libkor/files/ZOT_ReplaceFile.h"
#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/system/ZOT_System.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using test_files::ReadAll;

size_t EntryCount(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

void WriteText(const ZOT_ReplaceFile& file, const std::string& text) {
    ASSERT_EQ(ZOT_WriteAll(file.GetFd(), text.data(), text.size()), 1);
}

TEST(ZOT_ReplaceFile, CommitReplacesTheTargetWithAPrivateFile) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/data";
    std::ofstream(target) << "old";
    ZOT_ReplaceFile file;
    ASSERT_EQ(file.Open(target.c_str()), 1);
    WriteText(file, "new contents");
    EXPECT_EQ(ReadAll(target), "old"); // nothing visible before the commit
    EXPECT_EQ(file.Commit(), 0u);
    EXPECT_EQ(ReadAll(target), "new contents");
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ZOT_ReplaceFile, DiscardedOrAbandonedWriteLeavesTheOldFileAlone) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/data";
    std::ofstream(target) << "old";
    {
        ZOT_ReplaceFile discarded;
        ASSERT_EQ(discarded.Open(target.c_str()), 1);
        WriteText(discarded, "half");
        discarded.Discard();
        EXPECT_EQ(discarded.GetFd(), -1);
        EXPECT_EQ(EntryCount(dir.Path()), 1u);
        EXPECT_EQ(discarded.Commit(), static_cast<uint32_t>(EBADF)); // nothing left to commit
    }
    {
        ZOT_ReplaceFile abandoned;
        ASSERT_EQ(abandoned.Open(target.c_str()), 1);
        WriteText(abandoned, "half");
        EXPECT_EQ(EntryCount(dir.Path()), 2u);
    }
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
    EXPECT_EQ(ReadAll(target), "old");
}

TEST(ZOT_ReplaceFile, FailuresGiveTheErrorAndLeaveNoFile) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    ZOT_ReplaceFile missing;
    errno = 0;
    EXPECT_EQ(missing.Open((dir.Path() + "/no/such/folder/data").c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(missing.GetFd(), -1);

    // A folder that takes the target's place after Open: the rename fails and the written file goes.
    const std::string target = dir.Path() + "/taken";
    ZOT_ReplaceFile blocked;
    ASSERT_EQ(blocked.Open(target.c_str()), 1);
    ASSERT_TRUE(std::filesystem::create_directory(target));
    WriteText(blocked, "data");
    EXPECT_EQ(blocked.Commit(), static_cast<uint32_t>(EISDIR));
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

// What the target is decides the write: a plain file (or a new name) is replaced whole, a link's file is
// replaced in its own folder with the link kept, a pipe or character device takes the bytes in place and
// stays what it was, and anything else is refused with the reason, untouched.
TEST(ZOT_ReplaceFile, EachKindOfTargetIsWrittenItsOwnWay) {
    TempDir dir;
    TempDir elsewhere;
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_FALSE(elsewhere.Path().empty());
    const std::string other = elsewhere.Path() + "/file";
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string procPipe = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
    enum Outcome { kReplaced, kStream, kRefused };
    struct Case {
        const char* kind;
        std::function<bool(const std::string&)> make; // makes the target at the given path
        Outcome outcome;
        std::string lands; // kReplaced: where the bytes land ("" for the target itself)
        int error;         // kRefused: errno
    };
    auto linkTo = [](const std::string& to) {
        return [to](const std::string& at) { return symlink(to.c_str(), at.c_str()) == 0; };
    };
    const std::string landed = elsewhere.Path() + "/new";
    int deletedFd = -1;
    const Case cases[] = {
        {"new name", [](const std::string&) { return true; }, kReplaced, "", 0},
        {"regular file", [](const std::string& at) { return test_files::WriteAll(at, "old"); }, kReplaced, "",
         0},
        {"link to a file elsewhere",
         [&](const std::string& at) { return test_files::WriteAll(other, "old") && linkTo(other)(at); },
         kReplaced, other, 0},
        {"chain of links, relative",
         [&](const std::string& at) {
             return test_files::WriteAll(other, "old") && linkTo(other)(at + ".2") && linkTo("kinds.2")(at);
         },
         kReplaced, other, 0},
        {"dangling link", linkTo(landed), kReplaced, landed, 0},
        {"FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0600) == 0; }, kStream, "", 0},
        {"character device", linkTo("/dev/null"), kStream, "", 0},
        {"link to a pipe of /proc/self/fd", linkTo(procPipe), kStream, "", 0},
        {"folder", [](const std::string& at) { return mkdir(at.c_str(), 0700) == 0; }, kRefused, "", EISDIR},
        {"socket",
         [](const std::string& at) {
             const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             snprintf(address.sun_path, sizeof(address.sun_path), "%s", at.c_str());
             const bool made =
                 fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
             if (fd >= 0) close(fd);
             return made;
         },
         kRefused, "", ENXIO},
        {"link to a folder", linkTo(elsewhere.Path()), kRefused, "", EISDIR},
        // What such a link reads ("<name> (deleted)") is no name of the file.
        {"link to a deleted file through /proc",
         [&](const std::string& at) {
             const std::string gone = elsewhere.Path() + "/gone";
             deletedFd = open(gone.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             return deletedFd >= 0 && unlink(gone.c_str()) == 0 &&
                    linkTo("/proc/self/task/" + std::to_string(gettid()) + "/fd/" +
                           std::to_string(deletedFd))(at);
         },
         kRefused, "", ENOENT},
        {"link loop", linkTo("kinds"), kRefused, "", ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string target = dir.Path() + "/kinds";
        ASSERT_TRUE(c.make(target));
        struct stat before {};
        const bool existed = lstat(target.c_str(), &before) == 0;
        // A FIFO's reader is there first, so that the writer's open does not wait (nor a test of a writer
        // that never opens it).
        const int reader = c.outcome == kStream && S_ISFIFO(before.st_mode)
                               ? open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                               : -1;
        ZOT_ReplaceFile file;
        errno = 0;
        const int opened = file.Open(target.c_str());
        if (c.outcome == kRefused) {
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(errno, c.error) << strerror(errno);
        } else {
            ASSERT_EQ(opened, 1) << strerror(errno);
            EXPECT_EQ(file.IsStream(), c.outcome == kStream ? 1 : 0);
            WriteText(file, "new");
            EXPECT_EQ(file.Commit(), 0u);
        }
        if (c.outcome == kReplaced) EXPECT_EQ(ReadAll(c.lands.empty() ? target : c.lands), "new");
        const int streamRead = reader >= 0                                                ? reader
                               : c.kind == std::string("link to a pipe of /proc/self/fd") ? pipeEnds[0]
                                                                                          : -1;
        if (streamRead >= 0) {
            char bytes[8] = {};
            EXPECT_EQ(read(streamRead, bytes, sizeof(bytes)), 3);
            EXPECT_STREQ(bytes, "new");
        }
        if (reader >= 0) close(reader);
        // The name stays what it was (a new name becomes a file); nothing is left beside it.
        struct stat after {};
        ASSERT_EQ(lstat(target.c_str(), &after), 0);
        if (existed) {
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        }
        for (const std::string& folder : {dir.Path(), elsewhere.Path()})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
        std::filesystem::remove_all(target);
        std::filesystem::remove(target + ".2");
        std::filesystem::remove(other);
        std::filesystem::remove(landed);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (deletedFd >= 0) close(deletedFd);
}

// A name of the process's own descriptor (/dev/stdout, /dev/fd/N) writes through it, where it stands:
// a file open there is neither replaced nor written from its start.
TEST(ZOT_ReplaceFile, AnOwnDescriptorIsWrittenWhereItStands) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string file = dir.Path() + "/out";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "head ", 5), 5);
    struct stat before {};
    ASSERT_EQ(fstat(fd, &before), 0);
    for (const std::string& name : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
        SCOPED_TRACE(name);
        ZOT_ReplaceFile own;
        ASSERT_EQ(own.Open(name.c_str()), 1) << strerror(errno);
        EXPECT_EQ(own.IsStream(), 1);
        WriteText(own, "new ");
        EXPECT_EQ(own.Commit(), 0u);
    }
    ASSERT_EQ(write(fd, "tail", 4), 4);
    close(fd);
    EXPECT_EQ(ReadAll(file), "head new new tail");
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

// A block device is neither replaced nor written (made here only where this process may make one).
TEST(ZOT_ReplaceFile, ABlockDeviceIsRefused) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/block";
    if (mknod(target.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0)
        GTEST_SKIP() << "cannot make a block device here: " << strerror(errno);
    ZOT_ReplaceFile file;
    errno = 0;
    EXPECT_EQ(file.Open(target.c_str()), 0);
    EXPECT_EQ(errno, EOPNOTSUPP);
    struct stat after {};
    ASSERT_EQ(lstat(target.c_str(), &after), 0);
    EXPECT_TRUE(S_ISBLK(after.st_mode));
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

// A name in a folder held open by its descriptor was pinned against links (the server's action output):
// a link that appears there after the check is refused, and the file it points to stays as it was.
TEST(ZOT_ReplaceFile, ALinkInAPinnedFolderIsRefusedNotFollowed) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_EQ(mkdir((dir.Path() + "/out").c_str(), 0700), 0);
    const std::string outside = dir.Path() + "/outside.txt";
    ASSERT_TRUE(test_files::WriteAll(outside, "kept"));
    ASSERT_EQ(symlink(outside.c_str(), (dir.Path() + "/out/report.csv").c_str()), 0);
    const int folder = open((dir.Path() + "/out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const std::string pinned = "/proc/self/fd/" + std::to_string(folder) + "/report.csv";
    ZOT_ReplaceFile file;
    errno = 0;
    EXPECT_EQ(file.Open(pinned.c_str()), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(ReadAll(outside), "kept");
    // A plain name there is written as any other.
    const std::string plain = "/proc/self/fd/" + std::to_string(folder) + "/plain.csv";
    ZOT_ReplaceFile other;
    ASSERT_EQ(other.Open(plain.c_str()), 1);
    ASSERT_EQ(other.Write("x", 1), 1);
    EXPECT_EQ(other.Commit(), 0u);
    EXPECT_EQ(ReadAll(dir.Path() + "/out/plain.csv"), "x");
    close(folder);
}

// A link in a sticky folder every account may write is followed only as the kernel would follow it: when
// it is the caller's own or the folder owner's. Another account's link there is refused, its target kept.
TEST(ZOT_ReplaceFile, ALinkInASharedStickyFolderIsFollowedOnlyWhereTheKernelWould) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another account needs root";
    const uid_t other = 65534;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } const cases[] = {
        {"another account's link in a sticky shared folder", 01777, 0, other, false},
        {"the caller's own link there", 01777, other, 0, true},
        {"a link of the folder's owner there", 01777, other, other, true},
        {"another account's link in a shared folder without the sticky bit", 0777, 0, other, true},
        {"another account's link in a sticky folder only its owner writes", 01755, 0, other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir(0755);
        const std::string pub = dir.Path() + "/pub";
        const std::string victim = dir.Path() + "/victim.txt";
        const std::string report = pub + "/report.txt";
        ASSERT_EQ(mkdir(pub.c_str(), 0700), 0);
        ASSERT_EQ(chown(pub.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(pub.c_str(), c.folderMode), 0);
        ASSERT_TRUE(test_files::WriteAll(victim, "the caller's file"));
        ASSERT_EQ(symlink(victim.c_str(), report.c_str()), 0);
        ASSERT_EQ(lchown(report.c_str(), c.linkOwner, c.linkOwner), 0);
        ZOT_ReplaceFile file;
        errno = 0;
        const int opened = file.Open(report.c_str());
        if (!c.followed) {
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(errno, EACCES);
            std::string path;
            int stream = 0;
            EXPECT_EQ(ZOT_ReplaceFile::Resolve(report.c_str(), &path, &stream), 0);
            EXPECT_EQ(ReadAll(victim), "the caller's file");
            EXPECT_EQ(EntryCount(dir.Path()), 2u);
            EXPECT_EQ(EntryCount(pub), 1u);
            continue;
        }
        ASSERT_EQ(opened, 1);
        WriteText(file, "the report");
        EXPECT_EQ(file.Commit(), 0u);
        EXPECT_EQ(ReadAll(victim), "the report");
        struct stat st {};
        EXPECT_TRUE(lstat(report.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    }
}

// A new file only: the first writer's file lands, a second writer gets EEXIST and leaves it alone.
TEST(ZOT_ReplaceFile, CommitNewNeverReplaces) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/key";
    ZOT_ReplaceFile first, second;
    ASSERT_EQ(first.Open(target.c_str()), 1);
    ASSERT_EQ(second.Open(target.c_str()), 1);
    WriteText(first, "first");
    WriteText(second, "second");
    EXPECT_EQ(first.Commit(), 0u);
    EXPECT_EQ(second.CommitNew(), static_cast<uint32_t>(EEXIST));
    EXPECT_EQ(ReadAll(target), "first");
    EXPECT_EQ(EntryCount(dir.Path()), 1u);

    const std::string fresh = dir.Path() + "/fresh";
    ZOT_ReplaceFile third;
    ASSERT_EQ(third.Open(fresh.c_str()), 1);
    WriteText(third, "third");
    EXPECT_EQ(third.CommitNew(), 0u);
    EXPECT_EQ(ReadAll(fresh), "third");
    EXPECT_EQ(EntryCount(dir.Path()), 2u); // the temporary name is gone
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A folder sync that fails after the rename fails the commit, and a commit called failed changes nothing:
// the previous file (or none) is put back and synced. When that sync fails too, the outcome is not known.
TEST(ZOT_ReplaceFile, AFailedFolderSyncPutsThePreviousFileBack) {
    constexpr uint32_t kOnce = 1, kAlways = UINT32_MAX;
    struct Case {
        const char* what;
        bool replace;
        const char* before; // the target's contents, null for none
        uint32_t failedSyncs;
        uint32_t code;
        const char* after; // null: no target
    };
    const Case cases[] = {
        {"Commit over a file", true, "old", kOnce, EIO, "old"},
        {"Commit of a new name", true, nullptr, kOnce, EIO, nullptr},
        {"CommitNew", false, nullptr, kOnce, EIO, nullptr},
        {"Commit over a file, the disk keeps failing", true, "old", kAlways, ZOT_ERROR_OUTCOME_UNKNOWN,
         "old"},
        {"CommitNew, the disk keeps failing", false, nullptr, kAlways, ZOT_ERROR_OUTCOME_UNKNOWN, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        const std::string target = dir.Path() + "/data";
        if (c.before) std::ofstream(target) << c.before;
        ZOT_ReplaceFile file;
        ASSERT_EQ(file.Open(target.c_str()), 1);
        WriteText(file, "contents");
        ZOT_SetSyncFolderFault(EIO, 0, c.failedSyncs);
        const uint32_t code = c.replace ? file.Commit() : file.CommitNew();
        const uint32_t failed = ZOT_GetSyncFolderFaults();
        ZOT_SetSyncFolderFault(0);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(failed, c.failedSyncs == kOnce ? 1u : 2u); // the put-back was synced
        EXPECT_EQ(access(target.c_str(), F_OK) == 0, c.after != nullptr);
        if (c.after) EXPECT_EQ(ReadAll(target), c.after);
        EXPECT_EQ(EntryCount(dir.Path()), c.after ? 1u : 0u); // no temporary or second name stays
    }
}

} // namespace

TEST(ZOT_ReplaceFile, AKillBeforeTheRenameLeavesTheTargetAndTheWrittenFile) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/data";
    std::ofstream(target) << "old";
    ZOT_ReplaceFile file;
    ASSERT_EQ(file.Open(target.c_str()), 1);
    WriteText(file, "new contents");
    ZOT_ReplaceFile::SetFailBeforeRename(EIO);
    EXPECT_EQ(file.Commit(), uint32_t(EIO));
    ZOT_ReplaceFile::SetFailBeforeRename(0);
    EXPECT_EQ(ReadAll(target), "old");
    ASSERT_EQ(EntryCount(dir.Path()), 2u);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path() != target) {
            EXPECT_EQ(ReadAll(entry.path().string()), "new contents");
        }
    }

    ZOT_ReplaceFile next;
    ASSERT_EQ(next.Open(target.c_str()), 1);
    WriteText(next, "newer");
    EXPECT_EQ(next.Commit(), 0u);
    EXPECT_EQ(ReadAll(target), "newer");
}

TEST(ZOT_ReplaceFile, RemoveLeftoversSparesAFileAWriterStillHolds) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/data";
    // One writer was killed before its rename; another is still writing.
    ZOT_ReplaceFile killed;
    ASSERT_EQ(killed.Open(target.c_str()), 1);
    ZOT_ReplaceFile::SetFailBeforeRename(EIO);
    EXPECT_EQ(killed.Commit(), uint32_t(EIO));
    ZOT_ReplaceFile::SetFailBeforeRename(0);
    ZOT_ReplaceFile live;
    ASSERT_EQ(live.Open(target.c_str()), 1);
    WriteText(live, "written meanwhile");
    ASSERT_EQ(EntryCount(dir.Path()), 2u);

    EXPECT_EQ(ZOT_ReplaceFile::RemoveLeftovers(dir.Path().c_str(), "data"), 1u);
    ASSERT_EQ(EntryCount(dir.Path()), 1u);
    EXPECT_EQ(live.Commit(), 0u);
    EXPECT_EQ(ReadAll(target), "written meanwhile");
    EXPECT_EQ(ZOT_ReplaceFile::RemoveLeftovers(dir.Path().c_str(), nullptr), 0u);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

// Another program saving the same file renames new ones over it all the while: a save that starts
// meanwhile still opens, at the name itself or at the end of the link that leads to it.
TEST(ZOT_ReplaceFile, AnotherWritersRenamesMeanwhileFailNoOpen) {
    struct Case {
        const char* what;
        bool throughLink;
    };
    for (const Case& c : {Case{"plain name", false}, Case{"link to the file", true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        const std::string file = dir.Path() + "/data";
        const std::string target = c.throughLink ? dir.Path() + "/link" : file;
        ASSERT_TRUE(test_files::WriteAll(file, "first"));
        if (c.throughLink) ASSERT_EQ(symlink("data", target.c_str()), 0);
        constexpr int kRenames = 3000;
        std::atomic<int> renames{0};
        std::thread other([&] {
            // A new file each time, as a save writes one.
            const std::string next = dir.Path() + "/next";
            for (int i = 0; i < kRenames; ++i) {
                const int fd = open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0 || close(fd) != 0 || rename(next.c_str(), file.c_str()) != 0) return;
                renames.fetch_add(1);
            }
        });
        int failed = 0, opened = 0;
        std::string path;
        while (renames.load() < kRenames && failed == 0) {
            int stream = 1;
            if (ZOT_ReplaceFile::Resolve(target.c_str(), &path, &stream) && path == file && stream == 0)
                ++opened;
            else
                ++failed;
        }
        other.join();
        EXPECT_EQ(renames.load(), kRenames);
        EXPECT_EQ(failed, 0) << strerror(errno) << " after " << opened << " opens";
    }
}
