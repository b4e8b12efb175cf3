#include "trovsrs/program/ZOT_ConfigReload.h"
#include "common/TempDir.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <unistd.h>

namespace {

// A server's configuration in use, saved in a private folder, and a second program's view of the same
// file (another editor, or the server's own save while it still served).
struct ReloadSetup {
    TempDir dir;
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser inUse{&config, nullptr};
    ReloadSetup() {
        config.SetRootDir(dir.Path().c_str());
        uint32_t error = 0;
        EXPECT_TRUE(inUse.LoadOrInitConfig(&config, nullptr, &error)) << error;
    }
    // Saves the file with the given total tasks through another configuration of it.
    void SaveElsewhere(uint32_t totalTasks) {
        ZOT_SearchConfigUser other(&config, nullptr);
        uint32_t error = 0;
        ASSERT_TRUE(other.Init(&config, nullptr));
        ASSERT_TRUE(other.LoadConfig(&config, &error)) << error;
        other.SetTotalTasks(totalTasks);
        ASSERT_TRUE(other.SaveConfig(&error)) << error;
    }
    uint32_t TotalTasks() {
        ZOT_MutexLock owner(*inUse.GetMutex());
        return inUse.GetTotalTasks();
    }
};

// What the file held when it was read is taken over; a save between the read and the take-over (the
// server still served) is read again, never undone by the older read.
TEST(ZOT_ConfigReload, TheTakeOverHoldsEverySaveBeforeIt) {
    ReloadSetup setup;
    setup.SaveElsewhere(5);
    ZOT_ConfigReload reload(&setup.config, nullptr, &setup.inUse);
    reload.Read();
    EXPECT_EQ(setup.TotalTasks(), 0u) << "the read left the configuration in use alone";
    ASSERT_EQ(reload.TakeOver(), 1);
    EXPECT_EQ(setup.TotalTasks(), 5u);

    reload.Read();
    setup.SaveElsewhere(7);
    ASSERT_EQ(reload.TakeOver(), 1);
    EXPECT_EQ(setup.TotalTasks(), 7u);
}

// A file that does not load leaves the configuration in use as it is.
TEST(ZOT_ConfigReload, AFileThatDoesNotLoadKeepsTheConfigurationInUse) {
    ReloadSetup setup;
    setup.SaveElsewhere(5);
    ZOT_ConfigReload reload(&setup.config, nullptr, &setup.inUse);
    reload.Read();
    ASSERT_EQ(reload.TakeOver(), 1);
    ASSERT_EQ(setup.TotalTasks(), 5u);
    ASSERT_EQ(truncate(setup.inUse.GetConfigFileName(), 10), 0);
    reload.Read();
    EXPECT_EQ(reload.TakeOver(), 0);
    EXPECT_EQ(setup.TotalTasks(), 5u);
}

} // namespace
