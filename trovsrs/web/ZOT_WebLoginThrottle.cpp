#include "trovsrs/web/ZOT_WebLoginThrottle.h"

#include "libkor/net/ZOT_LocalPeer.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/threads/ZOT_MutexLock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <netinet/in.h>
#include <string_view>

ZOT_WebLoginThrottle::ZOT_WebLoginThrottle(Clock clock) : m_clock(std::move(clock)) {}

uint64_t ZOT_WebLoginThrottle::Now() const {
    return m_clock ? m_clock() : ZOT_GetAbsTime();
}

namespace {

// The address without its port ("a.b.c.d:p", "[v6]:p").
std::string HostOf(const std::string& address) {
    std::string host = address;
    if (!host.empty() && host.front() == '[') {
        const size_t end = host.find(']');
        if (end != std::string::npos) host = host.substr(1, end - 1);
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
        host = host.substr(0, host.find(':'));
    }
    return host;
}

constexpr std::string_view kLocalUser = "local user ";

bool IsLocalUser(const std::string& address) {
    return address.compare(0, kLocalUser.size(), kLocalUser) == 0;
}

// Whether address is this machine's own: a local user, or a loopback address.
bool IsLoopback(const std::string& address) {
    return IsLocalUser(address) || ZOT_IsLoopbackAddress(HostOf(address).c_str());
}

} // namespace

std::string ZOT_WebLoginThrottle::LocalUserAddress(uint32_t uid) {
    return std::string(kLocalUser) + std::to_string(uid);
}

std::string ZOT_WebLoginThrottle::SourceOf(const std::string& address) {
    // A local user is a source of its own, whichever loopback address it uses.
    if (IsLocalUser(address)) return address;
    // A loopback peer whose user is unknown shares one source: the machine passes account locks, so its
    // many loopback addresses must not each bring a limit of their own.
    if (IsLoopback(address)) return "127.0.0.1";
    const std::string host = HostOf(address);
    char text[INET6_ADDRSTRLEN] = "";
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        inet_ntop(AF_INET, &v4, text, sizeof(text));
        return text;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return address;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof(text));
        return text;
    }
    // One IPv6 host commonly holds a whole /64.
    memset(v6.s6_addr + 8, 0, 8);
    inet_ntop(AF_INET6, &v6, text, sizeof(text));
    return std::string(text) + "/64";
}

ZOT_WebLoginThrottle::Entry* ZOT_WebLoginThrottle::Touch(Table* table, const std::string& key, uint64_t now,
                                                         bool overBound) {
    auto it = table->find(key);
    if (it == table->end()) {
        if (table->size() >= MAX_ADDRESSES) {
            // The oldest entry that holds no lock goes; locks stay until they end.
            auto oldest = table->end();
            for (auto at = table->begin(); at != table->end(); ++at)
                if (at->second.lockedUntil <= now &&
                    (oldest == table->end() || at->second.lastAttempt < oldest->second.lastAttempt))
                    oldest = at;
            if (oldest != table->end())
                table->erase(oldest);
            else if (!overBound)
                return nullptr;
        }
        it = table->emplace(key, Entry{}).first;
    }
    Entry& e = it->second;
    if (e.lastAttempt && e.lockedUntil <= now &&
        now - e.lastAttempt >= FORGET_SECONDS * ZOT_ABS_TIME_PER_SECOND)
        e = Entry{};
    return &e;
}

bool ZOT_WebLoginThrottle::IsKnown(const std::string& address, const std::string& account) const {
    if (IsLoopback(address)) return true;
    const auto sources = account.empty() ? m_known.end() : m_known.find(account);
    return sources != m_known.end() && sources->second.count(SourceOf(address)) != 0;
}

int ZOT_WebLoginThrottle::FirstFullRefusal(uint64_t now) {
    if (m_fullLoggedAt && now - m_fullLoggedAt < 60 * ZOT_ABS_TIME_PER_SECOND) return 0;
    m_fullLoggedAt = now;
    return 1;
}

int ZOT_WebLoginThrottle::Count(Entry* e, const Limits& limits, uint64_t now) {
    e->lastAttempt = now;
    // After a lock-out every failure locks again.
    if (++e->failures < (e->lockouts ? 1 : limits.failures)) return 0;
    const uint32_t doublings = std::min<uint32_t>(e->lockouts, 16);
    const uint64_t seconds = std::min(limits.lockout << doublings, limits.maxLockout);
    e->lockedUntil = now + seconds * ZOT_ABS_TIME_PER_SECOND;
    e->failures = 0;
    ++e->lockouts;
    e->refusalLogged = false;
    return 1;
}

