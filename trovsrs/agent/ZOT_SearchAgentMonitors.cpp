// ZOT_SearchAgent's disk space monitor list: GetSpaceMonitorListObj, GetSpaceMonitorsStatusObj,
// AddSpaceMonitorObj, SetSpaceMonitorObj, GetSpaceMonitorObj, EnableSpaceMonitor, EnableAllSpaceMonitors,
// MoveSpaceMonitorUp, MoveSpaceMonitorDown, DeleteSpaceMonitor, DeleteAllSpaceMonitors.
//
// The list is shared with the monitor engine, which holds only the list's mutex, and with the saves of
// the user configuration, which hold only the owner lock: every step here holds both, the owner lock
// first. Each change raises the list's change counter once, so that pollers see it, and is saved before
// it is answered; one whose save fails is taken back.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/spacemon/ZOT_SpaceMonCtrl.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigPartsRead.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/config/ZOT_SpaceMonRights.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"

#include <memory>
#include <new>
#include <string>

namespace {

// The owner lock and the monitor list's mutex, in that order.
class MonitorsLock {
public:
    // The initialisers run one after the other, so the list is looked up through the configuration
    // when the owner lock is already held. Both locks last as long as this object: callers put it
    // in a block of its own, to have them released before they report or save.
    explicit MonitorsLock(ZOT_SearchConfigUser* config)
        : m_owner(*config->GetMutex()), m_list(*config->GetSpaceMonitors()->GetMutex()) {}

private:
    // Must stay declared above m_list. The order of declaration, not that of the initialiser list,
    // decides which mutex is taken first, and the reverse order applies on release.
    ZOT_MutexLock m_owner;
    ZOT_MutexLock m_list;
};

// Any non-zero status enables. Switching off also sets the reported status to idle, so that a
// disabled monitor does not go on showing what it reported before; switching on leaves the
// reported status alone. The caller holds both locks.
void SetMonitorEnabled(ZOT_SpaceMon* monitor, uint32_t status) {
    if (status) {
        monitor->SetEnabled(1);
    } else {
        monitor->SetEnabled(0);
        monitor->SetRepStatus(ZOT_SPACEMON_STATUS_IDLE);
    }
}

} // namespace

// Writes the list into a new object and sets the caller's pointer once that has succeeded. Until
// then the unique_ptr owns the object, so that each early return frees it.
int ZOT_SearchAgent::GetSpaceMonitorListObj(ZOT_ConfigObj** outSpaceMonListObj, uint32_t inAddRunTimeData) {
    if (!Gate(ZOT_SEARCH_OP_GetSpaceMonitorListObj)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!outSpaceMonListObj) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("SpaceMonList"));
    if (!out || !out->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetSpaceMonListObj: cannot create space monitor list config object");
        return 0;
    }
    // Carried out of the locked block, so that a failure is reported after both mutexes are
    // released.
    int done = 0;
    {
        MonitorsLock lock(m_userConfig);
        done = m_userConfig->GetSpaceMonitors()->Serialize(out.get(), inAddRunTimeData ? 1 : 0);
    }
    if (!done) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetSpaceMonListObj: cannot serialize space monitor list");
        return 0;
    }
    *outSpaceMonListObj = out.release();
    return 1;
}

// Gives pollers the list's change counter together with the status entries, which is less than
// GetSpaceMonitorListObj writes out for the whole list.
int ZOT_SearchAgent::GetSpaceMonitorsStatusObj(ZOT_ConfigObj** outMonitorsStatus) {
    if (!Gate(ZOT_SEARCH_OP_GetSpaceMonitorsStatusObj)) return 0;
    if (!outMonitorsStatus) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("MonitorsStatus"));
    // Stays 0 when the object could not be made, which skips the locks and ends in the same report
    // as a failed build.
    int done = out && out->IsValid();
    if (done) {
        // Takes the place of MonitorsLock here. It is declared before the list's lock and
        // therefore outlives it, which keeps the order of owner first, list second.
        ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_MONITORS);
        ZOT_SpaceMonList* monitors = m_userConfig->GetSpaceMonitors();
        ZOT_MutexLock list(*monitors->GetMutex());
        // Counter and entries are read under one hold of the list's mutex, so that the id belongs
        // to the entries sent with it. If the field cannot be added, the entries are not built.
        done = out->AddField("MonitorsStatusId", monitors->GetMonitorsStatus()) &&
               monitors->BuildStatusList(out.get(), 0);
    }
    if (!done) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetSpaceMonitorsStatusObj: cannot build monitors status object");
        return 0;
    }
    *outMonitorsStatus = out.release();
    return 1;
}

