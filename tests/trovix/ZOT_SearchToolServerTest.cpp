// The server words of the built trovix against a scripted loopback server: options checked before
// anything connects, passwords kept off the command line, the login, and which operations each word
// runs with what, and what it prints.
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetPinStore.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_ReplyNotes.h"
#include "libtrov/protocol/ZOT_SearchPermissions.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovix/ScriptedServer.h"
#include "trovix/TrovixRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using trovix_test::AfterBanner;
using trovix_test::ReadAll;
using trovix_test::RunResult;
using trovix_test::ScriptedServer;
using trovix_test::TrovixHome;
using trovix_test::WriteAll;

namespace {

// Drives the built program end to end. A test builds a home and a loopback server, installs
// answers for the operations it expects, runs one or more words, then compares exit code, output
// after the banner, standard error and the calls the server recorded. An answer reads its
// arguments through `in`, writes its results through `out`, and returns 1 for done or 0 for
// refused. Answers must be installed before the run that needs them. Calls and connections add up
// over the runs against one server, so counts are totals. The constant with all bits set stands
// for no task, no command or no report.
constexpr uint32_t kNoId = 0xFFFFFFFF;

// Ends each line with a newline, so {"a", "b"} becomes "a\nb\n" and an empty list becomes "".
// Comparing two lists as one text lets gtest print a line-by-line difference when the calls or
// their order are not the expected ones.
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A home with a password file of the scripted server's user (0600) and the command-line words that
// reach the server with it. Unless told otherwise, the server's certificate is already trusted there,
// as for a user who connected before.
struct ServerHome {
    TrovixHome home;
    ScriptedServer server;
    // Built from home.Root(), so `home` has to stay declared above it: members are initialized in
    // the order of their declaration, not in the order a constructor names them.
    std::string passwordFile = home.Root() + "/password";

    // With `known` false nothing is pinned, and the first connect then writes a notice to standard
    // error. Tests that compare standard error exactly need the default, where the pin is already
    // there and a successful run leaves standard error empty.
    explicit ServerHome(bool known = true) {
        EXPECT_TRUE(server.Started());
        // The password is written with a newline after it, so the logins through this file also
        // cover a file that ends its line as an editor would.
        EXPECT_TRUE(WriteAll(passwordFile, std::string(ScriptedServer::kPassword) + "\n"));
        // Needed for every login through this file: the program refuses a password file that
        // others may read, as the 0640 case of the password test shows, and the mode WriteAll
        // leaves is not relied on.
        chmod(passwordFile.c_str(), 0600);
        if (known) Trust(server.Fingerprint());
    }
    // Records fingerprint as the pin of the server's address in the home's known servers.
    void Trust(const std::string& fingerprint) const {
        uint32_t error = 0;
        // The pin is stored under "localhost" and the port because that is the address the program
        // connects to when the words name only a port. A pin under another spelling of the
        // loopback address would not be found, and the first run would print the notice of a new
        // certificate.
        EXPECT_TRUE(ZOT_NetPinStore::Check(home.KnownServersFile(), "localhost",
                                           static_cast<uint16_t>(std::stoi(server.Port())), fingerprint,
                                           &error))
            << error;
    }
    // Takes the words by value, so the caller's list stays as it was and can be used again for a
    // further run.
    std::vector<std::string> Args(std::vector<std::string> args) const {
        // The connection options go behind the caller's words: the word itself must stay first,
        // and an option that takes a value must keep it next to it. {"-server_command_status",
        // "C"} becomes that pair followed by -port, -user and -password_file with their values.
        args.insert(args.end(),
                    {"-port", server.Port(), "-user", ScriptedServer::kUser, "-password_file", passwordFile});
        return args;
    }
    // Runs with a full set of login options. Tests about a missing, refused or different source of
    // the password call home.Run instead, since the password file added here would settle the
    // question. `env` carries further variables such as TROVIX_USER_PASSWORD.
    RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return home.Run(Args(args), env);
    }
};

// What standard output starts with once the login has passed. Expecting exactly this text means
// the program logged in and then printed no result; expecting "" after the banner means it did not
// get that far.
const std::string kConnected = "Connected To: Trovix Server v18.4.12\n\n";

// A command list that other clients change while trovix walks it. The scripted server answers the walk's
// calls from it (by index, by id, by name and whole); change runs once, right after the first command's
// entry or status was given.
struct LiveCommands {
    // The id stays with a command for its life, while its index moves when an earlier entry is
    // erased. `status` holds the number the server sends; the tables below tie 10 to Idle, 11 to
    // running and 12 to Paused.
    struct Command {
        uint32_t id;
        std::string name;
        uint32_t status;
    };
    // The position in this vector is the index a client asks by. Erasing the first of three
    // entries moves the second to index 0, which is how a walk by index can step over a command.
    std::vector<Command> list;
    std::set<uint32_t> refused; // ids whose status the server refuses although they are listed
    // Left empty for a list that stays as it is. Otherwise it edits the list in place, between two
    // answers to the client.
    std::function<void(std::vector<Command>&)> change;

    // Returns a pointer into the list, or nullptr for an id that is gone. The pointer is good only
    // until the list changes, so a caller has to read what it needs before it calls Given().
    const Command* Find(uint32_t id) const {
        for (const Command& c : list)
            if (c.id == id) return &c;
        return nullptr;
    }
    void Given() {
        if (!change) return;
        // The function is moved out and the member cleared before the call, so a second Given()
        // finds nothing to run. Clearing it by hand is needed because a moved-from std::function
        // is left in an unspecified state and might still test as set.
        auto once = std::move(change);
        change = nullptr;
        once(list);
    }
};

// Each answer holds its own copy of the shared pointer, so the list lives as long as the server
// may use it, and a test that keeps a pointer can still edit it. A test that wants another answer
// to one of these operations has to install it after this call.
void ServeCommands(ScriptedServer& server, std::shared_ptr<LiveCommands> live) {
    server.On(ZOT_SEARCH_OP_GetCommandCount, [live](const void* const*, void* const* out) {
        *static_cast<uint32_t*>(out[0]) = static_cast<uint32_t>(live->list.size());
        return 1;
    });
    server.On(ZOT_SEARCH_OP_GetCommandInfo, [live](const void* const* in, void* const* out) {
        const uint32_t index = *static_cast<const uint32_t*>(in[0]);
        // A client that still goes by an older, larger count is refused here after the list
        // shrank: with three commands counted and one left, index 1 already fails.
        if (index >= live->list.size()) return 0;
        // A copy, not a reference, so nothing in this answer points into the list when Given()
        // edits it.
        const LiveCommands::Command c = live->list[index];
        *static_cast<uint32_t*>(out[0]) = c.id;
        // The bound of 260 leaves 259 bytes for the name and one for the terminator; a longer name
        // would be cut, not overrun the buffer.
        snprintf(static_cast<char*>(out[1]), 260, "%s", c.name.c_str());
        *static_cast<uint32_t*>(out[2]) = c.status;
        // Called after the results are filled in: the client gets the entry as it was, and its
        // next call meets the changed list.
        live->Given();
        return 1;
    });
    // Gives the list as one snapshot and does not call Given(), so a pending change waits for the
    // first answer about a single command. A client that reads the list here can therefore hold
    // commands that are deleted by the time it asks for their status.
    server.On(ZOT_SEARCH_OP_GetCommandInfoList, [live](const void* const*, void* const* out) {
        // Allocated here and not freed here: the object is handed over through the result slot.
        auto* list = new ZOT_ConfigObj("CommandList");
        for (const LiveCommands::Command& c : live->list) {
            ZOT_ConfigObj* item = list->AddConfigObj(std::to_string(c.id).c_str());
            // An item has only an id and a name. The status is left out, which makes a client ask
            // for it command by command and so come upon what changed in between.
            item->AddField("Id", c.id);
            item->AddField("Name", c.name.c_str());
        }
        *static_cast<ZOT_ConfigObj**>(out[0]) = list;
        return 1;
    });
    server.On(ZOT_SEARCH_OP_GetCommandStatus, [live](const void* const* in, void* const* out) {
        const uint32_t id = *static_cast<const uint32_t*>(in[0]);
        const LiveCommands::Command* c = live->Find(id);
        // A command that is gone and one whose status is refused give the same bare 0. To tell
        // them apart the client has to look whether the command is still listed, which is what the
        // test of commands deleted meanwhile depends on.
        if (!c || live->refused.count(id)) return 0;
        *static_cast<uint32_t*>(out[0]) = c->status;
        *static_cast<uint32_t*>(out[1]) = kNoId;
        // Must follow the writes above: `c` points into the list, and the change may erase that
        // entry or move the storage.
        live->Given();
        return 1;
    });
    // An unknown name is a successful answer with 0 and no id, not a refusal. Returning 0 from
    // here would mean that the server could not say, which the program treats as an error of its
    // own.
    server.On(ZOT_SEARCH_OP_IsCommandExists, [live](const void* const* in, void* const* out) {
        const std::string name = *static_cast<const char* const*>(in[0]);
        *static_cast<uint32_t*>(out[0]) = 0;
        *static_cast<uint32_t*>(out[1]) = kNoId;
        // The loop runs to the end, so of two commands with the same name the later one's id would
        // be given.
        for (const LiveCommands::Command& c : live->list)
            if (c.name == name) {
                *static_cast<uint32_t*>(out[0]) = 1;
                *static_cast<uint32_t*>(out[1]) = c.id;
            }
        return 1;
    });
}

// A serialized object of the kind the server hands out.
ZOT_ConfigObj* ProductConfigObject(uint32_t productId) {
    // The product id ends up in the serialized object and is what an import compares with the
    // file's product type: with 129 here, a file of type 129 passes and one of 128 is refused. The
    // returned object belongs to the caller.
    QEL_Config config(productId);
    auto* object = new ZOT_ConfigObj("Config");
    config.Serialize(object);
    return object;
}

} // namespace

