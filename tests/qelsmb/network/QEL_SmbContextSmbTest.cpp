#include "libqelsmb/network/QEL_SmbContext.h"

#include "common/SmbServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <link.h>
#include <string>

namespace {

bool SmbclientLoaded() {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return std::string(info->dlpi_name).find("/libsmbclient.so") != std::string::npos ? 1 : 0;
               },
               nullptr) != 0;
}

// Taken before main, before any suite of this program has opened a share.
const bool g_smbclientLoadedAtStart = SmbclientLoaded();

// A program that can reach shares starts without libsmbclient and its libraries; the first context
// loads them.
TEST(QEL_SmbContextSmb, LibraryLoadsWithTheFirstContext) {
    EXPECT_FALSE(g_smbclientLoadedAtStart);
    QEL_SmbContext context;
    EXPECT_TRUE(context.IsValid());
    EXPECT_TRUE(SmbclientLoaded());
}

// Cached connections are not checked with an echo before each call: one the server dropped is found
// by the failing call, and the context starts afresh and makes the call once more.
TEST(QEL_SmbContextSmb, DroppedConnectionIsMadeAgain) {
    TEST_SMB_SERVER();
    QEL_SmbContext context;
    ASSERT_TRUE(context.IsValid());
    const std::string file = smb.Share("docs") + "/notes.txt";
    struct statx facts;
    int error = 0;
    ASSERT_EQ(context.StatFacts(file.c_str(), &facts, &error), 1) << error;
    ASSERT_GT(smb.DropConnections(), 0);
    EXPECT_EQ(context.StatFacts(file.c_str(), &facts, &error), 1) << error;
    EXPECT_EQ(facts.stx_size, 6u);
    ASSERT_GT(smb.DropConnections(), 0);
    _SMBCFILE* dir = context.OpenDir(smb.Share("docs").c_str(), &error);
    ASSERT_NE(dir, nullptr) << error;
    // While a listing is open the context is not reset under it: the call fails instead.
    ASSERT_GT(smb.DropConnections(), 0);
    EXPECT_EQ(context.StatFacts(file.c_str(), &facts, &error), 0);
    EXPECT_NE(error, 0);
    context.CloseDir(dir);
    EXPECT_EQ(context.GetOpenHandles(), 0u);
    EXPECT_EQ(context.StatFacts(file.c_str(), &facts, &error), 1) << error;
}

// Facts as a walk takes them: type, size, times; no owner.
TEST(QEL_SmbContextSmb, ListingGivesEachEntrysFacts) {
    TEST_SMB_SERVER();
    QEL_SmbContext context;
    int error = 0;
    const std::string folder = smb.Share("pub") + "/data";
    _SMBCFILE* dir = context.OpenDir(folder.c_str(), &error);
    ASSERT_NE(dir, nullptr) << error;
    const char* name = nullptr;
    struct statx facts;
    int seen = 0;
    while (context.ReadDirFacts(dir, &name, &facts, &error)) {
        if (std::string(name) != "old.log") continue;
        ++seen;
        EXPECT_TRUE(S_ISREG(facts.stx_mode));
        EXPECT_EQ(facts.stx_size, 4u);
        EXPECT_EQ(facts.stx_mtime.tv_sec, 1300000000);
        EXPECT_EQ(facts.stx_uid, 0xFFFFFFFFu);
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(seen, 1);
    context.CloseDir(dir);
}

} // namespace
