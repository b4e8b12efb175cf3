// The batch search words in-process against a scripted loopback server: the options checked before any
// share is listed, the watch over the batch's tasks, and the batch command removed on every way out.
#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovix/ScriptedServer.h"
#include "trovix/TrovixRun.h"
#include "trovix/ZOT_SearchTool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using trovix_test::ScriptedServer;
using trovix_test::WriteAll;

// Named, not anonymous: the test sources of a module are compiled together.
namespace batch_search_test {

constexpr uint32_t kNoId = 0xFFFFFFFF;
constexpr uint32_t kPending = 14;
constexpr uint32_t kRunning = 11;
constexpr uint32_t kCompleted = 1;
constexpr uint32_t kCanceled = 17;
constexpr uint32_t kFailed = 0;
constexpr uint32_t kCompletedWithErrors = 22;

// A task list object as the server sends it: (task id, status, report id) per task.
struct TaskState {
    uint32_t id;
    uint32_t status;
    uint32_t reportId;
    const char* errorText = "";
};

ZOT_ConfigObj* TaskListObject(const std::vector<TaskState>& tasks) {
    ZOT_BatchTaskList list;
    for (const TaskState& t : tasks) {
        ZOT_BatchTask* task = list.AddTask(t.id, 1, 7, "C", 0, "host");
        task->SetProcessStatus(t.status);
        task->SetReportId(t.reportId);
        task->SetErrorText(t.errorText);
    }
    auto* object = new ZOT_ConfigObj("TaskList");
    list.Serialize(object);
    return object;
}

// Answers with one task list per call; the last one repeats.
void OnTaskLists(ScriptedServer& server, uint32_t op, std::vector<std::vector<TaskState>> calls) {
    auto next = std::make_shared<size_t>(0);
    server.On(op, [calls, next](const void* const*, void* const* out) {
        const auto& tasks = calls[std::min(*next, calls.size() - 1)];
        ++*next;
        *static_cast<ZOT_ConfigObj**>(out[0]) = TaskListObject(tasks);
        return 1;
    });
}

// GetBatchCommandStatus replies: (process status, tasks status) per call; the last one repeats.
void OnStatuses(ScriptedServer& server, std::vector<std::pair<uint32_t, uint32_t>> calls) {
    std::vector<std::vector<uint32_t>> replies;
    for (const auto& [process, tasks] : calls)
        replies.push_back({1, process, tasks, 3, 0, 0});
    server.OnSequence(ZOT_SEARCH_OP_GetBatchCommandStatus, replies);
}

// A batch that the server accepts: the command exists, the batch adds and starts with tasks 1..3.
void ScriptAcceptedBatch(ScriptedServer& server) {
    server.OnNumbers(ZOT_SEARCH_OP_IsCommandExists, {1, 7});
    server.OnOk(ZOT_SEARCH_OP_AddBatchCommandObj);
    OnTaskLists(server, ZOT_SEARCH_OP_StartBatchCommand,
                {{{1, kPending, kNoId}, {2, kPending, kNoId}, {3, kPending, kNoId}}});
    server.OnOk(ZOT_SEARCH_OP_StopBatchCommand);
    server.OnOk(ZOT_SEARCH_OP_DeleteBatchCommand);
}

// GetReportInfoObj answers report 40: 5 results, 2048 bytes.
void OnReportInfo40(ScriptedServer& server) {
    server.On(ZOT_SEARCH_OP_GetReportInfoObj, [](const void* const*, void* const* out) {
        ZOT_SearchReportInfo info;
        info.SetReportId(40);
        info.SetResultFiles(5);
        info.SetResultSpace(2048);
        auto* object = new ZOT_ConfigObj("ReportInfo");
        info.Serialize(object);
        *static_cast<ZOT_ConfigObj**>(out[0]) = object;
        return 1;
    });
}

// One in-process trovix with the given words, connected to the scripted server; shares are listed by
// a stand-in that gives every host listed in shares its share names.
struct BatchRig {
    ScriptedServer server;
    TempDir dir;
    // The connection pins the test server's certificate in the user's folder: a private one per rig.
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir.Path() + "/xdg"};
    std::string passwordFile = dir.Path() + "/password";
    ZOT_SearchTool tool;
    std::unique_ptr<ZOT_SearchInterface> connection;
    std::map<std::string, std::vector<std::string>> shares;
    std::vector<std::string> listed; // hosts whose shares were asked for, in order
    std::string err;                 // standard error of the last run: the failures and the log