// Every case runs against one server with working login options, so the option error is the only
// reason left to stop. A word that connected before checking its options would show up in the
// connection count at the end, whichever case it was.
TEST(ZOT_SearchToolServerTest, OptionErrorsNeverConnect) {
    ServerHome s;
    // One folder exists without files and the other does not exist, because the program answers
    // the two differently: an empty reports folder has no report files, a missing one does not
    // exist.
    const std::string empty = s.home.Root() + "/empty";
    std::filesystem::create_directories(empty);
    const std::string missing = s.home.Root() + "/missing";
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    // The texts are compared whole, including the newline some of them begin with. The long name
    // has 260 bytes, one more than the 259 allowed; the name with a carriage return and a line
    // feed stands for those with special characters.
    const Case cases[] = {
        {{"-server_start_command"}, "\nCommand name is missing.\n"},
        {{"-server_execute_command", ""}, "\nCommand name is missing.\n"},
        {{"-server_add_command", "C"}, "No input directories specified.\n"},
        {{"-server_add_command", "C", "-dir", empty, "-pattern", "*.log", "-name", "x"},
         "Give one rule: -pattern or -name.\n"},
        {{"-server_add_command", "C", "-dir", empty, "-rules", missing + ".xml"},
         "Error loading XML Rules file - " + missing + ".xml\n"},
        // A name the server and the web refuse is refused here the same way.
        {{"-server_add_command", "C\r\nD", "-dir", empty, "-pattern", "*.log"},
         "The command name contains one or more special characters.\n"},
        {{"-server_add_command", std::string(260, 'C'), "-dir", empty, "-pattern", "*.log"},
         "The command name is too long (at most 259 bytes).\n"},
        {{"-server_map_network_share"}, "\nPlease specify a network share to map.\n"},
        {{"-server_map_network_share", "-share_name", "host/share"},
         "\nThe specified network share is invalid.\n"},
        {{"-server_delete_report"}, "\nPlease specify the report ID.\n"},
        {{"-server_export_reports"}, "Please, specify a directory to export reports to.\n"},
        {{"-server_export_reports", "-reports_dir", missing},
         "The specified reports directory does not exist. " + missing + "\n"},
        {{"-server_import_reports", "-reports_dir", empty},
         "No report files in the reports directory - " + empty + "\n"},
        {{"-server_archive_all_reports"}, "Please, specify a directory to archive reports to.\n"},
        {{"-server_archive_old_reports", "-reports_dir", missing},
         "The specified reports directory does not exist. " + missing + "\n"},
        {{"-server_add_user"}, "Please, specify a user name.\n"},
        {{"-server_delete_user"}, "Please, specify a user name.\n"},
        {{"-server_export_config"}, "\nConfiguration file name is missing.\n"},
        {{"-server_import_config", ""}, "\nConfiguration file name is missing.\n"},
    };
    for (const Case& c : cases) {
        // The second word is added to the trace only when there is one: several cases consist of
        // the word alone, and reading args[1] there would go past the end.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        RunResult run = s.Run(c.args);
        EXPECT_EQ(1, run.exitCode) << run.err;
        // Nothing after the banner also rules out the "Connected To" line, so each case shows on
        // its own that the refusal came before the login.
        EXPECT_EQ("", AfterBanner(run.out));
        EXPECT_EQ(c.output, run.err);
    }
    // A bad permission word is refused before the password is read or anything connects.
    RunResult bits = s.Run({"-server_add_user", "-user_name", "u", "-permissions", "view_reports,fly"});
    EXPECT_EQ(1, bits.exitCode);
    // A find result of 0 means the text stands at the very start of standard error; more may
    // follow it. No user password is given in this run, so a program that looked for the password
    // first would complain about that instead. One unknown word refuses the whole list, although
    // view_reports before it is valid.
    EXPECT_EQ(0u, bits.err.find("Invalid permission - fly\n")) << bits.err;
    EXPECT_EQ(0, s.server.Connections());
}

// The cases go through home.Run with their own options, because ServerHome::Run would add a good
// password file to each of them and hide what is tested.
TEST(ZOT_SearchToolServerTest, PasswordsStayOffTheCommandLine) {
    ServerHome s;
    const std::string shared = s.home.Root() + "/shared-password";
    ASSERT_TRUE(WriteAll(shared, std::string(ScriptedServer::kPassword) + "\n"));
    // The file holds the right password and belongs to the user who runs the test. The read bit
    // for the group is the one thing wrong with it, so the refusal can only come from the mode.
    chmod(shared.c_str(), 0640);
    const std::string port = s.server.Port();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        // Matched as a prefix, so a case may give just the part that tells its refusal from the
        // others.
        std::string output; // the start of the output after the banner
    };
    // The first case gives the correct password and is refused all the same: what counts is that
    // it stands on the command line, not whether it fits. The user's and the share's password
    // follow the same rule as the login's. A bare -password is a request to be asked, so it
    // clashes with -password_file and needs a terminal.
    const Case cases[] = {
        {{"-server_status", "-port", port, "-password", ScriptedServer::kPassword},
         {},
         "A password is never taken on the command line"},
        {{"-server_add_user", "-user_name", "u", "-user_password", "x", "-port", port, "-password_file",
          s.passwordFile},
         {},
         "A password is never taken on the command line, where every user of this machine can read it: "
         "-user_password is refused with a value.\n"},
        {{"-server_map_network_share", "-share_name", "//h/s", "-share_password", "x", "-port", port},
         {},
         "A password is never taken on the command line"},
        {{"-server_status", "-port", port, "-password_file", shared},
         {},
         "The file of -password_file must be yours and readable by you alone (chmod 600 " + shared + ")"},
        {{"-server_status", "-port", port, "-password_file", s.home.Root() + "/none"},
         {},
         "Cannot read the file of -password_file - " + s.home.Root() + "/none"},
        {{"-server_status", "-port", port, "-password", "-password_file", s.passwordFile},
         {},
         "Give -password or -password_file, not both.\n"},
        // Without standard input on a terminal a bare -password cannot ask.
        {{"-server_status", "-port", port, "-password"},
         {},
         "-password alone asks for the password on a terminal"},
        // Nothing names a password: the built-in one of a new configuration is never sent.
        {{"-server_status", "-port", port}, {}, "\nNo password to log in to Trovix Server with."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 1]);
        RunResult run = s.home.Run(c.args, c.env);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ("", AfterBanner(run.out));
        EXPECT_EQ(0u, run.err.find(c.output)) << run.err;
    }
    // Counted over all cases: a password that is refused for where it came from must not have
    // reached the server, nor may a connection have been opened to find out.
    EXPECT_EQ(0, s.server.Connections());
}

// Runs the same harmless word with one source of the password after the other and uses the number
// of recorded calls as proof of the logins: it reaches 3 after the three good ones and must stay
// there after the refused one.
TEST(ZOT_SearchToolServerTest, LoginTakesThePasswordFromFileVariableOrTerminal) {
    ServerHome s;
    s.server.OnOk(ZOT_SEARCH_OP_ClearDebugLog);
    const std::string port = s.server.Port();
    RunResult file = s.Run({"-server_clear_debug_log"});
    EXPECT_EQ(0, file.exitCode) << file.out << file.err;
    EXPECT_EQ(kConnected, AfterBanner(file.out));

    // Leaves out the password file on purpose. With ServerHome::Run both sources would be present,
    // and a login that ignored the variable would still pass.
    RunResult variable =
        s.home.Run({"-server_clear_debug_log", "-port", port, "-user", ScriptedServer::kUser},
                   {std::string("TROVIX_PASSWORD=") + ScriptedServer::kPassword});
    EXPECT_EQ(0, variable.exitCode) << variable.out << variable.err;

    // Typed at the prompt: never echoed.
    RunResult typed = s.home.RunOnTerminal(
        {"-server_clear_debug_log", "-port", port, "-user", ScriptedServer::kUser, "-password"},
        "Password: ", std::string(ScriptedServer::kPassword) + "\r");
    EXPECT_EQ(0, typed.exitCode) << typed.out;
    // Everything the terminal showed is searched for the password, since a typed character that is
    // echoed lands in the same stream as the program's own output.
    EXPECT_EQ(std::string::npos, typed.out.find(ScriptedServer::kPassword)) << typed.out;
    // Searched for, not compared as a whole, because the prompt and the terminal's own line ends
    // are mixed into this output.
    EXPECT_NE(std::string::npos, typed.out.find("Connected To: Trovix Server v18.4.12")) << typed.out;
    // One call each from the file, the variable and the prompt.
    EXPECT_EQ(3u, s.server.CallsOf(ZOT_SEARCH_OP_ClearDebugLog).size());

    // A refused login: two logged lines, exit 1, nothing run.
    ASSERT_TRUE(WriteAll(s.passwordFile, "wrong\n"));
    RunResult wrong = s.Run({"-server_clear_debug_log"});
    EXPECT_EQ(1, wrong.exitCode);
    EXPECT_NE(std::string::npos, wrong.err.find("Trovix Server authentication failed.")) << wrong.err;
    EXPECT_NE(std::string::npos, wrong.err.find("Please, login with a valid user name and password."))
        << wrong.err;
    EXPECT_EQ("", AfterBanner(wrong.out));
    // Still the three from before: the word's operation did not run after the refused login.
    EXPECT_EQ(3u, s.server.CallsOf(ZOT_SEARCH_OP_ClearDebugLog).size());
}

TEST(ZOT_SearchToolServerTest, FirstConnectTellsOfTheTrustedCertificateOnce) {
    // Without the pin the program meets this certificate for the first time, which is the case
    // under test.
    ServerHome s(false);
    // The two numbers are the command's id, 7, and its status, 10. The status is then asked again
    // by id, and that answer adds the running task, here none.
    s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, 10});
    s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandStatus, {10, kNoId});
    const std::string key = "localhost:" + s.server.Port();
    const std::string notice = "The certificate of Trovix Server @ " + key +
                               " was not known before; it is now trusted (SHA-256 " + s.server.Fingerprint() +
                               ") and recorded in " + s.home.KnownServersFile() + ".\n";
    // Both runs must print exactly this on standard output; the notice of the certificate belongs
    // on standard error, where it cannot be mistaken for part of a result.
    const std::string done = kConnected + "C - command is - Idle\n\n";
    RunResult first = s.Run({"-server_command_status", "C"});
    EXPECT_EQ(0, first.exitCode) << first.err;
    EXPECT_EQ(notice, first.err);
    EXPECT_EQ(done, AfterBanner(first.out));
    // The recorded line is the address, a space and the fingerprint. The second run depends on it:
    // its empty standard error shows that the pin was read back and matched.
    EXPECT_NE(std::string::npos, ReadAll(s.home.KnownServersFile()).find(key + " " + s.server.Fingerprint()));
    RunResult second = s.Run({"-server_command_status", "C"});
    EXPECT_EQ(0, second.exitCode) << second.err;
    EXPECT_EQ("", second.err);
    EXPECT_EQ(done, AfterBanner(second.out));

    // Another server's certificate at an address already trusted is refused, with no notice.
    ServerHome other(false);
    // Pins the first server's fingerprint under the second server's address, so the certificate
    // met there differs from the recorded one. `other` is made without its own pin, as otherwise
    // the address would already be recorded with the right fingerprint.
    other.Trust(s.server.Fingerprint());
    RunResult changed = other.Run({"-server_command_status", "C"});
    EXPECT_EQ(1, changed.exitCode);
    EXPECT_EQ("", AfterBanner(changed.out));
    const std::string otherKey = "localhost:" + other.server.Port();
    EXPECT_EQ(
        "\nCannot connect to Trovix Server @ " + otherKey +
            ": the server's certificate has changed. If it was renewed on purpose, remove the line that "
            "begins with \"" +
            otherKey + "\" from " + other.home.KnownServersFile() + " and connect again.\n",
        changed.err);
    // The refusal comes while the connection is being set up, so the server counts none, although
    // the program had to reach it to see its certificate.
    EXPECT_EQ(0, other.server.Connections());
}

