// ZOT_ThreadObj: base of every worker thread — start (Lock), stop (Unlock: signal, then join), stop event.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Event.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// Thread status values that derived classes keep in the object.
inline constexpr uint32_t ZOT_THREAD_IDLE = 10;
inline constexpr uint32_t ZOT_THREAD_RUNNING = 11;

// A derived class supplies ThreadFunc, which loops while GetStopEvent()->Wait(0) returns 15 and never
// blocks longer than about 100 ms at a time.
//
// Lifetime contract: a thread object is never destroyed while its thread runs. A derived class whose
// ThreadFunc touches its own members MUST call StopThread() first thing in its destructor: once its
// destructor has finished, its members are gone while the thread could still be using them. The base
// destructor stops a thread that is still running as a last resort (logged at level 4), which is only
// safe for a ThreadFunc that uses nothing of the derived class after a stop request.
//
// Lock, Unlock, StopThread and Wait may be called from any thread; Unlock from the thread itself only
// signals (a thread cannot join itself).
class ZOT_ThreadObj : public ZOT_Object {
public:
    // needWindowsCOM is kept for callers that pass it; nothing on Linux depends on it.
    explicit ZOT_ThreadObj(int needWindowsCOM = 0);
    ~ZOT_ThreadObj() override;
    ZOT_ThreadObj(const ZOT_ThreadObj&) = delete;
    ZOT_ThreadObj& operator=(const ZOT_ThreadObj&) = delete;

    // Starts ThreadFunc on a new thread after clearing the stop event. 0 with an error code (errno
    // style: EBUSY while the previous thread still runs, EINVAL without a stop event, or the system's
    // code when no thread could be made).
    virtual int Lock(uint32_t* outError = nullptr);
    // Asks the thread to stop and waits for it to end (StopThread); the caller's name goes into the
    // warning logged when the exit time-out passes. 1.
    virtual int Unlock(const char* caller = nullptr);
    // The thread body; its result is the thread's exit code.
    virtual uint32_t ThreadFunc() = 0;

    // Signals the stop event, waits up to the exit time-out (then warns at level 4 and keeps waiting)
    // and joins the thread. Safe to call when no thread was started or it already ended. 1.
    int StopThread(const char* caller = nullptr);

    // Waits for the thread to end: 1 ended, 15 still running after the time-out, 0 when no thread
    // was ever started.
    uint32_t Wait(uint32_t timeoutMs);
    // 1 while a started thread has not yet returned from ThreadFunc.
    [[nodiscard]] int IsRunning() const;
    // The last thread's exit code (0 before one ended).
    [[nodiscard]] uint32_t GetThreadExitCode() const;

    [[nodiscard]] ZOT_Event* GetStopEvent() { return &m_stopEvent; }
    // True once a stop was requested (the stop event is signalled).
    [[nodiscard]] bool IsStopRequested() { return m_stopEvent.Wait(0) == ZOT_WAIT_OBTAINED; }

    [[nodiscard]] uint32_t GetThreadStatus() const { return m_threadStatus.load(); }
    void SetThreadStatus(uint32_t status) { m_threadStatus.store(status); }
    [[nodiscard]] uint32_t GetReportThreadErrors() const { return m_reportThreadErrors.load(); }
    void SetReportThreadErrors(uint32_t report) { m_reportThreadErrors.store(report); }
    [[nodiscard]] uint32_t GetThreadExitTimeout() const { return m_threadExitTimeout.load(); }
    void SetThreadExitTimeout(uint32_t timeoutMs) { m_threadExitTimeout.store(timeoutMs); }
    [[nodiscard]] uint32_t NeedWindowsCOM() const { return m_needCom; }

private:
    struct Handle;

    std::shared_ptr<Handle> CurrentHandle() const;

    mutable std::mutex m_handleLock; // guards m_handle (the pointer, not the thread)
    std::shared_ptr<Handle> m_handle;
    ZOT_Event m_stopEvent{1, 0};
    std::atomic<uint32_t> m_threadStatus{ZOT_THREAD_IDLE};
    uint32_t m_needCom;
    std::atomic<uint32_t> m_reportThreadErrors{0};
    std::atomic<uint32_t> m_threadExitTimeout{5000};
};
