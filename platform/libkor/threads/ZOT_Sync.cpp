// ZOT_Sync: Linux implementations of the mutex, event and semaphore interfaces.
#include "libkor/threads/ZOT_Sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(uint32_t timeoutMs) {
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Recursive mutex with timed lock on std::recursive_timed_mutex. The owner and depth are kept beside
// it so that Unlock can refuse a thread that does not hold the mutex (undefined for the std mutex).
class ZOT_LinuxMutex final : public ZOT_VirtualMutex {
public:
    uint32_t Lock(uint32_t timeoutMs) override {
        bool locked;
        if (timeoutMs == ZOT_INFINITE) {
            m_mutex.lock();
            locked = true;
        } else if (timeoutMs == 0) {
            locked = m_mutex.try_lock();
        } else {
            locked = TimedLock(timeoutMs);
        }
        if (!locked) return ZOT_WAIT_TIMEOUT;
        // Only the holder writes these; other threads merely compare the owner with themselves.
        if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return ZOT_WAIT_OBTAINED;
    }

    int Unlock() override {
        if (m_owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return 0;
        if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
        return 1;
    }

private:
    bool TimedLock(uint32_t timeoutMs) {
#if defined(TROV_SANITIZE_THREAD)
        // The thread sanitizer of our tool chain does not see pthread_mutex_clocklock (the steady-clock
        // timed lock); its build waits against the system clock, which it does see.
        return m_mutex.try_lock_until(std::chrono::system_clock::now() +
                                      std::chrono::milliseconds(timeoutMs));
#else
        return m_mutex.try_lock_until(Deadline(timeoutMs));
#endif
    }

    std::recursive_timed_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    uint32_t m_depth = 0; // lock depth of the owner; guarded by m_mutex
};

class ZOT_LinuxEvent final : public ZOT_VirtualEvent {
public:
    explicit ZOT_LinuxEvent(bool signalled) : m_signalled(signalled) {}

    uint32_t Wait(uint32_t timeoutMs) override {
        std::unique_lock lock(m_mutex);
        auto isSet = [this] { return m_signalled; };
        // A poll (the stop checks of every worker loop) must not enter the kernel: a timed wait on an
        // already passed deadline still costs a futex call and a reschedule.
        if (timeoutMs == 0) return m_signalled ? ZOT_WAIT_OBTAINED : ZOT_WAIT_TIMEOUT;
        if (timeoutMs == ZOT_INFINITE)
            m_cond.wait(lock, isSet);
        else if (!m_cond.wait_until(lock, Deadline(timeoutMs), isSet))
            return ZOT_WAIT_TIMEOUT;
        return ZOT_WAIT_OBTAINED;
    }

    int Set() override {
        // Notified under the lock: a waiter that wakes may destroy the event at once (a stop event whose
        // owner goes when it is set), and must not do so while this call still uses it.
        std::lock_guard lock(m_mutex);
        m_signalled = true;
        m_cond.notify_all();
        return 1;
    }

    int Reset() override {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
        return 1;
    }

    int IsSet() override {
        std::lock_guard lock(m_mutex);
        return m_signalled;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled;
};

class ZOT_LinuxSemaphore final : public ZOT_VirtualSemaphore {
public:
    ZOT_LinuxSemaphore(uint32_t initialCount, uint32_t maxCount)
        : m_count(initialCount < maxCount ? initialCount : maxCount), m_max(maxCount) {}

    uint32_t Wait(uint32_t timeoutMs) override {
        std::unique_lock lock(m_mutex);
        if (m_count == 0) {
            if (timeoutMs == 0) return ZOT_WAIT_TIMEOUT;
            auto available = [this] { return m_count > 0; };
            ++m_waiters;
            bool taken = true;
            if (timeoutMs == ZOT_INFINITE)
                m_cond.wait(lock, available);
            else
                taken = m_cond.wait_until(lock, Deadline(timeoutMs), available);
            --m_waiters;
            if (!taken) return ZOT_WAIT_TIMEOUT;
        }
        --m_count;
        return ZOT_WAIT_OBTAINED;
    }

    int Release() override {
        bool wake;
        {
            std::lock_guard lock(m_mutex);
            if (m_count >= m_max) return 0;
            ++m_count;
            wake = m_waiters > 0;
        }
        if (wake) // no system call while nobody sleeps
            m_cond.notify_one();
        return 1;
    }

    uint32_t GetCount() override {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint32_t m_count;
    uint32_t m_max;
    uint32_t m_waiters = 0; // threads blocked in Wait
};

} // namespace

ZOT_VirtualMutex* ZOT_CreateMutex() {
    return new (std::nothrow) ZOT_LinuxMutex();
}

ZOT_VirtualEvent* ZOT_CreateEvent(int /*manualReset*/, int initialState) {
    return new (std::nothrow) ZOT_LinuxEvent(initialState != 0);
}

ZOT_VirtualSemaphore* ZOT_CreateSemaphore(uint32_t initialCount, uint32_t maxCount) {
    return new (std::nothrow) ZOT_LinuxSemaphore(initialCount, maxCount ? maxCount : 1);
}

void ZOT_Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
