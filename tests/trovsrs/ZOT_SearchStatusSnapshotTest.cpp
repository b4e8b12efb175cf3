// The status every client polls: encoded once per change, byte for byte the answer built as trees, and
// never older than the last change that finished.
#include "trovsrs/agent/ZOT_SearchStatusSnapshot.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libqel/admin/ZOT_QelUserList.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/AgentTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using agent_test::AgentTestServer;

namespace {

constexpr const char* kSnapshotPass = "snapshot-pass-4Qz1";

// Commands with and without figures, one started by an enabled job and one named by a disabled job,
// and a space monitor: every kind of row and list the answer has.
void PopulateStatusSources(ZOT_SearchConfigUser* config) {
    // The configuration's lock comes first and the command list's second, and both stay held until
    // the function returns, so no poll can meet a half-filled configuration between two additions.
    // Code that needs both locks must keep this order, or two threads could wait for each other.
    ZOT_MutexLock owner(*config->GetMutex());
    ZOT_SearchCommandList* commands = config->GetCommandList();
    ZOT_MutexLock list(*commands->GetMutex());
    uint32_t plain = 0, scheduled = 0, other = 0;
    // A failed ASSERT returns from this helper only, not from the test that called it. The test
    // would then go on with the rows added so far and fail at its own counts.
    ASSERT_EQ(commands->AddCommand("plain", &plain), 1);
    // The two escaped bytes are one accented letter in UTF-8, so the byte comparison also covers a
    // name that is not plain ASCII.
    ASSERT_EQ(commands->AddCommand("scheduled \xc3\xa9", &scheduled), 1);
    ASSERT_EQ(commands->AddCommand("other", &other), 1);
    ZOT_SearchCommand* command = nullptr;
    ASSERT_EQ(commands->GetCommand(plain, &command), 1);
    // 4000000000 lies above the signed 32-bit maximum of 2147483647 but below the unsigned one of
    // 4294967295. The total space of 2^40 on the next line does not fit 32 bits at all. A step
    // that narrowed either figure would change the answer.
    command->SetTotalFiles(4000000000u);
    command->SetTotalSpace(1ull << 40);
    command->SetLastSearchDate("2026-12-16");
    ZOT_PeriodicJob* job = nullptr;
    ASSERT_EQ(config->GetPeriodicJobs()->AddJobA("nightly", &job), 1);
    job->SetEnabled(1);
    job->AddCommand(scheduled);
    ASSERT_EQ(config->GetPeriodicJobs()->AddJobA("off", &job), 1);
    job->SetEnabled(0);
    job->AddCommand(other);
    // The pointer keeps the monitor until AddMonitor has accepted it: a failing ASSERT returns and
    // frees it here. After release() the list's pointer is the one that counts, and a second
    // delete is avoided.
    auto monitor = std::make_unique<ZOT_SpaceMon>();
    monitor->SetPath("/srv/data");
    monitor->SetEnabled(1);
    ASSERT_EQ(config->GetSpaceMonitors()->AddMonitor(monitor.get()), 1);
    monitor.release();
}

// A null answer stops at the first test and is not handed to Decode. The failure is recorded
// without ending the test, so the caller goes on with whatever root holds, which is null when
// there were no bytes; callers that poll repeatedly test the pointer before using it.
std::unique_ptr<ZOT_ConfigObj> DecodeStatus(const ZOT_SearchStatusSnapshot::Bytes& bytes) {
    std::unique_ptr<ZOT_ConfigObj> root;
    if (!bytes || !ZOT_ConfigCodec::Decode(bytes->data(), bytes->size(), &root))
        ADD_FAILURE() << "undecodable";
    return root;
}

// Starts from 0xDEADBEEF so that an answer without a ServerStatus part gives a number easy to
// recognise in a failure message, where a zero could pass for a real value. The server pointer
// belongs to root; only the number leaves the function.
uint32_t StatusServerField(const ZOT_ConfigObj& root, const char* name) {
    ZOT_ConfigObj* server = nullptr;
    uint32_t value = 0xDEADBEEF;
    if (root.GetField("ServerStatus", &server)) server->GetField(name, &value);
    return value;
}

// Gives each test a started server of its own, so polls and changes of one test cannot leave a
// kept answer for the next. The snapshot pointer belongs to the server's controller and is valid
// as long as m_server. If Start fails in SetUp, the framework skips the test body, so the tests
// need no null check.
class ZOT_SearchStatusSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_server.Start(), 1);
        m_snapshot = m_server.m_controller.GetStatusSnapshot();
    }
    ZOT_SearchConfigUser* Config() { return m_server.m_controller.GetUserConfig(); }

    AgentTestServer m_server;
    ZOT_SearchStatusSnapshot* m_snapshot = nullptr;
};

