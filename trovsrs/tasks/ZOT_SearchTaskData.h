// ZOT_SearchTaskData: the request record through which a request thread hands one command to the task
// manager and gets its answer back.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

class ZOT_ConfigObj;

// Answers of a client's start that started nothing: the command's run goes on (running or paused), or
// it waits for a free search slot.
inline constexpr int ZOT_TASK_RESULT_ACTIVE = 2;
inline constexpr int ZOT_TASK_RESULT_PENDING = 3;

// The caller fills the arguments before it sends the command and reads the result once the event is
// set. The output objects belong to the caller: it sets them before sending and clears them under the
// record lock when it releases the record (also after a time-out), and the task manager's thread writes
// into them only under that lock, so a late answer never reaches an object the caller has deleted.
// The task manager frees a record once it is released and no queued command refers to it.
class ZOT_SearchTaskData : public ZOT_Object {
public:
    explicit ZOT_SearchTaskData(uint32_t ownerId);
    ZOT_SearchTaskData(const ZOT_SearchTaskData&) = delete;
    ZOT_SearchTaskData& operator=(const ZOT_SearchTaskData&) = delete;
    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetOwnerId() const { return m_ownerId; }
    [[nodiscard]] int IsInUse() const { return m_inUse.load(); }
    // -1 until answered, then 1 success, 0 failure or a refusal (ZOT_TASK_RESULT_ACTIVE, _PENDING).
    [[nodiscard]] int GetResult() const { return m_result.load(); }
    void SetResult(int result) { m_result.store(result); }
    [[nodiscard]] uint32_t GetDebugLevel() const { return m_debugLevel.load(); }
    void SetDebugLevel(uint32_t level) { m_debugLevel.store(level); }
    // 1 starts the search at once; any other value lets it wait for a free slot.
    [[nodiscard]] uint32_t GetStartMode() const { return m_startMode.load(); }
    void SetStartMode(uint32_t mode) { m_startMode.store(mode); }
    // The id of the task a start command started.
    [[nodiscard]] uint32_t GetTaskId() const { return m_taskId.load(); }
    void SetTaskId(uint32_t id) { m_taskId.store(id); }

    // Output objects: read and written only under GetLock().
    [[nodiscard]] ZOT_ConfigObj* GetOutputObject() const { return m_output; }
    void SetOutputObject(ZOT_ConfigObj* object) { m_output = object; }
    [[nodiscard]] ZOT_ConfigObj* GetBatchTasksObject() const { return m_batchTasks; }
    void SetBatchTasksObject(ZOT_ConfigObj* object) { m_batchTasks = object; }
    [[nodiscard]] ZOT_Mutex* GetLock() { return &m_lock; }
    [[nodiscard]] ZOT_Event* GetEvent() { return &m_event; }
    // Why a start failed, for the client that asked: read and written only under GetLock().
    [[nodiscard]] const std::string& GetReason() const { return m_reason; }
    void SetReason(std::string reason) { m_reason = std::move(reason); }

    // The caller is done: clears the output objects under the lock and the in-use flag.
    void Release();
    // Commands in the queue that point to this record (the task manager's bookkeeping).
    [[nodiscard]] uint32_t GetQueuedCommands() const { return m_queued.load(); }
    void AddQueuedCommand() { m_queued.fetch_add(1); }
    void RemoveQueuedCommand() { m_queued.fetch_sub(1); }

private:
    const uint32_t m_ownerId;
    std::atomic<int> m_inUse{1};
    std::atomic<int> m_result{-1};
    std::atomic<uint32_t> m_debugLevel{0};
    std::atomic<uint32_t> m_taskId{0};
    std::atomic<uint32_t> m_startMode{0};
    std::atomic<uint32_t> m_queued{0};
    ZOT_ConfigObj* m_output = nullptr;
    ZOT_ConfigObj* m_batchTasks = nullptr;
    std::string m_reason;
    ZOT_Mutex m_lock;
    ZOT_Event m_event{1, 0};
};