    explicit BatchRig(std::vector<std::string> words) {
        EXPECT_TRUE(server.Started());
        EXPECT_TRUE(WriteAll(passwordFile, std::string(ScriptedServer::kPassword) + "\n"));
        chmod(passwordFile.c_str(), 0600);
        words.insert(words.begin(), "trovix");
        words.insert(words.end(), {"-port", server.Port(), "-user", ScriptedServer::kUser, "-password_file",
                                   passwordFile});
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        tool.GetProductConfig()->InitDefaults(QEL_PRODUCT_TOOL);
        EXPECT_TRUE(tool.ParseCommandLine(static_cast<int>(argv.size()), argv.data(), tool.GetInputs()));
        tool.SetShareLister([this](const char* host, ZOT_ConfigObj* list) {
            listed.emplace_back(host);
            auto found = shares.find(host);
            if (found == shares.end()) return 0;
            for (const std::string& share : found->second) {
                ZOT_ConfigObj* child = list->AddConfigObj(share.c_str());
                child->AddField("RemoteName", ("//" + std::string(host) + "/" + share).c_str());
            }
            return 1;
        });
        tool.SetEscReader([] { return 0; });
    }

    // Connects (once) and runs one batch; the output after the connection line (err: the rest).
    int Run(int* cancelled, std::string* out) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        if (!connection) {
            ZOT_SearchInterface* raw = nullptr;
            if (tool.ConnectServer(&raw)) connection.reset(raw);
        }
        const int result = connection ? tool.RunBatchSearch(connection.get(), cancelled) : -1;
        err = testing::internal::GetCapturedStderr();
        *out = testing::internal::GetCapturedStdout();
        const std::string connected = "Connected To: Trovix Server v18.4.12\n\n";
        if (out->rfind(connected, 0) == 0) out->erase(0, connected.size());
        return result;
    }
};

std::string BatchName(ScriptedServer& server) {
    auto calls = server.CallsOf(ZOT_SEARCH_OP_AddBatchCommandObj);
    if (calls.size() != 1) return "";
    const std::string& call = calls[0];
    const size_t open = call.find('(');
    const size_t comma = call.rfind(",{}");
    return call.substr(open + 1, comma - open - 1);
}

const std::string kSearching = "Searching Network Shares ...\n\n";

TEST(ZOT_SearchToolBatch, HostListSplitsAtSemicolonsCommasAndBlanks) {
    EXPECT_EQ(ZOT_SearchTool::SplitHostList("srv1;srv2, srv3"),
              (std::vector<std::string>{"srv1", "srv2", "srv3"}));
    EXPECT_EQ(ZOT_SearchTool::SplitHostList(" ;,127.0.0.1:445 , "),
              (std::vector<std::string>{"127.0.0.1:445"}));
    EXPECT_TRUE(ZOT_SearchTool::SplitHostList(";, ").empty());
}

TEST(ZOT_SearchToolBatch, ReportFileNamesCarryTaskDateAndExtension) {
    struct Case {
        uint32_t format;
        const char* name;
    };
    const Case cases[] = {
        {QEL_FORMAT_HTML, "/out/Trovix Report 3 (2026-03-05 070409).html"},
        {QEL_FORMAT_PDF, "/out/Trovix Report 3 (2026-03-05 070409).pdf"},
        {QEL_FORMAT_TEXT, "/out/Trovix Report 3 (2026-03-05 070409).text"},
        {QEL_FORMAT_CSV, "/out/Trovix Report 3 (2026-03-05 070409).csv"},
        {QEL_FORMAT_XML, "/out/Trovix Report 3 (2026-03-05 070409).xml"},
        {QEL_FORMAT_JSON, "/out/Trovix Report 3 (2026-03-05 070409).json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_SearchTool::BuildBatchReportPath("/out/", 3, "2026-03-05 070409",
                                                       ZOT_SearchTool::GetBatchReportExtension(c.format)),
                  c.name);
}

