// ZOT_SpaceMon: one disk space monitor — a watched path, its state and its actions.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/admin/ZOT_SpaceMonAction.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

class ZOT_ConfigObj;

// Copies are deep: the actions are copied one by one. The run-time fields (status, report status and
// text, update time, sizes, free percent, error count) travel only when a serialization asks for
// run-time data. Not thread-safe: the monitor list's owner guards it.
class ZOT_SpaceMon : public ZOT_Object {
public:
    ZOT_SpaceMon() = default;
    ~ZOT_SpaceMon() override = default;
    ZOT_SpaceMon(const ZOT_SpaceMon& other);
    ZOT_SpaceMon& operator=(const ZOT_SpaceMon& other);

    [[nodiscard]] uint32_t GetMonitorId() const { return m_monitorId; }
    void SetMonitorId(uint32_t id) { m_monitorId = id; }
    [[nodiscard]] int IsEnabled() const { return m_enabled; }
    void SetEnabled(int flag) { m_enabled = flag; }
    [[nodiscard]] const char* GetPath() const { return m_path; }
    void SetPath(const char* text) { QEL_SetText(m_path, text); }
    [[nodiscard]] uint32_t GetFrequency() const { return m_frequency; }
    void SetFrequency(uint32_t value) { m_frequency = value; }
    [[nodiscard]] int GetAutoDisable() const { return m_autoDisable; }
    void SetAutoDisable(int flag) { m_autoDisable = flag; }
    [[nodiscard]] uint32_t GetMaxErrorCount() const { return m_maxErrorCount; }
    void SetMaxErrorCount(uint32_t count) { m_maxErrorCount = count; }
    [[nodiscard]] uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    [[nodiscard]] uint32_t GetRepStatus() const { return m_repStatus; }
    void SetRepStatus(uint32_t status) { m_repStatus = status; }
    [[nodiscard]] const char* GetStatusString() const { return m_statusString; }
    void SetStatusString(const char* text) { QEL_SetText(m_statusString, text); }
    [[nodiscard]] uint64_t GetUpdateTime() const { return m_updateTime; }
    void SetUpdateTime(uint64_t time) { m_updateTime = time; }
    [[nodiscard]] uint64_t GetTotalDiskSpace() const { return m_totalDiskSpace; }
    void SetTotalDiskSpace(uint64_t bytes) { m_totalDiskSpace = bytes; }
    [[nodiscard]] uint64_t GetFreeDiskSpace() const { return m_freeDiskSpace; }
    void SetFreeDiskSpace(uint64_t bytes) { m_freeDiskSpace = bytes; }
    [[nodiscard]] double GetFreeSpacePercent() const { return m_freeSpacePercent; }
    void SetFreeSpacePercent(double percent) { m_freeSpacePercent = percent; }
    [[nodiscard]] uint32_t GetErrorCount() const { return m_errorCount; }
    void SetErrorCount(uint32_t count) { m_errorCount = count; }
    void AddError() { ++m_errorCount; }
    // Saved edits of the stored monitor (ZOT_EditRevision); a copy carries the one it was read at, 0 when
    // not known. Written as the field "Revision" when known; an unreadable one reads as not known.
    [[nodiscard]] uint32_t GetRevision() const { return m_revision; }
    void SetRevision(uint32_t revision) { m_revision = revision; }
    // Every action armed again, as a monitor a client sends in is: its fired states are the client's copy.
    void ClearFired();
    // The mount point that held the path at the monitor's first good read there (mountPointPath: the
    // path it was read for), kept across restarts so that a disk unmounted meanwhile is told from the one
    // below it. "" when not known yet. Stored with the monitor as "MountPoint" and "MountPointPath".
    [[nodiscard]] const char* GetMountPoint() const { return m_mountPoint; }
    [[nodiscard]] const char* GetMountPointPath() const { return m_mountPointPath; }
    void SetMountPoint(const char* path, const char* mountPoint) {
        QEL_SetText(m_mountPointPath, path);
        QEL_SetText(m_mountPoint, mountPoint);
    }
    // The mount point is this server's own finding: a monitor set or edited by a client, or brought by an
    // import, learns its file system again at its next good read.
    void ForgetFileSystem() { SetMountPoint("", ""); }
    [[nodiscard]] int GetReadOnly() const { return m_readOnly; }
    void SetReadOnly(int flag) { m_readOnly = flag; }

    // Items: data = the action (owned), id = the action id, no name.
    QEL_OwnedList<ZOT_SpaceMonAction>* GetActionList() { return &m_actions; }
    [[nodiscard]] const QEL_OwnedList<ZOT_SpaceMonAction>* GetActionList() const { return &m_actions; }
    [[nodiscard]] uint32_t GetActionCount() const { return m_actions.Count(); }
    int GetAction(uint32_t id, ZOT_SpaceMonAction** action) const { return m_actions.GetItem(id, action); }
    // Appends the action (taken over on success) with the list's next id, which becomes its action id.
    int AddAction(ZOT_SpaceMonAction* action);

    int Serialize(ZOT_ConfigObj* obj, int withRunTimeData) const;
    // Fields present replace those of the monitor; an "Actions" child replaces the actions.
    int Deserialize(const ZOT_ConfigObj* obj, int withRunTimeData);

private:
    void CopyFields(const ZOT_SpaceMon& other);

    uint32_t m_monitorId = 0xFFFFFFFF;
    int m_enabled = 0;
    char m_path[260] = {};
    uint32_t m_frequency = 60;
    int m_autoDisable = 0;
    uint32_t m_maxErrorCount = 10;
    uint32_t m_status = 10;
    uint32_t m_repStatus = 10;
    char m_statusString[260] = {};
    uint64_t m_updateTime = 0;
    uint64_t m_totalDiskSpace = 0;
    uint64_t m_freeDiskSpace = 0;
    double m_freeSpacePercent = 0;
    uint32_t m_errorCount = 0;
    int m_readOnly = 0;
    uint32_t m_revision = 0;
    char m_mountPoint[260] = {};
    char m_mountPointPath[260] = {};
    QEL_OwnedList<ZOT_SpaceMonAction> m_actions;
};
