#include "trovsrc/window/ZOT_ClientUpdateLock.h"

#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/window/ZOT_ClnCallRunner.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

ZOT_ClientUpdateLock::ZOT_ClientUpdateLock(ZOT_TrovixCln* window) : m_window(window) {
    if (!m_window) return;
    m_window->AddSuspend(1);
    // A poll still on its way would share the connection with the dialog's calls and jobs.
    if (m_window->GetInterface()) ZOT_ClnCallRunner::Get()->StopBackground(m_window->GetInterface());
}

ZOT_ClientUpdateLock::~ZOT_ClientUpdateLock() {
    if (m_window) m_window->AddSuspend(-1);
}
