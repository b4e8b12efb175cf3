/*
 * Compares the system queries with what libc, the environment and fixed tables say. The text
 * queries fill a buffer of the caller's and return 1 on success. The identity override and the
 * environment variables belong to the whole process, so the tests that change them put them back
 * before they end; otherwise later tests would read the altered values.
 */
#include "libkor/system/ZOT_System.h"
#include "libkor/system/ZOT_PerfCounter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>

TEST(ZOT_System, IdentityOverrideReplacesHostAndUser) {
    char realHost[260], realUser[260];
    ASSERT_EQ(ZOT_GetHostName(realHost, sizeof(realHost)), 1);
    ASSERT_EQ(ZOT_GetUserName(realUser, sizeof(realUser)), 1);
    // gethostname need not terminate a name it had to cut. The zeroed array, passed one byte
    // short, guarantees the terminator.
    char expectedHost[HOST_NAME_MAX + 1] = {};
    gethostname(expectedHost, sizeof(expectedHost) - 1);
    EXPECT_STREQ(realHost, expectedHost);
    // The expected name is the account of the effective user id, not the content of a variable
    // such as USER.
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_STREQ(realUser, pw->pw_name);

    ZOT_SetIdentityOverride("golden-host", "golden-user");
    char host[260], user[260];
    ZOT_GetHostName(host, sizeof(host));
    ZOT_GetUserName(user, sizeof(user));
    EXPECT_STREQ(host, "golden-host");
    EXPECT_STREQ(user, "golden-user");
    // Each call replaces both parts: the null host drops the earlier "golden-host", so the real
    // name shows again.
    ZOT_SetIdentityOverride(nullptr, "only-user");
    ZOT_GetHostName(host, sizeof(host));
    EXPECT_STREQ(host, realHost);
    ZOT_ClearIdentityOverride();
    ZOT_GetUserName(user, sizeof(user));
    EXPECT_STREQ(user, realUser);
    char tiny[4];
    ZOT_SetIdentityOverride("long-host-name", nullptr);
    // The 14 characters do not fit into 4 bytes. The result is 0 and an empty string, not a
    // shortened name that could pass for another host.
    EXPECT_EQ(ZOT_GetHostName(tiny, sizeof(tiny)), 0);
    EXPECT_STREQ(tiny, "");
    ZOT_ClearIdentityOverride();
}

TEST(ZOT_System, DirectoriesFollowTheEnvironment) {
    const char* savedHome = getenv("HOME");
    // Copied because the setenv calls below may invalidate what getenv returned. After that the
    // pointer serves just to tell whether the variable was set.
    std::string home = savedHome ? savedHome : "";
    const char* savedXdg = getenv("XDG_CONFIG_HOME");
    std::string xdg = savedXdg ? savedXdg : "";
    const char* savedData = getenv("XDG_DATA_HOME");
    std::string data = savedData ? savedData : "";
    char out[4096];
    setenv("HOME", "/home/probe", 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ZOT_GetUserAppDataDir(out, sizeof(out)), 1);
    EXPECT_STREQ(out, "/home/probe/.local/share");
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(ZOT_GetUserAppDataDir(out, sizeof(out)), 1);
    EXPECT_STREQ(out, "/data");
    setenv("XDG_DATA_HOME", "relative", 1); // ignored: not absolute
    EXPECT_EQ(ZOT_GetUserAppDataDir(out, sizeof(out)), 1);
    EXPECT_STREQ(out, "/home/probe/.local/share");
    EXPECT_EQ(ZOT_GetUserDir(out, sizeof(out)), 1);
    EXPECT_STREQ(out, "/home/probe");
    EXPECT_EQ(ZOT_GetUserAppConfDir(out, sizeof(out)), 1);
    EXPECT_STREQ(out, "/home/probe/.config");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(ZOT_GetUserAppConfDir(out, sizeof(out)), 1);
    EXPECT_STREQ(out, "/cfg");
    setenv("XDG_CONFIG_HOME", "relative", 1); // ignored: not absolute
    EXPECT_EQ(ZOT_GetUserAppConfDir(out, sizeof(out)), 1);
    EXPECT_STREQ(out, "/home/probe/.config");
    setenv("HOME", "", 1); // falls back to the account's directory
    EXPECT_EQ(ZOT_GetUserDir(out, sizeof(out)), 1);
    EXPECT_EQ(out[0], '/');
    // An unset variable and an empty one behave differently, so one that was missing is removed
    // again rather than set to "".
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
    if (savedXdg)
        setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (savedData)
        setenv("XDG_DATA_HOME", data.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ZOT_GetSystemDisk(out, sizeof(out)), 1);
    EXPECT_STREQ(out, "/");
}

