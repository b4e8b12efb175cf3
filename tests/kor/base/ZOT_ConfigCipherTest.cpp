/*
 * Seals configuration trees in place with a text key and opens them again, checking both the
 * results and what a refusal leaves behind. Encrypt replaces an object's content with a single
 * field holding the sealed bytes, and Decrypt turns that field back into the former tree, while
 * Opens tests a key without changing the object. Most tests start from the same sample login and
 * compare against a clone taken beforehand, since both operations overwrite their object. The last
 * test watches freed heap blocks for a known password, to show that plaintext is wiped first.
 */
#include "libkor/base/ZOT_ConfigCipher.h"
#include "common/HeapCounter.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kKey = "request key text 1f3a";

// The sample mixes text, a number, a field without a value and a nested object, so a round trip
// that loses one of these kinds shows up in IsEqual. The raw value is the four bytes 01 ff 00 78;
// its length is passed because a C string would end at the zero.
std::unique_ptr<ZOT_ConfigObj> LoginData() {
    auto login = std::make_unique<ZOT_ConfigObj>("LoginData");
    login->AddField("UserName", "admin");
    login->AddField("Password", "secret-password");
    login->AddField("Mode", uint32_t(1));
    ZOT_Field* bare = nullptr;
    login->AddField("Bare", &bare, 1, 0);
    login->AddConfigObj("Extra")->AddField("Raw", "\x01\xff\0x", 4, 0);
    return login;
}

// Returns a copy of the first field's value, so a test can go on to overwrite that field and still
// have the sealed bytes. An object without fields gives an empty string.
std::string SealedValue(const ZOT_ConfigObj& obj) {
    const ZOT_Field* field = obj.GetHead();
    return field ? std::string(field->GetValueView()) : std::string();
}

TEST(ZOT_ConfigCipher, RoundTripInPlace) {
    auto login = LoginData();
    std::unique_ptr<ZOT_ConfigObj> original(login->Clone());
    ASSERT_EQ(login->Encrypt(kKey, 0, 0), 1);
    EXPECT_STREQ(login->GetName(), "LoginData");
    ASSERT_EQ(login->GetFieldCount(), 1u);
    EXPECT_STREQ(login->GetHead()->GetName(), ZOT_CONFIG_CIPHER_FIELD);
    const std::string sealed = SealedValue(*login);
    EXPECT_EQ(sealed.find("secret-password"), std::string::npos);
    EXPECT_EQ(sealed.find("admin"), std::string::npos);

    ASSERT_EQ(login->Decrypt(kKey, 0, 0), 1);
    EXPECT_EQ(login->IsEqual(original.get()), 1);
}

// Equal trees under an equal key must still give different bytes, so sealed values cannot be
// compared to find out whether their contents match.
TEST(ZOT_ConfigCipher, EverySealIsFresh) {
    auto first = LoginData();
    auto second = LoginData();
    ASSERT_EQ(first->Encrypt(kKey, 0, 0), 1);
    ASSERT_EQ(second->Encrypt(kKey, 0, 0), 1);
    EXPECT_NE(SealedValue(*first), SealedValue(*second)); // random salt and nonce
}

TEST(ZOT_ConfigCipher, SurvivesTheCodec) {
    auto login = LoginData();
    std::unique_ptr<ZOT_ConfigObj> original(login->Clone());
    ASSERT_EQ(login->Encrypt(kKey, 0, 0), 1);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(*login, bytes), 1);
    std::unique_ptr<ZOT_ConfigObj> received;
    ASSERT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &received), 1);
    received->SetName("Renamed"); // the receiver may rename it; the content still opens
    ASSERT_EQ(received->Decrypt(kKey, 0, 0), 1);
    // The original carries this name, so it is put back before the two trees are compared.
    received->SetName("LoginData");
    EXPECT_EQ(received->IsEqual(original.get()), 1);
}

