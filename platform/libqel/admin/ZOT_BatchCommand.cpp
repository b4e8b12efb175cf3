/*
 * Copies, saves and loads a batch command, and settles the final status of its run. The run
 * counters are atomics, which C++ cannot copy by default, so copying is written out by hand in
 * CopyFields, shared by the copy constructor and assignment. Neither of those can return a result,
 * so running out of memory shows in the object's valid flag. Serialize and Deserialize meet
 * through the field names, so a field renamed in one has to be renamed in the other.
 */
#include "libqel/admin/ZOT_BatchCommand.h"

#include "libqel/admin/ZOT_BatchTask.h"
#include "libqel/engine/ZOT_SearchStatus.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_Fields.h"
#include "libqel/base/QEL_ValueList.h"

#include <memory>
#include <new>

ZOT_BatchCommand::ZOT_BatchCommand(const ZOT_BatchCommand& other) : ZOT_Object(other) {
    CopyFields(other);
}

std::string ZOT_BatchCommand::Refusal() const {
    for (auto* item = m_hosts.GetHead(); item; item = item->GetNext()) {
        const ZOT_BatchHost* host = item->GetData();
        if (!host) continue;
        std::string why = host->Refusal();
        if (!why.empty()) return why;
    }
    return {};
}

ZOT_BatchCommand& ZOT_BatchCommand::operator=(const ZOT_BatchCommand& other) {
    if (this != &other) {
        ZOT_Object::operator=(other);
        CopyFields(other);
    }
    return *this;
}

void ZOT_BatchCommand::CopyFields(const ZOT_BatchCommand& other) {
    memcpy(m_commandName, other.m_commandName, sizeof(m_commandName));
    m_commandId = other.m_commandId;
    m_processMode = other.m_processMode;
    m_revision = other.m_revision;
    // From here on ok gathers the result of each allocating step; after a failure the remaining
    // hosts and the tasks are skipped, but the ids and counters are still copied.
    bool ok = QEL_CopyValueList(&m_commands, other.m_commands);
    m_hosts.ClearAll();
    for (auto* item = other.m_hosts.GetHead(); ok && item; item = item->GetNext()) {
        auto copy = std::unique_ptr<ZOT_BatchHost>(new (std::nothrow) ZOT_BatchHost(*item->GetData()));
        // A host whose own share list could not be copied marks itself invalid, so a null test
        // alone would let an incomplete host in. Name and id are taken from the source item, which
        // keeps lookups by either working in the copy.
        ok = copy && copy->IsValid() && m_hosts.AddItemToTail(copy.get(), item->GetName(), item->GetId());
        if (ok) copy.release();
    }
    m_hosts.SetNextItemId(other.m_hosts.GetNextItemId());
    ok = ok && m_tasks.SetContent(other.m_tasks);
    // Each counter is loaded separately, so a copy made while tasks are finishing may mix values
    // from slightly different moments.
    m_sessionId.store(other.m_sessionId.load());
    m_processStatus.store(other.m_processStatus.load());
    m_tasksStatus.store(other.m_tasksStatus.load());
    m_submittedTasks.store(other.m_submittedTasks.load());
    m_completedTasks.store(other.m_completedTasks.load());
    m_errorTasks.store(other.m_errorTasks.load());
    if (!ok) SetValid(0); // out of memory: the copy is incomplete
}

int ZOT_BatchCommand::AddHost(ZOT_BatchHost* host) {
    if (!host || !host->GetHostName()[0]) return 0;
    uint32_t id = 0;
    if (!m_hosts.AddItemToTail(host, host->GetHostName(), &id)) return 0;
    // The id exists only once the list has accepted the host, so it is written back into the host
    // afterwards.
    host->SetHostId(id);
    return 1;
}

void ZOT_BatchCommand::UpdateProcessStatus() {
    // Each counter is read once, so the tests below work on the same numbers even if another
    // thread raises a counter meanwhile.
    const uint32_t submitted = m_submittedTasks.load();
    const uint32_t completed = m_completedTasks.load();
    const uint32_t errors = m_errorTasks.load();
    if (submitted == 0 || completed != submitted) return;
    // With 4 tasks submitted and completed, 0 errors gives ZOT_SEARCH_COMPLETED and 1 error gives
    // ZOT_SEARCH_COMPLETED_ERRORS. With 4 errors the task list decides: one partial task still
    // gives ZOT_SEARCH_COMPLETED_ERRORS, none gives ZOT_SEARCH_FAILED.
    if (errors == 0)
        m_processStatus.store(ZOT_SEARCH_COMPLETED);
    else if (errors < completed || HasPartialTask())
        m_processStatus.store(ZOT_SEARCH_COMPLETED_ERRORS);
    else if (errors == completed)
        m_processStatus.store(ZOT_SEARCH_FAILED);
}

bool ZOT_BatchCommand::HasPartialTask() const {
    for (auto* item = m_tasks.GetHead(); item; item = item->GetNext())
        if (item->GetData() && item->GetData()->GetProcessStatus() == ZOT_SEARCH_COMPLETED_ERRORS)
            return true;
    return false;
}

