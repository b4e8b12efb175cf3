/*
 * Checks how search inputs are sorted into directories, servers and shares and how the counts
 * build up over several searches. One Update call takes the inputs of one search with its file
 * count, space and time, and appends one task; the totals and the server and share tables carry on
 * from call to call. The tests therefore depend on the order of their updates: what counts as new
 * in one task is already known in the next. Later tests cover the input signature, the bounded
 * task list, and copies made through a config tree or directly.
 */
#include "libqel/report/ZOT_InputStats.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "qel/QelRecordFields.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Texts are appended in the order given, which matters because the input signature depends on it.
// All items share id 0, so nothing here may look them up by id.
void AddInputs(ZOT_List<uint32_t>& list, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        list.AddItemToTail(0u, t);
}

// The pointer starts as null, so a lookup that finds and writes nothing shows up in the caller's
// null check. The entry still belongs to stats and must not outlive it.
ZOT_InputStatsServer* Server(ZOT_InputStats& stats, const char* name) {
    ZOT_InputStatsServer* s = nullptr;
    stats.GetServers()->GetItem(name, &s);
    return s;
}

ZOT_InputStatsShare* Share(ZOT_InputStats& stats, const char* name) {
    ZOT_InputStatsShare* s = nullptr;
    stats.GetShares()->GetItem(name, &s);
    return s;
}

} // namespace

TEST(ZOT_InputStats, UpdateCountsDirsServersAndShares) {
    ZOT_InputStats stats;
    ZOT_List<uint32_t> inputs;
    // Five inputs give one directory, two servers and two shares. Backslashes count as slashes,
    // "//srv2" names a server without a share, and the last input repeats share1 with another
    // folder below it.
    AddInputs(inputs, {"/home/a", "//srv1/share1/dir", "\\\\srv1\\share2", "//srv2", "//srv1/share1/other"});
    ASSERT_EQ(stats.Update(&inputs, 1000, 5000, 100), 1);

    ZOT_InputStatsTask* task = stats.GetTasks()->GetTail()->GetData();
    EXPECT_EQ(task->GetTaskId(), 1u);
    EXPECT_EQ(task->GetAbsTime(), 100u);
    EXPECT_EQ(task->GetInputDirs(), 1u);
    EXPECT_EQ(task->GetInputServers(), 2u);
    EXPECT_EQ(task->GetInputShares(), 2u);
    EXPECT_EQ(task->GetNewServers(), 2u);
    EXPECT_EQ(task->GetNewShares(), 2u);
    EXPECT_EQ(task->GetTotalFiles(), 1000u);
    EXPECT_EQ(task->GetTotalSpace(), 5000u);
    EXPECT_EQ(stats.GetTotalServers(), 2u);
    EXPECT_EQ(stats.GetTotalShares(), 2u);
    // This pointer and share1 below are read again after the second Update, so the test also
    // relies on existing entries staying in place while more searches are counted.
    ZOT_InputStatsServer* srv1 = Server(stats, "srv1");
    ASSERT_NE(srv1, nullptr);
    EXPECT_EQ(srv1->GetTotalShares(), 2u);
    EXPECT_EQ(srv1->GetTotalTasks(), 1u);
    // The key of a share is host and share name with forward slashes; folders below it are cut
    // off. That is why the backslash input is found as "//srv1/share2" further down.
    ZOT_InputStatsShare* share1 = Share(stats, "//srv1/share1");
    ASSERT_NE(share1, nullptr);
    EXPECT_EQ(share1->GetServerId(), srv1->GetServerId());
    EXPECT_EQ(share1->GetTotalTasks(), 1u); // named twice in one search, counted once
    ASSERT_NE(Share(stats, "//srv1/share2"), nullptr);

    // A later search of a known share: nothing new, the times move on.
    ZOT_List<uint32_t> again;
    AddInputs(again, {"//srv1/share1"});
    ASSERT_EQ(stats.Update(&again, 1, 2, 200), 1);
    task = stats.GetTasks()->GetTail()->GetData();
    EXPECT_EQ(task->GetTaskId(), 2u);
    EXPECT_EQ(task->GetNewServers(), 0u);
    EXPECT_EQ(task->GetNewShares(), 0u);
    // Only srv1 and share1 took part in the second search, so they go to 2 tasks while srv2 stays
    // at 1. The first time stays at 100 and only the last one moves to 200.
    EXPECT_EQ(srv1->GetTotalTasks(), 2u);
    EXPECT_EQ(srv1->GetFirstTaskTime(), 100u);
    EXPECT_EQ(srv1->GetLastTaskTime(), 200u);
    EXPECT_EQ(share1->GetTotalTasks(), 2u);
    EXPECT_EQ(Server(stats, "srv2")->GetTotalTasks(), 1u);
    EXPECT_EQ(stats.GetTotalTasks(), 2u);
    // Totals add up over the searches: 1000 + 1 files and 5000 + 2 bytes of space.
    EXPECT_EQ(stats.GetTotalFiles(), 1001u);
    EXPECT_EQ(stats.GetTotalSpace(), 5002u);
    EXPECT_EQ(stats.GetFirstTaskTime(), 100u);
    EXPECT_EQ(stats.GetLastTaskTime(), 200u);
}

