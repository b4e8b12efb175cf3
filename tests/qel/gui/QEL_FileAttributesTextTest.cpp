/*
 * Checks that attribute bits become letters in the order RHSDAL whatever order they are combined
 * in, and that the text is cut to the given capacity.
 */
#include "libqel/gui/QEL_FileAttributesText.h"

#include "libkor/files/ZOT_FileInfo.h"

#include <gtest/gtest.h>

TEST(QEL_FileAttributesText, LettersInFixedOrderAndCutToTheBuffer) {
    struct Case {
        uint32_t attributes;
        // Counts the terminating zero: 3 leaves room for "RH" of "RHS", and 1 for the empty string
        // only.
        uint32_t capacity;
        const char* text;
    } cases[] = {
        {0, 8, ""},
        {ZOT_FILE_ATTRIBUTE_DIRECTORY | ZOT_FILE_ATTRIBUTE_HIDDEN, 8, "HD"},
        {ZOT_FILE_ATTRIBUTE_REPARSE_POINT | ZOT_FILE_ATTRIBUTE_READONLY | ZOT_FILE_ATTRIBUTE_SYSTEM |
             ZOT_FILE_ATTRIBUTE_ARCHIVE | ZOT_FILE_ATTRIBUTE_DIRECTORY | ZOT_FILE_ATTRIBUTE_HIDDEN,
         8, "RHSDAL"},
        {0x80 | 0x4000, 8, ""}, // bits without a letter
        {ZOT_FILE_ATTRIBUTE_READONLY | ZOT_FILE_ATTRIBUTE_HIDDEN | ZOT_FILE_ATTRIBUTE_SYSTEM, 3, "RH"},
        {ZOT_FILE_ATTRIBUTE_READONLY, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[8];
        // The fill makes a missing terminator show up as trailing x characters.
        memset(buffer, 'x', sizeof(buffer));
        const uint32_t n = QEL_BuildFileAttributesString(c.attributes, buffer, c.capacity);
        EXPECT_STREQ(buffer, c.text) << c.attributes;
        EXPECT_EQ(n, strlen(c.text));
    }
    EXPECT_EQ(QEL_BuildFileAttributesString(1, nullptr, 8), 0u);
}
