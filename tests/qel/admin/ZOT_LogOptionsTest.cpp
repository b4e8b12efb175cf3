/*
 * Checks that log options choose a file extension from the format number, survive a round trip
 * through a config object, and keep their values when a stored one is malformed.
 */
#include "libqel/admin/ZOT_LogOptions.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "qel/QelRecordFields.h"

#include <gtest/gtest.h>

TEST(ZOT_LogOptions, FileExtensionByFormat) {
    // Numbers without an extension of their own, up to 0xFFFFFFFF, fall back to txt.
    struct Case {
        uint32_t format;
        const char* extension;
    } cases[] = {{0, "html"}, {1, "txt"}, {2, "csv"}, {3, "txt"},  {4, "txt"},         {5, "xml"},
                 {6, "pdf"},  {7, "txt"}, {9, "txt"}, {14, "txt"}, {0xFFFFFFFF, "txt"}};
    for (const Case& c : cases) {
        ZOT_LogOptions options;
        options.SetFormat(c.format);
        EXPECT_STREQ(options.GetFileExtension(), c.extension) << c.format;
    }
}

TEST(ZOT_LogOptions, SerializeRoundTripAndMalformedValue) {
    ZOT_LogOptions options;
    QelFillFields(options);
    ZOT_ConfigObj object("ErrorLog");
    ASSERT_EQ(options.Serialize(&object), 1);
    ZOT_LogOptions back;
    ASSERT_EQ(back.Deserialize(&object), 1);
    EXPECT_EQ(QelDumpFields(back), QelDumpFields(options));

    // A value that is not a number fails the read and keeps the member; an absent one keeps it quietly.
    ZOT_ConfigObj bad("ErrorLog");
    // The value begins with a valid digit on purpose: a conversion that stopped at the first bad
    // character would accept it as 5 and overwrite the 2 set below.
    bad.AddField("Format", "5x");
    ZOT_LogOptions kept;
    kept.SetFormat(2);
    kept.SetHistory(30);
    ZOT_CaptureLogSink capture;
    EXPECT_EQ(kept.Deserialize(&bad), 0);
    EXPECT_TRUE(capture.Contains("ZOT_LogOptions::Deserialize: invalid value of field Format", 5));
    EXPECT_EQ(kept.GetFormat(), 2u);
    EXPECT_EQ(kept.GetHistory(), 30u);
}
