#include "libqel/engine/ZOT_SearchEngine.h"
#include "common/FileBytes.h"
#include "common/UnprivilegedRun.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/engine/ZOT_FileScanner.h"
#include "qel/ScanTestTree.h"
#include "qel/SearchEngineTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using engine_test::FoundPaths;
using engine_test::LogLines;
using engine_test::MakeCommand;
using engine_test::RunSearch;
using scantest::TempTree;

namespace {

const std::string kLongName = std::string(251, 'n') + ".log"; // 255 bytes, the longest name allowed

// A small tree with the names a search must not trip over and a few sizes and contents.
void MakeMixedTree(const TempTree& t) {
    t.Dir("a/b/c");
    t.Dir("d");
    t.Dir("empty");
    t.Dir("f/g");
    t.File("x.log", "plain");
    t.File("Y.LOG", "upper case");
    t.File("a/notes.txt", "some needle here");
    t.File("a/b/NEEDLE.txt", "NeEdLe in capitals");
    t.Sparse("a/b/big.bin", 2 * 1024 * 1024);
    t.File("a/b/c/\x01odd.log");
    t.File("a/b/c/bad\xff\xfe.txt", "needle");
    t.File("d/" + kLongName, "long");
    t.File("d/.hidden.log", "hidden");
    t.File("d/with space.log");
    t.Link("../x.log", "d/link.log");
    t.Link("..", "f/g/loop"); // a loop if links were followed
    for (int i = 0; i < 40; ++i)
        t.File("f/file" + std::to_string(i) + (i % 3 ? ".txt" : ".log"),
               std::string(static_cast<size_t>(i) * 50, 'z'));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

off_t LinkSize(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

using test_files::ReadAll;

struct RuleCase {
    const char* title;
    std::string xml;
    std::function<bool(const std::string& path)> matches; // the same rule, decided independently
    bool readsContent = false; // the search reads the files (their access times may move)
};

} // namespace

// Every rule of the table finds exactly the files an nftw walk and a direct check of each file find,
// and the totals equal the walk's.
TEST(ZOT_SearchEngineTest, ResultsEqualAnIndependentWalk) {
    TempTree t;
    MakeMixedTree(t);
    const scantest::RefWalk ref = scantest::ReferenceWalk(t.Path());
    // Access and modification times apart from each other and from the change time, so that a swapped,
    // stale or missing time in a result shows.
    int64_t step = 0;
    for (const std::string& path : ref.files) {
        const timespec times[2] = {{1500000000 + step, 111}, {1600000000 + 2 * step, 222}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) << path;
        ++step;
    }
    const RuleCase cases[] = {
        {"wildcard", "<name op='WILDCARD'>*.log</name>",
         [](const std::string& p) { return EndsWith(Lower(NameOf(p)), ".log"); }},
        {"every name", "<name op='WILDCARD'>*</name>", [](const std::string&) { return true; }},
        {"size", "<size op='GT'>KBytes(1)</size>", [](const std::string& p) { return LinkSize(p) > 1024; }},
        {"empty log files",
         "<rules logic='AND'><name op='WILDCARD'>*.log</name><size op='EQ'>Bytes(0)</size></rules>",
         [](const std::string& p) { return EndsWith(Lower(NameOf(p)), ".log") && LinkSize(p) == 0; }},
        {"not log", "<rules logic='NOR'><name op='WILDCARD'>*.log</name></rules>",
         [](const std::string& p) { return !EndsWith(Lower(NameOf(p)), ".log"); }},
        {"content (file search threads)", "<text op='CS'>needle</text>",
         [](const std::string& p) {
             struct stat st;
             return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                    Lower(ReadAll(p)).find("needle") != std::string::npos;
         },
         true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.title);
        std::set<std::string> expected;
        for (const std::string& path : ref.files)
            if (c.matches(path)) expected.insert(path);
        ASSERT_FALSE(expected.empty());
        auto command = MakeCommand("<rules>" + c.xml + "</rules>", {t.Path()}, 3);
        command->SetStreamCount(2);
        ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
        EXPECT_EQ(RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED)
            << ::testing::PrintToString(LogLines(engine));
        EXPECT_EQ(FoundPaths(engine), expected);
        EXPECT_EQ(engine.GetResultCount(), expected.size());
        EXPECT_EQ(engine.GetTotalFiles(), ref.files.size());
        EXPECT_EQ(engine.GetTotalDirs(), ref.dirs.size());
        EXPECT_EQ(engine.GetProcessLog()->GetErrorCount(), 0u);
        ZOT_SearchReport* report = engine.GetSearchReport();
        EXPECT_EQ(report->GetResultCount(), expected.size());
        EXPECT_EQ(report->GetTotalFiles(), ref.files.size());
        EXPECT_EQ(report->GetTotalDirs(), ref.dirs.size());
        EXPECT_EQ(report->GetProcessStatus(), ZOT_SEARCH_COMPLETED);
        EXPECT_STREQ(report->GetCommandName(), "Engine Test");
        // Each result carries the facts of the entry itself, however the rules came by them: its size
        // and its three times (birth, or change where the file system keeps no birth time).
        engine_test::ForEachResult(engine, [&c](const tagZOT_FILE_FIND_RESULT& r, const std::string& path) {
            struct stat st {};
            ASSERT_EQ(0, lstat(path.c_str(), &st)) << path;
            EXPECT_EQ(r.size, static_cast<uint64_t>(st.st_size)) << path;
            EXPECT_EQ(r.fileDate.lastWriteTime,
                      ZOT_AbsTimeFromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec)))
                << path;
            if (!c.readsContent) {
                EXPECT_EQ(r.fileDate.lastAccessTime,
                          ZOT_AbsTimeFromUnix(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec)))
                    << path;
            }
            struct statx sx {};
            ASSERT_EQ(0, statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx)) << path;
            const bool born = (sx.stx_mask & STATX_BTIME) != 0;
            EXPECT_EQ(r.fileDate.creationTime,
                      born ? ZOT_AbsTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                           : ZOT_AbsTimeFromUnix(st.st_ctim.tv_sec, static_cast<uint32_t>(st.st_ctim.tv_nsec)))
                << path;
        });
    }
}