TEST(ZOT_ConfigCipher, WrongKeyOrAnyChangedByteFails) {
    auto login = LoginData();
    ASSERT_EQ(login->Encrypt(kKey, 0, 0), 1);
    std::unique_ptr<ZOT_ConfigObj> sealed(login->Clone());
    ZOT_CaptureLogSink capture;

    // These keys differ from the right one in the last character, by a missing last character, and
    // altogether.
    for (const char* wrong : {"request key text 1f3b", "request key text 1f3", "x"}) {
        EXPECT_EQ(ZOT_ConfigCipher::Opens(*login, wrong), 0) << wrong;
        EXPECT_EQ(login->Decrypt(wrong, 0, 0), 0) << wrong;
        EXPECT_EQ(login->IsEqual(sealed.get()), 1); // unchanged
    }

    const std::string value = SealedValue(*login);
    // This pointer is reused through the loops below, which works because a refused Decrypt leaves
    // the sealed field in place.
    ZOT_Field* field = login->GetHead();
    for (size_t at = 0; at < value.size(); ++at) {
        std::string damaged = value;
        // Each round starts from an intact copy and flips one bit, moving through the bit
        // positions: byte 10 gets bit 2 flipped, a change of 4. No byte of the value may go
        // unchecked.
        damaged[at] ^= static_cast<char>(1u << (at % 8));
        field->SetValue(damaged.data(), static_cast<uint32_t>(damaged.size()));
        EXPECT_EQ(ZOT_ConfigCipher::Opens(*login, kKey), 0) << "byte " << at;
        EXPECT_EQ(login->Decrypt(kKey, 0, 0), 0) << "byte " << at;
        EXPECT_EQ(login->GetFieldCount(), 1u);
    }
    // Shortened, lengthened or emptied values fail as well.
    for (const std::string& damaged :
         {value.substr(0, value.size() - 1), value + "x", value.substr(0, 44), std::string()}) {
        field->SetValue(damaged.data(), static_cast<uint32_t>(damaged.size()));
        EXPECT_EQ(login->Decrypt(kKey, 0, 0), 0) << damaged.size();
    }
    // With the right bytes back the same key opens the object, so the refusals above came from the
    // damage and not from a lasting effect of the failed attempts.
    field->SetValue(value.data(), static_cast<uint32_t>(value.size()));
    EXPECT_EQ(ZOT_ConfigCipher::Opens(*login, kKey), 1);
    EXPECT_EQ(login->GetFieldCount(), 1u); // Opens leaves it sealed
    EXPECT_EQ(login->Decrypt(kKey, 0, 0), 1);
}

// What stored files hold keeps opening: a seal written by an earlier build (its key derived by the
// library's own HKDF).
TEST(ZOT_ConfigCipher, ASealOfAnEarlierBuildOpens) {
    static const char kSealed[] = "015ec58c1d414aa343104a80fa17155df02f91ffca5e8c5d552b17607b7aaa2ec76c53d6b2"
                                  "766101dcb4e8d5aab758eb382984"
                                  "7ab31f423007759bc6c3e3599fd749f786a39796143a91531991cd506946f3d7554a9d4c22"
                                  "0be9602ec2f0bb3d025001dd08dba9"
                                  "0fbb2279f5b8cae40e348a34b8a9ba0e87b114421feaa207bf4ccd";
    std::string bytes;
    // Two hex digits make one byte, so "4a" becomes 74. The array size includes the terminator,
    // and the bound at + 1 stops before it would be read as a digit.
    for (size_t at = 0; at + 1 < sizeof(kSealed); at += 2)
        bytes += static_cast<char>(std::stoi(std::string(kSealed + at, 2), nullptr, 16));
    ZOT_ConfigObj sealed("Sealed");
    sealed.AddField(ZOT_CONFIG_CIPHER_FIELD, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    const char* key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    EXPECT_EQ(ZOT_ConfigCipher::Opens(sealed, key), 1);
    ASSERT_EQ(sealed.Decrypt(key, 0, 0), 1);
    std::string value;
    EXPECT_EQ(sealed.GetField("Password", &value), 1);
    EXPECT_EQ(value, "stored-by-an-earlier-build");
    EXPECT_EQ(sealed.GetField("SmtpPassword", &value), 1);
    EXPECT_EQ(value, "second");
}

// A null or empty key is refused, and so is a nonzero second or third argument. The comparison
// with the clone shows that a refusal comes before anything is replaced.
TEST(ZOT_ConfigCipher, RefusedCallsLeaveTheObjectAlone) {
    auto login = LoginData();
    std::unique_ptr<ZOT_ConfigObj> original(login->Clone());
    EXPECT_EQ(login->Encrypt(nullptr, 0, 0), 0);
    EXPECT_EQ(login->Encrypt("", 0, 0), 0);
    EXPECT_EQ(login->Encrypt(kKey, 1, 0), 0);
    EXPECT_EQ(login->Encrypt(kKey, 0, 1), 0);
    EXPECT_EQ(login->IsEqual(original.get()), 1);
    // Not enciphered: nothing to open.
    EXPECT_EQ(login->Decrypt(kKey, 0, 0), 0);
    EXPECT_EQ(login->IsEqual(original.get()), 1);

    ASSERT_EQ(login->Encrypt(kKey, 0, 0), 1);
    login->AddField("Extra", "1"); // a second field: not what Encrypt leaves
    // The sealed field has to stand alone. Opening it here would have to drop or merge the added
    // field, so the call is refused and both fields stay.
    EXPECT_EQ(login->Decrypt(kKey, 0, 0), 0);
    EXPECT_EQ(login->GetFieldCount(), 2u);
}

// Even an object without fields gets a sealed field, which tells a sealed empty object from a
// plain one.
TEST(ZOT_ConfigCipher, EmptyObject) {
    ZOT_ConfigObj empty("Empty");
    ASSERT_EQ(empty.Encrypt(kKey, 0, 0), 1);
    EXPECT_EQ(empty.GetFieldCount(), 1u);
    ASSERT_EQ(empty.Decrypt(kKey, 0, 0), 1);
    EXPECT_EQ(empty.GetFieldCount(), 0u);
}

} // namespace

