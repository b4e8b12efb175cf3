#include "libqel/engine/ZOT_SearchEngine.h"

#include "common/ClosedPort.h"
#include "common/SmbServer.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "qel/SearchEngineTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using engine_test::LogLines;
using engine_test::MakeCommand;
using engine_test::RunSearch;

struct Found {
    uint64_t size;
    uint64_t written;
    uint32_t attributes;
    bool operator==(const Found& other) const {
        return size == other.size && written == other.written && attributes == other.attributes;
    }
};

// Results by their path below root, with the facts both walks can tell.
std::map<std::string, Found> ResultsBelow(ZOT_SearchEngine& engine, const std::string& root) {
    std::map<std::string, Found> found;
    engine_test::ForEachResult(engine, [&](const tagZOT_FILE_FIND_RESULT& r, const std::string& path) {
        EXPECT_EQ(path.compare(0, root.size() + 1, root + "/"), 0) << path << " is not below " << root;
        found[path.substr(root.size())] = {r.size, r.fileDate.lastWriteTime, r.attributes};
    });
    return found;
}

struct RuleCase {
    const char* title;
    const char* xml;
};

// A share search finds what a local search of the folder behind the share finds, with the same
// sizes, times and attributes, for rules decided by name, facts, dates and content.
TEST(ZOT_SearchEngineSmb, ShareResultsEqualTheLocalFolders) {
    TEST_SMB_SERVER();
    const RuleCase cases[] = {
        {"wildcard", "<name op='WILDCARD'>*.txt</name>"},
        {"every file", "<name op='WILDCARD'>*</name>"},
        {"size", "<size op='GT'>KBytes(1)</size>"},
        {"empty", "<size op='EQ'>Bytes(0)</size>"},
        {"modified long ago", "<mdate op='IN'>2010:01:01...2012:12:31</mdate>"},
        {"content", "<text op='CS'>needle</text>"},
        {"digest", "<hash op='EQ'>MD5(5b6a183b10f90f09bf4482181fc5301e)</hash>"},
    };
    const std::string local = smb.Folder("pub");
    const std::string share = smb.Share("pub");
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.title);
        auto localCommand = MakeCommand(std::string("<rules>") + c.xml + "</rules>", {local}, 2);
        localCommand->SetStreamCount(2);
        ZOT_SearchEngine localEngine(nullptr, nullptr, nullptr);
        ASSERT_EQ(RunSearch(localEngine, localCommand.get()), ZOT_SEARCH_COMPLETED);
        auto shareCommand = MakeCommand(std::string("<rules>") + c.xml + "</rules>", {share}, 2);
        shareCommand->SetStreamCount(2);
        ZOT_SearchEngine shareEngine(nullptr, nullptr, nullptr);
        ASSERT_EQ(RunSearch(shareEngine, shareCommand.get()), ZOT_SEARCH_COMPLETED)
            << ::testing::PrintToString(LogLines(shareEngine));
        auto expected = ResultsBelow(localEngine, local);
        auto got = ResultsBelow(shareEngine, share);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(got.size(), expected.size());
        for (const auto& [path, facts] : expected) {
            auto it = got.find(path);
            ASSERT_NE(it, got.end()) << path << " not found on the share";
            EXPECT_EQ(it->second.size, facts.size) << path;
            EXPECT_EQ(it->second.written, facts.written) << path;
            // Read-only differs: the share is read-only to its guests.
            EXPECT_EQ(it->second.attributes & ~ZOT_FILE_ATTRIBUTE_READONLY,
                      facts.attributes & ~ZOT_FILE_ATTRIBUTE_READONLY)
                << path;
        }
        EXPECT_EQ(shareEngine.GetTotalFiles(), localEngine.GetTotalFiles());
        EXPECT_EQ(shareEngine.GetTotalDirs(), localEngine.GetTotalDirs());
        EXPECT_EQ(shareEngine.GetTotalSpace(), localEngine.GetTotalSpace());
        EXPECT_EQ(shareEngine.GetProcessLog()->GetErrorCount(), 0u);
    }
}