// The odd names come back byte for byte, with the facts of the file itself (a link is not followed).
TEST(ZOT_SearchEngineTest, OddNamesAndLinkFacts) {
    TempTree t;
    MakeMixedTree(t);
    auto command = MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {t.Path()});
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    ASSERT_EQ(RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED);
    std::set<std::string> found = FoundPaths(engine);
    for (const std::string& rel :
         {std::string("a/b/c/\x01odd.log"), std::string("a/b/c/bad\xff\xfe.txt"), "d/" + kLongName,
          std::string("d/with space.log"), std::string("f/g/loop")})
        EXPECT_EQ(found.count(t / rel), 1u) << rel;

    uint64_t bigSize = 0;
    uint32_t linkAttributes = 0, hiddenAttributes = 0;
    engine_test::ForEachResult(engine, [&](const tagZOT_FILE_FIND_RESULT& r, const std::string&) {
        std::string name(r.fileName);
        if (name == "big.bin") bigSize = r.size;
        if (name == "link.log") linkAttributes = r.attributes;
        if (name == ".hidden.log") hiddenAttributes = r.attributes;
    });
    EXPECT_EQ(bigSize, 2u * 1024 * 1024);
    EXPECT_TRUE(linkAttributes & ZOT_FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_TRUE(hiddenAttributes & ZOT_FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(engine.GetResultDirs(), 7u); // root, a, a/b, a/b/c, d, f, f/g
    EXPECT_EQ(engine.GetSearchReport()->GetResultDirs(), 7u);
    EXPECT_EQ(engine.GetSearchReport()->GetResultCount(), found.size());
}

// Excluded directories (a path, a path below which a directory sits, a pattern) are skipped and counted;
// nothing below them is scanned.
TEST(ZOT_SearchEngineTest, ExcludedDirectoriesAreSkippedAndCounted) {
    TempTree t;
    MakeMixedTree(t);
    auto command = MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {t.Path()});
    command->AddExcludeDir((t / "a/b").c_str());
    command->GetExcludeDirs()->AddField("Regex", "/f/g$");
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    // A second run on the same engine counts afresh.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED);
        EXPECT_EQ(engine.GetExcludedDirs(), 2u);
        EXPECT_EQ(engine.GetFileScanner()->GetExcludedDirs(), 2u);
        EXPECT_EQ(engine.GetSearchReport()->GetExcludedDirs(), 2u);
        for (const std::string& path : FoundPaths(engine)) {
            EXPECT_NE(path.rfind(t / "a/b/", 0), 0u) << path;
            EXPECT_NE(path.rfind(t / "f/g/", 0), 0u) << path;
        }
        EXPECT_EQ(FoundPaths(engine).count(t / "a/notes.txt"), 1u);
        EXPECT_EQ(FoundPaths(engine).count(t / "f/file0.log"), 1u);
    }
    // An excluded input is not scanned at all.
    auto excludedRoot = MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {t / "d"});
    excludedRoot->AddExcludeDir(t.Path().c_str());
    ZOT_SearchEngine second(nullptr, nullptr, nullptr);
    EXPECT_EQ(RunSearch(second, excludedRoot.get()), ZOT_SEARCH_FAILED);
    EXPECT_EQ(second.GetExcludedDirs(), 1u);
    EXPECT_EQ(second.GetResultCount(), 0u);
}

