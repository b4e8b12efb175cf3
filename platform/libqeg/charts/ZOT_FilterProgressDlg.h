// ZOT_FilterProgressDlg: a modal progress window for a classification or filter running on its own thread.
#pragma once

#include <QDialog>

class QProgressBar;
class QTimer;
class ZOT_ViewClassifier;

// Polls the classifier every 100 ms: the bar follows its progress and the window accepts by itself
// once the status leaves 11 (running). "Cancel" (or Escape) rejects while it still runs; the
// caller then stops the classifier. The classifier is borrowed.
class ZOT_FilterProgressDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_FilterProgressDlg(QWidget* parent, ZOT_ViewClassifier* classifier);

    [[nodiscard]] QProgressBar* GetProgressBar() const { return m_bar; }

private slots:
    void Poll();

private:
    ZOT_ViewClassifier* m_classifier;
    QProgressBar* m_bar;
    QTimer* m_timer;
};