TEST(ZOT_SearchEngineSmb, EveryFormOfAShareNameWalksTheSameShare) {
    TEST_SMB_SERVER();
    const std::string host = smb.Host();
    for (const std::string& input : {"\\\\" + host + "\\docs", "smb://" + host + "/docs/", "//" + host + "/docs/."}) {
        auto command = MakeCommand("<rules><name op='WILDCARD'>*.txt</name></rules>", {input}, 1);
        ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
        RunSearch(engine, command.get());
        // The report names results under the share's one form.
        EXPECT_EQ(engine_test::FoundPaths(engine),
                  (std::set<std::string>{smb.Share("docs") + "/notes.txt", smb.Share("docs") + "/letters/one.txt"}))
            << input;
    }
}

// A folder the login may not list is an error of the run, as locally; the rest is still searched.
TEST(ZOT_SearchEngineSmb, UnreadableFolderIsAnErrorOfTheRun) {
    TEST_SMB_SERVER();
    auto command = MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {smb.Share("docs")}, 2);
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    RunSearch(engine, command.get());
    EXPECT_EQ(engine.GetProcessLog()->GetErrorCount(), 1u);
    auto lines = LogLines(engine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(smb.Share("docs") + "/locked - ", 0), 0u) << lines[0];
    EXPECT_EQ(engine.GetResultCount(), 2u);
}

// A share host that does not answer: one error that names it, however many of its shares are inputs, and
// leads the log, each of its shares named as not searched, a run completed with errors, and a report
// whose totals say it is incomplete and why. The other host's share is searched whole.
TEST(ZOT_SearchEngineSmb, AHostThatIsGoneIsOneErrorAndTheReportSaysItIsIncomplete) {
    TEST_SMB_SERVER();
    ClosedPort closed;
    const std::string down = "//127.0.0.1:" + std::to_string(closed.Port());
    auto command = MakeCommand("<rules><name op='WILDCARD'>*.txt</name></rules>",
                               {down + "/one", smb.Share("docs"), down + "/two"}, 2);
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    EXPECT_EQ(RunSearch(engine, command.get()), 22u);
    // The host first, then its two shares and the folder of docs the guest may not list, as they came.
    std::vector<std::string> lines = LogLines(engine);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    const std::string lost =
        down + " - Connection to the host lost (the host refused the connection): its folders not yet searched are "
               "left out";
    EXPECT_EQ(lines[0], lost) << testing::PrintToString(lines);
    for (const char* share : {"/one", "/two"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             down + share + " - Not searched: the connection to its host was lost"),
                  1)
            << testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                return line.rfind(smb.Share("docs") + "/locked - ", 0) == 0;
                            }),
              1)
        << testing::PrintToString(lines);
    EXPECT_EQ(engine.GetResultCount(), 2u);
    std::string status;
    EXPECT_TRUE(engine.GetSearchReport()->GetResults()->GetField("Search Status", &status));
    EXPECT_EQ(status, "Incomplete: the connection to " + down + " was lost during the search");
}

// A host lost while a content rule still has its listed files to read: one error names the host, not
// one per file left; those files are passed over, and the report says it is incomplete.
TEST(ZOT_SearchEngineSmb, AHostLostWhileItsFilesAreReadIsOneError) {
    test_smb::SmbServer host({"lost"});
    ASSERT_TRUE(host.Start()) << host.Failure();
    constexpr uint32_t kLostFiles = 200;
    for (uint32_t k = 0; k < kLostFiles; ++k)
        test_smb::WriteFile(host.Folder("lost") + "/f" + std::to_string(k) + ".txt", "a needle here");
    auto command = MakeCommand("<rules><text op='CS'>needle</text></rules>", {host.Share("lost")}, 1);
    command->SetStreamCount(1);
    command->SetPerfMode(QEL_PERF_LOW); // a pause after each file: the rest waits while the host goes
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    ASSERT_TRUE(engine.Init(command.get()));
    ASSERT_TRUE(engine.StartProcess());
    ASSERT_TRUE(test_wait::WaitFor([&] { return engine.GetResultCount() >= 3; }));
    host.Stop();
    EXPECT_TRUE(test_wait::WaitFor([&] { return !engine_test::IsActive(engine.GetProcessStatus()); }));
    engine.StopProcess(0);
    EXPECT_EQ(engine.GetProcessStatus(), 22u);
    const std::vector<std::string> lines = LogLines(engine);
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(
        std::vector<std::string>(lines.begin(), lines.begin() + std::min<size_t>(lines.size(), 3)));
    EXPECT_EQ(lines[0].rfind("//" + host.Host() + " - Connection to the host lost (", 0), 0u) << lines[0];
    EXPECT_LT(engine.GetResultCount(), kLostFiles);
    std::string status;
    EXPECT_TRUE(engine.GetSearchReport()->GetResults()->GetField("Search Status", &status));
    EXPECT_EQ(status, "Incomplete: the connection to //" + host.Host() + " was lost during the search");
}

