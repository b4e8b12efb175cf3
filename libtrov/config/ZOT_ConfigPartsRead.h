// ZOT_ConfigPartsRead: a read under the owner lock that sees only what is saved of some parts of the user
// configuration, and waits for a change's save only when that change may have touched them.
#pragma once

#include "libkor/threads/ZOT_MutexLock.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"

#include <cstdint>
#include <optional>

class ZOT_SearchConfigUser;

// Holds the owner lock for one scope. When a change under way may have changed one of the parts
// (ZOT_CHANGE_*; ZOT_SearchConfigUser::GetUnsavedParts, read in the hold), it lets the lock go, waits for
// the change's save (ZOT_ConfigSavedRead) and takes it again; a change of other parts (a user's, while
// the commands are read) is not waited for. For reads that show what exists (a name looked up, a list
// of names) but hand out nothing to store back.
//
// Lock order: taken while the thread holds no lock (it may take the change lock).
class ZOT_ConfigPartsRead {
public:
    ZOT_ConfigPartsRead(ZOT_SearchConfigUser* config, uint32_t parts);
    ZOT_ConfigPartsRead(const ZOT_ConfigPartsRead&) = delete;
    ZOT_ConfigPartsRead& operator=(const ZOT_ConfigPartsRead&) = delete;

private:
    std::optional<ZOT_ConfigSavedRead> m_saved; // let go after the owner lock
    std::optional<ZOT_MutexLock> m_owner;
};
