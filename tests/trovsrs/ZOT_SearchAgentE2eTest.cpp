// The built server from outside: a search from its command to its report file with the real client,
// the command operations against real tasks, and the file transfers a client may not make.
#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/network/ZOT_NetShareInfo.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/LocalController.h"
#include "trovsrs/ServerProcess.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using server_process::LocalController;
using server_process::ServerProcess;

// The account with the fewest rights in these tests: PrepareInstallation stores it, and later
// logins with it show both what a report reader may do and that its password still opens after a
// restart.
constexpr const char* kReader = "reader";
constexpr const char* kReaderPassword = "Reader-Pass-7391";

// Makes the parent folders first, so callers can name files such as "sub/c.txt" in a folder that
// does not exist yet.
void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Before the first start: a user who may only read reports, one search at a time (a second one waits),
// and the server account's name.
std::string PrepareInstallation(const ServerProcess& server) {
    // Edits the installation's stored configuration from inside the test process. The server
    // program reads it when it starts, so this has to be finished, and saved, before Start.
    LocalController local(server);
    EXPECT_EQ(local.ok, 1);
    ZOT_SearchConfigUser* config = local.controller.GetUserConfig();
    std::string account;
    {
        // The lock covers the edits and the copy of the account name, and ends with this block,
        // before SaveConfig is called. The name is copied into a string because it is used after
        // the lock is gone.
        ZOT_MutexLock owner(*config->GetMutex());
        auto user = std::make_unique<ZOT_QelUser>();
        user->SetUserName(kReader);
        user->SetPassword(kReaderPassword);
        user->SetPermissions(1);
        // The list owns the user once AddUser succeeds, so the unique_ptr lets go of it only then;
        // after a refused add it still frees the object.
        if (config->GetUserList()->AddUser(user.get())) user.release();
        // With a single slot, a second search started in mode 0 stays pending as long as the first
        // one runs, which the command operations test depends on.
        config->SetMaxActiveTasks(1);
        account = config->GetServerUserName();
    }
    uint32_t error = 0;
    EXPECT_EQ(config->SaveConfig(&error), 1) << error;
    return account;
}

// Replaces the command's rules with those in the XML text. The text is parsed before the old rules
// are cleared, so XML that does not parse returns 0 and leaves the command as it was.
int SetRules(ZOT_SearchCommand* command, const std::string& xml) {
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    // A copy, because the parser is given a writable buffer and the parameter is const.
    std::string text = xml;
    if (!parser.LoadXmlText(text.data(), text.size(), &file, nullptr)) return 0;
    command->GetSearchRules()->ClearAll();
    return command->GetSearchRules()->ImportXml(file.GetRoot());
}

// Points the command at the folder with the rules; 1 when the server took it.
int SetSearch(ZOT_SearchInterface* client, uint32_t commandId, const std::string& folder,
              const std::string& rules, uint32_t perfMode = 0) {
    ZOT_SearchCommand command(nullptr);
    // Starts from the stored command and not from an empty one, so the settings not touched here
    // go back unchanged, and so does the revision just read, which the server compares when it
    // takes the save.
    if (!client->GetCommand(commandId, &command)) return 0;
    // Without this a second call for the same command would add a folder to the earlier one. The
    // shared command test moves one command from the quick folder to the slow one and back.
    command.GetInputs()->Clear();
    command.AddInputDir(folder.c_str());
    command.SetDirScanThreads(1);
    command.SetPerfMode(perfMode);
    if (!SetRules(&command, rules)) return 0;
    return client->SetCommand(commandId, &command);
}

// 99 is this helper's own mark for a status that could not be read. WaitEnded counts it as not
// ended, so one failed query is asked again and does not end the wait.
uint32_t CommandStatus(ZOT_SearchInterface* client, uint32_t commandId) {
    uint32_t status = 99, taskId = 0;
    if (!client->GetCommandStatus(commandId, &status, &taskId)) return 99;
    return status;
}

// Polls until the status is none of the five listed values. A running (11), paused (12) or pending
// (14) command keeps it waiting, while 1 or 17 ends it. A command that was never started stays at
// 10, so waiting for it runs into the time limit. The last value read is left in status for the
// caller's message.
bool WaitEnded(ZOT_SearchInterface* client, uint32_t commandId, uint32_t* status) {
    return test_wait::WaitFor([&] {
        *status = CommandStatus(client, commandId);
        return *status != 10 && *status != 11 && *status != 12 && *status != 14 && *status != 99;
    });
}

// The preset value stands out when the field is missing, so a comparison with a real count such as
// 1 fails instead of matching a zero by chance.
uint32_t ServerField(const ZOT_ConfigObj* status, const char* name) {
    uint32_t value = 0xDEADBEEF;
    status->GetField(name, &value);
    return value;
}

// Owns the three objects that one GetStatusEx call hands out, so a test can keep an earlier answer
// and compare it with a later one.
struct StatusEx {
    std::unique_ptr<ZOT_ConfigObj> server, commands, monitors;
};

StatusEx GetStatusEx(ZOT_SearchInterface* client) {
    // Preset to null, so that a call which hands out nothing gives an empty StatusEx. Callers
    // assert on its server part before they read a field.
    ZOT_ConfigObj *server = nullptr, *commands = nullptr, *monitors = nullptr;
    EXPECT_EQ(client->GetStatusEx(&server, &commands, &monitors), 1);
    return {std::unique_ptr<ZOT_ConfigObj>(server), std::unique_ptr<ZOT_ConfigObj>(commands),
            std::unique_ptr<ZOT_ConfigObj>(monitors)};
}

