/*
 * Checks the user profile: its options and lists, the three ways its secrets are written (plain,
 * left out for a client, sealed with a key), its file and key, and its shortcuts. FillOptions and
 * ExpectSameOptions both expand the one option list QEL_CONFIG_USER_OPTIONS, so an option added
 * there is set and compared without a change here. Most tests serialize one profile into a tree,
 * edit or keep the tree, and deserialize it into the same or another profile. Sealing needs
 * LoadSecretKey or Init first. This kind of profile does not save itself, so tests that need a
 * file save the tree.
 */
#include "common/UnboundSeals.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/QEL_SecretKey.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/network/ZOT_NetShareInfo.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

using admin_test::TempDir;
using admin_test::TreeContains;
using admin_test::ValueAt;

namespace {

// A profile with a product table of default advanced options.
class TestConfigUser : public QEL_MgmConfigUser {
public:
    using QEL_MgmConfigUser::QEL_MgmConfigUser;
    // Fills the caller's buffer with at most capacity rows and reports in count how many it wrote,
    // so rows that do not fit are left out without an error. InitDefaultAdvancedOptions takes its
    // defaults from here.
    int GetDefaultAdvancedOptions(uint32_t, tagQEL_ADVANCED_OPTION* options, uint32_t capacity,
                                  uint32_t* count) override {
        static const tagQEL_ADVANCED_OPTION table[] = {
            {"Show Main Toolbar", 1}, {"Save Last GUI Layout", 0}, {"Enable Crash Log File", 0}};
        uint32_t n = 0;
        for (const auto& row : table)
            if (n < capacity) options[n++] = row;
        *count = n;
        return 1;
    }
};

// Gives every scalar option a value that differs from its default, distinct per option.
void FillOptions(QEL_ConfigUser& u) {
    // The counter rises with each option, so two options of one kind get different values and a
    // pair swapped in reading or writing is noticed.
    uint32_t n = 1000;
// The option list takes one macro for each kind: int, 32, 16 and 64 bit numbers, and three kinds
// of text, which are all filled alike here. An int gets a negative value, starting at -1000 if it
// comes first.
#define F_INT(name, def) u.Set##name(static_cast<int>(-(n++)));
// The top bit is set, so a value handled as a signed number on the way back would differ.
#define F_U32(name, def) u.Set##name(0x80000000u + n++);
// Values start above 32767, for example 40000 + 1000 = 41000, to catch signed 16-bit handling.
// They still fit as long as the counter stays at or below 25535.
#define F_U16(name, def) u.Set##name(static_cast<uint16_t>(40000 + n++));
// Too large for 32 bits, so a value cut short shows.
#define F_U64(name, def) u.Set##name(0x1234567890000000ull + n++);
// The text contains the option's own name, so a mix-up can be read from the failure message. The
// two-byte character, the quotes and the semicolon test the escaping.
#define F_TEXT(name, def) u.Set##name((std::string(#name) + " \xC3\xA4 ';\"" + std::to_string(n++)).c_str());
    QEL_CONFIG_USER_OPTIONS(F_INT, F_U32, F_U16, F_U64, F_TEXT, F_TEXT, F_TEXT)
#undef F_INT
#undef F_U32
#undef F_U16
#undef F_U64
#undef F_TEXT
    u.GetAdvancedOptions()->AddField("Show Main Toolbar", "1");
    u.GetAdvancedOptions()->AddField("Process System Files", "0");
    u.GetExifTags()->AddField("Camera Model", "272");
    // An excluded folder is an object with a Path inside, so this list tests nesting and not just
    // plain fields.
    u.GetExcludeDirs()->AddConfigObj("0")->AddField("Path", "/proc");
    ZOT_ClsModuleInfo module;
    module.SetModuleName("Default File Classification Plugin");
    module.SetFileName("/usr/share/trovix/plugins/default.xml");
    module.SetMode(0);
    module.SetModuleId(3);
    u.GetPluginList()->AddModule(module);
    auto* user = new ZOT_QelUser();
    user->SetUserName("alice");
    user->SetPassword("alice-secret");
    // Two separate bits, together 1152, which have to come back as one number.
    user->SetPermissions(1024 | 128);
    ASSERT_TRUE(u.GetUserList()->AddUser(user));
    auto* disk = new ZOT_NetDisk();
    disk->SetShareName("//files/share");
    disk->SetUserName("bob");
    disk->SetPassword("disk-secret");
    ASSERT_TRUE(u.GetNetDisks()->AddDisk(disk));
}

// Compares the options of the list macro only. Users, disks, plugins and the other lists are
// compared by the tests themselves. withSecrets decides about the last kind in the list, the
// passwords.
void ExpectSameOptions(const QEL_ConfigUser& a, const QEL_ConfigUser& b, bool withSecrets) {
#define C_NUM(name, def) EXPECT_EQ(a.Get##name(), b.Get##name()) << #name;
#define C_TEXT(name, def) EXPECT_STREQ(a.Get##name(), b.Get##name()) << #name;
#define C_SECRET(name, def)                                                                                  \
    if (withSecrets) {                                                                                       \
        EXPECT_STREQ(a.Get##name(), b.Get##name()) << #name;                                                 \
    }
    QEL_CONFIG_USER_OPTIONS(C_NUM, C_NUM, C_NUM, C_NUM, C_TEXT, C_TEXT, C_SECRET)
#undef C_NUM
#undef C_TEXT
#undef C_SECRET
}

// These passwords sit in the user and disk lists, not in the options, so a search for leaked text
// has to look for them separately.
const char* const kSecretTexts[] = {"alice-secret", "disk-secret"};

} // namespace

// InitDefaultPlugins has to go on to another place when the configured folder gives nothing, and
// must still end with the default plugin in the list.
TEST(QEL_ConfigUser, PluginsAreFoundWhenTheConfiguredFolderHasNone) {
    // A program run from the build tree: the configured folder is the installed one and is missing.
    QEL_Config config(QEL_PRODUCT_SERVER);
    config.SetPluginsDir("/nonexistent/trovix/plugins");
    QEL_MgmConfigUser user(&config, nullptr);
    ASSERT_EQ(user.InitDefaultPlugins(), 1);
    EXPECT_TRUE(user.GetPluginList()->IsModuleExists("Default File Classification Plugin"));
}

// The stored text is read as a number and reduced to 0 or 1: "2" and "-1" give 1, letters read as
// zero. An absent, empty or null name gives 0 as well, so a caller cannot tell a missing option
// from one that is off.
TEST(QEL_ConfigUser, AdvancedOptionReadsTheValueAsANumber) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    ZOT_ConfigObj* options = user.GetAdvancedOptions();
    options->AddField("two", "2");
    options->AddField("letters", "abc");
    options->AddField("zero", "0");
    options->AddField("minus", "-1");
    struct Case {
        const char* name;
        int expected;
    } const cases[] = {{"two", 1},    {"letters", 0}, {"zero", 0}, {"minus", 1},
                       {"absent", 0}, {"", 0},        {nullptr, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(user.GetAdvancedOption(c.name), c.expected) << (c.name ? c.name : "(null)");
}

TEST(QEL_ConfigUser, SetAndToggleChangeOnlyExistingOptions) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    ZOT_ConfigObj* options = user.GetAdvancedOptions();
    options->AddField("a", "1");
    options->AddField("b", "0");
    options->AddField("c", "text");
    // The number is stored as given and not reduced to 0 or 1, so 5 is kept as "5".
    EXPECT_TRUE(user.SetAdvancedOption("a", 5));
    EXPECT_EQ(ValueAt(options, "a"), "5");
    EXPECT_TRUE(user.SetAdvancedOption("a", -1));
    EXPECT_EQ(ValueAt(options, "a"), "-1");
    // A name that is not there is refused and not added, which the field count at the end
    // confirms.
    EXPECT_FALSE(user.SetAdvancedOption("missing", 1));
    EXPECT_FALSE(user.SetAdvancedOption("", 1));
    EXPECT_TRUE(user.ToggleAdvancedOption("a")); // "-1" reads as non-zero
    EXPECT_EQ(ValueAt(options, "a"), "0");
    EXPECT_TRUE(user.ToggleAdvancedOption("b"));
    EXPECT_EQ(ValueAt(options, "b"), "1");
    EXPECT_TRUE(user.ToggleAdvancedOption("c")); // letters read as 0
    EXPECT_EQ(ValueAt(options, "c"), "1");
    EXPECT_FALSE(user.ToggleAdvancedOption("missing"));
    EXPECT_EQ(options->GetFieldCount(), 3u);
}

// The description is the field's name and the number its value, so the lookup searches by value. A
// number that is not listed gives "Unknown" and not null.
TEST(QEL_ConfigUser, ExifTagDescriptionByNumber) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    user.GetExifTags()->AddField("Camera Make", "271");
    user.GetExifTags()->AddField("Camera Model", "272");
    EXPECT_STREQ(user.GetExifTagDescription(272), "Camera Model");
    EXPECT_STREQ(user.GetExifTagDescription(271), "Camera Make");
    EXPECT_STREQ(user.GetExifTagDescription(273), "Unknown");
}

