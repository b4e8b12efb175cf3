/*
 * Runs the connect dialog modally and reads the result back through GetData. A callback armed
 * before exec plays the user, filling fields by object name and pressing buttons, while
 * GuiPromptScript records the message raised for bad input. After a cancel GetData returns 0 and
 * hands out empty values.
 */
#include "libqeg/dialogs/ZOT_ClientConnectDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace modal_driver;

TEST(ZOT_ClientConnectDlg, ReturnsTheEnteredValuesAndRefusesAnEmptyHost) {
    ZOT_ClientConnectDlg dialog(nullptr, "Connect to Trovix Server", ":/images/connect_48px.png", "localhost",
                                7070, "admin", "old");
    GuiPromptScript prompts;
    WhenModal([](QWidget* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("password")->echoMode(), QLineEdit::Password);
        Fill(d, "host", "");
        EXPECT_TRUE(Press(d, "connect"));
        EXPECT_TRUE(d->isVisible()) << "an empty host must not be accepted";
        // The spaces around the name are trimmed: GetData later gives files.example.org.
        Fill(d, "host", " files.example.org ");
        Fill(d, "port", "7443");
        Fill(d, "user", "operator");
        // The two escaped bytes are one a-umlaut in UTF-8 and must come back from GetData
        // unchanged.
        Fill(d, "password", "p\xc3\xa4ss");
        EXPECT_TRUE(Press(d, "connect"));
    });
    ASSERT_EQ(dialog.exec(), 1);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Enter the server's host name");
    char host[260], user[260], password[260];
    uint16_t port = 0;
    ASSERT_EQ(dialog.GetData(host, sizeof(host), &port, user, sizeof(user), password, sizeof(password)), 1);
    EXPECT_STREQ(host, "files.example.org");
    EXPECT_EQ(port, 7443);
    EXPECT_STREQ(user, "operator");
    EXPECT_STREQ(password, "p\xc3\xa4ss");
}

TEST(ZOT_ClientConnectDlg, CancelGivesNoData) {
    ZOT_ClientConnectDlg dialog(nullptr, "Connect", nullptr, "h", 1, "u", "p");
    WhenModal([](QWidget* d) { EXPECT_TRUE(Press(d, "cancel")); });
    EXPECT_EQ(dialog.exec(), 0);
    char host[8], user[8], password[8];
    // Preset to 9 so that the 0 read below proves GetData wrote it on failure.
    uint16_t port = 9;
    EXPECT_EQ(dialog.GetData(host, sizeof(host), &port, user, sizeof(user), password, sizeof(password)), 0);
    EXPECT_STREQ(password, "");
    EXPECT_EQ(port, 0);
}
