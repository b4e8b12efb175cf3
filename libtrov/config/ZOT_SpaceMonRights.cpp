/*
 * Turns the commands a monitor's actions would run into a mask of rights; a stored list is read
 * into a temporary one and its monitors' masks are joined.
 */
#include "libtrov/config/ZOT_SpaceMonRights.h"

#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonAction.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/spacemon/ZOT_SpaceMonCtrl.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"

uint32_t ZOT_SpaceMonRights::Of(const ZOT_SpaceMon& monitor) {
    uint32_t rights = 0;
    for (auto* item = monitor.GetActionList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_SpaceMonAction* action = item->GetData();
        if (!action || !action->GetExecuteCommand()) continue;
        // Rights add up: one action with the default command and one with another need both.
        rights |= action->GetCommandType() == ZOT_SPACEMON_COMMAND_DEFAULT ? ZOT_RIGHT_MAKE_AND_RUN_SEARCH
                                                                           : ZOT_RIGHT_MONITOR_RUNS_COMMAND;
    }
    return rights;
}

uint32_t ZOT_SpaceMonRights::OfList(const ZOT_ConfigObj& monitors) {
    ZOT_SpaceMonList list;
    // An unreadable tree must not yield 0, which would mean that nothing runs.
    if (!list.Deserialize(&monitors, 0)) return ZOT_RIGHT_MAKE_AND_RUN_SEARCH;
    uint32_t rights = 0;
    for (auto* item = list.GetHead(); item; item = item->GetNext())
        if (item->GetData()) rights |= Of(*item->GetData());
    return rights;
}