// The monitor is read and its rights are checked on an object of this call's own, before a lock is
// taken, so that refused input does not touch the list.
int ZOT_SearchAgent::AddSpaceMonitorObj(ZOT_ConfigObj* inSpaceMonObj) {
    if (!Gate(ZOT_SEARCH_OP_AddSpaceMonitorObj)) return 0;
    if (!inSpaceMonObj) return 0;
    std::unique_ptr<ZOT_SpaceMon> monitor(new (std::nothrow) ZOT_SpaceMon());
    if (!monitor || !monitor->Deserialize(inSpaceMonObj, 0)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::AddSpaceMonitorObj: cannot read space monitor object");
        return 0;
    }
    if (!CheckPermissions(ZOT_SpaceMonRights::Of(*monitor))) return 0;
    // The sent object may carry the state of another monitor, such as one it was copied from. The
    // new one starts armed and finds out its file system for itself.
    monitor->ClearFired();
    monitor->ForgetFileSystem();
    // Declared outside the locked block because SaveChange needs it after both mutexes are
    // released.
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_MONITORS | ZOT_CHANGE_NOTHING_ELSE);
    {
        MonitorsLock lock(m_userConfig);
        ZOT_SpaceMonList* monitors = m_userConfig->GetSpaceMonitors();
        // When the list refuses the monitor, the unique_ptr still owns it: its path can be
        // reported, and it is freed on return.
        if (!monitors->AddMonitor(monitor.get())) {
            ZOT_REPORT(5, "ZOT_SearchAgent::AddSpaceMonitorObj: cannot add space monitor - %s",
                       monitor->GetPath());
            return 0;
        }
        // Revision 0 means none, so a new monitor starts at 1. This has to come before release(),
        // which empties the unique_ptr and leaves the monitor to the list.
        monitor->SetRevision(1);
        monitor.release();
        monitors->UpdateMonitorsStatus();
    }
    return SaveChange(&change);
}

