// The program as a user runs it: command table order, exit codes, first output lines, the usage
// text, the product configuration check and a damaged user configuration.
#include "trovix/ZOT_SearchTool.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "trovix/TrovixRun.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using trovix_test::AfterBanner;
using trovix_test::ReadAll;
using trovix_test::RunResult;
using trovix_test::TrovixHome;

namespace {

const std::string kUsage = ReadAll(std::string(TROV_TEST_DATA_DIR) + "/usage.txt");

} // namespace

// The date is the program's own (the object both the program and this test link), never this test's
// compile date: a build that crosses midnight compiles the two on different days.
TEST(ZOT_SearchToolTest, BannerNamesTheVersionAndTheBuildDate) {
    const std::string date = ZOT_SearchTool::kBuildDate;
    EXPECT_TRUE(std::regex_match(date, std::regex("[A-Z][a-z]{2} [ 123]\\d \\d{4}"))) << date;
    TrovixHome home;
    RunResult run = home.Run({"-v"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(0u, run.out.find("\nTrovix Version 18.4.12 (" + date + ")\n\n")) << run.out;
    EXPECT_EQ("", AfterBanner(run.out));
}

TEST(ZOT_SearchToolTest, UsageTextIsExact) {
    ASSERT_FALSE(kUsage.empty());
    TrovixHome home;
    RunResult run = home.Run({"-help"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(kUsage, AfterBanner(run.out));
    // Each form of a command is listed once.
    std::set<std::string> forms;
    std::istringstream lines(kUsage);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("trovix -", 0) == 0)
            EXPECT_TRUE(forms.insert(line).second) << "listed twice: " << line;
}

// Every word of trovix that the README documents is in the usage text, and -compress says what it writes.
TEST(ZOT_SearchToolTest, UsageTextListsEveryWordTheReadmeDocuments) {
    const std::string readme = ReadAll(std::string(TROV_SOURCE_DIR) + "/README.md");
    ASSERT_FALSE(readme.empty());
    std::vector<std::string> words;
    for (const tagZOT_SEARCH_TOOL_CMD& entry : ZOT_SearchTool::GetCommandTable())
        if (entry.handler) words.push_back(entry.command);
    for (const tagZOT_CMD_WORD& word : ZOT_SearchTool::GetWords())
        words.push_back(word.word);
    size_t documented = 0;
    for (const std::string& word : words) {
        // "-word" standing alone in the README: not the start of a longer word.
        bool inReadme = false;
        for (size_t at = readme.find("-" + word); at != std::string::npos && !inReadme;
             at = readme.find("-" + word, at + 1)) {
            const char before = at > 0 ? readme[at - 1] : ' ';
            const char after = at + word.size() + 1 < readme.size() ? readme[at + word.size() + 1] : ' ';
            inReadme = !isalnum(static_cast<unsigned char>(before)) && before != '_' && before != '-' &&
                       !isalnum(static_cast<unsigned char>(after)) && after != '_';
        }
        if (!inReadme) continue;
        ++documented;
        const std::regex inUsage("(^|[^a-z_])-" + word + "([^a-z_0-9]|$)");
        EXPECT_TRUE(std::regex_search(kUsage, inUsage)) << "-" << word << " is in the README, not in -help";
    }
    EXPECT_GT(documented, 0u);
    EXPECT_NE(std::string::npos, kUsage.find("-compress\n\n\tWrites each saved report as a .zip file"));
}

TEST(ZOT_SearchToolTest, CommandLinesRunTheFirstWordOfTheTable) {
    TrovixHome home;
    const std::string missing = home.Root() + "/no-such-dir";
    struct Case {
        std::vector<std::string> args;
        std::string err; // the whole of standard error
        std::string out; // standard output after the banner (a prefix when prefixOnly)
        int exitCode;
        bool prefixOnly;
    };
    const Case cases[] = {
        // The table decides, not the order on the line: "search" comes before "help".
        {{"-help", "-search", "x"}, "No input directories specified.\n", "", 1, false},
        {{"-search"}, "Invalid file search command.\n", "", 1, false},
        {{"-search", "-name", "x"}, "No input directories specified.\n", "", 1, false},
        {{"-test"}, "Test directory is missing.\n", "", 1, false},
        {{"-test", missing + ";" + home.Root()},
         missing + " - Test directory does not exist.\n",
         "",
         1,
         false},
        {{"-check_updates"}, "", "Trovix is updated through the system's packages", 0, true},
        {{"-check_sql_database"},
         "In order to enable database export, open the 'Options' dialog\nand specify a valid ODBC data "
         "source, user name and password.\n",
         "",
         1,
         false},
        {{"-execute"}, "Search command name is missing.\n", "", 1, false},
        {{"-execute", "-server", "host1"}, "Profile name is missing.\n", "", 1, false},
        {{"-execute", "nosuch"}, "Invalid search command name - nosuch\n", "", 1, false},
        {{"-batch_execute"},
         "Please, specify a directory with one or more XML file search commands.\n",
         "",
         1,
         false},
        {{"-batch_execute", missing},
         "The specified directory does not exist. " + missing + ": No such file or directory\n",
         "",
         1,
         false},
        {{"-search", "*.txt", "-server", ""},
         "Please, specify the server host name or an IP address.\n",
         "",
         1,
         false},
        // Nothing listens on port 1 of the loopback: no share, at once.
        {{"-search", "*.txt", "-server", "127.0.0.1:1"},
         "No Accessible Network Shares Detected\n\n",
         "Detecting Available Network Shares ...\n\n",
         1,
         false},
        // The server self-test checks its folders before it connects.
        {{"-server_test", "x;" + missing}, "x - Test directory does not exist.\n", "", 1, false},
        {{"-search", "*.txt", "-dir", home.Root(), "-perf", "TURBO"},
         "The specified performance mode is invalid - TURBO: use FULL, MEDIUM or LOW.\n",
         "",
         1,
         false},
        {{"-search", "*.txt", "-dir", home.Root(), "-scan_mode"},
         "The specified dir scan mode is invalid.\n",
         "",
         1,
         false},
    };
    // "show_commands" comes before "v": the line prints what -show_commands alone prints.
    RunResult both = home.Run({"-v", "-show_commands"});
    EXPECT_EQ(0, both.exitCode);
    EXPECT_EQ(AfterBanner(home.Run({"-show_commands"}).out), AfterBanner(both.out));
    EXPECT_NE("", AfterBanner(both.out));
    // "v" comes before every server word, whatever -help lists first: no server is asked.
    RunResult banner = home.Run({"-server_status", "-v"});
    EXPECT_EQ(0, banner.exitCode) << banner.err;
    EXPECT_EQ("", AfterBanner(banner.out));
    EXPECT_EQ("", banner.err);
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        RunResult run = home.Run(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
        EXPECT_EQ(c.err, run.err);
        if (c.prefixOnly)
            EXPECT_EQ(0u, AfterBanner(run.out).find(c.out)) << run.out;
        else
            EXPECT_EQ(c.out, AfterBanner(run.out));
    }
}

// A line that runs nothing says why on standard error in a line or two, naming the word that is wrong
// and the command it probably meant, instead of printing the whole usage.
TEST(ZOT_SearchToolTest, LinesThatRunNothingNameTheWordThatIsWrong) {
    TrovixHome home;
    const std::string dir = home.Root();
    const std::string help = "trovix -help lists the commands and their options.\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-serch", "'*.log'", "-dir", dir}, "Unknown command -serch. Did you mean -search?\n" + help},
        {{"-h"}, "Unknown command -h. Did you mean -help?\n" + help},
        {{"-serv"}, "Unknown command -serv. Did you mean -server_about?\n" + help},
        {{"-server_stauts"}, "Unknown command -server_stauts. Did you mean -server_status?\n" + help},
        {{"-nosuchword"}, "Unknown command -nosuchword.\n" + help},
        {{"-dir", dir},
         "Invalid Command Line: -dir is an option, and no command word (like -search) is given.\n" + help},
        {{"stray", "-v"},
         "'stray' stands before the first option: a command line starts with a word like -search.\n" + help},
        {{"-dir", "a", "-dir", "b", "-v"}, "The option -dir is given twice.\n" + help},
        {{"-search", "*.txt", "-dir", dir, "-max_results", "lots"},
         "The value of -max_results must be a number from 1 to 4294967294 - lots\n"},
        // Names the shell made of a wildcard are refused before anything runs.
        {{"-search", "a.log", "b.log", "c.log", "-dir", dir},
         "Values that belong to no option - b.log c.log\n-search takes one value (a.log). A wildcard the "
         "shell "
         "expanded gives many names: quote it, as in -search '*.log'.\n"},
        {{"-search", "-name", "a.log", "b.log", "-dir", dir},
         "Values that belong to no option - b.log\n-name takes one value (a.log). A wildcard the shell "
         "expanded "
         "gives many names: quote it, as in -name '*.log'.\n"},
        {{"-search", "*.log", "-dir", dir, "-save_text_report", "a.txt", "b.txt"},
         "Values that belong to no option - b.txt\n-save_text_report takes one value (a.txt). A wildcard the "
         "shell expanded gives many names: quote it, as in -save_text_report '*.log'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        RunResult run = home.Run(c.args);
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ("", AfterBanner(run.out));
        EXPECT_EQ(c.err, run.err);
    }
    // Several folders after -dir, and a name with blanks, are values of their words.
    RunResult run = home.Run({"-search", "*.nothing", "-dir", dir, dir + "/", "-title", "Two", "words"});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
}

// A save word's folder is checked before the search starts: nothing is searched for a report that
// could not be saved.
TEST(ZOT_SearchToolTest, SaveFoldersAreCheckedBeforeTheSearch) {
    TrovixHome home;
    const std::string missing = home.Root() + "/missing";
    const struct {
        std::string value;
        std::string output;
    } cases[] = {
        {missing + "/", "Cannot save report file - " + missing + "/: No such file or directory\n"},
        {missing + "/r.html", "Cannot save report file - " + missing + "/r.html: the folder " + missing +
                                  ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        RunResult run = home.Run({"-search", "*", "-dir", home.Root(), "-save_html_report", c.value});
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ("", AfterBanner(run.out));
        EXPECT_EQ(c.output, run.err);
    }
}

TEST(ZOT_SearchToolTest, ProductIdsOfTheProgram) {
    const struct {
        uint32_t productId;
        int exitCode;
    } cases[] = {{128, 0}, {129, 0}, {142, 0}, {130, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productId);
        TrovixHome home(c.productId);
        RunResult run = home.Run({"-v"});
        EXPECT_EQ(c.exitCode, run.exitCode);
        EXPECT_EQ(c.exitCode != 0,
                  run.err.find("Product configuration file is invalid.") != std::string::npos)
            << run.err;
    }
}

TEST(ZOT_SearchToolTest, ProductConfigurationLookupOrder) {
    TrovixHome home(130); // $TROVIX_CONFIG_DIR holds a configuration the program refuses
    const std::string override = home.Root() + "/override";
    std::filesystem::create_directories(override);
    // -config_dir comes first.
    {
        QEL_Config config(128);
        uint32_t error = 0;
        const std::string path = override + "/trovsr.cfg";
        ASSERT_TRUE(config.Init(path.c_str(), &error) && config.SaveConfig(&error));
    }
    EXPECT_EQ(0, home.Run({"-v", "-config_dir", override}).exitCode);
    EXPECT_EQ(1, home.Run({"-v"}).exitCode);
    // A folder without the file is passed over: the build ships a default beside the program.
    std::filesystem::remove(home.ConfigDir() + "/trovsr.cfg");
    RunResult run = home.Run({"-v"});
    EXPECT_EQ(0, run.exitCode) << run.err;
}

TEST(ZOT_SearchToolTest, UserConfigurationIsPrivateAndADamagedOneIsReplaced) {
    TrovixHome home;
    RunResult run = home.Run({"-show_commands"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("corrupted"))
        << "a first run is not a damaged file: " << run.err;
    struct stat folder {};
    struct stat file {};
    ASSERT_EQ(0, stat((home.XdgDir() + "/trovix").c_str(), &folder));
    ASSERT_EQ(0, stat(home.UserConfigFile().c_str(), &file));
    EXPECT_EQ(0700u, folder.st_mode & 0777);
    EXPECT_EQ(0600u, file.st_mode & 0777);

    trovix_test::WriteAll(home.UserConfigFile(), "not a configuration file");
    run = home.Run({"-show_commands"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("User configuration file is corrupted.")) << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("Resetting the current user profile to the default configuration."));
    // One message of two lines that says where the damaged file went.
    EXPECT_NE(std::string::npos, run.err.find("User configuration file is corrupted. It was kept as " +
                                              home.UserConfigFile() + ".bad-"))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find(".\nResetting the current user profile")) << run.err;
    // The command ran on the defaults: it prints what it prints on a new configuration.
    TrovixHome fresh;
    EXPECT_EQ(AfterBanner(fresh.Run({"-show_commands"}).out), AfterBanner(run.out));
    // The defaults were saved: the next run loads them without a word.
    run = home.Run({"-show_commands"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(std::string::npos, run.err.find("corrupted")) << run.err;
}

TEST(ZOT_SearchToolTest, ShowCommandsListsTheUserCommands) {
    ZOT_SearchTool tool;
    ZOT_SearchCommandList* list = tool.GetUserConfig()->GetCommandList();
    list->ClearAll();
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, tool.DoShowCommands());
    EXPECT_EQ("No commands defined in the user configuration.\n", testing::internal::GetCapturedStdout());
    uint32_t id = 0;
    ZOT_SearchRuleFactory factory(tool.GetUserConfig(), 1);
    for (const char* name : {"Logs", "Without rules", "Photos of 2026"}) {
        ZOT_SearchCommand command(tool.GetUserConfig());
        command.SetName(name);
        ZOT_SearchRule* rule = nullptr;
        if (strcmp(name, "Without rules") != 0) {
            ASSERT_TRUE(
                command.GetSearchRules()->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
        }
        ASSERT_TRUE(list->AddCommand(&command, &id));
    }
    // A command without rules cannot run, so it is not offered.
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, tool.DoShowCommands());
    EXPECT_EQ("0    - Logs\n2    - Photos of 2026\n", testing::internal::GetCapturedStdout());
}

TEST(ZOT_SearchToolTest, TheDefaultProfileIsNotOffered) {
    TrovixHome home;
    RunResult run = home.Run({"-show_commands"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("No commands defined in the user configuration.\n", AfterBanner(run.out));
    run = home.Run({"-execute", "Default Profile"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("", AfterBanner(run.out));
    EXPECT_EQ("The search command \"Default Profile\" has no rules: there is nothing to search for.\n",
              run.err);
}
