// ZOT_WebSessions: the open sessions of the web interface — random tokens bound to a cookie, ended by
// idle time, age, a bound on their number, or a clear.
#pragma once

#include "libkor/threads/ZOT_Mutex.h"
#include "trovsrs/core/ZOT_SystemAccountCheck.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Thread-safe: every member takes the table's mutex and no other lock while it holds it. A session is
// named by its token; a request is in session only when the token of its link and the one of its cookie
// name the same open session, so that a link alone (from a history, a log or a Referer) is useless.
class ZOT_WebSessions {
public:
    // Absolute time (ZOT_GetAbsTime's units) of now; tests inject their own.
    using Clock = std::function<uint64_t()>;

    static constexpr uint64_t IDLE_SECONDS = 30 * 60;
    static constexpr uint64_t AGE_SECONDS = 12 * 60 * 60;
    static constexpr uint32_t MAX_SESSIONS = 64;
    // Sessions one account holds at most, so that the logins of one account never end another's.
    static constexpr uint32_t MAX_SESSIONS_PER_ACCOUNT = 16;
    static constexpr uint32_t TOKEN_LENGTH = 32;

    explicit ZOT_WebSessions(Clock clock = {});
    ~ZOT_WebSessions();
    ZOT_WebSessions(const ZOT_WebSessions&) = delete;
    ZOT_WebSessions& operator=(const ZOT_WebSessions&) = delete;

    // Who a session acts for: the account that logged in, and whether that was the server account
    // (every right) rather than a system account (the rights of the server user of its name).
    struct Account {
        char name[260] = {};
        int server = 0;
        // A system account's ZOT_SystemAccountCheck::PasswordStamp at its login ("" when not read).
        char passwordStamp[65] = {};
    };

    // Opens a session for account and writes its 32 lower-case hex digits, terminated, into buffer. When
    // the account holds MAX_SESSIONS_PER_ACCOUNT, its least recently used session ends; when MAX_SESSIONS
    // are open, the least recently used of the account that holds the most (a session without an account
    // counts as an account of its own). 0 (buffer emptied) when the random source fails or capacity is
    // under 33. Without an account the session acts for nobody.
    int BuildSessionId(char* buffer, uint32_t capacity, const Account& account);
    int BuildSessionId(char* buffer, uint32_t capacity) { return BuildSessionId(buffer, capacity, Account()); }
    // Ends the sessions that have ended by time, then 1 when sessionId and cookie both equal the token
    // of one open session (constant-time comparisons), which is stamped as used, and *account (may be
    // null) gets whom it acts for; else 0.
    int CheckSessionId(const char* sessionId, const char* cookie, Account* account = nullptr);
    // Ends the session of the token (a logout). 1 when it was open.
    int EndSession(const char* sessionId);
    // Ends every session of the system account name (not the server account's); how many.
    uint32_t EndSessionsOf(const char* name);
    // For a session of a system account: 1 when its account was last checked ACCOUNT_CHECK_SECONDS ago
    // or longer (with stamp, stamped as checked now), so that an account locked or deleted meanwhile is
    // found within that time; 0 otherwise, for the server account and for a session that is not open.
    int IsAccountCheckDue(const char* sessionId, bool stamp = true);
    static constexpr uint64_t ACCOUNT_CHECK_SECONDS = ZOT_SystemAccountCheck::CHECK_SECONDS;
    // Ends every session.
    void ClearSessions();
    // Ends every session when mark differs from the one last given (the table starts at 0): the
    // server's count of account changes made elsewhere. 1 when they were ended.
    int EndAllOnNewMark(uint64_t mark);
    // Ends the sessions that have ended by time, then 1 when sessionId names an open one (not stamped).
    int IsOpen(const char* sessionId);
    // 1 when sessionId named one of the last MAX_SESSIONS sessions that a new one ended because
    // MAX_SESSIONS were open: what to tell its user, who did nothing to end it.
    int WasPushedOut(const char* sessionId);
    [[nodiscard]] uint32_t GetCount();

private:
    struct Session {
        char token[TOKEN_LENGTH + 1];
        uint64_t created;
        uint64_t lastUsed;
        uint64_t accountChecked;
        Account account;
    };
    uint64_t Now() const;
    void DropEnded(uint64_t now);
    // The session a new one for account ends, or end() when none need. m_lock held.
    std::vector<Session>::iterator ChoosePushedOut(const Account& account);
    static bool SameAccount(const Account& a, const Account& b);

    Clock m_clock;
    ZOT_Mutex m_lock;
    std::vector<Session> m_sessions;
    uint64_t m_mark = 0; // EndAllOnNewMark's
    // Tokens of the sessions ended for a new one, the oldest first; no longer open, kept only to say why.
    std::vector<std::array<char, TOKEN_LENGTH + 1>> m_pushedOut;
};
