// The batch search end to end: the built trovix drives the built server over two smbd "hosts" on
// loopback, each sharing two folders; the reports come back as files, and several servers store theirs
// in one PostgreSQL database.
#include "common/ClosedPort.h"
#include "common/SmbServer.h"
#include "common/SqlBackend.h"
#include "common/SqlReportTables.h"
#include "common/StallRelay.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "trovix/BatchServer.h"
#include "trovix/TrovixRun.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace batch_smb_test {

using batch_server::BatchServer;
using trovix_test::AfterBanner;
using trovix_test::RunResult;
using trovix_test::TrovixHome;

constexpr const char* kCommand = "Find Text Files";
constexpr const char* kRules = "<rules><extension op='EQ'>txt</extension></rules>";

std::string ServerProgram() {
    const char* path = getenv("TROVSRS_PROGRAM");
    return path ? path : "";
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// A generated tree: nested folders, names with blanks and UTF-8, files the rule takes and files it leaves.
void MakeTree(const std::string& root, const std::string& tag) {
    for (int d = 0; d < 3; ++d) {
        const std::string dir = root + "/dir " + std::to_string(d) + "/sub" + std::to_string(d);
        for (int f = 0; f < 4; ++f) {
            WriteFile(dir + "/" + tag + " note " + std::to_string(f) + ".txt", "note " + std::to_string(f));
            WriteFile(dir + "/" + tag + "-data" + std::to_string(f) + ".bin", std::string(f * 100, 'x'));
        }
    }
    WriteFile(root + "/caf\xc3\xa9 " + tag + ".txt", "utf-8");
    WriteFile(root + "/top.log", "not a text file");
}

// What find lists: the *.txt files under the share's folder, as share paths.
std::set<std::string> FindTextFiles(const test_smb::SmbServer& smb, const std::string& share) {
    std::set<std::string> files;
    const std::string folder = smb.Folder(share);
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && it->path().extension() == ".txt")
            files.insert(smb.Share(share) + it->path().string().substr(folder.size()));
    return files;
}

// The two hosts of every test here, started once.
struct Hosts {
    test_smb::SmbServer one{{"alpha", "beta"}};
    test_smb::SmbServer two{{"gamma", "delta"}};
    bool started = false;
    Hosts() {
        started = one.Start() && two.Start();
        if (!started) return;
        for (auto [smb, share] : {std::pair{&one, "alpha"}, {&one, "beta"}, {&two, "gamma"}, {&two, "delta"}})
            MakeTree(smb->Folder(share), share);
    }
    static Hosts& Shared() {
        static Hosts hosts;
        return hosts;
    }
    [[nodiscard]] std::string List() const { return one.Host() + ";" + two.Host(); }
    [[nodiscard]] std::string Failure() const { return one.Failure() + " " + two.Failure(); }
};

// The share paths a report lists.
std::set<std::string> ReportFiles(const ZOT_SearchReport& report) {
    std::set<std::string> files;
    const ZOT_SearchFilePool* pool = report.GetFilePool();
    for (uint32_t i = 0; i < pool->GetResultCount(); ++i) {
        char name[4096] = {};
        if (report.GetFullName(pool->GetRecord(i), name, sizeof(name))) files.insert(name);
    }
    return files;
}

// The share paths a CSV report lists: every field that names a file of one of the hosts.
std::set<std::string> CsvFiles(const std::string& path) {
    std::set<std::string> files;
    std::ifstream in(path);
    std::string line;
    const std::regex share(R"(//127\.0\.0\.1:[0-9]+/[^",]*\.txt)");
    while (std::getline(in, line))
        for (std::sregex_iterator it(line.begin(), line.end(), share), end; it != end; ++it)
            files.insert(it->str());
    return files;
}

#define TEST_BATCH_HOSTS()                                                                                   \
    ASSERT_FALSE(ServerProgram().empty()) << "TROVSRS_PROGRAM names the built server";                       \
    Hosts& hosts = Hosts::Shared();                                                                          \
    ASSERT_TRUE(hosts.started) << "smbd: " << hosts.Failure()

