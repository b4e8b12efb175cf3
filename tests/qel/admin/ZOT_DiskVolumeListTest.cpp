/*
 * Checks how mounted file systems become a list of disk volumes. Single mount table lines are
 * parsed and mounts are classified on their own first; then Update is run against the live system
 * and against a table file written by the test. The last tests send a volume through a config tree
 * into a second list and confirm that the call for drive letters yields an empty result.
 */
#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/statvfs.h>

TEST(ZOT_DiskVolumeList, ParsesMountInfoLines) {
    tagZOT_MOUNT_ENTRY entry;
    // The optional fields before the lone "-" vary in number (two here, none in the next line), so
    // the file system type can't be found by counting from the start. The octal escape \040 stands
    // for a blank, and the closing line break must not end up in superOptions.
    ASSERT_TRUE(
        ZOT_DiskVolumeList::ParseMountInfoLine("36 35 98:0 /mnt1 /mnt/with\\040blank rw,noatime master:1 "
                                               "shared:7 - ext3 /dev/root rw,errors=continue\n",
                                               &entry));
    EXPECT_EQ(entry.major, 98u);
    EXPECT_EQ(entry.minor, 0u);
    EXPECT_EQ(entry.root, "/mnt1");
    EXPECT_EQ(entry.mountPoint, "/mnt/with blank");
    EXPECT_EQ(entry.mountOptions, "rw,noatime");
    EXPECT_EQ(entry.fsType, "ext3");
    EXPECT_EQ(entry.source, "/dev/root");
    EXPECT_EQ(entry.superOptions, "rw,errors=continue");
    // \134 is the escape for the backslash itself. This line has no line break at its end, which
    // must be accepted too.
    ASSERT_TRUE(ZOT_DiskVolumeList::ParseMountInfoLine("1 0 0:5 / /a\\134b rw - tmpfs none rw", &entry));
    EXPECT_EQ(entry.mountPoint, "/a\\b");
    // In turn: an empty line, no separator, a major number that is not numeric, optional fields
    // without a separator, and a separator with nothing after it.
    for (const char* bad : {"", "36 35 98:0 /mnt1 /mnt rw", "36 35 x:0 / /mnt rw - ext4 /dev/a rw",
                            "36 35 98:0 / /mnt rw master:1 ext4 /dev/a rw", "36 35 98:0 / /mnt rw -"})
        EXPECT_FALSE(ZOT_DiskVolumeList::ParseMountInfoLine(bad, &entry)) << bad;
}

TEST(ZOT_DiskVolumeList, ClassifiesMounts) {
    // The tmpfs rows show that path prefixes match whole components: /run/user/1000 is hidden,
    // /runner is a RAM volume. The squashfs rows have the same type and major number, so the mount
    // point alone decides. An overlay on / counts as fixed although its major number is 0.
    struct Case {
        const char* fs;
        const char* mountPoint;
        uint32_t major;
        bool removable;
        uint32_t kind;
    } const cases[] = {
        {"ext4", "/", 8, false, ZOT_VOLUME_FIXED},
        {"overlay", "/", 0, false, ZOT_VOLUME_FIXED},
        {"vfat", "/media/stick", 8, true, ZOT_VOLUME_REMOVABLE},
        {"iso9660", "/media/cdrom", 11, false, ZOT_VOLUME_OPTICAL},
        {"udf", "/media/dvd", 8, false, ZOT_VOLUME_OPTICAL},
        {"nfs4", "/net/home", 0, false, ZOT_VOLUME_REMOTE},
        {"cifs", "/mnt/share", 0, false, ZOT_VOLUME_REMOTE},
        {"fuse.sshfs", "/mnt/ssh", 0, false, ZOT_VOLUME_REMOTE},
        {"tmpfs", "/tmp", 0, false, ZOT_VOLUME_RAM},
        {"tmpfs", "/run/user/1000", 0, false, ZOT_VOLUME_UNKNOWN},
        {"tmpfs", "/dev/shm", 0, false, ZOT_VOLUME_UNKNOWN},
        {"tmpfs", "/runner", 0, false, ZOT_VOLUME_RAM},
        {"proc", "/proc", 0, false, ZOT_VOLUME_UNKNOWN},
        {"sysfs", "/sys", 0, false, ZOT_VOLUME_UNKNOWN},
        {"cgroup2", "/sys/fs/cgroup", 0, false, ZOT_VOLUME_UNKNOWN},
        {"devpts", "/dev/pts", 0, false, ZOT_VOLUME_UNKNOWN},
        {"squashfs", "/snap/core/1", 7, false, ZOT_VOLUME_UNKNOWN},
        {"squashfs", "/media/image", 7, false, ZOT_VOLUME_FIXED},
    };
    for (const Case& c : cases) {
        // Type, mount point and major number are filled in; the remaining members keep their
        // defaults and must not be needed for the result.
        tagZOT_MOUNT_ENTRY entry;
        entry.fsType = c.fs;
        entry.mountPoint = c.mountPoint;
        entry.major = c.major;
        EXPECT_EQ(ZOT_DiskVolumeList::ClassifyMount(entry, c.removable), c.kind)
            << c.fs << " " << c.mountPoint;
    }
}

