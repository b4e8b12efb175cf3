// Logons from several threads at once through pam_wrapper: a wrong password costs PAM's failure delay,
// and that delay must not hold up the other logons.
#include "common/PamWrapperTest.h"
#include "libkor/system/ZOT_Logon.h"
#include "libkor/system/ZOT_System.h"

#include <gtest/gtest.h>

#include <security/pam_appl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Failure delay the service asks for, in microseconds. Linux-PAM waits between half and one and a half
// times it.
constexpr long kDelayUs = 2000000;

// In the child: TROV_LOGON_THREADS wrong logons at once; prints "<refused> <first start> <first end>
// <last end>" in ms, where refused counts the logons refused as authentication failures.
int RunParallelLogonChild() {
    const char* threads = getenv("TROV_LOGON_THREADS");
    if (!threads) return 0;
    const int count = atoi(threads);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point zero = Clock::now();
    std::vector<long> starts(static_cast<size_t>(count)), ends(static_cast<size_t>(count));
    std::vector<int> refused(static_cast<size_t>(count));
    std::vector<std::thread> workers;
    for (int k = 0; k < count; ++k)
        workers.emplace_back([&, k] {
            auto since = [&] {
                return static_cast<long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - zero).count());
            };
            starts[size_t(k)] = since();
            uint32_t error = 0;
            const int ok = ZOT_LogonUser("alice", "wrong", 0, &error);
            ends[size_t(k)] = since();
            refused[size_t(k)] = !ok && error == ZOT_ERROR_PAM_BASE + PAM_AUTH_ERR;
        });
    for (std::thread& t : workers)
        t.join();
    int refusedCount = 0;
    for (int r : refused)
        refusedCount += r;
    printf("%d %ld %ld %ld\n", refusedCount, *std::min_element(starts.begin(), starts.end()),
           *std::min_element(ends.begin(), ends.end()), *std::max_element(ends.begin(), ends.end()));
    fflush(stdout);
    _exit(0);
}

[[maybe_unused]] const int g_parallelLogonChild = RunParallelLogonChild();

class ZOT_LogonPamThreads : public PamWrapperTest {
protected:
    void SetUp() override {
        PamWrapperTest::SetUp();
        if (IsSkipped()) return;
        const char* faildelay = "/usr/lib/x86_64-linux-gnu/security/pam_faildelay.so";
        if (access(faildelay, R_OK) != 0) GTEST_SKIP() << "pam_faildelay is not installed";
        WriteService("trovsrs", "alice:s3cret pass:trovsrs\n");
        // The delay module goes first, so every failure of the stack costs the delay.
        const std::string service = test_files::ReadAll(m_dir.File("trovsrs"));
        std::ofstream(m_dir.File("trovsrs")) << "auth optional " << faildelay << " delay=" << kDelayUs << "\n"
                                             << service;
    }
};

} // namespace

TEST_F(ZOT_LogonPamThreads, WrongPasswordsAtOnceWaitTheirDelaysTogether) {
    // As many as may run at once: one after another they would take far longer than side by side.
    const int threads = static_cast<int>(ZOT_LOGON_MAX_PARALLEL);
    std::istringstream line(RunChild({{"TROV_LOGON_THREADS", std::to_string(threads)}}, "parallel logon"));
    int refused = -1;
    long firstStart = -1, firstEnd = -1, lastEnd = -1;
    ASSERT_TRUE(line >> refused >> firstStart >> firstEnd >> lastEnd) << line.str();
    EXPECT_EQ(refused, threads);
    const long delayMs = kDelayUs / 1000;
    // Each refusal did wait (at least half the delay), so the timing below means something.
    EXPECT_GE(firstEnd - firstStart, delayMs / 2);
    // One after another, eight delays take at least four times the delay (each at least half of it); side
    // by side they end within one and a half delays of the start, plus what the logons cost a loaded
    // machine.
    EXPECT_LT(lastEnd - firstStart, 3 * delayMs) << "the logons waited for one another: first end "
                                                 << firstEnd << " ms, last end " << lastEnd << " ms";
}
