#include "trovsrc/window/ZOT_ClnWaitDlg.h"

#include "libkor/threads/ZOT_Event.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ZOT_ClnWaitDlg::ZOT_ClnWaitDlg(QWidget* parent, ZOT_Event* cancel) : QDialog(parent), m_cancel(cancel) {
    setObjectName("serverWait");
    setProperty("serverWait", true);
    setWindowTitle("Trovix Client");
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel("Waiting for Trovix Server to answer ...", this);
    m_text->setObjectName("waitText");
    layout->addWidget(m_text);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0); // no measure of a reply's progress: only that it is awaited
    busy->setTextVisible(false);
    layout->addWidget(busy);
    auto* row = new QHBoxLayout();
    row->addStretch();
    m_button = new QPushButton("Cancel", this);
    m_button->setObjectName("cancel");
    row->addWidget(m_button);
    layout->addLayout(row);
    connect(m_button, &QPushButton::clicked, this, &ZOT_ClnWaitDlg::reject);
    setMinimumWidth(fontMetrics().horizontalAdvance(m_text->text()) + 48);
}

void ZOT_ClnWaitDlg::reject() {
    // The box stays until the call has ended, which the cancel brings about within a moment.
    if (m_cancel) m_cancel->Set();
    m_text->setText("Cancelling ...");
    m_button->setEnabled(false);
}
