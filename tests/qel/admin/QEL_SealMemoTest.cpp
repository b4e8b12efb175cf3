#include "libqel/admin/QEL_SealMemo.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Secrets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Two users with the same password, their secrets in clear as a save leaves them to be sealed.
std::unique_ptr<ZOT_ConfigObj> Users(const char* annPassword) {
    auto tree = std::make_unique<ZOT_ConfigObj>("Users");
    for (const auto& [name, password] : {std::pair{"ann", annPassword}, std::pair{"bob", "same-secret"}}) {
        ZOT_ConfigObj* user = tree->AddConfigObj("User");
        EXPECT_TRUE(user->AddField("UserName", name));
        const QEL_SecretText secrets[] = {{"Password", password}};
        EXPECT_TRUE(QEL_WriteSecrets(user, secrets, 1, QEL_SECRETS_TO_SEAL, "key-one"));
    }
    return tree;
}

struct Form {
    std::string sealed;   // the sealed child's encoding
    std::string password; // what it opens to under the key given
};

std::vector<Form> Forms(const ZOT_ConfigObj& tree, const char* keyText) {
    std::vector<Form> forms;
    for (const ZOT_Field* field = tree.GetHead(); field; field = field->GetNext()) {
        ZOT_ConfigObj* sealed = nullptr;
        EXPECT_TRUE(static_cast<const ZOT_ConfigObj*>(field)->GetField(QEL_SEALED_CHILD, &sealed));
        if (!sealed) continue;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ZOT_ConfigCodec::Encode(*sealed, bytes));
        std::unique_ptr<ZOT_ConfigObj> opened(sealed->Clone());
        std::string password;
        if (opened->Decrypt(keyText, 0, 0)) opened->GetField("Password", &password);
        forms.push_back({std::string(bytes.begin(), bytes.end()), password});
    }
    return forms;
}

} // namespace

// A record keeps its sealed bytes only while its values, its secrets and the key stay the same; equal
// secrets of different records never share a form.
TEST(QEL_SealMemo, ARecordKeepsItsSealedFormOnlyWhileItAndTheKeyAreUnchanged) {
    const struct {
        const char* what;
        const char* annPassword;
        const char* key;
        bool annKept;
        bool bobKept;
    } cases[] = {
        {"nothing changed", "same-secret", "key-one", true, true},
        {"ann's password changed", "new-secret", "key-one", false, true},
        {"the key changed", "same-secret", "key-two", false, false},
    };
    for (const auto& c : cases) {
        QEL_SealMemo memo;
        std::unique_ptr<ZOT_ConfigObj> first = Users("same-secret");
        ASSERT_TRUE(QEL_SealSecrets(first.get(), "key-one", &memo));
        const std::vector<Form> before = Forms(*first, "key-one");
        ASSERT_EQ(before.size(), 2u);
        std::unique_ptr<ZOT_ConfigObj> second = Users(c.annPassword);
        ASSERT_TRUE(QEL_SealSecrets(second.get(), c.key, &memo));
        const std::vector<Form> after = Forms(*second, c.key);
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0].sealed == before[0].sealed, c.annKept) << c.what;
        EXPECT_EQ(after[1].sealed == before[1].sealed, c.bobKept) << c.what;
        EXPECT_NE(after[0].sealed, after[1].sealed) << c.what;
        EXPECT_EQ(after[0].password, c.annPassword) << c.what;
        EXPECT_EQ(after[1].password, "same-secret") << c.what;
    }
}
