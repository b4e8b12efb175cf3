// What a new user meets: every failure ends with exit status 1 and a line naming the word, file or
// source and the reason; refused command lines start no search and leave no file; saves into one folder
// at once never share a name; the totals count every file scanned.
#include "trovix/TrovixRun.h"

#include "libqel/admin/QEL_Product.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovix/ZOT_SearchTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

using trovix_test::AfterBanner;
using trovix_test::ReadAll;
using trovix_test::ResultLines;
using trovix_test::RunResult;
using trovix_test::TrovixHome;
using trovix_test::WriteAll;

namespace {

namespace fs = std::filesystem;

// tree/a.txt, tree/b.log, tree/sub/c.txt, tree/sub/deep/d.TXT, tree/passwd, and a link to a.txt.
void MakeTree(const std::string& root) {
    fs::create_directories(root + "/sub/deep");
    WriteAll(root + "/a.txt", std::string(1234, 'a'));
    WriteAll(root + "/b.log", std::string(300, 'b'));
    WriteAll(root + "/sub/c.txt", std::string(77, 'c'));
    WriteAll(root + "/sub/deep/d.TXT", std::string(4097, 'd'));
    WriteAll(root + "/passwd", "root:x:0:0::/root:/bin/sh\n");
    fs::create_symlink(root + "/a.txt", root + "/sub/link-to-a");
}

// The paths found under root, saved files excepted.
std::set<std::string> FilesBelow(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files.insert(entry.path().string());
    return files;
}

// The file paths printed after "File Search Report Saved To:".
std::vector<std::string> SavedPaths(const std::string& out) {
    std::vector<std::string> paths;
    const std::string marker = "\nFile Search Report Saved To:\n\n";
    for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        paths.push_back(out.substr(start, out.find('\n', start) - start));
    }
    return paths;
}

// Sum of the sizes that find prints for every entry below root that is not a folder.
uint64_t FindSize(const std::string& root) {
    const std::string command = "find '" + root + "' ! -type d -printf '%s\\n'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(nullptr, pipe);
    if (!pipe) return 0;
    uint64_t total = 0;
    unsigned long long size = 0;
    while (fscanf(pipe, "%llu", &size) == 1)
        total += size;
    EXPECT_EQ(0, pclose(pipe));
    return total;
}

} // namespace

