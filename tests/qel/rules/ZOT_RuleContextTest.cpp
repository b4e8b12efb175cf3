// Facts a rule asks for that the task may not carry: owners and groups of real files.
#include "qel/RuleEvalTestUtil.h"
#include "qel/SearchModelTestUtil.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <string>

using namespace rule_eval_test;

namespace {

TEST(ZOT_RuleContext, OwnerAndGroupOfTheFile) {
    search_test::TempDir dir;
    ASSERT_TRUE(WriteAll(dir.File("mine"), "x"));
    const passwd* user = getpwuid(geteuid());
    const group* grp = getgrgid(getegid());
    ASSERT_TRUE(user && grp);
    auto task = TaskOfFile(dir.File("mine"));
    for (const std::string& rule : {"<user-name op='EQ'>" + std::string(user->pw_name) + "</user-name>",
                                    "<user-group op='EQ'>" + std::string(grp->gr_name) + "</user-group>"}) {
        auto rules = MakeRules(rule);
        ASSERT_TRUE(rules);
        EXPECT_EQ(1, Evaluate(rules.get(), task.get())) << rule;
    }
    // The task's owner, where the scanner or a report gives one, is the owner.
    task->SetUserName("someone-else");
    auto other = MakeRules("<user-name op='EQ'>someone-else</user-name>");
    ASSERT_TRUE(other);
    EXPECT_EQ(1, Evaluate(other.get(), task.get()));
    // A file that is gone has no owner: the rule cannot decide.
    auto gone = MakeTask(dir.Path(), "gone");
    auto group = MakeRules("<user-group op='NE'>nobody-group</user-group>");
    ASSERT_TRUE(group);
    uint32_t error = 0;
    EXPECT_EQ(-1, Evaluate(group.get(), gone.get(), &error));
    EXPECT_EQ(uint32_t{ENOENT}, error);
}

} // namespace
