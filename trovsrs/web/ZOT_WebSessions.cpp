/*
 * Issues random session tokens and decides which requests belong to an open session.
 * BuildSessionId adds one after DropEnded and ChoosePushedOut have made room. CheckSessionId
 * renews lastUsed, on which both the idle limit and the choice of the session to end depend. The
 * open sessions and the tokens of pushed-out ones are two vectors under m_lock, which DropEnded
 * and ChoosePushedOut expect to be held already.
 */
#include "trovsrs/web/ZOT_WebSessions.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_Digest.h"
#include "libkor/threads/ZOT_MutexLock.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

ZOT_WebSessions::ZOT_WebSessions(Clock clock) : m_clock(std::move(clock)) {}

ZOT_WebSessions::~ZOT_WebSessions() {
    ClearSessions();
}

uint64_t ZOT_WebSessions::Now() const {
    return m_clock ? m_clock() : ZOT_GetAbsTime();
}

void ZOT_WebSessions::DropEnded(uint64_t now) {
    const uint64_t idle = IDLE_SECONDS * ZOT_ABS_TIME_PER_SECOND;
    const uint64_t age = AGE_SECONDS * ZOT_ABS_TIME_PER_SECOND;
    // The times are unsigned, so each subtraction needs its now > test: a clock 5 units behind
    // lastUsed would otherwise wrap to a huge span and end the session. Age counts from created,
    // which use never renews, so even a busy session ends after 12 hours.
    auto ended = [&](Session& s) {
        // A clock that went back counts as no time passed.
        const bool gone =
            (now > s.lastUsed && now - s.lastUsed >= idle) || (now > s.created && now - s.created >= age);
        if (gone) OPENSSL_cleanse(s.token, sizeof(s.token));
        return gone;
    };
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(), ended), m_sessions.end());
}

int ZOT_WebSessions::BuildSessionId(char* buffer, uint32_t capacity, const Account& account) {
    if (!buffer || capacity == 0) return 0;
    // Emptied ahead of the later checks, so a failure leaves the caller an empty string and not
    // old contents.
    buffer[0] = '\0';
    if (capacity < TOKEN_LENGTH + 1) return 0;
    unsigned char bytes[TOKEN_LENGTH / 2];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) return 0;
    Session session{};
    static const char hex[] = "0123456789abcdef";
    // Each of the 16 bytes gives two digits, high half first: 0xa7 becomes "a7". The 33rd
    // character is still the zero from Session{}, which terminates the token.
    for (size_t k = 0; k < sizeof(bytes); ++k) {
        session.token[2 * k] = hex[bytes[k] >> 4];
        session.token[2 * k + 1] = hex[bytes[k] & 15];
    }
    OPENSSL_cleanse(bytes, sizeof(bytes));
    ZOT_MutexLock lock(m_lock);
    const uint64_t now = Now();
    session.created = now;
    session.lastUsed = now;
    session.accountChecked = now;
    session.account = account;
    // Timed-out sessions go first, so that no live one is pushed out for a place that was free
    // anyway.
    DropEnded(now);
    const auto oldest = ChoosePushedOut(account);
    if (oldest != m_sessions.end()) {
        // Remembers 64 tokens at most; the one pushed out longest ago makes way.
        if (m_pushedOut.size() >= MAX_SESSIONS) {
            OPENSSL_cleanse(m_pushedOut.front().data(), m_pushedOut.front().size());
            m_pushedOut.erase(m_pushedOut.begin());
        }
        m_pushedOut.emplace_back();
        // The copy has to come before the wipe, and both before the erase, which invalidates
        // oldest. Tokens arrive here for either reason ChoosePushedOut has, the account's own
        // share as well as a full table.
        memcpy(m_pushedOut.back().data(), oldest->token, TOKEN_LENGTH + 1);
        OPENSSL_cleanse(oldest->token, sizeof(oldest->token));
        m_sessions.erase(oldest);
    }
    m_sessions.push_back(session);
    memcpy(buffer, session.token, TOKEN_LENGTH + 1);
    OPENSSL_cleanse(session.token, sizeof(session.token));
    return 1;
}

bool ZOT_WebSessions::SameAccount(const Account& a, const Account& b) {
    // Sessions without an account are each one of their own.
    return a.name[0] && a.server == b.server && strcmp(a.name, b.name) == 0;
}

std::vector<ZOT_WebSessions::Session>::iterator ZOT_WebSessions::ChoosePushedOut(const Account& account) {
    const auto lessUsed = [](const Session& a, const Session& b) { return a.lastUsed < b.lastUsed; };
    // The account's own least recently used, once it holds its share.
    uint32_t own = 0;
    // The account's share is tested before the table's size: with 16 sessions open, its 17th login
    // ends its own least recently used one even if the table has room.
    auto ownOldest = m_sessions.end();
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
        if (SameAccount(account, it->account)) {
            ++own;
            if (ownOldest == m_sessions.end() || lessUsed(*it, *ownOldest)) ownOldest = it;
        }
    if (own >= MAX_SESSIONS_PER_ACCOUNT) return ownOldest;
    if (m_sessions.size() < MAX_SESSIONS) return m_sessions.end();
    // Full: the least recently used session of the account that holds the most. At most MAX_SESSIONS
    // sessions, so counting them pairwise stays small.
    auto chosen = m_sessions.end();
    uint32_t chosenHeld = 0;
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        // SameAccount is false for a session without a name even against itself, so the address
        // test is what counts it as 1.
        uint32_t held = 0;
        for (const Session& other : m_sessions)
            held += &other == &*it || SameAccount(it->account, other.account) ? 1 : 0;
        // More sessions held wins, and on a tie the older lastUsed. If two accounts hold 16 each
        // and 32 nameless sessions fill the rest, a third account's login ends the least recently
        // used of those two accounts' 32.
        if (chosen == m_sessions.end() || held > chosenHeld || (held == chosenHeld && lessUsed(*it, *chosen))) {
            chosen = it;
            chosenHeld = held;
        }
    }
    return chosen;
}

