/*
 * Builds a snapshot of this machine's mounted volumes from a mountinfo table, and sums, stores and
 * reloads it. Update and GetLocalDisks start alike: ReadMountTable parses the lines and keeps the
 * last mount of each mount point, then ClassifyMount, given the removable flag from sysfs, picks a
 * kind or rejects the mount. Update goes on to fill the list with sizes, labels and serial
 * numbers, while GetLocalDisks is static and returns paths without touching a list.
 * BuildStatusString and Serialize read no live data, so they reflect the last Update or
 * Deserialize.
 */
#include "libqel/admin/ZOT_DiskVolumeList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <blkid/blkid.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

namespace {

// File systems that hold no user files.
constexpr const char* kPseudoFs[] = {
    "proc",       "sysfs",     "devtmpfs",  "devpts",  "cgroup",          "cgroup2",
    "securityfs", "pstore",    "debugfs",   "tracefs", "configfs",        "fusectl",
    "mqueue",     "hugetlbfs", "bpf",       "autofs",  "binfmt_misc",     "rpc_pipefs",
    "nsfs",       "efivarfs",  "selinuxfs", "nfsd",    "fuse.gvfsd-fuse", "fuse.portal",
};

// Compared as whole strings, so FUSE types need their full "fuse.xxx" name here; a network type
// missing from this table ends up as a fixed or removable disk in ClassifyMount.
constexpr const char* kRemoteFs[] = {
    "nfs", "nfs4",      "cifs",  "smb3",       "smbfs",       "ncpfs",     "afs",         "ceph",
    "9p",  "glusterfs", "davfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.davfs2",
};

constexpr const char* kRamFs[] = {"tmpfs", "ramfs"};
constexpr const char* kOpticalFs[] = {"iso9660", "udf"};

template <size_t N> bool IsOneOf(const std::string& value, const char* const (&set)[N]) {
    for (const char* item : set)
        if (value == item) return true;
    return false;
}

// Matches whole path components: "/run" covers "/run" and "/run/user/1000" but not "/runner".
bool IsUnder(const std::string& path, const char* dir) {
    size_t len = strlen(dir);
    return path.compare(0, len, dir) == 0 && (path.size() == len || path[len] == '/');
}

// mountinfo escapes blank, tab, newline and backslash as \ooo.
std::string Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The first digit stops at 3 so the value fits one byte: "\040" gives 0*64 + 4*8 + 0 = 32,
        // a blank. A backslash without three such digits is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
            text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out +=
                static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Runs of blanks count as one separator, and line ends are separators too, so the newline getline
// leaves never sticks to the last word.
std::vector<std::string> SplitBlanks(const char* line) {
    std::vector<std::string> words;
    const char* p = line;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        words.emplace_back(start, p - start);
    }
    return words;
}

// Takes at most 63 bytes, enough for a one-character sysfs flag. An empty file still returns true,
// so callers check the text before indexing it.
bool ReadSmallFile(const std::string& path, std::string* text) {
    FILE* file = fopen(path.c_str(), "re");
    if (!file) return false;
    char buffer[64];
    size_t got = fread(buffer, 1, sizeof(buffer) - 1, file);
    fclose(file);
    text->assign(buffer, got);
    return true;
}

// The device's own "removable" flag, or its whole disk's for a partition.
bool IsRemovableDevice(uint32_t major, uint32_t minor) {
    // Major 0 marks mounts without a block device number of their own (tmpfs, network file
    // systems), which have no entry under /sys/dev/block.
    if (major == 0) return false;
    char link[64];
    snprintf(link, sizeof(link), "/sys/dev/block/%" PRIu32 ":%" PRIu32, major, minor);
    char real[PATH_MAX];
    if (!realpath(link, real)) return false;
    std::string text;
    std::string base = real;
    // The link resolves to a directory such as .../sda/sda1. A partition has no "removable" file,
    // so the second try reads the one of sda, its parent directory.
    if (!ReadSmallFile(base + "/removable", &text) && !ReadSmallFile(base + "/../removable", &text))
        return false;
    return !text.empty() && text[0] == '1';
}

