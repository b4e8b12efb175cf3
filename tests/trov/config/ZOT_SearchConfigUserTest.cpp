/*
 * Checks how a ZOT_SearchConfigUser becomes a ZOT_ConfigObj tree, reaches the disk and comes back,
 * also when the file is damaged, the disk fails, other programs write the same file or the process
 * is killed. Many tests take a private folder from ServerSetup, fill a configuration with
 * Populate, save it and read it with a second object, so nothing left in memory can pass for
 * stored data. Init has to come before SaveConfig or LoadConfig because it provides the file name
 * and the key, while LoadOrInitConfig is called without it. Results are compared as clear trees
 * from PlainTree, or by the total task count, which SaveVersion writes and VersionIn reads as a
 * version number.
 */
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "common/FileBytes.h"
#include "common/MountNamespaceRun.h"
#include "common/TempDir.h"
#include "common/UnboundSeals.h"
#include "common/UnprivilegedRun.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/QEL_SecretKey.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/tool/ZOT_ToolLogSink.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <ctime>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using admin_test::TreeContains;
using admin_test::ValueAt;

namespace {

namespace fs = std::filesystem;

// These are the four passwords that Populate sets, and tests search whole trees for them to show
// that none leaked. The texts must stay equal to those in Populate: if one side changes alone, the
// search looks for a text that was not stored and passes without checking anything.
const char* const kSecrets[] = {"srv-secret", "share-secret", "user-secret", "odbc-secret"};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied into m_old before setenv runs, because the pointer from getenv
        // may no longer be valid once the variable is changed. m_had is kept apart from the text
        // since a variable set to an empty value is not the same as one that is not set.
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    // Puts the old value back, or removes the variable when there was none. Several of these
    // objects in one test are undone in reverse order, so two on the same name would still end at
    // the first value.
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// A server product whose state lives in a private folder.
struct ServerSetup {
    // Declared before config, so the folder exists when the constructor body hands its path to
    // SetRootDir, and it is destroyed after the configuration that points to it.
    TempDir dir;
    QEL_Config config{QEL_PRODUCT_SERVER};
    // mode: of the folder (another account needs it reachable).
    explicit ServerSetup(mode_t mode = 0700) : dir(mode) { config.SetRootDir(dir.Path().c_str()); }
    std::string File() const { return dir.Path() + "/trovsrs.cfg"; }
    // Lists the full paths of the copies set aside, in whatever order the directory gives them.
    // Calling rfind with position 0 tests for a prefix, so "trovsrs.cfg.bad-1" counts and
    // "trovsrs.cfg.bak.bad-1" does not; a backup set aside has to be looked for separately.
    std::vector<std::string> KeptAside() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename().string().rfind("trovsrs.cfg.bad-", 0) == 0)
                names.push_back(entry.path().string());
        return names;
    }
};

// Commands with rules and actions, jobs, shares, monitors, users, custom values and rules, sounds.
void Populate(ZOT_SearchConfigUser& u) {
    // An ASSERT that fails in this function only returns from it, and the caller goes on with a
    // half-filled configuration. A test that must stop there wraps the call in
    // ASSERT_NO_FATAL_FAILURE, as the tests built on SavePopulated do.
    ZOT_SearchRuleFactory factory(&u, 1);
    ZOT_SearchCommandList* commands = u.GetCommandList();
    uint32_t id = 0;
    ASSERT_TRUE(commands->AddCommand("Documents", &id));
    ZOT_SearchCommand* command = nullptr;
    // The command is filled through the pointer taken from the list, so the input folder,
    // shortcut, rule and action below end up in the configuration without being stored back.
    ASSERT_TRUE(commands->GetCommand(id, &command));
    command->AddInputDir("/srv/docs");
    command->SetShortcut("Ctrl+1");
    ZOT_SearchRule* rule = nullptr;
    ASSERT_TRUE(command->GetSearchRules()->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    rule->SetRuleName("*.odt");
    ZOT_SearchAction* action = nullptr;
    ASSERT_TRUE(command->GetActionList()->AddAction(&action));
    action->SetActionType(2);
    action->SetActionValue("admin@example.org");
    ASSERT_TRUE(commands->AddCommand("Large Files", &id));
    ASSERT_TRUE(commands->GetCommand(id, &command));
    ASSERT_TRUE(command->GetSearchRules()->AddRule(&factory, ZOT_RULE_SIZE, nullptr, 0xFFFFFFFF, 0xFFFFFFFF));

    ZOT_PeriodicJob* job = nullptr;
    ASSERT_TRUE(u.GetPeriodicJobs()->AddJobA("Nightly", &job));
    job->SetTimeOfDay("02:30");
    auto* share = new ZOT_NetShareInfo();
    share->SetShareName("//files/archive");
    share->SetUserName("svc");
    share->SetPassword("share-secret");
    ASSERT_TRUE(u.GetNetShares()->AddShare(share));
    auto* monitor = new ZOT_SpaceMon();
    monitor->SetPath("/srv");
    monitor->SetFrequency(60);
    ASSERT_TRUE(u.GetSpaceMonitors()->AddMonitor(monitor));
    auto* user = new ZOT_QelUser();
    user->SetUserName("alice");
    user->SetPassword("user-secret");
    ASSERT_TRUE(u.GetUserList()->AddUser(user));
    u.GetCustomConfigs()->AddConfigObj("SideBar")->AddField("Width", "240");
    ASSERT_TRUE(u.GetCustomRules()->AddRuleList("Large", &factory, nullptr));
    auto* sound = new ZOT_Sound();
    sound->SetType(3);
    sound->SetFileName("/usr/share/sounds/done.oga");
    ASSERT_TRUE(u.GetSoundList()->AddSound(sound));
    // Together with the share and user passwords above, these must match kSecrets word for word.
    u.SetServerPassword("srv-secret");
    u.SetOdbcPassword("odbc-secret");
    // 7 differs from the default of 2, so a test that reads 7 after a load knows that the value
    // came from the stored file and not from a fresh object.
    u.SetMaxActiveTasks(7);
    // With reset on, this fills the shortcut list from the server's table. Trees compared later
    // then hold shortcuts too, and the Clone test counts on id 1 being there already.
    ASSERT_TRUE(u.ValidateShortcuts(QEL_PRODUCT_SERVER, 1));
}

// The whole configuration in clear, for comparing two configurations.
std::unique_ptr<ZOT_ConfigObj> PlainTree(ZOT_SearchConfigUser& u) {
    // Secrets are written in clear so that IsEqual compares the passwords as well. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value; a failed Serialize is
    // reported and the tree is returned as far as it got.
    auto tree = std::make_unique<ZOT_ConfigObj>("SearchConf");
    EXPECT_TRUE(u.Serialize(tree.get(), QEL_SECRETS_PLAIN));
    return tree;
}

// Collects the names of the nested objects and skips plain fields. The order of the tree is kept,
// which lets the tests compare sequences and not just sets.
std::vector<std::string> ChildNames(const ZOT_ConfigObj& tree) {
    std::vector<std::string> names;
    for (ZOT_Field* field = tree.GetHead(); field; field = field->GetNext())
        if (field->IsConfigObj()) names.push_back(field->GetName());
    return names;
}

} // namespace

TEST(ZOT_SearchConfigUser, ConstructorDefaultsFollowTheProduct) {
    QEL_Config server(QEL_PRODUCT_SERVER);
    QEL_Config desktop(QEL_PRODUCT_DESKTOP);
    ZOT_SearchConfigUser onServer(&server, nullptr);
    ZOT_SearchConfigUser onDesktop(&desktop, nullptr);
    EXPECT_EQ(onServer.GetSearchColumns(), 31u);
    EXPECT_EQ(onDesktop.GetSearchColumns(), 23u);
    // A desktop connects to a server, so its connect port starts as the server product's control
    // port and not its own. InitDefConfig later replaces it with the control port of the
    // QEL_Config it is given.
    EXPECT_EQ(onDesktop.GetConnectControlPort(), QEL_GetControlPort(QEL_PRODUCT_SERVER));
    // Construction alone sets no reports folder. The tests below see one after InitDefConfig or
    // after a load.
    EXPECT_EQ(onServer.GetReportsDirectory(), "");
    EXPECT_STREQ(onServer.GetConnectHostName(), "localhost");
    EXPECT_EQ(onServer.IsValid(), 1u);
}

// The expected names are taken from what QEL_MgmConfigUser writes by itself, plus "CommandList". A
// new platform part therefore needs no change here, while a product part that is written although
// empty makes the test fail. The command list is the exception: it is written even with no fields
// in it.
TEST(ZOT_SearchConfigUser, AnEmptyConfigurationWritesOnlyThePlatformPartAndTheCommandList) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&config, nullptr);
    ZOT_ConfigObj tree("SearchConf");
    ASSERT_TRUE(user.Serialize(&tree));
    QEL_MgmConfigUser platform(&config, nullptr);
    ZOT_ConfigObj platformTree("SearchConf");
    ASSERT_TRUE(platform.Serialize(&platformTree));
    std::vector<std::string> expected = ChildNames(platformTree);
    expected.push_back("CommandList");
    EXPECT_EQ(ChildNames(tree), expected);
    ZOT_ConfigObj* list = nullptr;
    ASSERT_TRUE(tree.GetField("CommandList", &list));
    EXPECT_EQ(list->GetFieldCount(), 0u);
}

TEST(ZOT_SearchConfigUser, PartsFollowInTheirOrderWhenNotEmpty) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&config, nullptr);
    Populate(user);
    ZOT_ConfigObj tree("SearchConf");
    ASSERT_TRUE(user.Serialize(&tree));
    std::vector<std::string> names = ChildNames(tree);
    auto at = std::find(names.begin(), names.end(), "CommandList");
    ASSERT_NE(at, names.end());
    // The comparison runs from "CommandList" to the last child, so it fixes the order and also
    // shows that nothing follows "SpaceMonitors". Stored batch commands are not in the list
    // because Populate adds none and an empty part is left out.
    EXPECT_EQ(std::vector<std::string>(at, names.end()),
              (std::vector<std::string>{"CommandList", "SoundList", "CustomConfigs", "PeriodicJobs",
                                        "NetShares", "CustomRules", "SpaceMonitors"}));
    EXPECT_EQ(ValueAt(&tree, "CustomConfigs/SideBar/Width"), "240");
    // Toward a client no secret is written.
    for (const char* secret : kSecrets)
        EXPECT_FALSE(TreeContains(&tree, secret)) << secret;
}