TEST_F(ZOT_SearchStatusSnapshotTest, EncodedAnswerIsTheTreeAnswerByteForByteAndWhatClientsReceive) {
    PopulateStatusSources(Config());
    // The three parts are handed to this unnamed root by AddField and are not deleted in this
    // test, unlike the second set further down, which no root takes.
    ZOT_ConfigObj root("");
    auto* server = new ZOT_ConfigObj("ServerStatus");
    auto* commands = new ZOT_ConfigObj("CommandsStatus");
    auto* monitors = new ZOT_ConfigObj("MonitorsStatus");
    ASSERT_EQ(m_snapshot->BuildTrees(server, commands, monitors), 1);
    // The order of these three calls is part of what is compared: the same parts added in another
    // order would encode to other bytes.
    root.AddField(server);
    root.AddField(commands);
    root.AddField(monitors);
    // Three commands and one monitor were added by PopulateStatusSources. Checking the counts
    // first keeps two equally empty answers from passing as equal.
    ASSERT_EQ(commands->GetFieldCount(), 3u);
    ASSERT_EQ(monitors->GetFieldCount(), 1u);
    std::vector<uint8_t> expected;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(root, expected), 1);
    const auto encoded = m_snapshot->GetEncoded();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, expected);

    // A client receives those trees.
    const std::string account = m_server.GetServerUserName();
    // The password has to be in place before the login, which is made with the server's own
    // account name read just above.
    m_server.SetServerPassword(kSnapshotPass);
    auto client = m_server.Connect();
    ASSERT_TRUE(client);
    ASSERT_EQ(AgentTestServer::Login(client.get(), account.c_str(), kSnapshotPass).status, 1u);
    ZOT_ConfigObj *wireServer = nullptr, *wireCommands = nullptr, *wireMonitors = nullptr;
    ASSERT_EQ(client->GetStatusEx(&wireServer, &wireCommands, &wireMonitors), 1);
    // The client leaves the three trees to its caller, so they are wrapped as soon as the call has
    // succeeded.
    std::unique_ptr<ZOT_ConfigObj> a(wireServer), b(wireCommands), c(wireMonitors);
    // The login changed the configuration (the last login): the answer is built afresh, the same way.
    ZOT_ConfigObj now("");
    auto* nowServer = new ZOT_ConfigObj("ServerStatus");
    auto* nowCommands = new ZOT_ConfigObj("CommandsStatus");
    auto* nowMonitors = new ZOT_ConfigObj("MonitorsStatus");
    // Built after the client's answer arrived, so both sides include what the login changed. They
    // are compared as trees because the client hands over decoded parts, not the bytes.
    ASSERT_EQ(m_snapshot->BuildTrees(nowServer, nowCommands, nowMonitors), 1);
    EXPECT_EQ(a->IsEqual(nowServer), 1);
    EXPECT_EQ(b->IsEqual(nowCommands), 1);
    EXPECT_EQ(c->IsEqual(nowMonitors), 1);
    delete nowServer;
    delete nowCommands;
    delete nowMonitors;
}

