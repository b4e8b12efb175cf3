/*
 * Holds one action to be taken after a search, decides whether a run's results meet its condition,
 * and words it for display. IsTriggered gets the measured value from GetTriggerValue and compares
 * it by the stored operator; BuildDescription puts the same three settings into a sentence.
 * Nothing here sends mail, writes reports or runs commands. Serialize and Deserialize use the same
 * seven field names, which have to stay in step.
 */
#include "libqel/command/ZOT_SearchAction.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"

#include <cstring>
#include <string>

int ZOT_SearchAction::SetActionValue(const char* value) {
    return QEL_CopyText(m_actionValue, sizeof(m_actionValue), value);
}

uint32_t ZOT_SearchAction::FindActionType(const char* keyword) {
    if (!keyword) return 0xFFFFFFFF;
    // The index found is itself the type code, so the keyword table must stay in the order of the
    // action type enum.
    for (uint32_t type = 0; type < ZOT_ACTION_TYPE_COUNT; ++type)
        if (strcmp(ZOT_ACTION_TYPES[type].keyword, keyword) == 0) return type;
    return 0xFFFFFFFF;
}

// The shifts drop the remainder: 1,572,864 bytes (1.5 MB) measure as 1 in MB mode, so "greater
// than 1" does not hold and "equals 1" does.
uint64_t ZOT_SearchAction::GetTriggerValue(uint32_t triggerMode, uint32_t resultCount, uint64_t resultSpace) {
    switch (triggerMode) {
    case ZOT_TRIGGER_SPACE_BYTES:
        return resultSpace;
    case ZOT_TRIGGER_SPACE_KB:
        return resultSpace >> 10;
    case ZOT_TRIGGER_SPACE_MB:
        return resultSpace >> 20;
    case ZOT_TRIGGER_SPACE_GB:
        return resultSpace >> 30;
    default:
        return resultCount;
    }
}

int ZOT_SearchAction::IsTriggered(uint32_t resultCount, uint64_t resultSpace, int* validOperator) const {
    uint64_t value = GetTriggerValue(m_triggerMode, resultCount, resultSpace);
    uint64_t threshold = m_trigger;
    // Set apart from the result, because a 0 returned below may mean either an unmet condition or
    // an unusable operator.
    if (validOperator) *validOperator = m_operator <= ZOT_TRIGGER_EQUAL;
    switch (m_operator) {
    case ZOT_TRIGGER_GREATER:
        return value > threshold;
    case ZOT_TRIGGER_LESS:
        return value < threshold;
    case ZOT_TRIGGER_EQUAL:
        return value == threshold;
    default:
        return 0;
    }
}

int ZOT_SearchAction::BuildDescription(char* text, uint32_t capacity) const {
    if (!text || capacity == 0) return 0;
    std::string description;
    if (m_actionType < ZOT_ACTION_TYPE_COUNT)
        description = ZOT_ACTION_TYPES[m_actionType].caption;
    else
        description = "Invalid action type " + std::to_string(m_actionType);
    if (m_actionValue[0]) {
        description += ' ';
        description += m_actionValue;
    }
    static const char* const MEASURES[] = {"the result count", "the result space", "the result space in KB",
                                           "the result space in MB", "the result space in GB"};
    static const char* const OPERATORS[] = {"is greater than", "is less than", "equals"};
    description += " when ";
    // A mode above 4 is worded as the result count, matching the default case of GetTriggerValue.
    description += MEASURES[m_triggerMode <= ZOT_TRIGGER_SPACE_GB ? m_triggerMode : 0];
    description += ' ';
    description += m_operator <= ZOT_TRIGGER_EQUAL ? OPERATORS[m_operator] : "(invalid operator)";
    description += ' ' + std::to_string(m_trigger);
    if (!m_enable) description += " (disabled)";
    return QEL_CopyText(text, capacity, description.c_str());
}

int ZOT_SearchAction::BuildEmailSubject(const char* commandName, char* text, uint32_t capacity) const {
    if (!text || capacity == 0) return 0;
    std::string subject = "Trovix Search Report - ";
    // The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, from comparing as
    // negative and being blanked where char is signed. A CR LF pair becomes two blanks.
    for (const char* p = commandName ? commandName : ""; *p; ++p)
        subject += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? ' ' : *p;
    return QEL_CopyText(text, capacity, subject.c_str());
}

int ZOT_SearchAction::Serialize(ZOT_ConfigObj* obj) const {
    return obj && obj->AddField("ActionId", m_actionId) && obj->AddField("Operator", m_operator) &&
           obj->AddField("Trigger", m_trigger) && obj->AddField("TriggerMode", m_triggerMode) &&
           obj->AddField("ActionType", m_actionType) && obj->AddField("ActionValue", m_actionValue) &&
           obj->AddField("Enable", static_cast<int32_t>(m_enable));
}

int ZOT_SearchAction::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    // Fields are read into a scratch copy that is assigned back after the last one succeeds, so a
    // failure halfway leaves no mixture of old and new values.
    ZOT_SearchAction read(*this);
    int32_t enable = read.m_enable;
    if (!QEL_ReadField(obj, "ActionId", &read.m_actionId) ||
        !QEL_ReadField(obj, "Operator", &read.m_operator) ||
        !QEL_ReadField(obj, "Trigger", &read.m_trigger) ||
        !QEL_ReadField(obj, "TriggerMode", &read.m_triggerMode) ||
        !QEL_ReadField(obj, "ActionType", &read.m_actionType) ||
        !QEL_ReadField(obj, "ActionValue", read.m_actionValue, sizeof(read.m_actionValue)) ||
        !QEL_ReadField(obj, "Enable", &enable))
        return 0;
    read.m_enable = enable;
    *this = read;
    return 1;
}
