/*
 * Keeps the results of submitted actions in an owning list and holds four counters in step with
 * it. AddAction counts a result in, ActionCompleted moves it from active to completed, and
 * RemoveFinished, which DeleteAction and ClearCompletedActions share, takes it out again and
 * lowers the counters it had raised. ActionCompleted does not touch the result's own status: the
 * caller sets that under the same mutex, since a removal between the two steps would leave
 * completed one too high. Serialize and Deserialize carry the counters and the results to and from
 * a configuration object.
 */
#include "libtrov/actions/ZOT_SearchActionResults.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_MutexLock.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

namespace {

bool IsFinished(const ZOT_SearchActionResult* result) {
    const uint32_t status = result->GetProcessStatus();
    return status == ZOT_ACTION_STATUS_COMPLETED || status == ZOT_ACTION_STATUS_ERROR;
}

// Lowers a counter that is above 0 (under the list's mutex).
void Decrease(std::atomic<uint32_t>& counter) {
    // The test and the subtraction are two steps, so the mutex is what keeps them together: two
    // threads that both saw 1 would take the counter to 4294967295.
    if (counter.load() > 0) counter.fetch_sub(1);
}

} // namespace

int ZOT_SearchActionResults::AddAction() {
    ZOT_MutexLock lock(m_mutex);
    m_submitted.fetch_add(1);
    m_active.fetch_add(1);
    return 1;
}

// A failure counts in both totals: three actions of which one failed end as submitted 3, active 0,
// completed 3, error 1. Deleting the failed one then gives completed 2, error 0, and submitted
// stays 3.
int ZOT_SearchActionResults::ActionCompleted(int success) {
    ZOT_MutexLock lock(m_mutex);
    m_completed.fetch_add(1);
    if (!success) m_error.fetch_add(1);
    Decrease(m_active);
    return 1;
}

int ZOT_SearchActionResults::RemoveFinished(Item* item) {
    if (!item || !item->GetData() || !IsFinished(item->GetData())) return 0;
    // Read before the record goes, because deleting the record destroys the result with it.
    const bool failed = item->GetData()->GetProcessStatus() == ZOT_ACTION_STATUS_ERROR;
    DeleteListRecord(item);
    Decrease(m_completed);
    if (failed) Decrease(m_error);
    return 1;
}

int ZOT_SearchActionResults::DeleteAction(uint32_t actionId) {
    ZOT_MutexLock lock(m_mutex);
    return RemoveFinished(GetListItem(actionId));
}

int ZOT_SearchActionResults::ClearCompletedActions() {
    ZOT_MutexLock lock(m_mutex);
    for (Item* item = GetHead(); item;) {
        // Fetched first, since RemoveFinished may destroy the item.
        Item* next = item->GetNext();
        RemoveFinished(item);
        item = next;
    }
    return 1;
}

int ZOT_SearchActionResults::ClearAll() {
    QEL_OwnedList<ZOT_SearchActionResult>::ClearAll();
    m_submitted.store(0);
    m_completed.store(0);
    m_active.store(0);
    m_error.store(0);
    return 1;
}

int ZOT_SearchActionResults::Serialize(ZOT_ConfigObj* obj) const {
    if (!obj) return 0;
    if (!obj->AddField("SubmittedActions", m_submitted.load()) ||
        !obj->AddField("CompletedActions", m_completed.load()) ||
        !obj->AddField("ActiveActions", m_active.load()) || !obj->AddField("ErrorActions", m_error.load()))
        return 0;
    return SerializeActionList(obj);
}

int ZOT_SearchActionResults::SerializeActionList(ZOT_ConfigObj* obj) const {
    ZOT_ConfigObj* list = obj->AddConfigObj("ActionList");
    if (!list) {
        ZOT_REPORT(5, "ZOT_SearchActionResults::SerializeActionList: Cannot add action list object");
        return 0;
    }
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchActionResult* result = item->GetData();
        if (!result) continue;
        char name[16];
        // The largest id, 4294967295, takes 10 digits and a terminator, so it fits.
        snprintf(name, sizeof(name), "%" PRIu32, result->GetActionId());
        ZOT_ConfigObj* child = list->AddConfigObj(name);
        if (!child) {
            ZOT_REPORT(5, "ZOT_SearchActionResults::SerializeActionList: Cannot add action object");
            return 0;
        }
        if (!result->Serialize(child)) return 0;
    }
    return 1;
}

// The list is emptied before obj is tested, so a null obj also leaves it empty. A counter missing
// from obj stays at the 0 that ClearAll gave it.
int ZOT_SearchActionResults::Deserialize(const ZOT_ConfigObj* obj) {
    ClearAll();
    if (!obj) return 0;
    uint32_t value = 0;
    if (obj->GetField("SubmittedActions", &value)) m_submitted.store(value);
    if (obj->GetField("CompletedActions", &value)) m_completed.store(value);
    if (obj->GetField("ActiveActions", &value)) m_active.store(value);
    if (obj->GetField("ErrorActions", &value)) m_error.store(value);
    return DeserializeActionList(obj);
}

int ZOT_SearchActionResults::DeserializeActionList(const ZOT_ConfigObj* obj) {
    ZOT_ConfigObj* list = nullptr;
    if (!obj->GetField("ActionList", &list) || !list) {
        ZOT_REPORT(5, "ZOT_SearchActionResults::Deserialize: Cannot get action list object");
        return 0;
    }
    const int ok = ForEachChild(list, [this](const ZOT_ConfigObj* child) {
        std::unique_ptr<ZOT_SearchActionResult> result(new (std::nothrow) ZOT_SearchActionResult());
        if (!result) {
            ZOT_REPORT(5, "ZOT_SearchActionResults::Deserialize: Cannot create action object");
            return 0;
        }
        result->Deserialize(child);
        // The record takes the id read from the child's fields, not the child's name. Ownership
        // passes only once the list has accepted the result; until then the unique_ptr frees it.
        if (!AddItemToTail(result.get(), nullptr, result->GetActionId())) return 0;
        result.release();
        return 1;
    });
    // Ids handed out later must not repeat a loaded one (a delete by id would hit the wrong result).
    if (NextIdAfterRecords() > GetNextItemId()) SetNextItemId(NextIdAfterRecords());
    return ok;
}
