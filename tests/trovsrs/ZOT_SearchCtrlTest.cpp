#include "trovsrs/program/ZOT_SearchCtrl.h"

#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "qel/RuleEvalTestUtil.h"
#include "trovsrs/ServerWords.h"
#include "trovsrs/agent/ZOT_SearchFact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <functional>

#include <unistd.h>

namespace {

// The start parameters of a command line: name=value pairs in order, or "refused".
std::string Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "trovsrs");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    ZOT_SearchCtrl controller;
    if (!controller.ParseArgs(static_cast<int>(argv.size()), argv.data())) return "refused";
    std::string text;
    for (uint32_t i = 0; i < controller.GetParams()->GetFieldCount(); ++i) {
        ZOT_Field* field = nullptr;
        controller.GetParams()->GetFieldByIndex(i, &field);
        text += std::string(text.empty() ? "" : ";") + field->GetName() + "=" +
                (field->GetValue() ? field->GetValue() : "");
    }
    return text;
}

std::vector<char*> Argv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    return argv;
}

} // namespace

TEST(ZOT_SearchCtrl, ParseArgsJoinsValuesAndRefusesWhatDoesNotFit) {
    const std::string longest(1023, 'x');
    const struct {
        std::vector<std::string> words;
        std::string params;
    } cases[] = {
        {{}, ""},
        {{"-console"}, "console="},
        {{"-conf_name", "my", "conf"}, "conf_name=my conf"},
        {{"-conf_name"}, "conf_name="},
        {{"-a", "1", "-b", "-a", "2"}, "a=1 2;b="}, // a repeated option adds to its field
        {{"stray", "-a"}, "refused"},
        {{"-note", longest}, "note=" + longest},
        {{"-note", longest + "x"}, "refused"},
        {{"-note", std::string(600, 'x'), std::string(422, 'y')},
         "note=" + std::string(600, 'x') + " " + std::string(422, 'y')},
        {{"-note", std::string(600, 'x'), std::string(423, 'y')}, "refused"},
        {{"-" + longest + "x"}, "refused"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.words), c.params) << (c.words.empty() ? "" : c.words[0].substr(0, 20));
}

TEST(ZOT_SearchCtrl, InitRefusesPortsThatAreNoPortNumbers) {
    TempDir dir;
    const struct {
        const char* port;
        uint32_t code; // 0: accepted
    } cases[] = {{"0", 0}, {"65535", 0}, {"65536", 104}, {"-1", 104}, {"", 104}, {"80 81", 104}, {"x1", 104}};
    for (const auto& c : cases) {
        std::vector<std::string> words = {"trovsrs",    "-conf_name",  dir / "etc/trovsr.cfg",
                                          "-state_dir", dir / "state", "-web_access_port",
                                          c.port};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        std::filesystem::create_directories(dir / "etc");
        ZOT_SearchCtrl controller;
        uint32_t code = 0;
        EXPECT_EQ(controller.Init(static_cast<int>(argv.size()), argv.data(), &code), c.code == 0 ? 1 : 0)
            << c.port;
        EXPECT_EQ(code, c.code) << c.port;
    }
}

// A relative state folder is made absolute at the start: what the server builds from it (the reports
// folder a download reads) names the same folder whatever the working folder is later.
TEST(ZOT_SearchCtrl, ARelativeStateFolderIsMadeAbsolute) {
    TempDir dir;
    std::filesystem::create_directories(dir / "etc");
    char before[4096] = "";
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    std::vector<std::string> words = {"trovsrs", "-conf_name", dir / "etc/trovsr.cfg", "-state_dir",
                                      "t1/state"};
    std::vector<char*> argv = Argv(words);
    ZOT_SearchCtrl controller;
    uint32_t code = 0;
    const int started = controller.Init(static_cast<int>(argv.size()), argv.data(), &code);
    ASSERT_EQ(chdir(before), 0);
    ASSERT_TRUE(started) << code;
    EXPECT_EQ(std::string(controller.GetProductConfig()->GetRootDir()), dir / "t1/state");
    EXPECT_EQ(controller.GetUserConfig()->GetReportsDirectory().rfind(dir / "t1/state/", 0), 0u)
        << controller.GetUserConfig()->GetReportsDirectory();
}