TEST(ZOT_SearchEngineSmb, PasswordShareNeedsItsLogin) {
    TEST_SMB_SERVER();
    const std::string secret = smb.Share("priv") + "/secret.txt";
    struct LoginCase {
        const char* user;
        const char* password;
        bool found;
    };
    const LoginCase cases[] = {
        {nullptr, nullptr, false}, // guest
        {test_smb::SmbServer::kUser, "wrong password", false},
        {test_smb::SmbServer::kUser, test_smb::SmbServer::kPassword, true},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.password ? c.password : "guest");
        QEL_ShareCredentials::Clear();
        if (c.user) QEL_ShareCredentials::Set("127.0.0.1", smb.Port(), "priv", c.user, c.password);
        auto command = MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {smb.Share("priv")}, 1);
        ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
        RunSearch(engine, command.get());
        EXPECT_EQ(engine_test::FoundPaths(engine), c.found ? std::set<std::string>{secret} : std::set<std::string>{});
        // Refused: one error naming the share, never a crash, a hang or an empty success.
        EXPECT_EQ(engine.GetProcessLog()->GetErrorCount(), c.found ? 0u : 1u)
            << ::testing::PrintToString(LogLines(engine));
    }
    QEL_ShareCredentials::Clear();
}

// A malformed share input is an error of that input, and a login written into it never reaches the log.
TEST(ZOT_SearchEngineSmb, MalformedShareInputIsAnErrorWithoutItsLogin) {
    TEST_SMB_SERVER();
    auto command = MakeCommand("<rules><name op='WILDCARD'>*.txt</name></rules>",
                               {"smb://user:secret@" + smb.Host() + "/docs", smb.Share("docs")}, 1);
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    RunSearch(engine, command.get());
    EXPECT_EQ(engine.GetResultCount(), 2u);
    auto lines = LogLines(engine);
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines); // the malformed input, docs/locked
    EXPECT_EQ(lines[0].rfind("smb://***@" + smb.Host() + "/docs - ", 0), 0u) << lines[0];
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST(ZOT_SearchEngineSmb, OwnersOfShareFilesAreNotKnown) {
    TEST_SMB_SERVER();
    // A local file first, then the same file through the share: the owner of the one, none of the other.
    auto command = MakeCommand("<rules><name op='WILDCARD'>notes.txt</name></rules>",
                               {smb.Folder("docs"), smb.Share("docs")}, 1);
    command->AddSearchFlags(ZOT_SEARCH_SHOW_USER_NAMES);
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    RunSearch(engine, command.get());
    ASSERT_EQ(engine.GetResultCount(), 2u);
    std::map<std::string, std::string> owners;
    engine_test::ForEachResult(engine, [&](const tagZOT_FILE_FIND_RESULT& r, const std::string& path) {
        ZOT_UserInfo* owner = nullptr;
        ASSERT_TRUE(engine.GetSearchReport()->GetUserList()->GetUserInfo(r.ownerId, &owner)) << path;
        owners[path] = owner->GetUserName();
    });
    EXPECT_EQ(owners, (std::map<std::string, std::string>{{smb.Folder("docs") + "/notes.txt", "root"},
                                                          {smb.Share("docs") + "/notes.txt", "NA"}}));
}

} // namespace
