// ZOT_ClientUpdateLock: while one lives, the main window's status poll and silent reconnects pause, so
// that nothing deletes what a modal dialog borrows.
#pragma once

#include "libkor/base/ZOT_Object.h"

class ZOT_TrovixCln;

// Kept on the stack of a slot for its whole run. GUI thread only.
class ZOT_ClientUpdateLock : public ZOT_Object {
public:
    explicit ZOT_ClientUpdateLock(ZOT_TrovixCln* window);
    ~ZOT_ClientUpdateLock() override;
    ZOT_ClientUpdateLock(const ZOT_ClientUpdateLock&) = delete;
    ZOT_ClientUpdateLock& operator=(const ZOT_ClientUpdateLock&) = delete;

private:
    ZOT_TrovixCln* m_window;
};