int ZOT_WebSessions::IsOpen(const char* sessionId) {
    if (!sessionId || strlen(sessionId) != TOKEN_LENGTH) return 0;
    ZOT_MutexLock lock(m_lock);
    DropEnded(Now());
    int open = 0;
    // Results are gathered with |= and no early exit, so the time taken does not show which
    // session matched.
    for (Session& s : m_sessions)
        open |= ZOT_ConstantTimeEquals(s.token, sessionId);
    return open;
}

int ZOT_WebSessions::WasPushedOut(const char* sessionId) {
    if (!sessionId || strlen(sessionId) != TOKEN_LENGTH) return 0;
    ZOT_MutexLock lock(m_lock);
    int found = 0;
    for (const auto& token : m_pushedOut)
        found |= ZOT_ConstantTimeEquals(token.data(), sessionId);
    return found;
}

int ZOT_WebSessions::CheckSessionId(const char* sessionId, const char* cookie, Account* account) {
    if (!sessionId || !cookie || strlen(sessionId) != TOKEN_LENGTH || strlen(cookie) != TOKEN_LENGTH)
        return 0;
    ZOT_MutexLock lock(m_lock);
    const uint64_t now = Now();
    DropEnded(now);
    // Every open session is compared whole, so that the time taken tells nothing of a near match.
    Session* found = nullptr;
    for (Session& s : m_sessions) {
        // A single & runs both comparisons for every session, where && would skip the second after
        // a mismatch.
        const int both = ZOT_ConstantTimeEquals(s.token, sessionId) & ZOT_ConstantTimeEquals(s.token, cookie);
        if (both && !found) found = &s;
    }
    if (!found) return 0;
    // lastUsed only moves forward, so a clock set back cannot make a session look older than it
    // is.
    if (now > found->lastUsed) found->lastUsed = now;
    // Copied under the lock, so the caller's account stays valid if the session ends right
    // afterwards.
    if (account) *account = found->account;
    return 1;
}

uint32_t ZOT_WebSessions::EndSessionsOf(const char* name) {
    // An empty name is refused because sessions opened without an account have that name and
    // server 0, and would all match below.
    if (!name || !name[0]) return 0;
    ZOT_MutexLock lock(m_lock);
    auto of = [&](Session& s) {
        const bool match = !s.account.server && strcmp(s.account.name, name) == 0;
        if (match) OPENSSL_cleanse(s.token, sizeof(s.token));
        return match;
    };
    const size_t before = m_sessions.size();
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(), of), m_sessions.end());
    return static_cast<uint32_t>(before - m_sessions.size());
}

int ZOT_WebSessions::IsAccountCheckDue(const char* sessionId, bool stamp) {
    if (!sessionId || strlen(sessionId) != TOKEN_LENGTH) return 0;
    ZOT_MutexLock lock(m_lock);
    const uint64_t now = Now();
    for (Session& s : m_sessions)
        if (ZOT_ConstantTimeEquals(s.token, sessionId)) {
            if (s.account.server || !ZOT_SystemAccountCheck::IsDue(s.accountChecked, now)) return 0;
            // Test and stamp share one hold of the lock, so simultaneous requests do not all take
            // on the same check. Without stamp the check stays due.
            if (stamp) s.accountChecked = now;
            return 1;
        }
    return 0;
}

int ZOT_WebSessions::EndSession(const char* sessionId) {
    if (!sessionId) return 0;
    ZOT_MutexLock lock(m_lock);
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
        if (ZOT_ConstantTimeEquals(it->token, sessionId)) {
            OPENSSL_cleanse(it->token, sizeof(it->token));
            m_sessions.erase(it);
            return 1;
        }
    return 0;
}

int ZOT_WebSessions::EndAllOnNewMark(uint64_t mark) {
    ZOT_MutexLock lock(m_lock);
    // m_mark starts at 0, so a first mark of 0 ends nothing and any other ends all sessions.
    // Unlike ClearSessions, this leaves the pushed-out tokens in place.
    if (mark == m_mark) return 0;
    m_mark = mark;
    for (Session& s : m_sessions)
        OPENSSL_cleanse(s.token, sizeof(s.token));
    m_sessions.clear();
    return 1;
}

void ZOT_WebSessions::ClearSessions() {
    ZOT_MutexLock lock(m_lock);
    for (Session& s : m_sessions)
        OPENSSL_cleanse(s.token, sizeof(s.token));
    m_sessions.clear();
    for (auto& token : m_pushedOut)
        OPENSSL_cleanse(token.data(), token.size());
    m_pushedOut.clear();
}

// Counts the table as it stands, without DropEnded, so sessions past their time may still be
// included.
uint32_t ZOT_WebSessions::GetCount() {
    ZOT_MutexLock lock(m_lock);
    return static_cast<uint32_t>(m_sessions.size());
}
