#include "libtrov/config/ZOT_ConfigChange.h"

#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

// A server's configuration with one of each kind of stored item, saved.
struct Saved {
    TempDir dir;
    QEL_Config product{QEL_PRODUCT_SERVER};
    std::unique_ptr<ZOT_SearchConfigUser> config;

    Saved() {
        product.SetRootDir(dir.Path().c_str());
        config = std::make_unique<ZOT_SearchConfigUser>(&product, nullptr);
        EXPECT_TRUE(config->Init(&product, nullptr));
        ZOT_SearchConfigUser& c = *config;
        uint32_t id = 0;
        EXPECT_TRUE(c.GetCommandList()->AddCommand("Documents", &id));
        EXPECT_TRUE(c.GetCommandList()->AddCommand("Logs", &id));
        auto* user = new ZOT_QelUser();
        user->SetUserName("ann");
        user->SetPassword("ann-secret");
        EXPECT_TRUE(c.GetUserList()->AddUser(user));
        ZOT_PeriodicJob* job = nullptr;
        EXPECT_TRUE(c.GetPeriodicJobs()->AddJobA("Nightly", &job));
        auto* monitor = new ZOT_SpaceMon();
        monitor->SetPath("/srv");
        EXPECT_TRUE(c.GetSpaceMonitors()->AddMonitor(monitor));
        auto* share = new ZOT_NetShareInfo();
        share->SetShareName("//files/archive");
        share->SetPassword("share-secret");
        EXPECT_TRUE(c.GetNetShares()->AddShare(share));
        ZOT_SearchRuleFactory factory(&c, 1);
        EXPECT_TRUE(c.GetCustomRules()->AddRuleList("Large", &factory, nullptr));
        c.GetStoredBatchCommands()->AddConfigObj("0")->AddField("CommandName", "Hosts");
        c.SetServerPassword("server-secret");
        uint32_t error = 0;
        EXPECT_TRUE(c.SaveConfig(&error));
    }

    std::unique_ptr<ZOT_ConfigObj> Tree() {
        auto tree = std::make_unique<ZOT_ConfigObj>("SearchConf");
        EXPECT_TRUE(config->Serialize(tree.get(), QEL_SECRETS_PLAIN));
        return tree;
    }
    // The configuration as its file holds it: what a server started on it reads.
    std::unique_ptr<ZOT_ConfigObj> FileTree() {
        ZOT_SearchConfigUser loaded(&product, nullptr);
        uint32_t error = 0;
        EXPECT_TRUE(loaded.Init(&product, nullptr));
        EXPECT_TRUE(loaded.LoadConfig(&product, &error)) << error;
        auto tree = std::make_unique<ZOT_ConfigObj>("SearchConf");
        EXPECT_TRUE(loaded.Serialize(tree.get(), QEL_SECRETS_PLAIN));
        return tree;
    }
};

// The configuration's lists read anew (as a reload does) from a copy holding one command more.
void ReadAnewWithAnotherCommand(Saved& saved) {
    ZOT_SearchConfigUser other(&saved.product, nullptr);
    ASSERT_TRUE(other.Init(&saved.product, nullptr));
    ASSERT_TRUE(other.SetConfig(&saved.product, saved.config.get(), QEL_CONFIG_PART_ALL));
    uint32_t id = 0;
    ASSERT_TRUE(other.GetCommandList()->AddCommand("Reloaded", &id));
    ZOT_MutexLock owner(*saved.config->GetMutex());
    ASSERT_TRUE(saved.config->SetConfig(&saved.product, &other, QEL_CONFIG_PART_ALL));
}

struct Case {
    const char* what;
    uint32_t parts;
    std::function<void(ZOT_SearchConfigUser&)> change;
};

