/*
 * Checks how the log view follows a message log: Update adds what came after the last id seen,
 * another session number empties the view first, and a row limit drops the oldest rows.
 */
#include "libqeg/window/ZOT_ClientLogView.h"

#include "libqel/admin/ZOT_DebugLog.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

TEST(ZOT_ClientLogView, UpdateAppendsOnlyNewMessagesAndStartsAnewForAnotherSession) {
    ZOT_DebugLog log(nullptr, 100);
    log.AddMessage(3, "one");
    log.AddMessage(5, "two");
    ZOT_ClientLogView view;
    // Goes in and out of Update: with this start value the first call takes both messages, then it
    // holds the id of the newest one.
    uint32_t last = 0xFFFFFFFF;
    ASSERT_EQ(view.Update(&log, 7, &last), 1);
    EXPECT_EQ(view.topLevelItemCount(), 2);
    EXPECT_EQ(last, log.GetLastMessageId());
    EXPECT_EQ(view.topLevelItem(1)->text(2), "Error");
    log.AddMessage(4, "<b>three</b>");
    ASSERT_EQ(view.Update(&log, 7, &last), 1);
    ASSERT_EQ(view.topLevelItemCount(), 3);
    EXPECT_EQ(view.topLevelItem(2)->text(3), "<b>three</b>");
    ASSERT_EQ(view.Update(&log, 7, &last), 1);
    EXPECT_EQ(view.topLevelItemCount(), 3) << "nothing new, nothing added";
    // A restarted server's log: ids begin again.
    ZOT_DebugLog restarted(nullptr, 100);
    restarted.AddMessage(3, "fresh");
    // The id is still the one from the first log; the change from session 7 to 8 is what makes the
    // view drop its three rows.
    ASSERT_EQ(view.Update(&restarted, 8, &last), 1);
    ASSERT_EQ(view.topLevelItemCount(), 1);
    EXPECT_EQ(view.topLevelItem(0)->text(3), "fresh");
    EXPECT_EQ(view.Update(nullptr, 8, &last), 0);
    view.ClearDebugLog();
    EXPECT_EQ(view.topLevelItemCount(), 0);
}

TEST(ZOT_ClientLogView, KeepsAtMostItsRowLimit) {
    ZOT_ClientLogView view(nullptr, 3);
    for (int i = 0; i < 5; ++i) {
        tagZOT_ERROR_DESCR record{};
        record.level = 3;
        snprintf(record.message, sizeof(record.message), "m%d", i);
        view.AddMessage(&record);
    }
    ASSERT_EQ(view.topLevelItemCount(), 3);
    // Of m0 to m4, the first two have been dropped, so m2 is now on top.
    EXPECT_EQ(view.topLevelItem(0)->text(3), "m2");
}