TEST(ZOT_SearchToolOutcomeTest, FailuresExitWithOneAndSayWhy) {
    TrovixHome home;
    const std::string tree = home.Root() + "/tree";
    MakeTree(tree);
    const std::string work = home.WorkDir();
    const std::string out = home.Root() + "/out";
    fs::create_directories(out);
    const std::string aFile = home.Root() + "/plain-file";
    WriteAll(aFile, "x");
    // A folder of command files, one of them broken.
    const std::string commands = home.Root() + "/commands";
    fs::create_directories(commands);
    WriteAll(commands + "/good.xml", "<search name='logs'><directories><directory>" + tree +
                                         "</directory></directories><rules><name op='WILDCARD'>*.log</name>"
                                         "</rules></search>");
    WriteAll(commands + "/bad.xml", "<search name='broken'><rules>");
    // A tree slow enough to outlast a two-second time limit at the low performance mode (50 ms a file);
    // the limit also bounds the report's writing, which a loaded machine's disk can hold up for a second.
    const std::string slow = home.Root() + "/slow";
    fs::create_directories(slow);
    for (int i = 0; i < 80; ++i)
        WriteAll(slow + "/f" + std::to_string(i) + ".txt", "x");

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> said;   // each appears in the output (stdout and stderr)
        std::vector<std::string> absent; // paths that must not exist afterwards
        bool searched;                   // a search ran (its totals were printed)
    };
    const std::string x = out + "/x.html";
    const std::vector<std::string> none;
    const Case cases[] = {
        // Saves that cannot be made name the file and the reason, before anything is searched.
        {{"-search", "*.txt", "-dir", tree, "-save_html_report", "/nonexistent/dir/x.html"},
         {"Cannot save report file - /nonexistent/dir/x.html: the folder /nonexistent/dir: No such file or "
          "directory"},
         {"/nonexistent/dir/x.html"},
         false},
        {{"-search", "*.txt", "-dir", tree, "-save_pdf_report", aFile + "/x.pdf"},
         {"Cannot save report file - " + aFile + "/x.pdf: the folder " + aFile + ": Not a directory"},
         {aFile + "/x.pdf"},
         false},
        {{"-search", "*.txt", "-dir", tree, "-save_csv_report", out + "/newdir/"},
         {"Cannot save report file - " + out + "/newdir/: No such file or directory"},
         {out + "/newdir"},
         false},
        {{"-search", "*.txt", "-dir", tree, "-save_to_database"},
         {"In order to enable database export"},
         none,
         true},
        {{"-search", "*.nomatch", "-dir", tree, "-save_csv_report", out + "/none.csv"},
         {"No files were found: no report is saved."},
         {out + "/none.csv"},
         true},
        // A broken command file does not stop the others, but the run fails.
        {{"-batch_execute", commands},
         {"Invalid XML command file - " + commands + "/bad.xml: not well-formed XML", tree + "/b.log",
          "1 of 2 XML command files failed."},
         none,
         true},
        {{"-batch_execute", home.Root() + "/no-such-folder"},
         {"The specified directory does not exist. " + home.Root() +
          "/no-such-folder: No such file or directory"},
         none,
         false},
        // A search stopped by the time limit keeps and saves what it found, and says so.
        {{"-search", "*.txt", "-dir", slow, "-perf", "LOW", "-timeout", "2", "-save_text_report",
          out + "/partial.txt"},
         {"was stopped", "Stopped at the time limit (-timeout): the results are incomplete.",
          "File Search Report Saved To:\n\n" + out + "/partial.txt"},
         none,
         true},
        // Every folder that cannot be searched is named, not only the first.
        {{"-search", "*.txt", "-dir", home.Root() + "/Documents", home.Root() + "/Downloads"},
         {"Cannot search the folder " + home.Root() + "/Documents: No such file or directory",
          "Cannot search the folder " + home.Root() + "/Downloads: No such file or directory"},
         none,
         false},
        // A value ending in ".xml" is a rules file, which must be there.
        {{"-search", "rules.xml", "-dir", tree},
         {"Error loading XML Rules file - rules.xml: No such file or directory"},
         none,
         false},
        // Words no handler reads and values that are not what the word takes: refused, nothing runs.
        // A mistyped option is named with the closest word the command reads.
        {{"-search", "*.txt", "-dir", tree, "-save_html_reprot", x},
         {"Unknown option -save_html_reprot. Did you mean -save_html_report?"},
         {x},
         false},
        {{"-search", "*.txt", "-dir", tree, "-max_result", "3", "-save_html_report", x},
         {"Unknown option -max_result. Did you mean -max_results?"},
         {x},
         false},
        {{"-search", "*.txt", "-dri", tree, "-save_htm_report", x},
         {"Unknown option -dri. Did you mean -dir?"},
         {x},
         false},
        {{"-search", "*.txt", "-dir", tree, "-save_htm_report", x},
         {"Unknown option -save_htm_report. Did you mean -save_html_report?"},
         {x},
         false},
        {{"-search", "*.txt", "-dir", tree, "-xyzzy_frobnicate"},
         {"Unknown option -xyzzy_frobnicate (trovix -help lists the options)."},
         none,
         false},
        {{"-search", "*.txt", "-dir", tree, "-timeout", "xyz", "-save_html_report", x},
         {"The value of -timeout must be a number", "xyz"},
         {x},
         false},
        {{"-test", tree, "-i", "abc"}, {"The value of -i must be a number", "abc"}, none, false},
        {{"-search", "*.txt", "-dir", tree, "-debug", "abc"},
         {"The value of -debug must be a number"},
         none,
         false},
        {{"-search", "*.txt", "-dir", tree, "-sort", "-save_html_report", x},
         {"The option -sort needs a value."},
         {x},
         false},
        {{"-search", "*.txt", "-dir", tree, "-sort", "FILE-SIZE", "UPWARDS", "-save_html_report", x},
         {"Invalid sort order - UPWARDS"},
         {x},
         false},
        {{"-search", "*.txt", "-dir", tree, "-config_dir", "/nonexistent", "-save_html_report", x},
         {"Unable to load product configuration. /nonexistent/trovsr.cfg: No such file or directory"},
         {x},
         false},
        {{"-search", "*.txt", "-dir", tree, "-max_results", "-1"},
         {"The value of -max_results must be", "-1"},
         none,
         false},
        {{"-search", "*.txt", "-dir", tree, "-max_results", "0"},
         {"The value of -max_results must be", " - 0"},
         none,
         false},
        {{"-search", "*.txt", "-dir", tree, "-max_results", "99999999999999999999"},
         {"The value of -max_results must be", "99999999999999999999"},
         none,
         false},
        {{"-search", "*.txt", "-dir", tree, "-streams", "-4"},
         {"The value of -streams must be", "-4"},
         none,
         false},
        {{"-search", "*.txt", "-dir", tree, "-scanners", "0"},
         {"The value of -scanners must be"},
         none,
         false},
        {{"-search", "*.txt", "-dir", tree, "-batch", "yes"},
         {"The option -batch takes no value - yes"},
         none,
         false},
        {{"-test", tree, "-save_html_report", x},
         {"The option -save_html_report does not apply to this command."},
         {x},
         false},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const std::set<std::string> before = FilesBelow(home.Root());
        RunResult run = home.Run(c.args);
        const std::string all = run.out + run.err;
        EXPECT_EQ(1, run.exitCode) << all;
        for (const std::string& s : c.said)
            EXPECT_NE(std::string::npos, all.find(s)) << "missing: " << s << "\n" << all;
        for (const std::string& p : c.absent)
            EXPECT_FALSE(fs::exists(p)) << p;
        EXPECT_EQ(c.searched, run.out.find("Total Files") != std::string::npos) << run.out;
        // Internal log lines stay off the console; progress lines too, off a terminal.
        EXPECT_EQ(std::string::npos, all.find("ZOT_")) << all;
        EXPECT_EQ(std::string::npos, all.find("QEL_")) << all;
        EXPECT_EQ(std::string::npos, all.find("Found: ")) << all;
        // Nothing appeared but what the case names (the partial report, the user's configuration).
        const std::set<std::string> expected = {out + "/partial.txt", home.Root() + "/stdout.txt",
                                                home.Root() + "/stderr.txt"};
        for (const std::string& path : FilesBelow(home.Root()))
            if (!before.count(path) && !expected.count(path) && path.rfind(home.XdgDir(), 0) != 0 &&
                path.rfind(home.DataDir(), 0) != 0)
                ADD_FAILURE() << "surprise file: " << path;
    }
    // The stopped search's report says it was stopped.
    EXPECT_NE(std::string::npos, ReadAll(out + "/partial.txt").find("Stopped at the time limit"))
        << ReadAll(out + "/partial.txt");
}

