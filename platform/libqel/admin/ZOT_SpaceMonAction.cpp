/*
 * Writes and reads one monitor action in two forms, chosen by withRunTimeData. The settings are
 * common to both; the forms differ in how they treat the fired state and the reporting fields. The
 * monitor calls these for each child of its "Actions" object and hands down its own flag.
 */
#include "libqel/admin/ZOT_SpaceMonAction.h"

#include "libqel/base/QEL_Fields.h"

int ZOT_SpaceMonAction::Serialize(ZOT_ConfigObj* obj, int withRunTimeData) const {
    if (!obj) return 0;
    // The chain stops at the first field that fails, so obj may then hold only part of the action.
    int ok = obj->AddField("ActionId", m_actionId) && obj->AddField("CondType", m_condType) &&
             obj->AddField("CondValue", m_condValue) && obj->AddField("CondUnits", m_condUnits) &&
             obj->AddField("SendEmail", int32_t(m_sendEmail)) &&
             obj->AddField("EmailFormat", m_emailFormat) && obj->AddField("EmailAddress", m_emailAddress) &&
             obj->AddField("ExecuteCommand", int32_t(m_executeCommand)) &&
             obj->AddField("CommandType", m_commandType) && obj->AddField("CommandName", m_commandName) &&
             obj->AddField("RepeatAction", int32_t(m_repeatAction)) &&
             obj->AddField("RepeatTimeValue", m_repeatTimeValue) &&
             obj->AddField("RepeatTimeUnits", m_repeatTimeUnits);
    // The stored form keeps an action that fired, so that a restart while the condition still holds does
    // not run it again without a new crossing.
    if (ok && !withRunTimeData && m_triggered)
        ok = obj->AddField("Triggered", int32_t(m_triggered)) && obj->AddField("TriggerTime", m_triggerTime);
    // The stored form ends here. The block above runs only without run-time data and the return
    // below only with it, so the fired flag and time are written once at most.
    if (!ok || !withRunTimeData) return ok;
    return obj->AddField("Triggered", int32_t(m_triggered)) && obj->AddField("TriggerTime", m_triggerTime) &&
           obj->AddField("TriggerCount", m_triggerCount) && obj->AddField("RepStatus", m_repStatus) &&
           obj->AddField("RepStatusString", m_repStatusString);
}

int ZOT_SpaceMonAction::Deserialize(const ZOT_ConfigObj* obj, int withRunTimeData) {
    if (!obj) return 0;
    // These settings count in both forms: one that fails to read fails the action, and with it the
    // load of the monitor's whole action list.
    int ok = QEL_ReadField(obj, "ActionId", &m_actionId) && QEL_ReadField(obj, "CondType", &m_condType) &&
             QEL_ReadField(obj, "CondValue", &m_condValue) && QEL_ReadField(obj, "CondUnits", &m_condUnits) &&
             QEL_ReadField(obj, "SendEmail", &m_sendEmail) &&
             QEL_ReadField(obj, "EmailFormat", &m_emailFormat) &&
             QEL_ReadField(obj, "EmailAddress", m_emailAddress) &&
             QEL_ReadField(obj, "ExecuteCommand", &m_executeCommand) &&
             QEL_ReadField(obj, "CommandType", &m_commandType) &&
             QEL_ReadField(obj, "CommandName", m_commandName) &&
             QEL_ReadField(obj, "RepeatAction", &m_repeatAction) &&
             QEL_ReadField(obj, "RepeatTimeValue", &m_repeatTimeValue) &&
             QEL_ReadField(obj, "RepeatTimeUnits", &m_repeatTimeUnits);
    if (!ok) return 0;
    if (!withRunTimeData) {
        // Absent (an older file) or unreadable: not fired.
        if (!obj->IsFieldExists("Triggered") || !obj->IsFieldExists("TriggerTime") ||
            !QEL_ReadField(obj, "Triggered", &m_triggered) ||
            !QEL_ReadField(obj, "TriggerTime", &m_triggerTime)) {
            // Both are reset together because the flag may have been read before the time failed:
            // a flag of 1 with an unreadable time would otherwise stay as fired with a stale time.
            m_triggered = 0;
            m_triggerTime = 0;
        }
        return 1;
    }
    // Here an unreadable fired state fails the action, where the stored form falls back to not
    // fired.
    return QEL_ReadField(obj, "Triggered", &m_triggered) &&
           QEL_ReadField(obj, "TriggerTime", &m_triggerTime) &&
           QEL_ReadField(obj, "TriggerCount", &m_triggerCount) &&
           QEL_ReadField(obj, "RepStatus", &m_repStatus) &&
           QEL_ReadField(obj, "RepStatusString", m_repStatusString);
}
