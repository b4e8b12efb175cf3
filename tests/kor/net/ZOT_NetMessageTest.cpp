/*
 * Checks that a message bounds its command name, returns to a plain command on Init, and owns its
 * payload tree, so that copies stay independent of their source.
 */
#include "libkor/net/ZOT_NetMessage.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZOT_NetMessageTest, NameIsBoundedAndInitEmptiesPayload) {
    ZOT_NetMessage message;
    // 100 characters are cut to 63 without an error, the longest name a frame body can carry.
    message.SetCommandName(std::string(100, 'a').c_str());
    EXPECT_EQ(std::string(message.GetCommandName()), std::string(63, 'a'));
    message.GetData()->AddField("X", "1");
    message.SetControlCode(5);
    message.Init("ERR");
    EXPECT_STREQ(message.GetCommandName(), "ERR");
    EXPECT_EQ(message.GetData()->GetFieldCount(), 0u);
    EXPECT_EQ(message.GetControlCode(), uint32_t(ZOT_NET_CODE_COMMAND));
}

TEST(ZOT_NetMessageTest, CopyIsDeep) {
    ZOT_NetMessage original("StartCommand");
    original.SetControlFlags(3);
    original.SetSequenceId(9);
    original.GetData()->AddConfigObj("Obj")->AddField("Id", uint32_t(12));
    ZOT_NetMessage copy(original);
    // Emptying the source after the copy exposes a shared tree: the copy would lose "Obj" as well.
    original.GetData()->Clear();
    original.SetCommandName("Other");
    EXPECT_STREQ(copy.GetCommandName(), "StartCommand");
    EXPECT_EQ(copy.GetControlFlags(), 3u);
    EXPECT_EQ(copy.GetSequenceId(), 9u);
    ZOT_ConfigObj* obj = nullptr;
    uint32_t id = 0;
    ASSERT_EQ(copy.GetData()->GetField("Obj", &obj), 1);
    ASSERT_EQ(obj->GetField("Id", &id), 1);
    EXPECT_EQ(id, 12u);

    ZOT_NetMessage assigned;
    // Assignment is separate code from the copy constructor, so it gets the same check.
    assigned = copy;
    copy.GetData()->Clear();
    EXPECT_EQ(assigned.GetData()->IsFieldExists("Obj"), 1);
}
