#include "libqel/engine/QEL_TreeWalk.h"
#include "libqel/network/QEL_ShareCredentials.h"

#include "common/ClosedPort.h"
#include "common/SmbServer.h"
#include "common/WaitFor.h"
#include "libkor/threads/ZOT_Sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using test_wait::WaitFor;

constexpr int kFolders = 6;
constexpr int kSubfolders = 4;
constexpr int kFiles = 8;
constexpr size_t kTotalFiles = kFolders * (kSubfolders * kFiles + 1);

// Folders of folders below the share "walk", so that helpers have work to take.
void FillWalkShare(const test_smb::SmbServer& server) {
    const std::string root = server.Folder("walk");
    for (int a = 0; a < kFolders; ++a) {
        const std::string folder = root + "/d" + std::to_string(a);
        mkdir(folder.c_str(), 0755);
        if (FILE* file = fopen((folder + "/top.txt").c_str(), "w")) fclose(file);
        for (int b = 0; b < kSubfolders; ++b) {
            const std::string sub = folder + "/e" + std::to_string(b);
            mkdir(sub.c_str(), 0755);
            for (int f = 0; f < kFiles; ++f)
                if (FILE* file = fopen((sub + "/f" + std::to_string(f)).c_str(), "w")) fclose(file);
        }
    }
}

// A server of its own whose share "walk" holds folders of folders.
test_smb::SmbServer& WalkServer() {
    static test_smb::SmbServer server(std::vector<std::string>{"walk"});
    static const bool started = [] {
        if (!server.Start()) return false;
        FillWalkShare(server);
        return true;
    }();
    (void)started;
    return server;
}

// Counts every file handed out by its path; slowMs per entry stands for rules that take time.
class FileCounter : public QEL_WalkVisitor {
public:
    explicit FileCounter(int slowMs) : m_slowMs(slowMs) {}
    int VisitEntry(uint32_t, const tagQEL_WALK_DIR&, const tagQEL_WALK_ENTRY& e) override {
        seen.fetch_add(1);
        if (m_slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_slowMs));
        if (e.type != DT_DIR) {
            std::lock_guard<std::mutex> lock(m_lock);
            ++files[std::string(e.fullPath, e.fullPathLength)];
        }
        return 1;
    }
    void WalkError(uint32_t, const char* path, uint32_t, int error) override {
        std::lock_guard<std::mutex> lock(m_lock);
        errors += std::string(path) + ": " + std::to_string(error) + "\n";
    }
    // "" when every file of the share came exactly once, else what went wrong.
    std::string EachFileOnce(const std::string& share) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (files.size() != kTotalFiles)
            return std::to_string(files.size()) + " files of " + std::to_string(kTotalFiles);
        for (const auto& [path, count] : files)
            if (count != 1 || path.compare(0, share.size(), share) != 0)
                return path + " came " + std::to_string(count) + " times";
        return "";
    }

    std::atomic<uint64_t> seen{0};
    std::mutex m_lock;
    std::map<std::string, int> files;
    std::string errors;

private:
    int m_slowMs;
};

// Several threads walk a share each through its own connection: each file once, whatever the
// thread count, and more than one thread really ran.
TEST(QEL_TreeWalkSmbThreads, EveryFileOfAShareOnceWithHelpers) {
    test_smb::SmbServer& smb = WalkServer();
    ASSERT_TRUE(smb.IsRunning()) << "smbd: " << smb.Failure();
    for (uint32_t threads : {1u, 2u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        QEL_TreeWalk walk;
        walk.SetThreads(threads);
        ASSERT_EQ(walk.AddRoot(smb.Share("walk").c_str()), 1);
        FileCounter counter(0);
        ASSERT_EQ(walk.Run(&counter), 1);
        EXPECT_EQ(counter.errors, "");
        EXPECT_EQ(counter.EachFileOnce(smb.Share("walk")), "");
        EXPECT_EQ(walk.GetFileCount(), kTotalFiles);
        // The first listing shares six folders while no thread is idle: a helper starts.
        EXPECT_EQ(walk.GetStartedThreads() > 1, threads > 1) << walk.GetStartedThreads();
    }
}

// Pause holds the helpers too, and the walk then finishes with each file once; a stop ends it early.
TEST(QEL_TreeWalkSmbThreads, PauseAndStopReachTheHelpers) {
    test_smb::SmbServer& smb = WalkServer();
    ASSERT_TRUE(smb.IsRunning()) << "smbd: " << smb.Failure();
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "pause");
        QEL_TreeWalk walk;
        walk.SetThreads(4);
        ASSERT_EQ(walk.AddRoot(smb.Share("walk").c_str()), 1);
        // 50 ms an entry: seconds in all, so the pause or the stop comes long before the end.
        FileCounter counter(50);
        ASSERT_EQ(walk.Start(&counter), 1);
        ASSERT_TRUE(WaitFor([&] { return counter.seen.load() >= 20; })) << "the walk did not progress";
        if (stop) {
            walk.Stop();
            ASSERT_EQ(walk.Wait(test_wait::kPatienceMs), 1u) << "the walk did not end";
            EXPECT_LT(counter.seen.load(), kTotalFiles);
            continue;
        }
        walk.Pause();
        ASSERT_TRUE(WaitFor([&] { return walk.IsPauseEffective() == 1; })) << "the pause did not hold";
        const uint64_t held = counter.seen.load();
        EXPECT_EQ(walk.Wait(60), ZOT_WAIT_TIMEOUT);
        EXPECT_EQ(counter.seen.load(), held);
        walk.Continue();
        ASSERT_EQ(walk.Wait(test_wait::kPatienceMs), 1u);
        EXPECT_FALSE(walk.IsStopRequested());
        EXPECT_EQ(counter.EachFileOnce(smb.Share("walk")), "");
        EXPECT_GT(walk.GetStartedThreads(), 1u);
    }
}