TEST(ZOT_SearchConfigUser, APopulatedConfigurationSavesAndLoadsToTheSameTree) {
    ServerSetup setup;
    ZOT_SearchConfigUser saved(&setup.config, nullptr);
    ASSERT_TRUE(saved.Init(&setup.config, nullptr));
    Populate(saved);
    uint32_t error = 0;
    ASSERT_TRUE(saved.SaveConfig(&error)) << error;
    // Masking with perms::all leaves the nine read, write and execute bits, so the file must have
    // exactly mode 0600: its owner reads and writes it and no one else has access.
    EXPECT_EQ(fs::status(setup.File()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Secrets are on disk only sealed.
    ZOT_ConfigObj onDisk("SearchConf");
    // The file is read as a bare tree, without the configuration class that would open the sealed
    // values. The search for the secrets therefore sees what is really on the disk.
    ASSERT_TRUE(onDisk.Load(setup.File().c_str(), &error));
    for (const char* secret : kSecrets)
        EXPECT_FALSE(TreeContains(&onDisk, secret)) << secret;

    ZOT_SearchConfigUser loaded(&setup.config, nullptr);
    ASSERT_TRUE(loaded.Init(&setup.config, nullptr));
    ASSERT_TRUE(loaded.LoadConfig(&setup.config, &error)) << error;
    EXPECT_TRUE(PlainTree(loaded)->IsEqual(PlainTree(saved).get()));
    EXPECT_STREQ(loaded.GetServerPassword(), "srv-secret");
    EXPECT_EQ(loaded.GetCommandCount(), 2u);
    EXPECT_EQ(std::string(loaded.GetReportsDirectory()), setup.dir.Path() + "/reports");
    QEL_Command* byKey = nullptr;
    ASSERT_TRUE(loaded.GetCommandByKey("Ctrl+1", &byKey));
    EXPECT_STREQ(byKey->GetName(), "Documents");
    // A file that loads in full must not be set aside, so a normal round trip leaves no "bad-"
    // copy.
    EXPECT_TRUE(setup.KeptAside().empty());
}

TEST(ZOT_SearchConfigUser, ReportsDirectoryFollowsTheProductKind) {
    TempDir dir;
    // Desktop and tool products take their folders from these variables. Pointing them into the
    // temporary folder keeps the test away from the real profile of whoever runs it.
    ScopedEnv data("XDG_DATA_HOME", dir.Path() + "/data");
    ScopedEnv conf("XDG_CONFIG_HOME", dir.Path() + "/conf");
    struct Case {
        uint32_t product;
        std::string expected;
    } const cases[] = {
        {QEL_PRODUCT_SERVER, dir.Path() + "/root/reports"},
        {QEL_PRODUCT_SERVER_ENTERPRISE, dir.Path() + "/root/reports"},
        {QEL_PRODUCT_DESKTOP, dir.Path() + "/data/trovix/Trovix/reports"},
        {QEL_PRODUCT_TOOL, dir.Path() + "/data/trovix/Trovix Command Line/reports"},
    };
    for (const Case& c : cases) {
        QEL_Config config(c.product);
        // The root folder is set for all four products, but just the two servers are expected to
        // put their reports below it. The desktop and the command line tool go below
        // XDG_DATA_HOME, each in a folder of its own.
        config.SetRootDir((dir.Path() + "/root").c_str());
        ZOT_SearchConfigUser user(&config, nullptr);
        ASSERT_TRUE(user.Init(&config, nullptr));
        ASSERT_TRUE(user.InitDefConfig(&config)) << c.product;
        EXPECT_EQ(user.GetReportsDirectory(), c.expected) << c.product;
        uint32_t error = 0;
        ASSERT_TRUE(user.SaveConfig(&error));
        // The second object shows that the folder is the same after a reload, when it comes from
        // LoadConfig and not from InitDefConfig.
        ZOT_SearchConfigUser loaded(&config, nullptr);
        ASSERT_TRUE(loaded.Init(&config, nullptr));
        ASSERT_TRUE(loaded.LoadConfig(&config, &error)) << error;
        EXPECT_EQ(loaded.GetReportsDirectory(), c.expected) << c.product;
    }
}

TEST(ZOT_SearchConfigUser, FlagsSelectTheProductParts) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser source(&config, nullptr);
    Populate(source);
    ZOT_ConfigObj tree("SearchConf");
    ASSERT_TRUE(source.Serialize(&tree, QEL_SECRETS_PLAIN));

    struct Case {
        uint32_t flags;
        uint32_t commands, monitors, customValues;
    } const cases[] = {
        {0, 1, 0, 1}, // nothing selected: the target keeps its own command, monitor and custom value
        {QEL_CONFIG_PART_COMMANDS, 2, 0, 1},
        {QEL_CONFIG_PART_MONITORS, 1, 1, 1},
        {QEL_CONFIG_PART_CUSTOM, 1, 0, 1},
        {QEL_CONFIG_PART_ALL, 2, 1, 1},
    };
    for (const Case& c : cases) {
        // The target starts with one command and one custom value of its own, so the counts tell a
        // kept part from a replaced one. With the commands flag the count is 2, the source's two
        // commands: merging would give 3 and keeping would give 1.
        ZOT_SearchConfigUser target(&config, nullptr);
        ASSERT_TRUE(target.GetCommandList()->AddCommand("Mine", nullptr));
        target.GetCustomConfigs()->AddField("Mine", "1");
        ASSERT_TRUE(target.Deserialize(&config, &tree, c.flags)) << c.flags;
        EXPECT_EQ(target.GetCommandCount(), c.commands) << c.flags;
        EXPECT_EQ(target.IsCommandExists("Mine"), c.commands == 1) << c.flags;
        EXPECT_EQ(target.GetSpaceMonitors()->Count(), c.monitors) << c.flags;
        EXPECT_EQ(target.GetCustomConfigs()->GetFieldCount(), c.customValues) << c.flags;
        // The custom value count is 1 whether the part is kept or replaced, as each side holds
        // one. The two name checks below tell the cases apart: "Mine" stays without the flag and
        // "SideBar" takes its place with it.
        bool replaced = c.flags & QEL_CONFIG_PART_CUSTOM;
        EXPECT_EQ(target.GetCustomConfigs()->IsFieldExists("Mine"), !replaced) << c.flags;
        EXPECT_EQ(target.GetCustomConfigs()->IsFieldExists("SideBar"), replaced) << c.flags;
        // Jobs, shares, custom rules and sounds come whenever present.
        EXPECT_EQ(target.GetPeriodicJobs()->Count(), 1u) << c.flags;
        EXPECT_EQ(target.GetNetShares()->Count(), 1u) << c.flags;
        EXPECT_EQ(target.GetCustomRules()->Count(), 1u) << c.flags;
        EXPECT_EQ(target.GetSoundList()->Count(), 1u) << c.flags;
    }
}

TEST(ZOT_SearchConfigUser, ADamagedPartIsEmptiedAndTheRestIsRead) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser source(&config, nullptr);
    Populate(source);
    struct Case {
        const char* child;
        const char* log;
        // Counts the entries of the damaged part in the target, so that one loop body can check
        // parts of different types.
        std::function<uint32_t(ZOT_SearchConfigUser&)> count;
    } const cases[] = {
        {"CommandList", "Cannot deserialize command list", [](auto& u) { return u.GetCommandCount(); }},
        {"SoundList", "Cannot deserialize sound list", [](auto& u) { return u.GetSoundList()->Count(); }},
        {"PeriodicJobs", "Cannot deserialize periodic jobs",
         [](auto& u) { return u.GetPeriodicJobs()->Count(); }},
        {"NetShares", "Cannot deserialize network shares", [](auto& u) { return u.GetNetShares()->Count(); }},
        {"CustomRules", "Cannot deserialize custom rules",
         [](auto& u) { return u.GetCustomRules()->Count(); }},
        {"SpaceMonitors", "Cannot deserialize space monitors",
         [](auto& u) { return u.GetSpaceMonitors()->Count(); }},
    };
    for (const Case& c : cases) {
        ZOT_ConfigObj tree("SearchConf");
        // The tree is written anew for each case because the damage below changes it; otherwise a
        // later case would also carry the broken parts of the earlier ones.
        ASSERT_TRUE(source.Serialize(&tree, QEL_SECRETS_PLAIN));
        ZOT_ConfigObj* part = nullptr;
        ASSERT_TRUE(tree.GetField(c.child, &part)) << c.child;
        ZOT_ConfigObj* first = static_cast<ZOT_ConfigObj*>(part->GetHead());
        ASSERT_NE(first, nullptr) << c.child;
        // A number field that no longer reads breaks the part's first record.
        for (const char* field : {"Id", "Type", "JobId", "ShareId", "MonitorId", "NextRuleId"}) {
            // One list of names serves all six parts, since each kind of record reads a number
            // field of its own. Names that a record does not use are merely added as extra fields.
            // "x" is not a number, so reading the record fails.
            first->DeleteField(field);
            first->AddField(field, "x");
        }

        ZOT_CaptureLogSink log;
        ZOT_SearchConfigUser target(&config, nullptr);
        // Deserialize still reports success: one unreadable part is logged and emptied, and does
        // not cost the user the rest. The task limit of 7 and the single user below show that the
        // data outside the part was read.
        EXPECT_TRUE(target.Deserialize(&config, &tree, QEL_CONFIG_PART_ALL)) << c.child;
        EXPECT_TRUE(log.Contains(std::string("ZOT_SearchConfigUser::Deserialize: ") + c.log, 5)) << c.child;
        EXPECT_EQ(c.count(target), 0u) << c.child;
        EXPECT_EQ(target.GetMaxActiveTasks(), 7u) << c.child;
        EXPECT_EQ(target.GetUserList()->Count(), 1u) << c.child;
    }
}

TEST(ZOT_SearchConfigUser, AnotherStoredVersionIsSavedAtOnce) {
    ServerSetup setup;
    ZOT_SearchConfigUser source(&setup.config, nullptr);
    // 5 differs from the default of 2, so finding "5" in the file written below proves that the
    // values read from the tree were saved and not those of a new object.
    source.SetMaxActiveTasks(5);
    for (const char* version : {"17.0.1", ""}) {
        ZOT_ConfigObj tree("SearchConf");
        ASSERT_TRUE(source.Serialize(&tree, QEL_SECRETS_PLAIN));
        ZOT_Field* field = nullptr;
        ASSERT_TRUE(tree.GetFieldByName("SavedProductVersion", &field));
        // The stored version is the only thing changed in the tree, so the save seen below is
        // caused by it alone. An empty version counts as different too.
        field->SetValue(version);

        // Without a file name the save writes nothing and succeeds.
        ZOT_SearchConfigUser unnamed(&setup.config, nullptr);
        EXPECT_TRUE(unnamed.Deserialize(&setup.config, &tree, QEL_CONFIG_PART_ALL)) << version;
        EXPECT_FALSE(fs::exists(setup.File())) << version;

        ZOT_SearchConfigUser named(&setup.config, nullptr);
        ASSERT_TRUE(named.Init(&setup.config, nullptr));
        EXPECT_TRUE(named.Deserialize(&setup.config, &tree, QEL_CONFIG_PART_ALL)) << version;
        ZOT_ConfigObj written("SearchConf");
        uint32_t error = 0;
        ASSERT_TRUE(written.Load(setup.File().c_str(), &error)) << version;
        EXPECT_EQ(ValueAt(&written, "MaxActiveTasks"), "5");
        EXPECT_EQ(ValueAt(&written, "SavedProductVersion"), QEL_PRODUCT_VERSION);
        // Removed so that the next version starts without a file, and so that the last check,
        // where nothing may be written, is not misled by a file left from this loop.
        fs::remove(setup.File());
    }
    // The same version does not write.
    ZOT_ConfigObj current("SearchConf");
    ASSERT_TRUE(source.Serialize(&current, QEL_SECRETS_PLAIN));
    ZOT_SearchConfigUser named(&setup.config, nullptr);
    // Init gives this object a file name, so the missing file at the end means that no save was
    // made and not that there was nowhere to write.
    ASSERT_TRUE(named.Init(&setup.config, nullptr));
    EXPECT_TRUE(named.Deserialize(&setup.config, &current, QEL_CONFIG_PART_ALL));
    EXPECT_FALSE(fs::exists(setup.File()));
}

