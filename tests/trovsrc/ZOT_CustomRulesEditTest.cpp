/*
 * Plays two clients of one test server that work on the same custom rules. In each case the first
 * client reads the rules, the second may store a set of its own, the first may change its copy,
 * and then the first stores. The outcome is judged by the return value, the calls counted on the
 * server, the boxes shown and the set the server holds afterwards.
 */
#include "trovsrc/results/ZOT_CustomRulesEdit.h"

#include "common/GuiPromptScript.h"
#include "common/StatefulSearchServer.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace custom_rules_edit_test {

// Adds an empty list under the given name and passes on the result of AddRuleList, which the
// callers require to be 1.
int AddList(ZOT_SearchRuleSet* rules, const char* name) {
    ZOT_SearchRuleList list(nullptr);
    return rules->AddRuleList(name, &list);
}

// A results window's rules go back only when changed, and never over a set another client stored since
// they were read: that refusal is shown, and the other client's set stays.
TEST(ZOT_CustomRulesEdit, StoresOnlyAChangeAndNeverOverAnotherClientsStore) {
    StatefulSearchServer server;
    ASSERT_TRUE(server.Started());
    auto mine = server.ConnectAndLogin<ZOT_SearchInterface>();
    auto other = server.ConnectAndLogin<ZOT_SearchInterface>();
    ASSERT_TRUE(mine && other);
    // An unchanged set counts as stored (1) although no call is made. In the last row one call
    // does go out, but Store returns 0 and a box is shown.
    const struct {
        const char* what;
        bool change, otherStores;
        int stored;
        uint32_t sets; // SetCustomRulesObj calls of this client
        bool warned;
    } cases[] = {
        {"unchanged", false, false, 1, 0, false},
        {"unchanged while another stores", false, true, 1, 0, false},
        {"changed", true, false, 1, 1, false},
        {"changed while another stores", true, true, 0, 1, true},
    };
    int mark = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZOT_SearchRuleSet rules(nullptr);
        ZOT_CustomRulesEdit edit;
        ASSERT_EQ(edit.Read(mine.get(), &rules), 1);
        // The server lives through all cases and keeps the lists of earlier ones, so each case
        // needs names of its own. With a fixed name, the list stored in the third case would still
        // be found in the fourth, where ours must be absent.
        const std::string theirs = "Theirs" + std::to_string(++mark), ours = "Ours" + std::to_string(mark);
        if (c.otherStores) {
            // The second client adds to a freshly read set, so its own store is up to date and
            // succeeds. Because this comes after edit.Read, the first client's copy is now the
            // outdated one.
            ZOT_SearchRuleSet read(nullptr);
            ASSERT_EQ(other->GetCustomRules(&read), 1);
            ASSERT_EQ(AddList(&read, theirs.c_str()), 1);
            ASSERT_EQ(other->SetCustomRules(&read), 1);
        }
        if (c.change) ASSERT_EQ(AddList(&rules, ours.c_str()), 1);
        // Counting restarts after the other client's store, so that only calls made by edit.Store
        // are compared with the table.
        server.Model().ResetCalls();
        GuiPromptScript prompts;
        EXPECT_EQ(edit.Store(nullptr, mine.get(), &rules), c.stored);
        EXPECT_EQ(server.Model().Calls("SetCustomRulesObj"), c.sets);
        ASSERT_EQ(prompts.GetAsked().size(), c.warned ? 1u : 0u);
        if (c.warned)
            EXPECT_NE(prompts.GetAsked()[0].text.toStdString().find(ZOT_EditRevision::CHANGED_MEANWHILE),
                      std::string::npos);
        ZOT_SearchRuleSet now(nullptr);
        // Reading through the other client shows what the server holds, not the first client's
        // local copy. After the refused store that is Theirs4 without Ours4.
        ASSERT_EQ(other->GetCustomRules(&now), 1);
        EXPECT_EQ(now.IsRuleListExists(theirs.c_str()), c.otherStores ? 1 : 0);
        EXPECT_EQ(now.IsRuleListExists(ours.c_str()), c.change && c.stored ? 1 : 0);
    }
}

} // namespace custom_rules_edit_test