// A state, reports or downloads folder that another account owns or may write is refused at the start
// by name (exit 110), links to such a folder too, and one that lies in a folder another account owns or
// may write (which could rename it away and put its own in its place); so is such an output folder of
// post-search actions. Before, each was used without a word.
TEST(ZOT_SearchCtrl, FoldersOfOtherAccountsAreRefusedAtTheStart) {
    const struct {
        const char* what;
        const char* folder; // below the test folder
        std::function<void(const std::string& folder, const std::string& shared)> make;
        const char* said;                 // "DIR" stands for the test folder
        const char* outputRoot = nullptr; // -actions_output_root, below the test folder
    } cases[] = {
        {"state folder in a folder anybody may write", "state",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(chmod(std::filesystem::path(f).parent_path().c_str(), 0777), 0);
         },
         "lies in DIR, which may be written by other accounts (mode 0777)"},
        {"state folder in a folder of another account", "state",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(chown(std::filesystem::path(f).parent_path().c_str(), 65534, 65534), 0);
         },
         "lies in DIR, which is owned by another account (uid 65534)"},
        {"reports folder linked into a folder anybody may write", "state/reports",
         [](const std::string& f, const std::string&) {
             const std::filesystem::path pub = std::filesystem::path(f).parent_path().parent_path() / "pub";
             ASSERT_EQ(mkdir(pub.c_str(), 0700), 0);
             ASSERT_EQ(chmod(pub.c_str(), 0777), 0);
             ASSERT_EQ(mkdir((pub / "r").c_str(), 0700), 0);
             ASSERT_EQ(symlink((pub / "r").c_str(), f.c_str()), 0);
         },
         "lies in DIR/pub, which may be written by other accounts (mode 0777)"},
        {"output folder of post-search actions in a sticky folder, another account's entry",
         "shared/theirs/out",
         [](const std::string& f, const std::string&) {
             const std::filesystem::path theirs = std::filesystem::path(f).parent_path();
             ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
             ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
             ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
         },
         "lies in DIR/shared/theirs, which is owned by another account (uid 65534)", "shared/theirs/out"},
        {"state folder anybody may write", "state",
         [](const std::string& f, const std::string&) { ASSERT_EQ(chmod(f.c_str(), 0777), 0); },
         "may be written by other accounts (mode 0777)"},
        {"state folder of another account", "state",
         [](const std::string& f, const std::string&) { ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0); },
         "is owned by another account (uid 65534)"},
        {"reports folder linked to a shared folder", "state/reports",
         [](const std::string& f, const std::string& shared) {
             ASSERT_EQ(symlink(shared.c_str(), f.c_str()), 0);
         },
         "may be written by other accounts (mode 1777)"},
        {"downloads folder of another account", "state/web-downloads",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
             ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
         },
         "is owned by another account (uid 65534)"},
        {"exports folder group-writable", "state/exports",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
             ASSERT_EQ(chmod(f.c_str(), 0770), 0);
         },
         "may be written by other accounts (mode 0770)"},
    };
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directories(dir / "etc");
        std::filesystem::create_directories(dir / "state");
        const std::string shared = dir / "shared";
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        c.make(dir / c.folder, shared);
        std::vector<std::string> words = ServerWords(
            dir, c.outputRoot ? std::vector<std::string>{"-actions_output_root", dir / c.outputRoot}
                              : std::vector<std::string>{});
        std::vector<char*> argv = Argv(words);
        ZOT_CaptureLogSink log;
        ZOT_SearchCtrl controller;
        uint32_t code = 0;
        EXPECT_EQ(controller.Init(static_cast<int>(argv.size()), argv.data(), &code), 0);
        EXPECT_EQ(code, 110u);
        std::string said = c.said;
        for (size_t at = said.find("DIR"); at != std::string::npos;
             at = said.find("DIR", at + dir.Path().size()))
            said.replace(at, 3, dir.Path());
        EXPECT_TRUE(log.Contains(dir / c.folder + " " + said + ": refused", 5)) << said;
    }
}