// A task's report file is a name the run makes itself: a new file each time, never through a link put
// there nor over an earlier file, numbered past the names taken.
TEST(ZOT_SearchToolBatch, AReportFileTakesANewNameAndNeverFollowsOrReplacesWhatIsThere) {
    TempDir dir;
    TempDir other;
    const std::string victim = other / "victim.txt";
    const std::string first = dir / "Trovix Report 5 (2026-03-05 070409).csv";
    const std::string second = dir / "Trovix Report 5 (2026-03-05 070409)-2.csv";
    {
        std::ofstream(victim) << "not the report's";
        std::ofstream(second) << "an earlier report";
    }
    ASSERT_EQ(symlink(victim.c_str(), first.c_str()), 0);
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string placed;
    const int saved = ZOT_SearchTool::SaveBatchReportFile(
        dir.Path().c_str(), 5, "2026-03-05 070409", "csv",
        [](const std::string& staged, const std::string&) {
            std::ofstream out(staged);
            out << "the task's report";
            return out.good() ? 1 : 0;
        },
        &placed);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(placed, dir / "Trovix Report 5 (2026-03-05 070409)-3.csv");
    EXPECT_EQ(read(placed), "the task's report");
    EXPECT_EQ(read(victim), "not the report's");
    EXPECT_EQ(read(second), "an earlier report");
    struct stat st {};
    EXPECT_TRUE(lstat(first.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    // Nothing else is left in the folder (no staging folder, no temporary file).
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 3u);
}

// Option errors end the run before a share is listed or the server is asked anything.
TEST(ZOT_SearchToolBatch, OptionErrorsStopBeforeAnyShareIsListed) {
    TempDir existing;
    const std::string missing = existing.Path() + "/missing";
    struct Case {
        std::vector<std::string> words;
        std::string output;
    };
    const std::string noDir = "Please, specify an existing directory to save report files in.\n";
    const Case cases[] = {
        {{"-server_batch_search", "-server", "h1"}, "Please, specify a search command name.\n"},
        {{"-server_batch_search", "-command", "C"}, "Please, specify one or more servers to search in.\n"},
        {{"-server_batch_search", "-command", "C", "-server", "h1", "-save_csv_reports", missing}, noDir},
        {{"-server_batch_search", "-command", "C", "-server", "h1", "-save_csv_reports"}, noDir},
        // The first save option in table order decides, wherever it stands on the line: HTML before CSV.
        {{"-server_batch_search", "-command", "C", "-server", "h1", "-save_csv_reports", existing.Path(),
          "-save_html_reports", missing},
         noDir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        BatchRig rig(c.words);
        int cancelled = 7;
        std::string out;
        EXPECT_EQ(0, rig.Run(&cancelled, &out));
        EXPECT_EQ("", out);
        EXPECT_TRUE(rig.err.ends_with(c.output)) << rig.err;
        EXPECT_TRUE(rig.listed.empty());
        EXPECT_TRUE(rig.server.Calls().empty());
        EXPECT_EQ(7, cancelled);
    }
    // The later option in table order does not count once an earlier one is given.
    BatchRig rig({"-server_batch_search", "-command", "C", "-server", "h1", "-save_html_reports",
                  existing.Path(), "-save_csv_reports", missing});
    rig.shares["h1"] = {};
    int cancelled = 0;
    std::string out;
    EXPECT_EQ(1, rig.Run(&cancelled, &out));
    EXPECT_EQ(kSearching + "\nNo accessible network shares detected.\n", out);
}

// Hosts that cannot be listed are named, and make the run fail; a host without shares is no error.
TEST(ZOT_SearchToolBatch, NoShareAnywhereEndsWithoutAskingTheServer) {
    BatchRig rig({"-server_batch_search", "-command", "C", "-server", "down1;empty, down2"});
    rig.shares["empty"] = {};
    int cancelled = 0;
    std::string out;
    EXPECT_EQ(0, rig.Run(&cancelled, &out));
    EXPECT_EQ(kSearching + "\nNo accessible network shares detected.\n", out);
    EXPECT_TRUE(rig.err.ends_with("Cannot list the network shares of - down1\nCannot list the network shares of - "
                                  "down2\n"))
        << rig.err;
    EXPECT_EQ(rig.listed, (std::vector<std::string>{"down1", "empty", "down2"}));
    EXPECT_TRUE(rig.server.Calls().empty());
}

// Every finished task is reported once, a task the server no longer lists once, and a pass whose tasks
// status did not change asks for no task list.
TEST(ZOT_SearchToolBatch, WatchReportsEveryTaskOnce) {
    BatchRig rig({"-server_batch_search", "-command", "C", "-server", "h1;down;h2"});
    rig.shares["h1"] = {"a", "b"};
    rig.shares["h2"] = {"c"};
    ScriptAcceptedBatch(rig.server);
    OnStatuses(rig.server, {{kRunning, 1}, {kRunning, 2}, {kRunning, 2}, {kRunning, 3}, {kCompleted, 3}});
    OnTaskLists(rig.server, ZOT_SEARCH_OP_GetBatchCommandTasks,
                {
                    {{1, kRunning, kNoId}, {2, kPending, kNoId}, {3, kPending, kNoId}},
                    {{1, kCompleted, kNoId}, {3, kRunning, kNoId}},
                    {{1, kCompleted, kNoId}, {3, kCanceled, 40}},
                    {{1, kCompleted, kNoId}, {3, kCanceled, 40}},
                });
    OnReportInfo40(rig.server);
    int cancelled = 7;
    std::string out;
    // The host that could not be listed fails the run, once the others were searched.
    ASSERT_EQ(0, rig.Run(&cancelled, &out)) << out;
    EXPECT_EQ(0, cancelled);
    const std::string name = BatchName(rig.server);
    ASSERT_EQ(0u, name.find("Batch Search Command (")) << name;
    EXPECT_NE(std::string::npos, rig.err.find("Cannot list the network shares of - down\n")) << rig.err;
    char size[64] = {};
    ZOT_FormatSize(2048, size, sizeof(size));
    EXPECT_EQ(
        kSearching + "2 - network shares detected on - h1\n1 - network share detected on - h2\n\n" + name +
            " - batch search command started (3 Search Tasks)\n\nPlease Wait, Search In Progress ...\n\n"
            "1 - Search Task Completed Without Results\n"
            "3 - Search Task Stopped: 5 Results, " +
            size + "\n\nBatch Search Completed\n\n",
        out);
    EXPECT_NE(std::string::npos, rig.err.find("Invalid batch task id - 2\n")) << rig.err;
    EXPECT_EQ(rig.server.CallsOf(ZOT_SEARCH_OP_GetBatchCommandTasks).size(), 3u);
    EXPECT_EQ(rig.server.CallsOf(ZOT_SEARCH_OP_GetReportInfoObj),
              (std::vector<std::string>{"GetReportInfoObj(40)"}));
    // A batch seen ended is deleted without a stop.
    EXPECT_TRUE(rig.server.CallsOf(ZOT_SEARCH_OP_StopBatchCommand).empty());
    EXPECT_EQ(rig.server.CallsOf(ZOT_SEARCH_OP_DeleteBatchCommand),
              (std::vector<std::string>{"DeleteBatchCommand(" + name + ")"}));
    EXPECT_EQ(rig.server.CallsOf(ZOT_SEARCH_OP_IsCommandExists),
              (std::vector<std::string>{"IsCommandExists(C)"}));
}

// A task that failed, or whose search had errors (a host lost on the way), says so with its reason, and
// the run fails once every task was reported.
TEST(ZOT_SearchToolBatch, TasksThatFailedOrHadErrorsAreNamedWithTheirReason) {
    BatchRig rig({"-server_batch_search", "-command", "C", "-server", "h1"});
    rig.shares["h1"] = {"a"};
    ScriptAcceptedBatch(rig.server);
    OnStatuses(rig.server, {{kRunning, 1}, {kCompleted, 2}});
    const char* lost = "//h1 - Connection to the host lost (Connection refused)";
    OnTaskLists(rig.server, ZOT_SEARCH_OP_GetBatchCommandTasks,
                {{{1, kCompletedWithErrors, 40, lost},
                  {2, kFailed, kNoId, "The network shares of the host could not be listed."},
                  {3, kCompletedWithErrors, kNoId, lost}}});
    OnReportInfo40(rig.server);
    int cancelled = 7;
    std::string out;
    EXPECT_EQ(0, rig.Run(&cancelled, &out)) << out;
    char size[64] = {};
    ZOT_FormatSize(2048, size, sizeof(size));
    EXPECT_NE(out.find("1 - Search Task Completed With Errors: 5 Results, " + std::string(size) + "\n1 - " + lost +
                       "\n2 - Search Task Failed on - host: The network shares of the host could not be listed.\n"
                       "3 - Search Task Completed With Errors Without Results\n3 - " +
                       lost + "\n\nBatch Search Completed\n\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Search Task Completed:"), std::string::npos) << out;
}

TEST(ZOT_SearchToolBatch, EscStopsAndDeletesTheBatch) {
    BatchRig rig({"-server_batch_search", "-command", "C", "-server", "h1"});
    rig.shares["h1"] = {"a"};
    ScriptAcceptedBatch(rig.server);
    OnStatuses(rig.server, {{kRunning, 1}});
    OnTaskLists(rig.server, ZOT_SEARCH_OP_GetBatchCommandTasks,
                {{{1, kRunning, kNoId}, {2, kPending, kNoId}, {3, kPending, kNoId}}});
    int polls = 0;
    rig.tool.SetEscReader([&polls] { return ++polls == 3 ? 1 : 0; });
    int cancelled = 0;
    std::string out;
    ASSERT_EQ(1, rig.Run(&cancelled, &out)) << out;
    EXPECT_EQ(1, cancelled);
    EXPECT_EQ(3, polls);
    EXPECT_NE(out.find("Please Wait, Search In Progress ...\n\n\nBatch Search Completed\n\n"),
              std::string::npos)
        << out;
    const std::string name = BatchName(rig.server);
    // The server refuses to delete a running batch: it is stopped first.
    const std::vector<std::string> calls = rig.server.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "StopBatchCommand(" + name + ")");
    EXPECT_EQ(calls.back(), "DeleteBatchCommand(" + name + ")");
}

// Once added, the batch command goes on every way out, failures and the time-out included.
TEST(ZOT_SearchToolBatch, FailuresAfterTheAddDeleteTheBatch) {
    const std::string kNotSeen = "1 - Search Task Not Seen To End on - host\n"
                                 "2 - Search Task Not Seen To End on - host\n"
                                 "3 - Search Task Not Seen To End on - host\n";
    struct Case {
        const char* what;
        std::function<void(ScriptedServer&)> script;
        std::string lastLine;
        bool stopped; // the batch may still run: stopped before it is deleted
    };
    const Case cases[] = {
        {"start refused", [](ScriptedServer& s) { s.On(ZOT_SEARCH_OP_StartBatchCommand, nullptr); },
         "Cannot start batch search command\n", false},
        // Without an answer the tasks not seen to end are named.
        {"status refused", [](ScriptedServer& s) { s.On(ZOT_SEARCH_OP_GetBatchCommandStatus, nullptr); },
         "Cannot get batch search command status.\n" + kNotSeen, true},
        {"tasks refused", [](ScriptedServer& s) { s.On(ZOT_SEARCH_OP_GetBatchCommandTasks, nullptr); },
         "Cannot get batch search command tasks\n" + kNotSeen, true},
        {"report info refused",
         [](ScriptedServer& s) {
             OnTaskLists(s, ZOT_SEARCH_OP_GetBatchCommandTasks, {{{1, kCompleted, 9}}});
             s.On(ZOT_SEARCH_OP_GetReportInfoObj, nullptr);
         },
         "Cannot get report info for batch task - 1\n", true},
        {"time-out", [](ScriptedServer&) {},
         "Stopped waiting for the batch search after 1 seconds: its tasks still running are stopped.\n"
         "1 - Search Task Not Finished on - host\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchRig rig({"-server_batch_search", "-command", "C", "-server", "h1", "-timeout", "1"});
        rig.shares["h1"] = {"a"};
        ScriptAcceptedBatch(rig.server);
        OnStatuses(rig.server, {{kRunning, 1}});
        OnTaskLists(rig.server, ZOT_SEARCH_OP_GetBatchCommandTasks, {{{1, kRunning, kNoId}}});
        c.script(rig.server);
        int cancelled = 7;
        std::string out;
        EXPECT_EQ(0, rig.Run(&cancelled, &out));
        EXPECT_EQ(7, cancelled);
        EXPECT_TRUE(rig.err.ends_with(c.lastLine)) << rig.err;
        EXPECT_EQ(std::string::npos, out.find(c.lastLine)) << out;
        const std::string name = BatchName(rig.server);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(rig.server.CallsOf(ZOT_SEARCH_OP_StopBatchCommand).size(), c.stopped ? 1u : 0u);
        EXPECT_EQ(rig.server.Calls().back(), "DeleteBatchCommand(" + name + ")");
    }
}

// The wait runs out: the batch is stopped, and each task still running is named with how it ended and what
// it found, whose report is saved as a finished task's is; the run fails.
TEST(ZOT_SearchToolBatch, ATimeOutNamesTheStoppedTasksAndSavesWhatTheyFound) {
    TempDir saved;
    BatchRig rig({"-server_batch_search", "-command", "C", "-server", "h1", "-timeout", "1", "-save_csv_reports",
                  saved.Path()});
    rig.shares["h1"] = {"a"};
    ScriptAcceptedBatch(rig.server);
    OnStatuses(rig.server, {{kRunning, 1}});
    OnTaskLists(rig.server, ZOT_SEARCH_OP_GetBatchCommandTasks,
                {{{1, kRunning, kNoId}, {2, kPending, kNoId}, {3, kCompleted, kNoId}},
                 {{1, kCanceled, 40}, {2, kCanceled, kNoId}, {3, kCompleted, kNoId}}});
    OnReportInfo40(rig.server);
    rig.server.On(ZOT_SEARCH_OP_GetReportObj, [](const void* const*, void* const* out) {
        ZOT_SearchReport report;
        const uint32_t dir = report.GetPathHash()->GetPathId("/share");
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = "found-before-the-stop.txt";
        record.pathId = dir;
        record.size = 2048;
        if (!report.AddResultRecord(record, nullptr, nullptr)) return 0;
        auto* object = new ZOT_ConfigObj("SizeReport");
        report.Save(object, nullptr);
        *static_cast<ZOT_ConfigObj**>(out[0]) = object;
        return 1;
    });
    int cancelled = 7;
    std::string out;
    EXPECT_EQ(0, rig.Run(&cancelled, &out));
    EXPECT_NE(rig.err.find("Stopped waiting for the batch search after 1 seconds: its tasks still running are "
                           "stopped.\n"),
              std::string::npos)
        << rig.err;
    char size[64] = {};
    ZOT_FormatSize(2048, size, sizeof(size));
    EXPECT_NE(out.find("3 - Search Task Completed Without Results\n1 - Search Task Stopped: 5 Results, " +
                       std::string(size) + "\n2 - Search Task Stopped Without Results\n"),
              std::string::npos)
        << out;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(saved.Path()))
        files.push_back(entry.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("Trovix Report 1 (", 0), 0u) << files[0];
    std::ifstream csv(saved.Path() + "/" + files[0]);
    const std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("found-before-the-stop.txt"), std::string::npos) << text;
    const std::string name = BatchName(rig.server);
    EXPECT_EQ(rig.server.CallsOf(ZOT_SEARCH_OP_StopBatchCommand), std::vector<std::string>{"StopBatchCommand(" + name + ")"});
    EXPECT_EQ(rig.server.Calls().back(), "DeleteBatchCommand(" + name + ")");
}

