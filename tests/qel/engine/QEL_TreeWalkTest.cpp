#include "libqel/engine/QEL_TreeWalk.h"
#include "common/MountNamespaceRun.h"
#include "common/UnprivilegedRun.h"
#include "common/WaitFor.h"
#include "qel/ScanTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using scantest::TempTree;

namespace {

// Records everything the walk hands out.
class Recorder : public QEL_WalkVisitor {
public:
    struct Error {
        std::string path;
        uint32_t op;
        int error;
    };

    int EnterDir(uint32_t, const tagQEL_WALK_DIR& dir) override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!entered.insert(std::string(dir.path, dir.pathLength)).second) enteredTwice = true;
        keys[std::string(dir.path, dir.pathLength)] = {dir.dev, dir.ino};
        return 1;
    }
    int VisitEntry(uint32_t thread, const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& e) override {
        std::string full(e.fullPath, e.fullPathLength);
        std::lock_guard<std::mutex> lock(m_lock);
        if (thread >= threadLimit) badThread = true;
        // The name must be the tail of the full path, behind the directory and one '/'.
        if (std::string(e.name, e.nameLength) != full.substr(full.size() - e.nameLength) ||
            full.compare(0, dir.pathLength, dir.path) != 0)
            badEntry = true;
        (e.type == DT_DIR ? dirs : files).insert(full);
        types[full] = e.type;
        if (e.linkFollowed) followed.insert(full);
        return skip.count(full) ? 0 : 1;
    }
    void WalkError(uint32_t, const char* path, uint32_t op, int error) override {
        std::lock_guard<std::mutex> lock(m_lock);
        errors.push_back({path, op, error});
    }

    std::mutex m_lock;
    std::set<std::string> entered, dirs, files, followed, skip;
    std::map<std::string, uint8_t> types;
    std::map<std::string, std::pair<uint64_t, uint64_t>> keys; // (device, inode) of each entered directory
    std::vector<Error> errors;
    bool enteredTwice = false;
    bool badEntry = false;
    bool badThread = false;
    uint32_t threadLimit = QEL_TreeWalk::MAX_THREADS;
};

// "" when every entered directory was handed out with the device and inode that stat gives it (the loop
// guard's key), else the first that was not. No gtest assertion: it also runs in child processes.
std::string KeysMatchStat(const Recorder& rec) {
    for (const auto& [path, key] : rec.keys) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return "cannot stat " + path;
        if (key.first != static_cast<uint64_t>(st.st_dev) || key.second != static_cast<uint64_t>(st.st_ino))
            return "wrong key for " + path + ": " + std::to_string(key.first) + "/" + std::to_string(key.second) +
                   ", stat " + std::to_string(st.st_dev) + "/" + std::to_string(st.st_ino);
    }
    return "";
}

// A tree of some breadth and depth with files, links, a fifo and empty directories.
void BuildMixedTree(const TempTree& t) {
    for (int a = 0; a < 6; ++a) {
        std::string da = "d" + std::to_string(a);
        t.Dir(da);
        for (int b = 0; b < a; ++b) {
            std::string db = da + "/e" + std::to_string(b);
            t.Dir(db);
            for (int f = 0; f < 7; ++f)
                t.File(db + "/f" + std::to_string(f) + (f % 2 ? ".log" : ".txt"), "x");
            if (b == 2) t.Dir(db + "/deep/deeper/deepest");
        }
        t.File(da + "/top.dat");
    }
    t.Dir("empty");
    t.File("root.txt", "abc");
    t.Link("root.txt", "link-to-file");
    t.Link("d5", "link-to-dir");
    t.Link("nowhere", "dangling");
    mkfifo((t / "fifo").c_str(), 0644);
}

} // namespace

