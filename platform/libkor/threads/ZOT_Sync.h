// ZOT_Sync: the platform's synchronisation interfaces (mutex, event, semaphore), their factories,
// the wait results and ZOT_Sleep.
#pragma once

#include <cstdint>

// Wait time-out meaning "no limit".
inline constexpr uint32_t ZOT_INFINITE = 0xFFFFFFFF;
// Results of every wait: the object was obtained / the time-out passed first.
inline constexpr uint32_t ZOT_WAIT_OBTAINED = 1;
inline constexpr uint32_t ZOT_WAIT_TIMEOUT = 15;

// Recursive mutex with timed lock. The thread that locks must be the one that unlocks.
class ZOT_VirtualMutex {
public:
    virtual ~ZOT_VirtualMutex() = default;
    virtual void Destroy() { delete this; }
    // 1 when locked (recursively by the owner too), 15 when the time-out passed; 0 on a broken object.
    virtual uint32_t Lock(uint32_t timeoutMs) = 0;
    // 1 when released; 0 when the calling thread does not hold the mutex.
    virtual int Unlock() = 0;
};

// Manual-reset event: once set it stays signalled, for every waiter, until Reset.
class ZOT_VirtualEvent {
public:
    virtual ~ZOT_VirtualEvent() = default;
    virtual void Destroy() { delete this; }
    // 1 when the event is (or becomes) signalled within the time-out, 15 otherwise.
    virtual uint32_t Wait(uint32_t timeoutMs) = 0;
    // Signals the event and wakes every waiter; 1.
    virtual int Set() = 0;
    // Makes the event unsignalled; 1.
    virtual int Reset() = 0;
    // 1 while signalled.
    [[nodiscard]] virtual int IsSet() = 0;
};

// Counting semaphore with a maximum count.
class ZOT_VirtualSemaphore {
public:
    virtual ~ZOT_VirtualSemaphore() = default;
    virtual void Destroy() { delete this; }
    // Takes one count: 1 when taken within the time-out, 15 otherwise.
    virtual uint32_t Wait(uint32_t timeoutMs) = 0;
    // Adds one count and wakes one waiter; 0 (count unchanged) when the count is at its maximum.
    virtual int Release() = 0;
    // The current count (a snapshot).
    [[nodiscard]] virtual uint32_t GetCount() = 0;
};

// What mutex, event and semaphore have in common: a wait (lock) and the operation that lets a waiter
// through (unlock, set, release). Code that only waits takes any of them through this interface.
class ZOT_SyncObject {
public:
    virtual ~ZOT_SyncObject() = default;
    virtual uint32_t SyncWait(uint32_t timeoutMs) = 0;
    virtual int SyncRelease() = 0;
};

// Factories: new platform objects owned by the caller (Destroy), or null when they cannot be made.
ZOT_VirtualMutex* ZOT_CreateMutex();
// manualReset: accepted for the callers' sake, but every event is manual-reset (a stop event must stay
// signalled for all who look at it). initialState: nonzero creates the event signalled.
ZOT_VirtualEvent* ZOT_CreateEvent(int manualReset, int initialState);
// initialCount is cut to maxCount; maxCount 0 is taken as 1.
ZOT_VirtualSemaphore* ZOT_CreateSemaphore(uint32_t initialCount, uint32_t maxCount);

// Suspends the calling thread for ms milliseconds.
void ZOT_Sleep(uint32_t ms);
