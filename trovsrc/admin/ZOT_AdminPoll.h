// ZOT_AdminPoll: the refresh of an administration dialog's list and its end when the connection goes:
// the message is shown once and the dialog closed, however many refreshes and steps notice the loss.
#pragma once

#include <QBasicTimer>

class QDialog;
class QTimerEvent;
class ZOT_AdminLink;
class ZOT_SearchInterface;

// The dialog and its link are borrowed and outlive the poll (members of the dialog).
class ZOT_AdminPoll {
public:
    ZOT_AdminPoll(QDialog* dialog, ZOT_AdminLink* link) : m_dialog(dialog), m_link(link) {}

    // Ticks reach the dialog's timerEvent every intervalMs until the loss closes it.
    void Start(int intervalMs);
    [[nodiscard]] bool IsTick(const QTimerEvent* event) const;
    // The interface for the next step, or null after closing the dialog when the connection is gone.
    ZOT_SearchInterface* Link();
    // After a failed call: closes the dialog with the message when the connection went; 1 then.
    int CloseWhenLost();

private:
    QDialog* m_dialog;
    ZOT_AdminLink* m_link;
    QBasicTimer m_timer;
    bool m_closed = false;
};
