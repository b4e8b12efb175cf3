#include "libqeg/window/ZOT_GuiLook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStyle>

// The test main applies the look as the programs do; the offscreen platform brings no style of its own.
TEST(ZOT_GuiLook, FusionWithoutADesktopStyleAndFreedesktopIconFolders) {
    if (QGuiApplication::platformName() == "offscreen") {
        EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    }
    if (QDir("/usr/share/icons").exists()) {
        EXPECT_TRUE(QIcon::themeSearchPaths().contains("/usr/share/icons"))
            << QIcon::themeSearchPaths().join(",").toStdString();
    }
    const QStringList before = QIcon::themeSearchPaths();
    ZOT_GuiLook::Apply(qApp);
    EXPECT_EQ(QIcon::themeSearchPaths(), before) << "applying twice adds nothing";
    EXPECT_NE(QString(ZOT_GuiLook::GetTreeStyleSheet()).indexOf("selection-background-color"), -1);
}
