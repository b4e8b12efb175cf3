#include "trovsrs/program/ZOT_ConfigReload.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigImport.h"
#include "libtrov/config/ZOT_SavedLogins.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A server's configuration in use, saved in a private folder, and a second program's view of the same
// file (another editor, or the server's own save while it still served).
struct ReloadSetup {
    TempDir dir;
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser inUse{&config, nullptr};
    ReloadSetup() {
        config.SetRootDir(dir.Path().c_str());
        uint32_t error = 0;
        EXPECT_TRUE(inUse.LoadOrInitConfig(&config, nullptr, &error)) << error;
    }
    // Saves the file with the given total tasks through another configuration of it.
    void SaveElsewhere(uint32_t totalTasks) {
        ZOT_SearchConfigUser other(&config, nullptr);
        uint32_t error = 0;
        ASSERT_TRUE(other.Init(&config, nullptr));
        ASSERT_TRUE(other.LoadConfig(&config, &error)) << error;
        other.SetTotalTasks(totalTasks);
        ASSERT_TRUE(other.SaveConfig(&error)) << error;
    }
    uint32_t TotalTasks() {
        ZOT_MutexLock owner(*inUse.GetMutex());
        return inUse.GetTotalTasks();
    }
};

// What the file held when it was read is taken over; a save between the read and the take-over (the
// server still served) is read again, never undone by the older read.
TEST(ZOT_ConfigReload, TheTakeOverHoldsEverySaveBeforeIt) {
    ReloadSetup setup;
    setup.SaveElsewhere(5);
    ZOT_ConfigReload reload(&setup.config, nullptr, &setup.inUse);
    reload.Read();
    EXPECT_EQ(setup.TotalTasks(), 0u) << "the read left the configuration in use alone";
    ASSERT_EQ(reload.TakeOver(), 1);
    EXPECT_EQ(setup.TotalTasks(), 5u);

    reload.Read();
    setup.SaveElsewhere(7);
    ASSERT_EQ(reload.TakeOver(), 1);
    EXPECT_EQ(setup.TotalTasks(), 7u);
}

// Logins go by what the file taken over holds from the take-over on: a user saved elsewhere logs in, with
// the rights and password saved, and the server account with its new password.
TEST(ZOT_ConfigReload, LoginsFollowTheFileTakenOver) {
    ReloadSetup setup;
    uint32_t carolId = 0;
    {
        ZOT_SearchConfigUser other(&setup.config, nullptr);
        uint32_t error = 0;
        ASSERT_TRUE(other.Init(&setup.config, nullptr));
        ASSERT_TRUE(other.LoadConfig(&setup.config, &error)) << error;
        auto user = std::make_unique<ZOT_QelUser>();
        user->SetUserName("carol");
        user->SetPassword("carol-pass-5Gh2");
        user->SetPermissions(0x21);
        ASSERT_TRUE(other.GetUserList()->AddUser(user.get()));
        carolId = user.release()->GetUserId();
        other.SetServerPassword("account-pass-6Rt3");
        ASSERT_TRUE(other.SaveConfig(&error)) << error;
    }
    ZOT_ConfigReload reload(&setup.config, nullptr, &setup.inUse);
    reload.Read();
    EXPECT_EQ(setup.inUse.GetSavedLogins()->FindUser("carol"), nullptr) << "seen before the take-over";
    ASSERT_EQ(reload.TakeOver(), 1);
    const std::shared_ptr<const ZOT_SavedLogins> logins = setup.inUse.GetSavedLogins();
    const ZOT_SavedLogins::User* carol = logins->FindUser("carol");
    ASSERT_NE(carol, nullptr);
    EXPECT_EQ(logins->FindUser(carolId), carol);
    EXPECT_EQ(carol->password.value, "carol-pass-5Gh2");
    EXPECT_EQ(carol->permissions, 0x21u);
    EXPECT_STREQ(logins->GetServerPassword(), "account-pass-6Rt3");
}

// A file that does not load leaves the configuration in use as it is.
TEST(ZOT_ConfigReload, AFileThatDoesNotLoadKeepsTheConfigurationInUse) {
    ReloadSetup setup;
    setup.SaveElsewhere(5);
    ZOT_ConfigReload reload(&setup.config, nullptr, &setup.inUse);
    reload.Read();
    ASSERT_EQ(reload.TakeOver(), 1);
    ASSERT_EQ(setup.TotalTasks(), 5u);
    ASSERT_EQ(truncate(setup.inUse.GetConfigFileName(), 10), 0);
    reload.Read();
    EXPECT_EQ(reload.TakeOver(), 0);
    EXPECT_EQ(setup.TotalTasks(), 5u);
}