// A host that goes away in the middle of a walk, or was never there: one error that names the host, and
// none of its folders is asked for afterwards; the other hosts' folders are walked whole.
TEST(QEL_TreeWalkSmbThreads, ALostHostIsOneErrorAndItsFoldersAreDropped) {
    test_smb::SmbServer& kept = WalkServer();
    ASSERT_TRUE(kept.IsRunning()) << "smbd: " << kept.Failure();
    test_smb::SmbServer lost(std::vector<std::string>{"walk"});
    ASSERT_TRUE(lost.Start()) << "smbd: " << lost.Failure();
    FillWalkShare(lost);
    ClosedPort closed;
    const std::string down = "//127.0.0.1:" + std::to_string(closed.Port());

    QEL_TreeWalk walk;
    walk.SetThreads(4);
    ASSERT_EQ(walk.AddRoot(lost.Share("walk").c_str()), 1);
    ASSERT_EQ(walk.AddRoot((down + "/one").c_str()), 1);
    ASSERT_EQ(walk.AddRoot((down + "/two").c_str()), 1);
    // 50 ms an entry: seconds in all, so the host goes away long before the walk could end.
    FileCounter counter(50);
    ASSERT_EQ(walk.Start(&counter), 1);
    ASSERT_TRUE(WaitFor([&] { return counter.seen.load() >= 20; })) << "the walk did not progress";
    lost.Stop();
    ASSERT_EQ(walk.Wait(test_wait::kPatienceMs), 1u) << "the walk did not end";
    EXPECT_LT(counter.seen.load(), kTotalFiles + kFolders * (kSubfolders + 1));
    {
        // Each host once, and each share of the host that was down from the start named as not searched,
        // whichever thread reached it first.
        std::lock_guard<std::mutex> lock(counter.m_lock);
        std::multiset<std::string> errors;
        for (size_t at = 0, end; (end = counter.errors.find('\n', at)) != std::string::npos; at = end + 1)
            errors.insert(counter.errors.substr(at, end - at));
        const std::multiset<std::string> expected = {
            down + ": " + std::to_string(ECONNREFUSED), down + "/one: " + std::to_string(ENOTCONN),
            down + "/two: " + std::to_string(ENOTCONN),
            "//" + lost.Host() + ": " + std::to_string(ECONNREFUSED)};
        EXPECT_EQ(errors, expected) << counter.errors;
    }
    EXPECT_EQ(walk.GetLostHosts(), (std::vector<std::string>{down, "//" + lost.Host()}));

    // The next walk starts afresh: the host of the other server is walked whole.
    QEL_TreeWalk again;
    again.SetThreads(2);
    ASSERT_EQ(again.AddRoot(kept.Share("walk").c_str()), 1);
    FileCounter whole(0);
    ASSERT_EQ(again.Run(&whole), 1);
    EXPECT_EQ(whole.errors, "");
    EXPECT_EQ(whole.EachFileOnce(kept.Share("walk")), "");
}