// A file whose secrets were sealed without the endpoint they were typed for (as earlier versions wrote
// it) loads with them once and is written again at once with each bound to its endpoint: the file edited
// afterwards to name another mail port or share opens neither password.
TEST(ZOT_SearchConfigUser, AFileSealedWithoutEndpointsLoadsOnceAndIsWrittenAgainBound) {
    ServerSetup setup;
    ZOT_SearchConfigUser writer(&setup.config, nullptr);
    ASSERT_TRUE(writer.Init(&setup.config, nullptr));
    writer.SetEmailServer("mail.example");
    writer.SetEmailServerPort(2525);
    writer.SetEmailPassword("smtp-secret");
    writer.SetOdbcPassword("odbc-secret");
    auto* share = new ZOT_NetShareInfo();
    share->SetShareName("//files/archive");
    share->SetUseCustomLogin(1);
    share->SetUserName("svc");
    share->SetPassword("share-secret");
    ASSERT_TRUE(writer.GetNetShares()->AddShare(share));
    ZOT_ConfigObj tree("SearchConf");
    // The order matters: the secrets are written ready for sealing, then their endpoints are
    // dropped, and only then are they sealed. Sealing first would already have bound each password
    // to its server or share. SaveConfig cannot be used here because it writes them bound.
    ASSERT_TRUE(writer.Serialize(&tree, QEL_SECRETS_TO_SEAL));
    test_files::DropSealedEndpoints(&tree);
    ASSERT_TRUE(QEL_SealSecrets(&tree, writer.GetSecretKey()));
    uint32_t error = 0;
    ASSERT_TRUE(tree.Save(setup.File().c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error)) << error;

    // Joins the mail, database and share passwords with bars, so that one comparison covers all
    // three. "(none)" stands for a missing share and keeps it apart from a share whose password is
    // empty.
    const auto secrets = [](ZOT_SearchConfigUser& u) {
        const auto* entry = u.GetNetShares()->GetHead();
        return std::string(u.GetEmailPassword()) + "|" + u.GetOdbcPassword() + "|" +
               (entry ? entry->GetData()->GetPassword() : "(none)");
    };
    ZOT_SearchConfigUser loaded(&setup.config, nullptr);
    ASSERT_TRUE(loaded.Init(&setup.config, nullptr));
    ASSERT_TRUE(loaded.LoadConfig(&setup.config, &error)) << error;
    EXPECT_EQ(secrets(loaded), "smtp-secret|odbc-secret|share-secret");

    ZOT_ConfigObj written("SearchConf");
    // This is the file as the load above wrote it again. If that load had left the unbound file in
    // place, the edits below would not stop the passwords from opening, and the last comparison
    // would fail.
    ASSERT_TRUE(written.Load(setup.File().c_str(), &error)) << error;
    ZOT_Field* field = nullptr;
    ASSERT_TRUE(written.GetFieldByName("EmailServerPort", &field));
    field->SetValue("2526");
    ZOT_ConfigObj* shares = nullptr;
    ASSERT_TRUE(written.GetField("NetShares", &shares));
    ASSERT_NE(shares->GetHead(), nullptr);
    ASSERT_TRUE(static_cast<ZOT_ConfigObj*>(shares->GetHead())->GetFieldByName("ShareName", &field));
    field->SetValue("//files:1445/archive");
    ASSERT_TRUE(written.Save(setup.File().c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error)) << error;
    ZOT_SearchConfigUser edited(&setup.config, nullptr);
    ASSERT_TRUE(edited.Init(&setup.config, nullptr));
    ASSERT_TRUE(edited.LoadConfig(&setup.config, &error)) << error;
    // The port went from 2525 to 2526 and the share name gained ":1445", so both passwords come
    // back empty. The database password stays because nothing it belongs to was edited. The load
    // itself still succeeds: a secret that no longer opens does not make the file unreadable.
    EXPECT_EQ(secrets(edited), "|odbc-secret|");
}

TEST(ZOT_SearchConfigUser, SaveWithoutAFileNameWritesNothing) {
    TempDir dir;
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&config, nullptr);
    uint32_t error = 77;
    EXPECT_EQ(user.SaveConfig(&error), 1);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// A save that fails (killed before the rename, or its folder not synced after it) is said with the
// reason, and what a restart reads is the previous file, loadable; when the disk keeps failing as that file
// goes back, the outcome is not known.
TEST(ZOT_SearchConfigUser, AFailedSaveLeavesThePreviousFileLoadable) {
    enum Fault { BEFORE_RENAME, ONE_SYNC, EVERY_SYNC };
    const struct {
        const char* what;
        Fault fault;
        uint32_t error;
    } cases[] = {{"killed before the rename", BEFORE_RENAME, EIO},
                 {"one folder sync fails", ONE_SYNC, EIO},
                 {"every folder sync fails", EVERY_SYNC, ZOT_ERROR_OUTCOME_UNKNOWN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerSetup setup;
        ZOT_SearchConfigUser user(&setup.config, nullptr);
        ASSERT_TRUE(user.Init(&setup.config, nullptr));
        Populate(user);
        uint32_t error = 0;
        ASSERT_TRUE(user.SaveConfig(&error));

        // Memory now differs from the file in two ways: "Documents" is gone and the task limit is
        // 1. After the failed save a reload must show "Documents" and 7 again, which is only
        // possible from the earlier file.
        ASSERT_TRUE(user.GetCommandList()->DeleteCommand("Documents"));
        user.SetMaxActiveTasks(1);
        // With one failing sync the earlier file can be put back and the caller gets EIO. With
        // every sync failing, putting it back cannot be confirmed either, so the code becomes
        // ZOT_ERROR_OUTCOME_UNKNOWN.
        if (c.fault == BEFORE_RENAME)
            ZOT_ReplaceFile::SetFailBeforeRename(EIO);
        else
            ZOT_SetSyncFolderFault(EIO, 0, c.fault == ONE_SYNC ? 1 : UINT32_MAX);
        ZOT_CaptureLogSink log;
        EXPECT_FALSE(user.SaveConfig(&error));
        // Both faults apply to the whole process and not to one object. They are cleared right
        // after the save, whichever was set, or the load below and the next case would run into
        // them.
        ZOT_ReplaceFile::SetFailBeforeRename(0);
        ZOT_SetSyncFolderFault(0);
        EXPECT_EQ(error, c.error);

        ZOT_SearchConfigUser loaded(&setup.config, nullptr);
        ASSERT_TRUE(loaded.Init(&setup.config, nullptr));
        ASSERT_TRUE(loaded.LoadConfig(&setup.config, &error)) << error;
        EXPECT_TRUE(loaded.IsCommandExists("Documents"));
        EXPECT_EQ(loaded.GetMaxActiveTasks(), 7u);
        EXPECT_TRUE(setup.KeptAside().empty());
    }
}

// A reports folder set by the user is stored and is the folder after a restart; the default is not
// stored, so it follows the state folder.
TEST(ZOT_SearchConfigUser, AChosenReportsFolderOutlivesARestart) {
    ServerSetup setup;
    // The path is the file's own with "-reports" added. It does not begin with "trovsrs.cfg.bad-",
    // so such a folder could not be counted by KeptAside.
    const std::string chosen = setup.File() + "-reports";
    const struct {
        const char* what;
        std::string set;      // empty: the default
        std::string expected; // after the reload
    } cases[] = {{"chosen", chosen, chosen}, {"default", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share one folder, but this object is only initialised and does not load the
        // file. The "default" case thus starts without the folder chosen in the case before, and
        // its save replaces the file that names it.
        ZOT_SearchConfigUser user(&setup.config, nullptr);
        ASSERT_TRUE(user.Init(&setup.config, nullptr));
        const std::string byDefault = user.DefaultReportsDirectory(&setup.config);
        ASSERT_FALSE(byDefault.empty());
        if (!c.set.empty()) ASSERT_TRUE(user.SetReportsDirectory(c.set.c_str()));
        uint32_t error = 0;
        ASSERT_TRUE(user.SaveConfig(&error)) << error;
        ZOT_SearchConfigUser loaded(&setup.config, nullptr);
        ASSERT_TRUE(loaded.Init(&setup.config, nullptr));
        ASSERT_TRUE(loaded.LoadConfig(&setup.config, &error)) << error;
        const std::string expected = c.expected.empty() ? byDefault : c.expected;
        EXPECT_EQ(loaded.GetReportsDirectory(), expected) << byDefault;
        EXPECT_TRUE(setup.KeptAside().empty());
    }
}

TEST(ZOT_SearchConfigUser, SerializationFailureReportsItsCode) {
    TempDir dir;
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&config, nullptr);
    // Setting the name by hand takes the save past the point where it would succeed without
    // writing. It then fails when the secrets are to be sealed, because Init was not called and
    // there is no key. The code must name the serialization step, and no file may appear.
    user.SetConfigFileName((dir.Path() + "/x.cfg").c_str()); // no key: secrets cannot be sealed
    uint32_t error = 0;
    ZOT_CaptureLogSink log;
    EXPECT_FALSE(user.SaveConfig(&error));
    EXPECT_EQ(error, ZOT_SEARCHCONF_ERR_SERIALIZE);
    EXPECT_FALSE(fs::exists(dir.Path() + "/x.cfg"));
}

TEST(ZOT_SearchConfigUser, ACorruptedFileIsKeptAsideAndDefaultsAreWritten) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
    } const cases[] = {
        {"flipped byte",
         [](const std::string& path) {
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             // A file stream has one position for reading and writing, so seekp also places the
             // read. After reading one byte the position is 31, hence the second seek; a seek is
             // also required when going from reading to writing. The XOR with a nonzero value
             // makes sure that the byte changes.
             f.seekp(30);
             char c = 0;
             f.read(&c, 1);
             f.seekp(30);
             c = static_cast<char>(c ^ 0x5A);
             f.write(&c, 1);
         }},
        {"truncated", [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }},
        {"not a configuration file", [](const std::string& path) { std::ofstream(path) << "hello"; }},
        {"options that do not read",
         [](const std::string& path) {
             // This file is well formed and loads as a tree, but "many" is not a number, so it
             // fails one step later, when the options are read. It must be treated like a file
             // with broken bytes.
             ZOT_ConfigObj tree("SearchConf");
             tree.AddField("MaxActiveTasks", "many");
             ASSERT_TRUE(tree.Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, nullptr));
         }},
        {"report index type",
         [](const std::string& path) {
             // The content is an intact tree saved under another file type, which shows that the
             // type is checked and not just the format.
             ZOT_ConfigObj tree("SearchConf");
             ASSERT_TRUE(tree.Save(path.c_str(), ZOT_CONFIG_FILE_REPORT_INDEX, 9, nullptr));
         }},
    };
    for (const Case& c : cases) {
        ServerSetup setup;
        {
            ZOT_SearchConfigUser first(&setup.config, nullptr);
            ASSERT_TRUE(first.Init(&setup.config, nullptr));
            Populate(first);
            uint32_t error = 0;
            // The file is saved once only, so there is no earlier version to fall back on. That is
            // why each kind of damage below ends with the defaults and not with a backup.
            ASSERT_TRUE(first.SaveConfig(&error));
        }
        c.damage(setup.File());
        // The damaged bytes are remembered here because the path holds a new file after the start.
        // The copy set aside must match them exactly, so that the user can still try to recover
        // something from it.
        std::string damaged = test_files::ReadAll(setup.File());

        ZOT_CaptureLogSink log;
        ZOT_SearchConfigUser user(&setup.config, nullptr);
        uint32_t error = 0;
        ASSERT_TRUE(user.LoadOrInitConfig(&setup.config, nullptr, &error)) << c.what << " " << error;
        EXPECT_TRUE(log.Contains("User configuration file is corrupted.", 4)) << c.what;
        std::vector<std::string> kept = setup.KeptAside();
        ASSERT_EQ(kept.size(), 1u) << c.what;
        EXPECT_EQ(test_files::ReadAll(kept[0]), damaged) << c.what;
        EXPECT_TRUE(log.Contains(kept[0], 4)) << c.what;

        // Defaults in memory and on disk.
        EXPECT_EQ(user.GetCommandCount(), 0u) << c.what;
        // Populate had stored 7, so 2 shows that nothing of the damaged file was taken over, not
        // even the parts that might still have been readable.
        EXPECT_EQ(user.GetMaxActiveTasks(), 2u) << c.what;
        EXPECT_EQ(user.GetUserList()->Count(), 0u) << c.what;
        EXPECT_EQ(user.GetPeriodicJobs()->Count(), 0u) << c.what;
        EXPECT_STREQ(user.GetServerPassword(), QEL_DEFAULT_LOGIN_PASSWORD) << c.what;
        EXPECT_TRUE(user.IsKeyboardShortcutExists(23)) << c.what;
        EXPECT_EQ(std::string(user.GetReportsDirectory()), setup.dir.Path() + "/reports") << c.what;
        // A second object loads the defaults just written. LoadConfig would fail if the start had
        // only filled the memory and left the disk without a usable file.
        ZOT_SearchConfigUser again(&setup.config, nullptr);
        ASSERT_TRUE(again.Init(&setup.config, nullptr));
        EXPECT_TRUE(again.LoadConfig(&setup.config, &error)) << c.what;
        EXPECT_TRUE(PlainTree(again)->IsEqual(PlainTree(user).get())) << c.what;
    }
}

