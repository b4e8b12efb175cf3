#include "libtrov/config/ZOT_ConfigSavedRead.h"

#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_hookLock;
std::function<void()> g_waitHook;

} // namespace

ZOT_ConfigSavedRead::ZOT_ConfigSavedRead(ZOT_SearchConfigUser* config)
    : m_lock(Waited(config), ZOT_MutexLock::ReadOnly{}) {}

ZOT_Mutex& ZOT_ConfigSavedRead::Waited(ZOT_SearchConfigUser* config) {
    ZOT_Mutex& changeLock = *config->GetChangeLock();
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        hook = g_waitHook;
    }
    if (!hook) return changeLock;
    // Only to tell a test that this read waits: free at once, or already this thread's, needs no call.
    if (changeLock.Lock(0) == ZOT_WAIT_OBTAINED) {
        changeLock.UnlockUnchanged();
        return changeLock;
    }
    hook();
    return changeLock;
}

void ZOT_ConfigSavedRead::SetWaitHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_waitHook = std::move(hook);
}
