/*
 * Checks batch commands, their tasks and the user list as plain data: how counters turn into a
 * status, how definitions and run state survive copies and configuration trees, and which entries
 * are refused. A command holds a list of hosts with their shares, a list of commands to run and a
 * list of the tasks of a run. These lists hand out ids from 0 and find hosts and users by id or by
 * exact name. The refusal checks return a reason as text, and an empty text means accepted.
 */
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_BatchCommandList.h"
#include "libqel/admin/ZOT_QelUserList.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// A status outside the known ones, here 0xFFFFFFFF, must count as not completed, just like 10, 11,
// 12 and 14.
TEST(ZOT_BatchTask, CompletedStates) {
    struct Case {
        uint32_t status;
        int completed;
    } const cases[] = {{0, 1},  {1, 1},  {17, 1}, {22, 1}, {24, 1},        {10, 0},
                       {11, 0}, {12, 0}, {14, 0}, {23, 1}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        ZOT_BatchTask task;
        task.SetProcessStatus(c.status);
        EXPECT_EQ(task.IsCompleted(), c.completed) << c.status;
    }
}

// The status settles once tasks were submitted and as many have completed. Then the errors decide:
// none gives 1, some give 22, and an error in each task gives 0. For example, 3/3/1 ends as 22 and
// 3/3/3 as 0, while 3/2/0 still has a task running and keeps its status.
TEST(ZOT_BatchCommand, ProcessStatusSettlesWhenEveryTaskCompleted) {
    struct Case {
        uint32_t submitted;
        uint32_t completed;
        uint32_t errors;
        uint32_t expected;
    } const cases[] = {
        {3, 3, 0, 1},  {3, 3, 1, 22}, {3, 3, 2, 22},
        {3, 3, 3, 0},  {0, 0, 0, 11}, // nothing submitted: unchanged
        {3, 2, 0, 11},                // outstanding tasks: unchanged
        {3, 3, 4, 11},                // more errors than tasks: unchanged
    };
    for (const Case& c : cases) {
        ZOT_BatchCommand command;
        // 11 is none of the three settled results, so reading it back proves that the status was
        // left alone.
        command.SetProcessStatus(11);
        command.SetSubmittedTasks(c.submitted);
        command.SetCompletedTasks(c.completed);
        command.SetErrorTasks(c.errors);
        command.UpdateProcessStatus();
        EXPECT_EQ(command.GetProcessStatus(), c.expected)
            << c.submitted << "/" << c.completed << "/" << c.errors;
    }
}

TEST(ZOT_BatchCommand, CountersAddOne) {
    ZOT_BatchCommand command;
    command.UpdateSessionId();
    command.UpdateTasksStatus();
    command.UpdateTasksStatus();
    command.AddSubmittedTask();
    command.AddCompletedTask();
    command.AddErrorTask();
    // A new command starts its counters at zero, so one call reads as 1; the tasks status was
    // raised twice and reads as 2.
    EXPECT_EQ(command.GetSessionId(), 1u);
    EXPECT_EQ(command.GetTasksStatus(), 2u);
    EXPECT_EQ(command.GetSubmittedTasks(), 1u);
    EXPECT_EQ(command.GetCompletedTasks(), 1u);
    EXPECT_EQ(command.GetErrorTasks(), 1u);
}