// A server that follows links shows a link to a folder of the share as that folder again. trovix and a
// server command search the folder once and name no loop: the link made beside it gives one of the two
// names (the share does not say which one is the link), a link from another folder never; a link back
// to a folder around itself is the one loop.
TEST(ZOT_SearchToolBatchSmb, AFolderLinkedInsideAShareIsSearchedOnceAndNoLoop) {
    ASSERT_FALSE(ServerProgram().empty()) << "TROVSRS_PROGRAM names the built server";
    test_smb::SmbServer smb({"pub"}, "  follow symlinks = yes\n");
    ASSERT_TRUE(smb.Start()) << smb.Failure();
    const std::string special = smb.Folder("pub") + "/special";
    WriteFile(special + "/content/one.log", "1");
    WriteFile(special + "/content/sub/two.log", "2");
    std::filesystem::create_directories(special + "/elsewhere");
    ASSERT_EQ(symlink("content", (special + "/alias_content").c_str()), 0);
    ASSERT_EQ(symlink("../content", (special + "/elsewhere/far").c_str()), 0);
    BatchServer server(ServerProgram(), kCommand, kRules);
    ASSERT_TRUE(server.Start("", "", 4)) << server.Failure();
    TrovixHome home;
    const std::string folder = smb.Share("pub") + "/special";

    auto expectOnce = [&](const RunResult& run, const char* road) {
        SCOPED_TRACE(road);
        const std::vector<std::string> lines = trovix_test::ResultLines(run.out);
        const std::set<std::string> found(lines.begin(), lines.end());
        std::string shown = folder + "/content";
        if (!found.count(shown + "/one.log")) shown = folder + "/alias_content";
        EXPECT_EQ(lines.size(), 2u) << run.out;
        EXPECT_EQ(found, (std::set<std::string>{shown + "/one.log", shown + "/sub/two.log"})) << run.out;
        EXPECT_EQ(run.err.find("loop"), std::string::npos) << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    };
    expectOnce(home.Run({"-search", "*.log", "-dir", folder}), "trovix -search");
    std::vector<std::string> add = {"-server_add_command", "Links", "-dir", folder, "-pattern", "*.log"};
    std::vector<std::string> execute = {"-server_execute_command", "Links"};
    for (const std::string& word : server.Login()) {
        add.push_back(word);
        execute.push_back(word);
    }
    const RunResult added = home.Run(add);
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    expectOnce(home.Run(execute, {}, 240), "server command");

    // A link around itself stays a loop, named once, and fails the search.
    ASSERT_EQ(symlink("..", (special + "/content/sub/up").c_str()), 0);
    const RunResult looped = home.Run({"-search", "*.log", "-dir", folder});
    EXPECT_EQ(looped.exitCode, 1) << looped.out << looped.err;
    EXPECT_NE(looped.err.find("Process Errors (1):"), std::string::npos) << looped.err;
    EXPECT_NE(looped.err.find("/sub/up - Directory loop"), std::string::npos) << looped.err;
}