TEST(ZOT_SearchToolOutcomeTest, RulesFileOnlyWhenTheValueNamesAnXmlFile) {
    TrovixHome home;
    const std::string tree = home.Root() + "/tree";
    MakeTree(tree);
    // Run from a folder that holds a "passwd" of its own, which is no rules file.
    WriteAll(home.WorkDir() + "/passwd", "root:x:0:0::/root:/bin/sh\n");
    RunResult run = home.Run({"-search", "passwd", "-dir", tree});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(std::vector<std::string>{tree + "/passwd"}, ResultLines(run.out));
    // An existing XML file is read as rules, whatever its name.
    WriteAll(home.WorkDir() + "/passwd", "<rules><name op='WILDCARD'>*.log</name></rules>");
    run = home.Run({"-search", "passwd", "-dir", tree});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(std::vector<std::string>{tree + "/b.log"}, ResultLines(run.out));
}

TEST(ZOT_SearchToolOutcomeTest, DamagedProductConfigurationIsReportedAndLeftAlone) {
    struct Case {
        const char* what;
        std::string content; // empty: make it a folder
        const char* reason;
    };
    const Case cases[] = {
        {"text", "this is not a configuration", "not a configuration file"},
        {"a folder", "", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrovixHome home;
        const std::string file = home.ConfigDir() + "/trovsr.cfg";
        fs::remove(file);
        if (c.content.empty())
            fs::create_directories(file);
        else
            WriteAll(file, c.content);
        const std::set<std::string> before = FilesBelow(home.ConfigDir());
        RunResult run = home.Run({"-show_commands", "-config_dir", home.ConfigDir()});
        EXPECT_EQ(1, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find(std::string("Unable to load product configuration. ") +
                                                  file + ": " + c.reason))
            << run.err;
        // Never replaced: the same file, nothing kept aside, nothing written.
        EXPECT_EQ(before, FilesBelow(home.ConfigDir()));
        if (!c.content.empty()) {
            EXPECT_EQ(c.content, ReadAll(file));
        }
        // And the next run says the same, not something else.
        EXPECT_EQ(run.err, home.Run({"-show_commands", "-config_dir", home.ConfigDir()}).err);
    }
}

TEST(ZOT_SearchToolOutcomeTest, EightRunsSavingIntoOneFolderLeaveEightFiles) {
    TempDir shared;
    const std::string tree = shared.Path() + "/tree";
    MakeTree(tree);
    const std::string out = shared.Path() + "/out";
    fs::create_directories(out);
    constexpr int kRuns = 8;
    std::vector<std::unique_ptr<TrovixHome>> homes;
    for (int i = 0; i < kRuns; ++i)
        homes.push_back(std::make_unique<TrovixHome>());
    std::vector<RunResult> runs(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i)
        threads.emplace_back([&, i] {
            runs[i] = homes[i]->Run({"-search", "*.txt", "-dir", tree, "-save_csv_report", out});
        });
    for (std::thread& t : threads)
        t.join();
    std::set<std::string> saved;
    for (const RunResult& run : runs) {
        EXPECT_EQ(0, run.exitCode) << run.out << run.err;
        const std::vector<std::string> paths = SavedPaths(run.out);
        ASSERT_EQ(1u, paths.size()) << run.out;
        saved.insert(paths[0]);
    }
    EXPECT_EQ(static_cast<size_t>(kRuns), saved.size());
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(out)) {
        files.insert(entry.path().string());
        EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path();
    }
    EXPECT_EQ(saved, files);
}

