// ZOT_BatchCommandList: the server's batch commands, by name; owns them.
#pragma once

#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/base/QEL_OwnedList.h"

#include <cstdint>

class ZOT_ConfigObj;

// Items: data = the batch command (owned), id = its command id, name = its name.
class ZOT_BatchCommandList : public QEL_OwnedList<ZOT_BatchCommand> {
public:
    // Looked up by id and name for each record a load reads and by each change: hashed.
    ZOT_BatchCommandList() { IndexItems(); }

    int GetCommand(uint32_t id, ZOT_BatchCommand** command) const { return GetItem(id, command); }
    int GetCommand(const char* name, ZOT_BatchCommand** command) const { return GetItem(name, command); }
    [[nodiscard]] int IsCommandExists(const char* name) const { return GetListItem(name) != nullptr; }

    // Creates a batch command with the name and the list's next id (its command id), handed back
    // through *command (still owned by the list). 0 for a null or empty name, a name in use, or when
    // memory runs out.
    int AddCommand(const char* name, ZOT_BatchCommand** command);
    // Deletes the batch command of the name; 0 when there is none.
    int DeleteCommand(const char* name);

    // One child per batch command: "CommandName", "CommandId", "HostCount", "ShareCount" (shares of all
    // hosts), "CommandCount" and "ProcessStatus".
    int GetCommandsInfo(ZOT_ConfigObj* obj) const;

    int Serialize(ZOT_ConfigObj* obj) const;
    // Serialize without the run state (tasks, counters, status idle): the form that is stored, so that a
    // start never finds a batch running that no longer runs.
    int SerializeDefinitions(ZOT_ConfigObj* obj) const;
    // Replaces the batch commands by those of obj; 0, list emptied, when one does not read.
    int Deserialize(const ZOT_ConfigObj* obj);
};
