// The main of the GUI suites: a QApplication on the offscreen platform (unless the caller chose one,
// e.g. xcb under common/xvfb-private), at scale 1.
#include "common/ModalDriver.h"
#include "libqeg/window/ZOT_GuiLook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

#include <cstdio>
#include <cstdlib>

namespace {

// The offscreen platform says on every top-level window that it cannot resize it to its hints.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// A wait armed by a test ends with it.
class DisarmAtTestEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { modal_driver::DisarmWaits(); }
};

void SetIfEmpty(const char* name, const char* value) {
    const char* current = getenv(name);
    if (!current || !*current) setenv(name, value, 1);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DisarmAtTestEnd);
    SetIfEmpty("QT_QPA_PLATFORM", "offscreen");
    SetIfEmpty("QT_SCALE_FACTOR", "1");
    // The private home and XDG folders come with every test program (common/PrivateHome.cpp).
    qInstallMessageHandler(&FilterMessages);
    ZOT_GuiLook::BeforeApplication();
    int rc;
    {
        QApplication app(argc, argv);
        ZOT_GuiLook::Apply(&app);
        fprintf(stderr, "GUI tests on the %s platform, style %s\n",
                qPrintable(QGuiApplication::platformName()), qPrintable(QApplication::style()->name()));
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
