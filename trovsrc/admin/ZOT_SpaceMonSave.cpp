#include "trovsrc/admin/ZOT_SpaceMonSave.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

#include <cinttypes>
#include <string>

int ZOT_SpaceMonSave::Save(ZOT_SearchInterface* searchInterface, uint32_t id, const ZOT_SpaceMon* edited,
                           std::string* why) {
    why->clear();
    if (!searchInterface || !edited) return 0;
    if (searchInterface->SetSpaceMonitor(id, edited)) return 1;
    if (ZOT_EditRevision::IsChangedMeanwhile(searchInterface->GetLastReason())) {
        *why = searchInterface->GetLastReason();
        return 0;
    }
    // The list answers only while the server does: a list without the monitor means it was deleted.
    ZOT_SpaceMonList monitors;
    ZOT_SpaceMon* stored = nullptr;
    if (searchInterface->GetSpaceMonitorList(&monitors, 0) && !monitors.GetMonitor(id, &stored))
        *why = std::string("The space monitor \"") + edited->GetPath() +
               "\" was deleted on the server while you edited it, so your changes cannot be saved. Press "
               "Cancel to close the editor; add the monitor again to keep these settings.";
    else {
        ZOT_REPORT(5, "ZOT_SpaceMonSave::Save: cannot save space monitor - %" PRIu32, id);
        // The server's reason, or the connection's (the server stopped while the editor was open): said in
        // the editor, which keeps what was typed.
        const std::string reason = searchInterface->GetLastReason()[0]
                                       ? searchInterface->GetLastReason()
                                       : ZOT_NetTransport::DescribeCallError(searchInterface->GetStatusCode());
        *why = std::string("Cannot save the space monitor \"") + edited->GetPath() + "\": " + reason +
               ". What was typed is kept: press OK to try again, or Cancel.";
    }
    return 0;
}