// Objects that cannot be examined are logged with their path, the search goes on, and it ends as
// "completed with errors"; with no input at all it fails.
TEST(ZOT_SearchEngineTest, ErrorsAreLoggedWithThePath) {
    TempTree t;
    t.File("ok.log");
    // A chain of 250-byte directories whose paths outgrow the 4096-byte buffers, made relative to
    // descriptors; the first directory too long to name is logged.
    std::string part(250, 'p');
    std::string path = t.Path(), firstTooLong;
    int fd = open(t.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 18; ++level) {
        ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
        int sub = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
        path += "/" + part;
        if (path.size() >= 4096 && firstTooLong.empty()) firstTooLong = path.substr(0, 4095);
    }
    close(fd);
    std::string missing = t / "no-such-dir";
    auto command = MakeCommand("<rules><name op='WILDCARD'>*.log</name></rules>", {t.Path(), missing});
    command->AddInput(QEL_INPUT_FILE, (t / "gone.log").c_str());
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    // A second run on the same engine counts afresh.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED_ERRORS);
        std::vector<std::string> lines = LogLines(engine);
        auto logged = [&](const std::string& prefix, const std::string& what) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.rfind(prefix, 0) == 0 && l.find(what) != std::string::npos;
            });
        };
        EXPECT_TRUE(logged(missing + " - ", "No such file")) << ::testing::PrintToString(lines);
        EXPECT_TRUE(logged(t / "gone.log - ", "No such file")) << ::testing::PrintToString(lines);
        EXPECT_TRUE(logged(firstTooLong + " - ", "too long")) << ::testing::PrintToString(lines);
        EXPECT_EQ(engine.GetProcessLog()->GetErrorCount(), 3u);
        EXPECT_EQ(engine.GetFileScanner()->GetScanErrors(), 3u);
        EXPECT_EQ(FoundPaths(engine), (std::set<std::string>{t / "ok.log"}));
    }

    auto nothing = MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {missing});
    ZOT_SearchEngine failed(nullptr, nullptr, nullptr);
    EXPECT_EQ(RunSearch(failed, nothing.get()), ZOT_SEARCH_FAILED);
    EXPECT_EQ(failed.GetProcessLog()->GetErrorCount(), 1u);
}