namespace {

// Builds a command with a definition and the state of a run, using values that differ from a new
// object's in many fields, so that a field lost in a copy or a round trip shows up in ExpectSame.
// Hosts and tasks are created with new and belong to the command once they are added.
std::unique_ptr<ZOT_BatchCommand> MakeBatch() {
    auto command = std::make_unique<ZOT_BatchCommand>();
    command->SetCommandName("All file servers");
    command->SetCommandId(4);
    command->SetProcessMode(1);
    command->GetCommandList()->AddItemToTail(uint32_t(8), uint32_t(8));
    command->GetCommandList()->AddItemToTail(uint32_t(3), uint32_t(3));
    auto* host = new ZOT_BatchHost();
    host->SetHostName("fs1");
    host->GetShareList()->AddItemToTail(uint32_t(0), "public");
    // The space is deliberate: share names must come through serialization whole.
    host->GetShareList()->AddItemToTail(uint32_t(0), "home dirs");
    // Hosts are numbered in the order they are added: "fs1" gets id 0 and "fs2" id 1, which the
    // checks below rely on.
    EXPECT_TRUE(command->AddHost(host));
    auto* other = new ZOT_BatchHost();
    other->SetHostName("fs2");
    EXPECT_TRUE(command->AddHost(other));
    auto* task = new ZOT_BatchTask();
    task->SetProcessTaskId(77);
    task->SetProcessStatus(22);
    task->SetBatchCommandId(4);
    task->SetProcessCommandId(90);
    task->SetReportId(12);
    task->SetParentCommandId(8);
    task->SetParentCommandName("Big files");
    task->SetHostId(0);
    task->SetHostName("fs1");
    task->GetShareList()->AddItemToTail(uint32_t(0), "public");
    task->SetShareCount(1);
    task->SetErrorText("Connection refused");
    EXPECT_TRUE(command->GetTaskList()->AddTask(task));
    command->SetSessionId(5);
    command->SetProcessStatus(22);
    command->SetTasksStatus(9);
    command->SetSubmittedTasks(4);
    command->SetCompletedTasks(4);
    command->SetErrorTasks(1);
    return command;
}

// Compares b with a field by field, but checks the hosts of b against the literal values of
// MakeBatch, so it fits only commands that come from there. A failed ASSERT returns from this
// helper alone; the calling test goes on.
void ExpectSame(const ZOT_BatchCommand& a, const ZOT_BatchCommand& b) {
    EXPECT_STREQ(a.GetCommandName(), b.GetCommandName());
    EXPECT_EQ(a.GetCommandId(), b.GetCommandId());
    EXPECT_EQ(a.GetProcessMode(), b.GetProcessMode());
    EXPECT_EQ(a.GetSessionId(), b.GetSessionId());
    EXPECT_EQ(a.GetProcessStatus(), b.GetProcessStatus());
    EXPECT_EQ(a.GetTasksStatus(), b.GetTasksStatus());
    EXPECT_EQ(a.GetSubmittedTasks(), b.GetSubmittedTasks());
    EXPECT_EQ(a.GetCompletedTasks(), b.GetCompletedTasks());
    EXPECT_EQ(a.GetErrorTasks(), b.GetErrorTasks());
    // The counts are asserted before the tails are followed, because a list that came through
    // empty has no tail to read.
    ASSERT_EQ(a.GetCommandList()->Count(), b.GetCommandList()->Count());
    EXPECT_EQ(a.GetCommandList()->GetTail()->GetData(), b.GetCommandList()->GetTail()->GetData());
    ZOT_BatchHost* host = nullptr;
    ASSERT_TRUE(b.GetHost("fs1", &host));
    EXPECT_EQ(host->GetHostId(), 0u);
    ASSERT_EQ(host->GetShareList()->Count(), 2u);
    EXPECT_STREQ(host->GetShareList()->GetTail()->GetName(), "home dirs");
    EXPECT_TRUE(b.IsHostExists("fs2"));
    // Host names are matched by exact case, so "FS2" does not find "fs2".
    EXPECT_FALSE(b.IsHostExists("FS2"));
    ZOT_BatchTask* x = nullptr;
    ZOT_BatchTask* y = nullptr;
    ASSERT_TRUE(a.GetTaskList()->GetTask(0u, &x));
    ASSERT_TRUE(b.GetTaskList()->GetTask(0u, &y));
    EXPECT_EQ(x->GetBatchTaskId(), y->GetBatchTaskId());
    EXPECT_EQ(x->GetProcessTaskId(), y->GetProcessTaskId());
    EXPECT_EQ(x->GetProcessStatus(), y->GetProcessStatus());
    EXPECT_EQ(x->GetBatchCommandId(), y->GetBatchCommandId());
    EXPECT_EQ(x->GetProcessCommandId(), y->GetProcessCommandId());
    EXPECT_EQ(x->GetReportId(), y->GetReportId());
    EXPECT_EQ(x->GetParentCommandId(), y->GetParentCommandId());
    EXPECT_STREQ(x->GetParentCommandName(), y->GetParentCommandName());
    EXPECT_EQ(x->GetHostId(), y->GetHostId());
    EXPECT_STREQ(x->GetHostName(), y->GetHostName());
    EXPECT_EQ(x->GetShareCount(), y->GetShareCount());
    EXPECT_STREQ(x->GetErrorText(), y->GetErrorText());
    ASSERT_EQ(y->GetShareList()->Count(), 1u);
    EXPECT_STREQ(y->GetShareList()->GetHead()->GetName(), "public");
}

} // namespace

