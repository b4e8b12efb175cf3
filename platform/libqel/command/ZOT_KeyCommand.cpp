/*
 * Maps command ids to names and back through one fixed table, and lets the writer and the reader
 * walk the same VisitFields list, so both sides use the same field names.
 */
#include "libqel/command/ZOT_KeyCommand.h"

#include "libkor/text/ZOT_Text.h"
#include "libqel/base/QEL_FieldReader.h"
#include "libqel/base/QEL_FieldWriter.h"

#include <cstring>

namespace {

// Indexed by command id, so the order is part of the id values: moving an entry would rebind
// shortcuts already stored by id.
constexpr const char* CMD_NAMES[ZOT_KeyCommand::COMMAND_COUNT] = {
    "ABOUT",  "START",   "PAUSE",    "CONTINUE", "STOP",   "SAVE", "LOAD", "VIEW",
    "CHARTS", "REPORTS", "DATABASE", "NETWORK",  "EDIT",   "COPY", "INV",  "RENAME",
    "DELETE", "OPTIONS", "CONSOLE",  "ERRORS",   "LAYOUT", "HELP", "EXIT"};

constexpr const char* INVALID_NAME = "INV";

} // namespace

ZOT_KeyCommand::ZOT_KeyCommand(uint32_t cmdId, const char* key) : m_cmdId(cmdId) {
    SetKey(key);
}

void ZOT_KeyCommand::SetKey(const char* key) {
    ZOT_StrnCpy(m_key, key, KEY_SIZE);
}

const char* ZOT_KeyCommand::GetCmdName(uint32_t id) {
    return id < COMMAND_COUNT ? CMD_NAMES[id] : INVALID_NAME;
}

uint32_t ZOT_KeyCommand::GetCmdIdByName(const char* name) {
    // "INV" sits in the table at 14, so without this test the loop would return 14 for it.
    if (!name || strcmp(name, INVALID_NAME) == 0) return 0xFFFFFFFF;
    for (uint32_t id = 0; id < COMMAND_COUNT; ++id)
        if (strcmp(CMD_NAMES[id], name) == 0) return id;
    return 0xFFFFFFFF;
}

int ZOT_KeyCommand::Serialize(ZOT_ConfigObj* object) const {
    QEL_FieldWriter writer(object);
    VisitFields(writer, *this);
    return writer.IsOk();
}

int ZOT_KeyCommand::Deserialize(const ZOT_ConfigObj* object) {
    QEL_FieldReader reader(object, "ZOT_KeyCommand::Deserialize");
    VisitFields(reader, *this);
    return reader.IsOk();
}
