#include "libkor/system/ZOT_Logon.h"
#include "common/PamWrapperTest.h"
#include "libkor/system/ZOT_System.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <security/pam_appl.h>
#include <string>
#include <unistd.h>

// The logon runs in a child copy of this test program with pam_wrapper preloaded, so that PAM reads
// a private service file and the rest of the suite keeps the real PAM. The child is recognised by
// its environment before any test starts, prints "<result> <error>" and ends.
namespace {

int RunLogonChild() {
    const char* user = getenv("TROV_LOGON_USER");
    const char* password = getenv("TROV_LOGON_PASSWORD");
    if (!user || !password) return 0;
    uint32_t error = 0;
    int ok = ZOT_LogonUser(user, password, 0, &error);
    printf("%d %u\n", ok, static_cast<unsigned>(error));
    fflush(stdout);
    _exit(0);
}

[[maybe_unused]] const int g_logonChild = RunLogonChild();

class ZOT_LogonPam : public PamWrapperTest {
protected:
    void SetUp() override {
        PamWrapperTest::SetUp();
        if (IsSkipped()) return;
        WriteService("trovsrs", "alice:s3cret pass:trovsrs\nbob:other:otherservice\n");
    }

    // Runs the logon in the child; returns "<result> <error>".
    std::string Logon(const char* user, const char* password) {
        return RunChild({{"TROV_LOGON_USER", user}, {"TROV_LOGON_PASSWORD", password}}, "logon");
    }
};

std::string Refused(int pamResult) {
    return "0 " + std::to_string(ZOT_ERROR_PAM_BASE + pamResult);
}

} // namespace

TEST_F(ZOT_LogonPam, AcceptsTheRightPasswordAndRefusesOthers) {
    EXPECT_EQ(Logon("alice", "s3cret pass"), "1 0");
    EXPECT_EQ(Logon("alice", "wrong"), Refused(PAM_AUTH_ERR));
    EXPECT_EQ(Logon("alice", ""), Refused(PAM_AUTH_ERR));
    // bob exists, but only for another service.
    EXPECT_NE(Logon("bob", "other").substr(0, 2), "1 ");
    EXPECT_NE(Logon("mallory", "s3cret pass").substr(0, 2), "1 ");
}

TEST(ZOT_Logon, EmptyUserIsRefusedBeforePam) {
    uint32_t error = 0;
    EXPECT_EQ(ZOT_LogonUser("", "x", 0, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(ZOT_LogonUser(nullptr, "x", 0, &error), 0);
}

TEST(ZOT_Logon, ErrorTextsOfPamResults) {
    char text[260];
    ZOT_GetErrorDescr(ZOT_ERROR_PAM_BASE + PAM_AUTH_ERR, text, sizeof(text));
    EXPECT_STREQ(text, "Authentication failure"); // Linux-PAM's text
}

// A locked password is one no one can log in with: a shadow hash after '!' (usermod -L, passwd -l), '*'
// (usermod -p '*'), empty or no crypt hash at all; a usable hash, an account without an entry and an empty
// name are not locked.
TEST(ZOT_Logon, APasswordIsLockedByTheMarkOfItsShadowEntry) {
    TempDir dir;
    const std::string shadow = dir.File("shadow");
    {
        std::ofstream out(shadow);
        out << "locked:!$6$salt$hash:19000:0:99999:7:::\n"
               "never:!:19000::::::\n"
               "open:$6$salt$hash:19000:0:99999:7:::\n"
               "nologin:*:19000:0:99999:7:::\n"
               "empty::19000:0:99999:7:::\n"
               "des:abJnggxhB/yWI:19000:0:99999:7:::\n"
               "junk:x:19000:0:99999:7:::\n";
    }
    ZOT_SetShadowFileForTests(shadow.c_str());
    const struct {
        const char* user;
        int locked;
    } rows[] = {{"locked", 1}, {"never", 1},  {"open", 0},   {"nologin", 1}, {"empty", 1},
                {"des", 0},    {"junk", 1},   {"absent", 0}, {"", 0}};
    for (const auto& row : rows)
        EXPECT_EQ(ZOT_IsPasswordLocked(row.user), row.locked) << row.user;
    // The stamp follows the hash and nothing else; none without an entry.
    char open[65] = "", des[65] = "", absent[65] = "x";
    EXPECT_EQ(ZOT_ReadPasswordStamp("open", open, sizeof(open)), 1);
    EXPECT_EQ(ZOT_ReadPasswordStamp("des", des, sizeof(des)), 1);
    EXPECT_EQ(strlen(open), 64u);
    EXPECT_STRNE(open, des);
    EXPECT_EQ(ZOT_ReadPasswordStamp("absent", absent, sizeof(absent)), 0);
    EXPECT_STREQ(absent, "");
    ZOT_SetShadowFileForTests(nullptr);
}