TEST(ZOT_SearchConfigUser, AFirstStartWritesDefaultsWithoutKeepingAnything) {
    ServerSetup setup;
    ZOT_CaptureLogSink log;
    ZOT_SearchConfigUser user(&setup.config, nullptr);
    uint32_t error = 0;
    ASSERT_TRUE(user.LoadOrInitConfig(&setup.config, nullptr, &error)) << error;
    EXPECT_TRUE(fs::exists(setup.File()));
    EXPECT_TRUE(setup.KeptAside().empty());
    // A missing file is a normal first start and not damage, so the user must not be warned about
    // corruption.
    EXPECT_FALSE(log.Contains("corrupted"));
    EXPECT_EQ(user.GetAdvancedOption("Show Main Toolbar"), 1);
}

TEST(ZOT_SearchConfigUser, WhateverStandsInTheFilesPlaceIsKeptAside) {
    ServerSetup setup;
    // A folder where the file should be does not load; it is moved aside whole, never written over.
    fs::create_directory(setup.File());
    std::ofstream(setup.File() + "/inside") << "keep me";
    ZOT_SearchConfigUser user(&setup.config, nullptr);
    uint32_t error = 0;
    ZOT_CaptureLogSink log;
    ASSERT_TRUE(user.LoadOrInitConfig(&setup.config, nullptr, &error)) << error;
    ASSERT_EQ(setup.KeptAside().size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(setup.KeptAside()[0] + "/inside"));
    EXPECT_TRUE(fs::is_regular_file(setup.File()));
}

TEST(ZOT_SearchConfigUser, ALoadedFileWithADamagedPartIsKeptAndWrittenAgain) {
    ServerSetup setup;
    ZOT_SearchConfigUser first(&setup.config, nullptr);
    ASSERT_TRUE(first.Init(&setup.config, nullptr));
    Populate(first);
    ZOT_ConfigObj tree("SearchConf");
    // The secrets are sealed with the key in the folder, so the tree can be saved directly and
    // still opens on load. The broken job id is then the only thing wrong with the file.
    ASSERT_TRUE(first.Serialize(&tree, QEL_SECRETS_SEALED));
    ZOT_ConfigObj* jobs = nullptr;
    ASSERT_TRUE(tree.GetField("PeriodicJobs", &jobs));
    auto* job = static_cast<ZOT_ConfigObj*>(jobs->GetHead());
    job->DeleteField("JobId");
    job->AddField("JobId", "x");
    ASSERT_TRUE(tree.Save(setup.File().c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, nullptr));

    ZOT_CaptureLogSink log;
    ZOT_SearchConfigUser loaded(&setup.config, nullptr);
    ASSERT_TRUE(loaded.Init(&setup.config, nullptr));
    uint32_t error = 0;
    ASSERT_TRUE(loaded.LoadConfig(&setup.config, &error)) << error;
    EXPECT_EQ(loaded.GetPeriodicJobs()->Count(), 0u);
    EXPECT_EQ(loaded.GetCommandCount(), 2u);
    // LoadConfig succeeded, yet the original is kept, because the file written again no longer
    // holds the jobs that could not be read. The copy equals the tree saved above, broken id
    // included.
    ASSERT_EQ(setup.KeptAside().size(), 1u);
    ZOT_ConfigObj kept("SearchConf");
    ASSERT_TRUE(kept.Load(setup.KeptAside()[0].c_str(), &error));
    EXPECT_TRUE(kept.IsEqual(&tree));
    ZOT_ConfigObj rewritten("SearchConf");
    ASSERT_TRUE(rewritten.Load(setup.File().c_str(), &error));
    // The part is missing and not merely empty, since a list without jobs is not written at all.
    EXPECT_FALSE(rewritten.IsFieldExists("PeriodicJobs"));
    EXPECT_EQ(ValueAt(&rewritten, "MaxActiveTasks"), "7");
}

TEST(ZOT_SearchConfigUser, CloneAndSetConfigMakeIndependentCopies) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser source(&config, nullptr);
    Populate(source);
    source.SetReportsDirectory("/var/lib/trovix/reports");
    std::unique_ptr<ZOT_SearchConfigUser> copy(source.Clone(&config));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(PlainTree(*copy)->IsEqual(PlainTree(source).get()));
    EXPECT_STREQ(copy->GetServerPassword(), "srv-secret");
    EXPECT_EQ(copy->GetReportsDirectory(), "/var/lib/trovix/reports");

    ZOT_SearchCommand* original = nullptr;
    ZOT_SearchCommand* copied = nullptr;
    ASSERT_TRUE(source.GetCommand("Documents", &original));
    ASSERT_TRUE(copy->GetCommand("Documents", &copied));
    EXPECT_NE(original, copied);
    // Changing the copy and then counting in the source shows that the two share no command
    // object. The job deleted from the copy below checks the same for another part.
    copied->AddInputDir("/elsewhere");
    EXPECT_EQ(original->GetInputs()->Count(), 1u);
    ASSERT_TRUE(copy->GetPeriodicJobs()->DeleteJob(0));
    EXPECT_EQ(source.GetPeriodicJobs()->Count(), 1u);

    ZOT_SearchConfigUser target(&config, nullptr);
    ASSERT_TRUE(target.SetConfig(&config, &source, QEL_CONFIG_PART_ALL));
    EXPECT_TRUE(PlainTree(target)->IsEqual(PlainTree(source).get()));
    // A null source is refused with a false result instead of being read as an empty
    // configuration.
    EXPECT_FALSE(target.SetConfig(&config, nullptr, QEL_CONFIG_PART_ALL));
}

TEST(ZOT_SearchConfigUser, CloneReturnsNullWhenTheCopyDoesNotRead) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser source(&config, nullptr);
    Populate(source);
    // Two shortcuts with one id: written out, but refused when read back.
    ASSERT_TRUE(source.GetKeyboardShortcuts()->AddItemToTail(new ZOT_KeyCommand(1, "F1"), 1u));
    ZOT_CaptureLogSink log;
    std::unique_ptr<ZOT_SearchConfigUser> copy(source.Clone(&config));
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(log.Contains("ZOT_SearchConfigUser::Clone", 5));
}

TEST(ZOT_SearchConfigUser, SecretsNeverGoToAClientAndEmptyOnesKeepTheServers) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser server(&config, nullptr);
    Populate(server);
    ZOT_ConfigObj toClient("UserConfig");
    // With no second argument Serialize leaves the secrets out, which is the form sent to a
    // client. The server then has to read an absent password in the returned tree as "unchanged"
    // and not as "cleared".
    ASSERT_TRUE(server.Serialize(&toClient));
    for (const char* secret : kSecrets)
        EXPECT_FALSE(TreeContains(&toClient, secret)) << secret;

    // The client changes one option and sends the tree back with its parts (options dialog flags).
    ZOT_Field* option = nullptr;
    ASSERT_TRUE(toClient.GetFieldByName("MaxActiveTasks", &option));
    option->SetValue("3");
    ASSERT_TRUE(server.Deserialize(&config, &toClient, 0x8403));
    EXPECT_EQ(server.GetMaxActiveTasks(), 3u);
    EXPECT_STREQ(server.GetServerPassword(), "srv-secret");
    EXPECT_STREQ(server.GetOdbcPassword(), "odbc-secret");
    ZOT_NetShareInfo* share = nullptr;
    ASSERT_TRUE(server.GetNetShares()->GetShare("//files/archive", &share));
    EXPECT_STREQ(share->GetPassword(), "share-secret");
    ASSERT_TRUE(server.Deserialize(&config, &toClient, QEL_CONFIG_PART_ALL));
    ZOT_QelUser* user = nullptr;
    ASSERT_TRUE(server.GetUserList()->GetUser("alice", &user));
    EXPECT_STREQ(user->GetPassword(), "user-secret");
    // The share is looked up again because the second Deserialize read the shares anew, and the
    // pointer from the first lookup may no longer belong to the list. The password must survive
    // this second pass as well.
    ASSERT_TRUE(server.GetNetShares()->GetShare("//files/archive", &share));
    EXPECT_STREQ(share->GetPassword(), "share-secret");
}

TEST(ZOT_SearchConfigUser, DefaultAdvancedOptionsByProductAndCapacity) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&config, nullptr);
    struct Case {
        uint32_t product;
        uint32_t capacity;
        uint32_t count;
        const char* last;
    } const cases[] = {
        {QEL_PRODUCT_DESKTOP, 5, 5, "Show Error Messages in System Tray"},
        {QEL_PRODUCT_SERVER, 5, 5, "Auto-Close Successfully Completed Tasks"},
        {QEL_PRODUCT_DESKTOP, 40, 19, "Enable Crash Log File"},
        {QEL_PRODUCT_SERVER, 40, 14, "Enable Crash Log File"},
        {QEL_PRODUCT_TOOL, 40, 19, "Enable Crash Log File"},
        {QEL_PRODUCT_SERVER, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        tagQEL_ADVANCED_OPTION options[40] = {};
        // Preset to 99 so that the row with capacity 0 proves that the count is written as 0 and
        // not left alone. A short buffer is no error: with capacity 5 the call succeeds and
        // returns the first 5 of the desktop's 19 options, and with 40 it returns all 19.
        uint32_t count = 99;
        ASSERT_TRUE(user.GetDefaultAdvancedOptions(c.product, options, c.capacity, &count));
        EXPECT_EQ(count, c.count) << c.product << "/" << c.capacity;
        if (c.last) {
            EXPECT_STREQ(options[count - 1].name, c.last) << c.product << "/" << c.capacity;
        }
        // Where options were returned, the first must be "Show Main Toolbar" for each product.
        // With a count of 0 both sides are empty texts, so the line checks nothing for that row.
        EXPECT_STREQ(c.count ? options[0].name : "", c.count ? "Show Main Toolbar" : "");
    }
    tagQEL_ADVANCED_OPTION desktop[40] = {};
    uint32_t count = 0;
    ASSERT_TRUE(user.GetDefaultAdvancedOptions(QEL_PRODUCT_DESKTOP, desktop, 40, &count));
    EXPECT_STREQ(desktop[2].name, "Enable Windows Shell Extension");
    EXPECT_EQ(desktop[2].value, 1);
    EXPECT_STREQ(desktop[1].name, "Save Last GUI Layout");
    EXPECT_EQ(desktop[1].value, 0);
}

