#include "libqeg/progress/ZOT_ProgressDlgEx.h"

#include "common/ModalDriver.h"
#include "common/WaitFor.h"
#include "libkor/threads/ZOT_ProgressObjEx.h"
#include "libqeg/labels/ZOT_StatusLabelEx.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace modal_driver;

// A job thread that runs until told to end with a status.
struct Job {
    ZOT_ProgressObjEx progress;
    std::atomic<uint32_t> endWith{0xFFFFFFFF};
    std::thread thread;

    void Start() {
        progress.SetProcessStatus(11);
        thread = std::thread([this] {
            uint32_t step = 0;
            while (endWith.load() == 0xFFFFFFFF) {
                progress.SetProgress(step++ % 100);
                progress.SetStatusStringF("Please Wait, Step %u ...", step);
                // The pace of a job's steps, not a wait for anything.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            progress.SetProcessStatus(endWith.load());
        });
    }
    ~Job() {
        if (endWith.load() == 0xFFFFFFFF) endWith.store(17);
        if (thread.joinable()) thread.join();
    }
};

// Counts the dialog's polls after which the job no longer runs but the dialog is still up. A dialog that
// closes at the first poll that can see the end has at most one (the end came between that poll's read
// and this count), however slow the machine; one that lets the end pass has more. Counted on the poll
// timer's own signal, after the dialog's handler.
class PollsPastTheEnd {
public:
    PollsPastTheEnd(ZOT_ProgressDlgEx* dialog, ZOT_ProgressObjEx* job) {
        const QList<QTimer*> timers = dialog->findChildren<QTimer*>();
        EXPECT_EQ(timers.size(), 1) << "the dialog's poll timer";
        for (QTimer* timer : timers)
            QObject::connect(timer, &QTimer::timeout, dialog, [this, dialog, job] {
                if (dialog->isVisible() && job->GetProcessStatus() != 11) ++m_count;
            });
    }
    [[nodiscard]] int Count() const { return m_count; }

private:
    int m_count = 0;
};

TEST(ZOT_ProgressDlgExThreads, ClosesAtTheFirstPollAfterTheJobLeftRunning) {
    for (uint32_t endStatus : {1u, 0u, 22u}) {
        Job job;
        job.Start();
        ZOT_ProgressDlgEx dialog(nullptr, &job.progress, 1, 1);
        const PollsPastTheEnd late(&dialog, &job.progress);
        ASSERT_EQ(dialog.StartProcess(), 1);
        WhenModal([&](QWidget* d) {
            // The dialog shows the job's own text once it runs.
            EXPECT_TRUE(WaitUntil([&] {
                return dialog.findChild<ZOT_StatusLabelEx*>("status")->GetText().startsWith(
                    "Please Wait, Step");
            }));
            job.endWith.store(endStatus);
        });
        const int result = dialog.exec();
        EXPECT_EQ(result, 1);
        EXPECT_LE(late.Count(), 1) << "status " << endStatus;
        EXPECT_EQ(job.progress.GetProcessStatus(), endStatus);
    }
}

TEST(ZOT_ProgressDlgExThreads, CancelReturnsWithTheJobStillRunning) {
    Job job;
    job.Start();
    ZOT_ProgressDlgEx dialog(nullptr, &job.progress, 1, 0);
    dialog.StartProcess();
    WhenModal([](QWidget* d) { EXPECT_TRUE(Press(d, "cancel")); });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(job.progress.GetProcessStatus(), 11u) << "the caller stops the job, not the dialog";
}

TEST(ZOT_ProgressDlgEx, AJobThatEndedBeforeExecClosesAtOnceAndEscapeNeedsCancel) {
    ZOT_ProgressObjEx done;
    done.SetProcessStatus(1);
    ZOT_ProgressDlgEx finished(nullptr, &done, 0, 1);
    const PollsPastTheEnd late(&finished, &done);
    // A dialog that stayed up would hold the test: closed after the shared patience, it fails below.
    QTimer::singleShot(test_wait::kPatience, &finished, [&finished] { finished.done(-1); });
    EXPECT_EQ(finished.exec(), 1);
    EXPECT_EQ(late.Count(), 0);

    // Without Cancel, Escape does not leave a running job's dialog.
    ZOT_ProgressObjEx running;
    running.SetProcessStatus(11);
    ZOT_ProgressDlgEx dialog(nullptr, &running, 0, 1);
    WhenModal([&](QWidget* d) {
        dialog.reject();
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->findChild<QWidget*>("cancel")->isVisible());
        running.SetProcessStatus(24);
    });
    EXPECT_EQ(dialog.exec(), 1);
}
