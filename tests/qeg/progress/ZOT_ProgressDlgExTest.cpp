#include "libqeg/progress/ZOT_ProgressDlgEx.h"

#include "common/ModalDriver.h"
#include "libkor/threads/ZOT_ProgressObjEx.h"
#include "libqeg/labels/ZOT_StatusLabelEx.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace modal_driver;

// A job thread that runs until told to end with a status.
struct Job {
    ZOT_ProgressObjEx progress;
    std::atomic<uint32_t> endWith{0xFFFFFFFF};
    std::atomic<int64_t> endedAtMs{0};
    std::thread thread;
    QElapsedTimer clock;

    void Start() {
        clock.start();
        progress.SetProcessStatus(11);
        thread = std::thread([this] {
            uint32_t step = 0;
            while (endWith.load() == 0xFFFFFFFF) {
                progress.SetProgress(step++ % 100);
                progress.SetStatusStringF("Please Wait, Step %u ...", step);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            endedAtMs.store(clock.elapsed());
            progress.SetProcessStatus(endWith.load());
        });
    }
    ~Job() {
        if (endWith.load() == 0xFFFFFFFF) endWith.store(17);
        if (thread.joinable()) thread.join();
    }
};

TEST(ZOT_ProgressDlgExThreads, ClosesWithin300msOfTheJobLeavingRunning) {
    for (uint32_t endStatus : {1u, 0u, 22u}) {
        Job job;
        job.Start();
        ZOT_ProgressDlgEx dialog(nullptr, &job.progress, 1, 1);
        ASSERT_EQ(dialog.StartProcess(), 1);
        std::atomic<int64_t> closedAt{0};
        QObject::connect(&dialog, &QDialog::finished, [&] { closedAt.store(job.clock.elapsed()); });
        WhenModal([&](QWidget* d) {
            // The dialog shows the job's own text once it runs.
            EXPECT_TRUE(WaitUntil(
                [&] {
                    return dialog.findChild<ZOT_StatusLabelEx*>("status")->GetText().startsWith(
                        "Please Wait, Step");
                },
                3000));
            job.endWith.store(endStatus);
        });
        const int result = dialog.exec();
        EXPECT_EQ(result, 1);
        ASSERT_GT(job.endedAtMs.load(), 0);
        ASSERT_GT(closedAt.load(), 0);
        EXPECT_LE(closedAt.load() - job.endedAtMs.load(), 300) << "status " << endStatus;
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
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(finished.exec(), 1);
    EXPECT_LT(clock.elapsed(), 300);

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