TEST(ZOT_SearchConfigUser, KeyDescriptions) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&config, nullptr);
    struct Case {
        uint32_t id;
        const char* text;
    } const cases[] = {{0, ""},
                       {9, ""},
                       {14, ""},
                       {24, ""},
                       {0xFFFFFFFF, ""},
                       {1, "Start Search Operation"},
                       {16, "Delete Search Command"},
                       {22, "Exit Trovix"},
                       {23, "Schedule Periodic Search Jobs"}};
    // An id without a description must give an empty text and not null, as EXPECT_STREQ treats the
    // two as different. This holds for gaps inside the range such as 9 and 14, and for values
    // outside it such as 0, 24 and the largest number.
    for (const Case& c : cases)
        EXPECT_STREQ(user.GetKeyDescription(c.id), c.text) << c.id;
}

TEST(ZOT_SearchConfigUser, ShortcutsFollowTheProductTable) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&config, nullptr);
    struct Case {
        uint32_t product;
        std::vector<uint32_t> order;
    } const cases[] = {
        {QEL_PRODUCT_DESKTOP, {1, 2, 3, 4, 5, 6, 8, 10, 11, 7, 17, 21, 19, 18, 20, 22}},
        {QEL_PRODUCT_SERVER, {1, 2, 3, 4, 5, 6, 8, 10, 11, 7, 17, 21, 12, 15, 13, 16, 23, 18, 20, 22}},
    };
    // Both tables share the first twelve ids and end with 18, 20 and 22. Between them the desktop
    // has 19, which makes 16 shortcuts, and the server has 12, 15, 13, 16 and 23, which makes 20.
    // The server must stay the last case, because the checks after the loop use the list it
    // leaves.
    for (const Case& c : cases) {
        ASSERT_TRUE(user.ValidateShortcuts(c.product, 1));
        std::vector<uint32_t> ids;
        for (auto* item = user.GetKeyboardShortcuts()->GetHead(); item; item = item->GetNext())
            ids.push_back(item->GetId());
        EXPECT_EQ(ids, c.order) << c.product;
    }
    ZOT_KeyCommand* shortcut = nullptr;
    ASSERT_TRUE(user.GetKeyboardShortcuts()->GetItem(16u, &shortcut));
    EXPECT_STREQ(shortcut->GetKey(), "Del");
    EXPECT_FALSE(user.IsKeyboardShortcutExists(19)); // desktop only

    // Without reset a user's key stays and a missing shortcut comes back with its default.
    shortcut->SetKey("Shift+Del");
    ASSERT_TRUE(user.GetKeyboardShortcuts()->GetItem(23u, &shortcut));
    // The test frees the shortcut itself and then removes its entry by id. Until DeleteItem has
    // run the list still holds the freed pointer, so nothing may walk the list between these two
    // lines.
    delete shortcut;
    user.GetKeyboardShortcuts()->DeleteItem(23u);
    // Reset is off, so the table only fills gaps: 23 returns with its default "Ctrl+J" and the
    // changed key of 16 stays. The call with reset further down puts 16 back to "Del".
    ASSERT_TRUE(user.ValidateShortcuts(QEL_PRODUCT_SERVER, 0));
    ASSERT_TRUE(user.GetKeyboardShortcuts()->GetItem(16u, &shortcut));
    EXPECT_STREQ(shortcut->GetKey(), "Shift+Del");
    ASSERT_TRUE(user.GetKeyboardShortcuts()->GetItem(23u, &shortcut));
    EXPECT_STREQ(shortcut->GetKey(), "Ctrl+J");
    ASSERT_TRUE(user.ValidateShortcuts(QEL_PRODUCT_SERVER, 1));
    ASSERT_TRUE(user.GetKeyboardShortcuts()->GetItem(16u, &shortcut));
    EXPECT_STREQ(shortcut->GetKey(), "Del");
}

