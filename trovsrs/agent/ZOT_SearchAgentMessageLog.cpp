// ZOT_SearchAgent's message log operations: GetDebugLog, ClearDebugLog.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/ZOT_DebugLog.h"

#include <memory>
#include <new>

// Hands the agent's message log to a client as a config object and empties it on request. Both
// operations pass the gate first and answer 1 on success, 0 on failure. A read sets the caller's
// two outputs after the serialization has succeeded, so a failed one leaves them as they were.
int ZOT_SearchAgent::GetDebugLog(uint32_t inLastMessageId, uint32_t inCount, uint32_t* outLogSessionId,
                                 ZOT_ConfigObj** outDebugLogObj) {
    if (!Gate(ZOT_SEARCH_OP_GetDebugLog)) return 0;
    if (!outLogSessionId || !outDebugLogObj) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("DebugLog"));
    // With nothrow a failed allocation shows as null.
    if (!out || !out->IsValid()) {
        ZOT_REPORT(5, "Cannot create debug log object");
        return 0;
    }
    // The log locks itself; the messages it holds were cleaned of secrets when they were written.
    if (!m_messageLog->Serialize(out.get(), inCount, inLastMessageId)) {
        ZOT_REPORT(5, "Cannot serialize debug log.");
        return 0;
    }
    *outLogSessionId = m_messageLog->GetSessionId();
    *outDebugLogObj = out.release();
    return 1;
}

int ZOT_SearchAgent::ClearDebugLog() {
    if (!Gate(ZOT_SEARCH_OP_ClearDebugLog)) return 0;
    m_messageLog->Clear();
    LogMessage("Clear debug log");
    return 1;
}
