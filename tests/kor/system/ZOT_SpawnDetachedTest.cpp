#include "libkor/system/ZOT_SpawnDetached.h"
#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zot_spawn_detached_test {

// Waits for the child to end (within the test patience); its exit status, -1 when it did not end.
int WaitForChild(pid_t child) {
    int status = 0;
    pid_t got = 0;
    const bool ended = test_wait::WaitFor([&] {
        got = waitpid(child, &status, WNOHANG);
        return got == child;
    });
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A recording program: its arguments one a line, its session id and its standard input, each to a file.
std::vector<std::string> Recorder(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {
        "/bin/sh", "-c",
        "printf '%s\\n' \"$@\" > \"" + dir + "/args\"; cut -d' ' -f6 /proc/$$/stat > \"" + dir +
            "/sid\"; echo $$ > \"" + dir + "/pid\"; cat > \"" + dir + "/stdin\"",
        "viewer"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

TEST(ZOT_SpawnDetached, ArgumentsStayWordsAndTheSecretArrivesOnStandardInputOnly) {
    TempDir dir;
    const std::vector<std::string> args = {"-vdr", "42", "-conf_name", "two words", "-screen", "1"};
    pid_t child = 0;
    uint32_t error = 99;
    ASSERT_EQ(ZOT_SpawnDetached(Recorder(dir.Path(), args), "s3cret pass\n", &child, &error), 1);
    EXPECT_EQ(error, 0u);
    ASSERT_GT(child, 0);
    ASSERT_EQ(WaitForChild(child), 0);
    EXPECT_EQ(test_files::ReadAll(dir.Path() + "/args"), "-vdr\n42\n-conf_name\ntwo words\n-screen\n1\n");
    EXPECT_EQ(test_files::ReadAll(dir.Path() + "/stdin"), "s3cret pass\n");
    // Its own session: it leads it, so closing the starter's terminal or group does not reach it.
    EXPECT_EQ(test_files::ReadAll(dir.Path() + "/sid"), test_files::ReadAll(dir.Path() + "/pid"));
}

TEST(ZOT_SpawnDetached, RefusalsAndFailedStarts) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        size_t inputSize;
        uint32_t error;
    };
    const std::vector<Case> cases = {
        {"no words", {}, 0, EINVAL},
        {"empty program", {""}, 0, EINVAL},
        {"input larger than the pipe takes", {"/bin/true"}, 64 * 1024 + 1, EINVAL},
        {"missing program", {"/nonexistent/trovsrc"}, 4, ENOENT},
    };
    for (const Case& c : cases) {
        pid_t child = 123;
        uint32_t error = 0;
        EXPECT_EQ(ZOT_SpawnDetached(c.argv, std::string(c.inputSize, 'x'), &child, &error), 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(child, 0) << c.name;
    }
}

TEST(ZOT_SpawnDetached, AChildThatNeverReadsDoesNotEndTheStarter) {
    // The child has ended before the write: the write meets a closed pipe (SIGPIPE held back).
    pid_t child = 0;
    uint32_t error = 0;
    ASSERT_EQ(ZOT_SpawnDetached({"/bin/sh", "-c", "exec 0<&-; exit 3"}, std::string(60000, 'p'), &child, &error),
              1);
    EXPECT_EQ(WaitForChild(child), 3);
}

TEST(ZOT_SpawnDetached, WithoutAPidTheChildIsReapedInTheBackground) {
    TempDir dir;
    uint32_t error = 0;
    ASSERT_EQ(ZOT_SpawnDetached(Recorder(dir.Path(), {}), "line\n", nullptr, &error), 1);
    std::string pidText;
    ASSERT_TRUE(test_wait::WaitFor([&] {
        pidText = test_files::ReadAll(dir.Path() + "/pid");
        return !pidText.empty() && pidText.back() == '\n';
    }));
    const std::string proc = "/proc/" + pidText.substr(0, pidText.size() - 1);
    // Once reaped its /proc entry goes; a zombie would keep it.
    EXPECT_TRUE(test_wait::WaitFor([&] { return access(proc.c_str(), F_OK) != 0; }));
}

} // namespace zot_spawn_detached_test
