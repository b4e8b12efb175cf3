/*
 * Builds, copies and resets control messages; the copy constructor reuses assignment, and names
 * pass through one bounded copy, so the 64-byte name field stays terminated.
 */
#include "libkor/net/ZOT_NetMessage.h"

#include "libkor/text/ZOT_Text.h"

ZOT_NetMessage::ZOT_NetMessage() = default;

ZOT_NetMessage::ZOT_NetMessage(const char* name) {
    SetCommandName(name);
}

ZOT_NetMessage::ZOT_NetMessage(const ZOT_NetMessage& other) : ZOT_Object(other) {
    *this = other;
}

ZOT_NetMessage& ZOT_NetMessage::operator=(const ZOT_NetMessage& other) {
    if (this == &other) return *this;
    m_valid = other.m_valid;
    m_controlCode = other.m_controlCode;
    m_controlFlags = other.m_controlFlags;
    SetCommandName(other.m_commandName);
    m_data.SetContent(&other.m_data);
    m_encoded = other.m_encoded;
    m_sequenceId = other.m_sequenceId;
    return *this;
}

// Leaves the sequence id as it was. The encoded payload must go too, since it would be sent in
// place of the emptied tree.
void ZOT_NetMessage::Init(const char* name) {
    m_controlCode = ZOT_NET_CODE_COMMAND;
    m_controlFlags = 0;
    SetCommandName(name);
    m_data.Clear();
    m_encoded.reset();
}

void ZOT_NetMessage::SetCommandName(const char* name) {
    ZOT_StrnCpy(m_commandName, name ? name : "", sizeof(m_commandName));
}