// The 32-bit counter wraps: 0xFFFFFFFF plus 2 is 1.
TEST(QEL_ConfigUser, CountersAddWithoutOverflowChecks) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    user.SetTotalFiles(0xFFFFFFFF);
    user.AddTotalFiles(2);
    EXPECT_EQ(user.GetTotalFiles(), 1u);
    user.AddTotalSpace(5);
    user.AddTotalSpace(7);
    EXPECT_EQ(user.GetTotalSpace(), 12u);
    user.AddStartCount();
    user.AddTotalTasks();
    EXPECT_EQ(user.GetStartCount(), 1u);
    EXPECT_EQ(user.GetTotalTasks(), 1u);
    // The product type is the one of the configuration the profile was built on.
    EXPECT_EQ(user.GetProductType(), uint32_t(QEL_PRODUCT_SERVER));
}

// Saving reports success although the folder does not exist and no file appears, so a caller
// cannot take the 1 as proof of a file. The other calls here answer with neutral values: success
// for the defaults and shortcuts, no commands, an empty key description.
TEST(QEL_ConfigUser, ManagementKindPersistsNothing) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    user.SetConfigFileName("/nonexistent/dir/file.cfg");
    uint32_t error = 0;
    EXPECT_EQ(user.SaveConfig(&error), 1);
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/dir/file.cfg"));
    EXPECT_EQ(user.InitDefConfig(&config), 1);
    EXPECT_EQ(user.ValidateShortcuts(129, 1), 1);
    EXPECT_EQ(user.GetCommandCount(), 0u);
    EXPECT_STREQ(user.GetKeyDescription(3), "");
    QEL_Command* command = nullptr;
    EXPECT_EQ(user.GetCommandByKey("F9", &command), 0);
}

TEST(QEL_ConfigUser, DefaultAdvancedOptionsReplaceTheOptionsInTableOrder) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    TestConfigUser user(&config, nullptr);
    // An option that is not in the table, put there to show that the defaults replace the list and
    // are not merged into it.
    user.GetAdvancedOptions()->AddField("Obsolete Option", "1");
    ASSERT_TRUE(user.InitDefaultAdvancedOptions(QEL_PRODUCT_SERVER));
    ZOT_ConfigObj* options = user.GetAdvancedOptions();
    ASSERT_EQ(options->GetFieldCount(), 3u);
    // The order counts too: position 0 has to be the first row of the table.
    EXPECT_STREQ(options->GetFieldList()->GetNameByPos(0), "Show Main Toolbar");
    EXPECT_EQ(ValueAt(options, "Show Main Toolbar"), "1");
    EXPECT_EQ(ValueAt(options, "Enable Crash Log File"), "0");
    EXPECT_FALSE(options->IsFieldExists("Obsolete Option"));
}

