/*
 * Checks an update record's fallback for package types and the limits of its text and number
 * fields.
 */
#include "libqel/admin/QEL_Update.h"

#include <gtest/gtest.h>

#include <string>

namespace update_record_test {

TEST(QEL_Update, PackageTypeNames) {
    const struct {
        uint32_t type;
        const char* name;
    } cases[] = {{0, "Update"}, {1, "Setup"}, {2, "INV"}, {0xFFFFFFFF, "INV"}};
    // 2 and 0xFFFFFFFF both lie past the named types and share the fallback "INV".
    for (const auto& c : cases) {
        QEL_Update update;
        update.SetPackageType(c.type);
        EXPECT_STREQ(update.GetPackageTypeName(), c.name) << c.type;
    }
}

TEST(QEL_Update, TextsAreCutToTheirBuffers) {
    QEL_Update update;
    const std::string longName(5000, 'n');
    update.SetRemoteFileName(longName.c_str());
    update.SetSHA256(longName.c_str());
    // 4095 and 259 are what buffers of 4096 and 260 characters hold beside the terminating null.
    EXPECT_EQ(std::string(update.GetRemoteFileName()).size(), 4095u);
    EXPECT_EQ(std::string(update.GetSHA256()).size(), 259u);
    update.SetPortNumber(65535);
    // 2 to the power of 40 would read back as 0 from a 32-bit field.
    update.SetFileSize(1ull << 40);
    EXPECT_EQ(update.GetPortNumber(), 65535);
    EXPECT_EQ(update.GetFileSize(), 1ull << 40);
}

} // namespace update_record_test
