/*
 * Runs names through the command name check and through the builder of export file names, and
 * compares each answer with a fixed one. The two differ in strictness: a slash makes the check
 * refuse a name, while the builder puts an underscore in its place and succeeds. The builder
 * refuses a name only when no usable file name comes out of it or the buffer is too small.
 */
#include "trovsrc/window/ZOT_CommandName.h"

#include <gtest/gtest.h>

#include <string>

namespace command_name_test {

TEST(CommandName, ChecksAsTheEntryDialogDoes) {
    // The last two rows hold the length limit from both sides: 255 bytes pass and 256 do not.
    struct Case {
        std::string name;
        ZOT_CommandNameCheck expected;
    } cases[] = {
        {"", ZOT_COMMAND_NAME_EMPTY},
        {"Documents", ZOT_COMMAND_NAME_VALID},
        {"Large files - today", ZOT_COMMAND_NAME_VALID},
        {"a.b", ZOT_COMMAND_NAME_INVALID},
        {"a/b", ZOT_COMMAND_NAME_INVALID},
        {"a\\b", ZOT_COMMAND_NAME_INVALID},
        {"a:b", ZOT_COMMAND_NAME_INVALID},
        {"a*b", ZOT_COMMAND_NAME_INVALID},
        {"a?b", ZOT_COMMAND_NAME_INVALID},
        {"a<b>", ZOT_COMMAND_NAME_INVALID},
        {"a\"b", ZOT_COMMAND_NAME_INVALID},
        {"a\tb", ZOT_COMMAND_NAME_INVALID},
        {"Übersicht", ZOT_COMMAND_NAME_VALID},
        {std::string(255, 'x'), ZOT_COMMAND_NAME_VALID},
        {std::string(256, 'x'), ZOT_COMMAND_NAME_INVALID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_CommandName::Check(c.name.c_str()), c.expected) << c.name;
    // Null is tried outside the table because a std::string cannot hold it; it counts as empty.
    EXPECT_EQ(ZOT_CommandName::Check(nullptr), ZOT_COMMAND_NAME_EMPTY);
}

TEST(CommandName, ExportFileNameNeverLeavesItsFolder) {
    struct Case {
        std::string name;
        int ok;
        std::string expected;
    } cases[] = {
        {"Documents", 1, "Documents.xml"},
        {"../../etc/passwd", 1, ".._.._etc_passwd.xml"},
        {"a\\b", 1, "a_b.xml"},
        {"line\nbreak\x01", 1, "line_break_.xml"},
        {"..", 0, ""},
        {".", 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        // Starting from "junk" shows that a refused name leaves an empty string behind and not the
        // old buffer content.
        char out[300] = "junk";
        EXPECT_EQ(ZOT_CommandName::MakeExportFileName(c.name.c_str(), out, sizeof(out)), c.ok) << c.name;
        EXPECT_EQ(std::string(out), c.expected) << c.name;
    }
}

TEST(CommandName, LongExportNameIsCutBetweenCharacters) {
    // 200 two-byte characters: 400 bytes, cut to fit 255 with the extension, never mid-character.
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "\xC3\xA9";
    char out[300] = {};
    ASSERT_EQ(ZOT_CommandName::MakeExportFileName(name.c_str(), out, sizeof(out)), 1);
    const std::string file(out);
    EXPECT_LE(file.size(), 255u);
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file.substr(file.size() - 4), ".xml");
    const std::string stem = file.substr(0, file.size() - 4);
    EXPECT_EQ(stem.size() % 2, 0u);
    // The extension takes 4 of the 255 bytes, which leaves 251. That would split a two-byte
    // character, so the stem ends at 250 bytes, or 125 whole characters.
    EXPECT_EQ(stem.size(), 250u);
    // A buffer too small is refused, not overrun.
    char tiny[8] = {};
    // "Documents.xml" needs 13 bytes and a terminator, so 8 cannot hold it; the answer is 0, not a
    // shortened name.
    EXPECT_EQ(ZOT_CommandName::MakeExportFileName("Documents", tiny, sizeof(tiny)), 0);
}

} // namespace command_name_test