TEST(QEL_ConfigUser, PlainRoundTripCarriesEveryOptionAndList) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser source(&config, nullptr);
    FillOptions(source);
    ZOT_ConfigObj tree("UserConfig");
    // The plain form holds the passwords in clear, which is why the comparison below can include
    // them.
    ASSERT_TRUE(source.Serialize(&tree, QEL_SECRETS_PLAIN));
    EXPECT_EQ(ValueAt(&tree, "FileType"), "1011");
    // Type and version are written from the configuration and the program, not from anything
    // FillOptions set.
    EXPECT_EQ(ValueAt(&tree, "ProductType"), "129");
    EXPECT_EQ(ValueAt(&tree, "SavedProductVersion"), QEL_PRODUCT_VERSION);

    // A new profile, so whatever matches the filled one below has to come from the tree.
    QEL_MgmConfigUser target(&config, nullptr);
    ASSERT_TRUE(target.Deserialize(&config, &tree, QEL_CONFIG_PART_ALL));
    ExpectSameOptions(source, target, true);
    EXPECT_STREQ(target.GetSavedProductVersion(), QEL_PRODUCT_VERSION);
    EXPECT_TRUE(target.GetAdvancedOptions()->IsEqual(source.GetAdvancedOptions()));
    EXPECT_TRUE(target.GetExifTags()->IsEqual(source.GetExifTags()));
    EXPECT_TRUE(target.GetExcludeDirs()->IsEqual(source.GetExcludeDirs()));
    ZOT_ClsModuleInfo* module = nullptr;
    ASSERT_TRUE(target.GetPluginList()->GetModule("Default File Classification Plugin", &module));
    EXPECT_STREQ(module->GetFileName(), "/usr/share/trovix/plugins/default.xml");
    EXPECT_EQ(module->GetModuleId(), 3u);
    ZOT_QelUser* user = nullptr;
    ASSERT_TRUE(target.GetUserList()->GetUser("alice", &user));
    // List entries carry their own passwords, which the comparison of options does not reach.
    EXPECT_STREQ(user->GetPassword(), "alice-secret");
    EXPECT_EQ(user->GetPermissions(), 1024u | 128u);
    ZOT_NetDisk* disk = nullptr;
    ASSERT_TRUE(target.GetNetDisks()->GetDisk("//files/share", &disk));
    EXPECT_STREQ(disk->GetPassword(), "disk-secret");
}

// The flags choose which lists are read, while the options are read even with flags 0. A list that
// was not chosen stays as it is and is not emptied.
TEST(QEL_ConfigUser, FlagsSelectTheLists) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser source(&config, nullptr);
    FillOptions(source);
    ZOT_ConfigObj tree("UserConfig");
    ASSERT_TRUE(source.Serialize(&tree, QEL_SECRETS_PLAIN));
    QEL_MgmConfigUser target(&config, nullptr);
    // Present before the load, so it would vanish if the options list were replaced in spite of
    // the flags.
    target.GetAdvancedOptions()->AddField("Kept", "1");
    ASSERT_TRUE(target.Deserialize(&config, &tree, 0));
    EXPECT_STREQ(target.GetEmailServer(), source.GetEmailServer()); // options are always read
    EXPECT_TRUE(target.GetAdvancedOptions()->IsFieldExists("Kept"));
    EXPECT_EQ(target.GetUserList()->Count(), 0u);
    EXPECT_EQ(target.GetNetDisks()->Count(), 0u);
    EXPECT_EQ(target.GetPluginList()->Count(), 0u);
}

TEST(QEL_ConfigUser, ClientFormCarriesNoSecretAndAnEmptyOneKeepsTheStored) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser server(&config, nullptr);
    FillOptions(server);
    ZOT_ConfigObj toClient("UserConfig");
    ASSERT_TRUE(server.Serialize(&toClient)); // the default form is the client's
    // The password fields go out empty, and the tree is searched as well, since a secret could
    // also turn up under another name.
    for (const char* name : {"EmailPassword", "OdbcPassword", "ServerPassword", "ConnectPassword"}) {
        EXPECT_EQ(ValueAt(&toClient, name), "") << name;
        EXPECT_FALSE(TreeContains(&toClient, server.GetServerPassword()));
    }
    EXPECT_FALSE(TreeContains(&toClient, server.GetEmailPassword()));
    EXPECT_FALSE(TreeContains(&toClient, server.GetOdbcPassword()));
    EXPECT_FALSE(TreeContains(&toClient, server.GetConnectPassword()));
    for (const char* secret : kSecretTexts)
        EXPECT_FALSE(TreeContains(&toClient, secret)) << secret;
    // The sealed block stays with the server too: the client gets neither clear nor enciphered
    // secrets.
    EXPECT_FALSE(toClient.IsFieldExists(QEL_SEALED_CHILD));

    // The client sends the object back with one setting changed and a new ODBC password.
    ZOT_Field* field = nullptr;
    // The tree is edited in place, as a client would return it: one ordinary option, one password
    // typed anew, the other passwords still empty.
    ASSERT_TRUE(toClient.GetFieldByName("MaxActiveTasks", &field));
    field->SetValue("9");
    ASSERT_TRUE(toClient.GetFieldByName("OdbcPassword", &field));
    field->SetValue("new-odbc");
    // Copied into a string of its own, because the profile is about to be read again and the
    // pointer would then show the new value, not the old one.
    std::string emailPassword = server.GetEmailPassword();
    // The same profile reads its own edited form. An empty password means "unchanged", so the
    // stored one stays, while "new-odbc" replaces its predecessor.
    ASSERT_TRUE(server.Deserialize(&config, &toClient, QEL_CONFIG_PART_ALL));
    EXPECT_EQ(server.GetMaxActiveTasks(), 9u);
    EXPECT_STREQ(server.GetOdbcPassword(), "new-odbc");
    EXPECT_EQ(server.GetEmailPassword(), emailPassword);
    ZOT_QelUser* user = nullptr;
    // The users and disks are read from the tree as well, where they came without passwords, so
    // theirs have to be taken over from the entries already stored.
    ASSERT_TRUE(server.GetUserList()->GetUser("alice", &user));
    EXPECT_STREQ(user->GetPassword(), "alice-secret");
    ZOT_NetDisk* disk = nullptr;
    ASSERT_TRUE(server.GetNetDisks()->GetDisk("//files/share", &disk));
    EXPECT_STREQ(disk->GetPassword(), "disk-secret");
}

