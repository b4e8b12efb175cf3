// ZOT_FileOpCounter: counts what a file operation's inputs hold, and which of them its job will skip, on a
// thread of its own, so that the operation's dialog stays live over many results: the summary line says
// how far the count got, Cancel (or any close of the dialog) ends it, and the totals and the skipped
// inputs take its place once it is done.
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QTimer;
class ZOT_DirScout;
class ZOT_FileOpFacts;

class ZOT_FileOpCounter : public QObject {
    Q_OBJECT
public:
    // text: the summary line made of the totals ("4 files and 2 folders, 1.50 MB in total"). summary and
    // changed (ZOT_FileOpSummary::MakeChangedLabel) belong to dialog, whose closing ends the count.
    ZOT_FileOpCounter(QDialog* dialog, QLabel* summary, QLabel* changed, std::function<QString(const QString&)> text);
    ~ZOT_FileOpCounter() override;

    // Counts the inputs (copied) with everything below them as the job's gate reaches them (facts by the
    // inputs' places, null: none known); oneFileSystem leaves out what lies behind a mount point inside a
    // folder. Starts at once; the labels follow.
    void Start(const ZOT_List<uint32_t>* inputs, bool oneFileSystem, const std::vector<ZOT_FileOpFacts>* facts);
    // Ends the count and waits for its thread (the labels keep what they show).
    void Stop();
    [[nodiscard]] bool IsDone() const { return m_done; }

signals:
    void Finished();

private slots:
    void Poll();

private:
    void ShowProgress();

    QLabel* m_summary;
    QLabel* m_changed;
    std::function<QString(const QString&)> m_text;
    std::unique_ptr<ZOT_DirScout> m_scout;
    std::vector<QString> m_paths;
    QTimer* m_timer;
    bool m_done = false;
};
