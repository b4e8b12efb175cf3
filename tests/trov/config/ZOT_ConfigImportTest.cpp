#include "libtrov/config/ZOT_ConfigImport.h"

#include "common/JobsByCommandName.h"
#include "common/MountNamespaceRun.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/network/ZOT_NetShareInfo.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kAll = 0xFFFFFFFF;

// A server's user configuration with its file in a folder of its own (or in the folder given).
struct Server {
    explicit Server(const std::string& folder = "") {
        product.SetRootDir(folder.empty() ? dir.Path().c_str() : folder.c_str());
        EXPECT_EQ(config.Init(&product, nullptr), 1);
        config.SetServerUserName("pobur");
        config.SetServerPassword("account-pw");
    }
    void AddUser(const char* name, const char* password, uint32_t permissions) {
        auto user = std::make_unique<ZOT_QelUser>();
        user->SetUserName(name);
        user->SetPassword(password);
        user->SetPermissions(permissions);
        ASSERT_TRUE(config.GetUserList()->AddUser(user.get()));
        user.release();
    }
    uint32_t AddCommand(const char* name) {
        uint32_t id = 0;
        EXPECT_EQ(config.GetCommandList()->AddCommand(name, &id), 1);
        return id;
    }
    void AddJob(const char* name, const std::vector<uint32_t>& commands) {
        ZOT_PeriodicJob* job = nullptr;
        ASSERT_EQ(config.GetPeriodicJobs()->AddJobA(name, &job), 1);
        job->SetEnabled(1);
        for (uint32_t id : commands)
            job->AddCommand(id);
    }
    // What an export holds: everything but the secrets.
    std::unique_ptr<ZOT_ConfigObj> Export() {
        auto tree = std::make_unique<ZOT_ConfigObj>("UserConfig");
        EXPECT_EQ(config.Serialize(tree.get(), QEL_SECRETS_OMIT), 1);
        return tree;
    }
    std::string Password(const char* user) {
        ZOT_QelUser* found = nullptr;
        return config.GetUserList()->GetUser(user, &found) ? found->GetPassword() : "(no such user)";
    }
    std::string Jobs() { return JobsByCommandName(&config); }

    TempDir dir;
    QEL_Config product{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser config{&product, nullptr};
};

int Import(Server* into, ZOT_ConfigObj* tree, bool replace, std::string* notes = nullptr) {
    ZOT_ConfigImport import(&into->product, &into->config);
    const int done = import.Read(tree, kAll, replace) && import.Commit();
    if (notes) *notes = import.GetNotes();
    return done;
}

// At the line the read of the tree writes for a command name it meets twice, asks another thread for the
// owner lock of the configuration imported into.
class OwnerLockProbe : public ZOT_CaptureLogSink {
public:
    explicit OwnerLockProbe(ZOT_Mutex* lock) : m_lock(lock) {}
    void Write(uint32_t level, const char* file, int line, const char* text) override {
        if (strstr(text, "duplicate command name")) {
            std::thread([this] {
                if (m_lock->Lock(0) != 1) return;
                free = true;
                m_lock->Unlock();
            }).join();
            probed = true;
        }
        ZOT_CaptureLogSink::Write(level, file, line, text);
    }
    std::atomic<bool> probed{false}, free{false};

private:
    ZOT_Mutex* m_lock;
};

} // namespace

// A tree holding a list of any length is read into the copy while logins and the status, which need the
// owner lock, go on.
TEST(ZOT_ConfigImportTest, TheTreeIsReadWithoutTheOwnerLock) {
    Server a, b;
    b.AddCommand("x");
    b.AddCommand("y");
    auto tree = b.Export();
    ZOT_ConfigObj *commands = nullptr, *second = nullptr;
    ASSERT_TRUE(tree->GetField("CommandList", &commands));
    ASSERT_TRUE(commands->GetField("y", &second));
    second->DeleteField("Name");
    second->AddField("Name", "x");
    OwnerLockProbe probe(a.config.GetMutex());
    ZOT_ConfigImport import(&a.product, &a.config);
    ASSERT_EQ(import.Read(tree.get(), kAll, true), 1);
    EXPECT_TRUE(probe.probed);
    EXPECT_TRUE(probe.free);
}

