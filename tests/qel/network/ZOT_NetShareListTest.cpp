/*
 * Checks how the list of network shares finds, stores, merges and remembers its entries, and which
 * sounds an edition starts with. Shares are built by one helper, handed to a list and then
 * followed through configuration trees: without passwords toward a client, in plain form back to
 * the server, and sealed with a key for storage. Reading a tree into a filled list merges with
 * what is there, while a fresh list shows what the tree alone carries. The connection cases share
 * one list and build on each other, so their order matters.
 */
#include "libqel/network/ZOT_NetShareList.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/QEL_SecretKey.h"
#include "libqel/admin/ZOT_SoundList.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

using admin_test::TempDir;
using admin_test::TreeContains;

namespace {

// Fills the fields that the storage test later compares one by one, so a field lost on the way
// shows up. The object is allocated with new and is meant to be handed straight to a list.
ZOT_NetShareInfo* MakeShare(const char* name, const char* password) {
    auto* share = new ZOT_NetShareInfo();
    share->SetShareName(name);
    share->SetUseCustomLogin(1);
    share->SetUserName("svc");
    share->SetPassword(password);
    share->SetDriveLetter("slot-3");
    share->SetAssignDriveLetter(1);
    share->SetAutoConnect(1);
    share->SetStatus(26);
    // Needs more than 32 bits: cut to 32, this value would read back as 0.
    share->SetTotalDiskSpace(1ull << 40);
    share->SetFreeDiskSpace(12345);
    return share;
}

} // namespace

TEST(ZOT_NetShareList, LookupsByIdAndName) {
    ZOT_NetShareList shares;
    ASSERT_TRUE(shares.AddShare(MakeShare("//a/x", "p1")));
    ASSERT_TRUE(shares.AddShare(MakeShare("//b/y", "p2")));
    auto* blank = new ZOT_NetShareInfo();
    // The refused object stays with the caller, which is why it can be added by hand on the next
    // line.
    EXPECT_FALSE(shares.AddShare(blank));     // no share name
    shares.AddItemToTail(blank, uint32_t(7)); // an item without name
    ZOT_NetShareInfo* found = nullptr;
    EXPECT_TRUE(shares.GetShare("//b/y", &found));
    // Ids count from 0 in order of adding, so the second share has id 1.
    EXPECT_EQ(found->GetShareId(), 1u);
    EXPECT_TRUE(shares.GetShare(7u, &found));
    EXPECT_EQ(found, blank);
    // The list now holds an item with an empty name, yet an empty name must not find it.
    EXPECT_FALSE(shares.GetShare("", &found));
    EXPECT_FALSE(shares.GetShare(nullptr, &found));
    // Lookup by name compares upper and lower case exactly, unlike RememberConnection below.
    EXPECT_FALSE(shares.IsShareExists("//B/Y"));
    EXPECT_TRUE(shares.IsShareExists("//a/x"));
}