// A word first turns the name into an id, then asks for the status, and only then decides whether
// to act. Each row gives that status and task and the one operation that may follow.
TEST(ZOT_SearchToolServerTest, NamedCommandWordsActOnTheStatusTheyNeed) {
    struct Case {
        std::vector<std::string> args;
        uint32_t status;
        // The task has an id of its own, 5, apart from the command's 7. Pausing, resuming and
        // stopping must send the task's id, starting and deleting the command's; a mix-up would
        // show in the recorded call.
        uint32_t task;
        std::string call; // the operation the word runs ("" none)
        std::string output;
        int exitCode;
    };
    // Starting and deleting need a command that is not active, so 11 and 12 refuse them. Pausing
    // needs 11 and a task: with 11 but no task there is nothing to address and it is refused too.
    // Resuming takes 12 but not 11. The start call carries the id, the -active flag and the debug
    // level, so "-active -debug 2" gives StartCommand(7,1,2), and neither option gives
    // StartCommand(7,0,0).
    const Case cases[] = {
        {{"-server_start_command", "C"}, 10, kNoId, "StartCommand(7,0,0)", "C - command started.\n\n", 0},
        {{"-server_start_command", "C", "-active", "-debug", "2"},
         1,
         kNoId,
         "StartCommand(7,1,2)",
         "C - command started.\n\n",
         0},
        {{"-server_start_command", "C"}, 11, 5, "", "C - command is already running.\n", 1},
        {{"-server_start_command", "C"}, 12, 5, "", "C - command is already running.\n", 1},
        {{"-server_command_status", "C"}, 12, 5, "", "C - command is - Paused\n\n", 0},
        {{"-server_command_status", "C"}, 22, kNoId, "", "C - command is - Ready\n\n", 0},
        {{"-server_pause_command", "C"}, 11, 5, "PauseTask(5)", "C - command paused.\n\n", 0},
        {{"-server_pause_command", "C"}, 11, kNoId, "", "C - command is not active.\n", 1},
        {{"-server_pause_command", "C"}, 12, 5, "", "C - command is not active.\n", 1},
        {{"-server_resume_command", "C"}, 12, 5, "ResumeTask(5)", "C - command resumed.\n\n", 0},
        {{"-server_resume_command", "C"}, 11, 5, "", "C - command is not active.\n", 1},
        {{"-server_stop_command", "C"}, 12, 5, "StopTask(5)", "C - command stopped.\n\n", 0},
        {{"-server_stop_command", "C"}, 10, kNoId, "", "C - command is not active.\n", 1},
        {{"-server_delete_command", "C"}, 10, kNoId, "DeleteCommand(7)", "C - command deleted.\n\n", 0},
        {{"-server_delete_command", "C"}, 11, 5, "", "C - command is active.\n", 1},
        {{"-server_execute_command", "C"}, 11, 5, "", "C - command is already running.\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " status " + std::to_string(c.status));
        // A new server for each row, since its list of calls is compared as a whole and would
        // otherwise still hold the calls of the rows before.
        ServerHome s;
        s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, c.status});
        s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandStatus, {c.status, c.task});
        // All of these succeed in every row, also where the word should not use them. A word that
        // acts when it should refuse is then caught by its exit code and by the extra call.
        for (uint32_t op : {ZOT_SEARCH_OP_PauseTask, ZOT_SEARCH_OP_ResumeTask, ZOT_SEARCH_OP_StopTask,
                            ZOT_SEARCH_OP_DeleteCommand})
            s.server.OnOk(op);
        s.server.OnNumbers(ZOT_SEARCH_OP_StartCommand, {9});
        RunResult run = s.Run(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
        // What a word did goes to standard output, a refusal to standard error.
        EXPECT_EQ(kConnected + (c.exitCode ? "" : c.output), AfterBanner(run.out));
        if (c.exitCode) EXPECT_NE(std::string::npos, run.err.find(c.output)) << run.err;
        // The two look-ups come first in each row, refusals included; a refused word must end with
        // them. The order matters because the status is asked by the id that the name gave.
        std::vector<std::string> expected = {"GetCommandInfoByName(C)", "GetCommandStatus(7)"};
        if (!c.call.empty()) expected.push_back(c.call);
        EXPECT_EQ(Join(expected), Join(s.server.Calls()));
    }
}

// The status in each row allows the word, so the program goes on to its operation, and that
// operation has no answer installed and fails. What is checked is that the text names the step
// that failed and the command.
TEST(ZOT_SearchToolServerTest, NamedCommandFailuresSayWhich) {
    struct Case {
        std::vector<std::string> args;
        uint32_t status;
        std::string output;
    };
    const Case cases[] = {
        {{"-server_start_command", "C"}, 10, "Cannot start command - C\n"},
        {{"-server_pause_command", "C"}, 11, "Unable to pause command - C\n"},
        {{"-server_stop_command", "C"}, 11, "Unable to stop command: C\n"},
        {{"-server_delete_command", "C"}, 10, "Cannot delete command - C\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ServerHome s;
        s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, c.status});
        // The task id 5 is given in all rows. Pause and stop need a task to get as far as their
        // call; without one they would stop earlier with "not active".
        s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandStatus, {c.status, 5});
        RunResult run = s.Run(c.args);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ(kConnected, AfterBanner(run.out));
        EXPECT_EQ(c.output, run.err);
    }
    // No answers at all are installed here, so the look-up of the name fails without a reason and
    // the program has to supply the text itself.
    ServerHome unknown;
    RunResult run = unknown.Run({"-server_command_status", "nope"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(kConnected, AfterBanner(run.out));
    EXPECT_EQ("Invalid command name - nope\n", run.err);
    // A server that says why (as the real one does) is heard once.
    ServerHome saying;
    // Here the server reports a reason along with its refusal, and the reason reads the same as
    // the program's own text. Comparing standard error as a whole shows that the line is printed
    // once, not once from each side.
    saying.server.On(ZOT_SEARCH_OP_GetCommandInfoByName, [](const void* const* in, void* const*) {
        ZOT_REPORT(5, "Invalid command name - %s", *static_cast<const char* const*>(in[0]));
        return 0;
    });
    run = saying.Run({"-server_command_status", "nope"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("Invalid command name - nope\n", run.err);
}

// The statuses come one per question, so the script is a timeline: the wait has to go on through
// three different unfinished ones and end at the first finished one.
TEST(ZOT_SearchToolServerTest, ExecuteWaitsWhilePendingPausedOrRunning) {
    ServerHome s;
    s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, 10});
    // Before the start; then pending, paused, running, and finished with errors.
    s.server.OnSequence(ZOT_SEARCH_OP_GetCommandStatus, {{10, kNoId}, {14, 3}, {12, 3}, {11, 3}, {24, 3}});
    // The start gives task 3, the same task the later statuses name.
    s.server.OnNumbers(ZOT_SEARCH_OP_StartCommand, {3});
    RunResult run = s.Run({"-server_execute_command", "C"});
    EXPECT_EQ(1, run.exitCode);
    // An aborted search has no results to ask for; with no errors of its own, how it ended is its reason.
    EXPECT_EQ(kConnected + "C - command started.\n\nPlease Wait, Operation in Progress ... Error.\n\n",
              AfterBanner(run.out));
    EXPECT_EQ("C - the search ended: Aborted\n", run.err);
    // One question before the start and four after it: pending, paused, running, aborted. More
    // would mean that the program kept asking after the end, fewer that it took an unfinished
    // status for the end.
    EXPECT_EQ(5u, s.server.CallsOf(ZOT_SEARCH_OP_GetCommandStatus).size());
    EXPECT_EQ(1u, s.server.CallsOf(ZOT_SEARCH_OP_StartCommand).size());
    // Executing starts the command with 1 as the second argument although no -active was given;
    // the plain start word sends 0 there.
    EXPECT_EQ("StartCommand(7,1,0)", s.server.CallsOf(ZOT_SEARCH_OP_StartCommand)[0]);

    // A command that never ends: -timeout bounds the wait.
    ServerHome endless;
    endless.server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, 10});
    // The last entry has to stand for all later questions, so the command stays running for good
    // and the wait can end only through -timeout.
    endless.server.OnSequence(ZOT_SEARCH_OP_GetCommandStatus, {{10, kNoId}, {11, 3}});
    endless.server.OnNumbers(ZOT_SEARCH_OP_StartCommand, {3});
    // One second is enough to show that the limit works, and it is also the least time this part
    // of the test takes.
    RunResult bounded = endless.Run({"-server_execute_command", "C", "-timeout", "1"});
    EXPECT_EQ(1, bounded.exitCode);
    EXPECT_NE(std::string::npos, bounded.err.find("Stopped waiting for the command after 1 seconds.\n"))
        << bounded.err;
}

// Output that cannot be written is a failure that says why, for local and server words alike.
TEST(ZOT_SearchToolServerTest, AFailedWriteToStandardOutputFailsTheRun) {
    // A server with no commands, whose command C runs once and finds nothing.
    auto script = [](ServerHome& s) {
        s.server.On(ZOT_SEARCH_OP_GetCommandInfoList, [](const void* const*, void* const* out) {
            *static_cast<ZOT_ConfigObj**>(out[0]) = new ZOT_ConfigObj("CommandList");
            return 1;
        });
        s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, 10});
        // Idle before the start, finished at the first question after it, so this execution does
        // not have to wait long.
        s.server.OnSequence(ZOT_SEARCH_OP_GetCommandStatus, {{10, kNoId}, {1, 3}});
        s.server.OnNumbers(ZOT_SEARCH_OP_StartCommand, {3});
        s.server.On(ZOT_SEARCH_OP_GetCommandResultsObj, [](const void* const*, void* const* out) {
            *static_cast<ZOT_ConfigObj**>(out[0]) = new ZOT_ConfigObj("Results");
            return 1;
        });
        // The third number is the id of the report. With none there is no report to fetch, and the
        // run ends well without further answers; a later test gives 5 there to make the program
        // ask for report 5.
        s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandStatusEx, {1, 3, kNoId, 0, 0});
    };
    // Two words that need no server and two that do, because both kinds have to notice that their
    // output was lost.
    const std::vector<std::string> words[] = {{"-help"},
                                              {"-search", "*.log", "-dir", "."},
                                              {"-server_show_commands"},
                                              {"-server_execute_command", "C"}};
    // /dev/full accepts being opened and fails writes with ENOSPC, so the system's text for that
    // error is the reason to expect.
    const std::string reason = std::string("Cannot write to standard output: ") + strerror(ENOSPC) + "\n";
    for (const std::vector<std::string>& args : words) {
        SCOPED_TRACE(args[0]);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        const bool server = args[0].rfind("-server_", 0) == 0;
        // Each word runs twice. The empty target leaves standard output as usual and shows that
        // the script leads to success; the failure of the second run then comes from /dev/full
        // alone.
        for (const char* out : {"", "/dev/full"}) {
            ServerHome s;
            script(s);
            // Gives the local search of *.log in the work directory one file to find, so it has
            // something to print.
            ASSERT_TRUE(WriteAll(s.home.WorkDir() + "/found.log", "1"));
            s.home.stdoutTarget = out;
            RunResult run = server ? s.Run(args) : s.home.Run(args);
            if (!*out) {
                EXPECT_EQ(0, run.exitCode) << run.out << run.err;
                EXPECT_EQ(run.err.find("Cannot write"), std::string::npos) << run.err;
            } else {
                EXPECT_EQ(1, run.exitCode) << run.err;
                EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
            }
        }
    }
}

