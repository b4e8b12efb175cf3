// ZOT_WebLoginThrottle: failed logins counted per source address and per account, across connections and
// across the web interface and the control port, so that guessing passwords is slow from one address and
// from many.
#pragma once

#include "libkor/log/ZOT_LogLineBudget.h"
#include "libkor/threads/ZOT_Mutex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// One object per server, shared by the web login and the control port's login.
//
// Every attempt counts as a failure before its credentials are checked (BeginAttempt), so attempts that run
// side by side cannot pass the limit; a success (AddSuccess) takes its attempt back and clears the source's
// and the account's count. A source (an IPv4 address, or the /64 network of an IPv6 address) is locked out
// for LOCKOUT_SECONDS after FAILURE_LIMIT failures; an account, tried from any source, for
// ACCOUNT_LOCKOUT_SECONDS after ACCOUNT_FAILURE_LIMIT. After a lock-out a single further failure locks the
// key again, each time twice as long (up to the MAX_ values), until FORGET_SECONDS pass without a failure.
//
// An account's lock does not hold against the sources it logged in from before (the latest MAX_KNOWN of
// that account, kept apart from every other account's, so no other account's logins push them out) nor
// against the server machine itself (loopback): there its owner has the source's own limit alone (those
// attempts do not count toward the account's), so strangers who guess from many addresses cannot keep
// the owner out, and the owner's logins give them no more tries.
//
// On the server machine the source is the local user who holds the peer's socket (LocalUserAddress, as
// the kernel names it), whatever loopback address it uses: one local user, or a local proxy and all the
// visitors behind it, can lock only itself out, never the owner's own way in from the machine, and no
// user gains tries by spreading them over loopback addresses. A loopback peer whose user cannot be told
// shares one source with every other such peer.
//
// Thread-safe (one mutex, no other lock taken under it). Each table holds at most MAX_ADDRESSES entries:
// past that the unlocked entry with the oldest attempt goes. A lock is never pushed out: while a table
// holds nothing but locks, a new key is refused as if locked (a source known to the account still gets
// its entry), so a flood of addresses or names can neither grow the table nor flush a lock.
class ZOT_WebLoginThrottle {
public:
    using Clock = std::function<uint64_t()>; // absolute time, ZOT_GetAbsTime's units

    static constexpr uint32_t FAILURE_LIMIT = 5;
    static constexpr uint64_t LOCKOUT_SECONDS = 60;
    static constexpr uint64_t MAX_LOCKOUT_SECONDS = 3600;
    static constexpr uint32_t ACCOUNT_FAILURE_LIMIT = 10;
    static constexpr uint64_t ACCOUNT_LOCKOUT_SECONDS = 30;
    static constexpr uint64_t ACCOUNT_MAX_LOCKOUT_SECONDS = 300;
    static constexpr uint64_t FORGET_SECONDS = 3600;
    static constexpr uint32_t MAX_ADDRESSES = 1024;
    static constexpr uint32_t MAX_KNOWN = 1024;

    // Why BeginAttempt refused.
    enum Refusal : uint32_t { ALLOWED = 0, SOURCE_LOCKED = 1, ACCOUNT_LOCKED = 2 };
    // Appended to the first line about a lock (refusal as BeginAttempt gave it, secondsLeft of the lock):
    // how its owner still gets in. An account's lock holds neither against the sources it logged in from
    // before nor against the server machine; a source's lock holds against every account, so the server
    // machine's own is shut until it ends.
    static std::string RecoveryHint(uint32_t refusal, uint64_t secondsLeft);

    explicit ZOT_WebLoginThrottle(Clock clock = {});

    // What the limits count address under: "a.b.c.d" for IPv4 (also mapped into IPv6), "x:x:x:x::/64" for
    // IPv6, "127.0.0.1" for every address of this machine (127/8, ::1); a port ("a.b.c.d:p", "[v6]:p") is
    // dropped. Anything else stays as it is (a LocalUserAddress among them).
    static std::string SourceOf(const std::string& address);
    // The address to count a peer on this machine under, given the user owning its socket
    // (ZOT_GetLocalPeerUid): "local user UID".
    static std::string LocalUserAddress(uint32_t uid);

    // Counts an attempt of account (may be empty) from address before its check. ALLOWED, or why it must be
    // refused without a check. *firstRefusal (optional): 1 for the first refusal of that lock-out, the one
    // worth a log line. *locked (optional): 1 when this attempt, should it fail, started a lock-out.
    // *secondsLeft (optional): on a refusal, how long the lock still holds (0 when no lock is known).
    uint32_t BeginAttempt(const std::string& address, const std::string& account, int* firstRefusal = nullptr,
                          int* locked = nullptr, uint64_t* secondsLeft = nullptr);
    // The attempt succeeded: the source's count starts afresh, and the source is known to the account from
    // now on. The account's count, which attempts from a known source do not touch, starts afresh after a
    // first success from elsewhere, but a lock-out's doubling stays until forgotten.
    void AddSuccess(const std::string& address, const std::string& account);
    // 1 while the source of address is locked out.
    int IsLockedOut(const std::string& address);

    // 1 when a line about a failed login or a lock-out from address may be written now: the web interface
    // and the control port share one budget for all sources (ZOT_LogLineBudget; the lock-out already
    // bounds each source), so that failed logins from many addresses cannot wash the message log out.
    // *suppressed gets the source's lines left out since its last one.
    int AllowLine(const std::string& address, uint32_t* suppressed);
    // Sums up the lines left out in one line, at most every ZOT_LogLineBudget::SUMMARY_SECONDS (at once
    // with force). The server's run loop calls it.
    void LogLeftOutLines(bool force) { m_lines.LogLeftOut(force); }

private:
    struct Entry {
        uint32_t failures = 0;    // since the last lock-out ended (or the start)
        uint32_t lockouts = 0;    // lock-outs since the key was last forgotten
        uint64_t lastAttempt = 0; // when the key was last tried
        uint64_t lockedUntil = 0;
        bool refusalLogged = false;
    };
    struct Limits {
        uint32_t failures;
        uint64_t lockout;
        uint64_t maxLockout;
    };
    using Table = std::map<std::string, Entry>;

    uint64_t Now() const;
    // The live entry of key (a stale one starts afresh), made when missing; the table stays bounded. Null
    // when key is new and the table full of locks, unless overBound lets it pass the bound.
    Entry* Touch(Table* table, const std::string& key, uint64_t now, bool overBound);
    // Whether account logged in from the source of address before, or address is this machine's. m_lock
    // held.
    bool IsKnown(const std::string& address, const std::string& account) const;
    // 1 when a refusal for a full table is worth a log line (one a minute). m_lock held.
    int FirstFullRefusal(uint64_t now);
    // Counts one failure; 1 when it starts a lock-out.
    int Count(Entry* entry, const Limits& limits, uint64_t now);

    Clock m_clock;
    ZOT_Mutex m_lock;
    Table m_sources;
    Table m_accounts;
    // account -> its sources -> order of their last success. Only accounts that logged in have a list.
    std::map<std::string, std::map<std::string, uint64_t>> m_known;
    uint64_t m_knownOrder = 0;
    uint64_t m_fullLoggedAt = 0;
    ZOT_LogLineBudget m_lines{"ZOT_WebLoginThrottle::LogLeftOutLines", "lines about failed logins", 0};
};
