// Closes a dialog that an action leaves open after a failed step, so that its exec returns and the test
// fails instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

class CloseLeftOpen {
public:
    explicit CloseLeftOpen(QWidget* dialog) : m_dialog(dialog) {}
    ~CloseLeftOpen() {
        if (!m_dialog || !m_dialog->isVisible()) return;
        ADD_FAILURE() << "left open: " << m_dialog->objectName().toStdString() << " "
                      << m_dialog->windowTitle().toStdString();
        m_dialog->close();
    }
    CloseLeftOpen(const CloseLeftOpen&) = delete;
    CloseLeftOpen& operator=(const CloseLeftOpen&) = delete;

private:
    QPointer<QWidget> m_dialog;
};