TEST(ZOT_ConfigImportTest, OnlyAServerConfigurationOfTheProductPassesForABackup) {
    Server server;
    ZOT_ConfigObj product("ProductConfig");
    ASSERT_EQ(server.product.Serialize(&product), 1);
    ZOT_ConfigObj state("SearchConf");
    ASSERT_EQ(server.config.Serialize(&state, QEL_SECRETS_SEALED), 1);
    auto exported = server.Export();
    const uint32_t mine = server.product.GetProductType();
    const struct {
        const char* what;
        const ZOT_ConfigObj* tree;
        uint32_t fileType, productType;
        const char* reason; // null: accepted
    } cases[] = {
        {"an export", exported.get(), 1011, mine, nullptr},
        {"the state file", &state, 1011, mine, nullptr},
        {"the product configuration", &product, 1011, mine,
         "not a server configuration backup: it has no user list and no command list"},
        {"a report index", exported.get(), 1017, mine, "file type mismatch"},
        {"another product", exported.get(), 1011, mine + 1, "product type mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        EXPECT_EQ(ZOT_ConfigImport::CheckBackup(*c.tree, c.fileType, c.productType, &reason),
                  c.reason ? 0 : 1);
        EXPECT_EQ(reason, c.reason ? c.reason : "");
    }
}

// Server A lists ann (id 0) and carol (id 1); B lists bob (id 0) and ann (id 1). After B's export is
// imported into A, ann logs in with her own password and bob, who has none here, with none.
TEST(ZOT_ConfigImportTest, PasswordsStayWithTheirUserNamesAndUsersNewHereAreListed) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "restore" : "upload");
        Server a, b;
        a.AddUser("ann", "ann-pw", 1);
        a.AddUser("carol", "carol-pw", kAll);
        b.AddUser("bob", "bob-pw", kAll);
        b.AddUser("ann", "ann-b-pw", 1);
        std::string notes;
        ASSERT_EQ(Import(&a, b.Export().get(), replace, &notes), 1);
        EXPECT_EQ(a.Password("bob"), "");
        EXPECT_EQ(a.Password("ann"), "ann-pw");
        EXPECT_EQ(a.Password("carol"), "(no such user)");
        EXPECT_EQ(notes,
                  "These users have no password on this server and cannot log in until one is set: bob\n");
        // And so it is stored.
        Server reloaded(a.dir.Path());
        ASSERT_EQ(reloaded.config.LoadConfig(&reloaded.product), 1);
        EXPECT_EQ(reloaded.Password("bob"), "");
        EXPECT_EQ(reloaded.Password("ann"), "ann-pw");
    }
}

// A job names its commands by id, and ids are positions in one server's list: a job the import does not
// carry follows its commands by name, and one whose command is gone is disabled and listed.
TEST(ZOT_ConfigImportTest, PeriodicJobsKeepTheCommandsTheyNamed) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "restore" : "upload");
        Server a, b;
        const uint32_t fOnly = a.AddCommand("f_only_cmd");
        const uint32_t shared = a.AddCommand("shared");
        a.AddJob("jf", {fOnly});
        a.AddJob("js", {shared});
        a.AddJob("both", {fOnly, shared});
        b.AddCommand("bcmd");
        b.AddCommand("other");
        b.AddCommand("shared");
        std::string notes;
        ASSERT_EQ(Import(&a, b.Export().get(), replace, &notes), 1);
        EXPECT_EQ(a.Jobs(), "jf:0:;js:1:shared,;both:0:shared,;");
        EXPECT_EQ(notes,
                  "These periodic jobs were disabled: jf (command 'f_only_cmd' is not in the imported "
                  "configuration), both (command 'f_only_cmd' is not in the imported configuration)\n");

        // Jobs the import carries name the import's commands; one naming a command it lacks is disabled.
        Server c;
        const uint32_t bcmd = c.AddCommand("bcmd");
        c.AddJob("jb", {bcmd});
        c.AddJob("dangling", {bcmd + 7});
        ASSERT_EQ(Import(&a, c.Export().get(), replace, &notes), 1);
        EXPECT_EQ(a.Jobs(), "jb:1:bcmd,;dangling:0:;");
        EXPECT_EQ(notes, "These periodic jobs were disabled: dangling (it names a command the configuration "
                         "lacks)\n");
    }
}

