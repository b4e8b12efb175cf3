// Local searches of the program on a small generated tree: the rule words, commands from XML files,
// batches, sorting, and the search options with their limits.
#include "trovix/TrovixRun.h"

#include "libqel/admin/QEL_Product.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "trovix/ZOT_SearchTool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using trovix_test::AfterBanner;
using trovix_test::ResultLines;
using trovix_test::RunResult;
using trovix_test::TrovixHome;
using trovix_test::WriteAll;

namespace {

// A/one.txt (3 B), A/Two.TXT (10 B), A/sub/three.txt (1 B), A/notes.md, B/four.txt (6 B),
// B/data.bin ("hello\n").
class SearchTree {
public:
    // Lays out the tree on disk. Creating A/sub makes A as well, so only B needs its own call.
    // Names, sizes and contents are fixed inputs: the sort test relies on the four text files
    // having different lengths, and the digest cases rely on the exact bytes of data.bin, newline
    // included. A file added here changes the expected lists of the tests that search the folder.
    explicit SearchTree(const std::string& root) : m_root(root) {
        std::filesystem::create_directories(A() + "/sub");
        std::filesystem::create_directories(B());
        WriteAll(A() + "/one.txt", "one");
        WriteAll(A() + "/Two.TXT", "0123456789");
        WriteAll(A() + "/sub/three.txt", "3");
        WriteAll(A() + "/notes.md", "# notes");
        WriteAll(B() + "/four.txt", "four!!");
        WriteAll(B() + "/data.bin", "hello\n");
    }
    // Gives the folder without a trailing slash, so that appending "/one.txt" yields exactly the
    // path the program prints.
    std::string A() const { return m_root + "/A"; }
    std::string B() const { return m_root + "/B"; }

private:
    std::string m_root;
};

// Takes the list by value, so the caller's own list keeps its order. The comparison is by byte,
// which puts "Two.TXT" before "one.txt" because capitals come first.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Pastes its three arguments into the XML unescaped. The rule must be a finished element, and the
// name and folder must hold no character that XML or the single-quoted attribute reserves, such as
// an apostrophe in the name.
std::string CommandXml(const std::string& name, const std::string& dir, const std::string& rule) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<search name='" + name +
           "'>\n  <directories>\n    <directory>" + dir + "</directory>\n  </directories>\n  <rules>\n    " +
           rule + "\n  </rules>\n</search>\n";
}

} // namespace

// Runs each rule form over both folders and compares the complete result list, so a file too many
// fails a case just as a missing one does.
TEST(ZOT_SearchToolSearchTest, RuleWordsFindWhatTheySay) {
    TrovixHome home;
    SearchTree tree(home.Root() + "/tree");
    const std::string a = tree.A();
    const std::string b = tree.B();
    struct Case {
        std::vector<std::string> rule;
        std::vector<std::string> found;
    };
    // Two.TXT in the first row and the pattern "wO" in the second show that wildcard and plain
    // name rules ignore letter case. The expression needs an "e" before ".txt", which leaves out
    // four.txt. The digest rows must each pick out data.bin alone, and the SHA-256 value is in
    // capitals to show that hex digits match in either case.
    const Case cases[] = {
        {{"-search", "*.txt"}, {a + "/Two.TXT", a + "/one.txt", a + "/sub/three.txt", b + "/four.txt"}},
        {{"-search", "-name", "wO"}, {a + "/Two.TXT"}},
        {{"-search", "-regex", "e\\.txt$"}, {a + "/one.txt", a + "/sub/three.txt"}},
        {{"-search", "-md5", "b1946ac92492d2347c6235b4d2611184"}, {b + "/data.bin"}},
        {{"-search", "-sha1", "f572d396fae9206628714fb2ce00f72e94f2258f"}, {b + "/data.bin"}},
        {{"-search", "-sha256", "5891B5B522D5DF086D0FF0B110FBD9D21BB4FC7163AF34D08286A2E846F6BE03"},
         {b + "/data.bin"}},
    };
    for (const Case& c : cases) {
        // Word 1 is the pattern in the first row and the rule option in the others, so a row needs
        // at least two words.
        SCOPED_TRACE(c.rule[1]);
        std::vector<std::string> args = c.rule;
        // One -dir takes several folders. It goes last, after the words of the rule, so that both
        // folders are read as its values.
        args.insert(args.end(), {"-dir", a, b});
        RunResult run = home.Run(args);
        EXPECT_EQ(0, run.exitCode) << run.out << run.err;
        // Both sides are sorted because this test makes no demand on the order in which files are
        // found.
        EXPECT_EQ(Sorted(c.found), Sorted(ResultLines(run.out))) << run.out;
    }
}

