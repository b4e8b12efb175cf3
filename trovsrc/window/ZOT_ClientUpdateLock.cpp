#include "trovsrc/window/ZOT_ClientUpdateLock.h"

#include "trovsrc/window/ZOT_TrovixCln.h"

ZOT_ClientUpdateLock::ZOT_ClientUpdateLock(ZOT_TrovixCln* window) : m_window(window) {
    if (m_window) m_window->AddSuspend(1);
}

ZOT_ClientUpdateLock::~ZOT_ClientUpdateLock() {
    if (m_window) m_window->AddSuspend(-1);
}
