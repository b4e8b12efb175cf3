// PamWrapperTest: a fixture for logons through PAM. The logon runs in a child copy of the test program
// with pam_wrapper preloaded, so that PAM reads a private service folder (pam_matrix over a password
// file) and the rest of the suite keeps the real PAM. The child recognises itself by the environment
// it is given before any test starts, prints one line and ends; the fixture returns that line.
#pragma once

#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/system/ZOT_Process.h"
#include "libkor/system/ZOT_System.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class PamWrapperTest : public ::testing::Test {
protected:
    // Skips the test where pam_wrapper is not installed.
    void SetUp() override {
        m_wrapper = FirstExisting({"/usr/lib/x86_64-linux-gnu/libpam_wrapper.so",
                                   "/usr/lib64/libpam_wrapper.so", "/usr/lib/libpam_wrapper.so"});
        m_matrix =
            FirstExisting({"/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so",
                           "/usr/lib64/pam_wrapper/pam_matrix.so", "/usr/lib/pam_wrapper/pam_matrix.so"});
        if (m_wrapper.empty() || m_matrix.empty())
            GTEST_SKIP() << "pam_wrapper is not installed (Debian package libpam-wrapper)";
    }

    // The service file of service: pam_matrix for auth and account over a password file of lines
    // "user:password:service".
    void WriteService(const std::string& service, const std::string& passdbLines) {
        const std::string passdb = m_dir.File("passdb");
        std::ofstream(passdb) << passdbLines;
        std::ofstream(m_dir.File(service)) << "auth required " << m_matrix << " passdb=" << passdb << "\n"
                                           << "account required " << m_matrix << " passdb=" << passdb << "\n";
    }

    // Runs the test program as the child with env added to pam_wrapper's; the child's last output line.
    // what names the child in a failure.
    std::string RunChild(const std::vector<std::pair<std::string, std::string>>& env, const char* what) {
        char exe[4096];
        EXPECT_EQ(ZOT_GetExeFileName(exe, sizeof(exe)), 1);
        const std::string out = m_dir.File("child-" + std::to_string(++m_runs) + ".out");
        uint32_t error = 0;
        ZOT_Process child;
        child.SetOutputFile(out.c_str(), &error);
        for (const auto& [name, value] : env)
            child.SetEnvironment(name.c_str(), value.c_str());
        child.SetEnvironment("PAM_WRAPPER", "1");
        child.SetEnvironment("PAM_WRAPPER_SERVICE_DIR", m_dir.Path().c_str());
        // Sanitizer builds need libpam loaded without RTLD_DEEPBIND; pam_wrapper 1.1.4 reads the
        // switch under the uid_wrapper name.
        child.SetEnvironment("PAM_WRAPPER_DISABLE_DEEPBIND", "1");
        child.SetEnvironment("UID_WRAPPER_DISABLE_DEEPBIND", "1");
        child.SetEnvironment("LD_PRELOAD", m_wrapper.c_str());
        const char* asan = getenv("ASAN_OPTIONS");
        const std::string asanOptions = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        child.SetEnvironment("ASAN_OPTIONS", asanOptions.c_str());
        const char* argv[] = {exe, "--gtest_list_tests", nullptr};
        EXPECT_EQ(child.StartArgv(argv, 0, nullptr, &error), 1) << error;
        const bool ended = child.Wait(40, test_wait::kPatienceMs) == 1;
        EXPECT_TRUE(ended) << "the " << what << " child did not end within the test patience";
        // pam_wrapper may write its own notes first: the answer is the last line.
        std::string text = test_files::ReadAll(out);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        const size_t lf = text.find_last_of('\n');
        return lf == std::string::npos ? text : text.substr(lf + 1);
    }

    TempDir m_dir;
    std::string m_wrapper;
    std::string m_matrix;

private:
    static std::string FirstExisting(std::initializer_list<const char*> paths) {
        for (const char* p : paths)
            if (access(p, R_OK) == 0) return p;
        return {};
    }

    int m_runs = 0;
};
