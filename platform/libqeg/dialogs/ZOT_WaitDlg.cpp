/*
 * Shows a status line in a modeless window and, when given an event, closes itself after that
 * event is set. The timer ticks only while the thread of the window handles its events, so a long
 * step there has to let them run.
 */
#include "libqeg/dialogs/ZOT_WaitDlg.h"

#include "libkor/threads/ZOT_Event.h"
#include "libqeg/labels/ZOT_StatusLabelEx.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

ZOT_WaitDlg::ZOT_WaitDlg(QWidget* parent, const char* title, uint32_t textPoints, uint32_t flags,
                         ZOT_Event* done)
    : QDialog(parent), m_done(done) {
    (void)flags;
    setObjectName("waitDialog");
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabelEx(this);
    m_status->setObjectName("status");
    // Sizes from 1 to 71 are applied; 0 or 72 and more keep the label's own font.
    if (textPoints > 0 && textPoints < 72) {
        if (auto* text = m_status->findChild<QLabel*>("statusText")) {
            QFont font = text->font();
            font.setPointSize(int(textPoints));
            text->setFont(font);
        }
    }
    layout->addWidget(m_status);
    setMinimumWidth(360);
    if (m_done) {
        m_timer = new QTimer(this);
        m_timer->setInterval(50);
        connect(m_timer, &QTimer::timeout, this, &ZOT_WaitDlg::Poll);
        m_timer->start();
    }
}

void ZOT_WaitDlg::SetStatusString(uint32_t kind, const char* text) {
    m_status->SetStatusString(kind, text);
}

void ZOT_WaitDlg::Poll() {
    if (m_done && m_done->IsSet()) {
        // Stopped first, so that no later tick closes the window again.
        m_timer->stop();
        close();
    }
}