// Checks first, then replaces: the monitor must exist, the sent object must read, the caller must
// hold the rights, and the edit must not be stale. The stored monitor is then overwritten whole
// from the checked copy, so that a refusal at an earlier step leaves it unchanged.
int ZOT_SearchAgent::SetSpaceMonitorObj(uint32_t inMonitorId, ZOT_ConfigObj* inSpaceMonObj) {
    if (!Gate(ZOT_SEARCH_OP_SetSpaceMonitorObj)) return 0;
    if (!inSpaceMonObj) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_MONITORS | ZOT_CHANGE_NOTHING_ELSE);
    {
        MonitorsLock lock(m_userConfig);
        ZOT_SpaceMonList* monitors = m_userConfig->GetSpaceMonitors();
        ZOT_SpaceMon* monitor = nullptr;
        if (!monitors->GetMonitor(inMonitorId, &monitor)) {
            ZOT_REPORT(5, "ZOT_SearchAgent::SetSpaceMonitorObj: invalid monitor id - %lu",
                       static_cast<unsigned long>(inMonitorId));
            return 0;
        }
        if (!ZOT_EditRevision::IsSentReadable(
                inSpaceMonObj, ("The space monitor " + std::string(monitor->GetPath())).c_str()))
            return 0;
        // Applied to a copy first, so that an object that does not read leaves the monitor as it was.
        ZOT_SpaceMon applied(*monitor);
        // The copy brought the stored revision with it, say 4. With that set to 0, a revision
        // found after Deserialize is one the client sent.
        applied.SetRevision(0); // an object without one is not checked
        // An object that reads but leaves the path empty is refused too, as the path is what the
        // monitor watches.
        if (!applied.Deserialize(inSpaceMonObj, 0) || !applied.GetPath()[0]) {
            ZOT_REPORT(5, "ZOT_SearchAgent::SetSpaceMonitorObj: cannot read space monitor - %lu",
                       static_cast<unsigned long>(inMonitorId));
            return 0;
        }
        // The rights are worked out from the monitor as it would be after the edit, not from the
        // stored one.
        if (!CheckPermissions(ZOT_SpaceMonRights::Of(applied))) return 0;
        // Compared under the same hold of the locks that stores the result. If two clients both
        // read revision 2, the first store moves it on, and the second is then refused instead of
        // undoing the first.
        if (ZOT_EditRevision::IsStale(applied.GetRevision(), monitor->GetRevision())) {
            ZOT_REPORT(5,
                       "The space monitor %s %s: these changes were not saved. Open it again to edit what "
                       "is stored now.",
                       monitor->GetPath(), ZOT_EditRevision::CHANGED_MEANWHILE);
            return 0;
        }
        // An edited monitor is armed again, as it always was, and reads its file system anew: what is
        // mounted at its path now is the one it watches.
        applied.ClearFired();
        applied.ForgetFileSystem();
        // The sent object may name another id or revision. The monitor keeps the id it was looked
        // up by, and its new revision follows from the stored one, not from the client's.
        applied.SetMonitorId(inMonitorId);
        applied.SetRevision(ZOT_EditRevision::Next(monitor->GetRevision()));
        *monitor = applied;
        // The list finds a monitor by its path too.
        monitors->SetItemName(inMonitorId, monitor->GetPath());
        monitors->UpdateMonitorsStatus();
    }
    return SaveChange(&change);
}

// Holds both locks until the object is written, since the pointer from GetMonitor leads into the
// shared list and another thread could otherwise change or delete the monitor meanwhile.
int ZOT_SearchAgent::GetSpaceMonitorObj(uint32_t inMonitorId, uint32_t inAddRunTimeData,
                                        ZOT_ConfigObj** outSpaceMonObj) {
    if (!Gate(ZOT_SEARCH_OP_GetSpaceMonitorObj)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!outSpaceMonObj) return 0;
    std::unique_ptr<ZOT_ConfigObj> out;
    {
        MonitorsLock lock(m_userConfig);
        ZOT_SpaceMon* monitor = nullptr;
        if (!m_userConfig->GetSpaceMonitors()->GetMonitor(inMonitorId, &monitor)) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetSpaceMonitorObj: invalid monitor id - %lu",
                       static_cast<unsigned long>(inMonitorId));
            return 0;
        }
        // A copy read before any saved edit still carries a revision, so that its save is checked.
        if (!monitor->GetRevision()) monitor->SetRevision(1);
        out.reset(new (std::nothrow) ZOT_ConfigObj("SpaceMon"));
        if (!out || !out->IsValid()) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetSpaceMonitorObj: cannot create space monitor config object");
            return 0;
        }
        if (!monitor->Serialize(out.get(), inAddRunTimeData ? 1 : 0)) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetSpaceMonitorObj: cannot serialize space monitor - %lu",
                       static_cast<unsigned long>(inMonitorId));
            return 0;
        }
    }
    *outSpaceMonObj = out.release();
    return 1;
}

// An unknown id is answered with 1 and without a save, whereas GetSpaceMonitorObj and
// SetSpaceMonitorObj answer it with 0.
int ZOT_SearchAgent::EnableSpaceMonitor(uint32_t inMonitorId, uint32_t inStatus) {
    if (!Gate(ZOT_SEARCH_OP_EnableSpaceMonitor)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_MONITORS | ZOT_CHANGE_NOTHING_ELSE);
    {
        MonitorsLock lock(m_userConfig);
        ZOT_SpaceMonList* monitors = m_userConfig->GetSpaceMonitors();
        ZOT_SpaceMon* monitor = nullptr;
        // No such monitor: nothing changes, the counter neither.
        if (!monitors->GetMonitor(inMonitorId, &monitor)) return 1;
        SetMonitorEnabled(monitor, inStatus);
        monitors->UpdateMonitorsStatus();
    }
    return SaveChange(&change);
}