// A folder that cannot be listed is logged with its path, the rest is searched, and the search ends as
// "completed with errors". Root lists every folder, so under root the search runs as an unprivileged user.
TEST(ZOT_SearchEngineTest, UnreadableFolderIsLogged) {
    TempTree t(0755);
    t.Dir("open");
    t.File("open/a.log");
    t.Dir("locked");
    t.File("locked/b.log");
    ASSERT_EQ(chmod((t / "locked").c_str(), 0), 0);
    auto command = MakeCommand("<rules><name op='WILDCARD'>*.log</name></rules>", {t.Path()});
    const std::vector<std::string> expectedLog{t / "locked - Permission denied"};
    const std::set<std::string> expectedFound{t / "open/a.log"};
    auto check = [&]() -> std::string {
        ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
        std::string failure;
        uint32_t status = RunSearch(engine, command.get());
        if (status != ZOT_SEARCH_COMPLETED_ERRORS) failure += "status " + std::to_string(status) + "; ";
        if (LogLines(engine) != expectedLog)
            failure += "log " + ::testing::PrintToString(LogLines(engine)) + "; ";
        if (FoundPaths(engine) != expectedFound)
            failure += "found " + ::testing::PrintToString(FoundPaths(engine));
        return failure;
    };
    unprivileged_test::Outcome outcome = unprivileged_test::RunUnprivileged(check);
    chmod((t / "locked").c_str(), 0700);
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// The owner rule sees the files' owner; the recorded owner id is the file's.
TEST(ZOT_SearchEngineTest, OwnersAreResolved) {
    TempTree t;
    t.File("mine.txt");
    t.File("also.txt");
    struct passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    auto command = MakeCommand(
        "<rules><user-name op='EQ'>" + std::string(me->pw_name) + "</user-name></rules>", {t.Path()});
    command->SetSearchFlags(ZOT_SEARCH_SHOW_USER_NAMES);
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    ASSERT_EQ(RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED);
    EXPECT_EQ(engine.GetResultCount(), 2u);
    // Shown owners are the files' owner, counted in the report's user list.
    ZOT_SearchReport* report = engine.GetSearchReport();
    engine_test::ForEachResult(engine, [&](const tagZOT_FILE_FIND_RESULT& r, const std::string& path) {
        ZOT_UserInfo* owner = nullptr;
        ASSERT_TRUE(report->GetUserList()->GetUserInfo(r.ownerId, &owner)) << path;
        EXPECT_STREQ(owner->GetUserName(), me->pw_name);
    });
    EXPECT_EQ(report->GetShowUsers(), 1);

    auto other = MakeCommand("<rules><user-name op='EQ'>no-such-user-here</user-name></rules>", {t.Path()});
    ZOT_SearchEngine second(nullptr, nullptr, nullptr);
    ASSERT_EQ(RunSearch(second, other.get()), ZOT_SEARCH_COMPLETED);
    EXPECT_EQ(second.GetResultCount(), 0u);
}

// With the matching rule and data asked for, each result names the rule that decided and what it matched.
TEST(ZOT_SearchEngineTest, MatchingRuleAndDataAreRecorded) {
    TempTree t;
    t.File("a.log");
    t.File("b.txt", "has the needle");
    auto command = MakeCommand(
        "<rules logic='OR'><name op='WILDCARD'>*.log</name><text op='CS'>needle</text></rules>", {t.Path()});
    command->SetSearchFlags(ZOT_SEARCH_SHOW_MATCHING_RULE | ZOT_SEARCH_SHOW_MATCHING_DATA);
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    ASSERT_EQ(RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED);
    std::map<std::string, std::pair<std::string, std::string>> seen;
    engine_test::ForEachResult(engine, [&](const tagZOT_FILE_FIND_RESULT& r, const std::string&) {
        seen[r.fileName] = {r.ruleName ? r.ruleName : "", r.ruleData ? r.ruleData : ""};
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen["a.log"].first, "0.0");
    EXPECT_EQ(seen["b.txt"].first, "0.1");
    EXPECT_NE(seen["b.txt"].second, "");
    // Not asked for: nothing recorded.
    command->SetSearchFlags(0);
    ZOT_SearchEngine plain(nullptr, nullptr, nullptr);
    ASSERT_EQ(RunSearch(plain, command.get()), ZOT_SEARCH_COMPLETED);
    engine_test::ForEachResult(plain, [&](const tagZOT_FILE_FIND_RESULT& r, const std::string&) {
        EXPECT_EQ(r.ruleName, nullptr);
        EXPECT_EQ(r.ruleData, nullptr);
    });
}

TEST(ZOT_SearchEngineTest, InitRefusesUnusableCommands) {
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    auto noInputs = MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {});
    EXPECT_EQ(engine.Init(noInputs.get()), 0);
    EXPECT_EQ(engine.StartProcess(), 0);
    auto badRegex = MakeCommand("<rules><name op='REGEX'>(unclosed</name></rules>", {"/tmp"});
    EXPECT_EQ(engine.Init(badRegex.get()), 0);
    EXPECT_EQ(engine.Init(nullptr), 0);
    EXPECT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_IDLE);
}