TEST(ZOT_BatchCommand, RoundTripAndCopiesCarryDefinitionAndRunState) {
    auto source = MakeBatch();
    ZOT_ConfigObj tree("BatchCommand");
    ASSERT_TRUE(source->Serialize(&tree));
    ZOT_BatchCommand read;
    ASSERT_TRUE(read.Deserialize(&tree));
    ExpectSame(*source, read);

    ZOT_BatchCommand copy(*source);
    ZOT_BatchCommand assigned;
    assigned = *source;
    ExpectSame(*source, copy);
    source.reset(); // copies own their hosts, shares and tasks
    ZOT_BatchHost* host = nullptr;
    ASSERT_TRUE(copy.GetHost("fs1", &host));
    EXPECT_STREQ(host->GetShareList()->GetHead()->GetName(), "public");
    // Looks up by id, which shows that an assigned command keeps the host numbering of its source.
    ASSERT_TRUE(assigned.GetHost(1u, &host));
    EXPECT_STREQ(host->GetHostName(), "fs2");

    ZOT_BatchTaskList tasks;
    ZOT_ConfigObj* taskTree = nullptr;
    // The task list has a subtree of its own, which a list can read without the command around it.
    ASSERT_TRUE(tree.GetField("Tasks", &taskTree));
    ASSERT_TRUE(tasks.Deserialize(taskTree));
    EXPECT_EQ(tasks.Count(), 1u);
    // The next id must follow the highest one read, which is 0 here; starting again at 0 would
    // clash with the loaded task.
    EXPECT_EQ(tasks.GetNextItemId(), 1u);

    // A task from a server that sends no reason reads as one without.
    ZOT_BatchTask* task = nullptr;
    ASSERT_TRUE(tasks.GetTask(0u, &task));
    EXPECT_STREQ(task->GetErrorText(), "Connection refused");
    ZOT_ConfigObj older("Task");
    ASSERT_TRUE(task->Serialize(&older));
    ASSERT_TRUE(older.DeleteField("ErrorText"));
    // Read into the same task, which still holds "Connection refused". A missing field therefore
    // has to clear the old text, not leave it in place.
    ASSERT_TRUE(task->Deserialize(&older));
    EXPECT_STREQ(task->GetErrorText(), "");
    EXPECT_STREQ(task->GetHostName(), "fs1");
}

TEST(ZOT_QelUserList, LookupsAndSecretHandling) {
    ZOT_QelUserList users;
    for (const char* name : {"alice", "bob"}) {
        auto* user = new ZOT_QelUser();
        user->SetUserName(name);
        user->SetPassword((std::string(name) + "-pw").c_str());
        user->SetPermissions(1);
        ASSERT_TRUE(users.AddUser(user));
    }
    // A refused user stays with the caller, hence the unique_ptr, while the users accepted above
    // now belong to the list.
    auto duplicate = std::make_unique<ZOT_QelUser>();
    duplicate->SetUserName("alice");
    EXPECT_FALSE(users.AddUser(duplicate.get()));
    ZOT_QelUser* user = nullptr;
    ASSERT_TRUE(users.GetUser("bob", &user));
    EXPECT_EQ(user->GetUserId(), 1u);
    EXPECT_STREQ(user->GetUserNameA(), "bob");
    // Written 0u because a bare 0 could also be taken as a null name pointer, which would make the
    // call ambiguous.
    EXPECT_TRUE(users.GetUser(0u, &user));
    EXPECT_FALSE(users.GetUser("Bob", &user));
    EXPECT_FALSE(users.IsUserExists(nullptr));

    ZOT_ConfigObj toClient("Users");
    // Called without a mode, Serialize leaves the passwords out; they are written in clear only
    // when the caller asks for it, as the client does below.
    ASSERT_TRUE(users.Serialize(&toClient));
    // Both passwords end in "-pw", so one search covers the two of them.
    EXPECT_FALSE(admin_test::TreeContains(&toClient, "-pw"));
    // The client renames bob and changes alice's permissions. A password stays with its name: a list
    // cannot tell a rename from another user at the same position, so "robert" arrives without one.
    ZOT_QelUserList client;
    ASSERT_TRUE(client.Deserialize(&toClient));
    ASSERT_TRUE(client.GetUser(1u, &user));
    user->SetUserName("robert");
    ASSERT_TRUE(client.GetUser(0u, &user));
    user->SetPermissions(0x3FFF);
    ZOT_ConfigObj back("Users");
    // Even in plain mode the client has no passwords to send, since it never received any. What
    // the server's list ends up with must come from what it already held.
    ASSERT_TRUE(client.Serialize(&back, QEL_SECRETS_PLAIN));
    // Reads into the list that still holds the old users, because their passwords are carried over
    // by name: "alice" matches and keeps "alice-pw", "robert" matches nobody.
    ASSERT_TRUE(users.Deserialize(&back));
    ASSERT_TRUE(users.GetUser("robert", &user));
    EXPECT_STREQ(user->GetPassword(), "");
    EXPECT_FALSE(users.IsUserExists("bob"));
    ASSERT_TRUE(users.GetUser("alice", &user));
    EXPECT_EQ(user->GetPermissions(), 0x3FFFu);
    EXPECT_STREQ(user->GetPassword(), "alice-pw");
}