// A secret sent back empty stays only with the server, port, account or data source it was typed for: a
// change of any of them without a secret of its own empties it and names it.
TEST(QEL_ConfigUser, AnEmptySecretKeepsTheStoredOneOnlyForItsOwnEndpoint) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    struct Row {
        const char* field;
        const char* value;
        const char* secret; // the secret that goes, or null: every one stays
    };
    // Each row changes a single field. The first is tied to no secret and shows that an ordinary
    // change costs nothing; the others each belong to the endpoint of one password.
    const Row rows[] = {
        {"MaxActiveTasks", "9", nullptr},
        {"EmailServer", "other.example", "EmailPassword"},
        {"EmailServerPort", "2526", "EmailPassword"},
        {"EmailAccount", "someone", "EmailPassword"},
        {"OdbcDataSource", "Other", "OdbcPassword"},
        {"OdbcUser", "someone", "OdbcPassword"},
        {"ServerUserName", "someone", "ServerPassword"},
        {"ConnectHostName", "other", "ConnectPassword"},
        {"ConnectControlPort", "2000", "ConnectPassword"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        // A new profile for each row, so that a secret lost in one row does not affect the next.
        QEL_MgmConfigUser server(&config, nullptr);
        FillOptions(server);
        // Known starting values, so that the rows really change them: the port, for example, goes
        // from 2525 to 2526.
        server.SetEmailServer("mail.example");
        server.SetEmailServerPort(2525);
        server.SetConnectControlPort(1000);
        ZOT_ConfigObj sent("UserConfig");
        ASSERT_TRUE(server.Serialize(&sent));
        ZOT_Field* field = nullptr;
        ASSERT_TRUE(sent.GetFieldByName(row.field, &field));
        field->SetValue(row.value);
        // Copies of the texts, since the load below may change what the getters point at.
        const std::map<std::string, std::string> before = {{"EmailPassword", server.GetEmailPassword()},
                                                           {"OdbcPassword", server.GetOdbcPassword()},
                                                           {"ServerPassword", server.GetServerPassword()},
                                                           {"ConnectPassword", server.GetConnectPassword()}};
        ASSERT_TRUE(server.Deserialize(&config, &sent, QEL_CONFIG_PART_ALL));
        const std::map<std::string, std::string> after = {{"EmailPassword", server.GetEmailPassword()},
                                                          {"OdbcPassword", server.GetOdbcPassword()},
                                                          {"ServerPassword", server.GetServerPassword()},
                                                          {"ConnectPassword", server.GetConnectPassword()}};
        // All four passwords are checked in each row. With EmailServerPort changed, EmailPassword
        // has to be empty and the other three as before.
        for (const auto& [name, value] : before) {
            // An empty starting value would make "kept" and "dropped" look the same.
            ASSERT_FALSE(value.empty()) << name;
            EXPECT_EQ(after.at(name), row.secret && name == row.secret ? "" : value) << name;
        }
        // The dropped secret is reported as well as emptied, so that the user can be asked to type
        // it again.
        EXPECT_EQ(server.GetDroppedSecrets().size(), row.secret ? 1u : 0u);
        // A secret that comes along with the change is taken.
        if (!row.secret) continue;
        // The tree still holds the changed endpoint. With a password beside it, that password is
        // taken, and the list of dropped secrets starts anew with each load.
        ASSERT_TRUE(sent.GetFieldByName(row.secret, &field));
        field->SetValue("typed-again");
        ASSERT_TRUE(server.Deserialize(&config, &sent, QEL_CONFIG_PART_ALL));
        EXPECT_TRUE(server.GetDroppedSecrets().empty());
    }
}

// A sealed secret opens only while the record names the endpoint it was sealed with: a file or backup
// edited to name another finds it empty and names it. One sealed without its endpoint is taken only in a
// scope that accepts it (the load of the program's own file).
TEST(QEL_ConfigUser, ASealedSecretOpensOnlyForTheEndpointItWasSealedWith) {
    TempDir dir;
    QEL_Config config(QEL_PRODUCT_SERVER);
    struct Row {
        const char* field;
        const char* value;
        const char* secret; // the secret that goes, or null: every one stays
        const char* named;  // as GetDroppedSecrets names it
    };
    // The named texts are the readable ones that GetDroppedSecrets returns, not the field names of
    // the tree.
    const Row rows[] = {
        {"MaxActiveTasks", "9", nullptr, nullptr},
        {"EmailServer", "other.example", "EmailPassword", "SMTP"},
        {"EmailServerPort", "2526", "EmailPassword", "SMTP"},
        {"EmailAccount", "someone", "EmailPassword", "SMTP"},
        {"OdbcDataSource", "Other", "OdbcPassword", "ODBC"},
        {"OdbcUser", "someone", "OdbcPassword", "ODBC"},
        {"ServerUserName", "someone", "ServerPassword", "server account"},
        {"ConnectControlPort", "2000", "ConnectPassword", "server connection"},
    };
    // Each row runs twice: with secrets sealed together with their endpoints, and with secrets
    // sealed without them.
    for (const bool legacy : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.field) + (legacy ? " (sealed without endpoints)" : ""));
            QEL_MgmConfigUser writer(&config, nullptr);
            // The first load in the empty folder makes the key. Later profiles that load from the
            // same folder get the same key and can open what this one sealed.
            ASSERT_TRUE(writer.LoadSecretKey(dir.Path().c_str()));
            FillOptions(writer);
            writer.SetEmailServerPort(2525);
            ZOT_ConfigObj tree("UserConfig");
            // To seal without endpoints, the tree is written in the state just before sealing, the
            // endpoints are taken out, and only then is it sealed. The order matters, since
            // afterwards they would be inside the enciphered part.
            if (legacy) {
                ASSERT_TRUE(writer.Serialize(&tree, QEL_SECRETS_TO_SEAL));
                test_files::DropSealedEndpoints(&tree);
                ASSERT_TRUE(QEL_SealSecrets(&tree, writer.GetSecretKey()));
            } else {
                ASSERT_TRUE(writer.Serialize(&tree, QEL_SECRETS_SEALED));
            }
            // The field is changed after sealing, in the part of the tree that is still readable,
            // so the record now names another endpoint than the seal does.
            ZOT_Field* field = nullptr;
            ASSERT_TRUE(tree.GetFieldByName(row.field, &field));
            field->SetValue(row.value);
            const std::map<std::string, std::string> written = {
                {"EmailPassword", writer.GetEmailPassword()},
                {"OdbcPassword", writer.GetOdbcPassword()},
                {"ServerPassword", writer.GetServerPassword()},
                {"ConnectPassword", writer.GetConnectPassword()}};

            // A reader with the same key, as a restore or import on the same server reads it.
            QEL_MgmConfigUser reader(&config, nullptr);
            ASSERT_TRUE(reader.LoadSecretKey(dir.Path().c_str()));
            // The load succeeds even where a secret cannot be taken: the rest of the profile is
            // read and only that secret stays empty.
            ASSERT_TRUE(reader.Deserialize(&config, &tree, QEL_CONFIG_PART_ALL));
            const std::map<std::string, std::string> read = {{"EmailPassword", reader.GetEmailPassword()},
                                                             {"OdbcPassword", reader.GetOdbcPassword()},
                                                             {"ServerPassword", reader.GetServerPassword()},
                                                             {"ConnectPassword", reader.GetConnectPassword()}};
            // With the mail port edited, EmailPassword is empty and the other three open as
            // written. In the runs without endpoints all four stay empty, since there is nothing
            // to compare the record with.
            for (const auto& [name, value] : written) {
                ASSERT_FALSE(value.empty()) << name;
                // Outside the scope nothing sealed without its endpoint is taken.
                EXPECT_EQ(read.at(name), legacy || (row.secret && name == row.secret) ? "" : value) << name;
            }
            const std::vector<std::string>& dropped = reader.GetDroppedSecrets();
            // A changed endpoint has to be named in both runs. For the unchanged row an empty list
            // is asked for only when the endpoints were sealed in.
            if (row.named)
                EXPECT_NE(std::find(dropped.begin(), dropped.end(), row.named), dropped.end());
            else if (!legacy)
                EXPECT_TRUE(dropped.empty());

            // The program's own file: what was sealed without an endpoint is taken this once.
            QEL_MgmConfigUser own(&config, nullptr);
            ASSERT_TRUE(own.LoadSecretKey(dir.Path().c_str()));
            // This object opens the scope for as long as it lives, so it has to exist before the
            // load. It ends with the row, so the reader of the next row is outside it again.
            QEL_UnboundSeals unbound;
            ASSERT_TRUE(own.Deserialize(&config, &tree, QEL_CONFIG_PART_ALL));
            // The count shows how many secrets were accepted without an endpoint. Those sealed
            // with one do not count, which gives 0 in the normal run.
            EXPECT_EQ(unbound.GetTaken(), legacy ? 5u : 0u); // the four options and the network disk
            // Holds for the rows with an edited mail server too: without a sealed endpoint the
            // change cannot be noticed, so the password is accepted.
            if (legacy) EXPECT_STREQ(own.GetEmailPassword(), written.at("EmailPassword").c_str());
        }
}

