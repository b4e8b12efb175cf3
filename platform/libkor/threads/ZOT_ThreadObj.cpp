// ZOT_ThreadObj: thread start, stop and join on std::thread.
#include "libkor/threads/ZOT_ThreadObj.h"

#include "libkor/log/ZOT_Report.h"

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

// One started thread: the std::thread and the event set when ThreadFunc returned. The thread itself
// holds a reference, so the handle outlives an object that its own thread destroyed.
struct ZOT_ThreadObj::Handle {
    std::thread thread;       // guarded by joinLock once started
    std::thread::id threadId; // set before the handle is published; read without a lock
    ZOT_Event done{1, 0};
    std::atomic<uint32_t> exitCode{0};
    std::mutex joinLock;

    ~Handle() {
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach(); // the thread dropped the last reference on its way out
            else
                thread.join();
        }
    }

    void Join() {
        std::lock_guard lock(joinLock);
        if (thread.joinable()) thread.join();
    }
};

ZOT_ThreadObj::ZOT_ThreadObj(int needWindowsCOM) : m_needCom(static_cast<uint32_t>(needWindowsCOM)) {
    if (!m_stopEvent.IsValid()) SetValid(0);
}

ZOT_ThreadObj::~ZOT_ThreadObj() {
    if (IsRunning()) {
        ZOT_REPORT(4, "ZOT_ThreadObj::~ZOT_ThreadObj: thread still running; stopping it now.");
    }
    StopThread("~ZOT_ThreadObj");
}

std::shared_ptr<ZOT_ThreadObj::Handle> ZOT_ThreadObj::CurrentHandle() const {
    std::lock_guard lock(m_handleLock);
    return m_handle;
}

int ZOT_ThreadObj::Lock(uint32_t* outError) {
    uint32_t error = 0;
    int result = 0;
    {
        std::lock_guard lock(m_handleLock);
        if (!m_stopEvent.IsValid()) {
            error = EINVAL;
        } else if (m_handle && m_handle->done.IsSet() == 0) {
            error = EBUSY;
        } else {
            if (m_handle) m_handle->Join(); // the previous thread has returned; collect it
            m_stopEvent.Reset();
            auto handle = std::make_shared<Handle>();
            try {
                handle->thread = std::thread([this, self = handle] {
                    uint32_t code = 0xFFFFFFFF;
                    try {
                        code = ThreadFunc();
                    } catch (const std::exception& e) {
                        ZOT_REPORT(5, "ZOT_ThreadObj::ThreadFunc: exception: %s", e.what());
                    } catch (...) {
                        ZOT_REPORT(5, "ZOT_ThreadObj::ThreadFunc: unknown exception.");
                    }
                    self->exitCode.store(code);
                    self->done.Set();
                });
                handle->threadId = handle->thread.get_id();
                m_handle = std::move(handle);
                result = 1;
            } catch (const std::system_error& e) {
                error = static_cast<uint32_t>(e.code().value());
                ZOT_REPORT(5, "ZOT_ThreadObj::Lock: cannot start thread: %s", e.what());
            }
        }
    }
    if (outError) *outError = error;
    return result;
}

int ZOT_ThreadObj::Unlock(const char* caller) {
    return StopThread(caller);
}

int ZOT_ThreadObj::StopThread(const char* caller) {
    m_stopEvent.Set();
    std::shared_ptr<Handle> handle = CurrentHandle();
    if (!handle) return 1;
    if (handle->threadId == std::this_thread::get_id())
        return 1; // the thread itself asked; it ends when it returns, and is joined later
    uint32_t timeout = GetThreadExitTimeout();
    if (handle->done.Wait(timeout) != ZOT_WAIT_OBTAINED) {
        ZOT_REPORT(4, "ZOT_ThreadObj::Unlock: thread did not end within %u ms (%s); still waiting.", timeout,
                   caller ? caller : "?");
    }
    handle->Join();
    return 1;
}

uint32_t ZOT_ThreadObj::Wait(uint32_t timeoutMs) {
    std::shared_ptr<Handle> handle = CurrentHandle();
    if (!handle) return 0;
    return handle->done.Wait(timeoutMs);
}

int ZOT_ThreadObj::IsRunning() const {
    std::shared_ptr<Handle> handle = CurrentHandle();
    return handle && handle->done.IsSet() == 0;
}

uint32_t ZOT_ThreadObj::GetThreadExitCode() const {
    std::shared_ptr<Handle> handle = CurrentHandle();
    return handle ? handle->exitCode.load() : 0;
}
