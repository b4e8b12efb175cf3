// ZOT_WebLoginThrottle: failed web logins counted per peer address, so that guessing passwords is slow.
#pragma once

#include "libkor/threads/ZOT_Mutex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// Thread-safe (one mutex, no other lock taken under it). FAILURE_LIMIT failures in a row lock the address
// out for LOCKOUT_SECONDS; a success clears its count. The table holds at most MAX_ADDRESSES entries:
// past that the entry with the oldest failure goes, so a flood of addresses cannot grow it.
class ZOT_WebLoginThrottle {
public:
    using Clock = std::function<uint64_t()>; // absolute time, ZOT_GetAbsTime's units

    static constexpr uint32_t FAILURE_LIMIT = 5;
    static constexpr uint64_t LOCKOUT_SECONDS = 60;
    static constexpr uint32_t MAX_ADDRESSES = 1024;

    explicit ZOT_WebLoginThrottle(Clock clock = {});

    // 1 while the address is locked out (its login is answered 429 without a check).
    int IsLockedOut(const std::string& address);
    // Counts a failure; 1 when it locks the address out.
    int AddFailure(const std::string& address);
    void AddSuccess(const std::string& address);

private:
    struct Entry {
        uint32_t failures = 0;
        uint64_t lastFailure = 0;
        uint64_t lockedUntil = 0;
    };
    uint64_t Now() const;

    Clock m_clock;
    ZOT_Mutex m_lock;
    std::map<std::string, Entry> m_entries;
};