TEST(QEL_ConfigUser, SealedFormStoresSecretsOnlyEnciphered) {
    TempDir dir;
    QEL_Config config(QEL_PRODUCT_SERVER);
    config.SetRootDir(dir.Path().c_str());
    QEL_MgmConfigUser server(&config, nullptr);
    // Init settles both the profile's file and its key, so sealing works from here on without a
    // separate LoadSecretKey.
    ASSERT_TRUE(server.Init(&config, nullptr));
    // With no profile name given, the server's file gets this default name in the root folder.
    EXPECT_EQ(std::string(server.GetConfigFileName()), dir.File("trovsrs.cfg"));
    FillOptions(server);
    ZOT_ConfigObj tree("UserConfig");
    ASSERT_TRUE(server.Serialize(&tree, QEL_SECRETS_SEALED));
    EXPECT_FALSE(TreeContains(&tree, server.GetServerPassword()));
    EXPECT_FALSE(TreeContains(&tree, server.GetOdbcPassword()));
    for (const char* secret : kSecretTexts)
        EXPECT_FALSE(TreeContains(&tree, secret)) << secret;
    EXPECT_TRUE(tree.IsFieldExists(QEL_SEALED_CHILD));
    // The tree is saved directly because SaveConfig of this kind of profile writes nothing.
    ASSERT_TRUE(tree.Save(server.GetConfigFileName(), ZOT_CONFIG_FILE_CONFIGURATION, 9, nullptr));

    // A server started later loads the file with the key beside it.
    QEL_MgmConfigUser restarted(&config, nullptr);
    // Finds the key file made by the first profile and must use it. A new key could not open the
    // saved secrets.
    ASSERT_TRUE(restarted.Init(&config, nullptr));
    ZOT_ConfigObj loaded("UserConfig");
    ASSERT_TRUE(loaded.Load(restarted.GetConfigFileName(), nullptr));
    ASSERT_TRUE(restarted.Deserialize(&config, &loaded, QEL_CONFIG_PART_ALL));
    // Includes the passwords, which proves that they were opened and not just left empty.
    ExpectSameOptions(server, restarted, true);
    ZOT_QelUser* user = nullptr;
    ASSERT_TRUE(restarted.GetUserList()->GetUser("alice", &user));
    EXPECT_STREQ(user->GetPassword(), "alice-secret");

    struct stat st {};
    // The key opens the secrets in the file beside it, so the key file may be read and written by
    // its owner only.
    ASSERT_EQ(stat(dir.File(QEL_SECRET_KEY_FILE).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(QEL_ConfigUser, SealedSecretsUnderAnotherKeyKeepTheStoredValues) {
    TempDir first;
    TempDir second;
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser writer(&config, nullptr);
    // Two folders give two keys, so the reader below cannot open what this profile sealed.
    ASSERT_TRUE(writer.LoadSecretKey(first.Path().c_str()));
    writer.SetOdbcPassword("odbc-secret");
    ZOT_ConfigObj tree("UserConfig");
    ASSERT_TRUE(writer.Serialize(&tree, QEL_SECRETS_SEALED));

    ZOT_CaptureLogSink log;
    QEL_MgmConfigUser reader(&config, nullptr);
    ASSERT_TRUE(reader.LoadSecretKey(second.Path().c_str()));
    // A value of the reader's own, to tell "kept" from "emptied" after the load.
    reader.SetOdbcPassword("kept");
    // A foreign key does not make the load fail. The sealed secrets are passed over with a warning
    // and the stored ones stay.
    ASSERT_TRUE(reader.Deserialize(&config, &tree, QEL_CONFIG_PART_ALL));
    EXPECT_STREQ(reader.GetOdbcPassword(), "kept");
    EXPECT_TRUE(log.Contains("cannot open sealed secrets", 4));
    EXPECT_FALSE(log.Contains("odbc-secret"));
}

// Without its key file a profile makes a new key only where no saved version of it holds sealed secrets:
// the next save would write the file again without them.
TEST(QEL_ConfigUser, AMissingKeyIsMadeOnlyWhenNoSavedVersionHoldsSealedSecrets) {
    struct Case {
        const char* what;
        bool fileSealed, fileClear, backupSealed; // what the folder holds besides no key
        bool started;
    } const cases[] = {
        {"nothing saved yet", false, false, false, true},
        {"a file without secrets", false, true, false, true},
        {"a file with sealed secrets", true, false, false, false},
        {"only the backup holds them", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        QEL_Config config(QEL_PRODUCT_SERVER);
        config.SetRootDir(dir.Path().c_str());
        const std::string file = dir.File("trovsrs.cfg");
        // Writes one saved version of the profile. LoadSecretKey makes the key file if there is
        // none, so a key is left in the folder even when the tree is a plain one.
        auto save = [&](const std::string& path, bool sealed) {
            QEL_MgmConfigUser writer(&config, nullptr);
            ASSERT_TRUE(writer.LoadSecretKey(dir.Path().c_str()));
            ZOT_ConfigObj tree("UserConfig");
            ASSERT_TRUE(sealed ? writer.Serialize(&tree, QEL_SECRETS_SEALED) : tree.AddField("Plain", "1"));
            ASSERT_TRUE(tree.Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, nullptr));
        };
        if (c.fileSealed || c.fileClear) save(file, c.fileSealed);
        // The backup is the profile's file name with .bak added, and Init has to look there as
        // well.
        if (c.backupSealed) save(file + ".bak", true);
        // Removed only now, because save needs the key for sealing. In the first case there is no
        // key file, and remove then just returns false.
        std::filesystem::remove(dir.File(QEL_SECRET_KEY_FILE));
        ZOT_CaptureLogSink log;
        QEL_MgmConfigUser user(&config, nullptr);
        EXPECT_EQ(user.Init(&config, nullptr), c.started ? 1 : 0);
        // When Init refuses, it must not leave a new key behind, or the next start would take that
        // key for the right one.
        EXPECT_EQ(std::filesystem::exists(dir.File(QEL_SECRET_KEY_FILE)), c.started);
        // Whoever runs the server learns from the log which file has to be brought back, and no
        // such line appears when the start is allowed.
        EXPECT_EQ(log.Contains("The key file " + dir.File(QEL_SECRET_KEY_FILE) + " is missing", 5),
                  !c.started);
    }
}

TEST(QEL_ConfigUser, SealingWithoutAKeyFails) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    ZOT_CaptureLogSink log;
    ZOT_ConfigObj tree("UserConfig");
    user.SetServerPassword("never-in-clear");
    // Neither Init nor LoadSecretKey was called, so there is no key. Serialize has to fail rather
    // than fall back to clear text.
    EXPECT_FALSE(user.Serialize(&tree, QEL_SECRETS_SEALED));
    // The caller still holds the tree after the failure, so it must not contain the password even
    // if it was partly filled.
    EXPECT_FALSE(TreeContains(&tree, "never-in-clear"));
    EXPECT_TRUE(log.Contains("no key to seal", 5));
}

// A 32-bit option accepts both the signed and the unsigned spelling of its bits: -1 read into an
// unsigned option is 0xFFFFFFFF, -2 is 0xFFFFFFFE, and 4294967295 read into a signed one is -1.
TEST(QEL_ConfigUser, NegativeDecimalReadsBackAsTheSame32BitValue) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    ZOT_ConfigObj tree("UserConfig");
    tree.AddField("CurrentCommandId", int32_t(-1));
    tree.AddField("MaxActiveTasks", int32_t(-2));
    tree.AddField("EnableEmail", uint32_t(0xFFFFFFFF));
    ASSERT_TRUE(user.Deserialize(&config, &tree, 0));
    EXPECT_EQ(user.GetCurrentCommandId(), 0xFFFFFFFFu);
    EXPECT_EQ(user.GetMaxActiveTasks(), 0xFFFFFFFEu);
    EXPECT_EQ(user.GetEnableEmail(), -1);
}

// Each value fails in its own way: a word, a port above 65535, an exponent, 4294967296 as the
// first number that needs more than 32 bits, and a leading space. None of them is cut or read in
// part; the load is refused and logged.
TEST(QEL_ConfigUser, DeserializeRefusesMalformedOptions) {
    struct Case {
        const char* field;
        const char* value;
    } const cases[] = {{"MaxActiveTasks", "ten"},
                       {"ProxyPort", "70000"},
                       {"TotalSpace", "1e3"},
                       {"EnableEmail", "4294967296"},
                       {"MaxReportFiles", " 5"}};
    QEL_Config config(QEL_PRODUCT_SERVER);
    for (const Case& c : cases) {
        ZOT_CaptureLogSink log;
        QEL_MgmConfigUser user(&config, nullptr);
        ZOT_ConfigObj tree("UserConfig");
        tree.AddField(c.field, c.value);
        EXPECT_FALSE(user.Deserialize(&config, &tree, 0)) << c.field << "=" << c.value;
        EXPECT_TRUE(log.Contains("invalid user options", 5));
    }
}

TEST(QEL_ConfigUser, InitChoosesTheProfileFile) {
    TempDir dir;
    QEL_Config server(QEL_PRODUCT_SERVER);
    // Neither of the two folders exists yet, so Init has to make the whole path before it can put
    // the key there.
    server.SetRootDir((dir.Path() + "/state/sub").c_str());
    QEL_MgmConfigUser serverUser(&server, nullptr);
    // The second argument is the profile's name and becomes the file name: "night" gives night.cfg
    // in the root folder.
    ASSERT_TRUE(serverUser.Init(&server, "night"));
    EXPECT_EQ(std::string(serverUser.GetConfigFileName()), dir.Path() + "/state/sub/night.cfg");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/state/sub"));
    EXPECT_EQ(strlen(serverUser.GetSecretKey()), 64u);

    // The name goes into a path, so one with a slash or made of dots only is refused; it could
    // lead out of the root folder.
    for (const char* bad : {"../escape", "a/b", "..", "."}) {
        ZOT_CaptureLogSink log;
        EXPECT_FALSE(serverUser.Init(&server, bad)) << bad;
    }

    QEL_Config desktop(QEL_PRODUCT_DESKTOP);
    QEL_MgmConfigUser desktopUser(&desktop, nullptr);
    // Copied before setenv, which may invalidate the pointer that getenv returned. The flag below
    // is needed because an empty text could mean unset or set to nothing.
    std::string saved = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    bool had = getenv("XDG_CONFIG_HOME") != nullptr;
    setenv("XDG_CONFIG_HOME", (dir.Path() + "/xdg").c_str(), 1);
    // A desktop profile does not use the root folder. It goes to the trovix folder below
    // XDG_CONFIG_HOME and is called default.cfg when no name is given.
    EXPECT_TRUE(desktopUser.Init(&desktop, nullptr));
    EXPECT_EQ(std::string(desktopUser.GetConfigFileName()), dir.Path() + "/xdg/trovix/default.cfg");
    // A folder that cannot be made is named with the system's reason, in words for the user.
    const std::string file = dir.Path() + "/a-file";
    { std::ofstream(file) << "x"; }
    // The variable now points at an ordinary file, so making a folder below it fails with ENOTDIR,
    // even for root.
    setenv("XDG_CONFIG_HOME", file.c_str(), 1);
    {
        ZOT_CaptureLogSink log;
        EXPECT_FALSE(desktopUser.Init(&desktop, nullptr));
        EXPECT_TRUE(log.Contains(
            "Cannot create the user configuration folder " + file + "/trovix: Not a directory", 5));
    }
    // The environment belongs to the whole process, so the variable goes back to its old value or
    // is removed again if it was not set.
    if (had)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(QEL_Secrets, RedactionMasksEveryPasswordOfADump) {
    TempDir dir;
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    ASSERT_TRUE(user.LoadSecretKey(dir.Path().c_str()));
    FillOptions(user);
    ZOT_ConfigObj plain("UserConfig");
    ASSERT_TRUE(user.Serialize(&plain, QEL_SECRETS_PLAIN));
    // The return value counts the masked secrets, so a password field that the masking does not
    // know shows as a lower number.
    EXPECT_EQ(QEL_RedactSecrets(&plain), 6u); // four options, the user's and the disk's
    EXPECT_FALSE(TreeContains(&plain, "alice-secret"));
    EXPECT_FALSE(TreeContains(&plain, user.GetOdbcPassword()));
    // The account name next to a password stays readable, since only the secrets are masked.
    EXPECT_EQ(ValueAt(&plain, "ServerUserName"), user.GetServerUserName()); // other values untouched
    ZOT_ConfigObj sealed("UserConfig");
    ASSERT_TRUE(user.Serialize(&sealed, QEL_SECRETS_SEALED));
    // In a sealed tree the enciphered block is taken out altogether instead of being masked.
    QEL_RedactSecrets(&sealed);
    EXPECT_FALSE(sealed.IsFieldExists(QEL_SEALED_CHILD));
}

TEST(QEL_ConfigUser, ValidateShortcutAddsMissingAndKeepsTheUsersKeys) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    // Two keys count as the user's own choice before the cases start: F9 for command 1 and Ctrl+P
    // for command 2.
    ASSERT_TRUE(user.ValidateShortcut(1, "F9", 0));
    ASSERT_TRUE(user.ValidateShortcut(2, "Ctrl+P", 0));
    struct Case {
        uint32_t id;
        const char* key;
        int reset;
        int result;
        const char* expected; // the shortcut's key afterwards; null: no such shortcut
    } const cases[] = {
        {1, "F5", 0, 1, "F9"},   // the user's key stays
        {1, "F5", 1, 1, "F5"},   // reset takes the default
        {3, "F11", 0, 1, "F11"}, // missing: added with the key
        {4, "Ctrl+P", 0, 1, ""}, // the key is another shortcut's: added without one
        {23, "Ctrl+J", 0, 1, "Ctrl+J"}, {5, nullptr, 0, 0, nullptr},
    };
    // The cases share one profile and build on each other, so their order counts. Command 1 still
    // has F9 in the first case and gets F5 by the reset in the second. Command 4 asks for Ctrl+P,
    // which command 2 holds, and so is added with an empty key. A null key adds nothing and
    // returns 0.
    for (const Case& c : cases) {
        EXPECT_EQ(user.ValidateShortcut(c.id, c.key, c.reset), c.result) << c.id;
        EXPECT_EQ(user.IsKeyboardShortcutExists(c.id), c.expected != nullptr) << c.id;
        ZOT_KeyCommand* shortcut = nullptr;
        if (c.expected && user.GetKeyboardShortcuts()->GetItem(c.id, &shortcut)) {
            EXPECT_STREQ(shortcut->GetKey(), c.expected) << c.id;
        }
    }
    EXPECT_EQ(user.ClearShortcuts(), 1);
    EXPECT_EQ(user.GetKeyboardShortcuts()->Count(), 0u);
}

TEST(QEL_ConfigUser, LogEmailShortcutRuleAndStatisticsPartsRoundTrip) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser source(&config, nullptr);
    // From here on each part gets a value of its own, so that a part written into another's place
    // is found when it is read back.
    source.GetErrorLogOptions()->SetFormat(2);
    source.GetTaskLogOptions()->SetHistory(30);
    source.GetMessageLogOptions()->SetMode(1);
    source.GetErrorNotificationsOptions()->SetSubject("Errors on \xC3\xA4");
    source.GetStatusNotificationsOptions()->SetFormat(6);
    source.GetStatusReportsOptions()->SetFlags(5);
    ASSERT_TRUE(source.ValidateShortcut(1, "F9", 0));
    ASSERT_TRUE(source.ValidateShortcut(23, "Ctrl+J", 0));
    ZOT_SearchRuleFactory factory(&source, 1);
    ASSERT_TRUE(source.GetRules()->AddRule(&factory, ZOT_RULE_NAME, nullptr, 0xFFFFFFFF, 0xFFFFFFFF));
    source.GetInputStats()->SetTotalTasks(12);
    // 2 to the power of 40 needs more than 32 bits, so a statistic cut short would read back as 0.
    source.GetInputStats()->SetTotalSpace(1ull << 40);
    ZOT_ConfigObj tree("UserConfig");
    ASSERT_TRUE(source.Serialize(&tree, QEL_SECRETS_PLAIN));

    struct Case {
        uint32_t flags;
        bool lists; // shortcuts, rules and statistics read
    } const cases[] = {{QEL_CONFIG_PART_ALL, true}, {0, false}};
    // One tree is read twice, with all parts and with none, which separates what the flags control
    // from what is always read.
    for (const Case& c : cases) {
        QEL_MgmConfigUser target(&config, nullptr);
        // A shortcut that the tree does not have. With all parts it has to disappear, because the
        // list is replaced; with flags 0 it has to stay, and 23 must not appear.
        ASSERT_TRUE(target.ValidateShortcut(5, "F2", 0));
        ASSERT_TRUE(target.Deserialize(&config, &tree, c.flags));
        // Log and e-mail settings are options: always read.
        EXPECT_EQ(target.GetErrorLogOptions()->GetFormat(), 2u);
        EXPECT_EQ(target.GetTaskLogOptions()->GetHistory(), 30u);
        EXPECT_EQ(target.GetMessageLogOptions()->GetMode(), 1u);
        EXPECT_STREQ(target.GetErrorNotificationsOptions()->GetSubject(), "Errors on \xC3\xA4");
        EXPECT_EQ(target.GetStatusNotificationsOptions()->GetFormat(), 6u);
        EXPECT_EQ(target.GetStatusReportsOptions()->GetFlags(), 5u);
        EXPECT_EQ(target.IsKeyboardShortcutExists(23), c.lists) << c.flags;
        EXPECT_EQ(target.IsKeyboardShortcutExists(5), !c.lists) << c.flags;
        EXPECT_EQ(target.GetRules()->GetRuleCount(), c.lists ? 1u : 0u) << c.flags;
        EXPECT_EQ(target.GetInputStats()->GetTotalTasks(), c.lists ? 12u : 0u) << c.flags;
        EXPECT_EQ(target.GetInputStats()->GetTotalSpace(), c.lists ? 1ull << 40 : 0u) << c.flags;
    }
}

