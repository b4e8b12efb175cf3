#include "libqel/network/ZOT_NetDiskList.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ZOT_NetDisk, BusyStatesAndIcons) {
    struct Case {
        uint32_t status;
        int busy;
        const char* icon;
    } const cases[] = {{0, 0, ":/images/error_16px.png"},  {1, 0, ":/images/ready_16px.png"},
                       {26, 0, ":/images/ready_16px.png"}, {10, 0, ":/images/idle_16px.png"},
                       {27, 0, ":/images/idle_16px.png"},  {11, 1, ":/images/bar_16px.png"},
                       {14, 1, ":/images/ask_16px.png"},   {12, 0, ":/images/ask_16px.png"}};
    for (const Case& c : cases) {
        ZOT_NetDisk disk;
        disk.SetStatus(c.status);
        EXPECT_EQ(disk.IsBusy(), c.busy) << c.status;
        EXPECT_STREQ(disk.GetStatusIcon(), c.icon) << c.status;
    }
}

TEST(ZOT_NetDiskList, NameLookupsUseItemNamesAndShareLookupsIgnoreCase) {
    ZOT_NetDiskList disks;
    auto* disk = new ZOT_NetDisk();
    disk->SetShareName("//Server/Share");
    ASSERT_TRUE(disks.AddItemToTail(disk, "my disk", uint32_t(4)));
    ZOT_NetDisk* found = nullptr;
    EXPECT_FALSE(disks.GetDisk("//Server/Share", &found)); // item names only
    EXPECT_TRUE(disks.GetDisk("my disk", &found));
    EXPECT_TRUE(disks.GetDisk(4u, &found));
    EXPECT_TRUE(disks.GetDiskNoCase("//server/SHARE", &found));
    EXPECT_EQ(found, disk);
    EXPECT_FALSE(disks.GetDiskNoCase("//server/other", &found));
    EXPECT_FALSE(disks.GetDiskNoCase(nullptr, &found));
    EXPECT_TRUE(disks.IsDiskExists("my disk"));
    EXPECT_FALSE(disks.IsDiskExists(nullptr));
}

TEST(ZOT_NetDisk, CopiesIncludeTheProgress) {
    ZOT_NetDisk disk;
    disk.SetDiskId(3);
    disk.SetStatus(11);
    disk.SetStatusCode(1326);
    disk.SetTotalDiskSpace(1ull << 41);
    disk.SetFreeDiskSpace(5);
    disk.SetLastConnectTime(133500000000000000ull);
    disk.SetStatusString("Connecting");
    disk.SetAssignDriveLetter(1);
    disk.SetDriveLetter("slot-1");
    disk.SetShareName("//nas/media");
    disk.SetUseCustomLogin(1);
    disk.SetUserName("media");
    disk.SetPassword("pw");
    disk.GetProgressObj()->SetProgress(40);
    disk.GetProgressObj()->SetProcessStatus(11);
    disk.GetProgressObj()->SetStatusString("mounting");
    ZOT_NetDisk copy(disk);
    EXPECT_EQ(copy.GetProgressObj()->GetProgress(), 40u);
    EXPECT_EQ(copy.GetProgressObj()->GetProcessStatus(), 11u);
    EXPECT_STREQ(copy.GetProgressObj()->GetStatusString(), "mounting");

    ZOT_ConfigObj tree("Disk");
    ASSERT_TRUE(disk.Serialize(&tree, QEL_SECRETS_PLAIN));
    ZOT_NetDisk read;
    ASSERT_TRUE(read.Deserialize(&tree));
    EXPECT_EQ(read.GetDiskId(), 3u);
    EXPECT_EQ(read.GetStatus(), 11u);
    EXPECT_EQ(read.GetStatusCode(), 1326u);
    EXPECT_EQ(read.GetTotalDiskSpace(), 1ull << 41);
    EXPECT_EQ(read.GetFreeDiskSpace(), 5u);
    EXPECT_EQ(read.GetLastConnectTime(), 133500000000000000ull);
    EXPECT_STREQ(read.GetStatusString(), "Connecting");
    EXPECT_EQ(read.GetAssignDriveLetter(), 1);
    EXPECT_STREQ(read.GetDriveLetter(), "slot-1");
    EXPECT_STREQ(read.GetShareName(), "//nas/media");
    EXPECT_EQ(read.GetUseCustomLogin(), 1);
    EXPECT_STREQ(read.GetUserName(), "media");
    EXPECT_STREQ(read.GetPassword(), "pw");
}

TEST(ZOT_NetDiskList, ShortTextsAreCut) {
    ZOT_NetDisk disk;
    std::string text(100, 'd');
    disk.SetDriveLetter(text.c_str());
    disk.SetStatusString(text.c_str());
    EXPECT_EQ(strlen(disk.GetDriveLetter()), 63u);
    EXPECT_EQ(strlen(disk.GetStatusString()), 63u);
}
