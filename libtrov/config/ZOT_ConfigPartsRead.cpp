#include "libtrov/config/ZOT_ConfigPartsRead.h"

#include "libtrov/config/ZOT_SearchConfigUser.h"

ZOT_ConfigPartsRead::ZOT_ConfigPartsRead(ZOT_SearchConfigUser* config, uint32_t parts) {
    m_owner.emplace(*config->GetMutex());
    // A change publishes its parts before it takes the owner lock to change them: read in the hold, a
    // clear value means that nothing of them read here is unsaved.
    if (!(config->GetUnsavedParts() & parts)) return;
    m_owner.reset();
    m_saved.emplace(config);
    m_owner.emplace(*config->GetMutex());
}