TEST(ZOT_SearchToolServerTest, ExecuteSaysWhenTheReportWasNotStored) {
    ServerHome s;
    s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, 10});
    // Ends with status 0, after which the program asks for the errors of the run, unlike the 1 of
    // the test before, which led it to the results.
    s.server.OnSequence(ZOT_SEARCH_OP_GetCommandStatus, {{10, kNoId}, {11, 3}, {0, 3}});
    s.server.OnNumbers(ZOT_SEARCH_OP_StartCommand, {3});
    s.server.On(ZOT_SEARCH_OP_GetCommandErrorsObj, [](const void* const*, void* const* out) {
        // The first entry is an ordinary error of a path. The second carries the special operation
        // name that stands for a report that was not stored, and the program must turn that one
        // into a sentence of its own rather than print the name like a path.
        ZOT_ProcessLog log;
        log.AddOperation("/data/locked", "Permission denied");
        log.AddOperation(ZOT_REPORT_NOT_STORED, "No space left on device");
        auto* object = new ZOT_ConfigObj("ErrorsObj");
        log.Serialize(object);
        *static_cast<ZOT_ConfigObj**>(out[0]) = object;
        return 1;
    });
    RunResult run = s.Run({"-server_execute_command", "C"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(kConnected + "C - command started.\n\nPlease Wait, Operation in Progress ... Error.\n\n",
              AfterBanner(run.out));
    EXPECT_NE(std::string::npos, run.err.find("C - The report was not stored: No space left on device\n"))
        << run.err;
    // Nothing more is asked of a run without a report.
    EXPECT_EQ(0u, s.server.CallsOf(ZOT_SEARCH_OP_GetCommandReportObj).size());
}

// A search that found files and whose report cannot be read back says why, once.
TEST(ZOT_SearchToolServerTest, ExecuteSaysWhyItsReportCannotBeRead) {
    const struct {
        // The three rows fail at different points: the server refuses the name with a reason,
        // refuses it without one, or gives a name whose file cannot then be downloaded.
        const char* name;
        ScriptedServer::Answer fileName; // the answer to GetReportFileName
        std::string expected;            // standard error
    } cases[] = {
        {"deleted meanwhile by another client",
         [](const void* const* in, void* const*) {
             // The argument is the report id, so this text says 5 only if the program asked for
             // the report that the extended status named.
             ZOT_REPORT(5, "File search report %u does not exist.", *static_cast<const uint32_t*>(in[0]));
             return 0;
         },
         "File search report 5 does not exist.\n"},
        {"no file, no reason", [](const void* const*, void* const*) { return 0; },
         "Cannot get report 5 from the server: it has no file of it.\n"},
        {"a file the server does not hand out",
         [](const void* const*, void* const* out) {
             // A successful answer with a path. No answer for the download is installed, so
             // fetching that file is what fails.
             snprintf(static_cast<char*>(out[0]), 260, "/var/lib/reports/report_000005.qvr");
             return 1;
         },
         "Cannot download report 5: the server refused it.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerHome s;
        s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, 10});
        s.server.OnSequence(ZOT_SEARCH_OP_GetCommandStatus, {{10, kNoId}, {11, 3}, {1, 3}});
        s.server.OnNumbers(ZOT_SEARCH_OP_StartCommand, {3});
        s.server.On(ZOT_SEARCH_OP_GetCommandResultsObj, [](const void* const*, void* const* out) {
            *static_cast<ZOT_ConfigObj**>(out[0]) = new ZOT_ConfigObj("Results");
            return 1;
        });
        // Here the third number is a real report id, 5, which sends the program on to fetch the
        // report.
        s.server.OnNumbers(ZOT_SEARCH_OP_GetCommandStatusEx, {1, 3, 5, 1, 0});
        s.server.On(ZOT_SEARCH_OP_GetReportFileName, c.fileName);
        RunResult run = s.Run({"-server_execute_command", "C"});
        EXPECT_EQ(1, run.exitCode);
        // Compared whole, so a reason that is printed twice, or the program's own text added to
        // the server's, fails the row.
        EXPECT_EQ(c.expected, run.err);
    }
}

// -mode SQL lists the database store's reports, as the export and import words take it.
TEST(ZOT_SearchToolServerTest, ShowReportsAsksForTheStoreItsModeNames) {
    // The argument of the call tells the stores apart: 0 without a mode, 1 for the database. The
    // mode is given in small letters, so the test also covers that its case does not matter.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-server_show_reports"}, "GetReportIndexObj(0)"},
        {{"-server_show_reports", "-mode", "sql"}, "GetReportIndexObj(1)"},
    };
    for (const auto& [words, call] : cases) {
        ServerHome s;
        // The result is not looked at: no index is served, so the run fails, but the question was
        // recorded by then, and which store it named is all that is tested.
        s.Run(words);
        EXPECT_EQ(s.server.CallsOf(ZOT_SEARCH_OP_GetReportIndexObj), std::vector<std::string>{call});
    }
}

// A report imported from elsewhere or an error of a hostile folder name reaches the terminal only escaped:
// no sequence of it clears the screen, sets the window's title, splits a line or reverses the text after it.
TEST(ZOT_SearchToolServerTest, TextsFromReportsAndErrorsReachTheTerminalEscaped) {
    // Holds an escape sequence that clears the screen, one that sets the title and ends with the
    // bell, the control character U+009B, the right-to-left override U+202E, a newline, and a lone
    // byte that is not UTF-8. The literal is split after \x9B because a hex escape takes in all
    // hex digits that follow: without the break the 1 of "1m" would become part of it.
    const std::string hostile = "\x1B[2J\x1B]0;owned\x07 \xC2\x9B"
                                "1m \xE2\x80\xAE"
                                "txt\nforged caf\xE9";
    const std::string shown = "\\x1b[2J\\x1b]0;owned\\x07 \\u009b1m \\u202etxt\\nforged caf\\xe9";
    auto serveIndex = [&](ScriptedServer& server) {
        server.On(ZOT_SEARCH_OP_GetReportIndexObj, [hostile](const void* const*, void* const* out) {
            ZOT_SearchReportIndex index(nullptr, nullptr, nullptr);
            // Two reports that differ only in their date, with the same host, command and input
            // signature. That makes the first one the older of a pair, so the word for deleting
            // old reports has one to name: id 0 of 2024-05-01.
            for (const char* date : {"2024-05-01", "2024-05-02"}) {
                ZOT_SearchReport report;
                report.SetLabel(date);
                report.SetHostName(hostile.c_str());
                report.SetCommandName(hostile.c_str());
                report.SetDate(date);
                report.SetTime("10:00:00");
                report.SetInputSignature("sig");
                uint32_t id = 0;
                // A failure here is passed on as a refused question, so the case fails instead of
                // passing on an empty index.
                if (!index.AddReport(nullptr, &report, "/r/report.qvr", &id)) return 0;
            }
            *static_cast<uint32_t*>(out[0]) = 1;
            auto* object = new ZOT_ConfigObj("ReportIndex");
            index.Serialize(0, object);
            *static_cast<ZOT_ConfigObj**>(out[1]) = object;
            return 1;
        });
    };
    // Serves two words: the one that executes the command, which needs the start and the status
    // timeline, and the one that lists the errors, which needs only the name and the error list.
    auto serveErrors = [&](ScriptedServer& server) {
        server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, 10});
        server.OnSequence(ZOT_SEARCH_OP_GetCommandStatus, {{10, kNoId}, {11, 3}, {0, 3}});
        server.OnNumbers(ZOT_SEARCH_OP_StartCommand, {3});
        server.On(ZOT_SEARCH_OP_GetCommandErrorsObj, [hostile](const void* const*, void* const* out) {
            ZOT_ProcessLog log;
            // The hostile text stands in both the path and the reason, so each side of the printed
            // line has to be escaped.
            log.AddOperation(("/data/" + hostile).c_str(), hostile.c_str());
            auto* object = new ZOT_ConfigObj("ErrorsObj");
            log.Serialize(object);
            *static_cast<ZOT_ConfigObj**>(out[0]) = object;
            return 1;
        });
    };
    // An empty error list, so the only text from outside in the output is the command name the
    // user typed.
    auto serveNoErrors = [&](ScriptedServer& server) {
        server.OnNumbers(ZOT_SEARCH_OP_GetCommandInfoByName, {7, 10});
        server.On(ZOT_SEARCH_OP_GetCommandErrorsObj, [](const void* const*, void* const* out) {
            ZOT_ProcessLog log;
            auto* object = new ZOT_ConfigObj("ErrorsObj");
            log.Serialize(object);
            *static_cast<ZOT_ConfigObj**>(out[0]) = object;
            return 1;
        });
    };
    auto serveMapped = [&](ScriptedServer& server) {
        server.OnNumbers(ZOT_SEARCH_OP_ConnectNetworkDrive, {1, 0});
    };
    const struct {
        std::vector<std::string> words;
        std::function<void(ScriptedServer&)> serve;
        std::string expected; // a line (or part of one) as it must be shown
    } cases[] = {
        {{"-server_show_reports"}, serveIndex, shown},
        {{"-server_delete_old_reports"},
         serveIndex,
         "  0     2024-05-01 10:00:00  " + shown + " (" + shown + ")\n"},
        {{"-server_execute_command", "C"}, serveErrors, "/data/" + shown + " - " + shown + "\n"},
        {{"-server_command_errors", "C"}, serveErrors, "/data/" + shown + " - " + shown + "\n"},
        // Names the user gave, said back.
        {{"-server_command_errors", hostile}, serveNoErrors, shown + " - no file search errors.\n"},
        {{"-server_map_network_share", "-share_name", "//files/" + hostile},
         serveMapped,
         "//files/" + shown + " - successfully connected\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        ServerHome s;
        c.serve(s.server);
        const RunResult run = s.Run(c.words);
        // The words print to different streams, and escaping is required on both, so they are
        // searched together.
        const std::string all = run.out + run.err;
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
        // Each raw sequence must be absent from everything printed. The newline is looked for
        // together with the word behind it, since plain newlines end the program's own lines;
        // "\nforged" would mean that the text had started a line of its own.
        for (const char* raw : {"\x1B", "\x07", "\xC2\x9B", "\xE2\x80\xAE", "\nforged", "\xE9"})
            EXPECT_EQ(all.find(raw), std::string::npos) << all;
    }
}