TEST(QEL_TreeWalkThreads, SeesExactlyWhatAReferenceWalkSees) {
    TempTree t;
    BuildMixedTree(t);
    scantest::RefWalk ref = scantest::ReferenceWalk(t.Path());
    for (uint32_t threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        QEL_TreeWalk walk;
        walk.SetThreads(threads);
        ASSERT_EQ(walk.AddRoot(t.Path().c_str()), 1);
        Recorder rec;
        rec.threadLimit = threads;
        ASSERT_EQ(walk.Run(&rec), 1);
        std::set<std::string> allDirs = rec.dirs;
        allDirs.insert(t.Path());
        EXPECT_EQ(allDirs, ref.dirs);
        EXPECT_EQ(rec.entered, ref.dirs);
        EXPECT_EQ(rec.files, ref.files);
        EXPECT_EQ(walk.GetDirCount(), ref.dirs.size());
        EXPECT_EQ(walk.GetFileCount(), ref.files.size());
        EXPECT_EQ(walk.GetErrorCount(), 0u);
        EXPECT_TRUE(rec.errors.empty());
        EXPECT_FALSE(rec.enteredTwice);
        EXPECT_FALSE(rec.badEntry);
        EXPECT_FALSE(rec.badThread);
        EXPECT_EQ(KeysMatchStat(rec), "");
        EXPECT_EQ(rec.types[t / "link-to-dir"], DT_LNK);
        EXPECT_EQ(rec.types[t / "fifo"], DT_FIFO);
        EXPECT_EQ(rec.types[t / "root.txt"], DT_REG);
    }
}

TEST(QEL_TreeWalk, RootsAreNormalisedAndOverlapsWalkedOnce) {
    TempTree t;
    t.Dir("a/b");
    t.File("a/b/x");
    t.File("a/y");
    QEL_TreeWalk walk;
    walk.SetThreads(2);
    EXPECT_EQ(walk.AddRoot(nullptr), 0);
    EXPECT_EQ(walk.AddRoot(""), 0);
    ASSERT_EQ(walk.AddRoot((t.Path() + "/a/b///").c_str()), 1);
    ASSERT_EQ(walk.AddRoot((t.Path() + "/a/").c_str()), 1);
    Recorder rec;
    ASSERT_EQ(walk.Run(&rec), 1);
    EXPECT_EQ(rec.files, (std::set<std::string>{t / "a/b/x", t / "a/y"}));
    EXPECT_EQ(walk.GetDirCount(), 2u);
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_FALSE(rec.enteredTwice);
    EXPECT_TRUE(rec.entered.count(t / "a/b")); // no trailing '/'
}

TEST(QEL_TreeWalk, MissingRootAndFileRootAreErrors) {
    TempTree t;
    t.File("plain");
    struct Case {
        std::string root;
        int error;
    } cases[] = {{t / "absent", ENOENT}, {t / "plain", ENOTDIR}};
    for (const Case& c : cases) {
        QEL_TreeWalk walk;
        walk.AddRoot(c.root.c_str());
        Recorder rec;
        walk.Run(&rec);
        ASSERT_EQ(rec.errors.size(), 1u) << c.root;
        EXPECT_EQ(rec.errors[0].path, c.root);
        EXPECT_EQ(rec.errors[0].op, QEL_WALK_OP_OPEN);
        EXPECT_EQ(rec.errors[0].error, c.error);
        EXPECT_EQ(walk.GetErrorCount(), 1u);
        EXPECT_EQ(walk.GetDirCount(), 0u);
    }
}

TEST(QEL_TreeWalk, OddNamesArriveByteForByte) {
    TempTree t;
    const std::string names[] = {
        std::string("ctl\x01name"), std::string("bad\xff\xfeutf8"),
        std::string("half\xc3"),    std::string(255, 'n'),
        std::string("new\nline"),   std::string(" lead and trail "),
        std::string("-dash"),       std::string("\xc3\xa9t\xc3\xa9.txt"),
    };
    std::set<std::string> expected;
    for (const std::string& n : names) {
        t.File(n);
        expected.insert(t / n);
    }
    std::string longDir(255, 'd');
    t.Dir(longDir);
    t.File(longDir + "/" + std::string(255, 'f'));
    expected.insert(t / (longDir + "/" + std::string(255, 'f')));

    QEL_TreeWalk walk;
    walk.AddRoot(t.Path().c_str());
    Recorder rec;
    ASSERT_EQ(walk.Run(&rec), 1);
    EXPECT_EQ(rec.files, expected);
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_FALSE(rec.badEntry);
}

