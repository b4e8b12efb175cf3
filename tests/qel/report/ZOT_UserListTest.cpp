/*
 * Checks the owner records of a report and the list that holds them. A record sums the files and
 * bytes of one owner; the list hands out ids, finds records by exact name or by id, and copies
 * itself directly or through a config object tree. The tests lean on the id rules: numbering
 * starts at 1, a deleted id is not handed out again, and only Clear starts the numbering over.
 */
#include "libqel/report/ZOT_UserList.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "qel/QelRecordFields.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(ZOT_UserInfo, AddFileCountsFilesAndSpace) {
    ZOT_UserInfo info("alice");
    info.AddFile(100);
    info.AddFile(100);
    EXPECT_EQ(info.GetTotalFiles(), 2u);
    EXPECT_EQ(info.GetTotalSpace(), 200u);
    // The size added is 2^32, so the sum must be kept in 64 bits; in 32 bits it would still read
    // 200.
    info.AddFile(0xFFFFFFFFull + 1);
    EXPECT_EQ(info.GetTotalSpace(), 0x100000000ull + 200);
}

TEST(ZOT_UserInfo, NameIsBoundedAndRoundTrips) {
    ZOT_UserInfo info(std::string(400, 'u').c_str());
    // A name of 400 characters is cut to 259, not refused.
    EXPECT_EQ(std::string(info.GetUserName()), std::string(259, 'u'));
    QelFillFields(info);
    ZOT_ConfigObj object("User");
    ASSERT_EQ(info.Serialize(&object), 1);
    ZOT_UserInfo back;
    ASSERT_EQ(back.Deserialize(&object), 1);
    EXPECT_EQ(QelDumpFields(back), QelDumpFields(info));
}

TEST(ZOT_UserList, IdsStartAtOneAndNamesAreExact) {
    ZOT_UserList list;
    ZOT_UserInfo* alice = nullptr;
    ZOT_UserInfo* bob = nullptr;
    ASSERT_EQ(list.AddUser("alice", &alice), 1);
    ASSERT_EQ(list.AddUser("bob", &bob), 1);
    EXPECT_EQ(alice->GetUserId(), 1u); // 0 is "no owner" in a result record
    EXPECT_EQ(bob->GetUserId(), 2u);

    // Adding a listed owner answers the same record.
    ZOT_UserInfo* again = nullptr;
    ASSERT_EQ(list.AddUser("alice", &again), 1);
    EXPECT_EQ(again, alice);
    EXPECT_EQ(list.Count(), 2u);

    struct Lookup {
        const char* name;
        // Another letter case, a mere prefix and a null name all miss, and a miss leaves the
        // output pointer null.
        ZOT_UserInfo* expected;
    } lookups[] = {{"alice", alice}, {"bob", bob}, {"Alice", nullptr}, {"ali", nullptr}, {nullptr, nullptr}};
    for (const Lookup& l : lookups) {
        ZOT_UserInfo* found = nullptr;
        EXPECT_EQ(list.GetUserInfo(l.name, &found), l.expected ? 1 : 0) << (l.name ? l.name : "null");
        EXPECT_EQ(found, l.expected);
        EXPECT_EQ(list.IsUserExists(l.name), l.expected ? 1 : 0);
    }
    ZOT_UserInfo* byId = nullptr;
    EXPECT_EQ(list.GetUserInfo(2u, &byId), 1);
    EXPECT_EQ(byId, bob);
    // The u suffix selects the lookup by id; a plain 0 could also convert to a null name, making
    // the call ambiguous.
    EXPECT_EQ(list.GetUserInfo(0u, &byId), 0);
    EXPECT_EQ(list.AddUser(nullptr, &byId), 0);
}

TEST(ZOT_UserList, ClearDeletesRecordsAndRestartsIds) {
    ZOT_UserList list;
    list.AddUser("a", nullptr);
    list.AddUser("b", nullptr);
    EXPECT_EQ(list.Clear(), 1);
    EXPECT_EQ(list.Count(), 0u);
    ZOT_UserInfo* c = nullptr;
    list.AddUser("c", &c);
    // Without the restart this id would be 3, after a and b.
    EXPECT_EQ(c->GetUserId(), 1u);
}

TEST(ZOT_UserList, SerializeAndCopyKeepIdsCountsAndNextId) {
    auto source = std::make_unique<ZOT_UserList>();
    source->SetReportId(17);
    ZOT_UserInfo* info = nullptr;
    source->AddUser("alice", &info);
    info->AddFile(10);
    source->AddUser("b & <c>", &info);
    info->AddFile(5);
    info->AddFile(6);
    EXPECT_EQ(source->DeleteUser(1), 1); // leaves a gap: the second owner keeps id 2
    EXPECT_EQ(source->DeleteUser(1), 0);
    // The new owner gets id 3 although only one record is left, as ids follow the counter and not
    // the count.
    source->AddUser("dave", nullptr);

    ZOT_ConfigObj object("Users");
    ASSERT_EQ(source->Serialize(&object), 1);
    ZOT_UserList fromTree;
    ASSERT_EQ(fromTree.Deserialize(&object), 1);
    ZOT_UserList copy;
    ASSERT_EQ(copy.SetContent(*source), 1);
    for (ZOT_UserList* list : {&fromTree, &copy}) {
        EXPECT_EQ(list->GetReportId(), 17u);
        ASSERT_EQ(list->Count(), source->Count());
        for (auto *a = source->GetHead(), *b = list->GetHead(); a && b; a = a->GetNext(), b = b->GetNext()) {
            EXPECT_EQ(a->GetId(), b->GetId());
            EXPECT_STREQ(a->GetName(), b->GetName());
            EXPECT_EQ(QelDumpFields(*a->GetData()), QelDumpFields(*b->GetData()));
            // Equal contents at different addresses: each list has records of its own, so changing
            // one leaves the source alone.
            EXPECT_NE(a->GetData(), b->GetData());
        }
        ZOT_UserInfo* next = nullptr;
        list->AddUser("eve", &next);
        // The remaining ids are 2 and 3, so the next is 4; count plus one would give 3 and collide
        // with "dave".
        EXPECT_EQ(next->GetUserId(), 4u);
    }
}

TEST(ZOT_UserList, DeserializeRefusesRepeatedOrMissingIds) {
    // The first record is valid in both rounds, so the second one causes the refusal: 2 repeats
    // the id before it, and 0xFFFFFFFF is the highest 32-bit value, after which the next id would
    // wrap to 0.
    for (uint32_t badId : {2u, 0xFFFFFFFFu}) {
        ZOT_ConfigObj object("Users");
        ZOT_ConfigObj* first = object.AddConfigObj("0");
        first->AddField("UserName", "a");
        first->AddField("UserId", 2u);
        ZOT_ConfigObj* second = object.AddConfigObj("1");
        second->AddField("UserName", "b");
        second->AddField("UserId", badId);
        ZOT_UserList list;
        ZOT_CaptureLogSink capture;
        EXPECT_EQ(list.Deserialize(&object), 0) << badId;
        EXPECT_TRUE(capture.Contains("ZOT_UserList::Deserialize: invalid user id", 5));
    }
}
