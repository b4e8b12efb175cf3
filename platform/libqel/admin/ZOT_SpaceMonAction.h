// ZOT_SpaceMonAction: one action of a disk space monitor (condition, e-mail, command, repeat).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

class ZOT_ConfigObj;

// Plain record: copies copy every field. The run-time fields (trigger count, report status and its
// text) travel only when a serialization asks for run-time data; triggered and its time always do, the
// stored form writing them only while triggered.
class ZOT_SpaceMonAction : public ZOT_Object {
public:
    ZOT_SpaceMonAction() = default;
    // The texts are arrays inside the object, so a copy has its own. The monitor's deep copy
    // relies on this when it creates each action from another.
    ZOT_SpaceMonAction(const ZOT_SpaceMonAction&) = default;
    ZOT_SpaceMonAction& operator=(const ZOT_SpaceMonAction&) = default;

    [[nodiscard]] uint32_t GetActionId() const { return m_actionId; }
    // Changes the record only. The list that holds the action keeps its own item id, so GetAction
    // on the monitor goes on finding it under the old one.
    void SetActionId(uint32_t id) { m_actionId = id; }
    [[nodiscard]] int IsTriggered() const { return m_triggered; }
    void SetTriggered(int flag) { m_triggered = flag; }
    [[nodiscard]] uint64_t GetTriggerTime() const { return m_triggerTime; }
    // Set it along with the flag: the stored form writes the time only while the flag is nonzero,
    // so a time set alone is lost on a save.
    void SetTriggerTime(uint64_t time) { m_triggerTime = time; }
    [[nodiscard]] uint32_t GetTriggerCount() const { return m_triggerCount; }
    void SetTriggerCount(uint32_t count) { m_triggerCount = count; }
    // Raises the count alone; the flag and the time have their own setters.
    void AddTrigger() { ++m_triggerCount; }
    [[nodiscard]] uint32_t GetCondType() const { return m_condType; }
    void SetCondType(uint32_t type) { m_condType = type; }
    [[nodiscard]] uint32_t GetCondValue() const { return m_condValue; }
    void SetCondValue(uint32_t value) { m_condValue = value; }
    [[nodiscard]] uint32_t GetCondUnits() const { return m_condUnits; }
    void SetCondUnits(uint32_t units) { m_condUnits = units; }
    [[nodiscard]] uint32_t GetRepStatus() const { return m_repStatus; }
    void SetRepStatus(uint32_t status) { m_repStatus = status; }
    // Points into this object: it is valid only while the action lives, and its text changes with
    // the next SetRepStatusString.
    [[nodiscard]] const char* GetRepStatusString() const { return m_repStatusString; }
    void SetRepStatusString(const char* text) { QEL_SetText(m_repStatusString, text); }
    [[nodiscard]] int GetSendEmail() const { return m_sendEmail; }
    void SetSendEmail(int flag) { m_sendEmail = flag; }
    [[nodiscard]] uint32_t GetEmailFormat() const { return m_emailFormat; }
    void SetEmailFormat(uint32_t format) { m_emailFormat = format; }
    [[nodiscard]] const char* GetEmailAddress() const { return m_emailAddress; }
    void SetEmailAddress(const char* text) { QEL_SetText(m_emailAddress, text); }
    [[nodiscard]] int GetExecuteCommand() const { return m_executeCommand; }
    void SetExecuteCommand(int flag) { m_executeCommand = flag; }
    [[nodiscard]] uint32_t GetCommandType() const { return m_commandType; }
    void SetCommandType(uint32_t type) { m_commandType = type; }
    [[nodiscard]] const char* GetCommandName() const { return m_commandName; }
    void SetCommandName(const char* text) { QEL_SetText(m_commandName, text); }
    [[nodiscard]] int GetRepeatAction() const { return m_repeatAction; }
    void SetRepeatAction(int flag) { m_repeatAction = flag; }
    [[nodiscard]] uint32_t GetRepeatTimeValue() const { return m_repeatTimeValue; }
    void SetRepeatTimeValue(uint32_t value) { m_repeatTimeValue = value; }
    [[nodiscard]] uint32_t GetRepeatTimeUnits() const { return m_repeatTimeUnits; }
    void SetRepeatTimeUnits(uint32_t units) { m_repeatTimeUnits = units; }

    int Serialize(ZOT_ConfigObj* obj, int withRunTimeData) const;
    // Overwrites members as it reads, so a 0 can leave a mix; the monitor reads into a new action
    // and drops it on failure.
    int Deserialize(const ZOT_ConfigObj* obj, int withRunTimeData);

private:
    // Stands until AddAction on the monitor or a load sets the id.
    uint32_t m_actionId = 0xFFFFFFFF;
    int m_triggered = 0;
    uint64_t m_triggerTime = 0;
    // Not part of the stored form, so an action newly loaded from it starts at 0 again.
    uint32_t m_triggerCount = 0;
    uint32_t m_condType = 0;
    // Kept and saved as given, with no conversion here: the value has a meaning only together with
    // its units, so change both at once.
    uint32_t m_condValue = 0;
    uint32_t m_condUnits = 0;
    uint32_t m_repStatus = 10;
    // Room for 259 characters and the terminating null, as in the other texts of this record.
    char m_repStatusString[260] = {};
    int m_sendEmail = 0;
    uint32_t m_emailFormat = 0;
    char m_emailAddress[260] = {};
    int m_executeCommand = 0;
    uint32_t m_commandType = 0;
    char m_commandName[260] = {};
    int m_repeatAction = 0;
    // As with the condition, value and units are separate fields that belong together.
    uint32_t m_repeatTimeValue = 0;
    uint32_t m_repeatTimeUnits = 0;
};