// Esc at the console, or Ctrl-C, stops the search; what was found is kept and saved, and the run says
// it was stopped and exits with 1 (Esc) or with the status of an interrupted program, 130 (Ctrl-C).
TEST(ZOT_SearchToolOutcomeTest, EscOrCtrlCOnTheTerminalStopsAndSavesWhatWasFound) {
    TrovixHome home;
    // At the low performance mode each file takes 50 ms: 400 files outlast the keystroke by far. The key
    // goes after the second progress line, whatever count a loaded machine lets it show.
    const std::string slow = home.Root() + "/slow";
    fs::create_directories(slow);
    for (int i = 0; i < 400; ++i)
        WriteAll(slow + "/f" + std::to_string(i) + ".txt", "x");
    const struct {
        const char* key;
        int exitCode;
    } cases[] = {{"\x1b", 1}, {"\x03", 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        const std::string saved = home.Root() + "/partial" + std::to_string(c.exitCode) + ".txt";
        const RunResult run =
            home.RunOnTerminal({"-search", "*.txt", "-dir", slow, "-perf", "LOW", "-save_text_report", saved},
                               "\x1b[K\rFound: ", c.key);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.out;
        EXPECT_NE(std::string::npos, run.out.find("(Esc or Ctrl-C stops and keeps what was found)"))
            << run.out;
        EXPECT_NE(std::string::npos, run.out.find("Stopping the search ...")) << run.out;
        EXPECT_NE(std::string::npos, run.out.find("Stopped by the user: the results are incomplete."))
            << run.out;
        EXPECT_NE(std::string::npos, run.out.find("File Search Report Saved To:")) << run.out;
        const std::string report = ReadAll(saved);
        EXPECT_NE(std::string::npos, report.find("Stopped by the user")) << report;
        // Some files were found and far from all: the search really ended early. Progress lines come by
        // time, not by count, so on a loaded machine one file may be all that was found by the keystroke.
        size_t listed = 0;
        for (size_t at = report.find(slow + "/f"); at != std::string::npos;
             at = report.find(slow + "/f", at + 1))
            ++listed;
        EXPECT_GE(listed, 1u) << report;
        EXPECT_LT(listed, 400u) << report;
    }
}

TEST(ZOT_SearchToolOutcomeTest, AResultLimitIsSaidAndSaved) {
    TrovixHome home;
    const std::string tree = home.Root() + "/tree";
    MakeTree(tree);
    const std::string csv = home.Root() + "/limited.txt";
    RunResult run = home.Run({"-search", "*", "-dir", tree, "-max_results", "2", "-save_text_report", csv});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    const std::string said =
        "Result limit reached: the first 2 files found are kept, 4 more were found (-max_results)";
    EXPECT_NE(std::string::npos, run.out.find(said)) << run.out;
    // The report says it as the engine put it, as a server's report does.
    const std::string saved = "Result limit reached: the first 2 files found are kept, 4 more were found";
    EXPECT_NE(std::string::npos, ReadAll(csv).find(saved)) << ReadAll(csv);
    // Without the limit nothing of the kind is said.
    run = home.Run({"-search", "*", "-dir", tree, "-no_results"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(std::string::npos, run.out.find("Result limit")) << run.out;
}

TEST(ZOT_SearchToolOutcomeTest, BatchWithAFileTargetNumbersTheFiles) {
    TrovixHome home;
    const std::string a = home.Root() + "/a";
    const std::string b = home.Root() + "/b";
    MakeTree(a);
    MakeTree(b);
    const std::string target = home.Root() + "/out/x.csv";
    fs::create_directories(home.Root() + "/out");
    RunResult run = home.Run({"-search", "*.txt", "-dir", a, b, "-batch", "-save_csv_report", target});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    const std::vector<std::string> expected = {home.Root() + "/out/x-1.csv", home.Root() + "/out/x-2.csv"};
    EXPECT_EQ(expected, SavedPaths(run.out));
    EXPECT_NE(std::string::npos, ReadAll(expected[0]).find(a + "/a.txt"));
    EXPECT_NE(std::string::npos, ReadAll(expected[1]).find(b + "/a.txt"));
    EXPECT_FALSE(fs::exists(target));
}

TEST(ZOT_SearchToolOutcomeTest, TotalSpaceIsTheSizeOfEveryScannedFile) {
    TempDir dir;
    const std::string tree = dir.Path() + "/tree";
    MakeTree(tree);
    const std::string rules = dir.Path() + "/size-rules.xml";
    WriteAll(rules, "<rules><size op='GT'>Bytes(1000)</size></rules>");
    const uint64_t expected = FindSize(tree);
    ASSERT_GT(expected, 5000u);
    struct Case {
        const char* what;
        std::vector<std::string> words;
        uint32_t found;
    };
    const Case cases[] = {
        {"name rule", {"-search", "*.txt"}, 3},
        {"size rule", {"-search", rules}, 2},
        {"no match", {"-search", "*.nomatch"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> words = {"trovix"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.insert(words.end(), {"-dir", tree, "-no_results"});
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        ZOT_SearchTool tool;
        tool.GetProductConfig()->InitDefaults(QEL_PRODUCT_TOOL);
        ASSERT_TRUE(tool.ParseCommandLine(static_cast<int>(argv.size()), argv.data(), tool.GetInputs()));
        testing::internal::CaptureStdout();
        const int result = tool.DoSearch();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(1, result) << out;
        const ZOT_SearchReport* report = tool.GetSearchEngine()->GetSearchReport();
        EXPECT_EQ(c.found, report->GetResultCount()) << out;
        EXPECT_EQ(6u, report->GetTotalFiles());
        EXPECT_EQ(expected, report->GetTotalSpace()) << out;
    }
}
