// ZOT_WaitDlg: a modeless "please wait" window shown while the GUI thread does a long step itself.
#pragma once

#include <QDialog>

#include <cstdint>

class QTimer;
class ZOT_Event;
class ZOT_StatusLabelEx;

// The status line is "status". With an event, the window closes itself once the event is set (polled
// every 50 ms); without one its owner closes it.
class ZOT_WaitDlg : public QDialog {
    Q_OBJECT
public:
    // textPoints: point size of the status text (0 keeps the default); flags: none defined (0).
    ZOT_WaitDlg(QWidget* parent, const char* title, uint32_t textPoints, uint32_t flags, ZOT_Event* done);

    void SetStatusString(uint32_t kind, const char* text);
    [[nodiscard]] ZOT_StatusLabelEx* GetStatusLabel() const { return m_status; }

private slots:
    void Poll();

private:
    ZOT_StatusLabelEx* m_status;
    ZOT_Event* m_done;
    QTimer* m_timer = nullptr;
};
