/*
 * Drives the main window through a subclass that watches two of its virtual methods: the one that
 * receives error records and the one that hands a URL to the desktop. Records reported by worker
 * threads must arrive on the GUI thread and end up as rows of the console view, where errors may
 * also open the console. The remaining tests cover the window geometry, which travels between the
 * window and the user profile as a string, and the slots that open configured addresses. Each test
 * builds its own configuration and windows.
 */
#include "libqeg/window/QEL_MainWindow.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/window/ZOT_ClientLogView.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace modal_driver;

namespace {

// Counts where ErrorCallback runs and which URLs the window hands to the desktop.
class TestWindow : public QEL_MainWindow {
public:
    using QEL_MainWindow::QEL_MainWindow;
    // The base method still runs after the counting, so the console fills as it does in the
    // program.
    void ErrorCallback(const tagZOT_ERROR_DESCR* record) override {
        if (QThread::currentThread() != QApplication::instance()->thread()) offThread.fetch_add(1);
        ++received;
        QEL_MainWindow::ErrorCallback(record);
    }
    // Atomic because it is raised precisely when the call comes from some other thread, possibly
    // from several at once.
    std::atomic<int> offThread{0};
    // A plain int is enough as long as calls come on the GUI thread, which the offThread check
    // confirms.
    int received = 0;
    std::vector<QUrl> opened;

protected:
    // Reports success without starting a browser, so the window goes on as if the address had been
    // opened.
    bool OpenUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

} // namespace

TEST(QEL_MainWindowThreads, RecordsOfEightThreadsReachTheConsoleOnTheGuiThread) {
    constexpr int kThreads = 8, kMessages = 1000;
    QEL_Config config;
    TestWindow window(&config, nullptr, nullptr);
    // The level matches the one the threads report with below.
    window.InstallErrorCallback(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kMessages; ++i)
                ZOT_REPORT(2, "console t%d m%d", t, i);
        });
    // The GUI thread handles no events while it waits here, so a reporting thread must not wait
    // for the GUI to take its record; otherwise the two would block each other.
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(WaitUntil([&] { return window.received >= kThreads * kMessages; }))
        << "received " << window.received;
    // The callback is removed before the last round of events. The exact comparison that follows
    // then also catches records delivered twice, which the wait with its >= would let through.
    window.RemoveErrorCallback();
    QApplication::processEvents();
    EXPECT_EQ(window.received, kThreads * kMessages);
    EXPECT_EQ(window.offThread.load(), 0);
    ZOT_ClientLogView* view = window.GetConsoleView();
    ASSERT_EQ(view->topLevelItemCount(), kThreads * kMessages);
    // A row count of 8000 alone could hide one lost and one doubled message. The texts are all
    // different, so the set must reach 8000 as well.
    std::set<QString> texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        texts.insert(view->topLevelItem(i)->text(3));
    EXPECT_EQ(texts.size(), size_t(kThreads * kMessages)) << "every message once";
    EXPECT_EQ(texts.count("console t7 m999"), 1u);
}

TEST(QEL_MainWindow, ErrorsOpenTheConsoleOnlyWhenStartedAndNotHeldBack) {
    // The first row opens the console; each of the others changes one condition of it, so a
    // failure points to that condition.
    struct Case {
        bool started, hold;
        uint32_t level;
        bool opens;
    } cases[] = {
        {true, false, 5, true},
        {false, false, 5, false},
        {true, true, 5, false},
        {true, false, 4, false},
    };
    for (const Case& c : cases) {
        QEL_Config config;
        TestWindow window(&config, nullptr, nullptr);
        window.SetStarted(c.started);
        window.SetHoldConsole(c.hold);
        tagZOT_ERROR_DESCR record{};
        record.level = c.level;
        snprintf(record.message, sizeof(record.message), "<b>x</b>");
        window.ErrorCallback(&record);
        EXPECT_EQ(window.IsConsoleVisible(), c.opens) << c.started << c.hold << c.level;
        // Errors are counted whether or not the console opens, but count as shown only when it
        // does. The row held back at level 5 gives a count of 1 with 0 shown, while level 4 gives
        // 0 for both.
        EXPECT_EQ(window.GetErrorCount(), c.level >= 5 ? 1u : 0u);
        EXPECT_EQ(window.GetErrorShown(), c.opens ? 1u : 0u);
        // Server texts stay literal.
        EXPECT_EQ(window.GetConsoleView()->topLevelItem(0)->text(3), "<b>x</b>");
    }
}

TEST(QEL_MainWindow, ConstructorOnlyStoresAndGeometryIsClampedToTheScreens) {
    QEL_Config config;
    QEL_MgmConfigUser profile(&config, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* saved;
        bool keepsPlace;
    } cases[] = {
        {"", false},                      // nothing saved: centred default
        {"garbage", false},               // unreadable: default
        {"-5000,-5000,800,600,0", false}, // off every screen: brought back
        {"10,20,300,200,1", true},        // fits: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        // The profile is shared by all rows and was overwritten by SaveGeometry in the previous
        // one, so it is set anew before the window is built.
        profile.SetGuiGeometry(c.saved);
        TestWindow window(&config, &profile, nullptr);
        EXPECT_EQ(window.GetProfile(), &profile);
        EXPECT_FALSE(window.IsConsoleVisible());
        EXPECT_STREQ(profile.GetGuiGeometry(), c.saved) << "the constructor changed the profile";
        // Starts at -1, so a SetupGeometry that never wrote the flag would fail both expectations
        // below.
        int maximized = -1;
        ASSERT_EQ(window.SetupGeometry(qApp, &maximized), 1);
        const QRect placed = window.geometry();
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width();
        if (c.keepsPlace) {
            ASSERT_TRUE(screen.contains(QRect(10, 20, 300, 200))) << "the test needs a screen at the origin";
            EXPECT_EQ(placed, QRect(10, 20, 300, 200));
            // The fifth number of the saved string comes back through this flag.
            EXPECT_EQ(maximized, 1);
        } else {
            EXPECT_EQ(maximized, 0);
        }
        EXPECT_EQ(window.SaveGeometry(), 1);
        // The last number is 0 even for the row saved with 1: SetupGeometry only reports the flag,
        // and the window is not maximized here. That row therefore ends as "10,20,300,200,0".
        EXPECT_EQ(
            QString(profile.GetGuiGeometry()),
            QString("%1,%2,%3,%4,0").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height()))
            << profile.GetGuiGeometry();
    }
}

TEST(QEL_MainWindow, UrlSlotsOpenOnlyWebAndFileAddresses) {
    QEL_Config config;
    GuiPromptScript prompts;
    TestWindow window(&config, nullptr, nullptr);
    config.SetOnlineHelpUrl("https://help.example/trovix");
    // An address with a script scheme is treated like an empty one: it never reaches OpenUrl, and
    // the user gets the same "is configured" wording.
    config.SetProductPageUrl("javascript:alert(1)");
    config.SetReleaseNotesUrl("");
    window.OnlineHelp();
    window.ProductWebPage();
    window.ReleaseNotes();
    ASSERT_EQ(window.opened.size(), 1u);
    EXPECT_EQ(window.opened[0].toString(), "https://help.example/trovix");
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "No address of the product web page is configured.");
    EXPECT_EQ(prompts.GetAsked()[1].text, "No address of the release notes is configured.");
}
