#include "libkor/system/ZOT_Logon.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/system/ZOT_Process.h"
#include "libkor/system/ZOT_System.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <security/pam_appl.h>
#include <sstream>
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

std::string FirstExisting(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
        if (access(p, R_OK) == 0) return p;
    return {};
}

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ZOT_LogonPam : public ::testing::Test {
protected:
    void SetUp() override {
        m_wrapper = FirstExisting({"/usr/lib/x86_64-linux-gnu/libpam_wrapper.so",
                                   "/usr/lib64/libpam_wrapper.so", "/usr/lib/libpam_wrapper.so"});
        m_matrix =
            FirstExisting({"/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so",
                           "/usr/lib64/pam_wrapper/pam_matrix.so", "/usr/lib/pam_wrapper/pam_matrix.so"});
        if (m_wrapper.empty() || m_matrix.empty())
            GTEST_SKIP() << "pam_wrapper is not installed (Debian package libpam-wrapper)";
        char dir[4096];
        uint32_t error = 0;
        ASSERT_EQ(ZOT_CreateTempDir("pam-", dir, sizeof(dir), &error), 1);
        m_dir = dir;
        std::string passdb = m_dir + "/passdb";
        std::ofstream(passdb) << "alice:s3cret pass:trovsrs\nbob:other:otherservice\n";
        std::ofstream(m_dir + "/trovsrs") << "auth required " << m_matrix << " passdb=" << passdb << "\n"
                                          << "account required " << m_matrix << " passdb=" << passdb << "\n";
    }

    // Runs the logon in the child; returns "<result> <error>".
    std::string Logon(const char* user, const char* password) {
        char exe[4096];
        EXPECT_EQ(ZOT_GetExeFileName(exe, sizeof(exe)), 1);
        char out[4096];
        uint32_t error = 0;
        EXPECT_EQ(ZOT_CreateTempFile("logon-", ".out", out, sizeof(out), &error), 1);
        ZOT_Process child;
        child.SetOutputFile(out, &error);
        child.SetEnvironment("TROV_LOGON_USER", user);
        child.SetEnvironment("TROV_LOGON_PASSWORD", password);
        child.SetEnvironment("PAM_WRAPPER", "1");
        child.SetEnvironment("PAM_WRAPPER_SERVICE_DIR", m_dir.c_str());
        // Sanitizer builds need libpam loaded without RTLD_DEEPBIND; pam_wrapper 1.1.4 reads the
        // switch under the uid_wrapper name.
        child.SetEnvironment("PAM_WRAPPER_DISABLE_DEEPBIND", "1");
        child.SetEnvironment("UID_WRAPPER_DISABLE_DEEPBIND", "1");
        child.SetEnvironment("LD_PRELOAD", m_wrapper.c_str());
        const char* asan = getenv("ASAN_OPTIONS");
        std::string asanOptions = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        child.SetEnvironment("ASAN_OPTIONS", asanOptions.c_str());
        const char* argv[] = {exe, "--gtest_list_tests", nullptr};
        EXPECT_EQ(child.StartArgv(argv, 0, nullptr, &error), 1) << error;
        int ended = 0;
        for (int k = 0; k < 300 && !ended; ++k)
            ended = child.Wait(40, 100) == 1;
        EXPECT_TRUE(ended) << "the logon child did not end within 30 s";
        // pam_wrapper may write its own notes first: the answer is the last line.
        std::string text = Contents(out);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        size_t lf = text.find_last_of('\n');
        return lf == std::string::npos ? text : text.substr(lf + 1);
    }

    std::string m_wrapper;
    std::string m_matrix;
    std::string m_dir;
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