// Covers the two accepted places of the rules element and then two ways a rules file fails. The
// same path is rewritten each time, so only the content differs between runs.
TEST(ZOT_SearchToolSearchTest, RulesFromAnXmlFile) {
    TrovixHome home;
    SearchTree tree(home.Root() + "/tree");
    const std::string rules = home.Root() + "/rules.xml";
    // The rules element is found in any letter case, as the root or a child of the root.
    const char* const files[] = {
        "<RULES><name op='WILDCARD'>*.md</name></RULES>",
        "<search><Rules><name op='WILDCARD'>*.md</name></Rules></search>",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        WriteAll(rules, text);
        RunResult run = home.Run({"-search", rules, "-dir", tree.A()});
        EXPECT_EQ(0, run.exitCode) << run.out;
        EXPECT_EQ(std::vector<std::string>{tree.A() + "/notes.md"}, ResultLines(run.out));
    }
    // Well-formed, but the name rule hangs directly below the root without a rules element around
    // it. That is reported as missing rules, not as an XML error.
    WriteAll(rules, "<search><name op='WILDCARD'>*.md</name></search>");
    RunResult run = home.Run({"-search", rules, "-dir", tree.A()});
    EXPECT_EQ(1, run.exitCode);
    // Compares the whole of standard error, so any further line there would fail the test too.
    EXPECT_EQ("Error loading XML Rules file - " + rules + "\nSearch rules are missing.\n", run.err);
    // The closing tag of the root is left out, which makes this a parse failure. Its message
    // carries the reason on the same line as the path.
    WriteAll(rules, "<rules><name op='WILDCARD'>*.md</name>");
    run = home.Run({"-search", rules, "-dir", tree.A()});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("Error loading XML Rules file - " + rules + ": not well-formed XML\n", run.err);
}

// Each logic word of a rules file means its own rule list, none is read as another, and an unknown one
// is refused. Over folder A, "*.txt" (one, Two, three) and a name holding "o" (one, Two, notes):
TEST(ZOT_SearchToolSearchTest, RulesFileLogicWords) {
    TrovixHome home;
    SearchTree tree(home.Root() + "/tree");
    const std::string a = tree.A();
    const std::string rules = home.Root() + "/rules.xml";
    // In this folder one.txt and Two.TXT satisfy both rules, three.txt only the wildcard and
    // notes.md only the "o". So AND keeps the first two, while XOR keeps the other two.
    const struct {
        const char* logic;
        std::vector<std::string> found;
    } cases[] = {
        {"OR", {a + "/Two.TXT", a + "/notes.md", a + "/one.txt", a + "/sub/three.txt"}},
        {"AND", {a + "/Two.TXT", a + "/one.txt"}},
        {"XOR", {a + "/notes.md", a + "/sub/three.txt"}}, // exactly one rule
        {"NOR", {}},                                      // no rule: every file matches one here
        {"NOT", {a + "/notes.md", a + "/sub/three.txt"}}, // not every rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logic);
        WriteAll(rules, std::string("<rules logic='") + c.logic +
                            "'><name op='WILDCARD'>*.txt</name><name op='CS'>o</name></rules>");
        RunResult run = home.Run({"-search", rules, "-dir", a});
        // The NOR row expects an empty list together with exit code 0: a search that finds nothing
        // is still a successful run.
        EXPECT_EQ(0, run.exitCode) << run.out << run.err;
        EXPECT_EQ(Sorted(c.found), Sorted(ResultLines(run.out))) << run.out;
    }
    // A single valid rule stands below the unknown word, so the logic attribute is the only thing
    // left to refuse.
    WriteAll(rules, "<rules logic='EITHER'><name op='WILDCARD'>*.txt</name></rules>");
    RunResult run = home.Run({"-search", rules, "-dir", a});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, (run.out + run.err).find("unknown rule logic 'EITHER'"))
        << run.out << run.err;
}

