// ZOT_BatchCommand: a batch search command (commands × hosts) and the state of its current run.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/admin/ZOT_BatchHost.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/engine/ZOT_SearchStatus.h"

#include <atomic>
#include <cstdint>
#include <string>

class ZOT_ConfigObj;

// Copies are deep (commands, hosts and tasks are copied). The run counters are atomics so that status
// pollers may read them while the task manager updates them; everything else is guarded by the
// owner of the batch command list.
class ZOT_BatchCommand : public ZOT_Object {
public:
    ZOT_BatchCommand() = default;
    ~ZOT_BatchCommand() override = default;
    ZOT_BatchCommand(const ZOT_BatchCommand& other);
    ZOT_BatchCommand& operator=(const ZOT_BatchCommand& other);

    [[nodiscard]] const char* GetCommandName() const { return m_commandName; }
    void SetCommandName(const char* text) { QEL_SetText(m_commandName, text); }
    [[nodiscard]] uint32_t GetCommandId() const { return m_commandId; }
    void SetCommandId(uint32_t id) { m_commandId = id; }
    // 0: one task per search command and host; 1: one per search command and share.
    [[nodiscard]] uint32_t GetProcessMode() const { return m_processMode; }
    void SetProcessMode(uint32_t mode) { m_processMode = mode; }
    // The search commands to run: item id = value = command id, item name = the command's name.
    ZOT_List<uint32_t>* GetCommandList() { return &m_commands; }
    [[nodiscard]] const ZOT_List<uint32_t>* GetCommandList() const { return &m_commands; }
    // Items: data = the host (owned), id = the host id, name = the host name.
    QEL_OwnedList<ZOT_BatchHost>* GetHostList() { return &m_hosts; }
    [[nodiscard]] const QEL_OwnedList<ZOT_BatchHost>* GetHostList() const { return &m_hosts; }
    int GetHost(uint32_t id, ZOT_BatchHost** host) const { return m_hosts.GetItem(id, host); }
    int GetHost(const char* name, ZOT_BatchHost** host) const { return m_hosts.GetItem(name, host); }
    [[nodiscard]] int IsHostExists(const char* name) const { return m_hosts.GetListItem(name) != nullptr; }
    // Appends the host (taken over on success) under its name with the next id (its host id).
    int AddHost(ZOT_BatchHost* host);
    ZOT_BatchTaskList* GetTaskList() { return &m_tasks; }
    // Empties the task list of the previous run and sets the completed and error counters to 0.
    void ClearTasks() {
        m_tasks.ClearAll();
        m_completedTasks.store(0);
        m_errorTasks.store(0);
    }
    [[nodiscard]] const ZOT_BatchTaskList* GetTaskList() const { return &m_tasks; }

    [[nodiscard]] uint32_t GetSessionId() const { return m_sessionId.load(); }
    void SetSessionId(uint32_t id) { m_sessionId.store(id); }
    void UpdateSessionId() { m_sessionId.fetch_add(1); }
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) { m_processStatus.store(status); }
    // Once every submitted task has completed: 1 without errors, 22 with fewer error tasks than
    // completed ones or when an error task still searched part of its host (its status 22), 0 when all
    // failed. Nothing changes while tasks are outstanding, when none was submitted, or when the error
    // count exceeds the completed count.
    void UpdateProcessStatus();
    [[nodiscard]] uint32_t GetTasksStatus() const { return m_tasksStatus.load(); }
    void SetTasksStatus(uint32_t value) { m_tasksStatus.store(value); }
    void UpdateTasksStatus() { m_tasksStatus.fetch_add(1); }
    [[nodiscard]] uint32_t GetSubmittedTasks() const { return m_submittedTasks.load(); }
    void SetSubmittedTasks(uint32_t count) { m_submittedTasks.store(count); }
    void AddSubmittedTask() { m_submittedTasks.fetch_add(1); }
    [[nodiscard]] uint32_t GetCompletedTasks() const { return m_completedTasks.load(); }
    void SetCompletedTasks(uint32_t count) { m_completedTasks.store(count); }
    void AddCompletedTask() { m_completedTasks.fetch_add(1); }
    [[nodiscard]] uint32_t GetErrorTasks() const { return m_errorTasks.load(); }
    void SetErrorTasks(uint32_t count) { m_errorTasks.store(count); }
    void AddErrorTask() { m_errorTasks.fetch_add(1); }

    // Why the hosts and shares cannot be searched (ZOT_BatchHost::Refusal of the first that cannot); ""
    // when all can.
    [[nodiscard]] std::string Refusal() const;

    // Saved edits of the stored definition (ZOT_EditRevision); a copy carries the one it was read at, 0
    // when not known. Written as the field "Revision" when known; an unreadable one reads as not known.
    [[nodiscard]] uint32_t GetRevision() const { return m_revision; }
    void SetRevision(uint32_t revision) { m_revision = revision; }

    // Everything: definition (name, id, mode, commands, hosts) and run state (counters, tasks).
    int Serialize(ZOT_ConfigObj* obj) const;
    // Fields present replace those of the command; "Commands", "Hosts" and "Tasks" children replace
    // those lists.
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    void CopyFields(const ZOT_BatchCommand& other);
    // A task of the list ended 22: its search ran but could not reach everything.
    [[nodiscard]] bool HasPartialTask() const;

    char m_commandName[260] = {};
    uint32_t m_commandId = ZOT_NO_ID;
    uint32_t m_processMode = 0;
    uint32_t m_revision = 0;
    ZOT_List<uint32_t> m_commands;
    QEL_OwnedList<ZOT_BatchHost> m_hosts;
    ZOT_BatchTaskList m_tasks;
    std::atomic<uint32_t> m_sessionId{0};
    std::atomic<uint32_t> m_processStatus{ZOT_SEARCH_IDLE};
    std::atomic<uint32_t> m_tasksStatus{0};
    std::atomic<uint32_t> m_submittedTasks{0};
    std::atomic<uint32_t> m_completedTasks{0};
    std::atomic<uint32_t> m_errorTasks{0};
};
