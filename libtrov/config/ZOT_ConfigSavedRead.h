// ZOT_ConfigSavedRead: a read of the user configuration that sees only what is saved.
#pragma once

#include "libkor/threads/ZOT_MutexLock.h"

#include <functional>

class ZOT_SearchConfigUser;

// Holds the configuration's change lock for one scope (read-only), so that a change being saved, which
// may yet fail and be taken back, is waited for rather than copied. For the reads whose copy a client
// edits and stores back (an editor's object, a whole list, a backup): a copy of a refused change would
// come back with a later store. Status pages and logins stay on the owner lock: they must not wait for a
// save.
//
// Lock order: taken first, while the thread holds no other lock (the change lock ranks before all). A
// thread inside a change of its own takes it again at once (recursive).
class ZOT_ConfigSavedRead {
public:
    explicit ZOT_ConfigSavedRead(ZOT_SearchConfigUser* config);
    ZOT_ConfigSavedRead(const ZOT_ConfigSavedRead&) = delete;
    ZOT_ConfigSavedRead& operator=(const ZOT_ConfigSavedRead&) = delete;

    // Test seam: called (on the reading thread) when a read finds a change under way, just before it
    // waits for it. Empty: none.
    static void SetWaitHook(std::function<void()> hook);

private:
    static ZOT_Mutex& Waited(ZOT_SearchConfigUser* config);

    ZOT_MutexLock m_lock;
};
