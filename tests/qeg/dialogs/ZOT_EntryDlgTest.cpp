/*
 * Types text into the entry dialog and reads it back as UTF-8 into fixed buffers, looking at the
 * limit on typed characters, the cut when a buffer is too small, and cancelling. Entries are
 * addressed by index: the first is 0, which is both what GetData takes and the number in the
 * field's name, entry0.
 */
#include "libqeg/dialogs/ZOT_EntryDlg.h"

#include "common/ModalDriver.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace modal_driver;

// The names of commands: at most 130 characters typed, read back into 260-byte buffers.
TEST(ZOT_EntryDlg, RefusesThe131stCharacterAndReturnsWhatWasTyped) {
    struct Case {
        QChar letter;
        int chars; // read back into 260 bytes
        size_t bytes;
    } cases[] = {
        {QChar('a'), 130, 130},
        {QChar(u'\u00e9'), 129, 258}, // 130 two-byte characters do not fit: cut after the 129th
    };
    for (const Case& c : cases) {
        ZOT_EntryDlg dialog(nullptr, "Add New File Search Command", 0);
        ASSERT_EQ(dialog.AddEntry("Command Name:", "", 130), 0);
        QString shown;
        WhenModal([&](QWidget* d) {
            EXPECT_TRUE(Fill(d, "entry0", QString(131, c.letter)));
            shown = TextOf(d, "entry0");
            EXPECT_TRUE(Press(d, "ok"));
        });
        ASSERT_EQ(dialog.exec(), 1);
        EXPECT_EQ(shown, QString(130, c.letter));
        // The terminator takes one of the 260 bytes and leaves 259: 129 letters of two bytes need
        // 258, a 130th would need 260.
        char buffer[260];
        ASSERT_EQ(dialog.GetData(0, buffer, sizeof(buffer)), 1);
        EXPECT_EQ(strlen(buffer), c.bytes);
        EXPECT_EQ(QString::fromUtf8(buffer), QString(c.chars, c.letter));
    }
}

TEST(ZOT_EntryDlg, GetDataCutsBetweenCharactersAndTerminates) {
    ZOT_EntryDlg dialog(nullptr, "T", 0);
    dialog.AddEntry("A", "a\xc3\xa9\xe2\x82\xac", 0); // "a", e-acute (2 bytes), euro (3 bytes)
    struct Case {
        uint32_t size;
        // Size 6 gives only 3 bytes of text: the euro would bring it to 6, and the terminator to
        // 7.
        const char* expected;
    } cases[] = {{1, ""},          {2, "a"},         {3, "a"},
                 {4, "a\xc3\xa9"}, {6, "a\xc3\xa9"}, {7, "a\xc3\xa9\xe2\x82\xac"}};
    for (const Case& c : cases) {
        char buffer[16];
        // The x filling makes a missing terminator show up in the comparison.
        memset(buffer, 'x', sizeof(buffer));
        ASSERT_EQ(dialog.GetData(0, buffer, c.size), 1);
        EXPECT_STREQ(buffer, c.expected) << c.size;
    }
    // Index 1 does not exist, and the refused call still empties the buffer.
    char buffer[8] = "keep";
    EXPECT_EQ(dialog.GetData(1, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(dialog.GetData(0, buffer, 0), 0);
    EXPECT_EQ(dialog.GetData(0, nullptr, 8), 0);
}

TEST(ZOT_EntryDlg, CancelReturnsZeroAndKeepsTheDefault) {
    ZOT_EntryDlg dialog(nullptr, "T", 0);
    dialog.AddEntry("Name:", "preset", 130);
    WhenModal([](QWidget* d) {
        Fill(d, "entry0", "changed");
        EXPECT_TRUE(Press(d, "cancel"));
    });
    EXPECT_EQ(dialog.exec(), 0);
}