TEST(ZOT_InputStats, InputsThatAreNotNetworkLocations) {
    // "//" alone, a single slash and an empty host are directories, not servers.
    ZOT_InputStats stats;
    ZOT_List<uint32_t> inputs;
    // All four count as directories, even the empty text, so no input drops out of the task's
    // counts.
    AddInputs(inputs, {"//", "/srv", "///x", ""});
    ASSERT_EQ(stats.Update(&inputs, 0, 0, 1), 1);
    EXPECT_EQ(stats.GetTasks()->GetTail()->GetData()->GetInputDirs(), 4u);
    EXPECT_EQ(stats.GetTotalServers(), 0u);
    // A null list is accepted and still adds a task, so a search without inputs is counted too.
    ASSERT_EQ(stats.Update(nullptr, 0, 0, 2), 1);
    EXPECT_EQ(stats.GetTotalTasks(), 2u);
}

TEST(ZOT_InputStats, SignatureFollowsInputsAndOrder) {
    ZOT_InputStats stats;
    ZOT_List<uint32_t> ab, ab2, ba;
    AddInputs(ab, {"/a", "/b"});
    AddInputs(ab2, {"/a", "/b"});
    AddInputs(ba, {"/b", "/a"});
    stats.Update(&ab, 0, 0, 1);
    stats.Update(&ab2, 0, 0, 2);
    stats.Update(&ba, 0, 0, 3);
    // Tasks are appended at the tail, so walking from the head gives them in update order: ab,
    // ab2, ba. The first two come from separate lists at different times, so equal signatures show
    // that only the texts and their order matter.
    auto* first = stats.GetTasks()->GetHead();
    std::string s1 = first->GetData()->GetInputSignature();
    std::string s2 = first->GetNext()->GetData()->GetInputSignature();
    std::string s3 = first->GetNext()->GetNext()->GetData()->GetInputSignature();
    EXPECT_EQ(s1.size(), 16u);
    EXPECT_EQ(s1, s2);
    EXPECT_NE(s1, s3);
}

TEST(ZOT_InputStats, TaskListKeepsTheNewest) {
    ZOT_InputStats stats;
    ZOT_List<uint32_t> inputs;
    AddInputs(inputs, {"/a"});
    // Five runs more than the list can hold push out tasks 1 to 5, which leaves task 6 at the
    // head. The totals are kept apart from the list, so they still include the dropped runs.
    const uint32_t runs = ZOT_InputStats::MAX_TASKS + 5;
    for (uint32_t i = 0; i < runs; ++i)
        ASSERT_EQ(stats.Update(&inputs, 1, 1, i + 1), 1);
    EXPECT_EQ(stats.GetTasks()->Count(), ZOT_InputStats::MAX_TASKS);
    EXPECT_EQ(stats.GetTasks()->GetHead()->GetData()->GetTaskId(), 6u);
    EXPECT_EQ(stats.GetTotalTasks(), runs);
    EXPECT_EQ(stats.GetTotalFiles(), runs);
}

TEST(ZOT_InputStats, SerializeAndCopyRoundTrip) {
    auto source = std::make_unique<ZOT_InputStats>();
    ZOT_List<uint32_t> inputs;
    // The share name holds spaces, an ampersand and angle brackets, which must come through the
    // config tree unchanged.
    AddInputs(inputs, {"/local", "//host-a/pub & <x>", "//host-b/data/dir"});
    source->Update(&inputs, 7, 70, 1000);
    source->Update(&inputs, 8, 80, 2000);

    ZOT_ConfigObj object("InputStats");
    ASSERT_EQ(source->Serialize(&object), 1);
    ZOT_InputStats fromTree;
    ASSERT_EQ(fromTree.Deserialize(&object), 1);
    ZOT_InputStats copy;
    ASSERT_EQ(copy.SetContent(*source), 1);

    // Both ways of copying have to match the source field by field, so the same checks run on each
    // result.
    for (ZOT_InputStats* stats : {&fromTree, &copy}) {
        EXPECT_EQ(QelDumpFields(*stats), QelDumpFields(*source));
        // The counts are asserted first because the paired walks below stop on a alone; a shorter
        // list in b would be read past its end.
        ASSERT_EQ(stats->GetTasks()->Count(), 2u);
        ASSERT_EQ(stats->GetTotalServers(), 2u);
        ASSERT_EQ(stats->GetTotalShares(), 2u);
        for (auto *a = source->GetTasks()->GetHead(), *b = stats->GetTasks()->GetHead(); a;
             a = a->GetNext(), b = b->GetNext()) {
            EXPECT_EQ(a->GetId(), b->GetId());
            EXPECT_EQ(QelDumpFields(*a->GetData()), QelDumpFields(*b->GetData()));
        }
        for (auto *a = source->GetServers()->GetHead(), *b = stats->GetServers()->GetHead(); a;
             a = a->GetNext(), b = b->GetNext()) {
            EXPECT_STREQ(a->GetName(), b->GetName());
            EXPECT_EQ(QelDumpFields(*a->GetData()), QelDumpFields(*b->GetData()));
        }
        for (auto *a = source->GetShares()->GetHead(), *b = stats->GetShares()->GetHead(); a;
             a = a->GetNext(), b = b->GetNext()) {
            EXPECT_STREQ(a->GetName(), b->GetName());
            EXPECT_EQ(QelDumpFields(*a->GetData()), QelDumpFields(*b->GetData()));
        }
    }
    // The source is gone before the copy is used again, so the copy must hold its own lists. It
    // also has to carry the task counter and the known servers: the next task gets id 3 and the
    // server total stays at 2.
    source.reset();
    // The copy goes on counting from where the source was.
    ASSERT_EQ(copy.Update(&inputs, 1, 1, 3000), 1);
    EXPECT_EQ(copy.GetTasks()->GetTail()->GetData()->GetTaskId(), 3u);
    EXPECT_EQ(copy.GetTotalServers(), 2u);
}