TEST(ZOT_SearchToolBatch, UnknownCommandAddsNothing) {
    BatchRig rig({"-server_batch_search", "-command", "Nope", "-server", "h1"});
    rig.shares["h1"] = {"a"};
    rig.server.OnNumbers(ZOT_SEARCH_OP_IsCommandExists, {0, kNoId});
    int cancelled = 0;
    std::string out;
    EXPECT_EQ(0, rig.Run(&cancelled, &out));
    EXPECT_EQ(kSearching + "1 - network share detected on - h1\n\n", out);
    EXPECT_NE(std::string::npos, rig.err.find("Invalid search command name - Nope\n")) << rig.err;
    EXPECT_EQ(rig.server.Calls(), (std::vector<std::string>{"IsCommandExists(Nope)"}));
}

// Two runs started in the same second get two names.
TEST(ZOT_SearchToolBatch, BatchNameCarriesTheProcessId) {
    BatchRig rig({"-server_batch_search", "-command", "C", "-server", "h1"});
    rig.shares["h1"] = {"a"};
    ScriptAcceptedBatch(rig.server);
    OnStatuses(rig.server, {{kCompleted, 1}});
    OnTaskLists(rig.server, ZOT_SEARCH_OP_GetBatchCommandTasks, {{{1, kCompleted, kNoId}}});
    int cancelled = 0;
    std::string out;
    ASSERT_EQ(1, rig.Run(&cancelled, &out)) << out;
    const std::string name = BatchName(rig.server);
    EXPECT_NE(name.find(" - " + std::to_string(getpid()) + ")"), std::string::npos) << name;
}