TEST(ZOT_BatchCommandList, AddLookupInfoAndRoundTrip) {
    ZOT_BatchCommandList list;
    ZOT_BatchCommand* first = nullptr;
    ZOT_BatchCommand* second = nullptr;
    ASSERT_TRUE(list.AddCommand("nightly", &first));
    ASSERT_TRUE(list.AddCommand("weekly", &second));
    // A name that is taken and an empty name are both refused, so neither uses up an id.
    EXPECT_FALSE(list.AddCommand("nightly", nullptr));
    EXPECT_FALSE(list.AddCommand("", nullptr));
    EXPECT_EQ(second->GetCommandId(), 1u);
    auto* host = new ZOT_BatchHost();
    host->SetHostName("fs1");
    host->GetShareList()->AddItemToTail(uint32_t(0), "a");
    host->GetShareList()->AddItemToTail(uint32_t(0), "b");
    first->AddHost(host);
    first->GetCommandList()->AddItemToTail(uint32_t(3), "Big files", uint32_t(3));

    ZOT_ConfigObj info("BatchCommands");
    ASSERT_TRUE(list.GetCommandsInfo(&info));
    // The path carries no index and yields the first command added, "nightly".
    EXPECT_EQ(admin_test::ValueAt(&info, "BatchCommand/CommandName"), "nightly");
    EXPECT_EQ(admin_test::ValueAt(&info, "BatchCommand/HostCount"), "1");
    // The summary gives counts in place of the lists: one host with the shares "a" and "b" makes 1
    // and 2.
    EXPECT_EQ(admin_test::ValueAt(&info, "BatchCommand/ShareCount"), "2");
    EXPECT_EQ(admin_test::ValueAt(&info, "BatchCommand/CommandCount"), "1");
    // 10 is the status of a command that has not run yet.
    EXPECT_EQ(admin_test::ValueAt(&info, "BatchCommand/ProcessStatus"), "10");

    ZOT_ConfigObj tree("BatchCommandList");
    ASSERT_TRUE(list.Serialize(&tree));
    ZOT_BatchCommandList read;
    ASSERT_TRUE(read.Deserialize(&tree));
    ZOT_BatchCommand* found = nullptr;
    ASSERT_TRUE(read.GetCommand("weekly", &found));
    // "weekly" keeps id 1 through the round trip, so references by id stay valid.
    EXPECT_EQ(found->GetCommandId(), 1u);
    ASSERT_TRUE(read.GetCommand(0u, &found));
    EXPECT_STREQ(found->GetCommandList()->GetHead()->GetName(), "Big files");
    EXPECT_TRUE(read.DeleteCommand("nightly"));
    EXPECT_FALSE(read.DeleteCommand("nightly"));
    // Deleting "nightly" with id 0 neither renumbers "weekly" nor frees the id: the next command
    // gets 2.
    EXPECT_EQ(read.GetNextItemId(), 2u);
}

