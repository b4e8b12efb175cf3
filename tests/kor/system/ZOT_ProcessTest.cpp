/*
 * Runs real commands through ZOT_Process and checks what its owner can observe: results of
 * starting, exit codes, captured output, timeouts and signals. Output file and environment are set
 * before the start, since the child takes them with it. Output is compared after the child has
 * ended, or polled for where the test needs it earlier. Processes that are not direct children of
 * the test cannot be waited for, so those are followed through files they write and through /proc.
 */
#include "libkor/system/ZOT_Process.h"
#include "common/FileBytes.h"
#include "common/WaitFor.h"
#include "libkor/files/ZOT_File.h"
#include "libkor/files/ZOT_TempFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string OutputPath() {
    char path[4096];
    uint32_t error = 0;
    EXPECT_EQ(ZOT_CreateTempFile("proc-", ".out", path, sizeof(path), &error), 1);
    return path;
}

using test_files::ReadAll;

// Waits in the steps the actions controller uses, failing loudly after the test patience.
int WaitForEnd(ZOT_Process& process) {
    // Wait gives 1 for an ended child, 15 for a timeout and 0 when nothing was started. Just the 1
    // stops the polling, so a process that was never started uses up the patience and yields 0.
    return test_wait::WaitFor([&] { return process.Wait(40, 100) == 1; }) ? 1 : 0;
}

} // namespace

TEST(ZOT_Process, RunsWithoutAShellAndReportsTheExitCode) {
    ZOT_Process process;
    ASSERT_EQ(process.IsValid(), 1u);
    std::string out = OutputPath();
    uint32_t error = 0;
    ASSERT_EQ(process.SetOutputFile(out.c_str(), &error), 1);
    // Through a shell "$HOME" and ";" would mean something; here they are plain arguments. Quotes of
    // either kind group a word.
    ASSERT_EQ(process.Start("echo \"$HOME; a  b\" 'x  $y' \"\"", 0, nullptr, &error), 1) << error;
    EXPECT_GT(process.GetProcessId(), 0u);
    EXPECT_GT(process.GetStartTime(), 0u);
    ASSERT_EQ(WaitForEnd(process), 1) << "echo did not end";
    uint32_t code = 99;
    ASSERT_EQ(process.GetExitCode(&code), 1);
    EXPECT_EQ(code, 0u);
    // echo joins its three arguments with single blanks. The third is the empty word from "",
    // which leaves the blank before the newline; dropping empty words would lose it.
    EXPECT_EQ(ReadAll(out), "$HOME; a  b x  $y \n");
    EXPECT_EQ(process.IsRunning(), 0);
}

TEST(ZOT_Process, ExitCodesWorkingDirectoryAndEnvironment) {
    // The last script makes the shell signal itself, and death by a signal is reported as 128 plus
    // its number: 128 + 15 = 143.
    struct Case {
        const char* script;
        uint32_t code;
    } cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"exit 255", 255}, {"kill -TERM $$", 128 + 15}};
    for (const Case& c : cases) {
        ZOT_Process process;
        uint32_t error = 0;
        std::string line = std::string("sh -c \"") + c.script + "\"";
        ASSERT_EQ(process.Start(line.c_str(), 0, nullptr, &error), 1) << error;
        ASSERT_EQ(WaitForEnd(process), 1) << c.script;
        uint32_t code = 0;
        ASSERT_EQ(process.GetExitCode(&code), 1);
        EXPECT_EQ(code, c.code) << c.script;
    }
    ZOT_Process process;
    std::string out = OutputPath();
    uint32_t error = 0;
    process.SetOutputFile(out.c_str(), &error);
    process.SetEnvironment("TROV_PROBE", "v a l");
    // A null value removes the variable instead of emptying it: ${HOME-unset} prints "unset" for a
    // missing variable, but an empty line for an empty one.
    process.SetEnvironment("HOME", nullptr);
    ASSERT_EQ(process.Start("sh -c \"pwd; echo $TROV_PROBE; echo ${HOME-unset}\"", 0, "/", &error), 1);
    ASSERT_EQ(WaitForEnd(process), 1);
    EXPECT_EQ(ReadAll(out), "/\nv a l\nunset\n");
}

