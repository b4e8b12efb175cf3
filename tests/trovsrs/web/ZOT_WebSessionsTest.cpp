#include "trovsrs/web/ZOT_WebSessions.h"

#include "libkor/system/ZOT_Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kSecond = ZOT_ABS_TIME_PER_SECOND;
constexpr uint64_t kMinute = 60 * kSecond;

class WebCoreSessions : public ::testing::Test {
protected:
    std::string Open() {
        char id[260];
        EXPECT_EQ(m_sessions.BuildSessionId(id, sizeof(id)), 1);
        return id;
    }
    int Check(const std::string& id) { return m_sessions.CheckSessionId(id.c_str(), id.c_str()); }

    std::atomic<uint64_t> m_now{1000 * ZOT_ABS_TIME_PER_DAY};
    ZOT_WebSessions m_sessions{[this] { return m_now.load(); }};
};

} // namespace

TEST_F(WebCoreSessions, TokensAre32LowerHexDigitsAndDiffer) {
    std::set<std::string> seen;
    for (int k = 0; k < 20; ++k) {
        const std::string id = Open();
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 20u);
    char small[32];
    EXPECT_EQ(m_sessions.BuildSessionId(small, sizeof(small)), 0);
    EXPECT_STREQ(small, "");
}

TEST_F(WebCoreSessions, IdleAndAgeEnds) {
    // (minutes since the last use at which the session is checked, expected)
    const std::string idle = Open();
    m_now += 29 * kMinute + 59 * kSecond;
    EXPECT_EQ(Check(idle), 1);
    m_now += 29 * kMinute + 59 * kSecond; // used just now: the idle period starts again
    EXPECT_EQ(Check(idle), 1);
    m_now += 30 * kMinute;
    EXPECT_EQ(Check(idle), 0);
    EXPECT_EQ(m_sessions.GetCount(), 0u);

    // Used every 20 minutes, a session still ends 12 hours after its login.
    const std::string busy = Open();
    for (int k = 0; k < 35; ++k) {
        m_now += 20 * kMinute;
        ASSERT_EQ(Check(busy), 1) << k;
    }
    m_now += 20 * kMinute; // 12 hours
    EXPECT_EQ(Check(busy), 0);
}

TEST_F(WebCoreSessions, The65thSessionEndsTheLeastRecentlyUsed) {
    std::vector<std::string> ids;
    for (uint32_t k = 0; k < ZOT_WebSessions::MAX_SESSIONS; ++k) {
        ids.push_back(Open());
        m_now += kSecond;
    }
    // The first is used again: the second is now the least recently used.
    EXPECT_EQ(Check(ids[0]), 1);
    m_now += kSecond;
    const std::string extra = Open();
    EXPECT_EQ(m_sessions.GetCount(), ZOT_WebSessions::MAX_SESSIONS);
    EXPECT_EQ(Check(ids[1]), 0);
    EXPECT_EQ(Check(ids[0]), 1);
    EXPECT_EQ(Check(ids[2]), 1);
    EXPECT_EQ(Check(extra), 1);
    // Its user is told why; a session that ended by time or was never opened was not pushed out.
    EXPECT_EQ(m_sessions.WasPushedOut(ids[1].c_str()), 1);
    EXPECT_EQ(m_sessions.WasPushedOut(ids[2].c_str()), 0);
    m_now += 31 * kMinute;
    EXPECT_EQ(Check(ids[2]), 0);
    EXPECT_EQ(m_sessions.WasPushedOut(ids[2].c_str()), 0);
    EXPECT_EQ(m_sessions.WasPushedOut(std::string(32, '0').c_str()), 0);
}