// A batch searches network shares with the server's rights: what a host's share list may hold, and what
// a host name may be. "" is taken; anything else is refused with the text that says why.
TEST(ZOT_BatchHost, SharesAreNetworkSharesAndHostsAreHostNames) {
    // The leading slashes decide how a share is read: none is a share on the batch's own host, two
    // name another host, and a single slash or backslash is a local folder. One trailing slash is
    // accepted, but an empty part in the middle is not, and ".." is refused wherever it stands,
    // even after a valid host and share.
    const struct {
        const char* share;
        const char* refusal; // a part of the reason, or "" when taken
    } shares[] = {
        {"docs", ""},
        {"home dirs", ""},
        {"docs/sub/deeper", ""},
        {"docs/", ""},
        {"//nas/y", ""},
        {"\\\\NAS\\old", ""},
        {"smb://nas/x", ""},
        {"/srv/secret", "is a local folder: a batch searches network shares only."},
        {"/", "is a local folder"},
        {"\\srv", "is a local folder"},
        {"../../etc", "part: name the share and its folders as they are."},
        {"docs/../../etc", "\"..\" part"},
        {"./docs", "has an empty, \".\" or \"..\" part"},
        {"docs//sub", "an empty"},
        {"//nas/docs/../../x", "\"..\" part"},
        {"//nas", "names a host, not a share."},
        {"//us er@nas/docs", "is no share name."},
        {"", "The share name is empty."},
        {"docs\nsub", "holds control characters."},
        {"docs\x1b[2J", "holds control characters."},
    };
    for (const auto& c : shares) {
        SCOPED_TRACE(c.share);
        const std::string why = ZOT_BatchHost::ShareRefusal(c.share);
        // Accepted entries need their own comparison: searching for an empty text succeeds in any
        // string, so an unexpected refusal would go unnoticed.
        if (!c.refusal[0])
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
    // Each text breaks one limit only. 130 characters fit into 253 but not into one label of 63;
    // the other name has four labels of exactly 63, which with three dots makes 255.
    const std::string longLabel(130, 'a');
    const std::string longName = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                 std::string(63, 'c') + "." + std::string(63, 'd');
    // A port after the name and an IPv6 address in brackets are accepted, and a label of exactly
    // 63 characters still passes. A user name or a path is not part of a host name.
    const struct {
        std::string host;
        const char* refusal;
    } hosts[] = {
        {"srv1", ""},
        {"nas.example.com", ""},
        {"nas01:1445", ""},
        {"192.168.1.20", ""},
        {"[::1]", ""},
        {std::string(63, 'a') + ".example", ""},
        {longLabel, "is longer than a host name may be (253 characters, 63 between dots)."},
        {longName, "is longer than a host name may be"},
        {"", "The host name is empty."},
        {"h1\r\nh2", "holds control characters."},
        {"h1\x1b", "holds control characters."},
        {"a b", "is no host name"},
        {"user@nas", "is no host name"},
        {"nas/docs", "is no host name"},
    };
    for (const auto& c : hosts) {
        SCOPED_TRACE(c.host);
        const std::string why = ZOT_BatchHost::HostRefusal(c.host.c_str());
        if (!c.refusal[0])
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
    // A command names the first host or share that cannot be searched.
    ZOT_BatchCommand command;
    for (const char* name : {"srv1", "srv2"}) {
        auto host = std::make_unique<ZOT_BatchHost>();
        host->SetHostName(name);
        host->GetShareList()->AddItemToTail(0u, "docs");
        // The bad share is the second one of the second host, so the search has to get past
        // entries that are fine.
        if (strcmp(name, "srv2") == 0) host->GetShareList()->AddItemToTail(0u, "/srv/secret");
        // The command takes the host over only if it accepts it. If the assertion fails, the test
        // returns and the unique_ptr still frees the host; release must come after it.
        ASSERT_TRUE(command.AddHost(host.get()));
        host.release();
    }
    EXPECT_NE(command.Refusal().find("/srv/secret is a local folder"), std::string::npos)
        << command.Refusal();
}

TEST(ZOT_BatchTaskList, TasksOfARunAndTheirShares) {
    ZOT_BatchCommand command;
    // Nonzero counters, so that the reset by ClearTasks at the end can be seen.
    command.SetCompletedTasks(3);
    command.SetErrorTasks(1);
    ZOT_BatchTask* task = command.GetTaskList()->AddTask(40, 2, 9, "Big files", 0, "fs1");
    ASSERT_NE(task, nullptr);
    // A new task starts at 14, one of the states that IsCompleted reports as still open.
    EXPECT_EQ(task->GetProcessStatus(), 14u);
    EXPECT_EQ(command.GetTaskList()->AddTask(40, 2, 9, "Big files", 0, "fs1"), nullptr); // id taken
    EXPECT_TRUE(task->AddShare("public"));
    EXPECT_FALSE(task->AddShare(""));
    // The refused empty name must not be counted, which leaves one share.
    EXPECT_EQ(task->GetShareCount(), 1u);
    ZOT_List<ZOT_BatchTask*> pending;
    // The other list receives the task pointers themselves, filed under the task id: looking up 40
    // yields the same object, not a copy.
    ASSERT_TRUE(command.GetTaskList()->AddTasksToTail(&pending));
    ZOT_BatchTask* queued = nullptr;
    ASSERT_TRUE(pending.GetItem(40u, &queued));
    EXPECT_EQ(queued, task);
    // Clearing empties the list that holds the tasks and resets the counters with it. The pointers
    // taken before, in task, queued and pending, are not used after this.
    command.ClearTasks();
    EXPECT_EQ(command.GetTaskList()->Count(), 0u);
    EXPECT_EQ(command.GetCompletedTasks(), 0u);
    EXPECT_EQ(command.GetErrorTasks(), 0u);
}
