// New files put into a folder that others may write: written whole out of sight, named by link, never
// following or replacing what the folder holds, whatever is swapped in meanwhile.
#include "libkor/files/ZOT_DropFolder.h"
#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/system/ZOT_System.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

// Its own names, apart from the other files of its unity source.
namespace zot_drop_folder_test {
namespace {

using test_files::ReadAll;
using test_files::WriteAll;

std::set<std::string> EntriesOf(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string Candidate(uint32_t k) {
    return k == 0 ? "out.txt" : "out-" + std::to_string(k) + ".txt";
}

// Writes text to the staged name as every report writer does (ZOT_ReplaceFile).
void Stage(ZOT_DropFolder& drop, const char* name, const std::string& text) {
    ZOT_ReplaceFile file;
    ASSERT_EQ(file.Open(drop.GetStagePath(name).c_str()), 1) << strerror(errno);
    ASSERT_EQ(ZOT_WriteAll(file.GetFd(), text.data(), text.size()), 1);
    ASSERT_EQ(file.Commit(), 0u);
}

// What the folder holds before a file is placed, and where the file must land.
TEST(ZOT_DropFolder, PlacingNeverFollowsOrReplacesWhatTheFolderHolds) {
    struct Case {
        const char* what;
        void (*prepare)(const std::string& folder, const std::string& victim);
        const char* landed;
    };
    const Case cases[] = {
        {"free name", [](const std::string&, const std::string&) {}, "out.txt"},
        {"a user's file", [](const std::string& f, const std::string&) { WriteAll(f + "/out.txt", "own"); },
         "out-1.txt"},
        {"a link to a file outside",
         [](const std::string& f, const std::string& v) { ASSERT_EQ(symlink(v.c_str(), (f + "/out.txt").c_str()), 0); },
         "out-1.txt"},
        {"a link to nothing and a folder",
         [](const std::string& f, const std::string& v) {
             ASSERT_EQ(symlink((v + "-new").c_str(), (f + "/out.txt").c_str()), 0);
             ASSERT_EQ(mkdir((f + "/out-1.txt").c_str(), 0700), 0);
         },
         "out-2.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir.Path() + "/shared";
        const std::string victim = dir.Path() + "/victim";
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_TRUE(WriteAll(victim, "precious"));
        c.prepare(folder, victim);
        const std::set<std::string> before = EntriesOf(folder);

        ZOT_DropFolder drop;
        ASSERT_EQ(drop.Open(folder.c_str()), 1);
        Stage(drop, "out.txt", "the report");
        std::string placed;
        ASSERT_EQ(drop.Place("out.txt", Candidate, 100, &placed), 0u);
        EXPECT_EQ(placed, folder + "/" + c.landed);
        EXPECT_EQ(ReadAll(placed), "the report");
        EXPECT_EQ(drop.IsStillPlaced(), 1);
        drop.Close();
        EXPECT_EQ(ReadAll(victim), "precious");
        EXPECT_FALSE(std::filesystem::exists(victim + "-new"));
        std::set<std::string> after = before;
        after.insert(c.landed);
        EXPECT_EQ(EntriesOf(folder), after); // the staging folder is gone
        struct stat st {};
        ASSERT_EQ(lstat(placed.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// Someone who may write the folder swaps entries while the file is written: the writes still go to the
// private staging folder held open, the name is taken only by link, and a name swapped afterwards is
// seen as no longer the file written.
TEST(ZOT_DropFolder, SwapsDuringTheWriteRedirectNothing) {
    TempDir dir;
    const std::string folder = dir.Path() + "/shared";
    const std::string elsewhere = dir.Path() + "/elsewhere";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ZOT_DropFolder drop;
    ASSERT_EQ(drop.Open(folder.c_str()), 1);
    std::string stage;
    for (const std::string& name : EntriesOf(folder))
        stage = name;
    ASSERT_EQ(stage.rfind(".trovix-stage-", 0), 0u) << stage;
    struct stat st {};
    ASSERT_EQ(stat((folder + "/" + stage).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The staging folder moved away and a link to another folder put in its place; the final name
    // taken by a link to a file outside.
    ASSERT_EQ(rename((folder + "/" + stage).c_str(), (folder + "/moved").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (folder + "/" + stage).c_str()), 0);
    ASSERT_TRUE(WriteAll(elsewhere + "/precious", "precious"));
    ASSERT_EQ(symlink((elsewhere + "/precious").c_str(), (folder + "/out.txt").c_str()), 0);
    Stage(drop, "out.txt", "the report");
    EXPECT_EQ(EntriesOf(elsewhere), (std::set<std::string>{"precious"}));
    std::string placed;
    ASSERT_EQ(drop.Place("out.txt", Candidate, 100, &placed), 0u);
    EXPECT_EQ(placed, folder + "/out-1.txt");
    EXPECT_EQ(ReadAll(placed), "the report");
    EXPECT_EQ(ReadAll(elsewhere + "/precious"), "precious");

    // Replaced after it was placed: no longer the file written, which can still be read as written.
    ASSERT_EQ(unlink(placed.c_str()), 0);
    ASSERT_EQ(symlink((elsewhere + "/precious").c_str(), placed.c_str()), 0);
    EXPECT_EQ(drop.IsStillPlaced(), 0);
    EXPECT_EQ(ReadAll(drop.GetPlacedReadPath()), "the report");
}

// A folder sync that fails after the link is a failed placing: the name goes again, and its going is
// synced in turn; when that sync fails too, the outcome is unknown.
TEST(ZOT_DropFolder, AFailedFolderSyncLeavesNoName) {
    struct Case {
        const char* what;
        uint32_t failedSyncs;
        uint32_t code;
        uint32_t faults; // 2: the removal was synced as well
    };
    const Case cases[] = {
        {"the placing's sync fails", 1, EIO, 1},
        {"the disk keeps failing", UINT32_MAX, ZOT_ERROR_OUTCOME_UNKNOWN, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ZOT_DropFolder drop;
        ASSERT_EQ(drop.Open(dir.Path().c_str()), 1);
        Stage(drop, "out.txt", "the report");
        const std::set<std::string> staged = EntriesOf(dir.Path());
        std::string placed;
        ZOT_SetSyncFolderFault(EIO, 0, c.failedSyncs);
        const uint32_t code = drop.Place("out.txt", Candidate, 100, &placed);
        const uint32_t faults = ZOT_GetSyncFolderFaults();
        ZOT_SetSyncFolderFault(0);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(faults, c.faults);
        EXPECT_EQ(EntriesOf(dir.Path()), staged); // only the staging folder
        EXPECT_EQ(drop.IsStillPlaced(), 0);
    }
}

// Staging folders a killed writer left go at the next Open into that folder; one a live writer holds
// stays; a folder that cannot hold one is refused.
TEST(ZOT_DropFolder, LeftoversOfEndedWritersGoAndLiveOnesStay) {
    TempDir dir;
    const std::string stale = dir.Path() + "/.trovix-stage-Ab12Cd";
    ASSERT_EQ(mkdir(stale.c_str(), 0700), 0);
    ASSERT_TRUE(WriteAll(stale + "/trovix_report_000000.qvr", "half"));
    ASSERT_TRUE(WriteAll(dir.Path() + "/.trovix-stage-notmine", "a user's file of a like name"));
    ZOT_DropFolder live;
    ASSERT_EQ(live.Open(dir.Path().c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(stale));
    const std::set<std::string> withLive = EntriesOf(dir.Path());
    EXPECT_EQ(withLive.size(), 2u);
    ZOT_DropFolder other;
    ASSERT_EQ(other.Open(dir.Path().c_str()), 1);
    for (const std::string& name : withLive)
        EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/" + name)) << name;
    other.Close();
    live.Close();
    EXPECT_EQ(EntriesOf(dir.Path()), (std::set<std::string>{".trovix-stage-notmine"}));

    ZOT_DropFolder refused;
    EXPECT_EQ(refused.Open("/proc"), 0);
    EXPECT_EQ(refused.Open((dir.Path() + "/missing").c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
}

// Someone who may write the folder swaps each staging folder for one of their own before it is checked:
// Open gives up, and the reason names the staging folder that changed, not a bare EAGAIN.
TEST(ZOT_DropFolder, AStagingFolderSwappedEachTimeIsNamedAsTheReason) {
    TempDir dir;
    TempDir away;
    uint32_t swaps = 0;
    ZOT_DropFolder::SetStageMadeHook([&](int folderFd, const char* name) {
        const std::string moved = away.Path() + "/" + std::to_string(swaps++);
        if (renameat(folderFd, name, AT_FDCWD, moved.c_str()) == 0) mkdirat(folderFd, name, 0755);
    });
    ZOT_DropFolder drop;
    const int opened = drop.Open(dir.Path().c_str());
    const int code = errno;
    ZOT_DropFolder::SetStageMadeHook({});
    ASSERT_EQ(opened, 0);
    EXPECT_GT(swaps, 0u);
    EXPECT_EQ(code, EAGAIN);
    const std::string why = drop.DescribeOpenError(code);
    EXPECT_EQ(why.rfind("the staging folder " + dir.Path() + "/.trovix-stage-", 0), 0u) << why;
    EXPECT_NE(why.find("changed under the export"), std::string::npos) << why;
    // Other failures keep their own words.
    EXPECT_EQ(drop.DescribeOpenError(ENOENT), strerror(ENOENT));
}

// The system refuses to open the staging folder just made (here: no descriptor left): that reason is the
// answer, not a folder that changed under the export, and no staging folder is left behind.
TEST(ZOT_DropFolder, AStagingFolderTheSystemWillNotOpenIsNamedByTheSystemsReasonAndGoes) {
    TempDir dir;
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    uint32_t made = 0;
    ZOT_DropFolder::SetStageMadeHook([&](int, const char*) {
        ++made;
        // Every descriptor below the lowest free one is in use: the next open finds none.
        const int lowest = dup(0);
        close(lowest);
        rlimit fewer = before;
        fewer.rlim_cur = static_cast<rlim_t>(lowest);
        setrlimit(RLIMIT_NOFILE, &fewer);
    });
    ZOT_DropFolder drop;
    const int opened = drop.Open(dir.Path().c_str());
    const int code = errno;
    setrlimit(RLIMIT_NOFILE, &before);
    ZOT_DropFolder::SetStageMadeHook({});
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(made, 1u);
    EXPECT_EQ(code, EMFILE);
    EXPECT_EQ(drop.DescribeOpenError(code), strerror(EMFILE));
    EXPECT_EQ(EntriesOf(dir.Path()), std::set<std::string>{});
}

} // namespace
} // namespace zot_drop_folder_test