TEST(ZOT_SearchToolBatchSmb, BatchOverTwoHostsSavesOneCsvPerTask) {
    TEST_BATCH_HOSTS();
    BatchServer server(ServerProgram(), kCommand, kRules);
    ASSERT_TRUE(server.Start("", "", 4)) << server.Failure();
    TrovixHome home;
    TempDir saved;
    std::vector<std::string> words = {"-server_batch_search", "-command",          kCommand,    "-server",
                                      hosts.List(),           "-save_csv_reports", saved.Path()};
    for (const std::string& word : server.Login())
        words.push_back(word);
    RunResult run = home.Run(words, {}, 240);
    const std::string out = AfterBanner(run.out);
    ASSERT_EQ(run.exitCode, 0) << out << run.err;
    EXPECT_NE(out.find("Searching Network Shares ...\n\n2 - network shares detected on - " +
                       hosts.one.Host() + "\n2 - network shares detected on - " + hosts.two.Host() + "\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" - batch search command started (2 Search Tasks)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nBatch Search Completed\n\n"), std::string::npos) << out;

    // Each task once, with its results; one CSV per task holding exactly what find lists on its host.
    const std::regex completed(R"((\d+) - Search Task Completed: (\d+) Results)");
    std::map<uint32_t, uint32_t> reported;
    for (std::sregex_iterator it(out.begin(), out.end(), completed), end; it != end; ++it)
        EXPECT_TRUE(reported.emplace(std::stoul((*it)[1]), std::stoul((*it)[2])).second) << out;
    ASSERT_EQ(reported.size(), 2u) << out;
    std::set<std::string> expectedOne = FindTextFiles(hosts.one, "alpha");
    for (const std::string& f : FindTextFiles(hosts.one, "beta"))
        expectedOne.insert(f);
    std::set<std::string> expectedTwo = FindTextFiles(hosts.two, "gamma");
    for (const std::string& f : FindTextFiles(hosts.two, "delta"))
        expectedTwo.insert(f);
    std::vector<std::set<std::string>> found;
    for (const auto& [taskId, results] : reported) {
        const std::string prefix = "Trovix Report " + std::to_string(taskId) + " (";
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(saved.Path()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                files.push_back(entry.path().string());
        ASSERT_EQ(files.size(), 1u) << "task " << taskId;
        EXPECT_EQ(files[0].substr(files[0].size() - 5), ").csv");
        found.push_back(CsvFiles(files[0]));
        EXPECT_EQ(found.back().size(), results) << files[0];
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saved.Path()),
                            std::filesystem::directory_iterator()),
              2);
    std::sort(found.begin(), found.end());
    std::vector<std::set<std::string>> expected = {expectedOne, expectedTwo};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    server.ExpectNothingLeft();
}

// A host that is down from the start is named on the console and in the batch's task list as failed;
// the others are searched, and the run fails.
TEST(ZOT_SearchToolBatchSmb, AHostDownFromTheStartIsNamedAndTheOthersAreSearched) {
    TEST_BATCH_HOSTS();
    ClosedPort closed;
    const std::string down = "127.0.0.1:" + std::to_string(closed.Port());
    BatchServer server(ServerProgram(), kCommand, kRules);
    ASSERT_TRUE(server.Start("", "", 4)) << server.Failure();
    TrovixHome home;
    std::vector<std::string> words = {"-server_batch_search", "-command", kCommand, "-server",
                                      hosts.one.Host() + ";" + down + ";" + hosts.two.Host()};
    for (const std::string& word : server.Login())
        words.push_back(word);
    RunResult run = home.Run(words, {}, 240);
    const std::string out = AfterBanner(run.out);
    EXPECT_EQ(run.exitCode, 1) << out << run.err;
    // Why, as the system said it, on the console and in the server's task list.
    const std::string refused = strerror(ECONNREFUSED);
    EXPECT_NE(run.err.find("Cannot list the network shares of - " + down + ": " + refused + "\n"), std::string::npos)
        << run.err;
    EXPECT_NE(out.find(" - batch search command started (3 Search Tasks)\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\\d+ - Search Task Failed on - " + down +
                                                  ": The network shares of the host could not be listed: " +
                                                  refused + "\\.\n")))
        << out;
    const std::regex completed(R"(\d+ - Search Task Completed: \d+ Results)");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), completed), std::sregex_iterator()), 2)
        << out;
    server.ExpectNothingLeft();
}