// Runs one command file as it stands, then with another folder on the command line, then with
// contents that must be refused.
TEST(ZOT_SearchToolSearchTest, ExecuteACommandFileWithDirOverridingItsInputs) {
    TrovixHome home;
    SearchTree tree(home.Root() + "/tree");
    const std::string file = home.Root() + "/command.xml";
    WriteAll(file, CommandXml("Text files", tree.A(), "<name op='WILDCARD'>*.txt</name>"));
    RunResult run = home.Run({"-execute", file});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    // Two.TXT, one.txt and sub/three.txt: the search goes into subfolders and the wildcard ignores
    // case.
    EXPECT_EQ(3u, ResultLines(run.out).size()) << run.out;
    // The folder on the command line replaces the one in the file and is not added to it. If both
    // were searched, the three files of A would be listed beside four.txt.
    run = home.Run({"-execute", file, "-dir", tree.B()});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{tree.B() + "/four.txt"}, ResultLines(run.out));
    // A refused file names the line, the element and what is wrong with it, once.
    const struct {
        std::string xml;
        std::string reason;
    } refused[] = {
        {"<search name='x'><colour/></search>", "line 1: <colour>: unknown element"},
        {"<search name='x'>\n<rules logic='EITHER'><name op='WILDCARD'>*.txt</name></rules></search>",
         "line 2: <rules>: unknown rule logic 'EITHER'"},
    };
    for (const auto& c : refused) {
        WriteAll(file, c.xml);
        run = home.Run({"-execute", file});
        EXPECT_EQ(1, run.exitCode);
        // An exact match of standard error, which is how a reason printed twice would be noticed.
        EXPECT_EQ("Invalid search command file - " + file + ": " + c.reason + "\n", run.err);
    }
}

// Runs one command file twice with different output roots. Its action paths are absolute, so
// moving the root is enough to turn the action that worked into one that is refused.
TEST(ZOT_SearchToolSearchTest, TriggeredActionsRunAfterTheSearch) {
    TrovixHome home;
    SearchTree tree(home.Root() + "/tree");
    const std::string out = home.Root() + "/out";
    std::filesystem::create_directories(out);
    const std::string file = home.Root() + "/command.xml";
    // Three text files in A: the first action triggers (more than 2), the second does not (more than 3).
    WriteAll(file, "<search name='Actions'>\n  <directories>\n    <directory>" + tree.A() +
                       "</directory>\n  </directories>\n  <rules>\n    <name op='WILDCARD'>*.txt</name>\n  "
                       "</rules>\n  <actions>\n    <action enable='1' trigger='2' type='REPORT-CSV'>" +
                       out + "/fired.csv</action>\n    <action enable='1' trigger='3' type='REPORT-CSV'>" +
                       out + "/quiet.csv</action>\n  </actions>\n</search>\n");
    // The output root is the folder both action files name, so here the triggers alone decide
    // which file is written.
    RunResult run = home.Run({"-execute", file, "-actions_output_root", out});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\nExecuting Search Actions ... Done.\n\n")) << run.out;
    // This call throws when the file is missing, so it tests presence as well as size.
    EXPECT_GT(std::filesystem::file_size(out + "/fired.csv"), 0u);
    EXPECT_FALSE(std::filesystem::exists(out + "/quiet.csv"));
    // An action that fails (a file outside the output root) withholds "Done.", says which failed and
    // fails the run.
    const std::string elsewhere = home.Root() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The paths in the file still point into the first folder, which is now outside the root. Only
    // the first action is triggered, so it is the one that can fail.
    run = home.Run({"-execute", file, "-actions_output_root", elsewhere});
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\nExecuting Search Actions ... ")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("Done.")) << run.out;
    // The failed action is named with the bare file name, without its folder.
    EXPECT_NE(std::string::npos, run.err.find("Search action failed: Save CSV Report To - fired.csv\n"))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find("not below the output root")) << run.err;
}