// Each block has its own server, because the lists differ and two of the blocks compare recorded
// calls.
TEST(ZOT_SearchToolServerTest, WordsOverAllCommands) {
    struct Info {
        uint32_t id;
        const char* name;
        uint32_t status;
    };
    // The third name has more than 36 characters, for the shortening, and the fourth mixes
    // two-byte and three-byte characters, for the alignment. The literal of the fourth is split
    // before "e" because e is a hex digit and would be read as part of the escape.
    const Info infos[] = {{1, "alpha", 10},
                          {2, "beta", 11},
                          {3, "a name well beyond thirty-six characters long", 12},
                          {4,
                           "Gr\xc3\xb6\xc3\x9f"
                           "e \xe6\x97\xa5\xe6\x9c\xac",
                           10}};
    auto script = [&](ServerHome& s, uint32_t count) {
        auto live = std::make_shared<LiveCommands>();
        // Serves the first `count` entries, so one table gives the lists of none, one, three and
        // four commands.
        for (uint32_t k = 0; k < count; ++k)
            live->list.push_back({infos[k].id, infos[k].name, infos[k].status});
        ServeCommands(s.server, live);
    };
    {
        ServerHome s;
        script(s, 1);
        RunResult one = s.Run({"-server_show_commands"});
        EXPECT_EQ(0, one.exitCode);
        char line[128];
        // The columns are 3, 40 and 10 wide with a space between them, filled with spaces on the
        // right; "Idle" is filled as well, so the line ends in spaces before its newline.
        snprintf(line, sizeof(line), "%-3u %-40s %-10s\n", 1u, "alpha", "Idle");
        EXPECT_EQ(kConnected + "1 File Search Command:\n\n" + line, AfterBanner(one.out));
    }
    {
        ServerHome s;
        // With one command the heading above says "Command", here "Commands". The long name is cut
        // to its first 17 characters, three dots and its last 16, 36 in all, and then filled to
        // the 40 of its column.
        script(s, 3);
        RunResult three = s.Run({"-server_show_commands"});
        EXPECT_EQ(0u, AfterBanner(three.out).find(kConnected + "3 File Search Commands:\n\n")) << three.out;
        // The long name keeps its start and end, 36 characters in all.
        EXPECT_NE(std::string::npos, three.out.find("\n3   a name well beyon... characters long     Paused"))
            << three.out;
    }
    {
        ServerHome s;
        script(s, 4);
        // The fourth name is followed by 30 spaces, 40 less its 10 terminal columns, and the
        // separating space. Counting bytes would give 26 spaces and shift the status to the left.
        RunResult four = s.Run({"-server_show_commands"});
        // Columns line up by what a terminal shows: the name takes 10 columns (two wide characters), not
        // its 14 bytes.
        EXPECT_NE(std::string::npos,
                  four.out.find(std::string("\n4   ") + infos[3].name + std::string(30, ' ') + " Idle"))
            << four.out;
    }
    {
        ServerHome s;
        script(s, 0);
        // An empty list has a sentence of its own instead of a heading that counts 0.
        RunResult none = s.Run({"-server_show_commands"});
        EXPECT_EQ(kConnected + "No file search commands configured.\n\n", AfterBanner(none.out));
    }
    {
        ServerHome s;
        script(s, 2);
        // One answer serves however many starts are sent; that beta was not started is seen in the
        // list of calls, where its status is asked and nothing follows.
        s.server.OnNumbers(ZOT_SEARCH_OP_StartCommand, {4});
        RunResult start = s.Run({"-server_start_all_commands", "-active"});
        char expected[256];
        // Names are filled to 28 columns here, not to the 40 of the listing.
        snprintf(expected, sizeof(expected), "%-28s - command started\n%-28s - command already active.\n",
                 "alpha", "beta");
        EXPECT_EQ(kConnected + expected, AfterBanner(start.out));
        // One read of the whole list, then each command's status as it is started.
        EXPECT_EQ(Join({"GetCommandInfoList()", "GetCommandStatus(1)", "StartCommand(1,1,0)",
                        "GetCommandStatus(2)"}),
                  Join(s.server.Calls()));
    }
    {
        // The whole list at once, each status asked: the running and the paused one are skipped.
        ServerHome s;
        s.server.On(ZOT_SEARCH_OP_GetCommandInfoList, [](const void* const*, void* const* out) {
            auto* list = new ZOT_ConfigObj("CommandListObj");
            for (const char* name : {"alpha", "beta", "gamma"}) {
                // The three items share one key, so the client has to go by the fields inside them
                // and cannot use the key as an id, as it could with the list ServeCommands gives.
                ZOT_ConfigObj* item = list->AddConfigObj("Command");
                item->AddField("Name", name);
                // Maps the first letter to the id: alpha 1, beta 2, gamma 3. The status answer
                // below goes by the same ids.
                item->AddField("Id", uint32_t(name[0] == 'a' ? 1 : name[0] == 'b' ? 2 : 3));
            }
            *static_cast<ZOT_ConfigObj**>(out[0]) = list;
            return 1;
        });
        s.server.On(ZOT_SEARCH_OP_GetCommandStatus, [](const void* const* in, void* const* out) {
            const uint32_t id = *static_cast<const uint32_t*>(in[0]);
            *static_cast<uint32_t*>(out[0]) = id == 1 ? 10 : id == 2 ? 11 : 12;
            *static_cast<uint32_t*>(out[1]) = id;
            return 1;
        });
        s.server.OnOk(ZOT_SEARCH_OP_DeleteCommand);
        RunResult run = s.Run({"-server_delete_all_commands"});
        // Passing over active commands is not a failure: the run succeeds with two of the three
        // commands left in place, and says so for each on standard error.
        EXPECT_EQ(0, run.exitCode) << run.out << run.err;
        // Deleting is scripted to succeed for any id, so it is the program's own check of the
        // status that has to keep 2 and 3 out of this list.
        EXPECT_EQ(Join({"DeleteCommand(1)"}), Join(s.server.CallsOf(ZOT_SEARCH_OP_DeleteCommand)));
        EXPECT_NE(std::string::npos,
                  run.err.find("beta                         - cannot delete active command.\n"))
            << run.err;
    }
}

