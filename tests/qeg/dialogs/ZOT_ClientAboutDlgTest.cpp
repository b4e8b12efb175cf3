/*
 * Checks the about dialog and the update dialog by reading their labels by object name. The about
 * dialog is inspected without being run, while the update dialog runs modally, so a callback given
 * to WhenModal beforehand has to end it before the call can return. The markup in the sample texts
 * comes back unchanged when a dialog treats it as plain text.
 */
#include "libqeg/dialogs/ZOT_ClientAboutDlg.h"

#include "common/ModalDriver.h"
#include "libqeg/dialogs/QEL_CheckProductUpdate.h"
#include "libqeg/dialogs/ZOT_UpdateDlg.h"
#include "libqel/admin/QEL_Config.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace modal_driver;

// A server's texts reach the user literally, never as rich text.
TEST(ZOT_ClientAboutDlg, ShowsServerTextsLiterallyAndWhereUpdatesComeFrom) {
    ZOT_ClientAboutDlg dialog(nullptr, ":/images/trovix_64px.png", 1, "<b>x</b>", "<i>1.0</i>");
    auto* product = dialog.findChild<QLabel*>("product");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->textFormat(), Qt::PlainText);
    EXPECT_EQ(product->text(), "<b>x</b>");
    EXPECT_EQ(dialog.findChild<QLabel*>("version")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog.findChild<QLabel*>("version")->text().contains("<i>1.0</i>"));
    EXPECT_TRUE(TextOf(&dialog, "updates").contains("system's packages"));
}

TEST(ZOT_UpdateDlg, TheCheckOffersNothingAndTheDialogSaysWhy) {
    QEL_Config config;
    ZOT_UpdateDlg dialog(nullptr, &config, nullptr, nullptr, "<b>host</b>");
    EXPECT_EQ(dialog.GetUpdate(), 0);
    EXPECT_EQ(dialog.GetUpdateRecord().GetOpCode(), QEL_UPDATE_NONE);
    EXPECT_EQ(TextOf(&dialog, "status"), "No update is offered here on <b>host</b>.");
    EXPECT_TRUE(TextOf(&dialog, "updates").contains("system's packages"));
    // Its only button does not accept, so a caller never takes it for "install and quit".
    WhenModal([](QWidget* d) { EXPECT_TRUE(Press(d, "ok")); });
    EXPECT_EQ(dialog.exec(), 0);
}

TEST(ZOT_UpdateDlg, CheckProductUpdateShowsTheRecordItWasGiven) {
    QEL_Update update;
    update.SetOpCode(QEL_UPDATE_AVAILABLE);
    update.SetVersion("2.0");
    // The text is copied out while the dialog is up, because the test has no pointer to it once
    // QEL_CheckProductUpdate returns.
    QString status;
    WhenModal([&](QWidget* d) {
        status = TextOf(d, "status");
        d->close();
    });
    EXPECT_EQ(QEL_CheckProductUpdate(nullptr, nullptr, nullptr, &update), 0);
    EXPECT_EQ(status, "Version 2.0 is available.");
    // A null record gives 0 as well, and no callback is armed here to end a dialog.
    EXPECT_EQ(QEL_CheckProductUpdate(nullptr, nullptr, nullptr, nullptr), 0);
}