// A command action runs a program: only with -actions_allow_commands 1, as the server, and never from a
// command file another account owns or may write.
TEST(ZOT_SearchToolSearchTest, CommandActionsRunOnlyWhenAskedAndOnlyFromFilesOfThisAccount) {
    // Each case runs the same command file after changing its mode or owner. Whether the program
    // ran is read from a marker file that the command creates with touch.
    TrovixHome home;
    SearchTree tree(home.Root() + "/tree");
    const std::string ran = home.Root() + "/ran";
    const std::string folder = home.Root() + "/commands";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/command.xml";
    WriteAll(file,
             "<search name='Program'>\n  <directories>\n    <directory>" + tree.A() +
                 "</directory>\n  </directories>\n  <rules>\n    <name op='WILDCARD'>*.txt</name>\n  "
                 "</rules>\n  <actions>\n    <action enable='1' trigger='0' type='COMMAND'>/usr/bin/touch " +
                 ran + "</action>\n  </actions>\n</search>\n");
    // Sets the mode outright, because the umask of the test run might leave the file writable by
    // its group, and the cases that change nothing need one that only its owner may write.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    const std::vector<std::string> allow = {"-actions_allow_commands", "1"};
    // One run: the words to pass, a step that prepares the file, then the exit code, whether the
    // marker must appear and a text that standard error must hold. An empty text means that
    // standard error is not checked.
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::function<void()> before;
        int exitCode;
        bool runs;
        std::string says;
    } const cases[] = {
        {"not asked for",
         {"-execute", file},
         [] {},
         1,
         false,
         "Command action not run: /usr/bin/touch " + ran +
             " (trovix runs the programs of command actions only "
             "with -actions_allow_commands 1).\n"},
        {"asked for", {"-execute", file, allow[0], allow[1]}, [] {}, 0, true, ""},
        {"a file others may write",
         {"-execute", file, allow[0], allow[1]},
         [&] { chmod(file.c_str(), 0666); },
         1,
         false,
         "Refused search command file - " + file + ": it may be written by other accounts (mode 0666).\n"},
        {"a file others may write, in a batch",
         {"-batch_execute", folder, allow[0], allow[1]},
         [&] { chmod(file.c_str(), 0664); },
         1,
         false,
         "Refused XML command file - " + file + ": it may be written by other accounts (mode 0664).\n"},
        {"another account's file",
         {"-execute", file, allow[0], allow[1]},
         [&] {
             // The case before left mode 0664. It is reset so that the refusal can only be about
             // the owner.
             chmod(file.c_str(), 0644);
             // This case stands last because the file keeps its new owner from here on. The same
             // number appears in the expected message.
             if (chown(file.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown: " << strerror(errno);
         },
         1,
         false,
         "Refused search command file - " + file + ": it is owned by another account (uid 65534).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file away takes root, so the case is passed over for other users. It is
        // recognised by its name, so renaming the row means changing this line too.
        if (std::string(c.name) == "another account's file" && geteuid() != 0) continue;
        // Clears the marker an earlier case may have left, since the one that is allowed to run
        // creates it. Otherwise the refused cases after it would look as if they had run. Removing
        // a file that is absent is no error.
        std::filesystem::remove(ran);
        c.before();
        RunResult run = home.Run(c.words);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
        EXPECT_EQ(c.runs, std::filesystem::exists(ran)) << run.out << run.err;
        if (!c.says.empty()) EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
    }
}

// Fills a folder with two valid commands, a broken one and a file that is no XML, then checks the
// order, the failure count and what is skipped.
TEST(ZOT_SearchToolSearchTest, BatchExecuteRunsEveryFileInNameOrder) {
    TrovixHome home;
    SearchTree tree(home.Root() + "/tree");
    const std::string folder = home.Root() + "/commands";
    std::filesystem::create_directories(folder);
    // Written before a.xml on purpose: creation order and name order differ, so the check on the
    // sequence below means something.
    WriteAll(folder + "/b.xml", CommandXml("md", tree.A(), "<name op='WILDCARD'>*.md</name>"));
    WriteAll(folder + "/a.xml", CommandXml("bin", tree.B(), "<name op='WILDCARD'>*.bin</name>"));
    // The operator is unknown, which makes the command invalid although the XML is well-formed. It
    // comes last in name order.
    WriteAll(folder + "/c.xml", "<search name='broken'><rules><name op='NOPE'>x</name></rules></search>");
    WriteAll(folder + "/notes.txt", "not a command");
    // The broken file does not stop the others, but the run fails.
    RunResult run = home.Run({"-batch_execute", folder});
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    const size_t first = run.out.find("Executing Command: " + folder + "/a.xml\n\n");
    const size_t second = run.out.find("Executing Command: " + folder + "/b.xml\n\n");
    // Both positions must exist before they are compared: npos is the largest size_t value and
    // would make the order check meaningless.
    ASSERT_NE(std::string::npos, first) << run.out;
    ASSERT_NE(std::string::npos, second);
    EXPECT_LT(first, second);
    EXPECT_NE(std::string::npos, run.err.find("Invalid XML command file - " + folder + "/c.xml: "))
        << run.err;
    // The total counts a.xml, b.xml and c.xml. The text file in the folder is not among them.
    EXPECT_NE(std::string::npos, run.err.find("1 of 3 XML command files failed.\n")) << run.err;
    EXPECT_NE(std::string::npos, run.out.find(tree.B() + "/data.bin\n"));
    EXPECT_NE(std::string::npos, run.out.find(tree.A() + "/notes.md\n"));
    EXPECT_EQ(std::string::npos, run.out.find("notes.txt"));

    // The folder is made again, so the run meets one that exists and is empty, not a missing one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    run = home.Run({"-batch_execute", folder});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("No XML command files detected in the specified directory.\n", run.err);
}

// With -batch each folder gets its own search under its own heading, in the order the folders were
// given.
TEST(ZOT_SearchToolSearchTest, BatchSearchesEachDirectoryOnItsOwn) {
    TrovixHome home;
    SearchTree tree(home.Root() + "/tree");
    RunResult run = home.Run({"-search", "*.txt", "-dir", tree.A(), tree.B(), "-batch", "-no_results"});
    EXPECT_EQ(0, run.exitCode) << run.out;
    const size_t first = run.out.find("Searching Directory: " + tree.A() + "\n\n");
    const size_t second = run.out.find("Searching Directory: " + tree.B() + "\n\n");
    ASSERT_NE(std::string::npos, first) << run.out;
    ASSERT_NE(std::string::npos, second);
    EXPECT_LT(first, second);
    EXPECT_EQ(std::string::npos, run.out.find("\nSearch Results:\n")) << "-no_results keeps the list back";
}

// A folder named relative to the working folder is searched, reported and stored as the absolute folder
// the kernel finds there ("lnk/.." is the parent of the link's target), so that a report opened from
// another folder acts on the files it found. The batch form names each folder so too.
TEST(ZOT_SearchToolSearchTest, ARelativeFolderIsSearchedAndStoredAsItsAbsoluteFolder) {
    // Every spelling of a folder is run twice, once to save a report and once as a batch, and both
    // must show the same absolute path.
    TrovixHome home;
    const std::string work = home.WorkDir();
    std::filesystem::create_directories(work + "/small/sub");
    std::filesystem::create_directories(home.Root() + "/other/inner");
    WriteAll(work + "/small/x.log", "x");
    WriteAll(home.Root() + "/other/y.log", "y");
    // Removing "lnk/.." as text would lead back to small, while the kernel goes to the target's
    // parent, other. Each of the two holds a differently named log file, so the result shows which
    // one was searched. The target itself is empty and adds no result.
    std::filesystem::create_symlink(home.Root() + "/other/inner", work + "/small/lnk");
    // As the kernel names them (the working folder is its real path).
    const std::string small = std::filesystem::canonical(work + "/small").string();
    const std::string other = std::filesystem::canonical(home.Root() + "/other").string();
    const struct {
        const char* dir;
        std::string folder; // as reported and stored
        std::string found;
    } cases[] = {
        {"small", small, small + "/x.log"},
        {"./small/", small, small + "/x.log"},
        {"small/sub/..", small, small + "/x.log"},
        {"small/lnk/..", other, other + "/y.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        const std::string report = home.Root() + "/report.txt";
        // Removes the report of the previous case, so the text read below can only come from this
        // run.
        std::filesystem::remove(report);
        RunResult run = home.Run({"-search", "*.log", "-dir", c.dir, "-save_text_report", report});
        ASSERT_EQ(0, run.exitCode) << run.out << run.err;
        EXPECT_EQ(ResultLines(run.out), std::vector<std::string>{c.found});
        const std::string text = trovix_test::ReadAll(report);
        // The newline after the folder makes this an exact match: a trailing slash or a leftover
        // "/.." would fail it.
        EXPECT_NE(std::string::npos, text.find("Inputs          : " + c.folder + "\n")) << text;
        run = home.Run({"-search", "*.log", "-dir", c.dir, "-batch", "-no_results"});
        EXPECT_NE(std::string::npos, run.out.find("Searching Directory: " + c.folder + "\n\n")) << run.out;
    }
}

// Checks two fields and both directions, then a wrong field and a list too short to sort.
TEST(ZOT_SearchToolSearchTest, SortOrdersTheResultList) {
    TrovixHome home;
    SearchTree tree(home.Root() + "/tree");
    const std::string a = tree.A();
    const std::string b = tree.B();
    // Sizes: three.txt 1, one.txt 3, four.txt 6, Two.TXT 10.
    const std::vector<std::string> ascending = {a + "/sub/three.txt", a + "/one.txt", b + "/four.txt",
                                                a + "/Two.TXT"};
    // Works as an exact mirror only because no two files are of equal size, so no ties can come
    // out in another order.
    const std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    struct Case {
        std::string sort;
        std::vector<std::string> order;
    };
    // Without a direction the field sorts descending, and the words are accepted in any letter
    // case. The name order goes by byte: Two.TXT precedes one.txt because "T" sorts before "o",
    // which would be the other way round if case were ignored.
    const Case cases[] = {
        {"file-size ascending", ascending},
        {"FILE-SIZE", descending},
        {"File-Size Descending", descending},
        {"FULL-NAME ASCENDING", {a + "/Two.TXT", a + "/one.txt", a + "/sub/three.txt", b + "/four.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort);
        RunResult run = home.Run({"-search", "*.txt", "-dir", a, b, "-sort", c.sort});
        EXPECT_EQ(0, run.exitCode);
        EXPECT_NE(std::string::npos, run.out.find("Sorting Search Results ... Ok\n\n"));
        // Compared as printed, without the sorting helper, since the order is what is being
        // tested.
        EXPECT_EQ(c.order, ResultLines(run.out));
    }
    // A field that is not one is refused before the search starts.
    RunResult run = home.Run({"-search", "*.txt", "-dir", a, b, "-sort", "colour"});
    EXPECT_EQ(1, run.exitCode);
    // Position 0 means that standard error begins with the message. The field comes back in
    // capitals although it was given in small letters.
    EXPECT_EQ(0u, run.err.find("Invalid sort field name - COLOUR\n")) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("Sorting Search Results"));
    EXPECT_EQ(0u, ResultLines(run.out).size());
    // One result: nothing to sort, nothing said about it.
    run = home.Run({"-search", "*.md", "-dir", a, "-sort", "FILE-SIZE"});
    EXPECT_EQ(std::string::npos, run.out.find("Sorting"));
    EXPECT_EQ(1u, ResultLines(run.out).size());
}

// Calls the parser and the option step in this process, so the values can be read from the command
// directly instead of being inferred from a run.
TEST(ZOT_SearchToolSearchTest, SearchOptionsAreClampedToTheirLimits) {
    const uint32_t limit = QEL_GetMaxProcThreads(QEL_PRODUCT_TOOL);
    struct Case {
        std::vector<std::string> options;
        uint32_t scanners, streams, maxResults, perf, scanMode, flags;
    };
    // The expected defaults are read from a fresh command, not written down here, so changing a
    // default does not break the rows that leave it alone.
    ZOT_SearchCommand defaults;
    const uint32_t dScan = defaults.GetDirScanThreads();
    const uint32_t dStream = defaults.GetStreamCount();
    const uint32_t dMax = defaults.GetMaxSearchResult();
    // The second row asks for too much everywhere: one scanner above the limit becomes the limit,
    // 4294967294 streams, which still fit in 32 bits, become the limit too, and 20000000 results
    // become 10000000. In the mode columns low is 2, medium 1 and an empty word 0, while hp is 1
    // and FT 0. Showing users adds the flag value 2.
    const Case cases[] = {
        {{}, dScan, dStream, dMax, 0, 0, 0},
        {{"-scanners", std::to_string(limit + 1), "-streams", "4294967294", "-max_results", "20000000"},
         limit,
         limit,
         10000000,
         0,
         0,
         0},
        {{"-scanners", "3", "-streams", "2", "-max_results", "100"}, 3, 2, 100, 0, 0, 0},
        {{"-scanners", "1", "-streams", "1", "-max_results", "3"}, 1, 1, 3, 0, 0, 0},
        {{"-perf", "low", "-scan_mode", "hp", "-show_users"}, dScan, dStream, dMax, 2, 1, 2},
        {{"-perf", "", "-scan_mode", "FT"}, dScan, dStream, dMax, 0, 0, 0},
        {{"-perf", "Medium"}, dScan, dStream, dMax, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // These strings own the characters that argv points to. Nothing may be added to the list
        // once the pointers are taken, and it has to outlive the parsing. The first word stands
        // for the program name.
        std::vector<std::string> words = {"trovix", "-search", "*"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(words));
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        // A new tool for each row, so no option carries over from the row before.
        ZOT_SearchTool tool;
        tool.GetProductConfig()->InitDefaults(QEL_PRODUCT_TOOL);
        ASSERT_TRUE(tool.ParseCommandLine(static_cast<int>(argv.size()), argv.data(), tool.GetInputs()));
        ZOT_SearchCommand command;
        // Turns the parsed words into settings of the command, so it has to follow the parsing.
        ASSERT_TRUE(tool.SetSearchOptions(&command));
        EXPECT_EQ(c.scanners, command.GetDirScanThreads());
        EXPECT_EQ(c.streams, command.GetStreamCount());
        EXPECT_EQ(c.maxResults, command.GetMaxSearchResult());
        EXPECT_EQ(c.perf, command.GetPerfMode());
        EXPECT_EQ(c.scanMode, command.GetDirScanMode());
        // Masks out the one flag this test is about, so the column holds 0 or 2 whatever other
        // flags are set.
        EXPECT_EQ(c.flags, command.GetSearchFlags() & 2);
    }
}

// Puts a command into the tool's own command list and runs it by name, first as stored and then in
// another letter case.
TEST(ZOT_SearchToolSearchTest, ExecuteAStoredCommandByItsExactName) {
    TempDir dir;
    SearchTree tree(dir.Path());
    ZOT_SearchTool tool;
    tool.GetProductConfig()->InitDefaults(QEL_PRODUCT_TOOL);
    ZOT_SearchCommand stored(tool.GetUserConfig());
    stored.SetName("Markdown");
    stored.AddInputDir(tree.A().c_str());
    ZOT_SearchRuleFactory factory(tool.GetUserConfig(), 1);
    ZOT_SearchRule* rule = nullptr;
    // The list creates the rule and hands it back through the pointer. The operator and the
    // pattern are set on it afterwards.
    ASSERT_TRUE(stored.GetSearchRules()->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    rule->SetRuleOperator(ZOT_OP_WILDCARD);
    // The cast relies on the rule type requested above yielding this class. The pattern is in
    // capitals while the file is notes.md, so a match also shows that case is ignored.
    static_cast<ZOT_SearchRuleName*>(rule)->SetPattern("*.MD");
    uint32_t id = 0;
    // Comes after the folder and the rule are set, so the command is complete when it is added.
    ASSERT_TRUE(tool.GetUserConfig()->GetCommandList()->AddCommand(&stored, &id));
    struct Case {
        const char* name;
        int result;
        const char* output; // a part of the output
    };
    const Case cases[] = {
        {"Markdown", 1, "/A/notes.md\n"},
        {"markdown", 0, "Invalid search command name - markdown\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {"trovix", "-execute", c.name};
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        // The tool is shared by both cases because the stored command lives in its configuration.
        // The words of the previous case therefore have to be cleared before parsing again.
        tool.GetOptions()->Clear();
        ASSERT_TRUE(tool.ParseCommandLine(static_cast<int>(argv.size()), argv.data()));
        // Both streams are captured before the command starts and fetched before the checks, so a
        // failure message of the test itself is not swallowed.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = tool.DoExecute();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.result, result) << out << err;
        // Results on standard output, the refusal on standard error.
        EXPECT_NE(std::string::npos, (c.result ? out : err).find(c.output)) << out << err;
    }
}

// Found names are printed as the text report writes them: a newline in a name cannot forge a second
// result line, and an escape sequence never reaches the terminal.
TEST(ZOT_SearchToolSearchTest, ControlCharactersOfFoundNamesArePrintedEscaped) {
    TrovixHome home;
    const std::string folder = home.Root() + "/hostile";
    std::filesystem::create_directories(folder);
    // The names hold a real newline, a real escape character, a backslash and nothing special. The
    // backslash has to come out doubled, or a name containing a backslash followed by "n" would
    // print the same as one with a newline.
    for (const char* name : {"a\nforged.txt", "\x1b[31mred.txt", "back\\slash.txt", "plain.txt"})
        std::ofstream(folder + "/" + name) << "x";
    RunResult run = home.Run({"-search", "*.txt", "-dir", folder});
    EXPECT_EQ(0, run.exitCode) << run.out;
    std::vector<std::string> lines = ResultLines(run.out);
    std::sort(lines.begin(), lines.end());
    // The escape sequence sorts first because its printed form begins with a backslash, which
    // comes before the small letters.
    EXPECT_EQ(lines, (std::vector<std::string>{folder + "/\\x1b[31mred.txt", folder + "/a\\nforged.txt",
                                               folder + "/back\\\\slash.txt", folder + "/plain.txt"}));
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

// A search that could not read everything (here entries whose path is longer than 4,096 bytes) shows what
// it found on standard output, names what it could not read on standard error and exits 1, as a share
// search and the server's execution of a command do.
TEST(ZOT_SearchToolSearchTest, ASearchThatCouldNotReadEverythingFails) {
    TrovixHome home;
    const std::string tree = home.Root() + "/deep";
    std::filesystem::create_directories(tree);
    WriteAll(tree + "/near.txt", "x");
    // Nested folders made one below the other, so that no single call names the whole path.
    int dir = open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    // Each level adds 201 bytes with its slash, so 22 levels make 4,422 and pass the limit
    // whatever the length of the starting folder. A single name of 200 bytes is still within what
    // common file systems allow.
    const std::string level(200, 'd');
    for (int i = 0; i < 22; ++i) {
        ASSERT_EQ(mkdirat(dir, level.c_str(), 0755), 0);
        const int next = openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY);
        // The parent is closed as soon as the child has been opened, and before the check, so at
        // most two descriptors are open at a time and none is left behind when the check stops the
        // test.
        close(dir);
        ASSERT_GE(next, 0);
        dir = next;
    }
    // This name matches the pattern too, so it would appear in the results if the search had got
    // this far down.
    const int file = openat(dir, "far.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(dir);

    RunResult run = home.Run({"-search", "*.txt", "-dir", tree});
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_EQ(std::vector<std::string>{tree + "/near.txt"}, ResultLines(run.out)) << run.out;
    // The error section must stay out of standard output, where a script reading the results would
    // take its lines for found files.
    EXPECT_EQ(run.out.find("Process Errors"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("\nProcess Errors ("), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" - Path too long: not scanned\n"), std::string::npos) << run.err;
}

// A name that starts with '-' is searched for after "--", which makes the next word a value.
TEST(ZOT_SearchToolSearchTest, DoubleDashMakesTheNextWordAValue) {
    TrovixHome home;
    const std::string tree = home.Root() + "/dash";
    std::filesystem::create_directories(tree);
    WriteAll(tree + "/-leading.txt", "x");
    // A second file that neither pattern matches, so a search that ignored its pattern would show
    // it.
    WriteAll(tree + "/other.txt", "x");
    // The first list passes the marked word to an option, the second gives it to -search itself as
    // a wildcard. In both, the -dir that follows is an option again: the marker covers one word
    // only.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-search", "-name", "--", "-lead", "-dir", tree},
          std::vector<std::string>{"-search", "--", "-l*", "-dir", tree}}) {
        RunResult run = home.Run(words);
        EXPECT_EQ(0, run.exitCode) << run.out << run.err;
        EXPECT_EQ(std::vector<std::string>{tree + "/-leading.txt"}, ResultLines(run.out)) << run.out;
    }
    // The same search without the marker: "-lead" is then taken for an option, and the run fails.
    RunResult run = home.Run({"-search", "-name", "-lead", "-dir", tree});
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
}

// A date a rules file cannot use is refused with the forms rules files write, partial ones included.
TEST(ZOT_SearchToolSearchTest, AWrongDateNamesTheFormsOfRulesFiles) {
    TrovixHome home;
    const std::string tree = home.Root() + "/dates";
    std::filesystem::create_directories(tree);
    const std::string rules = home.Root() + "/dates.xml";
    // The date is a real one and only its hyphens are wrong, so the refusal is about the form. The
    // folder searched is empty and plays no part in the outcome.
    WriteAll(rules, "<rules><mdate op='EQ'>2026-03-01</mdate></rules>");
    RunResult run = home.Run({"-search", rules, "-dir", tree});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(
        run.err.find("YYYY/MM/DD or YYYY:MM:DD, a month or day of 00 meaning any (YYYY:MM:00 a whole month"),
        std::string::npos)
        << run.err;
}