TEST(ZOT_ConfigImportTest, TheServerAccountChangesOnlyWithAPasswordOfItsOwn) {
    const struct {
        const char* what;
        const char* name;
        const char* password; // in clear in the tree; "" none
        const char* afterName;
        const char* afterPassword;
        const char* notes;
    } cases[] = {
        {"another name, no password", "gadmin", "", "pobur", "account-pw",
         "The server account stays 'pobur' with its password: the account 'gadmin' of the imported "
         "configuration comes without a password usable here.\n"},
        {"the built-in password", "gadmin", QEL_DEFAULT_LOGIN_PASSWORD, "pobur", "account-pw",
         "The server account stays 'pobur' with its password: the account 'gadmin' of the imported "
         "configuration comes without a password usable here.\n"},
        {"another name with its password", "gadmin", "g-pw", "gadmin", "g-pw",
         "The server account is now 'gadmin' (was 'pobur'), with the password of the imported "
         "configuration.\n"},
        {"the same name, no password", "pobur", "", "pobur", "account-pw", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server a, g;
        g.config.SetServerUserName(c.name);
        g.config.SetServerPassword(c.password);
        ZOT_ConfigObj tree("UserConfig");
        ASSERT_EQ(g.config.Serialize(&tree, QEL_SECRETS_PLAIN), 1);
        std::string notes;
        ASSERT_EQ(Import(&a, &tree, false, &notes), 1);
        EXPECT_STREQ(a.config.GetServerUserName(), c.afterName);
        EXPECT_STREQ(a.config.GetServerPassword(), c.afterPassword);
        EXPECT_EQ(notes, c.notes);
    }
}

// A state folder with no room: the import is refused with the file and the system's words, and what runs
// and what is stored stay as they were.
TEST(ZOT_ConfigImportTest, AnImportThatCannotBeStoredChangesNothing) {
    TempDir dir;
    mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        if (mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, "size=256k") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        Server a(dir.Path()), b;
        a.AddUser("ann", "ann-pw", 1);
        const uint32_t mine = a.AddCommand("mine");
        a.AddJob("jf", {mine});
        uint32_t error = 0;
        if (!a.config.SaveConfig(&error)) return "first save: " + std::to_string(error);
        b.AddUser("bob", "", kAll);
        b.AddCommand("theirs");
        {
            std::ofstream filler(dir.Path() + "/filler");
            const std::string block(4096, 'x');
            while (filler << block << std::flush) {
            }
        }
        ZOT_CaptureLogSink log;
        ZOT_ConfigImport import(&a.product, &a.config);
        std::string failures;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) failures += what + "\n";
        };
        check(import.Read(b.Export().get(), kAll, false) == 1, "the tree did not read");
        check(import.Commit() == 0, "the commit succeeded");
        check(log.Contains(std::string("Cannot save the server configuration file - ") +
                               a.config.GetConfigFileName() + ": No space left on device",
                           5),
              "no line with the file and the system's words");
        check(a.config.IsCommandExists("mine") && !a.config.IsCommandExists("theirs"),
              "the commands changed");
        check(a.Password("ann") == "ann-pw" && a.Password("bob") == "(no such user)", "the users changed");
        check(a.Jobs() == "jf:1:mine,;", "the jobs changed: " + a.Jobs());
        Server stored(dir.Path());
        check(stored.config.LoadConfig(&stored.product) == 1, "the file does not load");
        check(stored.config.IsCommandExists("mine") && !stored.config.IsCommandExists("theirs"),
              "the stored commands changed");
        return failures;
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// Ids a copy read before the import may name: the imported commands and jobs take none of them, nor any
// other id this server handed out, and a job still names its command.
TEST(ZOT_ConfigImportTest, ImportedCommandsAndJobsGetIdsThisServerNeverHandedOut) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "restore" : "upload");
        Server a, b;
        a.AddCommand("mine");
        const uint32_t gone = a.AddCommand("gone");
        a.AddJob("my job", {gone});
        ASSERT_EQ(a.config.GetCommandList()->DeleteCommand(gone), 1);
        ASSERT_EQ(a.config.GetPeriodicJobs()->DeleteJob(0), 1);
        const uint32_t commandsHanded = a.config.GetCommandList()->GetNextItemId();
        const uint32_t jobsHanded = a.config.GetPeriodicJobs()->GetNextItemId();
        const uint32_t x = b.AddCommand("x");
        const uint32_t y = b.AddCommand("y");
        b.AddCommand("z");
        b.AddJob("jx", {x});
        b.AddJob("jy", {y, x});
        ASSERT_EQ(Import(&a, b.Export().get(), replace), 1);
        std::vector<uint32_t> seen;
        for (const char* name : {"x", "y", "z"}) {
            ZOT_SearchCommand* command = nullptr;
            ASSERT_EQ(a.config.GetCommandList()->GetCommand(name, &command), 1) << name;
            EXPECT_GE(command->GetId(), commandsHanded) << name;
            for (uint32_t other : seen)
                EXPECT_NE(command->GetId(), other) << name;
            seen.push_back(command->GetId());
        }
        for (auto* item = a.config.GetPeriodicJobs()->GetHead(); item; item = item->GetNext())
            EXPECT_GE(item->GetData()->GetJobId(), jobsHanded) << item->GetData()->GetJobName();
        EXPECT_EQ(a.Jobs(), "jx:1:x,;jy:1:y,x,;");
        // Counting goes on above them, also after a load of the saved file.
        ZOT_SearchConfigUser loaded(&a.product, nullptr);
        uint32_t error = 0;
        ASSERT_EQ(loaded.Init(&a.product, nullptr), 1);
        ASSERT_EQ(loaded.LoadConfig(&a.product, &error), 1) << error;
        uint32_t added = 0;
        ASSERT_EQ(loaded.GetCommandList()->AddCommand("after", &added), 1);
        for (uint32_t id : seen)
            EXPECT_GT(added, id);
    }
}

