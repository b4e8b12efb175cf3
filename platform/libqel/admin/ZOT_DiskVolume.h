// ZOT_DiskVolume: one mounted volume of the server machine (kind, names, file system, sizes).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

class ZOT_ConfigObj;

// Volume kinds (GetType).
enum : uint32_t {
    ZOT_VOLUME_UNKNOWN = 0,
    ZOT_VOLUME_FIXED = 1,     // local disk
    ZOT_VOLUME_OPTICAL = 2,   // CD, DVD, BD (iso9660, udf)
    ZOT_VOLUME_NO_MEDIA = 3,  // known device without a readable medium
    ZOT_VOLUME_REMOTE = 4,    // network file system (nfs, cifs, sshfs, ...)
    ZOT_VOLUME_RAM = 5,       // tmpfs, ramfs
    ZOT_VOLUME_REMOVABLE = 6, // disk whose device is marked removable (USB sticks, card readers)
};

// Volume status (GetStatus).
enum : uint32_t {
    ZOT_VOLUME_STATUS_ERROR = 0, // mounted, but its sizes could not be read
    ZOT_VOLUME_STATUS_READY = 1,
};

// Plain record: copies copy every field.
class ZOT_DiskVolume : public ZOT_Object {
public:
    ZOT_DiskVolume() = default;
    ZOT_DiskVolume(const ZOT_DiskVolume&) = default;
    ZOT_DiskVolume& operator=(const ZOT_DiskVolume&) = default;

    [[nodiscard]] uint32_t GetType() const { return m_type; }
    void SetType(uint32_t type) { m_type = type; }
    [[nodiscard]] uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    [[nodiscard]] int IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(int flag) { m_readOnly = flag; }
    [[nodiscard]] const char* GetLabel() const { return m_label; }
    void SetLabel(const char* text) { QEL_SetText(m_label, text); }
    // The mount point.
    [[nodiscard]] const char* GetPath() const { return m_path; }
    void SetPath(const char* text) { QEL_SetText(m_path, text); }
    [[nodiscard]] const char* GetFileSystem() const { return m_fileSystem; }
    void SetFileSystem(const char* text) { QEL_SetText(m_fileSystem, text); }
    [[nodiscard]] const char* GetDescription() const { return m_description; }
    void SetDescription(const char* text) { QEL_SetText(m_description, text); }
    // The mounted source: the device, or "//host/share" / "host:/export" of a network volume.
    [[nodiscard]] const char* GetRemoteName() const { return m_remoteName; }
    void SetRemoteName(const char* text) { QEL_SetText(m_remoteName, text); }
    // The first 32 bits of the file system's UUID (0 when it has none).
    [[nodiscard]] uint32_t GetSerialNumber() const { return m_serialNumber; }
    void SetSerialNumber(uint32_t serial) { m_serialNumber = serial; }
    [[nodiscard]] uint32_t GetMaxNameLength() const { return m_maxNameLength; }
    void SetMaxNameLength(uint32_t length) { m_maxNameLength = length; }
    [[nodiscard]] uint64_t GetTotalDiskSpace() const { return m_totalDiskSpace; }
    void SetTotalDiskSpace(uint64_t bytes) { m_totalDiskSpace = bytes; }
    // Bytes available to unprivileged users.
    [[nodiscard]] uint64_t GetFreeDiskSpace() const { return m_freeDiskSpace; }
    void SetFreeDiskSpace(uint64_t bytes) { m_freeDiskSpace = bytes; }

    int Serialize(ZOT_ConfigObj* obj) const;
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    uint32_t m_type = ZOT_VOLUME_UNKNOWN;
    uint32_t m_status = ZOT_VOLUME_STATUS_READY;
    int m_readOnly = 0;
    char m_label[260] = {};
    char m_path[260] = {};
    char m_fileSystem[260] = {};
    char m_description[260] = {};
    char m_remoteName[260] = {};
    uint32_t m_serialNumber = 0;
    uint32_t m_maxNameLength = 0;
    uint64_t m_totalDiskSpace = 0;
    uint64_t m_freeDiskSpace = 0;
};
