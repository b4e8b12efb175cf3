#include "trovsrs/web/ZOT_WebLoginThrottle.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/threads/ZOT_MutexLock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <netinet/in.h>

ZOT_WebLoginThrottle::ZOT_WebLoginThrottle(Clock clock) : m_clock(std::move(clock)) {}

uint64_t ZOT_WebLoginThrottle::Now() const {
    return m_clock ? m_clock() : ZOT_GetAbsTime();
}

std::string ZOT_WebLoginThrottle::SourceOf(const std::string& address) {
    std::string host = address;
    if (!host.empty() && host.front() == '[') {
        const size_t end = host.find(']');
        if (end != std::string::npos) host = host.substr(1, end - 1);
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
        host = host.substr(0, host.find(':'));
    }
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

ZOT_WebLoginThrottle::Entry& ZOT_WebLoginThrottle::Touch(Table* table, const std::string& key, uint64_t now) {
    auto it = table->find(key);
    if (it == table->end()) {
        if (table->size() >= MAX_ADDRESSES) {
            auto oldest = std::min_element(table->begin(), table->end(), [](const auto& a, const auto& b) {
                return a.second.lastAttempt < b.second.lastAttempt;
            });
            table->erase(oldest);
        }
        it = table->emplace(key, Entry{}).first;
    }
    Entry& e = it->second;
    if (e.lastAttempt && e.lockedUntil <= now &&
        now - e.lastAttempt >= FORGET_SECONDS * ZOT_ABS_TIME_PER_SECOND)
        e = Entry{};
    return e;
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
                                            int* firstRefusal, int* locked) {
    if (firstRefusal) *firstRefusal = 0;
    if (locked) *locked = 0;
    std::string name = account;
    for (char& c : name)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    ZOT_MutexLock guard(m_lock);
    const uint64_t now = Now();
    Entry& source = Touch(&m_sources, SourceOf(address), now);
    Entry* user = name.empty() ? nullptr : &Touch(&m_accounts, name, now);
    Entry* lockedBy = source.lockedUntil > now ? &source : user && user->lockedUntil > now ? user : nullptr;
    if (lockedBy) {
        if (firstRefusal && !lockedBy->refusalLogged) *firstRefusal = 1;
        lockedBy->refusalLogged = true;
        return lockedBy == &source ? SOURCE_LOCKED : ACCOUNT_LOCKED;
    }
    int startsLock = Count(&source, {FAILURE_LIMIT, LOCKOUT_SECONDS, MAX_LOCKOUT_SECONDS}, now);
    if (user)
        startsLock |=
            Count(user, {ACCOUNT_FAILURE_LIMIT, ACCOUNT_LOCKOUT_SECONDS, ACCOUNT_MAX_LOCKOUT_SECONDS}, now);
    if (locked) *locked = startsLock;
    return ALLOWED;
}

void ZOT_WebLoginThrottle::AddSuccess(const std::string& address, const std::string& account) {
    std::string name = account;
    for (char& c : name)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    ZOT_MutexLock guard(m_lock);
    m_sources.erase(SourceOf(address));
    if (!name.empty()) m_accounts.erase(name);
}

int ZOT_WebLoginThrottle::IsLockedOut(const std::string& address) {
    ZOT_MutexLock guard(m_lock);
    const auto it = m_sources.find(SourceOf(address));
    return it != m_sources.end() && it->second.lockedUntil > Now() ? 1 : 0;
}