TEST(ZOT_SearchConfigUser, DefaultsOfANewInstallation) {
    TempDir dir;
    // The default profile searches the home folder, so HOME is redirected to give a known path to
    // compare with.
    ScopedEnv home("HOME", dir.Path() + "/home");
    ScopedEnv data("XDG_DATA_HOME", dir.Path() + "/data");
    QEL_Config desktop(QEL_PRODUCT_DESKTOP);
    // These ports are set on the QEL_Config and not on the user configuration, which shows below
    // that InitDefConfig takes its port numbers from there.
    desktop.SetControlPort(9999);
    desktop.SetWebAccessPort(9998);
    ZOT_SearchConfigUser user(&desktop, nullptr);
    user.SetLayoutId(3);
    user.SetGuiGeometry("800x600");
    user.SetMaxReportFiles(1);
    user.SetConnectHostName("far.example.org");
    user.SetServerPassword("changed");
    // The values set before InitDefConfig are of two kinds. Plain settings and network shares go
    // back to their defaults, while this job and the command below are still there afterwards.
    ASSERT_TRUE(user.GetPeriodicJobs()->AddJobA("Kept", nullptr));
    auto* share = new ZOT_NetShareInfo();
    share->SetShareName("//gone/share");
    ASSERT_TRUE(user.GetNetShares()->AddShare(share));
    ASSERT_TRUE(user.GetCommandList()->AddCommand("default profile", nullptr));

    ASSERT_TRUE(user.InitDefConfig(&desktop));
    EXPECT_EQ(user.GetLayoutId(), 0u);
    EXPECT_STREQ(user.GetGuiGeometry(), "");
    EXPECT_EQ(user.GetMaxReportFiles(), 100u);
    EXPECT_EQ(user.GetMaxReportsInDatabase(), 1000000u);
    EXPECT_EQ(user.GetServerControlPort(), 9999);
    EXPECT_EQ(user.GetConnectControlPort(), 9999);
    EXPECT_EQ(user.GetWebAccessPort(), 9998);
    EXPECT_STREQ(user.GetConnectHostName(), "localhost");
    EXPECT_STREQ(user.GetServerPassword(), QEL_DEFAULT_LOGIN_PASSWORD);
    EXPECT_EQ(user.GetNetShares()->Count(), 0u);
    EXPECT_EQ(user.GetPeriodicJobs()->Count(), 1u);
    EXPECT_EQ(user.GetAdvancedOptions()->GetFieldCount(), 19u);
    EXPECT_TRUE(user.IsKeyboardShortcutExists(19));
    // "default profile" differs by letter case: the default one is added beside it, on the home folder.
    ZOT_SearchCommand* profile = nullptr;
    ASSERT_TRUE(user.GetCommand("Default Profile", &profile));
    ASSERT_EQ(profile->GetInputs()->Count(), 1u);
    EXPECT_EQ(std::string(profile->GetInputs()->GetItemNameByPos(0)), dir.Path() + "/home");
    EXPECT_EQ(profile->GetInputs()->GetHead()->GetData(), uint32_t(QEL_INPUT_DIRECTORY));
    // The total is the test's own "default profile" plus the added "Default Profile". Names are
    // compared with letter case, so the first does not count as the second.
    EXPECT_EQ(user.GetCommandCount(), 2u);
    // Once there, it is not added again.
    ASSERT_TRUE(user.InitDefConfig(&desktop));
    EXPECT_EQ(user.GetCommandCount(), 2u);

    QEL_Config server(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser onServer(&server, nullptr);
    ASSERT_TRUE(onServer.InitDefConfig(&server));
    // A server gets no default profile: its command list stays empty after the same call.
    EXPECT_EQ(onServer.GetCommandCount(), 0u);
    EXPECT_EQ(onServer.GetAdvancedOptions()->GetFieldCount(), 14u);
}

TEST(ZOT_SearchConfigUser, DesktopProductsGetDefaultSoundsOnce) {
    QEL_Config desktop(QEL_PRODUCT_DESKTOP);
    ZOT_SearchConfigUser source(&desktop, nullptr);
    ZOT_ConfigObj tree("SearchConf");
    ASSERT_TRUE(source.Serialize(&tree, QEL_SECRETS_PLAIN));
    ZOT_SearchConfigUser target(&desktop, nullptr);
    ASSERT_TRUE(target.Deserialize(&desktop, &tree, QEL_CONFIG_PART_ALL));
    EXPECT_GT(target.GetSoundList()->Count(), 0u);

    QEL_Config server(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser onServer(&server, nullptr);
    // The server reads the very same tree and ends with no sounds, so the tree carries none. Those
    // found in the desktop target were therefore added while reading, because of the product it
    // runs as.
    ASSERT_TRUE(onServer.Deserialize(&server, &tree, QEL_CONFIG_PART_ALL));
    EXPECT_EQ(onServer.GetSoundList()->Count(), 0u);
}

// Saves that a crash cut short leave "<name>.tmp-XXXXXX" beside the configuration and its key; the next
// start removes them, and nothing else.
TEST(ZOT_SearchConfigUser, AStartRemovesWhatUnfinishedSavesLeft) {
    ServerSetup setup;
    uint32_t error = 0;
    {
        // The first start creates the configuration and the key, so the leftovers planted below
        // lie beside real files and the next start is an ordinary load.
        ZOT_SearchConfigUser user(&setup.config, nullptr);
        ASSERT_TRUE(user.LoadOrInitConfig(&setup.config, nullptr, &error)) << error;
    }
    const std::vector<std::string> leftovers = {setup.File() + ".tmp-Ab12Cd",
                                                setup.dir / "trovix.key.tmp-x1Y2z3"};
    // Each name misses the pattern in one way: the first has a six-character ending but belongs to
    // another file, and the second belongs to the configuration but has a one-character ending. A
    // looser match would delete files that are not the program's.
    const std::vector<std::string> others = {setup.dir / "other.cfg.tmp-Ab12Cd", setup.File() + ".tmp-1"};
    for (const auto& name : leftovers)
        ASSERT_TRUE(test_files::WriteAll(name, "partial"));
    for (const auto& name : others)
        ASSERT_TRUE(test_files::WriteAll(name, "not ours"));
    ZOT_SearchConfigUser user(&setup.config, nullptr);
    ZOT_CaptureLogSink log;
    ASSERT_TRUE(user.LoadOrInitConfig(&setup.config, nullptr, &error)) << error;
    for (const auto& name : leftovers)
        EXPECT_FALSE(fs::exists(name)) << name;
    for (const auto& name : others)
        EXPECT_TRUE(fs::exists(name)) << name;
}

// A save runs while another thread edits the commands under the list's lock: each save walks a whole
// list, never one being changed, and the last save holds the last list.
TEST(ZOT_SearchConfigUserThreads, SavesWhileCommandsAreEdited) {
    ServerSetup setup;
    ZOT_SearchConfigUser user(&setup.config, nullptr);
    ASSERT_TRUE(user.Init(&setup.config, nullptr));
    ZOT_SearchCommandList* commands = user.GetCommandList();
    constexpr int EDITS = 300;
    std::atomic<bool> editing{true};
    std::thread editor([&] {
        for (int i = 0; i < EDITS; ++i) {
            // The lock is held from the addition to the rename or deletion that follows, so a save
            // sees each round either not begun or complete. Locking the calls one by one would let
            // a save store names that are about to be changed.
            ZOT_MutexLock lock(*commands->GetMutex());
            uint32_t id = 0;
            // The failure is noted without leaving the thread function. Returning early would skip
            // the store to editing below, and the saving loop, which waits for that flag, would go
            // on without end.
            if (!commands->AddCommand(("c" + std::to_string(i)).c_str(), &id)) ADD_FAILURE() << i;
            if (i % 3 == 0)
                commands->DeleteCommand(id);
            else if (i % 3 == 1)
                commands->RenameCommand(id, ("renamed " + std::to_string(i)).c_str());
        }
        editing.store(false);
    });
    int saves = 0;
    bool saved = true;
    // The loop makes at least three saves even if the editor finishes at once, and stops at the
    // first failure. Checks inside it use EXPECT, because a return before join would destroy a
    // running std::thread and end the whole process.
    while (saved && (editing.load() || saves < 3)) {
        uint32_t error = 0;
        saved = user.SaveConfig(&error) != 0;
        EXPECT_TRUE(saved) << error;
        ++saves;
    }
    editor.join();
    // This save runs after join, when no more edits can come, so it must hold the final list. The
    // saves in the loop may each have stored any stage in between.
    uint32_t error = 0;
    ASSERT_TRUE(user.SaveConfig(&error)) << error;
    ZOT_SearchConfigUser loaded(&setup.config, nullptr);
    ASSERT_TRUE(loaded.Init(&setup.config, nullptr));
    ASSERT_TRUE(loaded.LoadConfig(&setup.config, &error)) << error;
    // Of the 300 rounds, those divisible by three delete their command again: 0, 3 and so on up to
    // 297, which is 100 of them. That leaves 200, half renamed and half as added.
    EXPECT_EQ(loaded.GetCommandCount(), static_cast<uint32_t>(EDITS - EDITS / 3));
    EXPECT_FALSE(loaded.IsCommandExists("c0"));
    EXPECT_TRUE(loaded.IsCommandExists("renamed 1"));
    EXPECT_TRUE(loaded.IsCommandExists("c2"));
}

namespace {

// Saves a configuration whose total task count marks the version.
void SaveVersion(ServerSetup& setup, uint32_t version) {
    // A fresh object is initialised but does not load the existing file, so each version holds
    // default values apart from its task count. The number alone then tells which save a file
    // comes from.
    ZOT_SearchConfigUser user(&setup.config, nullptr);
    ASSERT_TRUE(user.Init(&setup.config, nullptr));
    user.SetTotalTasks(version);
    uint32_t error = 0;
    ASSERT_TRUE(user.SaveConfig(&error)) << error;
}

void DamageFile(const std::string& path) {
    std::string bytes = test_files::ReadAll(path);
    // Makes sure that byte 30 exists and lies inside the content. The XOR with 0xFF turns every
    // bit of that byte over, so the file is certain to differ from what was saved.
    ASSERT_GT(bytes.size(), 40u);
    bytes[30] = static_cast<char>(bytes[30] ^ 0xFF);
    ASSERT_TRUE(test_files::WriteAll(path, bytes));
}

} // namespace

TEST(ZOT_SearchConfigUser, ASaveKeepsThePreviousFileAsBak) {
    ServerSetup setup;
    for (uint32_t version = 1; version <= 3; ++version)
        SaveVersion(setup, version);
    // After saves 1, 2 and 3 the file holds 3 and the backup 2. Only one earlier version is kept,
    // so version 1 is gone.
    for (const auto& [file, version] : {std::pair{setup.File(), 3u}, std::pair{setup.File() + ".bak", 2u}}) {
        ZOT_SearchConfigUser loaded(&setup.config, nullptr);
        ASSERT_TRUE(loaded.Init(&setup.config, nullptr));
        // The name is replaced after Init, because Init sets the normal one. The backup can then
        // be read through the same code as the main file.
        loaded.SetConfigFileName(file.c_str());
        uint32_t error = 0;
        ASSERT_TRUE(loaded.LoadConfig(&setup.config, &error)) << file << " " << error;
        EXPECT_EQ(loaded.GetTotalTasks(), version) << file;
    }
}

// Init reads the file to check its secrets and the load takes what it read, but only while the file is
// still the one read: a save in between (another program's, or a restore's) is what loads.
TEST(ZOT_SearchConfigUser, TheLoadAfterInitReadsTheFileAsItIsThen) {
    ServerSetup setup;
    SaveVersion(setup, 1);
    ZOT_SearchConfigUser user(&setup.config, nullptr);
    uint32_t error = 0;
    ASSERT_TRUE(user.Init(&setup.config, nullptr));
    // Another object replaces the file between Init and LoadConfig. If the load used what Init had
    // read without comparing it with the disk, the result would be 1 and not 2.
    SaveVersion(setup, 2);
    ASSERT_TRUE(user.LoadConfig(&setup.config, &error)) << error;
    EXPECT_EQ(user.GetTotalTasks(), 2u);
    // Init twice (as a server's start does), the file unchanged.
    ASSERT_TRUE(user.Init(&setup.config, nullptr));
    ASSERT_TRUE(user.Init(&setup.config, nullptr));
    ASSERT_TRUE(user.LoadConfig(&setup.config, &error)) << error;
    EXPECT_EQ(user.GetTotalTasks(), 2u);
    // The file unchanged but another key beside it: checked again, and refused.
    user.SetServerPassword("srv-secret");
    ASSERT_TRUE(user.SaveConfig(&error)) << error;
    ASSERT_TRUE(user.Init(&setup.config, nullptr));
    const std::string keyFile = setup.dir.Path() + "/" + QEL_SECRET_KEY_FILE;
    const std::string key = test_files::ReadAll(keyFile);
    ASSERT_TRUE(test_files::WriteAll(keyFile, std::string(64, '7') + "\n"));
    ASSERT_EQ(chmod(keyFile.c_str(), 0600), 0);
    // The configuration file has not changed since the last Init, so remembering only that file's
    // state would let this call pass. The key has to be part of what is compared.
    EXPECT_FALSE(user.Init(&setup.config, nullptr));
    ASSERT_TRUE(test_files::WriteAll(keyFile, key));
    // With the first key back, Init works again, which shows that the refusal changed neither the
    // file nor the key.
    EXPECT_TRUE(user.Init(&setup.config, nullptr));
}

// The file that does not load goes aside (named in a warning), then the previous version is tried, and
// only then the defaults. The notice for the user names the copies kept and what was loaded; defaults
// that stand in for a file that did not load never become the backup, not even at the next saves.
TEST(ZOT_SearchConfigUser, AFileThatDoesNotLoadGivesWayToTheBackupBeforeTheDefaults) {
    struct Case {
        const char* what;
        bool damageFile, removeFile, damageBackup, noBackup;
        uint32_t version; // the total tasks loaded; 0: the defaults
        size_t keptAside; // "trovsrs.cfg.bad-*" files afterwards
        bool backupKeptAside;
        const char* notice; // how the notice for the user begins; "" none
    };
    // Versions 1 and 2 are saved before the damage, so the file holds 2 and the backup 1. The
    // first two rows therefore load 1, and the other two have no usable backup and end with the
    // defaults, whose task total is 0.
    const Case cases[] = {
        {"damaged file", true, false, false, false, 1, 1, false, "User configuration file does not load."},
        {"missing file", false, true, false, false, 1, 0, false, ""},
        {"both damaged", true, false, true, false, 0, 1, true, "User configuration file is corrupted."},
        {"damaged file, no backup", true, false, false, true, 0, 1, false,
         "User configuration file is corrupted."},
    };
    for (const Case& c : cases) {
        ServerSetup setup;
        SaveVersion(setup, 1);
        SaveVersion(setup, 2);
        if (c.damageFile) DamageFile(setup.File());
        if (c.removeFile) fs::remove(setup.File());
        if (c.damageBackup) DamageFile(setup.File() + ".bak");
        if (c.noBackup) fs::remove(setup.File() + ".bak");

        ZOT_CaptureLogSink log;
        ZOT_SearchConfigUser user(&setup.config, nullptr);
        uint32_t error = 0;
        // Starts as true, so a row that loads the backup proves that the flag is set to false and
        // not just left alone.
        bool madeNew = true;
        ASSERT_TRUE(user.LoadOrInitConfig(&setup.config, nullptr, &error, &madeNew))
            << c.what << " " << error;
        EXPECT_EQ(user.GetTotalTasks(), c.version) << c.what;
        EXPECT_EQ(madeNew, c.version == 0) << c.what;
        // The two log checks exclude each other: the text about corruption comes when the defaults
        // are used, and the text about the backup when that was loaded. A user can thus tell from
        // the log which of the two happened.
        EXPECT_EQ(log.Contains("User configuration file is corrupted.", 4), c.version == 0) << c.what;
        EXPECT_EQ(log.Contains(".bak was loaded", 4), c.version != 0) << c.what;
        std::vector<std::string> kept = setup.KeptAside();
        ASSERT_EQ(kept.size(), c.keptAside) << c.what;
        for (const std::string& name : kept)
            EXPECT_TRUE(log.Contains(name, 4)) << c.what << " " << name;
        bool backupAside = false;
        // KeptAside does not match a backup that was set aside, so its longer prefix is searched
        // for here. Just the row with both files damaged expects one.
        for (const auto& entry : fs::directory_iterator(setup.dir.Path()))
            backupAside |= entry.path().filename().string().rfind("trovsrs.cfg.bak.bad-", 0) == 0;
        EXPECT_EQ(backupAside, c.backupKeptAside) << c.what;

        const std::string& notice = user.GetLoadNotice();
        EXPECT_EQ(notice.rfind(c.notice, 0), 0u) << c.what << ": " << notice;
        for (const std::string& name : kept)
            EXPECT_NE(notice.find(name), std::string::npos) << c.what << ": " << notice;
        if (c.version != 0 && c.damageFile)
            EXPECT_NE(notice.find(setup.File() + ".bak was loaded."), std::string::npos) << notice;

        // What was loaded is the file again.
        ZOT_SearchConfigUser again(&setup.config, nullptr);
        // A plain LoadConfig has no fallback to the defaults, so it succeeds only if the start
        // wrote what it had loaded back under the normal name.
        ASSERT_TRUE(again.Init(&setup.config, nullptr));
        ASSERT_TRUE(again.LoadConfig(&setup.config, &error)) << c.what << " " << error;
        EXPECT_EQ(again.GetTotalTasks(), c.version) << c.what;

        // Two saves later (a program's exit, and another), the backup is still no copy of defaults.
        user.SetTotalTasks(9);
        ASSERT_TRUE(user.SaveConfig(&error)) << c.what << " " << error;
        ASSERT_TRUE(user.SaveConfig(&error)) << c.what << " " << error;
        EXPECT_EQ(fs::exists(setup.File() + ".bak"), c.version != 0) << c.what;
    }
}

// A process killed at a random moment of a save, over and over: the next start always loads a version
// that was saved (the last one finished, or the one being written), never the defaults.
TEST(ZOT_SearchConfigUser, SavesKilledAtRandomMomentsAlwaysLeaveASavedVersion) {
    ServerSetup setup;
    SaveVersion(setup, 1);
    // Seeded with the time, so that each run of the test kills the child at other moments.
    std::srand(static_cast<unsigned>(time(nullptr)));
    uint32_t last = 1;
    for (int round = 0; round < 40; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child saves without end and leaves only through _exit or the kill. _exit is needed
        // because the child holds a copy of the whole test: a normal exit would run destructors
        // and test code that belong to the parent. The exit codes 2, 3 and 4 tell a failed Init,
        // save and pipe write apart.
        if (child == 0) {
            close(pipeFds[0]);
            ZOT_SearchConfigUser user(&setup.config, nullptr);
            if (!user.Init(&setup.config, nullptr)) _exit(2);
            for (uint32_t version = last + 1;; ++version) {
                user.SetTotalTasks(version);
                uint32_t error = 0;
                if (!user.SaveConfig(&error)) _exit(3);
                // The version goes into the pipe only after its save has returned, so a number the
                // parent reads stands for a finished save. The write may be cut off by the kill
                // after the file was already replaced, which is why one version more is accepted
                // below.
                if (write(pipeFds[1], &version, sizeof(version)) != sizeof(version)) _exit(4);
            }
        }
        // The parent must give up its own writing end. Otherwise the reading loop after the kill
        // would not see the end of the pipe and would wait forever.
        close(pipeFds[1]);
        // The first save of this round has finished; the kill lands somewhere in the ones after it.
        uint32_t done = 0;
        ASSERT_EQ(read(pipeFds[0], &done, sizeof(done)), static_cast<ssize_t>(sizeof(done))) << round;
        // Waits between 0 and 19,999 microseconds, so the kill can fall in any step of a save.
        usleep(static_cast<useconds_t>(std::rand() % 20000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;
        uint32_t version = 0;
        // Reads what the child still reported before it died. The last number is the newest save
        // known to be finished.
        while (read(pipeFds[0], &version, sizeof(version)) == static_cast<ssize_t>(sizeof(version)))
            done = version;
        close(pipeFds[0]);

        ZOT_CaptureLogSink log;
        ZOT_SearchConfigUser user(&setup.config, nullptr);
        uint32_t error = 0;
        bool madeNew = true;
        ASSERT_TRUE(user.LoadOrInitConfig(&setup.config, nullptr, &error, &madeNew)) << round << " " << error;
        EXPECT_FALSE(madeNew) << round;
        // If the last number read was 12, the file may hold 12, or 13 when the kill came after the
        // file was replaced but before the report. A lower number would mean a finished save was
        // lost.
        EXPECT_GE(user.GetTotalTasks(), done) << round;
        EXPECT_LE(user.GetTotalTasks(), done + 1) << round;
        EXPECT_TRUE(setup.KeptAside().empty()) << round;
        // The next round counts on from the version really found on disk, so the numbers keep
        // growing and an old file cannot be mistaken for a new one.
        last = user.GetTotalTasks();
    }
}

namespace {

// Forks programs that each run program(index, go) and end with its result; go() returns once every
// one has reached it. Expects each to end with 0.
void RunProgramsAtOnce(int programs, int round,
                       const std::function<int(int, const std::function<void()>&)>& program) {
    // Nothing is ever written to this pipe. Its closing is the signal: read returns 0 once no
    // process holds the writing end, and that lets all waiting children go on together.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < programs; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Every child inherits a writing end and has to close it first, as a single open copy
            // would keep all of them waiting, itself included.
            close(gate[1]);
            const auto go = [&gate] {
                char byte = 0;
                if (read(gate[0], &byte, 1) != 0) _exit(2); // all go on when the pipe closes
            };
            // _exit ends the child with the program's result without running the parent's test
            // code or destructors, so the shared ServerSetup is not torn down by a child.
            _exit(program(i, go));
        }
        children.push_back(child);
    }
    close(gate[0]);
    // Closed only after the last fork, so no child can start before all have been created. It must
    // also come before waitpid, because the children wait for it and the parent would wait for
    // them.
    close(gate[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << " status " << status;
    }
}

} // namespace

// Two programs started at once on an empty profile (a script starting two searches): each clears the
// temporary files that crashed saves left, and must not take the other's file while it is written.
TEST(ZOT_SearchConfigUser, FirstStartsAtOnceOnOneEmptyProfileAllLoad) {
    constexpr int kRounds = 20;
    constexpr int kPrograms = 4;
    for (int round = 0; round < kRounds; ++round) {
        ServerSetup setup;
        RunProgramsAtOnce(kPrograms, round, [&](int, const std::function<void()>& go) {
            // The gate comes before the object is made, so the whole start overlaps: creating the
            // key, clearing leftovers and writing the defaults. The rounds repeat it because one
            // try may miss the moment of conflict.
            go();
            ZOT_SearchConfigUser user(&setup.config, nullptr);
            uint32_t error = 0;
            return user.LoadOrInitConfig(&setup.config, nullptr, &error) ? 0 : 1;
        });
        ZOT_SearchConfigUser after(&setup.config, nullptr);
        uint32_t error = 0;
        ASSERT_TRUE(after.LoadOrInitConfig(&setup.config, nullptr, &error)) << round << " " << error;
        // No copy may have been set aside, which would mean that one program took another's file
        // for a damaged one.
        EXPECT_TRUE(setup.KeptAside().empty()) << round;
    }
}

namespace {

// A program's copy of the shared file, loaded with merging saves.
std::unique_ptr<ZOT_SearchConfigUser> LoadMerging(ServerSetup& setup) {
    auto user = std::make_unique<ZOT_SearchConfigUser>(&setup.config, nullptr);
    user->SetMergeOnSave(true);
    uint32_t error = 0;
    EXPECT_TRUE(user->LoadOrInitConfig(&setup.config, nullptr, &error)) << error;
    return user;
}

// Reads the shared file for checking. LoadConfig is used and not LoadOrInitConfig, so a file that
// does not load shows as a failure instead of being replaced by the backup or the defaults.
std::unique_ptr<ZOT_SearchConfigUser> LoadPlain(ServerSetup& setup) {
    auto user = std::make_unique<ZOT_SearchConfigUser>(&setup.config, nullptr);
    uint32_t error = 0;
    EXPECT_TRUE(user->Init(&setup.config, nullptr));
    EXPECT_TRUE(user->LoadConfig(&setup.config, &error)) << error;
    return user;
}

// The shared file as one program first wrote it, populated, before the others load it.
void SavePopulated(ServerSetup& setup) {
    auto first = LoadMerging(setup);
    Populate(*first);
    uint32_t error = 0;
    ASSERT_TRUE(first->SaveConfig(&error)) << error;
}

} // namespace

// Two programs load one file; each saves what it changed and keeps what the other saved meanwhile,
// secrets and whole parts included.
TEST(ZOT_SearchConfigUser, MergingSavesKeepWhatAnotherProgramSavedMeanwhile) {
    ServerSetup setup;
    ASSERT_NO_FATAL_FAILURE(SavePopulated(setup));
    uint32_t error = 0;
    // Both copies are loaded before either saves, so they start from the same content, and each
    // becomes outdated as soon as the other writes.
    auto main = LoadMerging(setup);
    auto viewer = LoadMerging(setup);

    main->SetConnectHostName("files.example");
    main->SetConnectPassword("new-connect-secret");
    main->SetMaxActiveTasks(3);
    ASSERT_TRUE(main->SaveConfig(&error)) << error;
    viewer->SetSearchColumns(63);
    viewer->SetMaxActiveTasks(5); // both changed it: the later save holds
    ASSERT_TRUE(viewer->GetCommandList()->DeleteCommand("Documents"));
    viewer->GetNetShares()->ClearAll(); // a part removed whole
    ASSERT_TRUE(viewer->SaveConfig(&error)) << error;
    // Nothing new in this program: its stale copies of the viewer's fields are not written back.
    ASSERT_TRUE(main->SaveConfig(&error)) << error;

    auto after = LoadPlain(setup);
    EXPECT_STREQ(after->GetConnectHostName(), "files.example");
    EXPECT_STREQ(after->GetConnectPassword(), "new-connect-secret");
    EXPECT_EQ(after->GetSearchColumns(), 63u);
    // The value was 7 when both loaded it, 3 after the first save and 5 after the viewer's. The
    // first program still has 3 in memory at its second save, but has not changed it since its own
    // last save, so the 5 stays.
    EXPECT_EQ(after->GetMaxActiveTasks(), 5u);
    EXPECT_FALSE(after->IsCommandExists("Documents"));
    EXPECT_TRUE(after->IsCommandExists("Large Files"));
    // Removing a part counts as a change like any other. The first program still has the share in
    // memory and must not bring it back with its later saves.
    EXPECT_EQ(after->GetNetShares()->Count(), 0u);
    // Untouched by both: as first saved, secrets still opening.
    EXPECT_STREQ(after->GetServerPassword(), "srv-secret");
    EXPECT_STREQ(after->GetOdbcPassword(), "odbc-secret");
    EXPECT_EQ(after->GetPeriodicJobs()->Count(), 1u);

    // A later change of the first program goes over the merged file, not over its old copy.
    main->SetLayoutId(2);
    ASSERT_TRUE(main->SaveConfig(&error)) << error;
    after = LoadPlain(setup);
    EXPECT_EQ(after->GetLayoutId(), 2u);
    EXPECT_EQ(after->GetSearchColumns(), 63u);
    EXPECT_EQ(after->GetNetShares()->Count(), 0u);
    EXPECT_STREQ(after->GetConnectHostName(), "files.example");
}

// The shared file written meanwhile by an earlier version, which sealed secrets without their endpoints:
// a merging save keeps the passwords that version wrote, as a load would.
TEST(ZOT_SearchConfigUser, AMergingSaveKeepsThePasswordsAnEarlierVersionSealed) {
    ServerSetup setup;
    ASSERT_NO_FATAL_FAILURE(SavePopulated(setup));
    uint32_t error = 0;
    auto main = LoadMerging(setup);
    {
        // This object plays the other program. It loads the file after main did, so main knows
        // nothing of the password set here and can only keep it by opening the secrets found in
        // the file when it saves.
        ZOT_SearchConfigUser older(&setup.config, nullptr);
        ASSERT_TRUE(older.Init(&setup.config, nullptr));
        ASSERT_TRUE(older.LoadConfig(&setup.config, &error)) << error;
        older.SetConnectPassword("older-connect-secret");
        ZOT_ConfigObj tree("SearchConf");
        // Same order as for any file with unbound secrets here: write them for sealing, drop the
        // endpoints, then seal. The tree is saved directly, as SaveConfig would bind them.
        ASSERT_TRUE(older.Serialize(&tree, QEL_SECRETS_TO_SEAL));
        test_files::DropSealedEndpoints(&tree);
        ASSERT_TRUE(QEL_SealSecrets(&tree, older.GetSecretKey()));
        ASSERT_TRUE(tree.Save(setup.File().c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error)) << error;
    }
    main->SetSearchColumns(63);
    ASSERT_TRUE(main->SaveConfig(&error)) << error;
    auto after = LoadPlain(setup);
    EXPECT_EQ(after->GetSearchColumns(), 63u);
    EXPECT_STREQ(after->GetConnectPassword(), "older-connect-secret");
    EXPECT_STREQ(after->GetServerPassword(), "srv-secret");
    EXPECT_STREQ(after->GetOdbcPassword(), "odbc-secret");
}

// Programs that save at the same moment, each one field of its own: the lock of the file keeps every
// change.
TEST(ZOT_SearchConfigUser, MergingSavesAtOnceFromSeveralProgramsLoseNothing) {
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        ServerSetup setup;
        // The result is not needed. The call writes the defaults, so that the programs below all
        // load an existing file and do not compete in creating it.
        LoadMerging(setup);
        RunProgramsAtOnce(4, round, [&](int i, const std::function<void()>& go) {
            // Each program loads before it waits at the gate, so what they later save is based on
            // the file as it was before these changes. Without merging under the lock, the last
            // one to write would undo the fields of the others.
            auto user = LoadMerging(setup);
            go(); // all save at once
            if (i == 0) user->SetSearchColumns(41);
            if (i == 1) user->SetLayoutId(42);
            if (i == 2) user->SetLastCatMode(43);
            if (i == 3) user->SetMaxBatchTasks(44);
            uint32_t error = 0;
            return user->SaveConfig(&error) ? 0 : 1;
        });
        auto after = LoadPlain(setup);
        EXPECT_EQ(after->GetSearchColumns(), 41u) << round;
        EXPECT_EQ(after->GetLayoutId(), 42u) << round;
        EXPECT_EQ(after->GetLastCatMode(), 43u) << round;
        EXPECT_EQ(after->GetMaxBatchTasks(), 44u) << round;
    }
}

namespace {

// The version saved in a file (its task total), or 0 when it does not load.
uint32_t VersionIn(ServerSetup& setup, const std::string& file) {
    // A result of 0 covers a failed Init as well as a failed load. That is unambiguous because the
    // versions saved by the tests start at 1.
    ZOT_SearchConfigUser loaded(&setup.config, nullptr);
    uint32_t error = 0;
    if (!loaded.Init(&setup.config, nullptr)) return 0;
    loaded.SetConfigFileName(file.c_str());
    return loaded.LoadConfig(&setup.config, &error) ? loaded.GetTotalTasks() : 0;
}

} // namespace

// Another program's start clears the folder's unfinished temporary files while this one saves again and
// again: each save still keeps the version it replaced as the backup.
TEST(ZOT_SearchConfigUser, SavesKeepTheirBackupWhileAnotherStartClearsLeftovers) {
    ServerSetup setup;
    SaveVersion(setup, 1);
    ZOT_SearchConfigUser user(&setup.config, nullptr);
    ASSERT_TRUE(user.Init(&setup.config, nullptr));
    std::atomic<bool> done{false};
    std::atomic<uint32_t> sweeps{0};
    std::thread other([&] {
        while (!done.load()) {
            ZOT_ReplaceFile::RemoveLeftovers(setup.dir.Path().c_str(), nullptr);
            sweeps.fetch_add(1);
        }
    });
    // Waits until the other thread has cleared the folder at least once, so that the first saves
    // already run against it.
    EXPECT_TRUE(test_wait::WaitFor([&] { return sweeps.load() > 0; }));
    // Problems are collected as text and checked after join. An ASSERT in the loop would return
    // while the thread is still running, and destroying it then ends the process.
    std::string failures;
    for (uint32_t version = 2; version <= 30; ++version) {
        user.SetTotalTasks(version);
        uint32_t error = 0;
        if (!user.SaveConfig(&error)) failures += "save " + std::to_string(version) + " failed\n";
        // After save 2 the backup must hold 1, and after save 30 it must hold 29. A temporary file
        // taken away by the other thread in the middle of a save would show here as an older or
        // missing backup.
        if (VersionIn(setup, setup.File() + ".bak") != version - 1)
            failures += "the backup after save " + std::to_string(version) + " is not its previous version\n";
    }
    done.store(true);
    other.join();
    EXPECT_EQ(failures, "");
    EXPECT_EQ(VersionIn(setup, setup.File()), 30u);
}

// On a full disk: the saves fail with the system's reason, the file and its backup stay the versions they
// were (the backup is never made equal to the file), and no temporary link is left per failure.
TEST(ZOT_SearchConfigUser, FailedSavesOnAFullDiskLeaveTheFileAndItsBackupAndNothingElse) {
    ServerSetup setup;
    const std::string folder = setup.dir.Path();
    mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        // A small file system is mounted over the test folder inside a mount namespace of its own,
        // so it can be filled without touching the real disk. The function reports by returning
        // text, where an empty text means that all went well.
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        ZOT_SearchConfigUser user(&setup.config, nullptr);
        uint32_t error = 0;
        if (!user.Init(&setup.config, nullptr)) return "no key";
        for (uint32_t version = 1; version <= 2; ++version) {
            user.SetTotalTasks(version);
            if (!user.SaveConfig(&error)) return "save " + std::to_string(version) + " failed";
        }
        {
            // Writes blocks until one fails. Flushing after each block makes the lack of room show
            // at once and not later in the buffer, and the braces close the file before the saves
            // begin.
            std::ofstream filler(folder + "/filler");
            const std::string block(4096, 'x');
            while (filler << block << std::flush) {
            }
        }
        std::string failures;
        user.SetTotalTasks(3);
        // Larger than the room that dropping the oldest backup would free, and not to be compressed away.
        srand(7);
        for (int i = 0; i < 400; ++i) {
            char name[64];
            snprintf(name, sizeof(name), "%08x%08x%08x", rand(), rand(), rand());
            user.GetCommandList()->AddCommand(name, nullptr);
        }
        // One failure could leave a single temporary file unnoticed or replace the backup with the
        // current version. Repeating the save shows that failures do not add up.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (user.SaveConfig(&error)) return "a save on a full disk succeeded";
            if (error != ENOSPC) failures += "error " + std::to_string(error) + "\n";
        }
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                failures += "left behind: " + entry.path().filename().string() + "\n";
        // Room is made before the files are read, so the version checks do not depend on whether
        // loading can work on a full disk.
        fs::remove(folder + "/filler");
        if (VersionIn(setup, setup.File()) != 2) failures += "the file is not version 2\n";
        if (VersionIn(setup, setup.File() + ".bak") != 1) failures += "the backup is not version 1\n";
        return failures;
    });
    // Where the system does not allow such a namespace the test is skipped, because nothing was
    // checked.
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// A client's first start on a full disk says which file could not be made and why, in the lines a console
// tool shows its user and in the text of the GUI's box: with nothing there yet (the key file cannot be
// made) and with the folder and key made before the disk filled (the profile cannot be written).
TEST(ZOT_SearchConfigUser, AFirstStartOnAFullDiskSaysWhichFileAndWhy) {
    const struct {
        const char* name;
        bool keyFirst;
        const char* file; // the file named
    } cases[] = {{"nothing there yet", false, "/trovix/trovix.key"}, {"folder and key there", true, "/trovix/_client.cfg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.Path();
        mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
            if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
                return "cannot mount a tmpfs: " + std::string(strerror(errno));
            // Both variables point into the small file system, so the client's folder, key and
            // profile all have to fit there.
            ScopedEnv home("HOME", folder);
            ScopedEnv conf("XDG_CONFIG_HOME", folder + "/conf");
            QEL_Config client(QEL_PRODUCT_DESKTOP);
            // Init alone creates the folder and the key but not the profile. With the disk filled
            // afterwards, the start gets past the key and fails at "_client.cfg".
            if (c.keyFirst) {
                ZOT_SearchConfigUser early(&client, nullptr);
                if (!early.Init(&client, "_client")) return "no key before the disk filled";
            }
            {
                std::ofstream filler(folder + "/filler");
                const std::string block(4096, 'x');
                while (filler << block << std::flush) {
                }
            }
            ZOT_SearchConfigUser user(&client, nullptr);
            uint32_t error = 0;
            ZOT_CaptureLogSink log;
            if (user.LoadOrInitConfig(&client, "_client", &error)) return "the start went on";
            const std::string named = folder + "/conf" + c.file;
            const std::string reason = strerror(ENOSPC);
            std::string failures;
            const std::string box = user.DescribeLoadFailure(error);
            // The text for the box must begin with the fixed sentence and contain both the full
            // path and the system's reason. Naming only one of them would not tell the user what
            // to free or where.
            if (box.rfind("Unable to load user configuration file. ", 0) != 0 ||
                box.find(named) == std::string::npos || box.find(reason) == std::string::npos)
                failures += "the box says: " + box + "\n";
            // What a console tool shows: the user's lines, without the developer's.
            bool said = false;
            // Counts a line only if it is at least a warning, is not one of the internal lines
            // hidden from the tool's users, and has path and reason together in the same entry.
            for (const auto& entry : log.GetEntries())
                if (entry.level >= ZOT_LOG_WARNING && !ZOT_ToolLogSink::IsInternal(entry.text.c_str()) &&
                    entry.text.find(named) != std::string::npos && entry.text.find(reason) != std::string::npos)
                    said = true;
            // The tool adds the file and reason itself when it is handed the error.
            if (!said && !error) failures += "no line for the user names " + named + " and why\n";
            return failures;
        });
        if (!outcome.ran) GTEST_SKIP() << outcome.failure;
        EXPECT_EQ(outcome.failure, "");
    }
}

