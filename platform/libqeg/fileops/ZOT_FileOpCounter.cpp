/*
 * Runs a folder scan on a worker thread and mirrors it into two labels of a dialog. Start copies
 * the inputs to the scout and starts a timer; Poll runs on each tick, shows interim figures while
 * the scan runs, and otherwise writes the totals and the skipped inputs and emits Finished.
 * Closing the dialog goes through Stop instead, which leaves IsDone false and emits nothing.
 */
#include "libqeg/fileops/ZOT_FileOpCounter.h"

#include "libkor/text/ZOT_Format.h"
#include "libqeg/fileops/ZOT_FileOpSummary.h"
#include "libqel/fileops/ZOT_DirScout.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/fileops/ZOT_FileOpGate.h"

#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QTimer>

ZOT_FileOpCounter::ZOT_FileOpCounter(QDialog* dialog, QLabel* summary, QLabel* changed,
                                     std::function<QString(const QString&)> text)
    : QObject(dialog), m_summary(summary), m_changed(changed), m_text(std::move(text)),
      m_scout(std::make_unique<ZOT_DirScout>()), m_timer(new QTimer(this)) {
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &ZOT_FileOpCounter::Poll);
    // Whatever way the dialog closes, the count is no longer wanted.
    connect(dialog, &QDialog::finished, this, &ZOT_FileOpCounter::Stop);
}

ZOT_FileOpCounter::~ZOT_FileOpCounter() { Stop(); }

// Meant to be called once for each counter, since inputs and paths are appended and never cleared.
// Connect to Finished before the call: without a thread the signal is emitted before Start
// returns.
void ZOT_FileOpCounter::Start(const ZOT_List<uint32_t>* inputs, bool oneFileSystem,
                              const std::vector<ZOT_FileOpFacts>* facts) {
    m_scout->SetOneFileSystem(oneFileSystem);
    for (auto* item = inputs ? inputs->GetHead() : nullptr; item; item = item->GetNext()) {
        m_scout->GetInputDirs()->AddItemToTail(item->GetData(), item->GetName());
        // Paths are kept in input order, a missing name as an empty string, so that the indices
        // from GetRefused find their text in Poll.
        m_paths.push_back(QString::fromUtf8(item->GetName() ? item->GetName() : ""));
    }
    if (facts) m_scout->SetFacts(*facts);
    ShowProgress();
    if (!m_scout->StartProcess()) {
        // No thread to be had: counted here, as before.
        m_scout->Scan();
        // The scan is over by now, so this goes straight to the totals and the timer is not
        // needed.
        Poll();
        return;
    }
    m_timer->start();
}

// May be called repeatedly: by Poll, by the closing dialog and by the destructor.
void ZOT_FileOpCounter::Stop() {
    m_timer->stop();
    m_scout->StopThread("ZOT_FileOpCounter::Stop");
}

void ZOT_FileOpCounter::ShowProgress() {
    const QLocale locale;
    char size[64];
    ZOT_FormatSize(m_scout->GetTotalSpace(), size, sizeof size);
    const uint32_t files = m_scout->GetTotalFiles();
    m_summary->setText(QString("Counting: %1 of %2 results, %3 %4, %5 ...")
                           .arg(locale.toString(m_scout->GetInputsDone()))
                           .arg(locale.toString(static_cast<qulonglong>(m_paths.size())))
                           .arg(locale.toString(files))
                           .arg(files == 1 ? "file" : "files")
                           .arg(QString::fromUtf8(size)));
}

void ZOT_FileOpCounter::Poll() {
    if (m_scout->GetProcessStatus() == ZOT_THREAD_RUNNING) {
        ShowProgress();
        return;
    }
    // The thread is joined before the final totals and the refused inputs are read.
    Stop();
    m_done = true;
    ZOT_FileOpSummary totals(m_scout->GetTotalFiles(), m_scout->GetTotalDirs(), m_scout->GetTotalSpace());
    m_summary->setText(m_text(totals.GetText()));
    QStringList skipped;
    for (uint32_t index : m_scout->GetRefused())
        if (index < m_paths.size())
            skipped << m_paths[index] + (ZOT_FileOpGate::IsShareResult(m_paths[index].toUtf8().constData())
                                             ? ZOT_FileOpSummary::kOnShare
                                             : "");
    ZOT_FileOpSummary::ShowChanged(m_changed, skipped);
    // The dialog was laid out before the lines of the skipped results were known: it grows to show them.
    if (auto* dialog = qobject_cast<QDialog*>(parent())) dialog->adjustSize();
    // Emitted last, when IsDone is true and both labels are final.
    emit Finished();
}
