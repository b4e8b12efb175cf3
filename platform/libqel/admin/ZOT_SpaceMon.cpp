/*
 * Copies, saves and loads one disk space monitor together with the actions it owns. Serialize and
 * Deserialize handle the monitor's own fields first, then the child object "Actions", and pass
 * withRunTimeData on to each action, so a reader should use the flag the object was written with.
 * Besides the actions, the list's next item id is kept right by the copy and the load, since
 * AddAction takes its ids from there.
 */
#include "libqel/admin/ZOT_SpaceMon.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_Fields.h"

#include <memory>
#include <new>

// Members start at their defaults and CopyFields fills them, because the owned actions have to be
// created anew. A lack of memory shows only in the object's valid flag, as neither copy operation
// can return a failure.
ZOT_SpaceMon::ZOT_SpaceMon(const ZOT_SpaceMon& other) : ZOT_Object(other) {
    CopyFields(other);
}

ZOT_SpaceMon& ZOT_SpaceMon::operator=(const ZOT_SpaceMon& other) {
    // CopyFields clears m_actions before it walks the other list; on self-assignment that would
    // delete the very actions to be copied.
    if (this != &other) {
        ZOT_Object::operator=(other);
        CopyFields(other);
    }
    return *this;
}

// Both copy operations go through here, so a field added to the class has to be added here too or
// copies keep their old value of it.
void ZOT_SpaceMon::CopyFields(const ZOT_SpaceMon& other) {
    m_monitorId = other.m_monitorId;
    m_enabled = other.m_enabled;
    memcpy(m_path, other.m_path, sizeof(m_path));
    m_frequency = other.m_frequency;
    m_autoDisable = other.m_autoDisable;
    m_maxErrorCount = other.m_maxErrorCount;
    m_status = other.m_status;
    m_repStatus = other.m_repStatus;
    memcpy(m_statusString, other.m_statusString, sizeof(m_statusString));
    m_updateTime = other.m_updateTime;
    m_totalDiskSpace = other.m_totalDiskSpace;
    m_freeDiskSpace = other.m_freeDiskSpace;
    m_freeSpacePercent = other.m_freeSpacePercent;
    m_errorCount = other.m_errorCount;
    m_readOnly = other.m_readOnly;
    m_revision = other.m_revision;
    memcpy(m_mountPoint, other.m_mountPoint, sizeof(m_mountPoint));
    memcpy(m_mountPointPath, other.m_mountPointPath, sizeof(m_mountPointPath));
    m_actions.ClearAll();
    for (auto* item = other.m_actions.GetHead(); item; item = item->GetNext()) {
        auto copy =
            std::unique_ptr<ZOT_SpaceMonAction>(new (std::nothrow) ZOT_SpaceMonAction(*item->GetData()));
        if (!copy || !m_actions.AddItemToTail(copy.get(), item->GetName(), item->GetId())) {
            SetValid(0); // out of memory: the copy is incomplete
            return;
        }
        copy.release();
    }
    // Copied as well, since the actions alone do not tell it: a list with actions 0 and 1 left may
    // stand at 3, and the copy has to go on from 3 too.
    m_actions.SetNextItemId(other.m_actions.GetNextItemId());
}

int ZOT_SpaceMon::AddAction(ZOT_SpaceMonAction* action) {
    uint32_t id = 0;
    // The id comes from the list and replaces one the action already had. On 0 the action is
    // unchanged and still the caller's.
    if (!action || !m_actions.AddItemToTail(action, &id)) return 0;
    action->SetActionId(id);
    return 1;
}

// Only the flag and the time are reset; the trigger count and the report status stay.
void ZOT_SpaceMon::ClearFired() {
    for (auto* item = m_actions.GetHead(); item; item = item->GetNext()) {
        item->GetData()->SetTriggered(0);
        item->GetData()->SetTriggerTime(0);
    }
}

