/*
 * Shows the wait dialog without blocking, sets the event it was given and waits until it has
 * closed itself; WaitUntil has to keep the window's events running meanwhile, as show, unlike
 * exec, starts no event loop.
 */
#include "libqeg/dialogs/ZOT_WaitDlg.h"

#include "common/ModalDriver.h"
#include "libkor/threads/ZOT_Event.h"
#include "libqeg/labels/ZOT_StatusLabelEx.h"

#include <gtest/gtest.h>

using namespace modal_driver;

TEST(ZOT_WaitDlg, ClosesWhenItsEventIsSet) {
    ZOT_Event done;
    ZOT_WaitDlg dialog(nullptr, "Please Wait ...", 12, 0, &done);
    dialog.SetStatusString(4, "Sorting Search Results ...");
    EXPECT_EQ(dialog.GetStatusLabel()->GetText(), "Sorting Search Results ...");
    EXPECT_FALSE(dialog.isModal());
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
    done.Set();
    EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); })) << "still open after its event was set";
}