// Decodes the \xHH escapes of the /dev/disk/by-* names.
std::string DecodeUdevName(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        // The tests run left to right and the terminating zero is no hex digit, so a name ending
        // in "\x" is not read past its end. "My\x20Disk" becomes "My Disk".
        if (p[0] == '\\' && p[1] == 'x' && isxdigit(static_cast<unsigned char>(p[2])) &&
            isxdigit(static_cast<unsigned char>(p[3]))) {
            char hex[3] = {p[2], p[3], 0};
            out += static_cast<char>(strtol(hex, nullptr, 16));
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

// Name in dir (/dev/disk/by-label, by-uuid) whose link resolves to the device.
std::string FindUdevName(const char* dir, const char* realDevice) {
    DIR* d = opendir(dir);
    if (!d) return {};
    std::string found;
    while (struct dirent* entry = readdir(d)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = std::string(dir) + "/" + entry->d_name;
        char real[PATH_MAX];
        if (realpath(path.c_str(), real) && strcmp(real, realDevice) == 0) {
            found = DecodeUdevName(entry->d_name);
            break;
        }
    }
    closedir(d);
    return found;
}

void ReadLabelAndUuid(const std::string& source, std::string* label, std::string* uuid) {
    // Sources such as "tmpfs" or "host:/export" name no device node, so both strings stay empty.
    if (source.compare(0, 5, "/dev/") != 0) return;
    if (blkid_probe probe = blkid_new_probe_from_filename(source.c_str())) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID);
        // blkid_do_safeprobe gives 0 only for one unambiguous result; on conflicting signatures
        // nothing is taken from the probe.
        if (blkid_do_safeprobe(probe) == 0) {
            const char* value = nullptr;
            // The value belongs to the probe, so it is copied into the string before
            // blkid_free_probe.
            if (blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value) *label = value;
            if (blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0 && value) *uuid = value;
        }
        blkid_free_probe(probe);
    }
    // Without read access to the device, udev's links still name it.
    char real[PATH_MAX];
    // Only what the probe left empty is looked up. The source is resolved first because it may
    // itself be a link, such as /dev/mapper/name to /dev/dm-0, and FindUdevName compares final
    // paths.
    if ((label->empty() || uuid->empty()) && realpath(source.c_str(), real)) {
        if (label->empty()) *label = FindUdevName("/dev/disk/by-label", real);
        if (uuid->empty()) *uuid = FindUdevName("/dev/disk/by-uuid", real);
    }
}

// First eight hex digits of the UUID ("ABCD-1234" of a FAT volume gives 0xABCD1234).
uint32_t SerialFromUuid(const std::string& uuid) {
    uint32_t serial = 0;
    int digits = 0;
    for (char c : uuid) {
        if (!isxdigit(static_cast<unsigned char>(c))) continue;
        serial =
            serial * 16 +
            static_cast<uint32_t>(isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10));
        // Eight digits fill the 32 bits, so stopping here keeps the leading ones from being
        // shifted out. Fewer digits give a smaller number, and an empty UUID gives 0.
        if (++digits == 8) break;
    }
    return serial;
}

const char* DescriptionOf(uint32_t kind) {
    switch (kind) {
    case ZOT_VOLUME_FIXED:
        return "Local Disk";
    case ZOT_VOLUME_OPTICAL:
        return "CD/DVD Drive";
    case ZOT_VOLUME_REMOTE:
        return "Network Drive";
    case ZOT_VOLUME_RAM:
        return "RAM Disk";
    case ZOT_VOLUME_REMOVABLE:
        return "Removable Disk";
    default:
        return "Unknown Volume";
    }
}

// Compares whole comma-separated options, so "ro" is found in "ro,relatime" but not in
// "rw,errors=remount-ro", which a plain substring search would match.
bool HasOption(const std::string& options, const char* option) {
    size_t len = strlen(option);
    for (size_t pos = 0; pos <= options.size();) {
        size_t end = options.find(',', pos);
        if (end == std::string::npos) end = options.size();
        if (end - pos == len && options.compare(pos, len, option) == 0) return true;
        pos = end + 1;
    }
    return false;
}