const Case kCases[] = {
    {"a user added", ZOT_CHANGE_USERS,
     [](ZOT_SearchConfigUser& c) {
         auto* user = new ZOT_QelUser();
         user->SetUserName("bob");
         c.GetUserList()->AddUser(user);
     }},
    {"every user deleted", ZOT_CHANGE_USERS, [](ZOT_SearchConfigUser& c) { c.GetUserList()->ClearAll(); }},
    {"a job deleted", ZOT_CHANGE_JOBS, [](ZOT_SearchConfigUser& c) { c.GetPeriodicJobs()->ClearAll(); }},
    {"a job added", ZOT_CHANGE_JOBS,
     [](ZOT_SearchConfigUser& c) {
         ZOT_PeriodicJob* job = nullptr;
         c.GetPeriodicJobs()->AddJobA("Hourly", &job);
     }},
    {"a monitor deleted", ZOT_CHANGE_MONITORS,
     [](ZOT_SearchConfigUser& c) { c.GetSpaceMonitors()->ClearAll(); }},
    {"a share deleted", ZOT_CHANGE_SHARES, [](ZOT_SearchConfigUser& c) { c.GetNetShares()->ClearAll(); }},
    {"the custom rules deleted", ZOT_CHANGE_RULES,
     [](ZOT_SearchConfigUser& c) { c.GetCustomRules()->ClearAll(); }},
    {"the batch commands deleted", ZOT_CHANGE_BATCH,
     [](ZOT_SearchConfigUser& c) { c.GetStoredBatchCommands()->Clear(); }},
    {"the options and the server password changed", ZOT_CHANGE_OPTIONS,
     [](ZOT_SearchConfigUser& c) {
         c.SetMaxActiveTasks(9);
         c.SetServerPassword("");
         c.SetEmailPassword("new-secret");
         c.GetUserList()->ClearAll();
     }},
    {"a command renamed, taken back by an undo step", 0,
     [](ZOT_SearchConfigUser& c) { c.GetCommandList()->RenameCommand(0u, "Papers"); }},
    {"every command deleted", ZOT_CHANGE_COMMANDS,
     [](ZOT_SearchConfigUser& c) { c.GetCommandList()->ClearAll(); }},
};

} // namespace

TEST(ZOT_ConfigChange, AChangeWhoseSaveFailsIsTakenBackAndTheFailureNamesTheFileAndTheReason) {
    for (const Case& c : kCases) {
        Saved saved;
        const auto before = saved.Tree();
        const std::string file = test_files::ReadAll(saved.config->GetConfigFileName());
        {
            ZOT_ConfigChange change(saved.config.get(), c.parts);
            c.change(*saved.config);
            if (!c.parts)
                change.AddUndo([&saved] { saved.config->GetCommandList()->RenameCommand(0u, "Documents"); });
            ZOT_CaptureLogSink log;
            ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
            const int done = change.Save();
            ZOT_ReplaceFile::SetFailBeforeRename(0);
            EXPECT_EQ(done, 0) << c.what;
            EXPECT_EQ(change.GetFailure(),
                      std::string(saved.config->GetConfigFileName()) + ": No space left on device")
                << c.what;
        }
        EXPECT_TRUE(saved.Tree()->IsEqual(before.get())) << c.what;
        EXPECT_EQ(test_files::ReadAll(saved.config->GetConfigFileName()), file) << c.what;
    }
}

TEST(ZOT_ConfigChange, AChangeWhoseSaveSucceedsIsKeptAndInTheFile) {
    for (const Case& c : kCases) {
        Saved saved;
        {
            ZOT_ConfigChange change(saved.config.get(), c.parts);
            c.change(*saved.config);
            EXPECT_EQ(change.Save(), 1) << c.what;
            EXPECT_EQ(change.GetFailure(), "") << c.what;
        }
        EXPECT_TRUE(saved.FileTree()->IsEqual(saved.Tree().get())) << c.what;
    }
}

// A change's copy of the parts it names and its save hold the owner lock one part at a time and let it go
// in between, so that the readers who need it (logins, the status) wait for one part, never for all.
TEST(ZOT_ConfigChange, TheCopyAndTheSaveLetTheOwnerLockGoBetweenTheParts) {
    Saved saved;
    const ZOT_Mutex* owner = saved.config->GetMutex();
    const uint64_t before = owner->GetReleaseCount();
    ZOT_ConfigChange change(saved.config.get(), ZOT_CHANGE_ALL);
    const uint64_t copied = owner->GetReleaseCount() - before;
    EXPECT_EQ(change.Save(), 1);
    const uint64_t written = owner->GetReleaseCount() - before - copied;
    // The platform part (the users in it), commands, sounds, custom values, jobs, shares, custom rules,
    // monitors and batch commands: a hold each.
    EXPECT_GE(copied, 9u);
    EXPECT_GE(written, 9u);
}

