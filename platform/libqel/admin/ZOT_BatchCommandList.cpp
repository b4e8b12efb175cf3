/*
 * Creates, removes, summarizes, saves and loads the batch commands a list owns. The name and id of
 * a command are held twice, in the command and in its list item, and adding or loading one sets
 * both alike, because lookups go by the item. Saving comes in two forms, one with the run state
 * and one without, and both end in the command's own Serialize, so a single Deserialize reads
 * either.
 */
#include "libqel/admin/ZOT_BatchCommandList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <memory>
#include <new>

int ZOT_BatchCommandList::AddCommand(const char* name, ZOT_BatchCommand** command) {
    if (!name || !*name || IsCommandExists(name)) return 0;
    auto created = std::unique_ptr<ZOT_BatchCommand>(new (std::nothrow) ZOT_BatchCommand());
    uint32_t id = 0;
    if (!created) return 0;
    created->SetCommandName(name);
    // The list assigns the id while adding, so the command learns its id only afterwards.
    if (!AddItemToTail(created.get(), name, &id)) return 0;
    created->SetCommandId(id);
    if (command) *command = created.get();
    created.release();
    return 1;
}

int ZOT_BatchCommandList::DeleteCommand(const char* name) {
    return DeleteListRecord(GetListItem(name));
}

int ZOT_BatchCommandList::GetCommandsInfo(ZOT_ConfigObj* obj) const {
    if (!obj) return 0;
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        const ZOT_BatchCommand* command = item->GetData();
        uint32_t shares = 0;
        // Shares are summed over the hosts: one host with 2 and another with 3 report 5, beside a
        // host count of 2.
        for (auto* host = command->GetHostList()->GetHead(); host; host = host->GetNext())
            shares += host->GetData()->GetShareList()->Count();
        ZOT_ConfigObj* child = obj->AddConfigObj("BatchCommand");
        if (!child || !child->AddField("CommandName", command->GetCommandName()) ||
            !child->AddField("CommandId", command->GetCommandId()) ||
            !child->AddField("HostCount", command->GetHostList()->Count()) ||
            !child->AddField("ShareCount", shares) ||
            !child->AddField("CommandCount", command->GetCommandList()->Count()) ||
            !child->AddField("ProcessStatus", command->GetProcessStatus()))
            return 0;
    }
    return 1;
}

int ZOT_BatchCommandList::Serialize(ZOT_ConfigObj* obj) const {
    return SerializeRecords(
        obj, [](const ZOT_BatchCommand& command, ZOT_ConfigObj* child) { return command.Serialize(child); });
}

int ZOT_BatchCommandList::SerializeDefinitions(ZOT_ConfigObj* obj) const {
    return SerializeRecords(obj, [](const ZOT_BatchCommand& command, ZOT_ConfigObj* child) {
        // The run state is reset on a deep copy, so the command in the list keeps its tasks and
        // counters. ClearTasks also zeroes the completed and error counters, which is why only the
        // other run fields are set here.
        ZOT_BatchCommand definition(command);
        definition.ClearTasks();
        definition.SetSessionId(0);
        definition.SetProcessStatus(ZOT_SEARCH_IDLE);
        definition.SetTasksStatus(0);
        definition.SetSubmittedTasks(0);
        return definition.Serialize(child);
    });
}

int ZOT_BatchCommandList::Deserialize(const ZOT_ConfigObj* obj) {
    return LoadRecords(
        obj,
        [&](const ZOT_ConfigObj* child, RecordKey& key) -> std::unique_ptr<ZOT_BatchCommand> {
            auto command = std::unique_ptr<ZOT_BatchCommand>(new (std::nothrow) ZOT_BatchCommand());
            // Besides unreadable records, this turns away an invalid id, an empty name, and an id
            // or name that an earlier record already took; either duplicate would make lookups
            // ambiguous.
            if (!command || !command->Deserialize(child) || !ZOT_IsValidId(command->GetCommandId()) ||
                !command->GetCommandName()[0] || GetListItem(command->GetCommandId()) ||
                IsCommandExists(command->GetCommandName()))
                return nullptr;
            key = {command->GetCommandName(), command->GetCommandId()};
            return command;
        },
        [](const ZOT_ConfigObj* child) {
            ZOT_REPORT(5, "ZOT_BatchCommandList::Deserialize: invalid batch command - %s", child->GetName());
        });
}
