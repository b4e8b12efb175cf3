#include "libqelsmb/network/QEL_SmbContext.h"

#include "libqel/network/QEL_ShareCredentials.h"

#include "common/SilentPort.h"
#include "common/SmbServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <link.h>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

bool SmbclientLoaded() {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return std::string(info->dlpi_name).find("/libsmbclient.so") != std::string::npos ? 1 : 0;
               },
               nullptr) != 0;
}

// Taken before main, before any suite of this program has opened a share.
const bool g_smbclientLoadedAtStart = SmbclientLoaded();

// A program that can reach shares starts without libsmbclient and its libraries; the first context
// loads them.
TEST(QEL_SmbContextSmb, LibraryLoadsWithTheFirstContext) {
    EXPECT_FALSE(g_smbclientLoadedAtStart);
    QEL_SmbContext context;
    EXPECT_TRUE(context.IsValid());
    EXPECT_TRUE(SmbclientLoaded());
}

// Cached connections are not checked with an echo before each call: one the server dropped is found
// by the failing call, and the context starts afresh and makes the call once more.
TEST(QEL_SmbContextSmb, DroppedConnectionIsMadeAgain) {
    TEST_SMB_SERVER();
    QEL_SmbContext context;
    ASSERT_TRUE(context.IsValid());
    const std::string file = smb.Share("docs") + "/notes.txt";
    struct statx facts;
    int error = 0;
    ASSERT_EQ(context.StatFacts(file.c_str(), &facts, &error), 1) << error;
    ASSERT_GT(smb.DropConnections(), 0);
    EXPECT_EQ(context.StatFacts(file.c_str(), &facts, &error), 1) << error;
    EXPECT_EQ(facts.stx_size, 6u);
    ASSERT_GT(smb.DropConnections(), 0);
    _SMBCFILE* dir = context.OpenDir(smb.Share("docs").c_str(), &error);
    ASSERT_NE(dir, nullptr) << error;
    // While a listing is open the context is not reset under it: the call fails instead.
    ASSERT_GT(smb.DropConnections(), 0);
    EXPECT_EQ(context.StatFacts(file.c_str(), &facts, &error), 0);
    EXPECT_NE(error, 0);
    context.CloseDir(dir);
    EXPECT_EQ(context.GetOpenHandles(), 0u);
    EXPECT_EQ(context.StatFacts(file.c_str(), &facts, &error), 1) << error;
}

