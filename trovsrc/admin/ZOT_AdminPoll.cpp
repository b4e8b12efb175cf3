/*
 * One flag governs the timer and the closing: once CloseWhenLost sets it, Start does nothing and a
 * later loss is answered 1 without a message.
 */
#include "trovsrc/admin/ZOT_AdminPoll.h"

#include "trovsrc/admin/ZOT_AdminLink.h"

#include <QDialog>
#include <QTimerEvent>

void ZOT_AdminPoll::Start(int intervalMs) {
    if (!m_closed) m_timer.start(intervalMs, m_dialog);
}

bool ZOT_AdminPoll::IsTick(const QTimerEvent* event) const {
    return event && m_timer.isActive() && event->timerId() == m_timer.timerId();
}

ZOT_SearchInterface* ZOT_AdminPoll::Link() {
    ZOT_SearchInterface* searchInterface = m_link->Get();
    if (!searchInterface) CloseWhenLost();
    return searchInterface;
}

int ZOT_AdminPoll::CloseWhenLost() {
    if (!m_link->IsLost()) return 0;
    // A refresh behind a modal step may have closed the dialog already: say it once.
    if (m_closed) return 1;
    // Set before the message and the reject, so a call arriving during them stops at the check
    // above.
    m_closed = true;
    m_timer.stop();
    ZOT_AdminLink::ShowLost(m_dialog);
    m_dialog->reject();
    return 1;
}