void FormatSize(uint64_t bytes, char* out, size_t capacity) {
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Divides by 1024 until the value drops below it: 1536 becomes 1.5 and prints "1.5 KB". The
    // bound of 6 is the index of the last unit.
    while (value >= 1024 && unit < 6) {
        value /= 1024;
        ++unit;
    }
    if (unit == 0)
        snprintf(out, capacity, "%" PRIu64 " B", bytes);
    else
        snprintf(out, capacity, "%.1f %s", value, units[unit]);
}

} // namespace

// For "29 1 8:2 / /home rw shared:1 - ext4 /dev/sda2 rw" the dash is word 7, so the type is word 8
// and the source word 9. The entry is written only after every check has passed, so a 0 leaves it
// unchanged.
int ZOT_DiskVolumeList::ParseMountInfoLine(const char* line, tagZOT_MOUNT_ENTRY* entry) {
    if (!line || !entry) return 0;
    std::vector<std::string> words = SplitBlanks(line);
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    size_t dash = 6;
    // Six fixed words come first and the number of optional ones varies, so the fields behind them
    // can only be located from the lone "-".
    while (dash < words.size() && words[dash] != "-")
        ++dash;
    // When no dash is found, dash equals the word count and the second test rejects the line.
    if (words.size() < 7 || dash + 2 >= words.size()) return 0;
    unsigned major = 0;
    unsigned minor = 0;
    char tail = 0;
    // The extra %c catches trailing characters: "8:2" converts two items, "8:2x" three, and only
    // two is accepted.
    if (sscanf(words[2].c_str(), "%u:%u%c", &major, &minor, &tail) != 2) return 0;
    entry->major = major;
    entry->minor = minor;
    entry->root = Unescape(words[3]);
    entry->mountPoint = Unescape(words[4]);
    entry->mountOptions = words[5];
    entry->fsType = words[dash + 1];
    entry->source = Unescape(words[dash + 2]);
    entry->superOptions = dash + 3 < words.size() ? words[dash + 3] : std::string();
    return 1;
}

// The order of the tests decides: the skipped and network types are settled first, and removable
// matters only for what no earlier rule claimed. Unknown types therefore count as disks.
uint32_t ZOT_DiskVolumeList::ClassifyMount(const tagZOT_MOUNT_ENTRY& entry, bool removable) {
    const std::string& fs = entry.fsType;
    if (IsOneOf(fs, kPseudoFs)) return ZOT_VOLUME_UNKNOWN;
    if (fs == "squashfs" && IsUnder(entry.mountPoint, "/snap")) return ZOT_VOLUME_UNKNOWN;
    if (IsOneOf(fs, kRemoteFs)) return ZOT_VOLUME_REMOTE;
    if (IsOneOf(fs, kRamFs)) {
        for (const char* dir : {"/proc", "/sys", "/dev", "/run"})
            if (IsUnder(entry.mountPoint, dir)) return ZOT_VOLUME_UNKNOWN;
        return ZOT_VOLUME_RAM;
    }
    if (IsOneOf(fs, kOpticalFs) || entry.major == 11) // 11: SCSI CD-ROM devices
        return ZOT_VOLUME_OPTICAL;
    return removable ? ZOT_VOLUME_REMOVABLE : ZOT_VOLUME_FIXED;
}

