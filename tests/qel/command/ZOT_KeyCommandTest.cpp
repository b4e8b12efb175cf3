/*
 * Checks the mapping between command ids and names in both directions, the length limit of the key
 * text, and that a serialized command reads back with equal fields. Ids run from 0 to 22 with a
 * gap at 14.
 */
#include "libqel/command/ZOT_KeyCommand.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "qel/QelRecordFields.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZOT_KeyCommand, CommandNames) {
    struct Case {
        uint32_t id;
        const char* name;
    } cases[] = {{0, "ABOUT"},     {1, "START"},    {2, "PAUSE"},    {3, "CONTINUE"}, {4, "STOP"},
                 {5, "SAVE"},      {6, "LOAD"},     {7, "VIEW"},     {8, "CHARTS"},   {9, "REPORTS"},
                 {10, "DATABASE"}, {11, "NETWORK"}, {12, "EDIT"},    {13, "COPY"},    {14, "INV"},
                 {15, "RENAME"},   {16, "DELETE"},  {17, "OPTIONS"}, {18, "CONSOLE"}, {19, "ERRORS"},
                 {20, "LAYOUT"},   {21, "HELP"},    {22, "EXIT"},    {23, "INV"},     {0xFFFFFFFF, "INV"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(ZOT_KeyCommand::GetCmdName(c.id), c.name) << c.id;
        ZOT_KeyCommand key(c.id, "Ctrl+K");
        EXPECT_STREQ(key.GetName(), c.name) << c.id;
        // Every real command name leads back to its id; "INV" names no command.
        uint32_t back = ZOT_KeyCommand::GetCmdIdByName(c.name);
        // The lookup reports failure as 0xFFFFFFFF because 0 is a real id, that of ABOUT.
        EXPECT_EQ(back, std::string(c.name) == "INV" ? 0xFFFFFFFFu : c.id) << c.id;
    }
    // Names are compared with case, so the lower-case form of EXIT is unknown.
    EXPECT_EQ(ZOT_KeyCommand::GetCmdIdByName("exit"), 0xFFFFFFFFu);
    EXPECT_EQ(ZOT_KeyCommand::GetCmdIdByName(nullptr), 0xFFFFFFFFu);
}

TEST(ZOT_KeyCommand, KeyIsBounded) {
    ZOT_KeyCommand key;
    // The string is a temporary that is gone after this statement, so the command has to keep its
    // own copy of the text.
    key.SetKey(std::string(300, 'k').c_str());
    EXPECT_EQ(std::string(key.GetKey()), std::string(259, 'k'));
    key.SetKey(nullptr);
    EXPECT_STREQ(key.GetKey(), "");
}

TEST(ZOT_KeyCommand, SerializeRoundTrip) {
    ZOT_KeyCommand key;
    // Without values put in first, a field missing from Serialize could still compare equal
    // through its default.
    QelFillFields(key);
    ZOT_ConfigObj object("Key");
    ASSERT_EQ(key.Serialize(&object), 1);
    ZOT_KeyCommand back;
    ASSERT_EQ(back.Deserialize(&object), 1);
    EXPECT_EQ(QelDumpFields(back), QelDumpFields(key));
}