TEST(ZOT_Process, WaitTimesOutWhileRunningAndKillEndsIt) {
    ZOT_Process process;
    uint32_t error = 0;
    ASSERT_EQ(process.Start("sleep 30", 0, nullptr, &error), 1);
    EXPECT_EQ(process.Wait(40, 100), 15);
    EXPECT_EQ(process.IsRunning(), 1);
    uint32_t code = 0;
    EXPECT_EQ(process.GetExitCode(&code), 0);
    ASSERT_EQ(process.Kill(&error), 1) << error;
    ASSERT_EQ(WaitForEnd(process), 1);
    ASSERT_EQ(process.GetExitCode(&code), 1);
    EXPECT_EQ(code, 128u + 9);
    // The child has already been waited for, so its id may belong to another process by now; Kill
    // must refuse with ESRCH.
    EXPECT_EQ(process.Kill(&error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ESRCH));
}

// Ended: gone, or a zombie that the machine's reaper has not collected yet.
bool HasEnded(pid_t pid) {
    // Signal 0 delivers nothing and merely tests whether the id exists.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The line reads like "123 (sleep) Z ...". The name may itself hold a ')', so the search runs
    // from the end, and the state letter sits two characters further on.
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

TEST(ZOT_Process, InItsOwnGroupTerminateAndKillReachWhatTheChildStarted) {
    for (const bool hard : {false, true}) {
        ZOT_Process process;
        const std::string out = OutputPath();
        uint32_t error = 0;
        process.SetOutputFile(out.c_str(), &error);
        // The shell reports the id of its own child, then waits for it.
        ASSERT_EQ(process.Start("sh -c \"sleep 30 & echo $!; wait\"", ZOT_PROCESS_NEW_GROUP, nullptr, &error),
                  1)
            << error;
        pid_t child = 0;
        ASSERT_TRUE(test_wait::WaitFor([&] {
            std::ifstream in(out);
            // The read fails while the file is still empty, so polling goes on. Id 0 is rejected
            // because kill would take it as the test's own process group.
            return static_cast<bool>(in >> child) && child > 0;
        })) << "the shell did not start its child";
        ASSERT_EQ(hard ? process.Kill(&error) : process.Terminate(&error), 1) << error;
        ASSERT_EQ(WaitForEnd(process), 1);
        EXPECT_TRUE(test_wait::WaitFor([&] { return HasEnded(child); })) << (hard ? "Kill" : "Terminate");
        // Keeps a failed check from leaving a 30 second sleep behind.
        if (!HasEnded(child)) kill(child, SIGKILL);
    }
}

TEST(ZOT_Process, StartFailuresAndArgumentVectors) {
    ZOT_Process process;
    uint32_t error = 0;
    EXPECT_EQ(process.Start("/nonexistent/program --x", 0, nullptr, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(process.Start("   ", 0, nullptr, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(process.Wait(40, 100), 0); // nothing started

    // The same object is used again after two failed starts, which must not have spoiled it.
    std::string out = OutputPath();
    process.SetOutputFile(out.c_str(), &error);
    const char* argv[] = {"printf", "%s|", "a b", "\"q\"", nullptr};
    ASSERT_EQ(process.StartArgv(argv, 0, nullptr, &error), 1) << error;
    ASSERT_EQ(WaitForEnd(process), 1);
    EXPECT_EQ(ReadAll(out), "a b|\"q\"|");
    // The text is rebuilt from the vector: words with blanks or quotes are quoted and inner quotes
    // escaped, while %s| stays bare.
    EXPECT_STREQ(process.GetCommandLine(), "printf %s| \"a b\" \"\\\"q\\\"\"");
}

TEST(ZOT_Process, DestroyingLeavesARunningChildRunning) {
    std::string marker = OutputPath();
    // The delay keeps the child running past the end of the scope below, so the destructor meets a
    // live process.
    std::string line = "sh -c \"sleep 0.3; echo done > '" + marker + "'\"";
    {
        ZOT_Process process;
        uint32_t error = 0;
        ASSERT_EQ(process.Start(line.c_str(), 0, nullptr, &error), 1);
    }
    // The child finishes on its own after its owner is gone.
    EXPECT_TRUE(test_wait::WaitFor([&] { return ReadAll(marker) == "done\n"; }))
        << "the detached command did not complete";
}