namespace {

// The mounts of a mountinfo file in order; a later mount over the same point hides the earlier one.
int ReadMountTable(const char* mountInfoPath, std::vector<tagZOT_MOUNT_ENTRY>* mounts, uint32_t* error,
                   const char* caller) {
    FILE* file = mountInfoPath ? fopen(mountInfoPath, "re") : nullptr;
    if (!file) {
        // errno is stored before ZOT_REPORT runs, as later calls may change it. A null path never
        // reaches fopen and reports EINVAL.
        if (error) *error = mountInfoPath ? static_cast<uint32_t>(errno) : EINVAL;
        ZOT_REPORT(5, "%s: cannot read mount table %s", caller, mountInfoPath ? mountInfoPath : "");
        return 0;
    }
    char* line = nullptr;
    size_t size = 0;
    while (getline(&line, &size, file) >= 0) {
        tagZOT_MOUNT_ENTRY entry;
        if (!ZOT_DiskVolumeList::ParseMountInfoLine(line, &entry)) continue;
        // The earlier mount is erased and the new one appended, so the survivor stands at the
        // later mount's place. With ext4 and then nfs on /mnt, only the nfs entry remains. Since
        // this runs for each line, at most one match can exist.
        for (auto it = mounts->begin(); it != mounts->end(); ++it)
            if (it->mountPoint == entry.mountPoint) {
                mounts->erase(it);
                break;
            }
        mounts->push_back(std::move(entry));
    }
    // getline reuses and grows this one buffer for all lines, so it is freed once, after the loop.
    free(line);
    fclose(file);
    return 1;
}

} // namespace

int ZOT_DiskVolumeList::Update(uint32_t* error) {
    return Update("/proc/self/mountinfo", error);
}

