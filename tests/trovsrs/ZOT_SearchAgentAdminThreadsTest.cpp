// Two connections changing the same user and job lists at once, while a third reads and saves.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "trovsrs/AgentTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using agent_test::AgentTestServer;

namespace {

// All three connections log in to one account with this password, which the test sets on the
// in-process server before the first login.
constexpr const char* kPass = "threads-pass-6Nb8";
constexpr int kRounds = 30;

// Returns null after recording the failure, because gtest's ASSERT macros cannot leave a function
// that returns a value; the test's own ASSERT_TRUE on the three clients then stops it.
std::unique_ptr<ZOT_SearchInterface> LoginAs(AgentTestServer& server, const std::string& account) {
    auto client = server.Connect();
    if (!client || AgentTestServer::Login(client.get(), account.c_str(), kPass).status != 1) {
        ADD_FAILURE() << "cannot log in";
        return nullptr;
    }
    return client;
}

// One writer's work: adds users and jobs named after it, changes them, moves them and deletes every
// other one. Counts the calls that failed.
void Writer(ZOT_SearchInterface* client, const std::string& tag, std::atomic<int>* failures) {
    for (int i = 0; i < kRounds; ++i) {
        // The tag keeps the two writers' names apart ("a-7" and "b-7"), so they contend for the
        // lists and not for one entry, and a failed call cannot be blamed on a name clash.
        const std::string name = tag + std::to_string(i);
        uint32_t userId = 0;
        if (!client->AddUser(name.c_str(), "pw", 1, &userId)) ++*failures;
        ZOT_ConfigObj* raw = nullptr;
        if (!client->GetUserObj(name.c_str(), &raw)) ++*failures;
        std::unique_ptr<ZOT_ConfigObj> user(raw);
        if (user && !client->SetUserObj(name.c_str(), user.get())) ++*failures;
        if (!client->MoveUserUp(name.c_str())) ++*failures;

        ZOT_PeriodicJob job(name.c_str());
        job.SetTimeUnits(1);
        // The value is tied to the round, so job "a-7" must still hold 8 at the end. A schedule
        // that landed on another job would show there.
        job.SetTimeValue(static_cast<uint32_t>(i + 1));
        if (!client->AddPeriodicJob(name.c_str(), &job)) ++*failures;
        // The pointer still refers to the object that the unique_ptr above owns. Without the
        // reset, a failed call that left it alone would make the delete below free that object a
        // second time.
        raw = nullptr;
        if (!client->GetPeriodicJobsObj(&raw)) ++*failures;
        delete raw;
        // Odd rounds delete their user, which leaves 15 of 30 for each writer, while the jobs of
        // all rounds stay.
        if (i % 2) {
            if (!client->DeleteUser(name.c_str())) ++*failures;
        }
    }
}

} // namespace

TEST(ZOT_SearchAgentAdminThreads, TwoConnectionsChangeTheUserAndJobListsAtOnce) {
    AgentTestServer server;
    ASSERT_TRUE(server.Start());
    const std::string account = server.GetServerUserName();
    server.SetServerPassword(kPass);
    auto a = LoginAs(server, account);
    auto b = LoginAs(server, account);
    auto reader = LoginAs(server, account);
    ASSERT_TRUE(a && b && reader);

    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::thread first([&] { Writer(a.get(), "a-", &failures); });
    std::thread second([&] { Writer(b.get(), "b-", &failures); });
    // Reads and saves of the whole configuration meanwhile.
    std::thread third([&] {
        while (!done.load()) {
            ZOT_ConfigObj* raw = nullptr;
            if (!reader->GetUserConfig(&raw)) ++failures;
            std::unique_ptr<ZOT_ConfigObj> config(raw);
            // The saves go out with an object that holds no fields. The lists compared at the end
            // show that such a save drops no user and no job.
            ZOT_ConfigObj none("UserConfig");
            if (!reader->SetUserConfig(&none, 0)) ++failures;
        }
    });
    first.join();
    second.join();
    // Set after both writers have ended, so reads and saves overlap their whole work. The third
    // thread leaves its loop on this flag alone, so joining it earlier would hang.
    done.store(true);
    third.join();
    EXPECT_EQ(failures.load(), 0);

    // Exactly the users kept, each id once; every job, each id once, each job with its own schedule.
    std::set<std::string> expectedUsers, expectedJobs;
    for (const char* tag : {"a-", "b-"})
        for (int i = 0; i < kRounds; ++i) {
            const std::string name = tag + std::to_string(i);
            expectedJobs.insert(name);
            if (i % 2 == 0) expectedUsers.insert(name);
        }
    ZOT_SearchConfigUser* config = server.m_controller.GetUserConfig();
    // The lists walked below belong to the live server configuration, so its mutex is held until
    // the test ends.
    ZOT_MutexLock owner(*config->GetMutex());
    std::set<std::string> users, jobs;
    std::set<uint32_t> userIds, jobIds;
    for (auto* item = config->GetUserList()->GetHead(); item; item = item->GetNext()) {
        users.insert(item->GetData()->GetUserName());
        // A set drops repeated values: if two adds had been given the same id, this set would end
        // up smaller than the set of names.
        userIds.insert(item->GetData()->GetUserId());
    }
    for (auto* item = config->GetPeriodicJobs()->GetHead(); item; item = item->GetNext()) {
        const ZOT_PeriodicJob* job = item->GetData();
        jobs.insert(job->GetJobName());
        jobIds.insert(job->GetJobId());
        const std::string name = job->GetJobName();
        // Cuts off the two-character tag and reads the round back from the name: "b-12" gives 12,
        // so the job must hold 13.
        EXPECT_EQ(job->GetTimeValue(), static_cast<uint32_t>(std::stoi(name.substr(2)) + 1)) << name;
    }
    EXPECT_EQ(users, expectedUsers);
    EXPECT_EQ(userIds.size(), users.size());
    EXPECT_EQ(jobs, expectedJobs);
    EXPECT_EQ(jobIds.size(), jobs.size());
}
