// ZOT_SearchAgent's operations on running tasks: status labels, pause, resume, stop.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/engine/ZOT_SearchStatusCatalogue.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// Ten seconds, handed to RunTaskRequest by the pause, resume, stop and stop-all calls alike.
constexpr uint32_t kAgentTaskWaitMs = 10000;

} // namespace

// The status names and icons are the engine's catalogue: the same for every task, so they are read from
// the catalogue once the task is known to exist.
int ZOT_SearchAgent::GetTaskStatusLabels(uint32_t inTaskId, ZOT_ConfigObj** outStatusLabels) {
    // The permission table names no bit for this operation or its Ex form, so a login is enough
    // here, while pause, resume, stop and stop-all need ZOT_PERM_RUN.
    if (!Gate(ZOT_SEARCH_OP_GetTaskStatusLabels)) return 0;
    uint32_t status = 0;
    // Only the success of the look-up counts: the status read here is not used afterwards.
    if (!GetTaskStatus(inTaskId, &status)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetTaskStatusLabels: invalid task id - %" PRIu32, inTaskId);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("StatusList"));
    if (!object || !object->IsValid()) return 0;
    uint32_t ids[24] = {};
    const uint32_t count = ZOT_SearchStatusCatalogue::GetDefaultStatusList(ids, 24);
    // The second bound keeps the loop inside ids even if the catalogue reports more statuses than
    // the array holds.
    for (uint32_t i = 0; i < count && i < 24; ++i) {
        const char* name = ZOT_SearchStatusCatalogue::GetStatusName(ids[i]);
        const char* icon = ZOT_SearchStatusCatalogue::GetStatusIcon(ids[i]);
        // Each field is named after the status and holds its icon; a null from the catalogue is
        // stored as an empty text. A failed add frees the half-built list and leaves
        // *outStatusLabels as it was.
        if (!object->AddField(name ? name : "", icon ? icon : "")) return 0;
    }
    *outStatusLabels = object.release();
    return 1;
}

// Differs from GetTaskStatusLabels in two ways: the caller's mask narrows the list, and each field
// name starts with the status value, so a client can match a label to its bit.
int ZOT_SearchAgent::GetTaskStatusLabelsEx(uint32_t inTaskId, uint32_t inStatusMask,
                                           ZOT_ConfigObj** outStatusLabels) {
    if (!Gate(ZOT_SEARCH_OP_GetTaskStatusLabelsEx)) return 0;
    uint32_t status = 0;
    if (!GetTaskStatus(inTaskId, &status)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetTaskStatusLabels: invalid task id - %" PRIu32, inTaskId);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("StatusList"));
    if (!object || !object->IsValid()) return 0;
    const uint32_t supported = ZOT_SearchStatusCatalogue::GetSupportedStatuses();
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t bit = 1u << i;
        // A status is listed only if its bit is set both in the supported set and in the mask.
        // With supported 0x0B and a mask of 0x0A, bits 2 and 8 are listed; a mask of 0 gives an
        // empty list and still succeeds.
        if (!(supported & bit) || !(inStatusMask & bit)) continue;
        const char* name = ZOT_SearchStatusCatalogue::GetStatusName(bit);
        const char* icon = ZOT_SearchStatusCatalogue::GetStatusIcon(bit);
        char label[300];
        // For i = 3 the bit is 8, so the label is "8 " followed by the name. A label longer than
        // 299 bytes is cut short.
        snprintf(label, sizeof(label), "%" PRIu32 " %s", bit, name ? name : "");
        if (!object->AddField(label, icon ? icon : "")) return 0;
    }
    *outStatusLabels = object.release();
    return 1;
}

int ZOT_SearchAgent::PauseTask(uint32_t inTaskId) {
    if (!Gate(ZOT_SEARCH_OP_PauseTask)) return 0;
    uint32_t status = 0;
    if (!GetTaskStatus(inTaskId, &status)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::PauseCommand: invalid task id - %" PRIu32, inTaskId);
        return 0;
    }
    // Only a running task is sent the request. A known task in another state, such as paused or
    // pending, is answered with success and left unchanged.
    if (status != ZOT_TASK_RUNNING) return 1;
    tagZOT_AGENT_REQUEST request;
    if (RunTaskRequest(ZOT_TASK_CMD_PAUSE, inTaskId, kAgentTaskWaitMs, &request) != 1) {
        ZOT_REPORT(5, "Cannot Pause Task - %" PRIu32, inTaskId);
        return 0;
    }
    return 1;
}

int ZOT_SearchAgent::ResumeTask(uint32_t inTaskId) {
    if (!Gate(ZOT_SEARCH_OP_ResumeTask)) return 0;
    uint32_t status = 0;
    if (!GetTaskStatus(inTaskId, &status)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::ResumeCommand: invalid task id - %" PRIu32, inTaskId);
        return 0;
    }
    // The mirror of PauseTask: a pending task also gets 1 here, but this call does not start it.
    if (status != ZOT_TASK_PAUSED) return 1;
    tagZOT_AGENT_REQUEST request;
    if (RunTaskRequest(ZOT_TASK_CMD_RESUME, inTaskId, kAgentTaskWaitMs, &request) != 1) {
        ZOT_REPORT(5, "Cannot Resume Task - %" PRIu32, inTaskId);
        return 0;
    }
    return 1;
}

int ZOT_SearchAgent::StopTask(uint32_t inTaskId) {
    if (!Gate(ZOT_SEARCH_OP_StopTask)) return 0;
    uint32_t status = 0;
    // An unknown id is an error, unlike a known task that is no longer active, which is answered
    // with success below.
    if (!GetTaskStatus(inTaskId, &status)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::StopCommand: invalid task id - %" PRIu32, inTaskId);
        return 0;
    }
    // A task still waiting for its turn is canceled, so that it never starts.
    if (status != ZOT_TASK_RUNNING && status != ZOT_TASK_PAUSED && status != ZOT_TASK_PENDING) return 1;
    tagZOT_AGENT_REQUEST request;
    if (RunTaskRequest(ZOT_TASK_CMD_STOP, inTaskId, kAgentTaskWaitMs, &request) != 1) {
        ZOT_REPORT(5, "Cannot Stop Task: %" PRIu32, inTaskId);
        return 0;
    }
    return 1;
}

int ZOT_SearchAgent::StopAllTasks() {
    if (!Gate(ZOT_SEARCH_OP_StopAllTasks)) return 0;
    tagZOT_AGENT_REQUEST request;
    // No task is looked up first; the request carries 0xFFFFFFFF where the other calls pass a task
    // id.
    const int result = RunTaskRequest(ZOT_TASK_CMD_STOP_ALL, 0xFFFFFFFF, kAgentTaskWaitMs, &request);
    // The -1 result is told apart only for the log; the caller gets 0 for either failure.
    if (result == -1) {
        ZOT_REPORT(5, "ZOT_SearchAgent::StopAllTasks: Cannot get task data");
        return 0;
    }
    if (result != 1) {
        ZOT_REPORT(5, "ZOT_SearchAgent::StopAllTasks: Cannot Stop Running Tasks");
        return 0;
    }
    return 1;
}