// A whole file the server account may not read is no damaged file: the start is refused with the
// reason, and nothing is renamed or written.
TEST(ZOT_SearchConfigUser, AFileTheAccountMayNotReadRefusesTheStartAndStaysWhereItIs) {
    ServerSetup setup(0755);
    {
        ZOT_SearchConfigUser user(&setup.config, nullptr);
        uint32_t error = 0;
        ASSERT_TRUE(user.LoadOrInitConfig(&setup.config, nullptr, &error)) << error;
        // The second save creates a backup. This makes the test stricter: a start that fell back
        // on the backup would go on and hide that the real file could not be read.
        ASSERT_TRUE(user.SaveConfig(&error)); // a backup too
    }
    const std::string before = test_files::ReadAll(setup.File());
    // The folder and the key are the account's; only the configuration is not.
    const passwd* nobody = getpwnam("nobody");
    // As root the folder and the key are handed to the other account, so that it can use
    // everything except the configuration. Otherwise the test already runs as an ordinary user who
    // owns them, and the mode set below is enough.
    if (geteuid() == 0) {
        ASSERT_NE(nobody, nullptr);
        for (const std::string& path : {setup.dir.Path(), setup.dir / "trovix.key"})
            ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
    }
    ASSERT_EQ(chmod(setup.File().c_str(), 0), 0);
    // Root reads files whatever their mode says, so the start has to run without those rights for
    // mode 0 to have an effect.
    unprivileged_test::Outcome outcome = unprivileged_test::RunUnprivileged([&]() -> std::string {
        ZOT_SearchConfigUser user(&setup.config, nullptr);
        uint32_t error = 0;
        ZOT_CaptureLogSink log;
        if (user.LoadOrInitConfig(&setup.config, nullptr, &error)) return "the start went on";
        return error == EACCES ? "" : "error " + std::to_string(error);
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
    // The mode is opened again only to read the file for the comparison. Unchanged bytes and no
    // copy set aside show that the refused start left everything in place.
    ASSERT_EQ(chmod(setup.File().c_str(), 0600), 0);
    EXPECT_TRUE(setup.KeptAside().empty());
    EXPECT_EQ(test_files::ReadAll(setup.File()), before);
}

// Batch commands are stored with the rest: a file of an earlier version has none, and they survive a
// save and a load.
TEST(ZOT_SearchConfigUser, StoredBatchCommandsGoToTheFileAndComeBack) {
    ServerSetup setup;
    ZOT_SearchConfigUser user(&setup.config, nullptr);
    ASSERT_TRUE(user.Init(&setup.config, nullptr));
    // The temporary tree lives until the end of this statement, and ChildNames returns copies of
    // the names, so the list stays valid afterwards.
    const std::vector<std::string> none = ChildNames(*PlainTree(user));
    EXPECT_EQ(std::count(none.begin(), none.end(), "BatchCommands"), 0); // the form earlier versions read
    // Each stored command is an object of its own inside the part, here named "0". The name is
    // used again below to find it after the reload.
    user.GetStoredBatchCommands()->AddConfigObj("0")->AddField("CommandName", "Nightly hosts");
    uint32_t error = 0;
    ASSERT_TRUE(user.SaveConfig(&error));
    ZOT_SearchConfigUser loaded(&setup.config, nullptr);
    ASSERT_TRUE(loaded.Init(&setup.config, nullptr));
    ASSERT_TRUE(loaded.LoadConfig(&setup.config, &error)) << error;
    std::string name;
    ZOT_ConfigObj* child = nullptr;
    ASSERT_TRUE(loaded.GetStoredBatchCommands()->GetField("0", &child));
    EXPECT_TRUE(child->GetField("CommandName", &name));
    EXPECT_EQ(name, "Nightly hosts");
}