int ZOT_DiskVolumeList::Update(const char* mountInfoPath, uint32_t* error) {
    std::vector<tagZOT_MOUNT_ENTRY> mounts;
    if (!ReadMountTable(mountInfoPath, &mounts, error, "ZOT_DiskVolumeList::Update")) return 0;

    // Cleared only after the table was read, so an unreadable table leaves the previous volumes in
    // place. A 0 returned further down leaves the volumes added up to then.
    ClearAll();
    for (const tagZOT_MOUNT_ENTRY& entry : mounts) {
        uint32_t kind = ClassifyMount(entry, IsRemovableDevice(entry.major, entry.minor));
        if (kind == ZOT_VOLUME_UNKNOWN) continue;
        struct stat st {};
        if (stat(entry.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue; // a file mounted over a file, or a mount point we cannot reach
        auto volume = std::unique_ptr<ZOT_DiskVolume>(new (std::nothrow) ZOT_DiskVolume());
        if (!volume) {
            if (error) *error = ENOMEM;
            return 0;
        }
        volume->SetType(kind);
        volume->SetPath(entry.mountPoint.c_str());
        volume->SetFileSystem(entry.fsType.c_str());
        volume->SetDescription(DescriptionOf(kind));
        volume->SetRemoteName(entry.source.c_str());
        // Either level can forbid writing: a read-only bind mount of a writable file system has
        // "ro" in its mount options alone.
        volume->SetReadOnly(HasOption(entry.mountOptions, "ro") || HasOption(entry.superOptions, "ro"));
        struct statvfs vfs {};
        if (statvfs(entry.mountPoint.c_str(), &vfs) == 0) {
            // Block counts are in units of f_frsize and are widened first, so the product is
            // computed in 64 bits: 2,000,000 blocks of 4096 bytes give 8,192,000,000.
            volume->SetTotalDiskSpace(static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize);
            volume->SetFreeDiskSpace(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize);
            volume->SetMaxNameLength(static_cast<uint32_t>(vfs.f_namemax));
            if (vfs.f_flag & ST_RDONLY) volume->SetReadOnly(1);
        } else {
            volume->SetStatus(ZOT_VOLUME_STATUS_ERROR);
        }
        // Network and RAM file systems have no local device to probe for a label or UUID.
        if (kind != ZOT_VOLUME_REMOTE && kind != ZOT_VOLUME_RAM) {
            std::string label;
            std::string uuid;
            ReadLabelAndUuid(entry.source, &label, &uuid);
            volume->SetLabel(label.c_str());
            volume->SetSerialNumber(SerialFromUuid(uuid));
        }
        // Count() is taken before the item is added, so ids run 0, 1, 2 and so on. The unique_ptr
        // keeps ownership until the list has accepted the volume; release() must follow success
        // only, or the volume would be deleted twice or leaked.
        if (!AddItemToTail(volume.get(), volume->GetPath(), Count())) {
            if (error) *error = ENOMEM;
            return 0;
        }
        volume.release();
    }
    SetNextItemId(Count());
    return 1;
}

int ZOT_DiskVolumeList::GetLocalDisks(const char* mountInfoPath, std::vector<std::string>* paths,
                                      uint32_t* error) {
    if (!paths) return 0;
    paths->clear();
    std::vector<tagZOT_MOUNT_ENTRY> mounts;
    if (!ReadMountTable(mountInfoPath, &mounts, error, "ZOT_DiskVolumeList::GetLocalDisks")) return 0;

    // A device shown again under a root inside one already listed is the same disk seen twice.
    auto inside = [](const std::string& root, const std::string& listed) {
        return listed == "/" || root == listed ||
               (root.size() > listed.size() && root.compare(0, listed.size(), listed) == 0 &&
                root[listed.size()] == '/');
    };
    std::vector<const tagZOT_MOUNT_ENTRY*> kept;
    for (const tagZOT_MOUNT_ENTRY& entry : mounts) {
        struct stat device {};
        // Some file systems, btrfs among them, report major 0 although they sit on a disk; for
        // those the source must be an existing block device node.
        const bool block =
            entry.major != 0 || (entry.source.rfind("/dev/", 0) == 0 &&
                                 stat(entry.source.c_str(), &device) == 0 && S_ISBLK(device.st_mode));
        if (!block || ClassifyMount(entry, IsRemovableDevice(entry.major, entry.minor)) != ZOT_VOLUME_FIXED)
            continue;
        struct stat st {};
        if (stat(entry.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        bool duplicate = false;
        // Compares with mounts listed earlier only, so the table's order matters: a folder mounted
        // before its whole file system does not keep the latter out.
        for (const tagZOT_MOUNT_ENTRY* other : kept)
            duplicate = duplicate || (other->major == entry.major && other->minor == entry.minor &&
                                      other->source == entry.source && inside(entry.root, other->root));
        if (duplicate) continue;
        kept.push_back(&entry);
        paths->push_back(entry.mountPoint);
    }
    return 1;
}

// Adds up every volume in the list, network and RAM ones included; those whose sizes could not be
// read add 0. Text beyond the capacity is cut off by snprintf and the result is still 1.
int ZOT_DiskVolumeList::BuildStatusString(char* buffer, uint32_t capacity) const {
    if (!buffer || capacity == 0) return 0;
    uint64_t total = 0;
    uint64_t free = 0;
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        total += item->GetData()->GetTotalDiskSpace();
        free += item->GetData()->GetFreeDiskSpace();
    }
    char totalText[32];
    char freeText[32];
    FormatSize(total, totalText, sizeof(totalText));
    FormatSize(free, freeText, sizeof(freeText));
    snprintf(buffer, capacity, "%" PRIu32 " Volume%s, Total: %s, Free: %s", Count(), Count() == 1 ? "" : "s",
             totalText, freeText);
    return 1;
}

int ZOT_DiskVolumeList::Serialize(ZOT_ConfigObj* obj) const {
    return SerializeRecords(
        obj, [](const ZOT_DiskVolume& volume, ZOT_ConfigObj* child) { return volume.Serialize(child); });
}

int ZOT_DiskVolumeList::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    ClearAll();
    int ok = ForEachChild(obj, [&](const ZOT_ConfigObj* child) {
        auto volume = std::unique_ptr<ZOT_DiskVolume>(new (std::nothrow) ZOT_DiskVolume());
        // Each record is read into its own new volume, which the unique_ptr deletes if reading or
        // adding fails. An empty path is passed as a null name.
        if (!volume || !volume->Deserialize(child) ||
            !AddItemToTail(volume.get(), volume->GetPath()[0] ? volume->GetPath() : nullptr, Count())) {
            ZOT_REPORT(5, "ZOT_DiskVolumeList::Deserialize: invalid disk volume - %s", child->GetName());
            return 0;
        }
        volume.release();
        return 1;
    });
    // One bad record empties the list, so callers never see a partly loaded set.
    if (!ok) {
        ClearAll();
        return 0;
    }
    // Ids were given as 0 to Count() - 1, so the next free one is Count().
    SetNextItemId(Count());
    return 1;
}

int ZOT_GetAvailableDiskLetters(ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    return obj->Clear();
}