// Follows a single run through each way a client can look at it: the command's status, the
// report's info, the report as an object and the report file's bytes. The same report is then read
// with the lesser account, and after the shutdown the stored configuration must still point to it.
TEST(ZOT_SearchAgentE2e, SearchFromCommandToReportFile) {
    ServerProcess server(TROVIX_PROGRAM);
    const std::string account = PrepareInstallation(server);
    ASSERT_FALSE(account.empty());
    ASSERT_EQ(server.Start(), 1);
    // The first start makes the server account's password, so it can be had only after Start has
    // succeeded.
    const std::string password = server.FirstStartPassword();
    ASSERT_EQ(password.size(), 24u);
    auto admin = server.Login(account.c_str(), password.c_str());
    ASSERT_TRUE(admin);

    TempDir data;
    // Three of the five names end in txt, one of them in a subfolder, so a count of 3 shows both
    // that the rule leaves the two log files out and that the search goes down into folders.
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "d.log", "sub/e.log"})
        WriteFile(data.Path() + "/" + name, name);

    // Taken before the command is added, so that its CommandsStatusId can be compared with the one
    // read after the run.
    const StatusEx before = GetStatusEx(admin.get());
    ASSERT_TRUE(before.server);
    uint32_t id = 0xFFFFFFFF;
    ASSERT_EQ(admin->AddCommand("find-txt", &id), 1);
    ASSERT_EQ(SetSearch(admin.get(), id, data.Path(), "<rules><extension op='EQ'>txt</extension></rules>"),
              1);
    uint32_t taskId = 0xFFFFFFFF;
    ASSERT_EQ(admin->StartCommand(id, 1, 0, &taskId), 1);
    EXPECT_NE(taskId, 0xFFFFFFFFu);
    uint32_t status = 99;
    ASSERT_TRUE(WaitEnded(admin.get(), id, &status)) << "last status " << status;
    EXPECT_EQ(status, 1u);

    // The report id is preset to 0xFFFFFFFF and not to 0, since 0 is a real id: the first report's
    // file is report_000000.qvr.
    uint32_t lastTaskId = 0, reportId = 0xFFFFFFFF, results = 0, errors = 0;
    ASSERT_EQ(admin->GetCommandStatusEx(id, &status, &lastTaskId, &reportId, &results, &errors), 1);
    // Ties the outcome to the run started above; the counts would otherwise say nothing about
    // which run they belong to.
    EXPECT_EQ(lastTaskId, taskId);
    ASSERT_NE(reportId, 0xFFFFFFFFu);
    EXPECT_EQ(results, 3u);

    uint32_t infoStatus = 0, infoCount = 0;
    char date[260] = "", time[260] = "";
    ASSERT_EQ(admin->GetReportInfo(0, reportId, &infoStatus, date, time, &infoCount), 1);
    EXPECT_EQ(infoStatus, 1u);
    EXPECT_EQ(infoCount, 3u);
    EXPECT_STRNE(date, "");
    ZOT_SearchReport report;
    ASSERT_EQ(admin->GetReport(0, reportId, &report), 1);
    // A multiset keeps repeats, so a file reported twice would fail the comparison, where a set
    // would hide it. Records hold the bare name, hence "c.txt" for the file in the subfolder.
    std::multiset<std::string> names;
    for (uint32_t i = 0; i < report.GetFilePool()->GetResultCount(); ++i)
        names.insert(report.GetFilePool()->GetRecord(i)->fileName);
    EXPECT_EQ(names, (std::multiset<std::string>{"a.txt", "b.txt", "c.txt"}));

    char fileName[260] = "";
    ASSERT_EQ(admin->GetReportFileName(reportId, fileName), 1);
    const std::string remote = fileName;
    // The length is asserted first because the subtraction in the next line would wrap around for
    // a shorter name and substr would throw. The expected name has 17 characters.
    ASSERT_GE(remote.size(), 17u);
    EXPECT_EQ(remote.substr(remote.size() - 17), "report_000000.qvr");
    const std::string local = data.Path() + "/downloaded.qvr";
    uint32_t error = 0;
    ASSERT_EQ(admin->GetNetTransport()->DownloadFile(remote.c_str(), local.c_str(), 1, &error, nullptr), 1)
        << error;
    // The server runs on this machine, so its own file can be read directly and compared byte for
    // byte with the downloaded copy.
    const std::string stored = test_files::ReadAll(remote);
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(test_files::ReadAll(local), stored);

    const StatusEx after = GetStatusEx(admin.get());
    ASSERT_TRUE(after.server);
    EXPECT_EQ(ServerField(after.server.get(), "CompletedTasks"), 1u);
    EXPECT_EQ(ServerField(after.server.get(), "Reports"), 1u);
    // The id is compared for a difference only: a client that remembers the earlier value can tell
    // from it that the commands' status has moved on.
    EXPECT_NE(ServerField(after.server.get(), "CommandsStatusId"),
              ServerField(before.server.get(), "CommandsStatusId"));

    // A user who may read reports only.
    auto reader = server.Login(kReader, kReaderPassword);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->StartCommand(id, 1, 0, &taskId), 0);
    // The answer 0 alone could have other causes; the line in the server's log shows that the
    // permission check refused the start.
    EXPECT_TRUE(server.WaitLine("Permission to '"));
    // Cleared because it still holds the 1 from the administrator's call, which would let the
    // check below pass without a fresh answer.
    infoStatus = 0;
    ASSERT_EQ(reader->GetReportInfo(0, reportId, &infoStatus, date, time, &infoCount), 1);
    EXPECT_EQ(infoStatus, 1u);
    ZOT_SearchReport readerCopy;
    EXPECT_EQ(reader->GetReport(0, reportId, &readerCopy), 1);
    EXPECT_EQ(readerCopy.GetFilePool()->GetResultCount(), 3u);
    // Viewing is reading: the GUI opens a report by downloading its file, small or large.
    ZOT_SearchReport viewed;
    EXPECT_EQ(reader->GetLocalReport(reportId, &viewed), 1);
    EXPECT_EQ(viewed.GetFilePool()->GetResultCount(), 3u);
    char readerName[260] = "";
    ASSERT_EQ(reader->GetReportFileName(reportId, readerName), 1);
    const std::string readerLocal = data.Path() + "/reader.qvr";
    error = 0;
    EXPECT_EQ(reader->GetNetTransport()->DownloadFile(readerName, readerLocal.c_str(), 1, &error, nullptr), 1)
        << error;
    EXPECT_EQ(test_files::ReadAll(readerLocal), stored);
    // Storing one is not.
    char upload[260] = "";
    EXPECT_EQ(reader->GetNextReportFileName(upload), 0);
    // Real report bytes are sent, so the content gives no reason for a refusal.
    WriteFile(data.Path() + "/mine.qvr", stored);
    // The target is made up next to a stored report. The transfer itself has to be refused, even
    // when a client skips the request for a name that failed above.
    EXPECT_EQ(reader->GetNetTransport()->UploadFile((data.Path() + "/mine.qvr").c_str(),
                                                   (std::string(readerName) + ".up").c_str(), 1, &error, nullptr),
              0);

    // Both connections are closed before the server is told to end, and a clean end is expected to
    // give exit code 0.
    admin.reset();
    reader.reset();
    EXPECT_EQ(server.Terminate(), 0);

    // What the server saved is what a fresh start reads.
    LocalController fresh(server);
    ASSERT_EQ(fresh.ok, 1);
    ZOT_SearchConfigUser* config = fresh.controller.GetUserConfig();
    // Declared after the controller that owns the mutex, so at the end of the test the lock is
    // released before the controller is destroyed.
    ZOT_MutexLock owner(*config->GetMutex());
    ZOT_SearchCommand* command = nullptr;
    ASSERT_EQ(config->GetCommandList()->GetCommand("find-txt", &command), 1);
    // The link from a command to its latest report is part of what is saved, not only something
    // the running server knows.
    EXPECT_EQ(command->GetLastReportId(), reportId);
    ZOT_QelUser* user = nullptr;
    ASSERT_EQ(config->GetUserList()->GetUser(kReader, &user), 1);
    EXPECT_EQ(user->GetPermissions(), 1u);
}

// Server control from a client: a restart is answered first and the same program serves again, its task
// ids going on from the last; a stop is answered first, the program ends with 0 and its saved
// configuration holds the user the client added.
TEST(ZOT_SearchAgentE2e, RestartAndStopFromAClient) {
    ServerProcess server(TROVIX_PROGRAM);
    TempDir data;
    WriteFile(data.Path() + "/a.txt", "x");
    const std::string account = PrepareInstallation(server);
    ASSERT_EQ(server.Start(), 1);
    const std::string password = server.FirstStartPassword();
    auto admin = server.Login(account.c_str(), password.c_str());
    ASSERT_TRUE(admin);
    uint32_t id = 0xFFFFFFFF, status = 0, firstTask = 0, nextTask = 0;
    ASSERT_EQ(admin->AddCommand("before-restart", &id), 1);
    ASSERT_EQ(SetSearch(admin.get(), id, data.Path(), "<rules><extension op='EQ'>txt</extension></rules>"),
              1);
    ASSERT_EQ(admin->StartCommand(id, 1, 0, &firstTask), 1);
    // The run is over before the restart is asked for, so the restart does not meet a search in
    // progress.
    ASSERT_TRUE(WaitEnded(admin.get(), id, &status));

    ASSERT_EQ(admin->RestartServer(), 1);
    // This connection belongs to the server that is going away; the new one needs a login of its
    // own.
    admin.reset();
    std::unique_ptr<ZOT_SearchInterface> again;
    std::string why;
    // The old server answers for about a second more: a login counts once the new one has started.
    ASSERT_EQ(server.WaitRestarted(2), 1);
    // A refused login is tried again until the time limit. The last refusal is kept in why and
    // printed with the server's output if none succeeds.
    ASSERT_TRUE(test_wait::WaitFor([&] {
        again = server.TryLogin(account.c_str(), password.c_str(), &why);
        return again != nullptr;
    })) << why
        << "\n"
        << server.Output();
    ASSERT_EQ(again->StartCommand(id, 1, 0, &nextTask), 1);
    // A counter that began again after the restart would not give the next number here.
    EXPECT_EQ(nextTask, firstTask + 1);
    ASSERT_TRUE(WaitEnded(again.get(), id, &status));

    uint32_t userId = 0;
    ASSERT_EQ(again->AddUser("added-before-stop", "Added-Pass-5521", 1, &userId), 1);
    ASSERT_EQ(again->StopServer(), 1);
    // The exit is waited for before the stored configuration is opened, because the program may
    // still be writing while it ends.
    EXPECT_EQ(server.WaitExit(), 0) << server.Output();
    LocalController local(server);
    ASSERT_EQ(local.ok, 1);
    ZOT_SearchConfigUser* config = local.controller.GetUserConfig();
    ZOT_MutexLock owner(*config->GetMutex());
    ZOT_QelUser* user = nullptr;
    EXPECT_EQ(config->GetUserList()->GetUser("added-before-stop", &user), 1);
}