TEST(ZOT_DiskVolumeList, ThisMachineListsTheRootWithPlausibleSizes) {
    ZOT_DiskVolumeList volumes;
    uint32_t error = 0;
    ASSERT_TRUE(volumes.Update(&error));
    ZOT_DiskVolume* root = nullptr;
    ASSERT_TRUE(volumes.GetDiskVolume("/", &root));
    struct statvfs vfs {};
    ASSERT_EQ(statvfs("/", &vfs), 0);
    // statvfs counts f_blocks in units of f_frsize, not f_bsize. The cast comes before the
    // multiplication so that the product is formed in 64 bits.
    EXPECT_EQ(root->GetTotalDiskSpace(), static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize);
    EXPECT_GT(root->GetTotalDiskSpace(), 0u);
    // Free space may change between the two readings, so it is only held against the total and not
    // against the statvfs result.
    EXPECT_LE(root->GetFreeDiskSpace(), root->GetTotalDiskSpace());
    EXPECT_EQ(root->GetStatus(), uint32_t(ZOT_VOLUME_STATUS_READY));
    EXPECT_NE(root->GetType(), uint32_t(ZOT_VOLUME_UNKNOWN));
    EXPECT_GT(root->GetMaxNameLength(), 0u);
    EXPECT_STRNE(root->GetFileSystem(), "");
    // No pseudo file system is listed.
    for (auto* item = volumes.GetHead(); item; item = item->GetNext()) {
        std::string fs = item->GetData()->GetFileSystem();
        EXPECT_NE(fs, "proc");
        EXPECT_NE(fs, "sysfs");
        EXPECT_NE(fs, "devpts");
        EXPECT_NE(fs, "cgroup");
    }
    char status[260];
    ASSERT_TRUE(volumes.BuildStatusString(status, sizeof(status)));
    EXPECT_NE(std::string(status).find("Total: "), std::string::npos) << status;
}

TEST(ZOT_DiskVolumeList, ReadsAMountTableFile) {
    admin_test::TempDir dir;
    std::string table = dir.File("mountinfo");
    {
        // The stream lives in its own block so that it is flushed and closed before Update opens
        // the file.
        std::ofstream out(table);
        out << "1 0 0:20 / /proc rw - proc proc rw\n"
            << "2 0 254:0 / / rw - ext4 /dev/nonexistent-disk rw\n"
            << "garbage line\n"
            << "3 2 0:30 / " << dir.Path() << " ro,relatime - tmpfs tmpfs rw\n"
            << "4 2 0:31 / /etc/hostname rw - ext4 /dev/nonexistent-disk rw\n"  // a file mounted on a file
            << "5 2 0:32 / " << dir.Path() << " rw - nfs4 server:/export rw\n"; // mounted over entry 3
    }
    ZOT_DiskVolumeList volumes;
    uint32_t error = 0;
    ASSERT_TRUE(volumes.Update(table.c_str(), &error));
    // Of the six lines, proc, the garbage line and the mount on a file give no volume, and the two
    // mounts on the temporary folder give one. That leaves the folder and /; the unreadable line
    // does not make Update fail.
    ASSERT_EQ(volumes.Count(), 2u);
    ZOT_DiskVolume* volume = nullptr;
    ASSERT_TRUE(volumes.GetDiskVolume(dir.Path().c_str(), &volume));
    EXPECT_EQ(volume->GetType(), uint32_t(ZOT_VOLUME_REMOTE));
    EXPECT_STREQ(volume->GetRemoteName(), "server:/export");
    EXPECT_STREQ(volume->GetDescription(), "Network Drive");
    // The covered tmpfs entry was ro and the nfs4 entry over it is rw, so a read-only result would
    // mean that the wrong one of the two had been kept.
    EXPECT_FALSE(volume->IsReadOnly());
    // The root volume is listed even though its source device does not exist.
    EXPECT_TRUE(volumes.GetDiskVolume("/", &volume));
    EXPECT_FALSE(volumes.Update(dir.File("missing").c_str(), &error));
    EXPECT_EQ(error, uint32_t(ENOENT));
}

