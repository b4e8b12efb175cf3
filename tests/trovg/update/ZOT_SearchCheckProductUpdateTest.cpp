/*
 * Checks which operation codes make ZOT_SearchCheckProductUpdate show a dialog, and what it
 * returns. RunCheck fills an update record, arranges for a dialog to be answered or caught, makes
 * the call and returns what was seen as an Outcome. The tests run each code with a null interface
 * and with an unconnected one, expecting the same outcome from both.
 */
#include "libtrovg/update/ZOT_SearchCheckProductUpdate.h"

#include "common/ModalDriver.h"
#include "libqel/admin/QEL_Update.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace modal_driver;

namespace search_check_product_update_test {

// Runs the check; a dialog that comes up is recorded (its status and package texts) and answered OK.
struct Outcome {
    int result = -1;
    bool shown = false;
    QString status, packages;
};

Outcome RunCheck(uint32_t code, ZOT_SearchInterface* searchInterface, bool expectDialog) {
    QEL_Update update;
    update.SetOpCode(code);
    update.SetVersion("7.3.1");
    Outcome outcome;
    if (expectDialog) {
        WhenModal([&](QWidget* d) {
            // Counts as shown only under the expected object name, so some other dialog fails the
            // test.
            outcome.shown = d->objectName() == "updateDialog";
            outcome.status = TextOf(d, "status");
            outcome.packages = TextOf(d, "updates");
            // Pressed last, after the texts are read, because it ends the dialog.
            EXPECT_TRUE(Press(d, "ok"));
        });
    } else {
        // A dialog that should not be there would block: catch it from the event loop and close it.
        QTimer::singleShot(0, [&] {
            // Runs at the first turn of an event loop: inside an unexpected dialog's own loop, or
            // in the processEvents call below when none came up.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                outcome.shown = true;
                modal->close();
            }
        });
    }
    outcome.result = ZOT_SearchCheckProductUpdate(nullptr, nullptr, nullptr, &update, searchInterface);
    // Without a dialog the timer may still be pending. It holds a reference to outcome, so it must
    // fire before this function returns.
    QApplication::processEvents();
    // The record is only read.
    EXPECT_EQ(update.GetOpCode(), code);
    EXPECT_STREQ(update.GetVersion(), "7.3.1");
    return outcome;
}

TEST(ZOT_SearchCheckProductUpdate, CodesWithoutAnUpdateShowNothingAndAnswerOne) {
    ZOT_SearchInterface unconnected;
    // The values on both sides of the offering range 3 to 5, plus the largest 32-bit code.
    for (uint32_t code : {0u, 1u, 2u, 6u, 0xFFFFFFFFu}) {
        for (ZOT_SearchInterface* searchInterface :
             {static_cast<ZOT_SearchInterface*>(nullptr), &unconnected}) {
            const Outcome outcome = RunCheck(code, searchInterface, false);
            EXPECT_EQ(outcome.result, 1) << code;
            EXPECT_FALSE(outcome.shown) << code;
        }
    }
}

TEST(ZOT_SearchCheckProductUpdate, OfferedUpdatesNameTheVersionAndPointToThePackages) {
    ZOT_SearchInterface unconnected;
    for (uint32_t code : {3u, 4u, 5u}) {
        for (ZOT_SearchInterface* searchInterface :
             {static_cast<ZOT_SearchInterface*>(nullptr), &unconnected}) {
            const Outcome outcome = RunCheck(code, searchInterface, true);
            EXPECT_TRUE(outcome.shown) << code;
            EXPECT_TRUE(outcome.status.contains("7.3.1")) << outcome.status.toStdString();
            EXPECT_TRUE(outcome.packages.contains("system's packages")) << outcome.packages.toStdString();
            // The dialog only informs: its OK closes it without accepting anything.
            EXPECT_EQ(outcome.result, 0) << code;
        }
    }
}

TEST(ZOT_SearchCheckProductUpdate, ANullRecordShowsNothing) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    // A null record answers 0, not the 1 given for codes without an update. An offered update
    // dismissed with OK also gives 0, so the shown flag is what tells these two apart.
    EXPECT_EQ(ZOT_SearchCheckProductUpdate(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // Lets the timer run while shown, which it captures by reference, still exists.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

} // namespace search_check_product_update_test