// A deleted command's or job's id is not given again after the list is saved and read back.
TEST(ZOT_ConfigImportTest, ADeletedIdIsNotGivenAgainAfterALoad) {
    Server a;
    a.AddCommand("first");
    const uint32_t last = a.AddCommand("last");
    a.AddJob("job", {last});
    ASSERT_EQ(a.config.GetCommandList()->DeleteCommand(last), 1);
    ASSERT_EQ(a.config.GetPeriodicJobs()->DeleteJob(0), 1);
    uint32_t error = 0;
    ASSERT_EQ(a.config.SaveConfig(&error), 1) << error;
    ZOT_SearchConfigUser loaded(&a.product, nullptr);
    ASSERT_EQ(loaded.Init(&a.product, nullptr), 1);
    ASSERT_EQ(loaded.LoadConfig(&a.product, &error), 1) << error;
    ASSERT_EQ(loaded.GetCommandCount(), 1u);
    uint32_t added = 0;
    ASSERT_EQ(loaded.GetCommandList()->AddCommand("new", &added), 1);
    EXPECT_GT(added, last);
    ZOT_PeriodicJob* job = nullptr;
    ASSERT_EQ(loaded.GetPeriodicJobs()->AddJobA("new job", &job), 1);
    EXPECT_GT(job->GetJobId(), 0u);
}