TEST(QEL_TreeWalk, PathsTooLongForTheBuffersAreReportedNotDropped) {
    // Chain of 255-byte directories past 4096 bytes, built relative to descriptors.
    TempTree t;
    std::string part(255, 'p');
    int fd = open(t.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string path = t.Path();
    std::string lastFitting;
    for (int level = 0; level < 18; ++level) {
        ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
        int sub = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
        path += "/" + part;
        if (path.size() < QEL_TreeWalk::PATH_SIZE) lastFitting = path;
        int file = openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
        close(file);
    }
    close(fd);

    QEL_TreeWalk walk;
    walk.AddRoot(t.Path().c_str());
    Recorder rec;
    ASSERT_EQ(walk.Run(&rec), 1);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0].op, QEL_WALK_OP_NAME);
    EXPECT_EQ(rec.errors[0].error, ENAMETOOLONG);
    EXPECT_EQ(rec.errors[0].path.size(), QEL_TreeWalk::PATH_SIZE - 1);
    EXPECT_EQ(rec.errors[0].path.compare(0, lastFitting.size(), lastFitting), 0);
    // Every directory whose path fits was listed, with its leaf.
    EXPECT_TRUE(rec.entered.count(lastFitting));
    EXPECT_TRUE(rec.files.count(lastFitting + "/leaf"));
    for (const std::string& f : rec.files)
        EXPECT_LT(f.size(), QEL_TreeWalk::PATH_SIZE);
}

// Listings of every length end where the directory ends: empty, one entry, and far more than one read.
TEST(QEL_TreeWalk, LargeDirectoriesAreListedToTheEnd) {
    TempTree t;
    t.Dir("empty");
    t.Dir("one");
    t.File("one/only");
    t.Dir("large/below");
    std::set<std::string> expected{t / "one/only"};
    const std::string tail(90, 'x'); // about 110 bytes per entry: some 300 KB of listing
    for (int i = 0; i < 3000; ++i) {
        std::string rel = "large/" + std::to_string(i) + tail;
        t.File(rel);
        expected.insert(t / rel);
    }
    t.File("large/below/last");
    expected.insert(t / "large/below/last");
    for (uint32_t threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        QEL_TreeWalk walk;
        walk.SetThreads(threads);
        walk.AddRoot(t.Path().c_str());
        Recorder rec;
        ASSERT_EQ(walk.Run(&rec), 1);
        EXPECT_EQ(rec.files, expected);
        EXPECT_EQ(walk.GetFileCount(), expected.size());
        EXPECT_EQ(rec.entered, (std::set<std::string>{t.Path(), t / "empty", t / "one", t / "large",
                                                      t / "large/below"}));
        EXPECT_TRUE(rec.errors.empty());
    }
}

// Open directories are kept for their subdirectories only within a share of the descriptor limit;
// beyond it subdirectories are opened by their full paths. Either way nothing stays open after the walk.
TEST(QEL_TreeWalkThreads, KeptDirectoriesStayWithinTheDescriptorLimit) {
    // A binary tree seven levels deep: a walk holds a directory on each level of its way down while the
    // other branch waits, more than the lowered limit allows.
    TempTree t;
    std::set<std::string> expected;
    for (int leaf = 0; leaf < 128; ++leaf) {
        std::string rel;
        for (int level = 6; level >= 0; --level)
            rel += ((leaf >> level) & 1) ? "r/" : "l/";
        t.Dir(rel.substr(0, rel.size() - 1));
        t.File(rel + "f");
        expected.insert(t / (rel + "f"));
    }
    auto openDescriptors = [] {
        size_t count = 0;
        if (DIR* d = opendir("/proc/self/fd")) {
            while (readdir(d))
                ++count;
            closedir(d);
        }
        return count;
    };
    struct rlimit saved {};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    for (rlim_t limit : {saved.rlim_cur, static_cast<rlim_t>(20)}) {
        SCOPED_TRACE(limit);
        struct rlimit lowered = saved;
        lowered.rlim_cur = std::min(limit, saved.rlim_cur);
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &lowered));
        const size_t before = openDescriptors();
        QEL_TreeWalk walk;
        walk.SetThreads(2);
        walk.AddRoot(t.Path().c_str());
        Recorder rec;
        const int ran = walk.Run(&rec);
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
        ASSERT_EQ(ran, 1);
        EXPECT_EQ(rec.files, expected);
        EXPECT_TRUE(rec.errors.empty());
        EXPECT_EQ(KeysMatchStat(rec), "");
        EXPECT_EQ(openDescriptors(), before);
    }
}