TEST(ZOT_SearchToolServerTest, AddUserGrantsReadingReportsUnlessAsked) {
    struct Case {
        std::vector<std::string> extra;
        std::string call;
    };
    // The last argument is the set of permission bits. Without -permissions it is 1, the bit of
    // view_reports. With run_commands, 1024, it becomes 1 + 1024 = 1025; "all" sets all 32 bits,
    // 4294967295; and a plain number such as 1028 is passed on as it is.
    const Case cases[] = {
        {{}, "AddUser(new,pw of new,1)"},
        {{"-permissions", "view_reports,run_commands"}, "AddUser(new,pw of new,1025)"},
        {{"-permissions", "all"}, "AddUser(new,pw of new,4294967295)"},
        {{"-permissions", "1028"}, "AddUser(new,pw of new,1028)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ServerHome s;
        // The question is answered, and the answer is that no such user exists, so the add may go
        // on.
        s.server.OnNumbers(ZOT_SEARCH_OP_IsUserExists, {0});
        s.server.OnNumbers(ZOT_SEARCH_OP_AddUser, {5});
        std::vector<std::string> args = {"-server_add_user", "-user_name", "new"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // The new user's password comes through its own variable, apart from the login's. Its
        // spaces must survive: the recorded call has to show "pw of new" whole.
        RunResult run = s.Run(args, {"TROVIX_USER_PASSWORD=pw of new"});
        EXPECT_EQ(0, run.exitCode) << run.out;
        EXPECT_EQ(kConnected + "User 'new' added.\n", AfterBanner(run.out));
        EXPECT_EQ(Join({"IsUserExists(new)", c.call}), Join(s.server.Calls()));
    }
    // No password from anywhere: refused before connecting.
    ServerHome s;
    // No variable this time, so the word has no password for the new user. The login options are
    // complete, which leaves the user's password as the only thing missing.
    RunResult none = s.Run({"-server_add_user", "-user_name", "new"});
    EXPECT_EQ(1, none.exitCode);
    EXPECT_EQ("", AfterBanner(none.out));
    EXPECT_EQ("Please, specify a user password.\n", none.err);
    EXPECT_EQ(0, s.server.Connections());
}

// A name the server refuses (too long for it) is refused with the server's reason alone, not as a
// connection that failed.
TEST(ZOT_SearchToolServerTest, AUserNameTheServerRefusesIsRefusedWithItsReason) {
    ServerHome s;
    // Returning 0 says the question itself was refused, unlike a successful answer of 0 for an
    // unknown user. The program must stop at it: the recorded calls end with this question, so no
    // add was tried.
    s.server.On(ZOT_SEARCH_OP_IsUserExists, [](const void* const*, void* const*) {
        ZOT_REPORT(5, "The user name is longer than 259 bytes.");
        return 0;
    });
    RunResult run = s.Run({"-server_add_user", "-user_name", "long"}, {"TROVIX_USER_PASSWORD=pw"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("The user name is longer than 259 bytes.\n", run.err);
    EXPECT_EQ(Join({"IsUserExists(long)"}), Join(s.server.Calls()));
}

// The look-up succeeds and answers 0. The program has to go by that answer: the single recorded
// call shows that no delete was sent on the chance that it might work.
TEST(ZOT_SearchToolServerTest, DeletingAUserThatIsNotThereSaysSoAndDeletesNothing) {
    ServerHome s;
    s.server.OnNumbers(ZOT_SEARCH_OP_IsUserExists, {0});
    RunResult run = s.Run({"-server_delete_user", "-user_name", "ghost"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("User 'ghost' does not exist.\n", run.err);
    EXPECT_EQ(Join({"IsUserExists(ghost)"}), Join(s.server.Calls()));
}

// Stopping the server's tasks is the first step of an import that others would notice, so
// everything that can refuse the file has to be checked before it. The recorded calls show how far
// each run went.
TEST(ZOT_SearchToolServerTest, ImportConfigChecksTypeAndProductBeforeStoppingAnything) {
    ServerHome s;
    s.server.On(ZOT_SEARCH_OP_GetProductConfig, [](const void* const*, void* const* out) {
        *static_cast<ZOT_ConfigObj**>(out[0]) = ProductConfigObject(129);
        return 1;
    });
    s.server.OnOk(ZOT_SEARCH_OP_StopAllTasks);
    // The secrets the import sends: a file carries none, so none may travel (the server keeps its own).
    std::string sentSecrets = "none sent";
    s.server.On(ZOT_SEARCH_OP_SetUserConfig, [&sentSecrets](const void* const* in, void* const*) {
        const ZOT_ConfigObj* object = *static_cast<ZOT_ConfigObj* const*>(in[0]);
        // Replaces the "none sent" from the start, which would remain if this operation were not
        // called at all and would then fail the comparison at the end.
        sentSecrets.clear();
        for (const char* name : {"ServerPassword", "ConnectPassword", "EmailPassword", "OdbcPassword"}) {
            // Kept if the object has no such field, so that a missing field and an empty one can
            // be told apart. The import is expected to send all four fields, each empty.
            std::string value = "(missing)";
            object->GetField(name, &value);
            sentSecrets += std::string(name) + "=" + value + ";";
        }
        // What the server says beside its success reaches the user.
        ZOT_ReplyNotes::Add(
            "These users have no password on this server and cannot log in until one is set: bob\n");
        return 1;
    });
    const std::string notes =
        "These users have no password on this server and cannot log in until one is set: bob\n";
    // A real user configuration of the server's product, saved as a configuration file.
    auto save = [&](const std::string& name, uint32_t fileType, uint32_t productType) {
        QEL_Config config(129);
        ZOT_SearchConfigUser user(&config, nullptr);
        ZOT_ConfigObj object("UserConfig");
        EXPECT_TRUE(user.Serialize(&object));
        // Serialize has already written the product's own type, so that field is removed before
        // the one under test is added.
        object.DeleteField("ProductType");
        object.AddField("ProductType", productType);
        const std::string path = s.home.Root() + "/" + name;
        uint32_t error = 0;
        EXPECT_TRUE(object.Save(path.c_str(), fileType, 9, &error)) << error;
        return path;
    };
    // The product configuration has the same container, file type and product type, but is no backup.
    auto saveProduct = [&](const std::string& name) {
        ZOT_ConfigObj object("ProductConfig");
        EXPECT_TRUE(QEL_Config(129).Serialize(&object));
        const std::string path = s.home.Root() + "/" + name;
        uint32_t error = 0;
        EXPECT_TRUE(object.Save(path.c_str(), 1011, 9, &error)) << error;
        return path;
    };
    const struct {
        std::string path;
        std::string reason;
    } refused[] = {
        {save("report-index.cfg", 1017, 129), "file type mismatch"},
        {save("tool.cfg", 1011, 128), "product type mismatch"},
        {saveProduct("trovsr.cfg"),
         "not a server configuration backup: it has no user list and no command list"},
    };
    // The matching pair, file type 1011 and product type 129, makes the one file that has to be
    // accepted.
    const std::string good = save("server.cfg", 1011, 129);
    std::vector<std::string> calls;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        RunResult run = s.Run({"-server_import_config", c.path});
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ(kConnected, AfterBanner(run.out));
        EXPECT_EQ("The specified configuration file is invalid (" + c.reason + ") - " + c.path + "\n",
                  run.err);
        // A refused file costs one question, for the server's product, and nothing after it. The
        // list grows by that call for each run, since the server keeps one record for the whole
        // test.
        calls.push_back("GetProductConfig()");
    }
    EXPECT_EQ(Join(calls), Join(s.server.Calls()));

    // A file whose user list names one user twice is refused before the server is asked, naming the user.
    const std::string twice = [&] {
        ZOT_ConfigObj object("UserConfig");
        uint32_t error = 0;
        EXPECT_TRUE(object.Load(good.c_str(), &error)) << error;
        ZOT_ConfigObj* users = nullptr;
        EXPECT_EQ(object.GetField("Users", &users), 1);
        // Two different ids with the same name: the ids alone would pass, so it is the name that
        // has to be noticed. The file is otherwise the good one, loaded and saved again.
        for (uint32_t id : {7u, 8u}) {
            // A missing user list gives a null pointer here, which fails the expectation below
            // instead of being dereferenced.
            ZOT_ConfigObj* user = users ? users->AddConfigObj(std::to_string(id).c_str()) : nullptr;
            EXPECT_TRUE(user && user->AddField("UserId", id) && user->AddField("UserName", "dupe") &&
                        user->AddField("Permissions", static_cast<uint32_t>(1)));
        }
        const std::string path = s.home.Root() + "/twice.cfg";
        EXPECT_TRUE(object.Save(path.c_str(), 1011, 9, &error)) << error;
        return path;
    }();
    RunResult named = s.Run({"-server_import_config", twice});
    EXPECT_EQ(1, named.exitCode);
    EXPECT_NE(named.err.find("Cannot deserialize server configuration: The user list names the user \"dupe\" "
                             "twice; a name is listed once.\n"),
              std::string::npos)
        << named.err;
    calls.push_back("GetProductConfig()");
    EXPECT_EQ(Join(calls), Join(s.server.Calls()));

    RunResult ok = s.Run({"-server_import_config", good});
    EXPECT_EQ(0, ok.exitCode) << ok.out << ok.err;
    EXPECT_EQ(kConnected + "Trovix configuration imported from - " + good + "\n" + notes,
              AfterBanner(ok.out));
    // The good file goes through the whole sequence: ask for the product, stop the tasks, and then
    // send the configuration with 4294967295, all bits set, as the choice of parts.
    calls.insert(calls.end(), {"GetProductConfig()", "StopAllTasks()", "SetUserConfig({},4294967295)"});
    EXPECT_EQ(Join(calls), Join(s.server.Calls()));
    // All four fields were sent and all are empty, so no secret travelled and none was reported as
    // missing.
    EXPECT_EQ("ServerPassword=;ConnectPassword=;EmailPassword=;OdbcPassword=;", sentSecrets);

    // A user without the bits of some parts: the server keeps its own of those, and trovix says which and
    // fails instead of saying "imported".
    s.server.m_permissions = ZOT_PERM_READ_REPORTS | ZOT_PERM_CONFIGURATION | ZOT_PERM_SERVER_SETUP;
    // The server still accepts the call, but this login has only three permissions. The run counts
    // as failed because a part of the file was not taken over, and so both the list of those parts
    // and the server's note move from standard output to standard error.
    RunResult partly = s.Run({"-server_import_config", good});
    EXPECT_EQ(1, partly.exitCode);
    EXPECT_EQ(kConnected, AfterBanner(partly.out));
    EXPECT_EQ("The server kept its own user list, server account and logon settings, commands: this user may "
              "not change them. The rest of the configuration was imported from - " +
                  good + "\n" + notes,
              partly.err);
}

TEST(ZOT_SearchToolServerTest, ExportConfigReplacesTheFileOwnerOnly) {
    ServerHome s;
    s.server.On(ZOT_SEARCH_OP_GetProductConfig, [](const void* const*, void* const* out) {
        *static_cast<ZOT_ConfigObj**>(out[0]) = ProductConfigObject(129);
        return 1;
    });
    s.server.On(ZOT_SEARCH_OP_GetUserConfig, [](const void* const*, void* const* out) {
        QEL_Config config(129);
        ZOT_SearchConfigUser user(&config, nullptr);
        // A value that a new configuration would not have. Finding it in the file afterwards shows
        // that what was exported came from the server.
        user.SetConnectUserName("exported-marker");
        auto* object = new ZOT_ConfigObj("Config");
        user.Serialize(object);
        *static_cast<ZOT_ConfigObj**>(out[0]) = object;
        return 1;
    });
    const std::string path = s.home.Root() + "/export.cfg";
    ASSERT_TRUE(WriteAll(path, "an older file, readable by all"));
    // The older file is readable by everyone, so the test sees whether the export keeps the old
    // mode or sets its own.
    chmod(path.c_str(), 0644);
    RunResult run = s.Run({"-server_export_config", path});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(kConnected + "Trovix configuration exported to - " + path + "\n", AfterBanner(run.out));
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask 0777 leaves the permission bits and drops those for the kind of file. 0600 means
    // that the wider mode of the older file was not carried over.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    ZOT_ConfigObj loaded("UserConfig");
    uint32_t error = 0;
    uint32_t fileType = 0;
    ASSERT_TRUE(loaded.Load(path.c_str(), &error, &fileType)) << error;
    // The same file type the import asks for, so an exported file can be imported again.
    EXPECT_EQ(1011u, fileType);
    QEL_Config config(129);
    ZOT_SearchConfigUser back(&config, nullptr);
    // Reads the file back with all parts chosen, the way an import would, and not just as a
    // container that loads.
    ASSERT_TRUE(back.Deserialize(&config, &loaded, 0xFFFFFFFF));
    EXPECT_STREQ("exported-marker", back.GetConnectUserName());
}

// The export lands in the file a link leads to (the link stays) and streams into a pipe; a folder
// in its place is refused with the reason.
TEST(ZOT_SearchToolServerTest, ExportConfigWritesALinksFileAndAPipe) {
    ServerHome s;
    s.server.On(ZOT_SEARCH_OP_GetProductConfig, [](const void* const*, void* const* out) {
        *static_cast<ZOT_ConfigObj**>(out[0]) = ProductConfigObject(129);
        return 1;
    });
    s.server.On(ZOT_SEARCH_OP_GetUserConfig, [](const void* const*, void* const* out) {
        QEL_Config config(129);
        ZOT_SearchConfigUser user(&config, nullptr);
        auto* object = new ZOT_ConfigObj("Config");
        user.Serialize(object);
        *static_cast<ZOT_ConfigObj**>(out[0]) = object;
        return 1;
    });
    const std::string linked = s.home.Root() + "/elsewhere.cfg";
    const std::string link = s.home.WorkDir() + "/export.cfg";
    // An older file stands at the link's end, so the export has to replace its content; the load
    // below would fail on the old text.
    ASSERT_TRUE(WriteAll(linked, "an older file"));
    ASSERT_EQ(symlink(linked.c_str(), link.c_str()), 0);
    RunResult run = s.Run({"-server_export_config", link});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    // is_symlink looks at the link itself. An export that put a new file in the link's place would
    // fail here, even though the content were right.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ZOT_ConfigObj loaded("UserConfig");
    uint32_t error = 0;
    uint32_t fileType = 0;
    EXPECT_TRUE(loaded.Load(linked.c_str(), &error, &fileType)) << error;

    const std::string fifo = s.home.WorkDir() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end must be open before the run, as opening a pipe for writing waits for a
    // reader. O_NONBLOCK is needed on this side for the same reason: without it this open would
    // wait for a writer that has not been started yet.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    run = s.Run({"-server_export_config", fifo});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    // Nobody reads while the program runs, so the whole export has to fit into the pipe's own
    // buffer, which holds 64 KiB on Linux by default; this one is as large.
    std::string received(1 << 16, '\0');
    const ssize_t n = read(reader, received.data(), received.size());
    close(reader);
    EXPECT_GT(n, 0);
    struct stat st {};
    // lstat does not follow links, so this shows that the pipe itself is still there and was not
    // replaced by a regular file.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const std::string folder = s.home.WorkDir() + "/folder";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    run = s.Run({"-server_export_config", folder});
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find("Cannot save server configuration file - " + folder + ": " + strerror(EISDIR)),
              std::string::npos)
        << run.err;
    // Checks that the failed export left nothing behind in the folder, such as a file written
    // there first and meant to be renamed.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// The three files cover the three outcomes: one that cannot be loaded here, one the server already
// has, and one it cannot store. The names begin with a, b and c to fix which comes first.
TEST(ZOT_SearchToolServerTest, ImportReportsTriesEveryFileAndFailsWhenOneFailed) {
    ServerHome s;
    const std::string dir = s.home.Root() + "/reports";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(WriteAll(dir + "/a-damaged.qvr", "not a report at all"));
    for (const char* name : {"/b-good.qvr", "/c-full.qvr"}) {
        ZOT_SearchReport report;
        report.SetLabel(name);
        uint32_t error = 0;
        ASSERT_TRUE(report.Save((dir + name).c_str(), nullptr, nullptr, &error)) << error;
    }
    // Not a report file by its ending. The counts "of 3" below show that it was neither tried nor
    // counted.
    ASSERT_TRUE(WriteAll(dir + "/notes.txt", "not listed"));
    // The server holds the first report as report 12: it says so itself, in answer to the add. The
    // second it cannot store, and says why.
    auto calls = std::make_shared<int>(0);
    s.server.On(ZOT_SEARCH_OP_AddReportObj, [calls](const void* const*, void* const* out) {
        // The damaged file fails before anything is sent, so the first call is for the second
        // file. The call succeeds, and its two numbers say that the report exists already and
        // under which id, 12.
        if ((*calls)++ == 0) {
            *static_cast<uint32_t*>(out[0]) = 100145;
            *static_cast<uint32_t*>(out[1]) = 12;
            return 1;
        }
        ZOT_REPORT(5, "Cannot store the report: No space left on device");
        return 0;
    });
    RunResult run = s.Run({"-server_import_reports", "-reports_dir", dir});
    // One failed file is enough for this, but it does not stop the ones after it. A report the
    // server already has is not a failure: two of the three are counted as such.
    EXPECT_EQ(1, run.exitCode);
    // Each progress line ends on standard output, naming its file; a file that failed is named on
    // standard error with the reason, once, and the count of those.
    EXPECT_EQ(kConnected +
                  "Importing Report 1 of 3 ... \nImporting Report 2 of 3 ... Already Exists (report 12) - " +
                  dir + "/b-good.qvr\nImporting Report 3 of 3 ... \n",
              AfterBanner(run.out));
    EXPECT_EQ("Cannot load report file - " + dir +
                  "/a-damaged.qvr: not a report file\nCannot import report file - " + dir +
                  "/c-full.qvr: Cannot store the report: No space left on device\n"
                  "2 of 3 reports could not be imported.\n",
              run.err);
    // No look-up of its own: that needs the right to view reports and races another import.
    EXPECT_EQ(0u, s.server.CallsOf(ZOT_SEARCH_OP_IsReportExists).size());
    // Two adds for three files, since the damaged one never became a report that could be sent.
    EXPECT_EQ(2u, s.server.CallsOf(ZOT_SEARCH_OP_AddReportObj).size());
}

TEST(ZOT_SearchToolServerTest, MapShareFailsWhenTheServerCannotMap) {
    ServerHome s;
    // The operation itself succeeds; its first number, 0, says that the share was not mapped, and
    // the second is the error. The program must look at the result and not be content that the
    // call went through.
    s.server.OnNumbers(ZOT_SEARCH_OP_ConnectNetworkDrive, {0, 2});
    RunResult refused = s.Run({"-server_map_network_share", "-share_name", "//files/docs"},
                              {"TROVIX_SHARE_PASSWORD=share secret"});
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_EQ(kConnected, AfterBanner(refused.out));
    EXPECT_EQ(0u, refused.err.find("\nCannot map the specified network share (")) << refused.err;
    // The empty places stand for the options that were not given. The share's password came
    // through its variable and arrives whole, with its space.
    EXPECT_EQ(Join({"ConnectNetworkDrive(,//files/docs,,share secret)"}), Join(s.server.Calls()));
    // Replaces the answer for the second run on the same server: mapped, no error.
    s.server.OnNumbers(ZOT_SEARCH_OP_ConnectNetworkDrive, {1, 0});
    RunResult mapped =
        s.Run({"-server_map_network_share", "-share_name", "\\\\files\\docs", "-drive_letter", "docs"});
    // The share is written with backslashes here, which is accepted like the slashes above and
    // said back just as it was given.
    EXPECT_EQ(0, mapped.exitCode);
    EXPECT_EQ(kConnected + "\\\\files\\docs - mapped as - docs\n", AfterBanner(mapped.out));
}

// Every handler's failure text reaches standard error alone: a script that reads standard output
// gets results and listings, never a failure it might take for one.
TEST(ZOT_SearchToolServerTest, FailureTextsGoToStandardErrorOnly) {
    // One server for all cases, because the calls are not compared. Operations without an answer
    // here fail, and several cases count on that, such as the debug log, the report index and the
    // start of a command.
    ServerHome s;
    const std::string root = s.home.Root();
    const std::string missing = root + "/missing";
    const std::string tree = root + "/tree";
    std::filesystem::create_directories(tree + "/sub");
    ASSERT_TRUE(WriteAll(tree + "/a.log", "one"));
    ASSERT_TRUE(WriteAll(tree + "/sub/b.log", "two"));
    // Exists but stays empty: the batch word must say that it found no command files, not that the
    // folder is missing.
    const std::string commands = root + "/commands";
    std::filesystem::create_directories(commands);
    const std::string damaged = root + "/reports";
    std::filesystem::create_directories(damaged);
    ASSERT_TRUE(WriteAll(damaged + "/a.qvr", "not a report"));
    s.server.On(ZOT_SEARCH_OP_GetProductConfig, [](const void* const*, void* const* out) {
        *static_cast<ZOT_ConfigObj**>(out[0]) = ProductConfigObject(129);
        return 1;
    });
    // The name is taken, which is what refuses the add of a user in the cases below.
    s.server.OnNumbers(ZOT_SEARCH_OP_IsUserExists, {1});
    auto scripted = std::make_shared<LiveCommands>();
    scripted->list = {{1, "alpha", 10}};
    ServeCommands(s.server, scripted);
    // Asked by name, a command of another id exists.
    s.server.OnNumbers(ZOT_SEARCH_OP_IsCommandExists, {1, 4});
    s.server.OnNumbers(ZOT_SEARCH_OP_IsReportExists, {kNoId});
    s.server.OnNumbers(ZOT_SEARCH_OP_ConnectNetworkDrive, {0, 2});
    struct Case {
        std::vector<std::string> args;
        std::string text;
        int exitCode;
    };
    // Every text here is the program's message for one way to fail. The exit code is 1 except for
    // starting all commands, where a command that cannot be started is reported and the run still
    // ends with 0. That line has 23 spaces behind the five letters of alpha, which makes the 28
    // columns of a name.
    const Case cases[] = {
        // Local searches and the self-test.
        {{"-search", "*.log", "-dir", missing}, "Cannot search the folder " + missing + ": ", 1},
        {{"-search", missing + ".xml", "-dir", tree},
         "Error loading XML Rules file - " + missing + ".xml: ",
         1},
        {{"-search", "*.log", "-dir", tree, "-perf", "FAST"},
         "The specified performance mode is invalid - FAST: use FULL, MEDIUM or LOW.\n",
         1},
        {{"-execute", "nope"}, "Invalid search command name - nope\n", 1},
        {{"-execute", "missing.xml"}, "The search command file does not exist - missing.xml\n", 1},
        {{"-execute", missing + "/c.xml"},
         "The search command file does not exist - " + missing + "/c.xml\n",
         1},
        {{"-execute", tree}, "The search command file is not a regular file - " + tree + "\n", 1},
        {{"--help"}, "Unknown option --help: options of this program start with one dash, as in -help.\n", 1},
        {{"-batch_execute", commands}, "No XML command files detected in the specified directory.\n", 1},
        {{"-test", missing}, missing + " - Test directory does not exist.\n", 1},
        // Saving, and the database that is not enabled.
        {{"-search", "*.none", "-dir", tree, "-save_text_report", root},
         "No files were found: no report is saved.\n",
         1},
        {{"-search", "*.log", "-dir", tree, "-save_to_database"}, "In order to enable database export", 1},
        {{"-check_sql_database"}, "and specify a valid ODBC data source, user name and password.\n", 1},
        // Commands on the server.
        {{"-server_debug_log"}, "Cannot get server debug log.\n", 1},
        {{"-server_add_command", "C", "-dir", tree, "-pattern", "*.log"}, "C - command already exists.\n", 1},
        {{"-server_start_all_commands"}, "alpha" + std::string(23, ' ') + " - cannot start command\n", 0},
        {{"-server_map_network_share", "-share_name", "//files/docs"},
         "Cannot map the specified network share (",
         1},
        // Users.
        {{"-server_add_user", "-user_name", "u", "-permissions", "fly"}, "Invalid permission - fly\n", 1},
        {{"-server_add_user", "-user_name", "u"}, "The specified user name is already in use.\n", 1},
        {{"-server_delete_all_users"}, "Cannot delete users.\n", 1},
        // Configuration.
        {{"-server_export_config", root + "/out.cfg"}, "Cannot get server configuration.\n", 1},
        {{"-server_import_config", missing + ".cfg"},
         "Cannot load configuration file - " + missing + ".cfg: No such file or directory\n",
         1},
        // Reports and report jobs.
        {{"-server_show_reports"}, "Cannot get report index.\n", 1},
        // A mode that names neither store is refused by name, before the server is asked.
        {{"-server_show_reports", "-mode", "sqlite"},
         "Invalid reports mode - SQLITE: use -mode SQL for the database store, or no -mode for the report "
         "files.\n",
         1},
        {{"-server_export_reports", "-reports_dir", root, "-mode", "native"},
         "Invalid reports mode - NATIVE",
         1},
        {{"-server_delete_all_reports"}, "Cannot get report index.\n", 1},
        {{"-server_import_reports", "-reports_dir", damaged},
         "Cannot load report file - " + damaged + "/a.qvr: not a report file\n",
         1},
        // Batch searches.
        {{"-server_batch_search", "-server", "h"}, "Please, specify a search command name.\n", 1},
        {{"-server_batch_search", "-command", "C", "-server", "h", "-save_html_reports", missing},
         "Please, specify an existing directory to save report files in.\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        // Local words run without the login options, which are meant for the server words. The
        // server words also get a user password, so adding a user gets past that check and on to
        // the failure under test.
        const bool server = c.args[0].rfind("-server_", 0) == 0;
        RunResult run = server ? s.Run(c.args, {"TROVIX_USER_PASSWORD=pw"}) : s.home.Run(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.text)) << run.err;
        // The text must be on the one stream and missing from the other: a message written to both
        // would pass the line above.
        EXPECT_EQ(std::string::npos, run.out.find(c.text)) << run.out;
    }
}

// The add's follow-ups go by the id the add gave: a command of another name under it by then is never
// changed, and a failed store takes back only the command of this name and id, or says it could not.
TEST(ZOT_SearchToolServerTest, AddCommandChangesAndTakesBackOnlyTheCommandItMade) {
    // The id the add gives to the new command. The follow-up calls must use it, and comparing it
    // with what the name leads to later tells whether the command is still the one that was made.
    constexpr uint32_t kAdded = 7;
    // The add has three steps after the new id: read the command back under it, store the folders
    // and rules, and, if that fails, look up the name and delete the command. Each row changes one
    // answer along this way and says which steps may still follow.
    const struct {
        const char* what;
        const char* storedName;            // the name of the command under the id when it is read back
        int storeOk, deleteOk;             // whether the store and the take-back succeed
        std::vector<uint32_t> existsAfter; // the name's state when the take-back looks
        bool stores, deletes;
        int exitCode;
        const char* said;
        // The last two fields have defaults, so a row that needs neither a reason from the server
        // nor another name can leave them out.
        const char* refusal = ""; // the server's reason when the store fails
        const char* name = "C";   // the name given to the add
    } cases[] = {
        {"stored", "C", 1, 1, {1, kAdded}, true, false, 0, "C - command added.\n"},
        // Said in the plain-text escape: a name that is not UTF-8 reaches no terminal raw.
        {"stored, a name that is not UTF-8", "M\xE9il", 1, 1, {1, kAdded}, true, false, 0,
         "M\\xe9il - command added.\n", "", "M\xE9il"},
        {"take-back fails, a name that is not UTF-8", "M\xE9il", 0, 0, {1, kAdded}, true, true, 1,
         "M\\xe9il - the command was stored without", "", "M\xE9il"},
        {"id of another", "Other", 1, 1, {1, kAdded}, false, false, 1, "replaced on the server"},
        {"refused, still ours", "C", 0, 1, {1, kAdded}, true, true, 1, "Cannot update command\n"},
        {"name of another now", "C", 0, 1, {1, 9}, true, false, 1, "Cannot update command\n"},
        {"take-back fails", "C", 0, 0, {1, kAdded}, true, true, 1, "C - the command was stored without"},
        {"saved by another client meanwhile",
         "C",
         0,
         1,
         {1, kAdded},
         true,
         false,
         1,
         "Cannot update command\n",
         "The command C was changed by another user since this editor opened it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerHome s;
        const std::string tree = s.home.Root() + "/tree";
        std::filesystem::create_directories(tree);
        s.server.On(ZOT_SEARCH_OP_GetProductConfig, [](const void* const*, void* const* out) {
            *static_cast<ZOT_ConfigObj**>(out[0]) = ProductConfigObject(129);
            return 1;
        });
        // Asked twice at most: the first answer says the name is free, so the add may begin, and
        // the second is what the take-back sees. With {1, 7} the name still leads to the new
        // command and it may be deleted; with {1, 9} it belongs to another one and nothing may be.
        s.server.OnSequence(ZOT_SEARCH_OP_IsCommandExists, {{0, kNoId}, c.existsAfter});
        s.server.OnNumbers(ZOT_SEARCH_OP_AddCommand, {kAdded});
        const std::string storedName = c.storedName;
        // The command as it is read back. When its name is not the one given to the add, as in the
        // row with "Other", the id has passed to someone else's command, and neither a store nor a
        // delete may follow.
        s.server.On(ZOT_SEARCH_OP_GetCommandObj, [storedName](const void* const*, void* const* out) {
            ZOT_SearchCommand command(nullptr);
            command.SetId(kAdded);
            command.SetName(storedName.c_str());
            command.SetRevision(1);
            auto* object = new ZOT_ConfigObj("CommandObj");
            command.Serialize(object);
            *static_cast<ZOT_ConfigObj**>(out[0]) = object;
            return 1;
        });
        const int storeOk = c.storeOk, deleteOk = c.deleteOk;
        const std::string refusal = c.refusal;
        s.server.On(ZOT_SEARCH_OP_SetCommandObj, [storeOk, refusal](const void* const*, void* const*) {
            // The reason is passed as an argument to "%s", so its text is not itself read as a
            // format.
            if (!refusal.empty()) ZOT_REPORT(5, "%s", refusal.c_str());
            // The flag from the row is returned directly as the outcome of the operation: 1
            // stored, 0 refused.
            return storeOk;
        });
        s.server.On(ZOT_SEARCH_OP_DeleteCommand,
                    [deleteOk](const void* const*, void* const*) { return deleteOk; });
        const RunResult r = s.Run({"-server_add_command", c.name, "-dir", tree, "-pattern", "*.log"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        // A success is said on standard output and a failure on standard error, so the exit code
        // chooses where to look.
        EXPECT_NE((c.exitCode ? r.err : r.out).find(c.said), std::string::npos) << r.out << r.err;
        // At most one store: a refused one is not tried again, and none is sent when the name read
        // back was not the expected one.
        EXPECT_EQ(s.server.CallsOf(ZOT_SEARCH_OP_SetCommandObj).size(), c.stores ? 1u : 0u);
        const std::vector<std::string> deletes = s.server.CallsOf(ZOT_SEARCH_OP_DeleteCommand);
        // Compares the call with its argument, so a delete of any id but 7 fails the row as well.
        EXPECT_EQ(deletes,
                  c.deletes ? std::vector<std::string>{"DeleteCommand(7)"} : std::vector<std::string>{});
    }
}

// A login that may add commands but not change them (or the reverse) is refused the add before anything
// is stored: no half-made command is left for a rerun to complete.
TEST(ZOT_SearchToolServerTest, AnAddWithoutTheRightToStoreItsFoldersStoresNothing) {
    // Takes away one of the two permissions at a time, since the add needs both: one to create the
    // command and the other to store its folders and rules.
    for (const uint32_t lacking : {ZOT_PERM_ADD_COMMANDS, ZOT_PERM_CHANGE_COMMANDS}) {
        SCOPED_TRACE(lacking);
        ServerHome s;
        const std::string tree = s.home.Root() + "/tree";
        std::filesystem::create_directories(tree);
        // All bits but the one under test, so no other missing right can be the cause of the
        // refusal.
        s.server.SetPermissions(~lacking);
        s.server.OnNumbers(ZOT_SEARCH_OP_IsCommandExists, {0, kNoId});
        // This answer would let the add succeed. That no such call is recorded shows the
        // permission was checked first.
        s.server.OnNumbers(ZOT_SEARCH_OP_AddCommand, {7});
        const RunResult r = s.Run({"-server_add_command", "C", "-dir", tree, "-pattern", "*.log"});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        // The permission's name is taken from the same function the product has for it, so the
        // test does not fix the wording.
        EXPECT_NE(r.err.find(std::string("Permission to '") + QEL_GetUserPermissionName(lacking) +
                             "' has been denied.\nC - the command was not added.\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(s.server.CallsOf(ZOT_SEARCH_OP_AddCommand).empty());
        EXPECT_TRUE(s.server.CallsOf(ZOT_SEARCH_OP_SetCommandObj).empty());
    }
}

// An add that could neither store its command's directories and rules nor take the command back is
// completed by the same add run again here. A command of that name that no add here left behind, or
// that someone saved since, is someone's command: the add says it exists and changes nothing.
TEST(ZOT_SearchToolServerTest, AnAddRunAgainCompletesOnlyTheCommandItLeftBehind) {
    // The id of the command that the first run leaves on the server, empty.
    constexpr uint32_t kLeft = 7;
    const struct {
        // Three things decide whether the second run may complete a command: an add from this home
        // left it, the name still leads to the same id, and its revision has not moved on. The
        // first row has all of them, and each of the others lacks one.
        const char* what;
        bool leftHere;       // whether an add here left the command behind first
        uint32_t existingId; // the id under the name when the add runs again
        uint32_t revision;   // that command's edit count then
        bool hasFolder;
        bool completes;
    } cases[] = {
        {"left here, untouched since", true, kLeft, 1, false, true},
        {"left here, saved by someone since", true, kLeft, 2, true, false},
        {"left here, the name now another command's", true, 9, 1, false, false},
        {"an empty command no add here left", false, kLeft, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A home of its own for each row. What an earlier add left behind is known only there, so
        // sharing a home would let one row affect the next.
        ServerHome s;
        const std::string tree = s.home.Root() + "/tree";
        std::filesystem::create_directories(tree);
        // Kept for all the runs, because it is the same add that has to be repeated.
        const std::vector<std::string> add = {"-server_add_command", "C", "-dir", tree, "-pattern", "*.log"};
        s.server.On(ZOT_SEARCH_OP_GetProductConfig, [](const void* const*, void* const* out) {
            *static_cast<ZOT_ConfigObj**>(out[0]) = ProductConfigObject(129);
            return 1;
        });
        // Shared with the answer below, so the test can change the command on the server between
        // two runs without installing the answer again.
        auto revision = std::make_shared<uint32_t>(1);
        auto folder = std::make_shared<bool>(false);
        s.server.On(ZOT_SEARCH_OP_GetCommandObj,
                    [revision, folder, tree](const void* const* in, void* const* out) {
                        ZOT_SearchCommand command(nullptr);
                        // Takes the id from the question, so the same answer serves the row in
                        // which the name leads to command 9.
                        command.SetId(*static_cast<const uint32_t*>(in[0]));
                        command.SetName("C");
                        command.SetRevision(*revision);
                        if (*folder) command.AddInput(QEL_INPUT_DIRECTORY, tree.c_str());
                        auto* object = new ZOT_ConfigObj("CommandObj");
                        command.Serialize(object);
                        *static_cast<ZOT_ConfigObj**>(out[0]) = object;
                        return 1;
                    });
        s.server.OnNumbers(ZOT_SEARCH_OP_AddCommand, {kLeft});
        if (c.leftHere) {
            // The store and its take-back both fail: the command stays on the server, empty.
            s.server.OnSequence(ZOT_SEARCH_OP_IsCommandExists, {{0, kNoId}, {1, kLeft}});
            // Refused without a reason. Together with the refused delete this is the one way to
            // leave a command behind that a later add may complete.
            s.server.On(ZOT_SEARCH_OP_SetCommandObj, [](const void* const*, void* const*) { return 0; });
            s.server.On(ZOT_SEARCH_OP_DeleteCommand, [](const void* const*, void* const*) { return 0; });
            const RunResult first = s.Run(add);
            ASSERT_EQ(first.exitCode, 1) << first.out << first.err;
            // The program has to tell the user what to do next; this text is also the sign that
            // the first run really ended in the state the row needs.
            EXPECT_NE(first.err.find("run again here completes it"), std::string::npos) << first.err;
        }
        *revision = c.revision;
        *folder = c.hasFolder;
        // Takes the place of the sequence from the first run: from here on the name exists, under
        // the id of the row.
        s.server.OnNumbers(ZOT_SEARCH_OP_IsCommandExists, {1, c.existingId});
        s.server.OnOk(ZOT_SEARCH_OP_SetCommandObj);
        // The calls so far, which are 1 and 1 after a first run and 0 and 0 without one. The
        // checks below count from here, so they hold for both kinds of row.
        const size_t adds = s.server.CallsOf(ZOT_SEARCH_OP_AddCommand).size();
        const size_t stores = s.server.CallsOf(ZOT_SEARCH_OP_SetCommandObj).size();
        const RunResult again = s.Run(add);
        EXPECT_EQ(again.exitCode, c.completes ? 0 : 1) << again.out << again.err;
        if (c.completes)
            EXPECT_NE(again.out.find("C - command added.\n"), std::string::npos) << again.out << again.err;
        else
            EXPECT_NE(again.err.find("C - command already exists.\n"), std::string::npos) << again.err;
        EXPECT_EQ(s.server.CallsOf(ZOT_SEARCH_OP_SetCommandObj).size(), stores + (c.completes ? 1 : 0));
        // Completing stores into the command that is already there. A further add would make a
        // second command or fail on the name.
        EXPECT_EQ(s.server.CallsOf(ZOT_SEARCH_OP_AddCommand).size(), adds);
        // Completed or found to be someone's: either way it is no longer this client's to complete.
        *revision = 2;
        *folder = true;
        // Runs once more against the state a completed command has, revision 2 and a folder. It
        // must be refused in every row, also where the second run succeeded, so completing a
        // command can happen only once.
        const RunResult third = s.Run(add);
        EXPECT_EQ(third.exitCode, 1) << third.out << third.err;
        EXPECT_EQ(s.server.CallsOf(ZOT_SEARCH_OP_SetCommandObj).size(), stores + (c.completes ? 1 : 0));
    }
}

// Commands deleted while the listing is written are passed by without an error; a status the server
// refuses for a command it still lists is an error as before.
TEST(ZOT_SearchToolServerTest, ShowCommandsPassesByCommandsDeletedMeanwhile) {
    const struct {
        const char* what;
        bool deleteLater; // the two later commands are deleted once the first is given
        // Ids in this set stay in the list while their status is refused. That is the difference
        // the two rows are about: not there any more, or there and refused.
        std::set<uint32_t> refused;
        int exitCode;
    } cases[] = {
        {"two of three deleted meanwhile", true, {}, 0},
        {"still three, one refused", false, {5}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerHome s;
        auto live = std::make_shared<LiveCommands>();
        live->list = {{4, "alpha", 10}, {5, "beta", 10}, {6, "gamma", 10}};
        live->refused = c.refused;
        // Keeps only the first command. It runs right after that command's answer, so the program
        // still holds the other two from the list it read and finds them gone when it asks.
        if (c.deleteLater) live->change = [](std::vector<LiveCommands::Command>& list) { list.resize(1); };
        ServeCommands(s.server, live);
        const RunResult r = s.Run({"-server_show_commands"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        // Asked of both rows: a failure at a later command does not take away what could be listed
        // before it.
        EXPECT_NE(r.out.find("alpha"), std::string::npos) << r.out;
    }
}

// Other clients change the list while it is written: every command there throughout is given, each once,
// also when a delete before it and an add after it leave the count as it was.
TEST(ZOT_SearchToolServerTest, ShowCommandsLeavesOutNoCommandThereThroughout) {
    using Change = std::function<void(std::vector<LiveCommands::Command>&)>;
    // After alpha is given and erased, beta moves to index 0 and gamma to 1. A walk that goes on
    // with index 1 gives gamma and misses beta. In the second row the added command brings the
    // count back to 3, so comparing counts before and after would not notice the change.
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"an earlier one deleted", [](auto& list) { list.erase(list.begin()); }},
        {"an earlier one deleted and another added",
         [](auto& list) {
             list.erase(list.begin());
             list.push_back({7, "delta", 10});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerHome s;
        auto live = std::make_shared<LiveCommands>();
        live->list = {{4, "alpha", 10}, {5, "beta", 10}, {6, "gamma", 10}};
        live->change = c.change;
        ServeCommands(s.server, live);
        const RunResult r = s.Run({"-server_show_commands"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        // Only these two are there from start to end. Whether alpha and delta are shown depends on
        // the moment the list is read, so nothing is asked of them.
        for (const char* name : {"beta", "gamma"}) {
            // The spaces on both sides make this match the name in its column and not a part of a
            // longer word.
            const size_t at = r.out.find(std::string(" ") + name + " ");
            EXPECT_NE(at, std::string::npos) << name << "\n" << r.out;
            // Looks for the name again behind the first match, to catch a command that was given
            // twice. If there was no first match, at + 1 wraps around to 0 and the search simply
            // finds nothing again.
            EXPECT_EQ(r.out.find(std::string(" ") + name + " ", at + 1), std::string::npos) << name << "\n"
                                                                                            << r.out;
        }
    }
}