// Another thread's change waits for this one to be saved or taken back.
TEST(ZOT_ConfigChangeThreads, ChangesFollowEachOtherWithTheirSaves) {
    Saved saved;
    std::atomic<int> inside{0}, overlaps{0};
    auto worker = [&](const char* prefix) {
        for (int i = 0; i < 20; ++i) {
            ZOT_ConfigChange change(saved.config.get(), ZOT_CHANGE_USERS);
            if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
            {
                ZOT_MutexLock owner(*saved.config->GetMutex());
                auto* user = new ZOT_QelUser();
                user->SetUserName((std::string(prefix) + std::to_string(i)).c_str());
                saved.config->GetUserList()->AddUser(user);
            }
            EXPECT_EQ(change.Save(), 1);
            inside.fetch_sub(1);
        }
    };
    std::thread a(worker, "a"), b(worker, "b");
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(saved.config->GetUserList()->Count(), 41u);
}

// A change that touches only the users writes the other parts as the last save had them: its save never
// waits for them (here: the command list's lock, held by another thread all the while).
TEST(ZOT_ConfigChangeThreads, AChangeOfTheUsersOnlyWritesNoOtherPartAnew) {
    Saved saved;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        ZOT_MutexLock list(*saved.config->GetCommandList()->GetMutex());
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    ASSERT_TRUE(test_wait::WaitFor([&] { return held.load(); }));
    std::atomic<int> done{-1};
    std::thread changer([&] {
        ZOT_ConfigChange change(saved.config.get(), ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
        {
            ZOT_MutexLock owner(*saved.config->GetMutex());
            auto* user = new ZOT_QelUser();
            user->SetUserName("bob");
            saved.config->GetUserList()->AddUser(user);
        }
        done = change.Save();
    });
    EXPECT_TRUE(test_wait::WaitFor([&] { return done.load() >= 0; })) << "the save waited for the commands";
    release = true;
    holder.join();
    changer.join();
    EXPECT_EQ(done.load(), 1);
    EXPECT_TRUE(saved.FileTree()->IsEqual(saved.Tree().get()));
}

// A part taken as the last save wrote it is never older than what the configuration holds: whatever
// replaced or changed it since (a reload, a failed change taken back, another save) shows in the file
// that a later change of the users alone writes.
TEST(ZOT_ConfigChange, APartNotWrittenAnewIsAsTheConfigurationHoldsIt) {
    const struct {
        const char* what;
        std::function<void(Saved&)> meanwhile;
    } cases[] = {
        {"the file reloaded with other commands",
         ReadAnewWithAnotherCommand},
        {"a command change whose save failed",
         [](Saved& saved) {
             ZOT_ConfigChange change(saved.config.get(), 0);
             {
                 ZOT_MutexLock owner(*saved.config->GetMutex());
                 saved.config->GetCommandList()->RenameCommand(0u, "Papers");
             }
             change.AddUndo([&saved] { saved.config->GetCommandList()->RenameCommand(0u, "Documents"); });
             ZOT_CaptureLogSink log;
             ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
             EXPECT_EQ(change.Save(), 0);
             ZOT_ReplaceFile::SetFailBeforeRename(0);
         }},
        {"a job changed by the server and saved whole",
         [](Saved& saved) {
             ZOT_MutexLock owner(*saved.config->GetMutex());
             saved.config->GetPeriodicJobs()->GetHead()->GetData()->SetEnabled(0);
             uint32_t error = 0;
             EXPECT_TRUE(saved.config->SaveConfig(&error));
         }},
    };
    for (const auto& c : cases) {
        Saved saved;
        auto addUser = [&saved](const char* name) {
            ZOT_ConfigChange change(saved.config.get(), ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
            {
                ZOT_MutexLock owner(*saved.config->GetMutex());
                auto* user = new ZOT_QelUser();
                user->SetUserName(name);
                saved.config->GetUserList()->AddUser(user);
            }
            return change.Save();
        };
        EXPECT_EQ(addUser("bob"), 1) << c.what;
        c.meanwhile(saved);
        EXPECT_EQ(addUser("carl"), 1) << c.what;
        EXPECT_TRUE(saved.FileTree()->IsEqual(saved.Tree().get())) << c.what;
    }
}

// A change of the commands writes the command list anew from each command's last encoding unless it
// changed since: whatever changed a command in between (the server's run figures, a change taken back,
// an edit, the list read anew) is in the file that the next change of the commands writes.
TEST(ZOT_ConfigChange, AChangeOfTheCommandsWritesEveryCommandAsItIsNow) {
    const struct {
        const char* what;
        std::function<void(Saved&)> meanwhile;
    } cases[] = {
        {"a run's figures written by the server",
         [](Saved& saved) {
             ZOT_MutexLock owner(*saved.config->GetMutex());
             ZOT_SearchCommand* command = nullptr;
             ASSERT_TRUE(saved.config->GetCommand("Documents", &command) && command);
             command->SetTotalFiles(1234);
             command->SetLastSearchDate("2026-12-17");
             command->SetLastReportId(5);
         }},
        {"a rename whose save failed and was taken back",
         [](Saved& saved) {
             ZOT_ConfigChange change(saved.config.get(), ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
             {
                 ZOT_MutexLock owner(*saved.config->GetMutex());
                 ASSERT_TRUE(saved.config->GetCommandList()->RenameCommand(0u, "Papers"));
             }
             change.AddUndo([&saved] { saved.config->GetCommandList()->RenameCommand(0u, "Documents"); });
             ZOT_CaptureLogSink log;
             ZOT_ReplaceFile::SetFailBeforeRename(ENOSPC);
             EXPECT_EQ(change.Save(), 0);
             ZOT_ReplaceFile::SetFailBeforeRename(0);
         }},
        {"an edit saved with its revision",
         [](Saved& saved) {
             ZOT_ConfigChange change(saved.config.get(), ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
             {
                 ZOT_MutexLock owner(*saved.config->GetMutex());
                 ZOT_SearchCommand* command = nullptr;
                 ASSERT_TRUE(saved.config->GetCommand("Logs", &command) && command);
                 ZOT_SearchCommand edited(saved.config.get());
                 ASSERT_TRUE(edited.SetContent(command));
                 ASSERT_TRUE(edited.AddInputDir("/var/log"));
                 edited.SetRevision(command->GetRevision() + 1);
                 ASSERT_TRUE(command->SetContent(&edited));
             }
             EXPECT_EQ(change.Save(), 1);
         }},
        {"an edit taken back, then another edit at the same revision",
         [](Saved& saved) {
             // The refused edit's save encoded the command as edited; the next edit gives it the same
             // revision and as many inputs again, with another folder.
             auto edit = [&saved](const char* folder, int failure) {
                 ZOT_ConfigChange change(saved.config.get(), ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
                 {
                     ZOT_MutexLock owner(*saved.config->GetMutex());
                     ZOT_SearchCommand* command = nullptr;
                     EXPECT_TRUE(saved.config->GetCommand("Logs", &command) && command);
                     if (!command) return -1;
                     std::shared_ptr<const ZOT_SearchCommand> before(command->Clone());
                     change.AddUndo([&saved, before] {
                         ZOT_SearchCommandList* commands = saved.config->GetCommandList();
                         ZOT_MutexLock list(*commands->GetMutex());
                         commands->PutSettingsBack(before.get());
                     });
                     ZOT_SearchCommand edited(saved.config.get());
                     EXPECT_TRUE(edited.SetContent(command));
                     EXPECT_TRUE(edited.AddInputDir(folder));
                     edited.SetRevision(command->GetRevision() + 1);
                     EXPECT_TRUE(command->SetContent(&edited));
                 }
                 ZOT_CaptureLogSink log;
                 ZOT_ReplaceFile::SetFailBeforeRename(failure);
                 const int done = change.Save();
                 ZOT_ReplaceFile::SetFailBeforeRename(0);
                 return done;
             };
             EXPECT_EQ(edit("/var/refused", ENOSPC), 0);
             EXPECT_EQ(edit("/var/kept", 0), 1);
         }},
        {"the list read anew with other commands",
         ReadAnewWithAnotherCommand},
    };
    for (const auto& c : cases) {
        Saved saved;
        auto addCommand = [&saved](const char* name) {
            ZOT_ConfigChange change(saved.config.get(), ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
            {
                ZOT_MutexLock owner(*saved.config->GetMutex());
                uint32_t id = 0;
                EXPECT_TRUE(saved.config->GetCommandList()->AddCommand(name, &id));
            }
            return change.Save();
        };
        EXPECT_EQ(addCommand("First"), 1) << c.what;
        c.meanwhile(saved);
        EXPECT_EQ(addCommand("Second"), 1) << c.what;
        EXPECT_TRUE(saved.FileTree()->IsEqual(saved.Tree().get())) << c.what;
    }
}

namespace {

// The sealed child of each record in the state file that has one, by the record's user or share name.
std::map<std::string, std::string> SealedForms(const ZOT_SearchConfigUser& config) {
    std::unique_ptr<ZOT_ConfigObj> file;
    uint32_t error = 0;
    EXPECT_TRUE(ZOT_ConfigFile::Read(config.GetConfigFileName(), &file, &error)) << error;
    std::map<std::string, std::string> forms;
    std::function<void(const ZOT_ConfigObj&)> visit = [&](const ZOT_ConfigObj& obj) {
        for (const ZOT_Field* field = obj.GetHead(); field; field = field->GetNext()) {
            if (!field->IsConfigObj()) continue;
            const auto& child = static_cast<const ZOT_ConfigObj&>(*field);
            if (!child.IsNamed(QEL_SEALED_CHILD)) {
                visit(child);
                continue;
            }
            std::string name;
            if (!obj.GetField("UserName", &name) || name.empty()) obj.GetField("ShareName", &name);
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(ZOT_ConfigCodec::Encode(child, bytes));
            forms[name] = std::string(bytes.begin(), bytes.end());
        }
    };
    if (file) visit(*file);
    return forms;
}

// The first record of the user named in a tree read from the state file; null when there is none.
ZOT_ConfigObj* FindUserRecord(ZOT_ConfigObj& obj, const char* user) {
    std::string name;
    if (obj.GetField("UserName", &name) && name == user) return &obj;
    for (ZOT_Field* field = obj.GetHead(); field; field = field->GetNext())
        if (field->IsConfigObj())
            if (ZOT_ConfigObj* found = FindUserRecord(static_cast<ZOT_ConfigObj&>(*field), user)) return found;
    return nullptr;
}

} // namespace

// A save of the users seals anew only the records that changed: the others keep their sealed bytes, and
// what was sealed anew opens to the new password.
TEST(ZOT_ConfigChange, ASaveOfTheUsersSealsAnewOnlyTheRecordsThatChanged) {
    const struct {
        const char* what;
        const char* user; // the record sealed anew
        std::function<void(ZOT_SearchConfigUser&)> change;
    } cases[] = {
        {"a password changed", "bob",
         [](ZOT_SearchConfigUser& c) {
             ZOT_QelUser* user = nullptr;
             ASSERT_TRUE(c.GetUserList()->GetUser("bob", &user));
             user->SetPassword("new-secret");
         }},
        {"a user added", "dora",
         [](ZOT_SearchConfigUser& c) {
             auto* user = new ZOT_QelUser();
             user->SetUserName("dora");
             user->SetPassword("new-secret");
             c.GetUserList()->AddUser(user);
         }},
    };
    for (const auto& c : cases) {
        Saved saved;
        ZOT_SearchConfigUser& config = *saved.config;
        for (const char* name : {"bob", "carl"}) {
            auto* user = new ZOT_QelUser();
            user->SetUserName(name);
            user->SetPassword("old-secret");
            config.GetUserList()->AddUser(user);
        }
        uint32_t error = 0;
        ASSERT_TRUE(config.SaveConfig(&error));
        const std::map<std::string, std::string> before = SealedForms(config);
        ZOT_ConfigChange change(&config, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
        {
            ZOT_MutexLock owner(*config.GetMutex());
            c.change(config);
        }
        ASSERT_EQ(change.Save(), 1) << c.what;
        const std::map<std::string, std::string> after = SealedForms(config);
        ASSERT_EQ(after.size(), before.size() + (before.count(c.user) ? 0 : 1)) << c.what;
        for (const auto& [name, form] : after) {
            // The settings' record ("") counts the edit of the users (SettingsRevision): it changed too.
            if (name.empty()) continue;
            if (name != c.user) {
                EXPECT_EQ(form, before.at(name)) << c.what << ": " << name;
                continue;
            }
            EXPECT_FALSE(before.count(name) && before.at(name) == form) << c.what;
            std::unique_ptr<ZOT_ConfigObj> opened;
            const auto* bytes = reinterpret_cast<const uint8_t*>(form.data());
            ASSERT_TRUE(ZOT_ConfigCodec::Decode(bytes, form.size(), &opened));
            ASSERT_TRUE(opened->Decrypt(config.GetSecretKey(), 0, 0)) << c.what;
            std::string password;
            EXPECT_TRUE(opened->GetField("Password", &password));
            EXPECT_EQ(password, "new-secret") << c.what;
        }
    }
}

// A configuration loaded from its file seals anew at its first save only the records that changed since
// the file was written: the others keep the sealed bytes the file gave them. A record whose file entry
// seals other secrets than the load took (a password given in clear beside an older sealed one) is
// sealed anew, never written with the stale form.
TEST(ZOT_ConfigChange, TheFirstSaveAfterALoadSealsAnewOnlyTheRecordsThatChanged) {
    const struct {
        const char* what;
        const char* user;                                      // the record sealed anew; null for none
        const char* password;                                  // what its sealed form must open to
        std::function<void(ZOT_ConfigObj&, const char*)> edit; // of the file before the load, with its key
        std::function<void(ZOT_SearchConfigUser&)> change;
    } cases[] = {
        {"nothing changed", nullptr, "", [](ZOT_ConfigObj&, const char*) {}, [](ZOT_SearchConfigUser&) {}},
        {"a password changed after the load", "bob", "new-secret", [](ZOT_ConfigObj&, const char*) {},
         [](ZOT_SearchConfigUser& c) {
             ZOT_QelUser* user = nullptr;
             ASSERT_TRUE(c.GetUserList()->GetUser("bob", &user));
             user->SetPassword("new-secret");
         }},
        {"the file gives a password in clear beside the sealed one", "bob", "clear-secret",
         [](ZOT_ConfigObj& file, const char*) {
             ZOT_ConfigObj* bob = FindUserRecord(file, "bob");
             ASSERT_NE(bob, nullptr);
             ZOT_Field* password = nullptr;
             ASSERT_TRUE(bob->GetFieldByName("Password", &password) && password);
             password->SetValue("clear-secret");
         },
         [](ZOT_SearchConfigUser&) {}},
        {"the file's sealed form holds more than the record reads", "bob", "old-secret",
         [](ZOT_ConfigObj& file, const char* key) {
             ZOT_ConfigObj* bob = FindUserRecord(file, "bob");
             ZOT_ConfigObj* sealed = nullptr;
             ASSERT_TRUE(bob && bob->GetField(QEL_SEALED_CHILD, &sealed));
             EXPECT_TRUE(sealed->Decrypt(key, 0, 0));
             EXPECT_TRUE(sealed->AddField("Leftover", "x"));
             EXPECT_TRUE(sealed->Encrypt(key, 0, 0));
         },
         [](ZOT_SearchConfigUser&) {}},
    };
    for (const auto& c : cases) {
        Saved saved;
        for (const char* name : {"bob", "carl"}) {
            auto* user = new ZOT_QelUser();
            user->SetUserName(name);
            user->SetPassword("old-secret");
            saved.config->GetUserList()->AddUser(user);
        }
        uint32_t error = 0;
        ASSERT_TRUE(saved.config->SaveConfig(&error));
        const std::string path = saved.config->GetConfigFileName();
        std::unique_ptr<ZOT_ConfigObj> file;
        ASSERT_TRUE(ZOT_ConfigFile::Read(path.c_str(), &file, &error));
        c.edit(*file, saved.config->GetSecretKey());
        ASSERT_TRUE(ZOT_ConfigFile::Write(*file, path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 1, &error));
        const std::map<std::string, std::string> before = SealedForms(*saved.config);
        ASSERT_TRUE(before.count("ann") && before.count("bob") && before.count("carl")) << c.what;

        ZOT_SearchConfigUser loaded(&saved.product, nullptr);
        ASSERT_TRUE(loaded.Init(&saved.product, nullptr));
        ASSERT_TRUE(loaded.LoadConfig(&saved.product, &error)) << c.what;
        ZOT_ConfigChange change(&loaded, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
        {
            ZOT_MutexLock owner(*loaded.GetMutex());
            c.change(loaded);
        }
        ASSERT_EQ(change.Save(), 1) << c.what;
        const std::map<std::string, std::string> after = SealedForms(loaded);
        ASSERT_EQ(after.size(), before.size()) << c.what;
        for (const auto& [name, form] : after) {
            // The settings' record ("") counts the edit of the users (SettingsRevision): it changed too.
            if (name.empty()) continue;
            if (!c.user || name != c.user) {
                EXPECT_EQ(form, before.at(name)) << c.what << ": " << name << " was sealed anew";
                continue;
            }
            EXPECT_NE(form, before.at(name)) << c.what;
            std::unique_ptr<ZOT_ConfigObj> opened;
            const auto* bytes = reinterpret_cast<const uint8_t*>(form.data());
            ASSERT_TRUE(ZOT_ConfigCodec::Decode(bytes, form.size(), &opened));
            ASSERT_TRUE(opened->Decrypt(loaded.GetSecretKey(), 0, 0)) << c.what;
            std::string password;
            EXPECT_TRUE(opened->GetField("Password", &password));
            EXPECT_EQ(password, c.password) << c.what;
        }
    }
}