// A share behind a stored login whose host name reaches another server halfway through the walk (the
// first one stopped, another took its port): the connection the walk used is lost, and a login sent again
// is refused there. The host is lost once, by name, and none of its folders left is asked for: no
// "Permission denied" (and no login) for each of them.
TEST(QEL_TreeWalkSmb, AHostThatNowRefusesTheLoginIsLostOnceNotRefusedForEachFolder) {
    auto first = std::make_unique<test_smb::SmbServer>();
    ASSERT_TRUE(first->Start()) << "smbd: " << first->Failure();
    const uint16_t port = first->Port();
    const std::string share = first->Share("priv");
    const std::string host = "//" + first->Host();
    for (int a = 0; a < kFolders; ++a) {
        const std::string folder = first->Folder("priv") + "/d" + std::to_string(a);
        mkdir(folder.c_str(), 0755);
        test_smb::WriteFile(folder + "/f.txt", "file\n");
    }
    QEL_ShareCredentials::Clear();
    ASSERT_EQ(QEL_ShareCredentials::Set("127.0.0.1", port, "priv", test_smb::SmbServer::kUser,
                                        test_smb::SmbServer::kPassword),
              1);
    // As the walk leaves the share's top folder (its folders are queued), the host name moves.
    class MovingHost : public FileCounter {
    public:
        using FileCounter::FileCounter;
        void LeaveDir(uint32_t, const tagQEL_WALK_DIR& dir) override {
            if (dir.depth == 0 && move) std::exchange(move, nullptr)();
        }
        std::function<void()> move;
    } counter(0);
    std::unique_ptr<test_smb::SmbServer> other;
    counter.move = [&] {
        first->Stop();
        other = std::make_unique<test_smb::SmbServer>(std::vector<std::string>{"priv"}, "", port);
        if (!other->Start()) ADD_FAILURE() << "smbd: " << other->Failure();
    };
    QEL_TreeWalk walk;
    walk.SetThreads(1);
    ASSERT_EQ(walk.AddRoot(share.c_str()), 1);
    ASSERT_EQ(walk.Run(&counter), 1);
    ASSERT_NE(other, nullptr) << counter.errors;
    EXPECT_EQ(walk.GetLostHosts(), std::vector<std::string>{host}) << counter.errors;
    std::lock_guard<std::mutex> lock(counter.m_lock);
    EXPECT_EQ(counter.errors.find(": " + std::to_string(EACCES)), std::string::npos) << counter.errors;
    EXPECT_EQ(std::count(counter.errors.begin(), counter.errors.end(), '\n'), 1) << counter.errors;
    EXPECT_EQ(counter.errors.rfind(host + ": ", 0), 0u) << counter.errors;
    QEL_ShareCredentials::Clear();
}

// A server that follows links shows a link to a folder of the share as that folder again. Each folder is
// listed once: under its real path where the folder it is in tells it apart (its ".." names another
// folder than the one the link is in), under one of the names where both are in one folder; a link to
// a folder around itself is the one loop; from a share folder below the link's, the same.
TEST(QEL_TreeWalkSmb, AFolderAServerShowsTwiceIsListedOnceAndOnlyALoopIsOne) {
    test_smb::SmbServer smb(std::vector<std::string>{"links"}, "  follow symlinks = yes\n");
    ASSERT_TRUE(smb.Start()) << "smbd: " << smb.Failure();
    const std::string folder = smb.Folder("links");
    for (const char* dir : {"/special", "/special/content", "/special/content/sub", "/other", "/other/deep"})
        mkdir((folder + dir).c_str(), 0755);
    for (const char* file : {"/special/content/a.log", "/special/content/sub/b.log"})
        if (FILE* f = fopen((folder + file).c_str(), "w")) fclose(f);
    ASSERT_EQ(symlink("content", (folder + "/special/alias_content").c_str()), 0);
    ASSERT_EQ(symlink("../../special/content", (folder + "/other/deep/far").c_str()), 0);
    ASSERT_EQ(symlink("..", (folder + "/special/content/up").c_str()), 0);

    for (const std::string& root : {smb.Share("links"), smb.Share("links") + "/special"}) {
        for (uint32_t threads : {1u, 4u}) {
            SCOPED_TRACE(root + ", threads " + std::to_string(threads));
            QEL_TreeWalk walk;
            walk.SetThreads(threads);
            ASSERT_EQ(walk.AddRoot(root.c_str()), 1);
            FileCounter counter(0);
            ASSERT_EQ(walk.Run(&counter), 1);
            std::lock_guard<std::mutex> lock(counter.m_lock);
            // The name the folder was listed under: the real one, or the link beside it.
            std::string shown;
            for (const char* name : {"/special/content", "/special/alias_content"})
                if (counter.files.count(smb.Share("links") + name + "/a.log")) shown = smb.Share("links") + name;
            ASSERT_FALSE(shown.empty()) << counter.errors;
            const std::map<std::string, int> expected{{shown + "/a.log", 1}, {shown + "/sub/b.log", 1}};
            EXPECT_EQ(counter.files, expected);
            EXPECT_EQ(counter.errors, shown + "/up: " + std::to_string(ELOOP) + "\n");
        }
    }
}

} // namespace