TEST(QEL_ConfigUser, ADamagedShortcutListLeavesTheShortcutsAsTheyWere) {
    QEL_Config config(QEL_PRODUCT_SERVER);
    QEL_MgmConfigUser user(&config, nullptr);
    ASSERT_TRUE(user.ValidateShortcut(1, "F9", 0));
    struct Case {
        const char* what;
        const char* secondId;
    } const cases[] = {{"bad number", "two"}, {"duplicate id", "7"}};
    // The first entry is good in both cases and the second is broken: "two" is no number, and "7"
    // repeats the id of the first.
    for (const Case& c : cases) {
        ZOT_ConfigObj shortcuts("Shortcuts");
        ZOT_ConfigObj* first = shortcuts.AddConfigObj("Shortcut");
        first->AddField("CmdId", "7");
        first->AddField("Key", "F7");
        ZOT_ConfigObj* second = shortcuts.AddConfigObj("Shortcut");
        second->AddField("CmdId", c.secondId);
        ZOT_CaptureLogSink log;
        // The list has to be read completely before the old one is replaced. If entries were taken
        // over one by one, command 7 would already be there when the second entry fails.
        EXPECT_FALSE(user.DeserializeShortcuts(&shortcuts)) << c.what;
        EXPECT_TRUE(user.IsKeyboardShortcutExists(1)) << c.what;
        EXPECT_FALSE(user.IsKeyboardShortcutExists(7)) << c.what;
        EXPECT_EQ(user.GetKeyboardShortcuts()->Count(), 1u) << c.what;
    }
    ZOT_ConfigObj copy("Shortcuts");
    // The reverse check: a list that was not damaged passes through the same two calls and keeps
    // its key.
    ASSERT_TRUE(user.SerializeShortcuts(&copy));
    QEL_MgmConfigUser other(&config, nullptr);
    ASSERT_TRUE(other.DeserializeShortcuts(&copy));
    ZOT_KeyCommand* shortcut = nullptr;
    ASSERT_TRUE(other.GetKeyboardShortcuts()->GetItem(1u, &shortcut));
    EXPECT_STREQ(shortcut->GetKey(), "F9");
}