TEST_F(ZOT_SearchStatusSnapshotTest, KeptWhileNothingChangesAndBuiltAfreshAfterEachKindOfChange) {
    PopulateStatusSources(Config());
    // The address of the buffer tells a kept answer from a new one. Holding this pointer for the
    // whole test matters: while the old buffer is alive, a new one cannot be placed at the same
    // address and look kept.
    auto kept = m_snapshot->GetEncoded();
    ASSERT_TRUE(kept);
    EXPECT_EQ(m_snapshot->GetEncoded().get(), kept.get());

    // Under the configuration's lock, with no counter raised: a command's figures.
    uint32_t plainId = 0;
    {
        ZOT_MutexLock owner(*Config()->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(Config()->GetCommandList()->GetCommand("plain", &command), 1);
        command->SetTotalFiles(12345);
        // The id is read under the same lock as the write, because the answer's rows are found by
        // id and not by the command's name.
        plainId = command->GetId();
    }
    auto changed = m_snapshot->GetEncoded();
    ASSERT_NE(changed.get(), kept.get());
    ZOT_ConfigObj *commands = nullptr, *row = nullptr;
    uint32_t totalFiles = 0;
    const auto root = DecodeStatus(changed);
    ASSERT_EQ(root->GetField("CommandsStatus", &commands), 1);
    // A row's field name is its id in decimal: a command with id 3 is found under "3".
    ASSERT_EQ(commands->GetField(std::to_string(plainId).c_str(), &row), 1);
    EXPECT_EQ(row->GetField("TotalFiles", &totalFiles), 1);
    EXPECT_EQ(totalFiles, 12345u);
    EXPECT_EQ(m_snapshot->GetEncoded().get(), changed.get());

    // Published without a lock: the message log.
    const uint32_t before = StatusServerField(*root, "LastDebugMessageId");
    m_server.m_controller.GetMessageLog()->AddMessage(5, "something failed");
    auto logged = m_snapshot->GetEncoded();
    ASSERT_NE(logged.get(), changed.get());
    EXPECT_NE(StatusServerField(*DecodeStatus(logged), "LastDebugMessageId"), before);

    // After answers that only the log moved, each change of what the commands' and monitors' part shows
    // still shows: a monitor's state published without the configuration's lock (its counter raised),
    // then a command's figures under the lock.
    auto shown = [&](const char* list, uint32_t id, const char* field) {
        // Each call polls again and decodes what it gets. A missing list or row leaves 0xDEADBEEF,
        // which differs from both expected values, 7 and 777.
        const auto now = DecodeStatus(m_snapshot->GetEncoded());
        ZOT_ConfigObj *rows = nullptr, *item = nullptr;
        uint32_t value = 0xDEADBEEF;
        if (now && now->GetField(list, &rows) && rows->GetField(std::to_string(id).c_str(), &item))
            item->GetField(field, &value);
        return value;
    };
    uint32_t monitorId = 0;
    const struct {
        const char* what;
        std::function<void()> change;
        const char* list;
        // A pointer, because the monitor's id is still 0 when this table is built and is filled in
        // only when its change runs. A copy would look up row "0".
        const uint32_t* id;
        const char* field;
        uint32_t value;
    } changes[] = {
        {"a monitor's state",
         [&] {
             ZOT_SpaceMonList* monitors = Config()->GetSpaceMonitors();
             // Only the monitor list's lock is taken here, so the configuration's lock gives the
             // snapshot no sign of this write. The UpdateMonitorsStatus call after it has to
             // announce the change.
             ZOT_MutexLock list(*monitors->GetMutex());
             ZOT_SpaceMon* monitor = monitors->GetHead()->GetData();
             monitorId = monitor->GetMonitorId();
             monitor->SetStatus(7);
             monitors->UpdateMonitorsStatus();
         },
         "MonitorsStatus", &monitorId, "Status", 7},
        {"a command's figures",
         [&] {
             ZOT_MutexLock owner(*Config()->GetMutex());
             ZOT_SearchCommand* command = nullptr;
             // The figure was 12345 since the first part of the test, so 777 can come only from
             // this write. If the command were not found, the old figure would stay and the check
             // below would fail.
             if (Config()->GetCommandList()->GetCommand(plainId, &command)) command->SetTotalFiles(777);
         },
         "CommandsStatus", &plainId, "TotalFiles", 777},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // The order makes the case: a log message, a poll that takes up that message alone, then
        // the change, then a second poll. Without the poll in between, the log message could cause
        // the rebuild that the change is meant to cause by itself.
        m_server.m_controller.GetMessageLog()->AddMessage(5, "only the log");
        ASSERT_NE(m_snapshot->GetEncoded(), nullptr);
        c.change();
        EXPECT_EQ(shown(c.list, *c.id, c.field), c.value);
    }
}

// A hold of the configuration's lock that changes nothing the answer shows (a change of the users and its
// save, a bare hold) leaves the commands' and monitors' part as it was encoded: it is not encoded again.
// Each write outside a change of something that part shows still shows at the next poll, also right
// after such a hold.
TEST_F(ZOT_SearchStatusSnapshotTest, TheKeptAnswerOutlivesHoldsThatChangeNothingItShowsAndNoWriteThatDoes) {
    PopulateStatusSources(Config());
    // The first poll encodes the commands' and monitors' part, so the counts read later start from
    // a part that already exists.
    ASSERT_TRUE(m_snapshot->GetEncoded());
    auto unseen = [&](const char* what) {
        SCOPED_TRACE(what);
        // The build count is read before the poll and compared after it: equal numbers mean the
        // kept part was used. The bytes are then compared with a fresh build, since a part that is
        // merely kept could also be out of date.
        const uint64_t builds = m_snapshot->GetBodyBuilds();
        const auto encoded = m_snapshot->GetEncoded();
        ASSERT_TRUE(encoded);
        EXPECT_EQ(m_snapshot->GetBodyBuilds(), builds) << "encoded again";
        // And still the answer built afresh.
        ZOT_ConfigObj root("");
        auto* server = new ZOT_ConfigObj("ServerStatus");
        auto* commands = new ZOT_ConfigObj("CommandsStatus");
        auto* monitors = new ZOT_ConfigObj("MonitorsStatus");
        // Here the parts join the root before they are filled, so a failing ASSERT leaves nothing
        // to free by hand.
        root.AddField(server);
        root.AddField(commands);
        root.AddField(monitors);
        ASSERT_EQ(m_snapshot->BuildTrees(server, commands, monitors), 1);
        std::vector<uint8_t> expected;
        ASSERT_EQ(ZOT_ConfigCodec::Encode(root, expected), 1);
        EXPECT_EQ(*encoded, expected);
    };
    // Counts upwards so that each added user has a name of its own: "reader 1" for the first call,
    // up to "reader 4" after the three rounds of the loop below.
    int added = 0;
    auto addUser = [&] {
        // The change object is opened before the list is touched and saved after the inner scope
        // has let the configuration's lock go. Its flags name the users as the only thing that
        // changes.
        ZOT_ConfigChange change(Config(), ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
        {
            auto user = std::make_unique<ZOT_QelUser>();
            user->SetUserName(("reader " + std::to_string(++added)).c_str());
            user->SetPassword(kSnapshotPass);
            ZOT_MutexLock owner(*Config()->GetMutex());
            ASSERT_EQ(Config()->GetUserList()->AddUser(user.get()), 1);
            user.release();
        }
        ASSERT_EQ(change.Save(), 1) << change.GetFailure();
    };
    addUser();
    unseen("a user added and saved");
    { ZOT_MutexLock owner(*Config()->GetMutex()); }
    unseen("a bare hold of the configuration's lock");

    // The writes the server's own threads make outside a change, under the configuration's lock.
    uint32_t plainId = 0, scheduledId = 0, monitorId = 0;
    {
        ZOT_MutexLock owner(*Config()->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(Config()->GetCommandList()->GetCommand("plain", &command), 1);
        plainId = command->GetId();
        ASSERT_EQ(Config()->GetCommandList()->GetCommand("other", &command), 1);
        // Despite the variable's name this is the id of "other", the command that the disabled job
        // "off" names. Switching that job on later has to turn this row's status into "Scheduled
        // (off)", where "off" is the job's name.
        scheduledId = command->GetId();
        monitorId = Config()->GetSpaceMonitors()->GetHead()->GetData()->GetMonitorId();
    }
    // Reads the field as text, so a date, a status line and a number such as 4242 can share one
    // table of expected strings. A missing list, row, field or value gives "(none)".
    auto shown = [&](const char* list, uint32_t id, const char* field) {
        const auto now = DecodeStatus(m_snapshot->GetEncoded());
        ZOT_ConfigObj *rows = nullptr, *item = nullptr;
        ZOT_Field* value = nullptr;
        if (now && now->GetField(list, &rows) && rows->GetField(std::to_string(id).c_str(), &item))
            item->GetFieldByName(field, &value);
        return std::string(value && value->GetValue() ? value->GetValue() : "(none)");
    };
    const struct {
        const char* what;
        std::function<void()> write;
        const char* list;
        const uint32_t* id;
        const char* field;
        const char* value;
    } writes[] = {
        {"a command's last start",
         [&] {
             ZOT_SearchCommand* command = nullptr;
             if (Config()->GetCommandList()->GetCommand(plainId, &command))
                 command->SetLastSearchDate("2027-01-02");
         },
         "CommandsStatus", &plainId, "LastStartDate", "2027-01-02"},
        {"a job switched on",
         [&] {
             ZOT_PeriodicJob* job = nullptr;
             if (Config()->GetPeriodicJobs()->GetJob("off", &job)) job->SetEnabled(1);
         },
         "CommandsStatus", &scheduledId, "StatusString", "Scheduled (off)"},
        {"a monitor's free space",
         [&] { Config()->GetSpaceMonitors()->GetHead()->GetData()->SetFreeDiskSpace(4242); },
         "MonitorsStatus", &monitorId, "Free", "4242"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        // Each round first saves a user, which must leave the kept part alone, and only then makes
        // the write. The write is thus tested directly after a hold that the snapshot was right to
        // ignore.
        addUser();
        unseen("a user added and saved");
        {
            // The loop takes the lock for the table's functions and lets it go before the poll, so
            // the write counts as finished when the answer is read.
            ZOT_MutexLock owner(*Config()->GetMutex());
            w.write();
        }
        EXPECT_EQ(shown(w.list, *w.id, w.field), w.value);
    }
}

} // namespace

// Pollers against a writer that changes a command's figures under the configuration's lock (no counter
// rises): once a change has finished, no poll shows an older one.
TEST(ZOT_SearchStatusSnapshotThreads, NoPollShowsAnAnswerOlderThanTheLastFinishedChange) {
    AgentTestServer server;
    ASSERT_EQ(server.Start(), 1);
    ZOT_SearchStatusSnapshot* snapshot = server.m_controller.GetStatusSnapshot();
    ZOT_SearchConfigUser* config = server.m_controller.GetUserConfig();
    uint32_t id = 0;
    {
        ZOT_MutexLock owner(*config->GetMutex());
        ASSERT_EQ(config->GetCommandList()->AddCommand("watched", &id), 1);
    }
    auto shownFiles = [&]() -> uint32_t {
        const auto root = DecodeStatus(snapshot->GetEncoded());
        ZOT_ConfigObj *commands = nullptr, *row = nullptr;
        // 0xFFFFFFFF marks an answer without the row. It lies far above the 200 changes made here,
        // so it cannot be mistaken for a figure the writer set.
        uint32_t files = 0xFFFFFFFF;
        if (root && root->GetField("CommandsStatus", &commands) &&
            commands->GetField(std::to_string(id).c_str(), &row))
            row->GetField("TotalFiles", &files);
        return files;
    };
    constexpr uint32_t kChanges = 200;
    std::atomic<uint32_t> finished{0};
    std::atomic<bool> stale{false}, stop{false};
    std::vector<std::thread> pollers;
    for (int p = 0; p < 3; ++p)
        pollers.emplace_back([&] {
            while (!stop.load()) {
                // The finished count must be read before the poll. With 41 read here, an answer
                // showing 41 or 42 is right and 40 is too old. Read after the poll, a change
                // finishing in between would make a correct answer look old.
                const uint32_t done = finished.load();
                const uint32_t shown = shownFiles();
                // The missing-row mark needs its own test, because as the largest 32-bit number it
                // is never smaller than the finished count.
                if (shown == 0xFFFFFFFF || shown < done) stale.store(true);
            }
        });
    // The figures only rise, from 1 to 200, so "older" can be tested as "smaller". The loop ends
    // early once a poller has seen an old answer.
    for (uint32_t i = 1; i <= kChanges && !stale.load(); ++i) {
        {
            ZOT_MutexLock owner(*config->GetMutex());
            ZOT_SearchCommand* command = nullptr;
            if (config->GetCommandList()->GetCommand(id, &command)) command->SetTotalFiles(i);
        }
        // Published only after the scope above has released the lock. Stored any earlier, it would
        // hold the pollers to a change that is still being made.
        finished.store(i);
        std::this_thread::yield();
    }
    // The pollers use this function's variables by reference, so they are stopped and joined
    // before the results are read and those variables go away.
    stop.store(true);
    for (auto& poller : pollers)
        poller.join();
    EXPECT_FALSE(stale.load());
    EXPECT_EQ(shownFiles(), kChanges);
}