// A command whose classification plug-in does not load: the start's answer and the command's errors
// say why (each plug-in file that does not load, and its reason), not the server's log alone.
TEST(ZOT_SearchAgentE2e, AStartWhosePluginDoesNotLoadSaysWhyToTheClient) {
    ServerProcess server(TROVIX_PROGRAM);
    TempDir data, plugins;
    WriteFile(data.Path() + "/a.txt", "x");
    const std::string broken = plugins.Path() + "/cat.xml";
    // Both elements are left open, so the file is not well-formed XML and cannot load, although it
    // names the plug-in that the rule asks for.
    WriteFile(broken, "<classification-plugin name='Cat'><group name='Files'>");
    const std::string account = PrepareInstallation(server);
    {
        // The block ends this controller before the server starts, so the two do not work on the
        // same installation at once.
        LocalController local(server);
        ASSERT_EQ(local.ok, 1);
        local.controller.GetProductConfig()->SetPluginsDir(plugins.Path().c_str());
        uint32_t error = 0;
        // The plug-in folder belongs to the product configuration, which is saved by its own call,
        // apart from the user configuration that PrepareInstallation stores.
        ASSERT_EQ(local.controller.GetProductConfig()->SaveConfig(&error), 1) << error;
    }
    ASSERT_EQ(server.Start(), 1);
    auto admin = server.Login(account.c_str(), server.FirstStartPassword().c_str());
    ASSERT_TRUE(admin);
    uint32_t id = 0xFFFFFFFF, taskId = 0;
    // The command has the same name as the plug-in. In the expected reason the first "Cat" is the
    // command and the quoted one is the plug-in.
    ASSERT_EQ(admin->AddCommand("Cat", &id), 1);
    ASSERT_EQ(SetSearch(admin.get(), id, data.Path(),
                        "<rules><category op='EQ'><plugin>Cat</plugin><group>Files</group></category></rules>"),
              1);
    // The expected text stops just before the reason for this one file, so the test holds the
    // server to giving the plug-in and the path but not to the wording of the XML error.
    const std::string why =
        "the classification plug-in \"Cat\" cannot be loaded (plug-in files that do not load: " + broken + ": ";

    EXPECT_EQ(admin->StartCommand(id, 1, 0, &taskId), 0);
    // Copied into a string at once, because the calls that follow on this client may leave another
    // reason in its place.
    const std::string said = admin->GetLastReason();
    // rfind with position 0 can match only at the very beginning, so this checks how the reason
    // starts.
    EXPECT_EQ(said.rfind("Cannot Start Command - Cat: ", 0), 0u) << said;
    EXPECT_NE(said.find(why), std::string::npos) << said;

    uint32_t status = 0;
    // A refused start must still move the command to an ended status. If it stayed at 10, as for a
    // command that never ran, this wait would run out.
    ASSERT_TRUE(WaitEnded(admin.get(), id, &status));
    EXPECT_EQ(status, static_cast<uint32_t>(ZOT_TASK_FAILED));
    ZOT_ProcessLog errors;
    ASSERT_EQ(admin->GetCommandErrors(id, &errors), 1) << admin->GetLastReason();
    // Asserted, not just expected, because the next line takes the head of the list without a null
    // check.
    ASSERT_EQ(errors.GetErrorCount(), 1u);
    const ZOT_ProcessOp* op = errors.GetOperationList()->GetHead()->GetData();
    EXPECT_STREQ(op->GetName(), "The search did not start");
    EXPECT_NE(std::string(op->GetDescription()).find(why), std::string::npos) << op->GetDescription();
}

// Batch commands are stored with the rest of the configuration: a stop and a start bring them back as
// they were defined, with no run.
TEST(ZOT_SearchAgentE2e, BatchCommandsOutliveAStopAndAStart) {
    ServerProcess server(TROVIX_PROGRAM);
    const std::string account = PrepareInstallation(server);
    ASSERT_EQ(server.Start(), 1);
    // Kept in a variable for the login after the second start.
    const std::string password = server.FirstStartPassword();
    {
        // The client lives in this block only, so its connection is closed before the server is
        // ended.
        auto admin = server.Login(account.c_str(), password.c_str());
        ASSERT_TRUE(admin);
        ZOT_BatchCommand batch;
        batch.SetProcessMode(1);
        ASSERT_EQ(admin->AddBatchCommand("nightly-hosts", &batch), 1);
    }
    ASSERT_EQ(server.Terminate(), 0) << server.Output();
    ASSERT_EQ(server.Start(), 1) << server.Output();
    auto admin = server.Login(account.c_str(), password.c_str());
    ASSERT_TRUE(admin);
    ZOT_BatchCommand stored;
    ASSERT_EQ(admin->GetBatchCommand("nightly-hosts", &stored), 1) << server.Output();
    EXPECT_EQ(stored.GetProcessMode(), 1u);
    // The run state does not come from a run: a stored batch command is idle after the start until
    // a client starts it.
    EXPECT_EQ(stored.GetProcessStatus(), static_cast<uint32_t>(ZOT_SEARCH_IDLE));
}