uint32_t ZOT_WebLoginThrottle::BeginAttempt(const std::string& address, const std::string& account,
                                            int* firstRefusal, int* locked, uint64_t* secondsLeft) {
    if (firstRefusal) *firstRefusal = 0;
    if (locked) *locked = 0;
    if (secondsLeft) *secondsLeft = 0;
    std::string name = account;
    for (char& c : name)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const std::string key = SourceOf(address);
    ZOT_MutexLock guard(m_lock);
    const uint64_t now = Now();
    const bool known = IsKnown(address, name);
    Entry* source = Touch(&m_sources, key, now, known);
    Entry* user = name.empty() || !source ? nullptr : Touch(&m_accounts, name, now, known);
    if (!source || (!name.empty() && !user)) {
        // Both tables are full of locks: a new key waits until one ends.
        if (firstRefusal) *firstRefusal = FirstFullRefusal(now);
        return source ? ACCOUNT_LOCKED : SOURCE_LOCKED;
    }
    Entry* lockedBy = source->lockedUntil > now                   ? source
                      : user && user->lockedUntil > now && !known ? user
                                                                  : nullptr;
    if (lockedBy) {
        if (firstRefusal && !lockedBy->refusalLogged) *firstRefusal = 1;
        lockedBy->refusalLogged = true;
        if (secondsLeft)
            *secondsLeft =
                (lockedBy->lockedUntil - now + ZOT_ABS_TIME_PER_SECOND - 1) / ZOT_ABS_TIME_PER_SECOND;
        return lockedBy == source ? SOURCE_LOCKED : ACCOUNT_LOCKED;
    }
    int startsLock = Count(source, {FAILURE_LIMIT, LOCKOUT_SECONDS, MAX_LOCKOUT_SECONDS}, now);
    // A known source has its own limit alone: its attempts neither lock the account nor use up what
    // strangers may try.
    if (user && !known)
        startsLock |=
            Count(user, {ACCOUNT_FAILURE_LIMIT, ACCOUNT_LOCKOUT_SECONDS, ACCOUNT_MAX_LOCKOUT_SECONDS}, now);
    if (locked) *locked = startsLock;
    return ALLOWED;
}

void ZOT_WebLoginThrottle::AddSuccess(const std::string& address, const std::string& account) {
    std::string name = account;
    for (char& c : name)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const std::string key = SourceOf(address);
    ZOT_MutexLock guard(m_lock);
    m_sources.erase(key);
    if (name.empty()) return;
    const auto user = m_accounts.find(name);
    if (!IsKnown(address, name) && user != m_accounts.end()) {
        // This attempt counted against the account; the lock it may have started goes. The owner getting
        // in proves nothing about the guesses from elsewhere, though: once locked, the account keeps its
        // doubling until forgotten.
        if (user->second.lockouts) {
            user->second.failures = 0;
            user->second.lockedUntil = 0;
        } else {
            m_accounts.erase(user);
        }
    }
    auto& sources = m_known[name];
    sources[key] = ++m_knownOrder;
    if (sources.size() <= MAX_KNOWN) return;
    sources.erase(std::min_element(sources.begin(), sources.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; }));
}

int ZOT_WebLoginThrottle::IsLockedOut(const std::string& address) {
    ZOT_MutexLock guard(m_lock);
    const auto it = m_sources.find(SourceOf(address));
    return it != m_sources.end() && it->second.lockedUntil > Now() ? 1 : 0;
}

int ZOT_WebLoginThrottle::AllowLine(const std::string& address, uint32_t* suppressed) {
    return m_lines.Allow(SourceOf(address), suppressed);
}

std::string ZOT_WebLoginThrottle::RecoveryHint(uint32_t refusal, uint64_t secondsLeft) {
    if (refusal == ACCOUNT_LOCKED)
        return "its owner still logs in from an address that logged in before, or on the server machine "
               "itself";
    // The source's lock shuts the way in from there for every account, the server machine's own too.
    std::string hint = "its owner still logs in from another address that logged in before, or from this one "
                       "once the lock ends";
    if (secondsLeft) hint += " in " + std::to_string(secondsLeft) + " s";
    return hint;
}
