/*
 * Shows the progress of a classifier by polling it from a timer on the dialog's own event loop.
 * Poll copies the progress into the bar and accepts the dialog once the status is no longer 11,
 * while the Cancel button rejects it. The classifier is only read here, so the caller has to act
 * on the dialog's result.
 */
#include "libqeg/charts/ZOT_FilterProgressDlg.h"

#include "libqel/classify/ZOT_ViewClassifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

ZOT_FilterProgressDlg::ZOT_FilterProgressDlg(QWidget* parent, ZOT_ViewClassifier* classifier)
    : QDialog(parent), m_classifier(classifier) {
    setWindowTitle(QStringLiteral("File Categories"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Classifying search results ..."), this));
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(true);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(360);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ZOT_FilterProgressDlg::Poll);
    m_timer->start(100);
    // A run that is over before the window shows closes it at the first look.
    QTimer::singleShot(0, this, &ZOT_FilterProgressDlg::Poll);
}

void ZOT_FilterProgressDlg::Poll() {
    // With no classifier there is nothing to wait for, so the dialog ends as accepted.
    if (!m_classifier) {
        accept();
        return;
    }
    // Capped in the unsigned type before the cast, so a progress of 130 shows as 100.
    m_bar->setValue(static_cast<int>(std::min<uint32_t>(m_classifier->GetProgress(), 100)));
    // Any status but 11 accepts, so an accepted dialog says that the run is over, not that it
    // succeeded.
    if (m_classifier->GetProcessStatus() != 11) {
        m_timer->stop();
        accept();
    }
}