// Another server's backup whose sealed secrets do not open here: each password whose server, account, data
// source or share the restore changes is emptied and named to type again; one whose endpoint stays keeps
// this server's; and the other server's own default report database gives way to this server's.
TEST(ZOT_ConfigImportTest, ARestoreOfAnotherServersBackupSendsNoPasswordToItsServers) {
    Server c, b;
    const auto fill = [](Server& s, const std::string& mail, const std::string& account,
                         const std::string& source) {
        s.config.SetEmailServer(mail.c_str());
        s.config.SetEmailServerPort(25);
        s.config.SetEmailAccount(account.c_str());
        s.config.SetEmailPassword(("smtp-pw-of-" + account).c_str());
        s.config.SetOdbcDataSource(source.c_str());
        s.config.SetOdbcUser("dbuser");
        s.config.SetOdbcPassword(("odbc-pw-of-" + account).c_str());
        auto* share = new ZOT_NetShareInfo();
        share->SetShareName(("//" + mail + "/priv").c_str());
        share->SetUseCustomLogin(1);
        share->SetUserName("daemon");
        share->SetPassword(("share-pw-of-" + account).c_str());
        ASSERT_EQ(s.config.GetNetShares()->AddShare(share), 1);
    };
    const std::string cDefault =
        std::string("Driver=SQLite3;Database=") + c.product.GetRootDir() + "/reports.db";
    const std::string bDefault =
        std::string("Driver=SQLite3;Database=") + b.product.GetRootDir() + "/reports.db";
    struct Row {
        const char* what;
        std::string bMail, bSource;
        const char* smtp; // C's SMTP password after the restore
        const char* odbc;
        std::string source;
        std::string notes;
    };
    const Row rows[] = {
        {"everything elsewhere", "mail-b", "Driver=PostgreSQL;Server=db-b", "", "",
         "Driver=PostgreSQL;Server=db-b",
         "These passwords did not come in a form this server can open, or were typed for another server, "
         "port, "
         "account or share, and were emptied; type them again: "
         "SMTP, ODBC, share //mail-b/priv\n"},
        {"the same mail server and database", "mail-c", "Driver=PostgreSQL;Server=db-c",
         "smtp-pw-of-mailuser", "odbc-pw-of-mailuser", "Driver=PostgreSQL;Server=db-c",
         "These passwords did not come in a form this server can open, or were typed for another server, "
         "port, "
         "account or share, and were emptied; type them again: "
         "share //mail-c/priv\n"},
        {"the other server's default database", "mail-c", bDefault, "smtp-pw-of-mailuser", "", cDefault,
         "These passwords did not come in a form this server can open, or were typed for another server, "
         "port, "
         "account or share, and were emptied; type them again: "
         "ODBC, share //mail-c/priv\n"
         "The report database stays this server's own (" +
             cDefault + "): the imported configuration named the default database of another server (" +
             bDefault + ").\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        c.config.GetNetShares()->ClearAll();
        b.config.GetNetShares()->ClearAll();
        fill(c, "mail-c", "mailuser", "Driver=PostgreSQL;Server=db-c");
        fill(b, row.bMail, "mailuser", row.bSource);
        // The backup as the other server writes it: sealed under its own key, which this one lacks.
        ZOT_ConfigObj backup("UserConfig");
        ASSERT_EQ(b.config.Serialize(&backup, QEL_SECRETS_SEALED), 1);
        std::string notes;
        ASSERT_EQ(Import(&c, &backup, true, &notes), 1);
        EXPECT_EQ(std::string(c.config.GetEmailServer()), row.bMail);
        EXPECT_STREQ(c.config.GetEmailPassword(), row.smtp);
        EXPECT_STREQ(c.config.GetOdbcPassword(), row.odbc);
        EXPECT_EQ(std::string(c.config.GetOdbcDataSource()), row.source);
        auto* share = c.config.GetNetShares()->GetHead();
        ASSERT_NE(share, nullptr);
        EXPECT_STREQ(share->GetData()->GetPassword(), "");
        EXPECT_EQ(notes, row.notes);
    }
}

// A note names a few and counts the rest: an import of thousands of users stays one short line.
TEST(ZOT_ConfigImportTest, ANoteNamesTheFirstTenAndCountsTheRest) {
    Server here, other;
    std::string named;
    for (int i = 0; i < 25; ++i) {
        const std::string name = "u" + std::to_string(i);
        other.AddUser(name.c_str(), "pw", 1);
        if (i < 10) named += (named.empty() ? "" : ", ") + name;
    }
    std::string notes;
    ASSERT_EQ(Import(&here, other.Export().get(), false, &notes), 1);
    EXPECT_EQ(notes, "These users have no password on this server and cannot log in until one is set: " +
                         named + " and 15 more\n");
}

// A line break in a user's name is no name anyone logs in with: the import is refused, the name shown
// escaped on one line, and nothing else is said or changed.
TEST(ZOT_ConfigImportTest, ANameWithALineBreakIsRefusedAndShownOnOneLine) {
    Server here, other;
    other.AddUser("eve\nThe server account is now 'mallory'", "pw", 1);
    ZOT_CaptureLogSink log;
    std::string notes;
    EXPECT_EQ(Import(&here, other.Export().get(), false, &notes), 0);
    EXPECT_EQ(notes, "");
    EXPECT_TRUE(
        log.Contains("its user \"eve\\nThe server account is now 'mallory'\" has control characters", 5));
}

// A command whose rules name an attribute no file here can have is refused by its name on the way in, as
// its save is: the import changes nothing.
TEST(ZOT_ConfigImportTest, ACommandWithAnAttributeNoFileHasIsRefused) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "restore" : "upload");
        Server here, other;
        here.AddCommand("kept");
        other.AddCommand("fine");
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(other.config.GetCommandList()->GetCommand(other.AddCommand("Old Archive"), &command), 1);
        auto* attributes = new ZOT_SearchRuleAttr();
        attributes->SetRuleOperator(ZOT_OP_NC);
        attributes->SetAttributes(0x20);
        ASSERT_EQ(command->GetSearchRules()->InsertRule(attributes, 0xFFFFFFFF, 0xFFFFFFFF), 1);
        ZOT_CaptureLogSink log;
        EXPECT_EQ(Import(&here, other.Export().get(), replace), 0);
        EXPECT_TRUE(log.Contains("The configuration cannot be imported: its command Old Archive: Rule 0.0: No file "
                                 "found here has the attribute Archive",
                                 5));
        ZOT_SearchCommand* kept = nullptr;
        EXPECT_EQ(here.config.GetCommandList()->GetCommand("kept", &kept), 1);
        EXPECT_EQ(here.config.GetCommandList()->GetCommand("fine", &kept), 0);
    }
}