TEST(ZOT_DiskVolumeList, RoundTripCarriesEveryField) {
    ZOT_DiskVolumeList volumes;
    auto* volume = new ZOT_DiskVolume();
    volume->SetType(ZOT_VOLUME_REMOVABLE);
    volume->SetStatus(ZOT_VOLUME_STATUS_ERROR);
    volume->SetReadOnly(1);
    // Quotes here and blanks in the path below must survive the config tree unchanged.
    volume->SetLabel("USB \"Stick\"");
    volume->SetPath("/media/u s b");
    volume->SetFileSystem("vfat");
    volume->SetDescription("Removable Disk");
    volume->SetRemoteName("/dev/sdb1");
    volume->SetSerialNumber(0xABCD1234);
    volume->SetMaxNameLength(255);
    // Both sizes exceed 4294967295, so a round trip through a 32-bit value would show up as a
    // difference.
    volume->SetTotalDiskSpace(16000000000ull);
    volume->SetFreeDiskSpace(8000000000ull);
    // The path is the item's key, which GetDiskVolume searches for. The pointer stays in use below
    // as the reference for the comparisons, so the list has to outlive them.
    volumes.AddItemToTail(volume, volume->GetPath(), uint32_t(0));
    ZOT_ConfigObj tree("DiskList");
    ASSERT_TRUE(volumes.Serialize(&tree));
    ZOT_DiskVolumeList read;
    ASSERT_TRUE(read.Deserialize(&tree));
    ZOT_DiskVolume* copy = nullptr;
    ASSERT_TRUE(read.GetDiskVolume("/media/u s b", &copy));
    EXPECT_EQ(copy->GetType(), volume->GetType());
    EXPECT_EQ(copy->GetStatus(), volume->GetStatus());
    EXPECT_EQ(copy->IsReadOnly(), volume->IsReadOnly());
    EXPECT_STREQ(copy->GetLabel(), volume->GetLabel());
    EXPECT_STREQ(copy->GetFileSystem(), volume->GetFileSystem());
    EXPECT_STREQ(copy->GetDescription(), volume->GetDescription());
    EXPECT_STREQ(copy->GetRemoteName(), volume->GetRemoteName());
    EXPECT_EQ(copy->GetSerialNumber(), volume->GetSerialNumber());
    EXPECT_EQ(copy->GetMaxNameLength(), volume->GetMaxNameLength());
    EXPECT_EQ(copy->GetTotalDiskSpace(), volume->GetTotalDiskSpace());
    EXPECT_EQ(copy->GetFreeDiskSpace(), volume->GetFreeDiskSpace());
    char status[260];
    read.BuildStatusString(status, sizeof(status));
    // Sizes are divided by 1024 three times and rounded to one decimal: 16000000000 gives 14.90
    // and 8000000000 gives 7.4506, shown as 7.5 where cutting off would show 7.4.
    EXPECT_STREQ(status, "1 Volume, Total: 14.9 GB, Free: 7.5 GB");
}

TEST(ZOT_DiskVolumeList, NoDiskLettersAreAvailable) {
    ZOT_ConfigObj letters("DiskLetters");
    // The field is put in beforehand to prove that the call empties the object; its name has to
    // stay. Success with no fields means that no letter is free, whereas a null object returns 0.
    letters.AddField("Z:", "1");
    EXPECT_EQ(1, ZOT_GetAvailableDiskLetters(&letters));
    EXPECT_EQ(0u, letters.GetFieldCount());
    EXPECT_STREQ("DiskLetters", letters.GetName());
    EXPECT_EQ(0, ZOT_GetAvailableDiskLetters(nullptr));
}