// Waits until a file (not a folder) below folder is opened; false when none is within the patience.
bool WaitForFileOpen(const std::string& folder) {
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0 || inotify_add_watch(fd, folder.c_str(), IN_OPEN) < 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    bool opened = false;
    const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
    alignas(inotify_event) char buffer[4096];
    while (!opened && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        for (ssize_t at = 0; got > 0 && at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (!(event->mask & IN_ISDIR) && event->len > 0) opened = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(fd);
    return opened;
}

// A host lost while a content rule reads its files (slowed, so that most are still to come): the task's
// line names the host, not a file's refused connection, and the test word stops after that run.
TEST(ZOT_SearchToolBatchSmb, AHostLostWhileItsFilesAreReadIsNamedOnTheTaskLine) {
    ASSERT_FALSE(ServerProgram().empty()) << "TROVSRS_PROGRAM names the built server";
    test_smb::SmbServer host({"lost"});
    ASSERT_TRUE(host.Start()) << host.Failure();
    for (int k = 0; k < 200; ++k)
        WriteFile(host.Folder("lost") + "/f" + std::to_string(k) + ".txt", "a needle here");
    BatchServer server(ServerProgram(), kCommand, "<rules><text op='CS'>needle</text></rules>");
    ASSERT_TRUE(server.Start("", "", 4)) << server.Failure();
    uint32_t exists = 0, id = 0;
    ASSERT_EQ(server.Admin()->IsCommandExists(kCommand, &exists, &id), 1);
    ZOT_SearchCommand command(nullptr);
    ASSERT_EQ(server.Admin()->GetCommand(id, &command), 1);
    command.SetPerfMode(QEL_PERF_LOW);
    ASSERT_EQ(server.Admin()->SetCommand(id, &command), 1);
    TrovixHome home;
    std::vector<std::string> words = {"-server_batch_search_test", "-command", kCommand, "-server", host.Host(),
                                      "-i", "2"};
    for (const std::string& word : server.Login())
        words.push_back(word);
    RunResult run;
    std::thread trovix([&] { run = home.Run(words, {}, 240); });
    const bool reading = WaitForFileOpen(host.Folder("lost"));
    host.Stop();
    trovix.join();
    ASSERT_TRUE(reading) << "no file of the share was read";
    const std::string out = AfterBanner(run.out);
    EXPECT_EQ(run.exitCode, 1) << out << run.err;
    EXPECT_TRUE(std::regex_search(out, std::regex("\\n(\\d+) - Search Task Completed With Errors[^\\n]*\\n\\1 - //" +
                                                  std::regex_replace(host.Host(), std::regex("\\."), "\\.") +
                                                  ": Connection to the host lost \\(")))
        << out;
    EXPECT_EQ(out.find("0001 -------------"), std::string::npos) << out;
    server.ExpectNothingLeft();
}

// Waits until a folder below folder is opened (the share's walk went into it); false when none is within
// the patience.
bool WaitForFolderOpen(const std::string& folder) {
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0 || inotify_add_watch(fd, folder.c_str(), IN_OPEN) < 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    bool opened = false;
    const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
    alignas(inotify_event) char buffer[4096];
    while (!opened && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        for (ssize_t at = 0; got > 0 && at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_ISDIR) && event->len > 0) opened = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(fd);
    return opened;
}

// A batch over a good host and one that stalls mid-walk, after one of its folders was refused: the stalled
// host's task says every error, the lost connection first, then the refused folder and the share the
// walk never reached.
TEST(ZOT_SearchToolBatchSmb, EveryErrorOfATaskIsSaidTheLostConnectionFirst) {
    TEST_BATCH_HOSTS();
    test_smb::SmbServer stalling({"first", "second", "third"});
    ASSERT_TRUE(stalling.Start()) << stalling.Failure();
    // Guests cannot list a folder only its owner (root) may read.
    WriteFile(stalling.Folder("first") + "/locked/inside.txt", "x");
    chmod((stalling.Folder("first") + "/locked").c_str(), 0700);
    WriteFile(stalling.Folder("first") + "/open.txt", "x");
    for (int d = 0; d < 300; ++d)
        WriteFile(stalling.Folder("second") + "/d" + std::to_string(d) + "/f.txt", "x");
    WriteFile(stalling.Folder("third") + "/never.txt", "x");
    StallRelay relay(stalling.Port());
    const std::string stalled = "127.0.0.1:" + std::to_string(relay.Port());

    BatchServer server(ServerProgram(), kCommand, kRules);
    ASSERT_TRUE(server.Start("", "", 4)) << server.Failure();
    // One walking thread: the shares in their order, each whole before the next, with a pause after each
    // folder (seconds for the second share), so the stall comes while the walk is still in it.
    uint32_t exists = 0, id = 0;
    ASSERT_EQ(server.Admin()->IsCommandExists(kCommand, &exists, &id), 1);
    ZOT_SearchCommand command(nullptr);
    ASSERT_EQ(server.Admin()->GetCommand(id, &command), 1);
    command.SetDirScanThreads(1);
    command.SetPerfMode(QEL_PERF_LOW);
    ASSERT_EQ(server.Admin()->SetCommand(id, &command), 1);
    TrovixHome home;
    std::vector<std::string> words = {"-server_batch_search", "-command", kCommand, "-server",
                                      hosts.one.Host() + ";" + stalled};
    for (const std::string& word : server.Login())
        words.push_back(word);
    RunResult run;
    std::thread trovix([&] { run = home.Run(words, {}, 240); });
    // The walk is in the second share: the first was walked whole; from now on the host says nothing.
    const bool inSecond = WaitForFolderOpen(stalling.Folder("second"));
    relay.StallAfter(0);
    trovix.join();
    ASSERT_TRUE(inSecond) << "the walk never reached the second share";
    const std::string out = AfterBanner(run.out);
    EXPECT_EQ(run.exitCode, 1) << out << run.err;
    const std::regex completed(R"(\d+ - Search Task Completed: \d+ Results)");
    const auto clean =
        std::distance(std::sregex_iterator(out.begin(), out.end(), completed), std::sregex_iterator());
    EXPECT_EQ(clean, 1) << out;
    const std::string share = "//" + stalled;
    const std::regex withErrors(R"(\n(\d+) - Search Task Completed With Errors: \d+ Results[^\n]*\n)");
    std::smatch task;
    ASSERT_TRUE(std::regex_search(out, task, withErrors)) << out;
    const std::string n = task[1].str();
    std::vector<std::string> said;
    for (size_t at = task.position(0) + task.length(0); out.compare(at, n.size() + 3, n + " - ") == 0;) {
        const size_t end = out.find('\n', at);
        said.push_back(out.substr(at + n.size() + 3, end - at - n.size() - 3));
        at = end + 1;
    }
    ASSERT_EQ(said.size(), 3u) << out;
    EXPECT_EQ(said[0].rfind(share + ": Connection to the host lost (", 0), 0u) << out;
    EXPECT_EQ(said[1], share + "/first/locked: Permission denied") << out;
    EXPECT_EQ(said[2], share + "/third: Not searched: the connection to its host was lost") << out;
    server.ExpectNothingLeft();
}

// The server killed mid-batch, one task ended and one still searching: trovix names the task it did not
// see end; the server, started again, holds the batch marked failed with the ended task's report kept and
// the other task failed with its reason, and deletes it like any other.
TEST(ZOT_SearchToolBatchSmb, ABatchCutByAKilledServerIsMarkedFailedAtTheNextStart) {
    ASSERT_FALSE(ServerProgram().empty()) << "TROVSRS_PROGRAM names the built server";
    test_smb::SmbServer quick({"quick"}), slow({"slow"});
    ASSERT_TRUE(quick.Start()) << quick.Failure();
    ASSERT_TRUE(slow.Start()) << slow.Failure();
    for (int k = 0; k < 3; ++k)
        WriteFile(quick.Folder("quick") + "/q" + std::to_string(k) + ".txt", "a needle here");
    for (int k = 0; k < 200; ++k)
        WriteFile(slow.Folder("slow") + "/s" + std::to_string(k) + ".txt", "a needle here");
    BatchServer server(ServerProgram(), kCommand, "<rules><text op='CS'>needle</text></rules>");
    ASSERT_TRUE(server.Start("", "", 4)) << server.Failure();
    uint32_t exists = 0, id = 0;
    ASSERT_EQ(server.Admin()->IsCommandExists(kCommand, &exists, &id), 1);
    ZOT_SearchCommand command(nullptr);
    ASSERT_EQ(server.Admin()->GetCommand(id, &command), 1);
    command.SetPerfMode(QEL_PERF_LOW); // a pause after each file: the slow host takes its time
    ASSERT_EQ(server.Admin()->SetCommand(id, &command), 1);
    TrovixHome home;
    std::vector<std::string> words = {"-server_batch_search", "-command", kCommand, "-server",
                                      quick.Host() + ";" + slow.Host()};
    for (const std::string& word : server.Login())
        words.push_back(word);
    RunResult run;
    std::thread trovix([&] { run = home.Run(words, {}, 240); });
    // Killed once the quick host's task has ended and the slow one's still runs.
    std::string name;
    uint32_t quickTask = 0, slowTask = 0;
    const bool halfway = test_wait::WaitFor([&] {
        ZOT_ConfigObj* index = nullptr;
        if (!server.Admin()->GetBatchCommandsIndex(&index)) return false;
        std::unique_ptr<ZOT_ConfigObj> owned(index);
        const ZOT_Field* first = owned->GetHead();
        if (!first || !first->IsConfigObj() ||
            !static_cast<const ZOT_ConfigObj*>(first)->GetField("CommandName", &name))
            return false;
        ZOT_BatchTaskList tasks;
        if (!server.Admin()->GetBatchCommandTasks(name.c_str(), &tasks)) return false;
        int ended = 0, running = 0;
        for (auto* item = tasks.GetHead(); item; item = item->GetNext()) {
            const ZOT_BatchTask* task = item->GetData();
            const bool isQuick = std::string(task->GetHostName()) == quick.Host();
            (isQuick ? quickTask : slowTask) = task->GetBatchTaskId();
            if (isQuick && task->IsCompleted() && task->GetReportId() != 0xFFFFFFFF) ++ended;
            if (!isQuick && !task->IsCompleted()) ++running;
        }
        return ended == 1 && running == 1;
    });
    ASSERT_TRUE(halfway) << "the batch never had one task ended and one running";
    server.Process().Kill();
    trovix.join();
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("Cannot get batch search command status.\n"), std::string::npos) << run.err;
    const std::string unseen = std::to_string(slowTask) + " - Search Task Not Seen To End on - " + slow.Host();
    EXPECT_NE(run.err.find(unseen + "\n"), std::string::npos) << run.err;
    // The quick task is said once: ended on standard output, or not seen to end.
    const bool seenEnded =
        run.out.find(std::to_string(quickTask) + " - Search Task Completed: 3 Results") != std::string::npos;
    const bool namedUnseen =
        run.err.find(std::to_string(quickTask) + " - Search Task Not Seen To End") != std::string::npos;
    EXPECT_NE(seenEnded, namedUnseen) << run.out << run.err;

    ASSERT_EQ(server.Process().Start(), 1) << server.Process().Output();
    ASSERT_TRUE(server.Reconnect()) << server.Failure();
    ZOT_SearchInterface* admin = server.Admin();
    uint32_t session = 0, status = 99, tasksStatus = 0, submitted = 0, completed = 0, errors = 0;
    ASSERT_EQ(admin->GetBatchCommandStatus(name.c_str(), &session, &status, &tasksStatus, &submitted,
                                           &completed, &errors),
              1);
    EXPECT_EQ(status, 0u); // failed
    EXPECT_EQ(submitted, 2u);
    EXPECT_EQ(completed, 2u);
    EXPECT_EQ(errors, 1u);
    ZOT_BatchTaskList tasks;
    ASSERT_EQ(admin->GetBatchCommandTasks(name.c_str(), &tasks), 1);
    ZOT_BatchTask *ended = nullptr, *cut = nullptr;
    ASSERT_TRUE(tasks.GetTask(quickTask, &ended) && tasks.GetTask(slowTask, &cut));
    EXPECT_EQ(ended->GetProcessStatus(), 1u);
    ZOT_SearchReportInfo info;
    ASSERT_EQ(admin->GetReportInfoObj(ended->GetReportId(), &info), 1) << "the ended task's report is gone";
    EXPECT_EQ(info.GetResultFiles(), 3u);
    EXPECT_EQ(cut->GetProcessStatus(), 0u);
    EXPECT_STREQ(cut->GetErrorText(), "The server stopped before the task ended.");
    EXPECT_EQ(admin->DeleteBatchCommand(name.c_str()), 1);
    server.ExpectNothingLeft();
}

// Esc on a terminal while the batch runs: the server stops it (it refuses to delete a running batch),
// then deletes it, and nothing of it is left.
TEST(ZOT_SearchToolBatchSmb, EscLeavesNothingOnTheServer) {
    TEST_BATCH_HOSTS();
    BatchServer server(ServerProgram(), kCommand, kRules);
    ASSERT_TRUE(server.Start("", "", 1)) << server.Failure();
    TrovixHome home;
    std::vector<std::string> words = {"-server_batch_search", "-command", kCommand, "-server", hosts.List()};
    for (const std::string& word : server.Login())
        words.push_back(word);
    RunResult run = home.RunOnTerminal(words, "Please Wait, Search In Progress ...", "\x1b", 120);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Batch Search Completed"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Cannot delete"), std::string::npos) << run.out;
    // One task at a time, started about a second apart: the batch was cut short.
    size_t reported = 0;
    for (size_t at = run.out.find("Search Task Completed"); at != std::string::npos;
         at = run.out.find("Search Task Completed", at + 1))
        ++reported;
    EXPECT_LT(reported, 2u) << run.out;
    server.ExpectNothingLeft();
}

