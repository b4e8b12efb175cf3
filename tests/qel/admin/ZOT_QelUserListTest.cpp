#include "libqel/admin/ZOT_QelUserList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Row {
    const char* name;
    const char* password;
};

void Fill(ZOT_QelUserList* list, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        auto user = std::make_unique<ZOT_QelUser>();
        user->SetUserName(row.name);
        user->SetPassword(row.password);
        ASSERT_TRUE(list->AddUser(user.get()));
        user.release();
    }
}

// "name=password;" for every user, in list order.
std::string Passwords(const ZOT_QelUserList& list) {
    std::string text;
    for (auto* item = list.GetHead(); item; item = item->GetNext())
        text += std::string(item->GetData()->GetUserName()) + "=" + item->GetData()->GetPassword() + ";";
    return text;
}

} // namespace

// Another server's list arrives without secrets (an import): a password stays with the name it belongs to,
// whatever position (id) that name has on either side, and a name new here has none.
TEST(ZOT_QelUserListTest, ASecretKeptAcrossAReadFollowsTheUserName) {
    const struct {
        const char* what;
        std::vector<Row> here, arriving;
        std::string after;
    } cases[] = {
        {"names at other positions",
         {{"ann", "ann-pw"}, {"carol", "carol-pw"}},
         {{"bob", ""}, {"ann", ""}},
         "bob=;ann=ann-pw;"},
        {"same names, same positions", {{"ann", "ann-pw"}}, {{"ann", ""}}, "ann=ann-pw;"},
        {"a password that arrives replaces", {{"ann", "ann-pw"}}, {{"ann", "new-pw"}}, "ann=new-pw;"},
        {"a name deleted and back at another position",
         {{"carol", "carol-pw"}},
         {{"x", ""}, {"carol", ""}},
         "x=;carol=carol-pw;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZOT_QelUserList here, source;
        Fill(&here, c.here);
        Fill(&source, c.arriving);
        ZOT_ConfigObj tree("Users");
        ASSERT_TRUE(source.Serialize(&tree, QEL_SECRETS_PLAIN));
        ASSERT_TRUE(here.Deserialize(&tree));
        EXPECT_EQ(c.after, Passwords(here));
    }
}

// A list that names one user twice is refused whole, naming the name, like one that repeats an id: no
// login could tell the two apart, and deleting one would leave the other with its rights.
TEST(ZOT_QelUserListTest, AListThatNamesAUserTwiceIsRefusedByName) {
    ZOT_QelUserList source;
    Fill(&source, {{"ann", "a"}, {"dupe", "d1"}, {"bob", "b"}});
    ZOT_ConfigObj tree("Users");
    ASSERT_TRUE(source.Serialize(&tree, QEL_SECRETS_PLAIN));
    // The second "dupe", with every permission, as a hand-made file would hold it.
    ZOT_ConfigObj* second = tree.AddConfigObj("3");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->AddField("UserId", static_cast<uint32_t>(3)));
    ASSERT_TRUE(second->AddField("UserName", "dupe"));
    ASSERT_TRUE(second->AddField("Password", "d2"));
    ASSERT_TRUE(second->AddField("Permissions", static_cast<uint32_t>(0xFFFFFFFF)));
    ZOT_QelUserList here;
    Fill(&here, {{"carol", "c"}});
    ZOT_CaptureLogSink log;
    EXPECT_EQ(here.Deserialize(&tree), 0);
    EXPECT_TRUE(log.Contains("The user list names the user \"dupe\" twice", 5));
    EXPECT_EQ(here.GetHead(), nullptr);
}
