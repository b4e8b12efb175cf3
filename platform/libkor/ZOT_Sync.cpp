// ZOT_Sync: Linux implementations of the mutex, event and semaphore interfaces.
#include "ZOT_Sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(uint32_t timeoutMs) { return Clock::now() + std::chrono::milliseconds(timeoutMs); }

// Recursive mutex with timed lock. Built on std::mutex and a condition variable rather than
// std::recursive_timed_mutex: its timed lock goes through pthread_mutex_clocklock, which the thread
// sanitizer of our tool chain does not see, and the owner check of Unlock needs the owner anyway.
class ZOT_LinuxMutex final : public ZOT_VirtualMutex {
public:
    uint32_t Lock(uint32_t timeoutMs) override {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock lock(m_state);
        if (m_depth && m_owner == self) {
            ++m_depth;
            return ZOT_WAIT_OBTAINED;
        }
        if (m_depth) {
            if (timeoutMs == 0)
                return ZOT_WAIT_TIMEOUT;
            auto isFree = [this] { return m_depth == 0; };
            ++m_waiters;
            bool free = true;
            if (timeoutMs == ZOT_INFINITE)
                m_released.wait(lock, isFree);
            else
                free = m_released.wait_until(lock, Deadline(timeoutMs), isFree);
            --m_waiters;
            if (!free)
                return ZOT_WAIT_TIMEOUT;
        }
        m_owner = self;
        m_depth = 1;
        return ZOT_WAIT_OBTAINED;
    }

    int Unlock() override {
        std::unique_lock lock(m_state);
        // Releasing a mutex that the thread does not hold is refused, not undefined.
        if (m_depth == 0 || m_owner != std::this_thread::get_id())
            return 0;
        if (--m_depth == 0) {
            m_owner = std::thread::id();
            if (m_waiters) {
                lock.unlock();
                m_released.notify_one();
            }
        }
        return 1;
    }

private:
    std::mutex m_state; // guards the members below; held only for a few steps
    std::condition_variable m_released;
    std::thread::id m_owner;
    uint32_t m_depth = 0;   // how often the owner holds it; 0 when free
    uint32_t m_waiters = 0; // threads blocked in Lock
};

class ZOT_LinuxEvent final : public ZOT_VirtualEvent {
public:
    explicit ZOT_LinuxEvent(bool signalled) : m_signalled(signalled) {}

    uint32_t Wait(uint32_t timeoutMs) override {
        std::unique_lock lock(m_mutex);
        auto isSet = [this] { return m_signalled; };
        if (timeoutMs == ZOT_INFINITE)
            m_cond.wait(lock, isSet);
        else if (!m_cond.wait_until(lock, Deadline(timeoutMs), isSet))
            return ZOT_WAIT_TIMEOUT;
        return ZOT_WAIT_OBTAINED;
    }

    int Set() override {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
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
        auto available = [this] { return m_count > 0; };
        if (timeoutMs == ZOT_INFINITE)
            m_cond.wait(lock, available);
        else if (!m_cond.wait_until(lock, Deadline(timeoutMs), available))
            return ZOT_WAIT_TIMEOUT;
        --m_count;
        return ZOT_WAIT_OBTAINED;
    }

    int Release() override {
        {
            std::lock_guard lock(m_mutex);
            if (m_count >= m_max)
                return 0;
            ++m_count;
        }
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
};

} // namespace

ZOT_VirtualMutex* ZOT_CreateMutex() { return new (std::nothrow) ZOT_LinuxMutex(); }

ZOT_VirtualEvent* ZOT_CreateEvent(int /*manualReset*/, int initialState) {
    return new (std::nothrow) ZOT_LinuxEvent(initialState != 0);
}

ZOT_VirtualSemaphore* ZOT_CreateSemaphore(uint32_t initialCount, uint32_t maxCount) {
    return new (std::nothrow) ZOT_LinuxSemaphore(initialCount, maxCount ? maxCount : 1);
}

void ZOT_Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