// The reports folder, the web files folder and the plug-ins folder are never the state or configuration
// folder nor a folder holding one: the start refuses each by name with the reason every other road gives
// (exit 110). The default reports folder inside the state folder stays. Before, the state folder served as
// reports folder and handed out the server's key and first-start password.
TEST(ZOT_SearchCtrl, TheServersOwnFoldersAreRefusedAsReportsWebOrPluginFolders) {
    TempDir dir;
    const std::string state = dir / "state", etc = dir / "etc";
    const struct {
        const char* what;
        std::function<void(ZOT_SearchCtrl*)> set;
        std::string said; // "" when the start goes on
    } cases[] = {
        {"reports folder: the state folder",
         [&](ZOT_SearchCtrl* c) { c->GetUserConfig()->SetReportsDirectory(state.c_str()); },
         "The reports folder " + state + " is the server's state folder: refused"},
        {"reports folder: the folder holding the state folder",
         [&](ZOT_SearchCtrl* c) { c->GetUserConfig()->SetReportsDirectory(dir.Path().c_str()); },
         "The reports folder " + dir.Path() + " holds the server's state folder " + state + ": refused"},
        {"reports folder: the configuration folder",
         [&](ZOT_SearchCtrl* c) { c->GetUserConfig()->SetReportsDirectory(etc.c_str()); },
         "The reports folder " + etc + " is the server's configuration folder: refused"},
        {"reports folder: the default one in the state folder",
         [&](ZOT_SearchCtrl* c) { c->GetUserConfig()->SetReportsDirectory((state + "/reports").c_str()); }, ""},
        {"web files folder: the state folder",
         [&](ZOT_SearchCtrl* c) { c->GetProductConfig()->SetHttpdDir(state.c_str()); },
         "The web files folder " + state + " is the server's state folder: refused"},
        {"plug-ins folder: the folder holding the configuration folder",
         [&](ZOT_SearchCtrl* c) { c->GetProductConfig()->SetPluginsDir(dir.Path().c_str()); },
         "The plug-ins folder " + dir.Path() + " holds the server's state folder " + state + ": refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(state);
        std::filesystem::remove_all(etc);
        std::filesystem::create_directories(etc);
        {
            std::vector<std::string> words = ServerWords(dir);
            std::vector<char*> argv = Argv(words);
            ZOT_SearchCtrl first;
            uint32_t code = 0;
            ASSERT_TRUE(first.Init(static_cast<int>(argv.size()), argv.data(), &code)) << code;
            c.set(&first);
            uint32_t error = 0;
            ASSERT_TRUE(first.GetUserConfig()->SaveConfig(&error)) << error;
            first.GetProductConfig()->SetRootDir("/var/lib/trovix");
            ASSERT_TRUE(first.GetProductConfig()->SaveConfig(&error)) << error;
        }
        std::vector<std::string> words = ServerWords(dir);
        std::vector<char*> argv = Argv(words);
        ZOT_CaptureLogSink log;
        ZOT_SearchCtrl controller;
        uint32_t code = 0;
        EXPECT_EQ(controller.Init(static_cast<int>(argv.size()), argv.data(), &code), c.said.empty() ? 1 : 0);
        EXPECT_EQ(code, c.said.empty() ? 0u : 110u);
        if (!c.said.empty()) EXPECT_TRUE(log.Contains(c.said, 5)) << c.said;
    }
}

// A link at the state file's name (to nothing, or to a file elsewhere) is replaced by the state file, never
// written through; no copy of the link is kept as the backup.
TEST(ZOT_SearchCtrl, ALinkAtTheStateFilesNameIsReplacedNotFollowed) {
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "link to nothing" : "link to a file");
        TempDir dir;
        std::filesystem::create_directories(dir / "etc");
        std::filesystem::create_directories(dir / "state");
        std::filesystem::create_directories(dir / "elsewhere");
        const std::string target = dir / "elsewhere/trovsrs.cfg";
        if (!dangling) std::ofstream(target) << "someone else's";
        ASSERT_EQ(symlink(target.c_str(), (dir / "state/trovsrs.cfg").c_str()), 0);
        std::vector<std::string> words = ServerWords(dir);
        std::vector<char*> argv = Argv(words);
        ZOT_SearchCtrl controller;
        uint32_t code = 0;
        ASSERT_TRUE(controller.Init(static_cast<int>(argv.size()), argv.data(), &code)) << code;
        uint32_t error = 0;
        ASSERT_TRUE(controller.GetUserConfig()->SaveConfig(&error)) << error;
        struct stat st {};
        ASSERT_EQ(lstat((dir / "state/trovsrs.cfg").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        if (dangling)
            EXPECT_FALSE(std::filesystem::exists(target));
        else
            EXPECT_EQ(test_files::ReadAll(target), "someone else's");
        // (A link whose file did not load was set aside as "<name>.bad-<time>", as such a file is.)
        for (const auto& entry : std::filesystem::directory_iterator(dir / "state"))
            if (entry.path().filename().string().find(".bad-") == std::string::npos)
                EXPECT_FALSE(std::filesystem::is_symlink(entry.symlink_status())) << entry.path();
    }
}

// A client's stop signals the factory's stop event: the controller's thread stops the server, saves the
// user configuration and ends with 1.
TEST(ZOT_SearchCtrlThreads, AClientsStopEndsTheRunLoop) {
    TempDir dir;
    std::filesystem::create_directories(dir / "etc");
    std::vector<std::string> words = ServerWords(dir);
    std::vector<char*> argv = Argv(words);
    ZOT_SearchCtrl controller;
    uint32_t code = 0;
    ASSERT_TRUE(controller.Init(static_cast<int>(argv.size()), argv.data(), &code)) << code;
    std::atomic<int> notices{0};
    controller.SetStartedNotice([&] { notices.fetch_add(1); });
    ASSERT_TRUE(controller.StartProcess());
    EXPECT_FALSE(controller.StartProcess()); // once only
    // The notice follows the started flag on the controller's thread.
    ASSERT_TRUE(test_wait::WaitFor([&] { return controller.IsServerStarted() == 1 && notices.load() > 0; }));
    EXPECT_EQ(notices.load(), 1);
    EXPECT_NE(controller.GetListeningPort(), 0);
    std::filesystem::remove(dir / "state/trovsrs.cfg");
    controller.GetFactory()->GetStopEvent()->Set();
    ASSERT_EQ(controller.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
    EXPECT_EQ(controller.GetProcessState(), 1u);
    EXPECT_EQ(controller.IsServerStarted(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "state/trovsrs.cfg"));
}

// The actions settings of the command line reach the running server's actions controller (they are parsed
// after the controller was made); without them report files go below the state folder.
TEST(ZOT_SearchCtrlThreads, ActionSettingsOfTheCommandLineTakeEffect) {
    TempDir dir;
    std::filesystem::create_directories(dir / "etc");
    std::filesystem::create_directories(dir / "out");
    const struct {
        std::vector<std::string> words;
        std::string root;
        uint32_t limitMs;
    } cases[] = {
        {{"-actions_output_root", dir / "out", "-actions_command_timeout", "2"}, dir / "out", 2000},
        {{}, dir / "state/exports", 3600 * 1000},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = ServerWords(dir, c.words);
        std::vector<char*> argv = Argv(words);
        ZOT_SearchCtrl controller;
        uint32_t code = 0;
        ASSERT_TRUE(controller.Init(static_cast<int>(argv.size()), argv.data(), &code)) << code;
        ASSERT_TRUE(controller.StartProcess());
        ASSERT_TRUE(test_wait::WaitFor([&] { return controller.IsServerStarted() == 1; })) << c.root;
        ZOT_SearchActionsCtrl* actions = controller.GetTaskManager()->GetActionsCtrl();
        EXPECT_EQ(actions->GetOutputRoot(), c.root);
        EXPECT_EQ(actions->GetCommandTimeLimit(), c.limitMs) << c.root;
        controller.GetFactory()->GetStopEvent()->Set();
        ASSERT_EQ(controller.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
    }
}

// A reload (SIGHUP) reads the user configuration file again: a "run now" job that ran does not run again,
// and a job the server disabled stays disabled, however often the server reloads.
TEST(ZOT_SearchCtrlThreads, AReloadRunsNoJobAgainNorEnablesWhatTheServerDisabled) {
    TempDir dir;
    std::filesystem::create_directories(dir / "etc");
    std::filesystem::create_directories(dir / "tree");
    std::ofstream(dir / "tree/a.log") << "a";
    std::vector<std::string> words = ServerWords(dir);
    std::vector<char*> argv = Argv(words);
    ZOT_SearchCtrl controller;
    uint32_t code = 0;
    ASSERT_TRUE(controller.Init(static_cast<int>(argv.size()), argv.data(), &code)) << code;
    ZOT_SearchConfigUser* user = controller.GetUserConfig();
    // Once: runs now, then every hour. Broken: names no command, so the server disables it. Probe: made
    // due after each reload; the job check that starts it would start any other job due then, first.
    uint32_t once = 0, broken = 0, probe = 0;
    {
        ZOT_MutexLock owner(*user->GetMutex());
        uint32_t commandId = 0;
        ASSERT_EQ(user->GetCommandList()->AddCommand("Nightly", &commandId), 1);
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(user->GetCommandList()->GetCommand(commandId, &command), 1);
        command->AddInputDir((dir / "tree").c_str());
        ASSERT_TRUE(rule_eval_test::ImportRules("<rules><name op='WILDCARD'>*.log</name></rules>",
                                                command->GetSearchRules()));
        const struct {
            const char* name;
            uint32_t command;
            int startNow;
            uint32_t* id;
        } jobs[] = {{"Once", commandId, 1, &once},
                    {"Broken", commandId + 100, 1, &broken},
                    {"Probe", commandId, 0, &probe}};
        for (const auto& spec : jobs) {
            ZOT_PeriodicJob* job = nullptr;
            ASSERT_EQ(user->GetPeriodicJobs()->AddJobA(spec.name, &job), 1);
            job->SetEnabled(1);
            job->SetStartNow(spec.startNow);
            job->SetTimeUnits(ZOT_JOB_UNITS_HOURS);
            job->SetTimeValue(1);
            ASSERT_EQ(job->AddCommand(spec.command), 1);
            *spec.id = job->GetJobId();
        }
        uint32_t error = 0;
        ASSERT_TRUE(user->SaveConfig(&error)) << error;
    }
    auto job = [&](uint32_t id) {
        ZOT_MutexLock owner(*user->GetMutex());
        ZOT_PeriodicJob* listed = nullptr;
        return user->GetPeriodicJobs()->GetJob(id, &listed) && listed ? ZOT_PeriodicJob(*listed)
                                                                      : ZOT_PeriodicJob("missing");
    };
    auto count = [](const ZOT_CaptureLogSink& log, const std::string& text) {
        const auto entries = log.GetEntries();
        return std::count_if(entries.begin(), entries.end(), [&](const ZOT_CaptureLogSink::Entry& e) {
            return e.text.find(text) != std::string::npos;
        });
    };
    ZOT_CaptureLogSink log;
    std::atomic<int> starts{0};
    controller.SetStartedNotice([&] { starts.fetch_add(1); });
    ASSERT_TRUE(controller.StartProcess());
    ASSERT_TRUE(test_wait::WaitFor([&] { return starts.load() == 1; }));
    ASSERT_TRUE(test_wait::WaitFor([&] { return job(once).GetStartNow() == 0 && !job(broken).IsEnabled(); }));
    for (int reload = 1; reload <= 2; ++reload) {
        controller.RequestReload();
        ASSERT_TRUE(test_wait::WaitFor([&] { return starts.load() == 1 + reload; })) << reload;
        {
            ZOT_MutexLock owner(*user->GetMutex());
            ZOT_PeriodicJob* listed = nullptr;
            ASSERT_EQ(user->GetPeriodicJobs()->GetJob(probe, &listed), 1);
            listed->SetStartNow(1);
        }
        // Jobs start in list order: once the probe has run, so has anything due before it. Its run may
        // find the shared command's search still running, which it then says instead of "started".
        ASSERT_TRUE(test_wait::WaitFor([&] { return count(log, "Probe - periodic job ") == reload; }))
            << reload;
    }
    EXPECT_EQ(count(log, "Once - periodic job started"), 1);
    EXPECT_EQ(count(log, "Periodic Job: Broken - invalid command ID"), 1);
    EXPECT_FALSE(job(broken).IsEnabled());
    EXPECT_TRUE(job(once).IsEnabled());
    controller.GetFactory()->GetStopEvent()->Set();
    ASSERT_EQ(controller.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
}
