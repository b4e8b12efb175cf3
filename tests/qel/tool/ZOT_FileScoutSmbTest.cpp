#include "common/WaitFor.h"
#include "libqel/tool/ZOT_FileScout.h"

#include "common/SmbServer.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Scans the inputs to their end; fails the test after 30 s.
void Scan(ZOT_FileScout& scout, const std::string& input) {
    ZOT_List<uint32_t> inputs(0);
    inputs.AddItemToTail(0u, input.c_str());
    ZOT_ConfigObj options("Options");
    ASSERT_EQ(1, scout.Init(&inputs, &options));
    ASSERT_EQ(1, scout.StartProcess());
    const auto deadline = std::chrono::steady_clock::now() + test_wait::kPatience;
    while (scout.GetProcessStatus() == 11) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the scan did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    scout.StopProcess(0);
}

// The scout walks a share as the search does: the same files and bytes as the folder behind it.
TEST(ZOT_FileScoutSmb, CountsAShareLikeTheFolderBehindIt) {
    TEST_SMB_SERVER();
    ZOT_FileScout local(nullptr, nullptr);
    Scan(local, smb.Folder("pub"));
    ZOT_FileScout share(nullptr, nullptr);
    Scan(share, smb.Share("pub"));
    EXPECT_GT(local.GetTotalFiles(), 10u);
    EXPECT_EQ(share.GetTotalFiles(), local.GetTotalFiles());
    EXPECT_EQ(share.GetTotalSpace(), local.GetTotalSpace());
}

} // namespace