// Facts as a walk takes them: type, size, times; no owner.
TEST(QEL_SmbContextSmb, ListingGivesEachEntrysFacts) {
    TEST_SMB_SERVER();
    QEL_SmbContext context;
    int error = 0;
    const std::string folder = smb.Share("pub") + "/data";
    _SMBCFILE* dir = context.OpenDir(folder.c_str(), &error);
    ASSERT_NE(dir, nullptr) << error;
    const char* name = nullptr;
    struct statx facts;
    int seen = 0;
    while (context.ReadDirFacts(dir, &name, &facts, &error)) {
        if (std::string(name) != "old.log") continue;
        ++seen;
        EXPECT_TRUE(S_ISREG(facts.stx_mode));
        EXPECT_EQ(facts.stx_size, 4u);
        EXPECT_EQ(facts.stx_mtime.tv_sec, 1300000000);
        EXPECT_EQ(facts.stx_uid, 0xFFFFFFFFu);
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(seen, 1);
    context.CloseDir(dir);
}

// A login set, changed or forgotten is what the context's next call uses: the logins it keeps follow
// the process's.
TEST(QEL_SmbContextSmb, LoginChangesReachTheNextCall) {
    TEST_SMB_SERVER();
    QEL_ShareCredentials::Clear();
    QEL_SmbContext context;
    const std::string secret = smb.Share("priv") + "/secret.txt";
    struct statx facts;
    int error = 0;
    EXPECT_EQ(context.StatFacts(secret.c_str(), &facts, &error), 0) << "a guest must not read the share";
    ASSERT_EQ(QEL_ShareCredentials::Set("127.0.0.1", smb.Port(), "priv", test_smb::SmbServer::kUser,
                                        test_smb::SmbServer::kPassword),
              1);
    EXPECT_EQ(context.StatFacts(secret.c_str(), &facts, &error), 1) << error;
    // The connection made with it stays; a new one (after a reset) asks again.
    QEL_ShareCredentials::Forget("127.0.0.1", smb.Port(), "priv");
    context.Reset();
    EXPECT_EQ(context.StatFacts(secret.c_str(), &facts, &error), 0) << "the login must be forgotten";
    QEL_ShareCredentials::Clear();
}

// Share names are matched as SMB matches them: a login stored for one spelling of the share serves the
// share named in another case, where the share opened as a guest (refused) for want of a login.
TEST(QEL_SmbContextSmb, AStoredLoginServesTheShareInAnyCase) {
    TEST_SMB_SERVER();
    const struct {
        const char* stored;
        const char* named;
    } cases[] = {{"PRIV", "priv"}, {"priv", "Priv"}, {"Priv", "PRIV"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " named " + c.named);
        QEL_ShareCredentials::Clear();
        ASSERT_EQ(QEL_ShareCredentials::Set("127.0.0.1", smb.Port(), c.stored, test_smb::SmbServer::kUser,
                                            test_smb::SmbServer::kPassword),
                  1);
        QEL_SmbContext context;
        const std::string secret = smb.Share(c.named) + "/secret.txt";
        struct statx facts;
        int error = 0;
        EXPECT_EQ(context.StatFacts(secret.c_str(), &facts, &error), 1) << error;
    }
    QEL_ShareCredentials::Clear();
}

// A login is stored for a host, a port and a share: another smbd on another port of the same host gets
// none of it (its share stays closed to a guest), and with a login of its own each server gets its own,
// also through one context that reaches both in turn.
TEST(QEL_SmbContextSmb, ALoginGoesOnlyToThePortItWasStoredFor) {
    TEST_SMB_SERVER();
    test_smb::SmbServer other;
    ASSERT_TRUE(other.Start()) << other.Failure();
    QEL_ShareCredentials::Clear();
    const std::string first = smb.Share("priv") + "/secret.txt";
    const std::string second = other.Share("priv") + "/secret.txt";
    struct Row {
        const char* what;
        const char* secondPassword; // stored for the second server, or null: nothing
        bool firstOpens, secondOpens;
    };
    const Row rows[] = {
        {"stored for the first only", nullptr, true, false},
        {"a wrong one for the second", "wrong password", true, false},
        {"each its own", test_smb::SmbServer::kPassword, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QEL_ShareCredentials::Clear();
        ASSERT_EQ(QEL_ShareCredentials::Set("127.0.0.1", smb.Port(), "priv", test_smb::SmbServer::kUser,
                                            test_smb::SmbServer::kPassword),
                  1);
        if (row.secondPassword)
            ASSERT_EQ(QEL_ShareCredentials::Set("127.0.0.1", other.Port(), "priv", test_smb::SmbServer::kUser,
                                                row.secondPassword),
                      1);
        QEL_SmbContext context;
        struct statx facts;
        int error = 0;
        EXPECT_EQ(context.StatFacts(second.c_str(), &facts, &error), row.secondOpens ? 1 : 0) << error;
        EXPECT_EQ(context.StatFacts(first.c_str(), &facts, &error), row.firstOpens ? 1 : 0) << error;
        EXPECT_EQ(context.StatFacts(second.c_str(), &facts, &error), row.secondOpens ? 1 : 0) << error;
    }
    QEL_ShareCredentials::Clear();
}

// A login is bound to a host name, not to a machine: when the name and port now reach another server
// whose share of that name lets guests in, the stored login is refused there and the share does not open
// as a guest instead, through a fresh context as through one that had reached the first server.
TEST(QEL_SmbContextSmb, AShareWithAStoredLoginNeverOpensAsAGuest) {
    test_smb::SmbServer first;
    ASSERT_TRUE(first.Start()) << first.Failure();
    const uint16_t port = first.Port();
    QEL_ShareCredentials::Clear();
    ASSERT_EQ(QEL_ShareCredentials::Set("127.0.0.1", port, "priv", test_smb::SmbServer::kUser,
                                        test_smb::SmbServer::kPassword),
              1);
    const std::string secret = first.Share("priv") + "/secret.txt";
    QEL_SmbContext reached;
    struct statx facts;
    int error = 0;
    ASSERT_EQ(reached.StatFacts(secret.c_str(), &facts, &error), 1) << error;

    first.Stop();
    test_smb::SmbServer other({"priv"}, "", port);
    ASSERT_TRUE(other.Start()) << other.Failure();
    test_smb::WriteFile(other.Folder("priv") + "/secret.txt", "another machine's file\n");
    QEL_SmbContext fresh;
    for (QEL_SmbContext* context : {&fresh, &reached}) {
        error = 0;
        EXPECT_EQ(context->StatFacts(secret.c_str(), &facts, &error), 0) << "opened as a guest";
        EXPECT_NE(error, 0);
        auto* dir = context->OpenDir(other.Share("priv").c_str(), &error);
        EXPECT_EQ(dir, nullptr) << "listed as a guest";
        if (dir) context->CloseDir(dir);
    }
    // Without a stored login the share is a guest share as before.
    QEL_ShareCredentials::Clear();
    QEL_SmbContext guest;
    EXPECT_EQ(guest.StatFacts(secret.c_str(), &facts, &error), 1) << error;
}

// Each thread's context calls at once: a call hanging on one host holds up no other thread's calls on
// a share it reached already (a batch walks its hosts side by side).
TEST(QEL_SmbContextSmbThreads, AHangingCallHoldsUpNoOtherThread) {
    TEST_SMB_SERVER();
    SilentPort silent;
    ASSERT_NE(silent.Port(), 0);
    QEL_SmbContext context;
    const std::string docs = smb.Share("docs");
    struct statx facts;
    int error = 0;
    ASSERT_EQ(context.StatFacts((docs + "/notes.txt").c_str(), &facts, &error), 1) << error;

    std::atomic<bool> returned{false};
    std::thread hanging([&] {
        QEL_SmbContext other;
        int failure = 0;
        _SMBCFILE* dir =
            other.OpenDir(("//127.0.0.1:" + std::to_string(silent.Port()) + "/any").c_str(), &failure);
        if (dir) other.CloseDir(dir);
        returned = true;
    });
    ASSERT_TRUE(silent.Accept(static_cast<int>(test_wait::kPatienceMs)))
        << "the other thread never connected";
    const bool listed = [&] {
        _SMBCFILE* dir = context.OpenDir(docs.c_str(), &error);
        if (!dir) return false;
        const char* name = nullptr;
        bool found = false;
        while (context.ReadDirFacts(dir, &name, &facts, &error))
            found = found || std::string(name) == "notes.txt";
        context.CloseDir(dir);
        return found;
    }();
    EXPECT_TRUE(listed) << error;
    EXPECT_FALSE(returned) << "the listing waited for the other thread's call to end";
    silent.Close();
    hanging.join();
}

// A thread's context outlives the thread: the next thread's first call on a share it reached takes
// over its connection instead of making one (a new connection is a round of server setup under the
// process-wide lock). Logins changed meanwhile are not served from it: that thread logs in anew.
TEST(QEL_SmbContextSmbThreads, AnEndedThreadsConnectionServesTheNextOnlyWithTheSameLogins) {
    TEST_SMB_SERVER();
    QEL_ShareCredentials::Clear();
    ASSERT_EQ(QEL_ShareCredentials::Set("127.0.0.1", smb.Port(), "priv", test_smb::SmbServer::kUser,
                                        test_smb::SmbServer::kPassword),
              1);
    const std::string secret = smb.Share("priv") + "/secret.txt";
    // 1 when the calling thread's context read the file, else the error.
    auto statInThread = [&] {
        int result = 0;
        std::thread([&] {
            QEL_SmbContext* context = QEL_SmbContext::ForThread();
            struct statx facts;
            int error = 0;
            result = context && context->StatFacts(secret.c_str(), &facts, &error) ? 1 : -error;
        }).join();
        return result;
    };
    ASSERT_EQ(statInThread(), 1);
    const std::set<pid_t> served = smb.ConnectionProcesses();
    ASSERT_EQ(statInThread(), 1);
    for (pid_t pid : smb.ConnectionProcesses())
        EXPECT_TRUE(served.count(pid)) << "the second thread made a connection of its own";

    QEL_ShareCredentials::Forget("127.0.0.1", smb.Port(), "priv");
    EXPECT_NE(statInThread(), 1) << "a forgotten login still opened the share";
    QEL_ShareCredentials::Clear();
}

// A server of its own with a few shares, whose connections the stall cases stop.
test_smb::SmbServer& StallServer() {
    static test_smb::SmbServer server({"a", "b", "c"});
    static const bool started = [] {
        if (!server.Start()) return false;
        test_smb::WriteFile(server.Folder("a") + "/x.txt", "x\n");
        return true;
    }();
    (void)started;
    return server;
}

// Reaches each of the server's shares from context, as a listing of a host with the space of each share
// does: one connection for the host's share list and one for each share.
void ReachEveryShare(QEL_SmbContext& context, const test_smb::SmbServer& server) {
    int error = 0;
    _SMBCFILE* dir = context.OpenDir(("//" + server.Host()).c_str(), &error);
    ASSERT_NE(dir, nullptr) << error;
    uint32_t type = 0;
    char name[260];
    while (context.ReadDirEntry(dir, &type, name, sizeof(name))) {
    }
    context.CloseDir(dir);
    for (const char* share : {"a", "b", "c"}) {
        uint64_t total = 0, free = 0;
        ASSERT_EQ(context.StatSpace(server.Share(share).c_str(), &total, &free, &error), 1)
            << share << ": " << error;
    }
}

// A host that stops answering after its shares were opened: a call on it fails after the time-out, the
// next one connects afresh (the host still takes new connections here), and freeing the context (a
// goodbye to every share it reached, each waiting for an answer) ends soon after, so a thread left to
// end on its own ends within a bound and frees what it holds.
TEST(QEL_SmbContextSmbThreads, AHostThatStopsAnsweringHoldsAContextOnlyForItsTimeOut) {
    test_smb::SmbServer& server = StallServer();
    ASSERT_TRUE(server.IsRunning()) << "smbd: " << server.Failure();
    const struct {
        const char* name;
        int callsAfter;          // calls on the stalled host before the context is freed
        std::vector<int> errors; // the calls' failures
    } cases[] = {
        {"freed right after the host stalled", 0, {}},
        {"freed after a call that timed out", 1, {ETIMEDOUT}},
        {"freed after a call that timed out and one on a fresh connection", 2, {ETIMEDOUT}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> reached, stalled;
        std::atomic<bool> ended{false};
        std::vector<int> errors;
        std::thread worker([&] {
            auto context = std::make_unique<QEL_SmbContext>();
            ReachEveryShare(*context, server);
            EXPECT_GE(context->GetConnectionCount(), 2u) << "the context's connections were not told apart";
            reached.set_value();
            stalled.get_future().wait();
            for (int call = 0; call < c.callsAfter; ++call) {
                struct statx facts;
                int error = 0;
                if (!context->StatFacts((server.Share("a") + "/x.txt").c_str(), &facts, &error))
                    errors.push_back(error);
            }
            context.reset();
            ended = true;
        });
        const bool wasReached =
            reached.get_future().wait_for(test_wait::kPatience) == std::future_status::ready;
        EXPECT_TRUE(wasReached) << "the shares were not reached";
        {
            test_smb::SmbServer::ConnectionStall stall(server.ConnectionProcesses());
            EXPECT_TRUE(stall.WaitStopped()) << "smbd's connection processes did not stop";
            stalled.set_value();
            // Each call may take its time-out; what comes after them, twice that at most.
            const auto bound = std::chrono::milliseconds((c.callsAfter + 2) * QEL_SmbContext::TIMEOUT_MS);
            EXPECT_TRUE(wasReached && test_wait::WaitFor([&] { return ended.load(); }, bound))
                << "the thread did not end within " << bound.count() << " ms of the host's stall";
        }
        worker.join();
        EXPECT_EQ(errors, c.errors);
        server.DropConnections();
    }
}

// A thread whose context found its host not answering does not leave that context to the next thread:
// the next one connects afresh instead of waiting on the dead connection.
TEST(QEL_SmbContextSmbThreads, AStalledConnectionIsNotHandedToTheNextThread) {
    test_smb::SmbServer& server = StallServer();
    ASSERT_TRUE(server.IsRunning()) << "smbd: " << server.Failure();
    const std::string file = server.Share("a") + "/x.txt";
    // 1 when the calling thread's context read the file's facts, else the error.
    auto statFile = [&] {
        QEL_SmbContext* context = QEL_SmbContext::ForThread();
        struct statx facts;
        int error = 0;
        return context && context->StatFacts(file.c_str(), &facts, &error) ? 1 : -error;
    };
    std::promise<void> reached, stalled;
    std::atomic<bool> ended{false};
    int first = 0, again = 0;
    std::thread thread([&] {
        first = statFile();
        reached.set_value();
        stalled.get_future().wait();
        again = statFile();
        ended = true;
    });
    EXPECT_EQ(reached.get_future().wait_for(test_wait::kPatience), std::future_status::ready);
    test_smb::SmbServer::ConnectionStall stall(server.ConnectionProcesses());
    const bool stopped = stall.WaitStopped();
    stalled.set_value();
    const bool threadEnded = test_wait::WaitFor([&] { return ended.load(); });
    if (!threadEnded) stall.Resume();
    thread.join();
    ASSERT_TRUE(stopped && threadEnded)
        << "smbd's connection processes did not stop or the thread did not end";
    EXPECT_EQ(first, 1);
    EXPECT_EQ(again, -ETIMEDOUT);

    int next = 0;
    std::thread([&] { next = statFile(); }).join();
    EXPECT_EQ(next, 1) << "the next thread was served the stalled connection";
    stall.Resume();
    server.DropConnections();
}

} // namespace
