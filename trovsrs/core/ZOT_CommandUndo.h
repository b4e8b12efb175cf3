// ZOT_CommandUndo: the steps that take back a change of the search command list when its save fails,
// shared by the control port and the web pages. Each step takes the list's lock when it runs.
#pragma once

#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_SearchCommandList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace ZOT_CommandUndo {

// The command the change added goes again; its id, never answered, is free again unless another was
// handed out after it (the list holds the next id in the saved file).
inline void Added(ZOT_ConfigChange* change, ZOT_SearchCommandList* commands, uint32_t id) {
    change->AddUndo([commands, id] {
        ZOT_MutexLock list(*commands->GetMutex());
        commands->DeleteCommand(id);
        if (commands->GetNextItemId() == id + 1) commands->SetNextItemId(id);
    });
}

// The command the change renamed gets its old name back.
inline void Renamed(ZOT_ConfigChange* change, ZOT_SearchCommandList* commands, uint32_t id,
                    std::string oldName) {
    change->AddUndo([commands, id, oldName = std::move(oldName)] {
        ZOT_MutexLock list(*commands->GetMutex());
        commands->RenameCommand(id, oldName.c_str());
    });
}

// The command the change took out of the list (TakeCommand) goes back to its position.
inline void Removed(ZOT_ConfigChange* change, ZOT_SearchCommandList* commands,
                    std::shared_ptr<ZOT_SearchCommand> removed, uint32_t position) {
    change->AddUndo([commands, removed = std::move(removed), position] {
        ZOT_MutexLock list(*commands->GetMutex());
        commands->PutCommandBack(removed.get(), position);
    });
}

// The command the change edited gets the settings it had before (a copy made before the edit).
inline void Edited(ZOT_ConfigChange* change, ZOT_SearchCommandList* commands,
                   std::shared_ptr<const ZOT_SearchCommand> before) {
    change->AddUndo([commands, before = std::move(before)] {
        ZOT_MutexLock list(*commands->GetMutex());
        commands->PutSettingsBack(before.get());
    });
}

} // namespace ZOT_CommandUndo