TEST(ZOT_NetShareList, SecretsStayOnTheServer) {
    TempDir dir;
    std::string key;
    ASSERT_TRUE(QEL_SecretKey::LoadOrCreate(dir.Path().c_str(), &key));
    ZOT_NetShareList server;
    ASSERT_TRUE(server.AddShare(MakeShare("//a/x", "share-secret-1")));
    ASSERT_TRUE(server.AddShare(MakeShare("//b/y", "share-secret-2")));

    // Toward a client: no password anywhere.
    ZOT_ConfigObj client("NetShares");
    ASSERT_TRUE(server.Serialize(&client));
    // The text sought is the beginning shared by both passwords.
    EXPECT_FALSE(TreeContains(&client, "share-secret"));

    // The client changes one share's password and sends both back: the other keeps its password.
    ZOT_NetShareList edited;
    ASSERT_TRUE(edited.Deserialize(&client));
    ZOT_NetShareInfo* share = nullptr;
    ASSERT_TRUE(edited.GetShare("//b/y", &share));
    share->SetPassword("changed");
    ZOT_ConfigObj back("NetShares");
    // Plain mode is needed for the new password to travel at all; the default form would drop it.
    ASSERT_TRUE(edited.Serialize(&back, QEL_SECRETS_PLAIN));
    // The server still holds both entries. "//a/x" comes back without a password and must keep its
    // own, while "//b/y" brings "changed" and takes it.
    ASSERT_TRUE(server.Deserialize(&back));
    ASSERT_TRUE(server.GetShare("//a/x", &share));
    EXPECT_STREQ(share->GetPassword(), "share-secret-1");
    ASSERT_TRUE(server.GetShare("//b/y", &share));
    EXPECT_STREQ(share->GetPassword(), "changed");

    // At rest: sealed, and a fresh list reads every field back.
    ZOT_ConfigObj stored("NetShares");
    ASSERT_TRUE(server.Serialize(&stored, QEL_SECRETS_SEALED, key.c_str()));
    EXPECT_FALSE(TreeContains(&stored, "share-secret-1"));
    EXPECT_FALSE(TreeContains(&stored, "changed"));
    // An empty list has no earlier passwords to fall back on, so what it returns can only come
    // from the sealed tree and the key.
    ZOT_NetShareList loaded;
    ASSERT_TRUE(loaded.Deserialize(&stored, key.c_str()));
    ASSERT_EQ(loaded.Count(), 2u);
    ASSERT_TRUE(loaded.GetShare("//a/x", &share));
    EXPECT_STREQ(share->GetPassword(), "share-secret-1");
    EXPECT_EQ(share->GetShareId(), 0u);
    EXPECT_EQ(share->GetStatus(), 26u);
    EXPECT_EQ(share->GetTotalDiskSpace(), 1ull << 40);
    EXPECT_EQ(share->GetFreeDiskSpace(), 12345u);
    EXPECT_EQ(share->GetAutoConnect(), 1);
    EXPECT_EQ(share->GetAssignDriveLetter(), 1);
    EXPECT_STREQ(share->GetDriveLetter(), "slot-3");
    EXPECT_EQ(share->GetUseCustomLogin(), 1);
    EXPECT_STREQ(share->GetUserName(), "svc");
    // Ids 0 and 1 were read back, so the next one handed out must be 2 or it would collide.
    EXPECT_EQ(loaded.GetNextItemId(), 2u);
}