TEST(ZOT_SearchToolBatchSmb, ServersShareOneReportDatabase) {
    TROV_REQUIRE_PG(database);
    TEST_BATCH_HOSTS();
    static int attempt = 0;
    const std::string prefix = sql_test::UniqueName("batch_") + "_" + std::to_string(attempt++) + "_";
    sql_test::DropReportTables(*database, prefix);
    BatchServer first(ServerProgram(), kCommand, kRules), second(ServerProgram(), kCommand, kRules);
    ASSERT_TRUE(first.Start(*database, prefix, 2)) << first.Failure();
    ASSERT_TRUE(second.Start(*database, prefix, 2)) << second.Failure();
    // Each run has its own client home: two first starts of trovix on one empty profile race to write it.
    TrovixHome homes[2];
    // Both servers run their batch at the same time, over the same two hosts.
    auto batch = [&](BatchServer& server, RunResult* run) {
        TrovixHome& home = homes[&server == &first ? 0 : 1];
        std::vector<std::string> words = {"-server_batch_search", "-command", kCommand, "-server",
                                          hosts.List()};
        for (const std::string& word : server.Login())
            words.push_back(word);
        *run = home.Run(words, {}, 240);
    };
    RunResult one, two;
    std::thread other([&] { batch(second, &two); });
    batch(first, &one);
    other.join();
    for (const RunResult* run : {&one, &two}) {
        ASSERT_EQ(run->exitCode, 0) << run->out << run->err;
        EXPECT_NE(run->out.find("(2 Search Tasks)"), std::string::npos) << run->out;
    }

    // The database holds four reports, numbered by the database.
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager sql(nullptr, nullptr, &params);
    char error[4096] = {};
    ASSERT_TRUE(sql.Connect(database->c_str(), "", "", error, sizeof(error))) << error;
    std::string table;
    ASSERT_TRUE(sql.GetTableName("reports", &table));
    // A report is stored by its server's post-search action after its task ended: the run may end first.
    std::set<uint32_t> ids;
    const bool four = test_wait::WaitFor([&] {
        ids.clear();
        std::unique_ptr<ZOT_SqlStatement> rows = sql.Prepare(("SELECT report_id FROM " + table).c_str());
        if (!rows || !rows->Execute()) return false;
        int64_t id = -1;
        while (rows->Fetch() && rows->GetInt64(1, &id))
            ids.insert(static_cast<uint32_t>(id));
        rows->CloseCursor();
        return ids.size() >= 4;
    });
    EXPECT_TRUE(four);
    ASSERT_EQ(ids.size(), 4u) << first.Process().Output() << "\n----\n" << second.Process().Output();

    // Either server exports all four, and each reads back equal to its rows.
    for (BatchServer* server : {&first, &second}) {
        TempDir exported;
        std::vector<std::string> words = {"-server_export_reports", "-mode", "SQL", "-reports_dir",
                                          exported.Path()};
        for (const std::string& word : server->Login())
            words.push_back(word);
        RunResult run = homes[0].Run(words);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("4 - File Search Reports (SQL)"), std::string::npos) << run.out;
        std::set<uint32_t> files;
        for (uint32_t id : ids) {
            char name[64];
            snprintf(name, sizeof(name), "/trovix_report_%.6u.qvr", id);
            ZOT_SearchReport fromFile;
            uint32_t loadError = 0;
            ASSERT_EQ(fromFile.Load((exported.Path() + name).c_str(), nullptr, &loadError), 1) << name;
            ZOT_SearchReport fromRows;
            ASSERT_EQ(sql.LoadReport(id, &fromRows), 1) << id;
            EXPECT_FALSE(ReportFiles(fromRows).empty()) << id;
            EXPECT_EQ(ReportFiles(fromFile), ReportFiles(fromRows)) << id;
            EXPECT_EQ(fromFile.GetResultCount(), fromRows.GetResultCount()) << id;
            EXPECT_STREQ(fromFile.GetHostName(), fromRows.GetHostName()) << id;
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(exported.Path()),
                                std::filesystem::directory_iterator()),
                  4);
    }
    // Each host's files are in two reports, one from each server.
    std::map<std::set<std::string>, int> seen;
    for (uint32_t id : ids) {
        ZOT_SearchReport report;
        ASSERT_EQ(sql.LoadReport(id, &report), 1);
        ++seen[ReportFiles(report)];
    }
    EXPECT_EQ(seen.size(), 2u);
    for (const auto& [files, count] : seen)
        EXPECT_EQ(count, 2) << *files.begin();
    first.ExpectNothingLeft();
    second.ExpectNothingLeft();
    sql_test::DropReportTables(*database, prefix);
}

} // namespace batch_smb_test