// Mount points: a file system mounted inside the tree is entered with its own device (and left out with
// ONE_FILESYSTEM); a bind mount of an ancestor below itself is a loop, reported once and not entered; a
// bind mount of another folder of the tree is that folder again, listed at its own path only.
// The mounts live in a private mount namespace of a child process.
TEST(QEL_TreeWalk, MountPointsAndBindMountLoops) {
    TempTree t(0755);
    t.Dir("a/b/m");
    t.File("a/f.txt", "x");
    t.Dir("t");
    t.File("plain.txt");
    // A bind mount of a folder beside it: the same folder twice, no loop. It is listed once, at its own
    // path.
    t.Dir("s/inner");
    t.File("s/inner/g.txt");
    t.Dir("v/m2");

    auto check = [&]() -> std::string {
        if (mount((t / "a").c_str(), (t / "a/b/m").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("bind mount: ") + strerror(errno);
        if (mount((t / "s").c_str(), (t / "v/m2").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("bind mount: ") + strerror(errno);
        if (mount("tmpfs", (t / "t").c_str(), "tmpfs", 0, "size=16m") != 0)
            return std::string("tmpfs: ") + strerror(errno);
        // Inside the tmpfs: a directory longer than one read, and a deeper one.
        std::set<std::string> tmpFiles;
        mkdir((t / "t/sub").c_str(), 0755);
        mkdir((t / "t/sub/deeper").c_str(), 0755);
        for (int i = 0; i < 1500; ++i) {
            std::string path = t / ("t/sub/" + std::to_string(i) + std::string(90, 'y'));
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return "create " + path;
            close(fd);
            tmpFiles.insert(path);
        }
        int fd = open((t / "t/sub/deeper/z").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return "create z";
        close(fd);
        tmpFiles.insert(t / "t/sub/deeper/z");

        for (uint32_t flags : {0u, static_cast<uint32_t>(QEL_TreeWalk::ONE_FILESYSTEM)}) {
            for (uint32_t threads : {1u, 4u}) {
                const std::string which = " (flags " + std::to_string(flags) + ", threads " +
                                          std::to_string(threads) + ")";
                QEL_TreeWalk walk;
                walk.SetThreads(threads);
                walk.SetFlags(flags);
                walk.AddRoot(t.Path().c_str());
                Recorder rec;
                if (!walk.Run(&rec)) return "walk did not finish" + which;
                std::set<std::string> expected{t / "a/f.txt", t / "plain.txt", t / "s/inner/g.txt"};
                std::set<std::string> entered{t.Path(), t / "a", t / "a/b", t / "s", t / "s/inner", t / "v"};
                if (!flags) {
                    expected.insert(tmpFiles.begin(), tmpFiles.end());
                    entered.insert({t / "t", t / "t/sub", t / "t/sub/deeper"});
                }
                if (rec.files != expected)
                    return "files: " + std::to_string(rec.files.size()) + " instead of " +
                           std::to_string(expected.size()) + which;
                if (rec.entered != entered || rec.enteredTwice) return "wrong directories entered" + which;
                if (rec.errors.size() != 1 || rec.errors[0].path != t / "a/b/m" ||
                    rec.errors[0].op != QEL_WALK_OP_LOOP)
                    return "the bind mount loop was not reported once" + which;
                std::string keys = KeysMatchStat(rec);
                if (!keys.empty()) return keys + which;
                if (!flags && rec.keys[t / "t"].first == rec.keys[t.Path()].first)
                    return "the tmpfs has the device of its parent" + which;
            }
        }
        return "";
    };
    mount_test::Outcome outcome = mount_test::RunInMountNamespace(check);
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

TEST(QEL_TreeWalk, SymbolicLinkLoops) {
    TempTree t;
    t.Dir("a/b");
    t.File("a/b/file");
    t.Link("..", "a/b/up");         // loops back to a
    t.Link("../../a", "a/b/again"); // the same directory by another name
    TempTree outside;
    outside.Dir("o");
    outside.File("o/there");
    t.Link(outside / "o", "a/out");

    struct Case {
        uint32_t flags;
        size_t loops;
        bool outsideSeen;
        uint64_t dirs;
    } cases[] = {
        {0, 0, false, 3},                         // root, a, b; links are plain entries
        {QEL_TreeWalk::FOLLOW_LINKS, 2, true, 4}, // + o; up and again lead to a: both reported
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        QEL_TreeWalk walk;
        walk.SetThreads(4);
        walk.SetFlags(c.flags);
        walk.AddRoot(t.Path().c_str());
        Recorder rec;
        ASSERT_EQ(walk.Run(&rec), 1);
        size_t loops = 0;
        for (const auto& e : rec.errors) {
            EXPECT_EQ(e.op, QEL_WALK_OP_LOOP);
            EXPECT_EQ(e.error, ELOOP);
            EXPECT_TRUE(e.path == t / "a/b/up" || e.path == t / "a/b/again") << e.path;
            ++loops;
        }
        EXPECT_EQ(loops, c.loops);
        EXPECT_EQ(walk.GetDirCount(), c.dirs);
        EXPECT_EQ(rec.files.count(t / "a/out/there") == 1, c.outsideSeen);
        if (c.flags) {
            EXPECT_TRUE(rec.followed.count(t / "a/out"));
            EXPECT_EQ(rec.types[t / "a/b/up"], DT_DIR);
        } else {
            EXPECT_EQ(rec.types[t / "a/b/up"], DT_LNK);
        }
    }
}

// Followed links to folders of the same tree: every folder is listed once, under the path that has no
// link in it, whichever way the walk meets it first; a link to a folder around itself is the one loop.
TEST(QEL_TreeWalk, AFolderReachedAgainThroughALinkIsSearchedUnderItsRealPath) {
    TempTree t;
    t.Dir("special/content/sub");
    t.File("special/content/a.log");
    t.File("special/content/sub/b.log");
    t.Link("content", "special/alias_content");      // beside the folder
    t.Dir("other/deep");
    t.Link("../../special/content", "other/deep/far"); // elsewhere in the tree
    t.Link("sub", "special/content/sub_again");       // inside the folder itself
    t.Link("..", "special/content/up");               // around itself: a loop
    TempTree outside;
    outside.File("there.log");
    t.Link(outside.Path(), "other/out"); // a folder outside the tree: searched through its link

    const std::set<std::string> expected{t / "special/content/a.log", t / "special/content/sub/b.log",
                                         t / "other/out/there.log"};
    for (uint32_t threads : {1u, 4u}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", round " + std::to_string(round));
            QEL_TreeWalk walk;
            walk.SetThreads(threads);
            walk.SetFlags(QEL_TreeWalk::FOLLOW_LINKS);
            walk.AddRoot(t.Path().c_str());
            Recorder rec;
            ASSERT_EQ(walk.Run(&rec), 1);
            EXPECT_EQ(rec.files, expected);
            EXPECT_FALSE(rec.enteredTwice);
            EXPECT_EQ(rec.entered.count(t / "special/content"), 1u);
            EXPECT_EQ(rec.entered.count(t / "special/content/sub"), 1u);
            std::string errors;
            for (const auto& e : rec.errors)
                errors += e.path + " (" + std::to_string(e.op) + ") ";
            ASSERT_EQ(rec.errors.size(), 1u) << errors;
            EXPECT_EQ(rec.errors[0].path, t / "special/content/up");
            EXPECT_EQ(rec.errors[0].op, QEL_WALK_OP_LOOP);
        }
    }
}

TEST(QEL_TreeWalk, UnreadableFolderIsOneErrorWithItsPath) {
    // A folder without permissions. Root reads it anyway, so the walk then runs in a child process
    // that has dropped to the unprivileged user.
    TempTree t(0755);
    t.Dir("open/inner");
    t.File("open/inner/a");
    t.File("open/b");
    t.Dir("locked");
    t.File("locked/secret");
    t.Dir("locked/sub");
    chmod((t / "locked").c_str(), 0);

    auto check = [&]() -> std::string {
        QEL_TreeWalk walk;
        walk.SetThreads(2);
        walk.AddRoot(t.Path().c_str());
        Recorder rec;
        if (!walk.Run(&rec)) return "walk did not finish";
        if (rec.errors.size() != 1) return "errors: " + std::to_string(rec.errors.size());
        if (rec.errors[0].path != t / "locked" || rec.errors[0].op != QEL_WALK_OP_OPEN ||
            rec.errors[0].error != EACCES)
            return "wrong error: " + rec.errors[0].path + " " + std::to_string(rec.errors[0].error);
        if (rec.files != std::set<std::string>{t / "open/inner/a", t / "open/b"}) return "wrong files";
        if (walk.GetDirCount() != 3 || walk.GetErrorCount() != 1) return "wrong counters";
        return "";
    };

    unprivileged_test::Outcome outcome = unprivileged_test::RunUnprivileged(check);
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

TEST(QEL_TreeWalk, DirectoryVanishingBeforeItIsListed) {
    TempTree t;
    t.Dir("keep");
    t.File("keep/k");
    t.Dir("gone/sub");
    t.File("gone/sub/g");

    // Removes "gone" as soon as the walk has seen its entry, before it can be opened.
    class Remover : public Recorder {
    public:
        int VisitEntry(uint32_t thread, const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& e) override {
            if (std::string(e.name) == "gone") {
                int fd = open(e.fullPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                test_dir::RemoveBelow(fd);
                close(fd);
                rmdir(e.fullPath);
            }
            return Recorder::VisitEntry(thread, dir, e);
        }
    };
    QEL_TreeWalk walk;
    walk.SetThreads(1);
    walk.AddRoot(t.Path().c_str());
    Remover rec;
    ASSERT_EQ(walk.Run(&rec), 1);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0].path, t / "gone");
    EXPECT_EQ(rec.errors[0].op, QEL_WALK_OP_OPEN);
    EXPECT_EQ(rec.errors[0].error, ENOENT);
    EXPECT_EQ(rec.files, std::set<std::string>{t / "keep/k"});
}

TEST(QEL_TreeWalk, StatEntryOfAVanishedFileFails) {
    TempTree t;
    t.File("here", "12345");
    t.File("vanishing", "1");
    struct Stater : QEL_WalkVisitor {
        int VisitEntry(uint32_t, const tagQEL_WALK_DIR& dir, const tagQEL_WALK_ENTRY& e) override {
            if (std::string(e.name) == "vanishing") unlinkat(dir.fd, e.name, 0);
            struct statx sx;
            int error = QEL_TreeWalk::StatEntry(dir, e, STATX_SIZE, &sx);
            results[e.name] = error ? -error : static_cast<long>(sx.stx_size);
            return 1;
        }
        std::map<std::string, long> results;
    } stater;
    QEL_TreeWalk walk;
    walk.SetThreads(1);
    walk.AddRoot(t.Path().c_str());
    ASSERT_EQ(walk.Run(&stater), 1);
    EXPECT_EQ(stater.results["here"], 5);
    EXPECT_EQ(stater.results["vanishing"], -ENOENT);
}

// A share file's read error that says the connection is gone loses its host (one error for the host);
// any other error stays the file's own.
TEST(QEL_TreeWalk, ReadErrorsThatMeanTheConnectionIsGoneLoseTheHost) {
    TempTree t;
    t.File("one", "1");
    struct Case {
        int error;
        bool lost;
    };
    static const Case cases[] = {{ENETRESET, true}, {ECONNRESET, true}, {EPIPE, true}, {ETIMEDOUT, true},
                                 {ENOENT, false},   {EACCES, false},    {EIO, false}};
    struct Loser : Recorder {
        QEL_TreeWalk* walk = nullptr;
        std::vector<bool> answers;
        int VisitEntry(uint32_t thread, const tagQEL_WALK_DIR&, const tagQEL_WALK_ENTRY&) override {
            for (size_t k = 0; k < std::size(cases); ++k) {
                const std::string path = "//host" + std::to_string(k) + ":445/share/f.txt";
                answers.push_back(walk->LoseHostOf(thread, path.c_str(), cases[k].error));
            }
            return 1;
        }
    } loser;
    QEL_TreeWalk walk;
    loser.walk = &walk;
    walk.SetThreads(1);
    walk.AddRoot(t.Path().c_str());
    ASSERT_EQ(walk.Run(&loser), 1);
    ASSERT_EQ(loser.answers.size(), std::size(cases));
    std::vector<std::string> lost;
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(loser.answers[k], cases[k].lost) << strerror(cases[k].error);
        if (cases[k].lost) lost.push_back("//host" + std::to_string(k) + ":445");
    }
    EXPECT_EQ(walk.GetLostHosts(), lost);
    ASSERT_EQ(loser.errors.size(), lost.size());
    for (const Recorder::Error& e : loser.errors)
        EXPECT_EQ(e.op, QEL_WALK_OP_HOST) << e.path;
}

TEST(QEL_TreeWalk, RefusedDirectoriesAreNotEnteredAndDepthIsLimited) {
    TempTree t;
    t.Dir("x/y/z");
    t.File("x/y/z/deep");
    t.File("x/y/mid");
    t.Dir("skip/inner");
    t.File("skip/inner/hidden");
    {
        QEL_TreeWalk walk;
        walk.AddRoot(t.Path().c_str());
        Recorder rec;
        rec.skip.insert(t / "skip");
        ASSERT_EQ(walk.Run(&rec), 1);
        EXPECT_FALSE(rec.entered.count(t / "skip"));
        EXPECT_FALSE(rec.files.count(t / "skip/inner/hidden"));
        EXPECT_TRUE(rec.files.count(t / "x/y/z/deep"));
        EXPECT_EQ(walk.GetSkippedDirCount(), 1u);
    }
    {
        QEL_TreeWalk walk;
        walk.SetMaxDepth(2);
        walk.AddRoot(t.Path().c_str());
        Recorder rec;
        ASSERT_EQ(walk.Run(&rec), 1);
        EXPECT_TRUE(rec.files.count(t / "x/y/mid"));
        EXPECT_TRUE(rec.dirs.count(t / "x/y/z")); // seen as an entry, not entered
        EXPECT_FALSE(rec.entered.count(t / "x/y/z"));
        EXPECT_FALSE(rec.files.count(t / "x/y/z/deep"));
    }
}

namespace {

// A tree wide enough that a walk with a slow visitor takes seconds.
void BuildWideTree(const TempTree& t, int dirs, int filesPerDir) {
    for (int d = 0; d < dirs; ++d) {
        std::string dir = "w" + std::to_string(d);
        t.Dir(dir);
        for (int f = 0; f < filesPerDir; ++f)
            t.File(dir + "/" + std::to_string(f));
    }
}

// Spends some time on every entry (2 ms by default), like a rule that reads file content.
class SlowVisitor : public QEL_WalkVisitor {
public:
    explicit SlowVisitor(std::chrono::milliseconds perEntry = std::chrono::milliseconds(2))
        : m_perEntry(perEntry) {}
    int VisitEntry(uint32_t, const tagQEL_WALK_DIR&, const tagQEL_WALK_ENTRY&) override {
        seen.fetch_add(1);
        std::this_thread::sleep_for(m_perEntry);
        return 1;
    }
    std::atomic<uint64_t> seen{0};

private:
    std::chrono::milliseconds m_perEntry;
};

using test_wait::WaitFor;

} // namespace

// Each thread ends with the entry in hand, not with the rest of its folder.
TEST(QEL_TreeWalkThreads, StopEndsTheWalkAfterTheEntriesInHand) {
    TempTree t;
    BuildWideTree(t, 20, 100); // 2000 entries of 50 ms: 25 s on four threads
    QEL_TreeWalk walk;
    walk.SetThreads(4);
    walk.AddRoot(t.Path().c_str());
    SlowVisitor visitor(std::chrono::milliseconds(50));
    ASSERT_EQ(walk.Start(&visitor), 1);
    ASSERT_TRUE(WaitFor([&] { return visitor.seen.load() >= 8; })) << "walk did not progress";
    const uint64_t atStop = visitor.seen.load();
    walk.Stop();
    ASSERT_EQ(walk.Wait(test_wait::kPatienceMs), 1u) << "walk did not end";
    // Four threads, each with an entry in hand, and what they began while this thread went on to the stop
    // (300 ms of it at most); a walk that finished its folders would visit dozens more each.
    EXPECT_LE(visitor.seen.load() - atStop, 24u);
    EXPECT_TRUE(walk.IsStopRequested());
    EXPECT_LT(walk.GetFileCount(), 2000u);
    EXPECT_LT(visitor.seen.load(), 2000u);
}

TEST(QEL_TreeWalkThreads, PauseHoldsEveryThreadAndContinueFinishes) {
    TempTree t;
    BuildWideTree(t, 6, 20); // 126 entries of 50 ms: 2 s on three threads
    scantest::RefWalk ref = scantest::ReferenceWalk(t.Path());
    QEL_TreeWalk walk;
    walk.SetThreads(3);
    walk.AddRoot(t.Path().c_str());
    SlowVisitor visitor(std::chrono::milliseconds(50));
    ASSERT_EQ(walk.Start(&visitor), 1);
    ASSERT_TRUE(WaitFor([&] { return visitor.seen.load() >= 5; }));
    const uint64_t atPause = visitor.seen.load();
    walk.Pause();
    ASSERT_TRUE(WaitFor([&] { return walk.IsPauseEffective() == 1; })) << "pause not effective";
    uint64_t seen = visitor.seen.load();
    // Three threads, each with an entry in hand, and what they began while this thread went on to the
    // pause (300 ms of it at most): the pause takes hold at the next entry, not at the end of a folder.
    EXPECT_LE(seen - atPause, 18u);
    EXPECT_EQ(walk.Wait(60), 15u); // still running, held
    EXPECT_EQ(visitor.seen.load(), seen);
    walk.Continue();
    ASSERT_EQ(walk.Wait(test_wait::kPatienceMs), 1u);
    EXPECT_FALSE(walk.IsStopRequested());
    EXPECT_EQ(walk.GetFileCount(), ref.files.size());
    EXPECT_EQ(visitor.seen.load(), ref.files.size() + ref.dirs.size() - 1);
}

TEST(QEL_TreeWalkThreads, StopWhilePausedEndsTheWalk) {
    TempTree t;
    BuildWideTree(t, 8, 30);
    QEL_TreeWalk walk;
    walk.SetThreads(2);
    walk.AddRoot(t.Path().c_str());
    SlowVisitor visitor;
    ASSERT_EQ(walk.Start(&visitor), 1);
    walk.Pause();
    ASSERT_TRUE(WaitFor([&] { return walk.IsPauseEffective() == 1; }));
    walk.Stop();
    EXPECT_EQ(walk.Wait(test_wait::kPatienceMs), 1u) << "the stop did not wake the paused threads";
}

TEST(QEL_TreeWalkThreads, RunsAgainAfterAWalk) {
    TempTree t;
    BuildMixedTree(t);
    scantest::RefWalk ref = scantest::ReferenceWalk(t.Path());
    QEL_TreeWalk walk;
    walk.SetThreads(8);
    walk.AddRoot(t.Path().c_str());
    for (int run = 0; run < 3; ++run) {
        Recorder rec;
        ASSERT_EQ(walk.Run(&rec), 1);
        EXPECT_EQ(rec.files, ref.files) << run;
        EXPECT_EQ(walk.GetFileCount(), ref.files.size());
    }
    char current[QEL_TreeWalk::PATH_SIZE];
    walk.GetCurrentDir(current, sizeof(current));
    EXPECT_EQ(std::string(current).compare(0, t.Path().size(), t.Path()), 0);
}

// Threads start only as work appears: a folder without subfolders is listed by one thread, each root
// may get its own from the start, and never more than the limit.
TEST(QEL_TreeWalk, ThreadsStartAsWorkAppears) {
    TempTree t;
    for (int r = 0; r < 3; ++r) {
        t.Dir("r" + std::to_string(r));
        for (int f = 0; f < 5; ++f)
            t.File("r" + std::to_string(r) + "/f" + std::to_string(f), "x");
    }
    struct Case {
        uint32_t threads;
        int roots;
        uint32_t started;
    } cases[] = {{8, 1, 1}, {8, 3, 3}, {2, 3, 2}, {1, 3, 1}};
    for (const Case& c : cases) {
        QEL_TreeWalk walk;
        walk.SetThreads(c.threads);
        for (int r = 0; r < c.roots; ++r)
            walk.AddRoot((t / ("r" + std::to_string(r))).c_str());
        Recorder rec;
        ASSERT_EQ(walk.Run(&rec), 1);
        EXPECT_EQ(rec.files.size(), 5u * c.roots) << c.threads << " threads, " << c.roots << " roots";
        EXPECT_EQ(walk.GetStartedThreads(), c.started) << c.threads << " threads, " << c.roots << " roots";
    }
}

// A thread that shares subfolders while no other is idle gets a helper: the first thread is held in
// a subfolder until a second one enters another, which only a started helper can do.
TEST(QEL_TreeWalkThreads, HelperStartsWhenFoldersAreShared) {
    TempTree t;
    for (int d = 0; d < 4; ++d) {
        t.Dir("d" + std::to_string(d));
        t.File("d" + std::to_string(d) + "/f", "x");
    }
    class Holder : public QEL_WalkVisitor {
    public:
        int EnterDir(uint32_t, const tagQEL_WALK_DIR& dir) override {
            if (dir.depth != 1) return 1;
            std::unique_lock<std::mutex> lock(m_lock);
            ++inside;
            m_cond.notify_all();
            if (!m_cond.wait_for(lock, test_wait::kPatience, [&] { return inside >= 2; })) timedOut = true;
            return 1;
        }
        int VisitEntry(uint32_t, const tagQEL_WALK_DIR&, const tagQEL_WALK_ENTRY& e) override {
            if (e.type != DT_DIR) files.fetch_add(1);
            return 1;
        }
        void WalkError(uint32_t, const char*, uint32_t, int) override {}
        std::mutex m_lock;
        std::condition_variable m_cond;
        int inside = 0;
        bool timedOut = false;
        std::atomic<int> files{0};
    } holder;
    QEL_TreeWalk walk;
    walk.SetThreads(4);
    walk.AddRoot(t.Path().c_str());
    ASSERT_EQ(walk.Run(&holder), 1);
    EXPECT_FALSE(holder.timedOut) << "no second thread entered a subfolder";
    EXPECT_GE(walk.GetStartedThreads(), 2u);
    EXPECT_LE(walk.GetStartedThreads(), 4u);
    EXPECT_EQ(holder.files.load(), 4);
}