int ZOT_BatchCommand::Serialize(ZOT_ConfigObj* obj) const {
    if (!obj) return 0;
    int ok =
        obj->AddField("CommandName", m_commandName) && obj->AddField("CommandId", m_commandId) &&
        obj->AddField("ProcessMode", m_processMode) && QEL_SerializeValueList(obj, "Commands", m_commands) &&
        obj->AddField("SessionId", GetSessionId()) && obj->AddField("ProcessStatus", GetProcessStatus()) &&
        obj->AddField("TasksStatus", GetTasksStatus()) &&
        obj->AddField("SubmittedTasks", GetSubmittedTasks()) &&
        obj->AddField("CompletedTasks", GetCompletedTasks()) && obj->AddField("ErrorTasks", GetErrorTasks()) &&
        (!m_revision || obj->AddField("Revision", m_revision));
    // Each child object is created only if the steps before it succeeded, so the first failure
    // carries through to the returned 0.
    ZOT_ConfigObj* hosts = ok ? obj->AddConfigObj("Hosts") : nullptr;
    ok = hosts && m_hosts.SerializeRecords(hosts, [](const ZOT_BatchHost& host, ZOT_ConfigObj* child) {
        return host.Serialize(child);
    });
    ZOT_ConfigObj* tasks = ok ? obj->AddConfigObj("Tasks") : nullptr;
    return tasks && m_tasks.Serialize(tasks);
}

int ZOT_BatchCommand::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    // Seeded with the current values, so a counter that obj does not hold keeps its value when the
    // array is stored back below. The atomics themselves change only after the whole group has
    // been read.
    uint32_t counters[6] = {GetSessionId(),      GetProcessStatus(),  GetTasksStatus(),
                            GetSubmittedTasks(), GetCompletedTasks(), GetErrorTasks()};
    int ok =
        QEL_ReadField(obj, "CommandName", m_commandName) && QEL_ReadField(obj, "CommandId", &m_commandId) &&
        QEL_ReadField(obj, "ProcessMode", &m_processMode) &&
        QEL_DeserializeValueList(obj, "Commands", &m_commands) &&
        QEL_ReadField(obj, "SessionId", &counters[0]) && QEL_ReadField(obj, "ProcessStatus", &counters[1]) &&
        QEL_ReadField(obj, "TasksStatus", &counters[2]) &&
        QEL_ReadField(obj, "SubmittedTasks", &counters[3]) &&
        QEL_ReadField(obj, "CompletedTasks", &counters[4]) && QEL_ReadField(obj, "ErrorTasks", &counters[5]);
    // The name, id, mode and commands were read straight into the members, so after a failure some
    // may already be replaced. ZOT_BatchCommandList::Deserialize drops such a command.
    if (!ok) {
        ZOT_REPORT(5, "ZOT_BatchCommand::Deserialize: invalid batch command - %s", m_commandName);
        return 0;
    }
    // An edit count that does not read (a hand-edited file) is not known: the command stays.
    if (!QEL_ReadField(obj, "Revision", &m_revision)) m_revision = 0;
    SetSessionId(counters[0]);
    SetProcessStatus(counters[1]);
    SetTasksStatus(counters[2]);
    SetSubmittedTasks(counters[3]);
    SetCompletedTasks(counters[4]);
    SetErrorTasks(counters[5]);
    ZOT_ConfigObj* hosts = nullptr;
    if (obj->GetField("Hosts", &hosts)) {
        m_hosts.ClearAll();
        ok = m_hosts.ForEachChild(hosts, [&](const ZOT_ConfigObj* child) {
            auto host = std::unique_ptr<ZOT_BatchHost>(new (std::nothrow) ZOT_BatchHost());
            // A host needs a valid id that no earlier host in the list has. An empty host name is
            // accepted here, unlike in AddHost, and the item is then added without a name.
            if (!host || !host->Deserialize(child) || !ZOT_IsValidId(host->GetHostId()) ||
                m_hosts.GetListItem(host->GetHostId()) ||
                !m_hosts.AddItemToTail(host.get(), host->GetHostName()[0] ? host->GetHostName() : nullptr,
                                       host->GetHostId()))
                return 0;
            host.release();
            return 1;
        });
        if (!ok) {
            ZOT_REPORT(5, "ZOT_BatchCommand::Deserialize: invalid batch host - %s", m_commandName);
            m_hosts.ClearAll();
            return 0;
        }
        // The loaded hosts brought their own ids, so the list's next id is set again before
        // AddHost draws a new one from it.
        m_hosts.SetNextItemId(m_hosts.NextIdAfterRecords());
    }
    ZOT_ConfigObj* tasks = nullptr;
    // Without a "Tasks" child the load still succeeds and the present task list stays.
    return !obj->GetField("Tasks", &tasks) || m_tasks.Deserialize(tasks);
}