// Switches the whole list under one hold of the locks, so that the monitor engine does not see it
// half switched. The counter is raised once after the loop, for an empty list as well.
int ZOT_SearchAgent::EnableAllSpaceMonitors(uint32_t inStatus, uint32_t* outMonitorCount) {
    if (!Gate(ZOT_SEARCH_OP_EnableAllSpaceMonitors)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_MONITORS | ZOT_CHANGE_NOTHING_ELSE);
    {
        MonitorsLock lock(m_userConfig);
        ZOT_SpaceMonList* monitors = m_userConfig->GetSpaceMonitors();
        for (ZOT_ListItem<ZOT_SpaceMon*>* item = monitors->GetHead(); item; item = item->GetNext())
            SetMonitorEnabled(item->GetData(), inStatus);
        monitors->UpdateMonitorsStatus();
        if (outMonitorCount) *outMonitorCount = 0;
    }
    return SaveChange(&change);
}

// When the list makes no move, the counter stays as it is, so pollers see no change. The save is
// still made, and its result is the answer.
int ZOT_SearchAgent::MoveSpaceMonitorUp(uint32_t inMonitorId) {
    if (!Gate(ZOT_SEARCH_OP_MoveSpaceMonitorUp)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_MONITORS | ZOT_CHANGE_NOTHING_ELSE);
    {
        MonitorsLock lock(m_userConfig);
        ZOT_SpaceMonList* monitors = m_userConfig->GetSpaceMonitors();
        if (monitors->MoveItemUp(inMonitorId)) monitors->UpdateMonitorsStatus();
    }
    return SaveChange(&change);
}

// Counter and save behave as in MoveSpaceMonitorUp.
int ZOT_SearchAgent::MoveSpaceMonitorDown(uint32_t inMonitorId) {
    if (!Gate(ZOT_SEARCH_OP_MoveSpaceMonitorDown)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_MONITORS | ZOT_CHANGE_NOTHING_ELSE);
    {
        MonitorsLock lock(m_userConfig);
        ZOT_SpaceMonList* monitors = m_userConfig->GetSpaceMonitors();
        if (monitors->MoveItemDown(inMonitorId)) monitors->UpdateMonitorsStatus();
    }
    return SaveChange(&change);
}

// An id the list cannot delete leaves the counter alone but is no error in itself: as with the
// moves, the answer is that of the save.
int ZOT_SearchAgent::DeleteSpaceMonitor(uint32_t inMonitorId) {
    if (!Gate(ZOT_SEARCH_OP_DeleteSpaceMonitor)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_MONITORS | ZOT_CHANGE_NOTHING_ELSE);
    {
        MonitorsLock lock(m_userConfig);
        ZOT_SpaceMonList* monitors = m_userConfig->GetSpaceMonitors();
        if (monitors->DeleteRecord(inMonitorId)) monitors->UpdateMonitorsStatus();
    }
    return SaveChange(&change);
}

// Unlike a single deletion, this raises the counter without asking whether anything was removed,
// so an empty list counts as a change too.
int ZOT_SearchAgent::DeleteAllSpaceMonitors() {
    if (!Gate(ZOT_SEARCH_OP_DeleteAllSpaceMonitors)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_MONITORS | ZOT_CHANGE_NOTHING_ELSE);
    {
        MonitorsLock lock(m_userConfig);
        ZOT_SpaceMonList* monitors = m_userConfig->GetSpaceMonitors();
        monitors->ClearAll();
        monitors->UpdateMonitorsStatus();
    }
    return SaveChange(&change);
}
