/*
 * Get turns a missing source, a null answer and a closed transport into one null, and IsLost
 * builds on that by adding the status code of the interface.
 */
#include "trovsrc/admin/ZOT_AdminLink.h"

#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

ZOT_AdminLink::ZOT_AdminLink(ZOT_SearchInterface* searchInterface)
    : m_source([searchInterface] { return searchInterface; }) {}

ZOT_SearchInterface* ZOT_AdminLink::Get() const {
    ZOT_SearchInterface* searchInterface = m_source ? m_source() : nullptr;
    if (!searchInterface || !searchInterface->GetNetTransport()->IsConnected()) return nullptr;
    return searchInterface;
}

int ZOT_AdminLink::IsLost() const {
    ZOT_SearchInterface* searchInterface = Get();
    // The code is read only from an interface Get found connected.
    return !searchInterface || searchInterface->GetStatusCode() != 0;
}

void ZOT_AdminLink::ShowLost(QWidget* parent) {
    ZOT_GuiPrompts::Get()->Warning(parent, "The connection to the server was lost.");
}