TEST(ZOT_SearchToolBatch, TestWordRunsTheGivenNumberOfTimes) {
    for (const char* count : {"3", "0"}) {
        SCOPED_TRACE(count);
        BatchRig rig({"-server_batch_search_test", "-command", "C", "-server", "empty", "-i", count});
        rig.shares["empty"] = {};
        testing::internal::CaptureStdout();
        const int result = rig.tool.DoServerBatchSearchTest();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(1, result) << out;
        const size_t runs = std::string(count) == "3" ? 3 : 0;
        EXPECT_EQ(rig.listed.size(), runs);
        std::string expected = "Connected To: Trovix Server v18.4.12\n\n";
        for (size_t n = 0; n < runs; ++n)
            expected += "000" + std::to_string(n) + " ------------- Batch Search Test -------------\n\n" +
                        kSearching + "\nNo accessible network shares detected.\n";
        EXPECT_EQ(expected, out);
    }
}

// A run whose task lost its host fails, and the test word stops there instead of starting the next.
TEST(ZOT_SearchToolBatch, TestWordStopsAfterARunWithAFailedTask) {
    BatchRig rig({"-server_batch_search_test", "-command", "C", "-server", "h1", "-i", "2"});
    rig.shares["h1"] = {"a"};
    ScriptAcceptedBatch(rig.server);
    OnStatuses(rig.server, {{kCompleted, 1}});
    OnTaskLists(
        rig.server, ZOT_SEARCH_OP_GetBatchCommandTasks,
        {{{1, kCompletedWithErrors, kNoId, "//h1 - Connection to the host lost (Connection refused)"}}});
    testing::internal::CaptureStdout();
    const int result = rig.tool.DoServerBatchSearchTest();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, result) << out;
    EXPECT_EQ(rig.listed, (std::vector<std::string>{"h1"})) << out;
    EXPECT_EQ(out.find("0001 -------------"), std::string::npos) << out;
}

} // namespace batch_search_test