// A login's password leaves no copy in memory that goes back to the heap: enciphering wipes the
// plaintext object, and an object deciphered (the server's copy of the login) wipes its values when
// they are replaced or freed.
TEST(ZOT_ConfigCipher, SecretsAreWipedBeforeTheirMemoryIsFreed) {
    static const char kPassword[] = "pw-7f3a9c-wiped-before-free-Kq2Z"; // longer than any inline string
    // The terminator is left out, so the watch looks for the text itself even where no zero byte
    // follows it.
    const size_t length = sizeof(kPassword) - 1;
    // The password is stored twice, once in a nested object, so wiping has to reach below the top
    // level. The last block relies on this when it expects at least two hits.
    auto login = [&] {
        auto data = std::make_unique<ZOT_ConfigObj>("LoginData");
        data->AddField("UserName", "alice");
        data->AddField("Password", kPassword);
        data->AddConfigObj("Nested")->AddField("Token", kPassword);
        return data;
    };
    {
        auto data = login();
        // The watch exists before Encrypt runs and is read after the reset, so blocks freed by
        // either step are covered.
        const heap_counter::FreedWatch watch(kPassword, length);
        ASSERT_EQ(data->Encrypt("key text", 0, 0), 1);
        data.reset();
        EXPECT_EQ(watch.Hits(), 0) << "enciphering freed the password unwiped";
    }
    {
        auto sealed = login();
        ASSERT_EQ(sealed->Encrypt("key text", 0, 0), 1);
        const heap_counter::FreedWatch watch(kPassword, length);
        ASSERT_EQ(sealed->Decrypt("key text", 0, 0), 1);
        ZOT_Field* password = nullptr;
        ASSERT_EQ(sealed->GetFieldByName("Password", &password), 1);
        // Shows that the plaintext really was in memory again; without it, zero hits would prove
        // nothing.
        EXPECT_EQ(password->GetValueView(), std::string_view(kPassword, length));
        // A value replaced is wiped as well.
        password->SetValue("other");
        sealed.reset();
        EXPECT_EQ(watch.Hits(), 0) << "a deciphered secret was freed unwiped";
    }
    // The watch does see a secret nobody wiped, so the checks above can fail.
    {
        auto plain = login();
        const heap_counter::FreedWatch watch(kPassword, length);
        plain.reset();
        EXPECT_GE(watch.Hits(), 2);
    }
}