TEST(ZOT_System, ProcessAndMachineFacts) {
    EXPECT_EQ(ZOT_GetProcId(), static_cast<uint32_t>(getpid()));
    EXPECT_GE(ZOT_GetCpuCount(), 1u);
    char exe[4096];
    ASSERT_EQ(ZOT_GetExeFileName(exe, sizeof(exe)), 1);
    // Relies on the name of the test program or its folder; renaming it breaks this check.
    EXPECT_NE(strstr(exe, "kor_tests"), nullptr) << exe;
    uint64_t total = 0, available = 0;
    // Starts outside the valid range of 0 to 100, so a value that was never written would fail the
    // check below.
    uint32_t load = 101;
    ASSERT_EQ(ZOT_GetMemoryStatus(&total, &available, &load), 1);
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    EXPECT_LE(load, 100u);
    // Null may be passed for figures the caller does not want.
    EXPECT_EQ(ZOT_GetMemoryStatus(nullptr, &available, nullptr), 1);
    uint64_t resident = 0, virtualSize = 0;
    ASSERT_EQ(ZOT_GetMemoryUsage(&resident, &virtualSize), 1);
    EXPECT_GT(resident, 0u);
    EXPECT_GE(virtualSize, resident);
}

TEST(ZOT_System, ErrorTexts) {
    struct Case {
        uint32_t error;
        const char* text;
    } cases[] = {
        {0, "No error"},
        {15, "The wait timed out"},
        {ENOENT, "No such file or directory"},
        {ZOT_ERROR_NO_FILE_OBJECT, "Cannot create a file object"},
        {199999, "Unknown error 199999"},
    };
    // An unknown number still returns 1, with a text that holds the number.
    for (const Case& c : cases) {
        char text[260];
        EXPECT_EQ(ZOT_GetErrorDescr(c.error, text, sizeof(text)), 1);
        EXPECT_STREQ(text, c.text);
    }
    // Registration fills gaps only: 199998 had no text of its own, while ENOENT below keeps the
    // system's.
    ZOT_RegisterErrorDescr(199998, "Registered text");
    char text[260];
    ZOT_GetErrorDescr(199998, text, sizeof(text));
    EXPECT_STREQ(text, "Registered text");
    ZOT_RegisterErrorDescr(ENOENT, "must not replace a system text");
    ZOT_GetErrorDescr(ENOENT, text, sizeof(text));
    EXPECT_STREQ(text, "No such file or directory");
}

TEST(ZOT_System, PerfCounterMeasuresElapsedTime) {
    ZOT_PerfCounter counter;
    double first = counter.GetTime();
    EXPECT_GE(first, 0.0);
    // Spin (not sleep) until the monotonic clock has moved by at least 2 ms, bounded by 5 s.
    ZOT_PerfCounter limit;
    // The second counter bounds the loop, so a first counter that stands still makes the assertion
    // fail instead of hanging the test.
    while (counter.GetTimeMs() < 2 && limit.GetTime() < 5.0) {
    }
    ASSERT_GE(counter.GetTimeMs(), 2u);
    EXPECT_GE(counter.GetTime(), 0.002);
    counter.Start(); // restarted after limit started: it can only show less
    // Stored before limit is read, so the restarted counter both began later and is read earlier;
    // the comparison holds however slow the machine is.
    double restarted = counter.GetTime();
    EXPECT_LE(restarted, limit.GetTime());
}