// A file edited by hand to more than the server can give back in one message is not taken: the configuration
// in use stays, the log says why, and the file stays as it was written (it is not damaged).
TEST(ZOT_ConfigReload, AFileTooLargeToGiveBackKeepsTheConfigurationInUse) {
    ReloadSetup setup;
    {
        ZOT_SearchConfigUser other(&setup.config, nullptr);
        uint32_t error = 0, id = 0;
        ASSERT_TRUE(other.Init(&setup.config, nullptr));
        ASSERT_TRUE(other.LoadConfig(&setup.config, &error)) << error;
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(other.GetCommandList()->AddCommand(("Edited by hand " + std::to_string(i)).c_str(), &id));
        ASSERT_TRUE(other.SaveConfig(&error)) << error;
    }
    const uint32_t commandsBefore = setup.inUse.GetCommandList()->Count();
    struct stat before {};
    ASSERT_EQ(stat(setup.inUse.GetConfigFileName(), &before), 0);
    // One message takes less than the edited file now holds, and more than the configuration in use.
    ZOT_ConfigObj inUse("UserConfig");
    ASSERT_TRUE(setup.inUse.Serialize(&inUse, QEL_SECRETS_OMIT));
    const uint64_t small = ZOT_ConfigCodec::GetEncodedSize(inUse, ZOT_CodecLimits{});
    ASSERT_GT(small, 0u);
    ZOT_ConfigImport::SetReplyLimit(small * 2);
    ZOT_ConfigReload reload(&setup.config, nullptr, &setup.inUse);
    ZOT_CaptureLogSink log;
    reload.Read();
    const int taken = reload.TakeOver();
    ZOT_ConfigImport::SetReplyLimit(0);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(setup.inUse.GetCommandList()->Count(), commandsBefore);
    EXPECT_TRUE(log.Contains(std::string("The user configuration file ") + setup.inUse.GetConfigFileName() +
                                 " was not read again: it is larger than the server can give back in one message",
                             5));
    struct stat after {};
    ASSERT_EQ(stat(setup.inUse.GetConfigFileName(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
}

// After a take-over, a change of the users alone writes the other parts as read (it never waits for the
// command list, held here by another thread all the while), and the file keeps what was read.
TEST(ZOT_ConfigReloadThreads, AChangeAfterTheTakeOverWritesOnlyWhatItTouches) {
    ReloadSetup setup;
    {
        ZOT_SearchConfigUser other(&setup.config, nullptr);
        uint32_t error = 0, id = 0;
        ASSERT_TRUE(other.Init(&setup.config, nullptr));
        ASSERT_TRUE(other.LoadConfig(&setup.config, &error)) << error;
        ASSERT_TRUE(other.GetCommandList()->AddCommand("Saved elsewhere", &id));
        ASSERT_TRUE(other.SaveConfig(&error)) << error;
    }
    ZOT_ConfigReload reload(&setup.config, nullptr, &setup.inUse);
    reload.Read();
    ASSERT_EQ(reload.TakeOver(), 1);

    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        ZOT_MutexLock list(*setup.inUse.GetCommandList()->GetMutex());
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    ASSERT_TRUE(test_wait::WaitFor([&] { return held.load(); }));
    std::atomic<int> done{-1};
    std::thread changer([&] {
        ZOT_ConfigChange change(&setup.inUse, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
        {
            ZOT_MutexLock owner(*setup.inUse.GetMutex());
            auto* user = new ZOT_QelUser();
            user->SetUserName("bob");
            setup.inUse.GetUserList()->AddUser(user);
        }
        done = change.Save();
    });
    EXPECT_TRUE(test_wait::WaitFor([&] { return done.load() >= 0; })) << "the save waited for the commands";
    release = true;
    holder.join();
    changer.join();
    EXPECT_EQ(done.load(), 1);
    ZOT_SearchConfigUser loaded(&setup.config, nullptr);
    uint32_t error = 0;
    ASSERT_TRUE(loaded.Init(&setup.config, nullptr));
    ASSERT_TRUE(loaded.LoadConfig(&setup.config, &error)) << error;
    EXPECT_TRUE(loaded.IsCommandExists("Saved elsewhere"));
    ZOT_QelUser* user = nullptr;
    EXPECT_TRUE(loaded.GetUserList()->GetUser("bob", &user));
}

// The users' sealed forms in the file, by user name.
std::map<std::string, std::vector<uint8_t>> SealedUsers(const char* path) {
    std::unique_ptr<ZOT_ConfigObj> file;
    uint32_t error = 0;
    EXPECT_TRUE(ZOT_ConfigFile::Read(path, &file, &error)) << error;
    std::map<std::string, std::vector<uint8_t>> forms;
    std::function<void(const ZOT_ConfigObj&)> visit = [&](const ZOT_ConfigObj& obj) {
        std::string name;
        ZOT_ConfigObj* sealed = nullptr;
        if (obj.GetField("UserName", &name) && obj.GetField(QEL_SEALED_CHILD, &sealed))
            EXPECT_TRUE(ZOT_ConfigCodec::Encode(*sealed, forms[name]));
        for (const ZOT_Field* field = obj.GetHead(); field; field = field->GetNext())
            if (field->IsConfigObj()) visit(static_cast<const ZOT_ConfigObj&>(*field));
    };
    if (file) visit(*file);
    return forms;
}

// After a take-over, the first change of the users seals anew only the user it changed: the others keep
// the sealed forms the file was read with.
TEST(ZOT_ConfigReload, TheFirstSaveAfterTheTakeOverSealsAnewOnlyWhatChanged) {
    ReloadSetup setup;
    {
        ZOT_SearchConfigUser other(&setup.config, nullptr);
        uint32_t error = 0;
        ASSERT_TRUE(other.Init(&setup.config, nullptr));
        ASSERT_TRUE(other.LoadConfig(&setup.config, &error)) << error;
        for (const char* name : {"ann", "bob"}) {
            auto* user = new ZOT_QelUser();
            user->SetUserName(name);
            user->SetPassword("a-secret");
            ASSERT_TRUE(other.GetUserList()->AddUser(user));
        }
        ASSERT_TRUE(other.SaveConfig(&error)) << error;
    }
    const auto before = SealedUsers(setup.inUse.GetConfigFileName());
    ASSERT_EQ(before.count("ann") + before.count("bob"), 2u);
    ZOT_ConfigReload reload(&setup.config, nullptr, &setup.inUse);
    reload.Read();
    ASSERT_EQ(reload.TakeOver(), 1);

    ZOT_ConfigChange change(&setup.inUse, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*setup.inUse.GetMutex());
        auto* user = new ZOT_QelUser();
        user->SetUserName("carl");
        user->SetPassword("c-secret");
        setup.inUse.GetUserList()->AddUser(user);
    }
    ASSERT_EQ(change.Save(), 1);
    const auto after = SealedUsers(setup.inUse.GetConfigFileName());
    EXPECT_EQ(after.count("carl"), 1u);
    for (const char* name : {"ann", "bob"}) {
        ASSERT_EQ(after.count(name), 1u) << name;
        EXPECT_TRUE(after.at(name) == before.at(name)) << name << " was sealed anew";
    }
}

} // namespace

// A hand-edited reports folder that the start would refuse (another account's folder, the state folder) is
// not taken by a reload: the folder in force stays and the log says why; one the start takes is taken.
// Before, reports and the index went to the edited folder until the next start, which exited 110.
TEST(ZOT_ConfigReload, AReportsFolderTheStartWouldRefuseIsNotTaken) {
    ReloadSetup setup;
    const std::string inForce = setup.inUse.GetReportsDirectory();
    const std::string theirs = setup.dir / "theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    if (geteuid() == 0) ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    const std::string own = setup.dir / "own";
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    struct Case {
        std::string folder;
        std::string said; // "" when taken
    };
    std::vector<Case> cases = {{setup.dir.Path(), "is the server's state folder: refused"}, {own, ""}};
    if (geteuid() == 0) cases.insert(cases.begin(), {theirs, "is owned by another account (uid 65534): refused"});
    std::string expected = inForce;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        {
            ZOT_SearchConfigUser other(&setup.config, nullptr);
            uint32_t error = 0;
            ASSERT_TRUE(other.Init(&setup.config, nullptr));
            ASSERT_TRUE(other.LoadConfig(&setup.config, &error)) << error;
            ASSERT_TRUE(other.SetReportsDirectory(c.folder.c_str()));
            ASSERT_TRUE(other.SaveConfig(&error)) << error;
        }
        ZOT_CaptureLogSink log;
        ZOT_ConfigReload reload(&setup.config, nullptr, &setup.inUse);
        reload.Read();
        ASSERT_EQ(reload.TakeOver(), 1);
        if (c.said.empty())
            expected = c.folder;
        else
            EXPECT_TRUE(log.Contains("The reports folder " + c.folder + " " + c.said, 4));
        EXPECT_EQ(setup.inUse.GetReportsDirectory(), expected);
        if (!c.said.empty()) EXPECT_TRUE(log.Contains("The reports folder stays " + expected, 4));
    }
}