int ZOT_SpaceMon::Serialize(ZOT_ConfigObj* obj, int withRunTimeData) const {
    if (!obj) return 0;
    int ok = obj->AddField("MonitorId", m_monitorId) && obj->AddField("Enabled", int32_t(m_enabled)) &&
             obj->AddField("Path", m_path) && obj->AddField("Frequency", m_frequency) &&
             obj->AddField("AutoDisable", int32_t(m_autoDisable)) &&
             obj->AddField("MaxErrorCount", m_maxErrorCount) &&
             obj->AddField("ReadOnly", int32_t(m_readOnly));
    if (ok && m_revision) ok = obj->AddField("Revision", m_revision);
    // The two fields go together: a path without a mount point is not written.
    if (ok && m_mountPoint[0])
        ok = obj->AddField("MountPoint", m_mountPoint) && obj->AddField("MountPointPath", m_mountPointPath);
    if (ok && withRunTimeData)
        ok = obj->AddField("Status", m_status) && obj->AddField("RepStatus", m_repStatus) &&
             obj->AddField("StatusString", m_statusString) && obj->AddField("UpdateTime", m_updateTime) &&
             obj->AddField("TotalDiskSpace", m_totalDiskSpace) &&
             obj->AddField("FreeDiskSpace", m_freeDiskSpace) &&
             QEL_WriteField(obj, "FreeSpacePercent", m_freeSpacePercent) &&
             obj->AddField("ErrorCount", m_errorCount);
    // Added even when there are no actions: Deserialize takes a missing child as "keep the present
    // actions" and an empty one as "no actions".
    ZOT_ConfigObj* actions = ok ? obj->AddConfigObj("Actions") : nullptr;
    return actions &&
           m_actions.SerializeRecords(actions, [&](const ZOT_SpaceMonAction& action, ZOT_ConfigObj* child) {
               return action.Serialize(child, withRunTimeData);
           });
}

int ZOT_SpaceMon::Deserialize(const ZOT_ConfigObj* obj, int withRunTimeData) {
    if (!obj) return 0;
    // Reads go straight into the members, so a 0 can leave new and old values mixed.
    int ok = QEL_ReadField(obj, "MonitorId", &m_monitorId) && QEL_ReadField(obj, "Enabled", &m_enabled) &&
             QEL_ReadField(obj, "Path", m_path) && QEL_ReadField(obj, "Frequency", &m_frequency) &&
             QEL_ReadField(obj, "AutoDisable", &m_autoDisable) &&
             QEL_ReadField(obj, "MaxErrorCount", &m_maxErrorCount) &&
             QEL_ReadField(obj, "ReadOnly", &m_readOnly);
    // A missing revision leaves the present one; an unreadable one becomes 0 and does not fail the
    // load.
    if (ok && obj->IsFieldExists("Revision") && !obj->GetField("Revision", &m_revision)) m_revision = 0;
    // Not there (a file of an older version): learnt at the next good read.
    if (ok && obj->IsFieldExists("MountPoint"))
        ok = QEL_ReadField(obj, "MountPoint", m_mountPoint) && QEL_ReadField(obj, "MountPointPath", m_mountPointPath);
    if (ok && withRunTimeData)
        ok = QEL_ReadField(obj, "Status", &m_status) && QEL_ReadField(obj, "RepStatus", &m_repStatus) &&
             QEL_ReadField(obj, "StatusString", m_statusString) &&
             QEL_ReadField(obj, "UpdateTime", &m_updateTime) &&
             QEL_ReadField(obj, "TotalDiskSpace", &m_totalDiskSpace) &&
             QEL_ReadField(obj, "FreeDiskSpace", &m_freeDiskSpace) &&
             QEL_ReadField(obj, "FreeSpacePercent", &m_freeSpacePercent) &&
             QEL_ReadField(obj, "ErrorCount", &m_errorCount);
    if (!ok) return 0;
    ZOT_ConfigObj* actions = nullptr;
    if (!obj->GetField("Actions", &actions)) return 1;
    m_actions.ClearAll();
    ok = m_actions.ForEachChild(actions, [&](const ZOT_ConfigObj* child) {
        auto action = std::unique_ptr<ZOT_SpaceMonAction>(new (std::nothrow) ZOT_SpaceMonAction());
        // The stored id is kept, unlike in AddAction, so ids outlast a save and load. A second
        // action with the same id fails the whole load.
        if (!action || !action->Deserialize(child, withRunTimeData) ||
            !ZOT_IsValidId(action->GetActionId()) || m_actions.GetListItem(action->GetActionId()) ||
            !m_actions.AddItemToTail(action.get(), action->GetActionId()))
            return 0;
        action.release();
        return 1;
    });
    if (!ok) {
        ZOT_REPORT(5, "ZOT_SpaceMon::Deserialize: invalid monitor action - %s", m_path);
        // Either every action of obj is taken or none stays; the monitor's own fields keep what
        // was read.
        m_actions.ClearAll();
        return 0;
    }
    // The records came with their own ids, so the next one has to lie past them: after 0 and 4, a
    // new action must not be given 4 again.
    m_actions.SetNextItemId(m_actions.NextIdAfterRecords());
    return 1;
}
