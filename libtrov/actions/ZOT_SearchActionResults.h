// ZOT_SearchActionResults: the action results an actions controller keeps, with the counters that
// callers poll to learn when the submitted actions are done and how many failed.
#pragma once

#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libtrov/actions/ZOT_SearchActionResult.h"

#include <atomic>
#include <cstdint>

class ZOT_ConfigObj;

// Items carry the action id as item id and own their results.
//
// Thread-safety: every change of the list or the counters by AddAction, ActionCompleted, DeleteAction
// and ClearCompletedActions holds GetMutex(); a caller that walks the list while a worker runs takes
// it too. The counters are atomics, so pollers read them without the lock. ClearAll, Serialize and
// Deserialize take no lock: they are for a list no worker touches (or a private copy).
//
// Counters: submitted = actions accepted since the last ClearAll; active = submitted and not yet
// finished; completed = finished results still listed; error = failed results still listed.
class ZOT_SearchActionResults : public QEL_OwnedList<ZOT_SearchActionResult> {
public:
    ZOT_SearchActionResults() = default;
    ~ZOT_SearchActionResults() override = default;
    ZOT_SearchActionResults(const ZOT_SearchActionResults&) = delete;
    ZOT_SearchActionResults& operator=(const ZOT_SearchActionResults&) = delete;

    void Destroy() override { delete this; }

    // Submitted + 1, active + 1. 1.
    int AddAction();
    // Completed + 1; error + 1 when success is 0; active - 1 when above 0. 1.
    int ActionCompleted(int success);
    // Removes and destroys the finished (completed or failed) result of the id, lowering completed and,
    // for a failed one, error. 0 when there is none or it is still pending or running.
    int DeleteAction(uint32_t actionId);
    // Removes every finished result as DeleteAction does. 1.
    int ClearCompletedActions();
    // Destroys every result; counters 0. 1.
    int ClearAll();

    // The four counters as "SubmittedActions", "CompletedActions", "ActiveActions", "ErrorActions", then
    // a child "ActionList" with one child per result (named by its action id). 0 on failure (logged).
    int Serialize(ZOT_ConfigObj* obj) const;
    // Replaces list and counters from obj. 0 (logged) when "ActionList" is missing (the counters read
    // stay, the list is empty) or a result cannot be made; the results read so far stay.
    int Deserialize(const ZOT_ConfigObj* obj);

    [[nodiscard]] uint32_t GetSubmittedActions() const { return m_submitted.load(); }
    [[nodiscard]] uint32_t GetCompletedActions() const { return m_completed.load(); }
    [[nodiscard]] uint32_t GetActiveActions() const { return m_active.load(); }
    [[nodiscard]] uint32_t GetErrorActions() const { return m_error.load(); }
    void SetSubmittedActions(uint32_t count) { m_submitted.store(count); }
    void SetCompletedActions(uint32_t count) { m_completed.store(count); }
    void SetActiveActions(uint32_t count) { m_active.store(count); }
    void SetErrorActions(uint32_t count) { m_error.store(count); }

    [[nodiscard]] ZOT_Mutex& GetMutex() { return m_mutex; }

    // Removes the finished result of the item as DeleteAction does; the caller holds the mutex.
    int RemoveFinished(Item* item);

protected:
    int SerializeActionList(ZOT_ConfigObj* obj) const;
    int DeserializeActionList(const ZOT_ConfigObj* obj);

private:
    std::atomic<uint32_t> m_submitted{0};
    std::atomic<uint32_t> m_completed{0};
    std::atomic<uint32_t> m_active{0};
    std::atomic<uint32_t> m_error{0};
    ZOT_Mutex m_mutex;
};
