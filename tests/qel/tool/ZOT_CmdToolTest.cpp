/*
 * Tests the base class of the command-line tools through a minimal subclass: parsing words into
 * options and inputs, naming statuses, copying, and following a process to its end. Parser cases
 * are table rows run through one helper, which turns the filled lists into vectors so that a whole
 * result compares at once. The last test hands the progress loop a fake process that counts how
 * often it is asked and waited for.
 */
#include "libqel/tool/ZOT_CmdTool.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libqel/engine/QEL_ProcManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TestTool : public ZOT_CmdTool {
public:
    TestTool() : ZOT_CmdTool("test-tool") {}
    int Run(int, char**) override { return 1; }
};

// The vectors keep list order, so comparing them checks the order of options and inputs as well as
// their content.
struct Parsed {
    int ok = 0;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> inputs;
};

Parsed Parse(std::vector<std::string> words) {
    // Fills the program name's place in argv. It must go in before the pointers are taken, since
    // inserting moves the strings and would leave those pointers stale.
    words.insert(words.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    TestTool tool;
    ZOT_List<uint32_t> inputs(0);
    Parsed parsed;
    parsed.ok = tool.ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &inputs);
    for (ZOT_Field* f = tool.GetOptions()->GetHead(); f; f = f->GetNext())
        parsed.options.emplace_back(f->GetName(), f->GetValue() ? f->GetValue() : "");
    for (auto* item = inputs.GetHead(); item; item = item->GetNext()) {
        EXPECT_EQ(0u, item->GetData());
        parsed.inputs.emplace_back(item->GetName());
    }
    return parsed;
}

using Options = std::vector<std::pair<std::string, std::string>>;
using Inputs = std::vector<std::string>;

} // namespace

TEST(ZOT_CmdToolTest, ParseCommandLine) {
    struct Case {
        std::vector<std::string> words;
        int ok;
        Options options;
        Inputs inputs;
    };
    // Words after an option are joined with spaces into its value. In these rows only the words
    // after "-dir" also become inputs, kept apart: "a b" and "c" give the value "a b c" but two
    // inputs. In the row ending in "--help", each "--" shields one word, so the second pair yields
    // a literal "--". Parsing fails on no words, a value before the first option, a repeated
    // option, or a "--" with nothing after it.
    const Case cases[] = {
        {{"-v"}, 1, {{"v", ""}}, {}},
        {{"-search", "*.txt", "-dir", "a b", "c"}, 1, {{"search", "*.txt"}, {"dir", "a b c"}}, {"a b", "c"}},
        {{"-sort", "FILE-SIZE", "ascending"}, 1, {{"sort", "FILE-SIZE ascending"}}, {}},
        // Numbers and a lone dash are values, not options.
        {{"-streams", "-1", "-dir", "-"}, 1, {{"streams", "-1"}, {"dir", "-"}}, {"-"}},
        {{"-_x", "1"}, 1, {{"_x", "1"}}, {}},
        // "--" makes the next word a value, whatever it starts with.
        {{"-search", "-name", "--", "-leading", "-dir", "d"},
         1,
         {{"search", ""}, {"name", "-leading"}, {"dir", "d"}},
         {"d"}},
        {{"-dir", "--", "-x", "--", "--", "--", "--help"},
         1,
         {{"dir", "-x -- --help"}},
         {"-x", "--", "--help"}},
        {{"-name", "--"}, 0, {}, {}},
        {{"--", "-name"}, 0, {}, {}},
        {{}, 0, {}, {}},
        {{"stray", "-v"}, 0, {}, {}},
        {{"-v", "-v"}, 0, {}, {}},
        {{"-dir", "a", "-x", "-dir", "b"}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        Parsed parsed = Parse(c.words);
        EXPECT_EQ(c.ok, parsed.ok);
        // Failing rows expect empty lists, so a failed parse must leave nothing behind, even when
        // its first words were good, as in "-v -v".
        EXPECT_EQ(c.options, parsed.options);
        EXPECT_EQ(c.inputs, parsed.inputs);
    }
}

TEST(ZOT_CmdToolTest, StatusDescriptions) {
    // Several codes share a word, such as 1, 22 and 23 for "Ready". Codes without a description,
    // such as 2, give "INV".
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "Error"},   {24, "Error"},  {1, "Ready"},     {22, "Ready"}, {23, "Ready"},   {10, "Idle"},
        {11, "Active"}, {12, "Paused"}, {17, "Canceled"}, {2, "INV"},    {14, "Pending"}, {0xFFFFFFFF, "INV"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.second, ZOT_CmdTool::GetStatusDescription(c.first)) << c.first;
}

TEST(ZOT_CmdToolTest, CopyKeepsNameAndOptions) {
    TestTool tool;
    std::vector<std::string> words = {"tool", "-search", "x"};
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    // Called without an inputs list, which the parser has to accept.
    ASSERT_TRUE(tool.ParseCommandLine(3, argv.data()));
    TestTool copy;
    copy = tool;
    char value[16] = {};
    // The copy parsed nothing itself, so "search" can only have come from the assignment.
    EXPECT_TRUE(copy.GetOptions()->GetField("search", value, sizeof(value)));
    EXPECT_STREQ("x", value);
    EXPECT_STREQ("test-tool", copy.GetToolName());
}

namespace {

// A process that runs until its end is waited for once, or until its status was asked many times.
class EndingProcess : public QEL_ProcManager {
public:
    int StartProcess() override { return 1; }
    int Pause() override { return 1; }
    int Continue() override { return 1; }
    int StopProcess(int) override { return 1; }
    int IsProgressReported() override { return 0; }
    uint32_t GetProgress() override { return 0; }
    // Answers 11 (active) until the wait has happened, or for the first 20 questions at most; the
    // 21st gets 1. The cap lets a loop that never waits finish and fail the test instead of
    // hanging it.
    uint32_t GetProcessStatus() override { return ended || ++asked > 20 ? 1 : 11; }
    const char* GetStatusString() override { return ""; }
    int UpdateStatusString() override { return 1; }
    ZOT_ProcessLog* GetProcessLog() override { return nullptr; }
    ZOT_SearchCommand* GetCommand() override { return nullptr; }
    ZOT_ConfigObj* GetResults() override { return nullptr; }
    uint32_t GetTotalFiles() override { return 0; }
    uint64_t GetTotalSpace() override { return 0; }
    uint32_t GetSupportedStatuses() override { return 0; }
    uint32_t GetDefaultStatusList(uint32_t*, uint32_t) override { return 0; }
    const char* GetStatusName(uint32_t) override { return ""; }
    const char* GetStatusIcon(uint32_t) override { return ""; }
    int GetStatusValue(uint32_t, char*, uint32_t) override { return 0; }
    // Ends the process at once whatever the timeout, so the next status question is answered with
    // 1.
    void WaitForEnd(uint32_t) override {
        ++waits;
        ended = true;
    }
    bool ended = false;
    uint32_t asked = 0;
    uint32_t waits = 0;
};

} // namespace

// The progress loop waits for the process's end between its looks, so it sees the end when it comes,
// not a fixed step later.
TEST(ZOT_CmdToolTest, TheProgressLoopWakesAtTheEnd) {
    TestTool tool;
    EndingProcess process;
    EXPECT_EQ(1, tool.DoProcess(&process));
    // Zero waits would mean the loop got out only through the cap on questions; two or more, that
    // it waited again after the process had ended.
    EXPECT_EQ(1u, process.waits);
    EXPECT_TRUE(process.ended);
}