// A connection made by hand updates the entry of its share, whatever form either name is written in,
// and is kept with exactly the login it connected with.
TEST(ZOT_NetShareList, RememberedConnectionsUpdateTheEntryOfTheirShare) {
    ZOT_NetShareList shares;
    ASSERT_TRUE(shares.AddShare(MakeShare("\\\\Files\\Archive", "old-secret")));
    // Switched off first, so the cases below prove that remembering a connection switches it on.
    shares.GetHead()->GetData()->SetAutoConnect(0);
    const std::string longText(300, 'x');
    // The rows run in order against the same list, and the count carries over: the port row adds
    // the second entry, and the three refused rows after it must leave the count at 2.
    const struct {
        const char* what;
        const char* name;
        const char* alias;
        const char* user;
        const char* password;
        int result;
        uint32_t count;       // entries afterwards
        const char* kept;     // the entry's share name afterwards ("" when none)
        const char* keptUser; // and its login
        const char* keptPassword;
        int assign;
    } cases[] = {
        {"url form of a listed share, below its root", "smb://FILES/Archive/sub/dir", "A", "svc2",
         "new-secret", 1, 1, "\\\\Files\\Archive", "svc2", "new-secret", 1},
        {"guest login clears the stored one", "//files/Archive", nullptr, nullptr, "ignored", 1, 1,
         "\\\\Files\\Archive", "", "", 0},
        {"new share with a port", "//127.0.0.1:4450/priv", "P", "daemon", "pw", 1, 2, "//127.0.0.1:4450/priv",
         "daemon", "pw", 1},
        {"a host alone", "//files", nullptr, "u", "p", 0, 2, "", "", "", 0},
        {"a local folder", "/srv/data", nullptr, "u", "p", 0, 2, "", "", "", 0},
        {"a password that does not fit", "//files/other", nullptr, "u", longText.c_str(), 0, 2, "", "", "",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZOT_NetShareInfo* entry = nullptr;
        EXPECT_EQ(shares.RememberConnection(c.name, c.alias, c.user, c.password, &entry), c.result);
        EXPECT_EQ(shares.Count(), c.count);
        // A refused call is checked by its result and the entry count only.
        if (!c.result) continue;
        ASSERT_NE(entry, nullptr);
        // The stored name keeps its first spelling even when the match came from a URL with other
        // case and a deeper folder.
        EXPECT_STREQ(entry->GetShareName(), c.kept);
        EXPECT_EQ(entry->GetAutoConnect(), 1);
        // Without a user name the entry becomes a guest login: the custom login flag goes to 0 and
        // the password passed along, "ignored", is not kept.
        EXPECT_EQ(entry->GetUseCustomLogin(), c.keptUser[0] ? 1 : 0);
        EXPECT_STREQ(entry->GetUserName(), c.keptUser);
        EXPECT_STREQ(entry->GetPassword(), c.keptPassword);
        // The alias decides this: with one, the letter is assigned and holds the alias; with null,
        // the flag is 0 and the text is empty.
        EXPECT_EQ(entry->GetAssignDriveLetter(), c.assign);
        EXPECT_STREQ(entry->GetDriveLetter(), c.alias ? c.alias : "");
    }

    // Forgetting stops the automatic connection and keeps the entry and its login.
    ZOT_NetShareInfo* entry = nullptr;
    // The entry was stored with forward slashes and is found by its backslash form, port included.
    ASSERT_EQ(shares.ForgetConnection("\\\\127.0.0.1:4450\\priv", &entry), 1);
    EXPECT_EQ(entry->GetAutoConnect(), 0);
    EXPECT_STREQ(entry->GetPassword(), "pw");
    EXPECT_EQ(shares.ForgetConnection("//127.0.0.1/priv", &entry), 0); // another port: another share
    EXPECT_EQ(shares.ForgetConnection("//nowhere/x", nullptr), 0);
    EXPECT_EQ(shares.Count(), 2u);
}

TEST(ZOT_SoundList, DefaultsOnlyForTheDesktopEditions) {
    struct Case {
        uint32_t product;
        uint32_t sounds;
    } const cases[] = {{QEL_PRODUCT_DESKTOP, 3}, {QEL_PRODUCT_DESKTOP_PRO, 3}, {QEL_PRODUCT_SERVER, 0}};
    for (const Case& c : cases) {
        QEL_Config config(c.product);
        ZOT_SoundList sounds;
        // Init succeeds for the server edition too; its list is simply empty.
        ASSERT_TRUE(sounds.Init(&config));
        EXPECT_EQ(sounds.Count(), c.sounds) << c.product;
    }
    QEL_Config desktop(QEL_PRODUCT_DESKTOP);
    ZOT_SoundList sounds;
    sounds.Init(&desktop);
    ZOT_Sound* sound = nullptr;
    ASSERT_TRUE(sounds.GetSound(ZOT_SOUND_SEARCH_FAILED, &sound));
    EXPECT_TRUE(sound->IsEnabled());
    ZOT_ConfigObj tree("SoundList");
    ASSERT_TRUE(sounds.Serialize(&tree));
    ZOT_SoundList read;
    ASSERT_TRUE(read.Deserialize(&tree));
    ASSERT_EQ(read.Count(), 3u);
    ZOT_Sound* copy = nullptr;
    // The copy is looked up by type and compared with the original sound, so the check does not
    // depend on default names or texts.
    ASSERT_TRUE(read.GetSound(ZOT_SOUND_SEARCH_FAILED, &copy));
    EXPECT_EQ(copy->GetType(), sound->GetType());
    EXPECT_EQ(copy->IsEnabled(), sound->IsEnabled());
    EXPECT_STREQ(copy->GetFileName(), sound->GetFileName());
    EXPECT_STREQ(copy->GetDescription(), sound->GetDescription());
}
