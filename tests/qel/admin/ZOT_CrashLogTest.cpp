/*
 * Crashes forked child processes and checks from the parent how each one ended and what it logged.
 * The child must call Init before it crashes; the parent waits for it, takes the signal from the
 * wait status and then reads the log file from a temporary folder. Exit codes 3 and 4 report a
 * failed setup in the child, which the parent sees as a normal exit where it expects a signal.
 */
#include "libqel/admin/ZOT_CrashLog.h"
#include "common/FileBytes.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test_files::ReadAll;

#if !defined(TROV_SANITIZE_ADDRESS)
// Recursion that only the stack's end stops; volatile keeps the frames. (AddressSanitizer builds skip
// the one test that uses it.)
volatile bool g_stopRecursion = false;
// The addition after the inner call keeps it from being a tail call that could become a loop, and
// pad makes each frame at least 512 bytes.
int Recurse(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (g_stopRecursion) return pad[0];
    return Recurse(depth + 1) + pad[0];
}
#endif

// Runs body in a child process and returns its wait status; the child never returns to gtest.
template <class F> int RunChild(F body) {
    // Flushed first, since the child inherits a copy of unwritten output and could print it a
    // second time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        body();
        // Reached only if body returns without a crash. _exit skips the exit handlers and static
        // destructors copied from the parent.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(ZOT_CrashLog, FatalSignalsAreLoggedAndStillEndTheProcess) {
    struct Case {
        int sig;
        const char* name;
        void (*crash)();
    } const cases[] = {
        {SIGSEGV, "SIGSEGV", [] { raise(SIGSEGV); }},
        {SIGABRT, "SIGABRT", [] { abort(); }},
        {SIGFPE, "SIGFPE", [] { raise(SIGFPE); }},
    };
    for (const Case& c : cases) {
        admin_test::TempDir dir;
        std::string path = dir.File("crash.log");
        int status = RunChild([&] {
            ZOT_CrashLog log;
            if (!log.Init(path.c_str())) _exit(3);
            c.crash();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
        // The handler may log, but the process must still die of the original signal, so that
        // whoever waits for it sees the true cause.
        EXPECT_EQ(WTERMSIG(status), c.sig);
        std::string text = ReadAll(path);
        EXPECT_NE(text.find(std::string("fatal signal ") + std::to_string(c.sig) + " (" + c.name + ")"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("qel_tests"), std::string::npos) << text; // backtrace frames name the binary
    }
}

TEST(ZOT_CrashLog, StackOverflowIsLoggedOnTheAlternateStack) {
#if defined(TROV_SANITIZE_ADDRESS)
    GTEST_SKIP() << "AddressSanitizer reports stack overflows itself";
#else
    admin_test::TempDir dir;
    std::string path = dir.File("overflow.log");
    int status = RunChild([&] {
        ZOT_CrashLog log;
        if (!log.Init(path.c_str())) _exit(3);
        // With the stack used up, a handler has no room to run on it; a log entry shows that it
        // ran on a separate one.
        Recurse(0);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(ReadAll(path).find("(SIGSEGV)"), std::string::npos);
#endif
}

TEST(ZOT_CrashLog, FileLivesBesideTheUserOptions) {
    admin_test::TempDir dir;
    QEL_Config config(129);
    config.SetRootDir(dir.Path().c_str());
    QEL_MgmConfigUser options(&config, nullptr);
    ASSERT_TRUE(options.Init(&config, nullptr));
    int status = RunChild([&] {
        // This form gets no file name: the log lands in the configured root folder, named after
        // the short name of product 129, "trovsrs".
        if (!options.GetCrashLog()->Init(&config, &options)) _exit(3);
        if (!options.GetCrashLog()->IsInstalled()) _exit(4);
        raise(SIGBUS);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
    std::string text = ReadAll(dir.File("trovsrs_crash.log"));
    EXPECT_NE(text.find("trovsrs pid "), std::string::npos) << text;
    EXPECT_NE(text.find("(SIGBUS)"), std::string::npos) << text;
}

TEST(ZOT_CrashLog, RefusesBadFileNames) {
    ZOT_CrashLog log;
    EXPECT_FALSE(log.Init(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(log.Init(""));
    // 5000 characters are more than the 4096 bytes Linux allows for a path.
    std::string longName(5000, 'x');
    EXPECT_FALSE(log.Init(longName.c_str()));
}