// The logins of one account end only its own sessions: past its share its least recently used one goes,
// and once every place is taken, the one of the account that holds the most; another account's stays.
TEST_F(WebCoreSessions, OneAccountsLoginsNeverEndAnotherAccountsSession) {
    const auto openAs = [&](const char* name, int server) {
        ZOT_WebSessions::Account account;
        snprintf(account.name, sizeof(account.name), "%s", name);
        account.server = server;
        char id[260];
        EXPECT_EQ(m_sessions.BuildSessionId(id, sizeof(id), account), 1);
        m_now += kSecond;
        return std::string(id);
    };
    const std::string admin = openAs("pobur", 1);
    std::vector<std::string> flood;
    for (uint32_t k = 0; k <= ZOT_WebSessions::MAX_SESSIONS; ++k)
        flood.push_back(openAs("nobody", 0));
    EXPECT_EQ(Check(admin), 1);
    EXPECT_EQ(m_sessions.GetCount(), ZOT_WebSessions::MAX_SESSIONS_PER_ACCOUNT + 1);
    EXPECT_EQ(Check(flood.back()), 1);
    EXPECT_EQ(Check(flood[0]), 0);
    EXPECT_EQ(m_sessions.WasPushedOut(flood[0].c_str()), 1);
    // A system account of the server account's name is another account.
    EXPECT_EQ(Check(openAs("pobur", 0)), 1);
    EXPECT_EQ(Check(admin), 1);

    // Every place taken by accounts that hold their share: a new account's login ends a session of the
    // biggest holder, never the one session of a small one.
    for (const char* name : {"a", "b", "c"})
        for (uint32_t k = 0; k < ZOT_WebSessions::MAX_SESSIONS_PER_ACCOUNT; ++k)
            openAs(name, 0);
    ASSERT_EQ(m_sessions.GetCount(), ZOT_WebSessions::MAX_SESSIONS);
    const std::string late = openAs("late", 0);
    EXPECT_EQ(m_sessions.GetCount(), ZOT_WebSessions::MAX_SESSIONS);
    EXPECT_EQ(Check(late), 1);
    EXPECT_EQ(Check(admin), 1);
}

TEST_F(WebCoreSessions, ATokenNeedsItsOwnCookie) {
    const std::string a = Open();
    const std::string b = Open();
    const struct {
        std::string id, cookie;
        int expected;
    } table[] = {
        {a, a, 1},
        {a, "", 0},
        {a, b, 0},
        {b, a, 0},
        {"", a, 0},
        {a, a + "0", 0},
        {a.substr(0, 31), a.substr(0, 31), 0},
        {std::string(32, '0'), std::string(32, '0'), 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(m_sessions.CheckSessionId(row.id.c_str(), row.cookie.c_str()), row.expected)
            << row.id << " / " << row.cookie;
    EXPECT_EQ(m_sessions.CheckSessionId(nullptr, a.c_str()), 0);
    EXPECT_EQ(m_sessions.CheckSessionId(a.c_str(), nullptr), 0);
}

TEST_F(WebCoreSessions, ClearThenBuildKeepsOnlyTheCaller) {
    const std::string mine = Open();
    const std::string other = Open();
    m_sessions.ClearSessions();
    const std::string renewed = Open();
    EXPECT_EQ(Check(mine), 0);
    EXPECT_EQ(Check(other), 0);
    EXPECT_EQ(Check(renewed), 1);
    EXPECT_EQ(m_sessions.GetCount(), 1u);
    EXPECT_EQ(m_sessions.EndSession(renewed.c_str()), 1);
    EXPECT_EQ(Check(renewed), 0);
    EXPECT_EQ(m_sessions.EndSession(renewed.c_str()), 0);
}

TEST(WebCoreSessionsThreads, ChecksWhileOtherLoginsComeAndGoKeepEverySession) {
    ZOT_WebSessions sessions;
    constexpr int kHolders = 4;
    std::atomic<int> refused{0};
    std::atomic<bool> holding{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kHolders; ++t)
        threads.emplace_back([&] {
            char id[33];
            if (!sessions.BuildSessionId(id, sizeof(id))) {
                refused.fetch_add(1);
                return;
            }
            for (int k = 0; k < 500; ++k)
                if (!sessions.CheckSessionId(id, id)) refused.fetch_add(1);
        });
    // Logins and logouts of other browsers meanwhile; never near the bound, so nobody is evicted.
    std::thread churn([&] {
        while (holding.load()) {
            char id[33];
            if (sessions.BuildSessionId(id, sizeof(id))) sessions.EndSession(id);
        }
    });
    for (auto& thread : threads)
        thread.join();
    holding.store(false);
    churn.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(sessions.GetCount(), static_cast<uint32_t>(kHolders));
}