// The key file gone, or another in its place, while the state file holds sealed passwords: the start is
// refused with the key file named and nothing is written; with the key back every password still opens.
TEST(ZOT_SearchAgentE2e, AMissingOrOtherKeyRefusesTheStartAndCostsNoPassword) {
    ServerProcess server(TROVIX_PROGRAM);
    const std::string account = PrepareInstallation(server);
    ASSERT_EQ(server.Start(), 1);
    const std::string password = server.FirstStartPassword();
    // Shows that the sealed password opens with the original key, so a login that fails at the end
    // would be due to what happens in between. The client is a temporary and is gone at the end of
    // the statement.
    ASSERT_TRUE(server.Login(kReader, kReaderPassword));
    ASSERT_EQ(server.Terminate(), 0);
    const std::string keyFile = server.StateDir() + "/trovix.key";
    const std::string key = test_files::ReadAll(keyFile);
    // The backup copy is watched as well as the main file: a refused start that saved anything
    // could change either of them.
    const std::vector<std::string> files = {server.UserConfig(), server.UserConfig() + ".bak"};
    std::vector<std::string> before;
    for (const std::string& file : files)
        before.push_back(test_files::ReadAll(file));
    // If the main file had read as empty here, the later comparison of its bytes would prove
    // nothing.
    ASSERT_FALSE(before[0].empty());
    struct Case {
        const char* what;
        std::string keyText; // empty: no key file
    } const cases[] = {
        {"no key file", ""},
        {"another key", std::string(64, '7') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no key file, and the second then writes its own, so the cases do
        // not depend on each other.
        std::filesystem::remove(keyFile);
        if (!c.keyText.empty()) {
            ASSERT_TRUE(test_files::WriteAll(keyFile, c.keyText));
            ASSERT_EQ(chmod(keyFile.c_str(), 0600), 0);
        }
        // Launch and not Start, since this server is not expected to come up: the test needs the
        // process to run and then waits for its exit code.
        ASSERT_EQ(server.Launch(), 1);
        // A console start that fails ends with the failed step's own code, as the daemon's does.
        EXPECT_EQ(server.WaitExit(), 107) << server.Output();
        EXPECT_NE(server.Output().find("The key file " + keyFile), std::string::npos) << server.Output();
        // Compared inside EXPECT_TRUE, so a difference prints the name of the file and not the
        // whole of both contents.
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(test_files::ReadAll(files[i]) == before[i]) << files[i] << " was written";
        // Together the two checks cover both cases: with no key file, none may appear; with
        // another key, the file must still hold exactly that text.
        EXPECT_EQ(std::filesystem::exists(keyFile), !c.keyText.empty()) << "a key file was made";
        EXPECT_EQ(test_files::ReadAll(keyFile), c.keyText) << "the key file was replaced";
    }
    // Puts back the bytes saved before the first case. Both accounts must then log in with their
    // old passwords, which shows that the refused starts changed nothing that the key opens.
    ASSERT_TRUE(test_files::WriteAll(keyFile, key));
    ASSERT_EQ(chmod(keyFile.c_str(), 0600), 0);
    ASSERT_EQ(server.Start(), 1);
    EXPECT_TRUE(server.Login(kReader, kReaderPassword));
    EXPECT_TRUE(server.Login(account.c_str(), password.c_str()));
}

// One server for the operations on real tasks: a slow command keeps running while the others are tried.
class AgentOpsE2e : public ::testing::Test {
protected:
    // Prepares the installation, starts the server, logs in and makes the two folders. A failed
    // ASSERT here makes gtest skip the test body but still call TearDown, which is why that one
    // checks the client for null.
    void SetUp() override {
        m_account = PrepareInstallation(m_server);
        ASSERT_EQ(m_server.Start(), 1);
        m_admin = m_server.Login(m_account.c_str(), m_server.FirstStartPassword().c_str());
        ASSERT_TRUE(m_admin);
        // 400 files at the low performance mode's 50 ms a file: a search that runs for many seconds.
        for (int i = 0; i < 400; ++i)
            WriteFile(m_data.Path() + "/slow/f" + std::to_string(i) + ".txt", "x");
        // A folder with a single file, for runs that have to end soon and find exactly one result.
        WriteFile(m_data.Path() + "/quick/one.txt", "x");
    }
    // Stops what still runs before the client is dropped, so the slow search is not in progress
    // when the server is told to end. Each test of this class therefore also checks for exit code
    // 0.
    void TearDown() override {
        if (m_admin) m_admin->StopAllTasks();
        m_admin.reset();
        EXPECT_EQ(m_server.Terminate(), 0);
    }

    // Adds a command that looks for txt files in one of the test folders and returns its id. In
    // mode 2 on the slow folder it has 400 files at 50 ms each, about 20 seconds. A failed add is
    // recorded and leaves the id at 0xFFFFFFFF, since ASSERT cannot be used in a function that
    // returns a value.
    uint32_t AddSearch(const char* name, const char* folder, uint32_t perfMode) {
        uint32_t id = 0xFFFFFFFF;
        EXPECT_EQ(m_admin->AddCommand(name, &id), 1) << name;
        EXPECT_EQ(SetSearch(m_admin.get(), id, m_data.Path() + "/" + folder,
                            "<rules><extension op='EQ'>txt</extension></rules>", perfMode),
                  1);
        return id;
    }

    // Members are destroyed in reverse order, so the client goes first and the server last, even
    // when TearDown did not get to the reset.
    ServerProcess m_server{TROVIX_PROGRAM};
    TempDir m_data;
    std::string m_account;
    std::unique_ptr<ZOT_SearchInterface> m_admin;
};

TEST_F(AgentOpsE2e, CommandOperationsOnRealTasks) {
    ZOT_SearchInterface* c = m_admin.get();
    const uint32_t slow = AddSearch("slow", "slow", 2);
    const uint32_t waiting = AddSearch("waiting", "quick", 0);
    uint32_t taskId = 0;
    ASSERT_EQ(c->StartCommand(slow, 1, 0, &taskId), 1);
    // The start can be answered before the task is running. The slot must be taken before the
    // second command is started, or that one might run instead of waiting.
    ASSERT_TRUE(test_wait::WaitFor([&] { return CommandStatus(c, slow) == 11; }));
    // Start mode 0 waits for a free slot while another search runs.
    ASSERT_EQ(c->StartCommand(waiting, 0, 0, &taskId), 1);
    ASSERT_EQ(CommandStatus(c, waiting), 14u);

    // One step of the sequence: the call, the answer it must give and the status that both
    // commands must have afterwards.
    struct Case {
        const char* what;
        std::function<int()> call;
        int result;
        uint32_t slowAfter, waitingAfter; // 0: not looked at
    };
    // The order matters, since each case begins with the statuses the one before it left. The slow
    // command goes from 11 to 12 and back to 11, and the waiting one from 14 to 17, so a case that
    // is moved or removed changes what the later ones meet.
    const Case cases[] = {
        {"pause of a pending command changes nothing", [&] { return c->PauseCommand(waiting); }, 1, 11, 14},
        {"resume of a running command changes nothing", [&] { return c->ResumeCommand(slow); }, 1, 11, 14},
        {"delete of a running command fails", [&] { return c->DeleteCommand(slow); }, 0, 11, 14},
        {"pause of a running command pauses it", [&] { return c->PauseCommand(slow); }, 1, 12, 14},
        {"delete of a paused command fails", [&] { return c->DeleteCommand(slow); }, 0, 12, 14},
        {"resume of a paused command", [&] { return c->ResumeCommand(slow); }, 1, 11, 14},
        {"stop of a pending command cancels it", [&] { return c->StopCommand(waiting); }, 1, 11, 17},
        {"stop of a canceled command does nothing", [&] { return c->StopCommand(waiting); }, 1, 11, 17},
        {"unknown command id", [&] { return c->PauseCommand(9999); }, 0, 11, 17},
    };
    // Both statuses are read after each call, so an operation that acted on the wrong command
    // would show too.
    for (const Case& k : cases) {
        EXPECT_EQ(k.call(), k.result) << k.what;
        EXPECT_EQ(CommandStatus(c, slow), k.slowAfter) << k.what;
        EXPECT_EQ(CommandStatus(c, waiting), k.waitingAfter) << k.what;
    }
    uint32_t exists = 0, existingId = 0;
    ASSERT_EQ(c->IsCommandExists("slow", &exists, &existingId), 1);
    EXPECT_EQ(exists, 1u);

    // The error log of a running command is empty; the finished one's can be had.
    ZOT_ConfigObj* log = nullptr;
    ASSERT_EQ(c->GetCommandErrorsObj(slow, &log), 1);
    std::unique_ptr<ZOT_ConfigObj> owned(log);
    EXPECT_EQ(owned->GetFieldCount(), 0u);

    ASSERT_EQ(c->StopCommand(slow), 1);
    uint32_t status = 0;
    // The stop can be answered before the task has ended. The delete that follows needs an ended
    // command, as the cases above show it refused for a running and a paused one.
    ASSERT_TRUE(WaitEnded(c, slow, &status));
    EXPECT_EQ(status, 17u);
    EXPECT_EQ(c->DeleteCommand(slow), 1);
    // The call returns 1 for a name that is gone as well: the return value says that the question
    // was answered, and exists holds the answer.
    EXPECT_EQ(c->IsCommandExists("slow", &exists, &existingId), 1);
    EXPECT_EQ(exists, 0u);
}

// A client that started a run reads that run's outcome, whatever another client started since: here the
// command runs again, on the slow folder, while the first client reads.
TEST_F(AgentOpsE2e, AClientReadsItsOwnRunAfterAnotherStartsTheCommandAgain) {
    // The first client runs the command on the quick folder and the second then on the slow one,
    // so the result count tells whose run an answer describes: 1 for the first, and not the slow
    // folder's 400 files.
    ZOT_SearchInterface* first = m_admin.get();
    const uint32_t id = AddSearch("shared", "quick", 0);
    uint32_t mine = 0, status = 0;
    ASSERT_EQ(first->StartCommand(id, 1, 0, &mine), 1);
    ASSERT_TRUE(WaitEnded(first, id, &status));
    ASSERT_EQ(status, 1u);
    uint32_t task = 0, report = 0xFFFFFFFF, found = 0, errors = 0;
    ASSERT_EQ(first->GetCommandStatusEx(id, &status, &task, &report, &found, &errors), 1);
    ASSERT_EQ(task, mine);
    // Kept apart because report is filled again by the later status call and has to be compared
    // with this value.
    const uint32_t myReport = report;
    ASSERT_NE(myReport, 0xFFFFFFFFu);

    auto second = m_server.Login(m_account.c_str(), m_server.FirstStartPassword().c_str());
    ASSERT_TRUE(second);
    // SetSearch reads the command again before it saves, so the second client's change carries the
    // current revision and is accepted.
    ASSERT_EQ(SetSearch(second.get(), id, m_data.Path() + "/slow",
                        "<rules><extension op='EQ'>txt</extension></rules>", 2),
              1);
    uint32_t theirs = 0;
    ASSERT_EQ(second->StartCommand(id, 1, 0, &theirs), 1);
    ASSERT_NE(theirs, mine);
    // Waits until the second run is really going on, so that the first client's reads below are
    // made while the command has a newer, unfinished run.
    ASSERT_TRUE(test_wait::WaitFor([&] { return CommandStatus(second.get(), id) == 11; }));

    ASSERT_EQ(first->GetCommandStatusEx(id, &status, &task, &report, &found, &errors), 1);
    EXPECT_EQ(task, mine);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(report, myReport);
    EXPECT_EQ(found, 1u);
    ZOT_ConfigObj* raw = nullptr;
    EXPECT_EQ(first->GetCommandResultsObj(id, &raw), 1);
    delete raw;
    // The object was just freed. Were the next call to fail without setting the pointer, the
    // second delete would free it again.
    raw = nullptr;
    EXPECT_EQ(first->GetCommandErrorsObj(id, &raw), 1);
    delete raw;
    ZOT_SearchReport got(nullptr, nullptr, nullptr);
    ASSERT_EQ(first->GetCommandReport(id, &got), 1);
    EXPECT_EQ(got.GetResultCount(), 1u);
    // The other client, and one that started nothing, see the run going on.
    EXPECT_EQ(CommandStatus(second.get(), id), 11u);
    auto third = m_server.Login(m_account.c_str(), m_server.FirstStartPassword().c_str());
    ASSERT_TRUE(third);
    EXPECT_EQ(CommandStatus(third.get(), id), 11u);
    // Once the first client started it again, its earlier run is gone: it reads the command's latest.
    EXPECT_EQ(second->StopCommand(id), 1);
    // The slow run has to end before the first client starts again, since the installation allows
    // one active task.
    ASSERT_TRUE(WaitEnded(second.get(), id, &status));
    // Back to the quick folder, so the last run ends soon and does not go through the 400 files.
    ASSERT_EQ(
        SetSearch(first, id, m_data.Path() + "/quick", "<rules><extension op='EQ'>txt</extension></rules>"),
        1);
    ASSERT_EQ(first->StartCommand(id, 1, 0, &task), 1);
    EXPECT_TRUE(WaitEnded(first, id, &status));
    uint32_t latest = 0;
    ASSERT_EQ(first->GetCommandStatus(id, &status, &latest), 1);
    EXPECT_EQ(latest, task);
}

TEST_F(AgentOpsE2e, CommandListEdits) {
    ZOT_SearchInterface* c = m_admin.get();
    const uint32_t quick = AddSearch("quick", "quick", 0);
    uint32_t other = 0;
    // Names are unique and compared with case: a second "quick" is refused, while "QUICK" becomes
    // a command of its own with another id.
    EXPECT_EQ(c->AddCommand("quick", &other), 0);
    EXPECT_EQ(c->AddCommand("QUICK", &other), 1);
    EXPECT_NE(other, quick);

    // A command object naming another id and name changes the settings only.
    ZOT_SearchCommand command(nullptr);
    ASSERT_EQ(c->GetCommand(quick, &command), 1);
    // The object now carries the other command's id. If the server went by it and not by the id in
    // the call, the change would land on "QUICK" or rename this command.
    command.SetId(other);
    command.SetName("renamed");
    command.SetDirScanThreads(3);
    ASSERT_EQ(c->SetCommand(quick, &command), 1);
    ZOT_SearchCommand back(nullptr);
    ASSERT_EQ(c->GetCommand(quick, &back), 1);
    EXPECT_EQ(back.GetId(), quick);
    EXPECT_STREQ(back.GetName(), "quick");
    EXPECT_EQ(back.GetDirScanThreads(), 3u);

    uint32_t index0 = 0, status = 0;
    char name[260] = "";
    // The first argument is a position in the list. With two commands, 0 and 1 exist, so 2 is the
    // first one past the end and 0xFFFFFFFF checks the far end of the range. Position 1 gives
    // "QUICK", and index0 receives that command's id.
    EXPECT_EQ(c->GetCommandInfo(0xFFFFFFFF, &index0, name, &status), 0);
    EXPECT_EQ(c->GetCommandInfo(2, &index0, name, &status), 0);
    ASSERT_EQ(c->GetCommandInfo(1, &index0, name, &status), 1);
    EXPECT_EQ(index0, other);
    EXPECT_STREQ(name, "QUICK");
    EXPECT_EQ(status, 10u);

    // A stored report sent back is recognised; an unknown report id is no failure.
    uint32_t taskId = 0;
    // A finished run provides a stored report that can be read and sent back.
    ASSERT_EQ(c->StartCommand(quick, 1, 0, &taskId), 1);
    ASSERT_TRUE(WaitEnded(c, quick, &status));
    ASSERT_EQ(status, 1u);
    uint32_t lastTask = 0, reportId = 0, results = 0, errors = 0;
    ASSERT_EQ(c->GetCommandStatusEx(quick, &status, &lastTask, &reportId, &results, &errors), 1);
    ZOT_SearchReport report;
    ASSERT_EQ(c->GetReport(0, reportId, &report), 1);
    uint32_t added = 0, addedId = 0;
    // The call succeeds although nothing new is stored: added tells the outcome, and addedId is
    // the id of the report that was already there.
    ASSERT_EQ(c->AddReport(0, &report, &added, &addedId), 1);
    EXPECT_EQ(added, 100145u);
    EXPECT_EQ(addedId, reportId);
    // Preset to values the server should not leave, so the checks show that the call cleared them
    // for the unknown id.
    uint32_t infoStatus = 7, count = 7;
    char date[260] = "x", time[260] = "x";
    ASSERT_EQ(c->GetReportInfo(0, 4242, &infoStatus, date, time, &count), 1);
    EXPECT_EQ(infoStatus, 0u);
    EXPECT_STREQ(date, "");
    EXPECT_EQ(count, 0u);
}

// Two clients edit one command and one periodic job: a save made from a copy read before the other
// client's save is refused with a reason that says so, and the other's save stays; a copy read again
// saves, a client's second save from its own saved copy too, and an object without a revision (an older
// client's) as before.
TEST_F(AgentOpsE2e, AnEditReadBeforeAnotherClientsSaveIsRefused) {
    auto other = m_server.Login(m_account.c_str(), m_server.FirstStartPassword().c_str());
    ASSERT_TRUE(other);
    ZOT_SearchInterface* a = m_admin.get();
    // RemoveField hands back the field it took out, and the caller has to free it.
    auto withoutRevision = [](ZOT_ConfigObj* obj) { delete obj->RemoveField("Revision"); };

    const uint32_t id = AddSearch("shared", "quick", 0);
    ZOT_SearchCommand readByA(nullptr), readByB(nullptr), stored(nullptr);
    // Both copies are read before either client saves, so they carry the same revision.
    ASSERT_EQ(a->GetCommand(id, &readByA), 1);
    ASSERT_EQ(other->GetCommand(id, &readByB), 1);
    readByB.SetDirScanThreads(2);
    ASSERT_EQ(other->SetCommand(id, &readByB), 1);
    readByB.SetDirScanThreads(4);
    // No read lies between the two saves: a client's own earlier save does not count as a change
    // by someone else.
    ASSERT_EQ(other->SetCommand(id, &readByB), 1);
    readByA.SetMaxSearchResult(77);
    // The two clients changed different settings, scan threads and result limit, and the save is
    // still refused. The check is for the command as a whole and not for each field, since a save
    // writes all of them.
    EXPECT_EQ(a->SetCommand(id, &readByA), 0);
    EXPECT_TRUE(ZOT_EditRevision::IsChangedMeanwhile(a->GetLastReason())) << a->GetLastReason();
    EXPECT_NE(std::string(a->GetLastReason()).find("shared"), std::string::npos) << a->GetLastReason();
    ASSERT_EQ(a->GetCommand(id, &stored), 1);
    EXPECT_EQ(stored.GetDirScanThreads(), 4u);
    // The refusal must be complete: the other client's 4 scan threads are there and the 77 of the
    // refused copy is not.
    EXPECT_NE(stored.GetMaxSearchResult(), 77u);
    stored.SetMaxSearchResult(77);
    ASSERT_EQ(a->SetCommand(id, &stored), 1);
    ZOT_ConfigObj older("CommandObj");
    // This copy is the outdated one that was refused above. With its revision removed the same
    // copy is accepted, and 78 replaces the 77 saved in between.
    readByA.SetMaxSearchResult(78);
    ASSERT_EQ(readByA.Serialize(&older), 1);
    withoutRevision(&older);
    ASSERT_EQ(a->SetCommandObj(id, &older), 1);
    ASSERT_EQ(other->GetCommand(id, &stored), 1);
    EXPECT_EQ(stored.GetMaxSearchResult(), 78u);

    ZOT_PeriodicJob job("nightly");
    job.SetTimeValue(3);
    ASSERT_EQ(a->AddPeriodicJob("nightly", &job), 1);
    ZOT_PeriodicJobs jobs;
    // The add does not give the job's id to the caller, so the id is looked up by name in the
    // list.
    ASSERT_EQ(a->GetPeriodicJobs(&jobs), 1);
    ZOT_PeriodicJob* listed = nullptr;
    ASSERT_EQ(jobs.GetJob("nightly", &listed), 1);
    const uint32_t jobId = listed->GetJobId();
    ZOT_PeriodicJob jobByA, jobByB, jobStored;
    // The same sequence as for the command: two copies of one revision, the other client's save of
    // 9, a refused save of 5, then a fresh read that saves.
    ASSERT_EQ(a->GetPeriodicJob(jobId, &jobByA), 1);
    ASSERT_EQ(other->GetPeriodicJob(jobId, &jobByB), 1);
    jobByB.SetTimeValue(9);
    ASSERT_EQ(other->SetPeriodicJob(jobId, &jobByB), 1);
    jobByA.SetTimeValue(5);
    EXPECT_EQ(a->SetPeriodicJob(jobId, &jobByA), 0);
    EXPECT_TRUE(ZOT_EditRevision::IsChangedMeanwhile(a->GetLastReason())) << a->GetLastReason();
    ASSERT_EQ(a->GetPeriodicJob(jobId, &jobStored), 1);
    EXPECT_EQ(jobStored.GetTimeValue(), 9u);
    jobStored.SetTimeValue(5);
    ASSERT_EQ(a->SetPeriodicJob(jobId, &jobStored), 1);
    ZOT_ConfigObj olderJob("PeriodicJob");
    jobByA.SetTimeValue(6);
    // The object form is needed here because the revision can be taken out of it before it is
    // sent.
    ASSERT_EQ(jobByA.Serialize(&olderJob), 1);
    withoutRevision(&olderJob);
    ASSERT_EQ(a->SetPeriodicJobObj(jobId, &olderJob), 1);
    ASSERT_EQ(other->GetPeriodicJob(jobId, &jobStored), 1);
    EXPECT_EQ(jobStored.GetTimeValue(), 6u);
}

// What one client reads, changes and stores whole: the share list, the custom rules, a space monitor.
struct WholeStore {
    // The function members let one test body go through objects of different kinds. A read that
    // fails gives null, and mark is a small number from which each change derives the name or
    // value it writes, so has can look for that change later.
    const char* what;
    std::function<std::unique_ptr<ZOT_ConfigObj>(ZOT_SearchInterface*)> read;
    std::function<int(ZOT_SearchInterface*, ZOT_ConfigObj*)> store;
    std::function<void(ZOT_ConfigObj*, int mark)> change; // the change marked so
    std::function<bool(ZOT_ConfigObj*, int mark)> has;    // whether it holds that change
};

// Builds the three cases. The lambdas are kept in the returned vector after this function has
// ended, so the helpers and the monitor's id are captured by value; references to them would
// dangle.
std::vector<WholeStore> WholeStores(uint32_t monitorId) {
    auto owned = [](ZOT_ConfigObj* raw) { return std::unique_ptr<ZOT_ConfigObj>(raw); };
    auto shareName = [](int mark) { return "//nas/share" + std::to_string(mark); };
    auto ruleName = [](int mark) { return "Rule" + std::to_string(mark); };
    return {
        {"the share list",
         [owned](ZOT_SearchInterface* c) {
             ZOT_ConfigObj* raw = nullptr;
             return c->GetNetShareList(&raw) ? owned(raw) : nullptr;
         },
         [](ZOT_SearchInterface* c, ZOT_ConfigObj* obj) { return c->SetNetShareList(obj); },
         [shareName](ZOT_ConfigObj* obj, int mark) {
             ZOT_NetShareList shares;
             // ASSERT in these lambdas leaves the lambda only. The test goes on after it, and the
             // failure is recorded.
             ASSERT_EQ(shares.Deserialize(obj), 1);
             auto* share = new ZOT_NetShareInfo();
             share->SetShareName(shareName(mark).c_str());
             ASSERT_EQ(shares.AddShare(share), 1);
             // Clear also drops the revision field. It comes back through the list object, which
             // read it in Deserialize and writes it in Serialize, so the changed object still says
             // which version it was made from.
             obj->Clear();
             ASSERT_EQ(shares.Serialize(obj, QEL_SECRETS_PLAIN), 1);
         },
         [shareName](ZOT_ConfigObj* obj, int mark) {
             ZOT_NetShareList shares;
             return shares.Deserialize(obj) && shares.IsShareExists(shareName(mark).c_str());
         }},
        {"the custom rules",
         [owned](ZOT_SearchInterface* c) {
             ZOT_ConfigObj* raw = nullptr;
             return c->GetCustomRulesObj(&raw) ? owned(raw) : nullptr;
         },
         [](ZOT_SearchInterface* c, ZOT_ConfigObj* obj) { return c->SetCustomRulesObj(obj); },
         [ruleName](ZOT_ConfigObj* obj, int mark) {
             ZOT_SearchRuleSet rules(nullptr);
             ZOT_SearchRuleList list(nullptr);
             ASSERT_EQ(rules.Deserialize(obj), 1);
             // An empty rule list is enough, since the check looks for its name only.
             ASSERT_EQ(rules.AddRuleList(ruleName(mark).c_str(), &list), 1);
             obj->Clear();
             ASSERT_EQ(rules.Serialize(obj), 1);
         },
         [ruleName](ZOT_ConfigObj* obj, int mark) {
             ZOT_SearchRuleSet rules(nullptr);
             return rules.Deserialize(obj) && rules.IsRuleListExists(ruleName(mark).c_str());
         }},
        {"a space monitor",
         [owned, monitorId](ZOT_SearchInterface* c) {
             ZOT_ConfigObj* raw = nullptr;
             return c->GetSpaceMonitorObj(monitorId, 0, &raw) ? owned(raw) : nullptr;
         },
         [monitorId](ZOT_SearchInterface* c, ZOT_ConfigObj* obj) {
             return c->SetSpaceMonitorObj(monitorId, obj);
         },
         // Each change sets another field, as two editors of one monitor do.
         [](ZOT_ConfigObj* obj, int mark) {
             ZOT_SpaceMon monitor;
             ASSERT_EQ(monitor.Deserialize(obj, 0), 1);
             // Odd marks set the frequency and even ones the error limit: mark 1 gives a frequency
             // of 101, mark 2 an error limit of 102. The refused change 2 therefore touches
             // another field than the stored change 1.
             if (mark % 2)
                 monitor.SetFrequency(100 + mark);
             else
                 monitor.SetMaxErrorCount(100 + mark);
             obj->Clear();
             ASSERT_EQ(monitor.Serialize(obj, 0), 1);
         },
         [](ZOT_ConfigObj* obj, int mark) {
             ZOT_SpaceMon monitor;
             return monitor.Deserialize(obj, 0) &&
                    (mark % 2 ? monitor.GetFrequency() : monitor.GetMaxErrorCount()) == uint32_t(100 + mark);
         }},
    };
}

// Two clients read one list (or monitor) and each stores a change: the store made from the copy read
// before the other's store is refused with a reason that says so, and the other's change stays; a copy
// read again stores, and an object without a revision (an older client's) is stored as before.
TEST_F(AgentOpsE2e, AWholeStoreReadBeforeAnotherClientsStoreIsRefused) {
    auto other = m_server.Login(m_account.c_str(), m_server.FirstStartPassword().c_str());
    ASSERT_TRUE(other);
    ZOT_SearchInterface* a = m_admin.get();
    ZOT_SpaceMon added;
    // The monitor case needs a monitor to work on. The test adds one and takes its id from the
    // head of the list it reads back.
    added.SetPath(m_data.Path().c_str());
    ASSERT_EQ(a->AddSpaceMonitor(&added), 1);
    ZOT_SpaceMonList monitors;
    ASSERT_EQ(a->GetSpaceMonitorList(&monitors, 0), 1);
    ASSERT_TRUE(monitors.GetHead());
    for (const WholeStore& c : WholeStores(monitors.GetHead()->GetId())) {
        SCOPED_TRACE(c.what);
        // Both clients read before either stores, so the second store is made from an outdated
        // copy.
        std::unique_ptr<ZOT_ConfigObj> byA = c.read(a), byB = c.read(other.get());
        ASSERT_TRUE(byA && byB);
        c.change(byB.get(), 1);
        ASSERT_EQ(c.store(other.get(), byB.get()), 1);
        c.change(byA.get(), 2);
        EXPECT_EQ(c.store(a, byA.get()), 0);
        EXPECT_TRUE(ZOT_EditRevision::IsChangedMeanwhile(a->GetLastReason())) << a->GetLastReason();
        std::unique_ptr<ZOT_ConfigObj> stored = c.read(a);
        ASSERT_TRUE(stored);
        // Change 1 is present and change 2 is not, so the refused store has neither replaced the
        // other client's work nor been merged into it.
        EXPECT_TRUE(c.has(stored.get(), 1));
        EXPECT_FALSE(c.has(stored.get(), 2));
        // This copy was read after the other client's store and carries the current revision, so
        // its store is accepted.
        c.change(stored.get(), 3);
        ASSERT_EQ(c.store(a, stored.get()), 1);
        // An older client's object carries no revision.
        c.change(byA.get(), 4);
        // Taken out after the change, because the change writes the object anew with its revision.
        // The rest of the copy is still the outdated one from the beginning, so the missing
        // revision alone makes the difference.
        delete byA->RemoveField("Revision");
        ASSERT_EQ(c.store(a, byA.get()), 1) << a->GetLastReason();
        stored = c.read(other.get());
        ASSERT_TRUE(stored);
        EXPECT_TRUE(c.has(stored.get(), 4));
    }
}

// An edit whose revision does not read is refused with that reason, for every object that carries one:
// read as "not known" it would skip the check and undo another client's save unseen.
TEST_F(AgentOpsE2e, ARevisionThatDoesNotReadIsRefusedWithItsReason) {
    ZOT_SearchInterface* a = m_admin.get();
    auto owned = [](ZOT_ConfigObj* raw) { return std::unique_ptr<ZOT_ConfigObj>(raw); };
    // One command, one periodic job and one space monitor are made first, because those cases
    // address an existing object by its id.
    const uint32_t commandId = AddSearch("shared", "quick", 0);
    ZOT_PeriodicJob added("nightly");
    added.SetTimeValue(3);
    ASSERT_EQ(a->AddPeriodicJob("nightly", &added), 1);
    ZOT_PeriodicJobs jobs;
    ASSERT_EQ(a->GetPeriodicJobs(&jobs), 1);
    ZOT_PeriodicJob* listed = nullptr;
    ASSERT_EQ(jobs.GetJob("nightly", &listed), 1);
    const uint32_t jobId = listed->GetJobId();
    ZOT_SpaceMon monitor;
    monitor.SetPath(m_data.Path().c_str());
    ASSERT_EQ(a->AddSpaceMonitor(&monitor), 1);
    ZOT_SpaceMonList monitors;
    ASSERT_EQ(a->GetSpaceMonitorList(&monitors, 0), 1);
    ASSERT_TRUE(monitors.GetHead());

    // The three objects stored whole are joined by a command and a periodic job, so all five go
    // through the same check.
    std::vector<WholeStore> cases = WholeStores(monitors.GetHead()->GetId());
    cases.push_back(
        {"a command",
         [owned, commandId](ZOT_SearchInterface* c) {
             ZOT_ConfigObj* raw = nullptr;
             return c->GetCommandObj(commandId, &raw) ? owned(raw) : nullptr;
         },
         [commandId](ZOT_SearchInterface* c, ZOT_ConfigObj* obj) { return c->SetCommandObj(commandId, obj); },
         [](ZOT_ConfigObj* obj, int mark) {
             ZOT_SearchCommand command(nullptr);
             ASSERT_EQ(command.Deserialize(obj), 1);
             // Mark 5 gives a limit of 105, the value that must not be found in the stored command
             // afterwards.
             command.SetMaxSearchResult(100 + mark);
             obj->Clear();
             ASSERT_EQ(command.Serialize(obj), 1);
         },
         [](ZOT_ConfigObj* obj, int mark) {
             ZOT_SearchCommand command(nullptr);
             return command.Deserialize(obj) && command.GetMaxSearchResult() == uint32_t(100 + mark);
         }});
    cases.push_back(
        {"a periodic job",
         [owned, jobId](ZOT_SearchInterface* c) {
             ZOT_ConfigObj* raw = nullptr;
             return c->GetPeriodicJobObj(jobId, &raw) ? owned(raw) : nullptr;
         },
         [jobId](ZOT_SearchInterface* c, ZOT_ConfigObj* obj) { return c->SetPeriodicJobObj(jobId, obj); },
         [](ZOT_ConfigObj* obj, int mark) {
             ZOT_PeriodicJob job;
             ASSERT_EQ(job.Deserialize(obj), 1);
             // Mark 5 gives a time value of 15, apart from the 3 the job was added with.
             job.SetTimeValue(10 + mark);
             obj->Clear();
             ASSERT_EQ(job.Serialize(obj), 1);
         },
         [](ZOT_ConfigObj* obj, int mark) {
             ZOT_PeriodicJob job;
             return job.Deserialize(obj) && job.GetTimeValue() == uint32_t(10 + mark);
         }});
    for (const WholeStore& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ZOT_ConfigObj> copy = c.read(a);
        ASSERT_TRUE(copy);
        // The change has to come before the bad revision is put in. It clears the object and
        // writes it again, and would not leave the text "abc" in place.
        c.change(copy.get(), 5);
        delete copy->RemoveField("Revision");
        ASSERT_EQ(copy->AddField("Revision", "abc"), 1);
        EXPECT_EQ(c.store(a, copy.get()), 0);
        // The reason must name both the field and the value, which tells this refusal from the one
        // for an object changed meanwhile.
        EXPECT_NE(std::string(a->GetLastReason()).find("malformed value of Revision - abc"),
                  std::string::npos)
            << a->GetLastReason();
        std::unique_ptr<ZOT_ConfigObj> stored = c.read(a);
        ASSERT_TRUE(stored);
        // The refused object must not have been stored in part: a new read shows no trace of its
        // change.
        EXPECT_FALSE(c.has(stored.get(), 5));
    }
}

// Tries downloads and then uploads with paths that a client could make up, and checks the disk as
// well as the answers. The one upload that must succeed is the last step, to the name the server
// issued.
TEST_F(AgentOpsE2e, TransfersOutsideTheReportsFolderAreRefused) {
    ZOT_SearchInterface* c = m_admin.get();
    const uint32_t quick = AddSearch("quick", "quick", 0);
    uint32_t taskId = 0, status = 0;
    // A finished run makes the first report, with id 0. The path of its file tells the test where
    // the reports folder is.
    ASSERT_EQ(c->StartCommand(quick, 1, 0, &taskId), 1);
    ASSERT_TRUE(WaitEnded(c, quick, &status));
    char fileName[260] = "";
    ASSERT_EQ(c->GetReportFileName(0, fileName), 1);
    const std::string reports = std::filesystem::path(fileName).parent_path().string();
    // A secret beside the reports folder and a link to it inside.
    const std::string secret = m_server.StateDir() + "/secret.txt";
    WriteFile(secret, "not for clients");
    // The link lies in the folder and has a report's extension, so only following it shows that
    // the bytes are outside.
    ASSERT_EQ(symlink(secret.c_str(), (reports + "/link.qvr").c_str()), 0);
    WriteFile(m_data.Path() + "/upload.qvr", "bytes");
    // Files of the folder that the store did not make: only the reports its index names go out.
    WriteFile(reports + "/notes.txt", "not for clients");
    // The name has the form of a stored report's, so what it lacks is an entry in the index.
    WriteFile(reports + "/report_000077.qvr", "not for clients");
    // The bare file name is that of the real report. A check that looked at the last part of the
    // path alone would let it through.
    WriteFile(reports + "/sub/report_000000.qvr", "not for clients");

    // The downloads share one local path. It must not exist after any of them, so a refusal may
    // not leave even an empty file behind.
    const std::string local = m_data.Path() + "/got";
    const struct {
        const char* what;
        std::string remote;
    } downloads[] = {
        {"climbing", "../../etc/passwd"},    {"climbing from inside", reports + "/../secret.txt"},
        {"absolute outside", secret},        {"system file", "/etc/passwd"},
        {"link out", reports + "/link.qvr"},
        {"a file the store did not make", reports + "/notes.txt"},
        {"a report file the index does not name", reports + "/report_000077.qvr"},
        {"a report's name in a subfolder", reports + "/sub/report_000000.qvr"},
    };
    for (const auto& d : downloads) {
        uint32_t error = 0;
        EXPECT_EQ(c->GetNetTransport()->DownloadFile(d.remote.c_str(), local.c_str(), 1, &error, nullptr), 0)
            << d.what;
        EXPECT_FALSE(std::filesystem::exists(local)) << d.what;
    }
    // The log line shows that the folder check was reached, and that the downloads did not all
    // fail for some other reason.
    EXPECT_TRUE(m_server.WaitLine("outside the reports directory"));

    // Uploads land only under the name issued to this connection.
    char issued[260] = "";
    ASSERT_EQ(c->GetNextReportFileName(issued), 1);
    // The climbing target begins with the issued name itself, so comparing the beginning of the
    // path would accept it. Followed to its end, it leads to planted.qvr in the folder above the
    // reports.
    const struct {
        const char* what;
        std::string remote;
    } uploads[] = {
        {"not issued", reports + "/report_000099.qvr"},
        {"outside", m_server.StateDir() + "/planted.qvr"},
        {"climbing", std::string(issued) + "/../../planted.qvr"},
    };
    for (const auto& u : uploads) {
        uint32_t error = 0;
        EXPECT_EQ(c->GetNetTransport()->UploadFile((m_data.Path() + "/upload.qvr").c_str(), u.remote.c_str(),
                                                   1, &error, nullptr),
                  0)
            << u.what;
    }
    // The answers alone could hide a file written before the refusal, so the places where the
    // targets could have landed are checked on disk.
    EXPECT_FALSE(std::filesystem::exists(reports + "/report_000099.qvr"));
    EXPECT_FALSE(std::filesystem::exists(m_server.StateDir() + "/planted.qvr"));
    EXPECT_FALSE(std::filesystem::exists(m_server.Root() + "/planted.qvr"));
    // Another connection may not use this connection's name, nor import it.
    auto other = m_server.Login(m_account.c_str(), m_server.FirstStartPassword().c_str());
    ASSERT_TRUE(other);
    // Each gets a name of its own: two imports at once never write one file.
    char theirs[260] = "";
    ASSERT_EQ(other->GetNextReportFileName(theirs), 1);
    EXPECT_STRNE(theirs, issued);
    uint32_t error = 0;
    // The name is a valid one and the account is the same; what differs is the connection, so the
    // right to use a name belongs to the connection it was issued to.
    EXPECT_EQ(other->GetNetTransport()->UploadFile((m_data.Path() + "/upload.qvr").c_str(), issued, 1, &error,
                                                   nullptr),
              0);
    uint32_t imported = 0, importedId = 0;
    EXPECT_EQ(other->ImportReport(0, issued, &imported, &importedId), 0);
    // A file beyond the upload limit is refused before any byte of it is sent (a sparse file costs nothing).
    const std::string huge = m_data.Path() + "/huge.qvr";
    { std::ofstream create(huge); }
    // 4 shifted left by 30 is 4294967296 bytes, and the added one makes the smallest size over
    // that limit. The file was closed by the block above, and truncate extends it without writing
    // data.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>((4ull << 30) + 1)), 0);
    // The refused attempt must not use up the issued name, because the upload at the end goes to
    // the same one.
    EXPECT_EQ(c->GetNetTransport()->UploadFile(huge.c_str(), issued, 1, &error, nullptr), 0);
    EXPECT_TRUE(m_server.WaitLine("limit 4294967296"));
    // The issued name itself is accepted.
    EXPECT_EQ(
        c->GetNetTransport()->UploadFile((m_data.Path() + "/upload.qvr").c_str(), issued, 1, &error, nullptr),
        1)
        << error;
}

} // namespace