// A freed configuration object leaves none of its passwords in the memory it held.
TEST(QEL_ConfigUserSecrets, PasswordsAreWipedWhenTheObjectsAreFreed) {
    const std::string secret = "freed-secret-5521";
    // Builds a T in a buffer of its own, fills it, frees it, and tells whether the secret is still there.
    auto leftInMemory = [&](size_t size, const auto& make) {
        // The buffer belongs to the vector and outlives the object built in it, so its bytes can
        // still be read after the destructor has run.
        std::vector<unsigned char> storage(size);
        // The function builds the object in this buffer and calls its destructor by hand. A delete
        // is not possible there, as the memory was not allocated for the object.
        make(storage.data());
        // Looks for the password as a run of bytes anywhere in the object's memory, so it does not
        // depend on where the field lies.
        return std::search(storage.begin(), storage.end(), secret.begin(), secret.end()) != storage.end();
    };
    QEL_Config config{QEL_PRODUCT_SERVER};
    EXPECT_FALSE(leftInMemory(sizeof(ZOT_QelUser), [&](void* at) {
        auto* user = new (at) ZOT_QelUser();
        user->SetPassword(secret.c_str());
        user->~ZOT_QelUser();
    }));
    EXPECT_FALSE(leftInMemory(sizeof(ZOT_NetShareInfo), [&](void* at) {
        auto* share = new (at) ZOT_NetShareInfo();
        share->SetPassword(secret.c_str());
        share->~ZOT_NetShareInfo();
    }));
    // Four passwords get the same text, so a single one that is not wiped is enough to fail the
    // check.
    EXPECT_FALSE(leftInMemory(sizeof(QEL_MgmConfigUser), [&](void* at) {
        auto* user = new (at) QEL_MgmConfigUser(&config, nullptr);
        user->SetServerPassword(secret.c_str());
        user->SetEmailPassword(secret.c_str());
        user->SetOdbcPassword(secret.c_str());
        user->SetConnectPassword(secret.c_str());
        user->~QEL_MgmConfigUser();
    }));
}
